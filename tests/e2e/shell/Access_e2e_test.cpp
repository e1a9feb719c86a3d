// Visibility and access of the running program, driven from this process: the
// tray icon's click and menu, the window buttons, every hide logging out, and
// the application window's taskbar bit after each step; the password change;
// the clipboard emptied at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <regex>
#include <thread>

#include "tests/e2e/shell/Driver.h"
#include "tests/win/support/ClipboardText.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "abc123";

class AccessRun : public ::testing::Test {
 protected:
  AccessRun() { folder_.CreateBook(kPassword); }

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
    ASSERT_TRUE(WaitUntil(kWindowResponse, [&] { return MainShown() && !ToolWindow(); }));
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
    EXPECT_TRUE(
        WaitUntil(kWindowResponse, [&] { return !MainShown() && !AppShown() && ToolWindow(); }));
    EXPECT_FALSE(LoginShown());
  }
  void ExpectLoginAfterHide() const {
    EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return LoginShown(); }));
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

TEST_F(AccessRun, TrayClickMenuAndButtonsWalkTheStatesAndEveryHideLogsOut) {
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
  HWND menu = OpenTrayMenu(*run_, tray_, at, kWindowResponse);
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
  ASSERT_TRUE(run_->WaitForExit(kWindowResponse));
  EXPECT_EQ(run_->ExitCode(), 0u);
}

TEST_F(AccessRun, ExitFromTheTrayMenuEndsTheProgramWhileTheLoginWindowIsOpen) {
  Start();
  ASSERT_NE(OpenTrayMenu(*run_, tray_, {500, 400}, kWindowResponse), nullptr);
  ChooseInMenu(tray_, {VK_UP});  // the last item: 退出程序
  ASSERT_TRUE(run_->WaitForExit(kWindowResponse));
  EXPECT_EQ(run_->ExitCode(), 0u);
}

TEST_F(AccessRun, AHideWhileTheLoginWindowIsOpenLeavesItOpenWithoutTaskbarButton) {
  Start();
  ASSERT_NE(OpenTrayMenu(*run_, tray_, {500, 400}, kWindowResponse), nullptr);
  ChooseInMenu(tray_, {VK_UP, VK_UP});  // 退出程序, then 隐藏窗口 past the separator
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return !AppShown() && ToolWindow(); }));
  EXPECT_TRUE(LoginShown());
  EXPECT_FALSE(MainShown());
  LogIn();
  EXPECT_TRUE(AppShown());
  EXPECT_FALSE(ToolWindow());
}

TEST_F(AccessRun, TheTrayIconComesBackWhenTheTaskbarIsCreatedAgain) {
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
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return TrayIconShown(tray_); }));
  // The same menu as before.
  ASSERT_NE(OpenTrayMenu(*run_, tray_, {500, 400}, kWindowResponse), nullptr);
  ChooseInMenu(tray_, {VK_UP});
  EXPECT_TRUE(run_->WaitForExit(kWindowResponse));
}

// The settings tab's password change in the running program: the backup
// beside the book, the message, the end, and a next start that knows only
// the new password.
TEST_F(AccessRun, APasswordChangeBacksUpTheBookEndsAndTheNextStartTakesOnlyTheNewPassword) {
  Start();
  LogIn();
  HWND statusBar = FindChildAt(main_, STATUSCLASSNAMEW, 0, 561);
  // The clock shows this locale's short date, which is written with slashes.
  ASSERT_TRUE(WaitUntil(kWindowResponse, [&] {
    return run_->StatusPanelText(statusBar, 2).find('/') != std::string::npos;
  }));
  const std::string bookBefore = folder_.Read("_.udb");
  for (auto [left, text] : {std::pair{28, L"new123"}, std::pair{60, L"new123"}})
    SendMessageW(FindChildAt(main_, L"Edit", 78, left), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(text));
  PostMessageW(FindChildAt(main_, L"Button", 240, 26), BM_CLICK, 0, 0);  // "确定"
  HWND box = run_->WaitForWindow(L"#32770", kWindowResponse, L"Vorenta");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "密码设置成功,请重新登录.");
  std::vector<std::string> backups;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    const std::string name = Utf8(entry.path().filename().wstring());
    if (name.starts_with("bak_")) backups.push_back(name);
  }
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(bak_\d{12,14}_\.udb)"))) << backups[0];
  EXPECT_EQ(folder_.Read(backups[0]), bookBefore);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(run_->WaitForExit(kWindowResponse));
  EXPECT_EQ(run_->ExitCode(), 0u);

  Start();
  HWND status = FindChildAt(Login(), STATUSCLASSNAMEW, 0, 138);
  EnterPassword(Login(), Wide(kPassword));
  EXPECT_TRUE(WaitUntil(kWindowResponse,
                        [&] { return run_->StatusPanelText(status, 0) == "密码错误...1次"; }));
  EXPECT_FALSE(MainShown());
  EnterPassword(Login(), L"new123");
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return MainShown(); }));
}

// Text another program put on the clipboard is gone once the program ends;
// while another program holds the clipboard open, a close reports it and the
// program runs on until a later close.
class ClipboardHolder {
 public:
  ClipboardHolder() : thread_([this] { Hold(); }) { ready_.wait(false); }
  ~ClipboardHolder() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }

 private:
  void Hold() {
    threadId_ = GetCurrentThreadId();
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    OpenClipboard(window);
    ready_ = true;
    ready_.notify_one();
    // The holder must answer messages, or every other opener waits on it.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    CloseClipboard();
    DestroyWindow(window);
  }
  std::atomic<bool> ready_ = false;
  DWORD threadId_ = 0;
  std::thread thread_;
};

TEST_F(AccessRun, TextOnTheClipboardIsGoneOnceTheProgramHasEnded) {
  Start();
  ASSERT_TRUE(testing::PutClipboardText(L"QQ 12345 密码"));
  ASSERT_TRUE(testing::ClipboardHoldsText());
  PostMessageW(main_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->WaitForExit(kWindowResponse));
  EXPECT_EQ(run_->ExitCode(), 0u);
  EXPECT_FALSE(testing::ClipboardHoldsText());
}

TEST_F(AccessRun, ACloseWhileAnotherProgramHoldsTheClipboardIsReportedAndALaterCloseEnds) {
  Start();
  ASSERT_TRUE(testing::PutClipboardText(L"still here"));
  {
    ClipboardHolder holder;
    PostMessageW(main_, WM_CLOSE, 0, 0);
    HWND box = run_->WaitForWindow(L"#32770", 10s, L"Vorenta");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Cannot open clipboard");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return !IsWindow(box); }));
    EXPECT_TRUE(run_->Running());
  }
  EXPECT_TRUE(testing::ClipboardHoldsText());
  PostMessageW(main_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->WaitForExit(kWindowResponse));
  EXPECT_EQ(run_->ExitCode(), 0u);
  EXPECT_FALSE(testing::ClipboardHoldsText());
}

}  // namespace
}  // namespace vorenta::e2e
