// Changes to a damaged book are refused before anything is written: each case
// damages one structure of a sound book that a change reads, makes the
// change, and expects a CorruptFile error naming the file and the damaged
// page, with the file on disk byte for byte as it was.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>

#include "storage/NewBook.h"
#include "storage/jet/Coding.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Format.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/Pager.h"
#include "storage/jet/Rc4.h"
#include "storage/jet/StructureCheck.h"
#include "storage/jet/UsageMap.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

constexpr std::size_t kMemoColumn = 9;  // 备注 in table data

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> PageOf(const std::string& path, std::uint32_t page) {
  const auto bytes = FileBytes(path);
  return {bytes.begin() + page * 4096ll, bytes.begin() + (page + 1) * 4096ll};
}

void Poke(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Le16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

std::vector<std::uint8_t> Le32(std::uint32_t v) {
  std::vector<std::uint8_t> b(4);
  Put32(b.data(), 0, v);
  return b;
}

// Where things are in the sound book.
struct Places {
  std::string path;
  TableDef data;
  RowId singleMemoRow;               // a row of data whose memo is one LVAL row
  RowId chainMemoRow;                // a row of data whose memo is a chain of LVAL rows
  std::uint32_t mapPage = 0;         // the page holding the tables' usage maps
  std::uint32_t catalogRowPage = 0;  // a data page of the catalog
  std::uint32_t catalogMap = 0;      // the catalog's usage map (row pointer)
  TableDef catalog;
  std::uint32_t pageCount = 0;
  std::uint32_t damagedPage = 0;  // the page a damage made, where it makes one
  RowId damagedRow;               // the row it damaged, where it made one

  // Byte offset in the file of the memo field's pointer in row `id`.
  std::uint64_t MemoPointerAt(RowId id, const std::vector<std::uint8_t>& field) const {
    const auto page = PageOf(path, id.page);
    const auto slot = datapage::ReadSlot(path, page.data(), id.row, id.page);
    const auto begin = page.begin() + static_cast<std::ptrdiff_t>(slot.begin);
    const auto at = std::search(begin, page.begin() + static_cast<std::ptrdiff_t>(slot.end),
                                field.begin(), field.end());
    return id.page * 4096ull + static_cast<std::uint64_t>(at - page.begin()) + 4;
  }
  std::vector<std::uint8_t> singleField, chainField;
};

Places MakeBook(const std::string& path) {
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  Places at;
  at.path = path;
  auto db = OpenForChanges(path, kDbPassword);
  for (int i = 0; i < 6; ++i)
    db->Insert("data", {{"分类", Value(std::string("x"))},
                        {"姓名", Value("名" + std::to_string(i))},
                        {"备注", Value(LongNote(i == 0   ? 300
                                                : i == 1 ? 5000
                                                         : 10,
                                                i))}});
  Table t = db->OpenTable("data");
  at.data = t.Definition();
  const auto ids = t.RowIds();
  at.singleMemoRow = ids[0];
  at.chainMemoRow = ids[1];
  at.singleField = *t.ReadStored(ids[0])[kMemoColumn];
  at.chainField = *t.ReadStored(ids[1])[kMemoColumn];
  EXPECT_EQ(at.singleField[3], 0x40);
  EXPECT_EQ(at.chainField[3], 0x00);
  Table catalog = db->OpenTable("MSysObjects");
  at.catalogRowPage = catalog.RowIds()[0].page;
  at.mapPage = catalog.Definition().ownedPagesMap >> 8;
  at.catalogMap = catalog.Definition().ownedPagesMap;
  at.catalog = catalog.Definition();
  at.pageCount = db->Pages().PageCount();
  EXPECT_TRUE(CheckStructure(*db, {.strict = true}).empty());
  return at;
}

// The AutoNumber column 编号 (the first in the definition) made variable: it
// then shares variable slot 0 with 分类, whose "x" is 2 bytes, not 4.
void MakeAutoNumberVariable(const Places& at) {
  const std::uint64_t flags = 63 + 12 * at.data.realIndexes.size() + 15;
  Poke(at.path, at.data.firstPage * 4096ull + flags, {Column::kAutoNumber | Column::kNullable});
}

// A table "numbered" whose AutoNumber column n is stored in two bytes: as an
// Integer (`type`), or as a Long whose definition gives it a length of 2.
// Returns its definition page.
std::uint32_t AddShortAutoNumber(Places& at, std::uint8_t type, std::uint16_t length) {
  auto db = OpenForChanges(at.path, kDbPassword);
  db->CreateTable(
      {"numbered", {{"n", ColumnType::Long, 0, true}, {"t", ColumnType::Text, 20}}, {}});
  const TableDef def = db->OpenTable("numbered").Definition();
  db.reset();
  const std::uint64_t entry = def.firstPage * 4096ull + 63;  // no indexes: the first column
  Poke(at.path, entry + format::kColumnTypeOffset, {type});
  Poke(at.path, entry + format::kColumnLengthOffset, Le16(length));
  return def.firstPage;
}

// Sets or clears page `page`'s bit in the inline usage map at row pointer `map`.
void SetMapBit(const std::string& path, std::uint32_t map, std::uint32_t page, bool on) {
  const auto bytes = PageOf(path, map >> 8);
  const auto slot = datapage::ReadSlot(path, bytes.data(), map & 0xFF, map >> 8);
  ASSERT_EQ(bytes[slot.begin], format::kMapInline);
  const std::uint32_t bit = page - Get32(bytes.data() + slot.begin, 1);
  const std::size_t at = slot.begin + 5 + bit / 8;
  const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
  Poke(path, (map >> 8) * 4096ull + at,
       {static_cast<std::uint8_t>(on ? bytes[at] | mask : bytes[at] & ~mask)});
}

// Sets page `page`'s bit (free) in the global usage map, page 1 row 0.
void MarkFree(const Places& at, std::uint32_t page) { SetMapBit(at.path, kGlobalMap, page, true); }

// Turns the inline map at `map` into a reference map whose one bitmap page,
// added at the end of the file, lists what the inline map listed; returns that page.
std::uint32_t MakeReferenceMap(const std::string& path, std::uint32_t map) {
  const auto bytes = PageOf(path, map >> 8);
  const auto slot = datapage::ReadSlot(path, bytes.data(), map & 0xFF, map >> 8);
  const std::uint32_t start = Get32(bytes.data() + slot.begin, 1);
  std::vector<std::uint8_t> bitmap(4096, 0);
  bitmap[0] = format::kPageUsageMap;
  bitmap[1] = 0x01;
  for (std::uint32_t bit = 0; bit < (slot.Size() - 5) * 8; ++bit)
    if ((bytes[slot.begin + 5 + bit / 8] >> (bit % 8)) & 1)
      bitmap[4 + (start + bit) / 8] |= static_cast<std::uint8_t>(1u << ((start + bit) % 8));
  const auto mapPage = static_cast<std::uint32_t>(FileBytes(path).size() / 4096);
  Poke(path, mapPage * 4096ull, bitmap);
  std::vector<std::uint8_t> reference = {format::kMapReference};
  const auto first = Le32(mapPage);
  reference.insert(reference.end(), first.begin(), first.end());
  reference.resize(slot.Size(), 0);
  Poke(path, (map >> 8) * 4096ull + slot.begin, reference);
  return mapPage;
}

// A table whose definition needs a second page; returns that page.
std::uint32_t AddWideTable(const Places& at) {
  auto db = OpenForChanges(at.path, kDbPassword);
  TableSpec spec{"wide", {}, {}};
  for (int i = 0; i < 120; ++i)
    spec.columns.push_back({"a column with a long name " + std::to_string(i), ColumnType::Long});
  db->CreateTable(spec);
  const auto pages = db->OpenTable("wide").Definition().pages;
  EXPECT_GE(pages.size(), 2u);
  return pages.back();
}

// A table with an index over three leaves; returns a leaf that is not the root.
std::uint32_t AddIndexedTable(const Places& at) {
  auto db = OpenForChanges(at.path, kDbPassword);
  db->CreateTable({"keyed", {{"k", ColumnType::Long}}, {{"by k", {"k"}}}});
  {
    WriteScope scope(db->Pages());
    for (std::int32_t k = 0; k < 1000; ++k) db->Insert("keyed", {{"k", Value(k)}});
    scope.Commit();
  }
  const RealIndex index = db->OpenTable("keyed").Definition().realIndexes.at(0);
  const auto pages =
      IndexTree(db->Pages(), db->Maps(), index.rootPage, index.usageMap, 0).AllPages();
  EXPECT_GE(pages.size(), 3u);
  return pages.back();
}

// Makes the memo field of column `column` in row `id` a copy of `field`.
void CopyMemoField(const Places& at, RowId id, std::size_t column,
                   const std::vector<std::uint8_t>& field) {
  auto db = OpenForChanges(at.path, kDbPassword);
  const auto own = *db->OpenTable("data").ReadStored(id).at(column);
  db.reset();
  // The row may have moved when it grew: its field is found in the whole file.
  const auto bytes = FileBytes(at.path);
  const auto found = std::search(bytes.begin(), bytes.end(), own.begin(), own.end());
  ASSERT_NE(found, bytes.end());
  ASSERT_EQ(std::search(found + 1, bytes.end(), own.begin(), own.end()), bytes.end());
  Poke(at.path, static_cast<std::uint64_t>(found - bytes.begin()), field);
  EXPECT_EQ(*OpenForChanges(at.path, kDbPassword)->OpenTable("data").ReadStored(id).at(column),
            field);
}

// A second memo column m, and a new row whose m field names the long-value
// row of its 备注 field.
void ShareLongValueWithinRow(Places& at) {
  std::vector<std::uint8_t> memo;
  std::size_t m = 0;
  {
    auto db = OpenForChanges(at.path, kDbPassword);
    db->AddColumn("data", {"m", ColumnType::Memo});
    db->Insert("data", {{"备注", Value(LongNote(300, 8))}, {"m", Value(LongNote(300, 7))}});
    Table t = db->OpenTable("data");
    const auto& columns = t.Definition().columns;
    m = static_cast<std::size_t>(std::find_if(columns.begin(), columns.end(),
                                              [](const Column& c) { return c.name == "m"; }) -
                                 columns.begin());
    for (RowId id : t.RowIds())
      if (t.ReadStored(id).at(m)) at.damagedRow = id;
    memo = *t.ReadStored(at.damagedRow).at(kMemoColumn);
  }
  at.damagedPage = Get32(memo.data(), 4) >> 8;
  CopyMemoField(at, at.damagedRow, m, memo);
}

const RealIndex& CatalogIndex(const Places& at) { return at.catalog.realIndexes.at(0); }

// A memo that fills a long-value page of its own.
void InsertPageOfMemo(Database& db, const Places&) {
  db.Insert("data", {{"备注", Value(std::string(4070, 'z'))}});
}

struct Damage {
  const char* what;
  std::function<void(Places&)> apply;
  std::function<void(Database&, const Places&)> change;
  std::function<std::uint32_t(const Places&)> page;  // the page the error must name
};

// The memo column's free-space map pointer, which follows its usage map's in the definition.
void PointMemoFreeMapAtCatalogMap(const Places& at) {
  const auto tdef = PageOf(at.path, at.data.firstPage);
  const auto own = Le32(at.data.columns[kMemoColumn].ownedPagesMap);
  const auto entry = std::search(tdef.begin(), tdef.end(), own.begin(), own.end());
  ASSERT_NE(entry, tdef.end());
  Poke(at.path, at.data.firstPage * 4096ull + static_cast<std::uint64_t>(entry - tdef.begin()) + 4,
       Le32(at.catalogMap));
}

void NewMemo(Database& db, RowId id) { db.Update("data", id, {{"备注", Value(LongNote(20, 3))}}); }

// A change whose first new page is a definition's, for no usage map of its own.
void CreateSmallTable(Database& db, const Places&) {
  db.CreateTable({"small", {{"n", ColumnType::Long}}, {}});
}

std::uint32_t DamagedPage(const Places& at) { return at.damagedPage; }

const Damage kDamages[] = {
    {"last slot of the map page reaching over the slot table",
     [](const Places& at) {
       const auto page = PageOf(at.path, at.mapPage);
       const std::uint16_t count = datapage::SlotCount(at.path, page.data(), at.mapPage);
       // The last row now starts right after the slot table: no room left, whatever the free space
       // says.
       Poke(at.path, at.mapPage * 4096ull + 14 + 2 * (count - 1u),
            Le16(static_cast<std::uint16_t>(14 + 2 * count)));
     },
     [](Database& db, const Places&) {
       db.AddColumn("data", {"m", ColumnType::Memo});
     },
     [](const Places& at) { return at.mapPage; }},
    {"last slot of the map page before the slot table",
     [](const Places& at) {
       const auto page = PageOf(at.path, at.mapPage);
       const std::uint16_t count = datapage::SlotCount(at.path, page.data(), at.mapPage);
       Poke(at.path, at.mapPage * 4096ull + 14 + 2 * (count - 1u), Le16(0));
     },
     [](Database& db, const Places&) {
       db.AddColumn("data", {"m", ColumnType::Memo});
     },
     [](const Places& at) { return at.mapPage; }},
    {"free space of a data page claiming room it has not",
     [](const Places& at) {
       const auto page = PageOf(at.path, at.singleMemoRow.page);
       const std::uint16_t count = datapage::SlotCount(at.path, page.data(), at.singleMemoRow.page);
       Poke(at.path, at.singleMemoRow.page * 4096ull + 14 + 2 * (count - 1u),
            Le16(static_cast<std::uint16_t>(14 + 2 * count + 4)));
     },
     [](Database& db, const Places&) {
       db.Insert("data", {{"姓名", Value(std::string("新"))}});
     },
     [](const Places& at) { return at.singleMemoRow.page; }},
    {"memo pointing past the rows of its LVAL page",
     [](const Places& at) {
       const std::uint32_t ptr = Get32(at.singleField.data(), 4);
       Poke(at.path, at.MemoPointerAt(at.singleMemoRow, at.singleField),
            Le32((ptr & ~0xFFu) | 0xC8));
     },
     [](Database& db, const Places& at) { NewMemo(db, at.singleMemoRow); },
     [](const Places& at) { return Get32(at.singleField.data(), 4) >> 8; }},
    {"memo pointing at a catalog row",
     [](const Places& at) {
       Poke(at.path, at.MemoPointerAt(at.singleMemoRow, at.singleField),
            Le32(at.catalogRowPage << 8));
     },
     [](Database& db, const Places& at) { NewMemo(db, at.singleMemoRow); },
     [](const Places& at) { return at.catalogRowPage; }},
    {"deleted row's memo pointing at a catalog row",
     [](const Places& at) {
       Poke(at.path, at.MemoPointerAt(at.singleMemoRow, at.singleField),
            Le32(at.catalogRowPage << 8));
     },
     [](Database& db, const Places& at) { db.Delete("data", at.singleMemoRow); },
     [](const Places& at) { return at.catalogRowPage; }},
    {"memo chain pointing at a catalog row",
     [](const Places& at) {
       Poke(at.path, at.MemoPointerAt(at.chainMemoRow, at.chainField),
            Le32(at.catalogRowPage << 8));
     },
     [](Database& db, const Places& at) { NewMemo(db, at.chainMemoRow); },
     [](const Places& at) { return at.catalogRowPage; }},
    {"AutoNumber field shorter than a Long", MakeAutoNumberVariable,
     [](Database& db, const Places&) {
       db.Insert("data", {{"分类", Value(std::string("x"))}});
     },
     [](const Places& at) { return at.singleMemoRow.page; }},
    {"AutoNumber column of type Integer",
     [](Places& at) {
       at.damagedPage = AddShortAutoNumber(at, static_cast<std::uint8_t>(ColumnType::Integer), 2);
     },
     [](Database& db, const Places&) {
       db.Insert("numbered", {{"n", Value(std::int32_t{5})}, {"t", Value(std::string("x"))}});
     },
     DamagedPage},
    {"AutoNumber Long of length 2",
     [](Places& at) {
       AddShortAutoNumber(at, static_cast<std::uint8_t>(ColumnType::Long), 2);
       auto db = OpenReadOnly(at.path, kDbPassword);
       at.damagedPage = db->OpenTable("numbered").Definition().firstPage;
     },
     [](Database& db, const Places&) {
       db.Insert("numbered", {{"t", Value(std::string("x"))}});
     },
     DamagedPage},
    {"memo column's usage map made a reference to the catalog's definition",
     [](const Places& at) {
       const std::uint32_t map = at.data.columns[kMemoColumn].ownedPagesMap;
       const auto page = PageOf(at.path, map >> 8);
       const auto slot = datapage::ReadSlot(at.path, page.data(), map & 0xFF, map >> 8);
       std::vector<std::uint8_t> reference = {0x01};
       const auto catalog = Le32(2);
       reference.insert(reference.end(), catalog.begin(), catalog.end());
       reference.resize(slot.Size(), 0);
       Poke(at.path, (map >> 8) * 4096ull + slot.begin, reference);
     },
     InsertPageOfMemo,
     [](const Places& at) { return at.data.columns[kMemoColumn].ownedPagesMap >> 8; }},
    {"global map marking the header free", [](const Places& at) { MarkFree(at, 0); },
     InsertPageOfMemo, [](const Places&) { return 0u; }},
    {"global map marking a long-value page free",
     [](const Places& at) { MarkFree(at, Get32(at.singleField.data(), 4) >> 8); }, InsertPageOfMemo,
     [](const Places& at) { return Get32(at.singleField.data(), 4) >> 8; }},
    {"global map marking a data page of data free",
     [](const Places& at) { MarkFree(at, at.singleMemoRow.page); }, InsertPageOfMemo,
     [](const Places& at) { return at.singleMemoRow.page; }},
    {"global map marking the definition of data free",
     [](const Places& at) { MarkFree(at, at.data.firstPage); }, InsertPageOfMemo,
     [](const Places& at) { return at.data.firstPage; }},
    {"global map marking a long-value page free before a new definition",
     [](const Places& at) { MarkFree(at, Get32(at.singleField.data(), 4) >> 8); }, CreateSmallTable,
     [](const Places& at) { return Get32(at.singleField.data(), 4) >> 8; }},
    {"global map marking the root of the catalog's index free",
     [](const Places& at) { MarkFree(at, CatalogIndex(at).rootPage); }, InsertPageOfMemo,
     [](const Places& at) { return CatalogIndex(at).rootPage; }},
    {"global map marking free an index leaf that its map lost but its tree reaches",
     [](Places& at) {
       at.damagedPage = AddIndexedTable(at);
       const auto index = OpenReadOnly(at.path)->OpenTable("keyed").Definition().realIndexes.at(0);
       SetMapBit(at.path, index.usageMap, at.damagedPage, false);
       MarkFree(at, at.damagedPage);
     },
     CreateSmallTable, DamagedPage},
    {"global map marking the page of the tables' usage maps free",
     [](const Places& at) { MarkFree(at, at.mapPage); }, CreateSmallTable,
     [](const Places& at) { return at.mapPage; }},
    {"global map marking the second page of a definition free",
     [](Places& at) {
       at.damagedPage = AddWideTable(at);
       MarkFree(at, at.damagedPage);
     },
     InsertPageOfMemo, DamagedPage},
    {"global map marking a bitmap page of a memo column's map free",
     [](Places& at) {
       at.damagedPage = MakeReferenceMap(at.path, at.data.columns[kMemoColumn].ownedPagesMap);
       MarkFree(at, at.damagedPage);
     },
     CreateSmallTable, DamagedPage},
    {"global map marking a bitmap page of an index's map free",
     [](Places& at) {
       at.damagedPage = MakeReferenceMap(at.path, CatalogIndex(at).usageMap);
       MarkFree(at, at.damagedPage);
     },
     InsertPageOfMemo, DamagedPage},
    {"global map marking its own bitmap page free",
     [](Places& at) {
       MarkFree(at, at.pageCount);
       at.damagedPage = MakeReferenceMap(at.path, kGlobalMap);
     },
     InsertPageOfMemo, DamagedPage},
    {"two memo fields of a row naming one long-value row when the row is deleted",
     ShareLongValueWithinRow,
     [](Database& db, const Places& at) { db.Delete("data", at.damagedRow); }, DamagedPage},
    {"two memo fields of a row naming one long-value row when one is replaced",
     ShareLongValueWithinRow, [](Database& db, const Places& at) { NewMemo(db, at.damagedRow); },
     DamagedPage},
    {"memo column naming the catalog's usage map",
     [](const Places& at) {
       // The column's map pointers follow the columns' names, as 10-byte entries.
       const auto tdef = PageOf(at.path, at.data.firstPage);
       const auto own = Le32(at.data.columns[kMemoColumn].ownedPagesMap);
       const auto entry = std::search(tdef.begin(), tdef.end(), own.begin(), own.end());
       ASSERT_NE(entry, tdef.end());
       Poke(at.path, at.data.firstPage * 4096ull + static_cast<std::uint64_t>(entry - tdef.begin()),
            Le32(at.catalogMap));
     },
     InsertPageOfMemo, [](const Places& at) { return at.catalogRowPage; }},
    // A long-value page that gains or loses a row is marked in the free-space map too.
    {"memo column's free-space map naming the catalog's usage map", PointMemoFreeMapAtCatalogMap,
     InsertPageOfMemo, [](const Places& at) { return at.catalogRowPage; }},
    {"replaced memo whose column's free-space map names the catalog's usage map",
     PointMemoFreeMapAtCatalogMap,
     [](Database& db, const Places& at) { NewMemo(db, at.singleMemoRow); },
     [](const Places& at) { return at.catalogRowPage; }},
    {"usage map listing only pages past the end",
     [](const Places& at) {
       const auto page = PageOf(at.path, at.data.ownedPagesMap >> 8);
       const auto slot = datapage::ReadSlot(at.path, page.data(), at.data.ownedPagesMap & 0xFF,
                                            at.data.ownedPagesMap >> 8);
       std::vector<std::uint8_t> map = {0x00};
       const auto start = Le32(at.pageCount + 100);
       map.insert(map.end(), start.begin(), start.end());
       map.push_back(0x0F);
       Poke(at.path, (at.data.ownedPagesMap >> 8) * 4096ull + slot.begin, map);
       Poke(at.path, (at.data.ownedPagesMap >> 8) * 4096ull + slot.begin + map.size(),
            std::vector<std::uint8_t>(slot.Size() - map.size(), 0));
     },
     [](Database& db, const Places&) {
       db.Insert("data", {{"姓名", Value(std::string("新"))}});
     },
     [](const Places& at) { return at.data.ownedPagesMap >> 8; }},
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.what; }

class DamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamageTest, IsRefusedBeforeAnythingIsWritten) {
  TempFolder dir;
  Places at = MakeBook(dir.Path("book.udb"));
  GetParam().apply(at);
  const auto before = FileBytes(at.path);
  try {
    auto db = OpenForChanges(at.path, kDbPassword);
    GetParam().change(*db, at);
    ADD_FAILURE() << "the change was made";
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::CorruptFile) << e.what();
    const std::string message = e.what();
    const std::string damaged =
        at.path + " is damaged: page " + std::to_string(GetParam().page(at)) + ": ";
    EXPECT_EQ(message.substr(0, damaged.size()), damaged) << message;
    // A page the global map marks free is refused as such, not by what breaks once it was used.
    if (std::string_view(GetParam().what).starts_with("global map marking")) {
      EXPECT_NE(message.find("the global usage map marks this page free"), std::string::npos)
          << message;
    }
  }
  EXPECT_TRUE(FileBytes(at.path) == before) << "the file changed";
  EXPECT_FALSE(DiskFiles().Exists(JournalPath(at.path)));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamageTest, ::testing::ValuesIn(kDamages), [](const auto& param) {
  std::string n = param.param.what;
  for (auto& c : n)
    if (c == ' ' || c == '-' || c == '\'') c = '_';
  return n;
});

// A creation date that is no day number (NaN, infinite, far out of range)
// masks the password with 0; the book opens for changes and takes a row.
TEST(CreationDateTest, AnyStoredDateOpensForChanges) {
  for (const double date : {std::nan(""), 1e300, -1e300, HUGE_VAL, 2147483648.0, -2147483649.0}) {
    TempFolder dir;
    const std::string path = dir.Path("book.udb");
    storage::CreateBook(path, {"", "E308B1BD2882775F"});
    auto page0 = PageOf(path, 0);
    const std::span<std::uint8_t> masked(page0.data() + format::kHeaderMaskOffset,
                                         format::kHeaderMaskSize);
    Rc4Apply(format::kHeaderMaskKey, masked);
    Put64(page0.data(), format::kHeaderCreationDateOffset, std::bit_cast<std::uint64_t>(date));
    std::fill_n(page0.begin() + format::kHeaderPasswordOffset, format::kHeaderPasswordSize,
                std::uint8_t{0});
    Rc4Apply(format::kHeaderMaskKey, masked);
    Poke(path, 0, page0);
    auto db = OpenForChanges(path, "");
    db->Insert("data", {{"姓名", Value(std::string("新"))}});
    EXPECT_EQ(ReadBackWriter(*db, "data").size(), 1u) << date;
  }
}

TEST(DamagedCompactionTest, RefusesAFieldShorterThanItsType) {
  TempFolder dir;
  const Places at = MakeBook(dir.Path("book.udb"));
  MakeAutoNumberVariable(at);
  const auto before = FileBytes(at.path);
  const std::string copy = dir.Path("copy.udb");
  try {
    CompactDatabase(at.path, copy, kDbPassword);
    ADD_FAILURE() << "the damaged book was compacted";
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::CorruptFile) << e.what();
    EXPECT_NE(std::string(e.what()).find("column '编号' of table 'data', which needs 4"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(DiskFiles().Exists(copy));
  EXPECT_TRUE(FileBytes(at.path) == before);
}

TEST(DamagedCheckTest, NamesAFieldShorterThanItsType) {
  TempFolder dir;
  const Places at = MakeBook(dir.Path("book.udb"));
  MakeAutoNumberVariable(at);
  const auto faults = CheckStructure(*OpenReadOnly(at.path));
  bool named = false;
  for (const auto& f : faults)
    named |= f.find("holds 2 bytes for column '编号' of table 'data', which needs 4") !=
             std::string::npos;
  EXPECT_TRUE(named) << faults.size() << " faults, first: " << (faults.empty() ? "" : faults[0]);
}

// Two rows whose memos name one long-value row: deleting either would free
// the other's text. No change finds it without reading the whole table; the
// check does.
TEST(DamagedCheckTest, NamesTwoFieldsUsingOneLongValueRow) {
  TempFolder dir;
  const Places at = MakeBook(dir.Path("book.udb"));
  RowId other;
  {
    auto db = OpenForChanges(at.path, kDbPassword);
    db->Insert("data", {{"备注", Value(LongNote(300, 9))}});
    other = db->OpenTable("data").RowIds().back();
  }
  CopyMemoField(at, other, kMemoColumn, at.singleField);
  const std::uint32_t ptr = Get32(at.singleField.data(), 4);
  const std::string shared = "long-value row " + std::to_string(ptr >> 8) + ":" +
                             std::to_string(ptr & 0xFF) + " is used by two fields: ";
  auto name = [](RowId id) {
    return "row " + std::to_string(id.page) + ":" + std::to_string(id.row) +
           " column '备注' of table 'data'";
  };
  const auto faults = CheckStructure(*OpenReadOnly(at.path));
  bool named = false;
  for (const auto& f : faults)
    named |= f == shared + name(at.singleMemoRow) + " and " + name(other) ||
             f == shared + name(other) + " and " + name(at.singleMemoRow);
  EXPECT_TRUE(named) << faults.size() << " faults, first: " << (faults.empty() ? "" : faults[0]);
}

}  // namespace
}  // namespace vorenta::jet::testing
