#include "storage/sql/Parser.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/sql/SqlError.h"
#include "storage/sql/Tokenizer.h"

namespace vorenta::sql {
namespace {

template <class T>
T ParseAs(const std::string& text, size_t expectedParameters) {
  const ParsedStatement p = ParseStatement(text);
  EXPECT_EQ(p.parameterCount, expectedParameters) << text;
  const T* s = std::get_if<T>(&p.statement);
  if (!s) ADD_FAILURE() << "wrong statement kind for " << text;
  return s ? *s : T{};
}

TEST(Parser, TheListingNamesItsColumnsInOrder) {
  const auto s = ParseAs<SelectStatement>(
      "Select 编号,分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注 from data", 0);
  const std::vector<std::string> expected{"编号", "分类", "姓名", "QQ",   "手机", "电话",
                                          "传真", "地址", "邮箱", "主页", "备注"};
  EXPECT_EQ(s.columns, expected);
  EXPECT_EQ(s.table, "data");
  EXPECT_FALSE(s.where);
}

TEST(Parser, SelectWithLikeOrEqualAndQuotedNames) {
  const auto like =
      ParseAs<SelectStatement>("SELECT [备注], `QQ` FROM [data] WHERE 备注 LIKE ?", 1);
  EXPECT_EQ(like.columns, (std::vector<std::string>{"备注", "QQ"}));
  ASSERT_TRUE(like.where);
  EXPECT_EQ(like.where->column, "备注");
  EXPECT_EQ(like.where->op, Condition::Op::Like);
  EXPECT_EQ(like.where->value.parameter, 0u);

  const auto eq = ParseAs<SelectStatement>("select * from (Pass) where 密码 = 'it''s';", 0);
  EXPECT_TRUE(eq.columns.empty());
  EXPECT_EQ(eq.table, "Pass");
  ASSERT_TRUE(eq.where);
  EXPECT_EQ(eq.where->op, Condition::Op::Equal);
  EXPECT_EQ(eq.where->value.literal, jet::Value(std::string("it's")));
}

std::string ErrorOf(const std::string& text) {
  try {
    ParseStatement(text);
  } catch (const SqlError& e) {
    return e.what();
  }
  return "no error";
}

std::string OperandShape(const Operand& o) {
  if (o.parameter) return "?" + std::to_string(*o.parameter);
  if (o.literal.IsNull()) return "NULL";
  if (const auto* n = o.literal.GetIf<std::int32_t>()) return std::to_string(*n);
  return "'" + o.literal.Get<std::string>() + "'";
}

// The shape of a condition as text: (AND a b), (NOT a), and each comparison
// as column, operator and operand ("?0" for the first marker).
std::string Shape(const Condition& c) {
  using K = Condition::Kind;
  if (c.kind != K::Compare) {
    std::string out = c.kind == K::And ? "(AND" : c.kind == K::Or ? "(OR" : "(NOT";
    for (const Condition& operand : c.operands) out += " " + Shape(operand);
    return out + ")";
  }
  static const char* const kOps[] = {"=",  "<>",   "<",       "<=",          ">",
                                     ">=", "LIKE", "IS NULL", "IS NOT NULL", "BETWEEN"};
  std::string out = c.column + " " + kOps[static_cast<int>(c.op)];
  if (c.op == Condition::Op::IsNull || c.op == Condition::Op::IsNotNull) return out;
  out += " " + OperandShape(c.value);
  if (c.op == Condition::Op::Between) out += " " + OperandShape(c.between);
  return out;
}

TEST(Parser, ConditionsBindNotBeforeAndBeforeOr) {
  struct Case {
    const char* where;
    const char* shape;
  };
  const Case cases[] = {
      {"a <> ?", "a <> ?0"},
      {"a<=1", "a <= 1"},
      {"a >= 'x'", "a >= 'x'"},
      {"a < -2", "a < -2"},
      {"a > ?", "a > ?0"},
      {"a is null", "a IS NULL"},
      {"a IS NOT NULL", "a IS NOT NULL"},
      {"a not like ?", "(NOT a LIKE ?0)"},
      {"a = 1 or b = 2 and c = 3", "(OR a = 1 (AND b = 2 c = 3))"},
      {"(a = 1 or b = 2) and c = 3", "(AND (OR a = 1 b = 2) c = 3)"},
      {"not a = 1 and b = 2", "(AND (NOT a = 1) b = 2)"},
      {"not (a = ? or b = ?) or c = ?", "(OR (NOT (OR a = ?0 b = ?1)) c = ?2)"},
      {"a = 1 and b = 2 and c = 3", "(AND a = 1 b = 2 c = 3)"},
      {"(a = 1 or b = 2) or c = 3", "(OR a = 1 b = 2 c = 3)"},
      {"((a = null))", "a = NULL"},
      // BETWEEN takes its own AND.
      {"a between 1 and ? and b = 2", "(AND a BETWEEN 1 ?0 b = 2)"},
      {"a not between 'x' and 'y' or b between ? and ?",
       "(OR (NOT a BETWEEN 'x' 'y') b BETWEEN ?0 ?1)"},
  };
  for (const Case& c : cases) {
    const auto s = ParseAs<SelectStatement>(std::string("select * from t where ") + c.where,
                                            CountParameterMarkers(c.where));
    ASSERT_TRUE(s.where) << c.where;
    EXPECT_EQ(Shape(*s.where), c.shape) << c.where;
  }
}

// However long a chain of ANDs, the condition is one node deep; nesting is
// bounded, so that no statement exhausts the stack.
TEST(Parser, LongChainsStayFlatAndDeepNestingIsRefused) {
  std::string chain = "select * from t where a = 1";
  for (int i = 0; i < 100000; ++i) chain += " and a = 1";
  const auto s = ParseAs<SelectStatement>(chain, 0);
  ASSERT_TRUE(s.where);
  EXPECT_EQ(s.where->operands.size(), 100001u);
  EXPECT_EQ(s.where->operands.back().kind, Condition::Kind::Compare);
  for (const std::string& open : {std::string("("), std::string("not ")}) {
    std::string deep = "select * from t where ";
    for (int i = 0; i < 100000; ++i) deep += open;
    EXPECT_EQ(ErrorOf(deep + "a = 1"), "Query is too complex.") << open;
  }
  EXPECT_NO_THROW(ParseStatement("select * from t where " + std::string(60, '(') + "a = 1" +
                                 std::string(60, ')')));
}

TEST(Parser, CountAndOrderBy) {
  const auto count = ParseAs<SelectStatement>("SELECT COUNT(*) FROM data WHERE 分类 = ?", 1);
  EXPECT_TRUE(count.countRows);
  EXPECT_EQ(count.countName, "Expr1000");
  EXPECT_TRUE(count.columns.empty());
  EXPECT_EQ(ParseAs<SelectStatement>("select count ( * ) as n from data", 0).countName, "n");

  const auto sorted = ParseAs<SelectStatement>(
      "select 姓名 from data where 编号 > ? order by 分类 desc, [姓名], QQ asc;", 1);
  ASSERT_EQ(sorted.orderBy.size(), 3u);
  EXPECT_EQ(sorted.orderBy[0].column, "分类");
  EXPECT_TRUE(sorted.orderBy[0].descending);
  EXPECT_EQ(sorted.orderBy[1].column, "姓名");
  EXPECT_FALSE(sorted.orderBy[1].descending);
  EXPECT_FALSE(sorted.orderBy[2].descending);
  ASSERT_TRUE(sorted.where);
  EXPECT_EQ(Shape(*sorted.where), "编号 > ?0");
}

TEST(Parser, InsertBindsParametersInTextOrder) {
  const auto s = ParseAs<InsertStatement>("insert into data (分类,姓名,QQ) values (?, ?, 'x?')", 2);
  EXPECT_EQ(s.table, "data");
  EXPECT_EQ(s.columns.size(), 3u);
  EXPECT_EQ(s.values[0].parameter, 0u);
  EXPECT_EQ(s.values[1].parameter, 1u);
  EXPECT_FALSE(s.values[2].parameter);  // a '?' inside a text is text
  EXPECT_EQ(s.values[2].literal, jet::Value(std::string("x?")));
}

TEST(Parser, UpdateWithAndWithoutCondition) {
  const auto pass = ParseAs<UpdateStatement>("update Pass set 密码=?", 1);
  EXPECT_EQ(pass.assignments.size(), 1u);
  EXPECT_FALSE(pass.where);

  const auto row = ParseAs<UpdateStatement>("UPDATE data SET 分类=?, 姓名=? WHERE 编号=?", 3);
  EXPECT_EQ(row.assignments[1].column, "姓名");
  EXPECT_EQ(row.assignments[1].value.parameter, 1u);
  ASSERT_TRUE(row.where);
  EXPECT_EQ(row.where->value.parameter, 2u);
}

TEST(Parser, DeleteFromTableOrParenthesisedTable) {
  EXPECT_EQ(ParseAs<DeleteStatement>("delete from (data)", 0).table, "data");
  EXPECT_EQ(ParseAs<DeleteStatement>("DELETE * FROM data", 0).table, "data");
  EXPECT_EQ(ParseAs<DeleteStatement>("delete from data where 编号 = -3", 0).where->value.literal,
            jet::Value(std::int32_t{-3}));
}

TEST(Parser, AlterTableAddColumnTypes) {
  struct TypeCase {
    const char* type;
    ColumnType::Kind kind;
    int length;
  };
  const TypeCase cases[] = {
      {"char(255)", ColumnType::Kind::Text, 255},  {"CHAR", ColumnType::Kind::Text, 255},
      {"text(50)", ColumnType::Kind::Text, 50},    {"varchar(1)", ColumnType::Kind::Text, 1},
      {"text", ColumnType::Kind::Memo, 0},         {"memo", ColumnType::Kind::Memo, 0},
      {"long", ColumnType::Kind::Long, 0},         {"integer", ColumnType::Kind::Long, 0},
      {"short", ColumnType::Kind::Integer, 0},     {"byte", ColumnType::Kind::Byte, 0},
      {"double", ColumnType::Kind::Double, 0},     {"datetime", ColumnType::Kind::DateTime, 0},
      {"bit", ColumnType::Kind::Boolean, 0},       {"counter", ColumnType::Kind::AutoNumber, 0},
      {"currency", ColumnType::Kind::Currency, 0},
  };
  for (const TypeCase& c : cases) {
    const auto s =
        ParseAs<AlterTableAddStatement>(std::string("ALTER TABLE data ADD 地址 ") + c.type, 0);
    EXPECT_EQ(s.table, "data") << c.type;
    EXPECT_EQ(s.column, "地址") << c.type;
    EXPECT_EQ(s.type.kind, c.kind) << c.type;
    EXPECT_EQ(s.type.length, c.length) << c.type;
  }
  EXPECT_EQ(ParseAs<AlterTableAddStatement>("alter table data add column x long", 0).column, "x");
}

TEST(Parser, ErrorsNameTheClauseThatIsWrong) {
  struct ErrorCase {
    const char* text;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"",
       "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
      {"drop table data",
       "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
      {"select from data",
       "The SELECT statement includes a reserved word or an argument name that is misspelled or "
       "missing, or the punctuation is incorrect."},
      {"select a, from data",
       "The SELECT statement includes a reserved word or an argument name that is misspelled or "
       "missing, or the punctuation is incorrect."},
      {"select a data",
       "The SELECT statement includes a reserved word or an argument name that is misspelled or "
       "missing, or the punctuation is incorrect."},
      {"select a from", "Syntax error in FROM clause."},
      {"select a from (data", "Syntax error in FROM clause."},
      {"select a from data x y", "Syntax error in FROM clause."},
      {"select a from [data", "Invalid bracketing of name '[data'."},
      {"insert into data ([姓名, QQ) values (?, ?);",
       "Invalid bracketing of name '[姓名, QQ) values (?, ?)'."},
      {"select `姓名 from data where QQ = ?",
       "Invalid bracketing of name '`姓名 from data where QQ = ?'."},
      {"select [a] from data where b = [c", "Invalid bracketing of name '[c'."},
      {"select a from data where 姓名 like",
       "Syntax error (missing operator) in query expression '姓名 like'."},
      {"select a from data where 编号 between 1",
       "Syntax error (missing operator) in query expression '编号 between 1'."},
      {"select a from data where 编号 between 1 or 2",
       "Syntax error (missing operator) in query expression '编号 between 1 or 2'."},
      {"select a from data where 编号 not = 1",
       "Syntax error (missing operator) in query expression '编号 not = 1'."},
      {"select a from data where 姓名 ? ",
       "Syntax error (missing operator) in query expression '姓名 ?'."},
      {"select a from data where 姓名 = 'abc",
       "Syntax error (missing operator) in query expression '姓名 = 'abc'."},
      {"select a from data where a = ? b = ?",
       "Syntax error (missing operator) in query expression 'a = ? b = ?'."},
      {"select a from data where (a = ? or b = ?",
       "Syntax error (missing operator) in query expression '(a = ? or b = ?'."},
      {"select a from data where a < = 1",
       "Syntax error (missing operator) in query expression 'a < = 1'."},
      {"select a from data where a is 1",
       "Syntax error (missing operator) in query expression 'a is 1'."},
      {"select a from data where a not = 1",
       "Syntax error (missing operator) in query expression 'a not = 1'."},
      {"select a from data where a = 1 and order by a",
       "Syntax error (missing operator) in query expression 'a = 1 and'."},
      {"select a from data order a", "Syntax error in ORDER BY clause."},
      {"select a from data order by a, ", "Syntax error in ORDER BY clause."},
      {"select a from data order by a up", "Syntax error in ORDER BY clause."},
      {"delete from data where a = 1 order by a",
       "Syntax error (missing operator) in query expression 'a = 1 order by a'."},
      {"select count(a) from data",
       "The SELECT statement includes a reserved word or an argument name that is misspelled or "
       "missing, or the punctuation is incorrect."},
      {"select count(*) from data order by a",
       "You tried to execute a query that does not include the specified expression 'a' as part "
       "of an aggregate function."},
      {"insert into data values (?)", "Syntax error in INSERT INTO statement."},
      {"insert into data (a, b) values (?)",
       "Number of query values and destination fields are not the same."},
      {"insert into data (a) values (?) x", "Characters found after end of SQL statement."},
      {"update data 姓名 = ?", "Syntax error in UPDATE statement."},
      {"update data set 姓名 = ? x", "Syntax error in UPDATE statement."},
      {"delete data", "Syntax error in DELETE statement."},
      {"delete from data; x", "Syntax error in FROM clause."},
      {"alter table data add 地址", "Syntax error in field definition."},
      {"alter table data add 地址 char(0)", "Syntax error in field definition."},
      {"alter table data add 地址 blob", "Syntax error in field definition."},
      {"alter table data drop 地址", "Syntax error in ALTER TABLE statement."},
      {"alter table data add 地址 char(256)", "Size of field '地址' is too long."},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(Tokenizer, CountsOnlyRealParameterMarkers) {
  EXPECT_EQ(CountParameterMarkers("select a from t where b like ?"), 1u);
  EXPECT_EQ(CountParameterMarkers("insert into t (a, [b?]) values ('?', \"?\", ?)"), 1u);
  EXPECT_EQ(CountParameterMarkers("Select 密码 from Pass"), 0u);
}

}  // namespace
}  // namespace vorenta::sql
