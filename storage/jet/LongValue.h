#pragma once
// Long values (Memo, OLE). In the row, the column holds a 12-byte field:
//
//   0..3   length in the low 30 bits; the top two bits say where the data is:
//          0x80 (in the 4th byte) inline, 0x40 one LVAL row, 0x00 a chain
//   4..7   row pointer (row number low byte, page above) to the first LVAL row
//   8..11  0
//
// Inline data follows the field in the row. A single LVAL row is data only; in
// a chain each LVAL row starts with the pointer (same form) to the next row,
// 0 in the last, then data. LVAL rows sit on data pages marked "LVAL".

#include <cstdint>
#include <string_view>

#include "storage/jet/Coding.h"
#include "storage/jet/Pager.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

// The value whose field (the column's bytes in the row, header included) is
// `field`, found on page `rowPage`. `what` names the value in error messages
// ("column 'Notes' of table 'data'"). Throws JetError (CorruptFile) on a
// field, pointer or chain that does not hold together (loops included).
Bytes ReadLongValue(const PageSource& file, std::uint32_t rowPage, ByteSpan field,
                    std::string_view what);

}  // namespace vorenta::jet
