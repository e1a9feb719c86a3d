#include "crypto/Sha1.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorenta::crypto {
namespace {

constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

struct State {
  std::uint32_t a, b, c, d, e;
};

// Round t of the 80, its function and constant chosen when it is compiled.
// The message schedule is kept as its last 16 words.
template <int t>
void Round(State& s, std::uint32_t (&w)[16]) {
  if constexpr (t >= 16)
    w[t & 15] = RotateLeft(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
  std::uint32_t f, k;
  if constexpr (t < 20) {
    f = (s.b & s.c) | (~s.b & s.d), k = 0x5A827999;
  } else if constexpr (t < 40) {
    f = s.b ^ s.c ^ s.d, k = 0x6ED9EBA1;
  } else if constexpr (t < 60) {
    f = (s.b & s.c) | (s.b & s.d) | (s.c & s.d), k = 0x8F1BBCDC;
  } else {
    f = s.b ^ s.c ^ s.d, k = 0xCA62C1D6;
  }
  const std::uint32_t next = RotateLeft(s.a, 5) + f + s.e + k + w[t & 15];
  s = {next, s.a, RotateLeft(s.b, 30), s.c, s.d};
}

template <int... t>
void Rounds(State& s, std::uint32_t (&w)[16], std::integer_sequence<int, t...>) {
  (Round<t>(s, w), ...);
}

// The 80 rounds over one 64-byte block, written out in full by the compiler:
// a name is one block, and a card's UID is one name.
void Compress(std::array<std::uint32_t, 5>& h, const std::uint8_t* block) {
  std::uint32_t w[16];
  for (int t = 0; t < 16; ++t)
    w[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
           std::uint32_t{block[4 * t + 2]} << 8 | std::uint32_t{block[4 * t + 3]};
  State s = {h[0], h[1], h[2], h[3], h[4]};
  Rounds(s, w, std::make_integer_sequence<int, 80>());
  h[0] += s.a, h[1] += s.b, h[2] += s.c, h[3] += s.d, h[4] += s.e;
}

// The digest of the bytes given to Add, in as many pieces as they come.
class Hasher {
 public:
  void Add(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    length_ += size;
    if (filled_ > 0) {
      const std::size_t taken = std::min(size, sizeof block_ - filled_);
      std::memcpy(block_ + filled_, data, taken);
      filled_ += taken, data += taken, size -= taken;
      if (filled_ < sizeof block_) return;
      Compress(h_, block_);
      filled_ = 0;
    }
    for (; size >= sizeof block_; data += sizeof block_, size -= sizeof block_) Compress(h_, data);
    std::memcpy(block_, data, size);
    filled_ = size;
  }

  // The rest, a 1 bit, zeros, and the length in bits: one block or two.
  std::array<std::uint8_t, 20> Finish() {
    const std::uint64_t bits = length_ * 8;
    block_[filled_++] = 0x80;
    if (filled_ > 56) {
      std::memset(block_ + filled_, 0, sizeof block_ - filled_);
      Compress(h_, block_);
      filled_ = 0;
    }
    std::memset(block_ + filled_, 0, 56 - filled_);
    for (int i = 0; i < 8; ++i)
      block_[63 - i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
    Compress(h_, block_);
    std::array<std::uint8_t, 20> digest;
    for (int i = 0; i < 20; ++i)
      digest[i] = static_cast<std::uint8_t>(h_[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
  }

 private:
  std::array<std::uint32_t, 5> h_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::uint8_t block_[64];
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::array<std::uint8_t, 20> Sha1(std::string_view bytes) {
  Hasher hasher;
  hasher.Add(bytes);
  return hasher.Finish();
}

void WriteNameBasedUuid(const std::array<std::uint8_t, 16>& space,
                        std::initializer_list<std::string_view> name, char* out) {
  Hasher hasher;
  hasher.Add({reinterpret_cast<const char*>(space.data()), space.size()});
  for (const std::string_view part : name) hasher.Add(part);
  std::array<std::uint8_t, 20> d = hasher.Finish();
  d[6] = static_cast<std::uint8_t>((d[6] & 0x0F) | 0x50);  // version 5
  d[8] = static_cast<std::uint8_t>((d[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = kHex[d[i] >> 4];
    *out++ = kHex[d[i] & 0x0F];
  }
}

std::string NameBasedUuid(const std::array<std::uint8_t, 16>& space, std::string_view name) {
  std::string out(kUuidTextSize, '\0');
  WriteNameBasedUuid(space, {name}, out.data());
  return out;
}

}  // namespace vorenta::crypto
