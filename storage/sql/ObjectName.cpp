#include "storage/sql/ObjectName.h"

#include <algorithm>

#include "storage/sql/SqlError.h"
#include "text/Unicode.h"

namespace vorenta::sql {
namespace {

bool IsForbidden(char16_t c) {
  return c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']';
}

}  // namespace

bool IsValidObjectName(std::string_view utf8) {
  if (text::FirstMalformedUtf8(utf8)) return false;
  const std::u16string name = text::Utf8ToUtf16(utf8);
  return !name.empty() && name.size() <= kMaxObjectNameLength && name.front() != u' ' &&
         std::none_of(name.begin(), name.end(), IsForbidden);
}

void RequireValidObjectName(std::string_view utf8) {
  if (!IsValidObjectName(utf8)) throw SqlError(SqlErrorKind::Syntax, messages::InvalidName(utf8));
}

}  // namespace vorenta::sql
