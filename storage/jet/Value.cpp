#include "storage/jet/Value.h"

#include <algorithm>
#include <cstdio>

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
  const auto& b = bytes;
  char s[40];
  std::snprintf(s, sizeof s,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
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
