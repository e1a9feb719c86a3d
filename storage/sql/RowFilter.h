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

class RowFilter {
 public:
  // `columnIndex` is the column's position in the table's columns (and so in
  // a cursor's values). Throws SqlError(TypeMismatch) as described above.
  RowFilter(Condition::Op op, size_t columnIndex, const jet::Column& column,
            const jet::Value& operand);

  // The column the condition reads: the only value of `row` Accepts uses.
  size_t Column() const { return column_; }
  bool Accepts(const std::vector<jet::Value>& row) const;

 private:
  // A text as TextEqual compares it.
  std::u16string Comparable(const std::string& text) const;

  enum class Mode { Nothing, Like, TextEqual, NumberEqual, TextFormEqual };
  Mode mode_ = Mode::Nothing;
  size_t column_;
  std::optional<LikePattern> pattern_;
  bool padded_ = false;  // a fixed-length text column
  std::u16string foldedText_;
  std::string text_;
  double number_ = 0;
};

}  // namespace vorenta::sql
