// The running program hands addresses to the system's own ShellExecuteA:
// Wine passes web addresses to its browser launcher and "mailto:" addresses
// to its mail launcher, which here run a script that notes each address.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/shell/Driver.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kLaunchers[] = L"Software\\Wine\\WineBrowser";

// While it lives, Wine's launchers note the addresses instead of opening
// them. The registry values belong to the test prefix; they had none before.
class NotedAddresses {
 public:
  explicit NotedAddresses(const ProgramFolder& folder) : folder_(folder) {
    const std::wstring script = Wide(VORENTA_NOTE_ADDRESS_SCRIPT);
    for (const wchar_t* value : {L"Browsers", L"Mailers"})
      RegSetKeyValueW(HKEY_CURRENT_USER, kLaunchers, value, REG_SZ, script.c_str(),
                      static_cast<DWORD>((script.size() + 1) * sizeof(wchar_t)));
  }
  ~NotedAddresses() {
    for (const wchar_t* value : {L"Browsers", L"Mailers"})
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kLaunchers, value);
  }
  // The address that the last command opened. Waited for one at a time: the
  // launchers run side by side and could note out of order.
  std::string Next() {
    std::vector<std::string> lines;
    WaitUntil(kWindowResponse, [&] {
      lines.clear();
      std::istringstream in(folder_.Read("noted-addresses.txt"));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines.size() > seen_;
    });
    if (lines.size() <= seen_) return "(nothing opened)";
    return lines[seen_++];
  }

 private:
  const ProgramFolder& folder_;
  size_t seen_ = 0;
};

void Click(HWND control) {
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  PostMessageW(control, WM_LBUTTONUP, 0, 0);
}

TEST(Links, TheButtonsAndLinksOpenTheirAddressesThroughTheShell) {
  ProgramFolder folder;
  folder.CreateBook("abc123");
  NotedAddresses noted(folder);
  ProgramRun run(folder.Exe());
  HWND login = nullptr;
  ASSERT_TRUE(WaitUntil(10s, [&] {
    login = run.FindWindow(L"TForm2");
    return login && IsWindowVisible(login);
  }));
  // Nobody logged in and the main window hidden: the tray menu's 检测更新.
  HWND tray = run.FindWindow(L"TTrayIconWindow");
  ASSERT_NE(OpenTrayMenu(run, tray, {500, 400}, kWindowResponse), nullptr);
  ChooseInMenu(tray, {VK_DOWN});
  EXPECT_EQ(noted.Next(), "http://www.halvaro.example/?qq=Kestrune1.01.2010.0513");

  EnterPassword(login, L"abc123");
  HWND main = run.FindWindow(L"TForm1");
  ASSERT_TRUE(WaitUntil(kWindowResponse, [&] { return IsWindowVisible(main) != FALSE; }));

  // Typed into the editor panel, never stored. (A home page without a scheme
  // would reach the browser as Wine's shell completes it.)
  const struct {
    int left, top;
    const wchar_t* text;
  } fields[] = {{40, 204, L"http://www.example.com/a?b=1&c=2"},
                {40, 180, L"王@例子.example"},
                {40, 60, L"10&20"}};
  for (const auto& f : fields) {
    HWND edit = FindChildAt(main, L"Edit", f.left, f.top);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(f.text));
  }
  const struct {
    const char* name;
    const wchar_t* className;
    int left, top;
    std::string address;
  } clicks[] = {
      {"访问", L"Button", 206, 180, "http://www.example.com/a?b=1&c=2"},
      {"发信", L"Button", 206, 156, "mailto:王@例子.example"},
      {"聊天", L"Button", 205, 60,
       "http://wpa.qq.com/msgrd?V=1&Uin=10&20&Site=www.halvaro.example&Menu=yes"},
      {"Halvaro", L"Button", 472, 534, "http://www.halvaro.example/?qq=Kestrune1.01.2010.0513"},
      {"官方论坛", L"Static", 264, 122, "http://bbs.halvaro.example/?qq=Kestrune1.01.2010.0513"},
  };
  for (const auto& c : clicks) {
    HWND control = FindChildAt(main, c.className, c.left, c.top);
    ASSERT_NE(control, nullptr) << c.name;
    Click(control);
    EXPECT_EQ(noted.Next(), c.address) << c.name;
  }
  EXPECT_TRUE(run.Running());
}

}  // namespace
}  // namespace vorenta::e2e
