#pragma once
// Drives a running vorenta.exe from outside: a private copy of the program in
// a scratch folder, its windows found by class, caption and position, and the
// texts of its controls read across the process boundary.
#include <windows.h>
// Needs the declarations above.
#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace vorenta::e2e {

// How long a window may take to follow a command. A wait ends as soon as its
// condition holds, so the limit matters only when it never does; under Wine on
// a loaded machine a window change has taken over 5 s.
inline constexpr std::chrono::seconds kWindowResponse{15};

// Polls `done` every 20 ms; false if it has not come true within `timeout`.
template <class Predicate>
bool WaitUntil(std::chrono::milliseconds timeout, Predicate done) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A scratch folder with its own copy of vorenta.exe; removed again.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Exe() const { return path_ / L"vorenta.exe"; }
  void Write(const std::string& name, const std::string& bytes) const;
  // A new, empty book "_.udb" made by udbtool, with that management password.
  void CreateBook(const std::string& password) const;
  // Runs udbtool with these arguments after its book argument, which is
  // "_.udb" in this folder; throws unless it succeeds.
  void Udbtool(const std::wstring& command, const std::wstring& arguments) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// One run of the program. The destructor closes its main window and, if it
// does not end, terminates it.
class ProgramRun {
 public:
  explicit ProgramRun(const std::filesystem::path& exe);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  DWORD ProcessId() const { return info_.dwProcessId; }
  bool Running() const;
  // True when the process ended within `timeout`.
  bool WaitForExit(std::chrono::milliseconds timeout) const;
  DWORD ExitCode() const;
  // A top-level window of this process with that class (and caption, when
  // given); null after `timeout`.
  HWND WaitForWindow(const wchar_t* className, std::chrono::milliseconds timeout,
                     const wchar_t* caption = nullptr) const;
  HWND FindWindow(const wchar_t* className, const wchar_t* caption = nullptr) const;
  // Every top-level window of the process.
  std::vector<HWND> Windows() const;

  // A status bar's text lives in the program's memory: it is read through a
  // buffer there.
  std::string StatusPanelText(HWND statusBar, int panel) const;
  std::vector<std::string> ComboItems(HWND combo) const;
  // The rectangle of a list view's row in the list view's client area, read
  // through a buffer in the program's memory.
  RECT ListRowRect(HWND listView, int row) const;

 private:
  std::wstring RemoteText(HWND window, UINT message, WPARAM wParam) const;
  PROCESS_INFORMATION info_{};
};

// The shortcut that every start writes: Vorenta.lnk on the desktop.
std::filesystem::path DesktopShortcut();
// Whether the shell shows the tray icon of that window (icon id 1): the shell
// refuses to modify an icon it does not hold.
bool TrayIconShown(HWND iconWindow);
// What the shell sends the icon's window when the mouse acts on the icon:
// its callback message, with the mouse message as lParam. Posted, since a
// command may open a modal box.
void PostTrayMouse(HWND iconWindow, UINT mouseMessage);
// A click on the icon: the left button pressed and released.
void ClickTrayIcon(HWND iconWindow);
// Opens the icon's menu with the right button at the screen point `at` and
// waits for it (null when it does not open within `timeout`).
HWND OpenTrayMenu(const ProgramRun& run, HWND iconWindow, POINT at,
                  std::chrono::milliseconds timeout);
// Chooses in an open menu by keys, as a user at the keyboard does, then Enter.
void ChooseInMenu(HWND iconWindow, std::initializer_list<WPARAM> keys);
// A descendant of `root` with that class whose rectangle within its parent
// has that top-left corner; null if none.
HWND FindChildAt(HWND root, const wchar_t* className, int left, int top);
// Types `password` into the login window's field and presses "进入", as
// posted messages: the press may open a modal box, which must not block us.
void EnterPassword(HWND loginWindow, const std::wstring& password);
// The text of a static control inside a message box.
std::string MessageBoxText(HWND box);
std::string WindowTextOf(HWND window);
// Sets a control's text; the system copies it across.
void SetWindowTextOf(HWND window, const std::string& utf8);
// A left click at that point of a window's client area, as posted messages.
void PostClick(HWND window, POINT at);
std::string Utf8(const std::wstring& wide);
std::wstring Wide(const std::string& utf8);

}  // namespace vorenta::e2e
