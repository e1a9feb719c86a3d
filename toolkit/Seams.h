#pragma once
// The system services a test replaces, each in one place: modal message
// boxes, the message beep, the clock and the program folder. Production code reaches them only
// through Seams(); a test assigns a member and calls ResetSeams() afterwards.
#include <functional>
#include <string>

#include "toolkit/Win32.h"

namespace vorenta::toolkit {

struct SeamTable {
  // A modal box (MessageBoxW); returns the button pressed (IDOK, IDYES, ...).
  std::function<int(HWND owner, const std::string& text, const std::string& caption,
                    unsigned flags)>
      messageBox;
  // The system's message beep (MessageBeep) with that sound type.
  std::function<void(unsigned type)> messageBeep;
  // Local date and time (GetLocalTime).
  std::function<SYSTEMTIME()> localTime;
  // The folder of the running executable, ending in a path separator.
  std::function<std::string()> programFolder;
};

SeamTable& Seams();
void ResetSeams();

// The running executable's full path. Not a seam: what a shortcut to the
// program must name.
std::string ExecutablePath();

}  // namespace vorenta::toolkit
