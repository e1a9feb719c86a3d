#pragma once
// RC4, as Jet uses it: to mask 128 bytes of the header (fixed key) and, in an
// encoded database, to encrypt each page (key = database key XOR page number).
// Encryption and decryption are the same operation.

#include <cstdint>
#include <span>

namespace vorenta::jet {

// XORs `data` in place with the RC4 keystream of `key` (1..256 bytes).
void Rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace vorenta::jet
