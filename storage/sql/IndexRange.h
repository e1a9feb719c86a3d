#pragma once
// The rows a WHERE may keep, found through an index instead of a scan: a
// comparison (=, <, <=, >, >=) of the one column of a single-column index
// over a Long column with a number, the whole condition or one operand of
// its top-level AND. The range holds every row that comparison keeps; the
// whole condition still decides each row.

#include <optional>

#include "storage/jet/Table.h"
#include "storage/sql/RowFilter.h"
#include "storage/sql/Statement.h"

namespace vorenta::sql {

struct KeyRange {
  const jet::Index* index = nullptr;   // borrowed from the table
  std::optional<jet::Value> from, to;  // Long values, both included; none: open
  bool empty = false;                  // no row can match (= 2.5, > the largest Long)
};

// nullopt when no index answers `where`: the rows are found by a scan.
std::optional<KeyRange> IndexRangeFor(const jet::Table& table, const Condition& where,
                                      const RowFilter::Bind& bind);

}  // namespace vorenta::sql
