#pragma once
// Long values (Memo, OLE): read for any reader (ReadLongValue) and written,
// freed and listed through the pager (LongValues). In the row, the column
// holds a 12-byte field:
//
//   0..3   length in the low 30 bits; the top two bits say where the data is:
//          0x80 (in the 4th byte) inline, 0x40 one LVAL row, 0x00 a chain
//   4..7   row pointer (row number low byte, page above) to the first LVAL row
//   8..11  0
//
// Inline data follows the field in the row. A single LVAL row is data only; in
// a chain each LVAL row starts with the pointer (same form) to the next row,
// 0 in the last, then data. LVAL rows sit on data pages marked "LVAL" that
// belong to the column's own usage maps.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/LazyText.h"
#include "storage/jet/Pager.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/UsageMap.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

// The value whose field (the column's bytes in the row, header included) is
// `field`, found on page `rowPage`. `what` names the value in error messages.
// Throws JetError (CorruptFile) on a field, pointer or chain that does not
// hold together (loops included).
Bytes ReadLongValue(const PageSource& file, std::uint32_t rowPage, ByteSpan field,
                    const LazyText& what);

// The same value's bytes where they lie, not copied: in the row (whose bytes
// must outlive it) or on its one LVAL row, whose page it keeps; a chain's
// pieces are gathered into `chained`. Moves keep `bytes` valid; copies would
// not, so there are none.
struct LongValueBytes {
  LongValueBytes() = default;
  LongValueBytes(LongValueBytes&&) = default;
  LongValueBytes(const LongValueBytes&) = delete;
  LongValueBytes& operator=(const LongValueBytes&) = delete;

  PageRef page;
  Bytes chained;
  ByteSpan bytes;
};
LongValueBytes ViewLongValue(const PageSource& file, std::uint32_t rowPage, ByteSpan field,
                             const LazyText& what);

class Pager;
class UsageMaps;

class LongValues {
 public:
  LongValues(Pager& pager, UsageMaps maps) : pager_(pager), maps_(maps) {}
  // Stores `data` for `column`; returns the field bytes for the row.
  std::vector<std::uint8_t> Write(const Column& column, std::span<const std::uint8_t> data);
  // The value's bytes from its field bytes (the read side's ReadLongValue
  // over the pager). Throws JetError(CorruptFile).
  std::vector<std::uint8_t> Read(std::span<const std::uint8_t> field, std::uint32_t rowPage = 0);
  // Gives back the LVAL rows of a stored value; a page left without rows
  // goes back to the file.
  void Free(const Column& column, std::span<const std::uint8_t> field);
  // The LVAL rows (page << 8 | slot) a field uses, for checks.
  std::vector<std::uint32_t> Rows(std::span<const std::uint8_t> field);

 private:
  std::uint32_t AddRow(const Column& column, std::span<const std::uint8_t> row);
  RowData LvalRow(std::uint32_t pointer);
  void RequireLongValueMaps(const Column& column);
  void Release(const Column& column, std::uint32_t page);

  Pager& pager_;
  UsageMaps maps_;
  std::set<std::uint32_t> checkedMaps_;
};

}  // namespace vorenta::jet
