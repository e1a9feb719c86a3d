#pragma once
// The WHERE condition of a statement, bound to its table's columns and its
// values, tested on rows.
//   column = v, <> v   text columns: equal without regard to case, as Jet
//                      compares text (a fixed-length text without the spaces
//                      that fill it to its width); number columns: equal as
//                      numbers, a text value converted first ("Data type
//                      mismatch in criteria expression." when it is no
//                      number); other columns: equal text forms.
//   <, <=, >, >=       in the order of OrderKey, with the same conversions.
//   BETWEEN a AND b    from the smaller of a and b to the larger, both
//                      included, in that order (Jet takes the ends either way).
//   column LIKE v      the column's text matches the pattern (LikePattern.h).
//   IS [NOT] NULL      whether the column is null (a Yes/No field never is).
// A comparison with a null on either side is neither true nor false (SQL's
// unknown); NOT, AND and OR keep SQL's three-valued logic, and a row is kept
// only when its condition is true.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/jet/TableDef.h"
#include "storage/sql/LikePattern.h"
#include "storage/sql/Statement.h"

namespace vorenta::sql {

// The position of column `name` (without regard to case) in `columns`;
// SqlError(NotFound) with Jet's unknown-field message when there is none.
size_t ColumnIndex(const std::vector<jet::Column>& columns, const std::string& name);

// What '=' compares of `value` taken as a value of `column`, as bytes: for
// text columns the text without regard to case (a fixed-length text without
// the spaces that fill it to its width), for number columns the number (a
// text read as one), for others the text form. nullopt for a null, and for a
// text that is no number when `column` holds numbers.
std::optional<std::string> EqualityKey(const jet::Column& column, const jet::Value& value);

// Bytes whose order (as unsigned bytes, shorter first on a tie) is the order
// of `value` among the values of `column`: texts in Jet's General sort order
// (the keys of its text indexes: letters of either case alike, trailing
// spaces left out), numbers as numbers (Yes as -1, No as 0, as Jet counts
// them), other columns by their text form (which orders dates). nullopt for
// a null, which Jet sorts before every value, and for a text that is no
// number when `column` holds numbers.
std::optional<std::string> OrderKey(const jet::Column& column, const jet::Value& value);

// The number that `value` compares as in a number column: a number, or a
// text that holds one (spaces aside); nullopt otherwise.
std::optional<double> ComparedNumber(const jet::Value& value);

class RowFilter {
 public:
  // The value of an operand: a bound parameter or a literal of the statement.
  using Bind = std::function<const jet::Value&(const Operand&)>;

  // Throws SqlError(NotFound) for an unknown column and
  // SqlError(TypeMismatch) for a value that no value of its column can equal.
  RowFilter(const Condition& where, const std::vector<jet::Column>& columns, const Bind& bind);

  // The columns (positions in the table's columns, and so in a cursor's
  // values) the condition reads: the only values of a row Accepts uses.
  const std::vector<size_t>& Columns() const { return read_; }
  bool Accepts(const std::vector<jet::Value>& row) const;

 private:
  enum class Truth { False, True, Unknown };
  struct Node {
    Condition::Kind kind = Condition::Kind::Compare;
    Condition::Op op = Condition::Op::Equal;
    size_t columnIndex = 0;
    const jet::Column* column = nullptr;  // borrowed from the table's columns
    bool operandIsNull = false;
    std::optional<LikePattern> pattern;  // LIKE
    std::string key;                     // =, <>: EqualityKey; the others: OrderKey
    std::string highKey;                 // Between: OrderKey of its larger end (`key` the smaller)
    std::vector<size_t> children;        // And, Or, Not
  };
  size_t Add(const Condition& c, const std::vector<jet::Column>& columns, const Bind& bind);
  Truth Evaluate(size_t node, const std::vector<jet::Value>& row) const;
  Truth Compare(const Node& n, const jet::Value& v) const;

  std::vector<Node> nodes_;  // the root first
  std::vector<size_t> read_;
};

}  // namespace vorenta::sql
