#pragma once
// Little-endian and big-endian integers in byte buffers. Jet stores numbers
// little-endian; index keys and the page pointers inside index entries are
// big-endian. Callers check bounds before calling these.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorenta::jet {

inline uint8_t U8(const void* p, size_t at) { return static_cast<const uint8_t*>(p)[at]; }

inline uint16_t GetU16(const void* p, size_t at) {
  return static_cast<uint16_t>(U8(p, at) | (U8(p, at + 1) << 8));
}
inline uint32_t GetU24(const void* p, size_t at) {
  return U8(p, at) | (U8(p, at + 1) << 8) | (static_cast<uint32_t>(U8(p, at + 2)) << 16);
}
inline uint32_t GetU32(const void* p, size_t at) {
  return GetU16(p, at) | (static_cast<uint32_t>(GetU16(p, at + 2)) << 16);
}
inline uint64_t GetU64(const void* p, size_t at) {
  return GetU32(p, at) | (static_cast<uint64_t>(GetU32(p, at + 4)) << 32);
}
inline uint32_t GetU24BE(const void* p, size_t at) {
  return (static_cast<uint32_t>(U8(p, at)) << 16) | (U8(p, at + 1) << 8) | U8(p, at + 2);
}
inline uint32_t GetU32BE(const void* p, size_t at) {
  return (static_cast<uint32_t>(U8(p, at)) << 24) | GetU24BE(p, at + 1);
}

inline void PutU8(void* p, size_t at, uint32_t v) { static_cast<uint8_t*>(p)[at] = static_cast<uint8_t>(v); }
inline void PutU16(void* p, size_t at, uint32_t v) {
  PutU8(p, at, v & 0xFF);
  PutU8(p, at + 1, (v >> 8) & 0xFF);
}
inline void PutU24(void* p, size_t at, uint32_t v) {
  PutU16(p, at, v & 0xFFFF);
  PutU8(p, at + 2, (v >> 16) & 0xFF);
}
inline void PutU32(void* p, size_t at, uint32_t v) {
  PutU16(p, at, v & 0xFFFF);
  PutU16(p, at + 2, v >> 16);
}
inline void PutU64(void* p, size_t at, uint64_t v) {
  PutU32(p, at, static_cast<uint32_t>(v));
  PutU32(p, at + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutU24BE(void* p, size_t at, uint32_t v) {
  PutU8(p, at, (v >> 16) & 0xFF);
  PutU8(p, at + 1, (v >> 8) & 0xFF);
  PutU8(p, at + 2, v & 0xFF);
}
inline void PutU32BE(void* p, size_t at, uint32_t v) {
  PutU8(p, at, v >> 24);
  PutU24BE(p, at + 1, v & 0xFFFFFF);
}

// Appending forms, for building records front to back.
inline void AppendU8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v & 0xFF)); }
inline void AppendU16(std::vector<uint8_t>& b, uint32_t v) { AppendU8(b, v); AppendU8(b, v >> 8); }
inline void AppendU32(std::vector<uint8_t>& b, uint32_t v) { AppendU16(b, v & 0xFFFF); AppendU16(b, v >> 16); }
inline void AppendU32BE(std::vector<uint8_t>& b, uint32_t v) {
  AppendU8(b, v >> 24); AppendU8(b, v >> 16); AppendU8(b, v >> 8); AppendU8(b, v);
}

}  // namespace vorenta::jet
