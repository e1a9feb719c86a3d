// The e2e test program. With "--show-window CLASS [TAB]" it is instead a
// small helper for looking at the program: it shows the running program's
// hidden window of that class (choosing a page of its page control first),
// so that a screenshot can be taken.
#include <gtest/gtest.h>
#include <windows.h>
// Needs the declarations above.
#include <commctrl.h>

#include <cwchar>
#include <string>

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"--show-window") == 0)
    return ShowWindowOfClass(argv[2], argc >= 4 ? _wtoi(argv[3]) : -1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
