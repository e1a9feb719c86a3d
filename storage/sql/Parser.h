#pragma once
// Parses one statement of the subset the program uses:
//   SELECT * | column, ... | COUNT(*) [AS name] FROM table | (table)
//          [WHERE condition] [ORDER BY column [ASC | DESC], ...]
//   INSERT INTO table (column, ...) VALUES (value, ...)
//   UPDATE table SET column = value, ... [WHERE condition]
//   DELETE [*] FROM table | (table) [WHERE condition]
//   ALTER TABLE table ADD [COLUMN] column type
// A condition compares a column with a value (=, <>, <, <=, >, >=, LIKE,
// NOT LIKE, IS NULL, IS NOT NULL), joined by NOT, AND and OR, in parentheses
// where wanted.
// A value is '?', a quoted text, a number or NULL; one ';' may end the text.
// Keywords are read without regard to case. Throws SqlError(Syntax) with the
// Jet engine's wording for the clause that is wrong.

#include <string_view>

#include "storage/sql/Statement.h"

namespace vorenta::sql {

ParsedStatement ParseStatement(std::string_view text);

}  // namespace vorenta::sql
