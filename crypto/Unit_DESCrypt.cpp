#include "crypto/Unit_DESCrypt.h"

#include <cstddef>

namespace vorenta::crypto {
namespace {

// The standard's tables, bit positions counted from 1 (most significant first).
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t kFinalPermutation[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

constexpr std::uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                           26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                           3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t kLeftShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// S-box bit table: plane p, box s, index b1*32 + b6*16 + b2*8 + b3*4 + b4*2 + b5
// holds output bit p+1 (from the most significant) of box s at row b1b6,
// column b2b3b4b5. So the row is simply index / 16 and the column index % 16.
using SBoxBitTable = std::array<std::array<std::array<std::uint8_t, 64>, 8>, 4>;
constexpr SBoxBitTable MakeSBoxBitTable() {
  SBoxBitTable t{};
  for (int p = 0; p < 4; ++p)
    for (int s = 0; s < 8; ++s)
      for (int i = 0; i < 64; ++i)
        t[p][s][i] = static_cast<std::uint8_t>((kSBoxes[s][i / 16][i % 16] >> (3 - p)) & 1);
  return t;
}
constexpr SBoxBitTable kSBoxBits = MakeSBoxBitTable();

// Key schedule table: entry j of line i is the position (1..56) within C0D0
// of the bit that becomes bit j+1 of subkey i+1, folding the cumulative left
// shifts of C and D and PC-2 into one lookup.
using KeyScheduleTable = std::array<std::array<std::uint8_t, 48>, 16>;
constexpr KeyScheduleTable MakeKeyScheduleTable() {
  KeyScheduleTable t{};
  int shift = 0;
  for (int i = 0; i < 16; ++i) {
    shift += kLeftShifts[i];
    for (int j = 0; j < 48; ++j) {
      const int q = kPermutedChoice2[j] - 1;  // 0..55 within C_i D_i
      const int half = q < 28 ? 0 : 28;
      t[i][j] = static_cast<std::uint8_t>(half + (q - half + shift) % 28 + 1);
    }
  }
  return t;
}
constexpr KeyScheduleTable kKeySchedule = MakeKeyScheduleTable();

// Where output bit k+1 of the S-box stage lands in f's output: the inverse of P.
using PermutationPlaces = std::array<std::uint8_t, 32>;
constexpr PermutationPlaces MakePermutationPlaces() {
  PermutationPlaces places{};
  for (int m = 0; m < 32; ++m) places[kPermutation[m] - 1] = static_cast<std::uint8_t>(m);
  return places;
}
constexpr PermutationPlaces kPermutationPlaces = MakePermutationPlaces();

// Unit-wide working state, bits one per byte.
struct DesState {
  std::uint8_t subkeys[16][48];
  std::uint8_t left[32];
  std::uint8_t right[32];
};
thread_local DesState state;

constexpr int BitOf(const std::uint8_t* bytes, int position) {
  const int n = position - 1;
  return (bytes[n / 8] >> (7 - n % 8)) & 1;
}

// One iteration: R' = L xor P(S(E(R) xor K)), L' = R.
void Iterate(const std::uint8_t* subkey) {
  std::uint8_t f[32];
  for (int s = 0; s < 8; ++s) {
    const std::uint8_t* e = kExpansion + 6 * s;
    const std::uint8_t* k = subkey + 6 * s;
    const int b1 = state.right[e[0] - 1] ^ k[0];
    const int b2 = state.right[e[1] - 1] ^ k[1];
    const int b3 = state.right[e[2] - 1] ^ k[2];
    const int b4 = state.right[e[3] - 1] ^ k[3];
    const int b5 = state.right[e[4] - 1] ^ k[4];
    const int b6 = state.right[e[5] - 1] ^ k[5];
    const int index = b1 * 32 + b6 * 16 + b2 * 8 + b3 * 4 + b4 * 2 + b5;
    f[kPermutationPlaces[4 * s + 0]] = kSBoxBits[0][s][index];
    f[kPermutationPlaces[4 * s + 1]] = kSBoxBits[1][s][index];
    f[kPermutationPlaces[4 * s + 2]] = kSBoxBits[2][s][index];
    f[kPermutationPlaces[4 * s + 3]] = kSBoxBits[3][s][index];
  }
  for (int m = 0; m < 32; ++m) {
    const std::uint8_t newRight = state.left[m] ^ f[m];
    state.left[m] = state.right[m];
    state.right[m] = newRight;
  }
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the hexadecimal text two digits a byte (a lone last digit is a byte
// on its own); false on any character that is not a digit, or on empty input.
bool DecodeHex(std::string_view hex, std::string& bytes) {
  if (hex.empty()) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = HexValue(hex[i]);
    if (value < 0) return false;
    if (i + 1 < hex.size()) {
      const int low = HexValue(hex[i + 1]);
      if (low < 0) return false;
      value = value * 16 + low;
    }
    bytes += static_cast<char>(value);
  }
  return true;
}

// Runs every 8-byte block of `input` (the last one filled up with zeros, and
// at least one block) through TransformBlock.
template <typename Sink>
void TransformBlocks(std::string_view input, Sink&& sink) {
  size_t offset = 0;
  do {
    DesBlock block{};
    for (size_t i = 0; i < 8 && offset + i < input.size(); ++i)
      block[i] = static_cast<std::uint8_t>(input[offset + i]);
    sink(TransformBlock(block));
    offset += 8;
  } while (offset < input.size());
}

}  // namespace

DesKey FoldKeyText(std::string_view keyText) {
  DesKey key{};
  for (size_t i = 0; i < keyText.size(); ++i) {
    const size_t p = i + 1;
    key[p % 8] = static_cast<std::uint8_t>(key[p % 8] + static_cast<std::uint8_t>(keyText[i]));
  }
  return key;
}

void BuildSubkeys(const DesKey& key, bool encrypt) {
  std::uint8_t cd[56];
  for (int n = 0; n < 56; ++n)
    cd[n] = static_cast<std::uint8_t>(BitOf(key.data(), kPermutedChoice1[n]));
  for (int i = 0; i < 16; ++i) {
    std::uint8_t* subkey = state.subkeys[encrypt ? i : 15 - i];
    for (int j = 0; j < 48; ++j) subkey[j] = cd[kKeySchedule[i][j] - 1];
  }
}

DesBlock TransformBlock(const DesBlock& block) {
  for (int m = 0; m < 32; ++m) {
    state.left[m] = static_cast<std::uint8_t>(BitOf(block.data(), kInitialPermutation[m]));
    state.right[m] = static_cast<std::uint8_t>(BitOf(block.data(), kInitialPermutation[m + 32]));
  }
  for (const auto& subkey : state.subkeys) Iterate(subkey);
  // The output is the inverse initial permutation of R16 L16.
  DesBlock out{};
  for (int n = 0; n < 64; ++n) {
    const int source = kFinalPermutation[n] - 1;
    const std::uint8_t bit = source < 32 ? state.right[source] : state.left[source - 32];
    out[n / 8] = static_cast<std::uint8_t>(out[n / 8] | (bit << (7 - n % 8)));
  }
  return out;
}

std::string EncryptToHex(std::string_view text, std::string_view keyText) {
  BuildSubkeys(FoldKeyText(keyText), true);
  std::string hex;
  hex.reserve(16 * (text.size() / 8 + 1));
  TransformBlocks(text, [&hex](const DesBlock& cipher) {
    for (const std::uint8_t b : cipher) {
      hex += kHexDigits[b >> 4];
      hex += kHexDigits[b & 0x0F];
    }
  });
  return hex;
}

std::string DecryptFromHex(std::string_view hex, std::string_view keyText) {
  BuildSubkeys(FoldKeyText(keyText), false);
  std::string cipher;
  if (!DecodeHex(hex, cipher)) return {};
  std::string text;
  text.reserve(cipher.size() + 8);
  TransformBlocks(cipher, [&text](const DesBlock& plain) {
    text.append(reinterpret_cast<const char*>(plain.data()), plain.size());
  });
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace vorenta::crypto
