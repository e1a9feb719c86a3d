#include "storage/jet/Catalog.h"

#include "storage/jet/JetError.h"
#include "storage/jet/Names.h"
#include "storage/jet/Pager.h"
#include "storage/jet/Table.h"

namespace vorenta::jet {

bool CatalogEntry::IsUserTable() const {
  return IsTable() && (flags & format::kSystemObjectFlags) == 0;
}

std::vector<CatalogEntry> ReadCatalog(const PageSource& pages) {
  const Table objects(pages, "MSysObjects", kCatalogPage);
  auto column = [&](const char* name, ColumnType type) {
    const auto& cols = objects.Columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (cols[i].name != name) continue;
      if (cols[i].type != type)
        ThrowCorrupt(pages.Name(), kCatalogPage,
                     std::string("catalog column '") + name + "' has the wrong type");
      return i;
    }
    ThrowCorrupt(pages.Name(), kCatalogPage,
                 std::string("the catalog (MSysObjects) has no column '") + name + "'");
  };
  const std::size_t id = column("Id", ColumnType::Long);
  const std::size_t parentId = column("ParentId", ColumnType::Long);
  const std::size_t name = column("Name", ColumnType::Text);
  const std::size_t type = column("Type", ColumnType::Integer);
  const std::size_t flags = column("Flags", ColumnType::Long);

  std::vector<CatalogEntry> entries;
  for (Cursor c = objects.Scan(); c.Next();) {
    const auto& v = c.Values();
    CatalogEntry e;
    if (const auto* x = v[id].GetIf<std::int32_t>()) e.id = *x;
    if (const auto* x = v[parentId].GetIf<std::int32_t>()) e.parentId = *x;
    if (const auto* x = v[name].GetIf<std::string>()) e.name = *x;
    if (const auto* x = v[type].GetIf<std::int16_t>()) e.type = *x;
    if (const auto* x = v[flags].GetIf<std::int32_t>()) e.flags = static_cast<std::uint32_t>(*x);
    entries.push_back(std::move(e));
  }
  return entries;
}

const CatalogEntry* FindTableEntry(const std::vector<CatalogEntry>& catalog,
                                   std::string_view name) {
  const std::u16string folded = FoldedUtf16(name);
  for (const auto& e : catalog)
    if (e.IsTable() && FoldedUtf16(e.name) == folded) return &e;
  return nullptr;
}

std::optional<std::string> CatalogSelfListingFault(const std::vector<CatalogEntry>& catalog) {
  bool listed = false;
  for (const auto& e : catalog) {
    if (!e.IsTable() || e.DefinitionPage() != kCatalogPage) continue;
    if (!NamesEqual(e.name, "MSysObjects"))
      return "the catalog's definition is listed as table '" + e.name + "'";
    listed = true;
  }
  if (listed) return std::nullopt;
  return "the catalog does not list itself as table 'MSysObjects'";
}

std::vector<std::string> UserTableNames(const std::vector<CatalogEntry>& catalog) {
  std::vector<std::string> names;
  for (const auto& e : catalog)
    if (e.IsUserTable()) names.push_back(e.name);
  return names;
}

std::string MissingTableMessage(std::string_view name) {
  return "The Microsoft Jet database engine cannot find the input table or query '" +
         std::string(name) + "'. Make sure it exists and that its name is spelled correctly.";
}

}  // namespace vorenta::jet
