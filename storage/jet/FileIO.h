#pragma once
// The files under the engine, behind one small interface so that tests can
// make the k-th write or flush fail (fault injection, in the tests' support)
// and check that every change is atomic. DiskFiles() is the real thing.
//
// A book is shared between processes through one lock on the book file
// itself: a byte far past the end of any Jet 4 file, so that no read or
// write of pages ever meets it (on Windows a lock bars reads and writes of
// its range). Readers hold it shared, a change holds it exclusively. It is
// a LockFileEx lock on Windows and an open-file-description fcntl lock
// elsewhere: both belong to one open file (not to the process), both go
// when the process dies, and Wine maps the former onto the latter, so the
// program under Wine and a native udbtool keep out of each other too.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorenta::jet {

enum class LockMode { kShared, kExclusive };

class RandomFile {
 public:
  virtual ~RandomFile() = default;
  virtual std::uint64_t Size() = 0;
  // Reads exactly `size` bytes at `offset`; throws JetError(Io) on a short read.
  virtual void ReadAt(std::uint64_t offset, void* data, std::size_t size) = 0;
  virtual void WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
  virtual void Truncate(std::uint64_t size) = 0;
  // Pushes written bytes through to the disk (not only to the operating
  // system), so that what was written before survives a power cut.
  virtual void Flush() = 0;
  // Takes the file's lock without waiting; false while another open file
  // holds it in a mode that conflicts. Taking it again in the other mode
  // converts it. Throws JetError(Io) when the system cannot lock at all.
  virtual bool TryLock(LockMode mode) = 0;
  virtual void Unlock() = 0;
  // True when the path this file was opened by no longer names it: another
  // file was renamed over it (a compaction puts its copy in the book's place
  // so) or it was removed. What this handle then reads or writes is no
  // longer the book's.
  virtual bool Replaced() = 0;
  // Takes the lock that marks a draft as being made (a byte of its own, not
  // the book's lock), exclusively and without waiting, until the file is
  // closed: what a later run finds unlocked was left by a writer that died.
  // False while another open file holds it.
  virtual bool TryLockAsDraft() = 0;
};

enum class OpenMode { kReadOnly, kReadWrite, kCreateNew };

// Where files come from. Paths are UTF-8.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // kReadOnly, kReadWrite: an existing file; kCreateNew: a new file, failing
  // if one exists. Only regular files are opened: a folder, a pipe or a
  // device is refused at once (never waited on).
  // Throws JetError(Io) when the file cannot be opened.
  virtual std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Removes the file; throws JetError(Io) if it exists and cannot be removed.
  virtual void Remove(const std::string& path) = 0;
  // Gives the finished file `from` the name `to` in one step, never
  // replacing a file that has that name: throws JetError(Io) ("already
  // exists") and leaves both as they were.
  virtual void RenameToNew(const std::string& from, const std::string& to) = 0;
  // How long a lock held by someone else is waited for before the file
  // counts as in use.
  virtual std::chrono::milliseconds LockWait() const { return std::chrono::seconds(10); }
  // How many changed pages a change holds in memory before it stores a part
  // of itself in the journal and the file (see Pager.h): about 8 MB of them
  // and as much of their old images.
  virtual std::size_t ChangePagesInMemory() const { return 2048; }
};

// The real disk. One shared instance.
FileSystem& DiskFiles();

// "Could not use '<path>'; file already in use." (JetError kind InUse).
[[noreturn]] void ThrowInUse(const std::string& path);

}  // namespace vorenta::jet
