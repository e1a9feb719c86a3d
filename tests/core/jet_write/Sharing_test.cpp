// One book used by several open databases at once (each its own open file,
// as two programs have): the lock keeps a change to itself, readers share,
// and every change reads what the others wrote. Journals left by a change
// that died are rolled back only onto the file they belong to, and a
// roll-back cut short is finished by the next open. Only regular files open.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "storage/ConnectionString.h"
#include "storage/NewBook.h"
#include "storage/Unit_DB.h"
#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/NewFile.h"
#include "storage/jet/StructureCheck.h"
#include "tests/core/jet_write/FaultyFiles.h"
#include "tests/core/jet_write/PreviousJournal.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The disk, with a lock wait short enough for a refusal to show at once.
class ShortWait : public FileSystem {
 public:
  std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) override {
    return DiskFiles().Open(path, mode);
  }
  bool Exists(const std::string& path) override { return DiskFiles().Exists(path); }
  void Remove(const std::string& path) override { DiskFiles().Remove(path); }
  void RenameToNew(const std::string& from, const std::string& to) override {
    DiskFiles().RenameToNew(from, to);
  }
  std::chrono::milliseconds LockWait() const override { return std::chrono::milliseconds(200); }
};

std::string NewBook(const TempFolder& dir, const std::string& name = "book.udb") {
  const std::string path = dir.Path(name);
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  return path;
}

NamedValues Named(const std::string& name) { return {{"姓名", Value(name)}}; }

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void ExpectInUse(const std::function<void()>& attempt, const std::string& path, const char* what) {
  try {
    attempt();
    ADD_FAILURE() << what << " went ahead while the book was held";
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::InUse) << what << ": " << e.what();
    EXPECT_EQ(std::string(e.what()), "Could not use '" + path + "'; file already in use.") << what;
  }
}

TEST(BookLockTest, AChangeKeepsEveryoneElseOutUntilItEnds) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  ShortWait wait;
  auto writer = OpenForChanges(path, kDbPassword, wait);
  auto reader = OpenReadOnly(path, kDbPassword, wait);
  auto otherWriter = OpenForChanges(path, kDbPassword, wait);
  {
    WriteScope change(writer->Pages());
    writer->OpenTable("data").Insert(Named("甲"));
    const std::pair<const char*, std::function<void()>> others[] = {
        {"an open for reading", [&] { OpenReadOnly(path, kDbPassword, wait); }},
        {"an open for changes", [&] { OpenForChanges(path, kDbPassword, wait); }},
        {"a read of an open book", [&] { ReadScope reading(reader->Pages()); }},
        {"a change of an open book", [&] { otherWriter->Insert("data", Named("乙")); }},
    };
    for (const auto& [what, attempt] : others) ExpectInUse(attempt, path, what);
    change.Commit();
  }
  // Once the change is stored, the others go ahead and see it.
  otherWriter->Insert("data", Named("乙"));
  const ReadScope reading(reader->Pages());
  EXPECT_EQ(ReadBackWriter(*otherWriter, "data").size(), 2u);
  EXPECT_EQ(reader->OpenTable("data").RowIds().size(), 2u);
}

TEST(BookLockTest, ReadersShareTheBookAndHoldOffAChange) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  ShortWait wait;
  auto first = OpenReadOnly(path, kDbPassword, wait);
  auto second = OpenReadOnly(path, kDbPassword, wait);
  auto writer = OpenForChanges(path, kDbPassword, wait);
  {
    const ReadScope one(first->Pages());
    const ReadScope two(second->Pages());
    EXPECT_EQ(first->OpenTable("data").RowIds().size(), 0u);
    ExpectInUse([&] { writer->Insert("data", Named("甲")); }, path, "a change under two readers");
  }
  writer->Insert("data", Named("甲"));
  const ReadScope one(first->Pages());
  EXPECT_EQ(first->OpenTable("data").RowIds().size(), 1u);
}

// Both hold the book open for changes, as the program and udbtool may: each
// change reads the pages again, so none writes back what the other replaced,
// and a column added by one is known to the other at its next change.
TEST(BookLockTest, ChangesOfTwoOpenDatabasesInTurnLoseNothing) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  auto a = OpenForChanges(path);
  auto b = OpenForChanges(path);
  Rows expected;
  for (int i = 0; i < 60; ++i) {
    if (i == 30) b->AddColumn("data", {"新列", ColumnType::Text, 20});
    Database& db = i % 2 ? *a : *b;
    NamedValues values = Named("行" + std::to_string(i));
    if (i >= 30) values.emplace_back("新列", Value(std::string("新") + std::to_string(i)));
    db.Insert("data", values);
  }
  a.reset();
  b.reset();
  const Rows rows = ReadBack(path, "data");
  ASSERT_EQ(rows.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(rows[i][2], "行" + std::to_string(i));
    EXPECT_EQ(rows[i].back(), i >= 30 ? "新" + std::to_string(i) : "NULL");
  }
  EXPECT_TRUE(CheckStructure(*OpenReadOnly(path), {.strict = true}).empty());
}

// The program copies its book (a backup before its password changes) with
// the book held, so that no change of another program lands half in the copy.
TEST(BookLockTest, AConnectionHoldsTheBookWhileItsFileIsCopied) {
  TempFolder dir;
  const std::string path = NewBook(dir);
  ShortWait wait;
  auto other = OpenForChanges(path, kDbPassword, wait);
  storage::TADOConnection connection;
  connection.SetConnectionString(storage::CompactConnectionString(path, kDbPassword));
  bool copied = false;
  connection.WhileUnchanged([&] {
    ExpectInUse([&] { other->Insert("data", Named("甲")); }, path, "a change during the copy");
    copied = true;
  });
  EXPECT_TRUE(copied);
  other->Insert("data", Named("甲"));  // once the copy is made, the change goes ahead
  EXPECT_EQ(ReadBack(path, "data").size(), 1u);
}

// ---- journals left by a change that died -----------------------------------

// Which program's writer left the journal: this one's, or the previous
// release's (one segment, "VRNJRNL3", checksums FNV-1a byte by byte), whose
// journals a user who upgrades after a crash still has.
enum class Writer { kThisRelease, kPreviousRelease };
constexpr Writer kWriters[] = {Writer::kThisRelease, Writer::kPreviousRelease};

const char* NameOf(Writer w) {
  return w == Writer::kThisRelease ? "this release's journal" : "the previous release's journal";
}

// A book caught in the middle of a change: its pages already as the change
// leaves them, the journal beside it as the change wrote it.
struct CutShort {
  std::string path, before, after;
  Writer writer = Writer::kThisRelease;
};

Bytes BytesOf(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

std::vector<PageImage> ImagesOfChange(const std::string& before, const std::string& after) {
  return testing::ImagesOfChange(BytesOf(before), BytesOf(after));
}

// The stamps in page 0 before and after the change.
ChangeStamps StampsOfChange(const CutShort& c) {
  return {ReadStamp(reinterpret_cast<const std::uint8_t*>(c.before.data())),
          ReadStamp(reinterpret_cast<const std::uint8_t*>(c.after.data()))};
}

void WriteJournalOf(const CutShort& c, std::uint64_t oldSize,
                    const std::vector<PageImage>& images) {
  if (c.writer == Writer::kPreviousRelease) {
    const auto journal =
        PreviousReleaseJournal(BytesOf(c.after), oldSize, StampsOfChange(c), images);
    Spill(JournalPath(c.path), std::string(journal.begin(), journal.end()));
  } else {
    WriteJournal(DiskFiles(), c.path, oldSize, StampsOfChange(c), images);
  }
}

CutShort MakeCutShort(const TempFolder& dir, const std::string& name = "book.udb",
                      Writer writer = Writer::kThisRelease) {
  CutShort c;
  c.writer = writer;
  c.path = NewBook(dir, name);
  {
    auto db = OpenForChanges(c.path);
    for (int i = 0; i < 20; ++i) db->Insert("data", Named("旧" + std::to_string(i)));
  }
  c.before = Slurp(c.path);
  OpenForChanges(c.path)->Insert(
      "data", {{"姓名", Value(std::string("新"))}, {"备注", Value(LongNote(3000, 1))}});
  c.after = Slurp(c.path);
  const auto images = ImagesOfChange(c.before, c.after);
  EXPECT_GE(images.size(), 2u);
  EXPECT_EQ(images[0].page, 0u) << "every change stamps page 0";
  WriteJournalOf(c, c.before.size(), images);
  return c;
}

TEST(JournalTest, EveryChangeStampsPageZeroAfresh) {
  TempFolder dir;
  const CutShort c = MakeCutShort(dir);
  const ChangeStamps stamps = StampsOfChange(c);
  EXPECT_NE(stamps.from.book, 0u) << "the book got its identity when it was made";
  EXPECT_EQ(stamps.to.book, stamps.from.book);
  EXPECT_NE(stamps.to.change, stamps.from.change);
  EXPECT_FALSE(ChangeUnderWay(reinterpret_cast<const std::uint8_t*>(c.after.data())));
  TempFolder otherDir;
  const CutShort other = MakeCutShort(otherDir);
  EXPECT_NE(StampsOfChange(other).to.book, stamps.to.book);
}

TEST(JournalTest, AChangeCutShortIsRolledBackEvenWithATornSector) {
  for (Writer writer : kWriters) {
    TempFolder dir;
    CutShort c = MakeCutShort(dir, "book.udb", writer);
    // A power cut may tear a page's write: the first sector of the last
    // changed page still holds its old bytes.
    std::string torn = c.after;
    const auto last = ImagesOfChange(c.before, c.after).back().page;
    std::memcpy(torn.data() + last * kPageSize, c.before.data() + last * kPageSize, 512);
    Spill(c.path, torn);
    OpenReadOnly(c.path);
    EXPECT_EQ(Slurp(c.path), c.before) << NameOf(writer);
    EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path))) << NameOf(writer);
  }
}

// Opening the book, read-only and for changes, is refused with `kind`, a
// message that names `names` and says `says`; neither file changes.
void ExpectRefused(const CutShort& c, ErrorKind kind, const std::string& names,
                   const std::string& says, const std::string& what) {
  const std::string book = Slurp(c.path), journal = Slurp(JournalPath(c.path));
  for (Access access : {Access::kReadOnly, Access::kReadWrite}) {
    try {
      Database::Open(c.path, kDbPassword, access);
      ADD_FAILURE() << what << ": opened";
    } catch (const JetError& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.Kind(), kind) << what << ": " << message;
      EXPECT_NE(message.find(names), std::string::npos) << what << ": " << message;
      EXPECT_NE(message.find(says), std::string::npos) << what << ": " << message;
    }
    EXPECT_EQ(Slurp(c.path), book) << what;
    EXPECT_EQ(Slurp(JournalPath(c.path)), journal) << what;
  }
}

// Journals that do not belong to the state of the file beside them.
TEST(JournalTest, AJournalThatDoesNotFitTheBookIsRefusedAndBothFilesStay) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&, CutShort&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"the journal of another book",
       [](const TempFolder& dir, CutShort& c) {
         const CutShort other = MakeCutShort(dir, "other.udb", c.writer);
         Spill(JournalPath(c.path), Slurp(JournalPath(other.path)));
       },
       "belongs to another book"},
      {"a journal kept from a change, put back after a later change",
       [](const TempFolder&, CutShort& c) {
         const std::string journal = Slurp(JournalPath(c.path));
         std::filesystem::remove(JournalPath(c.path));
         OpenForChanges(c.path)->Insert("data", Named("后来"));
         Spill(JournalPath(c.path), journal);
       },
       "another change of this book"},
      {"an older copy of the book restored under its name",
       [](const TempFolder& dir, CutShort& c) {
         const std::string backup = dir.Path("backup.udb");
         std::filesystem::copy_file(c.path, backup);
         {
           auto db = OpenForChanges(backup);
           for (int i = 0; i < 3; ++i) db->Delete("data", db->OpenTable("data").RowIds()[0]);
         }
         Spill(c.path, Slurp(backup));
       },
       "another change of this book"},
      {"an old size of 3 GiB",
       [](const TempFolder&, CutShort& c) {
         WriteJournalOf(c, std::uint64_t{3} << 30, ImagesOfChange(c.before, c.after));
       },
       "as 3221225472 bytes, but the book has"},
      {"an old size that is not whole pages",
       [](const TempFolder&, CutShort& c) { WriteJournalOf(c, 5000, {}); },
       "not a whole number of pages"},
      {"a page past the old size",
       [](const TempFolder&, CutShort& c) {
         auto images = ImagesOfChange(c.before, c.after);
         images.back().page = 0xFFFFFF;
         WriteJournalOf(c, c.before.size(), images);
       },
       "names page 16777215"},
      {"a page neither old nor new",
       [](const TempFolder&, CutShort& c) {
         std::string book = c.after;
         const auto last = ImagesOfChange(c.before, c.after).back().page;
         book[last * kPageSize + 100] ^= 0x55;
         Spill(c.path, book);
       },
       "neither as the change found it nor as it left it"},
      {"a header that is no journal's",
       [](const TempFolder&, CutShort& c) {
         std::string bytes = Slurp(JournalPath(c.path));
         std::memcpy(bytes.data(), "NOTAJRNL", 8);
         Spill(JournalPath(c.path), bytes);
       },
       "not a journal of this program"},
  };
  for (Writer writer : kWriters)
    for (const Case& k : cases) {
      TempFolder dir;
      CutShort c = MakeCutShort(dir, "book.udb", writer);
      k.make(dir, c);
      ExpectRefused(c, ErrorKind::ForeignJournal, "The journal '" + JournalPath(c.path) + "'",
                    k.says, std::string(NameOf(writer)) + ", " + k.name);
    }
}

// The journal of the state the change began from is that state's, however
// it came back (a backup of the book taken before the change).
TEST(JournalTest, AJournalBesideTheStateItsChangeBeganFromIsApplied) {
  for (Writer writer : kWriters) {
    TempFolder dir;
    CutShort c = MakeCutShort(dir, "book.udb", writer);
    Spill(c.path, c.before);
    OpenReadOnly(c.path);
    EXPECT_EQ(Slurp(c.path), c.before) << NameOf(writer);
    EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path))) << NameOf(writer);
  }
}

// The layouts before the change stamp name no change: a journal of either,
// however well it seems to fit (a 24-byte one once cut the book to its
// old size of two pages), is refused; so is one of the layout that was
// never released ("VRNJRNL4"), although it names its change.
TEST(JournalTest, AJournalOfAnEarlierLayoutIsRefused) {
  TempFolder dir;
  const CutShort c = MakeCutShort(dir);
  std::vector<std::uint8_t> body;
  for (const PageImage& image : ImagesOfChange(c.before, c.after)) {
    std::uint8_t page[4];
    Put32(page, 0, image.page);
    body.insert(body.end(), page, page + 4);
    body.insert(body.end(), image.bytes, image.bytes + kPageSize);
  }
  std::uint8_t fits[24] = {'V', 'R', 'N', 'J', 'R', 'N', 'L', '1'};
  Put64(fits, 8, c.before.size());
  Put32(fits, 16, static_cast<std::uint32_t>(body.size() / (4 + kPageSize)));
  std::uint8_t cuts[24] = {'V', 'R', 'N', 'J', 'R', 'N', 'L', '1'};
  Put64(cuts, 8, 2 * kPageSize);
  std::string second = Slurp(JournalPath(c.path));
  second[7] = '2';
  std::string unreleased = Slurp(JournalPath(c.path));
  unreleased[7] = '4';
  const std::pair<const char*, std::string> journals[] = {
      {"a first-layout journal that fits", std::string(reinterpret_cast<char*>(fits), sizeof fits) +
                                               std::string(body.begin(), body.end())},
      {"a first-layout journal of 24 bytes",
       std::string(reinterpret_cast<char*>(cuts), sizeof cuts)},
      {"a second-layout journal", second},
      {"a journal of the unreleased fourth layout", unreleased},
  };
  for (const auto& [what, journal] : journals) {
    Spill(JournalPath(c.path), journal);
    ExpectRefused(c, ErrorKind::ForeignJournal, "The journal '" + JournalPath(c.path) + "'",
                  "an earlier layout", what);
  }
}

// Page 0 as a change leaves it while it is under way.
std::string MarkedUnderWay(std::string book) {
  MarkChangeUnderWay(reinterpret_cast<std::uint8_t*>(book.data()), true);
  return book;
}

// A journal damaged after it was written: removed when the book holds none
// of its change, else the book needs recovery.
TEST(JournalTest, AJournalThatDoesNotReadWholeIsRemovedOnlyWhenTheBookHoldsNoneOfItsChange) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool removedAfterTheChange;  // nothing of it shows the change's bytes
  };
  const auto flip = [](std::size_t at) { return [at](std::string& j) { j[at] ^= 0x20; }; };
  const Case cases[] = {
      {"a byte of the header", flip(30), false},
      {"a byte of page 0's old image", flip(64 + 40 + 2000), false},
      {"a byte of the last record", [](std::string& j) { j[j.size() - 10] ^= 1; }, false},
      {"cut to half", [](std::string& j) { j.resize(j.size() / 2); }, false},
      {"the header zeroed", [](std::string& j) { std::fill_n(j.begin(), 64, '\0'); }, false},
      {"cut to 10 bytes", [](std::string& j) { j.resize(10); }, true},
      {"cut to nothing", [](std::string& j) { j.clear(); }, true},
  };
  for (Writer writer : kWriters)
    for (const Case& k : cases) {
      const std::string what = std::string(NameOf(writer)) + ", " + k.name;
      TempFolder dir;
      CutShort c = MakeCutShort(dir, "book.udb", writer);
      std::string journal = Slurp(JournalPath(c.path));
      k.damage(journal);
      // Under way: page 0 marked, the last page not yet written.
      std::string underWay = MarkedUnderWay(c.after);
      const auto last = ImagesOfChange(c.before, c.after).back().page;
      std::memcpy(underWay.data() + last * kPageSize, c.before.data() + last * kPageSize,
                  kPageSize);
      Spill(c.path, underWay);
      Spill(JournalPath(c.path), journal);
      ExpectRefused(c, ErrorKind::NeedsRecovery, "'" + c.path + "' needs recovery",
                    JournalPath(c.path), what);
      // Every page written, the journal not yet removed.
      Spill(c.path, c.after);
      if (k.removedAfterTheChange) {
        OpenReadOnly(c.path);
        EXPECT_EQ(Slurp(c.path), c.after) << what;
        EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path))) << what;
        Spill(JournalPath(c.path), journal);
      } else {
        ExpectRefused(c, ErrorKind::NeedsRecovery, "'" + c.path + "' needs recovery",
                      JournalPath(c.path), what);
      }
      // Not begun: the book as the change found it.
      Spill(c.path, c.before);
      OpenReadOnly(c.path);
      EXPECT_EQ(Slurp(c.path), c.before) << what;
      EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path))) << what;
    }
}

// Each state a change of the previous release could leave when its process
// died after its journal was whole, the journal beside it: rolled back byte
// for byte, as that release would have. Its mark of a change under way was
// a flag (1), which reads as one part under way.
TEST(JournalTest, APreviousReleasesJournalRollsBackEveryStateItsChangeLeft) {
  TempFolder dir;
  const CutShort c = MakeCutShort(dir, "book.udb", Writer::kPreviousRelease);
  const std::string journal = Slurp(JournalPath(c.path));
  const std::string marked = MarkedUnderWay(c.after);
  std::string page0Only = c.before;
  std::memcpy(page0Only.data(), marked.data(), kPageSize);
  std::string lastUnwritten = marked;
  const auto last = ImagesOfChange(c.before, c.after).back().page;
  std::memcpy(lastUnwritten.data() + last * kPageSize, c.before.data() + last * kPageSize,
              kPageSize);
  const std::pair<const char*, std::string> states[] = {
      {"page 0 marked, no other page written", page0Only},
      {"page 0 marked, the last page not written", lastUnwritten},
      {"every page written, page 0 still marked", marked},
      {"every page written, page 0 unmarked", c.after},
  };
  for (const auto& [what, book] : states) {
    Spill(c.path, book);
    Spill(JournalPath(c.path), journal);
    OpenReadOnly(c.path);
    EXPECT_EQ(Slurp(c.path), c.before) << what;
    EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path))) << what;
  }
}

// The previous release's journal is one segment: bytes after it (damage)
// leave a journal that does not read whole, which cannot undo a change under
// way and is removed only when the book holds none of its change.
TEST(JournalTest, APreviousReleasesJournalWithBytesAfterItsEndDoesNotReadWhole) {
  TempFolder dir;
  const CutShort c = MakeCutShort(dir, "book.udb", Writer::kPreviousRelease);
  const std::string journal = Slurp(JournalPath(c.path));
  Spill(JournalPath(c.path), journal + std::string(100, '\0'));
  const std::string counts = std::to_string(journal.size() + 100) +
                             " bytes where its header counts " + std::to_string(journal.size());
  Spill(c.path, MarkedUnderWay(c.after));
  ExpectRefused(c, ErrorKind::NeedsRecovery, "'" + c.path + "' needs recovery", counts,
                "page 0 marked");
  Spill(c.path, c.after);
  ExpectRefused(c, ErrorKind::NeedsRecovery, "'" + c.path + "' needs recovery",
                "already holds bytes of the change", "every page written");
  Spill(c.path, c.before);
  OpenReadOnly(c.path);
  EXPECT_EQ(Slurp(c.path), c.before);
  EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path)));
}

// A file that is no journal of this layout (its header damaged) beside a book
// marked as in the middle of a change cannot undo that change.
TEST(JournalTest, NoJournalOfThisLayoutBesideABookMarkedUnderWayNeedsRecovery) {
  TempFolder dir;
  const CutShort c = MakeCutShort(dir);
  Spill(c.path, MarkedUnderWay(c.after));
  for (const char* magic : {"NOTAJRNL", "VRNJRNL1", "VRNJRNL4"}) {
    std::string journal = Slurp(JournalPath(c.path));
    std::memcpy(journal.data(), magic, 8);
    Spill(JournalPath(c.path), journal);
    ExpectRefused(c, ErrorKind::NeedsRecovery, "'" + c.path + "' needs recovery",
                  "marked as in the middle of a change", magic);
  }
}

// A book marked as in the middle of a change, with no journal: the part of a
// change whose journal went (or a copy taken while the change ran).
TEST(JournalTest, ABookMarkedUnderWayWithoutAJournalNeedsRecovery) {
  TempFolder dir;
  const CutShort c = MakeCutShort(dir);
  std::filesystem::remove(JournalPath(c.path));
  Spill(c.path, MarkedUnderWay(c.after));
  ExpectRefused(c, ErrorKind::NeedsRecovery, "'" + c.path + "' needs recovery", JournalPath(c.path),
                "no journal");
  EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path)));
}

// The k-th write of the roll-back fails, for every k: the error names the
// journal, which stays; the next open finishes the roll-back.
TEST(JournalTest, ARollBackCutShortIsFinishedAtTheNextOpen) {
  TempFolder dir;
  const CutShort c = MakeCutShort(dir);
  const std::string journal = Slurp(JournalPath(c.path));
  std::uint64_t failures = 0;
  for (std::uint64_t k = 1; k < 50; ++k) {
    Spill(c.path, c.after);
    Spill(JournalPath(c.path), journal);
    FaultyFiles faulty(k, /*crash=*/true);
    try {
      Database::Open(c.path, kDbPassword, Access::kReadOnly, faulty);
    } catch (const JetError& e) {
      ++failures;
      EXPECT_NE(std::string(e.what()).find(JournalPath(c.path)), std::string::npos) << e.what();
    }
    if (!faulty.Fired()) break;
    if (std::filesystem::exists(JournalPath(c.path))) {
      EXPECT_EQ(Slurp(JournalPath(c.path)), journal);
    }
    OpenReadOnly(c.path);
    EXPECT_EQ(Slurp(c.path), c.before) << "fault at operation " << k;
    EXPECT_FALSE(std::filesystem::exists(JournalPath(c.path)));
  }
  EXPECT_GE(failures, 3u) << "the roll-back writes pages, truncates, flushes and removes";
}

// ---- only regular files ------------------------------------------------------

TEST(RegularFileTest, AFolderAPipeOrADeviceIsRefusedAtOnce) {
  TempFolder dir;
  const std::string folder = dir.Path("folder.udb");
  std::filesystem::create_directory(folder);
  const char* notRegular = "it is not a regular file (a pipe, a socket or a device).";
  std::vector<std::pair<std::string, const char*>> cases = {
      {folder, "it is a folder, not a file."}};
#ifdef _WIN32
  cases.emplace_back("NUL", notRegular);
#else
  const std::string pipe = dir.Path("pipe.udb");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  cases.emplace_back(pipe, notRegular);
  cases.emplace_back("/dev/null", notRegular);
#endif
  for (const auto& [path, says] : cases)
    for (Access access : {Access::kReadOnly, Access::kReadWrite}) {
      try {
        Database::Open(path, kDbPassword, access);
        ADD_FAILURE() << path << " opened";
      } catch (const JetError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Io);
        EXPECT_EQ(std::string(e.what()), "The engine cannot open '" + path + "': " + says);
      }
    }
}

// Drafts a killed writer left go with the next writing; a draft some open
// database is still making stays, and so does every file that is no draft.
TEST(DraftTest, OnlyDraftsNoOneHoldsAreRemoved) {
  TempFolder dir;
  const std::string book = dir.Path("book.udb");
  const std::string held = book + "-creating-00000000000000aa";
  const std::string left = book + "-creating-00000000000000bb";
  const std::vector<std::string> others = {book, book + "-creating-notadraft", book + "-journal",
                                           dir.Path("other.udb-creating-00000000000000cc")};
  for (const std::string& path : others) std::ofstream(path) << "x";
  std::ofstream(left) << "half a book";
  std::ofstream(JournalPath(left)) << "its journal";
  {
    Database making = Database::CreateEmpty(held, "");
    RemoveAbandonedDrafts(book);
    EXPECT_TRUE(DiskFiles().Exists(held)) << "a draft being made was removed";
    EXPECT_FALSE(DiskFiles().Exists(left));
    EXPECT_FALSE(DiskFiles().Exists(JournalPath(left)));
    for (const std::string& path : others) EXPECT_TRUE(DiskFiles().Exists(path)) << path;
  }
  RemoveAbandonedDrafts(book);
  EXPECT_FALSE(DiskFiles().Exists(held)) << "a draft no one holds any more stayed";
  for (const std::string& path : others) EXPECT_TRUE(DiskFiles().Exists(path)) << path;
}

}  // namespace
}  // namespace vorenta::jet::testing
