#pragma once
// Parses one statement of the subset the program uses:
//   SELECT * | column, ... FROM table | (table) [WHERE column {= | LIKE} value]
//   INSERT INTO table (column, ...) VALUES (value, ...)
//   UPDATE table SET column = value, ... [WHERE column {= | LIKE} value]
//   DELETE [*] FROM table | (table) [WHERE column {= | LIKE} value]
//   ALTER TABLE table ADD [COLUMN] column type
// A value is '?', a quoted text, a number or NULL; one ';' may end the text.
// Keywords are read without regard to case. Throws SqlError(Syntax) with the
// Jet engine's wording for the clause that is wrong.

#include <string_view>

#include "storage/sql/Statement.h"

namespace vorenta::sql {

ParsedStatement ParseStatement(std::string_view text);

}  // namespace vorenta::sql
