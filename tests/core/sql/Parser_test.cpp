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

std::string ErrorOf(const std::string& text) {
  try {
    ParseStatement(text);
  } catch (const SqlError& e) {
    return e.what();
  }
  return "no error";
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
      {"select a from data where 姓名 ? ",
       "Syntax error (missing operator) in query expression '姓名 ?'."},
      {"select a from data where 姓名 = 'abc",
       "Syntax error (missing operator) in query expression '姓名 = 'abc'."},
      {"select a from data where a = ? and b = ?",
       "Syntax error (missing operator) in query expression 'a = ? and b = ?'."},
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
