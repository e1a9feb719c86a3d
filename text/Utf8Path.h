#pragma once
// Paths from UTF-8 text. A u8 path keeps non-ASCII names working on Windows,
// where a narrow path would be read in the ANSI code page.
#include <filesystem>
#include <string>

namespace vorenta::text {

inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace vorenta::text
