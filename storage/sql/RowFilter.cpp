#include "storage/sql/RowFilter.h"

#include <charconv>

#include "storage/jet/Names.h"
#include "storage/sql/FieldText.h"
#include "storage/sql/SqlError.h"

namespace vorenta::sql {
namespace {

bool IsTextColumn(const jet::Column& c) {
  return c.type == jet::ColumnType::Text || c.type == jet::ColumnType::Memo;
}

// Jet reads a text as a number when all of it, spaces aside, is one.
std::optional<double> ParseNumber(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  if (*begin == '+') ++begin;
  double v = 0;
  const auto [stop, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return v;
}

// Jet fills a fixed-length text with spaces to its width, and a comparison
// does not count them: 'abc' finds the stored "abc   ".
bool IsPaddedText(const jet::Column& c) {
  return c.type == jet::ColumnType::Text && c.IsFixedLength();
}

std::u16string WithoutTrailingSpaces(std::u16string text) {
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

bool IsNumberColumn(const jet::Column& c) {
  switch (c.type) {
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long:
    case jet::ColumnType::Currency:
    case jet::ColumnType::Single:
    case jet::ColumnType::Double:
    case jet::ColumnType::Numeric:
      return true;
    default:
      return false;
  }
}

// The UTF-16 units as bytes: an exact key, whatever the text holds.
std::string UnitBytes(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string NumberKey(double n) {
  if (n == 0) n = 0;  // -0 equals 0
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  return std::string(buffer, end);
}

}  // namespace

std::optional<std::string> EqualityKey(const jet::Column& column, const jet::Value& value) {
  if (value.IsNull()) return std::nullopt;
  if (IsTextColumn(column)) {
    std::u16string folded = jet::FoldedUtf16(FieldText(value));
    return UnitBytes(IsPaddedText(column) ? WithoutTrailingSpaces(std::move(folded)) : folded);
  }
  if (IsNumberColumn(column)) {
    std::optional<double> n = FieldNumber(value);
    if (!n && value.Is<std::string>()) n = ParseNumber(value.Get<std::string>());
    if (!n) return std::nullopt;
    return NumberKey(*n);
  }
  return FieldText(value);
}

RowFilter::RowFilter(Condition::Op op, size_t columnIndex, const jet::Column& column,
                     const jet::Value& operand)
    : columnIndex_(columnIndex), column_(column) {
  if (operand.IsNull()) return;  // matches nothing
  if (op == Condition::Op::Like) {
    pattern_.emplace(FieldText(operand));
    return;
  }
  key_ = EqualityKey(column, operand);
  if (!key_) throw SqlError(SqlErrorKind::TypeMismatch, messages::DataTypeMismatch());
}

bool RowFilter::Accepts(const std::vector<jet::Value>& row) const {
  const jet::Value& v = row[columnIndex_];
  if (v.IsNull()) return false;
  if (pattern_) {
    if (const std::string* text = v.GetIf<std::string>()) return pattern_->Matches(*text);
    return pattern_->Matches(FieldText(v));
  }
  return key_ && EqualityKey(column_, v) == key_;
}

}  // namespace vorenta::sql
