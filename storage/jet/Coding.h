#pragma once
// Integers in byte buffers, each decode next to its encode. Jet stores numbers
// little-endian; index keys and the page pointers inside index entries are
// big-endian.
//
// Two forms of each: over a span, which asserts its bounds in debug builds,
// and over a raw pointer, for the pager's pages and rows held by pointer,
// which cannot. Either way the caller checks bounds first: every length read
// from a file is validated against its page before a Get is made. The pointer
// forms forward to the span forms, so the byte order lives in one place.

#include <bit>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorenta::jet {

using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

// The bytes of `v` in the other order: std::byteswap where the library has
// it, else shifts, which compilers make one instruction of.
template <std::unsigned_integral T>
constexpr T ByteSwap(T v) {
#if defined(__cpp_lib_byteswap)
  return std::byteswap(v);
#else
  T swapped = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i, v = static_cast<T>(v >> 8))
    swapped = static_cast<T>((swapped << 8) | (v & 0xFF));
  return swapped;
#endif
}

// Little-endian.

inline std::uint8_t Get8(ByteSpan b, std::size_t at) {
  assert(at < b.size());
  return b[at];
}
inline void Put8(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  assert(at < b.size());
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
}

inline std::uint16_t Get16(ByteSpan b, std::size_t at) {
  assert(at + 2 <= b.size());
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline void Put16(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  assert(at + 2 <= b.size());
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

inline std::uint32_t Get24(ByteSpan b, std::size_t at) {
  assert(at + 3 <= b.size());
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16);
}
inline void Put24(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  assert(at + 3 <= b.size());
  Put16(b, at, v & 0xFFFF);
  b[at + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
}

inline std::uint32_t Get32(ByteSpan b, std::size_t at) {
  assert(at + 4 <= b.size());
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline void Put32(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  assert(at + 4 <= b.size());
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

inline std::uint64_t Get64(ByteSpan b, std::size_t at) {
  return static_cast<std::uint64_t>(Get32(b, at)) |
         (static_cast<std::uint64_t>(Get32(b, at + 4)) << 32);
}
inline void Put64(MutableByteSpan b, std::size_t at, std::uint64_t v) {
  Put32(b, at, static_cast<std::uint32_t>(v));
  Put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

inline double GetDouble(ByteSpan b, std::size_t at) { return std::bit_cast<double>(Get64(b, at)); }
inline float GetFloat(ByteSpan b, std::size_t at) { return std::bit_cast<float>(Get32(b, at)); }

// Big-endian.

inline std::uint32_t Get24BE(ByteSpan b, std::size_t at) {
  assert(at + 3 <= b.size());
  return (static_cast<std::uint32_t>(b[at]) << 16) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         b[at + 2];
}
inline void Put24BE(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  assert(at + 3 <= b.size());
  b[at] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  b[at + 2] = static_cast<std::uint8_t>(v & 0xFF);
}

inline std::uint32_t Get32BE(ByteSpan b, std::size_t at) {
  assert(at + 4 <= b.size());
  return (static_cast<std::uint32_t>(b[at]) << 24) | Get24BE(b, at + 1);
}
inline void Put32BE(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  assert(at + 4 <= b.size());
  b[at] = static_cast<std::uint8_t>(v >> 24);
  Put24BE(b, at + 1, v & 0xFFFFFF);
}

// Raw-pointer forms, for the pager's pages and rows held by pointer; they
// check nothing beyond what the caller has.

inline std::uint16_t Get16(const std::uint8_t* p, std::size_t at) {
  return Get16(ByteSpan(p + at, 2), 0);
}
inline void Put16(std::uint8_t* p, std::size_t at, std::uint32_t v) {
  Put16(MutableByteSpan(p + at, 2), 0, v);
}
inline void Put24(std::uint8_t* p, std::size_t at, std::uint32_t v) {
  Put24(MutableByteSpan(p + at, 3), 0, v);
}
inline std::uint32_t Get32(const std::uint8_t* p, std::size_t at) {
  return Get32(ByteSpan(p + at, 4), 0);
}
inline void Put32(std::uint8_t* p, std::size_t at, std::uint32_t v) {
  Put32(MutableByteSpan(p + at, 4), 0, v);
}
inline std::uint64_t Get64(const std::uint8_t* p, std::size_t at) {
  return Get64(ByteSpan(p + at, 8), 0);
}
inline void Put64(std::uint8_t* p, std::size_t at, std::uint64_t v) {
  Put64(MutableByteSpan(p + at, 8), 0, v);
}

// Appending forms, for building records front to back.

inline void Append8(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
inline void Append16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.resize(b.size() + 2);
  Put16(b, b.size() - 2, v);
}
inline void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}
inline void Append32BE(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  Put32BE(b, b.size() - 4, v);
}

// A row pointer: row number in the low byte, page number in the upper three.
inline std::uint32_t PointerPage(std::uint32_t pointer) { return pointer >> 8; }
inline std::uint8_t PointerRow(std::uint32_t pointer) {
  return static_cast<std::uint8_t>(pointer & 0xFF);
}

}  // namespace vorenta::jet
