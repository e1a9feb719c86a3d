#include "storage/jet/FileIO.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>  // _commit: the C runtime's FlushFileBuffers
#else
#include <unistd.h>  // fsync
#endif

#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

std::filesystem::path NativePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
#ifdef _WIN32
  // The narrow fopen would read the path in the ANSI code page.
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(NativePath(path).c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

class DiskFile : public RandomFile {
 public:
  DiskFile(std::string path, std::FILE* f) : path_(std::move(path)), f_(f) {}
  ~DiskFile() override { std::fclose(f_); }

  std::uint64_t Size() override {
    Seek(0, SEEK_END);
    const auto at = ftello64();
    if (at < 0) Fail("cannot read");
    return static_cast<std::uint64_t>(at);
  }
  void ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    Seek(offset, SEEK_SET);
    if (std::fread(data, 1, size, f_) != size) Fail("cannot read");
  }
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    Seek(offset, SEEK_SET);
    if (std::fwrite(data, 1, size, f_) != size) Fail("cannot write");
  }
  void Truncate(std::uint64_t size) override {
    if (std::fflush(f_) != 0) Fail("cannot write");
    std::error_code ec;
    std::filesystem::resize_file(NativePath(path_), size, ec);
    if (ec) Fail("cannot truncate");
  }
  // The journal is only a guarantee if its pages are on the disk before the
  // book's pages change, so a flush goes through the operating system's
  // cache too, not just the C library's buffer.
  void Flush() override {
    if (std::fflush(f_) != 0) Fail("cannot write");
#ifdef _WIN32
    const int rc = _commit(_fileno(f_));
#else
    const int rc = fsync(fileno(f_));
#endif
    if (rc != 0) Fail("cannot write");
  }

 private:
  long long ftello64() {
#ifdef _WIN32
    return _ftelli64(f_);
#else
    return ftello(f_);
#endif
  }
  void Seek(std::uint64_t offset, int whence) {
#ifdef _WIN32
    const int rc = _fseeki64(f_, static_cast<long long>(offset), whence);
#else
    const int rc = fseeko(f_, static_cast<off_t>(offset), whence);
#endif
    if (rc != 0) Fail("cannot seek in");
  }
  [[noreturn]] void Fail(const char* what) {
    throw JetError(ErrorKind::Io, std::string("The engine ") + what + " the file '" + path_ + "'.");
  }

  std::string path_;
  std::FILE* f_;
};

class Disk : public FileSystem {
 public:
  std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) override {
    if (mode == OpenMode::kCreateNew && Exists(path))
      throw JetError(ErrorKind::Io, "The file '" + path + "' already exists.");
    const char* how = mode == OpenMode::kCreateNew  ? "w+b"
                      : mode == OpenMode::kReadOnly ? "rb"
                                                    : "r+b";
    std::FILE* f = OpenStream(path, how);
    if (f == nullptr)
      throw JetError(ErrorKind::Io,
                     "The engine cannot open the file '" + path + "'. It is missing, locked" +
                         (mode == OpenMode::kReadOnly ? " or not readable." : " or read-only."));
    return std::make_unique<DiskFile>(path, f);
  }
  bool Exists(const std::string& path) override {
    std::error_code ec;
    return std::filesystem::exists(NativePath(path), ec);
  }
  void Remove(const std::string& path) override {
    std::error_code ec;
    std::filesystem::remove(NativePath(path), ec);
    if (ec) throw JetError(ErrorKind::Io, "The engine cannot delete the file '" + path + "'.");
  }
};

}  // namespace

FileSystem& DiskFiles() {
  static Disk disk;
  return disk;
}

}  // namespace vorenta::jet
