#include "crypto/Sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace vorenta::crypto {
namespace {

std::string Hex(const std::array<std::uint8_t, 20>& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : d) out += {kHex[b >> 4], kHex[b & 0xF]};
  return out;
}

TEST(Sha1, KnownDigests) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
      // Each side of the lengths where the padding takes a block of its own.
      {std::string(55, 'q'), "7b271259bf2d2d3311f75d398745f5309ff76e09"},
      {std::string(56, 'q'), "cc30d5bc02bd26f3da6c5801880078dad9a63032"},
      {std::string(63, 'q'), "0807f7f930492f9e95070290aeac189e3721bf07"},
      {std::string(64, 'q'), "ce2798652a5cbba06c6f736ddeca9724e479e5b7"},
      {std::string(119, 'q'), "c69516277e59324c6533caed0d3f7974cbc86061"},
      {std::string(120, 'q'), "b265d110f022092352c9471f056c857b31ad79d8"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Sha1(c.input)), c.digest) << c.input.size();
}

TEST(Sha1, ANameInPartsIsTheNameAsOne) {
  // Splits on each side of the block boundaries, the namespace taking 16.
  const std::array<std::uint8_t, 16> space = {1, 2, 3};
  const std::string name(150, 'n');
  for (std::size_t split = 0; split <= name.size(); ++split) {
    std::string uuid(kUuidTextSize, '?');
    WriteNameBasedUuid(
        space, {std::string_view(name).substr(0, split), "", std::string_view(name).substr(split)},
        uuid.data());
    EXPECT_EQ(uuid, NameBasedUuid(space, name)) << split;
  }
}

TEST(Sha1, NameBasedUuidIsVersionFive) {
  // RFC 4122's DNS namespace; Python's uuid.uuid5(NAMESPACE_DNS, "python.org").
  const std::array<std::uint8_t, 16> dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                            0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(NameBasedUuid(dns, "python.org"), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

}  // namespace
}  // namespace vorenta::crypto
