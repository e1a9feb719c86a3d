// GBK through Windows code page 936, named explicitly so that the result does
// not depend on the machine's ANSI code page.

#include <windows.h>

#include "text/Gbk.h"
#include "text/GbkInput.h"
#include "text/Unicode.h"

namespace vorenta::text {
namespace {

constexpr UINT kGbk = 936;

// Decodes one character; returns the bytes it used, 0 when invalid.
size_t DecodeOne(std::string_view gbk, size_t pos, std::u16string& out) {
  const int len = IsDBCSLeadByteEx(kGbk, static_cast<BYTE>(gbk[pos])) ? 2 : 1;
  if (pos + static_cast<size_t>(len) > gbk.size()) return 0;
  wchar_t wide[2];
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data() + pos, len, wide, 2);
  if (n <= 0) return 0;
  out.append(reinterpret_cast<const char16_t*>(wide), static_cast<size_t>(n));
  return static_cast<size_t>(len);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  std::u16string wide;
  wide.reserve(gbk.size());
  for (size_t pos = 0; pos < gbk.size();) {
    const size_t used = DecodeOne(gbk, pos, wide);
    if (used == 0) {
      wide += u'\uFFFD';
      ++pos;
    } else {
      pos += used;
    }
  }
  return Utf16ToUtf8(wide);
}

std::string Utf8ToGbk(std::string_view utf8) {
  const std::u16string wide = detail::Utf16ForGbk(utf8);
  if (wide.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(wide.data());
  const int srcLen = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(kGbk, 0, src, srcLen, nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kGbk, 0, src, srcLen, out.data(), n, "?", nullptr);
  return out;
}

}  // namespace vorenta::text
