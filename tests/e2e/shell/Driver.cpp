#include "tests/e2e/shell/Driver.h"

#include <shellapi.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "text/Unicode.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

}  // namespace

std::string Utf8(const std::wstring& wide) {
  return text::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring Wide(const std::string& utf8) {
  const std::u16string u16 = text::Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

ProgramFolder::ProgramFolder() {
  static int counter = 0;
  path_ = std::filesystem::temp_directory_path() /
          (L"vorenta-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  if (!CopyFileW(Wide(VORENTA_EXE_PATH).c_str(), Exe().c_str(), FALSE))
    throw std::runtime_error("cannot copy " VORENTA_EXE_PATH);
}

ProgramFolder::~ProgramFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ProgramFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / Wide(name), std::ios::binary) << bytes;
}

void ProgramFolder::CreateBook(const std::string& password) const {
  Udbtool(L"create", L"--password " + Wide(password));
}

void ProgramFolder::Udbtool(const std::wstring& command, const std::wstring& arguments) const {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring commandLine =
      L"udbtool.exe " + command + L" \"" + (path_ / L"_.udb").wstring() + L"\" " + arguments;
  if (!CreateProcessW(Wide(UDBTOOL_EXE_PATH).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
    throw std::runtime_error("cannot start " UDBTOOL_EXE_PATH);
  WaitForSingleObject(info.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  if (code != 0) throw std::runtime_error("udbtool " + Utf8(command) + " failed");
}

std::string ProgramFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / Wide(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ProgramFolder::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / Wide(name));
}

ProgramRun::ProgramRun(const std::filesystem::path& exe) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
  const std::wstring folder = exe.parent_path().wstring();
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &info_))
    throw std::runtime_error("cannot start " + Utf8(exe.wstring()));
}

ProgramRun::~ProgramRun() {
  if (Running()) {
    if (HWND main = FindWindow(L"TForm1")) PostMessageW(main, WM_CLOSE, 0, 0);
    if (!WaitForExit(5s)) TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool ProgramRun::Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

bool ProgramRun::WaitForExit(std::chrono::milliseconds timeout) const {
  return WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

DWORD ProgramRun::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::vector<HWND> ProgramRun::Windows() const {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{info_.dwProcessId, {}};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == s->pid) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ProgramRun::FindWindow(const wchar_t* className, const wchar_t* caption) const {
  for (HWND window : Windows()) {
    if (ClassOf(window) != className) continue;
    if (caption && Wide(WindowTextOf(window)) != caption) continue;
    return window;
  }
  return nullptr;
}

HWND ProgramRun::WaitForWindow(const wchar_t* className, std::chrono::milliseconds timeout,
                               const wchar_t* caption) const {
  HWND found = nullptr;
  WaitUntil(timeout,
            [&] { return (found = FindWindow(className, caption)) != nullptr || !Running(); });
  return found;
}

std::wstring ProgramRun::RemoteText(HWND window, UINT message, WPARAM wParam) const {
  // A pointer into our memory means nothing to the program: the buffer must
  // live in its address space.
  constexpr size_t kBytes = 4096;
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                               info_.dwProcessId);
  if (!process) throw std::runtime_error("OpenProcess failed");
  void* remote = VirtualAllocEx(process, nullptr, kBytes, MEM_COMMIT, PAGE_READWRITE);
  std::wstring text(kBytes / sizeof(wchar_t), L'\0');
  const auto length = static_cast<size_t>(
      LOWORD(SendMessageW(window, message, wParam, reinterpret_cast<LPARAM>(remote))));
  SIZE_T read = 0;
  ReadProcessMemory(process, remote, text.data(), kBytes, &read);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  text.resize(std::min(length, text.size()));
  return text;
}

std::string ProgramRun::StatusPanelText(HWND statusBar, int panel) const {
  return Utf8(RemoteText(statusBar, SB_GETTEXTW, static_cast<WPARAM>(panel)));
}

RECT ProgramRun::ListRowRect(HWND listView, int row) const {
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                               info_.dwProcessId);
  if (!process) throw std::runtime_error("OpenProcess failed");
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  RECT rect{LVIR_BOUNDS, 0, 0, 0};  // the message reads what to measure from `left`
  WriteProcessMemory(process, remote, &rect, sizeof rect, nullptr);
  SendMessageW(listView, LVM_GETITEMRECT, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(remote));
  ReadProcessMemory(process, remote, &rect, sizeof rect, nullptr);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return rect;
}

std::vector<std::string> ProgramRun::ComboItems(HWND combo) const {
  std::vector<std::string> items;
  const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // Unlike the common controls' messages, the system marshals CB_GETLBTEXT
  // across processes itself: a buffer of our own is the right one here.
  for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
    std::wstring item(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
    const auto length = SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length > 0 ? length : 0));
    items.push_back(Utf8(item));
  }
  return items;
}

std::filesystem::path DesktopShortcut() {
  wchar_t desktop[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
  return std::filesystem::path(desktop) / L"Vorenta.lnk";
}

bool TrayIconShown(HWND iconWindow) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = iconWindow;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  return iconWindow && Shell_NotifyIconW(NIM_MODIFY, &data);
}

void PostTrayMouse(HWND iconWindow, UINT mouseMessage) {
  constexpr UINT kTrayCallbackMessage = WM_APP + 1;  // what the program gives the shell
  PostMessageW(iconWindow, kTrayCallbackMessage, 1, mouseMessage);
}

void ClickTrayIcon(HWND iconWindow) {
  PostTrayMouse(iconWindow, WM_LBUTTONDOWN);
  PostTrayMouse(iconWindow, WM_LBUTTONUP);
}

HWND OpenTrayMenu(const ProgramRun& run, HWND iconWindow, POINT at,
                  std::chrono::milliseconds timeout) {
  SetCursorPos(at.x, at.y);
  // Under Wine the other process sees the new position only once the X
  // server has carried out the move, and nothing tells us when that is:
  // measured, 300 ms is ample where none was too little.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PostTrayMouse(iconWindow, WM_RBUTTONDOWN);
  HWND menu = nullptr;
  WaitUntil(timeout, [&] {
    menu = run.FindWindow(L"#32768");
    return menu && IsWindowVisible(menu);
  });
  return menu && IsWindowVisible(menu) ? menu : nullptr;
}

void ChooseInMenu(HWND iconWindow, std::initializer_list<WPARAM> keys) {
  // The menu's loop takes keys from the thread's queue, whichever of its
  // windows they are posted to.
  for (WPARAM key : keys) PostMessageW(iconWindow, WM_KEYDOWN, key, 0);
  PostMessageW(iconWindow, WM_KEYDOWN, VK_RETURN, 0);
}

HWND FindChildAt(HWND root, const wchar_t* className, int left, int top) {
  struct Search {
    const wchar_t* className;
    POINT at;
    HWND found;
  } search{className, {left, top}, nullptr};
  EnumChildWindows(
      root,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (ClassOf(window) != s->className) return TRUE;
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
        if (r.left != s->at.x || r.top != s->at.y) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void EnterPassword(HWND loginWindow, const std::wstring& password) {
  HWND field = FindChildAt(loginWindow, L"Edit", 40, 56);
  HWND enter = FindChildAt(loginWindow, L"Button", 102, 96);
  if (!field || !enter)
    throw std::runtime_error("no password field or no 进入 in the login window");
  // WM_SETTEXT carries a pointer: sent, so that the system copies the text
  // across; the click is posted.
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password.c_str()));
  PostMessageW(enter, BM_CLICK, 0, 0);
}

std::string WindowTextOf(HWND window) {
  wchar_t text[1024] = {};
  // WM_GETTEXT is marshalled across processes by the system.
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return Utf8(text);
}

void SetWindowTextOf(HWND window, const std::string& utf8) {
  const std::wstring text = Wide(utf8);
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void PostClick(HWND window, POINT at) {
  const LPARAM position = MAKELPARAM(at.x, at.y);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, position);
  PostMessageW(window, WM_LBUTTONUP, 0, position);
}

std::string MessageBoxText(HWND box) {
  wchar_t text[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the box's static text has id 0xFFFF
  return Utf8(text);
}

}  // namespace vorenta::e2e
