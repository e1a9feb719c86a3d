// The login gate against real books made by the engine: the check that reads
// and decrypts the stored password, and the login window's handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "crypto/Unit_DESCrypt.h"
#include "storage/ConnectionString.h"
#include "storage/NewBook.h"
#include "tests/win/support/ClipboardText.h"
#include "tests/win/support/WinTestSupport.h"
#include "text/Gbk.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"
#include "ui/Unit_Login.h"

namespace vorenta::ui {
namespace {

using namespace std::chrono_literals;

const settings::Settings kDefaults;

// The management password's cipher text, as the program stores it.
std::string CipherOf(const std::string& password) {
  return crypto::EncryptToHex(text::Utf8ToGbk(password),
                              text::Utf8ToGbk(kDefaults.PasswordKeyText));
}

class LoginGate : public ::testing::Test {
 protected:
  LoginGate() {
    toolkit::Seams().messageBeep = [this](unsigned type) { beeps_.push_back(type); };
  }
  ~LoginGate() override {
    login_.reset();
    main_.reset();
  }

  std::string BookPath() const { return toolkit::Narrow((folder_.Path() / L"_.udb").wstring()); }
  void MakeBook(const std::string& cipher,
                const std::string& databasePassword = kDefaults.DatabasePassword) {
    storage::CreateBook(BookPath(),
                        {.databasePassword = databasePassword, .passwordCipherHex = cipher});
  }
  // Changes the book before the program opens it.
  void Execute(const std::string& statement,
               const std::function<void(storage::TParameters&)>& bind = {}) {
    storage::TADOConnection connection;
    connection.SetConnectionString(storage::BookConnectionString(toolkit::Seams().programFolder(),
                                                                 kDefaults.DatabasePassword));
    storage::TADOQuery query(connection);
    query.SetSQL(statement);
    if (bind) bind(query.Parameters());
    query.ExecSQL();
  }
  // Both windows, as the program creates them; closes of the main window
  // are counted (in-process it is not the application's main form, so a
  // close hides it instead of ending the loop).
  void Start() {
    main_ = std::make_unique<TForm1>(kDefaults);
    login_ = std::make_unique<TForm2>(*main_);
    main_->onClose = [this, formClose = main_->onClose] {
      ++closes_;
      formClose();
    };
  }
  // A tick of the login timer, through the same error handling as a real one.
  void Tick() {
    toolkit::RunHandler([this] { main_->Timer_CheckLoginTimer(); });
  }
  // The user's click on a button: the system's click, not a call.
  static void Press(toolkit::Button& button) { SendMessageW(button.Handle(), BM_CLICK, 0, 0); }
  void Enter(const std::string& password) {
    login_->Edit_LoginPass.SetText(password);
    Press(login_->Button_Logining);
  }
  void Type(wchar_t key) { SendMessageW(login_->Edit_LoginPass.Handle(), WM_CHAR, key, 0); }
  std::string Status() const { return login_->StatusBar1.PanelText(0); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }
  void ExpectLoggedIn(const std::string& password) {
    EXPECT_FALSE(login_->Visible());
    EXPECT_TRUE(main_->Visible());
    EXPECT_TRUE(toolkit::Application::Instance().ShowMainForm());
    EXPECT_EQ(login_->Edit_LoginPass.Text(), "");
    EXPECT_EQ(login_->Edit_LoginPass_Temp.Text(), password);
    EXPECT_EQ(closes_, 0);
  }

  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_;
  std::vector<unsigned> beeps_;
  std::unique_ptr<TForm1> main_;
  std::unique_ptr<TForm2> login_;
  int closes_ = 0;
};

TEST_F(LoginGate, TheTimerOpensTheLoginWindowOnceAndTheRightPasswordLetsTheUserIn) {
  MakeBook(CipherOf("abc123"));
  Start();
  ASSERT_TRUE(main_->Timer_CheckLogin.Enabled());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!login_->Visible() && std::chrono::steady_clock::now() < deadline) {
    testing::PumpMessages();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(login_->Visible());
  EXPECT_EQ(GetActiveWindow(), login_->Handle());
  EXPECT_EQ(GetFocus(), login_->Edit_LoginPass.Handle());
  EXPECT_FALSE(main_->Visible());
  EXPECT_FALSE(main_->Timer_CheckLogin.Enabled());
  EXPECT_EQ(main_->StoredPassword, "abc123");
  EXPECT_EQ(login_->Edit_LoginPass_Temp.Text(), "");

  Enter("abc123");
  ExpectLoggedIn("abc123");
  EXPECT_EQ(login_->Edit_Error.Text(), "0");
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(LoginGate, WrongPasswordsCountOverTheWholeRunAndTheThirdEndsTheProgram) {
  MakeBook(CipherOf("abc123"));
  Start();
  Tick();
  Enter("ABC123");  // letter case counts
  EXPECT_EQ(Status(), "密码错误...1次");
  Enter("abc123 ");  // nothing is trimmed
  EXPECT_EQ(Status(), "密码错误...2次");
  EXPECT_EQ(login_->Edit_LoginPass.Text(), "abc123 ");  // a wrong password stays
  EXPECT_TRUE(login_->Visible());
  Enter("abc123");
  ExpectLoggedIn("abc123");
  EXPECT_EQ(Status(), "密码错误...2次");  // on the login window, hidden now
  EXPECT_TRUE(boxes_.Boxes().empty());

  // Logged out and back to the gate: the count goes on from two.
  main_->Hide();
  login_->Edit_LoginPass_Temp.SetText("");
  Press(main_->Button_CheckLogin);
  ASSERT_TRUE(login_->Visible());
  Enter("zzz");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"由于您多次输入了无效的密码程序将要退出..."});
  EXPECT_EQ(boxes_.Boxes()[0].caption, "Vorenta");
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(main_->ADOConnection1.Connected());  // the close handler ran
  EXPECT_EQ(Status(), "密码错误...3次");
}

TEST_F(LoginGate, AnEmptyFieldOnlyAsksForThePassword) {
  MakeBook(CipherOf("abc123"));
  Start();
  Tick();
  Enter("");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请输入密码..."});
  EXPECT_EQ(boxes_.Boxes()[0].flags, static_cast<unsigned>(MB_OK));
  EXPECT_EQ(login_->Edit_Error.Text(), "0");
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(login_->Visible());
  EXPECT_FALSE(main_->Visible());
}

TEST_F(LoginGate, OnlyDigitsLettersAndBackspaceCanBeTyped) {
  MakeBook(CipherOf("abc123"));
  Start();
  Tick();
  for (wchar_t key : {L'a', L'Z', L'0', L'9'}) Type(key);
  EXPECT_EQ(login_->Edit_LoginPass.Text(), "aZ09");
  EXPECT_TRUE(beeps_.empty());
  for (wchar_t key : {L' ', L'!', L'-', L'@', L'[', L'`', L'{', L'/', L':', L'\x00E9', L'\x4E2D',
                      L'\x0016' /* Ctrl+V */})
    Type(key);
  EXPECT_EQ(login_->Edit_LoginPass.Text(), "aZ09");
  EXPECT_EQ(beeps_, std::vector<unsigned>(12, 1u));
  Type(L'\b');
  EXPECT_EQ(login_->Edit_LoginPass.Text(), "aZ0");
  EXPECT_EQ(beeps_.size(), 12u);
  login_->Edit_LoginPass.SetText("a b!");  // text from code is not filtered
  EXPECT_EQ(login_->Edit_LoginPass.Text(), "a b!");
}

TEST_F(LoginGate, APastedTextIsFilteredAsTypedTextIs) {
  MakeBook(CipherOf("abc123"));
  Start();
  Tick();
  HWND field = login_->Edit_LoginPass.Handle();
  struct Case {
    const wchar_t* clipboard;
    const char* pasted;
    size_t beeps;
  };
  const Case cases[] = {
      {L"abc123", "abc123", 0},
      {L" abc-123\r\n", "abc123", 1},  // one beep for the paste, as for a key
      {L"a\x4E2D\x00E9"
       L"b\t1",
       "ab1", 1},
      {L"-- !", "", 1},
  };
  for (const auto& paste : {testing::PasteFromContextMenu, testing::PasteWithShiftInsert}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(toolkit::Narrow(c.clipboard));
      ASSERT_TRUE(testing::PutClipboardText(c.clipboard));
      login_->Edit_LoginPass.SetText("");
      beeps_.clear();
      paste(field);
      EXPECT_EQ(login_->Edit_LoginPass.Text(), c.pasted);
      EXPECT_EQ(beeps_, std::vector<unsigned>(c.beeps, 1u));
    }
  }
  // What is left of a pasted password lets the user in, through the change
  // event that made "进入" the default button.
  ASSERT_TRUE(testing::PutClipboardText(L"abc-123"));
  login_->Edit_LoginPass.SetText("");
  testing::PasteWithShiftInsert(field);
  EXPECT_EQ(login_->DefaultButton(), &login_->Button_Logining);
  Press(login_->Button_Logining);
  ExpectLoggedIn("abc123");
}

TEST_F(LoginGate, AClickEmptiesTheFieldAndAfterAChangeEnterPressesEnter) {
  MakeBook(CipherOf("abc123"));
  Start();
  Tick();
  EXPECT_EQ(login_->DefaultButton(), nullptr);
  Enter("wrong1");
  EXPECT_EQ(login_->DefaultButton(), &login_->Button_Logining);
  HWND field = login_->Edit_LoginPass.Handle();
  SendMessageW(field, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(field, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(login_->Edit_LoginPass.Text(), "");

  // Enter in the field, through the program's own message dispatch.
  login_->Edit_LoginPass.SetText("wrong2");
  ASSERT_EQ(GetActiveWindow(), login_->Handle());
  PostMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
  toolkit::Application::Instance().ProcessMessages();
  EXPECT_EQ(Status(), "密码错误...2次");
}

TEST_F(LoginGate, AStoredPasswordThatGivesNoTextEndsTheProgramSilently) {
  using Bind = std::function<void(storage::TParameters&)>;
  const auto setText = [](std::string text) -> Bind {
    return [text](storage::TParameters& p) { p[0].SetText(text); };
  };
  const std::string setPassword = "UPDATE Pass SET 密码 = ?";
  struct Case {
    const char* name;
    std::string statement;
    Bind bind;
  };
  const Case cases[] = {
      {"no rows", "DELETE FROM Pass", {}},
      {"null", setPassword, [](storage::TParameters& p) { p[0].SetNull(); }},
      {"empty", setPassword, setText("")},
      {"not hexadecimal", setPassword, setText("XYZ123XYZ123XYZ1")},
      {"a blank before the digits", setPassword, setText(std::string(" ").append(CipherOf("abc")))},
      {"the cipher of the empty text", setPassword, setText(CipherOf(""))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_.Path() / L"_.udb");
    MakeBook(CipherOf("abc123"));
    Execute(c.statement, c.bind);
    closes_ = 0;
    Start();
    Tick();
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_FALSE(login_->Visible());
    EXPECT_FALSE(main_->Visible());
    EXPECT_EQ(main_->StoredPassword, "");
    EXPECT_FALSE(main_->Timer_CheckLogin.Enabled());
    login_.reset();
    main_.reset();
  }
}

TEST_F(LoginGate, APasswordOutsideAsciiIsComparedAsTheBookHoldsIt) {
  // The cipher text is of GBK bytes; typed text arrives as UTF-8.
  MakeBook(CipherOf("密码1"));
  Start();
  Tick();
  EXPECT_EQ(main_->StoredPassword, "密码1");
  Enter("密码1");  // put in from code: the filter lets no such key through
  ExpectLoggedIn("密码1");
}

TEST_F(LoginGate, ADatabaseErrorGoesToTheGeneralErrorReportAndNoLoginWindowOpens) {
  MakeBook(CipherOf("abc123"), "another password");
  Start();
  Tick();
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{
                            "数据库\"_.udb\"的密码与本程序的设置不符,无法打开.如果改过 Vorenta.ini "
                            "中的 DatabasePassword,请改回原值."});
  EXPECT_EQ(boxes_.Boxes()[0].caption, "Vorenta");
  EXPECT_EQ(boxes_.Boxes()[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  EXPECT_FALSE(main_->Timer_CheckLogin.Enabled());
  EXPECT_FALSE(login_->Visible());
  EXPECT_FALSE(main_->Visible());
  EXPECT_EQ(closes_, 0);
}

TEST_F(LoginGate, ExitEndsTheProgram) {
  MakeBook(CipherOf("abc123"));
  Start();
  Tick();
  Press(login_->Button2);
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
}  // namespace vorenta::ui
