#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/TempFiles.h"

namespace vorenta::platform {

std::string SystemTempPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = (tmp && *tmp) ? tmp : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

// Like GetTempFileNameA: with unique 0, numbers from a clock-derived start are
// tried in turn until a new file can be created; otherwise the name is made
// from `unique` and not created.
std::string CreateTempFileName(const std::string& folder, const std::string& prefix,
                               unsigned unique) {
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  base += prefix.substr(0, 3);
  auto nameFor = [&base](unsigned n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", n);
    return base + hex + ".tmp";
  };
  if (unique != 0) return nameFor(unique & 0xFFFFu);
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  unsigned n = static_cast<unsigned>(ticks ^ getpid()) & 0xFFFFu;
  for (unsigned tries = 0; tries < 0x10000u; ++tries, n = (n + 1) & 0xFFFFu) {
    if (n == 0) continue;
    const std::string path = nameFor(n);
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

bool DeleteFileAt(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) {
  std::error_code ec;
  const auto options = failIfExists ? std::filesystem::copy_options::none
                                    : std::filesystem::copy_options::overwrite_existing;
  return std::filesystem::copy_file(from, to, options, ec) && !ec;
}

namespace {

bool FlushDescriptor(const char* path, int flags) {
  const int fd = ::open(path, flags);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

bool FlushFileAt(const std::string& path) { return FlushDescriptor(path.c_str(), O_WRONLY); }

// The rename is the one step; the folder's flush makes it last.
bool MoveFileReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  FlushDescriptor(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY);
  return true;
}

}  // namespace vorenta::platform
