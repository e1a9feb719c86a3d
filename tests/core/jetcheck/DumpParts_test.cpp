// A large table is dumped in parts on several threads: the document must be
// the one a single thread writes, and damage must be reported as a single
// thread meets it, at the first damaged page in the table's order.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <cstring>
#include <sstream>

#include "storage/jet/Coding.h"
#include "storage/jet/Database.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "tests/core/jet/SynthSamples.h"
#include "tools/udbtool/Canonical.h"
#include "tools/udbtool/Processors.h"

namespace vorenta::udbtool::canon {
namespace {

// The dump of table "data" of `bytes` on `threads` threads, or what of it
// was written before the failure, then "error: " and its message.
std::string Dump(const std::vector<std::uint8_t>& bytes, unsigned threads) {
  const jet::Database db = jet::Database::OpenBytes("parts.mdb", bytes, "");
  std::ostringstream out;
  DocumentWriter writer(out);
  try {
    DumpTable(db.OpenTable("data"), jet::RowOrder::Jet, writer, threads);
  } catch (const jet::JetError& e) {
    return out.str() + "error: " + e.what();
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
  const std::size_t error = single.find("error: ");
  ASSERT_NE(error, std::string::npos) << single.substr(0, 200);
  EXPECT_NE(single.find("page " + std::to_string(pages[pages.size() / 3]), error),
            std::string::npos)
      << single.substr(error);
  // Every row before the damaged page, each whole, then the error.
  const std::string rows = single.substr(0, error);
  EXPECT_EQ(rows.back(), ']') << rows.substr(rows.size() - 50);
  EXPECT_NE(rows.find("\"user0@example.com\""), std::string::npos);
  for (unsigned threads : {2u, 8u}) EXPECT_EQ(Dump(damaged, threads), single) << threads;
}

// A failure in the middle of a row (its memo, the last column, points past
// the file), past the size of a writer's buffer: the document holds no part
// of that row, on one thread as on many.
TEST_F(DumpParts, ARowThatFailsHalfWrittenLeavesNoPartOfItself) {
  std::vector<std::uint8_t> damaged = book_;
  {
    const jet::Database db = jet::Database::OpenBytes("parts.mdb", book_, "");
    jet::Table table = db.OpenTable("data");
    const auto ids = table.RowIds();
    const jet::RowId id = ids[ids.size() / 2 + 1];
    const jet::StoredField memo = table.ReadStored(id).back();
    ASSERT_TRUE(memo && memo->size() > 12);
    const auto page = damaged.begin() + static_cast<std::ptrdiff_t>(id.page * jet::kPageSize);
    const auto at = std::search(page, page + jet::kPageSize, memo->begin(), memo->end());
    ASSERT_NE(at, page + jet::kPageSize);
    // Stored on one long-value row, on a page past the end of the file.
    at[3] = 0x40;
    jet::Put32(&at[4], 0, 0x0FFFFF00u);
  }
  const std::string single = Dump(damaged, 1);
  const std::size_t error = single.find("error: ");
  ASSERT_NE(error, std::string::npos) << single.substr(0, 200);
  EXPECT_GT(error, std::size_t{256 * 1024}) << "the rows before fill more than a buffer";
  EXPECT_EQ(single[error - 1], ']') << single.substr(error - 80);
  for (unsigned threads : {2u, 8u}) EXPECT_EQ(Dump(damaged, threads), single) << threads;
}

// The processors the process may run on, limited for the test's length to
// the first `count` of those it may run on now (all when fewer); every
// thread of the process on Windows, this one on Linux.
class AffinityLimit {
 public:
  explicit AffinityLimit(unsigned count) {
#ifdef _WIN32
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system);
    DWORD_PTR mask = 0;
    for (DWORD_PTR bit = 1, taken = 0; bit != 0 && taken < count; bit <<= 1) {
      if (!(saved_ & bit)) continue;
      mask |= bit;
      ++taken;
    }
    limited_ = SetProcessAffinityMask(GetCurrentProcess(), mask) != 0;
#else
    limited_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < static_cast<int>(count); ++cpu) {
      if (!CPU_ISSET(cpu, &saved_)) continue;
      CPU_SET(cpu, &set);
      ++taken;
    }
    limited_ = limited_ && sched_setaffinity(0, sizeof set, &set) == 0;
#endif
  }
  ~AffinityLimit() {
#ifdef _WIN32
    SetProcessAffinityMask(GetCurrentProcess(), saved_);
#else
    sched_setaffinity(0, sizeof saved_, &saved_);
#endif
  }
  bool Limited() const { return limited_; }

 private:
#ifdef _WIN32
  DWORD_PTR saved_ = 0;
#else
  cpu_set_t saved_;
#endif
  bool limited_ = false;
};

TEST(DumpThreads, FollowTheProcessorsTheProcessMayRunOnUpToEight) {
  const unsigned all = UsableProcessors();
  ASSERT_GE(all, 1u);
  EXPECT_EQ(DumpThreads(), std::min(all, kMostDumpThreads));
  for (unsigned count : {1u, 2u}) {
    const AffinityLimit limit(count);
    ASSERT_TRUE(limit.Limited());
    EXPECT_EQ(UsableProcessors(), std::min(count, all));
    EXPECT_EQ(DumpThreads(), std::min(count, all));
  }
  EXPECT_EQ(UsableProcessors(), all);  // as it was
}

}  // namespace
}  // namespace vorenta::udbtool::canon
