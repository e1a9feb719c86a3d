#pragma once
// A secret typed at the terminal: one line of standard input, not echoed
// when that input is a console. Other input (a pipe, a file) is read a byte
// at a time, so that nothing past the line is taken from a caller that reads
// on after us.

#include <functional>
#include <optional>
#include <string>

namespace vorenta::udbtool {

// One line of standard input as UTF-8, without its CR LF or LF; nullopt when
// the input has ended before a line. On a console the typing is not shown,
// and a line break is written after it in place of the unshown Enter.
std::optional<std::string> ReadSecretLine();

// The line that `nextByte` gives byte by byte (false at the end of the
// input), without its CR LF or LF; nullopt when the input ends before a byte.
// For the platform's ReadSecretLine.
std::optional<std::string> ReadLineByBytes(const std::function<bool(char&)>& nextByte);

}  // namespace vorenta::udbtool
