#pragma once
// Page 0 of a new Jet 4 file, as the engine stores it: the fixed signature,
// the version, code page, sort order and creation date, and the database
// password XOR-ed with the creation day number; then the 128 bytes at 0x18
// masked with Jet's fixed RC4 keystream (see Header.h for the layout).

#include <cstdint>
#include <string>
#include <vector>

namespace vorenta::jet {

struct NewHeader {
  std::uint16_t codePage = 936;
  std::uint16_t sortOrder = 0x0409;  // General
  double creationDate = 0;           // Jet date double
  std::u16string password;           // at most 20 characters
};

// The stored (masked) page 0. Throws JetError(Constraint) for a password
// longer than 20 characters.
std::vector<std::uint8_t> EncodeHeader(const NewHeader& header);

// XORs the masked region of page 0 with Jet's RC4 keystream (its own inverse).
void ToggleHeaderMask(std::uint8_t* page0);

// Days since 1899-12-30 for a time in seconds since 1970-01-01 UTC.
double JetDateFromUnixSeconds(double seconds);

}  // namespace vorenta::jet
