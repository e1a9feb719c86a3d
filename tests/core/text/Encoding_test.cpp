#include <gtest/gtest.h>

#include <string>

#include "text/Gbk.h"
#include "text/Unicode.h"
#include "text/Windows1252.h"

namespace vorenta::text {
namespace {

TEST(Unicode, RoundTripsAcrossAllPlanes) {
  const std::string samples[] = {"", "abc", "网站帐号", "é€", "\xF0\x9F\x98\x80 emoji"};
  for (const auto& s : samples) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(Unicode, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"a\x80z", u"a\uFFFDz"},                  // stray continuation byte
      {"\xE7\xBD", u"\uFFFD\uFFFD"},            // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

// The six built-in categories as the category file holds them: GBK lines,
// each ended by CR LF.
TEST(Gbk, DefaultCategoryFileIsFiftyEightBytes) {
  const char* categories[] = {"网站帐号", "邮箱帐号", "QQ帐号", "论坛帐号", "游戏帐号", "其它帐号"};
  std::string file;
  for (const char* c : categories) file += Utf8ToGbk(c) + "\r\n";
  EXPECT_EQ(file.size(), 58u);
  EXPECT_EQ(Utf8ToGbk("网站帐号"), "\xCD\xF8\xD5\xBE\xD5\xCA\xBA\xC5");
  EXPECT_EQ(GbkToUtf8("\xCD\xF8\xD5\xBE\xD5\xCA\xBA\xC5"), "网站帐号");
}

TEST(Gbk, EuroSignIsCodePage936Byte80) {
  EXPECT_EQ(Utf8ToGbk("€"), "\x80");
  EXPECT_EQ(GbkToUtf8("\x80"), "€");
}

TEST(Gbk, InvalidBytesBecomeReplacementAndDecodingResumes) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xCD", "\xEF\xBF\xBD"},    // lead byte at the end
      {"\xCD ", "\xEF\xBF\xBD "},  // lead byte, then a byte no pair ends in
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                               // byte that starts nothing
      {"\xCD\xF8\xCD", "网\xEF\xBF\xBD"},  // good character, then a lone lead
  };
  for (const auto& c : cases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
}

TEST(Gbk, CharactersOutsideGbkBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80z"), "a?z");
  EXPECT_EQ(Utf8ToGbk("a\xFFz"), "a?z");
  // The tag characters, which a converter may drop instead of refusing.
  EXPECT_EQ(Utf8ToGbk("a\xF3\xA0\x80\x81z\xF3\xA0\x80\xA0\xF3\xA0\x81\xBF"), "a?z??");
}

// GBK's characters read alike; GB18030's four-byte sequences (characters
// GBK lacks) and broken sequences are what a spreadsheet's file may hold.
TEST(Gb18030, ReadsGbkAndFourByteSequences) {
  struct Case {
    std::string gb18030;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xD5\xC5\xC8\xFD, abc", "张三, abc"},
      {"\x94\x39\xFC\x36", "😀"},
      {"\xA2\xE3", "€"},
      {"\xD6\xD0\x94\x39",
       "中\xEF\xBF\xBD"
       "9"},  // a four-byte sequence cut short
      {"a\xFF", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Gb18030ToUtf8(c.gb18030), c.utf8);
#ifndef _WIN32
  // A four-byte sequence of the BMP follows the code page's table, which
  // Wine lacks (Windows has it as code page 54936).
  EXPECT_EQ(Gb18030ToUtf8("\x81\x30\x84\x36"), "¥");
#endif
}

TEST(Windows1252, MapsEachByteToItsCharacter) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"Jos\xE9 M\xFCller", "José Müller"},  // as ISO-8859-1 has them
      {"\x80 \x93q\x94 \x96", "€ “q” –"},    // the code page's own 80-9F
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8);
}

}  // namespace
}  // namespace vorenta::text
