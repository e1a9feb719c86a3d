#include "tests/core/jet_write/PreviousJournal.h"

#include <cstring>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"

namespace vorenta::jet::testing {
namespace {

constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kSectorSize = kPageSize / kJournalSectors;
constexpr std::size_t kSumsAt = 8;
constexpr std::size_t kImageAt = kSumsAt + 4 * kJournalSectors;
constexpr std::size_t kRecordSize = kImageAt + kPageSize;

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint32_t h = 2166136261u) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace

std::vector<PageImage> ImagesOfChange(Bytes before, Bytes after) {
  std::vector<PageImage> images;
  for (std::size_t at = 0; at + kPageSize <= before.size(); at += kPageSize) {
    const std::uint8_t* old = before.data() + at;
    const std::uint8_t* now = after.data() + at;
    if (at + kPageSize <= after.size() && std::memcmp(old, now, kPageSize) != 0)
      images.push_back({static_cast<std::uint32_t>(at / kPageSize), old, PageSectorChecksums(now)});
  }
  return images;
}

std::vector<std::uint8_t> PreviousReleaseJournal(Bytes after, std::uint64_t oldSize,
                                                 const ChangeStamps& stamps,
                                                 const std::vector<PageImage>& images) {
  std::vector<std::uint8_t> journal(kHeaderSize + images.size() * kRecordSize);
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::uint8_t* record = journal.data() + kHeaderSize + i * kRecordSize;
    const std::size_t at = std::size_t{images[i].page} * kPageSize;
    Put32(record, 0, images[i].page);
    for (std::size_t s = 0; s < kJournalSectors && at + kPageSize <= after.size(); ++s)
      Put32(record, kSumsAt + 4 * s, Fnv1a(after.data() + at + s * kSectorSize, kSectorSize));
    std::memcpy(record + kImageAt, images[i].bytes, kPageSize);
    // Of the page number, then of everything after the checksum.
    Put32(record, 4, Fnv1a(record + kSumsAt, kRecordSize - kSumsAt, Fnv1a(record, 4)));
  }
  std::uint8_t* header = journal.data();
  std::memcpy(header, "VRNJRNL3", 8);
  Put64(header, 8, oldSize);
  Put32(header, 16, static_cast<std::uint32_t>(images.size()));
  Put64(header, 24, stamps.from.book);
  Put64(header, 32, stamps.from.change);
  Put64(header, 40, stamps.to.book);
  Put64(header, 48, stamps.to.change);
  // Of every byte but the checksum's own.
  Put32(header, 20, Fnv1a(header + 24, kHeaderSize - 24, Fnv1a(header, 20)));
  return journal;
}

}  // namespace vorenta::jet::testing
