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

}  // namespace

RowFilter::RowFilter(Condition::Op op, size_t columnIndex, const jet::Column& column,
                     const jet::Value& operand)
    : column_(columnIndex) {
  if (operand.IsNull()) return;  // matches nothing
  if (op == Condition::Op::Like) {
    mode_ = Mode::Like;
    pattern_.emplace(FieldText(operand));
  } else if (IsTextColumn(column)) {
    mode_ = Mode::TextEqual;
    padded_ = IsPaddedText(column);
    foldedText_ = Comparable(FieldText(operand));
  } else if (IsNumberColumn(column)) {
    std::optional<double> n = FieldNumber(operand);
    if (!n && operand.Is<std::string>()) n = ParseNumber(operand.Get<std::string>());
    if (!n) throw SqlError(SqlErrorKind::TypeMismatch, messages::DataTypeMismatch());
    mode_ = Mode::NumberEqual;
    number_ = *n;
  } else {
    mode_ = Mode::TextFormEqual;
    text_ = FieldText(operand);
  }
}

std::u16string RowFilter::Comparable(const std::string& text) const {
  std::u16string folded = jet::FoldedUtf16(text);
  return padded_ ? WithoutTrailingSpaces(std::move(folded)) : folded;
}

bool RowFilter::Accepts(const std::vector<jet::Value>& row) const {
  const jet::Value& v = row[column_];
  if (v.IsNull()) return false;
  switch (mode_) {
    case Mode::Nothing:
      return false;
    case Mode::Like:
      if (const std::string* text = v.GetIf<std::string>()) return pattern_->Matches(*text);
      return pattern_->Matches(FieldText(v));
    case Mode::TextEqual:
      return Comparable(FieldText(v)) == foldedText_;
    case Mode::NumberEqual: {
      const std::optional<double> n = FieldNumber(v);
      return n && *n == number_;
    }
    case Mode::TextFormEqual:
      return FieldText(v) == text_;
  }
  return false;
}

}  // namespace vorenta::sql
