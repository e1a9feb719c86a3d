// libFuzzer target: the text conversions on any bytes, read as UTF-8, as
// UTF-16 code units and as GBK. Nothing fails on content; what changes in a
// conversion changes only into U+FFFD (or '?' where GBK cannot hold a
// character); converting back gives the same text whenever nothing was
// replaced; and the check for malformed UTF-8 agrees with the conversion.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "text/Gbk.h"
#include "text/Unicode.h"

namespace {

using namespace vorenta;

constexpr char16_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// `units` with each surrogate that is not half of a pair as U+FFFD.
std::u16string WithLoneSurrogatesReplaced(std::u16string units) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) {
      ++i;
    } else if (IsHigh(units[i]) || IsLow(units[i])) {
      units[i] = kReplacement;
    }
  }
  return units;
}

size_t Count(std::string_view s, std::string_view what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

void CheckUtf8(std::string_view bytes) {
  const std::u16string wide = text::Utf8ToUtf16(bytes);
  fuzz::Require(WithLoneSurrogatesReplaced(wide) == wide, "UTF-8 decodes to whole pairs");
  const std::string narrow = text::Utf16ToUtf8(wide);
  fuzz::Require(text::Utf8ToUtf16(narrow) == wide, "the UTF-8 written reads back");
  if (Count(narrow, kReplacementUtf8) == Count(bytes, kReplacementUtf8))
    fuzz::Require(narrow == bytes, "UTF-8 changes only by replacement");
  const std::optional<size_t> bad = text::FirstMalformedUtf8(bytes);
  fuzz::Require(bad.has_value() == (narrow != bytes),
                "malformed exactly when the text does not come back as it was");
  if (bad)
    fuzz::Require(!text::FirstMalformedUtf8(bytes.substr(0, *bad)),
                  "well-formed up to the first malformed byte");
}

void CheckUtf16(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  fuzz::Require(text::Utf8ToUtf16(text::Utf16ToUtf8(units)) == WithLoneSurrogatesReplaced(units),
                "UTF-16 round trip, a lone surrogate as U+FFFD");
}

void CheckGbk(std::string_view bytes) {
  const std::string utf8 = text::GbkToUtf8(bytes);
  fuzz::Require(text::Utf16ToUtf8(text::Utf8ToUtf16(utf8)) == utf8, "GBK decodes to UTF-8");
  const std::string back = text::Utf8ToGbk(utf8);
  if (Count(utf8, kReplacementUtf8) == 0)
    fuzz::Require(back == bytes, "valid GBK reads back as its own bytes");

  // Encoding: a character either comes back or becomes '?'.
  const std::u16string wide = text::Utf8ToUtf16(bytes);
  const std::u16string again = text::Utf8ToUtf16(text::GbkToUtf8(text::Utf8ToGbk(bytes)));
  size_t w = 0, a = 0;
  for (; w < wide.size() && a < again.size(); ++w, ++a) {
    if (IsHigh(wide[w])) {
      fuzz::Require(again[a] == u'?', "a character outside the BMP becomes '?'");
      ++w;
    } else {
      fuzz::Require(again[a] == wide[w] || again[a] == u'?', "GBK keeps a character or says '?'");
    }
  }
  fuzz::Require(w == wide.size() && a == again.size(), "GBK keeps one character for one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckUtf8(bytes);
  CheckUtf16(bytes);
  CheckGbk(bytes);
  return 0;
}
