// The program as a process: single instance, the missing book, the category
// file at start-up, the hidden main window and the status-bar clock.
#include <gtest/gtest.h>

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
