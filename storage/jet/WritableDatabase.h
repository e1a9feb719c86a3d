#pragma once
// A Jet 4 file open for changes: the write side's database. It owns the
// pager (journal included) and the usage maps; TableWriters borrow them.
// Every public change runs in its own write scope, so it is atomic; callers
// may wrap several in one WriteScope (see Scope()).
//
// The tables the engine creates use the General sort order and Unicode
// compression for text, as Access does for tables it designs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Catalog.h"
#include "storage/jet/FileIO.h"
#include "storage/jet/Header.h"
#include "storage/jet/Pager.h"
#include "storage/jet/TableWriter.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet {

class WritableDatabase {
 public:
  // Opens `path` for changes after rolling back a journal beside it, and checks
  // `password` as Jet does. Throws JetError (Io, CorruptFile, WrongPassword).
  // With Access::kReadOnly the file is opened for reading only (the changes
  // below then fail), which also admits an encoded database.
  static std::unique_ptr<WritableDatabase> Open(const std::string& path, std::string_view password,
                                                FileSystem& fs = DiskFiles(),
                                                Access access = Access::kReadWrite);
  // Open(path, password, fs, Access::kReadOnly): for the structural check and
  // a compaction's source, which must not need write access to the file.
  static std::unique_ptr<WritableDatabase> OpenReadOnly(const std::string& path, std::string_view password,
                                                        FileSystem& fs = DiskFiles());
  // A new file with Jet's system tables and nothing else. `path` must not exist.
  static std::unique_ptr<WritableDatabase> CreateEmpty(const std::string& path, std::string_view password,
                                                       FileSystem& fs = DiskFiles());

  Pager& Pages() { return *pager_; }
  // The header as decoded at open (a new file: as written).
  const Header& GetHeader() const { return header_; }
  UsageMaps& Maps() { return maps_; }

  // Every catalog object, in stored order: read once and kept, read again
  // after a change of the catalog.
  const std::vector<CatalogEntry>& Catalog();
  // The user or system table named `name` (without regard to case).
  TableWriter Table(std::string_view name);
  std::optional<std::uint32_t> FindTable(std::string_view name);
  // Names of the user tables, in catalog order.
  std::vector<std::string> UserTables();

  void CreateTable(const TableSpec& spec);
  // ALTER TABLE ADD: Text of a width, Memo, Long, and the other fixed types.
  // Fails with "Field 'NAME' already exists in table 'TABLE'." for a taken name.
  void AddColumn(std::string_view table, const ColumnSpec& column);

  // Inserts, updates and deletes as single atomic changes.
  std::int32_t Insert(std::string_view table, const NamedValues& values);
  void Update(std::string_view table, RowId id, const NamedValues& values);
  void Delete(std::string_view table, RowId id);

 private:
  WritableDatabase(std::unique_ptr<Pager> pager) : pager_(std::move(pager)), maps_(*pager_) {}
  std::uint32_t NewMapRow();
  void CreateSystemTables();
  std::uint32_t AddTableDefinition(const TableSpec& spec, std::uint8_t tableType, std::uint32_t tdefPage);
  void AddCatalogRow(std::int32_t id, std::int32_t parentId, const std::string& name, std::int16_t type,
                     std::uint32_t flags, std::vector<std::uint8_t> owner);

  std::unique_ptr<Pager> pager_;
  UsageMaps maps_;
  Header header_;
  std::optional<std::vector<CatalogEntry>> catalog_;
  std::uint64_t catalogGeneration_ = 0;
  double now_ = 0;
  std::uint32_t mapPage_ = 0;  // the page that took the last new map row
};

// Jet's date for the current time.
double JetNow();

}  // namespace vorenta::jet
