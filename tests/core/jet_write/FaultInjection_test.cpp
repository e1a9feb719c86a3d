// Atomicity: for each kind of change, the k-th file operation (journal or
// database; write, flush, truncate or removal) fails, for every k until the
// change goes through; after reopening, the book holds exactly the old or
// the new state and passes the structural check.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "storage/NewBook.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/FaultyFiles.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct State {
  Rows data, pass;
  std::size_t dataColumns = 0;
  bool operator==(const State&) const = default;
};

State Read(const std::string& path) {
  State s;
  auto db = OpenForChanges(path, kDbPassword);
  s.data = ReadBackWriter(*db, "data");
  s.pass = ReadBackWriter(*db, "Pass");
  s.dataColumns = db->OpenTable("data").Definition().columns.size();
  return s;
}

struct Change {
  const char* name;
  std::function<void(Database&)> run;
};

const Change kChanges[] = {
    {"insert",
     [](Database& db) {
       db.Insert("data",
                 {{"姓名", Value(std::string("王五"))}, {"备注", Value(LongNote(6000, 1))}});
     }},
    {"update that moves the row",
     [](Database& db) {
       db.Update("data", db.OpenTable("data").RowIds()[0],
                 {{"备注", Value(LongNote(20, 2))},
                  {"地址", Value(LongNote(250, 2))},
                  {"分类", Value(LongNote(250, 5))}});
     }},
    {"delete", [](Database& db) { db.Delete("data", db.OpenTable("data").RowIds()[1]); }},
    {"alter table add",
     [](Database& db) {
       db.AddColumn("data", {"附注", ColumnType::Memo});
     }},
    {"password update",
     [](Database& db) {
       db.Update("Pass", db.OpenTable("Pass").RowIds()[0],
                 {{"密码", Value(std::string("0123456789ABCDEF"))}});
     }},
};

void PrintTo(const Change& change, std::ostream* os) { *os << change.name; }

// Without `crash` the engine itself puts the old state back after the fault;
// with it, every later operation fails too and the journal left behind is
// rolled back when the book is opened again.
class FaultInjectionTest : public ::testing::TestWithParam<std::tuple<Change, bool>> {};

TEST_P(FaultInjectionTest, EveryFailedFileOperationLeavesOldOrNewState) {
  const Change& change = std::get<0>(GetParam());
  const bool crash = std::get<1>(GetParam());
  TempFolder dir;
  const std::string base = dir.Path("base.udb");
  storage::CreateBook(base, {kDbPassword, "E308B1BD2882775F"});
  {
    auto db = OpenForChanges(base, kDbPassword);
    WriteScope scope(db->Pages());
    // Enough rows to fill several pages, so that changes touch many pages.
    for (int i = 0; i < 60; ++i)
      db->OpenTable("data").Insert({{"姓名", Value("行" + std::to_string(i))},
                                    {"地址", Value(LongNote(100, i))},
                                    {"备注", Value(LongNote(i % 2 ? 40 : 2000, i))}});
    scope.Commit();
  }
  const State oldState = Read(base);
  const std::string work = dir.Path("work.udb");
  std::filesystem::copy_file(base, work);
  {
    auto db = OpenForChanges(work, kDbPassword);
    change.run(*db);
  }
  const State newState = Read(work);
  ASSERT_FALSE(newState == oldState);

  std::uint64_t failures = 0, journalsLeft = 0;
  for (std::uint64_t k = 1; k < 500; ++k) {
    std::filesystem::remove(work);
    std::filesystem::copy_file(base, work);
    FaultyFiles faulty(k, crash);
    bool threw = false;
    try {
      auto db = OpenForChanges(work, kDbPassword, faulty);
      change.run(*db);
    } catch (const JetError& e) {
      threw = true;
      EXPECT_EQ(e.Kind(), ErrorKind::Io) << e.what();
    }
    if (std::filesystem::exists(JournalPath(work))) ++journalsLeft;
    // The read side opens first, as the program does after a crash; it rolls
    // back a journal left behind.
    const Rows viaReader = ReadBack(work, "data");
    EXPECT_TRUE(viaReader == oldState.data || viaReader == newState.data)
        << "fault at operation " << k;
    const State after = Read(work);
    EXPECT_FALSE(std::filesystem::exists(JournalPath(work)));
    if (threw) {
      ++failures;
      EXPECT_TRUE(after == oldState || after == newState) << "fault at operation " << k;
    } else {
      EXPECT_TRUE(after == newState) << "operation " << k;
    }
    auto db = OpenForChanges(work, kDbPassword);
    const auto faults = CheckStructure(*db, {.strict = true});
    EXPECT_TRUE(faults.empty()) << "fault at operation " << k << ": " << faults.size()
                                << " faults, first: " << (faults.empty() ? "" : faults[0]);
    if (!faulty.Fired()) break;
  }
  EXPECT_GE(failures, 4u) << "every change journals, writes, flushes and removes";
  if (crash) {
    EXPECT_GT(journalsLeft, 0u) << "some crashes must leave a journal to roll back";
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, FaultInjectionTest,
                         ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::Bool()),
                         [](const auto& param) {
                           std::string n = std::get<0>(param.param).name;
                           n += std::get<1>(param.param) ? "_crash" : "_fault";
                           for (auto& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// A new book under the same faults: a sound book, or an error and no file
// at all (the draft it was written in removed too); and a book that appeared
// meanwhile is never replaced.
TEST(CreateFaultTest, AFailedCreateLeavesNoFile) {
  TempFolder dir;
  const std::string path = dir.Path("new.udb");
  std::uint64_t failures = 0;
  for (std::uint64_t k = 1; k < 2000; ++k) {
    FaultyFiles faulty(k, /*crash=*/true);
    try {
      storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"}, faulty);
    } catch (const JetError&) {
      ++failures;
      EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(path).parent_path()))
          << "fault at operation " << k << ": a draft or the book was left";
      continue;
    }
    EXPECT_FALSE(faulty.Fired());
    EXPECT_EQ(Read(path).pass, (Rows{{"E308B1BD2882775F"}}));
    break;
  }
  EXPECT_GE(failures, 4u);
  const std::string before = ReadBack(path, "Pass")[0][0];
  EXPECT_THROW(storage::CreateBook(path, {kDbPassword, "0000000000000000"}), JetError);
  EXPECT_EQ(ReadBack(path, "Pass")[0][0], before);
}

// Compaction under the same faults: either a sound copy or an error with no
// destination left; the source never changes.
TEST(CompactionFaultTest, AFailedCompactionLeavesNoCopyAndTheSourceAsItWas) {
  TempFolder dir;
  const std::string source = dir.Path("source.udb");
  storage::CreateBook(source, {kDbPassword, "E308B1BD2882775F"});
  {
    auto db = OpenForChanges(source, kDbPassword);
    for (int i = 0; i < 40; ++i)
      db->Insert("data",
                 {{"姓名", Value("行" + std::to_string(i))}, {"备注", Value(LongNote(900, i))}});
  }
  const State before = Read(source);
  const std::string copy = dir.Path("copy.udb");
  std::uint64_t failures = 0;
  for (std::uint64_t k = 1; k < 2000; ++k) {
    std::filesystem::remove(copy);
    FaultyFiles faulty(k, /*crash=*/true);
    faulty.SetChangePagesInMemory(16);  // the copy stores itself in parts
    bool threw = false;
    try {
      CompactDatabase(source, copy, kDbPassword, faulty);
    } catch (const JetError&) {
      threw = true;
      ++failures;
    }
    EXPECT_EQ(Read(source), before) << "fault at operation " << k;
    if (threw) {
      EXPECT_FALSE(std::filesystem::exists(copy)) << "fault at operation " << k;
      std::size_t files = 0;  // no draft nor journal of one left either
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
        files += entry.path().filename() != "source.udb";
      EXPECT_EQ(files, 0u) << "fault at operation " << k;
    } else {
      EXPECT_EQ(Read(copy), before);
    }
    if (!faulty.Fired()) break;
  }
  EXPECT_GE(failures, 4u);
}

}  // namespace
}  // namespace vorenta::jet::testing
