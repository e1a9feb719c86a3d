#include "toolkit/Seams.h"

#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

int SystemMessageBox(HWND owner, const std::string& text, const std::string& caption,
                     unsigned flags) {
  return MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), flags);
}

void SystemMessageBeep(unsigned type) { MessageBeep(type); }

SYSTEMTIME SystemLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

SeamTable SystemSeams() {
  return {SystemMessageBox, SystemMessageBeep, SystemLocalTime, ExecutableFolder};
}

}  // namespace

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

SeamTable& Seams() {
  static SeamTable table = SystemSeams();
  return table;
}

void ResetSeams() { Seams() = SystemSeams(); }

}  // namespace vorenta::toolkit
