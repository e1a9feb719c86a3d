#pragma once
// Table definitions on the write side: reading a definition through the pager
// (so a change within a write scope sees its own pages), encoding the
// definition of a new table, adding a column to an existing one by splicing
// its descriptor and name into the stored bytes (every byte the engine does
// not interpret stays as it was), and patching the counts in place.
// The layout is described in TableDef.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Format.h"
#include "storage/jet/TableDef.h"

namespace vorenta::jet {

class Pager;
class UsageMaps;

// Offsets: Format.h. The AutoNumber flag byte that new definitions set:
constexpr std::size_t kTdefAutoFlagOffset = 24;
constexpr std::uint8_t kUserTable = 0x4E;
constexpr std::uint8_t kSystemTable = 0x53;

// Where the sections of a stored definition begin (offsets in the joined bytes).
struct TableDefLayout {
  std::size_t columns = 0, names = 0, realIndexes = 0, logicalIndexes = 0, logicalNames = 0,
              longValueMaps = 0, end = 0;
};

// The definition starting at `firstPage`, read through the pager (so a change
// sees its own pages) with the read side's DecodeTableDef; `table` names it in
// messages. Throws JetError(CorruptFile).
TableDef ReadTableDef(Pager& pager, std::uint32_t firstPage, std::string_view table);

// Where the sections of joined definition bytes begin.
TableDefLayout LocateSections(const std::vector<std::uint8_t>& joined, std::uint32_t firstPage);

// The joined bytes of a new table's definition (page header included).
std::vector<std::uint8_t> EncodeTableDef(const TableDef& def);

// Writes joined definition bytes over the table's pages (def.pages), adding
// continuation pages as needed; updates def.pages.
void StoreTableDef(Pager& pager, UsageMaps& maps, TableDef& def, const std::vector<std::uint8_t>& joined);

// Adds `column` (number, slots and offsets already assigned) to the stored
// definition of `def` (ReadTableDef's result, updated).
void SpliceColumn(Pager& pager, UsageMaps& maps, TableDef& def, const Column& column);

// The count of distinct keys of real index `index` (the 12-byte entries at 63),
// in place on the first page.
void PatchIndexKeyCount(Pager& pager, std::uint32_t firstPage, std::size_t index, std::uint32_t keys);

// Row count and next AutoNumber, in place on the first page.
void PatchTableCounts(Pager& pager, std::uint32_t firstPage, std::uint32_t rowCount,
                      std::uint32_t nextAutoNumber);

}  // namespace vorenta::jet
