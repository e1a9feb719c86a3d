#include "storage/sql/LikePattern.h"

#include <gtest/gtest.h>

#include <string>

namespace vorenta::sql {
namespace {

struct LikeCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// The program searches with '%' + keyword + '%' and leaves the keyword's
// wildcards in force, so these are the patterns users really produce.
constexpr LikeCase kCases[] = {
    // % and _
    {"%", "", true},
    {"%", "anything", true},
    {"%_%", "", false},  // a lone underscore: at least one character
    {"%_%", "x", true},
    {"%_%", "张", true},  // one Chinese character is one character
    {"_", "ab", false},
    {"a_c", "abc", true},
    {"a_c", "ac", false},
    {"%abc%", "xxabcxx", true},
    {"%abc%", "xxabxcx", false},
    {"%a%b%c%", "aXbYc", true},
    {"%aab", "aaab", true},  // needs backtracking to the last %
    {"abc", "abcd", false},
    {"%%%", "x", true},
    // letter case
    {"%ABC%", "xabcx", true},
    {"%abc%", "XABCX", true},
    {"%straße%", "STRAßE", true},
    {"%ÉCOLE%", "école", true},
    {"%école%", "ecole", false},  // accents count
    {"%ДОМ%", "дом", true},
    {"%ΣΟΦΊΑ%", "σοφία", true},
    {"%ＡＢ%", "ａｂ", true},  // full-width letters fold among themselves
    {"%ＡＢ%", "ab", false},
    // Chinese text and the default categories' shared ending
    {"%帐号%", "QQ帐号", true},
    {"%帐号%", "网站帐号", true},
    {"%帐号%", "帐户", false},
    {"%备注里的词%", "前面\r\n备注里的词\r\n后面", true},
    // sets
    {"[abc]", "b", true},
    {"[abc]", "d", false},
    {"[a-c]x", "Bx", true},
    {"[!a-c]x", "dx", true},
    {"[!a-c]x", "ax", false},
    {"[-a]", "-", true},   // '-' first is a literal
    {"[a-]", "-", true},   // and last
    {"[%_[]", "%", true},  // wildcards and '[' are literals inside a set
    {"[%_[]", "[", true},
    {"[%_[]", "x", false},
    {"[z-a]", "m", false},  // a backwards range matches nothing
    {"a[]b", "ab", true},   // "[]" is dropped
    {"[!]", "q", true},
    // what a user's keyword can hold
    {"%50%%", "打五折50%", true},  // a % in the keyword is a wildcard
    {"%50%%", "50", true},
    {"%it's%", "it's fine", true},
    {"%\"q\"%", "say \"q\"", true},
    {"%a[b%", "xa[bx", true},  // an unclosed '[' is a literal
    {"%a[b%", "xabx", false},
    {"%[1]%", "x1x", true},  // a closed set is a set
    {"%[1]%", "x[1]x", true},
    {"%]%", "a]b", true},   // ']' alone is a literal
    {"a*c", "abc", false},  // the other mode's wildcards are plain characters here
    {"a*c", "a*c", true},
    {"a?c", "abc", false},
};

TEST(LikePattern, CasesOfTheJetProvider) {
  for (const LikeCase& c : kCases) {
    EXPECT_EQ(LikePattern(c.pattern).Matches(c.text), c.matches)
        << "pattern [" << c.pattern << "] text [" << c.text << "]";
  }
}

TEST(LikePattern, LongTextWithManyRunsStaysFast) {
  // An exponential matcher would not finish this.
  const std::string text(20000, 'a');
  EXPECT_FALSE(LikePattern("%a%a%a%a%a%a%a%a%b").Matches(text));
  EXPECT_TRUE(LikePattern("%a%a%a%a%a%a%a%a%").Matches(text));
}

}  // namespace
}  // namespace vorenta::sql
