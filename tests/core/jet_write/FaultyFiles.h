#pragma once
// Fault injection for the engine's tests: a FileSystem over the disk whose
// k-th write, flush, truncation, removal or rename fails, and whose changes
// may be told to spill early.

#include <cstdint>
#include <memory>
#include <string>

#include "storage/jet/FileIO.h"

namespace vorenta::jet::testing {

// Fault injection for tests: counts writes, flushes, truncations, removals and renames
// on every file it opens (journal and database alike) and throws
// JetError(Io) on call number `failAt` (1-based; 0 = never). With `crash`,
// every later call fails too, as if the process had died there: nothing the
// engine does afterwards reaches the disk. Everything else goes to the disk.
class FaultyFiles : public FileSystem {
 public:
  explicit FaultyFiles(std::uint64_t failAt, bool crash = false) : failAt_(failAt), crash_(crash) {}
  std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) override;
  bool Exists(const std::string& path) override { return DiskFiles().Exists(path); }
  void Remove(const std::string& path) override;
  void RenameToNew(const std::string& from, const std::string& to) override;
  // Calls counted so far (writes, flushes, truncations, removals and renames).
  std::uint64_t Calls() const { return calls_; }
  bool Fired() const { return failAt_ != 0 && calls_ >= failAt_; }
  // Throws when this call is the one to fail.
  void Count();
  // Changes then store themselves in parts once they hold `pages` changed
  // pages (0: as on the disk), so that a small change spills.
  void SetChangePagesInMemory(std::size_t pages) { changePages_ = pages; }
  std::size_t ChangePagesInMemory() const override {
    return changePages_ != 0 ? changePages_ : FileSystem::ChangePagesInMemory();
  }
  // Removals and renames go through whatever fails (a disk that refuses
  // writes but still deletes files), and are not counted.
  void LetNamesChange() { namesChange_ = true; }

 private:
  std::uint64_t failAt_;
  bool crash_;
  std::uint64_t calls_ = 0;
  std::size_t changePages_ = 0;
  bool namesChange_ = false;
};

}  // namespace vorenta::jet::testing
