#include "storage/jet/Pager.h"

#include <cassert>

#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kCleanCacheLimit = 8192;  // pages kept between scopes

}  // namespace

Pager::Pager(FileSystem& fs, std::string path, std::unique_ptr<RandomFile> file)
    : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}

std::unique_ptr<Pager> Pager::Open(FileSystem& fs, const std::string& path) {
  RollBackJournal(fs, path);
  auto file = fs.Open(path, OpenMode::kReadWrite);
  const std::uint64_t size = file->Size();
  if (size == 0 || size % kPageSize != 0)
    throw JetError(ErrorKind::CorruptFile,
                   path + " is damaged: its size is not a whole number of 4096-byte pages.");
  std::unique_ptr<Pager> pager(new Pager(fs, path, std::move(file)));
  pager->pageCount_ = pager->committedCount_ = static_cast<std::uint32_t>(size / kPageSize);
  return pager;
}

std::unique_ptr<Pager> Pager::Create(FileSystem& fs, const std::string& path) {
  auto file = fs.Open(path, OpenMode::kCreateNew);
  return std::unique_ptr<Pager>(new Pager(fs, path, std::move(file)));
}

std::vector<std::uint8_t>& Pager::Load(std::uint32_t n) {
  if (n >= pageCount_)
    throw JetError(ErrorKind::CorruptFile, path_ + " is damaged: page " + std::to_string(n) +
                                               " is past the end of the file.");
  auto it = pages_.find(n);
  if (it != pages_.end()) return it->second.bytes;
  Slot slot;
  slot.bytes.resize(kPageSize);
  file_->ReadAt(std::uint64_t{n} * kPageSize, slot.bytes.data(), kPageSize);
  return pages_.emplace(n, std::move(slot)).first->second.bytes;
}

const std::uint8_t* Pager::Read(std::uint32_t n) { return Load(n).data(); }

std::uint8_t* Pager::Write(std::uint32_t n) {
  assert(depth_ > 0);
  auto& bytes = Load(n);
  Slot& slot = pages_[n];
  if (!slot.dirty) {
    slot.dirty = true;
    if (n < committedCount_) originals_.emplace(n, bytes);
  }
  return bytes.data();
}

std::uint32_t Pager::Append() {
  assert(depth_ > 0);
  const std::uint32_t n = pageCount_++;
  Slot slot;
  slot.bytes.assign(kPageSize, 0);
  slot.dirty = true;
  pages_[n] = std::move(slot);
  return n;
}

PageRef PagerPages::Read(std::uint32_t n, const char* what) const {
  if (n >= pager_->PageCount())
    throw JetError(ErrorKind::CorruptFile, pager_->Path() + " is damaged: page " + std::to_string(n) + " (" + what +
                                               ") is past the end of the file.");
  const std::uint8_t* page = pager_->Read(n);
  return std::make_shared<const std::vector<std::uint8_t>>(page, page + kPageSize);
}

void Pager::Begin() {
  if (depth_ == 0) failed_ = false;
  ++depth_;
}

void Pager::End(bool commit) {
  assert(depth_ > 0);
  if (!commit) failed_ = true;
  if (--depth_ > 0) return;
  if (failed_) {
    Discard();
    return;
  }
  Commit();
}

void Pager::Discard() {
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (it->second.dirty) it = pages_.erase(it);
    else ++it;
  }
  originals_.clear();
  pageCount_ = committedCount_;
}

void Pager::Commit() {
  std::vector<std::uint32_t> dirty;
  for (const auto& [n, slot] : pages_)
    if (slot.dirty) dirty.push_back(n);
  if (dirty.empty()) return;
  std::vector<PageImage> images;
  for (const auto& [n, bytes] : originals_) images.push_back({n, bytes.data()});
  try {
    WriteJournal(fs_, path_, std::uint64_t{committedCount_} * kPageSize, images);
  } catch (...) {
    try {
      fs_.Remove(JournalPath(path_));
    } catch (...) {  // a journal left behind only restores pages that never changed
    }
    Discard();
    throw;
  }
  try {
    for (std::uint32_t n : dirty)
      file_->WriteAt(std::uint64_t{n} * kPageSize, pages_[n].bytes.data(), kPageSize);
    file_->Flush();
    fs_.Remove(JournalPath(path_));
  } catch (...) {
    // Put the old state back now; if that fails too, the journal stays and the
    // next open rolls it back.
    Discard();
    pages_.clear();
    try {
      file_->Flush();
      RollBackJournal(fs_, path_);
    } catch (...) {
    }
    throw;
  }
  for (std::uint32_t n : dirty) pages_[n].dirty = false;
  originals_.clear();
  committedCount_ = pageCount_;
  if (pages_.size() > kCleanCacheLimit) pages_.clear();
}

}  // namespace vorenta::jet
