// An update of many rows in one call gives each row what updating it alone,
// one row after another in the same change, gives: the book byte for byte
// the same, through texts that grow (rows moving to other pages) and grow
// again, nulls, memos in and out of the row and indexed columns, and with
// the change stored in parts too. Refused on a later row, it leaves the book
// as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/NewBook.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/FaultyFiles.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

constexpr int kRows = 150;

// Rows of every kind of content: nulls here and there, notes of many lengths
// (some stored outside the row), in a book with a table of indexed columns
// beside data.
std::string BookOfRows(const TempFolder& dir) {
  const std::string path = dir.Path("base.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  auto db = OpenForChanges(path);
  db->CreateTable(
      {"keyed",
       {{"id", ColumnType::Long}, {"name", ColumnType::Text, 60}, {"note", ColumnType::Memo}},
       {{"PrimaryKey", {"id"}, true, true}, {"ByName", {"name"}}}});
  WriteScope scope(db->Pages());
  Table data = db->OpenTable("data");
  Table keyed = db->OpenTable("keyed");
  const std::size_t noteLengths[] = {0, 12, 300, 1800, 5000};
  for (int i = 0; i < kRows; ++i) {
    const auto text = [&](std::string s) { return i % 7 == 3 ? Value() : Value(std::move(s)); };
    data.Insert({{"姓名", text("行" + std::to_string(i))},
                 {"电话", text(std::to_string(1000 + i))},
                 {"地址", text(LongNote(i % 40, i))},
                 {"备注", text(LongNote(noteLengths[i % 5], i))}});
    keyed.Insert({{"id", Value(std::int32_t{i})},
                  {"name", text("名" + std::to_string(i % 50))},
                  {"note", text(LongNote(noteLengths[(i + 2) % 5], i))}});
  }
  scope.Commit();
  return path;
}

struct Step {
  const char* what;
  const char* table;
  NamedValues values;
};

// The steps run in turn on the same book, each on every row.
const Step kSteps[] = {
    {"a text that grows: most rows move", "data", {{"姓名", Value(LongNote(120, 1))}}},
    {"moved rows grow again, a memo out of the row",
     "data",
     {{"地址", Value(LongNote(200, 2))}, {"备注", Value(LongNote(2500, 2))}}},
    {"nulls", "data", {{"姓名", Value()}, {"备注", Value()}, {"QQ", Value()}}},
    {"texts that shrink, a memo in the row",
     "data",
     {{"地址", Value(std::string("短"))}, {"备注", Value(std::string("一行"))}}},
    {"no column: every row written again", "data", {}},
    {"an indexed column", "keyed", {{"name", Value(std::string("同一个名字"))}}},
    {"an indexed column to null, and a memo",
     "keyed",
     {{"name", Value()}, {"note", Value(LongNote(3000, 4))}}},
};

enum class Way { kRowByRow, kAllAtOnce };

void Apply(const std::string& path, const Step& step, Way way, std::size_t partPages = 0) {
  FaultyFiles files(0);
  files.SetChangePagesInMemory(partPages);
  auto db = OpenForChanges(path, kDbPassword, files);
  WriteScope scope(db->Pages());
  Table table = db->OpenTable(step.table);
  const std::vector<RowId> ids = table.RowIds();
  if (way == Way::kAllAtOnce) {
    table.Update(ids, step.values);
  } else {
    for (const RowId id : ids) table.Update(id, step.values);
  }
  scope.Commit();
}

// The book's bytes but the identity each change gives itself at random
// (page 0's change stamp, after the book's own).
std::string BookBytes(const std::string& path) {
  std::string bytes = Slurp(path);
  bytes.replace(format::kHeaderStampOffset + 8, 8, 8, '\0');
  return bytes;
}

void ExpectSound(const std::string& path) {
  auto db = OpenForChanges(path);
  const auto faults = CheckStructure(*db, {.strict = true});
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

TEST(UpdateManyTest, GivesEveryRowWhatUpdatingItAloneGives) {
  TempFolder dir;
  const std::string base = BookOfRows(dir);
  const std::string oneByOne = dir.Path("one-by-one.udb");
  const std::string atOnce = dir.Path("at-once.udb");
  const std::string inParts = dir.Path("in-parts.udb");
  for (const std::string& copy : {oneByOne, atOnce, inParts})
    std::filesystem::copy_file(base, copy);
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    Apply(oneByOne, step, Way::kRowByRow);
    Apply(atOnce, step, Way::kAllAtOnce);
    Apply(inParts, step, Way::kAllAtOnce, 8);
    const std::string expected = BookBytes(oneByOne);
    EXPECT_TRUE(BookBytes(atOnce) == expected);
    EXPECT_TRUE(BookBytes(inParts) == expected);
    const auto rows = ReadBack(atOnce, step.table);
    ASSERT_EQ(rows.size(), std::size_t{kRows});
    EXPECT_EQ(ReadBack(inParts, step.table), rows);
    ExpectSound(atOnce);
  }
  // What the steps left, read back: the last values of each.
  const auto data = ReadBack(atOnce, "data");
  const auto keyed = ReadBack(atOnce, "keyed");
  for (int i = 0; i < kRows; ++i) {
    EXPECT_EQ(data[i][2], "NULL");              // 姓名
    EXPECT_EQ(data[i][9], "一行");              // 备注
    EXPECT_EQ(keyed[i][1], "NULL");             // name
    EXPECT_EQ(keyed[i][2], LongNote(3000, 4));  // note
  }
}

// Each refusal comes on a row after the first, or from a value checked once
// for all the rows; either way the book stays as it was, byte for byte.
TEST(UpdateManyTest, ARefusalLeavesTheBookAsItWas) {
  TempFolder dir;
  const std::string path = BookOfRows(dir);
  const std::string before = Slurp(path);
  struct Case {
    const char* what;
    const char* table;
    NamedValues values;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"a key the second row would share",
       "keyed",
       {{"id", Value(std::int32_t{10000})}},
       ErrorKind::Constraint},
      {"a text too long for its column",
       "data",
       {{"姓名", Value(std::string(300, 'x'))}},
       ErrorKind::TextTooLong},
      {"a NUL in a text", "data", {{"电话", Value(std::string("a\0b", 3))}}, ErrorKind::Constraint},
      {"a type mismatch", "keyed", {{"id", Value(std::string("seven"))}}, ErrorKind::Constraint},
      {"an AutoNumber", "data", {{"编号", Value(std::int32_t{1})}}, ErrorKind::Constraint},
      {"no such column", "data", {{"无此列", Value(std::int32_t{1})}}, ErrorKind::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto db = OpenForChanges(path);
      WriteScope scope(db->Pages());
      Table table = db->OpenTable(c.table);
      try {
        table.Update(table.RowIds(), c.values);
        ADD_FAILURE() << "no error";
      } catch (const JetError& e) {
        EXPECT_EQ(e.Kind(), c.kind) << e.what();
      }
    }
    EXPECT_TRUE(Slurp(path) == before);
  }
}

}  // namespace
}  // namespace vorenta::jet::testing
