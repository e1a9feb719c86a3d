// Visibility and access against a real book: the tray commands and the
// window buttons through the states tray only, login open and in use, the
// application window's taskbar bit after each step; the password change
// with its backup.
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/ConnectionString.h"
#include "storage/NewBook.h"
#include "tests/win/support/ClipboardText.h"
#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Text.h"
#include "ui/PasswordText.h"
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
    const std::string cipher = EncryptPassword(kPassword, kDefaults.PasswordKeyText);
    storage::CreateBook(
        toolkit::Narrow((folder_.Path() / L"_.udb").wstring()),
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

TEST_F(Access, AGateThatFailsOnTheBookLeavesTheWindowHiddenAndTheNextShowTriesAgain) {
  main_->Timer_CheckLoginTimer();
  LogIn();
  main_->HideME.Click();
  const std::string connection = main_->ADOConnection1.ConnectionString();
  main_->ADOConnection1.SetConnectionString(
      storage::BookConnectionString(toolkit::Seams().programFolder(), "not the password"));
  ClickTrayIcon();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text,
            "数据库\"_.udb\"的密码与本程序的设置不符,无法打开.如果改过 Vorenta.ini 中的 "
            "DatabasePassword,请改回原值.");
  EXPECT_EQ(boxes_.Boxes()[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  ExpectTrayOnly();
  main_->ADOConnection1.SetConnectionString(connection);
  ClickTrayIcon();
  ExpectLoginOpen(true);
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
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

// The password change on the settings tab.
class PasswordChange : public Access {
 protected:
  PasswordChange() {
    toolkit::Seams().messageBeep = [this](unsigned type) { beeps_.push_back(type); };
    main_->Timer_CheckLoginTimer();
    LogIn();
  }
  void Set(const std::string& password, const std::string& confirmation) {
    main_->Edit_Pass_A.SetText(password);
    main_->Edit_Pass_B.SetText(confirmation);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }
  std::vector<std::string> Backups() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      const std::string name = toolkit::Narrow(entry.path().filename().wstring());
      if (name.starts_with("bak_")) names.push_back(name);
    }
    return names;
  }
  // The stored cipher text, read through a connection of its own.
  std::string StoredCipher() const {
    storage::TADOConnection connection;
    connection.SetConnectionString(main_->ADOConnection1.ConnectionString());
    storage::TADOQuery query(connection);
    query.SetSQL("SELECT 密码 FROM Pass");
    query.Open();
    return query.FieldByName("密码").AsString();
  }

  std::vector<unsigned> beeps_;
};

TEST_F(PasswordChange, TheChecksRunInTheirOrderAndAFailedOneWritesNothing) {
  const std::string cipherBefore = StoredCipher();
  struct Case {
    const char* password;
    const char* confirmation;
    const char* message;
    bool emptied;
  };
  const Case cases[] = {
      {kPassword, "", "请输入新的密码.", false},  // the current one, whatever the second holds
      {kPassword, "other1", "请输入新的密码.", false},
      {"", "", "请填写密码.", false},
      {"", "new1", "请填写密码.", false},
      {"new1", "", "请填写确认密码.", false},
      {"new1", "New1", "两次输入的密码不相同.", true},  // letter case counts
      // Put in past the key filter (pasted, dropped, set by another
      // program): the login field could never receive it.
      {"a\U0001F600", "a\U0001F600", "密码只能由数字和字母组成.", true},
      {"密码1", "密码1", "密码只能由数字和字母组成.", true},
      {"abc 123", "abc 123", "密码只能由数字和字母组成.", true},
      {"abc-123", "abc-123", "密码只能由数字和字母组成.", true},
      {"ab\tc", "ab\tc", "密码只能由数字和字母组成.", true},
      {"abc\b", "abc\b", "密码只能由数字和字母组成.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password) + "/" + c.confirmation);
    Set(c.password, c.confirmation);
    const size_t boxesBefore = boxes_.Boxes().size();
    Press(main_->Button7);
    ASSERT_EQ(boxes_.Boxes().size(), boxesBefore + 1);
    EXPECT_EQ(boxes_.Boxes().back().text, c.message);
    EXPECT_EQ(boxes_.Boxes().back().caption, "Vorenta");
    EXPECT_EQ(main_->Edit_Pass_A.Text(), c.emptied ? "" : c.password);
    EXPECT_EQ(main_->Edit_Pass_B.Text(), c.emptied ? "" : c.confirmation);
  }
  EXPECT_TRUE(Backups().empty());
  EXPECT_EQ(StoredCipher(), cipherBefore);
  EXPECT_EQ(closes_, 0);
}

TEST_F(PasswordChange, APastedPasswordTheLoginCannotTakeIsRefusedAndOneItCanIsStored) {
  const std::string cipherBefore = StoredCipher();
  ASSERT_TRUE(testing::PutClipboardText(L"new-pass 1"));
  testing::PasteFromContextMenu(main_->Edit_Pass_A.Handle());
  testing::PasteWithShiftInsert(main_->Edit_Pass_B.Handle());
  EXPECT_EQ(main_->Edit_Pass_B.Text(), "new-pass 1");  // these edits take a paste whole
  Press(main_->Button7);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"密码只能由数字和字母组成."});
  EXPECT_EQ(main_->Edit_Pass_A.Text(), "");
  EXPECT_EQ(main_->Edit_Pass_B.Text(), "");
  EXPECT_TRUE(Backups().empty());
  EXPECT_EQ(StoredCipher(), cipherBefore);
  EXPECT_EQ(closes_, 0);

  ASSERT_TRUE(testing::PutClipboardText(L"newpass1"));
  testing::PasteFromContextMenu(main_->Edit_Pass_A.Handle());
  testing::PasteWithShiftInsert(main_->Edit_Pass_B.Handle());
  Press(main_->Button7);
  EXPECT_EQ(BoxTexts().back(), "密码设置成功,请重新登录.");
  EXPECT_EQ(DecryptPassword(StoredCipher(), kDefaults.PasswordKeyText), "newpass1");
  EXPECT_EQ(closes_, 1);
}

TEST_F(PasswordChange, ASuccessfulChangeBacksUpTheBookStoresTheCipherAndEnds) {
  // A short date written with slashes, and a backup of that name already there.
  main_->StatusBar1.SetPanelText(2, "2026/12/24 10:20:30");
  folder_.Write("bak_20261224102030_.udb", "an older backup");
  const std::string bookBefore = folder_.Read("_.udb");
  Set("abcdefgh9", "abcdefgh9");  // nine characters: two blocks of cipher text
  Press(main_->Button7);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"密码设置成功,请重新登录."});
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(Backups(), std::vector<std::string>{"bak_20261224102030_.udb"});
  EXPECT_EQ(folder_.Read("bak_20261224102030_.udb"), bookBefore);
  const std::string cipher = StoredCipher();
  EXPECT_EQ(cipher.size(), 32u);
  EXPECT_EQ(DecryptPassword(cipher, kDefaults.PasswordKeyText), "abcdefgh9");
  EXPECT_FALSE(main_->ADOQuery1.Active());  // the listing it held is closed
}

TEST_F(PasswordChange, AFailedUpdateIsReportedAndTheProgramRunsOnWithTheBackup) {
  main_->StatusBar1.SetPanelText(2, "2026/12/24 10:20:31");
  // Another program has the book open and lets others only read it: the
  // copy can be made, the update cannot.
  main_->ADOConnection1.Close();
  HANDLE reader = CreateFileW((folder_.Path() / L"_.udb").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  Set("new1", "new1");
  Press(main_->Button7);
  CloseHandle(reader);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  EXPECT_NE(boxes_.Boxes()[0].text, "密码设置成功,请重新登录.");
  EXPECT_EQ(closes_, 0);
  EXPECT_EQ(Backups(), std::vector<std::string>{"bak_20261224102031_.udb"});
  EXPECT_EQ(DecryptPassword(StoredCipher(), kDefaults.PasswordKeyText), kPassword);
}

TEST_F(PasswordChange, ResetEmptiesBothAndOnlyDigitsLettersAndBackspaceCanBeTyped) {
  for (toolkit::Edit* edit : {&main_->Edit_Pass_A, &main_->Edit_Pass_B}) {
    beeps_.clear();
    for (wchar_t key : {L'a', L'Z', L'5', L' ', L'!', L'\x4E2D', L'\b', L'q'})
      SendMessageW(edit->Handle(), WM_CHAR, key, 0);
    EXPECT_EQ(edit->Text(), "aZq");
    EXPECT_EQ(beeps_, std::vector<unsigned>(3, 1u));
  }
  Press(main_->Button_PassCleal);
  EXPECT_EQ(main_->Edit_Pass_A.Text(), "");
  EXPECT_EQ(main_->Edit_Pass_B.Text(), "");
}

}  // namespace
}  // namespace vorenta::ui
