// Reading a book and changing it go through the same structures: the same
// header and password rule, names compared with the same fold, the same
// catalog, definitions and rows; and what one side writes (index counts, a
// header) the other reads back.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "storage/NewBook.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/Database.h"
#include "storage/jet/Header.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet/SynthSamples.h"
#include "tests/core/jet_write/TestBooks.h"
#include "tools/udbtool/Canonical.h"

namespace vorenta::jet::testing {
namespace {

std::string NewBook(const TempFolder& dir, const std::string& name = "book.udb") {
  const std::string path = dir.Path(name);
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  return path;
}

std::string Write(const TempFolder& dir, const std::string& name,
                  const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir.Path(name);
  synth::WriteFile(path, bytes);
  return path;
}

std::vector<std::string> Faults(Database& db) { return CheckStructure(db, {.strict = true}); }

std::string First(const std::vector<std::string>& faults) {
  return faults.empty() ? "" : faults[0];
}

TEST(IndexCountTest, UpdatesKeepTheCountOfDistinctKeys) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  auto db = OpenForChanges(path, kDbPassword);
  db->CreateTable({"tags", {{"名称", ColumnType::Text, 50}}, {{"ByName", {"名称"}, false, false}}});
  db->Insert("tags", {{"名称", Value(std::string("a"))}});
  db->Insert("tags", {{"名称", Value(std::string("a"))}});
  const RowId first = db->OpenTable("tags").RowIds()[0];
  struct Step {
    const char* to;
    std::uint32_t distinct;
  };
  for (const Step& step : {Step{"b", 2}, Step{"a", 1}, Step{"c", 2}}) {
    db->Update("tags", first, {{"名称", Value(std::string(step.to))}});
    EXPECT_EQ(db->OpenTable("tags").Definition().realIndexes[0].rowCount, step.distinct)
        << "after " << step.to;
    const auto faults = Faults(*db);
    EXPECT_TRUE(faults.empty()) << "after " << step.to << ": " << First(faults);
  }
  db.reset();
  EXPECT_EQ(
      Database::Open(path, kDbPassword).OpenTable("tags").Definition().realIndexes[0].rowCount, 2u);
}

TEST(NameFoldTest, ColumnNamesDifferingInCaseAreOneName) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  auto db = OpenForChanges(path, kDbPassword);
  struct Case {
    const char* taken;
    const char* again;
  };
  const Case cases[] = {{"Ärger", "ärger"}, {"ΟΔΟΣ", "οδος"}, {"Ένα", "ένα"}, {"Жук", "жук"}};
  for (const auto& c : cases) {
    db->AddColumn("data", {c.taken, ColumnType::Text, 10});
    try {
      db->AddColumn("data", {c.again, ColumnType::Text, 10});
      ADD_FAILURE() << c.again << " was added beside " << c.taken;
    } catch (const JetError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Field '") + c.again + "' already exists in table 'data'.");
    }
    db->Insert(
        "data",
        {{c.again, Value(std::string("x"))}});  // the write side finds the column by either name
  }
  EXPECT_THROW(db->CreateTable({"t", {{"Name", ColumnType::Long}, {"NAME", ColumnType::Long}}, {}}),
               JetError);
  db.reset();
  const Database read = Database::Open(path, kDbPassword);
  const Table data = read.OpenTable("DATA");
  EXPECT_EQ(data.Columns().size(), 11u + std::size(cases));
  for (const auto& c : cases) {
    const Column* column = data.FindColumn(c.again);
    ASSERT_NE(column, nullptr) << c.again;
    EXPECT_EQ(column->name, c.taken);
  }
  EXPECT_FALSE(read.FindTable("t"));
}

// The password is XOR-ed with a mask taken from the creation date; both
// sides must take it alike, for dates before 1899-12-30 and for dates that
// are no number at all.
TEST(PasswordMaskTest, BothSidesTakeTheSameMask) {
  TempFolder dir;
  const double dates[] = {45000.25, -1.5, -700000.75, 0.0, std::numeric_limits<double>::quiet_NaN(),
                          1e300};
  for (double date : dates) {
    SCOPED_TRACE(date);
    synth::Options options;
    options.password = u"pw";
    options.creationDate = date;
    const std::string path = Write(dir, "dated.mdb", synth::Build({}, options));
    EXPECT_EQ(Database::Open(path, "pw").GetHeader().password, u"pw");
    EXPECT_EQ(OpenForChanges(path, "pw")->GetHeader().password, u"pw");
    EXPECT_THROW(Database::Open(path, "PW"), JetError);
    EXPECT_THROW(OpenForChanges(path, "PW"), JetError);
    // A header this engine writes reads back the same way.
    const auto page0 = EncodeHeader({.creationDate = date, .password = u"密码pw"});
    EXPECT_EQ(DecodeHeader(page0, "new.mdb").password, u"密码pw");
  }
  EXPECT_EQ(PasswordMask(-1.5), static_cast<std::uint32_t>(-2));
  EXPECT_EQ(PasswordMask(std::nan("")), 0u);
}

// The disk, except that one file cannot be opened for writing.
class WriteProtected : public FileSystem {
 public:
  explicit WriteProtected(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) override {
    if (path == path_ && mode != OpenMode::kReadOnly)
      throw JetError(ErrorKind::Io, "The engine cannot open the file '" + path + "' for writing.");
    return DiskFiles().Open(path, mode);
  }
  bool Exists(const std::string& path) override { return DiskFiles().Exists(path); }
  void Remove(const std::string& path) override { DiskFiles().Remove(path); }
  void RenameToNew(const std::string& from, const std::string& to) override {
    DiskFiles().RenameToNew(from, to);
  }

 private:
  std::string path_;
};

TEST(ReadOnlyOpenTest, CheckAndCompactionOnlyReadTheirBook) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  OpenForChanges(path, kDbPassword)->Insert("data", {{"姓名", Value(std::string("张三"))}});
  const std::string before = Slurp(path);
  WriteProtected fs(path);
  EXPECT_THROW(OpenForChanges(path, kDbPassword, fs), JetError);
  EXPECT_TRUE(CheckStructure(*OpenReadOnly(path, kDbPassword, fs)).empty());
  const std::string copy = dir.Path("copy.udb");
  CompactDatabase(path, copy, kDbPassword, fs);
  EXPECT_EQ(ReadBack(copy, "data"), ReadBack(path, "data"));
  EXPECT_EQ(Slurp(path), before);
  {
    // A database open read-only, and its tables, refuse changes clearly.
    Database readOnly = Database::Open(path, kDbPassword);
    Table data = readOnly.OpenTable("data");
    const std::function<void()> changes[] = {
        [&] { readOnly.Insert("data", {}); },
        [&] {
          data.Insert({{"姓名", Value(std::string("李四"))}});
        },
        [&] { data.Delete(data.RowIds()[0]); },
        [&] {
          readOnly.AddColumn("data", {"年龄", ColumnType::Long});
        },
    };
    for (const auto& change : changes) {
      try {
        change();
        ADD_FAILURE() << "a read-only book took a change";
      } catch (const JetError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
      }
    }
  }
  EXPECT_EQ(Slurp(path), before);
}

// The books that tests and benchmarks are made of must be sound, or what they
// time and compare is the engine's way through damage. The big one reaches
// past the 512 pages of the smallest global map.
TEST(ReadOnlyOpenTest, TheSyntheticBooksPassTheCheck) {
  TempFolder dir;
  std::vector<synth::Sample> books = synth::Samples();
  books.push_back({"big", "", synth::BigBook(30000)});
  ASSERT_GT(books.back().bytes.size(), 512u * 4096u);
  for (const auto& book : books) {
    SCOPED_TRACE(book.name);
    const std::string path = Write(dir, book.name + ".mdb", book.bytes);
    const auto faults = CheckStructure(*OpenReadOnly(path, book.password));
    EXPECT_TRUE(faults.empty()) << First(faults);
  }
}

TEST(ReadOnlyOpenTest, AnEncodedBookIsCheckedButNotCompacted) {
  TempFolder dir;
  for (const auto& sample : synth::Samples()) {
    if (sample.name != "encoded" && sample.name != "chain-encoded") continue;
    SCOPED_TRACE(sample.name);
    const std::string path = Write(dir, sample.name + ".mdb", sample.bytes);
    const auto faults = CheckStructure(*OpenReadOnly(path, sample.password));
    EXPECT_TRUE(faults.empty()) << First(faults);
    try {
      CompactDatabase(path, dir.Path("copy.mdb"), sample.password);
      ADD_FAILURE() << "an encoded book compacted into a plain one";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("copy.mdb")));
    EXPECT_EQ(Slurp(path), std::string(sample.bytes.begin(), sample.bytes.end()));
  }
}

// A book opened read-only and opened for changes is seen alike: header,
// password rule, catalog, definitions and every row, by a scan and by a
// change's row lookup.
void ExpectSameView(const std::string& path, const std::string& password,
                    Access access = Access::kReadWrite) {
  const Database read = Database::Open(path, password);
  const Database change = Database::Open(path, password, access);
  EXPECT_EQ(read.GetHeader().password, change.GetHeader().password);
  EXPECT_EQ(read.GetHeader().databaseKey, change.GetHeader().databaseKey);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(read.GetHeader().creationDate),
            std::bit_cast<std::uint64_t>(change.GetHeader().creationDate));
  EXPECT_EQ(read.TableNames(), change.TableNames());
  for (const auto& entry : read.Catalog()) {
    if ((entry.type & 0x7F) != 1) continue;
    SCOPED_TRACE(entry.name);
    std::string shouted;
    for (char c : entry.name) shouted += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    ASSERT_TRUE(change.FindTable(shouted));
    ASSERT_EQ(change.FindTable(shouted)->DefinitionPage(), entry.DefinitionPage());
    const Table table = read.OpenTable(shouted);
    Table writer = change.OpenTable(shouted);
    EXPECT_EQ(writer.Name(), table.Name());
    const TableDef& a = table.Definition();
    const TableDef& b = writer.Definition();
    EXPECT_EQ(a.pages, b.pages);
    EXPECT_EQ(a.rowCount, b.rowCount);
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (std::size_t i = 0; i < a.columns.size(); ++i) {
      EXPECT_EQ(a.columns[i].name, b.columns[i].name);
      EXPECT_EQ(a.columns[i].type, b.columns[i].type);
      EXPECT_EQ(a.columns[i].number, b.columns[i].number);
    }
    EXPECT_EQ(a.realIndexes.size(), b.realIndexes.size());
    std::vector<ColumnType> types;
    for (const auto& c : a.columns) types.push_back(c.type);
    std::vector<std::string> scanned, fetched;  // canonical literals: NaN equals NaN there
    for (Cursor c = table.Scan(); c.Next();)
      scanned.push_back(udbtool::canon::RowLiteral(types, c.Values()));
    for (RowId id : writer.RowIds())
      fetched.push_back(udbtool::canon::RowLiteral(types, writer.ReadRow(id)));
    EXPECT_EQ(scanned, fetched);
  }
}

TEST(OneViewTest, ReadingAndChangingSeeTheSameBook) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  {
    auto db = OpenForChanges(path, kDbPassword);
    for (int i = 0; i < 40; ++i)
      db->Insert("data", {{"姓名", Value("王" + std::to_string(i))},
                          {"备注", Value(LongNote(i * 150, i))}});
    db->AddColumn("data", {"Ärger", ColumnType::Memo});
    db->Delete("data", db->OpenTable("data").RowIds()[3]);
  }
  ExpectSameView(path, kDbPassword);
  for (const auto& sample : synth::Samples()) {
    SCOPED_TRACE(sample.name);
    const bool encoded = sample.name.find("encoded") != std::string::npos;  // read-only, then
    ExpectSameView(Write(dir, sample.name + ".mdb", sample.bytes), sample.password,
                   encoded ? Access::kReadOnly : Access::kReadWrite);
  }
}

}  // namespace
}  // namespace vorenta::jet::testing
