#include "crypto/Unit_DESCrypt.h"

#include <gtest/gtest.h>

#include <string>

namespace vorenta::crypto {
namespace {

DesBlock FromHex(const std::string& hex) {
  DesBlock b{};
  for (size_t i = 0; i < 8; ++i)
    b[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return b;
}

std::string ToHex(const DesBlock& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (auto v : b) s += {digits[v >> 4], digits[v & 15]};
  return s;
}

struct BlockVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published known-answer values: the classic worked example, the "Now is the
// time for all " ECB sample, and entries of the variable-plaintext,
// variable-key, permutation and S-box tests.
constexpr BlockVector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
};

TEST(DesBlock, ReproducesPublishedVectorsBothWays) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.key + std::string(" ") + v.plain);
    const DesKey key = FromHex(v.key);
    BuildSubkeys(key, true);
    EXPECT_EQ(ToHex(TransformBlock(FromHex(v.plain))), v.cipher);
    BuildSubkeys(key, false);
    EXPECT_EQ(ToHex(TransformBlock(FromHex(v.cipher))), v.plain);
  }
}

TEST(DesBlock, ParityBitsOfTheKeyHaveNoEffect) {
  DesKey key = FromHex("133457799BBCDFF1");
  BuildSubkeys(key, true);
  const DesBlock expected = TransformBlock(FromHex("0123456789ABCDEF"));
  for (auto& b : key) b ^= 1;
  BuildSubkeys(key, true);
  EXPECT_EQ(TransformBlock(FromHex("0123456789ABCDEF")), expected);
}

TEST(FoldKeyText, AddsEachByteOntoPositionModEight) {
  EXPECT_EQ(FoldKeyText(""), (DesKey{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FoldKeyText("kex"), (DesKey{0, 'k', 'e', 'x', 0, 0, 0, 0}));
  EXPECT_EQ(FoldKeyText("abcdefgh"), (DesKey{'h', 'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
  // The ninth byte lands on key byte 1 again, wrapping modulo 256.
  EXPECT_EQ(FoldKeyText("\xF0"
                        "bcdefgh\x20"),
            (DesKey{'h', 0x10, 'b', 'c', 'd', 'e', 'f', 'g'}));
}

TEST(EncryptToHex, BlockCountAndDigits) {
  struct Case {
    std::string text;
    size_t digits;
  };
  const Case cases[] = {{"", 16},
                        {"a", 16},
                        {"12345678", 16},
                        {"123456789", 32},
                        {std::string(16, 'x'), 32},
                        {std::string(17, 'x'), 48}};
  for (const auto& c : cases) {
    const std::string hex = EncryptToHex(c.text, "kex");
    EXPECT_EQ(hex.size(), c.digits) << c.text;
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  }
}

TEST(EncryptToHex, EmptyTextIsOneZeroBlockUnderTheFoldedKey) {
  BuildSubkeys(FoldKeyText("kex"), true);
  EXPECT_EQ(EncryptToHex("", "kex"), ToHex(TransformBlock(DesBlock{})));
  EXPECT_EQ(DecryptFromHex(EncryptToHex("", "kex"), "kex"), "");
}

TEST(EncryptToHex, EqualBlocksGiveEqualGroupsAndPaddingIsZeros) {
  const std::string hex = EncryptToHex("abcdefghabcdefgh", "key");
  EXPECT_EQ(hex.substr(0, 16), hex.substr(16, 16));
  // "abc" is padded with zeros to one block: the same as encrypting it padded.
  EXPECT_EQ(EncryptToHex("abc", "key"), EncryptToHex(std::string("abc\0\0\0\0\0", 8), "key"));
}

TEST(DecryptFromHex, RoundTripsTextsOfEveryByteValue) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& text : {std::string("p"), std::string("网站帐号"), all}) {
    EXPECT_EQ(DecryptFromHex(EncryptToHex(text, "kex"), "kex"), text);
  }
}

TEST(DecryptFromHex, AcceptsEitherCase) {
  std::string hex = EncryptToHex("secret", "kex");
  for (auto& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(DecryptFromHex(hex, "kex"), "secret");
}

TEST(DecryptFromHex, MalformedInputGivesEmptyText) {
  const std::string good = EncryptToHex("secret", "kex");
  const std::string cases[] = {"",         " " + good,  good + " ",
                               "+" + good, "0x" + good, good.substr(0, 4) + "G" + good.substr(5),
                               "--"};
  for (const auto& hex : cases) EXPECT_EQ(DecryptFromHex(hex, "kex"), "") << hex;
}

TEST(DecryptFromHex, OddLengthReadsLastDigitAsOneByte) {
  // "ABC" is the bytes AB 0C, filled up to one block with zeros.
  BuildSubkeys(FoldKeyText("k"), false);
  DesBlock block{0xAB, 0x0C, 0, 0, 0, 0, 0, 0};
  std::string expected;
  for (auto b : TransformBlock(block)) expected += static_cast<char>(b);
  expected = expected.substr(0, expected.find('\0'));
  EXPECT_EQ(DecryptFromHex("ABC", "k"), expected);
}

TEST(DecryptFromHex, CutsAtFirstZeroByte) {
  const std::string text("ab\0cd", 5);
  EXPECT_EQ(DecryptFromHex(EncryptToHex(text, "kex"), "kex"), "ab");
}

TEST(KeyText, FoldingEquivalentKeysEncryptIdentically) {
  const std::string text = "password";
  // Swapping the first and the ninth character leaves the fold unchanged.
  EXPECT_EQ(EncryptToHex(text, "abcdefghi"), EncryptToHex(text, "ibcdefgha"));
  // Keys that differ only in the parity bit of some byte: 'b' (0x62) vs 'c' (0x63).
  EXPECT_EQ(EncryptToHex(text, "xb"), EncryptToHex(text, "xc"));
  EXPECT_NE(EncryptToHex(text, "kex"), EncryptToHex(text, "kez"));
}

TEST(KeyText, WrongKeyNeverRaises) {
  const std::string hex = EncryptToHex("password", "kex");
  std::string result;
  EXPECT_NO_THROW(result = DecryptFromHex(hex, "other"));
  EXPECT_NE(result, "password");
}

}  // namespace
}  // namespace vorenta::crypto
