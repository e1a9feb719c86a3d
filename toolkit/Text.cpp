#include "toolkit/Text.h"

#include "text/Unicode.h"

namespace vorenta::toolkit {

// wchar_t is UTF-16 on Windows, so the two string types share their layout.
std::wstring Wide(std::string_view utf8) {
  const std::u16string u16 = text::Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string Narrow(std::wstring_view wide) {
  return text::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string WindowText(HWND hwnd) {
  std::wstring buffer(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int length = GetWindowTextW(hwnd, buffer.data(), static_cast<int>(buffer.size()));
  buffer.resize(static_cast<size_t>(length > 0 ? length : 0));
  return Narrow(buffer);
}

}  // namespace vorenta::toolkit
