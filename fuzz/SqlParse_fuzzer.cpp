// libFuzzer target: the statement tokenizer and parser on any text. A
// SqlError is a correct answer. The properties: the tokens lie in the text in
// order and end with one End token; a statement that parses numbers its '?'
// markers 0, 1, ... in text order, as many as the data-access layer counts
// (it sizes the parameter list with CountParameterMarkers).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "storage/sql/Parser.h"
#include "storage/sql/SqlError.h"
#include "storage/sql/Tokenizer.h"

namespace {

using namespace vorenta;

void CheckTokens(std::string_view text) {
  const std::vector<sql::Token> tokens = sql::Tokenize(text);
  fuzz::Require(!tokens.empty() && tokens.back().kind == sql::Token::Kind::End,
                "the tokens end with End");
  size_t last = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const sql::Token& t = tokens[i];
    fuzz::Require(t.kind != sql::Token::Kind::End || i + 1 == tokens.size(), "one End token");
    fuzz::Require(t.offset <= text.size() && (i == 0 || t.offset > last),
                  "token offsets increase inside the text");
    last = t.offset;
    const bool asWritten = t.kind == sql::Token::Kind::Name || t.kind == sql::Token::Kind::Number ||
                           t.kind == sql::Token::Kind::Symbol ||
                           t.kind == sql::Token::Kind::Parameter;
    if (asWritten)
      fuzz::Require(text.substr(t.offset, t.text.size()) == t.text, "a bare token is its text");
  }
}

// Every operand's marker number, in the order the parser met them.
void CollectMarkers(const sql::Operand& o, std::vector<size_t>& out) {
  if (o.parameter) out.push_back(*o.parameter);
}
void CollectMarkers(const sql::Condition& c, std::vector<size_t>& out) {
  CollectMarkers(c.value, out);
  CollectMarkers(c.between, out);
  for (const sql::Condition& operand : c.operands) CollectMarkers(operand, out);
}
void CollectMarkers(const std::optional<sql::Condition>& c, std::vector<size_t>& out) {
  if (c) CollectMarkers(*c, out);
}
std::vector<size_t> Markers(const sql::Statement& statement) {
  std::vector<size_t> out;
  std::visit(
      [&out](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, sql::SelectStatement> ||
                      std::is_same_v<S, sql::DeleteStatement>) {
          CollectMarkers(s.where, out);
        } else if constexpr (std::is_same_v<S, sql::InsertStatement>) {
          for (const auto& v : s.values) CollectMarkers(v, out);
        } else if constexpr (std::is_same_v<S, sql::UpdateStatement>) {
          for (const auto& a : s.assignments) CollectMarkers(a.value, out);
          CollectMarkers(s.where, out);
        }
      },
      statement);
  return out;
}

void CheckParse(std::string_view text) {
  sql::ParsedStatement parsed;
  try {
    parsed = sql::ParseStatement(text);
  } catch (const sql::SqlError&) {
    return;
  }
  fuzz::Require(parsed.parameterCount == sql::CountParameterMarkers(text),
                "the parser and the data-access layer count the same markers");
  const std::vector<size_t> markers = Markers(parsed.statement);
  fuzz::Require(markers.size() == parsed.parameterCount, "every marker is an operand");
  for (size_t i = 0; i < markers.size(); ++i)
    fuzz::Require(markers[i] == i, "markers are numbered in text order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckTokens(text);
  CheckParse(text);
  return 0;
}
