#pragma once
// Read-write pages of a Jet 4 file under the rollback journal: the write
// side's page layer. Pages changed inside a write scope stay in memory; the
// outermost scope's commit journals the old images, writes the pages and
// flushes (see Journal.h). A failed commit rolls the file back and leaves the
// pager as it was before the scope.
//
// Page buffers handed out stay valid until the scope ends. Page 0 is handled
// as stored (masked); Header helpers unmask it. Not thread-safe.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/jet/FileIO.h"
#include "storage/jet/PageFile.h"

namespace vorenta::jet {

class Pager {
 public:
  // Opens an existing file read-write after rolling back a journal beside it.
  // Throws JetError(Io) when it cannot be opened, (CorruptFile) when it is not
  // a whole number of pages.
  static std::unique_ptr<Pager> Open(FileSystem& fs, const std::string& path);
  // Creates a new, empty file; fails if `path` exists.
  static std::unique_ptr<Pager> Create(FileSystem& fs, const std::string& path);

  const std::string& Path() const { return path_; }
  std::uint32_t PageCount() const { return pageCount_; }

  // Page `n` for reading. Throws JetError(CorruptFile) past the end.
  const std::uint8_t* Read(std::uint32_t n);
  // Page `n` for changing; requires an open write scope.
  std::uint8_t* Write(std::uint32_t n);
  // A new zero page at the end of the file; requires an open write scope.
  std::uint32_t Append();

  // Write scopes nest; the outermost End(true) commits, End(false) at any depth
  // abandons the whole change.
  void Begin();
  void End(bool commit);
  bool InScope() const { return depth_ > 0; }

 private:
  Pager(FileSystem& fs, std::string path, std::unique_ptr<RandomFile> file);
  void Commit();
  void Discard();
  std::vector<std::uint8_t>& Load(std::uint32_t n);

  struct Slot {
    std::vector<std::uint8_t> bytes;
    bool dirty = false;
  };

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<RandomFile> file_;
  std::uint32_t pageCount_ = 0;
  std::uint32_t committedCount_ = 0;
  int depth_ = 0;
  bool failed_ = false;  // some scope ended without commit
  std::unordered_map<std::uint32_t, Slot> pages_;
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> originals_;
};

// The pager as a page source for the read side's codecs: they then see the
// pages of the change in progress too. Borrows the pager.
class PagerPages : public PageSource {
 public:
  explicit PagerPages(Pager& pager) : pager_(&pager) {}
  const std::string& Name() const override { return pager_->Path(); }
  std::uint32_t PageCount() const override { return pager_->PageCount(); }
  PageRef Read(std::uint32_t n, const char* what = "page") const override;

 private:
  Pager* pager_;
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
