#pragma once
// The names Jet allows for the objects a statement creates (a column of
// ALTER TABLE ADD): at most 64 UTF-16 units, no leading space, no control
// character (below U+0020), none of . ! ` [ ], and well-formed UTF-8. Access
// itself cannot open a table that holds another name, so one is refused
// before anything is written.

#include <string_view>

namespace vorenta::sql {

constexpr size_t kMaxObjectNameLength = 64;

bool IsValidObjectName(std::string_view utf8);

// Throws SqlError(Syntax) with Jet's text ("'a.b' is not a valid name. ...")
// unless IsValidObjectName(utf8).
void RequireValidObjectName(std::string_view utf8);

}  // namespace vorenta::sql
