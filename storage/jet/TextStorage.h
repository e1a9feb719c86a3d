#pragma once
// Text as Jet 4 stores it: UTF-16LE, or, in columns flagged for Unicode
// compression, FF FE followed by runs of one-byte characters (high byte 0)
// and two-byte characters, a 0x00 byte switching between the two. Jet uses
// the compressed form only when it is shorter, and cannot use it for a text
// holding a character whose low byte is 0x00 (that byte would read as a
// switch), nor for memo values longer than 1024 characters.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorenta::jet {

// `utf16` as stored; compressed when `compressible` and the rules allow it.
std::vector<std::uint8_t> EncodeStoredText(const std::u16string& utf16, bool compressible);
// Decoding: DecodeJetText16 (TextCodec.h).

}  // namespace vorenta::jet
