#pragma once
// The catalog and the system tables every Jet 4 file holds, as the Jet engine
// lays them out in a new file: MSysObjects (always on page 2), MSysACEs,
// MSysQueries and MSysRelationships, and the catalog rows of the containers.

#include <cstdint>
#include <vector>

#include "storage/jet/Format.h"
#include "storage/jet/WritableDatabase.h"

namespace vorenta::jet {

constexpr std::uint32_t kCatalogPage = format::kCatalogTdefPage;
constexpr std::int32_t kTablesContainer = 0x0F000001;
constexpr std::int32_t kDatabasesContainer = 0x0F000002;
constexpr std::int32_t kRelationshipsContainer = 0x0F000003;
constexpr std::int32_t kRootContainer = 0x0F000000;
constexpr std::int32_t kMSysDbId = 0x10000000;
constexpr std::uint32_t kSystemObjectFlag = 0x80000000;
constexpr std::int16_t kTableObject = 1;
constexpr std::int16_t kContainerObject = 3;
constexpr std::int16_t kDatabaseObject = 2;

// The four system tables, MSysObjects first.
const std::vector<TableSpec>& SystemTableSpecs();
// Index flags of the system tables, as Jet sets them (by table, then index).
std::uint8_t SystemIndexFlags(const std::string& table, const std::string& index);

}  // namespace vorenta::jet
