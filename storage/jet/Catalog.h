#pragma once
// The catalog: the rows of MSysObjects (always defined on page 2), one per
// object of the file (tables, containers, queries, relationships), read by
// one reader and kept by the Database; and the identities Jet gives the
// objects of a new file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Format.h"

namespace vorenta::jet {

class PageSource;

constexpr std::uint32_t kCatalogPage = format::kCatalogTdefPage;
constexpr std::int32_t kRootContainer = 0x0F000000;
constexpr std::int32_t kTablesContainer = 0x0F000001;
constexpr std::int32_t kDatabasesContainer = 0x0F000002;
constexpr std::int32_t kRelationshipsContainer = 0x0F000003;
constexpr std::int32_t kMSysDbId = 0x10000000;
constexpr std::uint32_t kSystemObjectFlag = 0x80000000;
constexpr std::int16_t kTableObject = 1;
constexpr std::int16_t kDatabaseObject = 2;
constexpr std::int16_t kContainerObject = 3;

// One object of the catalog (a row of MSysObjects).
struct CatalogEntry {
  std::int32_t id = 0;  // for tables: the TDEF page in the low 24 bits
  std::int32_t parentId = 0;
  std::string name;
  std::int16_t type = 0;    // 1 local table, 3 container, 5 query, 6 linked table, ...
  std::uint32_t flags = 0;  // 0x80000000 or 0x00000002: system object
  bool IsTable() const { return (type & 0x7F) == kTableObject; }
  // A table of the user's (not a system table, not linked).
  bool IsUserTable() const;
  std::uint32_t DefinitionPage() const { return static_cast<std::uint32_t>(id) & 0x00FFFFFFu; }
};

// Every row of MSysObjects, in stored order. Throws JetError (CorruptFile)
// when the catalog's definition lacks a column every catalog has.
std::vector<CatalogEntry> ReadCatalog(const PageSource& pages);

// The table (user or system) named `name`, compared without regard to case;
// nullptr if there is none.
const CatalogEntry* FindTableEntry(const std::vector<CatalogEntry>& catalog, std::string_view name);

// The fault of a catalog that does not list its own table (the one on the
// catalog's page) as MSysObjects, nullopt when it does.
std::optional<std::string> CatalogSelfListingFault(const std::vector<CatalogEntry>& catalog);

// Names of the user tables, in catalog order.
std::vector<std::string> UserTableNames(const std::vector<CatalogEntry>& catalog);

// Jet's text for a table that does not exist.
std::string MissingTableMessage(std::string_view name);

}  // namespace vorenta::jet
