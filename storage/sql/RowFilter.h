#pragma once
// The WHERE condition of a statement, bound to its column and value.
//   column LIKE v   the column's text matches the pattern (LikePattern.h)
//   column = v      text columns: equal without regard to case, as Jet
//                   compares text (a fixed-length text without the spaces
//                   that fill it to its width); number columns: equal as numbers, a text
//                   value converted first ("Data type mismatch in criteria
//                   expression." when it is no number); other columns: equal
//                   text forms.
// A null on either side matches nothing, as in SQL.

#include <optional>
#include <string>
#include <vector>

#include "storage/jet/TableDef.h"
#include "storage/sql/LikePattern.h"
#include "storage/sql/Statement.h"

namespace vorenta::sql {

// What '=' compares of `value` taken as a value of `column`, as bytes: for
// text columns the text without regard to case (a fixed-length text without
// the spaces that fill it to its width), for number columns the number (a
// text read as one), for others the text form. nullopt for a null, and for a
// text that is no number when `column` holds numbers.
std::optional<std::string> EqualityKey(const jet::Column& column, const jet::Value& value);

class RowFilter {
 public:
  // `columnIndex` is the column's position in the table's columns (and so in
  // a cursor's values). Throws SqlError(TypeMismatch) as described above.
  RowFilter(Condition::Op op, size_t columnIndex, const jet::Column& column,
            const jet::Value& operand);

  // The column the condition reads: the only value of `row` Accepts uses.
  size_t Column() const { return columnIndex_; }
  bool Accepts(const std::vector<jet::Value>& row) const;

 private:
  size_t columnIndex_;
  jet::Column column_;
  std::optional<LikePattern> pattern_;  // LIKE
  std::optional<std::string> key_;      // '=': the operand's EqualityKey; none matches nothing
};

}  // namespace vorenta::sql
