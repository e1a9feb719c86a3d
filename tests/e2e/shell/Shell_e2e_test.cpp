// The program as a process: single instance, the missing book, the category
// file at start-up, the hidden main window and the status-bar clock.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>

#include "records/CategoryFile.h"
#include "tests/e2e/shell/Driver.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kManagementPassword[] = "abc123";

// Start-up has finished once the login window, created after it, exists.
HWND WaitForStartUp(const ProgramRun& run) { return run.WaitForWindow(L"TForm2", 10s); }

TEST(Shell, SecondStartEndsAtOnceWithNoWindowWhileTheFirstRunsOn) {
  ProgramFolder folder;
  folder.CreateBook(kManagementPassword);
  ProgramRun first(folder.Exe());
  ASSERT_NE(WaitForStartUp(first), nullptr);
  HWND firstMain = first.FindWindow(L"TForm1");

  ProgramRun second(folder.Exe());
  bool secondHadWindow = false;
  const auto deadline = Clock::now() + 10s;
  while (second.Running() && Clock::now() < deadline) {
    secondHadWindow = secondHadWindow || !second.Windows().empty();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(second.Running());
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_FALSE(secondHadWindow);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(first.FindWindow(L"TForm1"), firstMain);
  EXPECT_FALSE(IsWindowVisible(firstMain));
}

TEST(Shell, MissingBookShowsTheMessageAndEndsAboutASecondAfterItIsClosed) {
  ProgramFolder folder;
  std::filesystem::remove(DesktopShortcut());
  ProgramRun run(folder.Exe());
  HWND box = run.WaitForWindow(L"#32770", 10s, L"Vorenta");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "没有发现数据库\"_.udb\"文件.");
  EXPECT_EQ(run.FindWindow(L"TForm2"), nullptr);  // start-up stopped at the check
  EXPECT_FALSE(IsWindowVisible(run.FindWindow(L"TForm1")));
  HWND trayWindow = run.FindWindow(L"TTrayIconWindow");
  EXPECT_TRUE(TrayIconShown(trayWindow));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(run.Running());  // the close timer starts only when the box is closed

  const auto closed = Clock::now();
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(run.WaitForExit(10s));
  const auto afterClose = Clock::now() - closed;
  EXPECT_GE(afterClose, 700ms);
  EXPECT_LT(afterClose, 5s);
  EXPECT_EQ(run.ExitCode(), 0u);
  EXPECT_FALSE(TrayIconShown(trayWindow));  // it left the notification area
  EXPECT_FALSE(folder.Exists("class.dat"));
  EXPECT_FALSE(std::filesystem::exists(DesktopShortcut()));
}

// The texts of the message boxes the process shows now.
std::vector<std::string> BoxTexts(const ProgramRun& run) {
  std::vector<std::string> texts;
  for (HWND window : run.Windows()) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window))
      texts.push_back(MessageBoxText(window));
  }
  return texts;
}

struct FailedStart {
  const char* name;
  std::function<void(const ProgramFolder&)> prepare;
  std::string message;
  bool ends;  // the program ends after the box; otherwise it stays in the tray
  DWORD exitCode;
  const char* logged;  // what the log keeps of the cause; null: no log
};

// One box with the program's own words, and nothing behind it (no login
// timer, no tray command, no login window), however long it stays open.
void ExpectOneBoxAndNothingElse(const FailedStart& c) {
  SCOPED_TRACE(c.name);
  ProgramFolder folder;
  c.prepare(folder);
  ProgramRun run(folder.Exe());
  HWND box = run.WaitForWindow(L"#32770", 10s, L"Vorenta");
  ASSERT_NE(box, nullptr);
  // A failed start leaves the tray icon deaf; a click while the gate's error
  // box is open would rightly run the gate again.
  if (c.ends) {
    if (HWND tray = run.FindWindow(L"TTrayIconWindow")) ClickTrayIcon(tray);
  }
  // Past the login timer's tick and a second more.
  const auto until = Clock::now() + 2500ms;
  while (Clock::now() < until) {
    EXPECT_EQ(BoxTexts(run), std::vector<std::string>{c.message});
    HWND login = run.FindWindow(L"TForm2");
    EXPECT_FALSE(login && IsWindowVisible(login));
    std::this_thread::sleep_for(50ms);
  }
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  if (c.ends) {
    ASSERT_TRUE(run.WaitForExit(10s));
    EXPECT_EQ(run.ExitCode(), c.exitCode);
  } else {
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(run.Running());
    EXPECT_TRUE(BoxTexts(run).empty());
  }
  if (c.logged) {
    const std::string log = folder.Read("Vorenta.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  } else {
    EXPECT_FALSE(folder.Exists("Vorenta.log"));
  }
}

TEST(Shell, EachFailedStartShowsItsOneBoxAndNothingElseThenEnds) {
  const FailedStart cases[] = {
      {"no book", [](const ProgramFolder&) {}, "没有发现数据库\"_.udb\"文件.", true, 0, nullptr},
      {"class.dat is a folder",
       [](const ProgramFolder& f) {
         f.CreateBook(kManagementPassword);
         std::filesystem::create_directory(f.Path() / L"class.dat");
       },
       "程序发生未知错误,请联系客服 QQ10000 ", true, 0, "class.dat"},
      {"Vorenta.ini is a folder",
       [](const ProgramFolder& f) {
         f.CreateBook(kManagementPassword);
         std::filesystem::create_directory(f.Path() / L"Vorenta.ini");
       },
       "无法读取设置文件\"Vorenta.ini\".详情见 Vorenta.log.", true, 1, "settings: "},
  };
  for (const auto& c : cases) ExpectOneBoxAndNothingElse(c);
}

TEST(Shell, ABookTheLoginGateCannotReadShowsOneBoxAndTheProgramStaysInTheTray) {
  const FailedStart cases[] = {
      {"a damaged book", [](const ProgramFolder& f) { f.Write("_.udb", std::string(8192, 'x')); },
       "数据库\"_.udb\"已损坏或不是有效的数据库文件,请用备份恢复.详情见 Vorenta.log.", false, 0,
       "jet CorruptFile: "},
      {"a book with another database password",
       [](const ProgramFolder& f) {
         f.Udbtool(L"create", L"--password abc123 --db-password other1");
       },
       "数据库\"_.udb\"的密码与本程序的设置不符,无法打开.如果改过 Vorenta.ini 中的 "
       "DatabasePassword,请改回原值.",
       false, 0, "jet WrongPassword: Not a valid password."},
  };
  for (const auto& c : cases) ExpectOneBoxAndNothingElse(c);
}

TEST(Shell, MissingCategoryFileIsCreatedWithTheSixDefaultsAndBothListsShowThem) {
  ProgramFolder folder;
  folder.CreateBook(kManagementPassword);
  ProgramRun run(folder.Exe());
  ASSERT_NE(WaitForStartUp(run), nullptr);
  const std::string bytes = folder.Read("class.dat");
  EXPECT_EQ(bytes.size(), 58u);
  EXPECT_EQ(bytes, records::FormatCategoryText(records::DefaultCategories()));
  HWND main = run.FindWindow(L"TForm1");
  HWND categoryBox = FindChildAt(main, L"ComboBox", 40, 12);
  HWND filterBox = FindChildAt(main, L"ComboBox", 431, 14);
  ASSERT_NE(categoryBox, nullptr);
  ASSERT_NE(filterBox, nullptr);
  EXPECT_EQ(run.ComboItems(categoryBox), records::DefaultCategories());
  EXPECT_EQ(run.ComboItems(filterBox), records::DefaultCategories());
}

TEST(Shell, PresentCategoryFileReplacesTheBuiltInItems) {
  ProgramFolder folder;
  folder.CreateBook(kManagementPassword);
  const std::string bytes = "\xBC\xD2\xC8\xCB\r\n\xC5\xF3\xD3\xD1\n";  // 家人, 朋友 (LF last)
  folder.Write("class.dat", bytes);
  ProgramRun run(folder.Exe());
  ASSERT_NE(WaitForStartUp(run), nullptr);
  HWND main = run.FindWindow(L"TForm1");
  const std::vector<std::string> expected = {"家人", "朋友"};
  EXPECT_EQ(run.ComboItems(FindChildAt(main, L"ComboBox", 40, 12)), expected);
  EXPECT_EQ(run.ComboItems(FindChildAt(main, L"ComboBox", 431, 14)), expected);
  EXPECT_EQ(folder.Read("class.dat"), bytes);
}

TEST(Shell, SettingsComeFromTheIniFileBesideTheProgram) {
  ProgramFolder folder;
  folder.CreateBook(kManagementPassword);
  folder.Write("Vorenta.ini", "SupportGroup=24680\r\n");
  ProgramRun run(folder.Exe());
  ASSERT_NE(WaitForStartUp(run), nullptr);
  HWND statusBar = FindChildAt(run.FindWindow(L"TForm1"), STATUSCLASSNAMEW, 0, 561);
  ASSERT_NE(statusBar, nullptr);
  EXPECT_EQ(run.StatusPanelText(statusBar, 2), "HalvaroQQ群:24680");
}

TEST(Shell, MainWindowStaysHiddenAndTheClockTakesOverItsPanel) {
  ProgramFolder folder;
  folder.CreateBook(kManagementPassword);
  ProgramRun run(folder.Exe());
  ASSERT_NE(WaitForStartUp(run), nullptr);
  HWND main = run.FindWindow(L"TForm1");
  HWND statusBar = FindChildAt(main, STATUSCLASSNAMEW, 0, 561);
  ASSERT_NE(statusBar, nullptr);
  EXPECT_EQ(run.StatusPanelText(statusBar, 2), "HalvaroQQ群:10001");

  EXPECT_TRUE(TrayIconShown(run.FindWindow(L"TTrayIconWindow")));
  // Past the first ticks of the clock and of the login timer: nothing shows.
  std::string clock;
  const auto deadline = Clock::now() + 2500ms;
  while (Clock::now() < deadline) {
    EXPECT_FALSE(IsWindowVisible(main));
    clock = run.StatusPanelText(statusBar, 2);
    std::this_thread::sleep_for(50ms);
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t date[64];
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 64);
  EXPECT_TRUE(std::regex_match(clock, std::regex(Utf8(date) + " \\d{1,2}:\\d\\d:\\d\\d"))) << clock;
}

}  // namespace
}  // namespace vorenta::e2e
