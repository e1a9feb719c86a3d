#include "storage/jet/FileIO.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#endif

#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

// The one byte that is locked: past the largest Jet 4 file (2^24 pages of
// 4096 bytes), so no page's bytes are ever under it.
constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 40;
// The byte a draft being made is locked on, beside the book's.
constexpr std::uint64_t kDraftLockOffset = kLockOffset + 1;

std::filesystem::path NativePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// What the system's error code of a failed call says to a user: a full disk
// and a refused access are worded apart from other failures.
ErrorKind KindOfSystemError() {
#ifdef _WIN32
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorKind::DiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return ErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorKind::InUse;
    default:
      return ErrorKind::Io;
  }
#else
  switch (errno) {
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorKind::AccessDenied;
    default:
      return ErrorKind::Io;
  }
#endif
}

[[noreturn]] void ThrowIo(const std::string& message) { throw JetError(ErrorKind::Io, message); }

// For a call that has just failed: the kind its error code says.
[[noreturn]] void ThrowSystemIo(const std::string& message) {
  throw JetError(KindOfSystemError(), message);
}

[[noreturn]] void ThrowCannotOpen(const std::string& path, OpenMode mode) {
  ThrowSystemIo("The engine cannot open the file '" + path + "'. It is missing, locked" +
                (mode == OpenMode::kReadOnly ? " or not readable." : " or read-only."));
}

[[noreturn]] void ThrowNotRegular(const std::string& path, bool folder) {
  ThrowIo(folder ? "The engine cannot open '" + path + "': it is a folder, not a file."
                 : "The engine cannot open '" + path +
                       "': it is not a regular file (a pipe, a socket or a device).");
}

[[noreturn]] void ThrowExists(const std::string& path) {
  ThrowIo("The file '" + path + "' already exists.");
}

class FileBase : public RandomFile {
 protected:
  explicit FileBase(std::string path) : path_(std::move(path)) {}
  [[noreturn]] void Fail(const char* what) const {
    ThrowSystemIo(std::string("The engine ") + what + " the file '" + path_ + "'.");
  }
  std::string path_;
};

#ifdef _WIN32

class DiskFile : public FileBase {
 public:
  DiskFile(std::string path, HANDLE h) : FileBase(std::move(path)), h_(h) {}
  ~DiskFile() override {
    Unlock();
    CloseHandle(h_);
  }

  std::uint64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) Fail("cannot read");
    return static_cast<std::uint64_t>(size.QuadPart);
  }
  void ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
      OVERLAPPED ov = At(offset);
      DWORD done = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      SetLastError(0);  // a read that ends the file early fails with no code of its own
      if (!ReadFile(h_, at, chunk, &done, &ov) || done == 0) Fail("cannot read");
      at += done, offset += done, size -= done;
    }
  }
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
      OVERLAPPED ov = At(offset);
      DWORD done = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!WriteFile(h_, at, chunk, &done, &ov) || done == 0) Fail("cannot write");
      at += done, offset += done, size -= done;
    }
  }
  void Truncate(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(h_, FileEndOfFileInfo, &end, sizeof end))
      Fail("cannot truncate");
  }
  void Flush() override {
    if (!FlushFileBuffers(h_)) Fail("cannot write");
  }
  bool TryLock(LockMode mode) override {
    Unlock();
    OVERLAPPED ov = At(kLockOffset);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(h_, flags, 0, 1, 0, &ov)) {
      locked_ = true;
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    Fail("cannot lock");
  }
  void Unlock() override {
    if (!locked_) return;
    OVERLAPPED ov = At(kLockOffset);
    UnlockFileEx(h_, 0, 1, 0, &ov);
    locked_ = false;
  }
  bool TryLockAsDraft() override {
    OVERLAPPED ov = At(kDraftLockOffset);
    if (LockFileEx(h_, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov))
      return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    Fail("cannot lock");
  }
  bool Replaced() override {
    BY_HANDLE_FILE_INFORMATION held, named;
    const HANDLE other = CreateFileW(NativePath(path_).wstring().c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const bool known =
        GetFileInformationByHandle(h_, &held) && GetFileInformationByHandle(other, &named);
    CloseHandle(other);
    return known && (held.dwVolumeSerialNumber != named.dwVolumeSerialNumber ||
                     held.nFileIndexHigh != named.nFileIndexHigh ||
                     held.nFileIndexLow != named.nFileIndexLow);
  }

 private:
  static OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
  }
  HANDLE h_;
  bool locked_ = false;
};

// How long an open of an existing file waits for a name that is missing
// (about half a second in all).
constexpr int kMissingRetries = 50;
constexpr DWORD kMissingRetryMs = 10;

class Disk : public FileSystem {
 public:
  std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) override {
    const std::wstring wide = NativePath(path).wstring();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      ThrowNotRegular(path, true);
    if (mode == OpenMode::kCreateNew && attributes != INVALID_FILE_ATTRIBUTES) ThrowExists(path);
    const DWORD access = mode == OpenMode::kReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Others may read and write meanwhile (the lock orders them), and a
    // compaction that holds the lock may put its copy in the book's place:
    // every handle on the book must share deletion for that rename.
    const auto open = [&] {
      return CreateFileW(wide.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         mode == OpenMode::kCreateNew ? CREATE_NEW : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE h = open();
    // A held book is replaced in two renames (the old one aside, the copy in
    // its place): for that instant its name is missing. An open then waits
    // a little, as it waits for the lock, instead of calling the book gone.
    for (int tries = 0; h == INVALID_HANDLE_VALUE && mode != OpenMode::kCreateNew &&
                        GetLastError() == ERROR_FILE_NOT_FOUND && tries < kMissingRetries;
         ++tries) {
      Sleep(kMissingRetryMs);
      h = open();
    }
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) ThrowExists(path);
      ThrowCannotOpen(path, mode);
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      ThrowNotRegular(path, false);
    }
    return std::make_unique<DiskFile>(path, h);
  }
  bool Exists(const std::string& path) override {
    return GetFileAttributesW(NativePath(path).wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void Remove(const std::string& path) override {
    if (!DeleteFileW(NativePath(path).wstring().c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
      ThrowSystemIo("The engine cannot delete the file '" + path + "'.");
  }
  void RenameToNew(const std::string& from, const std::string& to) override {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
    if (MoveFileExW(NativePath(from).wstring().c_str(), NativePath(to).wstring().c_str(),
                    MOVEFILE_WRITE_THROUGH))
      return;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ThrowExists(to);
    ThrowSystemIo("The engine cannot rename the file '" + from + "' to '" + to + "'.");
  }
};

#else

class DiskFile : public FileBase {
 public:
  DiskFile(std::string path, int fd) : FileBase(std::move(path)), fd_(fd) {}
  ~DiskFile() override { ::close(fd_); }  // closing drops the lock

  std::uint64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail("cannot read");
    return static_cast<std::uint64_t>(st.st_size);
  }
  void ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
      errno = 0;  // a read that ends the file early fails with no code of its own
      const ssize_t done = ::pread(fd_, at, size, static_cast<off_t>(offset));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) Fail("cannot read");
      at += done, offset += static_cast<std::uint64_t>(done),
          size -= static_cast<std::size_t>(done);
    }
  }
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t done = ::pwrite(fd_, at, size, static_cast<off_t>(offset));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) Fail("cannot write");
      at += done, offset += static_cast<std::uint64_t>(done),
          size -= static_cast<std::size_t>(done);
    }
  }
  void Truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("cannot truncate");
  }
  void Flush() override {
    if (::fsync(fd_) != 0) Fail("cannot write");
  }
  bool TryLock(LockMode mode) override {
    return SetLock(kLockOffset, mode == LockMode::kShared ? F_RDLCK : F_WRLCK);
  }
  void Unlock() override { SetLock(kLockOffset, F_UNLCK); }
  bool TryLockAsDraft() override { return SetLock(kDraftLockOffset, F_WRLCK); }
  bool Replaced() override {
    struct stat held {
    }, named{};
    if (::stat(path_.c_str(), &named) != 0) return errno == ENOENT || errno == ENOTDIR;
    return ::fstat(fd_, &held) == 0 && (held.st_dev != named.st_dev || held.st_ino != named.st_ino);
  }

 private:
  bool SetLock(std::uint64_t offset, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    Fail("cannot lock");
  }
  int fd_;
};

// Durable once the folder's entry for a new name is on the disk too.
void FlushFolderOf(const std::string& path) {
  const std::filesystem::path folder = NativePath(path).parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

class Disk : public FileSystem {
 public:
  std::unique_ptr<RandomFile> Open(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC | O_NONBLOCK;  // a pipe is refused below, not waited on
    flags |= mode == OpenMode::kReadOnly ? O_RDONLY : O_RDWR;
    if (mode == OpenMode::kCreateNew) flags |= O_CREAT | O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      if (errno == EEXIST) ThrowExists(path);
      if (errno == EISDIR) ThrowNotRegular(path, true);
      ThrowCannotOpen(path, mode);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // What the file is cannot be told; a file this call made goes again.
      ::close(fd);
      if (mode == OpenMode::kCreateNew) ::unlink(path.c_str());
      ThrowCannotOpen(path, mode);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      ThrowNotRegular(path, S_ISDIR(st.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<DiskFile>(path, fd);
  }
  bool Exists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      ThrowSystemIo("The engine cannot delete the file '" + path + "'.");
  }
  void RenameToNew(const std::string& from, const std::string& to) override {
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the flag: a second name, then the first one
      // removed, which fails just the same when `to` exists.
      rc = ::link(from.c_str(), to.c_str());
      if (rc == 0) ::unlink(from.c_str());
    }
    if (rc != 0) {
      if (errno == EEXIST) ThrowExists(to);
      ThrowSystemIo("The engine cannot rename the file '" + from + "' to '" + to + "'.");
    }
    FlushFolderOf(to);
  }
};

#endif

}  // namespace

FileSystem& DiskFiles() {
  static Disk disk;
  return disk;
}

void ThrowInUse(const std::string& path) {
  throw JetError(ErrorKind::InUse, "Could not use '" + path + "'; file already in use.");
}

}  // namespace vorenta::jet
