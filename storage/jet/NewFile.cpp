#include "storage/jet/NewFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"

namespace vorenta::jet {
namespace {

constexpr std::string_view kDraftMark = "-creating-";
constexpr std::size_t kDraftTagSize = 16;  // hexadecimal digits after the mark

// A name beside the file, of this writing alone: two at once never write
// into one draft.
std::string DraftPath(const std::string& path) {
  std::random_device random;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char tag[kDraftTagSize + 1];
  std::snprintf(tag, sizeof tag, "%08x%08x", random(), static_cast<unsigned>(now));
  return path + std::string(kDraftMark) + tag;
}

// Whether `name` is a draft's (not its journal's): `prefix`, anything, the
// mark and the tag at its end.
bool IsDraftName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  const std::size_t mark = name.rfind(kDraftMark);
  if (mark == std::string_view::npos || mark < prefix.size()) return false;
  const std::string_view tag = name.substr(mark + kDraftMark.size());
  return tag.size() == kDraftTagSize &&
         tag.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::filesystem::path NativePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void RemoveDraft(const std::string& draft) {
  try {  // on the disk itself: the file system that failed may fail again
    DiskFiles().Remove(JournalPath(draft));
    DiskFiles().Remove(draft);
  } catch (...) {
  }
}

// A draft whose lock can be had is held by no open file: its writer died.
bool Abandoned(const std::string& draft) {
  try {
    return DiskFiles().Open(draft, OpenMode::kReadWrite)->TryLockAsDraft();
  } catch (const JetError&) {
    return false;  // what cannot be opened is left alone
  }
}

}  // namespace

void RemoveAbandonedDrafts(const std::string& prefix) {
  const std::filesystem::path native = NativePath(prefix);
  const std::string name = Utf8(native.filename());
  std::filesystem::path folder = native.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  std::vector<std::string> drafts;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    if (IsDraftName(Utf8(it->path().filename()), name)) drafts.push_back(Utf8(it->path()));
  for (const std::string& draft : drafts)
    if (Abandoned(draft)) RemoveDraft(draft);
}

void WriteAsNewFile(const std::string& path, FileSystem& fs,
                    const std::function<void(const std::string& draft)>& write) {
  RemoveAbandonedDrafts(path);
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
