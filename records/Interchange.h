#pragma once
// What the record file formats (vCard, CSV) share: a record read from a file
// with the line it began on, the error that names a line, and the checks of
// the text as a whole.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "records/ContactRecord.h"

namespace vorenta::records {

struct ParsedRecord {
  ContactRecord record;  // 编号 always empty: a key is never taken from a file
  std::size_t line = 0;  // where the card or row begins, counted from 1
};

// A file that cannot be read as its format says; the message starts with
// "line N: ".
class FormatError : public std::runtime_error {
 public:
  FormatError(std::size_t line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
  std::size_t Line() const { return line_; }

 private:
  std::size_t line_;
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// `text` without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view text);

// Whether `text` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

// Throws FormatError at the line of the first byte that is not well-formed
// UTF-8 (a file saved in a legacy code page, say), so that no text is stored
// garbled.
void RequireUtf8(std::string_view text);

// Every line break (CR LF, a lone CR or a lone LF) as CR LF, the break the
// program's multi-line editor shows.
std::string WithWindowsLineBreaks(std::string_view text);

}  // namespace vorenta::records
