#pragma once
// Jet 4 rows. From the start of a row:
//
//   num_cols (2)     columns stored in this row (rows written before columns
//                    were added hold fewer)
//   fixed area       each fixed-length column at 2 + its offset_F
//   variable data    in variable-column order
//
// and from its end backwards:
//
//   null mask        (num_cols + 7) / 8 bytes, last; bit k (LSB first) is column
//                    number k; 1 = not null. Yes/No columns keep their value
//                    here and have no data bytes.
//   var_count (2)    only when the table has variable-length columns
//   var offsets      var_count + 1 two-byte offsets from the row start, in
//                    reverse order: the one next to var_count is variable slot
//                    0, the farthest is the end of the variable data.
//
// A column numbered >= num_cols, or a variable column whose slot is >=
// var_count, is null.

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/jet/Coding.h"
#include "storage/jet/PageFile.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

// Decodes the row `row` (slot `slot` of page `page`) of the table `table`
// defined by `def` into `values`, one per def.columns entry. Long values are
// read through `file`. Throws JetError (CorruptFile) naming file, page and row
// when the row does not fit its definition.
void DecodeRow(const PageSource& file, const TableDef& def, std::string_view table,
               std::uint32_t page, std::uint16_t slot, ByteSpan row, std::vector<Value>& values);

}  // namespace vorenta::jet
