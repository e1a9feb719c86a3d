#include "storage/sql/Tokenizer.h"

#include <algorithm>

namespace vorenta::sql {
namespace {

bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Reads up to `close` from s[i] (just after the opening quote). With `doubled`
// a doubled closing quote stands for one. Returns false when unterminated.
bool ReadQuoted(std::string_view s, size_t& i, char close, bool doubled, std::string& out) {
  for (; i < s.size(); ++i) {
    if (s[i] != close) {
      out += s[i];
    } else if (doubled && i + 1 < s.size() && s[i + 1] == close) {
      out += close;
      ++i;
    } else {
      ++i;
      return true;
    }
  }
  return false;
}

}  // namespace

bool Token::IsKeyword(std::string_view keyword) const {
  return kind == Kind::Name &&
         std::equal(text.begin(), text.end(), keyword.begin(), keyword.end(),
                    [](char a, char b) { return ToLowerAscii(a) == ToLowerAscii(b); });
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const size_t start = i;
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      const char close = c == '[' ? ']' : c;
      const bool isString = c == '\'' || c == '"';
      std::string text;
      ++i;
      const bool closed = ReadQuoted(s, i, close, isString, text);
      const Token::Kind kind = !closed    ? Token::Kind::Invalid
                               : isString ? Token::Kind::String
                                          : Token::Kind::QuotedName;
      tokens.push_back({kind, std::move(text), start});
    } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) ++i;
      tokens.push_back({Token::Kind::Number, std::string(s.substr(start, i - start)), start});
    } else if (IsNameChar(static_cast<unsigned char>(c))) {
      while (i < s.size() && IsNameChar(static_cast<unsigned char>(s[i]))) ++i;
      tokens.push_back({Token::Kind::Name, std::string(s.substr(start, i - start)), start});
    } else if (c == '?') {
      ++i;
      tokens.push_back({Token::Kind::Parameter, "?", start});
    } else {
      ++i;
      tokens.push_back({Token::Kind::Symbol, std::string(1, c), start});
    }
  }
  tokens.push_back({Token::Kind::End, "", s.size()});
  return tokens;
}

size_t CountParameterMarkers(std::string_view statement) {
  const std::vector<Token> tokens = Tokenize(statement);
  return static_cast<size_t>(std::count_if(tokens.begin(), tokens.end(), [](const Token& t) {
    return t.kind == Token::Kind::Parameter;
  }));
}

}  // namespace vorenta::sql
