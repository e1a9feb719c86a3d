#include <windows.h>

#include "platform/TempFiles.h"

namespace vorenta::platform {
namespace {

// The A functions speak the ANSI code page; the program speaks UTF-8.
std::string Convert(const std::string& s, UINT from, UINT to) {
  if (s.empty()) return {};
  const int wide = MultiByteToWideChar(from, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(from, 0, s.data(), static_cast<int>(s.size()), w.data(), wide);
  const int narrow = WideCharToMultiByte(to, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(to, 0, w.data(), wide, out.data(), narrow, nullptr, nullptr);
  return out;
}

std::string ToAnsi(const std::string& utf8) { return Convert(utf8, CP_UTF8, CP_ACP); }
std::string FromAnsi(const char* ansi) { return Convert(ansi, CP_ACP, CP_UTF8); }

}  // namespace

std::string SystemTempPath() {
  char buffer[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, buffer) == 0) return {};
  return FromAnsi(buffer);
}

std::string CreateTempFileName(const std::string& folder, const std::string& prefix,
                               unsigned unique) {
  char buffer[MAX_PATH] = {};
  if (GetTempFileNameA(ToAnsi(folder).c_str(), ToAnsi(prefix).c_str(), unique, buffer) == 0)
    return {};
  return FromAnsi(buffer);
}

bool DeleteFileAt(const std::string& path) { return DeleteFileA(ToAnsi(path).c_str()) != 0; }

bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) {
  return CopyFileA(ToAnsi(from).c_str(), ToAnsi(to).c_str(), failIfExists ? TRUE : FALSE) != 0;
}

}  // namespace vorenta::platform
