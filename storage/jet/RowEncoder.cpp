#include "storage/jet/RowEncoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

[[noreturn]] void Bad(std::uint32_t page, const std::string& what) {
  throw JetError(ErrorKind::CorruptFile,
                 "The database is damaged: a row on data page " + std::to_string(page) + " " + what + ".");
}

bool HasNoData(const Column& c) { return c.type == ColumnType::Boolean; }

}  // namespace

std::size_t FixedAreaSize(const TableDef& def) {
  std::size_t size = 0;
  for (const auto& c : def.columns)
    if (c.IsFixedLength() && !HasNoData(c)) size = std::max<std::size_t>(size, c.fixedOffset + c.length);
  return size;
}

std::vector<std::uint8_t> EncodeRow(const TableDef& def, const std::vector<StoredField>& fields) {
  const std::size_t numCols = std::max<std::size_t>(def.maxColumns, def.columns.empty() ? 0 : def.columns.back().number + 1u);
  std::vector<std::uint8_t> row(2 + FixedAreaSize(def), 0);
  Put16(row.data(), 0, static_cast<std::uint32_t>(numCols));
  std::vector<std::uint8_t> mask((numCols + 7) / 8, 0);
  std::size_t varSlots = 0;
  for (const auto& c : def.columns)
    if (!c.IsFixedLength()) varSlots = std::max<std::size_t>(varSlots, c.varIndex + 1u);
  std::vector<const std::vector<std::uint8_t>*> varData(varSlots, nullptr);
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const Column& c = def.columns[i];
    const StoredField& f = fields[i];
    if (!f) continue;
    mask[c.number / 8] |= static_cast<std::uint8_t>(1u << (c.number % 8));
    if (HasNoData(c)) continue;
    if (c.IsFixedLength()) {
      std::memcpy(row.data() + 2 + c.fixedOffset, f->data(), std::min<std::size_t>(f->size(), c.length));
    } else {
      varData[c.varIndex] = &*f;
    }
  }
  if (varSlots > 0) {
    std::vector<std::uint16_t> offsets;
    for (std::size_t s = 0; s < varSlots; ++s) {
      offsets.push_back(static_cast<std::uint16_t>(row.size()));
      if (varData[s]) row.insert(row.end(), varData[s]->begin(), varData[s]->end());
    }
    offsets.push_back(static_cast<std::uint16_t>(row.size()));  // eod
    for (std::size_t s = offsets.size(); s-- > 0;) Append16(row, offsets[s]);
    Append16(row, static_cast<std::uint32_t>(varSlots));
  }
  row.insert(row.end(), mask.begin(), mask.end());
  return row;
}

std::vector<StoredField> DecodeStoredFields(const TableDef& def, std::span<const std::uint8_t> row, std::uint32_t page) {
  if (row.size() < 3) Bad(page, "is too short");
  const std::size_t numCols = Get16(row.data(), 0);
  const std::size_t maskSize = (numCols + 7) / 8;
  if (2 + maskSize > row.size()) Bad(page, "is shorter than its null mask");
  const std::uint8_t* mask = row.data() + row.size() - maskSize;
  bool anyVar = false;
  for (const auto& c : def.columns) anyVar |= !c.IsFixedLength();
  std::size_t varCount = 0;
  std::vector<std::size_t> offsets;
  if (anyVar) {
    if (row.size() < maskSize + 4) Bad(page, "is shorter than its variable-column table");
    const std::size_t countAt = row.size() - maskSize - 2;
    varCount = Get16(row.data(), countAt);
    if (countAt < 2 * (varCount + 1)) Bad(page, "claims more variable columns than it holds");
    for (std::size_t s = 0; s <= varCount; ++s) {
      const std::size_t off = Get16(row.data(), countAt - 2 * (s + 1));
      if (off > countAt - 2 * (varCount + 1)) Bad(page, "has a variable column past its end");
      offsets.push_back(off);
    }
  }
  std::vector<StoredField> fields(def.columns.size());
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const Column& c = def.columns[i];
    if (c.number >= numCols) continue;
    const bool bit = (mask[c.number / 8] >> (c.number % 8)) & 1;
    if (!bit) continue;
    if (HasNoData(c)) {
      fields[i] = std::vector<std::uint8_t>{};
    } else if (c.IsFixedLength()) {
      if (2 + std::size_t{c.fixedOffset} + c.length > row.size()) Bad(page, "is shorter than its fixed columns");
      fields[i] = std::vector<std::uint8_t>(row.begin() + 2 + c.fixedOffset, row.begin() + 2 + c.fixedOffset + c.length);
    } else if (c.varIndex < varCount) {
      const std::size_t b = offsets[c.varIndex], e = offsets[c.varIndex + 1];
      if (b > e) Bad(page, "has variable columns out of order");
      fields[i] = std::vector<std::uint8_t>(row.begin() + static_cast<std::ptrdiff_t>(b), row.begin() + static_cast<std::ptrdiff_t>(e));
    }
  }
  return fields;
}

}  // namespace vorenta::jet
