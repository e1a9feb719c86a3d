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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Coding.h"
#include "storage/jet/Pager.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

// One row, its layout (column count, null mask, variable-offset table)
// checked when it is made; its columns are then decoded one at a time, so a
// reader pays only for the columns it uses: a long value is read only when
// its column is decoded. Borrows `file`, `def`, `table` and the row's bytes,
// which must outlive it.
class RowReader {
 public:
  // The row `row` (slot `slot` of page `page`) of the table `table` defined by
  // `def`. Throws JetError (CorruptFile) naming file, page and row when the
  // layout does not fit the row.
  RowReader(const PageSource& file, const TableDef& def, std::string_view table,
            std::uint32_t page, std::uint16_t slot, ByteSpan row);

  // The value of def.columns[column] (column < def.columns.size()); long
  // values are read through `file`. Throws JetError (CorruptFile) when the
  // column's bytes do not fit its definition or its long value is damaged.
  Value Decode(std::size_t column) const;

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  std::string ColumnText(const Column& c) const;
  Value DecodeData(const Column& c, ByteSpan data) const;

  const PageSource* file_;
  const TableDef* def_;
  std::string_view table_;
  std::uint32_t page_;
  std::uint16_t slot_;
  ByteSpan row_;
  ByteSpan mask_;
  std::uint16_t numCols_ = 0;
  std::uint16_t varCount_ = 0;
  std::size_t varTable_ = 0;  // position just past variable offset 0
  std::size_t dataEnd_ = 0;   // end of the fixed and variable data
};

// Decodes every column of a row into `values`, one per def.columns entry, as
// RowReader does (same arguments, same errors).
void DecodeRow(const PageSource& file, const TableDef& def, std::string_view table,
               std::uint32_t page, std::uint16_t slot, ByteSpan row, std::vector<Value>& values);

}  // namespace vorenta::jet
