// The login gate of the running program: the login window about a second
// after the start, the way in, the failure count, the way out, and a book
// without a stored password.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/shell/Driver.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kManagementPassword[] = "abc123";
constexpr wchar_t kLoginCaption[] = L"管理登录";

// The login window once it shows; null if it does not within `timeout`.
HWND WaitForLoginWindow(const ProgramRun& run, std::chrono::milliseconds timeout = 10s) {
  HWND login = nullptr;
  WaitUntil(timeout, [&] {
    login = run.FindWindow(L"TForm2", kLoginCaption);
    return (login && IsWindowVisible(login)) || !run.Running();
  });
  return login && IsWindowVisible(login) ? login : nullptr;
}

class Login : public ::testing::Test {
 protected:
  Login() { folder_.CreateBook(kManagementPassword); }
  ProgramFolder folder_;
};

TEST_F(Login, TheLoginWindowShowsAboutASecondAfterTheStartAndTheRightPasswordOpensTheMainWindow) {
  const auto started = Clock::now();
  ProgramRun run(folder_.Exe());
  HWND login = WaitForLoginWindow(run);
  const auto shownAfter = Clock::now() - started;
  ASSERT_NE(login, nullptr);
  EXPECT_GE(shownAfter, 900ms);  // the login timer's first tick
  HWND main = run.FindWindow(L"TForm1");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(GetForegroundWindow(), login);

  EnterPassword(login, Wide(kManagementPassword));
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return IsWindowVisible(main) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(login));
  EXPECT_TRUE(run.Running());
}

TEST_F(Login, WrongPasswordsAreCountedAndTheThirdEndsTheProgramAfterItsMessage) {
  ProgramRun run(folder_.Exe());
  HWND login = WaitForLoginWindow(run);
  ASSERT_NE(login, nullptr);
  HWND status = FindChildAt(login, STATUSCLASSNAMEW, 0, 138);
  ASSERT_NE(status, nullptr);
  for (const char* expected : {"密码错误...1次", "密码错误...2次"}) {
    EnterPassword(login, L"ABC123");
    EXPECT_TRUE(WaitUntil(kWindowResponse, [&] {
      return run.StatusPanelText(status, 0) == expected;
    })) << run.StatusPanelText(status, 0);
  }
  EnterPassword(login, L"wrong");
  HWND box = run.WaitForWindow(L"#32770", kWindowResponse, L"Vorenta");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "由于您多次输入了无效的密码程序将要退出...");
  EXPECT_TRUE(run.Running());
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(run.WaitForExit(kWindowResponse));
  EXPECT_EQ(run.ExitCode(), 0u);
  EXPECT_FALSE(IsWindowVisible(run.FindWindow(L"TForm1")));
}

TEST_F(Login, ExitInTheLoginWindowEndsTheProgram) {
  ProgramRun run(folder_.Exe());
  HWND login = WaitForLoginWindow(run);
  ASSERT_NE(login, nullptr);
  PostMessageW(FindChildAt(login, L"Button", 184, 96), BM_CLICK, 0, 0);
  ASSERT_TRUE(run.WaitForExit(kWindowResponse));
  EXPECT_EQ(run.ExitCode(), 0u);
}

TEST_F(Login, ABookWithoutAStoredPasswordEndsTheProgramSilentlyAboutASecondAfterTheStart) {
  folder_.Udbtool(L"sql", L"\"DELETE FROM Pass\"");
  ProgramRun run(folder_.Exe());
  bool windowShown = false;
  WaitUntil(10s, [&] {
    for (HWND window : run.Windows()) windowShown = windowShown || IsWindowVisible(window);
    return !run.Running();
  });
  ASSERT_FALSE(run.Running());
  EXPECT_EQ(run.ExitCode(), 0u);
  EXPECT_FALSE(windowShown);  // no login window, no message box
}

}  // namespace
}  // namespace vorenta::e2e
