#include <windows.h>

#include "platform/AnsiText.h"
#include "platform/TempFiles.h"

namespace vorenta::platform {

std::string SystemTempPath() {
  char buffer[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, buffer) == 0) return {};
  return FromAnsi(std::string_view(buffer));
}

std::string CreateTempFileName(const std::string& folder, const std::string& prefix,
                               unsigned unique) {
  char buffer[MAX_PATH] = {};
  if (GetTempFileNameA(ToAnsi(folder).c_str(), ToAnsi(prefix).c_str(), unique, buffer) == 0)
    return {};
  return FromAnsi(std::string_view(buffer));
}

bool DeleteFileAt(const std::string& path) { return DeleteFileA(ToAnsi(path).c_str()) != 0; }

bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) {
  return CopyFileA(ToAnsi(from).c_str(), ToAnsi(to).c_str(), failIfExists ? TRUE : FALSE) != 0;
}

bool FlushFileAt(const std::string& path) {
  HANDLE file = CreateFileA(ToAnsi(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file) != 0;
  CloseHandle(file);
  return flushed;
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  const std::string source = ToAnsi(from), target = ToAnsi(to);
  if (MoveFileExA(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // A file held open, even by handles that share deletion, cannot be
  // replaced by a move; ReplaceFileA moves it aside under a backup name
  // (which it needs: without one Wine refuses) and puts `from` in its place.
  // The backup goes at once, or when the last handle on it closes.
  const std::string backup = target + "-replaced";
  if (!ReplaceFileA(target.c_str(), source.c_str(), backup.c_str(), REPLACEFILE_WRITE_THROUGH,
                    nullptr, nullptr))
    return false;
  DeleteFileA(backup.c_str());
  return true;
}

}  // namespace vorenta::platform
