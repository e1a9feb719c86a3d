#pragma once
// Names of tables, columns and indexes compare without regard to letter case,
// as Jet compares them: simple one-to-one case folding for Latin (ASCII,
// Latin-1, Latin Extended-A), Greek, Cyrillic and full-width Latin letters.

#include <string>
#include <string_view>

namespace vorenta::jet {

// `name` (UTF-8) with its letters folded to lower case.
std::u16string FoldName(std::string_view name);
// True when the two UTF-8 names are equal without regard to case.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace vorenta::jet
