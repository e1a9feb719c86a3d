// Visibility and access of the running program, driven from this process: the
// tray icon's click and menu, the window buttons, every hide logging out, and
// the application window's taskbar bit after each step.
#include <gtest/gtest.h>

#include "tests/e2e/shell/Driver.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "abc123";

class Access : public ::testing::Test {
 protected:
  Access() { folder_.CreateBook(kPassword); }

  // Starts the program and waits for its login window.
  void Start() {
    run_.emplace(folder_.Exe());
    ASSERT_TRUE(WaitUntil(10s, [&] { return LoginShown() || !run_->Running(); }));
    ASSERT_TRUE(LoginShown());
    main_ = run_->FindWindow(L"TForm1");
    app_ = run_->FindWindow(L"TApplication");
    tray_ = run_->FindWindow(L"TTrayIconWindow");
    ASSERT_TRUE(main_ && app_ && tray_);
  }
  HWND Login() const { return run_->FindWindow(L"TForm2", L"管理登录"); }
  bool LoginShown() const { return Login() && IsWindowVisible(Login()); }
  bool MainShown() const { return IsWindowVisible(main_) != FALSE; }
  bool AppShown() const { return IsWindowVisible(app_) != FALSE; }
  LONG AppStyle() const { return GetWindowLongW(app_, GWL_EXSTYLE); }
  bool ToolWindow() const { return (AppStyle() & WS_EX_TOOLWINDOW) != 0; }

  void LogIn() {
    EnterPassword(Login(), Wide(kPassword));
    ASSERT_TRUE(WaitUntil(5s, [&] { return MainShown() && !ToolWindow(); }));
  }
  // State "in use": the main window shown and in front, the application
  // window with its taskbar button and every other style bit as at the start.
  void ExpectInUse(LONG styleAtStart) const {
    EXPECT_TRUE(MainShown());
    EXPECT_FALSE(LoginShown());
    EXPECT_TRUE(AppShown());
    EXPECT_EQ(AppStyle(), styleAtStart);
    EXPECT_EQ(GetForegroundWindow(), main_);
  }
  // State "tray only", waited for after a hide.
  void ExpectTrayOnly() const {
    EXPECT_TRUE(WaitUntil(5s, [&] { return !MainShown() && !AppShown() && ToolWindow(); }));
    EXPECT_FALSE(LoginShown());
  }
  void ExpectLoginAfterHide() const {
    EXPECT_TRUE(WaitUntil(5s, [&] { return LoginShown(); }));
    EXPECT_FALSE(MainShown());
    EXPECT_TRUE(AppShown());
    EXPECT_TRUE(ToolWindow());  // no taskbar button for the login window after a hide
  }
  void Press(int left, int top) const {
    PostMessageW(FindChildAt(main_, L"Button", left, top), BM_CLICK, 0, 0);
  }

  ProgramFolder folder_;
  std::optional<ProgramRun> run_;
  HWND main_ = nullptr, app_ = nullptr, tray_ = nullptr;
};

TEST_F(Access, TrayClickMenuAndButtonsWalkTheStatesAndEveryHideLogsOut) {
  Start();
  EXPECT_TRUE(AppShown());
  EXPECT_FALSE(ToolWindow());  // the first login window has a taskbar button
  const LONG styleAtStart = AppStyle();
  LogIn();
  ExpectInUse(styleAtStart);
  // The accepted password sits in a masked field: no other program reads it.
  EXPECT_EQ(WindowTextOf(FindChildAt(Login(), L"Edit", 40, 88)), "");

  // "隐藏窗口" from the menu, which opens at the mouse.
  const POINT at{600, 500};
  HWND menu = OpenTrayMenu(*run_, tray_, at, 5s);
  ASSERT_NE(menu, nullptr);
  RECT r;
  GetWindowRect(menu, &r);
  EXPECT_EQ(r.left, at.x);
  EXPECT_EQ(r.top, at.y);
  ChooseInMenu(tray_, {VK_DOWN, VK_DOWN, VK_DOWN});  // 检测更新, 显示窗口, 隐藏窗口
  ExpectTrayOnly();

  ClickTrayIcon(tray_);  // logged out: the password is asked again
  ExpectLoginAfterHide();
  LogIn();
  ExpectInUse(styleAtStart);

  ClickTrayIcon(tray_);  // logged in: no password, the window stays in front
  std::this_thread::sleep_for(300ms);
  ExpectInUse(styleAtStart);

  Press(640, 534);  // "最小化" does what "隐藏窗口" does
  ExpectTrayOnly();
  ClickTrayIcon(tray_);
  ExpectLoginAfterHide();
  LogIn();
  ExpectInUse(styleAtStart);

  Press(556, 534);  // "退出"
  ASSERT_TRUE(run_->WaitForExit(5s));
  EXPECT_EQ(run_->ExitCode(), 0u);
}

TEST_F(Access, ExitFromTheTrayMenuEndsTheProgramWhileTheLoginWindowIsOpen) {
  Start();
  ASSERT_NE(OpenTrayMenu(*run_, tray_, {500, 400}, 5s), nullptr);
  ChooseInMenu(tray_, {VK_UP});  // the last item: 退出程序
  ASSERT_TRUE(run_->WaitForExit(5s));
  EXPECT_EQ(run_->ExitCode(), 0u);
}

TEST_F(Access, AHideWhileTheLoginWindowIsOpenLeavesItOpenWithoutTaskbarButton) {
  Start();
  ASSERT_NE(OpenTrayMenu(*run_, tray_, {500, 400}, 5s), nullptr);
  ChooseInMenu(tray_, {VK_UP, VK_UP});  // 退出程序, then 隐藏窗口 past the separator
  EXPECT_TRUE(WaitUntil(5s, [&] { return !AppShown() && ToolWindow(); }));
  EXPECT_TRUE(LoginShown());
  EXPECT_FALSE(MainShown());
  LogIn();
  EXPECT_TRUE(AppShown());
  EXPECT_FALSE(ToolWindow());
}

TEST_F(Access, TheTrayIconComesBackWhenTheTaskbarIsCreatedAgain) {
  Start();
  ASSERT_TRUE(TrayIconShown(tray_));
  // As a restarting shell does: it has lost every icon, then tells all
  // top-level windows that the taskbar is there again.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray_;
  data.uID = 1;
  Shell_NotifyIconW(NIM_DELETE, &data);
  ASSERT_FALSE(TrayIconShown(tray_));
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(WaitUntil(5s, [&] { return TrayIconShown(tray_); }));
  // The same menu as before.
  ASSERT_NE(OpenTrayMenu(*run_, tray_, {500, 400}, 5s), nullptr);
  ChooseInMenu(tray_, {VK_UP});
  EXPECT_TRUE(run_->WaitForExit(5s));
}

}  // namespace
}  // namespace vorenta::e2e
