#include "storage/jet/HeaderWriter.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "storage/jet/ByteCoding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/PageFile.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kMaskedStart = 0x18;
constexpr std::size_t kMaskedSize = 128;
constexpr std::size_t kCodePageOffset = 0x3C;
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kPasswordBytes = 40;
constexpr std::size_t kUnknown6AOffset = 0x6A;
constexpr std::size_t kSortOrderOffset = 0x6E;
constexpr std::size_t kCreationDateOffset = 0x72;
constexpr std::size_t kVersionTextOffset = 0x98;
constexpr std::size_t kWordTableOffset = 0xE00;

// Every Jet 4 file starts with these bytes (signature, version 1) and holds
// the same 24 bytes at 0x18 and the same engine version text at 0x98.
constexpr std::uint8_t kSignature[] = {0x00, 0x01, 0x00, 0x00, 'S', 't', 'a', 'n', 'd', 'a', 'r',
                                       'd',  ' ',  'J',  'e',  't', ' ', 'D', 'B', 0x00, 0x01,
                                       0x00, 0x00, 0x00};
constexpr std::uint8_t kAt18[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                  0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                  0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr std::uint8_t kVersionText[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};

}  // namespace

void Rc4(const std::uint8_t* key, std::size_t keySize, std::uint8_t* data, std::size_t size) {
  std::uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keySize]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (std::size_t n = 0, i = 0, j = 0; n < size; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

void ToggleHeaderMask(std::uint8_t* page0) {
  static constexpr std::uint8_t kKey[] = {0xC7, 0xDA, 0x39, 0x6B};
  Rc4(kKey, sizeof kKey, page0 + kMaskedStart, kMaskedSize);
}

double JetDateFromUnixSeconds(double seconds) { return 25569.0 + seconds / 86400.0; }

std::vector<std::uint8_t> EncodeHeader(const NewHeader& header) {
  if (header.password.size() > kPasswordBytes / 2)
    throw JetError(ErrorKind::Constraint, "The database password is longer than 20 characters.");
  std::vector<std::uint8_t> page(kPageSize, 0);
  std::memcpy(page.data(), kSignature, sizeof kSignature);
  std::memcpy(page.data() + kMaskedStart, kAt18, sizeof kAt18);
  PutU16(page.data(), kCodePageOffset, header.codePage);
  // The password is XOR-ed with the creation day number, which is stored
  // even when there is no password.
  const auto day = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(header.creationDate)));
  std::uint8_t mask[4];
  PutU32(mask, 0, day);
  for (std::size_t i = 0; i < kPasswordBytes; ++i) {
    std::uint8_t plain = 0;
    if (i / 2 < header.password.size())
      plain = static_cast<std::uint8_t>(header.password[i / 2] >> (i % 2 == 0 ? 0 : 8));
    page[kPasswordOffset + i] = plain ^ mask[i % 4];
  }
  PutU32(page.data(), kUnknown6AOffset, 0x261C);
  PutU16(page.data(), kSortOrderOffset, header.sortOrder);
  std::uint64_t dateBits;
  std::memcpy(&dateBits, &header.creationDate, sizeof dateBits);
  PutU64(page.data(), kCreationDateOffset, dateBits);
  std::memcpy(page.data() + kVersionTextOffset, kVersionText, sizeof kVersionText);
  // The word table of a fresh file.
  PutU16(page.data(), kWordTableOffset, 0x0101);
  for (std::size_t at = kWordTableOffset + 2; at < kPageSize; at += 2) PutU16(page.data(), at, 0x0100);
  ToggleHeaderMask(page.data());
  return page;
}

}  // namespace vorenta::jet
