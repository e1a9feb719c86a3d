#include "storage/jet/Header.h"

#include <cmath>
#include <limits>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

// The password mask: the creation date's day number as 4 bytes, repeated.
std::uint32_t PasswordMask(double creationDate) {
  if (!(creationDate > std::numeric_limits<std::int32_t>::min() &&
        creationDate < std::numeric_limits<std::int32_t>::max()))
    return 0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(creationDate)));
}

}  // namespace

Header DecodeHeader(std::span<const std::uint8_t> page0, std::string_view file) {
  if (page0.size() != 4096 || page0[0] != format::kPageHeader)
    ThrowCorrupt(file, 0, "the database header page is not a header page");
  Header h;
  h.version = Get32(page0, format::kHeaderVersionOffset);
  if (h.version != format::kVersionJet4)
    ThrowCorrupt(file, 0, "the header's version is " + std::to_string(h.version) + ", not Jet 4");
  h.codePage = Get16(page0, format::kHeaderCodePageOffset);
  h.databaseKey = Get32(page0, format::kHeaderDatabaseKeyOffset);
  h.sortOrder = Get16(page0, format::kHeaderSortOrderOffset);
  h.sortOrderVersion = Get16(page0, format::kHeaderSortOrderVersionOffset);
  h.creationDate = GetDouble(page0, format::kHeaderCreationDateOffset);
  const std::uint32_t mask = PasswordMask(h.creationDate);
  for (std::size_t i = 0; i < format::kHeaderPasswordSize; i += 2) {
    const std::uint8_t lo =
        page0[format::kHeaderPasswordOffset + i] ^ static_cast<std::uint8_t>(mask >> (8 * (i % 4)));
    const std::uint8_t hi = page0[format::kHeaderPasswordOffset + i + 1] ^
                            static_cast<std::uint8_t>(mask >> (8 * ((i + 1) % 4)));
    const auto c = static_cast<char16_t>(lo | (hi << 8));
    if (c == 0) break;
    h.password += c;
  }
  return h;
}

void CheckPassword(const Header& header, std::string_view password) {
  if (header.password.empty()) return;
  if (text::Utf8ToUtf16(password) != header.password)
    throw JetError(ErrorKind::WrongPassword, "Not a valid password.");
}

}  // namespace vorenta::jet
