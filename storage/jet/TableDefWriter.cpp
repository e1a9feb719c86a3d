#include "storage/jet/TableDefWriter.h"

#include <algorithm>
#include <cstring>

#include "storage/jet/ByteCoding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/TableDef.h"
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

TableDefLayout LocateSections(const std::vector<std::uint8_t>& b, std::uint32_t firstPage) {
  const std::uint8_t* d = b.data();
  // Jet's tdef_len counts from the start of the page; some writers count from
  // offset 8. The sections describe their own sizes, so the larger reading
  // only bounds them.
  const std::size_t end = std::min<std::size_t>(b.size(), std::size_t{GetU32(d, format::kTdefLengthOffset)} + 8);
  const std::size_t columns = GetU16(d, format::kTdefColumnCountOffset);
  const std::size_t logical = GetU32(d, format::kTdefLogicalIndexCountOffset);
  const std::size_t real = GetU32(d, format::kTdefRealIndexCountOffset);
  auto skipNames = [&](std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (at + 2 > end) Bad(firstPage, "is cut short in its names");
      at += 2 + GetU16(d, at);
    }
    if (at > end) Bad(firstPage, "holds a name that runs past its end");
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
  while (at + 2 <= end && GetU16(d, at) != format::kLvMapEnd) at += format::kLvMapEntrySize;
  if (at + 2 > end) Bad(firstPage, "has no end to its long-value maps");
  layout.end = at + 2;
  return layout;
}

TableDef ReadTableDef(Pager& pager, std::uint32_t firstPage, std::string_view table) {
  return DecodeTableDef(PagerPages(pager), firstPage, table);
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
  TableDef current = def;
  current.pages.clear();
  std::vector<std::uint8_t> joined = LoadJoined(pager, def.firstPage, current.pages);
  const TableDefLayout layout = LocateSections(joined, def.firstPage);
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
  StoreTableDef(pager, maps, current, joined);
  def = ReadTableDef(pager, def.firstPage, "");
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
