#pragma once
// Little-endian reads from byte spans. Callers check bounds first (these
// helpers assert them only in debug builds): every length read from a file is
// validated against its page before a Get is made.

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>

namespace vorenta::jet {

using ByteSpan = std::span<const std::uint8_t>;

inline std::uint8_t Get8(ByteSpan b, std::size_t at) {
  assert(at < b.size());
  return b[at];
}
inline std::uint16_t Get16(ByteSpan b, std::size_t at) {
  assert(at + 2 <= b.size());
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t Get24(ByteSpan b, std::size_t at) {
  assert(at + 3 <= b.size());
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16);
}
inline std::uint32_t Get32(ByteSpan b, std::size_t at) {
  assert(at + 4 <= b.size());
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint64_t Get64(ByteSpan b, std::size_t at) {
  return static_cast<std::uint64_t>(Get32(b, at)) |
         (static_cast<std::uint64_t>(Get32(b, at + 4)) << 32);
}
inline double GetDouble(ByteSpan b, std::size_t at) { return std::bit_cast<double>(Get64(b, at)); }
inline float GetFloat(ByteSpan b, std::size_t at) { return std::bit_cast<float>(Get32(b, at)); }

// A row pointer: row number in the low byte, page number in the upper three.
inline std::uint32_t PointerPage(std::uint32_t pointer) { return pointer >> 8; }
inline std::uint8_t PointerRow(std::uint32_t pointer) {
  return static_cast<std::uint8_t>(pointer & 0xFF);
}

}  // namespace vorenta::jet
