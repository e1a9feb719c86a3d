#pragma once
// Letter case as the Jet engine's text comparison ignores it. Jet compares
// UTF-16 code units, so folding works on those too.
//
// Folded: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and the
// full-width Latin letters, each capital to its small letter. Accents are not
// removed (é differs from e), full-width letters stay distinct from ASCII,
// and scripts without case (Chinese among them) compare as they are.

#include <string>
#include <string_view>

namespace vorenta::sql {

char16_t FoldCase(char16_t c);

// `text` as UTF-16 with every unit folded.
std::u16string FoldedUtf16(std::string_view utf8);

// Names of tables and columns compare this way.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vorenta::sql
