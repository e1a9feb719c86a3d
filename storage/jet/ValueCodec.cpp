#include "storage/jet/ValueCodec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/TextStorage.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

[[noreturn]] void Mismatch(const Column& c) {
  throw JetError(ErrorKind::Constraint, "Data type mismatch in criteria expression for field '" + c.name + "'.");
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
    if (ec != std::errc() || ptr != end) Mismatch(c);
    return out;
  }
  Mismatch(c);
}

double AsDouble(const Column& c, const Value& v) {
  if (auto p = v.GetIf<double>()) return *p;
  if (auto p = v.GetIf<float>()) return *p;
  if (auto p = v.GetIf<DateTime>()) return p->days;
  if (auto p = v.GetIf<std::string>()) {
    char* end = nullptr;
    const double d = std::strtod(p->c_str(), &end);
    if (p->empty() || end != p->c_str() + p->size()) Mismatch(c);
    return d;
  }
  return static_cast<double>(AsInteger(c, v));
}

std::vector<std::uint8_t> Fixed(std::uint64_t bits, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return out;
}

std::vector<std::uint8_t> Ranged(const Column& c, const Value& v, std::int64_t lo, std::int64_t hi, std::size_t size) {
  const std::int64_t n = AsInteger(c, v);
  if (n < lo || n > hi)
    throw JetError(ErrorKind::Constraint, "The value for field '" + c.name + "' is out of range.");
  return Fixed(static_cast<std::uint64_t>(n), size);
}

std::string AsText(const Column& c, const Value& v) {
  if (auto p = v.GetIf<std::string>()) return *p;
  if (v.Is<Bytes>() || v.Is<Guid>() || v.Is<Decimal>()) Mismatch(c);
  if (auto p = v.GetIf<double>()) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *p);
    return std::string(buf, end);
  }
  return std::to_string(AsInteger(c, v));
}

}  // namespace

StoredField EncodeFieldValue(const Column& c, const Value& v) {
  if (v.IsNull()) return std::nullopt;
  switch (c.type) {
    case ColumnType::Boolean:
      return AsInteger(c, v) != 0 ? StoredField(std::vector<std::uint8_t>{}) : std::nullopt;
    case ColumnType::Byte: return Ranged(c, v, 0, 255, 1);
    case ColumnType::Integer: return Ranged(c, v, -32768, 32767, 2);
    case ColumnType::Long:
      return Ranged(c, v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 4);
    case ColumnType::Currency:
      if (auto p = v.GetIf<Currency>()) return Fixed(static_cast<std::uint64_t>(p->scaled), 8);
      return Fixed(static_cast<std::uint64_t>(std::llround(AsDouble(c, v) * 10000.0)), 8);
    case ColumnType::Single: {
      const float f = static_cast<float>(AsDouble(c, v));
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return Fixed(bits, 4);
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      const double d = AsDouble(c, v);
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      return Fixed(bits, 8);
    }
    case ColumnType::Binary: {
      const Bytes* b = v.GetIf<Bytes>();
      if (!b) Mismatch(c);
      if (b->size() > c.length) throw JetError(ErrorKind::Constraint, "The value for field '" + c.name + "' is too long.");
      return std::vector<std::uint8_t>(b->begin(), b->end());
    }
    case ColumnType::Text: {
      const std::u16string u = text::Utf8ToUtf16(AsText(c, v));
      if (u.size() * 2 > c.length)
        throw JetError(ErrorKind::Constraint,
                       "The field '" + c.name + "' is too small to accept the amount of data you attempted to add. "
                       "Try inserting or pasting less data.");
      return EncodeStoredText(u, c.IsCompressedUnicode());
    }
    case ColumnType::Guid: {
      const Guid* g = v.GetIf<Guid>();
      if (!g) Mismatch(c);
      return std::vector<std::uint8_t>(g->bytes.begin(), g->bytes.end());
    }
    default:
      throw JetError(ErrorKind::Unsupported, "The engine cannot write values of field '" + c.name + "'.");
  }
}

std::vector<std::uint8_t> LongValueData(const Column& c, const Value& v) {
  if (c.type == ColumnType::Ole) {
    const Bytes* b = v.GetIf<Bytes>();
    if (!b) Mismatch(c);
    return {b->begin(), b->end()};
  }
  return EncodeStoredText(text::Utf8ToUtf16(AsText(c, v)), c.IsCompressedUnicode());
}

}  // namespace vorenta::jet
