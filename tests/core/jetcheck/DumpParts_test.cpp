// A large table is dumped in parts on several threads: the document must be
// the one a single thread writes, and damage must be reported as a single
// thread meets it, at the first damaged page in the table's order.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "storage/jet/Coding.h"
#include "storage/jet/Database.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "tests/core/jet/SynthSamples.h"
#include "tools/udbtool/Canonical.h"

namespace vorenta::udbtool::canon {
namespace {

// The dump of table "data" of `bytes` on `threads` threads, or the message
// of what stopped it.
std::string Dump(const std::vector<std::uint8_t>& bytes, unsigned threads) {
  const jet::Database db = jet::Database::OpenBytes("parts.mdb", bytes, "");
  std::ostringstream out;
  DocumentWriter writer(out);
  try {
    DumpTable(db.OpenTable("data"), jet::RowOrder::Jet, writer, threads);
  } catch (const jet::JetError& e) {
    return std::string("error: ") + e.what();
  }
  writer.Finish();
  return out.str();
}

std::vector<std::uint32_t> DataPages(const std::vector<std::uint8_t>& bytes) {
  return jet::Database::OpenBytes("parts.mdb", bytes, "").OpenTable("data").DataPages();
}

class DumpParts : public ::testing::Test {
 protected:
  // Enough rows for many parts, each of several pages.
  const std::vector<std::uint8_t> book_ = jet::synth::BigBook(30000);
};

TEST_F(DumpParts, ManyThreadsWriteTheDocumentOneThreadWrites) {
  ASSERT_GT(DataPages(book_).size(), 600u);  // parts enough to keep every thread busy
  const std::string single = Dump(book_, 1);
  ASSERT_EQ(single.rfind("error", 0), std::string::npos) << single;
  EXPECT_NE(single.find("\"user29999@example.com\""), std::string::npos);
  for (unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(Dump(book_, threads), single) << threads;
}

TEST_F(DumpParts, TheFirstDamagedPageInTheTablesOrderIsTheOneReported) {
  const std::vector<std::uint32_t> pages = DataPages(book_);
  std::vector<std::uint8_t> damaged = book_;
  // Two pages far apart, in different parts: each made another table's page.
  for (const std::uint32_t page : {pages[pages.size() / 3], pages[pages.size() * 2 / 3]})
    jet::Put32(damaged.data(), std::size_t{page} * jet::kPageSize + 4, 0x0FFFFFF0u);
  const std::string single = Dump(damaged, 1);
  ASSERT_EQ(single.rfind("error", 0), 0u) << single.substr(0, 200);
  EXPECT_NE(single.find("page " + std::to_string(pages[pages.size() / 3])), std::string::npos)
      << single;
  for (unsigned threads : {2u, 8u}) EXPECT_EQ(Dump(damaged, threads), single) << threads;
}

}  // namespace
}  // namespace vorenta::udbtool::canon
