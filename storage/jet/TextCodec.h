#pragma once
// Jet 4 text: UTF-16LE, or Jet's "Unicode compression": a value that starts
// FF FE is read from the third byte on in runs, starting with one byte per
// character (the high byte 0 left out), switching to two bytes per character
// and back at each 0x00 byte. Jet uses the compressed form only when it is
// shorter (so the two bytes FF FE alone are the character U+FEFF), and cannot
// use it for a text holding a character whose low byte is 0x00 (that byte
// would read as a switch), nor for memo values longer than 1024 characters.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/Coding.h"

namespace vorenta::jet {

// The UTF-16 text stored in `bytes` (compressed or not). A trailing odd byte
// is ignored.
std::u16string DecodeJetText16(ByteSpan bytes);
// The same as UTF-8 (a lone surrogate becomes U+FFFD), taking exactly the
// room it needs.
std::string DecodeJetText(ByteSpan bytes);
// The same into `out` (replaced), reusing its storage.
void DecodeJetTextInto(ByteSpan bytes, std::string& out);
// The same written at `p`, which has room for StoredTextUtf8Bound(bytes)
// bytes; returns the end of what was written, past which the room may have
// been written over. For a writer that puts text straight where it goes,
// without a string between.
char* WriteStoredTextUtf8(ByteSpan bytes, char* p);
// A stored byte (of a one-byte run) gives at most two UTF-8 bytes, two
// stored bytes at most three; the text goes in words, the last of which may
// reach a few bytes past its end.
inline constexpr std::size_t kStoredTextSlack = 8;
inline std::size_t StoredTextUtf8Bound(ByteSpan bytes) {
  return 2 * bytes.size() + kStoredTextSlack;
}

// ASCII characters that a writer of text puts in a form of its own, as JSON
// escapes some: every character below `below` (at most 0x80), and `first`
// and `second` (the same twice for one alone). `write` puts the form of `c`
// at `p`, at most `longest` bytes, and returns their end.
struct AsciiEscapes {
  unsigned char below;
  unsigned char first;
  unsigned char second;
  std::size_t longest;
  char* (*write)(char* p, unsigned char c);
};
// The same conversion with the characters of `escapes` in their forms, in
// one pass over the stored bytes (instead of a conversion, then a scan of
// what it wrote), at `p`, which has room for StoredTextUtf8Bound(bytes,
// escapes) bytes.
char* WriteStoredTextUtf8(ByteSpan bytes, char* p, const AsciiEscapes& escapes);
// A form takes the place of one stored byte, or of two.
inline std::size_t StoredTextUtf8Bound(ByteSpan bytes, const AsciiEscapes& escapes) {
  return (escapes.longest > 2 ? escapes.longest : 2) * bytes.size() + kStoredTextSlack;
}

// Whether `utf16` can be stored so that it reads back: a text of more than
// one character that starts with U+FEFF is taken for compressed text by every
// reader, so it must be stored compressed, which cannot hold a character whose
// low byte is 0x00.
bool StorableText(const std::u16string& utf16);

// `utf16` as stored; compressed when `compressible` and the rules allow it,
// and always when it starts with U+FEFF (see StorableText). Throws
// JetError(Constraint) for a text that is not StorableText.
std::vector<std::uint8_t> EncodeStoredText(const std::u16string& utf16, bool compressible);

}  // namespace vorenta::jet
