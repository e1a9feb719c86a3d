#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "text/RegularFile.h"

namespace vorenta::text {
namespace {

constexpr const char* kFolder = "a folder";
constexpr const char* kOther = "a pipe, a socket or a device";

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Closes it now: a close can report the failure of a write before it.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A file open for reading, read in pieces.
class DescriptorSource : public ByteSource {
 public:
  explicit DescriptorSource(int fd) : file_(fd), fd_(fd) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    while (true) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw std::runtime_error(std::strerror(errno));
    }
  }

 private:
  Descriptor file_;
  int fd_;
};

RegularFileWrite WriteFailed(int error) {
  return {RegularFileWrite::Outcome::kWriteFailed, {}, std::strerror(error)};
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool IsNullDevice(const struct stat& st) {
  struct stat null;
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
}

// Thrown by a content's put when a write fails, to end the producer; caught
// where the file is written.
struct WriteStopped {
  int error;
};

// Writes the content to `fd`; 0 or the error of the write that failed.
int Put(int fd, const FileContent& produce) {
  try {
    produce([fd](std::string_view piece) {
      if (!WriteAll(fd, piece)) throw WriteStopped{errno};
    });
  } catch (const WriteStopped& stopped) {
    return stopped.error;
  }
  return 0;
}

RegularFileWrite WriteToNullDevice(const std::filesystem::path& path, const FileContent& produce) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return WriteFailed(errno);
  Descriptor device(fd);
  if (const int error = Put(fd, produce)) return WriteFailed(error);
  if (!device.Close()) return WriteFailed(errno);
  return {RegularFileWrite::Outcome::kWritten, {}, {}};
}

// Writes the content to a new file at `temporary` and flushes it to the
// disk; 0 or the error. The file gets the mode of the one it replaces
// exactly, or, when there is none, what the umask leaves of 0666 (a user's
// 077 keeps a new export of the contacts private).
int WriteDurably(const std::filesystem::path& temporary, const FileContent& produce,
                 std::optional<mode_t> replacedMode) {
  // O_NOFOLLOW: a link planted under the name must not carry the bytes elsewhere.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        replacedMode.value_or(0666));
  if (fd < 0) return errno;
  Descriptor file(fd);
  if (replacedMode && ::fchmod(fd, *replacedMode) != 0) return errno;
  if (const int error = Put(fd, produce)) return error;
  if (::fsync(fd) != 0 || !file.Close()) return errno;
  return 0;
}

void FlushFolderOf(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename has happened; this only makes it last
  ::close(fd);
}

}  // namespace

RegularFileOpen OpenRegularFile(const std::filesystem::path& path) {
  using Outcome = RegularFileOutcome;
  // O_NONBLOCK: opening a pipe for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return {errno == EISDIR ? Outcome::kNotRegular : Outcome::kCannotOpen, nullptr,
            errno == EISDIR ? kFolder : ""};
  auto file = std::make_unique<DescriptorSource>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return {Outcome::kReadFailed, nullptr, {}};
  if (!S_ISREG(st.st_mode))
    return {Outcome::kNotRegular, nullptr, S_ISDIR(st.st_mode) ? kFolder : kOther};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {Outcome::kRead, std::move(file), {}};
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += "." + std::to_string(::getpid()) + ".tmp";
  return temporary;
}

RegularFileWrite WriteRegularFile(const std::filesystem::path& path, std::string_view bytes) {
  return WriteRegularFile(path, [bytes](const auto& put) { put(bytes); });
}

RegularFileWrite WriteRegularFile(const std::filesystem::path& path, const FileContent& produce) {
  using Outcome = RegularFileWrite::Outcome;
  std::filesystem::path target = path;
  std::optional<mode_t> replacedMode;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {Outcome::kNotRegular, kFolder, {}};
    if (IsNullDevice(st)) return WriteToNullDevice(path, produce);
    if (!S_ISREG(st.st_mode)) return {Outcome::kNotRegular, kOther, {}};
    replacedMode = st.st_mode & 07777;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (!error) target = resolved;
  }
  const std::filesystem::path temporary = TemporaryBeside(target);
  int error = 0;
  try {
    error = WriteDurably(temporary, produce, replacedMode);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (error) {
    ::unlink(temporary.c_str());
    return WriteFailed(error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return WriteFailed(error);
  }
  FlushFolderOf(target);
  return {Outcome::kWritten, {}, {}};
}

}  // namespace vorenta::text
