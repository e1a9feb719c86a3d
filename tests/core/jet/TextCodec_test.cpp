// Stored text straight to UTF-8 with some ASCII characters in forms of their
// own, in one pass, against a plain reading of the format: the units one by
// one, then to UTF-8, then each ASCII byte in its form. Texts of every shape
// the format allows and of every length around a word, so that a mark a word
// check misses, a mode switch inside a word, a tail read as an overlapping
// word or a high surrogate left at a run's end shows.
#include "storage/jet/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A form that shows in a comparison: "<hex>".
char* WriteMarked(char* p, unsigned char c) { return p + std::snprintf(p, 5, "<%02x>", c); }
constexpr AsciiEscapes kMarked = {
    .below = 0x20, .first = '"', .second = '\\', .longest = 4, .write = WriteMarked};
// One character alone, the same twice.
constexpr AsciiEscapes kQuoteOnly = {
    .below = 0, .first = '\'', .second = '\'', .longest = 4, .write = WriteMarked};

// The code units of `bytes`, read one at a time as the format says.
std::u16string UnitsOf(const Bytes& bytes) {
  std::u16string units;
  if (bytes.size() <= 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    return units;
  }
  bool oneByte = true;
  for (std::size_t i = 2; i < bytes.size();) {
    if (bytes[i] == 0) {
      oneByte = !oneByte, ++i;
    } else if (oneByte) {
      units += static_cast<char16_t>(bytes[i++]);
    } else if (i + 1 < bytes.size()) {
      units += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8), i += 2;
    } else {
      break;  // a lone trailing byte
    }
  }
  return units;
}

std::string Expected(const Bytes& bytes, const AsciiEscapes* escapes) {
  const std::string utf8 = text::Utf16ToUtf8(UnitsOf(bytes));
  if (!escapes) return utf8;
  std::string out;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < escapes->below || c == escapes->first || c == escapes->second) {
      char form[8];
      out.append(form, escapes->write(form, c));
    } else {
      out += ch;
    }
  }
  return out;
}

// The conversion into exactly the room its bound gives (a write past it is
// the sanitizer's to report).
std::string Written(const Bytes& bytes, const AsciiEscapes* escapes) {
  const std::size_t room =
      escapes ? StoredTextUtf8Bound(bytes, *escapes) : StoredTextUtf8Bound(bytes);
  const auto buffer = std::make_unique<char[]>(room);
  char* end = escapes ? WriteStoredTextUtf8(bytes, buffer.get(), *escapes)
                      : WriteStoredTextUtf8(bytes, buffer.get());
  return std::string(buffer.get(), end);
}

TEST(StoredTextEscapes, SomeShapesPinned) {
  const std::pair<Bytes, const char*> cases[] = {
      {{0xFF, 0xFE, 'a', '"', 'b'}, "a<22>b"},
      {{0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', '\n', 0xE9, '\\'}, "abcdefg<0a>\u00E9<5c>"},
      {{'x', 0, '\t', 0, 0x2D, 0x4E, '"', 0}, "x<09>中<22>"},
      {{'a', 0, 'b', 0, 'c', 0, '\r', 0, 'd', 0, 'e', 0}, "abc<0d>de"},
      {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, '\x01'}, "\uFFFD<01>"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(Written(bytes, &kMarked), want) << want;
}

TEST(StoredTextEscapes, EveryShapeAgainstAPlainReading) {
  // Bytes that matter: the mode switch, ASCII, the escaped ones, Latin-1,
  // the bytes of surrogates and of a CJK character.
  const std::uint8_t alphabet[] = {0x00, 'a',  'Z',  '0',  '"',  '\\', '\'', '\n', 0x01, 0x1F,
                                   0x7F, 0x80, 0xE9, 0xFF, 0x3D, 0xD8, 0xDC, 0xDE, 0x4E};
  std::mt19937 random(25);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<std::size_t> length(0, 41);
  for (int n = 0; n < 20000; ++n) {
    Bytes bytes;
    if (n % 2 == 0) bytes = {0xFF, 0xFE};
    // Mostly plain letters, as real texts are, so that words are met whole.
    const std::size_t size = length(random);
    for (std::size_t i = 0; i < size; ++i)
      bytes.push_back(random() % 4 == 0 ? alphabet[pick(random)] : 'a');
    for (const AsciiEscapes* escapes :
         {static_cast<const AsciiEscapes*>(nullptr), &kMarked, &kQuoteOnly})
      ASSERT_EQ(Written(bytes, escapes), Expected(bytes, escapes))
          << "case " << n << (escapes ? " escaped" : " plain");
  }
}

}  // namespace
}  // namespace vorenta::jet
