#include "toolkit/Components.h"

#include <shellapi.h>

#include "toolkit/Text.h"

namespace vorenta::toolkit {

void MessageWindow::Create(const wchar_t* className, bool messageOnly) {
  RegisterOwnClass(className, 0);
  CreateHandle({.parentHandle = messageOnly ? HWND_MESSAGE : nullptr,
                .className = className,
                .style = WS_POPUP,
                .visible = false});
}

LRESULT MessageWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (onMessage && onMessage(message, wParam, lParam, result)) return result;
  return Control::HandleMessage(message, wParam, lParam);
}

Timer::Timer(const TimerArgs& args) : interval_(args.interval), enabled_(args.enabled) {
  window_.Create(L"TTimerWindow", true);
  window_.onMessage = [this](UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message != WM_TIMER) return false;
    RunHandler(onTimer);
    return true;
  };
  Restart();
}

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void Timer::SetInterval(UINT interval) {
  interval_ = interval;
  Restart();
}

void Timer::Restart() {
  KillTimer(window_.Handle(), 1);
  if (enabled_ && interval_ > 0) SetTimer(window_.Handle(), 1, interval_, nullptr);
}

PopupMenu::PopupMenu() : menu_(CreatePopupMenu()) {}

PopupMenu::~PopupMenu() { DestroyMenu(menu_); }

void PopupMenu::SetItems(std::vector<MenuItem*> items) {
  while (GetMenuItemCount(menu_) > 0) DeleteMenu(menu_, 0, MF_BYPOSITION);
  items_ = std::move(items);
  UINT_PTR command = 1;  // 0 is TrackPopupMenu's "nothing chosen"
  for (MenuItem* item : items_) {
    if (item->IsSeparator())
      AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(menu_, MF_STRING, command, Wide(item->Caption()).c_str());
    ++command;
  }
}

void PopupMenu::Popup(HWND owner, POINT at) {
  // The owner must be the foreground window, or the menu stays open when the
  // user clicks elsewhere; the WM_NULL afterwards lets the next popup open at
  // the first click.
  SetForegroundWindow(owner);
  const auto command = static_cast<size_t>(TrackPopupMenuEx(
      menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  if (command >= 1 && command <= items_.size()) RunHandler([&] { items_[command - 1]->Click(); });
}

TrayIcon::TrayIcon(const TrayIconArgs& args)
    : hint_(args.hint),
      icon_(args.icon),
      menu_(args.menu),
      // Broadcast when the shell's taskbar is created again (after explorer
      // restarts): every icon must then be added anew.
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {
  window_.Create(L"TTrayIconWindow", false);
  window_.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    return OnMessage(message, wParam, lParam, result);
  };
}

TrayIcon::~TrayIcon() { SetVisible(false); }

void TrayIcon::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Notify(visible ? NIM_ADD : NIM_DELETE);
}

bool TrayIcon::Notify(DWORD action) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_.Handle();
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_;
  Wide(hint_).copy(data.szTip, std::size(data.szTip) - 1);
  return Shell_NotifyIconW(action, &data) != FALSE;
}

bool TrayIcon::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  if (message == taskbarCreated_) {
    if (visible_) Notify(NIM_ADD);
    return true;
  }
  if (message != kCallbackMessage) return false;
  result = 0;
  if (!enabled_) return true;
  switch (LOWORD(lParam)) {
    case WM_RBUTTONDOWN:
      if (menu_) {
        POINT at;
        GetCursorPos(&at);
        menu_->Popup(window_.Handle(), at);
      }
      break;
    case WM_LBUTTONDOWN:
      leftPressed_ = true;
      break;
    case WM_LBUTTONUP:
      if (leftPressed_) {
        leftPressed_ = false;
        RunHandler(onClick);
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace vorenta::toolkit
