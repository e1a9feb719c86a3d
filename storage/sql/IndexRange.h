#pragma once
// The rows a WHERE may keep, found through an index instead of a scan. A
// comparison of a column with a value is answered by an index whose leading
// column it is, when the engine knows that column's keys (Long, and Text in
// the General sort order):
//   Long   =, <, <=, >, >=, BETWEEN with numbers;
//   Text   =, <, <=, >, >=, BETWEEN with values, and LIKE with a pattern
//          that starts with characters of its own ('abc%'), by the keys of
//          the texts that start with them.
// Comparisons under the top-level AND narrow one another on the same index
// (the best-narrowed index is taken), and an OR whose every operand is
// answered by one index takes the union of their ranges. The ranges hold
// every row the condition keeps, and may hold more: the whole condition
// still decides each row.

#include <optional>
#include <vector>

#include "storage/jet/IndexKey.h"
#include "storage/jet/Table.h"
#include "storage/sql/RowFilter.h"
#include "storage/sql/Statement.h"

namespace vorenta::sql {

struct KeyRange {
  const jet::Index* index = nullptr;        // borrowed from the table
  std::vector<jet::ColumnKeyRange> ranges;  // of its leading column; none: no row can match
};

// nullopt when no index answers `where`: the rows are found by a scan.
std::optional<KeyRange> IndexRangeFor(const jet::Table& table, const Condition& where,
                                      const RowFilter::Bind& bind);

}  // namespace vorenta::sql
