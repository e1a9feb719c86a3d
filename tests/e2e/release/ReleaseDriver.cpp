// The second half of the release test, on the Windows side: given the folder
// that the release zip was unpacked into and the management password that
// its 新建账本.cmd was given, checks the version resources of both programs,
// then starts vorenta.exe from there as a user would, logs in, adds a
// record and ends the program with its "退出" button.
//
// Usage: release_e2e_driver FOLDER PASSWORD
#include <gtest/gtest.h>
#include <windows.h>
// Needs the declarations above.
#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resources/Version.h"
#include "tests/e2e/shell/Driver.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;

std::filesystem::path folder;
std::wstring password;

std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(Release, BothProgramsCarryTheProductNameVersionAndDescription) {
  const struct {
    const wchar_t* file;
    const char* description;
  } kPrograms[] = {{L"vorenta.exe", VORENTA_DESCRIPTION}, {L"udbtool.exe", UDBTOOL_DESCRIPTION}};
  for (const auto& program : kPrograms) {
    const std::wstring path = (folder / program.file).wstring();
    DWORD ignored = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(block.empty()) << Utf8(program.file) << " has no version resource";
    ASSERT_TRUE(
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    EXPECT_EQ(Utf8(VersionString(block, L"ProductName")), "Vorenta");
    EXPECT_EQ(Utf8(VersionString(block, L"ProductVersion")), VORENTA_VERSION_TEXT);
    EXPECT_EQ(Utf8(VersionString(block, L"FileVersion")), VORENTA_VERSION_TEXT);
    EXPECT_EQ(Utf8(VersionString(block, L"FileDescription")), program.description);
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), program.file);

    // The numbers that Explorer compares: "1.01.2010.0513" is 1.1.2010.513.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, VORENTA_VERSION_NUMBERS);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  }
}

// A message that names a Chinese file, as udbtool prints it into the console
// of a cmd window: characters, not the bytes of its UTF-8 read in the
// console's code page.
TEST(Release, UdbtoolsMessagesShowChineseOnAConsole) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE keyboard =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  ASSERT_NE(keyboard, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard;
  startup.hStdOutput = startup.hStdError = screen;
  PROCESS_INFORMATION info{};
  const std::wstring exe = (folder / L"udbtool.exe").wstring();
  std::wstring commandLine = L"udbtool.exe check 不存在的账本.udb";
  ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             folder.c_str(), &startup, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);

  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &buffer));
  const DWORD cells = static_cast<DWORD>(buffer.dwSize.X) * static_cast<DWORD>(buffer.dwSize.Y);
  std::wstring shown(cells, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, shown.data(), cells, {0, 0}, &read);
  shown.resize(read);
  EXPECT_NE(shown.find(L"不存在的账本.udb"), std::wstring::npos) << Utf8(shown.substr(0, 400));
  CloseHandle(screen);
  CloseHandle(keyboard);
  FreeConsole();
}

TEST(Release, TheUnpackedProgramOpensTheNewBookTakesARecordAndEnds) {
  ProgramRun run(folder / L"vorenta.exe");
  HWND login = run.WaitForWindow(L"TForm2", kWindowResponse, L"管理登录");
  ASSERT_NE(login, nullptr) << "no login window";
  ASSERT_TRUE(WaitUntil(kWindowResponse, [&] { return IsWindowVisible(login) != FALSE; }));
  HWND main = run.FindWindow(L"TForm1");
  ASSERT_NE(main, nullptr);
  EnterPassword(login, password);
  ASSERT_TRUE(WaitUntil(kWindowResponse, [&] { return IsWindowVisible(main) != FALSE; }))
      << "the password did not open the main window";
  HWND status = FindChildAt(main, STATUSCLASSNAMEW, 0, 561);
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] {
    return run.StatusPanelText(status, 0) == "共0条信息";
  })) << run.StatusPanelText(status, 0);

  HWND category = FindChildAt(main, L"ComboBox", 40, 12);
  HWND name = FindChildAt(main, L"Edit", 40, 36);
  HWND add = FindChildAt(main, L"Button", 632, 24);
  ASSERT_TRUE(category && name && add);
  SetWindowTextOf(FindWindowExW(category, nullptr, L"Edit", nullptr), "朋友");
  SetWindowTextOf(name, "发布测试");
  PostMessageW(add, BM_CLICK, 0, 0);
  HWND box = run.WaitForWindow(L"#32770", kWindowResponse, L"Vorenta");
  ASSERT_NE(box, nullptr) << "no box after 添加";
  EXPECT_EQ(MessageBoxText(box), "添加成功.");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] {
    return run.StatusPanelText(status, 0) == "共1条信息";
  })) << run.StatusPanelText(status, 0);

  PostMessageW(FindChildAt(main, L"Button", 556, 534), BM_CLICK, 0, 0);  // 退出
  EXPECT_TRUE(run.WaitForExit(kWindowResponse)) << "the program did not end on 退出";
}

}  // namespace
}  // namespace vorenta::e2e

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    fprintf(stderr, "usage: release_e2e_driver FOLDER PASSWORD\n");
    return 2;
  }
  vorenta::e2e::folder = argv[1];
  vorenta::e2e::password = argv[2];
  return RUN_ALL_TESTS();
}
