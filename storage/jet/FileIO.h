#pragma once
// The files under the engine, behind one small interface so that tests can
// make the k-th write or flush fail (fault injection, in the tests' support)
// and check that every change is atomic. DiskFiles() is the real thing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorenta::jet {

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
};

enum class OpenMode { kReadOnly, kReadWrite, kCreateNew };

// Where files come from. Paths are UTF-8.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // kReadOnly, kReadWrite: an existing file; kCreateNew: a new file, failing
  // if one exists.
  // Throws JetError(Io) when the file cannot be opened.
  virtual std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Removes the file; throws JetError(Io) if it exists and cannot be removed.
  virtual void Remove(const std::string& path) = 0;
};

// The real disk. One shared instance.
FileSystem& DiskFiles();

}  // namespace vorenta::jet
