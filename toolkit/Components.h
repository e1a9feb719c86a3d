#pragma once
// The forms' non-visual components: timers, the popup menu and the tray icon,
// each with a hidden window of its own for its messages.
#include <functional>
#include <string>
#include <vector>

#include "toolkit/Control.h"

namespace vorenta::toolkit {

// A window that is never shown.
class MessageWindow : public Control {
 public:
  // A message-only window sees no broadcasts; the tray icon needs them.
  void Create(const wchar_t* className, bool messageOnly);
  // Returns true when it handled the message and set `result`.
  std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)> onMessage;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

struct TimerArgs {
  UINT interval = 1000;  // milliseconds
  bool enabled = true;
};

// Ticks are window messages of the thread's loop, so they also run while a
// modal box is open.
class Timer {
 public:
  explicit Timer(const TimerArgs& args = {});
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT interval);
  std::function<void()> onTimer;

 private:
  void Restart();
  MessageWindow window_;
  UINT interval_;
  bool enabled_;
};

class MenuItem {
 public:
  explicit MenuItem(std::string caption) : caption_(std::move(caption)) {}
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  const std::string& Caption() const { return caption_; }
  bool IsSeparator() const { return caption_ == "-"; }
  // Runs the command; an error goes on to the caller (a click from code
  // is part of the caller's handler).
  void Click() {
    if (onClick) onClick();
  }
  std::function<void()> onClick;

 private:
  std::string caption_;
};

class PopupMenu {
 public:
  PopupMenu();
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;
  // The items, in menu order; a caption "-" is a separator.
  void SetItems(std::vector<MenuItem*> items);
  const std::vector<MenuItem*>& Items() const { return items_; }
  HMENU Handle() const { return menu_; }
  // Shows the menu at a screen point, waits for the choice and runs it.
  void Popup(HWND owner, POINT at);

 private:
  HMENU menu_;
  std::vector<MenuItem*> items_;
};

struct TrayIconArgs {
  std::string hint;
  HICON icon = nullptr;  // not owned
  PopupMenu* menu = nullptr;
};

// One icon in the notification area. The right button opens the menu at the
// mouse position; releasing the left button after pressing it on the icon is
// a click.
class TrayIcon {
 public:
  explicit TrayIcon(const TrayIconArgs& args);
  // Takes the icon out of the notification area.
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // A disabled icon stays in the notification area but ignores the mouse:
  // neither the click nor the menu runs.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  const std::string& Hint() const { return hint_; }
  HICON Icon() const { return icon_; }
  PopupMenu* Menu() const { return menu_; }
  // The window that receives the icon's mouse messages (kCallbackMessage).
  HWND WindowHandle() const { return window_.Handle(); }
  std::function<void()> onClick;

  static constexpr UINT kCallbackMessage = WM_APP + 1;

 private:
  bool Notify(DWORD action);
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  MessageWindow window_;
  std::string hint_;
  HICON icon_;
  PopupMenu* menu_;
  UINT taskbarCreated_;
  bool visible_ = false;
  bool enabled_ = true;
  bool leftPressed_ = false;
};

}  // namespace vorenta::toolkit
