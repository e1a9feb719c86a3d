#include "storage/jet/Journal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

constexpr char kMagic[8] = {'V', 'R', 'N', 'J', 'R', 'N', 'L', '3'};
// The layouts before the change stamp: the same first seven bytes.
constexpr std::size_t kMagicFamilySize = 7;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kHeaderChecksumOffset = 20;
constexpr std::size_t kFromStampOffset = 24;
constexpr std::size_t kToStampOffset = 40;
constexpr std::size_t kSectorSize = kPageSize / kJournalSectors;
constexpr std::size_t kRecordSumsOffset = 8;
constexpr std::size_t kRecordImageOffset = kRecordSumsOffset + 4 * kJournalSectors;
constexpr std::size_t kRecordSize = kRecordImageOffset + kPageSize;

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint32_t h = 2166136261u) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

std::uint32_t HeaderChecksum(const std::uint8_t* header) {
  const std::uint32_t h = Fnv1a(header, kHeaderChecksumOffset);
  return Fnv1a(header + kHeaderChecksumOffset + 4, kHeaderSize - kHeaderChecksumOffset - 4, h);
}

std::uint32_t RecordChecksum(const std::uint8_t* record) {
  const std::uint32_t h = Fnv1a(record, 4);
  return Fnv1a(record + kRecordSumsOffset, kRecordSize - kRecordSumsOffset, h);
}

BookStamp GetStamp(const std::uint8_t* p, std::size_t at) {
  return {Get64(p, at), Get64(p, at + 8)};
}
void PutStamp(std::uint8_t* p, std::size_t at, const BookStamp& s) {
  Put64(p, at, s.book);
  Put64(p, at + 8, s.change);
}

std::uint64_t NonZeroRandom() {
  // The device alone may be a fixed sequence on some platforms; the clock
  // and a count keep two changes of one run and of two runs apart.
  static std::atomic<std::uint64_t> count{0};
  std::random_device device;
  std::uint64_t x = (std::uint64_t{device()} << 32) ^ device();
  x ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  x += 0x9E3779B97F4A7C15ull * ++count;
  // splitmix64's finaliser spreads every bit of the sources over the result.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x == 0 ? 1 : x;
}

struct Record {
  std::uint32_t page = 0;
  const std::uint8_t* image = nullptr;
  SectorChecksums newSectors{};
};

enum class Holds { kOld, kSomeNew, kOther };

// What `page` (page r.page of the book, as stored) holds, sector by sector,
// of the record's old and new bytes.
Holds WhatPageHolds(std::vector<std::uint8_t>& page, const Record& r) {
  // The new bytes of page 0 are those without the mark of a change under way.
  if (r.page == 0) MarkChangeUnderWay(page.data(), false);
  bool anyNew = false;
  for (std::size_t s = 0; s < kJournalSectors; ++s) {
    const std::uint8_t* now = page.data() + s * kSectorSize;
    if (std::memcmp(now, r.image + s * kSectorSize, kSectorSize) == 0) continue;
    if (Fnv1a(now, kSectorSize) != r.newSectors[s]) return Holds::kOther;
    anyNew = true;
  }
  return anyNew ? Holds::kSomeNew : Holds::kOld;
}

enum class HeaderState { kUnwritten, kValid, kDamaged, kEarlierLayout, kForeign };

// A journal as far as it reads: the header if its checksum holds, and each
// record whose checksum holds.
struct Journal {
  HeaderState header = HeaderState::kUnwritten;
  std::uint64_t oldSize = 0;
  ChangeStamps stamps;
  bool whole = false;
  std::string fault;  // why it does not read whole
  std::vector<std::uint8_t> bytes;
  std::vector<Record> records;  // those that read
};

HeaderState ReadHeaderState(const std::uint8_t* header) {
  if (std::all_of(header, header + kHeaderSize, [](std::uint8_t b) { return b == 0; }))
    return HeaderState::kUnwritten;
  if (std::memcmp(header, kMagic, sizeof kMagic) == 0)
    return HeaderChecksum(header) == Get32(header, kHeaderChecksumOffset) ? HeaderState::kValid
                                                                          : HeaderState::kDamaged;
  if (std::memcmp(header, kMagic, kMagicFamilySize) == 0 && header[7] >= '1' && header[7] < '3')
    return HeaderState::kEarlierLayout;
  return HeaderState::kForeign;
}

Journal Parse(std::vector<std::uint8_t> bytes) {
  Journal j;
  j.bytes = std::move(bytes);
  std::uint8_t header[kHeaderSize] = {};
  std::copy_n(j.bytes.begin(), std::min(j.bytes.size(), kHeaderSize), header);
  j.header = ReadHeaderState(header);
  if (j.header == HeaderState::kEarlierLayout || j.header == HeaderState::kForeign) return j;
  const std::size_t present =
      j.bytes.size() < kHeaderSize ? 0 : (j.bytes.size() - kHeaderSize) / kRecordSize;
  std::size_t expected = present;
  if (j.header == HeaderState::kValid) {
    j.oldSize = Get64(header, 8);
    expected = Get32(header, 16);
    j.stamps = {GetStamp(header, kFromStampOffset), GetStamp(header, kToStampOffset)};
  }
  std::size_t damaged = 0;
  for (std::size_t i = 0; i < std::min(present, expected); ++i) {
    const std::uint8_t* at = j.bytes.data() + kHeaderSize + i * kRecordSize;
    if (RecordChecksum(at) != Get32(at, 4)) {
      if (damaged++ == 0)
        j.fault = "the record of its page image " + std::to_string(i + 1) + " fails its checksum";
      continue;
    }
    Record r;
    r.page = Get32(at, 0);
    for (std::size_t s = 0; s < kJournalSectors; ++s)
      r.newSectors[s] = Get32(at, kRecordSumsOffset + 4 * s);
    r.image = at + kRecordImageOffset;
    j.records.push_back(r);
  }
  if (j.header == HeaderState::kUnwritten)
    j.fault = "its header was never written";
  else if (j.header == HeaderState::kDamaged)
    j.fault = "its header fails its checksum";
  else if (j.bytes.size() != kHeaderSize + expected * kRecordSize)
    j.fault = "it is cut short: " + std::to_string(j.bytes.size()) + " bytes where its header " +
              "counts " + std::to_string(kHeaderSize + expected * kRecordSize);
  j.whole = j.fault.empty();
  return j;
}

// Page 0 of the book as stored; empty for a file without one.
std::vector<std::uint8_t> Page0Of(RandomFile& db) {
  if (db.Size() < kPageSize) return {};
  std::vector<std::uint8_t> page(kPageSize);
  db.ReadAt(0, page.data(), kPageSize);
  return page;
}

BookStamp StampOf(const std::vector<std::uint8_t>& page0) {
  return page0.empty() ? BookStamp{} : ReadStamp(page0.data());
}

class JournalReader {
 public:
  JournalReader(FileSystem& fs, std::string databasePath)
      : fs_(fs), databasePath_(std::move(databasePath)), path_(JournalPath(databasePath_)) {}

  [[noreturn]] void Refuse(const std::string& why) const {
    throw JetError(ErrorKind::ForeignJournal,
                   "The journal '" + path_ + "' left by an unfinished change does not fit '" +
                       databasePath_ + "': " + why +
                       ". It was not applied; both files are left as they are.");
  }

  [[noreturn]] void NeedsRecovery(const std::string& why) const {
    throw JetError(ErrorKind::NeedsRecovery,
                   "'" + databasePath_ +
                       "' needs recovery: a change to it was cut short after it had begun to "
                       "write the book, and the journal '" +
                       path_ + "' that would undo it does not read whole (" + why +
                       "), so the book may hold part of that change. Both files are left as "
                       "they are; keep them for a repair, or restore the book from a backup.");
  }

  // The journal as far as it reads; `page0` is the book's. One that is no
  // journal of this layout is refused: as not the book's, or, when page 0
  // is marked as in the middle of a change, as unable to undo that change.
  Journal Read(const std::vector<std::uint8_t>& page0) const {
    auto file = fs_.Open(path_, OpenMode::kReadOnly);
    const std::uint64_t size = file->Size();
    // No change of a book of at most 2 GB journals more.
    if (size > kHeaderSize + std::uint64_t{format::kMaxPages} * kRecordSize)
      RefuseUnreadable(
          "it has " + std::to_string(size) + " bytes, more than any journal of a Jet 4 file",
          page0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!bytes.empty()) file->ReadAt(0, bytes.data(), bytes.size());
    Journal j = Parse(std::move(bytes));
    if (j.header == HeaderState::kForeign)
      RefuseUnreadable("it is not a journal of this program", page0);
    if (j.header == HeaderState::kEarlierLayout)
      RefuseUnreadable(
          "it is of an earlier layout, which does not name the change it was written for, "
          "so it cannot be known to fit this state of the book",
          page0);
    return j;
  }

  [[noreturn]] void RefuseUnreadable(const std::string& why,
                                     const std::vector<std::uint8_t>& page0) const {
    if (!page0.empty() && ChangeUnderWay(page0.data()))
      NeedsRecovery(why + "; page 0 of the book is marked as in the middle of a change");
    Refuse(why);
  }

  // Refuses a journal whose stamps do not name the state page 0 holds.
  void CheckState(const Journal& j, const BookStamp& now) const {
    const ChangeStamps& s = j.stamps;
    if (now == s.from || now == s.to) return;
    if (now.book != s.from.book && now.book != s.to.book)
      Refuse("it belongs to another book (page 0 names another one)");
    Refuse(
        "it is of another change of this book: the book has changed since the journal was "
        "written (the journal of an earlier change, or one left beside a copy of the book)");
  }

  // Refuses a journal whose sizes and pages do not fit `db` as it is now.
  void CheckFits(const Journal& j, RandomFile& db) const {
    const std::uint64_t size = db.Size();
    if (j.oldSize % kPageSize != 0)
      Refuse("it gives the book's old size as " + std::to_string(j.oldSize) +
             " bytes, not a whole number of pages");
    if (j.oldSize > size)
      Refuse("it gives the book's size before the change as " + std::to_string(j.oldSize) +
             " bytes, but the book has " + std::to_string(size) + " bytes");
    const std::uint64_t oldPages = j.oldSize / kPageSize;
    for (const Record& r : j.records)
      if (r.page >= oldPages)
        Refuse("it names page " + std::to_string(r.page) + ", but the book had " +
               std::to_string(oldPages) + " pages before the change");
    std::vector<std::uint8_t> page(kPageSize);
    for (const Record& r : j.records) {
      db.ReadAt(std::uint64_t{r.page} * kPageSize, page.data(), kPageSize);
      if (WhatPageHolds(page, r) == Holds::kOther)
        Refuse(r.page == 0 ? std::string("it belongs to another file (page 0 is not the one it "
                                         "was written for)")
                           : "page " + std::to_string(r.page) +
                                 " of the book is neither as the change found it nor as it "
                                 "left it: the journal belongs to another file or another "
                                 "state of it");
    }
  }

  // For a journal that does not read whole: removes it when the book holds
  // none of its change, else refuses the book.
  void Settle(const Journal& j, const std::vector<std::uint8_t>& page0, RandomFile& db) const {
    if (j.header == HeaderState::kValid) CheckState(j, StampOf(page0));
    if (!page0.empty() && ChangeUnderWay(page0.data()))
      NeedsRecovery(j.fault + "; page 0 of the book is marked as in the middle of that change");
    const std::uint64_t size = db.Size();
    std::vector<std::uint8_t> page(kPageSize);
    for (const Record& r : j.records) {
      if (std::uint64_t{r.page} * kPageSize + kPageSize > size) continue;
      db.ReadAt(std::uint64_t{r.page} * kPageSize, page.data(), kPageSize);
      if (WhatPageHolds(page, r) == Holds::kSomeNew)
        NeedsRecovery(j.fault + "; page " + std::to_string(r.page) +
                      " of the book already holds bytes of the change");
    }
    fs_.Remove(path_);
  }

  void Apply(const Journal& j, RandomFile& db) const {
    try {
      for (const Record& r : j.records)
        db.WriteAt(std::uint64_t{r.page} * kPageSize, r.image, kPageSize);
      db.Truncate(j.oldSize);
      db.Flush();
      fs_.Remove(path_);
    } catch (const JetError& e) {
      throw JetError(ErrorKind::Io,
                     "The journal '" + path_ +
                         "' of an unfinished change could not be rolled back onto '" +
                         databasePath_ + "' (" + e.what() +
                         "). Both files are left as they are; the next open of the "
                         "book tries again.");
    }
  }

  const std::string& Path() const { return path_; }

 private:
  FileSystem& fs_;
  std::string databasePath_;
  std::string path_;
};

}  // namespace

std::string JournalPath(const std::string& databasePath) { return databasePath + "-journal"; }

BookStamp ReadStamp(const std::uint8_t* page0) {
  return GetStamp(page0, format::kHeaderStampOffset);
}

void WriteStamp(std::uint8_t* page0, const BookStamp& stamp) {
  PutStamp(page0, format::kHeaderStampOffset, stamp);
}

bool ChangeUnderWay(const std::uint8_t* page0) {
  return Get32(page0, format::kHeaderChangeOpenOffset) != 0;
}

void MarkChangeUnderWay(std::uint8_t* page0, bool underWay) {
  Put32(page0, format::kHeaderChangeOpenOffset, underWay ? 1 : 0);
}

void RefuseChangeWithoutJournal(const std::string& databasePath, const std::uint8_t* page0) {
  if (!ChangeUnderWay(page0)) return;
  throw JetError(ErrorKind::NeedsRecovery,
                 "'" + databasePath +
                     "' needs recovery: page 0 is marked as in the middle of a change, but no "
                     "journal '" +
                     JournalPath(databasePath) +
                     "' is beside it to undo that change (removed, or the book was copied "
                     "while it was being changed), so the book may hold part of it. It is left "
                     "as it is; restore it from a backup.");
}

BookStamp NextStamp(const BookStamp& from) {
  BookStamp to{from.book != 0 ? from.book : NonZeroRandom(), NonZeroRandom()};
  while (to.change == from.change) to.change = NonZeroRandom();
  return to;
}

SectorChecksums PageSectorChecksums(const std::uint8_t* page) {
  SectorChecksums sums{};
  for (std::size_t s = 0; s < kJournalSectors; ++s)
    sums[s] = Fnv1a(page + s * kSectorSize, kSectorSize);
  return sums;
}

void WriteJournal(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                  const ChangeStamps& stamps, const std::vector<PageImage>& oldImages) {
  const std::string path = JournalPath(databasePath);
  if (fs.Exists(path)) fs.Remove(path);
  auto file = fs.Open(path, OpenMode::kCreateNew);
  std::vector<std::uint8_t> body(oldImages.size() * kRecordSize);
  for (std::size_t i = 0; i < oldImages.size(); ++i) {
    std::uint8_t* record = body.data() + i * kRecordSize;
    Put32(record, 0, oldImages[i].page);
    for (std::size_t s = 0; s < kJournalSectors; ++s)
      Put32(record, kRecordSumsOffset + 4 * s, oldImages[i].newSectors[s]);
    std::memcpy(record + kRecordImageOffset, oldImages[i].bytes, kPageSize);
    Put32(record, 4, RecordChecksum(record));
  }
  std::uint8_t header[kHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  Put64(header, 8, oldSize);
  Put32(header, 16, static_cast<std::uint32_t>(oldImages.size()));
  PutStamp(header, kFromStampOffset, stamps.from);
  PutStamp(header, kToStampOffset, stamps.to);
  Put32(header, kHeaderChecksumOffset, HeaderChecksum(header));
  if (!body.empty()) file->WriteAt(kHeaderSize, body.data(), body.size());
  file->WriteAt(0, header, kHeaderSize);
  file->Flush();
}

void RollBackJournal(FileSystem& fs, const std::string& databasePath, RandomFile& database) {
  const JournalReader reader(fs, databasePath);
  if (!fs.Exists(reader.Path())) return;
  const std::vector<std::uint8_t> page0 = Page0Of(database);
  const Journal journal = reader.Read(page0);
  if (!journal.whole) {
    reader.Settle(journal, page0, database);
    return;
  }
  reader.CheckState(journal, StampOf(page0));
  reader.CheckFits(journal, database);
  reader.Apply(journal, database);
}

}  // namespace vorenta::jet
