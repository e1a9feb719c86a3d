// Changes that store themselves in parts before they commit (a small bound
// of changed pages in memory, so that a change of a few dozen rows spills
// many times): abandoned, the book comes back byte for byte and the pager
// goes on; a fault or a crash at any file operation leaves the old or the
// new state; a journal whose last part was cut short is applied only when
// page 0 shows that part was never acted on.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "storage/NewBook.h"
#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/FaultyFiles.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

constexpr std::size_t kPartPages = 6;  // changed pages a change holds before it spills

using Rows = std::vector<std::vector<std::string>>;

std::string BookOfRows(const TempFolder& dir, int rows) {
  const std::string path = dir.Path("base.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  auto db = OpenForChanges(path);
  WriteScope scope(db->Pages());
  for (int i = 0; i < rows; ++i)
    db->OpenTable("data").Insert(
        {{"姓名", Value("行" + std::to_string(i))}, {"地址", Value(LongNote(150, i))}});
  scope.Commit();
  return path;
}

// One change of every row, the pager told between rows that it may store a
// part, as a statement over many rows does: every third row deleted, the
// others given a note (some too long for their page, so that they move),
// then new rows.
void ChangeEveryRow(Database& db) {
  WriteScope scope(db.Pages());
  Table table = db.OpenTable("data");
  const std::vector<RowId> ids = table.RowIds();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i % 3 == 0)
      table.Delete(ids[i]);
    else
      table.Update(ids[i], {{"备注", Value(LongNote(i % 4 ? 40 : 1500, static_cast<int>(i)))}});
    db.Pages().BoundMemory();
  }
  for (int i = 0; i < 12; ++i) {
    table.Insert({{"姓名", Value("新" + std::to_string(i))}, {"备注", Value(LongNote(300, i))}});
    db.Pages().BoundMemory();
  }
  scope.Commit();
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::uint32_t PartsOf(const std::string& book) {
  return PartsUnderWay(reinterpret_cast<const std::uint8_t*>(book.data()));
}

// The rows the change leaves, made without parts.
Rows NewState(const TempFolder& dir, const std::string& base) {
  const std::string path = dir.Path("reference.udb");
  std::filesystem::copy_file(base, path);
  ChangeEveryRow(*OpenForChanges(path));
  return ReadBack(path, "data");
}

void ExpectSound(const std::string& path, const std::string& what) {
  auto db = OpenForChanges(path);
  const auto faults = CheckStructure(*db, {.strict = true});
  EXPECT_TRUE(faults.empty()) << what << ": " << faults.size()
                              << " faults, first: " << (faults.empty() ? "" : faults[0]);
}

TEST(SpillTest, AChangeAbandonedAfterItsPartsWereStoredLeavesTheBookByteForByte) {
  TempFolder dir;
  const std::string path = BookOfRows(dir, 90);
  const std::string before = Slurp(path);
  const Rows expected = NewState(dir, path);
  FaultyFiles files(0);
  files.SetChangePagesInMemory(kPartPages);
  auto db = OpenForChanges(path, kDbPassword, files);
  {
    WriteScope outer(db->Pages());
    try {
      ChangeEveryRow(*db);  // nested: its commit leaves the change to the outer scope
    } catch (...) {
      ADD_FAILURE() << "the change failed";
    }
    const std::string midway = Slurp(path);
    EXPECT_GE(PartsOf(midway), 5u) << "parts of the change were stored";
    EXPECT_NE(midway, before);
  }
  EXPECT_EQ(Slurp(path), before);
  EXPECT_FALSE(std::filesystem::exists(JournalPath(path)));
  // The pager goes on: the same change again, committed in parts.
  ChangeEveryRow(*db);
  db.reset();
  EXPECT_EQ(ReadBack(path, "data"), expected);
  EXPECT_FALSE(std::filesystem::exists(JournalPath(path)));
  ExpectSound(path, "a change committed in parts");
}

// The k-th file operation fails, for every k until the change goes through:
// alone (the engine puts the book back itself, byte for byte), or as a
// crash (every later one fails too, and the next open rolls the journal
// back). Either way the book then holds exactly the old or the new state.
TEST(SpillTest, EveryFailedFileOperationOfAChangeInPartsLeavesOldOrNewState) {
  TempFolder dir;
  const std::string base = BookOfRows(dir, 40);
  const std::string before = Slurp(base);
  const Rows oldRows = ReadBack(base, "data"), newRows = NewState(dir, base);
  const std::string work = dir.Path("work.udb");
  for (const bool crash : {false, true}) {
    std::uint64_t failures = 0, partsLeft = 0;
    for (std::uint64_t k = 1; k < 5000; ++k) {
      Spill(work, before);
      FaultyFiles faulty(k, crash);
      faulty.SetChangePagesInMemory(kPartPages);
      bool threw = false;
      try {
        ChangeEveryRow(*OpenForChanges(work, kDbPassword, faulty));
      } catch (const JetError& e) {
        threw = true;
        EXPECT_EQ(e.Kind(), ErrorKind::Io) << e.what();
      }
      if (!faulty.Fired()) break;
      ++failures;
      const std::string where =
          (crash ? "crash" : "fault") + std::string(" at operation ") + std::to_string(k);
      EXPECT_TRUE(threw) << where;
      if (!crash) {
        EXPECT_EQ(Slurp(work), before) << where;
        EXPECT_FALSE(std::filesystem::exists(JournalPath(work))) << where;
      } else if (PartsOf(Slurp(work)) > 1) {
        ++partsLeft;
      }
      const Rows after = ReadBack(work, "data");  // the read side rolls a journal back
      EXPECT_FALSE(std::filesystem::exists(JournalPath(work))) << where;
      if (after != newRows) {
        EXPECT_EQ(Slurp(work), before) << where;
      }
      if (k % 7 == 0) ExpectSound(work, where);
    }
    EXPECT_GE(failures, 20u);
    if (crash) {
      EXPECT_GT(partsLeft, 0u) << "some crashes must leave a book holding several parts";
    }
  }
}

// The journal's own layout, for the test that cuts it: each segment's
// header (64 bytes: its counts of page images at 16 and of checksum
// records at 60), then the images (4136 bytes each), then the records (40).
struct Segments {
  std::size_t whole = 0;
  std::size_t restAt = 0;  // where what follows them begins
};

Segments ReadSegments(const std::string& journal) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(journal.data());
  Segments s;
  while (s.restAt + 64 <= journal.size() && std::memcmp(p + s.restAt, "VRNJRNL5", 8) == 0) {
    const std::size_t end =
        s.restAt + 64 + Get32(p, s.restAt + 16) * std::size_t{4136} + Get32(p, s.restAt + 60) * 40;
    if (end > journal.size()) break;
    ++s.whole;
    s.restAt = end;
  }
  return s;
}

// A book and journal as a change left them when it died while journaling
// its third part (or a later one): two or more parts stored, the next one's
// records begun, its header not written.
struct CutInItsPart {
  std::string book, journal;
  Segments segments;
};

std::optional<CutInItsPart> DieWhileJournalingAPart(const std::string& base,
                                                    const std::string& work) {
  for (std::uint64_t k = 1; k < 5000; ++k) {
    Spill(work, Slurp(base));
    std::filesystem::remove(JournalPath(work));
    FaultyFiles faulty(k, /*crash=*/true);
    faulty.SetChangePagesInMemory(kPartPages);
    try {
      ChangeEveryRow(*OpenForChanges(work, kDbPassword, faulty));
    } catch (const JetError&) {
    }
    if (!faulty.Fired()) return std::nullopt;
    CutInItsPart c{Slurp(work), Slurp(JournalPath(work)), {}};
    c.segments = ReadSegments(c.journal);
    if (c.segments.whole >= 2 && c.journal.size() > c.segments.restAt + 64 &&
        PartsOf(c.book) == c.segments.whole)
      return c;
  }
  return std::nullopt;
}

TEST(SpillTest, AJournalCutInItsLastPartIsAppliedOnlyWhenThatPartWasNeverActedOn) {
  TempFolder dir;
  const std::string base = BookOfRows(dir, 40);
  const std::string before = Slurp(base);
  const std::string work = dir.Path("work.udb");
  const std::optional<CutInItsPart> cut = DieWhileJournalingAPart(base, work);
  ASSERT_TRUE(cut) << "no crash left a journal cut in a later part";
  struct Case {
    const char* name;
    std::function<void(std::string& book, std::string& journal)> make;
    bool appliesTheParts;
  };
  const auto mark = [](std::uint32_t parts) {
    return [parts](std::string& book, std::string&) {
      MarkChangeUnderWay(reinterpret_cast<std::uint8_t*>(book.data()), parts);
    };
  };
  const std::uint32_t stored = static_cast<std::uint32_t>(cut->segments.whole);
  const Case cases[] = {
      {"as the crash left it", [](std::string&, std::string&) {}, true},
      {"the rest cut to a few bytes",
       [&](std::string&, std::string& j) { j.resize(cut->segments.restAt + 5); }, true},
      {"page 0 counting the cut part as begun", mark(stored + 1), false},
      {"page 0 without the mark", mark(0), false},
      {"a byte of the first part's page 0 image",
       [](std::string&, std::string& j) { j[64 + 40 + 3000] ^= 0x10; }, false},
  };
  for (const Case& k : cases) {
    std::string book = cut->book, journal = cut->journal;
    k.make(book, journal);
    Spill(work, book);
    Spill(JournalPath(work), journal);
    try {
      OpenReadOnly(work);
      EXPECT_TRUE(k.appliesTheParts) << k.name << ": opened";
      EXPECT_EQ(Slurp(work), before) << k.name;
      EXPECT_FALSE(std::filesystem::exists(JournalPath(work))) << k.name;
    } catch (const JetError& e) {
      EXPECT_FALSE(k.appliesTheParts) << k.name << ": " << e.what();
      EXPECT_EQ(e.Kind(), ErrorKind::NeedsRecovery) << k.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(JournalPath(work)), std::string::npos) << e.what();
      EXPECT_EQ(Slurp(work), book) << k.name;
      EXPECT_EQ(Slurp(JournalPath(work)), journal) << k.name;
    }
  }
}

// A roll-back of such a journal killed at any file operation: the next
// open finishes it, and the book is as before the change, byte for byte.
TEST(SpillTest, ARollBackOfAJournalCutInItsLastPartKilledOnTheWayIsFinishedByTheNextOpen) {
  TempFolder dir;
  const std::string base = BookOfRows(dir, 40);
  const std::string before = Slurp(base);
  const std::string work = dir.Path("work.udb");
  const std::optional<CutInItsPart> cut = DieWhileJournalingAPart(base, work);
  ASSERT_TRUE(cut) << "no crash left a journal cut in a later part";
  std::uint64_t crashes = 0;
  for (std::uint64_t k = 1; k < 100; ++k) {
    Spill(work, cut->book);
    Spill(JournalPath(work), cut->journal);
    FaultyFiles faulty(k, /*crash=*/true);
    try {
      OpenReadOnly(work, kDbPassword, faulty);
    } catch (const JetError&) {
    }
    if (!faulty.Fired()) break;
    ++crashes;
    const std::string where = "a crash at operation " + std::to_string(k) + " of the roll-back";
    try {
      OpenReadOnly(work);
    } catch (const JetError& e) {
      ADD_FAILURE() << where << ": " << e.what();
    }
    EXPECT_TRUE(Slurp(work) == before) << where;  // not printed: a whole book
    EXPECT_FALSE(std::filesystem::exists(JournalPath(work))) << where;
  }
  EXPECT_GE(crashes, 3u);
}

// A disk that stops taking writes part-way through a change in parts (the
// book's roll-back fails too) but still removes files: the journal that
// undoes the parts stored must stay, so that the next open puts the book
// back as it was.
TEST(SpillTest, AChangeInPartsWhoseRollBackFailsKeepsItsJournal) {
  TempFolder dir;
  const std::string base = BookOfRows(dir, 40);
  const std::string before = Slurp(base);
  const Rows newRows = NewState(dir, base);
  const std::string work = dir.Path("work.udb");
  std::uint64_t partsLeft = 0;
  for (std::uint64_t k = 1; k < 5000; k += 5) {  // every fifth: each kind of operation is met
    Spill(work, before);
    FaultyFiles faulty(k, /*crash=*/true);
    faulty.SetChangePagesInMemory(kPartPages);
    faulty.LetNamesChange();
    try {
      ChangeEveryRow(*OpenForChanges(work, kDbPassword, faulty));
    } catch (const JetError&) {
    }
    if (!faulty.Fired()) break;
    const std::string where = "writes failing from operation " + std::to_string(k);
    if (PartsOf(Slurp(work)) > 0) {
      ++partsLeft;
      EXPECT_TRUE(std::filesystem::exists(JournalPath(work))) << where;
    }
    try {
      OpenReadOnly(work);
      if (Slurp(work) != before) {
        EXPECT_EQ(ReadBack(work, "data"), newRows) << where;
      }
    } catch (const JetError& e) {
      ADD_FAILURE() << where << ": " << e.what();
    }
    std::filesystem::remove(JournalPath(work));
  }
  EXPECT_GT(partsLeft, 0u);
}

}  // namespace
}  // namespace vorenta::jet::testing
