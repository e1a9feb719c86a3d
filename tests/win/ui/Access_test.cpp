// Visibility and access against a real book: the tray commands and the
// window buttons through the states tray only, login open and in use, the
// application window's taskbar bit after each step.
#include <gtest/gtest.h>

#include "crypto/Unit_DESCrypt.h"
#include "storage/jet/NewBook.h"
#include "tests/win/support/WinTestSupport.h"
#include "text/Gbk.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"
#include "ui/Unit_Login.h"

namespace vorenta::ui {
namespace {

const settings::Settings kDefaults;
constexpr char kPassword[] = "abc123";

class Access : public ::testing::Test {
 protected:
  Access() : app_(toolkit::Application::Instance().Handle()) {
    savedStyle_ = GetWindowLongA(app_, GWL_EXSTYLE);
    const std::string cipher = crypto::EncryptToHex(text::Utf8ToGbk(kPassword),
                                                    text::Utf8ToGbk(kDefaults.PasswordKeyText));
    jet::CreateBook(toolkit::Narrow((folder_.Path() / L"_.udb").wstring()),
                    {.databasePassword = kDefaults.DatabasePassword, .passwordCipherHex = cipher});
    main_ = std::make_unique<TForm1>(kDefaults);
    login_ = std::make_unique<TForm2>(*main_);
    // In-process the main window is not the application's main form, so a
    // close hides it instead of ending the loop: count the closes.
    main_->onClose = [this, formClose = main_->onClose] {
      ++closes_;
      formClose();
    };
    styleAtStart_ = Style();
  }
  ~Access() override {
    login_.reset();
    main_.reset();
    SetWindowLongA(app_, GWL_EXSTYLE, savedStyle_);
  }

  // The shell's messages for the icon: a press and release of the left
  // button, as the tray sends them.
  void ClickTrayIcon() {
    for (LPARAM mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP})
      SendMessageW(main_->CoolTrayIcon1.WindowHandle(), toolkit::TrayIcon::kCallbackMessage, 1,
                   mouse);
  }
  static void Press(toolkit::Button& button) { SendMessageW(button.Handle(), BM_CLICK, 0, 0); }
  void LogIn() {
    login_->Edit_LoginPass.SetText(kPassword);
    Press(login_->Button_Logining);
  }
  LONG Style() const { return GetWindowLongA(app_, GWL_EXSTYLE); }
  bool AppShown() const { return IsWindowVisible(app_) != FALSE; }
  bool ToolWindow() const { return (Style() & WS_EX_TOOLWINDOW) != 0; }
  std::string Marker() const { return login_->Edit_LoginPass_Temp.Text(); }

  void ExpectTrayOnly() {
    EXPECT_FALSE(IsWindowVisible(main_->Handle()));
    EXPECT_FALSE(login_->Visible());
    EXPECT_FALSE(AppShown());
    EXPECT_TRUE(ToolWindow());
    EXPECT_EQ(Marker(), "");
  }
  void ExpectLoginOpen(bool toolWindow) {
    EXPECT_FALSE(IsWindowVisible(main_->Handle()));
    EXPECT_TRUE(login_->Visible());
    EXPECT_TRUE(AppShown());
    EXPECT_EQ(ToolWindow(), toolWindow);
    EXPECT_EQ(Marker(), "");
  }
  void ExpectInUse() {
    EXPECT_TRUE(IsWindowVisible(main_->Handle()));
    EXPECT_FALSE(login_->Visible());
    EXPECT_TRUE(AppShown());
    EXPECT_EQ(Style(), styleAtStart_);  // the taskbar bit clear, every other bit as it was
    EXPECT_EQ(Marker(), kPassword);
    EXPECT_EQ(GetForegroundWindow(), main_->Handle());
  }

  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_;
  HWND app_;
  LONG savedStyle_;
  LONG styleAtStart_ = 0;
  std::unique_ptr<TForm1> main_;
  std::unique_ptr<TForm2> login_;
  int closes_ = 0;
};

TEST_F(Access, EveryHideLogsOutAndTheNextShowAsksForThePasswordAgain) {
  ASSERT_FALSE(AppShown());
  ASSERT_FALSE(ToolWindow());
  main_->Timer_CheckLoginTimer();
  ExpectLoginOpen(false);  // the first login after start keeps its taskbar button
  LogIn();
  ExpectInUse();

  struct Hide {
    const char* name;
    std::function<void()> run;
  };
  const Hide hides[] = {
      {"隐藏窗口", [this] { main_->HideME.Click(); }},
      {"最小化", [this] { Press(main_->Button_HIde); }},
  };
  for (const Hide& hide : hides) {
    SCOPED_TRACE(hide.name);
    hide.run();
    ExpectTrayOnly();
    main_->HideME.Click();  // in the tray already: nothing changes
    ExpectTrayOnly();
    ClickTrayIcon();
    ExpectLoginOpen(true);  // no taskbar button for the login window after a hide
    LogIn();
    ExpectInUse();
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(closes_, 0);
}

TEST_F(Access, AShowWhileLoggedInBringsTheWindowBackWithoutAskingTwiceAlike) {
  main_->Timer_CheckLoginTimer();
  LogIn();
  // Another window in front, so that coming to the front is seen.
  SetForegroundWindow(login_->Handle());
  for (int show = 0; show < 2; ++show) {
    ClickTrayIcon();
    ExpectInUse();
  }
  main_->ShowME.Click();  // the menu's command does the same
  ExpectInUse();
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(Access, AHideWhileTheLoginWindowIsOpenLeavesItOpen) {
  main_->Timer_CheckLoginTimer();
  main_->HideME.Click();
  EXPECT_TRUE(login_->Visible());
  EXPECT_FALSE(AppShown());
  EXPECT_TRUE(ToolWindow());
  ClickTrayIcon();  // the gate runs again and opens the login window afresh
  ExpectLoginOpen(true);
  LogIn();
  ExpectInUse();
}

TEST_F(Access, AShowWhileLoggedOutWithAnEmptyStoredPasswordEndsTheProgramAtOnce) {
  main_->Timer_CheckLoginTimer();
  LogIn();
  main_->HideME.Click();
  storage::TADOQuery update(main_->ADOConnection1);
  update.SetSQL("UPDATE Pass SET 密码 = ?");
  update.Parameters()[0].SetText("");
  update.ExecSQL();
  ClickTrayIcon();
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(login_->Visible());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(Access, ExitFromTheMenuAndFromTheButtonClosesTheMainWindow) {
  main_->CloseMe.Click();
  EXPECT_EQ(closes_, 1);
  main_->Timer_CheckLoginTimer();
  LogIn();
  Press(main_->Button4);
  EXPECT_EQ(closes_, 2);
  EXPECT_FALSE(main_->ADOConnection1.Connected());  // the close handler ran
}

TEST_F(Access, TheLoggedInMarkerKeepsItsPasswordStyle) {
  main_->Timer_CheckLoginTimer();
  LogIn();
  EXPECT_EQ(login_->Edit_LoginPass_Temp.PasswordChar(), L'*');
  EXPECT_NE(GetWindowLongW(login_->Edit_LoginPass_Temp.Handle(), GWL_STYLE) & ES_PASSWORD, 0);
}

}  // namespace
}  // namespace vorenta::ui
