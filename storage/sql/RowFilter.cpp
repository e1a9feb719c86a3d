#include "storage/sql/RowFilter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <utility>

#include "storage/jet/IndexKey.h"
#include "storage/jet/Names.h"
#include "storage/sql/FieldText.h"
#include "storage/sql/SqlError.h"
#include "text/Unicode.h"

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

// Eight bytes whose unsigned order is the numbers' order: the sign bit set
// for a positive number, every bit flipped for a negative one.
std::string OrderedNumber(double n) {
  if (n == 0) n = 0;  // -0 equals 0
  std::uint64_t bits = std::bit_cast<std::uint64_t>(n);
  bits = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (8 * (7 - i)));
  return out;
}

std::u16string ComparedText(const jet::Column& column, const jet::Value& value) {
  std::u16string folded = jet::FoldedUtf16(FieldText(value));
  return IsPaddedText(column) ? WithoutTrailingSpaces(std::move(folded)) : folded;
}

bool IsOrdering(Condition::Op op) {
  using Op = Condition::Op;
  return op == Op::Less || op == Op::LessOrEqual || op == Op::Greater || op == Op::GreaterOrEqual ||
         op == Op::Between;
}

std::string NumberKey(double n) {
  if (n == 0) n = 0;  // -0 equals 0
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  return std::string(buffer, end);
}

}  // namespace

std::optional<double> ComparedNumber(const jet::Value& value) {
  std::optional<double> n = FieldNumber(value);
  if (!n && value.Is<std::string>()) n = ParseNumber(value.Get<std::string>());
  return n;
}

size_t ColumnIndex(const std::vector<jet::Column>& columns, const std::string& name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (jet::NamesEqual(columns[i].name, name)) return i;
  throw SqlError(SqlErrorKind::NotFound, messages::UnknownField(name));
}

std::optional<std::string> EqualityKey(const jet::Column& column, const jet::Value& value) {
  if (value.IsNull()) return std::nullopt;
  if (IsTextColumn(column)) return UnitBytes(ComparedText(column, value));
  if (IsNumberColumn(column)) {
    const std::optional<double> n = ComparedNumber(value);
    if (!n) return std::nullopt;
    return NumberKey(*n);
  }
  return FieldText(value);
}

std::optional<std::string> OrderKey(const jet::Column& column, const jet::Value& value) {
  if (value.IsNull()) return std::nullopt;
  if (IsTextColumn(column)) {
    // Jet's General sort order, the keys of its text indexes: letters of either
    // case alike, trailing spaces left out.
    const std::vector<std::uint8_t> key = jet::GeneralTextKey(text::Utf8ToUtf16(FieldText(value)));
    return std::string(key.begin(), key.end());
  }
  if (IsNumberColumn(column)) {
    const std::optional<double> n = ComparedNumber(value);
    if (!n) return std::nullopt;
    return OrderedNumber(*n);
  }
  return FieldText(value);
}

RowFilter::RowFilter(const Condition& where, const std::vector<jet::Column>& columns,
                     const Bind& bind) {
  Add(where, columns, bind);
}

size_t RowFilter::Add(const Condition& c, const std::vector<jet::Column>& columns,
                      const Bind& bind) {
  const size_t at = nodes_.size();
  nodes_.emplace_back();
  nodes_[at].kind = c.kind;
  if (c.kind != Condition::Kind::Compare) {
    for (const Condition& operand : c.operands) {
      const size_t child = Add(operand, columns, bind);
      nodes_[at].children.push_back(child);
    }
    return at;
  }
  Node& n = nodes_[at];
  n.op = c.op;
  n.columnIndex = ColumnIndex(columns, c.column);
  n.column = &columns[n.columnIndex];
  if (std::find(read_.begin(), read_.end(), n.columnIndex) == read_.end())
    read_.push_back(n.columnIndex);
  if (c.op == Condition::Op::IsNull || c.op == Condition::Op::IsNotNull) return at;
  const jet::Value& operand = bind(c.value);
  const bool between = c.op == Condition::Op::Between;
  n.operandIsNull = operand.IsNull() || (between && bind(c.between).IsNull());
  if (n.operandIsNull) return at;  // neither true nor false, whatever the row holds
  if (c.op == Condition::Op::Like) {
    n.pattern.emplace(FieldText(operand));
    return at;
  }
  const auto keyOf = [&](const jet::Value& v) {
    const std::optional<std::string> key =
        IsOrdering(c.op) ? OrderKey(*n.column, v) : EqualityKey(*n.column, v);
    if (!key) throw SqlError(SqlErrorKind::TypeMismatch, messages::DataTypeMismatch());
    return *key;
  };
  n.key = keyOf(operand);
  if (between) {
    n.highKey = keyOf(bind(c.between));
    if (n.highKey < n.key) std::swap(n.key, n.highKey);
  }
  return at;
}

bool RowFilter::Accepts(const std::vector<jet::Value>& row) const {
  return Evaluate(0, row) == Truth::True;
}

RowFilter::Truth RowFilter::Evaluate(size_t node, const std::vector<jet::Value>& row) const {
  const Node& n = nodes_[node];
  switch (n.kind) {
    case Condition::Kind::Compare:
      return Compare(n, row[n.columnIndex]);
    case Condition::Kind::Not: {
      const Truth t = Evaluate(n.children[0], row);
      return t == Truth::Unknown ? t : t == Truth::True ? Truth::False : Truth::True;
    }
    case Condition::Kind::And:
    case Condition::Kind::Or: {
      // AND: false wins over unknown, unknown over true; OR the other way round.
      const Truth decisive = n.kind == Condition::Kind::And ? Truth::False : Truth::True;
      Truth result = n.kind == Condition::Kind::And ? Truth::True : Truth::False;
      for (size_t child : n.children) {
        const Truth t = Evaluate(child, row);
        if (t == decisive) return t;
        if (t == Truth::Unknown) result = t;
      }
      return result;
    }
  }
  return Truth::Unknown;
}

RowFilter::Truth RowFilter::Compare(const Node& n, const jet::Value& v) const {
  using Op = Condition::Op;
  const auto truth = [](bool b) { return b ? Truth::True : Truth::False; };
  if (n.op == Op::IsNull) return truth(v.IsNull());
  if (n.op == Op::IsNotNull) return truth(!v.IsNull());
  if (v.IsNull() || n.operandIsNull) return Truth::Unknown;
  if (n.pattern) {
    if (const std::string* text = v.GetIf<std::string>()) return truth(n.pattern->Matches(*text));
    return truth(n.pattern->Matches(FieldText(v)));
  }
  if (!IsOrdering(n.op)) {
    const bool equal = EqualityKey(*n.column, v) == n.key;
    return truth(n.op == Op::Equal ? equal : !equal);
  }
  const std::optional<std::string> key = OrderKey(*n.column, v);
  if (!key) return Truth::Unknown;
  const int order = key->compare(n.key);
  if (n.op == Op::Between) return truth(order >= 0 && key->compare(n.highKey) <= 0);
  switch (n.op) {
    case Op::Less:
      return truth(order < 0);
    case Op::LessOrEqual:
      return truth(order <= 0);
    case Op::Greater:
      return truth(order > 0);
    default:
      return truth(order >= 0);
  }
}

}  // namespace vorenta::sql
