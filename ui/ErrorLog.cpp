#include "ui/ErrorLog.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "text/Utf8Path.h"

namespace vorenta::ui {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// At most `limit` bytes of `text`, not ending inside a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The newer half of the log, from the first whole line in it on.
std::string NewerHalf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff keep = static_cast<std::streamoff>(kErrorLogLimit / 2);
  in.seekg(size > keep ? size - keep : 0);
  std::string tail{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t lineStart = tail.find('\n');
  return lineStart == std::string::npos ? std::string() : tail.substr(lineStart + 1);
}

// Writes the whole file anew through a draft beside it, so that a failure
// part-way leaves the old log rather than half of one.
bool Rewrite(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path draft = path;
  draft += L".new";
  bool written;
  {
    std::ofstream out(draft, std::ios::binary | std::ios::trunc);
    written = out << content && out.flush();
  }
  if (written && MoveFileExW(draft.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  std::error_code ignored;
  std::filesystem::remove(draft, ignored);
  return false;
}

}  // namespace

std::string ErrorLogLine(const SYSTEMTIME& time, std::string_view details) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", time.wYear, time.wMonth,
                time.wDay, time.wHour, time.wMinute, time.wSecond);
  std::string line = stamp;
  for (const char c : CutAtCharacter(details, kErrorLogLineLimit))
    line += (c == '\r' || c == '\n') ? ' ' : c;
  return line + "\r\n";
}

bool AppendErrorLog(const std::string& folder, const SYSTEMTIME& time,
                    std::string_view details) noexcept {
  try {
    const std::filesystem::path path = text::PathOf(folder + kErrorLogName);
    const std::string line = ErrorLogLine(time, details);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) return Rewrite(path, kByteOrderMark + line);
    if (size + line.size() > kErrorLogLimit)
      return Rewrite(path, kByteOrderMark + NewerHalf(path) + line);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    return out << line && out.flush();
  } catch (...) {
    return false;  // out of memory, say: the error box still shows
  }
}

}  // namespace vorenta::ui
