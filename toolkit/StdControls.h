#pragma once
// The standard controls: one thin wrapper each, created from an argument
// struct that reads like a line of the form's layout.
#include <functional>
#include <string>
#include <vector>

#include "toolkit/Control.h"

namespace vorenta::toolkit {

struct ButtonArgs {
  Rect rect;
  std::string caption;
  bool visible = true;
  int tabOrder = -1;
};

class Button : public Control {
 public:
  void Create(Container* parent, const ButtonArgs& args);
  // Runs the click handler, also for a hidden button: the program runs
  // commands by clicking buttons from code. An error goes on to the caller,
  // whose handler it ends; a click by the user reports it.
  void Click() {
    if (onClick) onClick();
  }
  std::function<void()> onClick;

 protected:
  void OnCommand(WORD code) override;
};

struct EditArgs {
  Rect rect;
  std::string text;
  bool visible = true;
  int tabOrder = -1;
  wchar_t passwordChar = 0;  // shown for each character instead of it
  bool readOnly = false;
  bool border = true;  // false: flat, a thin edge instead of the sunken border
};

// Shared by the single-line edit and the memo.
class EditBase : public Control {
 public:
  bool ReadOnly() const { return (GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_READONLY) != 0; }
  std::function<void()> onChange;
  std::function<void()> onClick;
  std::function<void()> onDblClick;
  // A typed character; setting it to 0 discards it.
  std::function<void(wchar_t& key)> onKeyPress;
  // The clipboard's text as a paste is about to put it in (Shift+Insert, the
  // context menu, WM_PASTE); what the handler leaves of it is pasted, and an
  // empty text pastes nothing. A paste does not pass through onKeyPress.
  std::function<void(std::string& text)> onPaste;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand(WORD code) override;

 private:
  // False when the clipboard holds no text or cannot be opened: the
  // control's own paste then does what it does.
  bool PasteThroughHandler();
};

class Edit : public EditBase {
 public:
  void Create(Container* parent, const EditArgs& args);
  wchar_t PasswordChar() const {
    return static_cast<wchar_t>(SendMessageW(Handle(), EM_GETPASSWORDCHAR, 0, 0));
  }
};

struct MemoArgs {
  Rect rect;
  std::vector<std::string> lines;
  bool visible = true;
  int tabOrder = -1;
  bool border = true;
  bool verticalScrollBar = true;
  // Tab types a tab character; off, Tab, Shift+Tab and Ctrl+Tab move the
  // focus as in the rest of the form. Enter always breaks the line, and
  // entering by Tab leaves the caret where it was (nothing is selected).
  bool wantTabs = false;
};

class Memo : public EditBase {
 public:
  void Create(Container* parent, const MemoArgs& args);
  std::vector<std::string> Lines() const;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool wantTabs_ = false;
};

struct ComboBoxArgs {
  Rect rect;  // the height is that of the closed box
  std::string text;
  std::vector<std::string> items;
  bool visible = true;
  int tabOrder = -1;
};

// An editable drop-down list.
class ComboBox : public Control {
 public:
  void Create(Container* parent, const ComboBoxArgs& args);
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);
  int ItemIndex() const { return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0)); }
  void SetItemIndex(int index) {
    SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  // Fired when the text is edited and when an item is chosen from the list.
  std::function<void()> onChange;

 protected:
  void OnCommand(WORD code) override;
};

struct LabelArgs {
  Rect rect;  // with autoSize, only the top-left corner holds
  std::string caption;
  const Font* font = nullptr;  // null: the container's
  Cursor cursor = Cursor::Default;
  bool visible = true;
  // The label takes the size of its caption in the font it is drawn with,
  // and again whenever the caption or the font changes: a stand-in font with
  // a taller line, or a caption from settings, is never cut. Off: the laid-out
  // size, and what does not fit is cut off.
  bool autoSize = true;
};

// Text without a frame: one line unless the caption holds line breaks.
class Label : public Control {
 public:
  void Create(Container* parent, const LabelArgs& args);
  std::function<void()> onClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand(WORD code) override;
  HBRUSH OnCtlColor(HDC hdc) override;

 private:
  void FitToCaption();
  bool autoSize_ = true;
};

struct GroupBoxArgs {
  Rect rect;
  std::string caption;  // empty: a frame without a caption
  bool visible = true;
  int tabOrder = -1;
};

// A frame that holds other controls.
class GroupBox : public Container {
 public:
  void Create(Container* parent, const GroupBoxArgs& args);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

struct BevelArgs {
  Rect rect;
};

// An etched line along the bottom edge of its rectangle.
class Bevel : public Control {
 public:
  void Create(Container* parent, const BevelArgs& args);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

struct ImageArgs {
  Rect rect;
  HBITMAP bitmap = nullptr;  // not owned; stretched to the rectangle
  Cursor cursor = Cursor::Default;
};

class Image : public Control {
 public:
  void Create(Container* parent, const ImageArgs& args);
  HBITMAP Bitmap() const { return bitmap_; }
  std::function<void()> onClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HBITMAP bitmap_ = nullptr;
};

}  // namespace vorenta::toolkit
