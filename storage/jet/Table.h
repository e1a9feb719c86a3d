#pragma once
// A user or system table: its definition (columns in column-number order,
// indexes) and a forward cursor over its rows in stored order.
//
// A Table borrows the page file of the Database it came from and must not
// outlive it. Tables and cursors are read-only views; they do not cache rows.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/TableDef.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

class PageSource;

// Where a row lives: data page and slot number on it. For a row that Jet moved
// to another page (overflow), this is the slot of the pointer that stays behind,
// which is what index entries refer to.
struct RowId {
  std::uint32_t page = 0;
  std::uint8_t row = 0;
  auto operator<=>(const RowId&) const = default;
};

enum class RowOrder {
  // Jet's logical order: data pages in page-number order (the table's usage
  // map), slots in order; a moved row appears at the position of its pointer.
  Jet,
  // As the rows lie on the pages: moved rows where they now are, pointers
  // skipped. This is how mdbtools and mdb-reader list rows; for comparisons.
  Pages,
};

class Table;

// Forward cursor over a table's rows. Borrows the Table (and so its Database):
// the Table must neither move nor be destroyed while the cursor is in use.
class Cursor {
 public:
  // Moves to the next live row; false when there is none. Deleted rows are
  // skipped. Throws JetError (CorruptFile) on a damaged page or row.
  bool Next();
  // The current row's values, one per Table::Columns() entry, in that order.
  // Valid after Next() returned true, until the next call of Next().
  const std::vector<Value>& Values() const { return values_; }
  // The current row's identity (see RowId).
  RowId Id() const { return id_; }

 private:
  friend class Table;
  Cursor(const Table& table, RowOrder order);
  bool LoadPage();
  bool ReadSlot(std::uint16_t slot);

  const Table* table_;
  RowOrder order_;
  std::vector<std::uint32_t> pages_;
  std::size_t pageIndex_ = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> page_;  // the current data page
  std::uint16_t slotCount_ = 0;
  std::uint16_t nextSlot_ = 0;
  RowId id_;
  std::vector<Value> values_;
};

class Table {
 public:
  // Reads the definition starting at TDEF page `definitionPage` of `file`.
  // `file` must outlive the Table. Throws JetError (CorruptFile, Unsupported).
  Table(const PageSource& file, std::string name, std::uint32_t definitionPage);

  // The name as stored in the catalog.
  const std::string& Name() const { return name_; }
  std::uint32_t DefinitionPage() const { return def_.firstPage; }
  // Columns in column-number order (deleted columns leave gaps in the numbers).
  const std::vector<Column>& Columns() const { return def_.columns; }
  // Logical indexes, in definition order, each with its physical index's data.
  const std::vector<Index>& Indexes() const { return def_.indexes; }
  // The row count kept in the table definition (Jet keeps it exact).
  std::uint32_t RowCountInDefinition() const { return def_.rowCount; }
  // The column named `name`, compared without regard to case; nullptr if none.
  const Column* FindColumn(std::string_view name) const;
  // The whole decoded definition (usage maps, counts, physical indexes).
  const TableDef& Definition() const { return def_; }

  // A cursor before the first row. The table's data pages are read from its
  // usage map here; throws JetError (CorruptFile) if that map is damaged.
  Cursor Scan(RowOrder order = RowOrder::Jet) const;

 private:
  friend class Cursor;
  const PageSource* file_;
  std::string name_;
  TableDef def_;
};

}  // namespace vorenta::jet
