#include "storage/jet/TableDefWriter.h"

#include <algorithm>
#include <cstring>

#include "storage/jet/Coding.h"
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

std::vector<std::uint8_t> LoadJoined(Pager& pager, std::uint32_t first, std::vector<std::uint32_t>& pages) {
  std::vector<std::uint8_t> joined;
  std::uint32_t page = first;
  while (page != 0) {
    if (pages.size() >= format::kMaxTdefPages || std::find(pages.begin(), pages.end(), page) != pages.end())
      Bad(first, "continues in a loop");
    const std::uint8_t* p = pager.Page(page);
    if (p[0] != 0x02 || p[1] != 0x01) Bad(page, "is not a table definition page");
    pages.push_back(page);
    if (joined.empty()) joined.assign(p, p + kPageSize);
    else joined.insert(joined.end(), p + kPageHeader, p + kPageSize);
    page = Get32(p, 4);
  }
  return joined;
}

}  // namespace

TableDefLayout LocateSections(const std::vector<std::uint8_t>& b, std::uint32_t firstPage) {
  const std::uint8_t* d = b.data();
  // Jet's tdef_len counts from the start of the page; some writers count from
  // offset 8. The sections describe their own sizes, so the larger reading
  // only bounds them.
  const std::size_t end = std::min<std::size_t>(b.size(), std::size_t{Get32(d, format::kTdefLengthOffset)} + 8);
  const std::size_t columns = Get16(d, format::kTdefColumnCountOffset);
  const std::size_t logical = Get32(d, format::kTdefLogicalIndexCountOffset);
  const std::size_t real = Get32(d, format::kTdefRealIndexCountOffset);
  auto skipNames = [&](std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (at + 2 > end) Bad(firstPage, "is cut short in its names");
      at += 2 + Get16(d, at);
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
  while (at + 2 <= end && Get16(d, at) != format::kLvMapEnd) at += format::kLvMapEntrySize;
  if (at + 2 > end) Bad(firstPage, "has no end to its long-value maps");
  layout.end = at + 2;
  return layout;
}

TableDef ReadTableDef(Pager& pager, std::uint32_t firstPage, std::string_view table) {
  return DecodeTableDef(pager, firstPage, table);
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

void StoreTableDef(Pager& pager, UsageMaps& maps, TableDef& def, const std::vector<std::uint8_t>& joined) {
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
    Put16(p, 2, static_cast<std::uint32_t>(kPageSize - kPageHeader - std::min(chunk, kPageSize - kPageHeader)));  // 4096 - 8 - used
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
  std::vector<std::uint8_t> joined = LoadJoined(pager, def.firstPage, current.pages);
  const TableDefLayout layout = LocateSections(joined, def.firstPage);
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
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.end - 2), lvMap.begin(), lvMap.end());
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.realIndexes), name.begin(), name.end());
  joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(layout.names), descriptor.begin(), descriptor.end());
  std::uint8_t* d = joined.data();
  Put16(d, format::kTdefMaxColumnsOffset, std::max<std::uint32_t>(Get16(d, format::kTdefMaxColumnsOffset), column.number + 1u));
  if (!column.IsFixedLength()) Put16(d, format::kTdefVarColumnsOffset, Get16(d, format::kTdefVarColumnsOffset) + 1u);
  Put16(d, format::kTdefColumnCountOffset, Get16(d, format::kTdefColumnCountOffset) + 1u);
  StoreTableDef(pager, maps, current, joined);
  def = ReadTableDef(pager, def.firstPage, "");
}

void PatchIndexKeyCount(Pager& pager, std::uint32_t firstPage, std::size_t index, std::uint32_t keys) {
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
