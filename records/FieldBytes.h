#pragma once
// What the writers of the file formats do to every field, the export's inner
// loop: test it for the few bytes that need quoting or escaping, which nearly
// every field lacks, eight bytes at a time (each byte of the set compared
// with all eight at once: a word whose byte equals it has a zero byte
// there), and copy it.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorenta::records {

namespace byte_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighs = 0x8080808080808080;

// Nonzero exactly when a byte of `word` is zero.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) { return (word - kOnes) & ~word & kHighs; }

// Nonzero exactly when a byte of `word` is below `bound` (at most 0x80).
constexpr std::uint64_t BytesBelow(std::uint64_t word, unsigned char bound) {
  return (word - kOnes * bound) & ~word & kHighs;
}

constexpr std::uint64_t BytesEqual(std::uint64_t word, char byte) {
  return ZeroBytes(word ^ (kOnes * static_cast<unsigned char>(byte)));
}

}  // namespace byte_scan

// Whether `s` holds any of the bytes kBytes (none of them zero, all ASCII).
// Those below kRare (control characters, the space and the punctuation
// before it) are rare in text: they are looked for only in a word that holds
// a byte below kRare at all, which one test tells.
template <unsigned char kRare, char... kBytes>
bool HoldsAnyOf(std::string_view s) {
  using namespace byte_scan;
  const auto any = [](std::uint64_t word) {
    if (((static_cast<unsigned char>(kBytes) >= kRare ? BytesEqual(word, kBytes) : 0) | ...))
      return true;
    return BytesBelow(word, kRare) != 0 &&
           ((static_cast<unsigned char>(kBytes) < kRare ? BytesEqual(word, kBytes) : 0) | ...) != 0;
  };
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t word = 0;
  if (n >= 8) {
    // Whole words, and the last eight bytes again for what is left.
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, 8);
      if (any(word)) return true;
    }
    std::memcpy(&word, p + n - 8, 8);
    return any(word);
  }
  // A short text, nearly every field, in one word: four bytes from each end
  // (overlapping), or each of three; the bytes left zero match no byte of the set.
  if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    word = first | std::uint64_t{last} << 32;
  } else if (n > 0) {
    word = static_cast<unsigned char>(p[0]) |
           std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
           std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
  }
  return any(word);
}

// `s` at `p`; the end of it.
inline char* PutBytes(char* p, std::string_view s) {
  // Nearly every field and every piece of a card is a few octets long:
  // copied in two words (overlapping) rather than by a call.
  const std::size_t n = s.size();
  if (n >= 8 && n <= 16) {
    std::memcpy(p, s.data(), 8);
    std::memcpy(p + n - 8, s.data() + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(p, s.data(), 4);
    std::memcpy(p + n - 4, s.data() + n - 4, 4);
  } else if (n > 16) {
    std::memcpy(p, s.data(), n);
  } else {
    for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
  }
  return p + n;
}

}  // namespace vorenta::records
