#include "records/CategoryFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "text/Gbk.h"
#include "text/RegularFile.h"
#include "text/Utf8Path.h"

#ifdef _WIN32
#include <io.h>  // _commit
#else
#include <unistd.h>  // fsync
#endif

namespace vorenta::records {
namespace {

using text::PathOf;

// Writes `bytes` to a new file at `file` and flushes it to the disk; on any
// failure removes what it wrote and throws, naming `shownPath`.
void WriteDurably(const std::filesystem::path& file, const std::string& bytes,
                  const std::string& shownPath) {
#ifdef _WIN32
  std::FILE* f = _wfopen(file.c_str(), L"wb");
#else
  std::FILE* f = std::fopen(file.c_str(), "wb");
#endif
  if (!f) throw std::runtime_error("无法创建文件 \"" + shownPath + "\".");
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fflush(f) == 0 && written;
#ifdef _WIN32
  written = _commit(_fileno(f)) == 0 && written;
#else
  written = fsync(fileno(f)) == 0 && written;
#endif
  written = std::fclose(f) == 0 && written;
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    throw std::runtime_error("无法写入文件 \"" + shownPath + "\".");
  }
}

}  // namespace

const std::vector<std::string>& DefaultCategories() {
  static const std::vector<std::string> kDefaults = {"网站帐号", "论坛帐号", "邮箱帐号",
                                                     "QQ帐号",   "银行帐号", "游戏帐号"};
  return kDefaults;
}

std::vector<std::string> ParseCategoryText(std::string_view gbk) {
  gbk = gbk.substr(0, gbk.find('\0'));
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos < gbk.size()) {
    const size_t end = gbk.find_first_of("\r\n", pos);
    items.push_back(text::GbkToUtf8(gbk.substr(pos, end - pos)));
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (gbk[end] == '\r' && pos < gbk.size() && gbk[pos] == '\n') ++pos;
  }
  return items;
}

std::string FormatCategoryText(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    out += text::Utf8ToGbk(item);
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> LoadCategoryFile(const std::string& path) {
  // A folder or a pipe under the name is refused at once, never waited on.
  const text::RegularFileRead file = text::ReadRegularFile(PathOf(path));
  using Outcome = text::RegularFileRead::Outcome;
  if (file.outcome == Outcome::kReadFailed)
    throw std::runtime_error("无法读取文件 \"" + path + "\".");
  if (file.outcome != Outcome::kRead) throw std::runtime_error("无法打开文件 \"" + path + "\".");
  return ParseCategoryText(file.bytes);
}

namespace {

// Another program that reads the list (a virus scanner, an editor, a backup)
// may hold it open for a moment, and Windows refuses to replace a file held
// so: the rename is tried again for about a second before the save fails.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  constexpr int kTries = 40;
  constexpr auto kPause = std::chrono::milliseconds(25);
  std::error_code error;
  for (int attempt = 1;; ++attempt) {
    std::filesystem::rename(from, to, error);
    if (!error || attempt == kTries) return !error;
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace

void SaveCategoryFile(const std::string& path, const std::vector<std::string>& items) {
  // Written beside the file and renamed over it once it is on the disk, so
  // that a crash or a full disk leaves the old list whole.
  const std::string bytes = FormatCategoryText(items);
  const std::filesystem::path target = PathOf(path);
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  WriteDurably(temporary, bytes, path);
  if (!RenameOver(temporary, target)) {
    std::error_code error;
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("无法写入文件 \"" + path + "\".");
  }
}

}  // namespace vorenta::records
