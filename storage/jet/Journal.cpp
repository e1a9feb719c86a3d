#include "storage/jet/Journal.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

constexpr char kMagicV1[8] = {'V', 'R', 'N', 'J', 'R', 'N', 'L', '1'};
constexpr char kMagicV2[8] = {'V', 'R', 'N', 'J', 'R', 'N', 'L', '2'};
constexpr std::size_t kHeaderSizeV1 = 24;
constexpr std::size_t kRecordSizeV1 = 4 + kPageSize;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kSectorSize = kPageSize / kJournalSectors;
constexpr std::size_t kRecordSize = 4 + 4 * kJournalSectors + kPageSize;

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint32_t h = 2166136261u) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// Covers the header's sizes and identity as well as the images, so that a
// torn header fails the check like torn images do.
std::uint32_t Checksum(const std::uint8_t* header, const std::vector<std::uint8_t>& body) {
  std::uint32_t h = Fnv1a(header + 8, 12);
  h = Fnv1a(header + 24, kHeaderSize - 24, h);
  return Fnv1a(body.data(), body.size(), h);
}

struct Record {
  std::uint32_t page = 0;
  const std::uint8_t* image = nullptr;
  bool hasNewSectors = false;
  SectorChecksums newSectors{};
};

// Whether every sector of `page` holds the old image's bytes or the new ones.
bool OldOrNew(const std::uint8_t* page, const Record& r) {
  for (std::size_t s = 0; s < kJournalSectors; ++s) {
    const std::uint8_t* now = page + s * kSectorSize;
    if (std::memcmp(now, r.image + s * kSectorSize, kSectorSize) != 0 &&
        Fnv1a(now, kSectorSize) != r.newSectors[s])
      return false;
  }
  return true;
}

struct Journal {
  bool hasIdentity = false;
  std::uint32_t identity = 0;
  std::uint64_t oldSize = 0;
  std::vector<std::uint8_t> body;
  std::vector<Record> records;
};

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

  // The journal if it is complete; nullopt for one cut short while it was
  // being written (the book was not touched yet then).
  std::optional<Journal> Read() const {
    auto file = fs_.Open(path_, OpenMode::kReadOnly);
    const std::uint64_t size = file->Size();
    std::uint8_t header[kHeaderSize] = {};
    file->ReadAt(0, header, static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderSize)));
    if (std::all_of(header, header + sizeof kMagicV2, [](std::uint8_t b) { return b == 0; }))
      return std::nullopt;  // the header is written last
    const bool v1 = std::memcmp(header, kMagicV1, sizeof kMagicV1) == 0;
    if (!v1 && std::memcmp(header, kMagicV2, sizeof kMagicV2) != 0)
      Refuse("it is not a journal of this program");
    const std::size_t headerSize = v1 ? kHeaderSizeV1 : kHeaderSize;
    const std::size_t recordSize = v1 ? kRecordSizeV1 : kRecordSize;
    const std::uint32_t count = Get32(header, 16);
    if (size != headerSize + std::uint64_t{count} * recordSize) return std::nullopt;
    Journal j;
    j.body.resize(static_cast<std::size_t>(size - headerSize));
    if (!j.body.empty()) file->ReadAt(headerSize, j.body.data(), j.body.size());
    const std::uint32_t sum = v1 ? Fnv1a(j.body.data(), j.body.size()) : Checksum(header, j.body);
    if (sum != Get32(header, 20)) return std::nullopt;
    j.oldSize = Get64(header, 8);
    j.hasIdentity = !v1;
    j.identity = v1 ? 0 : Get32(header, 24);
    for (std::size_t at = 0; at < j.body.size(); at += recordSize) {
      Record r;
      r.page = Get32(j.body.data(), at);
      r.hasNewSectors = !v1;
      if (!v1)
        for (std::size_t s = 0; s < kJournalSectors; ++s)
          r.newSectors[s] = Get32(j.body.data(), at + 4 + 4 * s);
      r.image = j.body.data() + at + (v1 ? 4 : 4 + 4 * kJournalSectors);
      j.records.push_back(r);
    }
    return j;
  }

  // Refuses a journal that does not belong to `db` as it is now.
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
    if (!j.hasIdentity) return;
    std::vector<std::uint8_t> page(kPageSize);
    const bool page0Journaled = std::any_of(j.records.begin(), j.records.end(),
                                            [](const Record& r) { return r.page == 0; });
    if (oldPages > 0 && !page0Journaled) {
      db.ReadAt(0, page.data(), kPageSize);
      if (JournalChecksum(page.data(), kPageSize) != j.identity)
        Refuse("it belongs to another file (page 0 is not the one it was written for)");
    }
    for (const Record& r : j.records) {
      db.ReadAt(std::uint64_t{r.page} * kPageSize, page.data(), kPageSize);
      if (!OldOrNew(page.data(), r))
        Refuse(r.page == 0 ? std::string("it belongs to another file (page 0 is not the one it "
                                         "was written for)")
                           : "page " + std::to_string(r.page) +
                                 " of the book is neither as the change found it nor as it "
                                 "left it: the journal belongs to another file or another "
                                 "state of it");
    }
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

std::uint32_t JournalChecksum(const std::uint8_t* data, std::size_t size) {
  return Fnv1a(data, size);
}

SectorChecksums PageSectorChecksums(const std::uint8_t* page) {
  SectorChecksums sums{};
  for (std::size_t s = 0; s < kJournalSectors; ++s)
    sums[s] = Fnv1a(page + s * kSectorSize, kSectorSize);
  return sums;
}

void WriteJournal(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                  std::uint32_t bookIdentity, const std::vector<PageImage>& oldImages) {
  const std::string path = JournalPath(databasePath);
  if (fs.Exists(path)) fs.Remove(path);
  auto file = fs.Open(path, OpenMode::kCreateNew);
  std::vector<std::uint8_t> body(oldImages.size() * kRecordSize);
  for (std::size_t i = 0; i < oldImages.size(); ++i) {
    Put32(body.data(), i * kRecordSize, oldImages[i].page);
    for (std::size_t s = 0; s < kJournalSectors; ++s)
      Put32(body.data(), i * kRecordSize + 4 + 4 * s, oldImages[i].newSectors[s]);
    std::memcpy(body.data() + i * kRecordSize + 4 + 4 * kJournalSectors, oldImages[i].bytes,
                kPageSize);
  }
  std::uint8_t header[kHeaderSize] = {};
  std::memcpy(header, kMagicV2, sizeof kMagicV2);
  Put64(header, 8, oldSize);
  Put32(header, 16, static_cast<std::uint32_t>(oldImages.size()));
  Put32(header, 24, bookIdentity);
  Put32(header, 20, Checksum(header, body));
  if (!body.empty()) file->WriteAt(kHeaderSize, body.data(), body.size());
  file->WriteAt(0, header, kHeaderSize);
  file->Flush();
}

void RollBackJournal(FileSystem& fs, const std::string& databasePath, RandomFile& database) {
  const JournalReader reader(fs, databasePath);
  if (!fs.Exists(reader.Path())) return;
  const std::optional<Journal> journal = reader.Read();
  if (!journal) {
    fs.Remove(reader.Path());
    return;
  }
  reader.CheckFits(*journal, database);
  reader.Apply(*journal, database);
}

}  // namespace vorenta::jet
