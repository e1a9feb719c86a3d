#include "storage/jet/Names.h"

#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

bool InRange(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

char16_t Plus(char16_t c, int delta) { return static_cast<char16_t>(c + delta); }

// Latin Extended-A pairs capitals and small letters as even/odd neighbours,
// with the pairing shifted by one in U+0139..U+0148 and U+0179..U+017E.
char16_t FoldLatinExtendedA(char16_t c) {
  if (c == 0x0130) return c;  // İ: its small letter is two units (i + dot)
  if (InRange(c, 0x0100, 0x0137) || InRange(c, 0x014A, 0x0177))
    return (c % 2 == 0) ? Plus(c, 1) : c;
  if (InRange(c, 0x0139, 0x0148) || InRange(c, 0x0179, 0x017E))
    return (c % 2 == 1) ? Plus(c, 1) : c;
  if (c == 0x0178) return 0x00FF;  // Ÿ
  return c;
}

char16_t FoldGreek(char16_t c) {
  if (InRange(c, 0x0391, 0x03A9) && c != 0x03A2) return Plus(c, 0x20);
  if (c == 0x03C2) return 0x03C3;  // final sigma is a sigma
  if (c == 0x0386) return 0x03AC;
  if (InRange(c, 0x0388, 0x038A)) return Plus(c, 0x25);
  if (c == 0x038C) return 0x03CC;
  if (c == 0x038E || c == 0x038F) return Plus(c, 0x3F);
  return c;
}

}  // namespace

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return InRange(c, u'A', u'Z') ? Plus(c, 0x20) : c;
  if (InRange(c, 0x00C0, 0x00DE) && c != 0x00D7) return Plus(c, 0x20);
  if (InRange(c, 0x0100, 0x017F)) return FoldLatinExtendedA(c);
  if (InRange(c, 0x0386, 0x03C2)) return FoldGreek(c);
  if (InRange(c, 0x0410, 0x042F)) return Plus(c, 0x20);
  if (InRange(c, 0x0400, 0x040F)) return Plus(c, 0x50);
  if (InRange(c, 0xFF21, 0xFF3A)) return Plus(c, 0x20);
  return c;
}

std::u16string FoldedUtf16(std::string_view utf8) {
  std::u16string s = text::Utf8ToUtf16(utf8);
  for (char16_t& c : s) c = FoldCase(c);
  return s;
}

bool NamesEqual(std::string_view a, std::string_view b) { return FoldedUtf16(a) == FoldedUtf16(b); }

}  // namespace vorenta::jet
