#pragma once
// Rows of a data page as stored fields, the write side's row codec. A row is
//   num_cols (2) | fixed area at each column's offset | variable data in slot
//   order | eod (2) | variable offsets (2 each, last slot first) |
//   var_count (2) | null mask ((num_cols + 7) / 8, bit k = column number k)
// where a Yes/No column's value is its null-mask bit. A table without
// variable columns has no eod, offsets or var_count. Fields are carried as
// their stored bytes so that an update re-writes untouched fields unchanged.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "storage/jet/TableDef.h"

namespace vorenta::jet {

// One stored field: nullopt = null; for Yes/No an empty vector = Yes, and a
// No is nullopt (Jet keeps the value in the null-mask bit).
using StoredField = std::optional<std::vector<std::uint8_t>>;

// Fields in TableDef::columns order.
std::vector<std::uint8_t> EncodeRow(const TableDef& def, const std::vector<StoredField>& fields);
// Splits a stored row into fields, in TableDef::columns order; columns added
// after the row was written come back null. Throws JetError(CorruptFile)
// naming `page` when the row does not fit its own offsets.
std::vector<StoredField> DecodeStoredFields(const TableDef& def, std::span<const std::uint8_t> row, std::uint32_t page);

// Bytes of the fixed area of new rows: the end of the last fixed column.
std::size_t FixedAreaSize(const TableDef& def);

}  // namespace vorenta::jet
