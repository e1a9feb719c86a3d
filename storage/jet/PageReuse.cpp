#include "storage/jet/PageReuse.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "storage/jet/Catalog.h"
#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Format.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/TableDef.h"

namespace vorenta::jet {
namespace {

struct ListedTable {
  std::string name;
  TableDef def;
};

// The definition starting on `firstPage`, or none when there is no sound one
// there (or it would be `page` itself, the page being checked).
std::optional<TableDef> DefinitionAt(const Pager& pager, std::uint32_t firstPage,
                                     std::uint32_t page) {
  if (firstPage == page || firstPage >= pager.PageCount()) return std::nullopt;
  if ((*pager.Read(firstPage))[0] != format::kPageTableDef) return std::nullopt;
  try {
    return DecodeTableDef(pager, firstPage, "former owner of page " + std::to_string(page));
  } catch (const JetError&) {
    // The former owner is gone or no longer holds together: it lists nothing.
    return std::nullopt;
  }
}

// Every table of `catalog` (the catalog's own included) whose definition
// decodes.
std::vector<ListedTable> CatalogTables(const Pager& pager, const std::vector<CatalogEntry>& catalog,
                                       std::uint32_t page) {
  std::vector<ListedTable> tables;
  std::vector<std::uint32_t> seen;
  auto add = [&](std::uint32_t firstPage, const std::string& name) {
    if (std::find(seen.begin(), seen.end(), firstPage) != seen.end()) return;
    seen.push_back(firstPage);
    if (auto def = DefinitionAt(pager, firstPage, page)) tables.push_back({name, std::move(*def)});
  };
  // The catalog's own definition counts even where it does not list itself.
  add(kCatalogPage, "MSysObjects");
  for (const CatalogEntry& entry : catalog)
    if (entry.IsTable()) add(entry.DefinitionPage(), entry.name);
  return tables;
}

// The first of `maps` that lists `page`; a damaged map lists nothing.
std::optional<std::uint32_t> FirstMapListing(UsageMaps& maps,
                                             const std::vector<std::uint32_t>& pointers,
                                             std::uint32_t page) {
  for (std::uint32_t map : pointers) {
    try {
      if (maps.Test(map, page)) return map;
    } catch (const JetError&) {
      // A map that no longer holds together lists nothing.
    }
  }
  return std::nullopt;
}

// The maps of a table's long-value columns.
std::vector<std::uint32_t> LongValueMaps(const TableDef& def) {
  std::vector<std::uint32_t> maps;
  for (const Column& column : def.columns)
    if (column.IsLongValue()) maps.insert(maps.end(), {column.ownedPagesMap, column.freePagesMap});
  return maps;
}

// Every map of a table: its own two, its long-value columns', its indexes'.
std::vector<std::uint32_t> MapsOf(const TableDef& def) {
  std::vector<std::uint32_t> maps = LongValueMaps(def);
  maps.insert(maps.end(), {def.ownedPagesMap, def.freePagesMap});
  for (const RealIndex& index : def.realIndexes) maps.push_back(index.usageMap);
  return maps;
}

// The checks of one page, with the pager and its maps at hand.
class Audit {
 public:
  explicit Audit(Pager& pager) : pager_(pager), maps_(AuditedMaps(pager)) {}
  void RequireUnowned(std::uint32_t page);

 private:
  void RequireNotListedByOwner(std::uint32_t page, std::uint32_t owner);
  void RequireNotListedByLongValueMaps(std::uint32_t page);
  void RequireNoLiveMapRows(std::uint32_t page);
  void RequireNotInCatalog(std::uint32_t page);
  void RequireNotInIndexOf(std::uint32_t page, std::uint32_t owner);
  void RequireNotMapPage(std::uint32_t page);
  [[noreturn]] void ThrowStillInUse(std::uint32_t page, const std::string& holder);

  Pager& pager_;
  UsageMaps maps_;
};

}  // namespace

// A freed page keeps its old bytes, so what it holds says only what it was;
// whether it still is that is told by who would list it: for a data page the
// maps of the table it names (every table's memo maps for a long-value page,
// every table's map pointers for a page of map rows), for an index page the
// indexes of the table it names, for a definition or a map page the tables
// of the catalog. Runs only when a page is used again, and reads the catalog
// only for the kinds of page that name no owner.
void Audit::RequireUnowned(std::uint32_t page) {
  const std::uint8_t* p = pager_.Page(page);
  if (datapage::IsDataPage(p)) {
    const std::uint32_t owner = datapage::Owner(p);
    if (owner == format::kLvalOwner)
      RequireNotListedByLongValueMaps(page);
    else if (owner == format::kMapRowsOwner)
      RequireNoLiveMapRows(page);
    else
      RequireNotListedByOwner(page, owner);
    return;
  }
  switch (p[0]) {
    case format::kPageTableDef:
      RequireNotInCatalog(page);
      return;
    case format::kPageIndexNode:
    case format::kPageIndexLeaf:
      RequireNotInIndexOf(page, Get32(p, format::kIndexOwnerOffset));
      return;
    case format::kPageUsageMap:
      RequireNotMapPage(page);
      return;
    default:
      return;
  }
}

void Audit::ThrowStillInUse(std::uint32_t page, const std::string& holder) {
  ThrowCorrupt(pager_.Path(), page, "the global usage map marks this page free, but " + holder);
}

void Audit::RequireNotListedByOwner(std::uint32_t page, std::uint32_t owner) {
  const std::optional<TableDef> def = DefinitionAt(pager_, owner, page);
  if (!def) return;
  std::vector<std::uint32_t> maps = LongValueMaps(*def);
  maps.insert(maps.begin(), def->ownedPagesMap);
  if (const auto map = FirstMapListing(maps_, maps, page))
    ThrowStillInUse(page, "usage map " + MapName(*map) + " of the table defined on page " +
                              std::to_string(owner) + " still lists it");
}

void Audit::RequireNotListedByLongValueMaps(std::uint32_t page) {
  for (const ListedTable& table : CatalogTables(pager_, ReadCatalog(pager_), page))
    for (const Column& column : table.def.columns) {
      if (!column.IsLongValue()) continue;
      if (const auto map =
              FirstMapListing(maps_, {column.ownedPagesMap, column.freePagesMap}, page))
        ThrowStillInUse(page, "usage map " + MapName(*map) + " of column '" + column.name +
                                  "' of table '" + table.name + "' still lists it");
    }
}

void Audit::RequireNotInCatalog(std::uint32_t page) {
  if (page == kCatalogPage) ThrowStillInUse(page, "it holds the definition of the catalog");
  const std::vector<CatalogEntry> catalog = ReadCatalog(pager_);
  for (const CatalogEntry& entry : catalog)
    if (entry.IsTable() && entry.DefinitionPage() == page)
      ThrowStillInUse(page, "it holds the definition of table '" + entry.name + "'");
  for (const ListedTable& table : CatalogTables(pager_, catalog, page)) {
    const auto& pages = table.def.pages;
    if (std::find(pages.begin(), pages.end(), page) != pages.end())
      ThrowStillInUse(page, "it holds part of the definition of table '" + table.name + "'");
  }
}

// Maps are rows on data pages that name no table; the definitions that
// point at them say whether they are still read.
void Audit::RequireNoLiveMapRows(std::uint32_t page) {
  for (const ListedTable& table : CatalogTables(pager_, ReadCatalog(pager_), page))
    for (std::uint32_t map : MapsOf(table.def))
      if (map >> 8 == page)
        ThrowStillInUse(page,
                        "it holds usage map " + MapName(map) + " of table '" + table.name + "'");
}

// A tree page is listed in its index's map; one the map lost is still found
// by walking the tree, as a change would walk it.
void Audit::RequireNotInIndexOf(std::uint32_t page, std::uint32_t owner) {
  const std::optional<TableDef> def = DefinitionAt(pager_, owner, page);
  if (!def) return;
  for (const RealIndex& index : def->realIndexes) {
    bool inTree = index.rootPage == page || FirstMapListing(maps_, {index.usageMap}, page);
    if (!inTree) {
      try {
        const auto pages =
            IndexTree(pager_, maps_, index.rootPage, index.usageMap, owner).AllPages();
        inTree = std::find(pages.begin(), pages.end(), page) != pages.end();
      } catch (const JetError&) {
        // A tree that no longer holds together reaches nothing.
      }
    }
    if (inTree)
      ThrowStillInUse(page, "it is a page of index " + std::to_string(index.number) +
                                " of the table defined on page " + std::to_string(owner));
  }
}

// 0x05 pages name no owner: the global map and every map of every table
// are asked whether they use the page as a bitmap page.
void Audit::RequireNotMapPage(std::uint32_t page) {
  auto uses = [&](std::uint32_t map) {
    try {
      const auto pages = maps_.MapPages(map);
      return std::find(pages.begin(), pages.end(), page) != pages.end();
    } catch (const JetError&) {
      return false;  // a map that no longer holds together uses nothing
    }
  };
  if (uses(kGlobalMap)) ThrowStillInUse(page, "it holds a part of the global usage map");
  for (const ListedTable& table : CatalogTables(pager_, ReadCatalog(pager_), page)) {
    for (std::uint32_t map : MapsOf(table.def))
      if (uses(map))
        ThrowStillInUse(page, "it holds a part of usage map " + MapName(map) + " of table '" +
                                  table.name + "'");
  }
}

void RequireReusable(Pager& pager, std::uint32_t page) { Audit(pager).RequireUnowned(page); }

}  // namespace vorenta::jet
