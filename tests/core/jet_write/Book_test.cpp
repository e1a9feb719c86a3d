// New books, row changes, ALTER TABLE ADD and compaction, each read back by
// the read side and checked structurally.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "storage/NewBook.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet/SynthSamples.h"
#include "tests/core/jet_write/FaultyFiles.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

void ExpectClean(const std::string& path) {
  auto db = OpenForChanges(path, kDbPassword);
  const auto faults = CheckStructure(*db, {.strict = true});
  EXPECT_TRUE(faults.empty()) << faults.size()
                              << " faults, first: " << (faults.empty() ? "" : faults[0]);
}

std::string NewBook(const TempFolder& dir, const std::string& name = "book.udb") {
  const std::string path = dir.Path(name);
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  return path;
}

TEST(NewBookTest, HoldsDataAndPassReadableWithItsPassword) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  Database db = Database::Open(path, kDbPassword);
  const auto names = db.TableNames();
  EXPECT_EQ(names, (std::vector<std::string>{"data", "Pass"}));
  std::vector<std::string> columns;
  const Table data = db.OpenTable("data");
  for (const auto& c : data.Columns()) columns.push_back(c.name);
  EXPECT_EQ(columns, (std::vector<std::string>{"编号", "分类", "姓名", "QQ", "手机", "电话", "传真",
                                               "邮箱", "主页", "备注", "地址"}));
  EXPECT_EQ(ReadBack(path, "Pass"), (Rows{{"E308B1BD2882775F"}}));
  EXPECT_TRUE(ReadBack(path, "data").empty());
  EXPECT_EQ(db.GetHeader().password, u"Qz7rTk2mWx9p");
  EXPECT_EQ(db.GetHeader().codePage, 936);
  EXPECT_EQ(db.GetHeader().sortOrder, 0x0409);
  EXPECT_THROW(Database::Open(path, "wrong"), JetError);
  EXPECT_THROW(OpenForChanges(path, "wrong"), JetError);
  ExpectClean(path);
}

TEST(NewBookTest, RefusesAnExistingFile) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  const std::string before = Slurp(path);
  EXPECT_THROW(storage::CreateBook(path, {kDbPassword, "00"}), JetError);
  EXPECT_EQ(Slurp(path), before);
}

// Rows keyed by 编号, values as text, in the model of what the book holds.
using Model = std::map<int, std::vector<std::string>>;

NamedValues Record(int seed, std::size_t noteLength) {
  return {{"分类", Value(std::string(seed % 3 == 0 ? "朋友" : "同事 \"A\""))},
          {"姓名", Value("张三" + std::to_string(seed))},
          {"QQ", Value(std::to_string(10000 + seed))},
          {"手机", Value(std::string(seed % 5 == 0 ? "" : "13800138000"))},
          {"电话", Value(std::string("010-'") + std::to_string(seed))},
          {"传真", Value()},
          {"邮箱", Value("a" + std::to_string(seed) + "@example.com")},
          {"主页", Value(std::string("http://example.com/一/") + std::to_string(seed))},
          {"备注", Value(LongNote(noteLength, seed))},
          {"地址", Value(std::string("北京\r\n第二行"))}};
}

std::vector<std::string> AsRow(int id, const NamedValues& values) {
  std::vector<std::string> row = {std::to_string(id)};
  for (const auto& [name, v] : values) row.push_back(v.IsNull() ? "NULL" : v.Get<std::string>());
  return row;
}

Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return std::stoi(a[0]) < std::stoi(b[0]); });
  return rows;
}

Rows FromModel(const Model& m) {
  Rows rows;
  for (const auto& [id, row] : m) rows.push_back(row);
  return rows;
}

const std::size_t kNoteLengths[] = {0, 5, 30, 200, 1500, 3000, 9000};

TEST(RowChangesTest, InsertsUpdatesAndDeletesReadBackExactly) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  Model model;
  {
    auto db = OpenForChanges(path, kDbPassword);
    int lastId = 0;
    for (int i = 0; i < 700; ++i) {
      const auto values = Record(i, kNoteLengths[i % 7]);
      const int id = db->Insert("data", values);
      EXPECT_GT(id, lastId);
      lastId = id;
      model[id] = AsRow(id, values);
    }
    Table t = db->OpenTable("data");
    std::vector<RowId> ids = t.RowIds();
    ASSERT_EQ(ids.size(), 700u);
    for (std::size_t n = 0; n < ids.size(); n += 3) {
      const int id = t.ReadRow(ids[n])[0].Get<std::int32_t>();
      if (n % 2 == 0) {
        // Grow the row: most of these no longer fit their page and move.
        NamedValues change = {
            {"姓名", Value(LongNote(200, static_cast<int>(n)))},
            {"备注", Value(LongNote(kNoteLengths[(n + 3) % 7], static_cast<int>(n)))}};
        db->Update("data", ids[n], change);
        model[id][2] = change[0].second.Get<std::string>();
        model[id][9] = change[1].second.Get<std::string>();
      } else {
        db->Delete("data", ids[n]);
        model.erase(id);
      }
    }
    // Update rows that already moved once more, then delete some of them.
    t = db->OpenTable("data");
    ids = t.RowIds();
    for (std::size_t n = 0; n < ids.size(); n += 11) {
      const int id = t.ReadRow(ids[n])[0].Get<std::int32_t>();
      db->Update("data", ids[n], {{"电话", Value(std::string(120, '9'))}, {"备注", Value()}});
      model[id][5] = std::string(120, '9');
      model[id][9] = "NULL";
      if (n % 2 == 0) {
        db->Delete("data", ids[n]);
        model.erase(id);
      }
    }
    const int next = db->Insert("data", Record(1, 10));
    EXPECT_GT(next, lastId) << "AutoNumbers are not reused after deletes";
    model[next] = AsRow(next, Record(1, 10));
  }
  EXPECT_EQ(Sorted(ReadBack(path, "data")), FromModel(model));
  Database db = Database::Open(path, kDbPassword);
  EXPECT_EQ(db.OpenTable("data").RowCountInDefinition(), model.size());
  ExpectClean(path);
}

TEST(RowChangesTest, RowsGoWhereDeletesMadeRoom) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  auto db = OpenForChanges(path, kDbPassword);
  for (int i = 0; i < 300; ++i) db->Insert("data", Record(i, 30));
  const auto ids = db->OpenTable("data").RowIds();
  for (std::size_t n = 0; n + 1 < ids.size(); ++n) db->Delete("data", ids[n]);
  const std::uint32_t pages = db->Pages().PageCount();
  for (int i = 0; i < 250; ++i) db->Insert("data", Record(i, 30));
  EXPECT_EQ(db->Pages().PageCount(), pages) << "the freed room is used before the file grows";
  db.reset();
  EXPECT_EQ(ReadBack(path, "data").size(), 251u);
  ExpectClean(path);
}

TEST(RowChangesTest, ErrorsLeaveTheFileUntouched) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  {
    auto db = OpenForChanges(path, kDbPassword);
    db->Insert("data", Record(1, 10));
  }
  const std::string before = Slurp(path);
  auto db = OpenForChanges(path, kDbPassword);
  struct Case {
    const char* what;
    std::function<void()> run;
    ErrorKind kind;
    const char* subject = "";  // what a caller wording the error itself must name
  };
  const Case cases[] = {
      {"duplicate key",
       [&] {
         db->Insert("data", {{"编号", Value(std::int32_t{1})}});
       },
       ErrorKind::Constraint},
      {"text too long",
       [&] {
         db->Insert("data", {{"姓名", Value(std::string(256, 'x'))}});
       },
       ErrorKind::TextTooLong, "姓名"},
      {"unknown column",
       [&] {
         db->Insert("data", {{"无此列", Value(std::string("x"))}});
       },
       ErrorKind::NotFound},
      {"unknown table", [&] { db->Insert("nope", {}); }, ErrorKind::NotFound},
      {"deleted row",
       [&] {
         db->Delete("data", RowId{3, 200});
       },
       ErrorKind::NotFound},
      {"AutoNumber update",
       [&] {
         db->Update("data", db->OpenTable("data").RowIds()[0], {{"编号", Value(std::int32_t{9})}});
       },
       ErrorKind::Constraint},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << c.what << ": " << e.what();
      EXPECT_EQ(e.Subject(), c.subject) << c.what;
    }
  }
  db.reset();
  EXPECT_EQ(Slurp(path), before);
}

TEST(AlterTableTest, AddsColumnsAndRefusesAnExistingName) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  auto db = OpenForChanges(path, kDbPassword);
  db->Insert("data", Record(1, 100));
  try {
    db->AddColumn("data", {"地址", ColumnType::Text, 255});
    ADD_FAILURE() << "no error";
  } catch (const JetError& e) {
    EXPECT_STREQ(e.what(), "Field '地址' already exists in table 'data'.");
  }
  db->AddColumn("data", {"年龄", ColumnType::Long});
  db->AddColumn("DATA", {"附注", ColumnType::Memo});
  db->AddColumn("data", {"昵称", ColumnType::Text, 20});
  db->Insert("data", {{"姓名", Value(std::string("李四"))},
                      {"年龄", Value(std::int32_t{30})},
                      {"附注", Value(LongNote(5000, 3))},
                      {"昵称", Value(std::string("小李"))}});
  EXPECT_THROW(db->Insert("data", {{"昵称", Value(std::string(21, 'x'))}}), JetError);
  db.reset();
  const Rows rows = ReadBack(path, "data");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 14u);
  EXPECT_EQ(rows[0][11], "NULL");  // a row written before the column existed
  EXPECT_EQ(rows[1][11], "30");
  EXPECT_EQ(rows[1][12], LongNote(5000, 3));
  EXPECT_EQ(rows[1][13], "小李");
  ExpectClean(path);
}

// A table of fixed-length columns only: its rows carry no variable-offset
// table, so its first variable column must give every row one (full pages
// make some rows move); the index still finds every row.
TEST(AlterTableTest, FirstVariableColumnOfATableOfFixedColumnsOnly) {
  struct Case {
    const char* what;
    ColumnType added;
    int rows;
  };
  const Case cases[] = {
      {"text, many rows", ColumnType::Text, 700},
      {"memo, many rows", ColumnType::Memo, 700},
      {"text, one row", ColumnType::Text, 1},
      {"memo, no rows", ColumnType::Memo, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = NewBook(dir);
    {
      auto db = OpenForChanges(path, kDbPassword);
      db->CreateTable({"fixed",
                       {{"id", ColumnType::Long},
                        {"amount", ColumnType::Double},
                        {"done", ColumnType::Boolean},
                        {"at", ColumnType::DateTime}},
                       {{"PrimaryKey", {"id"}, true, true}}});
      WriteScope scope(db->Pages());
      Table t = db->OpenTable("fixed");
      for (int i = 0; i < c.rows; ++i)
        t.Insert({{"id", Value(std::int32_t{i})},
                  {"amount", Value(i * 0.5)},
                  {"done", Value(i % 2 == 0)},
                  {"at", Value(DateTime{45000.0 + i})}});
      scope.Commit();
    }
    Rows expected = ReadBack(path, "fixed");
    for (auto& row : expected) row.push_back("NULL");
    auto db = OpenForChanges(path, kDbPassword);
    db->AddColumn("fixed", {"note", c.added, 40});
    EXPECT_EQ(ReadBackWriter(*db, "fixed"), expected);
    db->Insert("fixed", {{"id", Value(std::int32_t{-1})}, {"note", Value(std::string("后加"))}});
    // Unchanged fields written again, in the new layout.
    if (c.rows > 0) db->Update("fixed", db->OpenTable("fixed").RowIds().front(), {});
    db.reset();
    expected.push_back({"-1", "NULL", "false", "NULL", "后加"});
    EXPECT_EQ(ReadBack(path, "fixed"), expected);
    ExpectClean(path);
  }
}

// Writing every row again is a change of many rows like any other: held to
// a few changed pages, it stores itself in parts as it goes (each a segment
// of the journal, its pages and flushes, so many more file operations than
// one whole change), and gives the same book.
TEST(AlterTableTest, WritingEveryRowAgainStoresItselfInParts) {
  TempFolder dir;
  const std::string base = NewBook(dir);
  {
    auto db = OpenForChanges(base, kDbPassword);
    db->CreateTable({"fixed",
                     {{"id", ColumnType::Long}, {"amount", ColumnType::Double}},
                     {{"PrimaryKey", {"id"}, true, true}}});
    WriteScope scope(db->Pages());
    Table t = db->OpenTable("fixed");
    for (int i = 0; i < 6000; ++i)  // some 60 data pages
      t.Insert({{"id", Value(std::int32_t{i})}, {"amount", Value(i * 0.25)}});
    scope.Commit();
  }
  const auto addColumn = [&](const std::string& name, std::size_t partPages) {
    const std::string path = dir.Path(name);
    std::filesystem::copy_file(base, path);
    FaultyFiles files(0);
    files.SetChangePagesInMemory(partPages);
    OpenForChanges(path, kDbPassword, files)->AddColumn("fixed", {"note", ColumnType::Text, 40});
    return files.Calls();
  };
  const std::uint64_t whole = addColumn("whole.udb", 0);
  const std::uint64_t inParts = addColumn("parts.udb", 8);
  EXPECT_GT(inParts, 3 * whole);
  EXPECT_EQ(ReadBack(dir.Path("parts.udb"), "fixed"), ReadBack(dir.Path("whole.udb"), "fixed"));
  ExpectClean(dir.Path("parts.udb"));
}

TEST(CompactionTest, CarriesRowsAutoNumbersAndPassword) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  {
    auto db = OpenForChanges(path, kDbPassword);
    for (int i = 0; i < 300; ++i) db->Insert("data", Record(i, kNoteLengths[i % 7]));
    Table t = db->OpenTable("data");
    const auto ids = t.RowIds();
    for (std::size_t n = 0; n < ids.size(); n += 2) db->Delete("data", ids[n]);
    db->Delete("data", db->OpenTable("data").RowIds().back());
  }
  const std::string before = Slurp(path);
  const std::string copy = dir.Path("compact.udb");
  CompactDatabase(path, copy, kDbPassword);
  EXPECT_EQ(Slurp(path), before);
  EXPECT_EQ(ReadBack(copy, "data"), ReadBack(path, "data"));
  EXPECT_EQ(ReadBack(copy, "Pass"), ReadBack(path, "Pass"));
  EXPECT_LT(std::filesystem::file_size(copy), std::filesystem::file_size(path));
  EXPECT_EQ(Database::Open(copy, kDbPassword).GetHeader().password, u"Qz7rTk2mWx9p");
  ExpectClean(copy);
  auto db = OpenForChanges(copy, kDbPassword);
  EXPECT_EQ(db->Insert("data", Record(1, 1)), 301) << "the AutoNumber counter carries over";
  db.reset();
  // The destination must not exist; a wrong password fails; neither touches anything.
  const std::string copyBytes = Slurp(copy);
  EXPECT_THROW(CompactDatabase(path, copy, kDbPassword), JetError);
  EXPECT_EQ(Slurp(copy), copyBytes);
  EXPECT_THROW(CompactDatabase(path, dir.Path("other.udb"), "wrong"), JetError);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("other.udb")));
  EXPECT_EQ(Slurp(path), before);
}

TEST(IndexSupportTest, RefusesWritesItCannotIndexExactly) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  auto db = OpenForChanges(path, kDbPassword);
  db->CreateTable({"tags", {{"名称", ColumnType::Text, 50}}, {{"ByName", {"名称"}, false, true}}});
  db->Insert("tags", {{"名称", Value(std::string("Alpha beta_2"))}});
  db->Insert("tags", {{"名称", Value(std::string("alpha"))}});
  EXPECT_THROW(db->Insert("tags", {{"名称", Value(std::string("ALPHA"))}}), JetError)
      << "unique, without case";
  db->Insert("tags", {{"名称", Value(std::string("中文"))}});
  // A text in a sort order whose keys the engine does not know.
  ColumnSpec chinese{"名称", ColumnType::Text, 50};
  chinese.sortOrder = 0x0804;
  db->CreateTable({"names", {chinese}, {{"ByName", {"名称"}}}});
  const std::string before = Slurp(path);
  try {
    db->Insert("names", {{"名称", Value(std::string("中文"))}});
    ADD_FAILURE() << "a row went into an index of an unknown sort order";
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
    EXPECT_NE(std::string(e.what()).find("Chinese PRC (0x0804)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Slurp(path), before);
  db.reset();
  ExpectClean(path);
}

TEST(EncodedBookTest, IsRefusedAndLeftAsItWas) {
  TempFolder dir;
  for (const auto& sample : synth::Samples()) {
    if (sample.name != "encoded") continue;
    const std::string path = dir.Path("encoded.mdb");
    {
      std::ofstream file(path, std::ios::binary);
      file.write(reinterpret_cast<const char*>(sample.bytes.data()),
                 static_cast<std::streamsize>(sample.bytes.size()));
    }
    try {
      OpenForChanges(path, sample.password);
      ADD_FAILURE() << "an encoded book opened for changes";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
    }
    EXPECT_EQ(Slurp(path), std::string(sample.bytes.begin(), sample.bytes.end()));
    return;
  }
  FAIL() << "the synthetic samples hold no encoded book";
}

}  // namespace
}  // namespace vorenta::jet::testing
