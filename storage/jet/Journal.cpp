#include "storage/jet/Journal.h"

#include <cstring>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

constexpr char kMagic[8] = {'V', 'R', 'N', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kRecordSize = 4 + kPageSize;

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint32_t h = 2166136261u) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace

std::string JournalPath(const std::string& databasePath) { return databasePath + "-journal"; }

void WriteJournal(FileSystem& fs, const std::string& databasePath, std::uint64_t oldSize,
                  const std::vector<PageImage>& oldImages) {
  const std::string path = JournalPath(databasePath);
  if (fs.Exists(path)) fs.Remove(path);
  auto file = fs.Open(path, OpenMode::kCreateNew);
  std::vector<std::uint8_t> body(oldImages.size() * kRecordSize);
  for (std::size_t i = 0; i < oldImages.size(); ++i) {
    Put32(body.data(), i * kRecordSize, oldImages[i].page);
    std::memcpy(body.data() + i * kRecordSize + 4, oldImages[i].bytes, kPageSize);
  }
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kMagic, sizeof kMagic);
  Put64(header, 8, oldSize);
  Put32(header, 16, static_cast<std::uint32_t>(oldImages.size()));
  Put32(header, 20, Fnv1a(body.data(), body.size()));
  if (!body.empty()) file->WriteAt(kHeaderSize, body.data(), body.size());
  file->WriteAt(0, header, kHeaderSize);
  file->Flush();
}

void RollBackJournal(FileSystem& fs, const std::string& databasePath) {
  const std::string path = JournalPath(databasePath);
  if (!fs.Exists(path)) return;
  bool complete = false;
  std::uint64_t oldSize = 0;
  std::vector<std::uint8_t> body;
  {
    auto journal = fs.Open(path, OpenMode::kReadWrite);
    const std::uint64_t size = journal->Size();
    std::uint8_t header[kHeaderSize] = {};
    if (size >= kHeaderSize) {
      journal->ReadAt(0, header, kHeaderSize);
      const std::uint32_t count = Get32(header, 16);
      if (std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
          size == kHeaderSize + std::uint64_t{count} * kRecordSize) {
        body.resize(count * kRecordSize);
        if (!body.empty()) journal->ReadAt(kHeaderSize, body.data(), body.size());
        complete = Fnv1a(body.data(), body.size()) == Get32(header, 20);
        oldSize = Get64(header, 8);
      }
    }
  }
  if (complete) {
    auto db = fs.Open(databasePath, OpenMode::kReadWrite);
    for (std::size_t at = 0; at < body.size(); at += kRecordSize) {
      const std::uint64_t page = Get32(body.data(), at);
      db->WriteAt(page * kPageSize, body.data() + at + 4, kPageSize);
    }
    db->Truncate(oldSize);
    db->Flush();
  }
  fs.Remove(path);
}

}  // namespace vorenta::jet
