#pragma once
// What both GBK encoders hand to the platform's converter.

#include <string>
#include <string_view>

#include "text/Unicode.h"

namespace vorenta::text::detail {

// `utf8` as UTF-16 with each character outside the BMP as one U+FFFD: code
// page 936 holds none of them, so each becomes one '?', never one per
// surrogate, and none is dropped (glibc's iconv silently drops the tag
// characters U+E0000 to U+E007F instead of refusing them).
inline std::u16string Utf16ForGbk(std::string_view utf8) {
  std::u16string wide;
  for (const char16_t c : Utf8ToUtf16(utf8)) {
    if (c >= 0xDC00 && c <= 0xDFFF) continue;  // Utf8ToUtf16 makes whole pairs only
    wide += (c >= 0xD800 && c <= 0xDBFF) ? u'\uFFFD' : c;
  }
  return wide;
}

}  // namespace vorenta::text::detail
