#pragma once
// The program holds UTF-8; the Win32 A functions and the shell's A
// interfaces speak the system's ANSI code page. These convert at that call.
#include <string>
#include <string_view>

namespace vorenta::platform {

std::string ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);
// An ANSI text as UTF-16, for the W calls that take what an A call built.
std::wstring AnsiToWide(std::string_view ansi);

}  // namespace vorenta::platform
