#pragma once
// An open Jet 4 database file: header, catalog and tables.
//
// The Database owns its pager; Tables and Cursors borrow it and must not
// outlive the Database. A Database is movable (the page file stays put).
// This is the read side: files are opened read-only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Catalog.h"
#include "storage/jet/Header.h"
#include "storage/jet/Table.h"

namespace vorenta::jet {

class Pager;


class Database {
 public:
  // Rolls back a journal left beside the file by a change that did not finish
  // (see Journal.h), then opens the file at `path` (UTF-8) read-only and
  // checks `password` (UTF-8) the way Jet does (see CheckPassword). Throws
  // JetError: Io when the file cannot be read or the journal not rolled
  // back, CorruptFile when it is not a sound Jet 4 file (the message names
  // the file), WrongPassword ("Not a valid password.").
  static Database Open(const std::string& path, std::string_view password);
  // The same over bytes held in memory; `name` stands for the file in messages.
  static Database OpenBytes(std::string name, std::vector<std::uint8_t> bytes,
                            std::string_view password);

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  // The path or name given at open.
  const std::string& Path() const;
  // Version, code page, sort order, creation date (the writer needs them).
  const Header& GetHeader() const { return header_; }
  // Every catalog object, in stored order.
  const std::vector<CatalogEntry>& Catalog() const { return catalog_; }
  // Names of the user tables (not system, not linked), in catalog order.
  std::vector<std::string> TableNames() const;
  // The user or system table named `name`, compared without regard to case;
  // nullopt if there is none. Throws JetError if its definition is damaged.
  std::optional<Table> FindTable(std::string_view name) const;
  // As FindTable, but a missing table is JetError(NotFound) with Jet's text.
  Table OpenTable(std::string_view name) const;
  // The page layer, for the layers that extend the engine.
  const Pager& Pages() const { return *file_; }

 private:
  Database(std::unique_ptr<Pager> file, std::string_view password);

  std::unique_ptr<Pager> file_;
  Header header_;
  std::vector<CatalogEntry> catalog_;
};

}  // namespace vorenta::jet
