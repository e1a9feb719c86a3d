#include "storage/jet/HeaderWriter.h"

#include <cmath>
#include <cstring>

#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Format.h"
#include "storage/jet/PageFile.h"
#include "storage/jet/Rc4.h"

namespace vorenta::jet {
namespace {

using format::kHeaderCodePageOffset;
using format::kHeaderCreationDateOffset;
using format::kHeaderMaskOffset;
using format::kHeaderMaskSize;
using format::kHeaderPasswordOffset;
using format::kHeaderPasswordSize;
using format::kHeaderSortOrderOffset;
constexpr std::size_t kUnknown6AOffset = 0x6A;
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

void ToggleHeaderMask(std::uint8_t* page0) {
  Rc4Apply(format::kHeaderMaskKey, {page0 + kHeaderMaskOffset, kHeaderMaskSize});
}

double JetDateFromUnixSeconds(double seconds) { return 25569.0 + seconds / 86400.0; }

std::vector<std::uint8_t> EncodeHeader(const NewHeader& header) {
  if (header.password.size() > kHeaderPasswordSize / 2)
    throw JetError(ErrorKind::Constraint, "The database password is longer than 20 characters.");
  std::vector<std::uint8_t> page(kPageSize, 0);
  std::memcpy(page.data(), kSignature, sizeof kSignature);
  std::memcpy(page.data() + kHeaderMaskOffset, kAt18, sizeof kAt18);
  Put16(page.data(), kHeaderCodePageOffset, header.codePage);
  // The password is XOR-ed with the creation day number, which is stored
  // even when there is no password.
  const auto day = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(header.creationDate)));
  std::uint8_t mask[4];
  Put32(mask, 0, day);
  for (std::size_t i = 0; i < kHeaderPasswordSize; ++i) {
    std::uint8_t plain = 0;
    if (i / 2 < header.password.size())
      plain = static_cast<std::uint8_t>(header.password[i / 2] >> (i % 2 == 0 ? 0 : 8));
    page[kHeaderPasswordOffset + i] = plain ^ mask[i % 4];
  }
  Put32(page.data(), kUnknown6AOffset, 0x261C);
  Put16(page.data(), kHeaderSortOrderOffset, header.sortOrder);
  std::uint64_t dateBits;
  std::memcpy(&dateBits, &header.creationDate, sizeof dateBits);
  Put64(page.data(), kHeaderCreationDateOffset, dateBits);
  std::memcpy(page.data() + kVersionTextOffset, kVersionText, sizeof kVersionText);
  // The word table of a fresh file.
  Put16(page.data(), kWordTableOffset, 0x0101);
  for (std::size_t at = kWordTableOffset + 2; at < kPageSize; at += 2) Put16(page.data(), at, 0x0100);
  ToggleHeaderMask(page.data());
  return page;
}

}  // namespace vorenta::jet
