#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "text/RegularFile.h"

namespace vorenta::text {
namespace {

constexpr const char* kFolder = "a folder";
constexpr const char* kOther = "a pipe, a socket or a device";

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { CloseHandle(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

 private:
  HANDLE h_;
};

}  // namespace

RegularFileRead ReadRegularFile(const std::filesystem::path& path) {
  using Outcome = RegularFileRead::Outcome;
  RegularFileRead result;
  // Backup semantics let a folder open too, so that the handle, not a look
  // at the name beforehand, says it is one. CreateFileW does not wait on a
  // pipe: a busy one fails at once.
  const HANDLE h = CreateFileW(
      path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return result;
  const Handle file(h);
  if (GetFileType(h) != FILE_TYPE_DISK) return {Outcome::kNotRegular, {}, kOther};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return {Outcome::kReadFailed, {}, {}};
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {Outcome::kNotRegular, {}, kFolder};
  char buffer[65536];
  while (true) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) return {Outcome::kReadFailed, {}, {}};
    if (n == 0) break;
    result.bytes.append(buffer, n);
  }
  result.outcome = Outcome::kRead;
  return result;
}

}  // namespace vorenta::text
