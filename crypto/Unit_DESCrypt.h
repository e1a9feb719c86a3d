#pragma once
// DES (FIPS 46-3) under a text form of our own: a key text of any length is
// folded into the 8-byte key, a text is cut into zero-padded 8-byte blocks,
// each block is encrypted alone (ECB), and the cipher bytes are written as
// uppercase hexadecimal digits.
//
// Texts here are byte strings as they stand (the program hands in GBK bytes);
// nothing is converted.
//
// The subkeys are unit-wide state, built afresh by each text operation before
// its first block. The operations are therefore not re-entrant within one
// thread; each thread has its own copy of the state.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorenta::crypto {

using DesKey = std::array<std::uint8_t, 8>;
using DesBlock = std::array<std::uint8_t, 8>;

// The hexadecimal cipher text of `text`: 16 digits per block, at least one
// block. Cannot fail.
std::string EncryptToHex(std::string_view text, std::string_view keyText);

// The text back from its hexadecimal cipher text, cut at the first zero byte.
// Never raises: malformed input (empty, a character that is not a hex digit)
// gives the empty text. A wrong key gives other bytes, never an error.
std::string DecryptFromHex(std::string_view hex, std::string_view keyText);

// Byte p (counting from 1) of the key text is added onto key byte p mod 8.
DesKey FoldKeyText(std::string_view keyText);

// Runs the key schedule into the unit's subkeys: K1..K16 in stored order when
// `encrypt` is set, K16..K1 when it is clear.
void BuildSubkeys(const DesKey& key, bool encrypt);

// One pass of the DES block function with the subkeys in the order that
// BuildSubkeys left. Allocates nothing.
DesBlock TransformBlock(const DesBlock& block);

}  // namespace vorenta::crypto
