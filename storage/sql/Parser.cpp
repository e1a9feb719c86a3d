#include "storage/sql/Parser.h"

#include <charconv>
#include <initializer_list>

#include "storage/sql/SqlError.h"
#include "storage/sql/Tokenizer.h"

namespace vorenta::sql {
namespace {

constexpr std::string_view kSelectMessage =
    "The SELECT statement includes a reserved word or an argument name that is misspelled or "
    "missing, or the punctuation is incorrect.";

// Words that end a clause and so cannot be a bare table or column name.
constexpr std::string_view kReserved[] = {
    "select", "from",  "where", "like", "insert", "into", "values", "update", "set",    "delete",
    "alter",  "table", "add",   "null", "and",    "or",   "not",    "is",     "between"};

[[noreturn]] void Fail(const std::string& message) {
  throw SqlError(SqlErrorKind::Syntax, message);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), tokens_(Tokenize(text)) {}

  ParsedStatement Parse() {
    RequireClosedNames();
    const Token& first = Peek();
    ParsedStatement result;
    if (first.IsKeyword("select")) {
      result.statement = ParseSelect();
    } else if (first.IsKeyword("insert")) {
      result.statement = ParseInsert();
    } else if (first.IsKeyword("update")) {
      result.statement = ParseUpdate();
    } else if (first.IsKeyword("delete")) {
      result.statement = ParseDelete();
    } else if (first.IsKeyword("alter")) {
      result.statement = ParseAlter();
    } else {
      Fail(messages::InvalidStatement());
    }
    result.parameterCount = parameters_;
    return result;
  }

 private:
  // An unclosed [ or ` swallows the rest of the text, '?' markers and all;
  // said first, since whatever else looks wrong follows from it.
  void RequireClosedNames() const {
    for (const Token& t : tokens_) {
      if (t.kind != Token::Kind::Invalid) continue;
      if (text_[t.offset] == '[' || text_[t.offset] == '`')
        Fail(messages::InvalidBracketing(Trimmed(text_.substr(t.offset))));
    }
  }

  const Token& Peek() const { return tokens_[pos_]; }
  const Token& Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  bool TakeKeyword(std::string_view keyword) {
    if (!Peek().IsKeyword(keyword)) return false;
    ++pos_;
    return true;
  }
  bool TakeSymbol(char c) {
    if (!Peek().IsSymbol(c)) return false;
    ++pos_;
    return true;
  }
  void ExpectKeyword(std::string_view keyword, const std::string& message) {
    if (!TakeKeyword(keyword)) Fail(message);
  }
  void ExpectSymbol(char c, const std::string& message) {
    if (!TakeSymbol(c)) Fail(message);
  }

  static bool IsReserved(const Token& t) {
    for (std::string_view word : kReserved)
      if (t.IsKeyword(word)) return true;
    return false;
  }

  std::string ExpectName(const std::string& message) {
    const Token& t = Peek();
    const bool isName = (t.kind == Token::Kind::Name && !IsReserved(t)) ||
                        (t.kind == Token::Kind::QuotedName && !t.text.empty());
    if (!isName) Fail(message);
    return Take().text;
  }

  std::vector<std::string> ExpectNameList(const std::string& message) {
    std::vector<std::string> names{ExpectName(message)};
    while (TakeSymbol(',')) names.push_back(ExpectName(message));
    return names;
  }

  // table or (table)
  std::string ExpectTableRef(const std::string& message) {
    if (!TakeSymbol('(')) return ExpectName(message);
    std::string table = ExpectName(message);
    ExpectSymbol(')', message);
    return table;
  }

  void ExpectEnd(const std::string& message) {
    TakeSymbol(';');
    if (Peek().kind != Token::Kind::End) Fail(message);
  }

  bool TryOperand(Operand& out) {
    const Token& t = Peek();
    if (t.kind == Token::Kind::Parameter) {
      out.parameter = parameters_++;
    } else if (t.kind == Token::Kind::String) {
      out.literal = jet::Value(t.text);
    } else if (t.kind == Token::Kind::Number) {
      out.literal = NumberValue(t.text, false);
    } else if (t.IsSymbol('-') && tokens_[pos_ + 1].kind == Token::Kind::Number) {
      ++pos_;
      out.literal = NumberValue(Peek().text, true);
    } else if (t.IsKeyword("null")) {
      out.literal = jet::Value();
    } else {
      return false;
    }
    ++pos_;
    return true;
  }

  // A whole number that fits a Long stays whole; anything else is a Double.
  static jet::Value NumberValue(const std::string& digits, bool negative) {
    const std::string text = (negative ? "-" : "") + digits;
    const char* const end = text.data() + text.size();
    std::int32_t whole = 0;
    const auto [wend, wec] = std::from_chars(text.data(), end, whole);
    if (wec == std::errc() && wend == end) return jet::Value(whole);
    double real = 0;
    const auto [rend, rec] = std::from_chars(text.data(), end, real);
    if (rec != std::errc() || rend != end) Fail(messages::SyntaxInExpression(text));
    return jet::Value(real);
  }

  Operand ExpectOperand(const std::string& message) {
    Operand operand;
    if (!TryOperand(operand)) Fail(message);
    return operand;
  }

  // WHERE: comparisons of a column with a value (=, <>, <, <=, >, >=, LIKE,
  // NOT LIKE, IS [NOT] NULL, [NOT] BETWEEN ... AND ...) under NOT, AND and
  // OR, binding in that order, with parentheses. What follows must end the
  // text or, where `orderByMayFollow`, be ORDER BY.
  Condition ParseWhere(bool orderByMayFollow) {
    const size_t start = Peek().offset;
    const size_t end = orderByMayFollow ? OrderByOffset() : text_.size();
    const std::string message =
        messages::SyntaxInExpression(Trimmed(text_.substr(start, end - start)));
    Condition c = ParseOr(message);
    if (!(orderByMayFollow && Peek().IsKeyword("order"))) ExpectEnd(message);
    return c;
  }

  // Where an ORDER BY starts (the end of the text when there is none).
  size_t OrderByOffset() const {
    for (size_t i = pos_; i + 1 < tokens_.size(); ++i)
      if (tokens_[i].IsKeyword("order") && tokens_[i + 1].IsKeyword("by")) return tokens_[i].offset;
    return text_.size();
  }

  // `left` AND (or OR) `right`. A chain of one operator is one node (a AND b
  // AND c: both are associative, unknowns included), so that however long
  // it is, nothing that walks the condition goes deeper for it.
  static Condition Join(Condition::Kind kind, Condition left, Condition right) {
    if (left.kind == kind) {
      left.operands.push_back(std::move(right));
      return left;
    }
    Condition c;
    c.kind = kind;
    c.operands.push_back(std::move(left));
    c.operands.push_back(std::move(right));
    return c;
  }

  static Condition Negated(Condition operand) {
    Condition c;
    c.kind = Condition::Kind::Not;
    c.operands.push_back(std::move(operand));
    return c;
  }

  Condition ParseOr(const std::string& message) {
    Condition left = ParseAnd(message);
    while (TakeKeyword("or")) left = Join(Condition::Kind::Or, std::move(left), ParseAnd(message));
    return left;
  }

  Condition ParseAnd(const std::string& message) {
    Condition left = ParseNot(message);
    while (TakeKeyword("and"))
      left = Join(Condition::Kind::And, std::move(left), ParseNot(message));
    return left;
  }

  Condition ParseNot(const std::string& message) {
    if (TakeKeyword("not")) {
      const Nesting nested(*this);
      return Negated(ParseNot(message));
    }
    return ParsePrimary(message);
  }

  // NOT and parentheses nest conditions; as deep as Jet takes them, and no
  // deeper, so that a statement cannot exhaust the stack.
  class Nesting {
   public:
    explicit Nesting(Parser& p) : parser_(p) {
      if (++parser_.depth_ > kMaxNesting)
        throw SqlError(SqlErrorKind::Unsupported, "Query is too complex.");
    }
    ~Nesting() { --parser_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& parser_;
  };
  static constexpr int kMaxNesting = 64;

  Condition ParsePrimary(const std::string& message) {
    if (TakeSymbol('(')) {
      const Nesting nested(*this);
      Condition inner = ParseOr(message);
      ExpectSymbol(')', message);
      return inner;
    }
    Condition c;
    c.column = ExpectName(message);
    bool negated = false;
    if (TakeKeyword("is")) {
      c.op = TakeKeyword("not") ? Condition::Op::IsNotNull : Condition::Op::IsNull;
      ExpectKeyword("null", message);
    } else {
      negated = TakeKeyword("not");
      if (TakeKeyword("between")) {
        // Its AND is taken here, before the caller could take it for a join.
        c.op = Condition::Op::Between;
        c.value = ExpectOperand(message);
        ExpectKeyword("and", message);
        c.between = ExpectOperand(message);
      } else if (negated || TakeKeyword("like")) {
        if (negated) ExpectKeyword("like", message);
        c.op = Condition::Op::Like;
        c.value = ExpectOperand(message);
      } else {
        c.op = ExpectComparison(message);
        c.value = ExpectOperand(message);
      }
    }
    if (negated) return Negated(std::move(c));
    return c;
  }

  // The next symbol, when it stands right after the one before it ("<=", not "< =").
  bool TakeJoinedSymbol(char c) {
    if (!Peek().IsSymbol(c) || Peek().offset != tokens_[pos_ - 1].offset + 1) return false;
    ++pos_;
    return true;
  }

  Condition::Op ExpectComparison(const std::string& message) {
    using Op = Condition::Op;
    if (TakeSymbol('=')) return Op::Equal;
    if (TakeSymbol('<')) {
      if (TakeJoinedSymbol('=')) return Op::LessOrEqual;
      if (TakeJoinedSymbol('>')) return Op::NotEqual;
      return Op::Less;
    }
    if (TakeSymbol('>')) return TakeJoinedSymbol('=') ? Op::GreaterOrEqual : Op::Greater;
    Fail(message);
  }

  // A WHERE condition, or else the end of the text (`message` if it is not).
  std::optional<Condition> ParseOptionalWhere(const std::string& message) {
    if (TakeKeyword("where")) return ParseWhere(false);
    ExpectEnd(message);
    return std::nullopt;
  }

  // ORDER BY column [ASC | DESC], ...; the ORDER already taken.
  std::vector<SortColumn> ParseOrderBy() {
    const std::string message = messages::SyntaxInClause("ORDER BY clause");
    ExpectKeyword("by", message);
    std::vector<SortColumn> columns;
    do {
      SortColumn c{ExpectName(message)};
      if (TakeKeyword("desc"))
        c.descending = true;
      else
        TakeKeyword("asc");
      columns.push_back(std::move(c));
    } while (TakeSymbol(','));
    ExpectEnd(message);
    return columns;
  }

  // COUNT(*) [AS name], when the select list is that.
  bool TakeCountRows(SelectStatement& s, const std::string& message) {
    if (!Peek().IsKeyword("count") || !tokens_[pos_ + 1].IsSymbol('(')) return false;
    pos_ += 2;
    ExpectSymbol('*', message);
    ExpectSymbol(')', message);
    s.countRows = true;
    if (TakeKeyword("as")) s.countName = ExpectName(message);
    return true;
  }

  static std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == ';' || s.back() == '\n' ||
                          s.back() == '\r' || s.back() == '\t'))
      s.remove_suffix(1);
    return std::string(s);
  }

  SelectStatement ParseSelect() {
    Take();  // SELECT
    const std::string message(kSelectMessage);
    SelectStatement s;
    if (!TakeSymbol('*') && !TakeCountRows(s, message)) s.columns = ExpectNameList(message);
    ExpectKeyword("from", message);
    const std::string fromMessage = messages::SyntaxInClause("FROM clause");
    s.table = ExpectTableRef(fromMessage);
    if (TakeKeyword("where")) s.where = ParseWhere(true);
    if (TakeKeyword("order"))
      s.orderBy = ParseOrderBy();
    else
      ExpectEnd(fromMessage);
    // One row of a count has no order among rows to follow.
    if (s.countRows && !s.orderBy.empty())
      Fail("You tried to execute a query that does not include the specified expression '" +
           s.orderBy.front().column + "' as part of an aggregate function.");
    return s;
  }

  InsertStatement ParseInsert() {
    Take();  // INSERT
    const std::string message = messages::SyntaxInClause("INSERT INTO statement");
    InsertStatement s;
    ExpectKeyword("into", message);
    s.table = ExpectName(message);
    ExpectSymbol('(', message);
    s.columns = ExpectNameList(message);
    ExpectSymbol(')', message);
    ExpectKeyword("values", message);
    ExpectSymbol('(', message);
    s.values.push_back(ExpectOperand(message));
    while (TakeSymbol(',')) s.values.push_back(ExpectOperand(message));
    ExpectSymbol(')', message);
    ExpectEnd(messages::CharactersAfterEnd());
    if (s.values.size() != s.columns.size())
      throw SqlError(SqlErrorKind::Syntax, messages::ValueCountMismatch());
    return s;
  }

  UpdateStatement ParseUpdate() {
    Take();  // UPDATE
    const std::string message = messages::SyntaxInClause("UPDATE statement");
    UpdateStatement s;
    s.table = ExpectName(message);
    ExpectKeyword("set", message);
    do {
      Assignment a;
      a.column = ExpectName(message);
      ExpectSymbol('=', message);
      a.value = ExpectOperand(message);
      s.assignments.push_back(std::move(a));
    } while (TakeSymbol(','));
    s.where = ParseOptionalWhere(message);
    return s;
  }

  DeleteStatement ParseDelete() {
    Take();  // DELETE
    TakeSymbol('*');
    DeleteStatement s;
    ExpectKeyword("from", messages::SyntaxInClause("DELETE statement"));
    const std::string fromMessage = messages::SyntaxInClause("FROM clause");
    s.table = ExpectTableRef(fromMessage);
    s.where = ParseOptionalWhere(fromMessage);
    return s;
  }

  AlterTableAddStatement ParseAlter() {
    Take();  // ALTER
    const std::string message = messages::SyntaxInClause("ALTER TABLE statement");
    AlterTableAddStatement s;
    ExpectKeyword("table", message);
    s.table = ExpectName(message);
    ExpectKeyword("add", message);
    TakeKeyword("column");
    s.column = ExpectName(message);
    s.type = ParseColumnType(s.column);
    ExpectEnd(messages::SyntaxInClause("field definition"));
    return s;
  }

  bool TakeAnyKeyword(std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
      if (TakeKeyword(w)) return true;
    return false;
  }

  // The Jet type names and their synonyms. TEXT without a length is a memo,
  // as in the provider's ANSI-92 mode; the other text types default to 255.
  ColumnType ParseColumnType(const std::string& column) {
    const std::string message = messages::SyntaxInClause("field definition");
    using K = ColumnType::Kind;
    if (TakeKeyword("text")) return ParseTextLength(column, true);
    if (TakeAnyKeyword(
            {"char", "character", "varchar", "nchar", "nvarchar", "string", "alphanumeric"}))
      return ParseTextLength(column, false);
    if (TakeAnyKeyword({"memo", "longtext", "longchar", "note", "ntext"})) return {K::Memo};
    if (TakeAnyKeyword({"byte", "tinyint", "integer1"})) return {K::Byte};
    if (TakeAnyKeyword({"short", "smallint", "integer2"})) return {K::Integer};
    if (TakeAnyKeyword({"long", "int", "integer", "integer4"})) return {K::Long};
    if (TakeAnyKeyword({"single", "real", "float4", "ieeesingle"})) return {K::Single};
    if (TakeAnyKeyword({"double", "float", "float8", "number", "numeric", "ieeedouble"}))
      return {K::Double};
    if (TakeAnyKeyword({"currency", "money"})) return {K::Currency};
    if (TakeAnyKeyword({"datetime", "date", "time", "timestamp"})) return {K::DateTime};
    if (TakeAnyKeyword({"bit", "yesno", "logical", "logical1", "boolean"})) return {K::Boolean};
    if (TakeAnyKeyword({"counter", "autoincrement", "identity"})) return {K::AutoNumber};
    Fail(message);
  }

  ColumnType ParseTextLength(const std::string& column, bool memoWithoutLength) {
    const std::string message = messages::SyntaxInClause("field definition");
    if (!TakeSymbol('('))
      return memoWithoutLength ? ColumnType{ColumnType::Kind::Memo}
                               : ColumnType{ColumnType::Kind::Text, 255};
    const Token& t = Peek();
    unsigned long length = 0;
    const auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), length);
    if (t.kind != Token::Kind::Number || ec != std::errc() ||
        end != t.text.data() + t.text.size() || length == 0)
      Fail(message);
    Take();
    ExpectSymbol(')', message);
    if (length > 255) throw SqlError(SqlErrorKind::Constraint, messages::FieldSizeTooLong(column));
    return {ColumnType::Kind::Text, static_cast<std::uint16_t>(length)};
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  size_t parameters_ = 0;
  int depth_ = 0;  // NOTs and parentheses around the condition being parsed
};

}  // namespace

ParsedStatement ParseStatement(std::string_view text) { return Parser(text).Parse(); }

}  // namespace vorenta::sql
