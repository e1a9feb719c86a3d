#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/RegularFile.h"

namespace vorenta::text {
namespace {

constexpr const char* kFolder = "a folder";
constexpr const char* kOther = "a pipe, a socket or a device";

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

 private:
  int fd_;
};

}  // namespace

RegularFileRead ReadRegularFile(const std::filesystem::path& path) {
  using Outcome = RegularFileRead::Outcome;
  RegularFileRead result;
  // O_NONBLOCK: opening a pipe for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == EISDIR) result = {Outcome::kNotRegular, {}, kFolder};
    return result;
  }
  const Descriptor file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return {Outcome::kReadFailed, {}, {}};
  if (!S_ISREG(st.st_mode))
    return {Outcome::kNotRegular, {}, S_ISDIR(st.st_mode) ? kFolder : kOther};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return {Outcome::kReadFailed, {}, {}};
    }
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  result.outcome = Outcome::kRead;
  return result;
}

}  // namespace vorenta::text
