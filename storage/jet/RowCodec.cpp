#include "storage/jet/RowCodec.h"

#include <string>

#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/TextCodec.h"

namespace vorenta::jet {
namespace {

struct RowContext {
  const PageSource& file;
  std::string_view table;
  std::uint32_t page;
  std::uint16_t slot;

  [[noreturn]] void Fail(const std::string& what) const {
    ThrowCorrupt(file.Name(), page,
                 "row " + std::to_string(slot) + " of table '" + std::string(table) + "' " + what);
  }
  std::string ColumnText(const Column& c) const {
    return "column '" + c.name + "' of table '" + std::string(table) + "'";
  }
};

Value DecodeValue(const RowContext& ctx, const Column& c, ByteSpan d) {
  const std::size_t need = ValueSize(c.type);
  if (d.size() < need)
    ctx.Fail("holds " + std::to_string(d.size()) + " bytes for " + ctx.ColumnText(c) +
             ", which needs " + std::to_string(need));
  switch (c.type) {
    case ColumnType::Boolean:
      return Value(true);  // not reached: decided by the null mask
    case ColumnType::Byte:
      return Value(Get8(d, 0));
    case ColumnType::Integer:
      return Value(static_cast<std::int16_t>(Get16(d, 0)));
    case ColumnType::Long:
      return Value(static_cast<std::int32_t>(Get32(d, 0)));
    case ColumnType::Currency:
      return Value(Currency{static_cast<std::int64_t>(Get64(d, 0))});
    case ColumnType::Single:
      return Value(GetFloat(d, 0));
    case ColumnType::Double:
      return Value(GetDouble(d, 0));
    case ColumnType::DateTime:
      return Value(DateTime{GetDouble(d, 0)});
    case ColumnType::Guid: {
      Guid g;
      std::copy(d.begin(), d.begin() + 16, g.bytes.begin());
      return Value(g);
    }
    case ColumnType::Numeric: {
      Decimal x;
      x.negative = (d[0] & 0x80) != 0;
      x.precision = c.precision;
      x.scale = c.scale;
      x.high = (static_cast<std::uint64_t>(Get32(d, 1)) << 32) | Get32(d, 5);
      x.low = (static_cast<std::uint64_t>(Get32(d, 9)) << 32) | Get32(d, 13);
      return Value(x);
    }
    case ColumnType::Text:
      return Value(DecodeJetText(d));
    case ColumnType::Binary:
      return Value(Bytes(d.begin(), d.end()));
    case ColumnType::Memo:
      return Value(DecodeJetText(ReadLongValue(ctx.file, ctx.page, d, ctx.ColumnText(c))));
    case ColumnType::Ole:
      return Value(ReadLongValue(ctx.file, ctx.page, d, ctx.ColumnText(c)));
  }
  return Value();
}

}  // namespace

void DecodeRow(const PageSource& file, const TableDef& def, std::string_view table,
               std::uint32_t page, std::uint16_t slot, ByteSpan row, std::vector<Value>& values) {
  const RowContext ctx{file, table, page, slot};
  const std::size_t size = row.size();
  if (size < format::kRowColumnCountSize) ctx.Fail("is shorter than its column count");
  const std::uint16_t numCols = Get16(row, 0);
  const std::size_t maskSize = (numCols + 7u) / 8u;
  if (size < format::kRowColumnCountSize + maskSize)
    ctx.Fail("claims " + std::to_string(numCols) + " columns but holds only " +
             std::to_string(size) + " bytes");
  const ByteSpan mask = row.subspan(size - maskSize);

  // The variable-offset table, when the table has variable-length columns.
  std::size_t dataEnd = size - maskSize;  // end of the fixed and variable data
  std::uint16_t varCount = 0;
  std::size_t varTable = 0;  // position of var offset 0's low byte + 2
  const bool hasVarTable = def.variableColumns > 0;
  if (hasVarTable) {
    if (dataEnd < format::kRowColumnCountSize + format::kRowVarCountSize)
      ctx.Fail("has no room for its variable-column count");
    varCount = Get16(row, dataEnd - format::kRowVarCountSize);
    const std::size_t tableSize = format::kRowVarOffsetSize * (varCount + 1u);
    if (dataEnd < format::kRowColumnCountSize + format::kRowVarCountSize + tableSize)
      ctx.Fail("claims " + std::to_string(varCount) + " variable columns but holds only " +
               std::to_string(size) + " bytes");
    varTable = dataEnd - format::kRowVarCountSize;
    dataEnd = varTable - tableSize;
  }
  auto varOffset = [&](std::size_t k) {
    return Get16(row, varTable - format::kRowVarOffsetSize * (k + 1));
  };

  values.resize(def.columns.size());
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const Column& c = def.columns[i];
    const bool present = c.number < numCols && ((mask[c.number / 8] >> (c.number % 8)) & 1) != 0;
    if (c.type == ColumnType::Boolean) {
      values[i] = Value(present);
      continue;
    }
    if (!present) {
      values[i] = Value();
      continue;
    }
    ByteSpan data;
    if (c.IsFixedLength()) {
      const std::size_t start = format::kRowColumnCountSize + c.fixedOffset;
      const std::size_t len = FixedColumnSize(c);
      if (start + len > dataEnd)
        ctx.Fail("ends at byte " + std::to_string(dataEnd) + ", before fixed " + ctx.ColumnText(c) +
                 " (bytes " + std::to_string(start) + ".." + std::to_string(start + len) + ")");
      data = row.subspan(start, len);
    } else {
      if (!hasVarTable || c.varIndex >= varCount) {
        values[i] = Value();
        continue;
      }
      const std::size_t start = varOffset(c.varIndex);
      const std::size_t end = varOffset(c.varIndex + 1u);
      if (start > end || end > dataEnd || start < format::kRowColumnCountSize)
        ctx.Fail("places variable " + ctx.ColumnText(c) + " at bytes " + std::to_string(start) +
                 ".." + std::to_string(end) + ", outside its data (2.." + std::to_string(dataEnd) +
                 ")");
      data = row.subspan(start, end - start);
    }
    values[i] = DecodeValue(ctx, c, data);
  }
}

}  // namespace vorenta::jet
