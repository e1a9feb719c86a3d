#pragma once
// Page 0 of a Jet 4 file, the database header: decoded for every open,
// encoded for a new file.
//
// Bytes 0x18..0x97 (128 bytes) are stored XOR-ed with an RC4 keystream (key
// C7 DA 39 6B); the pager hands out page 0 unmasked and masks it again when
// it writes it. Layout in clear:
//
//   0x00  4   00 01 00 00
//   0x04  16  "Standard Jet DB\0"
//   0x14  4   version: 0 Jet 3, 1 Jet 4, 2 and up ACE (.accdb)
//   0x3C  2   code page
//   0x3E  4   database key (non-zero: pages 1.. are RC4-encrypted, key = this
//             value XOR the page number)
//   0x42  40  database password: UTF-16LE, NUL-padded, XOR-ed with the
//             password mask (see PasswordMask); no password stores the bare
//             mask
//   0x6E  2   sort order (collation LCID), 0x70 2: sort order version
//   0x72  8   creation date (Jet date double)

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorenta::jet {

struct Header {
  std::uint32_t version = 1;         // 1 = Jet 4
  std::uint16_t codePage = 1252;     // e.g. 1252, 936
  std::uint16_t sortOrder = 0x0409;  // collation LCID: 0x0409 General, 0x0804 Chinese PRC
  std::uint16_t sortOrderVersion = 0;
  std::uint32_t databaseKey = 0;  // non-zero: the file is encoded (RC4 per page)
  double creationDate = 0;        // Jet date double
  std::u16string password;        // the stored database password, empty if none
};

// The 4 bytes (little-endian, repeated) that the stored password is XOR-ed
// with: the creation date's day number, rounded down (floor, so that a date
// before 1899-12-30 with a time of day takes the day before). A date outside
// the 32-bit range (NaN included) gives 0.
std::uint32_t PasswordMask(double creationDate);

// Decodes an unmasked page 0. Requires page0.size() == 4096. Throws JetError
// (CorruptFile) naming `file` when the page is not a Jet 4 header.
Header DecodeHeader(std::span<const std::uint8_t> page0, std::string_view file);

// Jet's password check at open: a file without a database password opens with
// any password; otherwise `password` (UTF-8) must equal the stored one exactly.
// Throws JetError(WrongPassword, "Not a valid password.") on a mismatch.
void CheckPassword(const Header& header, std::string_view password);

// What a new file's header holds.
struct NewHeader {
  std::uint16_t codePage = 936;
  std::uint16_t sortOrder = 0x0409;  // General
  double creationDate = 0;           // Jet date double
  std::u16string password;           // at most 20 characters
};

// Page 0 of a new file, in clear (the pager masks it as it writes). Throws
// JetError(Constraint) for a password longer than 20 characters.
std::vector<std::uint8_t> EncodeHeader(const NewHeader& header);

// Days since 1899-12-30 for a time in seconds since 1970-01-01 UTC.
double JetDateFromUnixSeconds(double seconds);

}  // namespace vorenta::jet
