#pragma once
// Memo and OLE values. In the row a long value is a 12-byte header:
//   0 length (3), 3 storage: 0x80 inline, 0x40 one LVAL row, 0x00 chain,
//   4 row pointer of the first LVAL row (slot in the low byte), 8 zero (4)
// with the data following the header when inline. LVAL rows live on data
// pages owned by "LVAL"; in a chain each row starts with the pointer to the
// next row (0 in the last). The pages belong to the column's own usage maps.

#include <cstdint>
#include <span>
#include <vector>

#include "storage/jet/TableDef.h"

namespace vorenta::jet {

class Pager;
class UsageMaps;

class LongValues {
 public:
  LongValues(Pager& pager, UsageMaps& maps) : pager_(pager), maps_(maps) {}
  // Stores `data` for `column`; returns the field bytes for the row.
  std::vector<std::uint8_t> Write(const Column& column, std::span<const std::uint8_t> data);
  // The value's bytes from its field bytes (the read side's ReadLongValue
  // over the pager). Throws JetError(CorruptFile).
  std::vector<std::uint8_t> Read(std::span<const std::uint8_t> field, std::uint32_t rowPage = 0);
  // Gives back the LVAL rows of a stored value.
  void Free(const Column& column, std::span<const std::uint8_t> field);
  // The LVAL rows (page << 8 | slot) a field uses, for checks.
  std::vector<std::uint32_t> Rows(std::span<const std::uint8_t> field);

 private:
  std::uint32_t AddRow(const Column& column, std::span<const std::uint8_t> row);

  Pager& pager_;
  UsageMaps& maps_;
};

}  // namespace vorenta::jet
