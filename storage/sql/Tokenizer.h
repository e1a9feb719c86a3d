#pragma once
// Splits a statement text into tokens. Names may be written bare (letters,
// digits, '_' and any non-ASCII character, so Chinese names need no quoting),
// in [brackets] or in `back quotes`. Texts are '...' or "..." with the quote
// doubled inside. A text or a quoted name without its closing quote becomes
// an Invalid token, which the parser reports in the clause where it stands.

#include <string>
#include <string_view>
#include <vector>

namespace vorenta::sql {

struct Token {
  enum class Kind { Name, QuotedName, Number, String, Parameter, Symbol, Invalid, End };
  Kind kind;
  std::string text;  // a name or symbol as written; a string or quoted name unquoted
  size_t offset;     // where it starts in the statement text

  bool IsSymbol(char c) const { return kind == Kind::Symbol && text.size() == 1 && text[0] == c; }
  // A bare name equal to `keyword` without regard to case.
  bool IsKeyword(std::string_view keyword) const;
};

// Always ends with one End token.
std::vector<Token> Tokenize(std::string_view statement);

// How many '?' markers the statement holds, outside texts and quoted names.
size_t CountParameterMarkers(std::string_view statement);

}  // namespace vorenta::sql
