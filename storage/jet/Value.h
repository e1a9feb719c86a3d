#pragma once
// One cell value of a Jet 4 row, able to hold every Jet 4 column type exactly.
//
//   Jet type            C++ alternative
//   (null)              std::monostate
//   Yes/No   0x01       bool
//   Byte     0x02       std::uint8_t
//   Integer  0x03       std::int16_t
//   Long     0x04       std::int32_t
//   Currency 0x05       Currency      (int64 scaled by 10 000)
//   Single   0x06       float
//   Double   0x07       double
//   Date     0x08       DateTime      (the stored double: days since 1899-12-30)
//   Binary   0x09, OLE 0x0B   Bytes
//   Text     0x0A, Memo 0x0C  std::string (UTF-8)
//   GUID     0x0F       Guid          (the 16 stored bytes)
//   Decimal  0x10       Decimal       (sign, 96..128-bit magnitude, precision, scale)

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vorenta::jet {

// Column type codes as stored in a table definition.
enum class ColumnType : std::uint8_t {
  Boolean = 0x01,
  Byte = 0x02,
  Integer = 0x03,
  Long = 0x04,
  Currency = 0x05,
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,
  Binary = 0x09,
  Text = 0x0A,
  Ole = 0x0B,
  Memo = 0x0C,
  Guid = 0x0F,
  Numeric = 0x10,
  // Bytes of a fixed length that Access keeps in its own tables (the Data
  // column of MSysAccessObjects); read and carried as bytes.
  AccessBinary = 0x11,
};

// The name Access uses for a type ("Long Integer", "Memo", ...).
const char* ColumnTypeName(ColumnType type);

// Currency: the stored 64-bit integer, the amount times 10 000.
struct Currency {
  std::int64_t scaled = 0;
  auto operator<=>(const Currency&) const = default;
};

// Date/Time: the stored double, days since 1899-12-30 00:00. For negative
// values the integer part counts days back and the fraction is still the time
// of day going forward (-1.25 is 1899-12-29 06:00), the OLE Automation rule.
struct DateTime {
  double days = 0;
  auto operator<=>(const DateTime&) const = default;
};

// GUID (Replication ID): the 16 bytes as stored: Data1 (4, little-endian),
// Data2 (2, LE), Data3 (2, LE), Data4 (8 bytes in order).
struct Guid {
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const Guid&) const = default;
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
  std::string ToString() const;
};

// Decimal (Numeric): value = (negative ? -1 : 1) * magnitude / 10^scale.
// magnitude is the stored 128-bit unsigned integer as two 64-bit halves.
struct Decimal {
  bool negative = false;
  std::uint8_t precision = 18;  // from the column definition, 1..28
  std::uint8_t scale = 0;       // from the column definition, 0..28
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  auto operator<=>(const Decimal&) const = default;
  // Exact decimal text: "-12.34", "0.5", "100"; no trailing zeros after the
  // point, no point when the fraction is zero, "0" (never "-0") for zero.
  std::string ToString() const;
};

using Bytes = std::vector<std::uint8_t>;

class Value {
 public:
  using Data = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t,
                            Currency, float, double, DateTime, std::string, Bytes, Guid, Decimal>;

  Value() = default;  // null
  template <typename T>
  requires std::is_constructible_v<Data, T&&> Value(T&& v)
      : data_(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)

  bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }
  // True when the value holds alternative T.
  template <typename T>
  bool Is() const {
    return std::holds_alternative<T>(data_);
  }
  // The held T; requires Is<T>() (throws std::bad_variant_access otherwise).
  template <typename T>
  const T& Get() const {
    return std::get<T>(data_);
  }
  // The held T or nullptr.
  template <typename T>
  const T* GetIf() const {
    return std::get_if<T>(&data_);
  }
  const Data& data() const { return data_; }
  // Makes the value a text, emptied, keeping the storage of the text it
  // held, if any: for decoding row after row without new allocations.
  std::string& ReuseAsText() {
    std::string* text = std::get_if<std::string>(&data_);
    if (!text) return data_.emplace<std::string>();
    text->clear();
    return *text;
  }

  bool operator==(const Value&) const = default;

 private:
  Data data_;
};

}  // namespace vorenta::jet
