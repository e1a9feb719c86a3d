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

// The eight bytes at `b`, the first the lowest; and the same stored back.
std::uint64_t LoadWord(const std::uint8_t* b) {
  std::uint64_t w;
  std::memcpy(&w, b, sizeof w);
  return FromLittleEndian(w);
}
void StoreWord(char* p, std::uint64_t x) {
  x = FromLittleEndian(x);
  std::memcpy(p, &x, sizeof x);
}

void StoreLittle32(char* p, std::uint32_t x) {
  if constexpr (std::endian::native == std::endian::big) x = ByteSwap(x);
  std::memcpy(p, &x, sizeof x);
}

bool IsCompressed(ByteSpan bytes) {
  return bytes.size() > 2 && bytes[0] == format::kCompressedTextMark[0] &&
         bytes[1] == format::kCompressedTextMark[1];
}

// Eight bytes at once, each byte's answer in its high bit, exact: the
// bytes' low seven bits (`low`, every byte of `x` & 0x7F) are added to
// constants whose sums stay below 0x100, so that no carry reaches the next
// byte.
constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
constexpr std::uint64_t kHighs = kOnes * 0x80;

constexpr std::uint64_t LowBits(std::uint64_t x) { return x & ~kHighs; }
// The bytes whose low seven bits are at least `n` (at most 0x80).
constexpr std::uint64_t AtLeast(std::uint64_t low, unsigned char n) {
  return (low + kOnes * (0x80 - n)) & kHighs;
}
constexpr std::uint64_t Other(std::uint64_t low, unsigned char c) {
  return AtLeast(low ^ (kOnes * c), 1);
}
// Every bit of the first `count` bytes (1 to 8), none of the others.
constexpr std::uint64_t FirstBytes(std::size_t count) {
  return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

// The plain conversion: no character is given a form of its own.
struct NoEscapes {
  static constexpr std::uint64_t Plain(std::uint64_t) { return kHighs; }
  static constexpr bool Escaped(unsigned char) { return false; }
  static char* Write(char* p, unsigned char) { return p; }
};

// The characters of an AsciiEscapes, looked for a word at a time. Held as
// values: the output, written through char pointers, could otherwise be
// taken to change them, and they would be read again for every word.
struct SomeEscapes {
  explicit SomeEscapes(const AsciiEscapes& e)
      : below(e.below), first(e.first), second(e.second), write(e.write) {}
  // The bytes of `low` (ASCII) that are none of the escapes.
  std::uint64_t Plain(std::uint64_t low) const {
    return AtLeast(low, below) & Other(low, first) & Other(low, second);
  }
  bool Escaped(unsigned char c) const { return c < below || c == first || c == second; }
  char* Write(char* p, unsigned char c) const { return write(p, c); }

  unsigned char below, first, second;
  char* (*write)(char* p, unsigned char c);
};

// Walks the UTF-16 code units stored in `bytes`, in order: `oneByteRun(b, n)`
// takes characters stored one byte each (U+0001 to U+00FF, a run of
// compressed text) from `b`, where `n` bytes are left, up to the 0 byte that
// ends the run, and returns how many bytes it took (at least one);
// `units(b, n)` takes a run of n units stored two bytes each
// (little-endian).
template <typename OneByteRunFn, typename UnitsFn>
void ForEachStoredRun(ByteSpan bytes, OneByteRunFn oneByteRun, UnitsFn units) {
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
      i += oneByteRun(bytes.data() + i, size - i);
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

// An ASCII character at `p`, in its own form if it has one.
template <typename Escapes>
char* PutAscii(char* p, unsigned char c, const Escapes& escapes) {
  if (escapes.Escaped(c)) return escapes.Write(p, c);
  *p = static_cast<char>(c);
  return p + 1;
}

// One code unit as UTF-8 at `p`, `pending` being the high surrogate before
// it if any: a surrogate pair is one character, a lone surrogate U+FFFD.
template <typename Escapes>
char* PutUnit(char* p, char16_t& pending, char16_t u, const Escapes& escapes) {
  if (pending != 0) {
    const char16_t high = pending;
    pending = 0;
    if (IsLowSurrogate(u))
      return PutCodePoint(p, 0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00));
    p = PutCodePoint(p, kReplacement);
  }
  if (u < 0x80) return PutAscii(p, static_cast<unsigned char>(u), escapes);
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
template <typename Escapes>
char* PutUnits(const std::uint8_t* b, std::size_t count, char* p, char16_t& pending,
               const Escapes& escapes) {
  std::size_t k = 0;
  if (pending != 0) p = PutUnit(p, pending, UnitAt(b), escapes), k = 1;
  while (k < count) {
    char16_t u = UnitAt(b + 2 * k);
    if (u < 0x80) {
      // Four ASCII characters at a time where they come together, none of
      // them one of the escapes.
      if (k + 4 <= count) {
        const std::uint64_t w = LoadWord(b + 2 * k);
        if ((w & 0xFF80FF80FF80FF80u) == 0) {
          const std::uint32_t packed = PackAscii(w);
          if ((~escapes.Plain(packed) & 0x80808080u) == 0) {
            std::memcpy(p, &packed, 4);
            p += 4, k += 4;
            continue;
          }
        }
      }
      p = PutAscii(p, static_cast<unsigned char>(u), escapes);
      ++k;
    } else if (u < 0x800) {
      p = PutCodePoint(p, u);
      ++k;
    } else if (u < 0xD800 || u > 0xDFFF) {
      // Three bytes each (CJK among them), usually several in a row: each
      // in one store of four, the fourth written over by what follows (or
      // past the end, in the room's slack).
      do {
        const std::uint32_t c = u;
        StoreLittle32(
            p, (0xE0u | c >> 12) | (0x80u | (c >> 6 & 0x3F)) << 8 | (0x80u | (c & 0x3F)) << 16);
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

// A run of characters stored one byte each, from `b`, where `n` bytes are
// left, up to its 0 byte: as UTF-8 at `p`, which moves past them; returns
// the bytes taken. Eight at a time: a word is stored whole and `p` moves
// past the bytes of it before the first that is not plain ASCII (a 0, a
// byte past 0x7F, an escape), which goes alone. The last few bytes of a
// text are read as the word that ends it (which starts at or after `text`),
// shifted; only a text shorter than a word is read byte by byte.
template <typename Escapes>
std::size_t PutOneByteRun(const std::uint8_t* text, const std::uint8_t* b, std::size_t n,
                          char*& out, const Escapes& escapes) {
  char* p = out;  // a local: stores through `out` itself could change it
  std::size_t k = 0;
  while (k < n) {
    const std::size_t valid = std::min<std::size_t>(n - k, 8);
    std::uint64_t x = 0;
    if (valid == 8) {
      x = LoadWord(b + k);
    } else if (b + n - text >= 8) {
      x = LoadWord(b + n - 8) >> (8 * (8 - valid));
    } else {
      for (std::size_t i = 0; i < valid; ++i) x |= std::uint64_t{b[k + i]} << (8 * i);
    }
    // A byte that is not plain ASCII: past 0x7F, the 0 that ends the run,
    // an escape.
    const std::uint64_t low = LowBits(x);
    const std::uint64_t stops =
        ~(~x & AtLeast(low, 1) & escapes.Plain(low)) & kHighs & FirstBytes(valid);
    StoreWord(p, x);  // what is past the plain bytes is written over, or past the end
    const std::size_t plain = stops == 0 ? valid : std::countr_zero(stops) / 8;
    p += plain, k += plain;
    if (plain == valid) continue;
    const unsigned char c = b[k];
    if (c == 0) break;
    if (c >= 0x80) {
      p[0] = static_cast<char>(0xC0 | (c >> 6));
      p[1] = static_cast<char>(0x80 | (c & 0x3F));
      p += 2;
    } else {
      p = PutAscii(p, c, escapes);
    }
    ++k;
  }
  out = p;
  return k;
}

template <typename Escapes>
char* WriteUtf8(ByteSpan bytes, char* p, const Escapes& escapes) {
  char16_t pending = 0;
  ForEachStoredRun(
      bytes,
      [&](const std::uint8_t* run, std::size_t n) {
        // No character of a one-byte run is a low surrogate.
        if (pending != 0) p = PutCodePoint(p, kReplacement), pending = 0;
        return PutOneByteRun(bytes.data(), run, n, p, escapes);
      },
      [&](const std::uint8_t* run, std::size_t n) { p = PutUnits(run, n, p, pending, escapes); });
  return pending != 0 ? PutCodePoint(p, kReplacement) : p;
}

}  // namespace

char* WriteStoredTextUtf8(ByteSpan bytes, char* p) { return WriteUtf8(bytes, p, NoEscapes{}); }

char* WriteStoredTextUtf8(ByteSpan bytes, char* p, const AsciiEscapes& escapes) {
  return WriteUtf8(bytes, p, SomeEscapes{escapes});
}

std::u16string DecodeJetText16(ByteSpan bytes) {
  std::u16string out;
  out.reserve(IsCompressed(bytes) ? bytes.size() : bytes.size() / 2);
  ForEachStoredRun(
      bytes,
      [&](const std::uint8_t* run, std::size_t n) {
        std::size_t k = 0;
        for (; k < n && run[k] != 0; ++k) out += static_cast<char16_t>(run[k]);
        return k;
      },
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
