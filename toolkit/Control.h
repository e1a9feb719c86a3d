#pragma once
// The base of every window object: one HWND bound to one C++ object at
// creation, a window procedure that can be replaced, and the events that the
// parent reflects to it. Window objects are not copyable.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/Font.h"
#include "toolkit/Win32.h"

namespace vorenta::toolkit {

class Container;

// Position within the container's client area and size, in pixels.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

enum class Cursor { Default, Hand, Help };

// A window procedure as an object: what a control does with a message.
using WindowMethod = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// WS_TABSTOP for a control in the tab order.
inline DWORD TabStopStyle(int tabOrder) { return tabOrder >= 0 ? DWORD{WS_TABSTOP} : 0; }

// Where an exception that leaves an event handler or a window procedure goes:
// the report the application sets (its general error report), so that the
// widgets need not know the application. Until one is set, a plain error box
// with the error's text.
using ErrorReport = std::function<void(std::exception_ptr error)>;
void SetErrorReport(ErrorReport report);
void ReportError(std::exception_ptr error);
// The text of an error for a user: what() of a std::exception, else "未知错误.".
std::string ErrorText(std::exception_ptr error);

// Runs an event handler; an exception that leaves it goes to ReportError and
// never unwinds through Win32.
void RunHandler(const std::function<void()>& handler);

class Control {
 public:
  Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  HWND Handle() const { return hwnd_; }
  Container* Parent() const { return parent_; }
  static Control* FromHandle(HWND hwnd);

  std::string Text() const;
  void SetText(const std::string& text);
  // The control's own flag, whatever its container shows.
  bool Visible() const;
  void SetVisible(bool visible);
  bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
  void SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled); }
  void SetFocus() { ::SetFocus(hwnd_); }
  // Within the container's client area.
  Rect BoundsRect() const;
  void SetBoundsRect(const Rect& rect);
  int TabOrder() const { return tabOrder_; }
  int Id() const { return GetDlgCtrlID(hwnd_); }
  Cursor GetCursor() const { return cursor_; }
  const Font& GetFont() const { return font_; }

  // The procedure every message goes through; the default is the control's
  // own handling. Replace it to watch messages and pass the rest on to the
  // method kept from WindowProc().
  WindowMethod WindowProc() const { return windowProc_; }
  void SetWindowProc(WindowMethod method) { windowProc_ = std::move(method); }

 protected:
  struct Spec {
    Container* parent = nullptr;  // null for a top-level window
    HWND parentHandle = nullptr;  // set when the HWND parent is not `parent`
    const wchar_t* className = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    Rect rect;
    std::string text;
    bool visible = true;
    int tabOrder = -1;           // -1: not in the tab order
    const Font* font = nullptr;  // null: the container's font
    Cursor cursor = Cursor::Default;
  };
  // Creates and binds the window. Our own window classes are registered on
  // first use with the button-face background.
  void CreateHandle(const Spec& spec);
  static void RegisterOwnClass(const wchar_t* className, UINT classStyle = CS_DBLCLKS);

  // The control's own handling of a message; the default passes it on to the
  // window class's procedure.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam);

  // Notifications the parent reflects back to the control that sent them.
  virtual void OnCommand(WORD /*code*/) {}
  virtual LRESULT OnNotify(NMHDR* /*header*/) { return 0; }
  // Colours of a static or edit; null leaves them to the system.
  virtual HBRUSH OnCtlColor(HDC hdc);

 private:
  friend class Container;
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  WNDPROC classProc_ = nullptr;
  Container* parent_ = nullptr;
  int tabOrder_ = -1;
  Cursor cursor_ = Cursor::Default;
  Font font_;
  WindowMethod windowProc_;
};

// A control that holds others: it reflects WM_COMMAND, WM_NOTIFY and the
// colour messages to the child that sent them, gives the children their ids
// and puts them in tab order.
class Container : public Control {
 public:
  ~Container() override;
  const std::vector<Control*>& Children() const { return children_; }
  // Orders the children's z-order (the order of keyboard navigation) by
  // their tab order; children outside the tab order go last.
  void ApplyTabOrder();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class Control;
  int Adopt(Control* child);  // returns the child's control id
  void Forget(Control* child);
  std::vector<Control*> children_;
};

}  // namespace vorenta::toolkit
