#pragma once
// Vorenta.log beside the program: one line per error, its local time and what
// the error said, for the user to pass on when asking for help. The file
// never grows past kErrorLogLimit: before a line would take it past, its older
// half is dropped.
#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/Win32.h"

namespace vorenta::ui {

inline constexpr char kErrorLogName[] = "Vorenta.log";
inline constexpr std::size_t kErrorLogLimit = 256 * 1024;
// The longest text one line keeps of an error; the rest is cut.
inline constexpr std::size_t kErrorLogLineLimit = 4096;

// "YYYY-MM-DD hh:mm:ss " and `details` on one line (line breaks in it become
// spaces), ended by CR LF. The file is UTF-8 and starts with a byte-order
// mark, so that Notepad on a Chinese system reads it as such.
std::string ErrorLogLine(const SYSTEMTIME& time, std::string_view details);

// Appends the line to kErrorLogName in `folder` (which ends in a path
// separator). A log that cannot be written must not hide the error it was
// to record: false then, and never an exception.
bool AppendErrorLog(const std::string& folder, const SYSTEMTIME& time,
                    std::string_view details) noexcept;

}  // namespace vorenta::ui
