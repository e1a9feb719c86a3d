#pragma once
// Values to stored field bytes, per column type (long values and
// text storage aside, which have their own codecs). Fixed types are stored
// little-endian; Yes/No lives in the null mask.

#include <vector>

#include "storage/jet/RowEncoder.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

// Bytes of `value` for a column that is not Memo/OLE. Text is checked against
// the column's width. Throws JetError(Constraint) for a value the column
// cannot take (wrong kind, out of range, too long), naming the column.
StoredField EncodeFieldValue(const Column& column, const Value& value);
// The plain bytes a Memo (text) or OLE value stores in its long value.
std::vector<std::uint8_t> LongValueData(const Column& column, const Value& value);
// Back from stored bytes: the read side's DecodeRow (RowCodec.h).

}  // namespace vorenta::jet
