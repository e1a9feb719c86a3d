#pragma once
// LIKE patterns with the meaning the Jet provider gives them in ANSI-92 mode:
//   %        any run of characters, the empty run included
//   _        exactly one character
//   [abc]    one of the listed characters; [a-z] a range; [!abc] none of them
// Everything else stands for itself, and letter case is ignored (storage/jet/Names.h).
// A character is a UTF-16 code unit, as in Jet.
//
// Malformed sets never fail the statement, since users type these patterns:
// a '[' without its ']' is a literal '[', "[]" matches nothing at all (it is
// dropped), and a range written backwards ([z-a]) matches no character.
// Inside a set, '%', '_' and '[' are literals; '-' first or last is a literal.

#include <string>
#include <string_view>
#include <vector>

namespace vorenta::sql {

class LikePattern {
 public:
  explicit LikePattern(std::string_view utf8Pattern);

  bool Matches(std::string_view utf8Text) const;
  // The same, for text already folded with FoldedUtf16.
  bool MatchesFolded(std::u16string_view folded) const;
  // What every text the pattern matches starts with, once folded: the
  // characters before its first wildcard or set.
  std::u16string LiteralPrefix() const;

 private:
  struct Range {
    char16_t first;
    char16_t last;
  };
  struct Element {
    enum class Kind { Literal, AnyOne, AnyRun, Set };
    explicit Element(Kind k, char16_t c = 0) : kind(k), literal(c) {}
    Kind kind;
    char16_t literal;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool MatchesOne(const Element& e, char16_t c) const;
  // Parses the set whose '[' is at p[i]. When it is closed, appends it (a
  // "[]" appends nothing), moves `i` past its ']' and returns true.
  bool ParseSet(const std::u16string& p, size_t& i);

  std::vector<Element> elements_;
};

}  // namespace vorenta::sql
