// Comparisons of indexed texts are answered through the index, and the rows
// they give are the rows a scan gives: the same condition under NOT NOT,
// which no index answers. The texts are chosen where an index's keys and the
// comparisons' notion of equality part: letter case, accents and combining
// marks, kana, characters the General order passes over or keeps apart from
// the letters, trailing and leading spaces, keys that start other keys, keys
// holding a zero byte, and random mixtures of them; in ascending and
// descending indexes of one column, and as the leading column of an index of
// two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "storage/jet/Database.h"
#include "storage/jet/IndexKey.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/sql/Executor.h"
#include "storage/sql/FieldText.h"
#include "storage/sql/IndexRange.h"
#include "storage/sql/Parser.h"
#include "tests/core/unit_db/TestBooks.h"

namespace vorenta::sql {
namespace {

using jet::Value;

const std::vector<std::string> kTexts = {
    "abc",
    "ABC",
    "Abc",
    "abc ",
    "abc  ",
    " abc",
    "   ",
    "",
    "ab",
    "abd",
    "abcd",
    "b",
    "B",
    "ab-c",
    "abc'",
    "a'bc",
    "co-op",
    "coop",  // hyphen and apostrophe: unprintables
    "e",
    "E",
    "é",
    "É",
    "e\u0301",
    "è",
    "ê",
    "ë",
    "ä",
    "ae",
    "æ",
    "Æ",
    "ß",
    "ss",  // accents
    "σ",
    "Σ",
    "ς",
    "İ",
    "i",
    "I",
    "ı",
    "Д",
    "д",
    "Ｄ",
    "ｄ",
    "d",  // folds and full width
    "あ",
    "ぁ",
    "ア",
    "ｱ",
    "か",
    "が",
    "カ",  // kana
    "a\u200Bbc",
    "\u00ADabc",
    "a\u0001bc",
    "\u0001",  // ignored, unprintable
    "张三",
    "張三",
    "王某1",
    "王某10",
    "王某2",
    "10",
    "9",
    "%",
    "_",
    "[",
    "a%",
    "a_b",
    "😀",
    "😀a",
    "\U0004F800",
    "\U0004F800a",
    "a\U0004F800",  // a zero byte in the key
    "a\u02CF\u02CFb\u0301",
    "a\u02CF\u02CF",  // "ab"'s key starts its key
    std::string(255, 'z'),
    std::string(254, 'z') + "Z",
};

// Texts of up to six characters from an alphabet of the cases above.
std::vector<std::string> RandomTexts(int count, unsigned seed) {
  const std::vector<std::string> alphabet = {
      "a",  "A",  "b",  "é",          "e\u0301", " ", "-", "'", "ß",     "s",
      "あ", "ア", "张", "\U0004F800", "\u02CF",  "z", "Σ", "ς", "\u200B"};
  std::mt19937 random(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 7); n > 0; --n)
      text += alphabet[random() % alphabet.size()];
    out.push_back(text);
  }
  return out;
}

// Where the rows of a SELECT live, in its order.
std::vector<jet::RowId> RowIds(Book& book, const std::string& statement,
                               const std::vector<Value>& values) {
  std::vector<jet::RowId> ids;
  const ExecutionResult result = Execute(book, ParseStatement(statement), values);
  for (const auto& row : result.rows->rows) ids.push_back(row.id);
  return ids;
}

// Whether an index answers the WHERE of the SELECT `statement`.
bool ThroughAnIndex(Book& book, const std::string& statement, const std::vector<Value>& values) {
  const ParsedStatement parsed = ParseStatement(statement);
  const auto& select = std::get<SelectStatement>(parsed.statement);
  const jet::Database& db = book.Reader();
  const jet::ReadScope reading(db.Pages());
  const std::optional<jet::Table> table = db.FindTable(select.table);
  const RowFilter::Bind bind = [&](const Operand& o) -> const Value& {
    return o.parameter ? values[*o.parameter] : o.literal;
  };
  return IndexRangeFor(*table, *select.where, bind).has_value();
}

struct Lookups {
  size_t answered = 0;        // by an index
  size_t otherSortOrder = 0;  // on a text index whose keys the engine does not know
};

// Every text index of `book`, looked up with about `samples` texts of its
// own rows (=, <, >= and LIKE their first character and '%'): the rows are
// those of a scan, and an index whose keys the engine does not know (another
// sort order) answers none.
Lookups ExpectLookupsAsScans(Book& book, size_t samples) {
  Lookups tally;
  for (const std::string& name : book.Reader().TableNames()) {
    std::vector<std::pair<std::string, bool>> columns;  // and whether the engine knows its keys
    {
      const jet::ReadScope reading(book.Reader().Pages());
      const jet::Table table = *book.Reader().FindTable(name);
      for (const jet::Index& index : table.Indexes())
        for (const jet::Column& c : table.Columns())
          if (c.number == index.columns.front().columnNumber && c.type == jet::ColumnType::Text)
            columns.emplace_back(c.name, jet::CanIndexColumn(c));
    }
    for (const auto& [column, known] : columns) {
      const std::string from = "select * from [" + name + "] where ";
      const ExecutionResult all =
          Execute(book, ParseStatement("select [" + column + "] from [" + name + "]"), {});
      const std::vector<ResultSet::Row>& rows = all.rows->rows;
      const size_t step = std::max<size_t>(1, rows.size() / samples);
      for (size_t i = 0; i < rows.size(); i += step) {
        const Value& v = rows[i].values[0];
        if (v.IsNull()) continue;
        const std::string text = v.Get<std::string>();
        size_t first = 1;  // the bytes of its first character
        while (first < text.size() && (text[first] & 0xC0) == 0x80) ++first;
        std::vector<std::pair<std::string, Value>> lookups = {{"= ?", v}, {"< ?", v}, {">= ?", v}};
        if (!text.empty()) lookups.push_back({"like ?", Value(text.substr(0, first) + "%")});
        for (const auto& [op, value] : lookups) {
          const std::string condition = "[" + column + "] " + op;
          EXPECT_EQ(RowIds(book, from + condition, {value}),
                    RowIds(book, from + "not not " + condition, {value}))
              << name << "." << column << " " << op << " " << FieldText(value);
          const bool answered = ThroughAnIndex(book, from + condition, {value});
          EXPECT_TRUE(known || !answered) << name << "." << column;
          (known ? tally.answered : tally.otherSortOrder) += answered ? 1 : !known;
        }
      }
    }
  }
  return tally;
}

class TextLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.Path() + "texts.mdb";
    rows_ = kTexts;
    for (const std::string& t : RandomTexts(300, 1)) rows_.push_back(t);
    {
      jet::Database db = jet::Database::CreateEmpty(path_, "");
      for (const bool descending : {false, true}) {
        const char* table = descending ? "down" : "up";
        db.CreateTable(
            {table,
             {{.name = "号", .type = jet::ColumnType::Long},
              {.name = "键", .type = jet::ColumnType::Text},
              {.name = "副", .type = jet::ColumnType::Text},
              {.name = "名", .type = jet::ColumnType::Text, .length = 20}},
             {{.name = "键", .columns = {"键"}, .descending = {descending}},
              {.name = "副号", .columns = {"副", "号"}, .descending = {descending, descending}}}});
        jet::WriteScope scope(db.Pages());
        for (size_t i = 0; i < rows_.size(); ++i)
          db.Insert(table, {{"号", Value(static_cast<std::int32_t>(i))},
                            {"键", Value(rows_[i])},
                            {"副", Value(rows_[i])},
                            {"名", Value(std::to_string(i % 7))}});
        db.Insert(table, {{"号", Value(-1)}, {"名", Value(std::string("null"))}});
        scope.Commit();
      }
    }
    book_.emplace(path_, "");
  }

  // 号 of the rows a SELECT gives, in order.
  std::string Rows(const std::string& statement, const std::vector<Value>& values) {
    std::string out;
    const ExecutionResult result = Execute(*book_, ParseStatement(statement), values);
    for (const auto& row : result.rows->rows) out += FieldText(row.values[0]) + ",";
    return out;
  }

  // The rows of `where` (with K for the column) through the index and by a
  // scan, in both tables and on both indexed columns; `answered`: whether an
  // index must answer it.
  void ExpectAScansRows(const std::string& where, const std::vector<Value>& values, bool answered) {
    for (const char* table : {"up", "down"})
      for (const char* column : {"键", "副"}) {
        std::string condition = where;
        for (size_t at; (at = condition.find('K')) != std::string::npos;)
          condition.replace(at, 1, column);
        const std::string select = std::string("select 号 from ") + table + " where ";
        const std::string trace = std::string(table) + "." + column + ": " + where + " with " +
                                  (values.empty() ? "" : FieldText(values[0]));
        EXPECT_EQ(Rows(select + condition, values),
                  Rows(select + "not not (" + condition + ")", values))
            << trace;
        if (answered) {
          EXPECT_TRUE(ThroughAnIndex(*book_, select + condition, values)) << trace;
        }
      }
  }

  testing::TempFolder folder_;
  std::string path_;
  std::vector<std::string> rows_;
  std::optional<Book> book_;
};

TEST_F(TextLookups, EveryComparisonFindsWhatAScanFinds) {
  std::vector<std::string> operands = kTexts;
  for (const std::string& t : RandomTexts(12, 2)) operands.push_back(t);
  for (const std::string& operand : operands)
    for (const char* op : {"=", "<", "<=", ">", ">="})
      ExpectAScansRows(std::string("K ") + op + " ?", {Value(operand)}, true);
}

TEST_F(TextLookups, APrefixLikeFindsWhatAScanFinds) {
  const auto like = [&](const std::string& p, bool answered) {
    ExpectAScansRows("K like ?", {Value(p + "%")}, answered);
    ExpectAScansRows("K like ?", {Value(p + "_%")}, answered);
    ExpectAScansRows("K like ?", {Value(p)}, answered);  // no wildcard: the text itself
  };
  for (const char* p : {"a", "A", "ab", "abc", "abc ", "e", "é", "co-", "co", "王某1", "あ", "ア",
                        "\U0004F800", "a\u02CF", "ß", "Σ", "zzzz", "ς"})
    like(p, true);
  for (const std::string& p : RandomTexts(25, 3)) like(p, false);
  // Patterns that start with a wildcard, a set or spaces alone are scanned.
  for (const char* pattern : {"%b", "_b%", "[ab]%", " %", "a[bc]%", "[%", "%"})
    ExpectAScansRows("K like ?", {Value(std::string(pattern))}, false);
}

TEST_F(TextLookups, ConditionsOfSeveralComparisons) {
  const auto text = [](const char* t) { return Value(std::string(t)); };
  const struct {
    const char* where;
    std::vector<Value> values;
    bool answered;
  } cases[] = {
      {"K >= ? and K < ?", {text("ab"), text("b")}, true},
      {"K between ? and ?", {text("ab"), text("B")}, true},
      {"K between ? and ?", {text("é"), text("a")}, true},  // the ends either way round
      {"K between ? and ?", {text("a\u02CF\u02CFb\u0301"), text("ab")}, true},
      {"K not between ? and ?", {text("ab"), text("b")}, false},
      {"K between ? and ?", {text("ab"), Value()}, false},
      {"K > ? and K <= ?", {text("é"), text("a")}, true},  // crossing: no row
      {"K = ? and K = ?", {text("abc"), text("ABC")}, true},
      {"K = ? and K = ?", {text("abc"), text("abd")}, true},
      {"K = ? or K = ? or K like ?", {text("abc"), text("张三"), text("王%")}, true},
      {"K like ? and K > ?", {text("ab%"), text("abc")}, true},
      {"K like ? and K like ?", {text("ab%"), text("abc%")}, true},
      {"(K = ? or K < ?) and 号 > 5", {text("b"), text("ab")}, true},
      {"(K = ? or K = ?) and (K > ? or K like ?)",
       {text("abc"), text("b"), text("abd"), text("a%")},
       true},
      {"K <= ? and K >= ?", {text("a\u02CF\u02CFb\u0301"), text("ab")}, true},
      {"K = ? or 名 = '3'", {text("abc")}, false},
      {"not K = ?", {text("abc")}, false},
      {"K <> ?", {text("abc")}, false},
      {"K = ? and 名 = '3'", {text("abc")}, true},
      {"K is null or K = ?", {text("abc")}, false},
      {"K = ?", {Value()}, false},
  };
  for (const auto& c : cases) ExpectAScansRows(c.where, c.values, c.answered);
}

TEST_F(TextLookups, AValueHoldingAReplacementCharacterIsScanned) {
  // A lone surrogate in a stored text reads as U+FFFD, but the index keys the
  // surrogate itself: no range of keys can stand for such a value.
  ExpectAScansRows("K = ?", {Value(std::string("a\uFFFD"))}, false);
  ExpectAScansRows("K like ?", {Value(std::string("\uFFFD%"))}, false);
}

TEST_F(TextLookups, ChangesFindTheirRowsThroughTheIndex) {
  const auto run = [&](const std::string& statement, const std::vector<Value>& values) {
    return Execute(*book_, ParseStatement(statement), values).rowsAffected;
  };
  const auto count = [&](const std::string& statement, const std::vector<Value>& values) {
    return Rows("select count(*) from up where " + statement, values);
  };
  const Value prefix(std::string("a%")), changed(std::string("changed"));
  const std::string before = count("not not 键 like ?", {prefix});
  EXPECT_EQ(std::to_string(run("update up set 名 = ? where 键 like ?", {changed, prefix})) + ",",
            before);
  EXPECT_EQ(count("名 = ?", {changed}), before);
  const Value low(std::string("ab")), high(std::string("b"));
  const std::string inRange = count("not not (副 >= ? and 副 < ?)", {low, high});
  EXPECT_EQ(std::to_string(run("delete from up where 副 >= ? and 副 < ?", {low, high})) + ",",
            inRange);
  EXPECT_EQ(count("副 >= ? and 副 < ?", {low, high}), "0,");
  EXPECT_EQ(count("not not (副 >= ? and 副 < ?)", {low, high}), "0,");
}

}  // namespace
}  // namespace vorenta::sql

namespace vorenta::sql {
namespace {

// Real books: the fixtures that Jet and Access wrote, each text index in the
// General order looked up by texts of its rows.
TEST(TextLookupsOfOtherWriters, TheFixturesTextIndexesFindWhatAScanFinds) {
  const std::optional<std::string> readme = testing::FixturePath("README.md");
  VORENTA_SKIP_WITHOUT_FIXTURES(readme);
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(*readme).parent_path()))
    if (entry.path().extension() == ".mdb") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  Lookups all;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testing::TempFolder folder;
    const std::optional<std::string> copy = testing::CopyFixture(folder, name, "f.mdb");
    std::optional<Book> book;
    try {
      book.emplace(*copy, "");
    } catch (const jet::JetError& e) {
      if (e.Kind() == jet::ErrorKind::WrongPassword) continue;  // one of its own
      throw;
    }
    const Lookups tally = ExpectLookupsAsScans(*book, 20);
    all.answered += tally.answered;
    all.otherSortOrder += tally.otherSortOrder;
  }
  EXPECT_GT(all.answered, 200u);
  EXPECT_GT(all.otherSortOrder, 50u);  // the French and Chinese books
}

// A book that Jackcess wrote, every character of the BMP in a text index
// (jackcess_keys_written makes it; the test that names it runs after).
TEST(TextLookupsOfOtherWriters, JackcessTextIndexFindsWhatAScanFinds) {
  const char* path = std::getenv("VORENTA_JACKCESS_BOOK");
  if (!path || !std::filesystem::exists(path))
    GTEST_SKIP() << "VORENTA_JACKCESS_BOOK names no book written by Jackcess; skipped";
  testing::TempFolder folder;
  const std::string copy = folder.Path() + "jackcess.mdb";
  std::filesystem::copy_file(path, copy);
  Book book(copy, "");
  EXPECT_GT(ExpectLookupsAsScans(book, 30).answered, 80u);
}

}  // namespace
}  // namespace vorenta::sql
