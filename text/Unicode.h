#pragma once
// UTF-8 <-> UTF-16. Inside the program every text is UTF-8; UTF-16 is what
// Win32's W functions and Jet pages speak.

#include <optional>
#include <string>
#include <string_view>

namespace vorenta::text {

// Malformed UTF-8 (bad lead byte, truncated or overlong sequence, surrogate
// code point) becomes U+FFFD, one per offending byte, and decoding goes on.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Where the first malformed sequence of `utf8` starts (the rules of
// Utf8ToUtf16), or nullopt when the whole text is well-formed.
std::optional<size_t> FirstMalformedUtf8(std::string_view utf8);

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace vorenta::text
