#pragma once
// Letter case as Jet ignores it, for the names of tables, columns and indexes
// and for the text comparisons of statements (LIKE, =) alike: one fold for
// the engine, the SQL layer and the connection string. Jet compares UTF-16
// code units, so folding works on those too.
//
// Folded: ASCII, Latin-1, Latin Extended-A, Greek (the accented capitals and
// final sigma included), Cyrillic and the full-width Latin letters, each
// capital to its small letter, one unit for one. Accents are not removed (é
// differs from e), full-width letters stay distinct from ASCII, letters
// without a one-to-one small form (İ, ŉ) stay as they are, and scripts
// without case (Chinese among them) compare as they are.

#include <string>
#include <string_view>

namespace vorenta::jet {

char16_t FoldCase(char16_t c);
// `utf8` as UTF-16 with every unit folded.
std::u16string FoldedUtf16(std::string_view utf8);
// True when the two UTF-8 names are equal without regard to case.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace vorenta::jet
