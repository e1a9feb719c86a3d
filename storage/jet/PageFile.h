#pragma once
// Whole 4096-byte pages of a Jet 4 file, with bounds, the header mask and
// (for an encoded database) the per-page RC4 decryption. The lowest layer of
// the engine: everything above reads pages through here and nowhere else.
//
// Page n starts at byte n * 4096. Page 0 is returned unmasked (the 128 bytes
// at 0x18 XOR-ed with Jet's fixed RC4 keystream). When the database key in
// the header is non-zero, pages 1.. are returned decrypted.
//
// The read side opens files read-only; the write side extends this class
// (journal, page writes). Not safe for use from several threads at once.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorenta::jet {

constexpr std::size_t kPageSize = 4096;

using PageRef = std::shared_ptr<const std::vector<std::uint8_t>>;

// Where the codecs read pages from: a PageFile, or the write side's pager
// (which also hands out the pages a change has not committed yet).
class PageSource {
 public:
  virtual ~PageSource() = default;
  // The file's name, for messages.
  virtual const std::string& Name() const = 0;
  virtual std::uint32_t PageCount() const = 0;
  // Page `n`, exactly kPageSize bytes. Throws JetError (CorruptFile) when `n`
  // is past the end of the file; `what` says who wanted it, for the message
  // ("usage map of table 'data'").
  virtual PageRef Read(std::uint32_t n, const char* what = "page") const = 0;
};

class PageFile : public PageSource {
 public:
  // Opens `path` (UTF-8) read-only. Throws JetError: Io if it cannot be opened
  // or read; CorruptFile if it is empty, not a whole number of pages, or
  // not a Jet 4 file (a clear message naming the file).
  static std::unique_ptr<PageFile> Open(const std::string& path);
  // The same over bytes in memory; `name` stands for the file in messages.
  static std::unique_ptr<PageFile> FromBytes(std::string name, std::vector<std::uint8_t> bytes);

  ~PageFile() override;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& Name() const override { return name_; }
  std::uint32_t PageCount() const override { return pageCount_; }
  PageRef Read(std::uint32_t n, const char* what = "page") const override;
  // Sets the database key (header offset 0x3E); 0 = pages in clear.
  void SetDatabaseKey(std::uint32_t key);

 private:
  PageFile(std::string name, std::unique_ptr<std::ifstream> stream, std::vector<std::uint8_t> bytes,
           std::uint64_t size);
  std::vector<std::uint8_t> Load(std::uint32_t n) const;

  std::string name_;
  std::unique_ptr<std::ifstream> stream_;  // null for in-memory files
  std::vector<std::uint8_t> bytes_;        // in-memory files
  std::uint32_t pageCount_ = 0;
  std::uint32_t databaseKey_ = 0;
  // Recently read pages (bounded; cleared when full).
  mutable std::unordered_map<std::uint32_t, PageRef> cache_;
};

}  // namespace vorenta::jet
