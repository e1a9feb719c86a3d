// Books that grow: past what page 1's bitmap of free pages can cover, up to
// the 2 GB a Jet 4 file can hold, and under churn of large memos, where the
// space of freed values must be used again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "storage/NewBook.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

std::string NewBook(const TempFolder& dir, const std::string& name = "book.udb") {
  const std::string path = dir.Path(name);
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  return path;
}

void ExpectClean(Database& db) {
  const auto faults = CheckStructure(db, {.strict = true});
  EXPECT_TRUE(faults.empty()) << faults.size()
                              << " faults, first: " << (faults.empty() ? "" : faults[0]);
}

std::string Bytes(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(size, '\0');
  in.read(out.data(), static_cast<std::streamsize>(size));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// Large values go into an OLE column: the same long values as memos, without
// the cost of text conversion, so that a test writes 130 MB in seconds.
std::string BlobBook(const TempFolder& dir) {
  const std::string path = NewBook(dir);
  OpenForChanges(path, kDbPassword)
      ->CreateTable({"blobs", {{"n", ColumnType::Long}, {"blob", ColumnType::Ole}}, {}});
  return path;
}

vorenta::jet::Bytes Blob(std::int32_t seed, std::size_t size) {
  vorenta::jet::Bytes out(size);
  for (std::size_t k = 0; k < size; ++k)
    out[k] = static_cast<std::uint8_t>(k * 7 + static_cast<std::size_t>(seed) * 13);
  return out;
}

NamedValues BlobRow(std::int32_t n, std::size_t size) {
  return {{"n", Value(n)}, {"blob", Value(Blob(n, size))}};
}

// Row number -> blob size, as the table holds them.
std::map<std::int32_t, std::size_t> Stored(Database& db) {
  std::map<std::int32_t, std::size_t> rows;
  Table blobs = db.OpenTable("blobs");
  for (RowId id : blobs.RowIds()) {
    const auto values = blobs.ReadRow(id);
    const auto n = values[0].Get<std::int32_t>();
    const auto& blob = values[1].Get<vorenta::jet::Bytes>();
    EXPECT_EQ(blob, Blob(n, blob.size())) << "row " << n;
    rows[n] = blob.size();
  }
  return rows;
}

// The first byte of page 1's row 0, the global map: 0 inline, 1 reference.
std::uint8_t GlobalMapForm(const std::string& path) {
  const std::string page1 = Bytes(path, kPageSize, kPageSize);
  const std::size_t rowStart =
      static_cast<unsigned char>(page1[14]) | (static_cast<unsigned char>(page1[15]) << 8);
  return static_cast<std::uint8_t>(page1[rowStart & 0x1FFF]);
}

// Large memos take the book past the ~31,000 pages that page 1's bitmap can
// cover and into the second 0x05 page's range; everything stays readable and
// consistent, and pages freed afterwards are used before the file grows.
TEST(GrowthTest, PassesWhatPageOneCanMapAndUsesFreedPagesAgain) {
  TempFolder dir;
  const std::string path = BlobBook(dir);
  const std::size_t kBlob = 1'000'000;
  std::map<std::int32_t, std::size_t> model;
  auto db = OpenForChanges(path, kDbPassword);
  for (std::int32_t n = 0; db->Pages().PageCount() < 33'500;) {
    WriteScope scope(db->Pages());  // a few commits, not one per row: each flushes
    for (const std::int32_t end = n + 8; n < end; ++n) {
      db->Insert("blobs", BlobRow(n, kBlob));
      model[n] = kBlob;
    }
    scope.Commit();
  }
  db.reset();
  EXPECT_GT(fs::file_size(path), 130'000'000u);
  EXPECT_EQ(GlobalMapForm(path), 1) << "the global map is a reference map";

  db = OpenForChanges(path, kDbPassword);
  // Every fourth row goes and as many come back: into the freed pages, all but
  // a few chains' last pieces (which go where the first candidates have room).
  WriteScope scope(db->Pages());
  Table blobs = db->OpenTable("blobs");
  const auto ids = blobs.RowIds();
  const auto next = static_cast<std::int32_t>(model.size());
  const std::size_t numberColumn[] = {0};
  for (std::size_t k = 0; k < ids.size(); k += 4) {
    model.erase(blobs.ReadRow(ids[k], numberColumn)[0].Get<std::int32_t>());
    blobs.Delete(ids[k]);
  }
  const std::uint32_t pages = db->Pages().PageCount();
  for (std::size_t k = 0; k < ids.size(); k += 4) {
    const auto n = next + static_cast<std::int32_t>(k);
    blobs.Insert(BlobRow(n, kBlob));
    model[n] = kBlob;
  }
  scope.Commit();
  EXPECT_LT(db->Pages().PageCount() - pages, pages / 400)
      << "a quarter of the book was written again";
  ExpectClean(*db);
  EXPECT_EQ(Stored(*db), model);
}

// Inserts, updates and deletes of values up to 100 KB: the file stays near
// the size of what it holds (its compacted copy), and every row reads back.
TEST(GrowthTest, ChurnOfLargeValuesStaysNearTheLiveSize) {
  TempFolder dir;
  const std::string path = BlobBook(dir);
  std::mt19937 rng(13);
  auto size = [&] { return std::uniform_int_distribution<std::size_t>(0, 100'000)(rng); };
  std::map<std::int32_t, std::size_t> model;
  auto db = OpenForChanges(path, kDbPassword);
  const std::size_t numberColumn[] = {0};
  auto change = [&](std::int32_t op) {
    Table blobs = db->OpenTable("blobs");
    const auto ids = blobs.RowIds();
    const unsigned pick = std::uniform_int_distribution<unsigned>(0, 2)(rng);
    if (ids.size() < 20 || pick == 0) {
      const std::size_t bytes = size();
      blobs.Insert(BlobRow(op, bytes));
      model[op] = bytes;
      return;
    }
    const RowId id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
    const auto n = blobs.ReadRow(id, numberColumn)[0].Get<std::int32_t>();
    if (pick == 1) {
      const std::size_t bytes = size();
      blobs.Update(id, {{"blob", Value(Blob(n, bytes))}});
      model[n] = bytes;
    } else {
      blobs.Delete(id);
      model.erase(n);
    }
  };
  // Committed 50 changes at a time: a flush per change would take most of the time.
  for (std::int32_t op = 0; op < 1500;) {
    WriteScope scope(db->Pages());
    for (const std::int32_t end = op + 50; op < end; ++op) change(op);
    scope.Commit();
  }
  ExpectClean(*db);
  EXPECT_EQ(Stored(*db), model);
  db.reset();
  const std::string compacted = dir.Path("compacted.udb");
  CompactDatabase(path, compacted, kDbPassword);
  const double ratio =
      static_cast<double>(fs::file_size(path)) / static_cast<double>(fs::file_size(compacted));
  EXPECT_LT(ratio, 1.5) << fs::file_size(path) << " bytes for " << fs::file_size(compacted)
                        << " live";
}

// At 2 GB a change is refused and the book stays as it was. The book is
// stretched to just under the limit with a hole (a sparse file), so no 2 GB
// are written; the pages of the hole are not in any map and are never used.
TEST(GrowthTest, RefusesToPassTwoGigabytesAndStaysIntact) {
  TempFolder dir;
  const std::string path = BlobBook(dir);
  const std::uint64_t written = fs::file_size(path);
  fs::resize_file(path, kMaxFileBytes - 64 * kPageSize);

  int added = 0;
  std::string refusal;
  for (int i = 0; i < 200 && refusal.empty(); ++i) {
    const std::uint64_t size = fs::file_size(path);
    const std::string head = Bytes(path, 0, written),
                      tail = Bytes(path, size - 256 * kPageSize, 256 * kPageSize);
    try {
      OpenForChanges(path, kDbPassword)->Insert("blobs", BlobRow(i, 100'000));
      ++added;
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Unsupported);
      refusal = e.what();
      EXPECT_EQ(fs::file_size(path), size);
      EXPECT_EQ(Bytes(path, 0, written), head);
      EXPECT_EQ(Bytes(path, size - 256 * kPageSize, 256 * kPageSize), tail);
    }
  }
  EXPECT_NE(refusal.find("2 GB"), std::string::npos) << refusal;
  EXPECT_GT(added, 0);
  EXPECT_LE(fs::file_size(path), kMaxFileBytes);
  EXPECT_FALSE(fs::exists(path + "-journal"));
  auto db = OpenForChanges(path, kDbPassword);
  EXPECT_EQ(Stored(*db).size(), static_cast<std::size_t>(added));
  ExpectClean(*db);
  // A change that needs no new page still goes through.
  db->Delete("blobs", db->OpenTable("blobs").RowIds()[0]);
  EXPECT_EQ(Stored(*db).size(), static_cast<std::size_t>(added - 1));
}

// The 0x05 pages of the grown global map are pages in use: the check names
// one that the map marks free (it would be handed out and overwritten).
TEST(GrowthTest, CheckNamesAMapPageMarkedFree) {
  TempFolder dir;
  const std::string path = BlobBook(dir);
  fs::resize_file(path, 40'000 * kPageSize);  // past what page 1 can map, with a hole
  auto db = OpenForChanges(path, kDbPassword);
  // Enough to use up the pages the first map already marks free.
  for (std::int32_t n = 0; db->Maps().MapPages(kGlobalMap).empty(); ++n) {
    ASSERT_LT(n, 20) << "the global map never became a reference map";
    db->Insert("blobs", BlobRow(n, 400'000));
  }
  ExpectClean(*db);
  const std::uint32_t mapPage = db->Maps().MapPages(kGlobalMap).front();
  {
    WriteScope scope(db->Pages());
    db->Maps().Free(mapPage);
    scope.Commit();
  }
  const auto faults = CheckStructure(*db);
  const std::string expected = "page " + std::to_string(mapPage) + " is in use but marked free";
  EXPECT_TRUE(
      std::any_of(faults.begin(), faults.end(),
                  [&](const std::string& f) { return f.find(expected) != std::string::npos; }))
      << faults.size() << " faults";
}

}  // namespace
}  // namespace vorenta::jet::testing
