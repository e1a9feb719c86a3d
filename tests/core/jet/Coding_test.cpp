// Each encode against its decode, with the bytes pinned, so a swapped byte
// order or a lost high byte on either side shows.
#include "storage/jet/Coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorenta::jet {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Coding, PairsPinByteOrder) {
  struct Case {
    const char* name;
    void (*put)(Bytes&);
    std::uint64_t (*get)(const Bytes&);
    Bytes bytes;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"8",
       [](Bytes& b) { Put8(b, 1, 0x1AB); },
       [](const Bytes& b) -> std::uint64_t { return Get8(b, 1); },
       {0, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0},
       0xAB},
      {"16",
       [](Bytes& b) { Put16(b, 1, 0xBEEF); },
       [](const Bytes& b) -> std::uint64_t { return Get16(b, 1); },
       {0, 0xEF, 0xBE, 0, 0, 0, 0, 0, 0, 0},
       0xBEEF},
      {"24",
       [](Bytes& b) { Put24(b, 1, 0xC0FFEE); },
       [](const Bytes& b) -> std::uint64_t { return Get24(b, 1); },
       {0, 0xEE, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0},
       0xC0FFEE},
      {"32",
       [](Bytes& b) { Put32(b, 1, 0x89ABCDEF); },
       [](const Bytes& b) -> std::uint64_t { return Get32(b, 1); },
       {0, 0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0, 0},
       0x89ABCDEF},
      {"64",
       [](Bytes& b) { Put64(b, 1, 0x0123456789ABCDEFull); },
       [](const Bytes& b) -> std::uint64_t { return Get64(b, 1); },
       {0, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0},
       0x0123456789ABCDEFull},
      {"24BE",
       [](Bytes& b) { Put24BE(b, 1, 0xC0FFEE); },
       [](const Bytes& b) -> std::uint64_t { return Get24BE(b, 1); },
       {0, 0xC0, 0xFF, 0xEE, 0, 0, 0, 0, 0, 0},
       0xC0FFEE},
      {"32BE",
       [](Bytes& b) { Put32BE(b, 1, 0x89ABCDEF); },
       [](const Bytes& b) -> std::uint64_t { return Get32BE(b, 1); },
       {0, 0x89, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0, 0},
       0x89ABCDEF},
  };
  for (const Case& c : cases) {
    Bytes b(10, 0);
    c.put(b);
    EXPECT_EQ(b, c.bytes) << c.name;
    EXPECT_EQ(c.get(c.bytes), c.value) << c.name;
  }
}

TEST(Coding, PointerFormsMatchSpanForms) {
  Bytes b(10, 0);
  Put16(b.data(), 0, 0xBEEF);
  Put24(b.data(), 2, 0xC0FFEE);
  Put32(b.data(), 5, 0x89ABCDEF);
  EXPECT_EQ(b, (Bytes{0xEF, 0xBE, 0xEE, 0xFF, 0xC0, 0xEF, 0xCD, 0xAB, 0x89, 0}));
  EXPECT_EQ(Get16(b.data(), 0), Get16(b, 0));
  EXPECT_EQ(Get32(b.data(), 5), 0x89ABCDEFu);
  Put64(b.data(), 1, 0x0123456789ABCDEFull);
  EXPECT_EQ(Get64(b.data(), 1), 0x0123456789ABCDEFull);
  EXPECT_EQ(Get64(b, 1), 0x0123456789ABCDEFull);
}

TEST(Coding, AppendsBuildFrontToBack) {
  Bytes b;
  Append8(b, 0x1AB);
  Append16(b, 0xBEEF);
  Append32(b, 0x89ABCDEF);
  Append32BE(b, 0x89ABCDEF);
  EXPECT_EQ(b, (Bytes{0xAB, 0xEF, 0xBE, 0xEF, 0xCD, 0xAB, 0x89, 0x89, 0xAB, 0xCD, 0xEF}));
}

// The portable byte swap, at compile time and at run time alike.
static_assert(ByteSwap(std::uint16_t{0x1234}) == 0x3412);
static_assert(ByteSwap(std::uint32_t{0x12345678}) == 0x78563412u);
static_assert(ByteSwap(std::uint64_t{0x0102030405060708}) == 0x0807060504030201u);

TEST(Coding, ByteSwapReversesEveryByte) {
  volatile std::uint64_t word = 0x80FF0001A5C3337Eu;  // not folded at compile time
  EXPECT_EQ(ByteSwap(static_cast<std::uint64_t>(word)), 0x7E33C3A50100FF80u);
  EXPECT_EQ(ByteSwap(static_cast<std::uint32_t>(word)), 0x7E33C3A5u);
  EXPECT_EQ(ByteSwap(ByteSwap(static_cast<std::uint64_t>(word))), word);
}

}  // namespace
}  // namespace vorenta::jet
