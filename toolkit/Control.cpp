#include "toolkit/Control.h"

#include <algorithm>
#include <system_error>

#include "toolkit/Seams.h"
#include "toolkit/Text.h"

namespace vorenta::toolkit {

namespace {

ErrorReport& CurrentErrorReport() {
  static ErrorReport report;
  return report;
}

}  // namespace

void SetErrorReport(ErrorReport report) { CurrentErrorReport() = std::move(report); }

void ReportError(std::exception_ptr error) {
  if (const ErrorReport& report = CurrentErrorReport()) {
    report(error);
    return;
  }
  Seams().messageBox(nullptr, ErrorText(error), "", MB_OK | MB_ICONERROR);
}

std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "未知错误.";
  }
}

void RunHandler(const std::function<void()>& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (...) {
    ReportError(std::current_exception());
  }
}

Control::Control() {
  windowProc_ = [this](UINT message, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(message, wParam, lParam);
  };
}

Control::~Control() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (parent_) parent_->Forget(this);
}

Control* Control::FromHandle(HWND hwnd) {
  // Only windows that we subclassed carry our object; anything else (a
  // combo box's inner edit, a list view's header) is not ours.
  if (!hwnd || GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Procedure))
    return nullptr;
  return reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Control::RegisterOwnClass(const wchar_t* className, UINT classStyle) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = classStyle;
  wc.lpfnWndProc = DefWindowProcW;  // replaced by Procedure when a window is bound
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "RegisterClassEx failed for " + Narrow(className));
}

void Control::CreateHandle(const Spec& spec) {
  parent_ = spec.parent;
  tabOrder_ = spec.tabOrder;
  cursor_ = spec.cursor;
  font_ = spec.font ? *spec.font : parent_ ? parent_->font_ : Font{};
  HWND parentHandle = spec.parentHandle ? spec.parentHandle : parent_ ? parent_->hwnd_ : nullptr;
  DWORD style = spec.style | (spec.visible ? WS_VISIBLE : 0);
  HMENU id = nullptr;
  if (parent_) {
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(parent_->Adopt(this)));
  }
  hwnd_ = CreateWindowExW(spec.exStyle, spec.className, Wide(spec.text).c_str(), style,
                          spec.rect.left, spec.rect.top, spec.rect.width, spec.rect.height,
                          parentHandle, id, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) {
    const auto error = static_cast<int>(GetLastError());
    if (parent_) parent_->Forget(this);
    throw std::system_error(error, std::system_category(),
                            "CreateWindowEx failed for " + Narrow(spec.className));
  }
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  classProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(font_)), FALSE);
}

LRESULT CALLBACK Control::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    const LRESULT result = CallWindowProcW(self->classProc_, hwnd, message, wParam, lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return result;
  }
  try {
    return self->windowProc_(message, wParam, lParam);
  } catch (...) {
    // No exception may unwind through the system's frames.
    ReportError(std::current_exception());
    return 0;
  }
}

LRESULT Control::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETCURSOR && cursor_ != Cursor::Default && LOWORD(lParam) == HTCLIENT) {
    SetCursor(LoadCursorW(nullptr, cursor_ == Cursor::Hand ? IDC_HAND : IDC_HELP));
    return TRUE;
  }
  return DefaultHandler(message, wParam, lParam);
}

LRESULT Control::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(classProc_, hwnd_, message, wParam, lParam);
}

HBRUSH Control::OnCtlColor(HDC) { return nullptr; }

std::string Control::Text() const {
  // Straight from the window class's own procedure: a control may refuse its
  // text to whoever asks by message (a password edit does).
  const auto length =
      static_cast<size_t>(CallWindowProcW(classProc_, hwnd_, WM_GETTEXTLENGTH, 0, 0));
  std::wstring buffer(length + 1, L'\0');
  const LRESULT copied = CallWindowProcW(classProc_, hwnd_, WM_GETTEXT, buffer.size(),
                                         reinterpret_cast<LPARAM>(buffer.data()));
  buffer.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return Narrow(buffer);
}

void Control::SetText(const std::string& text) { SetWindowTextW(hwnd_, Wide(text).c_str()); }

bool Control::Visible() const { return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Control::SetVisible(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }

Rect Control::BoundsRect() const {
  RECT r;
  GetWindowRect(hwnd_, &r);
  if (parent_ || GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD)
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Control::SetBoundsRect(const Rect& rect) {
  MoveWindow(hwnd_, rect.left, rect.top, rect.width, rect.height, TRUE);
}

Container::~Container() {
  // The children's windows go with ours; their objects may outlive it.
  for (Control* child : children_) child->parent_ = nullptr;
}

int Container::Adopt(Control* child) {
  children_.push_back(child);
  // Unique in the process, so a form can find a control of a nested
  // container by id (the dialog manager sends the default button's id).
  static int nextId = 1000;
  return nextId++;
}

void Container::Forget(Control* child) { std::erase(children_, child); }

void Container::ApplyTabOrder() {
  std::vector<Control*> ordered = children_;
  std::stable_sort(ordered.begin(), ordered.end(), [](const Control* a, const Control* b) {
    const bool aOut = a->tabOrder_ < 0, bOut = b->tabOrder_ < 0;
    return aOut != bOut ? bOut : a->tabOrder_ < b->tabOrder_;
  });
  HWND after = HWND_TOP;
  for (Control* child : ordered) {
    SetWindowPos(child->hwnd_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = child->hwnd_;
  }
}

LRESULT Container::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // A multi-line edit that takes Escape asks its parent to close, as it
      // would close a dialog; the default would destroy this container and
      // every control in it. Only a form closes (it handles this itself).
      return 0;
    case WM_COMMAND:
      if (Control* child = FromHandle(reinterpret_cast<HWND>(lParam)); child && child != this) {
        child->OnCommand(HIWORD(wParam));
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (Control* child = FromHandle(header->hwndFrom); child && child != this)
        return child->OnNotify(header);
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      if (Control* child = FromHandle(reinterpret_cast<HWND>(lParam)); child && child != this) {
        if (HBRUSH brush = child->OnCtlColor(reinterpret_cast<HDC>(wParam)))
          return reinterpret_cast<LRESULT>(brush);
      }
      break;
    default:
      break;
  }
  return Control::HandleMessage(message, wParam, lParam);
}

}  // namespace vorenta::toolkit
