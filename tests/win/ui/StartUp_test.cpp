// The main window's start-up sequence against a real program folder, and the
// status-bar clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "crypto/Unit_DESCrypt.h"
#include "records/CategoryFile.h"
#include "storage/NewBook.h"
#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"

namespace vorenta::ui {
namespace {

using Items = std::vector<std::string>;

class StartUp : public ::testing::Test {
 protected:
  std::unique_ptr<TForm1> Start() {
    toolkit::Application::Instance().SetShowMainForm(true);
    return std::make_unique<TForm1>(settings::Settings{});
  }
  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_;
};

TEST_F(StartUp, MissingBookShowsOnlyTheMessageAndArmsTheCloseTimer) {
  auto form = Start();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "没有发现数据库\"_.udb\"文件.");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "Vorenta");
  EXPECT_EQ(boxes_.Boxes()[0].flags, static_cast<unsigned>(MB_OK));
  EXPECT_TRUE(form->Timer_CloseMe.Enabled());
  EXPECT_FALSE(form->Timer_CheckLogin.Enabled());
  EXPECT_FALSE(folder_.Exists("class.dat"));
  EXPECT_FALSE(toolkit::Application::Instance().ShowMainForm());
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(form->CoolTrayIcon1.Visible());
}

TEST_F(StartUp, MissingCategoryFileIsWrittenFromTheBuiltInItems) {
  folder_.Write("_.udb", "present");
  auto form = Start();
  EXPECT_TRUE(boxes_.Boxes().empty());
  const std::string bytes = folder_.Read("class.dat");
  EXPECT_EQ(bytes.size(), 58u);
  EXPECT_EQ(bytes, records::FormatCategoryText(records::DefaultCategories()));
  EXPECT_EQ(form->Edit_FenLei.Items(), records::DefaultCategories());
  EXPECT_EQ(form->ComboBoxClass.Items(), records::DefaultCategories());
  EXPECT_TRUE(form->Timer_CheckLogin.Enabled());
  EXPECT_FALSE(form->Timer_CloseMe.Enabled());
  EXPECT_FALSE(toolkit::Application::Instance().ShowMainForm());
  EXPECT_FALSE(form->Visible());
}

TEST_F(StartUp, ConnectionStringNamesTheBookBesideTheProgram) {
  folder_.Write("_.udb", "not a Jet file");
  auto form = Start();
  const std::string folder = toolkit::Seams().programFolder();
  EXPECT_EQ(form->ADOConnection1.ConnectionString(),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder +
                "_.udb;Persist Security Info=False;Jet OLEDB:Database Password=Qz7rTk2mWx9p");
  // The upgrade was the first use: its failure on a foreign file stays silent,
  // and start-up went on to the category lists.
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_FALSE(form->ADOConnection1.Connected());
  EXPECT_TRUE(folder_.Exists("class.dat"));
  EXPECT_EQ(folder_.Read("_.udb"), "not a Jet file");
}

TEST_F(StartUp, ARealBookIsOpenedByTheUpgradeAndClosedByTheCloseHandler) {
  const std::string book = toolkit::Narrow((folder_.Path() / L"_.udb").wstring());
  storage::CreateBook(book, {.databasePassword = settings::Settings{}.DatabasePassword,
                             .passwordCipherHex = crypto::EncryptToHex("abc123", "kex")});
  auto form = Start();
  // The book already has 地址: the upgrade's refusal stays silent, but it
  // was the connection's first use.
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_TRUE(form->ADOConnection1.Connected());
  EXPECT_FALSE(form->ADOQuery_EnCrypt.Active());
  form->FormClose();
  EXPECT_FALSE(form->ADOConnection1.Connected());
}

TEST_F(StartUp, PresentCategoryFileReplacesTheBuiltInItems) {
  struct Case {
    const char* name;
    std::string bytes;
    Items items;
  };
  const Case cases[] = {
      {"another editor's LF ends, no break at the end", "\xBC\xD7\n\xD2\xD2", {"甲", "乙"}},
      {"zero bytes", "", {}},
      {"an empty line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("_.udb", "present");
    folder_.Write("class.dat", c.bytes);
    auto form = Start();
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_EQ(form->Edit_FenLei.Items(), c.items);
    EXPECT_EQ(form->ComboBoxClass.Items(), c.items);
    EXPECT_EQ(folder_.Read("class.dat"), c.bytes);  // read, never rewritten
  }
}

TEST_F(StartUp, UnusableCategoryFileEndsStartUpWithTheSupportMessage) {
  folder_.Write("_.udb", "present");
  std::filesystem::create_directory(folder_.Path() /
                                    "class.dat");  // can be neither read nor written
  auto form = Start();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "程序发生未知错误,请联系客服 QQ10000 ");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "Vorenta");
  EXPECT_FALSE(form->Timer_CheckLogin.Enabled());
  EXPECT_TRUE(form->Timer_CloseMe.Enabled());
  EXPECT_TRUE(form->CoolTrayIcon1.Visible());
  EXPECT_EQ(form->Edit_FenLei.Items(), records::DefaultCategories());  // untouched
}

TEST_F(StartUp, NothingButTheClockRunsBehindTheBoxOfAFailedStart) {
  // The box runs the message loop, as a modal box does, for longer than the
  // login timer waits, while the user clicks the tray icon.
  const struct {
    const char* name;
    std::function<void()> prepare;
    const char* message;
  } cases[] = {
      {"no book", [] {}, "没有发现数据库\"_.udb\"文件."},
      {"class.dat a folder",
       [this] {
         folder_.Write("_.udb", "present");
         std::filesystem::create_directory(folder_.Path() / "class.dat");
       },
       "程序发生未知错误,请联系客服 QQ10000 "},
  };
  for (const auto& c : cases) {  // in this order, in one folder: the first makes no file
    SCOPED_TRACE(c.name);
    c.prepare();
    std::vector<std::string> texts;
    toolkit::Seams().messageBox = [&](HWND, const std::string& text, const std::string&, unsigned) {
      texts.push_back(text);
      if (texts.size() == 1) {
        HWND tray = FindWindowW(L"TTrayIconWindow", nullptr);
        PostMessageW(tray, toolkit::TrayIcon::kCallbackMessage, 1, WM_LBUTTONDOWN);
        PostMessageW(tray, toolkit::TrayIcon::kCallbackMessage, 1, WM_LBUTTONUP);
        for (const DWORD start = GetTickCount(); GetTickCount() - start < 1500; Sleep(20))
          testing::PumpMessages();
      }
      return IDOK;
    };
    auto form = Start();
    EXPECT_EQ(texts, std::vector<std::string>{c.message});
    EXPECT_FALSE(form->Timer_CheckLogin.Enabled());
    EXPECT_FALSE(form->CoolTrayIcon1.Enabled());
    EXPECT_TRUE(form->CoolTrayIcon1.Visible());
    EXPECT_TRUE(form->Timer_CloseMe.Enabled());
  }
}

TEST_F(StartUp, TheCauseOfAFailedStartGoesToTheLog) {
  folder_.Write("_.udb", "present");
  std::filesystem::create_directory(folder_.Path() / "class.dat");
  auto form = Start();
  const std::string log = folder_.Read("Vorenta.log");
  EXPECT_NE(log.find("class.dat"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(StartUp, ClockShowsShortDateSpaceLongTime) {
  folder_.Write("_.udb", "present");
  auto form = Start();
  toolkit::Seams().localTime = [] {
    SYSTEMTIME t{};
    t.wYear = 2010;
    t.wMonth = 5;
    t.wDay = 13;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 3;
    return t;
  };
  form->Timer1Timer();
  // The zh_CN regional formats the tests run under.
  EXPECT_EQ(form->StatusBar1.PanelText(2), "2010/5/13 09:05:03");
}

TEST_F(StartUp, CloseTimerClosesTheWindow) {
  auto form = Start();  // no book: the close timer is on
  form->Show();
  form->Timer_CloseMeTimer();
  EXPECT_FALSE(form->Visible());
}

}  // namespace
}  // namespace vorenta::ui
