#include "toolkit/Application.h"

#include <objbase.h>

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "toolkit/Dialogs.h"
#include "toolkit/Form.h"
#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

Application* instance = nullptr;

}  // namespace

Application::Application() {
  assert(!instance && "one application per process");
  instance = this;
  SetErrorReport([this](std::exception_ptr error) { HandleException(error); });
}

Application::~Application() {
  DestroyForms();
  if (Handle()) DestroyWindow(Handle());
  if (comInitialized_) CoUninitialize();
  SetErrorReport(nullptr);
  instance = nullptr;
}

Application& Application::Instance() {
  assert(instance);
  return *instance;
}

void Application::Initialize() {
  comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                           ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  RegisterOwnClass(L"TApplication");
  // A visible, unowned window without WS_EX_TOOLWINDOW gets a taskbar button;
  // with no size it shows nothing else. It stays hidden until a form shows.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
  CreateHandle({.className = L"TApplication",
                .style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                .rect = {x, y, 0, 0},
                .text = title_,
                .visible = false});
}

void Application::SetTitle(const std::string& title) {
  title_ = title;
  if (Handle()) SetText(title);
}

void Application::SetIcon(HICON icon) {
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

LRESULT Application::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A close from the taskbar button must take the main form's way out;
  // the default would destroy this window and every form it owns.
  if (message == WM_CLOSE) {
    if (mainForm_) mainForm_->Close();
    return 0;
  }
  return Control::HandleMessage(message, wParam, lParam);
}

void Application::AddForm(std::unique_ptr<Form> form) {
  forms_.push_back(std::move(form));
  if (!mainForm_) mainForm_ = forms_.back().get();
}

void Application::DestroyForms() {
  while (!forms_.empty()) {
    forms_.back()->DestroyHandle();
    if (forms_.back().get() == mainForm_) mainForm_ = nullptr;
    forms_.pop_back();
  }
}

void Application::RegisterForm(Form* form) { existingForms_.push_back(form); }

void Application::UnregisterForm(Form* form) { std::erase(existingForms_, form); }

void Application::UpdateVisible() {
  const bool anyVisible = std::any_of(existingForms_.begin(), existingForms_.end(),
                                      [](const Form* form) { return form->VisibleFlag(); });
  if (anyVisible == (IsWindowVisible(Handle()) != FALSE)) return;
  ShowWindow(Handle(), anyVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

HWND ApplicationWindowHandle() { return instance ? instance->Handle() : nullptr; }

bool Application::IsDialogMessageOfActiveForm(MSG& msg) {
  HWND active = GetActiveWindow();
  auto* form = dynamic_cast<Form*>(FromHandle(active));
  return form && IsDialogMessageW(active, &msg);
}

void Application::Dispatch(MSG& msg) {
  if (IsDialogMessageOfActiveForm(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void Application::Run() {
  if (showMainForm_ && mainForm_) mainForm_->Show();
  MSG msg;
  while (!terminated_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    Dispatch(msg);
  }
  terminated_ = true;
}

void Application::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the main loop
      return;
    }
    Dispatch(msg);
  }
}

void Application::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

void Application::HandleException(std::exception_ptr error) {
  if (onException) {
    try {
      onException(error);
      return;
    } catch (...) {
      // The program's report failed (out of memory, say): the toolkit's
      // own still tells the user something went wrong.
    }
  }
  ShowErrorReport(ErrorText(error));
}

}  // namespace vorenta::toolkit
