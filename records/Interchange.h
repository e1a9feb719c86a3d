#pragma once
// What the record file formats (vCard, CSV) share: a record read from a file
// with the line it began on (or the reason it cannot be read), the error
// that names a line, the physical lines of a file read in pieces, and the
// checks of the texts.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/ContactRecord.h"
#include "text/ByteSource.h"

namespace vorenta::records {

struct ParsedRecord {
  ContactRecord record;  // 编号 always empty: a key is never taken from a file
  std::size_t line = 0;  // where the card or row begins (or `problem` lies), from 1
  // Why the card or row cannot be read; empty when it can. The reader goes
  // on with the next one.
  std::string problem;
  // The line each field's value came from (0 for an empty field), so that a
  // value the book refuses is named where it stands.
  std::array<std::size_t, kColumnCount> fieldLines{};
};

// A card or row that cannot be read, and why.
inline ParsedRecord Unreadable(std::size_t line, std::string problem) {
  ParsedRecord parsed;
  parsed.line = line;
  parsed.problem = std::move(problem);
  return parsed;
}

// A file that cannot be read as its format says; the message starts with
// "line N: ".
class FormatError : public std::runtime_error {
 public:
  FormatError(std::size_t line, const std::string& problem)
      : std::runtime_error("line " + std::to_string(line) + ": " + problem),
        line_(line),
        problem_(problem) {}
  std::size_t Line() const { return line_; }
  // The message without its line.
  const std::string& Problem() const { return problem_; }

 private:
  std::size_t line_;
  std::string problem_;
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// `text` without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view text);

// Whether `text` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

enum class GbkFamily { kGbk, kGb18030 };

// `bytes` in GBK or GB18030 as UTF-8 text, or nothing when a byte of them is
// not of that set (the text of another code page: stored, it would read as
// garbled Chinese).
std::optional<std::string> FromGbkFamily(GbkFamily set, std::string_view bytes);

// Every line break (CR LF, a lone CR or a lone LF) as CR LF, the break the
// program's multi-line editor shows.
std::string WithWindowsLineBreaks(std::string_view text);

// One line of a file as it stands, with the break that ends it.
struct PhysicalLine {
  std::string text;        // without its break
  std::string_view end;    // "\r\n", "\n", "\r", "\r\r\n" or "" (the last line)
  std::size_t number = 0;  // counted from 1
};

// The lines of a source, read a piece at a time. A line ends at CR LF, LF,
// CR, or CR CR LF (which some phones write, and which ends one line, not
// two); a UTF-8 byte-order mark before the first line is dropped, and a
// UTF-16 one refused (FormatError).
class LineReader {
 public:
  explicit LineReader(text::ByteSource& source) : source_(source) {}
  // The next line into `line`; false at the end of the source.
  bool Next(PhysicalLine& line);
  // Whether the source began with a UTF-8 byte-order mark (known once the
  // first line is read).
  bool HadByteOrderMark() const { return byteOrderMark_; }

 private:
  // Reads more of the source; false at its end.
  bool Fill();

  text::ByteSource& source_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
  bool ended_ = false;
  bool byteOrderMark_ = false;
};

// A person's name from its parts: family name then given name without a
// space when either holds Chinese, Japanese or Korean text (张 三 is 张三),
// else given name, a space, family name; one part alone when the other is
// empty.
std::string PersonName(std::string_view family, std::string_view given);

// A record put together from the values a card or a row holds, as they come,
// each with the line it came from.
class RecordAssembler {
 public:
  // Where a name comes from when the record has none of its own, best first.
  enum class NameSource { kComposed, kOrganisation, kEmail, kPhone };

  // A value for `column`: an empty one or one given before is passed over;
  // several are joined with ", " (备注's by a line break). Line breaks become
  // CR LF.
  void Add(Column column, std::string_view value, std::size_t line);
  // An address; of several, the preferred one (else the first) goes to 地址,
  // and each other one to 备注 as a line "地址: …".
  void AddAddress(std::string_view address, std::size_t line, bool preferred);
  // A name for the record if no 姓名 is given; the first of each source counts.
  void OfferName(NameSource source, std::string_view name, std::size_t line);

  // The record, begun at `line`.
  ParsedRecord Build(std::size_t line) const;

 private:
  struct Values {
    std::vector<std::string> texts;
    std::size_t line = 0;  // of the first
  };
  struct Address {
    std::string text;
    std::size_t line;
    bool preferred;
  };
  struct Name {
    std::string text;
    std::size_t line = 0;
  };
  std::array<Values, kColumnCount> values_;
  std::vector<Address> addresses_;
  std::array<Name, 4> names_;  // by NameSource
};

// The longest text each column of the book takes, in UTF-16 units as Jet
// counts them; 0 for no limit (a memo).
using FieldLimits = std::array<std::size_t, kColumnCount>;

// Why `parsed` cannot be stored as it is, in the program's words, or nothing
// when it can: the first text longer than its column takes, with its line
// and its column ("第3行: 地址太长(300个字符), 最多255个字符.").
std::optional<std::string> TooLongProblem(const ParsedRecord& parsed, const FieldLimits& limits);

}  // namespace vorenta::records
