#include "platform/ShellOpen.h"

#include <windows.h>
// Needs the declarations above.
#include <shellapi.h>

#include "platform/AnsiText.h"

namespace vorenta::platform {
namespace {

void SystemShellOpen(HWND owner, const std::string& address) {
  ShellExecuteA(owner, nullptr, ToAnsi(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

ShellOpenFunction& ShellOpenSeam() {
  static ShellOpenFunction seam = SystemShellOpen;
  return seam;
}

void ResetShellOpenSeam() { ShellOpenSeam() = SystemShellOpen; }

}  // namespace vorenta::platform
