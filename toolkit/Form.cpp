#include "toolkit/Form.h"

#include "toolkit/Application.h"
#include "toolkit/StdControls.h"

namespace vorenta::toolkit {
namespace {

constexpr DWORD kFormStyle = WS_CAPTION | WS_CLIPCHILDREN;  // no WS_SYSMENU: no buttons at all
constexpr DWORD kFormExStyle = WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// The outer rectangle for a client area of the given size, centred on the screen.
Rect CentredWindowRect(int clientWidth, int clientHeight) {
  RECT r{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  return {(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
          width, height};
}

}  // namespace

Form::Form(const FormArgs& args) {
  RegisterOwnClass(args.className);
  CreateHandle({.parentHandle = Application::Instance().Handle(),
                .className = args.className,
                .style = kFormStyle,
                .exStyle = kFormExStyle,
                .rect = CentredWindowRect(args.clientWidth, args.clientHeight),
                .text = args.caption,
                .visible = false,
                .font = &args.font});
  Application::Instance().RegisterForm(this);
  if (args.icon) {
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(args.icon));
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(args.icon));
  }
}

Form::~Form() {
  Application::Instance().UnregisterForm(this);
  DestroyHandle();
}

void Form::DestroyHandle() {
  if (Handle()) DestroyWindow(Handle());
}

void Form::Show() {
  visibleFlag_ = true;
  Application::Instance().UpdateVisible();
  ShowWindow(Handle(), SW_SHOW);
  BringWindowToTop(Handle());
  SetForegroundWindow(Handle());
  if (!IsChild(Handle(), GetFocus())) {
    if (HWND first = GetNextDlgTabItem(Handle(), nullptr, FALSE)) ::SetFocus(first);
  }
}

void Form::Hide() {
  visibleFlag_ = false;
  ShowWindow(Handle(), SW_HIDE);
  Application::Instance().UpdateVisible();
}

void Form::Close() {
  // A close whose handler or error box is still open is not started again by
  // what runs meanwhile (a timer tick, the tray's exit): the boxes would pile up.
  if (closing_) return;
  {
    closing_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{closing_};
    try {
      if (onClose) onClose();
    } catch (...) {
      ReportError(std::current_exception());
      return;
    }
  }
  if (Application::Instance().MainForm() == this)
    Application::Instance().Terminate();
  else
    Hide();
}

void Form::SetDefaultButton(Button* button) {
  if (defaultButton_) SendMessageW(defaultButton_->Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  defaultButton_ = button;
  if (button) SendMessageW(button->Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Close();
      return 0;
    case DM_GETDEFID:
      return defaultButton_ ? MAKELRESULT(defaultButton_->Id(), DC_HASDEFID) : 0;
    case WM_COMMAND:
      // Enter from the dialog manager: the default button's id, or IDOK when
      // there is none. Escape (IDCANCEL) does nothing: no form closes by it.
      if (lParam == 0 || !FromHandle(reinterpret_cast<HWND>(lParam))) {
        if (defaultButton_ && LOWORD(wParam) == defaultButton_->Id())
          RunHandler([this] { defaultButton_->Click(); });
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // Give the focus back to the control that had it, as dialogs do.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (IsChild(Handle(), GetFocus())) focused_ = GetFocus();
      } else if (focused_ && IsWindow(focused_) && IsChild(Handle(), focused_)) {
        ::SetFocus(focused_);
        return 0;
      }
      break;
    default:
      break;
  }
  return Container::HandleMessage(message, wParam, lParam);
}

}  // namespace vorenta::toolkit
