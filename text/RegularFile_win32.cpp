#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <stdexcept>
#include <string>

#include "text/RegularFile.h"
#include "text/Unicode.h"

namespace vorenta::text {
namespace {

constexpr const char* kFolder = "a folder";
constexpr const char* kOther = "a pipe, a socket or a device";

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes it now: a close can report the failure of a write before it.
  bool Close() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

// The system's text for `error`, in UTF-8 (std::system_category gives it in
// the ANSI code page), without the line break that ends it.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (size == 0) return "error " + std::to_string(error);
  std::u16string message(reinterpret_cast<const char16_t*>(text), size);
  LocalFree(text);
  message.erase(message.find_last_not_of(u" \r\n") + 1);
  return Utf16ToUtf8(message);
}

// A file open for reading, read in pieces.
class HandleSource : public ByteSource {
 public:
  explicit HandleSource(HANDLE h) : file_(h) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(file_.Get(), buffer, wanted, &n, nullptr))
      throw std::runtime_error(SystemMessage(GetLastError()));
    return n;
  }

 private:
  Handle file_;
};

RegularFileWrite WriteFailed(DWORD error) {
  return {RegularFileWrite::Outcome::kWriteFailed, {}, SystemMessage(error)};
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), chunk, &n, nullptr)) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

// The system's device names: "\\.\..." (pipes among them) and the old DOS
// names, which name a device in every folder and with any extension.
enum class DeviceName { kNotADevice, kNullDevice, kOtherDevice };

DeviceName DeviceNameOf(const std::filesystem::path& path) {
  const std::wstring whole = path.wstring();
  std::wstring stem = path.filename().wstring();
  stem = stem.substr(0, stem.find(L'.'));
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  // Trailing blanks are dropped by the system ("NUL  .txt" is the device).
  stem.erase(stem.find_last_not_of(L' ') + 1);
  if (stem == L"NUL") return DeviceName::kNullDevice;
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices)
    if (stem == device) return DeviceName::kOtherDevice;
  if (stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
      stem[3] >= L'1' && stem[3] <= L'9')
    return DeviceName::kOtherDevice;
  if (whole.starts_with(L"\\\\.\\") || whole.starts_with(L"//./")) return DeviceName::kOtherDevice;
  return DeviceName::kNotADevice;
}

// Thrown by a content's put when a write fails, to end the producer; caught
// where the file is written.
struct WriteStopped {
  DWORD error;
};

// Writes the content to `h`; 0 or the error of the write that failed.
DWORD Put(HANDLE h, const FileContent& produce) {
  try {
    produce([h](std::string_view piece) {
      if (!WriteAll(h, piece)) throw WriteStopped{GetLastError()};
    });
  } catch (const WriteStopped& stopped) {
    return stopped.error;
  }
  return 0;
}

RegularFileWrite WriteToNullDevice(const std::filesystem::path& path, const FileContent& produce) {
  Handle device(CreateFileW(path.wstring().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
  if (!device.Valid()) return WriteFailed(GetLastError());
  if (const DWORD error = Put(device.Get(), produce)) return WriteFailed(error);
  if (!device.Close()) return WriteFailed(GetLastError());
  return {RegularFileWrite::Outcome::kWritten, {}, {}};
}

// Writes the content to a new file at `temporary` and flushes it to the
// disk; 0 or the error.
DWORD WriteDurably(const std::wstring& temporary, const FileContent& produce) {
  Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return GetLastError();
  if (const DWORD error = Put(file.Get(), produce)) return error;
  if (!FlushFileBuffers(file.Get()) || !file.Close()) return GetLastError();
  return 0;
}

// Another program that reads the file (a virus scanner, an editor, a backup)
// may hold it open for a moment, and Windows refuses to replace a file held
// so: the rename is tried again for about a second.
DWORD RenameOver(const std::wstring& from, const std::wstring& to) {
  constexpr int kTries = 40;
  constexpr DWORD kPauseMs = 25;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD error = GetLastError();
    if (attempt == kTries) return error;
    Sleep(kPauseMs);
  }
}

}  // namespace

RegularFileOpen OpenRegularFile(const std::filesystem::path& path) {
  using Outcome = RegularFileOutcome;
  // Backup semantics let a folder open too, so that the handle, not a look
  // at the name beforehand, says it is one. CreateFileW does not wait on a
  // pipe: a busy one fails at once.
  const HANDLE h = CreateFileW(
      path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  auto file = std::make_unique<HandleSource>(h);
  if (GetFileType(h) != FILE_TYPE_DISK) return {Outcome::kNotRegular, nullptr, kOther};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return {Outcome::kReadFailed, nullptr, {}};
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return {Outcome::kNotRegular, nullptr, kFolder};
  return {Outcome::kRead, std::move(file), {}};
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  return temporary;
}

RegularFileWrite WriteRegularFile(const std::filesystem::path& path, std::string_view bytes) {
  return WriteRegularFile(path, [bytes](const auto& put) { put(bytes); });
}

RegularFileWrite WriteRegularFile(const std::filesystem::path& path, const FileContent& produce) {
  using Outcome = RegularFileWrite::Outcome;
  // Told apart by name, never opened: opening a pipe would connect to it.
  switch (DeviceNameOf(path)) {
    case DeviceName::kNullDevice:
      return WriteToNullDevice(path, produce);
    case DeviceName::kOtherDevice:
      return {Outcome::kNotRegular, kOther, {}};
    case DeviceName::kNotADevice:
      break;
  }
  const std::wstring target = path.wstring();
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return {Outcome::kNotRegular, kFolder, {}};
  const std::wstring temporary = TemporaryBeside(path).wstring();
  DWORD error = 0;
  try {
    error = WriteDurably(temporary, produce);
  } catch (...) {
    DeleteFileW(temporary.c_str());
    throw;
  }
  if (!error) error = RenameOver(temporary, target);
  if (!error) return {Outcome::kWritten, {}, {}};
  DeleteFileW(temporary.c_str());
  return WriteFailed(error);
}

}  // namespace vorenta::text
