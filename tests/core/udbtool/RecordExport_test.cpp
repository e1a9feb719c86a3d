// The export reads a large table in parts on several threads: the text must
// be the one a single thread writes, in 编号 order whatever order the rows
// lie in, and damage must be reported as a single thread meets it.

#include "tools/udbtool/RecordExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "bench/support/ContactBook.h"
#include "records/Csv.h"
#include "storage/jet/Coding.h"
#include "storage/jet/Database.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"

namespace vorenta::udbtool {
namespace {

constexpr const char* kPassword = "Qz7rTk2mWx9p";

// Enough rows for several parts of 64 data pages.
constexpr int kRows = 6000;

class RecordExport : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("record-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    bench::MakeContactBook(Book(), kRows, kPassword);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Book() const { return (folder_ / "book.udb").string(); }

  // The export as CSV lines on `threads` threads, or what of it was
  // written before the failure, then "error: " and its message.
  std::string Export(unsigned threads) const {
    const jet::Database db = jet::Database::Open(Book(), kPassword);
    const jet::ReadScope reading(db.Pages());
    jet::Table table = db.OpenTable("data");
    std::ostringstream text;
    TextBuffer out(&text);
    const RecordFormatter csv = [](const records::RecordView& r, TextBuffer& into) {
      into.Advance(records::WriteCsvRow(r, into.Room(records::CsvRowBound(r))));
    };
    try {
      WriteRecordsByKey(table, csv, out, threads);
    } catch (const jet::JetError& e) {
      out.WriteOut();
      return text.str() + "error: " + e.what();
    }
    out.WriteOut();
    return text.str();
  }

  // The 编号 of the rows of `pages`, in their stored order.
  std::vector<int> StoredKeys(std::vector<std::uint32_t> pages) const {
    const jet::Database db = jet::Database::Open(Book(), kPassword);
    const jet::ReadScope reading(db.Pages());
    const jet::Table table = db.OpenTable("data");
    const std::array<std::size_t, 1> key = {0};
    std::vector<int> keys;
    for (jet::Cursor c = table.Scan(jet::RowOrder::Jet, key, std::move(pages)); c.Next();)
      keys.push_back(*c.Values()[0].GetIf<std::int32_t>());
    return keys;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::ifstream file(Book(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  void Rewrite(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream file(Book(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<std::uint32_t> DataPages() const {
    return jet::Database::Open(Book(), kPassword).OpenTable("data").DataPages();
  }

  std::filesystem::path folder_;
};

// The 编号 of each record: the number that starts it. A record ends at a
// CR LF outside quotes (notes hold line breaks).
std::vector<int> Keys(std::string_view csv) {
  std::vector<int> keys;
  bool quoted = false, start = true;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    if (start) {
      int key = 0;
      std::from_chars(csv.data() + i, csv.data() + csv.size(), key);
      keys.push_back(key);
      start = false;
    }
    if (csv[i] == '"') quoted = !quoted;
    if (!quoted && csv[i] == '\n') start = true;
  }
  return keys;
}

TEST_F(RecordExport, ManyThreadsWriteWhatOneThreadWrites) {
  ASSERT_GT(DataPages().size(), 4 * 64u);  // parts for several threads
  const std::string single = Export(1);
  std::vector<int> ascending(kRows);
  for (int i = 0; i < kRows; ++i) ascending[i] = i + 1;
  EXPECT_EQ(Keys(single), ascending);
  for (unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(Export(threads), single) << threads;
}

TEST_F(RecordExport, RowsOutOfKeyOrderComeInKeyOrder) {
  // The rows of the last page of the first part deleted, and new ones put in
  // their room: the new, larger keys stand before smaller ones only where
  // two parts meet, each part's own keys ascending.
  const std::vector<std::uint32_t> pages = DataPages();
  {
    jet::Database db = jet::Database::Open(Book(), kPassword, jet::Access::kReadWrite);
    jet::WriteScope change(db.Pages());
    jet::Table table = db.OpenTable("data");
    std::size_t deleted = 0;
    for (const jet::RowId id : table.RowIdsOn(pages[63])) {
      db.Delete("data", id);
      ++deleted;
    }
    for (std::size_t i = 0; i < deleted; ++i)
      db.Insert("data", {{"分类", jet::Value(std::string("新"))},
                         {"姓名", jet::Value("后来者" + std::to_string(i))}});
    change.Commit();
  }
  const std::vector<int> firstPart = StoredKeys({pages.begin(), pages.begin() + 64});
  const std::vector<int> otherParts = StoredKeys({pages.begin() + 64, pages.end()});
  ASSERT_TRUE(std::is_sorted(firstPart.begin(), firstPart.end()));
  ASSERT_TRUE(std::is_sorted(otherParts.begin(), otherParts.end()));
  std::vector<int> byTable = StoredKeys(pages);
  ASSERT_FALSE(std::is_sorted(byTable.begin(), byTable.end()));  // the room was taken again
  const std::string single = Export(1);
  std::vector<int> keys = Keys(single);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::sort(byTable.begin(), byTable.end());
  EXPECT_EQ(keys, byTable);
  for (unsigned threads : {2u, 8u}) EXPECT_EQ(Export(threads), single) << threads;
}

TEST_F(RecordExport, TheFirstDamagedPageInTheTablesOrderIsTheOneReported) {
  const std::vector<std::uint32_t> pages = DataPages();
  std::vector<std::uint8_t> bytes = Bytes();
  // Two pages in different parts, each made another table's page. The scan
  // of 编号 meets the first before any record is written.
  for (const std::uint32_t page : {pages[pages.size() / 3], pages[pages.size() * 2 / 3]})
    jet::Put32(bytes.data(), std::size_t{page} * jet::kPageSize + 4, 0x0FFFFFF0u);
  Rewrite(bytes);
  const std::string single = Export(1);
  EXPECT_EQ(single.rfind("error: ", 0), 0u) << single.substr(0, 200);
  EXPECT_NE(single.find("page " + std::to_string(pages[pages.size() / 3])), std::string::npos)
      << single;
  for (unsigned threads : {2u, 8u}) EXPECT_EQ(Export(threads), single) << threads;
}

// A record whose notes cannot be read (the scan of 编号 alone does not read
// them): every record before it, each whole, then the error, on one thread
// as on many.
TEST_F(RecordExport, ARecordThatCannotBeReadEndsTheTextAfterTheRecordsBeforeIt) {
  std::vector<std::uint8_t> bytes = Bytes();
  int damagedKey = 0;
  {
    const jet::Database db = jet::Database::Open(Book(), kPassword);
    const jet::ReadScope reading(db.Pages());
    jet::Table table = db.OpenTable("data");
    const std::vector<jet::RowId> ids = table.RowIds();
    const jet::RowId id = ids[ids.size() / 2 + 1];
    const std::size_t notes =
        static_cast<std::size_t>(table.FindColumn("备注") - table.Columns().data());
    const jet::StoredField memo = table.ReadStored(id)[notes];
    ASSERT_TRUE(memo && memo->size() > 12);
    damagedKey = *table.ReadRow(id)[0].GetIf<std::int32_t>();
    const auto page = bytes.begin() + static_cast<std::ptrdiff_t>(id.page * jet::kPageSize);
    const auto at = std::search(page, page + jet::kPageSize, memo->begin(), memo->end());
    ASSERT_NE(at, page + jet::kPageSize);
    // Stored on one long-value row, on a page past the end of the file.
    at[3] = 0x40;
    jet::Put32(&at[4], 0, 0x0FFFFF00u);
  }
  Rewrite(bytes);
  const std::string single = Export(1);
  const std::size_t error = single.find("error: ");
  ASSERT_NE(error, std::string::npos) << single.substr(0, 200);
  std::vector<int> before(static_cast<std::size_t>(damagedKey - 1));
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<int>(i + 1);
  EXPECT_EQ(Keys(std::string_view(single).substr(0, error)), before);
  for (unsigned threads : {2u, 8u}) EXPECT_EQ(Export(threads), single) << threads;
}

}  // namespace
}  // namespace vorenta::udbtool
