#include "storage/jet/TextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {

namespace {

std::uint64_t FromLittleEndian(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) return ByteSwap(w);
  return w;
}

bool IsCompressed(ByteSpan bytes) {
  return bytes.size() > 2 && bytes[0] == format::kCompressedTextMark[0] &&
         bytes[1] == format::kCompressedTextMark[1];
}

// Whether none of the eight bytes of `w` is 0 and all are below 0x80.
bool AllAsciiNonZero(std::uint64_t w) {
  constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
  constexpr std::uint64_t kHighs = kOnes * 0x80;
  return ((w | ((w - kOnes) & ~w)) & kHighs) == 0;
}

// Walks the UTF-16 code units stored in `bytes`, in order: `ascii(p, n)`
// takes a run of n characters below U+0080 stored one byte each at p,
// `unit(u)` a single unit, `units(p, n)` a run of n units stored two bytes
// each (little-endian) at p.
template <typename AsciiFn, typename UnitFn, typename UnitsFn>
void ForEachStoredRun(ByteSpan bytes, AsciiFn ascii, UnitFn unit, UnitsFn units) {
  if (!IsCompressed(bytes)) {
    const std::size_t count = bytes.size() / 2;
    if (count > 0) units(bytes.data(), count);
    return;
  }
  bool oneByte = true;
  std::size_t i = 2;
  const std::size_t size = bytes.size();
  while (i < size) {
    if (bytes[i] == 0) {
      oneByte = !oneByte;
      ++i;
    } else if (oneByte) {
      std::size_t end = i;
      for (std::uint64_t w; end + 8 <= size; end += 8) {
        std::memcpy(&w, bytes.data() + end, 8);
        if (!AllAsciiNonZero(FromLittleEndian(w))) break;
      }
      while (end < size && bytes[end] != 0 && bytes[end] < 0x80) ++end;
      if (end > i) {
        ascii(bytes.data() + i, end - i);
        i = end;
      } else {
        unit(static_cast<char16_t>(bytes[i]));
        ++i;
      }
    } else {
      // Two bytes a character until a 0 byte where a character would start.
      std::size_t end = i;
      while (end + 1 < size && bytes[end] != 0) end += 2;
      if (end == i) break;  // a lone trailing byte
      units(bytes.data() + i, (end - i) / 2);
      i = end;
    }
  }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr char32_t kReplacement = 0xFFFD;

inline char* PutCodePoint(char* p, char32_t c) {
  if (c < 0x80) {
    *p = static_cast<char>(c);
    return p + 1;
  }
  if (c < 0x800) {
    p[0] = static_cast<char>(0xC0 | (c >> 6));
    p[1] = static_cast<char>(0x80 | (c & 0x3F));
    return p + 2;
  }
  if (c < 0x10000) {
    p[0] = static_cast<char>(0xE0 | (c >> 12));
    p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<char>(0x80 | (c & 0x3F));
    return p + 3;
  }
  p[0] = static_cast<char>(0xF0 | (c >> 18));
  p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  p[3] = static_cast<char>(0x80 | (c & 0x3F));
  return p + 4;
}

// One code unit as UTF-8 at `p`, `pending` being the high surrogate before
// it if any: a surrogate pair is one character, a lone surrogate U+FFFD.
char* PutUnit(char* p, char16_t& pending, char16_t u) {
  if (pending != 0) {
    const char16_t high = pending;
    pending = 0;
    if (IsLowSurrogate(u))
      return PutCodePoint(p, 0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00));
    p = PutCodePoint(p, kReplacement);
  }
  if (u < 0x80) {
    *p = static_cast<char>(u);
    return p + 1;
  }
  if (IsHighSurrogate(u)) {
    pending = u;
    return p;
  }
  return PutCodePoint(p, IsLowSurrogate(u) ? kReplacement : u);
}

// The four units of `w` (in its order), each below 0x80, as four bytes in
// memory order.
std::uint32_t PackAscii(std::uint64_t w) {
  const std::uint64_t pairs = (w | (w >> 8)) & 0x0000FFFF0000FFFFu;
  const auto packed = static_cast<std::uint32_t>(pairs | (pairs >> 16));
  if constexpr (std::endian::native == std::endian::big) return ByteSwap(packed);
  return packed;
}

// The unit stored little-endian at `b`.
char16_t UnitAt(const std::uint8_t* b) { return static_cast<char16_t>(b[0] | (b[1] << 8)); }

// The `count` units stored two bytes each at `b` as UTF-8 at `p`; returns the
// end. `pending` is a high surrogate left from before them (0 if none), and
// on return one left at their end, to pair with what follows.
char* PutUnits(const std::uint8_t* b, std::size_t count, char* p, char16_t& pending) {
  std::size_t k = 0;
  if (pending != 0) p = PutUnit(p, pending, UnitAt(b)), k = 1;
  while (k < count) {
    char16_t u = UnitAt(b + 2 * k);
    if (u < 0x80) {
      // Four ASCII characters at a time where they come together.
      std::uint64_t w;
      if (k + 4 <= count) {
        std::memcpy(&w, b + 2 * k, 8);
        w = FromLittleEndian(w);
        if ((w & 0xFF80FF80FF80FF80u) == 0) {
          const std::uint32_t packed = PackAscii(w);
          std::memcpy(p, &packed, 4);
          p += 4, k += 4;
          continue;
        }
      }
      *p++ = static_cast<char>(u);
      ++k;
    } else if (u < 0x800) {
      p = PutCodePoint(p, u);
      ++k;
    } else if (u < 0xD800 || u > 0xDFFF) {
      // Three bytes each (CJK among them), usually several in a row.
      do {
        p[0] = static_cast<char>(0xE0 | (u >> 12));
        p[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (u & 0x3F));
        p += 3;
        if (++k == count) break;
        u = UnitAt(b + 2 * k);
      } while (u >= 0x800 && (u < 0xD800 || u > 0xDFFF));
    } else if (IsHighSurrogate(u) && k + 1 == count) {
      pending = u;
      ++k;
    } else if (IsHighSurrogate(u) && IsLowSurrogate(UnitAt(b + 2 * (k + 1)))) {
      p = PutCodePoint(
          p, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (UnitAt(b + 2 * (k + 1)) - 0xDC00));
      k += 2;
    } else {
      p = PutCodePoint(p, kReplacement);
      ++k;
    }
  }
  return p;
}

}  // namespace

// A stored byte (one-byte run) gives at most two UTF-8 bytes, two stored
// bytes at most three.
std::size_t StoredTextUtf8Bound(ByteSpan bytes) { return 2 * bytes.size(); }

char* WriteStoredTextUtf8(ByteSpan bytes, char* p) {
  char16_t pending = 0;
  ForEachStoredRun(
      bytes,
      [&](const std::uint8_t* run, std::size_t n) {
        if (pending != 0) p = PutCodePoint(p, kReplacement), pending = 0;
        std::memcpy(p, run, n);
        p += n;
      },
      [&](char16_t u) { p = PutUnit(p, pending, u); },
      [&](const std::uint8_t* run, std::size_t n) { p = PutUnits(run, n, p, pending); });
  return pending != 0 ? PutCodePoint(p, kReplacement) : p;
}

std::u16string DecodeJetText16(ByteSpan bytes) {
  std::u16string out;
  out.reserve(IsCompressed(bytes) ? bytes.size() : bytes.size() / 2);
  ForEachStoredRun(
      bytes, [&](const std::uint8_t* run, std::size_t n) { out.append(run, run + n); },
      [&](char16_t u) { out += u; },
      [&](const std::uint8_t* run, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) out += UnitAt(run + 2 * k);
      });
  return out;
}

std::string DecodeJetText(ByteSpan bytes) {
  // Of exactly its size: it may be kept for long, e.g. in a query's rows.
  std::string out;
  DecodeJetTextInto(bytes, out);
  out.shrink_to_fit();
  return out;
}

void DecodeJetTextInto(ByteSpan bytes, std::string& out) {
  // Written once into room enough. A short text (nearly all of them) goes
  // through the stack: cheaper than growing `out` to the bound, which fills
  // what it adds.
  constexpr std::size_t kOnStack = 512;
  if (StoredTextUtf8Bound(bytes) <= kOnStack) {
    char buffer[kOnStack];
    out.assign(buffer, WriteStoredTextUtf8(bytes, buffer));
    return;
  }
  out.resize(StoredTextUtf8Bound(bytes));
  out.resize(static_cast<std::size_t>(WriteStoredTextUtf8(bytes, out.data()) - out.data()));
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
