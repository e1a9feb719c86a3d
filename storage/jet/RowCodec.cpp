#include "storage/jet/RowCodec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/TextCodec.h"
#include "text/Unicode.h"

namespace vorenta::jet {

RowReader::RowReader(const PageSource& file, const TableDef& def, std::string_view table,
                     std::uint32_t page, std::uint16_t slot, ByteSpan row)
    : file_(&file), def_(&def), table_(table), page_(page), slot_(slot), row_(row) {
  const std::size_t size = row.size();
  if (size < format::kRowColumnCountSize) Fail("is shorter than its column count");
  numCols_ = Get16(row, 0);
  const std::size_t maskSize = (numCols_ + 7u) / 8u;
  if (size < format::kRowColumnCountSize + maskSize)
    Fail("claims " + std::to_string(numCols_) + " columns but holds only " + std::to_string(size) +
         " bytes");
  mask_ = row.subspan(size - maskSize);
  dataEnd_ = size - maskSize;
  if (def.variableColumns == 0) return;
  if (dataEnd_ < format::kRowColumnCountSize + format::kRowVarCountSize)
    Fail("has no room for its variable-column count");
  varCount_ = Get16(row, dataEnd_ - format::kRowVarCountSize);
  const std::size_t tableSize = format::kRowVarOffsetSize * (varCount_ + 1u);
  if (dataEnd_ < format::kRowColumnCountSize + format::kRowVarCountSize + tableSize)
    Fail("claims " + std::to_string(varCount_) + " variable columns but holds only " +
         std::to_string(size) + " bytes");
  varTable_ = dataEnd_ - format::kRowVarCountSize;
  dataEnd_ = varTable_ - tableSize;
}

void RowReader::Fail(const std::string& what) const {
  ThrowCorrupt(file_->Name(), page_,
               "row " + std::to_string(slot_) + " of table '" + std::string(table_) + "' " + what);
}

std::string RowReader::ColumnText(const Column& c) const {
  return "column '" + c.name + "' of table '" + std::string(table_) + "'";
}

bool RowReader::Present(const Column& c) const {
  return c.number < numCols_ && ((mask_[c.number / 8] >> (c.number % 8)) & 1) != 0;
}

std::optional<ByteSpan> RowReader::Data(const Column& c) const {
  if (!Present(c)) return std::nullopt;
  if (c.IsFixedLength()) {
    const std::size_t start = format::kRowColumnCountSize + c.fixedOffset;
    const std::size_t len = FixedColumnSize(c);
    if (start + len > dataEnd_) FailFixedOutside(c, start, len);
    return row_.subspan(start, len);
  }
  if (def_->variableColumns == 0 || c.varIndex >= varCount_) return std::nullopt;
  auto varOffset = [&](std::size_t k) {
    return Get16(row_, varTable_ - format::kRowVarOffsetSize * (k + 1));
  };
  const std::size_t start = varOffset(c.varIndex);
  const std::size_t end = varOffset(c.varIndex + 1u);
  if (start > end || end > dataEnd_ || start < format::kRowColumnCountSize)
    FailVariableOutside(c, start, end);
  return row_.subspan(start, end - start);
}

// Out of Data's line, which is run for nearly every field: the messages'
// making would otherwise weigh on it.
void RowReader::FailFixedOutside(const Column& c, std::size_t start, std::size_t len) const {
  Fail("ends at byte " + std::to_string(dataEnd_) + ", before fixed " + ColumnText(c) + " (bytes " +
       std::to_string(start) + ".." + std::to_string(start + len) + ")");
}

void RowReader::FailVariableOutside(const Column& c, std::size_t start, std::size_t end) const {
  Fail("places variable " + ColumnText(c) + " at bytes " + std::to_string(start) + ".." +
       std::to_string(end) + ", outside its data (2.." + std::to_string(dataEnd_) + ")");
}

Value RowReader::Decode(std::size_t column) const {
  const Column& c = def_->columns[column];
  if (c.type == ColumnType::Boolean) return Value(Present(c));
  const std::optional<ByteSpan> data = Data(c);
  return data ? DecodeData(c, *data) : Value();
}

void RowReader::DecodeInto(std::size_t column, Value& into) const {
  const Column& c = def_->columns[column];
  if (c.type != ColumnType::Text && c.type != ColumnType::Memo) {
    into = Decode(column);
    return;
  }
  const std::optional<LongValueBytes> text = StoredText(column);
  if (text)
    DecodeJetTextInto(text->bytes, into.ReuseAsText());
  else
    into = Value();
}

std::optional<LongValueBytes> RowReader::StoredText(std::size_t column) const {
  const Column& c = def_->columns[column];
  if (c.type != ColumnType::Text && c.type != ColumnType::Memo)
    throw std::logic_error("RowReader::StoredText of a column that holds no text");
  const std::optional<ByteSpan> data = Data(c);
  if (!data) return std::nullopt;
  if (c.type == ColumnType::Memo)
    return ViewLongValue(*file_, page_, *data, [&] { return ColumnText(c); });
  LongValueBytes inRow;
  inRow.bytes = *data;
  return inRow;
}

StoredField RowReader::Field(std::size_t column) const {
  StoredField field;
  FieldInto(column, field);
  return field;
}

void RowReader::FieldInto(std::size_t column, StoredField& into) const {
  const Column& c = def_->columns[column];
  std::optional<ByteSpan> data;
  if (c.type == ColumnType::Boolean) {
    if (Present(c)) data.emplace();  // Yes: a field without bytes
  } else {
    data = Data(c);
    if (data) RequireValueSize(c, *data);
  }
  if (!data)
    into.reset();
  else if (into)
    into->assign(data->begin(), data->end());
  else
    into.emplace(data->begin(), data->end());
}

// A value of a fixed-size type read from fewer bytes (a variable column of
// such a type, say) would be read past its end.
void RowReader::RequireValueSize(const Column& c, ByteSpan d) const {
  const std::size_t need = ValueSize(c.type);
  if (d.size() < need)
    Fail("holds " + std::to_string(d.size()) + " bytes for " + ColumnText(c) + ", which needs " +
         std::to_string(need));
}

Value RowReader::DecodeData(const Column& c, ByteSpan d) const {
  RequireValueSize(c, d);
  switch (c.type) {
    case ColumnType::Boolean:
      return Value(true);  // not reached: decided by the null mask
    case ColumnType::Byte:
      return Value(Get8(d, 0));
    case ColumnType::Integer:
      return Value(static_cast<std::int16_t>(Get16(d, 0)));
    case ColumnType::Long:
      return Value(static_cast<std::int32_t>(Get32(d, 0)));
    case ColumnType::Currency:
      return Value(Currency{static_cast<std::int64_t>(Get64(d, 0))});
    case ColumnType::Single:
      return Value(GetFloat(d, 0));
    case ColumnType::Double:
      return Value(GetDouble(d, 0));
    case ColumnType::DateTime:
      return Value(DateTime{GetDouble(d, 0)});
    case ColumnType::Guid: {
      Guid g;
      std::copy(d.begin(), d.begin() + 16, g.bytes.begin());
      return Value(g);
    }
    case ColumnType::Numeric: {
      Decimal x;
      x.negative = (d[0] & 0x80) != 0;
      x.precision = c.precision;
      x.scale = c.scale;
      x.high = (static_cast<std::uint64_t>(Get32(d, 1)) << 32) | Get32(d, 5);
      x.low = (static_cast<std::uint64_t>(Get32(d, 9)) << 32) | Get32(d, 13);
      return Value(x);
    }
    case ColumnType::Text:
      return Value(DecodeJetText(d));
    case ColumnType::Binary:
    case ColumnType::AccessBinary:
      return Value(Bytes(d.begin(), d.end()));
    case ColumnType::Memo:
      return Value(
          DecodeJetText(ViewLongValue(*file_, page_, d, [&] { return ColumnText(c); }).bytes));
    case ColumnType::Ole:
      return Value(ReadLongValue(*file_, page_, d, [&] { return ColumnText(c); }));
  }
  return Value();
}

namespace {

bool HasNoData(const Column& c) { return c.type == ColumnType::Boolean; }

}  // namespace

std::size_t FixedAreaSize(const TableDef& def) {
  std::size_t size = 0;
  for (const auto& c : def.columns)
    if (c.IsFixedLength() && !HasNoData(c))
      size = std::max<std::size_t>(size, c.fixedOffset + c.length);
  return size;
}

std::vector<std::uint8_t> EncodeRow(const TableDef& def, const std::vector<StoredField>& fields) {
  std::vector<std::uint8_t> row;
  EncodeRowInto(def, fields, row);
  return row;
}

void EncodeRowInto(const TableDef& def, const std::vector<StoredField>& fields,
                   std::vector<std::uint8_t>& row) {
  const std::size_t numCols = std::max<std::size_t>(
      def.maxColumns, def.columns.empty() ? 0 : def.columns.back().number + 1u);
  row.assign(2 + FixedAreaSize(def), 0);
  Put16(row.data(), 0, static_cast<std::uint32_t>(numCols));
  const std::size_t maskBytes = (numCols + 7) / 8;
  std::size_t varSlots = 0;
  for (const auto& c : def.columns)
    if (!c.IsFixedLength()) varSlots = std::max<std::size_t>(varSlots, c.varIndex + 1u);
  std::vector<const std::vector<std::uint8_t>*> varData(varSlots, nullptr);
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const Column& c = def.columns[i];
    const StoredField& f = fields[i];
    if (!f || HasNoData(c)) continue;
    if (c.IsFixedLength()) {
      // An empty field (a fixed column of length 0) has no bytes and perhaps no buffer.
      if (!f->empty())
        std::memcpy(row.data() + 2 + c.fixedOffset, f->data(),
                    std::min<std::size_t>(f->size(), c.length));
    } else {
      varData[c.varIndex] = &*f;
    }
  }
  if (varSlots > 0) {
    for (const auto* data : varData)
      if (data) row.insert(row.end(), data->begin(), data->end());
    const std::size_t eod = row.size();
    Append16(row, static_cast<std::uint32_t>(eod));
    // The offsets from the last slot's down to slot 0's, next to var_count.
    std::size_t offset = eod;
    for (std::size_t s = varSlots; s-- > 0;) {
      if (varData[s]) offset -= varData[s]->size();
      Append16(row, static_cast<std::uint32_t>(offset));
    }
    Append16(row, static_cast<std::uint32_t>(varSlots));
  }
  const std::size_t maskAt = row.size();
  row.resize(maskAt + maskBytes, 0);
  for (std::size_t i = 0; i < def.columns.size(); ++i)
    if (fields[i])
      row[maskAt + def.columns[i].number / 8] |=
          static_cast<std::uint8_t>(1u << (def.columns[i].number % 8));
}

namespace {

[[noreturn]] void Mismatch(const Column& c) {
  throw JetError(ErrorKind::Constraint,
                 "Data type mismatch in criteria expression for field '" + c.name + "'.");
}

[[noreturn]] void OutOfRange(const Column& c) {
  throw JetError(ErrorKind::Constraint, "The value for field '" + c.name + "' is out of range.");
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// A number written in decimal: an optional sign, digits with an optional
// point, an optional exponent. Hexadecimal, "nan", "inf" and spaces are not.
bool IsDecimalNumber(std::string_view text) {
  std::size_t at = 0;
  auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at > from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  bool mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa |= digits();
  }
  if (!mantissa) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return at == text.size();
}

// The double a decimal text names. One beyond a double's range either way
// (1e309, 1e-400) is refused: it would be stored as infinity or as 0.
double DecimalDouble(const Column& c, std::string_view text) {
  if (!IsDecimalNumber(text)) Mismatch(c);
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc::result_out_of_range || !std::isfinite(d)) OutOfRange(c);
  if (ec != std::errc() || end != text.data() + text.size()) Mismatch(c);
  const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
  if (d == 0 && mantissa.find_first_of("123456789") != std::string_view::npos) OutOfRange(c);
  return d;
}

// A whole number from any numeric or text value.
std::int64_t AsInteger(const Column& c, const Value& v) {
  if (auto p = v.GetIf<bool>()) return *p ? -1 : 0;
  if (auto p = v.GetIf<std::uint8_t>()) return *p;
  if (auto p = v.GetIf<std::int16_t>()) return *p;
  if (auto p = v.GetIf<std::int32_t>()) return *p;
  if (auto p = v.GetIf<double>()) {
    if (!std::isfinite(*p) || std::trunc(*p) != *p || std::fabs(*p) > 9.2e18) Mismatch(c);
    return static_cast<std::int64_t>(*p);
  }
  if (auto p = v.GetIf<std::string>()) {
    std::int64_t out = 0;
    const char* end = p->data() + p->size();
    auto [ptr, ec] = std::from_chars(p->data(), end, out);
    if (ec == std::errc::result_out_of_range) OutOfRange(c);
    if (ec != std::errc() || ptr != end) Mismatch(c);
    return out;
  }
  Mismatch(c);
}

double AsDouble(const Column& c, const Value& v) {
  if (auto p = v.GetIf<double>()) return *p;
  if (auto p = v.GetIf<float>()) return *p;
  if (auto p = v.GetIf<DateTime>()) return p->days;
  if (auto p = v.GetIf<std::string>()) return DecimalDouble(c, *p);
  return static_cast<double>(AsInteger(c, v));
}

// Infinity and NaN have no place in a Jet number.
double AsFiniteDouble(const Column& c, const Value& v) {
  const double d = AsDouble(c, v);
  if (!std::isfinite(d)) OutOfRange(c);
  return d;
}

// Jet's dates run from 100-01-01 (day -657434) to the last moment of
// 9999-12-31 (day 2958465); a negative day's fraction runs forward, so the
// whole of day -657434 lies above -657435.
constexpr double kFirstJetDay = -657434;
constexpr double kLastJetDay = 2958465;

double AsJetDate(const Column& c, const Value& v) {
  const double d = AsDouble(c, v);
  if (!(d > kFirstJetDay - 1 && d < kLastJetDay + 1)) OutOfRange(c);
  return d;
}

std::vector<std::uint8_t> Fixed(std::uint64_t bits, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return out;
}

std::vector<std::uint8_t> Ranged(const Column& c, const Value& v, std::int64_t lo, std::int64_t hi,
                                 std::size_t size) {
  const std::int64_t n = AsInteger(c, v);
  if (n < lo || n > hi) OutOfRange(c);
  return Fixed(static_cast<std::uint64_t>(n), size);
}

constexpr int kCurrencyDecimals = 4;

// A plain decimal text ("-12.5", "922337203685477.5807") as Currency's
// ten-thousandths, exactly: through a double its last digits would be lost.
// nullopt when the text is not of that form; rounds half away from zero.
std::optional<std::int64_t> ScaledDecimal(const Column& c, std::string_view text) {
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  // Accumulated as a negative number: its range holds the most negative Currency.
  std::int64_t scaled = 0;
  bool digits = false;
  auto add = [&](char d) {
    if (scaled < (std::numeric_limits<std::int64_t>::min() + (d - '0')) / 10) OutOfRange(c);
    scaled = scaled * 10 - (d - '0');
  };
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, digits = true) add(text[at]);
  int decimals = 0;
  bool roundUp = false;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, digits = true) {
      if (decimals < kCurrencyDecimals) {
        add(text[at]);
        ++decimals;
      } else if (decimals++ == kCurrencyDecimals) {
        roundUp = text[at] >= '5';
      }
    }
  }
  if (!digits || at != text.size()) return std::nullopt;
  for (; decimals < kCurrencyDecimals; ++decimals) add('0');
  if (roundUp) {
    if (scaled == std::numeric_limits<std::int64_t>::min()) OutOfRange(c);
    --scaled;
  }
  if (negative) return scaled;
  if (scaled == std::numeric_limits<std::int64_t>::min()) OutOfRange(c);
  return -scaled;
}

std::int64_t ScaledCurrency(const Column& c, const Value& v) {
  if (auto p = v.GetIf<Currency>()) return p->scaled;
  if (auto p = v.GetIf<std::string>())
    if (const auto exact = ScaledDecimal(c, *p)) return *exact;
  const double scaled = std::round(AsDouble(c, v) * 10000.0);
  // 2^63 itself is out of range; NaN fails both comparisons.
  if (!(scaled >= -0x1p63 && scaled < 0x1p63)) OutOfRange(c);
  return static_cast<std::int64_t>(scaled);
}

std::string AsText(const Column& c, const Value& v) {
  if (auto p = v.GetIf<std::string>()) {
    // Readers of Jet's texts end them at a NUL: what follows would be lost.
    if (p->find('\0') != std::string::npos)
      throw JetError(ErrorKind::Constraint, "The value for field '" + c.name +
                                                "' holds a NUL character, which a text cannot "
                                                "hold.");
    return *p;
  }
  if (v.Is<Bytes>() || v.Is<Guid>() || v.Is<Decimal>()) Mismatch(c);
  if (auto p = v.GetIf<double>()) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *p);
    return std::string(buf, end);
  }
  return std::to_string(AsInteger(c, v));
}

std::vector<std::uint8_t> StoredText(const Column& c, const std::u16string& u) {
  if (!StorableText(u))
    throw JetError(ErrorKind::Constraint,
                   "The value for field '" + c.name +
                       "' starts with U+FEFF and holds a character whose low byte is 0 (such as "
                       "U+0100), which Jet cannot store after it.");
  return EncodeStoredText(u, c.IsCompressedUnicode());
}

[[noreturn]] void TooSmall(const Column& c) {
  throw JetError(ErrorKind::TextTooLong,
                 "The field '" + c.name +
                     "' is too small to accept the amount of data you attempted to add. "
                     "Try inserting or pasting less data.",
                 c.name);
}

// Jet fills a fixed-length text with spaces to the column's width, and
// stores it uncompressed.
std::vector<std::uint8_t> FixedText(const Column& c, std::u16string u) {
  u.resize(c.length / 2, u' ');
  Column plain = c;
  plain.miscFlags &= static_cast<std::uint8_t>(~Column::kCompressedUnicode);
  std::vector<std::uint8_t> bytes = StoredText(plain, u);
  // Only a text that must be stored compressed (U+FEFF first) comes out at
  // another size; the zero bytes after it switch modes and add no character.
  if (bytes.size() > c.length) TooSmall(c);
  bytes.resize(c.length, 0);
  return bytes;
}

}  // namespace

StoredField EncodeFieldValue(const Column& c, const Value& v) {
  if (v.IsNull()) return std::nullopt;
  switch (c.type) {
    case ColumnType::Boolean:
      return AsInteger(c, v) != 0 ? StoredField(std::vector<std::uint8_t>{}) : std::nullopt;
    case ColumnType::Byte:
      return Ranged(c, v, 0, 255, 1);
    case ColumnType::Integer:
      return Ranged(c, v, -32768, 32767, 2);
    case ColumnType::Long:
      return Ranged(c, v, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), 4);
    case ColumnType::Currency:
      return Fixed(static_cast<std::uint64_t>(ScaledCurrency(c, v)), 8);
    case ColumnType::Single: {
      const double d = AsFiniteDouble(c, v);
      if (std::fabs(d) > std::numeric_limits<float>::max()) OutOfRange(c);
      const float f = static_cast<float>(d);
      if (f == 0 && d != 0) OutOfRange(c);  // too small to be told from 0
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return Fixed(bits, 4);
    }
    case ColumnType::Double:
      return Fixed(std::bit_cast<std::uint64_t>(AsFiniteDouble(c, v)), 8);
    case ColumnType::DateTime:
      return Fixed(std::bit_cast<std::uint64_t>(AsJetDate(c, v)), 8);
    case ColumnType::Binary:
    case ColumnType::AccessBinary: {
      const Bytes* b = v.GetIf<Bytes>();
      if (!b) Mismatch(c);
      if (b->size() > c.length)
        throw JetError(ErrorKind::Constraint, "The value for field '" + c.name + "' is too long.");
      return std::vector<std::uint8_t>(b->begin(), b->end());
    }
    case ColumnType::Text: {
      const std::u16string u = text::Utf8ToUtf16(AsText(c, v));
      if (u.size() * 2 > c.length) TooSmall(c);
      return c.IsFixedLength() ? FixedText(c, u) : StoredText(c, u);
    }
    case ColumnType::Guid: {
      const Guid* g = v.GetIf<Guid>();
      if (!g) Mismatch(c);
      return std::vector<std::uint8_t>(g->bytes.begin(), g->bytes.end());
    }
    default:
      throw JetError(ErrorKind::Unsupported,
                     "The engine cannot write values of field '" + c.name + "'.");
  }
}

std::vector<std::uint8_t> LongValueData(const Column& c, const Value& v) {
  if (c.type == ColumnType::Ole) {
    const Bytes* b = v.GetIf<Bytes>();
    if (!b) Mismatch(c);
    return {b->begin(), b->end()};
  }
  return StoredText(c, text::Utf8ToUtf16(AsText(c, v)));
}

}  // namespace vorenta::jet
