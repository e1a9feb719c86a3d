#include "storage/jet/RowCodec.h"

#include <string>

#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/TextCodec.h"

namespace vorenta::jet {

RowReader::RowReader(const PageSource& file, const TableDef& def, std::string_view table,
                     std::uint32_t page, std::uint16_t slot, ByteSpan row)
    : file_(&file), def_(&def), table_(table), page_(page), slot_(slot), row_(row) {
  const std::size_t size = row.size();
  if (size < format::kRowColumnCountSize) Fail("is shorter than its column count");
  numCols_ = Get16(row, 0);
  const std::size_t maskSize = (numCols_ + 7u) / 8u;
  if (size < format::kRowColumnCountSize + maskSize)
    Fail("claims " + std::to_string(numCols_) + " columns but holds only " +
         std::to_string(size) + " bytes");
  mask_ = row.subspan(size - maskSize);
  dataEnd_ = size - maskSize;
  if (def.variableColumns == 0) return;
  if (dataEnd_ < format::kRowColumnCountSize + format::kRowVarCountSize)
    Fail("has no room for its variable-column count");
  varCount_ = Get16(row, dataEnd_ - format::kRowVarCountSize);
  const std::size_t tableSize = format::kRowVarOffsetSize * (varCount_ + 1u);
  if (dataEnd_ < format::kRowColumnCountSize + format::kRowVarCountSize + tableSize)
    Fail("claims " + std::to_string(varCount_) + " variable columns but holds only " +
         std::to_string(size) + " bytes");
  varTable_ = dataEnd_ - format::kRowVarCountSize;
  dataEnd_ = varTable_ - tableSize;
}

void RowReader::Fail(const std::string& what) const {
  ThrowCorrupt(file_->Name(), page_,
               "row " + std::to_string(slot_) + " of table '" + std::string(table_) + "' " + what);
}

std::string RowReader::ColumnText(const Column& c) const {
  return "column '" + c.name + "' of table '" + std::string(table_) + "'";
}

Value RowReader::Decode(std::size_t column) const {
  const Column& c = def_->columns[column];
  const bool present =
      c.number < numCols_ && ((mask_[c.number / 8] >> (c.number % 8)) & 1) != 0;
  if (c.type == ColumnType::Boolean) return Value(present);
  if (!present) return Value();
  if (c.IsFixedLength()) {
    const std::size_t start = format::kRowColumnCountSize + c.fixedOffset;
    const std::size_t len = FixedColumnSize(c);
    if (start + len > dataEnd_)
      Fail("ends at byte " + std::to_string(dataEnd_) + ", before fixed " + ColumnText(c) +
           " (bytes " + std::to_string(start) + ".." + std::to_string(start + len) + ")");
    return DecodeData(c, row_.subspan(start, len));
  }
  if (def_->variableColumns == 0 || c.varIndex >= varCount_) return Value();
  auto varOffset = [&](std::size_t k) {
    return Get16(row_, varTable_ - format::kRowVarOffsetSize * (k + 1));
  };
  const std::size_t start = varOffset(c.varIndex);
  const std::size_t end = varOffset(c.varIndex + 1u);
  if (start > end || end > dataEnd_ || start < format::kRowColumnCountSize)
    Fail("places variable " + ColumnText(c) + " at bytes " + std::to_string(start) + ".." +
         std::to_string(end) + ", outside its data (2.." + std::to_string(dataEnd_) + ")");
  return DecodeData(c, row_.subspan(start, end - start));
}

Value RowReader::DecodeData(const Column& c, ByteSpan d) const {
  const std::size_t need = ValueSize(c.type);
  if (d.size() < need)
    Fail("holds " + std::to_string(d.size()) + " bytes for " + ColumnText(c) + ", which needs " +
         std::to_string(need));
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
      return Value(DecodeJetText(ReadLongValue(*file_, page_, d, ColumnText(c))));
    case ColumnType::Ole:
      return Value(ReadLongValue(*file_, page_, d, ColumnText(c)));
  }
  return Value();
}

void DecodeRow(const PageSource& file, const TableDef& def, std::string_view table,
               std::uint32_t page, std::uint16_t slot, ByteSpan row, std::vector<Value>& values) {
  const RowReader reader(file, def, table, page, slot, row);
  values.resize(def.columns.size());
  for (std::size_t i = 0; i < def.columns.size(); ++i) values[i] = reader.Decode(i);
}

}  // namespace vorenta::jet
