// Index trees built and changed in bulk: the loader that builds a tree from
// entries in order, without descending, and batches of sorted inserts and
// removals; each held against the same entries put in one at a time, and
// every tree walked level by level (links both ways, each parent entry the
// last entry of its child). DELETE of many rows through a table, which
// removes its entries in batches, keeps every tree sound under the strict
// check.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "storage/jet/Database.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

// A leaf page holds 3,615 bytes of entries: 15 entries of a 237-byte key
// (241 bytes with the row pointer) fill it exactly, and 14 of them (245
// bytes with the child page) fill an intermediate page.
constexpr std::size_t kFullLeafKey = 237;
constexpr std::size_t kEntriesOfAFullLeaf = 15;

// Entry `i` of a run whose keys share no first byte (so no prefix), up to 256.
IndexEntry Distinct(std::size_t i, std::size_t keySize) {
  KeyBytes key(keySize, 'k');
  key[0] = static_cast<char>(i);
  return {key, static_cast<std::uint32_t>(100 + i), static_cast<std::uint8_t>(i % 7)};
}

// Keys as a Long column's: a flag byte and four bytes big-endian, so that
// neighbours share most of their bytes.
IndexEntry LongLike(std::uint32_t i) {
  KeyBytes key = {'\x7F', static_cast<char>(i >> 24), static_cast<char>(i >> 16),
                  static_cast<char>(i >> 8), static_cast<char>(i)};
  return {key, 200 + i / 50, static_cast<std::uint8_t>(i % 50)};
}

// Two empty indexes of one table in a new file, in an open change.
class TwoIndexes {
 public:
  TwoIndexes()
      : db_(Database::CreateEmpty(dir_.Path("trees.mdb"), "")),
        def_((db_.CreateTable({"t",
                               {{"a", ColumnType::Text, 255}, {"b", ColumnType::Text, 255}},
                               {{"byA", {"a"}}, {"byB", {"b"}}}}),
              db_.OpenTable("t").Definition())),
        scope_(db_.Pages()) {}

  IndexTree Tree(int n) {
    const RealIndex& r = def_.realIndexes.at(static_cast<std::size_t>(n));
    return IndexTree(db_.Pages(), db_.Maps(), r.rootPage, r.usageMap, def_.firstPage);
  }
  IndexBulkLoader Loader(int n) {
    const RealIndex& r = def_.realIndexes.at(static_cast<std::size_t>(n));
    return IndexBulkLoader(db_.Pages(), db_.Maps(), r.rootPage, r.usageMap, def_.firstPage);
  }
  std::uint32_t Root(int n) const {
    return def_.realIndexes.at(static_cast<std::size_t>(n)).rootPage;
  }
  Pager& Pages() { return db_.Pages(); }

 private:
  TempFolder dir_;
  Database db_;
  TableDef def_;
  WriteScope scope_;
};

struct Shape {
  int levels = 0;
  std::size_t pages = 0;
  std::vector<IndexEntry> entries;  // the leaves', left to right
};

// Walks the tree a level at a time from its root: each level's nodes in
// order of their parents' entries, linked both ways to their neighbours (the
// root to none), every parent entry the key and row of its child's last
// entry, and the leaves' entries in order.
Shape WalkLevels(Pager& pager, std::uint32_t root) {
  Shape shape;
  std::vector<IndexNode> level = {ReadIndexNode(pager, root)};
  while (true) {
    ++shape.levels;
    shape.pages += level.size();
    for (std::size_t i = 0; i < level.size(); ++i) {
      EXPECT_EQ(level[i].prev, i == 0 ? 0 : level[i - 1].page) << "page " << level[i].page;
      EXPECT_EQ(level[i].next, i + 1 == level.size() ? 0 : level[i + 1].page)
          << "page " << level[i].page;
      EXPECT_EQ(level[i].leaf, level.front().leaf) << "page " << level[i].page;
    }
    if (level.front().leaf) break;
    std::vector<IndexNode> below;
    for (const IndexNode& node : level)
      for (const IndexEntry& e : node.entries) {
        below.push_back(ReadIndexNode(pager, e.child));
        EXPECT_FALSE(below.back().entries.empty()) << "page " << e.child;
        if (below.back().entries.empty()) return shape;
        EXPECT_TRUE(below.back().entries.back().SameRow(e))
            << "page " << node.page << " does not hold its child " << e.child << "'s last entry";
      }
    level = std::move(below);
  }
  for (const IndexNode& leaf : level)
    shape.entries.insert(shape.entries.end(), leaf.entries.begin(), leaf.entries.end());
  EXPECT_TRUE(std::is_sorted(shape.entries.begin(), shape.entries.end()));
  return shape;
}

bool SameEntries(const std::vector<IndexEntry>& a, const std::vector<IndexEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const IndexEntry& x, const IndexEntry& y) { return x.SameRow(y); });
}

struct LoadCase {
  const char* what;
  std::vector<IndexEntry> entries;
  int levels;         // 0: not pinned
  std::size_t pages;  // 0: not pinned
};

std::vector<IndexEntry> DistinctRun(std::size_t count, std::size_t keySize) {
  std::vector<IndexEntry> run;
  for (std::size_t i = 0; i < count; ++i) run.push_back(Distinct(i, keySize));
  return run;
}

std::vector<IndexEntry> LongLikeRun(std::uint32_t count) {
  std::vector<IndexEntry> run;
  for (std::uint32_t i = 0; i < count; ++i) run.push_back(LongLike(i * 3));
  return run;
}

TEST(IndexBulkLoaderTest, BuildsTheTreeThatEntriesInsertedOneByOneFill) {
  const LoadCase cases[] = {
      {"one entry", DistinctRun(1, kFullLeafKey), 1, 1},
      {"exactly a full leaf", DistinctRun(kEntriesOfAFullLeaf, kFullLeafKey), 1, 1},
      {"a full leaf and one more", DistinctRun(kEntriesOfAFullLeaf + 1, kFullLeafKey), 2, 3},
      // 16 leaves; their 16 entries need two intermediate pages of 14.
      {"enough for three levels", DistinctRun(15 * 15 + 1, kFullLeafKey), 3, 16 + 2 + 1},
      // Two entries of the longest key a page; ten leaves, five, three, two, one.
      {"the longest keys", DistinctRun(20, 1799), 5, 10 + 5 + 3 + 2 + 1},
      {"short keys sharing a prefix", LongLikeRun(5000), 0, 0},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TwoIndexes trees;
    IndexBulkLoader loader = trees.Loader(0);
    for (const IndexEntry& e : c.entries) ASSERT_TRUE(loader.Append(e));
    loader.Finish();
    EXPECT_EQ(loader.Keys(), c.entries.size());
    const Shape loaded = WalkLevels(trees.Pages(), trees.Root(0));
    EXPECT_TRUE(SameEntries(loaded.entries, c.entries));
    if (c.levels) {
      EXPECT_EQ(loaded.levels, c.levels);
    }
    if (c.pages) {
      EXPECT_EQ(loaded.pages, c.pages);
    }
    EXPECT_EQ(trees.Tree(0).AllPages().size(), loaded.pages);
    // Lookups and changes work on the loaded tree as on any other.
    IndexTree tree = trees.Tree(0);
    for (std::size_t i = 0; i < c.entries.size(); i += 7) {
      const auto found = tree.Range(c.entries[i].key, c.entries[i].key);
      ASSERT_EQ(found.size(), 1u) << i;
      EXPECT_TRUE(found[0].SameRow(c.entries[i])) << i;
    }
    IndexTree oneByOne = trees.Tree(1);
    for (const IndexEntry& e : c.entries) oneByOne.Insert(e);
    EXPECT_TRUE(SameEntries(oneByOne.AllEntries(), loaded.entries));
    // A leaf the loader filled splits when an entry goes in its middle.
    IndexEntry middle = c.entries[c.entries.size() / 2];
    middle.slot = static_cast<std::uint8_t>(middle.slot + 1);
    if (middle.key.size() <= 1799 / 2) {
      tree.Insert(middle);
      EXPECT_EQ(WalkLevels(trees.Pages(), trees.Root(0)).entries.size(), c.entries.size() + 1);
    }
  }
}

TEST(IndexBulkLoaderTest, TakesEntriesOnlyInOrderAndKeysItCanStore) {
  TwoIndexes trees;
  IndexBulkLoader loader = trees.Loader(0);
  ASSERT_TRUE(loader.Append(LongLike(10)));
  EXPECT_FALSE(loader.Append(LongLike(9))) << "an entry before the last";
  EXPECT_FALSE(loader.Append(LongLike(10))) << "the same entry again";
  IndexEntry sameKey = LongLike(10);
  sameKey.slot = 49;
  EXPECT_TRUE(loader.Append(sameKey)) << "the same key for a later row";
  try {
    loader.Append(Distinct(255, 1800));
    ADD_FAILURE() << "a key longer than an index stores went in";
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
  }
  loader.Finish();
  EXPECT_EQ(loader.Keys(), 1u);
  EXPECT_EQ(trees.Tree(0).AllEntries().size(), 2u);
  EXPECT_THROW(trees.Loader(0), std::logic_error) << "the tree is no longer empty";
}

// Sorted batches merged into a tree and taken out of it give the trees that
// the same entries one at a time give, with the same counts of keys.
TEST(IndexBatchTest, SortedInsertsAndRemovalsMatchOneAtATime) {
  std::mt19937 rng(25);
  std::vector<IndexEntry> all;
  for (std::uint32_t i = 0; i < 6000; ++i) {
    IndexEntry e = LongLike(i / 3);  // three rows a key
    e.page = 300 + i;
    all.push_back(e);
  }
  std::shuffle(all.begin(), all.end(), rng);
  TwoIndexes trees;
  IndexTree batched = trees.Tree(0), single = trees.Tree(1);
  std::uint32_t batchedKeys = 0, singleKeys = 0;
  for (std::size_t start = 0; start < all.size(); start += 1000) {
    std::vector<IndexEntry> batch(all.begin() + static_cast<std::ptrdiff_t>(start),
                                  all.begin() + static_cast<std::ptrdiff_t>(start + 1000));
    std::sort(batch.begin(), batch.end());
    batchedKeys += batched.InsertSorted(batch);
    for (const IndexEntry& e : batch) singleKeys += single.Insert(e) ? 1 : 0;
  }
  EXPECT_EQ(batchedKeys, 2000u);
  EXPECT_EQ(singleKeys, 2000u);
  EXPECT_TRUE(SameEntries(WalkLevels(trees.Pages(), trees.Root(0)).entries, single.AllEntries()));

  // Every other entry, then a run of whole keys, then the rest.
  std::sort(all.begin(), all.end());
  std::vector<IndexEntry> everyOther, run, rest;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i % 2)
      everyOther.push_back(all[i]);
    else if (i >= 1200 && i < 4800)
      run.push_back(all[i]);
    else
      rest.push_back(all[i]);
  }
  for (const auto* removed : {&everyOther, &run, &rest}) {
    const IndexTree::Removal removal = batched.RemoveSorted(*removed);
    std::uint32_t gone = 0;
    for (const IndexEntry& e : *removed)
      gone += single.Remove(e) == IndexTree::Removed::kKeyGone ? 1 : 0;
    EXPECT_EQ(removal.missing, 0u);
    EXPECT_EQ(removal.keysGone, gone);
    const Shape shape = WalkLevels(trees.Pages(), trees.Root(0));
    EXPECT_TRUE(SameEntries(shape.entries, single.AllEntries()));
  }
  EXPECT_TRUE(batched.Empty());
  EXPECT_EQ(batched.RemoveSorted(std::vector<IndexEntry>{all[0]}).missing, 1u);
}

TEST(IndexBatchTest, AUniqueIndexRefusesAKeyThereOrTwiceInTheBatch) {
  TwoIndexes trees;
  IndexTree tree = trees.Tree(0);
  tree.InsertSorted(std::vector<IndexEntry>{LongLike(1), LongLike(5)}, true);
  IndexEntry again = LongLike(5);
  again.page = 999;
  IndexEntry twice = LongLike(7);
  twice.page = 999;
  for (const std::vector<IndexEntry>& batch :
       {std::vector<IndexEntry>{LongLike(3), again}, {LongLike(7), twice}}) {
    try {
      tree.InsertSorted(batch, true);
      ADD_FAILURE() << "a duplicate key went into a unique index";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Constraint) << e.what();
    }
  }
  EXPECT_THROW(tree.InsertSorted(std::vector<IndexEntry>{LongLike(9), LongLike(8)}),
               std::logic_error)
      << "a batch out of order";
}

// A table of many rows, a primary key and a text index whose keys repeat.
std::string BookOfRows(const TempFolder& dir, int rows) {
  const std::string path = dir.Path("rows.mdb");
  {
    Database db = Database::CreateEmpty(path, "");
    db.CreateTable({"t",
                    {{"id", ColumnType::Long}, {"name", ColumnType::Text, 255}},
                    {{"PrimaryKey", {"id"}, true, true}, {"byName", {"name"}}}});
    WriteScope scope(db.Pages());
    Table t = db.OpenTable("t");
    for (int i = 0; i < rows; ++i)
      t.Insert({{"id", Value(std::int32_t{i})}, {"name", Value("名字 " + std::to_string(i % 97))}});
    scope.Commit();
  }
  return path;
}

TEST(DeleteManyRowsTest, KeepsEveryTreeSoundAndItsCounts) {
  constexpr int kRows = 3000;
  struct Case {
    const char* what;
    bool (*goes)(int id);
  };
  const Case cases[] = {
      {"a range", [](int id) { return id >= 700 && id < 2300; }},
      {"every row", [](int) { return true; }},
      {"every other row", [](int id) { return id % 2 == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = BookOfRows(dir, kRows);
    std::set<int> kept;
    {
      auto db = OpenForChanges(path, "");
      Table t = db->OpenTable("t");
      std::vector<RowId> ids;
      for (Cursor cursor = t.Scan(); cursor.Next();) {
        const int id = cursor.Values()[0].Get<std::int32_t>();
        if (c.goes(id))
          ids.push_back(cursor.Id());
        else
          kept.insert(id);
      }
      WriteScope scope(db->Pages());
      t.Delete(ids);
      scope.Commit();
    }
    auto db = OpenReadOnly(path, "");
    const auto faults = CheckStructure(*db, {.strict = true});
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults[0];
    Table t = db->OpenTable("t");
    std::set<int> left;
    std::set<std::string> names;
    for (Cursor cursor = t.Scan(); cursor.Next();) {
      left.insert(cursor.Values()[0].Get<std::int32_t>());
      names.insert(cursor.Values()[1].Get<std::string>());
    }
    EXPECT_EQ(left, kept);
    EXPECT_EQ(t.RowCountInDefinition(), kept.size());
    EXPECT_EQ(t.Definition().realIndexes.at(0).rowCount, kept.size());
    EXPECT_EQ(t.Definition().realIndexes.at(1).rowCount, names.size());
  }
}

// A row named twice is refused at its second turn, and nothing is kept.
TEST(DeleteManyRowsTest, ARowGivenTwiceIsRefusedAndTheBookKept) {
  TempFolder dir;
  const std::string path = BookOfRows(dir, 50);
  auto db = OpenForChanges(path, "");
  Table t = db->OpenTable("t");
  const std::vector<RowId> all = t.RowIds();
  const std::vector<RowId> twice = {all[3], all[4], all[3]};
  {
    WriteScope scope(db->Pages());
    try {
      t.Delete(twice);
      ADD_FAILURE() << "a deleted row was deleted again";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::NotFound) << e.what();
    }
  }
  EXPECT_EQ(db->OpenTable("t").RowIds().size(), 50u);
  EXPECT_TRUE(CheckStructure(*db, {.strict = true}).empty());
}

}  // namespace
}  // namespace vorenta::jet::testing
