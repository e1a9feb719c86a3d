// WHERE conditions, COUNT(*) and ORDER BY run on a small book with rows of
// every kind the comparisons treat apart: texts in either case, numbers and
// nulls, Yes/No, dates. Each case is a statement, its bound values and the
// 编号 of the rows it gives, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/jet/Database.h"
#include "storage/sql/Executor.h"
#include "storage/sql/FieldText.h"
#include "storage/sql/Parser.h"
#include "storage/sql/SqlError.h"
#include "tests/core/unit_db/TestBooks.h"

namespace vorenta::sql {
namespace {

using jet::Value;

class Conditions : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.Path() + "t.mdb";
    {
      jet::Database db = jet::Database::CreateEmpty(path_, "");
      db.CreateTable({"t",
                      {{.name = "编号", .type = jet::ColumnType::Long, .autoNumber = true},
                       {.name = "名", .type = jet::ColumnType::Text, .length = 20},
                       {.name = "数", .type = jet::ColumnType::Long},
                       {.name = "价", .type = jet::ColumnType::Double},
                       {.name = "真", .type = jet::ColumnType::Boolean},
                       {.name = "日", .type = jet::ColumnType::DateTime}},
                      {}});
      const Value none;
      const Value rows[][5] = {
          {Value(std::string("apple")), Value(3), Value(1.5), Value(true), Day(40000)},
          {Value(std::string("Banana")), Value(-2), none, Value(false), Day(40179)},
          {Value(std::string("cherry")), none, Value(2.25), Value(true), none},
          {none, Value(10), Value(-1.0), Value(false), Day(40000.5)},
          {Value(std::string("APPLE")), Value(3), Value(0.0), Value(true), none},
      };
      for (const auto& r : rows)
        db.Insert("t", {{"名", r[0]}, {"数", r[1]}, {"价", r[2]}, {"真", r[3]}, {"日", r[4]}});
    }
    book_.emplace(path_, "");
  }

  static Value Day(double days) { return Value(jet::DateTime{days}); }

  ResultSet Select(const std::string& statement, const std::vector<Value>& values = {}) {
    return *Execute(*book_, ParseStatement(statement), values).rows;
  }

  // The first column of every row, as text, joined by ','.
  std::string FirstColumn(const std::string& statement, const std::vector<Value>& values = {}) {
    std::string out;
    for (const auto& row : Select(statement, values).rows)
      out += (out.empty() ? "" : ",") + FieldText(row.values[0]);
    return out;
  }

  testing::TempFolder folder_;
  std::string path_;
  std::optional<Book> book_;
};

struct Case {
  const char* statement;
  std::vector<Value> values;
  const char* rows;  // 编号 of the rows, in order
};

TEST_F(Conditions, ComparisonsFollowJetsRules) {
  const Value none;
  const Case cases[] = {
      {"where 数 > 2", {}, "1,4,5"},
      {"where 数 >= ?", {Value(std::string(" 3 "))}, "1,4,5"},  // a text read as a number
      {"where 数 < 0", {}, "2"},
      {"where 数 <= -2", {}, "2"},
      {"where 数 <> 3", {}, "2,4"},   // a null is neither equal nor unequal
      {"where 名 > 'b'", {}, "2,3"},  // texts without regard to case
      {"where 名 <= ?", {Value(std::string("APPLE"))}, "1,5"},
      {"where 名 <> 'apple'", {}, "2,3"},
      {"where 名 < 'applez'", {}, "1,5"},       // a shorter text before a longer one
      {"where 名 >= 'apple '", {}, "1,2,3,5"},  // trailing spaces left out
      {"where 价 > ?", {Value(std::string("-0.5"))}, "1,3,5"},
      {"where 价 >= 0", {}, "1,3,5"},
      {"where 真 = -1", {}, "1,3,5"},  // Yes is -1
      {"where 真 < 0", {}, "1,3,5"},
      {"where 日 >= '2009-07-06' and 日 < ?", {Value(std::string("2010"))}, "1,4"},
      {"where 日 > '2009-07-06'", {}, "2,4"},  // the time of day counts
      // BETWEEN: both ends included, taken either way round; a null end is unknown.
      {"where 数 between -2 and 3", {}, "1,2,5"},
      {"where 数 between 3 and -2", {}, "1,2,5"},
      {"where 名 between ? and 'B'", {Value(std::string("APPLE"))}, "1,5"},  // banana > b
      {"where 数 not between 0 and 5", {}, "2,4"},
      {"where 价 between ? and 2", {Value(std::string(" 0 "))}, "1,5"},
      {"where 数 between null and 5", {}, ""},
      {"where not 数 between ? and 5", {none}, ""},
      {"where 数 = null", {}, ""},
      {"where 数 < ?", {none}, ""},
      {"where 数 <> ?", {none}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstColumn(std::string("select 编号 from t ") + c.statement, c.values), c.rows)
        << c.statement;
}

TEST_F(Conditions, NullsAndLogicAsSqlHasThem) {
  const Case cases[] = {
      {"where 名 is null", {}, "4"},
      {"where 名 is not null and 数 is null", {}, "3"},
      {"where 真 is null", {}, ""},  // Yes/No is never null
      {"where not 数 = 3", {}, "2,4"},
      {"where 数 = 3 or 名 is null", {}, "1,4,5"},
      {"where 数 > 100 or 数 is null", {}, "3"},
      // Row 3 (数 null) is unknown AND false: false, so NOT keeps it; row 4
      // (名 null) is true AND unknown: unknown, which NOT leaves unknown.
      {"where not (数 > 0 and 名 like 'a%')", {}, "2,3"},
      {"where 名 not like ?", {Value(std::string("a%"))}, "2,3"},
      {"where (数 = 3 or 数 = 10) and not 名 like 'b%'", {}, "1,5"},  // row 4 unknown
      {"where 数 = 3 and (名 = 'x' or 价 = 0)", {}, "5"},
      {"where not not 数 = 10", {}, "4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstColumn(std::string("select 编号 from t ") + c.statement, c.values), c.rows)
        << c.statement;
}

TEST_F(Conditions, OrderByInJetsOrder) {
  const Case cases[] = {
      {"order by 数", {}, "3,2,1,5,4"},  // a null first; ties in the table's order
      {"order by 数 desc", {}, "4,1,5,2,3"},
      {"order by 名, 编号 desc", {}, "4,5,1,2,3"},  // apple and APPLE tie
      {"order by 真, 数 asc", {}, "3,1,5,2,4"},     // Yes (-1) before No (0)
      {"order by 日 desc", {}, "2,4,1,3,5"},
      {"where 数 is not null order by 价 desc", {}, "1,5,4,2"},
      {"where 数 > ? order by 名 desc", {Value(std::string("0"))}, "1,5,4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstColumn(std::string("select 编号 from t ") + c.statement, c.values), c.rows)
        << c.statement;
  // The order may name a column that is not selected.
  EXPECT_EQ(FirstColumn("select 名 from t where 名 is not null order by 价"),
            "Banana,APPLE,apple,cherry");
}

TEST_F(Conditions, CountOfTheRowsKept) {
  EXPECT_EQ(FirstColumn("select count(*) from t"), "5");
  EXPECT_EQ(FirstColumn("SELECT COUNT(*) FROM t WHERE 数 > 2"), "3");
  const ResultSet none =
      Select("select count(*) as n from t where 名 = ?", {Value(std::string("x"))});
  EXPECT_EQ(none.columnNames, std::vector<std::string>{"n"});
  EXPECT_EQ(none.columnTypes, std::vector<jet::ColumnType>{jet::ColumnType::Long});
  ASSERT_EQ(none.rows.size(), 1u);
  EXPECT_EQ(none.rows[0].values[0], Value(0));
  EXPECT_EQ(Select("select count(*) from t").columnNames, std::vector<std::string>{"Expr1000"});
  // A computed row is no row of the table: it cannot be deleted.
  const ResultSet all = Select("select count(*) from t");
  EXPECT_EQ(testing::ErrorOf([&] { DeleteRow(*book_, all, all.rows[0]); }),
            "Operation must use an updateable query.");
  EXPECT_EQ(FirstColumn("select count(*) from t"), "5");
}

TEST_F(Conditions, ChangesTakeTheSameConditions) {
  const auto run = [&](const std::string& statement) {
    return Execute(*book_, ParseStatement(statement), {}).rowsAffected;
  };
  EXPECT_EQ(run("update t set 价 = 9 where 数 is null or 数 < 0"), 2u);
  EXPECT_EQ(FirstColumn("select 编号 from t where 价 = 9"), "2,3");
  EXPECT_EQ(run("delete from t where not 名 like 'a%' and 数 <> 10"), 1u);  // row 2
  EXPECT_EQ(FirstColumn("select 编号 from t"), "1,3,4,5");
}

TEST_F(Conditions, ErrorsOfConditions) {
  const auto error = [&](const std::string& statement, const std::vector<Value>& values = {}) {
    return testing::ErrorOf([&] { Select(statement, values); });
  };
  EXPECT_EQ(error("select * from t where 数 < 'abc'"), messages::DataTypeMismatch());
  EXPECT_EQ(error("select * from t where 数 > ? or 价 > 'x'", {Value(1)}),
            messages::DataTypeMismatch());
  EXPECT_EQ(error("select * from t where 数 = 1 and 无 is null"), messages::UnknownField("无"));
  EXPECT_EQ(error("select * from t order by 无"), messages::UnknownField("无"));
  EXPECT_EQ(error("select count(*) from 无"), messages::InputTableNotFound("无"));
}

// A comparison of an indexed Long column is answered through its index: the
// rows it finds are the rows a scan finds for the same comparison of an
// unindexed copy of the column, in the same order, for every shape of
// bound, and so are the rows UPDATE and DELETE change.
class IndexedConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.Path() + "i.mdb";
    {
      jet::Database db = jet::Database::CreateEmpty(path_, "");
      for (const bool descending : {false, true})
        db.CreateTable({descending ? "down" : "up",
                        {{.name = "键", .type = jet::ColumnType::Long},
                         {.name = "值", .type = jet::ColumnType::Long},
                         {.name = "名", .type = jet::ColumnType::Text, .length = 20}},
                        {{.name = "键", .columns = {"键"}, .descending = {descending}}}});
      // Keys out of order, repeated, negative, at both ends of a Long, and null;
      // enough rows for a tree of several levels.
      std::vector<std::int32_t> keys = {INT32_MIN, INT32_MAX, -1, 0, 7, 7, 7};
      for (std::int32_t k = 0; k < 3000; ++k) keys.push_back((k * 7919) % 2000 - 1000);
      for (const char* table : {"up", "down"}) {
        jet::WriteScope scope(db.Pages());
        for (size_t i = 0; i < keys.size(); ++i)
          db.Insert(table, {{"键", Value(keys[i])},
                            {"值", Value(keys[i])},
                            {"名", Value("n" + std::to_string(i % 10))}});
        db.Insert(table, {{"名", Value(std::string("null"))}});
        scope.Commit();
      }
    }
    book_.emplace(path_, "");
  }

  // The rows that a SELECT gives, as text.
  std::string Rows(const std::string& statement, const std::vector<Value>& values) {
    std::string out;
    const ExecutionResult result = Execute(*book_, ParseStatement(statement), values);
    for (const auto& row : result.rows->rows) {
      for (const Value& v : row.values) out += FieldText(v) + "|";
      out += ",";
    }
    return out;
  }

  testing::TempFolder folder_;
  std::string path_;
  std::optional<Book> book_;
};

TEST_F(IndexedConditions, TheIndexFindsWhatAScanFinds) {
  const Value none;
  const auto text = [](const char* t) { return Value(std::string(t)); };
  const struct {
    const char* where;  // with "K" for the compared column
    std::vector<Value> values;
  } cases[] = {
      {"K = ?", {Value(7)}},
      {"K = ?", {text(" -1 ")}},
      {"K = 2.5", {}},
      {"K = ?", {none}},
      {"K = ?", {Value(123456)}},  // absent
      {"K > ?", {Value(990)}},
      {"K >= 990", {}},
      {"K < -995", {}},
      {"K <= ?", {text("-995.5")}},
      {"K > 2147483647", {}},
      {"K >= -2147483648", {}},
      {"K < -3000000000", {}},
      {"K > -3000000000 and K < -990", {}},
      {"K between ? and -990.5", {Value(-995)}},
      {"K between 7 and 0", {}},  // the ends either way round
      {"K between -3000000000 and ?", {text("-999")}},
      {"K between 2.2 and 2.8", {}},
      {"K > 0 and K <= 3 or K = 7", {}},
      {"K >= 10 and 名 = 'n3' and K < 400", {}},
      {"名 = 'n5' and K = 7", {}},
      {"not K > -999", {}},
      {"K is null", {}},
      {"K < 0 and K > 10", {}},
  };
  for (const char* table : {"up", "down"})
    for (const auto& c : cases) {
      std::string indexed = c.where, scanned = c.where;
      for (size_t at; (at = indexed.find('K')) != std::string::npos;) indexed.replace(at, 1, "键");
      for (size_t at; (at = scanned.find('K')) != std::string::npos;) scanned.replace(at, 1, "值");
      const std::string select = std::string("select 值, 名 from ") + table + " where ";
      const std::string expected = Rows(select + scanned, c.values);
      EXPECT_EQ(Rows(select + indexed, c.values), expected) << table << ": " << c.where;
      EXPECT_EQ(Rows("select count(*) from " + std::string(table) + " where " + indexed, c.values),
                Rows("select count(*) from " + std::string(table) + " where " + scanned, c.values))
          << table << ": " << c.where;
    }
}

TEST_F(IndexedConditions, ChangesFindTheirRowsThroughTheIndex) {
  const auto run = [&](const std::string& statement, const std::vector<Value>& values) {
    return Execute(*book_, ParseStatement(statement), values).rowsAffected;
  };
  EXPECT_EQ(run("update up set 名 = ? where 键 = ?", {Value(std::string("seven")), Value(7)}),
            run("update down set 名 = ? where 值 = ?", {Value(std::string("seven")), Value(7)}));
  EXPECT_EQ(run("delete from up where 键 >= ? and 键 < 100", {Value(-100)}),
            run("delete from down where 值 >= ? and 值 < 100", {Value(-100)}));
  EXPECT_EQ(Rows("select 值, 名 from up order by 值, 名", {}),
            Rows("select 值, 名 from down order by 值, 名", {}));
  EXPECT_EQ(Rows("select 值, 名 from up where 键 = 7", {}), "");  // deleted with the range
  EXPECT_EQ(Rows("select count(*) from up where 键 = 7 or 键 = 0", {}), "0|,");
}

}  // namespace
}  // namespace vorenta::sql
