#pragma once
// Handing an address to the system: a web page to the default browser, a
// "mailto:" address to the mail program. Every such call of the program goes
// through ShellOpenSeam(), which a test replaces and then puts back with
// ResetShellOpenSeam().
#include <functional>
#include <string>

// The window handle as <windows.h> declares it, so that this header leaves
// the Windows headers, and the settings they are included with, to its user.
struct HWND__;
typedef HWND__* HWND;

namespace vorenta::platform {

using ShellOpenFunction = std::function<void(HWND owner, const std::string& address)>;

// The system's: ShellExecuteA with `owner`, the default verb, the address in
// the ANSI code page, no parameters, no folder and SW_SHOWNORMAL. Its result
// is not looked at: when nothing can open the address, nothing is said.
ShellOpenFunction& ShellOpenSeam();
void ResetShellOpenSeam();

// Opens `address` (UTF-8) through the seam.
inline void ShellOpen(HWND owner, const std::string& address) { ShellOpenSeam()(owner, address); }

}  // namespace vorenta::platform
