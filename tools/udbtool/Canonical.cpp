#include "tools/udbtool/Canonical.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "storage/jet/TextCodec.h"
#include "text/Unicode.h"
#include "tools/udbtool/InOrder.h"
#include "tools/udbtool/Processors.h"

namespace vorenta::udbtool::canon {
namespace {

constexpr double kDayMs = 86400000.0;
constexpr double kEpochMs = 25569.0 * 86400000.0;  // 1899-12-30 -> 1970-01-01
constexpr double kMaxTime = 8.64e15;               // ECMAScript's time value range

// Decimal digits and exponent of a finite non-zero double: x = 0.d1d2... * 10^point.
struct Digits {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros
  int point = 0;       // position of the decimal point (JavaScript's n)
};

// Parses to_chars' scientific form "-d.ddde+XX".
Digits FromScientific(std::string_view s) {
  Digits d;
  std::size_t i = 0;
  if (s[i] == '-') d.negative = true, ++i;
  const std::size_t e = s.find('e');
  for (; i < e; ++i)
    if (s[i] != '.') d.digits += s[i];
  int exponent = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
  d.point = exponent + 1;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// ECMAScript Number::toString(x) for the digits of x.
std::string FormatJs(const Digits& d) {
  const int k = static_cast<int>(d.digits.size());
  const int n = d.point;
  std::string out = d.negative ? "-" : "";
  if (k <= n && n <= 21) {
    out += d.digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += d.digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += d.digits;
  } else {
    out += d.digits[0];
    if (k > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    const int e = n - 1;
    out += e >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(e));
  }
  return out;
}

// Math.round: nearest integer, ties toward +Infinity.
double JsRound(double x) {
  if (!std::isfinite(x)) return x;
  double r = std::floor(x);
  if (x - r >= 0.5) r += 1;
  return r;
}

double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxTime) return std::numeric_limits<double>::quiet_NaN();
  return std::trunc(t) + 0.0;
}

// `value` in decimal at `p`, at least `width` digits (zeros in front);
// returns the end.
char* WriteDigits(char* p, std::uint64_t value, int width = 1) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < width);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// `value` (below 100) as two digits at `p`; returns the end.
char* WriteTwoDigits(char* p, std::uint32_t value) {
  p[0] = static_cast<char>('0' + value / 10);
  p[1] = static_cast<char>('0' + value % 10);
  return p + 2;
}

void AppendDigits(std::string& out, std::uint64_t value, int width = 1) {
  char buf[24];
  out.append(buf, WriteDigits(buf, value, width));
}

template <typename Integer>
void AppendInteger(std::string& out, Integer x) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, r.ptr);
}

// The most bytes WriteQuotedIso writes.
constexpr std::size_t kQuotedIsoRoom = 48;

// Date.prototype.toISOString without the zone, ".000" dropped, in quotes, at
// `p`; returns the end.
char* WriteQuotedIso(char* p, std::int64_t t) {
  std::int64_t days64 = t / 86400000;
  std::int64_t ms64 = t % 86400000;
  if (ms64 < 0) ms64 += 86400000, --days64;
  // 32-bit arithmetic from here on (cheaper divisions): a valid time value is
  // within 10^8 days of 1970.
  const auto days = static_cast<std::int32_t>(days64);
  const auto ms = static_cast<std::uint32_t>(ms64);
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  const std::int32_t z = days + 719468;
  const std::int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<std::uint32_t>(z - era * 146097);
  const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int32_t y = static_cast<std::int32_t>(yoe) + era * 400;
  const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint32_t mp = (5 * doy + 2) / 153;
  const std::uint32_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::uint32_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  *p++ = '"';
  if (y >= 0 && y <= 9999) {
    const auto year = static_cast<std::uint32_t>(y);
    p = WriteTwoDigits(WriteTwoDigits(p, year / 100), year % 100);
  } else {
    *p++ = y < 0 ? '-' : '+';
    p = WriteDigits(p, static_cast<std::uint64_t>(y < 0 ? -std::int64_t{y} : y), 6);
  }
  const auto part = [&p](char separator, std::uint32_t value) {
    *p++ = separator;
    p = WriteTwoDigits(p, value);
  };
  part('-', m);
  part('-', d);
  part('T', ms / 3600000);
  part(':', ms / 60000 % 60);
  part(':', ms / 1000 % 60);
  if (ms % 1000 != 0) {
    *p++ = '.';
    p = WriteDigits(p, static_cast<std::uint64_t>(ms % 1000), 3);
  }
  *p++ = '"';
  return p;
}

// The time value dump.mjs shows for the Jet date double `td`, NaN for a
// Date that is invalid, whose milliseconds go to `ms`.
double CanonicalTime(double td, double& ms) {
  // As dump.mjs sees it: mdb-reader builds a Date from the double linearly,
  // then Jet's rule for negative values is applied to the milliseconds.
  const double v = TimeClip(JsRound((td - 25569) * 86400 * 1000));
  const double linear = v + kEpochMs;
  ms = linear;
  if (!(linear >= 0)) {
    const double dayPart = std::trunc(linear / kDayMs) * kDayMs;
    const double frac = std::fabs(linear - dayPart);
    ms = dayPart + frac;
  }
  return TimeClip(ms - kEpochMs);
}

void AppendDateLiteral(std::string& out, double td) {
  double ms = 0;
  const double t = CanonicalTime(td, ms);
  if (std::isnan(t)) return AppendJsonString(out, "invalid-date:" + JsNumber(ms));
  char buf[kQuotedIsoRoom];
  out.append(buf, WriteQuotedIso(buf, static_cast<std::int64_t>(t)));
}

void AppendCurrency(std::string& out, std::int64_t scaled) {
  const bool negative = scaled < 0;
  const std::uint64_t mag =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  if (negative) out += '-';
  AppendDigits(out, mag / 10000);
  std::uint64_t frac = mag % 10000;
  if (frac == 0) return;
  int width = 4;
  while (frac % 10 == 0) frac /= 10, --width;
  out += '.';
  AppendDigits(out, frac, width);
}

void AppendHex(std::string& out, const jet::Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += '"';
}

// The bytes JSON.stringify escapes: controls, '"' and '\\'.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[c] = true;
  escaped['"'] = escaped['\\'] = true;
  return escaped;
}();

// Whether any of the eight bytes of `word` is one JSON.stringify escapes.
bool AnyEscaped(std::uint64_t word) {
  constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
  constexpr std::uint64_t kHighs = kOnes * 0x80;
  const auto anyBelow = [](std::uint64_t x, std::uint64_t n) {
    return (x - kOnes * n) & ~x & kHighs;
  };
  return (anyBelow(word, 0x20) | anyBelow(word ^ (kOnes * '"'), 1) |
          anyBelow(word ^ (kOnes * '\\'), 1)) != 0;
}

// The most bytes WriteJsonString writes for `size` bytes of text: each
// may become a six-byte escape, and the quotes.
std::size_t JsonStringRoom(std::size_t size) { return 6 * size + 2; }

// The escape of the byte `c` (one kEscaped marks) at `p`; returns the end.
char* WriteEscape(char* p, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  *p++ = '\\';
  switch (c) {
    case '"':
    case '\\':
      *p++ = static_cast<char>(c);
      break;
    case '\b':
      *p++ = 'b';
      break;
    case '\f':
      *p++ = 'f';
      break;
    case '\n':
      *p++ = 'n';
      break;
    case '\r':
      *p++ = 'r';
      break;
    case '\t':
      *p++ = 't';
      break;
    default:
      p = std::copy_n("u00", 3, p);
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 15];
  }
  return p;
}

// The characters JSON.stringify escapes, for stored text converted and
// escaped in one pass.
constexpr jet::AsciiEscapes kJsonEscapes = {
    .below = 0x20, .first = '"', .second = '\\', .longest = 6, .write = WriteEscape};

// JSON.stringify of `s` at `p` (room for JsonStringRoom); returns the end.
// Most texts need no escape: they are copied in words, checked as they go.
char* WriteJsonString(char* p, std::string_view s) {
  *p++ = '"';
  std::size_t i = 0;
  for (;;) {
    std::uint64_t word;
    for (; i + 8 <= s.size(); i += 8, p += 8) {
      std::memcpy(&word, s.data() + i, 8);
      if (AnyEscaped(word)) break;
      std::memcpy(p, &word, 8);
    }
    // Fewer than eight bytes left: they go as the word that ends the text,
    // which overlaps bytes already checked and copied.
    if (i < s.size() && i + 8 > s.size() && s.size() >= 8) {
      std::memcpy(&word, s.data() + s.size() - 8, 8);
      if (!AnyEscaped(word)) {
        std::memcpy(p + (s.size() - i) - 8, &word, 8);
        p += s.size() - i;
        break;
      }
    }
    for (; i < s.size() && !kEscaped[static_cast<unsigned char>(s[i])]; ++i) *p++ = s[i];
    if (i == s.size()) break;
    p = WriteEscape(p, static_cast<unsigned char>(s[i++]));
  }
  *p++ = '"';
  return p;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  const std::size_t start = out.size();
  out.resize(start + JsonStringRoom(s.size()));
  out.resize(static_cast<std::size_t>(WriteJsonString(out.data() + start, s) - out.data()));
}

std::string JsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendJsonString(out, s);
  return out;
}

std::string JsNumber(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return FormatJs(FromScientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf))));
}

std::string DoubleLiteral(double x) {
  if (std::isnan(x)) return "\"NaN\"";
  if (std::isinf(x)) return x > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  if (x == 0 && std::signbit(x)) return "-0";
  return JsNumber(x);
}

std::string FloatLiteral(float f) {
  const double x = f;
  if (!std::isfinite(x) || (x == 0 && std::signbit(x))) return DoubleLiteral(x);
  if (x == 0) return "0";
  // The exact decimal expansion of f (a float has at most 112 significant digits).
  char buf[192];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 120);
  const Digits exact = FromScientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  // Number.prototype.toPrecision(p) for p = 1..9 (ties away from zero), the
  // first one that reads back (via a double, as JavaScript does) as f.
  for (std::size_t p = 1; p <= 9; ++p) {
    Digits d = exact;
    if (d.digits.size() > p) {
      const bool up = d.digits[p] >= '5';
      d.digits.resize(p);
      if (up) {
        std::size_t i = p;
        while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
        if (i == 0) {
          d.digits.insert(d.digits.begin(), '1');
          d.digits.pop_back();
          ++d.point;
        } else {
          ++d.digits[i - 1];
        }
      }
    }
    std::string text = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.point);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    if (static_cast<float>(back) == f) return JsNumber(back);
  }
  return JsNumber(x);
}

std::string DateLiteral(double td) {
  std::string out;
  AppendDateLiteral(out, td);
  return out;
}

std::string CurrencyLiteral(std::int64_t scaled) {
  std::string out;
  AppendCurrency(out, scaled);
  return out;
}

const char* TypeName(jet::ColumnType type) {
  using T = jet::ColumnType;
  switch (type) {
    case T::Boolean:
      return "boolean";
    case T::Byte:
      return "byte";
    case T::Integer:
      return "integer";
    case T::Long:
      return "long";
    case T::Currency:
      return "currency";
    case T::Single:
      return "float";
    case T::Double:
      return "double";
    case T::DateTime:
      return "datetime";
    case T::Binary:
    case T::AccessBinary:
      return "binary";
    case T::Text:
      return "text";
    case T::Ole:
      return "ole";
    case T::Memo:
      return "memo";
    case T::Guid:
      return "repid";
    case T::Numeric:
      return "numeric";
  }
  return "unknown:?";
}

void AppendValue(std::string& out, jet::ColumnType, const jet::Value& value) {
  struct Visitor {
    std::string& out;
    void operator()(std::monostate) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(std::uint8_t x) const { AppendInteger(out, x); }
    void operator()(std::int16_t x) const { AppendInteger(out, x); }
    void operator()(std::int32_t x) const { AppendInteger(out, x); }
    void operator()(const jet::Currency& x) const { AppendCurrency(out, x.scaled); }
    void operator()(float x) const { out += FloatLiteral(x); }
    void operator()(double x) const { out += DoubleLiteral(x); }
    void operator()(const jet::DateTime& x) const { AppendDateLiteral(out, x.days); }
    void operator()(const std::string& x) const { AppendJsonString(out, x); }
    void operator()(const jet::Bytes& x) const { AppendHex(out, x); }
    void operator()(const jet::Guid& x) const { AppendJsonString(out, x.ToString()); }
    void operator()(const jet::Decimal& x) const { out += x.ToString(); }
  };
  std::visit(Visitor{out}, value.data());
}

std::string RowLiteral(std::span<const jet::ColumnType> types, std::span<const jet::Value> values) {
  std::string row = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) row += ", ";
    AppendValue(row, types[i], values[i]);
  }
  row += "]";
  return row;
}

namespace {

// What the buffer holds before it goes out: large enough that a write is
// rare, small enough to stay in the caches.
constexpr std::size_t kBufferSize = 256 * 1024;
// The most bytes an integer, a Yes/No, a null or a valid date takes.
constexpr std::size_t kScalarRoom = kQuotedIsoRoom;

}  // namespace

DocumentWriter::DocumentWriter(std::ostream& out) : out_(&out), buffer_(kBufferSize) {
  Put("{\n  \"format\": \"jetcheck-canonical-1\",\n  \"tables\": [\n");
}

DocumentWriter::DocumentWriter(RowsOnly) : out_(nullptr), buffer_(kBufferSize) {}

char* DocumentWriter::RoomAfterWriteOut(std::size_t size) {
  if (!out_) {
    buffer_.resize(std::max(2 * buffer_.size(), used_ + size));
    return buffer_.data() + used_;
  }
  WriteOut();
  // A row larger than the buffer, or one huge text: room for it.
  if (used_ + size > buffer_.size()) buffer_.resize(used_ + size);
  return buffer_.data() + used_;
}

void DocumentWriter::Put(std::string_view text) {
  char* p = Room(text.size());
  Advance(std::copy(text.begin(), text.end(), p));
}

void DocumentWriter::PutJsonString(std::string_view text) {
  Advance(WriteJsonString(Room(JsonStringRoom(text.size())), text));
}

void DocumentWriter::WriteOut() {
  if (!out_) return;  // a RowsOnly writer keeps its rows
  // Only whole rows go out, so that a failure in a row leaves the document
  // as it was before the row, however the rows were buffered.
  const std::size_t whole = WholeSize();
  out_->write(buffer_.data(), static_cast<std::streamsize>(whole));
  std::memmove(buffer_.data(), buffer_.data() + whole, used_ - whole);
  used_ -= whole;
  rowStart_ = 0;
}

void DocumentWriter::StopAfterWholeRows() {
  used_ = WholeSize();
  inRow_ = false;
  // The failure being handled is the one to report, not one of this write
  // (the output itself may be what failed).
  try {
    WriteOut();
    if (out_) out_->flush();
  } catch (const std::exception&) {
  }
}

void DocumentWriter::ClearRows() {
  used_ = 0;
  anyRow_ = false;
  inRow_ = false;
}

void DocumentWriter::PutRows(std::span<const char> rows) {
  if (rows.empty()) return;
  if (anyRow_) Put(",\n");
  anyRow_ = true;
  // Most parts are too large to be worth a copy into the buffer.
  if (rows.size() < buffer_.size() - used_ || !out_) {
    Advance(std::copy(rows.begin(), rows.end(), Room(rows.size())));
    return;
  }
  WriteOut();
  out_->write(rows.data(), static_cast<std::streamsize>(rows.size()));
}

void DocumentWriter::BeginTable(std::string_view name, std::span<const ColumnHeading> columns) {
  Put(anyTable_ ? ",\n    {\n      \"name\": " : "    {\n      \"name\": ");
  anyTable_ = true;
  PutJsonString(name);
  Put(",\n      \"columns\": [\n");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    Put("        {\"name\": ");
    PutJsonString(columns[i].name);
    Put(", \"type\": ");
    PutJsonString(TypeName(columns[i].type));
    Put(i + 1 < columns.size() ? "},\n" : "}\n");
  }
  Put("      ],\n      \"rows\": [\n");
  anyRow_ = false;
}

void DocumentWriter::BeginRow() {
  rowStart_ = used_;
  inRow_ = true;
  if (anyRow_)
    PutLiteral(",\n        [");
  else
    PutLiteral("        [");
  anyRow_ = true;
  anyField_ = false;
}

bool DocumentWriter::PutCommonValue(const jet::Value& value) {
  // The kinds of nearly every field, written straight into the buffer.
  if (const auto* text = value.GetIf<std::string>()) {
    PutJsonString(*text);
    return true;
  }
  char* p = Room(kScalarRoom);
  if (value.IsNull()) {
    p = std::copy_n("null", 4, p);
  } else if (const auto* b = value.GetIf<bool>()) {
    p = *b ? std::copy_n("true", 4, p) : std::copy_n("false", 5, p);
  } else if (const auto* i = value.GetIf<std::int32_t>()) {
    p = std::to_chars(p, p + kScalarRoom, *i).ptr;
  } else if (const auto* date = value.GetIf<jet::DateTime>()) {
    double ms = 0;
    const double t = CanonicalTime(date->days, ms);
    if (std::isnan(t)) return false;
    p = WriteQuotedIso(p, static_cast<std::int64_t>(t));
  } else {
    return false;
  }
  Advance(p);
  return true;
}

void DocumentWriter::BeginField() {
  if (anyField_) PutLiteral(", ");
  anyField_ = true;
}

void DocumentWriter::Field(jet::ColumnType type, const jet::Value& value) {
  BeginField();
  if (PutCommonValue(value)) return;
  scratch_.clear();
  AppendValue(scratch_, type, value);
  Put(scratch_);
}

void DocumentWriter::TextField(jet::ByteSpan stored) {
  // The separator, the quotes and the text in room made once.
  char* p = Room(jet::StoredTextUtf8Bound(stored, kJsonEscapes) + 4);
  if (anyField_) p = std::copy_n(", ", 2, p);
  anyField_ = true;
  *p++ = '"';
  p = jet::WriteStoredTextUtf8(stored, p, kJsonEscapes);
  *p++ = '"';
  Advance(p);
}

void DocumentWriter::NullField() {
  BeginField();
  PutLiteral("null");
}

void DocumentWriter::EndRow() {
  PutLiteral("]");
  inRow_ = false;
}

void DocumentWriter::EndTable() { Put(anyRow_ ? "\n      ]\n    }" : "      ]\n    }"); }

void DocumentWriter::Finish() {
  Put(anyTable_ ? "\n  ]\n}\n" : "  ]\n}\n");
  WriteOut();
  if (out_) out_->flush();
}

std::vector<std::string> SortedByName(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return text::Utf8ToUtf16(a) < text::Utf8ToUtf16(b);
  });
  return names;
}

bool HoldsText(jet::ColumnType type) {
  return type == jet::ColumnType::Text || type == jet::ColumnType::Memo;
}

namespace {

// What every part of a table's dump needs to know of its columns.
struct RowLayout {
  std::vector<jet::ColumnType> types;
  std::vector<std::size_t> decoded;  // the columns of other kinds than text
};

// The rows of `cursor`, each its BeginRow .. EndRow.
void PutRows(jet::Cursor cursor, const RowLayout& layout, DocumentWriter& out) {
  // Text, the bulk of a table, goes from its stored bytes straight into the
  // document; the rest through their values.
  while (cursor.Next()) {
    const std::vector<jet::Value>& values = cursor.Values();
    const jet::RowReader& row = cursor.CurrentRow();
    out.BeginRow();
    for (std::size_t i = 0; i < layout.types.size(); ++i) {
      if (!HoldsText(layout.types[i])) {
        out.Field(layout.types[i], values[i]);
        continue;
      }
      PutStoredText(out, row, i);
    }
    out.EndRow();
  }
}

// A table is formatted in parts of this many data pages: enough rows that
// handing a part to a thread costs little beside formatting it.
constexpr std::size_t kPartPages = 64;

// One part's rows, formatted apart, and what stopped it, if anything.
struct FormattedPart {
  std::unique_ptr<DocumentWriter> rows;
  std::exception_ptr failure;
};

// The writers of parts that went out, kept for the next parts: a part's
// buffer, used again, costs neither an allocation nor fresh memory.
class SpareWriters {
 public:
  std::unique_ptr<DocumentWriter> Take() {
    const std::lock_guard lock(mutex_);
    if (spare_.empty()) return std::make_unique<DocumentWriter>(DocumentWriter::RowsOnly{});
    std::unique_ptr<DocumentWriter> writer = std::move(spare_.back());
    spare_.pop_back();
    return writer;
  }
  void Give(std::unique_ptr<DocumentWriter> writer) {
    writer->ClearRows();
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(writer));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<DocumentWriter>> spare_;
};

FormattedPart FormatPart(const jet::Table& table, jet::RowOrder order, const RowLayout& layout,
                         std::vector<std::uint32_t> pages, SpareWriters& writers) {
  FormattedPart part{writers.Take(), nullptr};
  try {
    PutRows(table.Scan(order, layout.decoded, std::move(pages)), layout, *part.rows);
  } catch (...) {
    part.failure = std::current_exception();  // goes on once the rows before it are out
  }
  return part;
}

// The rows of `pages` into `out`: on this thread, or formatted in parts on
// `threads` threads and put in order.
void PutAllRows(const jet::Table& table, jet::RowOrder order, const RowLayout& layout,
                std::vector<std::uint32_t> pages, DocumentWriter& out, unsigned threads) {
  const std::size_t parts = (pages.size() + kPartPages - 1) / kPartPages;
  if (threads <= 1 || parts <= 1) {
    PutRows(table.Scan(order, layout.decoded, std::move(pages)), layout, out);
  } else {
    SpareWriters writers;
    InOrder<FormattedPart>(
        parts, threads,
        [&](std::size_t i) {
          const auto first = pages.begin() + static_cast<std::ptrdiff_t>(i * kPartPages);
          const auto last = pages.begin() + static_cast<std::ptrdiff_t>(
                                                std::min((i + 1) * kPartPages, pages.size()));
          return FormatPart(table, order, layout, std::vector<std::uint32_t>(first, last), writers);
        },
        [&](std::size_t, FormattedPart& part) {
          out.PutRows(part.rows->Rows());
          if (part.failure) std::rethrow_exception(part.failure);
          writers.Give(std::move(part.rows));
        });
  }
}

}  // namespace

unsigned DumpThreads() { return std::clamp(UsableProcessors(), 1u, kMostDumpThreads); }

void DumpTable(const jet::Table& table, jet::RowOrder order, DocumentWriter& out,
               unsigned threads) {
  std::vector<ColumnHeading> headings;
  RowLayout layout;
  for (const auto& c : table.Columns()) {
    if (!HoldsText(c.type)) layout.decoded.push_back(headings.size());
    headings.push_back({c.name, c.type});
    layout.types.push_back(c.type);
  }
  out.BeginTable(table.Name(), headings);
  try {
    PutAllRows(table, order, layout, table.DataPages(), out, threads);
  } catch (...) {
    // The document stops after the last whole row before the failure, on
    // one thread as on many.
    out.StopAfterWholeRows();
    throw;
  }
  out.EndTable();
}

}  // namespace vorenta::udbtool::canon
