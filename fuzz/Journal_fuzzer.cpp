// libFuzzer target: journals beside the book of FuzzBook.h. The input's
// first byte picks a mode, the next ones the change (one to eight rows of
// table data inserted with a memo of the input's length, updated or
// deleted, in one change that may store itself in parts: the input gives
// how few changed pages it holds before it spills, so that its journal has
// several segments) and where a process running it dies (FaultyFiles with
// `crash`: the k-th write, flush, truncation or removal fails and every
// later one too); the rest shapes the damage. The oracles, each on the
// files as the next open leaves them:
// - own: the journal of the change that died, as it left it (its last
//   segment cut short when the process died journaling a part): the book
//   comes back byte for byte as it was before the change, with no journal;
// - stale: the journal of a change that finished, put back after a later
//   change: refused (JetError ForeignJournal), both files as they were;
// - foreign: the journal of a change of another book beside this one:
//   refused, both files as they were;
// - damaged: the journal of a change that died after it had written page 0,
//   damaged by the input (bytes changed, the file cut): while page 0 is
//   marked as in the middle of the change, refused as needing recovery
//   (NeedsRecovery), both files as they were, or, when what the damage
//   reached is only a part never acted on, the book back as before; once
//   the change had written every page, refused or removed with the book as
//   the change left it; if the damage changed nothing, the book comes back
//   as before;
// - first layout: a journal of the layouts this release does not read
//   ("VRNJRNL1", "2" and "4") with the input as its header and records:
//   refused, both files as they were;
// - previous release: the change made in one part, its journal written as
//   the previous release wrote it ("VRNJRNL3"), beside the book as that
//   release's change may have left it (page 0 marked or not, each sector of
//   each changed page old or new, the file at its old or new size): the
//   book comes back byte for byte; with the journal damaged, while page 0
//   is marked, refused as needing recovery, else refused or removed with
//   the book as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzBook.h"
#include "fuzz/FuzzInput.h"
#include "storage/NewBook.h"
#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "tests/core/jet_write/FaultyFiles.h"
#include "tests/core/jet_write/PreviousJournal.h"

namespace {

using namespace vorenta;

enum class Mode { kOwn, kStale, kForeign, kDamaged, kFirstLayout, kPreviousRelease, kCount };

// The input, read from the front; bytes past its end read as zero.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::vector<std::uint8_t> Rest() { return {data_ + std::min(at_, size_), data_ + size_}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The change's bytes: the spill bound, the number of rows, two for each row.
constexpr int kChangeBytes = 2 + 2 * 8;

// A change to a row of table data that the input picks.
void ChangeRow(jet::Database& db, Reader& in) {
  const std::uint8_t what = in.Byte();
  const auto ids = db.OpenTable("data").RowIds();
  if (what % 3 == 1 && !ids.empty()) {
    db.Update("data", ids[what % ids.size()],
              {{"备注", jet::Value(std::string(std::size_t{in.Byte()} * 40, 'u'))}});
  } else if (what % 3 == 2 && !ids.empty()) {
    db.Delete("data", ids[what % ids.size()]);
  } else {
    db.Insert("data", {{"分类", jet::Value(std::string("类"))},
                       {"姓名", jet::Value(std::string("新"))},
                       {"备注", jet::Value(std::string(std::size_t{in.Byte()} * 40, 'n'))}});
  }
}

// One change of the rows the input picks.
void Change(jet::Database& db, Reader& in) {
  const int rows = 1 + in.Byte() % 8;
  jet::WriteScope scope(db.Pages());
  for (int i = 0; i < rows; ++i) ChangeRow(db, in);
  scope.Commit();
}

// Files whose changes spill once they hold as few changed pages as the input says (0: never).
void SetSpill(jet::testing::FaultyFiles& files, Reader& in) {
  const std::uint8_t pages = in.Byte() % 6;
  files.SetChangePagesInMemory(pages == 0 ? 0 : 1 + pages);
}

// The file operations the change makes when nothing fails.
std::uint64_t OperationsOfChange(const std::string& path, Reader in) {
  jet::testing::FaultyFiles counting(0);
  SetSpill(counting, in);
  jet::Database db = jet::Database::Open(path, "", jet::Access::kReadWrite, counting);
  const std::uint64_t before = counting.Calls();
  Change(db, in);
  return counting.Calls() - before;
}

// Makes the change as a process that dies at its operation `dieAt` (1-based;
// the open of a book without a journal makes none).
void DieInChange(const std::string& path, Reader in, std::uint64_t dieAt) {
  jet::testing::FaultyFiles faulty(dieAt, /*crash=*/true);
  SetSpill(faulty, in);
  try {
    jet::Database db = jet::Database::Open(path, "", jet::Access::kReadWrite, faulty);
    Change(db, in);
  } catch (const jet::JetError&) {
  }
}

// A change that leaves its journal whole beside the book it finished: the
// process dies at the journal's removal, its last operation.
std::vector<std::uint8_t> JournalOfFinishedChange(const std::string& path, Reader in) {
  const std::uint64_t operations = OperationsOfChange(fuzz::WorkFolder() + "/probe.udb", in);
  DieInChange(path, in, operations);
  return fuzz::ReadWhole(jet::JournalPath(path));
}

void ExpectRefused(const std::string& path, jet::ErrorKind kind, const char* property) {
  const auto book = fuzz::ReadWhole(path);
  const auto journal = fuzz::ReadWhole(jet::JournalPath(path));
  for (const auto access : {jet::Access::kReadOnly, jet::Access::kReadWrite}) {
    try {
      jet::Database::Open(path, "", access);
      fuzz::Require(false, property);
    } catch (const jet::JetError& e) {
      if (e.Kind() != kind) std::fprintf(stderr, "%s\n", e.what());
      fuzz::Require(e.Kind() == kind, property);
      fuzz::Require(std::string(e.what()).find(jet::JournalPath(path)) != std::string::npos,
                    "a refusal names the journal");
    }
    fuzz::Require(fuzz::ReadWhole(path) == book, "a refusal leaves the book as it was");
    fuzz::Require(fuzz::ReadWhole(jet::JournalPath(path)) == journal,
                  "a refusal leaves the journal as it was");
  }
}

// Refused as needing recovery, both files as they were, or the book back as `before`.
void ExpectRefusedOrRolledBack(const std::string& path, const std::vector<std::uint8_t>& before,
                               const char* property) {
  const auto book = fuzz::ReadWhole(path);
  const auto journal = fuzz::ReadWhole(jet::JournalPath(path));
  try {
    jet::Database::Open(path, "");
  } catch (const jet::JetError& e) {
    if (e.Kind() != jet::ErrorKind::NeedsRecovery) std::fprintf(stderr, "%s\n", e.what());
    fuzz::Require(e.Kind() == jet::ErrorKind::NeedsRecovery, property);
    fuzz::Require(fuzz::ReadWhole(path) == book, "a refusal leaves the book as it was");
    fuzz::Require(fuzz::ReadWhole(jet::JournalPath(path)) == journal,
                  "a refusal leaves the journal as it was");
    return;
  }
  fuzz::Require(fuzz::ReadWhole(path) == before, "a journal applied restores the book");
  fuzz::Require(!std::filesystem::exists(jet::JournalPath(path)),
                "a roll-back removes the journal");
}

void ExpectRolledBack(const std::string& path, const std::vector<std::uint8_t>& before,
                      const char* property) {
  try {
    jet::Database::Open(path, "");
  } catch (const jet::JetError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fuzz::Require(false, property);
  }
  fuzz::Require(fuzz::ReadWhole(path) == before, property);
  fuzz::Require(!std::filesystem::exists(jet::JournalPath(path)),
                "a roll-back removes the journal");
}

// A damaged journal beside a book whose page 0 has no mark: removed, or
// refused as needing recovery (or, with its header no longer a journal's, as
// no journal of the book); either way the book (`book`) stays as it is.
void ExpectRemovedOrRefused(const std::string& path, const std::vector<std::uint8_t>& book) {
  try {
    jet::Database::Open(path, "");
    fuzz::Require(!std::filesystem::exists(jet::JournalPath(path)), "removed");
    fuzz::Require(fuzz::ReadWhole(path) == book, "a journal removed leaves the book as it is");
  } catch (const jet::JetError& e) {
    fuzz::Require(
        e.Kind() == jet::ErrorKind::NeedsRecovery || e.Kind() == jet::ErrorKind::ForeignJournal,
        "refused as needing recovery or as no journal of the book");
    fuzz::Require(fuzz::ReadWhole(path) == book, "a refusal leaves the book as it was");
  }
}

// Another book than the sound one: made apart, so with an identity of its own.
const std::vector<std::uint8_t>& OtherBook() {
  static const std::vector<std::uint8_t> bytes = [] {
    const std::string path = fuzz::WorkFolder() + "/other.udb";
    fuzz::RemoveBook(path);
    storage::CreateBook(path, {"", "E308B1BD2882775F"});
    jet::Database::Open(path, "", jet::Access::kReadWrite)
        .Insert("data",
                {{"分类", jet::Value(std::string("类"))}, {"姓名", jet::Value(std::string("他"))}});
    auto book = fuzz::ReadWhole(path);
    fuzz::RemoveBook(path);
    return book;
  }();
  return bytes;
}

void Damage(std::vector<std::uint8_t>& journal, Reader& in) {
  const std::uint8_t how = in.Byte();
  if (how & 1) journal.resize(std::size_t{in.Word()} * 13 % (journal.size() + 1));
  for (std::uint8_t patches = how >> 1 & 7; patches > 0 && !journal.empty(); --patches) {
    const std::size_t at = (std::size_t{in.Word()} << 8 | in.Byte()) % journal.size();
    journal[at] ^= in.Byte() | 1;
  }
}

std::vector<std::uint8_t> EarlierLayout(Reader& in) {
  std::vector<std::uint8_t> journal = {'V', 'R', 'N', 'J', 'R', 'N', 'L'};
  journal.push_back(static_cast<std::uint8_t>("124"[in.Byte() % 3]));
  const auto rest = in.Rest();
  journal.insert(journal.end(), rest.begin(), rest.end());
  return journal;
}

// The book as a change of the previous release from `before` to `after` may
// have left it when its process died: the input picks, page by page, which
// sectors it had written, whether page 0 is marked, and the file's size.
std::vector<std::uint8_t> HalfWritten(const std::vector<std::uint8_t>& before,
                                      const std::vector<std::uint8_t>& after,
                                      const std::vector<jet::PageImage>& images, Reader& in) {
  std::vector<std::uint8_t> book = in.Byte() & 1 ? after : before;
  book.resize(std::max(book.size(), before.size()));
  constexpr std::size_t kSector = jet::kPageSize / jet::kJournalSectors;
  for (const jet::PageImage& image : images) {
    const std::uint8_t written = in.Byte();
    for (std::size_t s = 0; s < jet::kJournalSectors; ++s) {
      const std::size_t at = image.page * jet::kPageSize + s * kSector;
      const auto& from = written >> s & 1 ? after : before;
      std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), kSector,
                  book.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  jet::MarkChangeUnderWay(book.data(), in.Byte() & 1);
  return book;
}

// The previous release's journal of the change the input picks, beside the
// book as that change left it, whole or damaged.
void PreviousRelease(const std::string& path, const std::string& probe, Reader change, Reader& in) {
  const std::vector<std::uint8_t>& before = fuzz::SoundBook();
  change.Byte();  // the spill bound: that release made every change in one part
  {
    jet::Database db = jet::Database::Open(probe, "", jet::Access::kReadWrite);
    Change(db, change);
  }
  const auto after = fuzz::ReadWhole(probe);
  const auto images = jet::testing::ImagesOfChange(before, after);
  const jet::ChangeStamps stamps{jet::ReadStamp(before.data()), jet::ReadStamp(after.data())};
  const auto whole = jet::testing::PreviousReleaseJournal(after, before.size(), stamps, images);
  auto journal = whole;
  if (in.Byte() & 1) Damage(journal, in);
  const auto book = HalfWritten(before, after, images, in);
  fuzz::WriteWhole(path, book);
  fuzz::WriteWhole(jet::JournalPath(path), journal);
  if (journal == whole) {
    ExpectRolledBack(path, before, "the previous release's journal restores the book");
  } else if (jet::ChangeUnderWay(book.data())) {
    ExpectRefused(path, jet::ErrorKind::NeedsRecovery,
                  "a damaged journal of the previous release's change under way is refused");
  } else {
    ExpectRemovedOrRefused(path, book);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WorkFolder() + "/book.udb";
  const std::string probe = fuzz::WorkFolder() + "/probe.udb";
  fuzz::RemoveBook(path);
  fuzz::RemoveBook(probe);
  Reader in(data, size);
  const auto mode = static_cast<Mode>(in.Byte() % static_cast<int>(Mode::kCount));
  const std::vector<std::uint8_t>& sound = fuzz::SoundBook();
  fuzz::WriteWhole(path, sound);
  fuzz::WriteWhole(probe, sound);
  const Reader change = in;
  for (int skip = 0; skip < kChangeBytes; ++skip) in.Byte();
  switch (mode) {
    case Mode::kOwn:
    case Mode::kDamaged: {
      const std::uint64_t operations = OperationsOfChange(probe, change);
      // Own: anywhere. Damaged: once page 0 is written (the journal's three
      // operations, then page 0), up to the journal's removal.
      const std::uint64_t first = mode == Mode::kOwn ? 1 : 5;
      fuzz::Require(operations >= first, "a change journals, writes, flushes and removes");
      DieInChange(path, change, first + in.Word() % (operations - first + 1));
      if (mode == Mode::kOwn) {
        ExpectRolledBack(path, sound, "the journal of a change that died restores the book");
        break;
      }
      fuzz::Require(std::filesystem::exists(jet::JournalPath(path)), "a change left its journal");
      const auto whole = fuzz::ReadWhole(jet::JournalPath(path));
      auto damaged = whole;
      Damage(damaged, in);
      fuzz::WriteWhole(jet::JournalPath(path), damaged);
      const auto book = fuzz::ReadWhole(path);
      if (damaged == whole) {
        ExpectRolledBack(path, sound, "an undamaged journal restores the book");
      } else if (jet::ChangeUnderWay(book.data())) {
        ExpectRefusedOrRolledBack(path, sound,
                                  "a damaged journal of a change under way is refused");
      } else {
        // Every page written: refused while what reads of the journal shows
        // the change's bytes, else removed.
        ExpectRemovedOrRefused(path, book);
      }
      break;
    }
    case Mode::kStale: {
      const auto journal = JournalOfFinishedChange(path, change);
      fuzz::Require(!journal.empty(), "a change that died at the journal's removal left it");
      std::filesystem::remove(jet::JournalPath(path));
      const jet::BookStamp finished = jet::ReadStamp(fuzz::ReadWhole(path).data());
      try {
        jet::Database db = jet::Database::Open(path, "", jet::Access::kReadWrite);
        Change(db, in);
      } catch (const jet::JetError&) {
      }
      // Only a later change that was made makes the journal stale.
      if (jet::ReadStamp(fuzz::ReadWhole(path).data()) == finished) break;
      fuzz::WriteWhole(jet::JournalPath(path), journal);
      ExpectRefused(path, jet::ErrorKind::ForeignJournal,
                    "the journal of an earlier change is refused");
      break;
    }
    case Mode::kForeign: {
      const auto journal = JournalOfFinishedChange(path, change);
      fuzz::RemoveBook(path);
      fuzz::WriteWhole(path, OtherBook());
      fuzz::WriteWhole(jet::JournalPath(path), journal);
      ExpectRefused(path, jet::ErrorKind::ForeignJournal, "the journal of another book is refused");
      break;
    }
    case Mode::kFirstLayout:
      fuzz::WriteWhole(jet::JournalPath(path), EarlierLayout(in));
      ExpectRefused(path, jet::ErrorKind::ForeignJournal,
                    "a journal of an earlier layout is refused");
      break;
    case Mode::kPreviousRelease:
      PreviousRelease(path, probe, change, in);
      break;
    case Mode::kCount:
      break;
  }
  return 0;
}
