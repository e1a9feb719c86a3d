#include "platform/AnsiText.h"

#include <windows.h>

namespace vorenta::platform {
namespace {

std::wstring ToWide(std::string_view s, UINT codePage) {
  if (s.empty()) return {};
  const int size = static_cast<int>(s.size());
  const int wide = MultiByteToWideChar(codePage, 0, s.data(), size, nullptr, 0);
  std::wstring w(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, 0, s.data(), size, w.data(), wide);
  return w;
}

std::string FromWide(const std::wstring& w, UINT codePage) {
  if (w.empty()) return {};
  const int size = static_cast<int>(w.size());
  const int narrow = WideCharToMultiByte(codePage, 0, w.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(codePage, 0, w.data(), size, out.data(), narrow, nullptr, nullptr);
  return out;
}

}  // namespace

std::string ToAnsi(std::string_view utf8) { return FromWide(ToWide(utf8, CP_UTF8), CP_ACP); }
std::string FromAnsi(std::string_view ansi) { return FromWide(ToWide(ansi, CP_ACP), CP_UTF8); }
std::wstring AnsiToWide(std::string_view ansi) { return ToWide(ansi, CP_ACP); }

}  // namespace vorenta::platform
