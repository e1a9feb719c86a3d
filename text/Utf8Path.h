#pragma once
// Paths from UTF-8 text. A u8 path keeps non-ASCII names working on Windows,
// where a narrow path would be read in the ANSI code page.
#include <filesystem>
#include <string>
#include <system_error>

namespace vorenta::text {

inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// What `path` is when it exists but is not a regular file ("a folder", "a
// pipe, a socket or a device"), so that a reader refuses it at once instead
// of waiting on a pipe that nobody writes; empty for a regular file or a
// missing one (the reader's own open reports that).
inline std::string NotRegularFileKind(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
    return {};
  return std::filesystem::is_directory(status) ? "a folder" : "a pipe, a socket or a device";
}

}  // namespace vorenta::text
