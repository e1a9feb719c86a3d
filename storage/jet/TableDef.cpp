#include "storage/jet/TableDef.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/UsageMap.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

// Bounds-checked reads over the joined definition; every fault is reported
// against the definition's first page.
class DefReader {
 public:
  DefReader(const PageSource& file, std::uint32_t page, std::string_view table,
            std::vector<std::uint8_t> bytes)
      : file_(file), page_(page), table_(table), bytes_(std::move(bytes)) {}

  std::size_t Size() const { return bytes_.size(); }
  ByteSpan Span() const { return bytes_; }

  [[noreturn]] void Fail(const std::string& what) const {
    ThrowCorrupt(file_.Name(), page_, "table definition of '" + std::string(table_) + "' " + what);
  }
  void Need(std::size_t at, std::size_t n, const char* what) const {
    if (at > bytes_.size() || n > bytes_.size() - at)
      Fail(std::string("ends before its ") + what + " (needs bytes " + std::to_string(at) + ".." +
           std::to_string(at + n) + ", holds " + std::to_string(bytes_.size()) + ")");
  }
  std::uint8_t U8(std::size_t at) const { return Get8(bytes_, at); }
  std::uint16_t U16(std::size_t at) const { return Get16(bytes_, at); }
  std::uint32_t U32(std::size_t at) const { return Get32(bytes_, at); }

  // A name: 2-byte byte length, then UTF-16LE. Advances `at`.
  std::string Name(std::size_t& at, const char* what) const {
    Need(at, format::kNameLengthSize, what);
    const std::uint16_t len = U16(at);
    at += format::kNameLengthSize;
    if (len % 2 != 0)
      Fail(std::string("has a ") + what + " of odd byte length " + std::to_string(len));
    Need(at, len, what);
    std::u16string name;
    for (std::size_t i = 0; i < len; i += 2) name += static_cast<char16_t>(U16(at + i));
    at += len;
    return text::Utf16ToUtf8(name);
  }

 private:
  const PageSource& file_;
  std::uint32_t page_;
  std::string_view table_;
  std::vector<std::uint8_t> bytes_;
};

// Joins the TDEF pages starting at `first`: the first page whole, the others
// from offset 8 on.
std::vector<std::uint8_t> JoinPages(const PageSource& file, std::uint32_t first,
                                    std::string_view table, std::vector<std::uint32_t>& pages) {
  std::vector<std::uint8_t> bytes;
  std::set<std::uint32_t> seen;
  const std::string who = "table definition of '" + std::string(table) + "'";
  for (std::uint32_t n = first; n != 0;) {
    if (!seen.insert(n).second)
      ThrowCorrupt(file.Name(), n, who + " continues on a page it already holds (a loop)");
    if (seen.size() > format::kMaxTdefPages)
      ThrowCorrupt(
          file.Name(), first,
          who + " runs over more than " + std::to_string(format::kMaxTdefPages) + " pages");
    const PageRef page = file.Read(n, who.c_str());
    if ((*page)[0] != format::kPageTableDef)
      ThrowCorrupt(
          file.Name(), n,
          who + " expected a table definition page, found page type " + std::to_string((*page)[0]));
    pages.push_back(n);
    const std::size_t from = bytes.empty() ? 0 : format::kTdefContinuationHeaderSize;
    bytes.insert(bytes.end(), page->begin() + static_cast<std::ptrdiff_t>(from), page->end());
    n = Get32(*page, format::kTdefNextPageOffset);
  }
  return bytes;
}

bool KnownType(std::uint8_t t) {
  return (t >= 0x01 && t <= 0x0C) || t == 0x0F || t == 0x10 || t == 0x11;
}

}  // namespace

std::size_t ValueSize(ColumnType type) {
  switch (type) {
    case ColumnType::Byte:
      return 1;
    case ColumnType::Integer:
      return 2;
    case ColumnType::Long:
    case ColumnType::Single:
      return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime:
      return 8;
    case ColumnType::Guid:
      return 16;
    case ColumnType::Numeric:
      return 17;
    default:
      return 0;
  }
}

std::size_t FixedColumnSize(const Column& column) {
  if (column.type == ColumnType::Boolean) return 0;
  const std::size_t size = ValueSize(column.type);
  return size != 0 ? size : column.length;
}

std::optional<std::string> VariableColumnsFault(const TableDef& def, std::string_view table) {
  bool anyVariable = false;
  for (const auto& c : def.columns) anyVariable |= !c.IsFixedLength();
  if (anyVariable == (def.variableColumns != 0)) return std::nullopt;
  return "table '" + std::string(table) + "' claims " + std::to_string(def.variableColumns) +
         " variable columns but has " + (anyVariable ? "some" : "none");
}

TableDef DecodeTableDef(const PageSource& file, std::uint32_t firstPage, std::string_view table) {
  TableDef def;
  def.firstPage = firstPage;
  DefReader r(file, firstPage, table, JoinPages(file, firstPage, table, def.pages));
  r.Need(0, format::kTdefRealIndexCountsOffset, "header");
  def.rowCount = r.U32(format::kTdefRowCountOffset);
  def.nextAutoNumber = r.U32(format::kTdefAutoNumberOffset);
  def.tableType = r.U8(format::kTdefTableTypeOffset);
  def.maxColumns = r.U16(format::kTdefMaxColumnsOffset);
  def.variableColumns = r.U16(format::kTdefVarColumnsOffset);
  const std::uint16_t columnCount = r.U16(format::kTdefColumnCountOffset);
  const std::uint32_t logicalCount = r.U32(format::kTdefLogicalIndexCountOffset);
  const std::uint32_t realCount = r.U32(format::kTdefRealIndexCountOffset);
  def.ownedPagesMap = r.U32(format::kTdefOwnedMapOffset);
  def.freePagesMap = r.U32(format::kTdefFreeMapOffset);

  if (columnCount > format::kMaxColumns)
    r.Fail("claims " + std::to_string(columnCount) + " columns, more than Jet allows (255)");
  if (realCount > format::kMaxIndexes)
    r.Fail("claims " + std::to_string(realCount) + " physical indexes, more than Jet allows (32)");
  if (logicalCount > 4 * format::kMaxIndexes)
    r.Fail("claims " + std::to_string(logicalCount) + " indexes");

  // Per-real-index row counts.
  std::size_t at = format::kTdefRealIndexCountsOffset;
  r.Need(at, realCount * format::kTdefRealIndexCountEntrySize, "index counts");
  std::vector<std::uint32_t> realRowCounts;
  for (std::uint32_t i = 0; i < realCount; ++i, at += format::kTdefRealIndexCountEntrySize)
    realRowCounts.push_back(r.U32(at + format::kTdefRealIndexRowCountOffset));

  // Column descriptors.
  const std::size_t descriptorsFit = (r.Size() - std::min(r.Size(), at)) / format::kColumnEntrySize;
  if (columnCount > descriptorsFit)
    r.Fail("claims " + std::to_string(columnCount) + " columns but holds at most " +
           std::to_string(descriptorsFit));
  std::vector<Column> columns(columnCount);
  std::vector<std::uint8_t> types(columnCount);
  for (std::size_t i = 0; i < columnCount; ++i, at += format::kColumnEntrySize) {
    Column& c = columns[i];
    types[i] = r.U8(at + format::kColumnTypeOffset);
    c.number = r.U16(at + format::kColumnNumberOffset);
    c.varIndex = r.U16(at + format::kColumnVarIndexOffset);
    c.flags = r.U8(at + format::kColumnFlagsOffset);
    c.miscFlags = r.U8(at + format::kColumnMiscFlagsOffset);
    c.fixedOffset = r.U16(at + format::kColumnFixedOffsetOffset);
    c.length = r.U16(at + format::kColumnLengthOffset);
    c.sortOrder = r.U16(at + format::kColumnMiscOffset);
    c.sortOrderVersion = r.U8(at + format::kColumnMiscExtOffset + 1);
    c.precision = r.U8(at + format::kColumnMiscOffset);
    c.scale = r.U8(at + format::kColumnMiscOffset + 1);
  }
  for (auto& c : columns) c.name = r.Name(at, "column name");
  for (std::size_t i = 0; i < columnCount; ++i) {
    if (!KnownType(types[i])) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", types[i]);
      // No Jet 4 file holds such a column: the definition is damaged.
      r.Fail("gives column '" + columns[i].name + "' the type " + hex +
             ", which Jet 4 does not define");
    }
    columns[i].type = static_cast<ColumnType>(types[i]);
  }

  // Check each column against the format's rules.
  std::set<std::uint16_t> numbers;
  for (const auto& c : columns) {
    const std::string col = "column '" + c.name + "'";
    if (!numbers.insert(c.number).second)
      r.Fail("gives two columns the number " + std::to_string(c.number));
    if (c.number >= def.maxColumns)
      r.Fail("gives " + col + " number " + std::to_string(c.number) + ", not below max_cols " +
             std::to_string(def.maxColumns));
    if (c.type == ColumnType::Numeric && c.scale > format::kMaxNumericScale)
      r.Fail("gives Decimal " + col + " scale " + std::to_string(c.scale) + " (at most 28)");
    if (c.IsFixedLength()) {
      if (c.IsLongValue()) r.Fail("marks Memo/OLE " + col + " as fixed-length");
      if (c.fixedOffset + FixedColumnSize(c) > kPageSize)
        r.Fail("places fixed " + col + " at offset " + std::to_string(c.fixedOffset) +
               ", beyond any row");
    }
  }
  std::sort(columns.begin(), columns.end(),
            [](const Column& a, const Column& b) { return a.number < b.number; });

  // Real indexes.
  r.Need(at, realCount * format::kRealIndexEntrySize, "physical indexes");
  for (std::uint32_t i = 0; i < realCount; ++i, at += format::kRealIndexEntrySize) {
    RealIndex x;
    x.number = i;
    for (std::size_t k = 0; k < format::kRealIndexMaxColumns; ++k) {
      const std::size_t e = at + format::kRealIndexColumnsOffset + k * format::kRealIndexColumnSize;
      const std::uint16_t col = r.U16(e);
      if (col == format::kRealIndexNoColumn) continue;
      x.columns.push_back({col, r.U8(e + 2) == 0x01});
    }
    x.usageMap = r.U32(at + format::kRealIndexUsageMapOffset);
    x.rootPage = r.U32(at + format::kRealIndexRootOffset);
    x.flags = r.U8(at + format::kRealIndexFlagsOffset);
    x.rowCount = realRowCounts[i];
    def.realIndexes.push_back(std::move(x));
  }

  // Logical indexes and their names.
  r.Need(at, logicalCount * format::kLogicalIndexEntrySize, "indexes");
  for (std::uint32_t i = 0; i < logicalCount; ++i, at += format::kLogicalIndexEntrySize) {
    Index x;
    x.number = r.U32(at + format::kLogicalIndexNumberOffset);
    x.realIndex = r.U32(at + format::kLogicalIndexRealOffset);
    x.relatedTableType = r.U8(at + format::kLogicalIndexRelTypeOffset);
    x.relatedIndex = static_cast<std::int32_t>(r.U32(at + format::kLogicalIndexRelIndexOffset));
    x.relatedTablePage = r.U32(at + format::kLogicalIndexRelTableOffset);
    x.cascadeUpdates = r.U8(at + format::kLogicalIndexCascadeUpdOffset) != 0;
    x.cascadeDeletes = r.U8(at + format::kLogicalIndexCascadeDelOffset) != 0;
    const std::uint8_t kind = r.U8(at + format::kLogicalIndexTypeOffset);
    x.kind = kind == 1   ? IndexKind::PrimaryKey
             : kind == 2 ? IndexKind::ForeignKey
                         : IndexKind::Normal;
    if (x.realIndex >= realCount)
      r.Fail("has index " + std::to_string(i) + " backed by physical index " +
             std::to_string(x.realIndex) + " of " + std::to_string(realCount));
    x.columns = def.realIndexes[x.realIndex].columns;
    x.flags = def.realIndexes[x.realIndex].flags;
    def.indexes.push_back(std::move(x));
  }
  for (auto& x : def.indexes) x.name = r.Name(at, "index name");

  // Long-value column maps, up to column number 0xFFFF.
  for (;;) {
    r.Need(at, 2, "long-value column maps");
    const std::uint16_t col = r.U16(at);
    if (col == format::kLvMapEnd) break;
    r.Need(at, format::kLvMapEntrySize, "long-value column maps");
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [&](const Column& c) { return c.number == col; });
    if (it != columns.end()) {
      it->ownedPagesMap = r.U32(at + 2);
      it->freePagesMap = r.U32(at + 6);
    }
    at += format::kLvMapEntrySize;
  }
  def.columns = std::move(columns);
  return def;
}

namespace {

constexpr std::size_t kPageHeader = 8;
constexpr std::uint32_t kEntryTag = 0x659;      // repeated in every column and logical index
constexpr std::uint32_t kRealIndexTag = 0x783;  // leads every real index entry

[[noreturn]] void Bad(std::string_view file, std::uint32_t page, const std::string& what) {
  ThrowCorrupt(file, page, "table definition " + what);
}

void AppendName(std::vector<std::uint8_t>& out, const std::string& name) {
  const std::u16string u = text::Utf8ToUtf16(name);
  Append16(out, static_cast<std::uint32_t>(u.size() * 2));
  for (char16_t c : u) Append16(out, c);
}

void AppendColumn(std::vector<std::uint8_t>& out, const Column& c) {
  Append8(out, static_cast<std::uint8_t>(c.type));
  Append32(out, kEntryTag);
  Append16(out, c.number);
  Append16(out, c.varIndex);
  Append16(out, c.number);  // a second column number; Access writes a dense index here
  if (c.type == ColumnType::Numeric) {
    Append8(out, c.precision);
    Append8(out, c.scale);
  } else {
    Append16(out, c.sortOrder);
  }
  Append8(out, 0);
  Append8(out, c.sortOrderVersion);
  Append8(out, c.flags);
  Append8(out, c.miscFlags);
  Append32(out, 0);
  Append16(out, c.fixedOffset);
  Append16(out, c.length);
}

}  // namespace

TableDefLayout LocateSections(std::string_view file, const std::vector<std::uint8_t>& b,
                              std::uint32_t firstPage) {
  const std::uint8_t* d = b.data();
  // Jet's tdef_len counts from the start of the page; some writers count from
  // offset 8. The sections describe their own sizes, so the larger reading
  // only bounds them.
  const std::size_t end =
      std::min<std::size_t>(b.size(), std::size_t{Get32(d, format::kTdefLengthOffset)} + 8);
  const std::size_t columns = Get16(d, format::kTdefColumnCountOffset);
  const std::size_t logical = Get32(d, format::kTdefLogicalIndexCountOffset);
  const std::size_t real = Get32(d, format::kTdefRealIndexCountOffset);
  auto skipNames = [&](std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (at + 2 > end) Bad(file, firstPage, "is cut short in its names");
      at += 2 + Get16(d, at);
    }
    if (at > end) Bad(file, firstPage, "holds a name that runs past its end");
    return at;
  };
  TableDefLayout layout;
  layout.columns = format::kTdefRealIndexCountsOffset + format::kTdefRealIndexCountEntrySize * real;
  layout.names = layout.columns + format::kColumnEntrySize * columns;
  layout.realIndexes = skipNames(layout.names, columns);
  layout.logicalIndexes = layout.realIndexes + format::kRealIndexEntrySize * real;
  layout.logicalNames = layout.logicalIndexes + format::kLogicalIndexEntrySize * logical;
  layout.longValueMaps = skipNames(layout.logicalNames, logical);
  std::size_t at = layout.longValueMaps;
  while (at + 2 <= end && Get16(d, at) != format::kLvMapEnd) at += format::kLvMapEntrySize;
  if (at + 2 > end) Bad(file, firstPage, "has no end to its long-value maps");
  layout.end = at + 2;
  return layout;
}

std::vector<std::uint8_t> EncodeTableDef(const TableDef& def) {
  std::vector<std::uint8_t> out(format::kTdefRealIndexCountsOffset, 0);
  out[0] = 0x02;
  out[1] = 0x01;
  std::uint8_t* d = out.data();
  Put32(d, 12, kEntryTag);
  Put32(d, format::kTdefRowCountOffset, def.rowCount);
  Put32(d, format::kTdefAutoNumberOffset, def.nextAutoNumber);
  d[kTdefAutoFlagOffset] = 0x01;
  d[format::kTdefTableTypeOffset] = def.tableType;
  Put16(d, format::kTdefMaxColumnsOffset, def.maxColumns);
  Put16(d, format::kTdefVarColumnsOffset, def.variableColumns);
  Put16(d, format::kTdefColumnCountOffset, static_cast<std::uint32_t>(def.columns.size()));
  Put32(d, format::kTdefLogicalIndexCountOffset, static_cast<std::uint32_t>(def.indexes.size()));
  Put32(d, format::kTdefRealIndexCountOffset, static_cast<std::uint32_t>(def.realIndexes.size()));
  Put32(d, format::kTdefOwnedMapOffset, def.ownedPagesMap);
  Put32(d, format::kTdefFreeMapOffset, def.freePagesMap);
  for (const auto& r : def.realIndexes) {
    Append32(out, 0);
    Append32(out, r.rowCount);
    Append32(out, 0);
  }
  for (const auto& c : def.columns) AppendColumn(out, c);
  for (const auto& c : def.columns) AppendName(out, c.name);
  for (const auto& r : def.realIndexes) {
    Append32(out, kRealIndexTag);
    for (std::size_t k = 0; k < 10; ++k) {
      if (k < r.columns.size()) {
        Append16(out, r.columns[k].columnNumber);
        Append8(out, r.columns[k].ascending ? 1 : 0);
      } else {
        Append16(out, 0xFFFF);
        Append8(out, 0);
      }
    }
    Append32(out, r.usageMap);
    Append32(out, r.rootPage);
    Append32(out, 0);
    Append8(out, r.flags);
    for (int k = 0; k < 5; ++k) Append8(out, 0);
  }
  for (const auto& x : def.indexes) {
    Append32(out, kEntryTag);
    Append32(out, x.number);
    Append32(out, x.realIndex);
    Append8(out, x.relatedTableType);
    Append32(out, static_cast<std::uint32_t>(x.relatedIndex));
    Append32(out, x.relatedTablePage);
    // Every index Jet writes carries 04 04 in the two cascade bytes.
    Append8(out, x.cascadeUpdates ? 1 : 4);
    Append8(out, x.cascadeDeletes ? 1 : 4);
    Append8(out, static_cast<std::uint8_t>(x.kind));
    Append32(out, 0);
  }
  for (const auto& x : def.indexes) AppendName(out, x.name);
  for (const auto& c : def.columns) {
    if (!c.IsLongValue()) continue;
    Append16(out, c.number);
    Append32(out, c.ownedPagesMap);
    Append32(out, c.freePagesMap);
  }
  Append16(out, 0xFFFF);
  Put32(out.data(), format::kTdefLengthOffset, static_cast<std::uint32_t>(out.size()));
  return out;
}

void StoreTableDef(Pager& pager, UsageMaps& maps, TableDef& def,
                   const std::vector<std::uint8_t>& joined) {
  std::size_t at = 0;
  std::size_t index = 0;
  std::vector<std::uint8_t> bytes = joined;
  Put32(bytes.data(), format::kTdefLengthOffset, static_cast<std::uint32_t>(joined.size()));
  while (at < bytes.size() || index == 0) {
    if (index >= def.pages.size()) def.pages.push_back(maps.Allocate());
    const std::uint32_t page = def.pages[index];
    std::uint8_t* p = pager.Write(page);
    std::memset(p, 0, kPageSize);
    std::size_t chunk;
    if (index == 0) {
      chunk = std::min(bytes.size(), kPageSize);
      std::memcpy(p, bytes.data(), chunk);
      at = chunk;  // bytes used on this page, header included
    } else {
      chunk = std::min(bytes.size() - at, kPageSize - kPageHeader);
      std::memcpy(p + kPageHeader, bytes.data() + at, chunk);
      at += chunk;
      chunk += kPageHeader;
    }
    p[0] = 0x02;
    p[1] = 0x01;
    Put16(p, 2,
          static_cast<std::uint32_t>(kPageSize - kPageHeader -
                                     std::min(chunk, kPageSize - kPageHeader)));  // 4096 - 8 - used
    ++index;
  }
  // Pages no longer needed go back to the file.
  while (def.pages.size() > index) {
    maps.Free(def.pages.back());
    def.pages.pop_back();
  }
  for (std::size_t i = 0; i < def.pages.size(); ++i)
    Put32(pager.Write(def.pages[i]), 4, i + 1 < def.pages.size() ? def.pages[i + 1] : 0);
}

void SpliceColumn(Pager& pager, UsageMaps& maps, TableDef& def, const Column& column) {
  TableDef current = def;
  current.pages.clear();
  std::vector<std::uint8_t> joined = JoinPages(pager, def.firstPage, "", current.pages);
  const TableDefLayout layout = LocateSections(pager.Path(), joined, def.firstPage);
  joined.resize(layout.end);
  std::vector<std::uint8_t> descriptor, name, lvMap;
  AppendColumn(descriptor, column);
  AppendName(name, column.name);
  if (column.IsLongValue()) {
    Append16(lvMap, column.number);
    Append32(lvMap, column.ownedPagesMap);
    Append32(lvMap, column.freePagesMap);
  }
  // Insert from the back so earlier offsets stay valid.
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.end - 2), lvMap.begin(),
                lvMap.end());
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.realIndexes), name.begin(),
                name.end());
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.names), descriptor.begin(),
                descriptor.end());
  std::uint8_t* d = joined.data();
  Put16(d, format::kTdefMaxColumnsOffset,
        std::max<std::uint32_t>(Get16(d, format::kTdefMaxColumnsOffset), column.number + 1u));
  if (!column.IsFixedLength())
    Put16(d, format::kTdefVarColumnsOffset, Get16(d, format::kTdefVarColumnsOffset) + 1u);
  Put16(d, format::kTdefColumnCountOffset, Get16(d, format::kTdefColumnCountOffset) + 1u);
  StoreTableDef(pager, maps, current, joined);
  def = DecodeTableDef(pager, def.firstPage, "");
}

std::vector<std::uint8_t> RelocatedTableDef(const PageSource& from, const TableDef& source,
                                            const TableDef& relocated) {
  std::vector<std::uint32_t> pages;
  std::vector<std::uint8_t> joined = JoinPages(from, source.firstPage, "", pages);
  const TableDefLayout layout = LocateSections(from.Name(), joined, source.firstPage);
  joined.resize(layout.end);
  std::uint8_t* d = joined.data();
  Put32(d, format::kTdefRowCountOffset, 0);
  Put32(d, format::kTdefOwnedMapOffset, relocated.ownedPagesMap);
  Put32(d, format::kTdefFreeMapOffset, relocated.freePagesMap);
  for (std::size_t i = 0; i < relocated.realIndexes.size(); ++i) {
    Put32(d,
          format::kTdefRealIndexCountsOffset + format::kTdefRealIndexCountEntrySize * i +
              format::kTdefRealIndexRowCountOffset,
          0);
    const std::size_t at = layout.realIndexes + format::kRealIndexEntrySize * i;
    Put32(d, at + format::kRealIndexUsageMapOffset, relocated.realIndexes[i].usageMap);
    Put32(d, at + format::kRealIndexRootOffset, relocated.realIndexes[i].rootPage);
  }
  for (std::size_t i = 0; i < relocated.indexes.size(); ++i)
    Put32(d,
          layout.logicalIndexes + format::kLogicalIndexEntrySize * i +
              format::kLogicalIndexRelTableOffset,
          relocated.indexes[i].relatedTablePage);
  for (std::size_t at = layout.longValueMaps; Get16(d, at) != format::kLvMapEnd;
       at += format::kLvMapEntrySize)
    for (const auto& c : relocated.columns)
      if (c.number == Get16(d, at)) {
        Put32(d, at + 2, c.ownedPagesMap);
        Put32(d, at + 6, c.freePagesMap);
      }
  return joined;
}

void PatchColumnSortOrder(Pager& pager, UsageMaps& maps, TableDef& def, std::uint16_t columnNumber,
                          std::uint16_t sortOrder, std::uint8_t sortOrderVersion) {
  TableDef current = def;
  current.pages.clear();
  std::vector<std::uint8_t> joined = JoinPages(pager, def.firstPage, "", current.pages);
  const TableDefLayout layout = LocateSections(pager.Path(), joined, def.firstPage);
  for (std::size_t at = layout.columns; at < layout.names; at += format::kColumnEntrySize) {
    if (Get16(joined.data(), at + format::kColumnNumberOffset) != columnNumber) continue;
    Put16(joined.data(), at + format::kColumnMiscOffset, sortOrder);
    joined[at + format::kColumnMiscExtOffset + 1] = sortOrderVersion;
  }
  StoreTableDef(pager, maps, current, joined);
  def = DecodeTableDef(pager, def.firstPage, "");
}

void PatchIndexKeyCount(Pager& pager, std::uint32_t firstPage, std::size_t index,
                        std::uint32_t keys) {
  Put32(pager.Write(firstPage),
        format::kTdefRealIndexCountsOffset + format::kTdefRealIndexCountEntrySize * index +
            format::kTdefRealIndexRowCountOffset,
        keys);
}

void PatchTableCounts(Pager& pager, std::uint32_t firstPage, std::uint32_t rowCount,
                      std::uint32_t nextAutoNumber) {
  std::uint8_t* p = pager.Write(firstPage);
  Put32(p, format::kTdefRowCountOffset, rowCount);
  Put32(p, format::kTdefAutoNumberOffset, nextAutoNumber);
}

}  // namespace vorenta::jet
