#include "platform/Unit_Clipbrd.h"

#include <memory>
#include <stdexcept>

#include "toolkit/Application.h"

namespace vorenta::platform {
namespace {

constexpr wchar_t kPrivateWindowClass[] = L"TClipboardWindow";

std::unique_ptr<TClipboard> shared;

}  // namespace

TClipboard::~TClipboard() {
  if (openCount_ > 0) CloseClipboard();
  DropClipboardWindow();
}

void TClipboard::EmptyContents() {
  Acquire();
  EmptyClipboard();
  Release();
}

void TClipboard::Release() {
  if (openCount_ == 0) return;
  if (--openCount_ > 0) return;
  CloseClipboard();
  DropClipboardWindow();
}

void TClipboard::Acquire() {
  if (openCount_ == 0) {
    clipboardWindow_ = toolkit::ApplicationWindowHandle();
    if (!clipboardWindow_) MakePrivateWindow();
    if (!OpenClipboard(clipboardWindow_)) {
      DropClipboardWindow();  // a later Acquire starts afresh
      throw std::runtime_error("Cannot open clipboard");
    }
    emptied_ = false;
  }
  ++openCount_;
}

LRESULT TClipboard::WindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(clipboardWindow_, message, wParam, lParam);
}

LRESULT CALLBACK TClipboard::PrivateWindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
  auto* self = reinterpret_cast<TClipboard*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self || self->clipboardWindow_ != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
  return self->WindowMessage(message, wParam, lParam);
}

void TClipboard::MakePrivateWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PrivateWindowProcedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kPrivateWindowClass;
  RegisterClassW(&wc);  // fails harmlessly when it is registered already
  clipboardWindow_ = CreateWindowExW(0, kPrivateWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, wc.hInstance, nullptr);
  if (!clipboardWindow_) return;  // OpenClipboard with no window still works for emptying
  SetWindowLongPtrA(clipboardWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  privateWindow_ = true;
}

void TClipboard::DropClipboardWindow() {
  if (privateWindow_) DestroyWindow(clipboardWindow_);
  privateWindow_ = false;
  clipboardWindow_ = nullptr;
}

TClipboard& SharedClipboard() {
  if (!shared) shared = std::make_unique<TClipboard>();
  return *shared;
}

}  // namespace vorenta::platform
