#pragma once
// Jet 4 rows: decoded into values for reading (RowReader), split into and
// built from stored fields for changes (RowReader::Field, EncodeRow), and
// the fields' bytes from values (EncodeFieldValue). From the start of a row:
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
//                    0, the farthest is the end of the variable data (eod).
//
// A column numbered >= num_cols, or a variable column whose slot is >=
// var_count, is null. Fixed types are stored little-endian; long values and
// text have their own codecs (LongValue.h, TextCodec.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Coding.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/Pager.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

// One stored field: nullopt = null; for Yes/No an empty vector = Yes, and a
// No is nullopt (Jet keeps the value in the null-mask bit).
using StoredField = std::optional<std::vector<std::uint8_t>>;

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
  RowReader(const PageSource& file, const TableDef& def, std::string_view table, std::uint32_t page,
            std::uint16_t slot, ByteSpan row);

  // The value of def.columns[column] (column < def.columns.size()); long
  // values are read through `file`. Throws JetError (CorruptFile) when the
  // column's bytes do not fit its definition or its long value is damaged.
  Value Decode(std::size_t column) const;
  // The same into `into`, reusing the storage of a text it holds.
  void DecodeInto(std::size_t column, Value& into) const;
  // The stored bytes of the text of def.columns[column], a Text or Memo
  // column (std::logic_error for another), for a reader that decodes them
  // itself (TextCodec.h); nullopt when the field is null. The same checks
  // and errors as Decode.
  std::optional<LongValueBytes> StoredText(std::size_t column) const;
  // The stored bytes of def.columns[column], as a change carries them (see
  // StoredField): a long value as its field. The same checks as Decode,
  // long values aside.
  StoredField Field(std::size_t column) const;
  // The same into `into`, reusing the storage of the bytes it holds.
  void FieldInto(std::size_t column, StoredField& into) const;
  // The row's bytes as stored, its layout checked.
  ByteSpan RowBytes() const { return row_; }

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  [[noreturn, gnu::noinline, gnu::cold]] void FailFixedOutside(const Column& c, std::size_t start,
                                                               std::size_t len) const;
  [[noreturn, gnu::noinline, gnu::cold]] void FailVariableOutside(const Column& c,
                                                                  std::size_t start,
                                                                  std::size_t end) const;
  std::string ColumnText(const Column& c) const;
  void RequireValueSize(const Column& c, ByteSpan data) const;
  Value DecodeData(const Column& c, ByteSpan data) const;
  bool Present(const Column& c) const;
  // The column's bytes in the row, or nullopt when it is null.
  std::optional<ByteSpan> Data(const Column& c) const;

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

// Fields in TableDef::columns order.
std::vector<std::uint8_t> EncodeRow(const TableDef& def, const std::vector<StoredField>& fields);
// The same into `row`, reusing its storage (a change of many rows).
void EncodeRowInto(const TableDef& def, const std::vector<StoredField>& fields,
                   std::vector<std::uint8_t>& row);

// Bytes of the fixed area of new rows: the end of the last fixed column.
std::size_t FixedAreaSize(const TableDef& def);

// Bytes of `value` for a column that is not Memo/OLE. Text is checked against
// the column's width. Throws JetError(Constraint) for a value the column
// cannot take (wrong kind, out of range, too long), naming the column.
StoredField EncodeFieldValue(const Column& column, const Value& value);
// The plain bytes a Memo (text) or OLE value stores in its long value.
std::vector<std::uint8_t> LongValueData(const Column& column, const Value& value);

}  // namespace vorenta::jet
