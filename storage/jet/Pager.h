#pragma once
// The one page layer of the engine: whole 4096-byte pages of a Jet 4 file,
// read-only or read-write under the rollback journal (see Journal.h).
//
// On open the pager checks that the file is Jet 4 (signature, version, whole
// pages). Pages in memory are always in clear: page 0 with its 128 bytes at
// 0x18 unmasked (Jet's fixed RC4 keystream), and, once the database key is
// set, pages 1.. decrypted (RC4, key = database key XOR page number). The
// pager applies the same transforms again when it writes a page to the file
// or the journal, so every layer above sees plain pages.
//
// Pages changed inside a write scope stay in memory; the outermost scope's
// commit journals the old images, writes the pages and flushes. A failed
// commit rolls the file back and leaves the pager as it was before the scope.
// A change of many pages stores itself in parts (spills) at the points the
// write side says it holds no page pointer (BoundMemory): once it holds more
// changed pages than the file system's ChangePagesInMemory, it journals the
// old images of those not journaled yet, writes them to the file and lets
// go of them, still inside the one change; what it reads again comes from
// the file. Abandoning it then, or a crash, rolls the file back from the
// journal (Journal.h), so the change stays atomic.
//
// Other programs may use the file meanwhile. The outermost read scope holds
// the file's lock shared, the outermost write scope holds it exclusively
// (see FileIO.h), each waiting for it at most the file system's LockWait
// before the file counts as in use (JetError InUse). Whenever the lock is
// taken, the pager forgets what it read before (another program may have
// changed the file since), rolls back a journal that a change which died
// left behind, and checks the file again. Reads outside any scope are not
// ordered with other programs' changes.
//
// Two views of a page: Read(n) shares the page (a PageRef that stays valid
// and unchanged however long it is held: a later Write of the page copies
// it first), and Page(n)/Write(n) give raw pointers for the write side,
// valid until the page is next written, the scope ends, BoundMemory() is
// called or a Read() outside a scope trims the cache. Inside a scope, Read()
// lets go of pages that nothing but a PageRef took, so that a scan inside a
// change holds a bounded number of pages too. Not thread-safe, but for one use: while no write
// scope is open and nothing else is called, several threads may Read() at
// once (a scan split among threads).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/jet/FileIO.h"
#include "storage/jet/Format.h"
#include "storage/jet/Journal.h"
#include "storage/jet/LazyText.h"
#include "storage/jet/ThreadSafety.h"

namespace vorenta::jet {

using PageRef = std::shared_ptr<const std::vector<std::uint8_t>>;

// Where the codecs read pages from (the pager; an interface so that a codec
// needs only this much of it).
class PageSource {
 public:
  virtual ~PageSource() = default;
  // The file's name, for messages.
  virtual const std::string& Name() const = 0;
  virtual std::uint32_t PageCount() const = 0;
  // Page `n`, exactly kPageSize bytes, in clear. Throws JetError (CorruptFile)
  // when `n` is past the end of the file; `what` says who wanted it, for the
  // message ("usage map of table 'data'").
  virtual PageRef Read(std::uint32_t n, const LazyText& what = "page") const = 0;
};

enum class Access { kReadOnly, kReadWrite };

class Pager : public PageSource {
 public:
  // Opens an existing file, under its lock: rolls back a journal left beside
  // it first. Throws JetError: Io when it cannot be opened or read;
  // CorruptFile when it is empty, not a whole number of pages or not a Jet 4
  // file (a clear message naming the file), or when a journal beside it does
  // not fit it; InUse when another program holds it past the wait.
  static std::unique_ptr<Pager> Open(FileSystem& fs, const std::string& path, Access access);
  // A read-only pager over bytes in memory; `name` stands for the file in
  // messages. The same checks as Open.
  static std::unique_ptr<Pager> FromBytes(std::string name, std::vector<std::uint8_t> bytes);
  // Creates a new, empty file for writing; fails if `path` exists.
  static std::unique_ptr<Pager> Create(FileSystem& fs, const std::string& path);

  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  const std::string& Name() const override { return path_; }
  const std::string& Path() const { return path_; }
  std::uint32_t PageCount() const override { return pageCount_; }
  bool Writable() const { return access_ == Access::kReadWrite; }

  PageRef Read(std::uint32_t n, const LazyText& what = "page") const override
      VORENTA_EXCLUDES(cache_);
  // Page `n` for reading by pointer. Throws JetError(CorruptFile) past the end.
  const std::uint8_t* Page(std::uint32_t n) VORENTA_EXCLUDES(cache_);
  // Outside a write scope, drops the pages kept once they are as many as a
  // read keeps (they are all clean then), as Read() does: for a long walk
  // through Page() (the check), between its steps, so that it holds a
  // bounded number of pages. Every pointer Page() gave may dangle after it.
  void TrimCache() VORENTA_EXCLUDES(cache_);
  // Called where the caller holds no pointer that Page() or Write() gave (a
  // row change done, in a loop over many): inside a write scope, stores the
  // change so far when it holds too many changed pages (see above) and lets
  // go of the pages held; outside one, as TrimCache. A failure to store
  // abandons the whole change (the file back as it was) and throws JetError.
  // Every pointer Page() gave may dangle after it.
  void BoundMemory() VORENTA_EXCLUDES(cache_);
  // Page `n` for changing; requires a writable pager and an open write scope.
  std::uint8_t* Write(std::uint32_t n) VORENTA_EXCLUDES(cache_);
  // A new zero page at the end of the file; the same requirements. Throws
  // JetError(Unsupported) when the file would pass 2 GB.
  std::uint32_t Append() VORENTA_EXCLUDES(cache_);

  // The database key of the header (0: pages in clear). Drops the pages
  // read so far, which were read with the old key.
  void SetDatabaseKey(std::uint32_t key) VORENTA_EXCLUDES(cache_);

  // Write scopes nest; the outermost End(true) commits, End(false) at any depth
  // abandons the whole change. Begin requires a writable pager.
  void Begin();
  void End(bool commit) VORENTA_EXCLUDES(cache_);
  bool InScope() const { return depth_ > 0; }
  // Read scopes nest too, and may hold write scopes (which then take the
  // lock exclusively until they end).
  void BeginRead();
  void EndRead();
  // Counts the times that what was read from pages may have gone out of
  // date: changes abandoned, and the lock taken again.
  std::uint64_t Generation() const { return generation_; }

 private:
  using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;
  struct Slot {
    Buffer bytes;
    bool dirty = false;
    // The safe point (see BoundMemory) after which Page() or Write() last gave
    // a pointer to it: such a page stays until the next one.
    std::uint64_t pointedIn = 0;
  };

  Pager(FileSystem* fs, std::string path, std::unique_ptr<RandomFile> file, Access access);
  // Reads the file's size and checks its start again.
  void LoadShape();
  // The lock: taken (waiting, then refreshing what the pager knows) and given back.
  void TakeLock(LockMode mode) VORENTA_EXCLUDES(cache_);
  void ReleaseLock();
  void WaitForLock(RandomFile& file, LockMode mode) const;
  // Waits for the lock on the file that the path names now, opening it again
  // when the file held was replaced.
  void LockTheBook(LockMode mode);
  // Rolls back a journal left by a change that died; the lock is held in `mode`.
  void RecoverJournal(LockMode mode);
  // Marks page 0 with a new change stamp (see Journal.h) for the commit.
  ChangeStamps StampChange() VORENTA_REQUIRES(cache_);
  // Page `n` for changing, its old image kept for the journal unless the
  // journal holds it already.
  std::uint8_t* MarkDirty(std::uint32_t n) VORENTA_REQUIRES(cache_);
  // Page `n` as the write side holds it, until the next safe point.
  Slot& PointedAt(std::uint32_t n) VORENTA_REQUIRES(cache_);
  bool Journaled(std::uint32_t n) const { return n < journaled_.size() && journaled_[n]; }
  // Drops the clean pages no pointer of Page() may still point into.
  void DropLoosePages() const VORENTA_REQUIRES(cache_);
  const Buffer& LoadLocked(std::uint32_t n, const LazyText& what) const VORENTA_REQUIRES(cache_);
  void RequireInFile(std::uint32_t n, const LazyText& what) const;
  // How many pages from `n` (which is not in memory) one read fetches.
  std::uint32_t PagesToRead(std::uint32_t n) const VORENTA_REQUIRES(cache_);
  // Pages n .. n+count-1 from the file, in clear. Touches nothing the pager
  // keeps, so that threads need not wait for one another's reads.
  std::vector<Buffer> ReadFromFile(std::uint32_t n, std::uint32_t count) const;
  // Puts pages read from the file (the first is page `n`) in memory; returns page `n`.
  const Buffer& Keep(std::uint32_t n, std::vector<Buffer> pages) const VORENTA_REQUIRES(cache_);
  // Stored bytes <-> bytes in clear (the transform is its own inverse).
  void Transform(std::uint32_t n, std::vector<std::uint8_t>& page) const;
  std::vector<std::uint8_t> Stored(std::uint32_t n, const std::vector<std::uint8_t>& page) const;
  // The same without a copy where the transform changes nothing: `page`
  // itself, else its stored form in `scratch`.
  const std::uint8_t* StoredBytes(std::uint32_t n, const std::vector<std::uint8_t>& page,
                                  std::vector<std::uint8_t>& scratch) const;
  void RequireWritable() const;
  // One part of the change: journals it (a segment), writes its pages and
  // flushes; the last part also clears page 0's mark and removes the journal.
  void StorePart(bool last) VORENTA_REQUIRES(cache_);
  // Writes the dirty pages but page 0 (sorted), runs of them in one call each.
  void WritePages(const std::vector<std::uint32_t>& dirty) VORENTA_REQUIRES(cache_);
  // The spill: stores the change so far and lets go of its pages.
  void Spill() VORENTA_REQUIRES(cache_);
  void Commit() VORENTA_REQUIRES(cache_);
  // Puts the file back as the change found it and forgets the change.
  void Discard() VORENTA_REQUIRES(cache_);

  FileSystem* fs_;  // null for bytes in memory
  std::string path_;
  std::unique_ptr<RandomFile> file_;
  Access access_;
  std::uint32_t pageCount_ = 0;
  std::uint32_t committedCount_ = 0;  // pages before the change under way
  std::uint32_t storedCount_ = 0;     // pages the file holds: more once a part is stored
  std::uint32_t databaseKey_ = 0;
  int depth_ = 0;
  int readDepth_ = 0;
  std::optional<LockMode> lock_;
  bool created_ = false;  // a new file: empty until its first commit
  bool failed_ = false;   // some scope ended without commit
  std::uint64_t generation_ = 0;
  // The page cache and the read-ahead's bookkeeping: several threads may
  // Read() at once, and every use of them holds `cache_`.
  mutable Mutex cache_;
  mutable std::unordered_map<std::uint32_t, Slot> pages_ VORENTA_GUARDED_BY(cache_);
  // The page each scan going on reads next, after its latest read from the
  // file (a few threads may each scan their part of a table); no page at first.
  mutable std::array<std::uint32_t, 8> scanNext_ VORENTA_GUARDED_BY(cache_) = [] {
    std::array<std::uint32_t, 8> none;
    none.fill(UINT32_MAX);  // no page has this number: a file stops at 2 GB
    return none;
  }();
  mutable std::size_t oldestScan_ VORENTA_GUARDED_BY(cache_) = 0;
  // Inside a scope: the pages held when Read() next lets go of loose ones.
  mutable std::size_t dropAt_ VORENTA_GUARDED_BY(cache_) = 0;
  std::uint64_t safePoints_ = 1;  // BoundMemory() calls, for Slot::pointedIn
  std::size_t dirtyCount_ = 0;
  // Old images of the dirty pages the journal does not hold yet, in clear.
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> originals_;
  // The change under way once it has begun to journal: its stamps, its
  // journal, the pages whose old image that holds, whether the file was written.
  ChangeStamps stamps_;
  std::unique_ptr<JournalWriter> journal_;
  std::vector<bool> journaled_;
  bool fileTouched_ = false;
};

// RAII read scope.
class ReadScope {
 public:
  explicit ReadScope(Pager& pager) : pager_(pager) { pager_.BeginRead(); }
  ~ReadScope() { pager_.EndRead(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  Pager& pager_;
};

// RAII write scope: commits on Commit(), abandons on destruction otherwise.
class WriteScope {
 public:
  explicit WriteScope(Pager& pager) : pager_(pager) { pager_.Begin(); }
  ~WriteScope() {
    if (!done_) pager_.End(false);
  }
  void Commit() {
    done_ = true;
    pager_.End(true);
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

 private:
  Pager& pager_;
  bool done_ = false;
};

}  // namespace vorenta::jet
