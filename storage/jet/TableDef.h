#pragma once
// Table definitions (TDEF pages, type 0x02): columns, indexes and usage maps,
// decoded for every reader (DecodeTableDef) and, for changes, encoded for a
// new table, spliced for an added column (every byte the engine does not
// interpret stays as it was) and patched in place for the counts.
//
// A definition starts on its first TDEF page and continues on further pages
// (page header: type 0x02, 0x01, free space (2), next TDEF page (4); each
// continuation page adds its bytes from offset 8 on). Offsets in the joined
// definition, from the start of the first page:
//
//   8  tdef_len (4)         16 row count (4)        20 next AutoNumber (4)
//   40 table type (1: 0x4E user, 0x53 system)       41 max_cols (2)
//   43 variable columns (2) 45 columns (2)          47 logical indexes (4)
//   51 real indexes (4)     55 owned-pages map (4)  59 free-space map (4)
//   63 per real index 12 bytes (unknown 4, row count 4, unknown 4)
//
// then the column descriptors (25 bytes each), the column names (2-byte byte
// length + UTF-16LE), the real indexes (52 bytes each), the logical indexes
// (28 bytes each), the logical index names, and the long-value column maps
// (column number 2, owned map 4, free map 4) up to column number 0xFFFF.
// Named offsets live in Format.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Format.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

class PageSource;

struct Column {
  // Column flags (the descriptor's flags byte).
  static constexpr std::uint8_t kFixedLength = 0x01;
  static constexpr std::uint8_t kNullable = 0x02;
  static constexpr std::uint8_t kAutoNumber = 0x04;
  static constexpr std::uint8_t kReplication = 0x10;
  static constexpr std::uint8_t kAutoGuid = 0x40;
  static constexpr std::uint8_t kHyperlink = 0x80;
  // misc_flags: text stored with Jet's Unicode compression.
  static constexpr std::uint8_t kCompressedUnicode = 0x01;

  std::string name;
  ColumnType type = ColumnType::Text;
  std::uint16_t number = 0;       // column number; deleted columns leave gaps
  std::uint16_t varIndex = 0;     // slot in a row's variable-offset table
  std::uint16_t fixedOffset = 0;  // offset in a row's fixed area (after num_cols)
  std::uint16_t length = 0;       // bytes; Text: 2 per character; 0 for Memo/OLE
  std::uint8_t flags = 0;
  std::uint8_t miscFlags = 0;
  std::uint16_t sortOrder = 0;  // text: collation LCID (e.g. 0x0409)
  std::uint8_t sortOrderVersion = 0;
  std::uint8_t precision = 0;       // Numeric
  std::uint8_t scale = 0;           // Numeric
  std::uint32_t ownedPagesMap = 0;  // Memo/OLE: row pointer of its LVAL usage map
  std::uint32_t freePagesMap = 0;   // Memo/OLE: row pointer of its free-space map

  bool IsFixedLength() const { return (flags & kFixedLength) != 0; }
  bool IsNullable() const { return (flags & kNullable) != 0; }
  bool IsAutoNumber() const { return (flags & kAutoNumber) != 0; }
  bool IsAutoGuid() const { return (flags & kAutoGuid) != 0; }
  bool IsHyperlink() const { return (flags & kHyperlink) != 0; }
  bool IsCompressedUnicode() const { return (miscFlags & kCompressedUnicode) != 0; }
  bool IsLongValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

struct IndexColumn {
  std::uint16_t columnNumber = 0;
  bool ascending = true;
};

// A physical ("real") index: the B-tree.
struct RealIndex {
  static constexpr std::uint8_t kUnique = 0x01;
  static constexpr std::uint8_t kIgnoreNulls = 0x02;
  static constexpr std::uint8_t kRequired = 0x08;

  std::uint32_t number = 0;
  std::vector<IndexColumn> columns;  // up to 10
  std::uint32_t usageMap = 0;        // row pointer of its page map
  std::uint32_t rootPage = 0;        // first_dp
  std::uint8_t flags = 0;
  std::uint32_t rowCount = 0;  // the per-index count of the TDEF header
};

enum class IndexKind : std::uint8_t { Normal = 0, PrimaryKey = 1, ForeignKey = 2 };

// A logical index (what Access shows), backed by one real index; several
// logical indexes may share one (foreign keys over indexed columns).
struct Index {
  std::string name;
  std::uint32_t number = 0;
  std::uint32_t realIndex = 0;  // position in TableDef::realIndexes
  IndexKind kind = IndexKind::Normal;
  std::uint8_t relatedTableType = 0;
  std::int32_t relatedIndex = -1;  // foreign key: index number in the other table
  std::uint32_t relatedTablePage = 0;
  bool cascadeUpdates = false;
  bool cascadeDeletes = false;
  // Copied from the real index, for convenience.
  std::vector<IndexColumn> columns;
  std::uint8_t flags = 0;
  bool IsUnique() const { return (flags & RealIndex::kUnique) != 0; }
};

struct TableDef {
  std::uint32_t firstPage = 0;
  std::vector<std::uint32_t> pages;  // every TDEF page, first one first
  std::uint32_t rowCount = 0;
  std::uint32_t nextAutoNumber = 0;
  std::uint8_t tableType = 0;    // 0x4E user, 0x53 system
  std::uint16_t maxColumns = 0;  // max_cols: never decreases
  std::uint16_t variableColumns = 0;
  std::uint32_t ownedPagesMap = 0;  // row pointer of the table's usage map
  std::uint32_t freePagesMap = 0;   // row pointer of its free-space map
  std::vector<Column> columns;      // sorted by column number
  std::vector<RealIndex> realIndexes;
  std::vector<Index> indexes;  // logical, in stored order
};

// The size of a value of fixed-size type `type` (Long: 4, Decimal: 17, ...);
// 0 for Yes/No and for the types whose size varies.
std::size_t ValueSize(ColumnType type);
// The bytes a fixed-length column takes in a row's fixed area: ValueSize, or
// the column's length for fixed-length Text and Binary (0 for Yes/No).
std::size_t FixedColumnSize(const Column& column);

// Rows are read with a variable-offset table when the definition counts
// variable columns, and written with one when it has columns of variable
// length: the fault of a definition on which the two disagree, nullopt when
// they agree. `table` names the table in the text.
std::optional<std::string> VariableColumnsFault(const TableDef& def, std::string_view table);

// Reads the definition whose first page is `firstPage`. `table` names the
// table in error messages. Throws JetError(CorruptFile) when the definition
// does not hold together, a column type that Jet 4 does not define included
// (the message names the file, the page and the column).
TableDef DecodeTableDef(const PageSource& file, std::uint32_t firstPage, std::string_view table);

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

// Where the sections of joined definition bytes begin.
TableDefLayout LocateSections(std::string_view file, const std::vector<std::uint8_t>& joined,
                              std::uint32_t firstPage);

// The joined bytes of a new table's definition (page header included).
std::vector<std::uint8_t> EncodeTableDef(const TableDef& def);

// Writes joined definition bytes over the table's pages (def.pages), adding
// continuation pages as needed; updates def.pages.
void StoreTableDef(Pager& pager, UsageMaps& maps, TableDef& def,
                   const std::vector<std::uint8_t>& joined);

// Adds `column` (number, slots and offsets already assigned) to the stored
// definition of `def` (DecodeTableDef's result, updated).
void SpliceColumn(Pager& pager, UsageMaps& maps, TableDef& def, const Column& column);

// The stored definition of `source` (read from `from`, another file) for a
// table of this file laid out as `relocated`: every byte as it was (columns,
// flags, index settings, bytes the engine does not interpret), except the
// page references, which come from `relocated`: the table's usage maps, each
// real index's map and first page, each long-value column's maps and each
// foreign key's related table. The row count and every key count are 0.
std::vector<std::uint8_t> RelocatedTableDef(const PageSource& from, const TableDef& source,
                                            const TableDef& relocated);

// Sets the collation of the column numbered `columnNumber` in the stored
// definition of `def`.
void PatchColumnSortOrder(Pager& pager, UsageMaps& maps, TableDef& def, std::uint16_t columnNumber,
                          std::uint16_t sortOrder, std::uint8_t sortOrderVersion);

// The count of distinct keys of real index `index` (the 12-byte entries at 63),
// in place on the first page.
void PatchIndexKeyCount(Pager& pager, std::uint32_t firstPage, std::size_t index,
                        std::uint32_t keys);

// Row count and next AutoNumber, in place on the first page.
void PatchTableCounts(Pager& pager, std::uint32_t firstPage, std::uint32_t rowCount,
                      std::uint32_t nextAutoNumber);

// What a new table or column is to be (CreateTable, AddColumn, compaction).
struct ColumnSpec {
  std::string name;
  ColumnType type = ColumnType::Text;
  std::uint16_t length = 255;  // characters for Text; ignored for other types
  bool autoNumber = false;
  // Text: the collation of the column and whether Unicode compression is on
  // (what compaction carries over; new columns take General and compression).
  std::uint16_t sortOrder = 0x0409;
  std::uint8_t sortOrderVersion = 0;
  bool compressed = true;
  std::uint8_t precision = 18, scale = 0;  // Numeric
};

struct IndexSpec {
  std::string name;
  std::vector<std::string> columns;
  bool primaryKey = false;
  bool unique = false;
  std::vector<bool> descending = {};  // per column; empty = all ascending
  std::uint8_t flags = 0;             // the index flags as stored; 0 = from primaryKey/unique
};

struct TableSpec {
  std::string name;
  std::vector<ColumnSpec> columns;
  std::vector<IndexSpec> indexes;
};

}  // namespace vorenta::jet
