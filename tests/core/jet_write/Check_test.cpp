// The structural check finds what a damaged book gets wrong: each case damages
// one structure of a sound book and expects the fault that names it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "storage/NewBook.h"
#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Format.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

// Where things are in the sound book, found through the write side.
struct Places {
  TableDef data;
  RowId firstRow;
  std::uint32_t memoRow = 0;  // an LVAL row pointer of a chained memo
};

void Poke(const std::string& path, std::uint64_t offset, std::vector<std::uint8_t> bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Le32(std::uint32_t v) {
  std::vector<std::uint8_t> b(4);
  Put32(b.data(), 0, v);
  return b;
}

struct Damage {
  const char* what;
  std::function<void(const std::string& path, const Places&)> apply;
  const char* fault;
};

const Damage kDamages[] = {
    {"row count",
     [](const std::string& p, const Places& at) {
       Poke(p, at.data.firstPage * 4096ull + 16, Le32(99));
     },
     "the definition counts 99 rows but 30 were found"},
    {"data page claimed by no table",
     [](const std::string& p, const Places& at) {
       Poke(p, at.firstRow.page * 4096ull + 4, Le32(3));
     },
     "is in its usage map but is not its data page"},
    {"free-space count of a data page",
     [](const std::string& p, const Places& at) {
       Poke(p, at.firstRow.page * 4096ull + 2, {0x01, 0x00});
     },
     "has a wrong free-space count"},
    {"index key of a row changed",
     [](const std::string& p, const Places& at) {
       // The first entry of the primary key's leaf: 7F, then 编号 big-endian.
       Poke(p, at.data.realIndexes.at(0).rootPage * 4096ull + 0x1E0 + 4, {0x00});
     },
     "an entry does not match its row"},
    {"page in use marked free",
     [](const std::string& p, const Places& at) {
       Poke(p, 4096ull + 4096 - 69 + 5 + at.firstRow.page / 8, {0xFF});
     },
     "is in use but marked free in the global map"},
    {"index entry pointing at another row",
     [](const std::string& p, const Places& at) {
       // The first leaf entry: key (5 bytes) then the row's page (3) and slot (1).
       Poke(p, at.data.realIndexes[0].rootPage * 4096ull + 0x1E0 + 5 + 3, {0x7E});
     },
     "index 0"},
    {"usage map listing pages past the end",
     [](const std::string& p, const Places& at) {
       const std::uint32_t page = at.data.ownedPagesMap >> 8;
       std::ifstream in(p, std::ios::binary);
       std::vector<std::uint8_t> bytes(4096);
       in.seekg(static_cast<std::streamoff>(page * 4096ull));
       in.read(reinterpret_cast<char*>(bytes.data()), 4096);
       const auto slot = datapage::ReadSlot(
           p, bytes.data(), static_cast<std::uint16_t>(at.data.ownedPagesMap & 0xFF), page);
       Poke(p, page * 4096ull + slot.begin + 1, Le32(100000));  // the map's first page
     },
     "past the end of the file"},
    {"long-value chain pointing nowhere",
     [](const std::string& p, const Places& at) {
       const std::uint32_t page = at.memoRow >> 8;
       // The chain row's first 4 bytes point at the next row: point past the file.
       std::ifstream in(p, std::ios::binary);
       std::vector<std::uint8_t> bytes(4096);
       in.seekg(static_cast<std::streamoff>(page * 4096ull));
       in.read(reinterpret_cast<char*>(bytes.data()), 4096);
       const auto slot =
           datapage::ReadSlot(p, bytes.data(), static_cast<std::uint16_t>(at.memoRow & 0xFF), page);
       Poke(p, page * 4096ull + slot.begin, Le32(0x7FFFFF00));
     },
     "column '备注'"},
    {"long value that no row refers to",
     [](const std::string& p, const Places& at) {
       // Clear 备注's bit (column 9) in the first row's null mask, the row's
       // last two bytes: its memo's long-value rows are then held by no row.
       std::ifstream in(p, std::ios::binary);
       std::vector<std::uint8_t> bytes(4096);
       in.seekg(static_cast<std::streamoff>(at.firstRow.page * 4096ull));
       in.read(reinterpret_cast<char*>(bytes.data()), 4096);
       const auto slot = datapage::ReadSlot(p, bytes.data(), at.firstRow.row, at.firstRow.page);
       const std::uint8_t mask = bytes[slot.end - 1];
       ASSERT_TRUE(mask & 0x02) << "the first row's memo is null";
       Poke(p, at.firstRow.page * 4096ull + slot.end - 1,
            {static_cast<std::uint8_t>(mask & ~0x02)});
     },
     "belongs to no row (leaked)"},
    // A definition's count of variable columns (at byte 43) decides whether rows are read with
    // their offsets.
    {"table with variable columns counting none",
     [](const std::string& p, const Places& at) {
       Poke(p, at.data.firstPage * 4096ull + 43, {0, 0});
     },
     "table 'data' claims 0 variable columns but has some"},
    {"catalog whose rows read without their names",
     [](const std::string& p, const Places&) {
       Poke(p, 2 * 4096ull + 43, {0, 0});
     },
     "page 2: the catalog's definition is listed as table ''"},
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.what; }

class CheckTest : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckTest, NamesTheDamage) {
  TempFolder dir;
  const std::string path = dir.Path("book.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  Places at;
  {
    auto db = OpenForChanges(path, kDbPassword);
    for (int i = 0; i < 30; ++i)
      db->Insert("data", {{"姓名", Value("名" + std::to_string(i))},
                          {"备注", Value(LongNote(i == 0 ? 5000 : 10, i))}});
    Table t = db->OpenTable("data");
    at.data = t.Definition();
    at.firstRow = t.RowIds()[0];
    const auto fields = t.ReadStored(at.firstRow);
    at.memoRow = Get32(fields[9]->data(), 4);
    ASSERT_TRUE(CheckStructure(*db, {.strict = true}).empty());
  }
  GetParam().apply(path, at);
  auto db = OpenForChanges(path, kDbPassword);
  const auto faults = CheckStructure(*db);
  bool named = false;
  for (const auto& f : faults) named |= f.find(GetParam().fault) != std::string::npos;
  EXPECT_TRUE(named) << GetParam().what << ": " << faults.size()
                     << " faults, first: " << (faults.empty() ? "" : faults[0]);
}

// A definition the engine cannot decode is a fault of the book, named with
// the table and the column, never a table passed over.
TEST(CheckReportTest, AColumnTypeJetDoesNotDefineIsAFaultNamingTheColumn) {
  TempFolder dir;
  const std::string path = dir.Path("book.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  const TableDef def = OpenReadOnly(path)->OpenTable("data").Definition();
  Poke(path,
       def.firstPage * 4096ull + format::kTdefRealIndexCountsOffset +
           format::kTdefRealIndexCountEntrySize * def.realIndexes.size() +
           format::kColumnTypeOffset,
       {0x12});
  const CheckReport report = CheckBookStructure(*OpenReadOnly(path));
  ASSERT_EQ(report.faults.size(), 1u);
  EXPECT_NE(report.faults[0].find("table 'data'"), std::string::npos) << report.faults[0];
  EXPECT_NE(report.faults[0].find("column '" + def.columns[0].name + "' the type 0x12"),
            std::string::npos)
      << report.faults[0];
  EXPECT_TRUE(report.passedOver.empty());
}

// An index whose keys the engine does not compute is said to be passed over
// (Access's own books: the Chinese sort order), one of a table without rows
// is not: there was nothing to compare.
TEST(CheckReportTest, AnIndexWhoseKeysTheEngineDoesNotComputeIsSaidToBePassedOver) {
  const std::string fixture = std::string(VORENTA_SHARED) + "/fixtures/jet4/northwind-zh-CN.mdb";
  if (!std::filesystem::exists(fixture)) GTEST_SKIP() << "no " << fixture;
  const CheckReport access = CheckBookStructure(*OpenReadOnly(fixture, ""));
  EXPECT_TRUE(access.faults.empty()) << access.faults[0];
  bool catalog = false;
  for (const auto& p : access.passedOver)
    catalog |= p.find(
                   "table 'MSysObjects': index 0: this engine does not compute the keys of "
                   "column 'Name'") != std::string::npos;
  EXPECT_TRUE(catalog) << access.passedOver.size() << " passed over";
  TempFolder dir;
  const std::string path = dir.Path("book.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  const CheckReport ours = CheckBookStructure(*OpenReadOnly(path));
  EXPECT_TRUE(ours.faults.empty());
  EXPECT_TRUE(ours.passedOver.empty()) << ours.passedOver[0];
}

// Index pages that name one child several times, each of a chain of ten
// intermediate pages: a walk that does not keep the pages it visited reads
// 8^10 pages; the check refuses the second visit at once.
TEST(CheckReportTest, AnIndexPageReachedTwiceIsAFaultFoundAtOnce) {
  TempFolder dir;
  const std::string path = dir.Path("book.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  {
    auto db = OpenForChanges(path);
    for (int i = 0; i < 5; ++i) db->Insert("data", {{"姓名", Value("名" + std::to_string(i))}});
    const TableDef def = db->OpenTable("data").Definition();
    Pager& pager = db->Pages();
    WriteScope scope(pager);
    const std::uint32_t root = def.realIndexes[0].rootPage;
    IndexNode leaf = ReadIndexNode(pager, root);
    ASSERT_TRUE(leaf.leaf);
    ASSERT_FALSE(leaf.entries.empty());
    leaf.page = pager.Append();
    WriteIndexNode(pager, leaf);
    std::uint32_t child = leaf.page;
    for (int level = 0; level < 10; ++level) {
      IndexNode node;
      node.page = level == 9 ? root : pager.Append();
      node.leaf = false;
      node.owner = def.firstPage;
      for (int k = 0; k < 8; ++k) {
        IndexEntry e = leaf.entries.back();
        e.child = child;
        node.entries.push_back(e);
      }
      WriteIndexNode(pager, node);
      child = node.page;
    }
    scope.Commit();
  }
  const auto faults = CheckStructure(*OpenReadOnly(path));
  bool named = false;
  for (const auto& f : faults) named |= f.find("is reached twice in the tree") != std::string::npos;
  EXPECT_TRUE(named) << faults.size() << " faults, first: " << (faults.empty() ? "" : faults[0]);
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckTest, ::testing::ValuesIn(kDamages), [](const auto& param) {
  std::string n = param.param.what;
  for (auto& c : n)
    if (c == ' ' || c == '-') c = '_';
  return n;
});

}  // namespace
}  // namespace vorenta::jet::testing
