#pragma once
// The catalog and the system tables every Jet 4 file holds, as the Jet engine
// lays them out in a new file: MSysObjects (always on page 2), MSysACEs,
// MSysQueries and MSysRelationships, and the catalog rows of the containers.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/Catalog.h"
#include "storage/jet/TableDef.h"

namespace vorenta::jet {

// The four system tables, MSysObjects first.
const std::vector<TableSpec>& SystemTableSpecs();
// Index flags of the system tables, as Jet sets them (by table, then index).
std::uint8_t SystemIndexFlags(const std::string& table, const std::string& index);

}  // namespace vorenta::jet
