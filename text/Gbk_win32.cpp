// GBK through Windows code page 936, named explicitly so that the result does
// not depend on the machine's ANSI code page.

#include <windows.h>

#include "text/Gbk.h"
#include "text/GbkInput.h"
#include "text/Unicode.h"

namespace vorenta::text {
namespace {

constexpr UINT kGbk = 936;
constexpr UINT kGb18030 = 54936;

// The length of the sequence that starts at `pos`, 0 when there is none:
// GBK's one or two bytes, or GB18030's four (lead 81-FE, then 30-39,
// 81-FE, 30-39).
size_t SequenceLength(UINT codePage, std::string_view s, size_t pos) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  if (byte(0) < 0x80) return 1;
  if (byte(0) == 0x80 || byte(0) == 0xFF) return codePage == kGbk ? 1 : 0;
  if (pos + 1 >= s.size()) return 0;
  if (codePage == kGb18030 && byte(1) >= 0x30 && byte(1) <= 0x39) return pos + 3 < s.size() ? 4 : 0;
  return 2;
}

// A four-byte GB18030 sequence without the code page (Wine has none): those
// of the planes above the BMP are a plain count from U+10000; those of the
// BMP follow a table that only the code page holds, and become U+FFFD.
size_t DecodeFourBytesWithoutCodePage(std::string_view s, size_t pos, std::u16string& out) {
  const auto byte = [&](size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(s[pos + k]));
  };
  if (byte(2) < 0x81 || byte(2) > 0xFE || byte(3) < 0x30 || byte(3) > 0x39) return 0;
  const unsigned linear =
      (((byte(0) - 0x90) * 10 + (byte(1) - 0x30)) * 126 + (byte(2) - 0x81)) * 10 + (byte(3) - 0x30);
  if (byte(0) < 0x90 || 0x10000 + linear > 0x10FFFF) {
    out += u'\uFFFD';
    return 4;
  }
  const char32_t c = 0x10000 + linear;
  out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
  out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  return 4;
}

// Decodes one character; returns the bytes it used, 0 when invalid.
size_t DecodeOne(UINT codePage, std::string_view s, size_t pos, std::u16string& out) {
  const size_t len = SequenceLength(codePage, s, pos);
  if (len == 0) return 0;
  if (codePage == kGb18030 && !IsValidCodePage(kGb18030)) {
    if (len == 4) return DecodeFourBytesWithoutCodePage(s, pos, out);
    // The two-byte area is GBK's, but for the euro sign (GBK's 80), and for
    // a few private-use places of GBK that GB18030 gives characters.
    if (s.substr(pos, 2) == "\xA2\xE3") {
      out += u'\u20AC';
      return 2;
    }
    codePage = kGbk;
  }
  wchar_t wide[2];
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, s.data() + pos,
                                    static_cast<int>(len), wide, 2);
  if (n <= 0) return 0;
  out.append(reinterpret_cast<const char16_t*>(wide), static_cast<size_t>(n));
  return len;
}

std::string Decode(UINT codePage, std::string_view s) {
  std::u16string wide;
  wide.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    const size_t used = DecodeOne(codePage, s, pos, wide);
    if (used == 0) {
      wide += u'\uFFFD';
      ++pos;
    } else {
      pos += used;
    }
  }
  return Utf16ToUtf8(wide);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return Decode(kGbk, gbk); }

std::string Gb18030ToUtf8(std::string_view gb18030) { return Decode(kGb18030, gb18030); }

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
