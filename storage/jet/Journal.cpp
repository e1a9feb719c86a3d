#include "storage/jet/Journal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

// Every layout's magic: these seven bytes, then the layout's digit.
constexpr char kMagicFamily[7] = {'V', 'R', 'N', 'J', 'R', 'N', 'L'};
constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kImageCountOffset = 16;
constexpr std::size_t kHeaderChecksumOffset = 20;
constexpr std::size_t kFromStampOffset = 24;
constexpr std::size_t kToStampOffset = 40;
constexpr std::size_t kSegmentNumberOffset = 56;
constexpr std::size_t kSumsCountOffset = 60;
constexpr std::size_t kSectorSize = kPageSize / kJournalSectors;
constexpr std::size_t kRecordSumsOffset = 8;
constexpr std::size_t kSumsRecordSize = kRecordSumsOffset + 4 * kJournalSectors;
constexpr std::size_t kRecordImageOffset = kSumsRecordSize;
constexpr std::size_t kImageRecordSize = kRecordImageOffset + kPageSize;
// Records go to the file and come from it this many at a time.
constexpr std::size_t kRecordsPerCall = 64;

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint32_t h = 2166136261u) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

std::uint32_t HeaderChecksum(const std::uint8_t* header) {
  const std::uint32_t h = Fnv1a(header, kHeaderChecksumOffset);
  return Fnv1a(header + kHeaderChecksumOffset + 4, kHeaderSize - kHeaderChecksumOffset - 4, h);
}

std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// The checksum of pages and records, which a change computes for every page
// it writes: a word at a time (each word mixed as MurmurHash3's 64-bit body
// mixes one, the whole folded by its finaliser), several times faster than a
// byte at a time. `size` is a multiple of 8.
std::uint32_t WordChecksum(const std::uint8_t* data, std::size_t size, std::uint64_t seed) {
  constexpr std::uint64_t kC1 = 0x87C37B91114253D5ull, kC2 = 0x4CF5AD432745937Full;
  const ByteSpan bytes(data, size);
  std::uint64_t h = seed ^ size;
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    h ^= Rotl(Get64(bytes, at) * kC1, 31) * kC2;
    h = Rotl(h, 27) * 5 + 0x52DCE729;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

std::uint32_t SectorChecksum(const std::uint8_t* sector) {
  return WordChecksum(sector, kSectorSize, 0);
}

// Of the record's page number and everything after its checksum.
std::uint32_t RecordChecksum(const std::uint8_t* record, std::size_t size) {
  return WordChecksum(record + kRecordSumsOffset, size - kRecordSumsOffset, Get32(record, 0));
}

// The previous release's checksums: FNV-1a, a byte at a time.
std::uint32_t Fnv1aSectorChecksum(const std::uint8_t* sector) { return Fnv1a(sector, kSectorSize); }
std::uint32_t Fnv1aRecordChecksum(const std::uint8_t* record, std::size_t size) {
  return Fnv1a(record + kRecordSumsOffset, size - kRecordSumsOffset, Fnv1a(record, 4));
}

// A layout this reader rolls back: its magic's digit, its checksums, and
// whether a journal of it is a run of segments or a single one.
struct Layout {
  char digit;
  std::uint32_t (*sectorChecksum)(const std::uint8_t* sector);
  std::uint32_t (*recordChecksum)(const std::uint8_t* record, std::size_t size);
  bool segmented;
  std::uint64_t maxSize;  // past it, a journal cannot be of a Jet 4 file
};

// What this engine writes.
constexpr Layout kPresent = {
    '5', SectorChecksum, RecordChecksum, true,
    // Every page's image once, and checksum records past any change's count.
    2 * std::uint64_t{format::kMaxPages} * kImageRecordSize};
// The previous release's: one segment of image records, header bytes 56..63
// zero. A change of it left behind by a process that died is still rolled
// back, as that release would have: it names the stamps of its change.
constexpr Layout kPreviousRelease = {
    '3', Fnv1aSectorChecksum, Fnv1aRecordChecksum, false,
    kHeaderSize + std::uint64_t{format::kMaxPages} * kImageRecordSize};
constexpr const Layout* kLayouts[] = {&kPresent, &kPreviousRelease};

// The layout whose magic `header` starts with; null for none read here.
const Layout* LayoutOf(const std::uint8_t* header) {
  if (std::memcmp(header, kMagicFamily, sizeof kMagicFamily) != 0) return nullptr;
  for (const Layout* layout : kLayouts)
    if (header[sizeof kMagicFamily] == layout->digit) return layout;
  return nullptr;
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

enum class HeaderState { kUnwritten, kValid, kDamaged, kEarlierLayout, kForeign };

// Of a header of `layout`'s magic, or of none.
HeaderState ReadHeaderState(const std::uint8_t* header, const Layout* layout) {
  if (std::all_of(header, header + kHeaderSize, [](std::uint8_t b) { return b == 0; }))
    return HeaderState::kUnwritten;
  if (layout)
    return HeaderChecksum(header) == Get32(header, kHeaderChecksumOffset) ? HeaderState::kValid
                                                                          : HeaderState::kDamaged;
  // "VRNJRNL1", "2" and "4" (the last never released) name no change, or
  // checksum it in a way no release wrote.
  if (std::memcmp(header, kMagicFamily, sizeof kMagicFamily) == 0 &&
      header[sizeof kMagicFamily] >= '1' && header[sizeof kMagicFamily] < kPresent.digit)
    return HeaderState::kEarlierLayout;
  return HeaderState::kForeign;
}

// Reads what `file` (of `fileSize` bytes) holds of `size` bytes at `at`; the rest reads as zero.
void ReadUpTo(RandomFile& file, std::uint64_t fileSize, std::uint64_t at, std::uint8_t* out,
              std::size_t size) {
  std::fill_n(out, size, std::uint8_t{0});
  if (at < fileSize)
    file.ReadAt(at, out, static_cast<std::size_t>(std::min<std::uint64_t>(size, fileSize - at)));
}

// Where a segment lies, and what its header counts.
struct Segment {
  std::uint64_t at = 0;  // its header
  std::uint32_t images = 0;
  std::uint32_t sums = 0;
  std::uint64_t SumsAt() const {
    return at + kHeaderSize + std::uint64_t{images} * kImageRecordSize;
  }
  std::uint64_t End() const { return SumsAt() + std::uint64_t{sums} * kSumsRecordSize; }
};

// A record as read; `image` (null for a checksum record) is borrowed from the read.
struct Record {
  std::uint32_t page = 0;
  const std::uint8_t* image = nullptr;
  std::uint64_t imageAt = 0;  // where the image lies in the journal
  SectorChecksums newSectors{};
};

// Calls `visit` for each of `count` records of `recordSize` bytes from `at`
// whose checksum (`layout`'s) holds (one past the end of the file does not);
// returns the number of those before the first that does not.
template <typename Visit>
std::uint64_t ForEachRecord(const Layout& layout, RandomFile& file, std::uint64_t fileSize,
                            std::uint64_t at, std::uint64_t count, std::size_t recordSize,
                            Visit&& visit) {
  std::vector<std::uint8_t> chunk(kRecordsPerCall * recordSize);
  std::uint64_t reading = count;
  for (std::uint64_t i = 0; i < count; i += kRecordsPerCall) {
    const std::uint64_t from = at + i * recordSize;
    if (from >= fileSize) return std::min(reading, i);
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerCall, count - i));
    ReadUpTo(file, fileSize, from, chunk.data(), n * recordSize);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t* r = chunk.data() + k * recordSize;
      const std::uint64_t recordAt = from + k * recordSize;
      if (recordAt + recordSize > fileSize || layout.recordChecksum(r, recordSize) != Get32(r, 4)) {
        reading = std::min(reading, i + k);
        continue;
      }
      Record record;
      record.page = Get32(r, 0);
      for (std::size_t s = 0; s < kJournalSectors; ++s)
        record.newSectors[s] = Get32(r, kRecordSumsOffset + 4 * s);
      if (recordSize == kImageRecordSize) {
        record.image = r + kRecordImageOffset;
        record.imageAt = recordAt + kRecordImageOffset;
      }
      visit(record);
    }
  }
  return reading;
}

// A journal's layout as far as it reads: its segments that read whole, from
// the first, and where the rest begins.
struct Journal {
  HeaderState header = HeaderState::kUnwritten;  // the first segment's
  const Layout* layout = &kPresent;
  std::uint64_t oldSize = 0;
  ChangeStamps stamps;
  std::vector<Segment> segments;
  std::string fault;  // why the rest does not read whole; empty when there is none
  Segment rest;       // where it begins; its counts when its header reads
  bool restHeaderReads = false;
  bool Whole() const { return fault.empty(); }
};

std::string PartFault(std::size_t number, const std::string& why) {
  return number == 1 ? why
                     : "its part " + std::to_string(number) + " does not read whole (" + why + ")";
}

// Why a segment after the first does not belong to its change; empty when it does.
std::string Continues(const Journal& j, const std::uint8_t* header, std::size_t number) {
  if (number == 1) return {};
  if (Get64(header, 8) != j.oldSize || GetStamp(header, kFromStampOffset) != j.stamps.from ||
      GetStamp(header, kToStampOffset) != j.stamps.to ||
      Get32(header, kSegmentNumberOffset) != number)
    return "its header names another change or another place in it";
  return {};
}

// The layout of a journal whose header was never written: that of the first
// of its records whose checksum holds in one (a writer writes one layout).
const Layout* LayoutOfRecords(RandomFile& file, std::uint64_t size) {
  std::vector<std::uint8_t> record(kImageRecordSize);
  for (std::uint64_t at = kHeaderSize; at + kImageRecordSize <= size; at += kImageRecordSize) {
    file.ReadAt(at, record.data(), record.size());
    for (const Layout* layout : kLayouts)
      if (layout->recordChecksum(record.data(), record.size()) == Get32(record.data(), 4))
        return layout;
  }
  return &kPresent;
}

Journal ReadLayout(RandomFile& file, std::uint64_t size) {
  Journal j;
  for (std::uint64_t at = 0;;) {
    const std::size_t number = j.segments.size() + 1;
    if (at == size && number > 1) return j;
    std::uint8_t header[kHeaderSize];
    ReadUpTo(file, size, at, header, kHeaderSize);
    const Layout* layout = LayoutOf(header);
    HeaderState state = ReadHeaderState(header, layout);
    if (number > 1 && state != HeaderState::kUnwritten && layout != j.layout)
      state = HeaderState::kForeign;  // the segments of a journal share its layout
    if (number == 1) {
      j.header = state;
      if (state == HeaderState::kEarlierLayout || state == HeaderState::kForeign) return j;
      j.layout = layout ? layout : LayoutOfRecords(file, size);
      if (state == HeaderState::kValid) {
        j.oldSize = Get64(header, 8);
        j.stamps = {GetStamp(header, kFromStampOffset), GetStamp(header, kToStampOffset)};
      }
    }
    j.rest = {at, 0, 0};
    switch (state) {
      case HeaderState::kUnwritten:
        j.fault = PartFault(number, "its header was never written");
        return j;
      case HeaderState::kDamaged:
        j.fault = PartFault(number, "its header fails its checksum");
        return j;
      case HeaderState::kEarlierLayout:
      case HeaderState::kForeign:
        j.fault = PartFault(number, "its header is not a journal's");
        return j;
      case HeaderState::kValid:
        break;
    }
    if (const std::string why = Continues(j, header, number); !why.empty()) {
      j.fault = PartFault(number, why);
      return j;
    }
    const Segment s{at, Get32(header, kImageCountOffset),
                    j.layout->segmented ? Get32(header, kSumsCountOffset) : 0};
    j.rest = s;
    j.restHeaderReads = true;
    if (s.End() > size) {
      j.fault =
          PartFault(number, "it is cut short: " + std::to_string(size - at) +
                                " bytes where its header counts " + std::to_string(s.End() - at));
      return j;
    }
    const auto none = [](const Record&) {};
    if (const auto n = ForEachRecord(*j.layout, file, size, at + kHeaderSize, s.images,
                                     kImageRecordSize, none);
        n < s.images) {
      j.fault = PartFault(
          number, "the record of its page image " + std::to_string(n + 1) + " fails its checksum");
      return j;
    }
    if (const auto n =
            ForEachRecord(*j.layout, file, size, s.SumsAt(), s.sums, kSumsRecordSize, none);
        n < s.sums) {
      j.fault =
          PartFault(number, "its checksum record " + std::to_string(n + 1) + " fails its checksum");
      return j;
    }
    // A journal of one segment ends with it; bytes after it are not its own.
    if (!j.layout->segmented && s.End() != size) {
      j.fault = "it has " + std::to_string(size) + " bytes where its header counts " +
                std::to_string(s.End());
      return j;
    }
    j.segments.push_back(s);
    at = s.End();
  }
}

// What the book holds of one page the whole segments name.
struct PageState {
  std::uint64_t imageAt = 0;  // its old image in the journal
  std::uint8_t accepted = 0;  // sectors holding the old bytes or bytes a segment records
  bool changed = false;       // a sector differs from the old bytes
};
constexpr std::uint8_t kEverySector = 0xFF;
static_assert(kJournalSectors == 8);

// The journal held against the book as it is now.
struct Holdings {
  std::map<std::uint32_t, PageState> pages;  // named by the whole segments, inside the old size
  std::optional<std::uint32_t> beyond;       // the first page named past the old size
  std::optional<std::uint32_t> restNew;      // a page with bytes that only the rest records
};

class HoldingsReader {
 public:
  HoldingsReader(RandomFile& journal, RandomFile& db, const Journal& j)
      : journal_(journal), db_(db), j_(j), size_(journal.Size()), dbSize_(db.Size()) {}

  Holdings Read() {
    for (const Segment& s : j_.segments) {
      Visit(s.at + kHeaderSize, s.images, kImageRecordSize, [&](const Record& r) { Whole(r); });
      Visit(s.SumsAt(), s.sums, kSumsRecordSize, [&](const Record& r) { Whole(r); });
    }
    if (j_.Whole()) return std::move(h_);
    const auto rest = [&](const Record& r) { Rest(r); };
    if (j_.restHeaderReads) {
      Visit(j_.rest.at + kHeaderSize, j_.rest.images, kImageRecordSize, rest);
      Visit(j_.rest.SumsAt(), j_.rest.sums, kSumsRecordSize, rest);
    } else if (size_ > j_.rest.at + kHeaderSize) {
      // Without a header only page images can be told apart, by their checksums.
      Visit(j_.rest.at + kHeaderSize, (size_ - j_.rest.at - kHeaderSize) / kImageRecordSize,
            kImageRecordSize, rest);
    }
    return std::move(h_);
  }

 private:
  template <typename F>
  void Visit(std::uint64_t at, std::uint64_t count, std::size_t recordSize, F&& f) {
    ForEachRecord(*j_.layout, journal_, size_, at, count, recordSize, f);
  }

  // Page `n` of the book as stored (page 0 without the mark); false past its end.
  bool ReadPage(std::uint32_t n) {
    if (std::uint64_t{n} * kPageSize + kPageSize > dbSize_) return false;
    db_.ReadAt(std::uint64_t{n} * kPageSize, page_.data(), kPageSize);
    if (n == 0) MarkChangeUnderWay(page_.data(), 0);
    return true;
  }

  // The sectors of the page read that `sums` records.
  std::uint8_t Recorded(const SectorChecksums& sums) const {
    std::uint8_t mask = 0;
    for (std::size_t s = 0; s < kJournalSectors; ++s)
      if (j_.layout->sectorChecksum(page_.data() + s * kSectorSize) == sums[s])
        mask = static_cast<std::uint8_t>(mask | 1u << s);
    return mask;
  }

  // The sectors of the page read that hold the old bytes of `image`.
  std::uint8_t Old(const std::uint8_t* image) const {
    std::uint8_t mask = 0;
    for (std::size_t s = 0; s < kJournalSectors; ++s)
      if (std::memcmp(page_.data() + s * kSectorSize, image + s * kSectorSize, kSectorSize) == 0)
        mask = static_cast<std::uint8_t>(mask | 1u << s);
    return mask;
  }

  void Whole(const Record& r) {
    if (std::uint64_t{r.page} * kPageSize >= j_.oldSize) {
      if (!h_.beyond) h_.beyond = r.page;
      return;
    }
    auto [at, first] = h_.pages.try_emplace(r.page);
    PageState& state = at->second;
    // A page's first image is its old bytes; the writer never writes two.
    if (first && !r.image) {
      h_.pages.erase(at);  // checksums of a page without an old image restore nothing
      return;
    }
    if (first) state.imageAt = r.imageAt;
    if (!ReadPage(r.page)) return;
    if (first) {
      const std::uint8_t old = Old(r.image);
      state.changed = old != kEverySector;
      state.accepted |= old;
    }
    state.accepted |= Recorded(r.newSectors);
  }

  void Rest(const Record& r) {
    if (h_.restNew || !ReadPage(r.page)) return;
    const auto known = h_.pages.find(r.page);
    std::uint8_t explained = known != h_.pages.end() ? known->second.accepted : 0;
    if (known == h_.pages.end()) {
      if (!r.image) return;  // no old image to tell the bytes of the rest from
      explained = Old(r.image);
    }
    if (Recorded(r.newSectors) & ~explained) h_.restNew = r.page;
  }

  RandomFile& journal_;
  RandomFile& db_;
  const Journal& j_;
  std::uint64_t size_;
  std::uint64_t dbSize_;
  std::vector<std::uint8_t> page_ = std::vector<std::uint8_t>(kPageSize);
  Holdings h_;
};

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

std::uint32_t PartsOf(const std::vector<std::uint8_t>& page0) {
  return page0.empty() ? 0 : PartsUnderWay(page0.data());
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

  // The journal's layout as far as it reads; `page0` is the book's. One that
  // is no journal of this layout is refused: as not the book's, or, when
  // page 0 is marked as in the middle of a change, as unable to undo that
  // change. Keeps the journal open for what follows.
  Journal Read(const std::vector<std::uint8_t>& page0) {
    file_ = fs_.Open(path_, OpenMode::kReadOnly);
    const std::uint64_t size = file_->Size();
    std::uint8_t magic[kMagicSize];
    ReadUpTo(*file_, size, 0, magic, kMagicSize);
    const Layout* layout = LayoutOf(magic);
    if (size > (layout ? layout : &kPresent)->maxSize)
      RefuseUnreadable(
          "it has " + std::to_string(size) + " bytes, more than any journal of a Jet 4 file",
          page0);
    Journal j = ReadLayout(*file_, size);
    if (j.header == HeaderState::kForeign)
      RefuseUnreadable("it is not a journal of this program", page0);
    if (j.header == HeaderState::kEarlierLayout)
      RefuseUnreadable(
          "it is of an earlier layout, which this release does not read, so it cannot be "
          "known to fit this state of the book",
          page0);
    return j;
  }

  Holdings Hold(const Journal& j, RandomFile& db) { return HoldingsReader(*file_, db, j).Read(); }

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
  void CheckFits(const Journal& j, const Holdings& h, RandomFile& db) const {
    const std::uint64_t size = db.Size();
    if (j.oldSize % kPageSize != 0)
      Refuse("it gives the book's old size as " + std::to_string(j.oldSize) +
             " bytes, not a whole number of pages");
    if (j.oldSize > size)
      Refuse("it gives the book's size before the change as " + std::to_string(j.oldSize) +
             " bytes, but the book has " + std::to_string(size) + " bytes");
    if (h.beyond)
      Refuse("it names page " + std::to_string(*h.beyond) + ", but the book had " +
             std::to_string(j.oldSize / kPageSize) + " pages before the change");
    for (const auto& [page, state] : h.pages)
      if (state.accepted != kEverySector)
        Refuse(page == 0 ? std::string("it belongs to another file (page 0 is not the one it "
                                       "was written for)")
                         : "page " + std::to_string(page) +
                               " of the book is neither as the change found it nor as it "
                               "left it: the journal belongs to another file or another "
                               "state of it");
  }

  // For a journal that does not read whole: applies the segments before the
  // part that does not when page 0 shows that part was never acted on;
  // removes the journal when the book holds none of the change; else
  // refuses the book.
  void Settle(const Journal& j, const Holdings& h, const std::vector<std::uint8_t>& page0,
              RandomFile& db) {
    if (j.header == HeaderState::kValid) CheckState(j, StampOf(page0));
    const std::uint32_t parts = PartsOf(page0);
    if (parts != 0 && parts != j.segments.size())
      NeedsRecovery(j.fault + "; page 0 of the book is marked as in the middle of that change");
    if (h.restNew)
      NeedsRecovery(j.fault + "; page " + std::to_string(*h.restNew) +
                    " of the book already holds bytes of the change");
    // Page 0 counts the parts before the one that does not read: that one was never acted on.
    if (parts != 0) {
      CheckFits(j, h, db);
      Apply(h, j.oldSize, db);
      return;
    }
    for (const auto& [page, state] : h.pages)
      if (state.changed)
        NeedsRecovery(j.fault + "; page " + std::to_string(page) +
                      " of the book already holds bytes of the change");
    Remove();
  }

  void Apply(const Holdings& h, std::uint64_t oldSize, RandomFile& db) {
    try {
      std::vector<std::uint8_t> image(kPageSize);
      const auto restore = [&](std::uint32_t page, const PageState& state) {
        file_->ReadAt(state.imageAt, image.data(), kPageSize);
        db.WriteAt(std::uint64_t{page} * kPageSize, image.data(), kPageSize);
      };
      // Page 0 last, once the rest is on the disk: its old image has no mark,
      // and a roll-back of a journal cut in its last part that dies half-way
      // is finished by the next open only while page 0 still counts the parts.
      for (const auto& [page, state] : h.pages)
        if (page != 0) restore(page, state);
      db.Truncate(oldSize);
      if (const auto page0 = h.pages.find(0); page0 != h.pages.end()) {
        db.Flush();
        restore(0, page0->second);
      }
      db.Flush();
      Remove();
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
  // Closed first: an open file cannot be removed everywhere.
  void Remove() {
    file_.reset();
    fs_.Remove(path_);
  }

  FileSystem& fs_;
  std::string databasePath_;
  std::string path_;
  std::unique_ptr<RandomFile> file_;
};

}  // namespace

std::string JournalPath(const std::string& databasePath) { return databasePath + "-journal"; }

BookStamp ReadStamp(const std::uint8_t* page0) {
  return GetStamp(page0, format::kHeaderStampOffset);
}

void WriteStamp(std::uint8_t* page0, const BookStamp& stamp) {
  PutStamp(page0, format::kHeaderStampOffset, stamp);
}

bool ChangeUnderWay(const std::uint8_t* page0) { return PartsUnderWay(page0) != 0; }

std::uint32_t PartsUnderWay(const std::uint8_t* page0) {
  return Get32(page0, format::kHeaderChangeOpenOffset);
}

void MarkChangeUnderWay(std::uint8_t* page0, std::uint32_t parts) {
  Put32(page0, format::kHeaderChangeOpenOffset, parts);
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
    sums[s] = SectorChecksum(page + s * kSectorSize);
  return sums;
}

JournalWriter::JournalWriter(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                             const ChangeStamps& stamps)
    : oldSize_(oldSize), stamps_(stamps) {
  const std::string path = JournalPath(databasePath);
  if (fs.Exists(path)) fs.Remove(path);
  file_ = fs.Open(path, OpenMode::kCreateNew);
}

void JournalWriter::Append(const std::vector<PageImage>& pages) {
  std::vector<const PageImage*> images, sums;
  for (const PageImage& p : pages) (p.bytes ? images : sums).push_back(&p);
  const std::uint64_t begin = end_;
  std::uint64_t at = begin + kHeaderSize;
  std::vector<std::uint8_t> chunk;
  // Records of one kind from `at`, a call to the file for each kRecordsPerCall of them.
  const auto write = [&](const std::vector<const PageImage*>& records, std::size_t size) {
    for (std::size_t i = 0; i < records.size(); i += kRecordsPerCall) {
      const std::size_t n = std::min(kRecordsPerCall, records.size() - i);
      chunk.assign(n * size, 0);
      for (std::size_t k = 0; k < n; ++k) {
        const PageImage& p = *records[i + k];
        std::uint8_t* record = chunk.data() + k * size;
        Put32(record, 0, p.page);
        for (std::size_t s = 0; s < kJournalSectors; ++s)
          Put32(record, kRecordSumsOffset + 4 * s, p.newSectors[s]);
        if (p.bytes) std::memcpy(record + kRecordImageOffset, p.bytes, kPageSize);
        Put32(record, 4, RecordChecksum(record, size));
      }
      file_->WriteAt(at, chunk.data(), chunk.size());
      at += chunk.size();
    }
  };
  write(images, kImageRecordSize);
  write(sums, kSumsRecordSize);
  std::uint8_t header[kHeaderSize] = {};
  std::memcpy(header, kMagicFamily, sizeof kMagicFamily);
  header[sizeof kMagicFamily] = static_cast<std::uint8_t>(kPresent.digit);
  Put64(header, 8, oldSize_);
  Put32(header, kImageCountOffset, static_cast<std::uint32_t>(images.size()));
  PutStamp(header, kFromStampOffset, stamps_.from);
  PutStamp(header, kToStampOffset, stamps_.to);
  Put32(header, kSegmentNumberOffset, segments_ + 1);
  Put32(header, kSumsCountOffset, static_cast<std::uint32_t>(sums.size()));
  Put32(header, kHeaderChecksumOffset, HeaderChecksum(header));
  file_->WriteAt(begin, header, kHeaderSize);
  file_->Flush();
  end_ = at;
  ++segments_;
}

void WriteJournal(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                  const ChangeStamps& stamps, const std::vector<PageImage>& oldImages) {
  JournalWriter(fs, databasePath, oldSize, stamps).Append(oldImages);
}

void RollBackJournal(FileSystem& fs, const std::string& databasePath, RandomFile& database) {
  JournalReader reader(fs, databasePath);
  if (!fs.Exists(reader.Path())) return;
  const std::vector<std::uint8_t> page0 = Page0Of(database);
  const Journal journal = reader.Read(page0);
  if (journal.Whole()) reader.CheckState(journal, StampOf(page0));
  const Holdings holdings = reader.Hold(journal, database);
  if (!journal.Whole()) {
    reader.Settle(journal, holdings, page0, database);
    return;
  }
  reader.CheckFits(journal, holdings, database);
  reader.Apply(holdings, journal.oldSize, database);
}

}  // namespace vorenta::jet
