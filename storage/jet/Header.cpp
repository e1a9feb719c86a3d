#include "storage/jet/Header.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kUnknown6AOffset = 0x6A;
constexpr std::size_t kVersionTextOffset = 0x98;
constexpr std::size_t kWordTableOffset = 0xE00;

// Every Jet 4 file starts with these bytes (signature, version 1) and holds
// the same 24 bytes at 0x18 and the same engine version text at 0x98.
constexpr std::uint8_t kSignature[] = {0x00, 0x01, 0x00, 0x00, 'S',  't',  'a',  'n',
                                       'd',  'a',  'r',  'd',  ' ',  'J',  'e',  't',
                                       ' ',  'D',  'B',  0x00, 0x01, 0x00, 0x00, 0x00};
constexpr std::uint8_t kAt18[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                  0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                  0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr std::uint8_t kVersionText[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};

// The mask byte for byte `i` of the password field.
std::uint8_t MaskByte(std::uint32_t mask, std::size_t i) {
  return static_cast<std::uint8_t>(mask >> (8 * (i % 4)));
}

}  // namespace

std::uint32_t PasswordMask(double creationDate) {
  if (!(creationDate > std::numeric_limits<std::int32_t>::min() &&
        creationDate < std::numeric_limits<std::int32_t>::max()))
    return 0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(creationDate)));
}

Header DecodeHeader(std::span<const std::uint8_t> page0, std::string_view file) {
  if (page0.size() != kPageSize || page0[0] != format::kPageHeader)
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
    const std::uint8_t lo = page0[format::kHeaderPasswordOffset + i] ^ MaskByte(mask, i);
    const std::uint8_t hi = page0[format::kHeaderPasswordOffset + i + 1] ^ MaskByte(mask, i + 1);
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

std::vector<std::uint8_t> EncodeHeader(const NewHeader& header) {
  if (header.password.size() > format::kHeaderPasswordSize / 2)
    throw JetError(ErrorKind::Constraint, "The database password is longer than 20 characters.");
  std::vector<std::uint8_t> page(kPageSize, 0);
  std::memcpy(page.data(), kSignature, sizeof kSignature);
  std::memcpy(page.data() + format::kHeaderMaskOffset, kAt18, sizeof kAt18);
  Put16(page, format::kHeaderCodePageOffset, header.codePage);
  // The mask is stored even when there is no password.
  const std::uint32_t mask = PasswordMask(header.creationDate);
  for (std::size_t i = 0; i < format::kHeaderPasswordSize; ++i) {
    std::uint8_t plain = 0;
    if (i / 2 < header.password.size())
      plain = static_cast<std::uint8_t>(header.password[i / 2] >> (i % 2 == 0 ? 0 : 8));
    page[format::kHeaderPasswordOffset + i] = plain ^ MaskByte(mask, i);
  }
  Put32(page, kUnknown6AOffset, 0x261C);
  Put16(page, format::kHeaderSortOrderOffset, header.sortOrder);
  Put64(page, format::kHeaderCreationDateOffset, std::bit_cast<std::uint64_t>(header.creationDate));
  std::memcpy(page.data() + kVersionTextOffset, kVersionText, sizeof kVersionText);
  // The word table of a fresh file.
  Put16(page, kWordTableOffset, 0x0101);
  for (std::size_t at = kWordTableOffset + 2; at < kPageSize; at += 2) Put16(page, at, 0x0100);
  return page;
}

double JetDateFromUnixSeconds(double seconds) { return 25569.0 + seconds / 86400.0; }

}  // namespace vorenta::jet
