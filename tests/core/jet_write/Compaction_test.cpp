// Compaction as a faithful copy: every table of every fixture keeps its
// definition as stored (columns, flags, indexes, relationships naming the
// same tables), the copy's database password is its source's, and a source
// that the read side refuses is refused, with no copy left behind and the
// source as it was.

#include "storage/jet/Compaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

#include "storage/NewBook.h"
#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/FaultyFiles.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

void Poke(const std::string& path, std::uint64_t offset, std::uint32_t value,
          std::size_t size = 4) {
  std::vector<std::uint8_t> bytes(4);
  Put32(bytes.data(), 0, value);
  bytes.resize(size);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

std::string NewBook(const TempFolder& dir, const std::string& dbPassword) {
  const std::string path = dir.Path("book.udb");
  storage::CreateBook(path, {dbPassword, "E308B1BD2882775F"});
  auto db = OpenForChanges(path, dbPassword);
  for (int i = 0; i < 20; ++i)
    db->Insert("data", {{"姓名", Value("名" + std::to_string(i))},
                        {"备注", Value(LongNote(i ? 10 : 5000, i))}});
  return path;
}

// Everything of a definition that does not depend on where its pages lie,
// with a foreign key's related table by name.
std::vector<std::string> DefinitionFacts(const Database& db, const TableDef& def) {
  std::map<std::uint32_t, std::string> tableAt;
  for (const auto& e : db.Catalog())
    if (e.type == 1) tableAt[e.DefinitionPage()] = e.name;
  std::vector<std::string> facts;
  std::ostringstream fact;
  fact << "type " << +def.tableType << ", next AutoNumber " << def.nextAutoNumber;
  facts.push_back(fact.str());
  for (const auto& c : def.columns) {
    fact.str("");
    fact << "column " << c.name << ": type " << static_cast<int>(c.type) << " number " << c.number
         << " slot " << c.varIndex << " offset " << c.fixedOffset << " length " << c.length
         << " flags " << +c.flags << "/" << +c.miscFlags << " sort " << c.sortOrder << "/"
         << +c.sortOrderVersion;
    facts.push_back(fact.str());
  }
  for (const auto& x : def.indexes) {
    fact.str("");
    fact << "index " << x.name << ": number " << x.number << " kind " << static_cast<int>(x.kind)
         << " flags " << +x.flags << " on";
    for (const auto& ic : x.columns) fact << " " << ic.columnNumber << (ic.ascending ? "+" : "-");
    if (x.kind == IndexKind::ForeignKey)
      fact << " related '"
           << (tableAt.count(x.relatedTablePage) ? tableAt[x.relatedTablePage] : "none")
           << "' index " << x.relatedIndex << " type " << +x.relatedTableType << " cascades "
           << x.cascadeUpdates << x.cascadeDeletes;
    facts.push_back(fact.str());
  }
  return facts;
}

bool IsJetsOwnTable(const std::string& name) {
  return name == "MSysObjects" || name == "MSysACEs" || name == "MSysQueries" ||
         name == "MSysRelationships";
}

std::vector<std::string> ColumnNamesAndTypes(const TableDef& def) {
  std::vector<std::string> columns;
  for (const auto& c : def.columns)
    columns.push_back(c.name + ":" + std::to_string(static_cast<int>(c.type)));
  return columns;
}

// The catalog's objects by type and name, and the row counts of Jet's own tables.
std::vector<std::string> CatalogFacts(const Database& db) {
  std::vector<std::string> facts;
  for (const auto& e : db.Catalog()) facts.push_back(std::to_string(e.type) + " " + e.name);
  for (const char* table : {"MSysACEs", "MSysQueries", "MSysRelationships"})
    if (auto t = db.FindTable(table))
      facts.push_back(std::string(table) + " rows " + std::to_string(t->RowIds().size()));
  std::sort(facts.begin(), facts.end());
  return facts;
}

TEST(CompactionOfFixturesTest, EveryTableKeepsItsDefinitionAndTheCopyIsSound) {
  const std::filesystem::path fixtures =
      std::filesystem::path(VORENTA_SHARED) / "fixtures" / "jet4";
  if (!std::filesystem::exists(fixtures)) GTEST_SKIP() << "no fixtures at " << fixtures;
  std::size_t foreignKeys = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
    if (entry.path().extension() != ".mdb") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    TempFolder dir;
    const std::string copy = dir.Path("copy.mdb");
    const std::string password = FixturePassword(name);
    CompactDatabase(entry.path().string(), copy, password);
    const Database source = Database::Open(entry.path().string(), password);
    const Database compacted = Database::Open(copy, password);
    std::size_t tables = 0;
    for (const auto& e : source.Catalog()) {
      if (e.type != 1) continue;
      SCOPED_TRACE(e.name);
      ++tables;
      const Table original(source.Pages(), source.Maps(), e.name, e.DefinitionPage());
      const TableDef& before = original.Definition();
      const auto after = compacted.FindTable(e.name);
      ASSERT_TRUE(after.has_value());
      if (IsJetsOwnTable(e.name))  // a new file's, with the source's columns
        EXPECT_EQ(ColumnNamesAndTypes(after->Definition()), ColumnNamesAndTypes(before));
      else
        EXPECT_EQ(DefinitionFacts(compacted, after->Definition()), DefinitionFacts(source, before));
      for (const auto& x : before.indexes) foreignKeys += x.kind == IndexKind::ForeignKey;
    }
    EXPECT_EQ(CatalogFacts(compacted), CatalogFacts(source));
    if (name == "northwind-zh-CN.mdb") {  // queries, relationships and modules all carried
      const auto facts = CatalogFacts(compacted);
      EXPECT_EQ(std::count_if(facts.begin(), facts.end(),
                              [](const std::string& f) { return f.rfind("5 ", 0) == 0; }),
                23);
      EXPECT_NE(std::find(facts.begin(), facts.end(), "MSysQueries rows 139"), facts.end());
      EXPECT_NE(std::find(facts.begin(), facts.end(), "MSysRelationships rows 8"), facts.end());
    }
    std::size_t copiedTables = 0;
    for (const auto& e : compacted.Catalog()) copiedTables += e.type == 1;
    EXPECT_EQ(copiedTables, tables);
    const auto faults = CheckStructure(compacted);
    EXPECT_TRUE(faults.empty()) << faults.size()
                                << " faults, first: " << (faults.empty() ? "" : faults[0]);
  }
  EXPECT_GT(foreignKeys, 0u) << "the fixtures hold relationships";
}

// A relationship whose related table is not in the file cannot be carried:
// the compaction says which and leaves nothing behind.
TEST(CompactionOfFixturesTest, ARelationshipToNoTableIsRefusedByName) {
  const auto fixture =
      std::filesystem::path(VORENTA_SHARED) / "fixtures" / "jet4" / "jackcess-indexTestV2000.mdb";
  if (!std::filesystem::exists(fixture)) GTEST_SKIP() << "no fixture " << fixture;
  TempFolder dir;
  const std::string path = dir.Path("source.mdb");
  std::filesystem::copy_file(fixture, path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  std::string index;
  {
    const Database db = Database::Open(path, "");
    const Table table = db.OpenTable("Table2");
    const TableDef& def = table.Definition();
    ASSERT_EQ(def.pages.size(), 1u);
    std::size_t at = 0;
    while (at < def.indexes.size() && def.indexes[at].kind != IndexKind::ForeignKey) ++at;
    ASSERT_LT(at, def.indexes.size()) << "Table2 has a relationship";
    index = def.indexes[at].name;
    const std::string page = Slurp(path).substr(def.firstPage * 4096ull, 4096);
    const auto layout =
        LocateSections(path, std::vector<std::uint8_t>(page.begin(), page.end()), def.firstPage);
    Poke(path, def.firstPage * 4096ull + layout.logicalIndexes + 28 * at + 17,
         1);  // page 1: no table
  }
  const std::string before = Slurp(path);
  const std::string copy = dir.Path("copy.mdb");
  try {
    CompactDatabase(path, copy, "");
    ADD_FAILURE() << "a relationship to no table was carried";
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
    EXPECT_NE(std::string(e.what()).find("'" + index + "' of table 'Table2'"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(Slurp(path), before);
}

// A fixed-length column of length 0 holds no bytes: carrying its empty field
// must not copy from the buffer an empty field may lack.
TEST(CompactionOfOddDefinitionsTest, AFixedColumnOfLengthZeroIsCarried) {
  TempFolder dir;
  const std::string path = dir.Path("odd.mdb");
  std::uint32_t tdef = 0;
  {
    Database db = Database::CreateEmpty(path, "");
    db.CreateTable({"t", {{"a", ColumnType::Long}, {"b", ColumnType::Text, 10}}, {}});
    db.Insert("t", {{"a", Value(std::int32_t{7})}, {"b", Value(std::string("x"))}});
    tdef = db.OpenTable("t").DefinitionPage();
  }
  // Column a becomes fixed-length Text of length 0 (no indexes: descriptors start at 63).
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(tdef * 4096ull + 63));
  f.put(static_cast<char>(ColumnType::Text));
  f.seekp(static_cast<std::streamoff>(tdef * 4096ull + 63 + 23));
  f.write("\0\0", 2);
  f.close();
  const std::string copy = dir.Path("copy.mdb");
  CompactDatabase(path, copy, "");
  EXPECT_EQ(ReadBack(copy, "t"), ReadBack(path, "t"));
  EXPECT_EQ(ReadBack(copy, "t"), (std::vector<std::vector<std::string>>{{"", "x"}}));
}

TEST(CompactionPasswordTest, TheCopyHasTheSourcesPasswordWhateverOpenedIt) {
  struct Case {
    const char* stored;
    const char* given;
  };
  // A book without a password opens with any password; its copy has none.
  for (const Case& c : {Case{"", kDbPassword}, Case{"", ""}, Case{kDbPassword, kDbPassword}}) {
    SCOPED_TRACE(std::string("stored '") + c.stored + "', given '" + c.given + "'");
    TempFolder dir;
    const std::string path = NewBook(dir, c.stored);
    const std::string copy = dir.Path("copy.udb");
    CompactDatabase(path, copy, c.given);
    EXPECT_EQ(Database::Open(copy, c.stored).GetHeader().password,
              Database::Open(path, c.stored).GetHeader().password);
    EXPECT_EQ(ReadBack(copy, "data"), ReadBack(path, "data"));
  }
}

// Where the sound book keeps what the damages below change.
struct Places {
  TableDef data;
  RowId firstRow;
  std::uint32_t memoRow = 0;  // the first LVAL row of the first row's long memo
};

std::uint64_t RowOffset(const std::string& path, std::uint32_t pointer) {
  const std::uint32_t page = pointer >> 8;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(4096);
  in.seekg(static_cast<std::streamoff>(page * 4096ull));
  in.read(reinterpret_cast<char*>(bytes.data()), 4096);
  return page * 4096ull +
         datapage::ReadSlot(path, bytes.data(), static_cast<std::uint16_t>(pointer & 0xFF), page)
             .begin;
}

// Where the catalog row of table `name` keeps its fixed column `column`.
std::uint64_t CatalogFieldOffset(const std::string& path, const std::string& name,
                                 const std::string& column) {
  auto db = OpenReadOnly(path);
  const Table catalog = db->OpenTable("MSysObjects");
  const auto& columns = catalog.Columns();
  std::size_t nameAt = 0, fieldAt = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == "Name") nameAt = i;
    if (columns[i].name == column) fieldAt = i;
  }
  for (Cursor c = catalog.Scan(); c.Next();)
    if (const auto* n = c.Values()[nameAt].GetIf<std::string>(); n && *n == name)
      return RowOffset(path, (c.Id().page << 8) | c.Id().row) + 2 + columns[fieldAt].fixedOffset;
  ADD_FAILURE() << "no catalog row for " << name;
  return 0;
}

// A table of fixed columns only, whose rows have no variable-offset table;
// its last column's zero bytes read as an empty one, so that the source
// reads with any count of variable columns.
std::uint32_t AddFixedOnlyTable(const std::string& path) {
  auto db = OpenForChanges(path);
  db->CreateTable({"Numbers", {{"n", ColumnType::Long}, {"unset", ColumnType::Long}}, {}});
  db->Insert("Numbers", {{"n", Value(std::int32_t{7})}});
  return db->OpenTable("Numbers").DefinitionPage();
}

constexpr std::uint64_t kVarColumnsAt = 43;  // in a definition's first page

struct Damage {
  const char* what;
  std::function<void(const std::string& path, const Places&)> apply;
  const char* says = "";  // a part of the refusal that names the fault
};

const Damage kDamages[] = {
    // The inline map's start page moved past the end: every page it lists is outside the file.
    {"usage map listing only pages past the end",
     [](const std::string& p, const Places& at) {
       Poke(p, RowOffset(p, at.data.ownedPagesMap) + 1, 0x00FFFF00);
     }},
    {"data page owned by another table",
     [](const std::string& p, const Places& at) { Poke(p, at.firstRow.page * 4096ull + 4, 3); }},
    {"long-value chain pointing past the file",
     [](const std::string& p, const Places& at) { Poke(p, RowOffset(p, at.memoRow), 0x7FFFFF00); }},
    // The copy's catalog is filled from the source's catalog only when the source lists it as such.
    {"catalog listing itself as a query",
     [](const std::string& p, const Places&) {
       Poke(p, CatalogFieldOffset(p, "MSysObjects", "Type"), 5, 2);
     },
     "page 2: the catalog does not list itself"},
    {"catalog whose rows read without their names",
     [](const std::string& p, const Places&) { Poke(p, 2 * 4096ull + kVarColumnsAt, 0, 2); },
     "page 2: the catalog's definition is listed as table ''"},
    {"fixed-only table claiming variable columns",
     [](const std::string& p, const Places&) {
       Poke(p, AddFixedOnlyTable(p) * 4096ull + kVarColumnsAt, 52992, 2);
     },
     "table 'Numbers' claims 52992 variable columns but has none"},
    {"table with variable columns claiming none",
     [](const std::string& p, const Places& at) {
       Poke(p, at.data.firstPage * 4096ull + kVarColumnsAt, 0, 2);
     },
     "table 'data' claims 0 variable columns but has some"},
};

// A copy of more pages than a change keeps in memory stores itself in parts:
// its rows, its primary key (built leaf by leaf across the parts) and its
// counts come out as one copy made at once would have them.
TEST(CompactionInStepsTest, ALargeBookIsCopiedWholeWithItsIndex) {
  TempFolder dir;
  const std::string path = dir.Path("big.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  constexpr int kRows = 12000;  // some 700 pages: eleven parts of 64
  {
    auto db = OpenForChanges(path, kDbPassword);
    WriteScope scope(db->Pages());
    Table data = db->OpenTable("data");
    for (int i = 0; i < kRows; ++i)
      data.Insert({{"分类", Value(std::string(i % 2 ? "朋友" : "同事"))},
                   {"姓名", Value("名" + std::to_string(i))},
                   {"备注", Value(LongNote(i % 1000 == 0 ? 5000 : 10, i))}});
    scope.Commit();
  }
  const std::string copy = dir.Path("copy.udb");
  FaultyFiles files(0);
  files.SetChangePagesInMemory(64);
  CompactDatabase(path, copy, kDbPassword, files);
  auto source = OpenReadOnly(path);
  auto copied = OpenReadOnly(copy);
  EXPECT_TRUE(CheckStructure(*copied, {.strict = true}).empty());
  Table from = source->OpenTable("data");
  Table to = copied->OpenTable("data");
  EXPECT_EQ(to.RowCountInDefinition(), static_cast<std::uint32_t>(kRows));
  Cursor a = from.Scan();
  Cursor b = to.Scan();
  for (int i = 0; i < kRows; ++i) {
    ASSERT_TRUE(a.Next() && b.Next()) << "row " << i;
    ASSERT_EQ(a.Values(), b.Values()) << "row " << i;
  }
  EXPECT_FALSE(b.Next());
  // The key finds each row where the copy put it, in every step.
  for (const std::int32_t key : {1, 4999, 5001, 10001, kRows}) {
    const auto ids = to.RowsInKeyRange(to.Indexes().front(), Value(key), Value(key));
    ASSERT_EQ(ids.size(), 1u) << key;
    EXPECT_EQ(to.ReadRow(ids[0])[0], Value(key));
  }
}

// Rows inserted in no order of their key, a third of them deleted: the copy
// holds the same rows in the order of the primary key (whose tree is built
// leaf after leaf), every tree sound, each key finding its row; the text
// index, whose keys come in no order, is merged in as the rows go. Some
// notes lie outside their rows, on long-value pages of their own.
TEST(CompactionInKeyOrderTest, RowsInsertedInNoOrderComeOutInKeyOrder) {
  TempFolder dir;
  const std::string path = dir.Path("shuffled.mdb");
  constexpr int kRows = 16000;  // past the 10,000 rows whose entries the copy gathers at most
  std::vector<std::int32_t> keys(kRows);
  std::iota(keys.begin(), keys.end(), 1);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  {
    Database db = Database::CreateEmpty(path, "");
    db.CreateTable(
        {"t",
         {{"id", ColumnType::Long}, {"name", ColumnType::Text, 255}, {"note", ColumnType::Memo}},
         {{"PrimaryKey", {"id"}, true, true}, {"byName", {"name"}}}});
    WriteScope scope(db.Pages());
    Table t = db.OpenTable("t");
    for (int i = 0; i < kRows; ++i)
      t.Insert({{"id", Value(keys[i])},
                {"name", Value("名 " + std::to_string(keys[i] % 1013))},
                {"note", Value(LongNote(i % 400 == 0 ? 5000 : 20, i))}});
    const std::vector<RowId> ids = t.RowIds();
    std::vector<RowId> gone;
    for (std::size_t n = 0; n < ids.size(); n += 3) gone.push_back(ids[n]);
    t.Delete(gone);
    scope.Commit();
  }
  const std::string copy = dir.Path("copy.mdb");
  FaultyFiles files(0);
  files.SetChangePagesInMemory(64);  // stored in parts
  CompactDatabase(path, copy, "", files);
  std::map<std::int32_t, std::vector<Value>> rows;
  {
    auto source = OpenReadOnly(path, "");
    const Table t = source->OpenTable("t");
    for (Cursor cursor = t.Scan(); cursor.Next();)
      rows[cursor.Values()[0].Get<std::int32_t>()] = cursor.Values();
  }
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows - (kRows + 2) / 3));
  auto copied = OpenReadOnly(copy, "");
  const auto faults = CheckStructure(*copied, {.strict = true});
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults[0];
  Table t = copied->OpenTable("t");
  EXPECT_EQ(t.RowCountInDefinition(), rows.size());
  EXPECT_EQ(t.Definition().realIndexes.at(0).rowCount, rows.size());
  EXPECT_EQ(t.Definition().realIndexes.at(1).rowCount, 1013u);
  auto expected = rows.begin();
  for (Cursor cursor = t.Scan(); cursor.Next(); ++expected) {
    ASSERT_NE(expected, rows.end());
    ASSERT_EQ(cursor.Values(), expected->second) << "key " << expected->first;
    if (expected->first % 7 != 0) continue;
    const auto found =
        t.RowsInKeyRange(t.Indexes().front(), Value(expected->first), Value(expected->first));
    ASSERT_EQ(found, std::vector<RowId>{cursor.Id()}) << "key " << expected->first;
  }
  EXPECT_EQ(expected, rows.end());
}

TEST(CompactionOfDamageTest, ADamagedSourceIsRefusedAndNoCopyIsLeft) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    TempFolder dir;
    const std::string path = NewBook(dir, kDbPassword);
    Places at;
    {
      auto db = OpenReadOnly(path);
      Table t = db->OpenTable("data");
      at.data = t.Definition();
      at.firstRow = t.RowIds()[0];
      at.memoRow = Get32(t.ReadStored(at.firstRow)[9]->data(), 4);
    }
    damage.apply(path, at);
    const std::string before = Slurp(path);
    const std::string copy = dir.Path("copy.udb");
    try {
      CompactDatabase(path, copy, kDbPassword);
      ADD_FAILURE() << "a damaged book was compacted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::CorruptFile) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(damage.says), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(copy + "-journal"));
    EXPECT_EQ(Slurp(path), before);
  }
}

// The read side takes a catalog type's high bits for flags: a table so
// marked is a table, and its copy has every row.
TEST(CompactionOfDamageTest, ATableWhoseTypeHasFlagBitsIsCopiedWhole) {
  TempFolder dir;
  const std::string path = NewBook(dir, kDbPassword);
  Poke(path, CatalogFieldOffset(path, "data", "Type"), 0x7901, 2);
  const std::string copy = dir.Path("copy.udb");
  CompactDatabase(path, copy, kDbPassword);
  EXPECT_EQ(OpenReadOnly(copy)->TableNames(), OpenReadOnly(path)->TableNames());
  EXPECT_EQ(ReadBack(copy, "data"), ReadBack(path, "data"));
  EXPECT_EQ(ReadBack(copy, "data").size(), 20u);
}

}  // namespace
}  // namespace vorenta::jet::testing
