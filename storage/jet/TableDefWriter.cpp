#include "storage/jet/TableDefWriter.h"

#include <algorithm>
#include <cstring>

#include "storage/jet/ByteCoding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/UsageMap.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kPageHeader = 8;
constexpr std::uint32_t kEntryTag = 0x659;      // repeated in every column and logical index
constexpr std::uint32_t kRealIndexTag = 0x783;  // leads every real index entry

[[noreturn]] void Bad(std::uint32_t page, const std::string& what) {
  throw JetError(ErrorKind::CorruptFile, "The database is damaged: table definition on page " +
                                             std::to_string(page) + " " + what + ".");
}

void AppendName(std::vector<std::uint8_t>& out, const std::string& name) {
  const std::u16string u = text::Utf8ToUtf16(name);
  AppendU16(out, static_cast<std::uint32_t>(u.size() * 2));
  for (char16_t c : u) AppendU16(out, c);
}

void AppendColumn(std::vector<std::uint8_t>& out, const Column& c) {
  AppendU8(out, static_cast<std::uint8_t>(c.type));
  AppendU32(out, kEntryTag);
  AppendU16(out, c.number);
  AppendU16(out, c.varIndex);
  AppendU16(out, c.number);  // a second column number; Access writes a dense index here
  if (c.type == ColumnType::Numeric) {
    AppendU8(out, c.precision);
    AppendU8(out, c.scale);
  } else {
    AppendU16(out, c.sortOrder);
  }
  AppendU8(out, 0);
  AppendU8(out, c.sortOrderVersion);
  AppendU8(out, c.flags);
  AppendU8(out, c.miscFlags);
  AppendU32(out, 0);
  AppendU16(out, c.fixedOffset);
  AppendU16(out, c.length);
}

std::string ReadName(const std::vector<std::uint8_t>& b, std::size_t& at, std::size_t end, std::uint32_t page) {
  if (at + 2 > end) Bad(page, "is cut short in its names");
  const std::size_t len = GetU16(b.data(), at);
  at += 2;
  if (at + len > end || len % 2 != 0) Bad(page, "holds a name that runs past its end");
  std::u16string u;
  for (std::size_t i = 0; i < len; i += 2) u.push_back(static_cast<char16_t>(GetU16(b.data(), at + i)));
  at += len;
  return text::Utf16ToUtf8(u);
}

std::vector<std::uint8_t> LoadJoined(Pager& pager, std::uint32_t first, std::vector<std::uint32_t>& pages) {
  std::vector<std::uint8_t> joined;
  std::uint32_t page = first;
  while (page != 0) {
    if (pages.size() >= format::kMaxTdefPages || std::find(pages.begin(), pages.end(), page) != pages.end())
      Bad(first, "continues in a loop");
    const std::uint8_t* p = pager.Read(page);
    if (p[0] != 0x02 || p[1] != 0x01) Bad(page, "is not a table definition page");
    pages.push_back(page);
    if (joined.empty()) joined.assign(p, p + kPageSize);
    else joined.insert(joined.end(), p + kPageHeader, p + kPageSize);
    page = GetU32(p, 4);
  }
  return joined;
}

}  // namespace

TableDef ReadTableDef(Pager& pager, std::uint32_t firstPage, TableDefLayout* layoutOut,
                      std::vector<std::uint8_t>* joinedOut) {
  TableDef def;
  def.firstPage = firstPage;
  std::vector<std::uint8_t> b = LoadJoined(pager, firstPage, def.pages);
  const std::uint8_t* d = b.data();
  // Jet's tdef_len counts from the start of the page; some writers count from
  // offset 8. The sections describe their own sizes, so the larger reading
  // only bounds them.
  const std::size_t end = std::min<std::size_t>(b.size(), std::size_t{GetU32(d, format::kTdefLengthOffset)} + 8);
  def.rowCount = GetU32(d, format::kTdefRowCountOffset);
  def.nextAutoNumber = GetU32(d, format::kTdefAutoNumberOffset);
  def.tableType = d[format::kTdefTableTypeOffset];
  def.maxColumns = GetU16(d, format::kTdefMaxColumnsOffset);
  def.variableColumns = GetU16(d, format::kTdefVarColumnsOffset);
  const std::size_t columns = GetU16(d, format::kTdefColumnCountOffset);
  const std::size_t logical = GetU32(d, format::kTdefLogicalIndexCountOffset);
  const std::size_t real = GetU32(d, format::kTdefRealIndexCountOffset);
  def.ownedPagesMap = GetU32(d, format::kTdefOwnedMapOffset);
  def.freePagesMap = GetU32(d, format::kTdefFreeMapOffset);
  if (columns > 256 || logical > 64 || real > 64) Bad(firstPage, "claims too many columns or indexes");
  TableDefLayout layout;
  std::size_t at = format::kTdefRealIndexCountsOffset;
  std::vector<std::uint32_t> realCounts;
  for (std::size_t i = 0; i < real; ++i, at += format::kTdefRealIndexCountEntrySize) {
    if (at + format::kTdefRealIndexCountEntrySize > end) Bad(firstPage, "is cut short in its index counts");
    realCounts.push_back(GetU32(d, at + format::kTdefRealIndexRowCountOffset));
  }
  layout.columns = at;
  if (at + columns * format::kColumnEntrySize > end)
    Bad(firstPage, "claims " + std::to_string(columns) + " columns but is shorter");
  for (std::size_t i = 0; i < columns; ++i, at += format::kColumnEntrySize) {
    Column c;
    c.type = static_cast<ColumnType>(d[at + format::kColumnTypeOffset]);
    c.number = GetU16(d, at + format::kColumnNumberOffset);
    c.varIndex = GetU16(d, at + format::kColumnVarIndexOffset);
    c.sortOrder = GetU16(d, at + format::kColumnMiscOffset);
    c.precision = d[at + format::kColumnMiscOffset];
    c.scale = d[at + format::kColumnMiscOffset + 1];
    c.sortOrderVersion = d[at + format::kColumnMiscExtOffset + 1];
    c.flags = d[at + format::kColumnFlagsOffset];
    c.miscFlags = d[at + format::kColumnMiscFlagsOffset];
    c.fixedOffset = GetU16(d, at + format::kColumnFixedOffsetOffset);
    c.length = GetU16(d, at + format::kColumnLengthOffset);
    def.columns.push_back(c);
  }
  layout.names = at;
  for (auto& c : def.columns) c.name = ReadName(b, at, end, firstPage);
  layout.realIndexes = at;
  if (at + real * format::kRealIndexEntrySize > end) Bad(firstPage, "is cut short in its indexes");
  for (std::size_t i = 0; i < real; ++i, at += format::kRealIndexEntrySize) {
    RealIndex r;
    r.number = static_cast<std::uint32_t>(i);
    for (std::size_t k = 0; k < 10; ++k) {
      const std::uint16_t col = GetU16(d, at + format::kRealIndexColumnsOffset + format::kRealIndexColumnSize * k);
      if (col != format::kRealIndexNoColumn)
        r.columns.push_back({col, d[at + format::kRealIndexColumnsOffset + format::kRealIndexColumnSize * k + 2] != 0});
    }
    r.usageMap = GetU32(d, at + format::kRealIndexUsageMapOffset);
    r.rootPage = GetU32(d, at + format::kRealIndexRootOffset);
    r.flags = d[at + format::kRealIndexFlagsOffset];
    r.rowCount = realCounts[i];
    def.realIndexes.push_back(r);
  }
  layout.logicalIndexes = at;
  if (at + logical * format::kLogicalIndexEntrySize > end) Bad(firstPage, "is cut short in its logical indexes");
  for (std::size_t i = 0; i < logical; ++i, at += format::kLogicalIndexEntrySize) {
    Index x;
    x.number = GetU32(d, at + format::kLogicalIndexNumberOffset);
    x.realIndex = GetU32(d, at + format::kLogicalIndexRealOffset);
    x.relatedTableType = d[at + format::kLogicalIndexRelTypeOffset];
    x.relatedIndex = static_cast<std::int32_t>(GetU32(d, at + format::kLogicalIndexRelIndexOffset));
    x.relatedTablePage = GetU32(d, at + format::kLogicalIndexRelTableOffset);
    x.cascadeUpdates = d[at + format::kLogicalIndexCascadeUpdOffset] == 1;
    x.cascadeDeletes = d[at + format::kLogicalIndexCascadeDelOffset] == 1;
    x.kind = static_cast<IndexKind>(d[at + format::kLogicalIndexTypeOffset]);
    if (x.realIndex >= real) Bad(firstPage, "has an index without its physical index");
    x.columns = def.realIndexes[x.realIndex].columns;
    x.flags = def.realIndexes[x.realIndex].flags;
    def.indexes.push_back(x);
  }
  layout.logicalNames = at;
  for (auto& x : def.indexes) x.name = ReadName(b, at, end, firstPage);
  layout.longValueMaps = at;
  while (true) {
    if (at + 2 > end) break;  // some writers leave the terminator out
    const std::uint16_t col = GetU16(d, at);
    if (col == format::kLvMapEnd) {
      at += 2;
      break;
    }
    if (at + 10 > end) Bad(firstPage, "is cut short in its long-value maps");
    for (auto& c : def.columns)
      if (c.number == col) {
        c.ownedPagesMap = GetU32(d, at + 2);
        c.freePagesMap = GetU32(d, at + 6);
      }
    at += 10;
  }
  layout.end = at;
  std::sort(def.columns.begin(), def.columns.end(),
            [](const Column& a, const Column& c) { return a.number < c.number; });
  if (layoutOut) *layoutOut = layout;
  if (joinedOut) {
    b.resize(std::max(end, at));
    *joinedOut = std::move(b);
  }
  return def;
}

std::vector<std::uint8_t> EncodeTableDef(const TableDef& def) {
  std::vector<std::uint8_t> out(format::kTdefRealIndexCountsOffset, 0);
  out[0] = 0x02;
  out[1] = 0x01;
  std::uint8_t* d = out.data();
  PutU32(d, 12, kEntryTag);
  PutU32(d, format::kTdefRowCountOffset, def.rowCount);
  PutU32(d, format::kTdefAutoNumberOffset, def.nextAutoNumber);
  d[kTdefAutoFlagOffset] = 0x01;
  d[format::kTdefTableTypeOffset] = def.tableType;
  PutU16(d, format::kTdefMaxColumnsOffset, def.maxColumns);
  PutU16(d, format::kTdefVarColumnsOffset, def.variableColumns);
  PutU16(d, format::kTdefColumnCountOffset, static_cast<std::uint32_t>(def.columns.size()));
  PutU32(d, format::kTdefLogicalIndexCountOffset, static_cast<std::uint32_t>(def.indexes.size()));
  PutU32(d, format::kTdefRealIndexCountOffset, static_cast<std::uint32_t>(def.realIndexes.size()));
  PutU32(d, format::kTdefOwnedMapOffset, def.ownedPagesMap);
  PutU32(d, format::kTdefFreeMapOffset, def.freePagesMap);
  for (const auto& r : def.realIndexes) {
    AppendU32(out, 0);
    AppendU32(out, r.rowCount);
    AppendU32(out, 0);
  }
  for (const auto& c : def.columns) AppendColumn(out, c);
  for (const auto& c : def.columns) AppendName(out, c.name);
  for (const auto& r : def.realIndexes) {
    AppendU32(out, kRealIndexTag);
    for (std::size_t k = 0; k < 10; ++k) {
      if (k < r.columns.size()) {
        AppendU16(out, r.columns[k].columnNumber);
        AppendU8(out, r.columns[k].ascending ? 1 : 0);
      } else {
        AppendU16(out, 0xFFFF);
        AppendU8(out, 0);
      }
    }
    AppendU32(out, r.usageMap);
    AppendU32(out, r.rootPage);
    AppendU32(out, 0);
    AppendU8(out, r.flags);
    for (int k = 0; k < 5; ++k) AppendU8(out, 0);
  }
  for (const auto& x : def.indexes) {
    AppendU32(out, kEntryTag);
    AppendU32(out, x.number);
    AppendU32(out, x.realIndex);
    AppendU8(out, x.relatedTableType);
    AppendU32(out, static_cast<std::uint32_t>(x.relatedIndex));
    AppendU32(out, x.relatedTablePage);
    // Every index Jet writes carries 04 04 in the two cascade bytes.
    AppendU8(out, x.cascadeUpdates ? 1 : 4);
    AppendU8(out, x.cascadeDeletes ? 1 : 4);
    AppendU8(out, static_cast<std::uint8_t>(x.kind));
    AppendU32(out, 0);
  }
  for (const auto& x : def.indexes) AppendName(out, x.name);
  for (const auto& c : def.columns) {
    if (!c.IsLongValue()) continue;
    AppendU16(out, c.number);
    AppendU32(out, c.ownedPagesMap);
    AppendU32(out, c.freePagesMap);
  }
  AppendU16(out, 0xFFFF);
  PutU32(out.data(), format::kTdefLengthOffset, static_cast<std::uint32_t>(out.size()));
  return out;
}

void StoreTableDef(Pager& pager, UsageMaps& maps, TableDef& def, const std::vector<std::uint8_t>& joined) {
  std::size_t at = 0;
  std::size_t index = 0;
  std::vector<std::uint8_t> bytes = joined;
  PutU32(bytes.data(), format::kTdefLengthOffset, static_cast<std::uint32_t>(joined.size()));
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
    PutU16(p, 2, static_cast<std::uint32_t>(kPageSize - kPageHeader - std::min(chunk, kPageSize - kPageHeader)));  // 4096 - 8 - used
    ++index;
  }
  // Pages no longer needed go back to the file.
  while (def.pages.size() > index) {
    maps.Free(def.pages.back());
    def.pages.pop_back();
  }
  for (std::size_t i = 0; i < def.pages.size(); ++i)
    PutU32(pager.Write(def.pages[i]), 4, i + 1 < def.pages.size() ? def.pages[i + 1] : 0);
}

void SpliceColumn(Pager& pager, UsageMaps& maps, TableDef& def, const Column& column) {
  TableDefLayout layout;
  std::vector<std::uint8_t> joined;
  TableDef current = ReadTableDef(pager, def.firstPage, &layout, &joined);
  joined.resize(layout.end);
  std::vector<std::uint8_t> descriptor, name, lvMap;
  AppendColumn(descriptor, column);
  AppendName(name, column.name);
  if (column.IsLongValue()) {
    AppendU16(lvMap, column.number);
    AppendU32(lvMap, column.ownedPagesMap);
    AppendU32(lvMap, column.freePagesMap);
  }
  // Insert from the back so earlier offsets stay valid.
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.end - 2), lvMap.begin(), lvMap.end());
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.realIndexes), name.begin(), name.end());
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.names), descriptor.begin(), descriptor.end());
  std::uint8_t* d = joined.data();
  PutU16(d, format::kTdefMaxColumnsOffset, std::max<std::uint32_t>(GetU16(d, format::kTdefMaxColumnsOffset), column.number + 1u));
  if (!column.IsFixedLength()) PutU16(d, format::kTdefVarColumnsOffset, GetU16(d, format::kTdefVarColumnsOffset) + 1u);
  PutU16(d, format::kTdefColumnCountOffset, GetU16(d, format::kTdefColumnCountOffset) + 1u);
  current.pages = def.pages;
  StoreTableDef(pager, maps, current, joined);
  def = ReadTableDef(pager, def.firstPage);
}

void PatchIndexKeyCount(Pager& pager, std::uint32_t firstPage, std::size_t index, std::uint32_t keys) {
  PutU32(pager.Write(firstPage),
         format::kTdefRealIndexCountsOffset + format::kTdefRealIndexCountEntrySize * index +
             format::kTdefRealIndexRowCountOffset,
         keys);
}

void PatchTableCounts(Pager& pager, std::uint32_t firstPage, std::uint32_t rowCount,
                      std::uint32_t nextAutoNumber) {
  std::uint8_t* p = pager.Write(firstPage);
  PutU32(p, format::kTdefRowCountOffset, rowCount);
  PutU32(p, format::kTdefAutoNumberOffset, nextAutoNumber);
}

}  // namespace vorenta::jet
