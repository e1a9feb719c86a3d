// The e2e test program. With "--show-window CLASS [TAB]" it is instead a
// small helper for looking at the program: it shows the running program's
// hidden window of that class (choosing a page of its page control first),
// so that a screenshot can be taken. With "--enter-password TEXT" it types
// TEXT into the open login window and presses "进入".
#include <gtest/gtest.h>
#include <windows.h>
// Needs the declarations above.
#include <commctrl.h>

#include <cwchar>
#include <string>

#include "tests/e2e/shell/Driver.h"

namespace {

int ShowWindowOfClass(const wchar_t* className, int page) {
  HWND window = FindWindowW(className, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  if (page >= 0) {
    // Moving the tabs' focus selects the tab and notifies the program as a
    // user's choice would; it carries no pointer, which would not cross
    // the process boundary.
    HWND tabs = FindWindowExW(window, nullptr, WC_TABCONTROLW, nullptr);
    if (!tabs) return 1;
    SendMessageW(tabs, TCM_SETCURFOCUS, static_cast<WPARAM>(page), 0);
  }
  return 0;
}

int EnterPasswordInLoginWindow(const wchar_t* password) {
  HWND login = FindWindowW(L"TForm2", L"管理登录");
  if (!login || !IsWindowVisible(login)) return 1;
  vorenta::e2e::EnterPassword(login, password);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"--show-window") == 0)
    return ShowWindowOfClass(argv[2], argc >= 4 ? _wtoi(argv[3]) : -1);
  if (argc == 3 && std::wcscmp(argv[1], L"--enter-password") == 0)
    return EnterPasswordInLoginWindow(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
