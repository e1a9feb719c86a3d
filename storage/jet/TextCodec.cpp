#include "storage/jet/TextCodec.h"

#include <algorithm>

#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {

namespace {

bool IsCompressed(ByteSpan bytes) {
  return bytes.size() > 2 && bytes[0] == format::kCompressedTextMark[0] &&
         bytes[1] == format::kCompressedTextMark[1];
}

// Calls `unit` with each UTF-16 code unit stored in `bytes`, in order.
template <typename UnitFn>
void ForEachStoredUnit(ByteSpan bytes, UnitFn unit) {
  if (!IsCompressed(bytes)) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      unit(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return;
  }
  bool oneByte = true;
  std::size_t i = 2;
  while (i < bytes.size()) {
    if (bytes[i] == 0) {
      oneByte = !oneByte;
      ++i;
    } else if (oneByte) {
      unit(static_cast<char16_t>(bytes[i]));
      ++i;
    } else if (i + 1 < bytes.size()) {
      unit(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
      i += 2;
    } else {
      break;
    }
  }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Code units to code points: a surrogate pair is one, a lone surrogate is
// U+FFFD. `Sink` takes code points (Put) and may count or write them.
template <typename Sink>
class CodePoints {
 public:
  explicit CodePoints(Sink& sink) : sink_(sink) {}
  void operator()(char16_t u) {
    if (pending_ != 0) {
      const char16_t high = pending_;
      pending_ = 0;
      if (IsLowSurrogate(u)) {
        sink_.Put(0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00));
        return;
      }
      sink_.Put(kReplacement);
    }
    if (IsHighSurrogate(u))
      pending_ = u;
    else
      sink_.Put(IsLowSurrogate(u) ? kReplacement : char32_t{u});
  }
  void End() {
    if (pending_ != 0) sink_.Put(kReplacement);
  }

 private:
  static constexpr char32_t kReplacement = 0xFFFD;
  Sink& sink_;
  char16_t pending_ = 0;
};

struct Utf8Length {
  std::size_t bytes = 0;
  void Put(char32_t c) { bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
};

struct Utf8Writer {
  char* p;
  void Put(char32_t c) {
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
};

template <typename Sink>
void DecodeCodePoints(ByteSpan bytes, Sink& sink) {
  CodePoints<Sink> points(sink);
  ForEachStoredUnit(bytes, [&](char16_t u) { points(u); });
  points.End();
}

}  // namespace

std::u16string DecodeJetText16(ByteSpan bytes) {
  std::u16string out;
  out.reserve(IsCompressed(bytes) ? bytes.size() : bytes.size() / 2);
  ForEachStoredUnit(bytes, [&](char16_t u) { out += u; });
  return out;
}

std::string DecodeJetText(ByteSpan bytes) {
  // Measured first, so that the text takes exactly the room it needs (it may
  // be kept for long, e.g. in a query's rows) and is written in one go.
  Utf8Length length;
  DecodeCodePoints(bytes, length);
  std::string out(length.bytes, '\0');
  Utf8Writer writer{out.data()};
  DecodeCodePoints(bytes, writer);
  return out;
}

namespace {

constexpr std::size_t kMaxCompressedChars = 1024;
constexpr char16_t kByteOrderMark = 0xFEFF;  // stored FF FE, as the compressed-text mark

bool StartsLikeCompressedText(const std::u16string& utf16) {
  return utf16.size() > 1 && utf16[0] == kByteOrderMark;
}

}  // namespace

bool StorableText(const std::u16string& utf16) {
  if (!StartsLikeCompressedText(utf16)) return true;
  return std::none_of(utf16.begin(), utf16.end(), [](char16_t c) { return (c & 0xFF) == 0; });
}

std::vector<std::uint8_t> EncodeStoredText(const std::u16string& utf16, bool compressible) {
  if (!StorableText(utf16))
    throw JetError(ErrorKind::Constraint,
                   "A text that starts with U+FEFF cannot hold a character whose low byte is 0.");
  std::vector<std::uint8_t> plain;
  plain.reserve(utf16.size() * 2);
  // Its first two bytes would read as the compressed-text mark, so such a
  // text must be stored in the compressed form, however long, to read back.
  const bool mustCompress = StartsLikeCompressedText(utf16);
  bool canCompress = mustCompress || (compressible && utf16.size() <= kMaxCompressedChars);
  for (char16_t c : utf16) {
    plain.push_back(static_cast<std::uint8_t>(c & 0xFF));
    plain.push_back(static_cast<std::uint8_t>(c >> 8));
    if ((c & 0xFF) == 0) canCompress = false;
  }
  if (!canCompress) return plain;
  std::vector<std::uint8_t> packed = {0xFF, 0xFE};
  bool oneByte = true;
  for (char16_t c : utf16) {
    const bool wantOne = (c >> 8) == 0;
    if (wantOne != oneByte) {
      packed.push_back(0x00);
      oneByte = wantOne;
    }
    packed.push_back(static_cast<std::uint8_t>(c & 0xFF));
    if (!oneByte) packed.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return mustCompress || packed.size() < plain.size() ? packed : plain;
}

}  // namespace vorenta::jet
