#include "storage/jet/Value.h"

#include <algorithm>

namespace vorenta::jet {

const char* ColumnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean:
      return "Yes/No";
    case ColumnType::Byte:
      return "Byte";
    case ColumnType::Integer:
      return "Integer";
    case ColumnType::Long:
      return "Long Integer";
    case ColumnType::Currency:
      return "Currency";
    case ColumnType::Single:
      return "Single";
    case ColumnType::Double:
      return "Double";
    case ColumnType::DateTime:
      return "Date/Time";
    case ColumnType::Binary:
    case ColumnType::AccessBinary:
      return "Binary";
    case ColumnType::Text:
      return "Text";
    case ColumnType::Ole:
      return "OLE Object";
    case ColumnType::Memo:
      return "Memo";
    case ColumnType::Guid:
      return "Replication ID";
    case ColumnType::Numeric:
      return "Decimal";
  }
  return "unknown";
}

std::string Guid::ToString() const {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the first three groups are
  // stored little-endian, the last two in order.
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr int kOrder[] = {3,  2, 1, 0,  -1, 5,  4,  -1, 7,  6,
                                   -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  std::string s = "{";
  for (const int i : kOrder) {
    if (i < 0) {
      s += '-';
      continue;
    }
    s += kHex[bytes[static_cast<std::size_t>(i)] >> 4];
    s += kHex[bytes[static_cast<std::size_t>(i)] & 15];
  }
  s += '}';
  return s;
}

std::string Decimal::ToString() const {
  // The magnitude as 32-bit limbs, most significant first; divide by 10 until 0.
  std::uint32_t limbs[4] = {static_cast<std::uint32_t>(high >> 32),
                            static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(low >> 32),
                            static_cast<std::uint32_t>(low)};
  std::string digits;  // least significant first
  for (;;) {
    bool zero = true;
    std::uint64_t rem = 0;
    for (auto& limb : limbs) {
      const std::uint64_t cur = (rem << 32) | limb;
      limb = static_cast<std::uint32_t>(cur / 10);
      rem = cur % 10;
      if (limb != 0) zero = false;
    }
    digits += static_cast<char>('0' + rem);
    if (zero) break;
  }
  while (digits.size() <= scale) digits += '0';
  std::string intPart(digits.rbegin(), digits.rend() - scale);
  std::string fracPart(digits.rend() - scale, digits.rend());
  while (!fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();
  const auto nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  std::string out = fracPart.empty() ? intPart : intPart + "." + fracPart;
  if (negative && out != "0") out.insert(out.begin(), '-');
  return out;
}

}  // namespace vorenta::jet
