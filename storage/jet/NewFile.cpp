#include "storage/jet/NewFile.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "storage/jet/Journal.h"

namespace vorenta::jet {
namespace {

// A name beside the file, of this writing alone: two at once never write
// into one draft.
std::string DraftPath(const std::string& path) {
  std::random_device random;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-creating-%08x%08x", random(), static_cast<unsigned>(now));
  return path + suffix;
}

void RemoveDraft(const std::string& draft) {
  try {  // on the disk itself: the file system that failed may fail again
    DiskFiles().Remove(JournalPath(draft));
    DiskFiles().Remove(draft);
  } catch (...) {
  }
}

}  // namespace

void WriteAsNewFile(const std::string& path, FileSystem& fs,
                    const std::function<void(const std::string& draft)>& write) {
  const std::string draft = DraftPath(path);
  try {
    write(draft);
    fs.RenameToNew(draft, path);
  } catch (...) {
    RemoveDraft(draft);
    throw;
  }
}

}  // namespace vorenta::jet
