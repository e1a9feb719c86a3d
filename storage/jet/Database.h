#pragma once
// An open Jet 4 database file: header, catalog and tables, for reading and,
// when opened for changes, for changing. The one database of the engine: the
// structural check, compaction and the SQL layer all work through it.
//
// The Database owns its pager; Tables and Cursors borrow it and must not
// outlive the Database. A Database is movable (the pager stays put). Changes
// through a read-only Database fail with JetError (Unsupported); every
// public change runs in its own write scope, so it is atomic, and callers
// may wrap several in one WriteScope over Pages().
//
// The tables the engine creates use the General sort order and Unicode
// compression for text, as Access does for tables it designs.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Catalog.h"
#include "storage/jet/FileIO.h"
#include "storage/jet/Header.h"
#include "storage/jet/PageReuse.h"
#include "storage/jet/Pager.h"
#include "storage/jet/Table.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet {

class Database {
 public:
  // Rolls back a journal left beside the file by a change that did not finish
  // (see Journal.h), then opens the file at `path` (UTF-8) read-only or for
  // changes and checks `password` (UTF-8) the way Jet does (see
  // CheckPassword). An encoded database opens read-only only: this engine
  // reads such files but does not write them. Throws JetError: Io when the
  // file cannot be opened or the journal not rolled back, CorruptFile when it
  // is not a sound Jet 4 file (the message names the file), WrongPassword
  // ("Not a valid password."), Unsupported (an encoded file for changes).
  static Database Open(const std::string& path, std::string_view password,
                       Access access = Access::kReadOnly, FileSystem& files = DiskFiles());
  // Read-only, over bytes held in memory; `name` stands for the file in messages.
  static Database OpenBytes(std::string name, std::vector<std::uint8_t> bytes,
                            std::string_view password);
  // A new file with Jet's system tables and nothing else, open for changes.
  // `path` must not exist.
  static Database CreateEmpty(const std::string& path, std::string_view password,
                              FileSystem& files = DiskFiles());

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  // The path or name given at open.
  const std::string& Path() const;
  bool Writable() const { return pager_->Writable(); }
  // Version, code page, sort order, creation date, database key, password.
  const Header& GetHeader() const { return header_; }
  // Every catalog object, in stored order: read at open and kept, read again
  // after a change of the catalog or an abandoned change.
  const std::vector<CatalogEntry>& Catalog() const;
  // Names of the user tables (not system, not linked), in catalog order.
  std::vector<std::string> TableNames() const;
  // The user or system table named `name`, compared without regard to case;
  // nullopt if there is none. Throws JetError if its definition is damaged.
  std::optional<Table> FindTable(std::string_view name) const;
  // As FindTable, but a missing table is JetError(NotFound) with Jet's text.
  Table OpenTable(std::string_view name) const;

  // The page layer: write scopes, and the layers that work on pages.
  Pager& Pages() const { return *pager_; }
  // The usage maps, auditing a free page before they hand it out.
  UsageMaps Maps() const { return AuditedMaps(*pager_); }

  // Changes, each atomic. CREATE TABLE; ALTER TABLE ADD (Text of a width,
  // Memo, Long and the other fixed types; "Field 'NAME' already exists in
  // table 'TABLE'." for a taken name); rows by name of table.
  void CreateTable(const TableSpec& spec);
  void AddColumn(std::string_view table, const ColumnSpec& column);
  // For compaction, inside the caller's write scope: a table with the stored
  // definition `source` of the file `from`, every column, index and flag as
  // it was, with usage maps and index trees of its own and no rows, on the
  // TDEF page `firstPage` (from Maps().Allocate()). Foreign keys name their
  // related tables through `tablePages` (TDEF pages of `from` to this
  // file's); one outside it is JetError(Unsupported). No catalog row is made.
  void CarryTableDefinition(const PageSource& from, const TableDef& source, std::string_view name,
                            std::uint32_t firstPage,
                            const std::map<std::uint32_t, std::uint32_t>& tablePages);
  std::int32_t Insert(std::string_view table, const NamedValues& values);
  void Update(std::string_view table, RowId id, const NamedValues& values);
  void Delete(std::string_view table, RowId id);

 private:
  explicit Database(std::unique_ptr<Pager> pager);
  void RequireChangeable() const;
  std::uint32_t NewMapRow();
  void CreateSystemTables();
  std::uint32_t AddTableDefinition(const TableSpec& spec, std::uint8_t tableType,
                                   std::uint32_t tdefPage);
  void AddCatalogRow(std::int32_t id, std::int32_t parentId, const std::string& name,
                     std::int16_t type, std::uint32_t flags, std::vector<std::uint8_t> owner);

  std::unique_ptr<Pager> pager_;
  Header header_;
  mutable std::optional<std::vector<CatalogEntry>> catalog_;
  mutable std::uint64_t catalogGeneration_ = 0;
  double now_ = 0;             // DateCreate/DateUpdate of new catalog rows
  std::uint32_t mapPage_ = 0;  // the page that took the last new map row
};

// Jet's date for the current time.
double JetNow();

}  // namespace vorenta::jet
