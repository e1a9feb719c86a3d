#include "storage/jet/Pager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <stdexcept>
#include <thread>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/Rc4.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kReadCacheLimit = 2048;  // clean pages kept when reading only, or in a change
constexpr std::size_t kWriteCacheLimit = 8192;  // clean pages kept between write scopes
// Pages fetched in one read once reads go from page to page (a scan): one
// call to the file for many pages keeps a scan near the cost of reading the
// file itself.
constexpr std::uint32_t kReadAhead = 32;
// Pages that go to the file in one call when a change writes them.
constexpr std::uint32_t kPagesPerWrite = 32;

[[noreturn]] void ThrowNotJet4(const std::string& name, const std::string& why) {
  throw JetError(ErrorKind::CorruptFile, name + " is not a Jet 4 database (" + why + ")");
}

// Checks the first bytes of a file (at most one page) before anything else is
// read: the signature, the version and the size.
void CheckSignature(const std::string& name, ByteSpan head, std::uint64_t size) {
  if (size == 0) ThrowNotJet4(name, "the file is empty");
  static constexpr char kJet[] = "Standard Jet DB";
  static constexpr char kAce[] = "Standard ACE DB";
  const bool longEnough = head.size() >= format::kHeaderVersionOffset + 4;
  const bool jet = longEnough && std::memcmp(head.data() + format::kHeaderSignatureOffset, kJet,
                                             sizeof kJet) == 0;
  const bool ace = longEnough && std::memcmp(head.data() + format::kHeaderSignatureOffset, kAce,
                                             sizeof kAce) == 0;
  if (!longEnough || head[0] != format::kPageHeader || (!jet && !ace))
    ThrowNotJet4(name, "no Jet database signature at its start");
  const std::uint32_t version = Get32(head, format::kHeaderVersionOffset);
  if (ace || version >= 2) ThrowNotJet4(name, "it is an Access 2007 or later (.accdb) database");
  if (version == format::kVersionJet3) ThrowNotJet4(name, "it is a Jet 3 (Access 97) database");
  if (version != format::kVersionJet4)
    ThrowNotJet4(name, "unknown version " + std::to_string(version));
  if (size < kPageSize)
    ThrowCorrupt(name, "it is truncated to " + std::to_string(size) +
                           " bytes, less than one 4096-byte page");
  if (size % kPageSize != 0)
    ThrowCorrupt(name, "its size, " + std::to_string(size) +
                           " bytes, is not a whole number of 4096-byte pages (truncated?)");
  // A sparse file may claim any size; no Jet 4 file passes 2 GB.
  if (size > std::uint64_t{format::kMaxPages} * kPageSize)
    ThrowNotJet4(name, "it has " + std::to_string(size) +
                           " bytes, more than the 2 GB any Jet 4 file can hold");
}

// Bytes in memory as a file that can only be read.
class MemoryFile : public RandomFile {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset)
      throw JetError(ErrorKind::Io, "The engine cannot read past the end of the bytes given.");
    std::memcpy(data, bytes_.data() + offset, size);
  }
  void WriteAt(std::uint64_t, const void*, std::size_t) override { ReadOnly(); }
  void Truncate(std::uint64_t) override { ReadOnly(); }
  void Flush() override {}
  bool TryLock(LockMode) override { return true; }  // nobody else sees these bytes
  void Unlock() override {}
  bool Replaced() override { return false; }
  bool TryLockAsDraft() override { return true; }

 private:
  [[noreturn]] static void ReadOnly() {
    throw std::logic_error("a database held in memory cannot be changed");
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

Pager::Pager(FileSystem* fs, std::string path, std::unique_ptr<RandomFile> file, Access access)
    : fs_(fs), path_(std::move(path)), file_(std::move(file)), access_(access) {}

std::unique_ptr<Pager> Pager::Open(FileSystem& fs, const std::string& path, Access access) {
  auto file =
      fs.Open(path, access == Access::kReadOnly ? OpenMode::kReadOnly : OpenMode::kReadWrite);
  std::unique_ptr<Pager> pager(new Pager(&fs, path, std::move(file), access));
  ReadScope check(*pager);  // the lock's refresh rolls back, then checks the file
  return pager;
}

std::unique_ptr<Pager> Pager::FromBytes(std::string name, std::vector<std::uint8_t> bytes) {
  std::unique_ptr<Pager> pager(new Pager(
      nullptr, std::move(name), std::make_unique<MemoryFile>(std::move(bytes)), Access::kReadOnly));
  pager->LoadShape();
  return pager;
}

std::unique_ptr<Pager> Pager::Create(FileSystem& fs, const std::string& path) {
  auto file = fs.Open(path, OpenMode::kCreateNew);
  // Marked as being made for as long as it is open; a run that looks for
  // drafts left behind could have taken the new file for one in between.
  if (!file->TryLockAsDraft() || file->Replaced())
    throw JetError(ErrorKind::Io,
                   "The engine cannot make the file '" + path + "': it was taken meanwhile.");
  std::unique_ptr<Pager> pager(new Pager(&fs, path, std::move(file), Access::kReadWrite));
  pager->created_ = true;
  return pager;
}

void Pager::LoadShape() {
  const std::uint64_t size = file_->Size();
  if (created_ && size == 0) {
    pageCount_ = committedCount_ = storedCount_ = 0;
    return;
  }
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kPageSize)));
  if (!head.empty()) file_->ReadAt(0, head.data(), head.size());
  CheckSignature(path_, head, size);
  // Called with the lock held, after a journal was rolled back: one still
  // beside the book is being written by the change that holds the lock.
  if (fs_ && !fs_->Exists(JournalPath(path_))) RefuseChangeWithoutJournal(path_, head.data());
  pageCount_ = committedCount_ = storedCount_ = static_cast<std::uint32_t>(size / kPageSize);
}

void Pager::WaitForLock(RandomFile& file, LockMode mode) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + fs_->LockWait();
  // Short, uneven pauses: changes hold the lock for a few flushes, and
  // waiters that wake in step would keep meeting each other.
  for (unsigned attempt = 0; !file.TryLock(mode); ++attempt) {
    if (Clock::now() >= deadline) ThrowInUse(path_);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 700 * (attempt % 5)));
  }
}

// A compaction elsewhere may have put its copy in the book's place while
// this pager waited: a lock on the file it replaced orders nothing, and what
// was written there would be lost with that file. The book is opened again
// and its lock waited for afresh.
void Pager::LockTheBook(LockMode mode) {
  constexpr int kMostReopens = 8;
  for (int reopened = 0;; ++reopened) {
    WaitForLock(*file_, mode);
    if (!file_->Replaced()) return;
    file_->Unlock();
    if (reopened == kMostReopens) ThrowInUse(path_);
    file_ =
        fs_->Open(path_, access_ == Access::kReadOnly ? OpenMode::kReadOnly : OpenMode::kReadWrite);
  }
}

void Pager::TakeLock(LockMode mode) {
  if (!fs_) return;  // bytes in memory are nobody else's
  LockTheBook(mode);
  lock_ = mode;
  try {
    if (fs_->Exists(JournalPath(path_))) RecoverJournal(mode);
    LoadShape();
  } catch (...) {
    ReleaseLock();
    throw;
  }
  {
    MutexLock lock(cache_);
    pages_.clear();
  }
  ++generation_;
}

void Pager::ReleaseLock() {
  if (!lock_) return;
  file_->Unlock();
  lock_.reset();
}

void Pager::RecoverJournal(LockMode mode) {
  if (mode == LockMode::kExclusive) {
    RollBackJournal(*fs_, path_, *file_);
    return;
  }
  // Under a shared lock no change is running, so the journal is one that
  // died with its change; rolling it back needs the lock exclusively, on a
  // handle that may write.
  while (fs_->Exists(JournalPath(path_))) {
    ReleaseLock();
    std::unique_ptr<RandomFile> writable;
    RandomFile* target = file_.get();
    if (!Writable()) {
      try {
        writable = fs_->Open(path_, OpenMode::kReadWrite);
      } catch (const JetError& e) {
        throw JetError(e.Kind(),
                       "The journal '" + JournalPath(path_) +
                           "' of an unfinished change cannot be rolled back: " + e.what());
      }
      target = writable.get();
    }
    WaitForLock(*target, LockMode::kExclusive);
    try {
      RollBackJournal(*fs_, path_, *target);
    } catch (...) {
      target->Unlock();
      throw;
    }
    target->Unlock();
    writable.reset();
    LockTheBook(LockMode::kShared);
    lock_ = LockMode::kShared;
  }
}

void Pager::Transform(std::uint32_t n, std::vector<std::uint8_t>& page) const {
  if (n == 0) {
    Rc4Apply(format::kHeaderMaskKey,
             std::span(page).subspan(format::kHeaderMaskOffset, format::kHeaderMaskSize));
  } else if (databaseKey_ != 0) {
    std::uint8_t key[4];
    Put32(key, 0, databaseKey_ ^ n);
    Rc4Apply(key, page);
  }
}

std::vector<std::uint8_t> Pager::Stored(std::uint32_t n,
                                        const std::vector<std::uint8_t>& page) const {
  std::vector<std::uint8_t> stored = page;
  Transform(n, stored);
  return stored;
}

const std::uint8_t* Pager::StoredBytes(std::uint32_t n, const std::vector<std::uint8_t>& page,
                                       std::vector<std::uint8_t>& scratch) const {
  if (n != 0 && databaseKey_ == 0) return page.data();
  scratch = page;
  Transform(n, scratch);
  return scratch.data();
}

void Pager::SetDatabaseKey(std::uint32_t key) {
  if (key == databaseKey_) return;
  if (InScope()) throw std::logic_error("the database key cannot change inside a write scope");
  databaseKey_ = key;
  MutexLock lock(cache_);
  pages_.clear();
}

void Pager::RequireInFile(std::uint32_t n, const LazyText& what) const {
  if (n >= pageCount_)
    ThrowCorrupt(path_, what.Text() + " refers to page " + std::to_string(n) +
                            ", past the end of the file (" + std::to_string(pageCount_) +
                            " pages)");
}

const Pager::Buffer& Pager::LoadLocked(std::uint32_t n, const LazyText& what) const {
  RequireInFile(n, what);
  if (const auto it = pages_.find(n); it != pages_.end()) return it->second.bytes;
  return Keep(n, ReadFromFile(n, PagesToRead(n)));
}

std::uint32_t Pager::PagesToRead(std::uint32_t n) const {
  // A read that follows one before goes on from it: the scan's next pages.
  const auto scan = std::find(scanNext_.begin(), scanNext_.end(), n);
  const bool sequential = scan != scanNext_.end();
  std::uint32_t count = 1;
  // Only pages the file holds, and only those not in memory: a page in
  // memory may hold changes not yet written.
  if (sequential)
    while (count < kReadAhead && n + count < storedCount_ && !pages_.contains(n + count)) ++count;
  *(sequential ? scan : scanNext_.begin() + oldestScan_++ % scanNext_.size()) = n + count;
  return count;
}

std::vector<Pager::Buffer> Pager::ReadFromFile(std::uint32_t n, std::uint32_t count) const {
  std::vector<Buffer> pages(count);
  if (count == 1) {
    pages[0] = std::make_shared<std::vector<std::uint8_t>>(kPageSize);
    file_->ReadAt(std::uint64_t{n} * kPageSize, pages[0]->data(), kPageSize);
  } else {
    // Not filled first: the read fills it.
    const auto run = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{count} * kPageSize);
    file_->ReadAt(std::uint64_t{n} * kPageSize, run.get(), std::size_t{count} * kPageSize);
    for (std::uint32_t k = 0; k < count; ++k)
      pages[k] = std::make_shared<std::vector<std::uint8_t>>(
          run.get() + std::size_t{k} * kPageSize, run.get() + std::size_t{k + 1} * kPageSize);
  }
  for (std::uint32_t k = 0; k < count; ++k) Transform(n + k, *pages[k]);
  return pages;
}

const Pager::Buffer& Pager::Keep(std::uint32_t n, std::vector<Buffer> pages) const {
  // A page another thread put in memory meanwhile stays as it is.
  for (std::uint32_t k = 1; k < pages.size(); ++k)
    pages_.emplace(n + k, Slot{std::move(pages[k]), false});
  return pages_.emplace(n, Slot{std::move(pages[0]), false}).first->second.bytes;
}

PageRef Pager::Read(std::uint32_t n, const LazyText& what) const {
  MutexLock lock(cache_);
  RequireInFile(n, what);
  // Only here is the cache trimmed: a PageRef keeps its page alive, while the
  // raw pointers of Page() must stay valid across the write side's calls.
  // Outside a scope every page held is clean, so dropping them all is safe.
  const std::size_t limit = Writable() ? kWriteCacheLimit : kReadCacheLimit;
  const auto it = pages_.find(n);
  if (it != pages_.end()) return it->second.bytes;
  if (!InScope() && pages_.size() >= limit) pages_.clear();
  // Inside a scope only what no raw pointer may point into can go.
  if (InScope() && pages_.size() >= dropAt_) DropLoosePages();
  const std::uint32_t count = PagesToRead(n);
  // The file is read without the lock: threads scanning at once wait only
  // for one another's bookkeeping.
  lock.Unlock();
  std::vector<Buffer> pages = ReadFromFile(n, count);
  lock.Lock();
  return Keep(n, std::move(pages));
}

void Pager::TrimCache() {
  MutexLock lock(cache_);
  const std::size_t limit = Writable() ? kWriteCacheLimit : kReadCacheLimit;
  if (!InScope() && pages_.size() >= limit) pages_.clear();
}

void Pager::DropLoosePages() const {
  std::erase_if(
      pages_, [&](const auto& p) { return !p.second.dirty && p.second.pointedIn != safePoints_; });
  // Not again before as many pages more are held: each drop walks them all.
  dropAt_ = pages_.size() + kReadCacheLimit;
}

void Pager::BoundMemory() {
  if (depth_ == 0) return TrimCache();
  MutexLock lock(cache_);
  ++safePoints_;  // every pointer Page() or Write() gave may dangle from here on
  if (!failed_ && dirtyCount_ >= fs_->ChangePagesInMemory()) return Spill();
  if (pages_.size() >= dropAt_) DropLoosePages();
}

void Pager::RequireWritable() const {
  if (!Writable()) throw std::logic_error("a change to " + path_ + ", which is open read-only");
  if (depth_ == 0) throw std::logic_error("a change to " + path_ + " outside a write scope");
}

std::uint8_t* Pager::Write(std::uint32_t n) {
  RequireWritable();
  MutexLock lock(cache_);
  return MarkDirty(n);
}

const std::uint8_t* Pager::Page(std::uint32_t n) {
  MutexLock lock(cache_);
  return PointedAt(n).bytes->data();
}

Pager::Slot& Pager::PointedAt(std::uint32_t n) {
  auto it = pages_.find(n);
  if (it == pages_.end()) {
    LoadLocked(n, "page");
    it = pages_.find(n);
  }
  it->second.pointedIn = safePoints_;
  return it->second;
}

std::uint8_t* Pager::MarkDirty(std::uint32_t n) {
  Slot& slot = PointedAt(n);
  // A reader may still hold the page (a PageRef): it keeps the old bytes.
  if (slot.bytes.use_count() > 1)
    slot.bytes = std::make_shared<std::vector<std::uint8_t>>(*slot.bytes);
  if (!slot.dirty) {
    slot.dirty = true;
    ++dirtyCount_;
    if (n < committedCount_ && !Journaled(n)) originals_.emplace(n, *slot.bytes);
  }
  return slot.bytes->data();
}

std::uint32_t Pager::Append() {
  RequireWritable();
  // Refused here, before any page is written: the change is abandoned whole.
  if (pageCount_ >= format::kMaxPages)
    throw JetError(ErrorKind::Unsupported,
                   "The database cannot grow past 2 GB, the most a Jet 4 file can hold; the "
                   "change was not made.");
  const std::uint32_t n = pageCount_++;
  MutexLock lock(cache_);
  pages_[n] = Slot{std::make_shared<std::vector<std::uint8_t>>(kPageSize, 0), true, safePoints_};
  ++dirtyCount_;
  return n;
}

void Pager::Begin() {
  if (!Writable()) throw std::logic_error("a change to " + path_ + ", which is open read-only");
  if (depth_ == 0) {
    // A shared lock cannot become exclusive in one step everywhere; given
    // back first, and what was read under it is read again.
    ReleaseLock();
    TakeLock(LockMode::kExclusive);
    failed_ = false;
    MutexLock lock(cache_);
    dropAt_ = pages_.size() + kReadCacheLimit;
  }
  ++depth_;
}

void Pager::End(bool commit) {
  if (depth_ == 0) throw std::logic_error("a write scope ended twice");
  if (!commit) failed_ = true;
  if (--depth_ > 0) return;
  try {
    MutexLock lock(cache_);
    if (failed_)
      Discard();
    else
      Commit();
  } catch (...) {
    ReleaseLock();
    throw;
  }
  ReleaseLock();
  // Back to the read scope around the change, if any. The change is stored
  // whatever happens here; if the lock cannot be had again, the scope goes
  // on without it and the next read scope to begin takes it.
  if (readDepth_ > 0) {
    try {
      TakeLock(LockMode::kShared);
    } catch (...) {
    }
  }
}

void Pager::BeginRead() {
  if (!lock_ && depth_ == 0) TakeLock(LockMode::kShared);
  ++readDepth_;
}

void Pager::EndRead() {
  if (readDepth_ == 0) throw std::logic_error("a read scope ended twice");
  if (--readDepth_ == 0 && depth_ == 0) ReleaseLock();
}

void Pager::Discard() {
  ++generation_;
  // Only a journal this change wrote before it touched the file goes: one
  // left by a roll-back that failed (this change abandoned a second time,
  // by its scope after a failed part) is what undoes the parts stored.
  const bool journaling = journal_ != nullptr;
  journal_.reset();  // closed: the roll-back reads it, and a removal needs it closed
  if (fileTouched_) {
    // Pages read since a part was stored hold bytes of the change too.
    pages_.clear();
    try {
      RollBackJournal(*fs_, path_, *file_);
    } catch (...) {  // the journal stays, and the lock's next taker rolls it back
    }
  } else {
    std::erase_if(pages_, [](const auto& p) { return p.second.dirty; });
    if (journaling) {
      try {
        fs_->Remove(JournalPath(path_));
      } catch (...) {  // a journal left behind only restores pages that never changed
      }
    }
  }
  originals_.clear();
  journaled_.clear();
  dirtyCount_ = 0;
  fileTouched_ = false;
  pageCount_ = storedCount_ = committedCount_;
}

ChangeStamps Pager::StampChange() {
  std::uint8_t* page0 = MarkDirty(0);
  ChangeStamps stamps;
  stamps.from = ReadStamp(page0);
  stamps.to = NextStamp(stamps.from);
  WriteStamp(page0, stamps.to);
  return stamps;
}

void Pager::WritePages(const std::vector<std::uint32_t>& dirty) {
  std::vector<std::uint8_t> run, scratch;
  for (std::size_t i = 0; i < dirty.size();) {
    if (dirty[i] == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < dirty.size() && end - i < kPagesPerWrite && dirty[end] == dirty[end - 1] + 1)
      ++end;
    run.resize((end - i) * kPageSize);
    for (std::size_t k = i; k < end; ++k)
      std::memcpy(run.data() + (k - i) * kPageSize,
                  StoredBytes(dirty[k], *pages_[dirty[k]].bytes, scratch), kPageSize);
    file_->WriteAt(std::uint64_t{dirty[i]} * kPageSize, run.data(), run.size());
    i = end;
  }
}

void Pager::StorePart(bool last) {
  // Every change names itself in page 0, so that its journal fits only the
  // state it began from or left.
  if (!journal_) {
    stamps_ = StampChange();
    journal_ = std::make_unique<JournalWriter>(*fs_, path_,
                                               std::uint64_t{committedCount_} * kPageSize, stamps_);
  }
  std::vector<std::uint32_t> dirty;
  for (const auto& [n, slot] : pages_)
    if (slot.dirty) dirty.push_back(n);
  // Page 0 first in the journal, the other pages in order.
  std::sort(dirty.begin(), dirty.end());
  // The journal and the file hold pages as stored (masked, encoded).
  std::vector<PageImage> records;
  std::vector<std::uint8_t> scratch;
  for (std::uint32_t n : dirty) {
    if (n >= committedCount_) continue;  // a page past the old end: the old size undoes it
    const auto original = originals_.find(n);
    const std::uint8_t* old = nullptr;
    if (original != originals_.end()) {
      Transform(n, original->second);  // in place: needed no more in clear
      old = original->second.data();
    }
    records.push_back({n, old, PageSectorChecksums(StoredBytes(n, *pages_[n].bytes, scratch))});
  }
  journal_->Append(records);
  for (const PageImage& r : records) {
    if (journaled_.size() <= r.page) journaled_.resize(committedCount_);
    journaled_[r.page] = true;
  }
  originals_.clear();
  // Page 0 first with the mark of the parts under way, last without it when
  // the change is whole, so that a book holding part of the change says so
  // however its journal fares.
  fileTouched_ = true;
  std::vector<std::uint8_t> page0 = Stored(0, *pages_[0].bytes);
  MarkChangeUnderWay(page0.data(), journal_->Segments());
  file_->WriteAt(0, page0.data(), kPageSize);
  WritePages(dirty);
  if (last) {
    MarkChangeUnderWay(page0.data(), 0);
    file_->WriteAt(0, page0.data(), kPageSize);
  }
  // Flushed at every part, so that the next one's segment is journaled only
  // once page 0 counts this one.
  file_->Flush();
  storedCount_ = pageCount_;
  if (last) {
    journal_.reset();
    fs_->Remove(JournalPath(path_));
  }
}

void Pager::Spill() {
  try {
    StorePart(/*last=*/false);
  } catch (...) {
    failed_ = true;
    Discard();
    throw;
  }
  // Page 0 stays, changed: every part writes it with the mark, the commit without.
  Slot page0 = std::move(pages_.at(0));
  pages_.clear();
  pages_.emplace(0, std::move(page0));
  dirtyCount_ = 1;
  dropAt_ = kReadCacheLimit;
}

void Pager::Commit() {
  if (dirtyCount_ == 0) return;
  try {
    StorePart(/*last=*/true);
  } catch (...) {
    Discard();
    throw;
  }
  for (auto& [n, slot] : pages_) slot.dirty = false;
  dirtyCount_ = 0;
  journaled_.clear();
  fileTouched_ = false;
  committedCount_ = pageCount_;
  if (pages_.size() > kWriteCacheLimit) pages_.clear();
}

}  // namespace vorenta::jet
