#pragma once
// A user or system table: its definition (columns in column-number order,
// indexes), a forward cursor over its rows in stored order, and, when its
// database is open for changes, the row changes: insert, update and delete,
// with everything Jet keeps in step with a row: data pages and the table's
// usage maps, long values, every index, the row count and AutoNumber in the
// definition, and overflow rows for an update that no longer fits its page.
//
// A Table borrows the pager of the Database it came from and must not
// outlive it. Tables and cursors do not cache rows. Each change must run
// inside a write scope; a change that throws leaves the scope to be
// abandoned, so the file stays as it was. Tables with an index the engine
// cannot keep exact refuse every change (JetError Unsupported); so does a
// table of a database open read-only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/jet/IndexKey.h"
#include "storage/jet/RowCodec.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/UsageMap.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

class PageSource;
class Pager;
using PageRef = std::shared_ptr<const std::vector<std::uint8_t>>;
using NamedValues = std::vector<std::pair<std::string, Value>>;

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
//
// A cursor decodes the columns its scan asked for (all of them unless told
// otherwise); others stay null in Values() until Fetch() decodes them. A
// column never decoded is never checked either: a damaged long value in it
// does not stop the scan.
class Cursor {
 public:
  // Moves to the next live row; false when there is none. Deleted rows are
  // skipped. Throws JetError (CorruptFile) on a damaged page or row, or a
  // damaged value in a column the scan asked for.
  bool Next();
  // The current row's values, one per Table::Columns() entry, in that order;
  // null for a column neither the scan asked for nor Fetch() decoded.
  // Valid after Next() returned true, until the next call of Next().
  const std::vector<Value>& Values() const { return values_; }
  // Decodes further columns of the current row (positions in
  // Table::Columns()) into Values(), e.g. once a test on the scanned columns
  // has kept the row. Requires that Next() returned true (std::logic_error
  // before the first row). Throws std::out_of_range for a position past the
  // columns, JetError (CorruptFile) for a damaged value.
  void Fetch(std::span<const std::size_t> columns);
  // The current row's fields, for a reader that takes them from the stored
  // bytes itself (see RowReader). Requires that Next() returned true
  // (std::logic_error before the first row); valid until the next Next().
  const RowReader& CurrentRow() const;
  // The current row's identity (see RowId).
  RowId Id() const { return id_; }
  // Makes row `id` the current row, as a scan in the cursor's order shows
  // it, for a reader that takes rows in another order (an index's); false,
  // and no current row, when no row of the scan has that identity (a
  // deleted slot, a moved row's data, a slot past the page's). Next() then
  // goes on after it on its page. Throws as Next() does, and JetError
  // (CorruptFile) for a page that is not one of the table's.
  bool Seek(RowId id);

 private:
  friend class Table;
  Cursor(const Table& table, RowOrder order, std::vector<std::size_t> columns,
         std::vector<std::uint32_t> pages);
  bool LoadPage();
  bool ReadSlot(std::uint16_t slot);
  void DecodeCurrent(PageRef page, std::uint32_t pageNumber, std::uint16_t slot, std::size_t start,
                     std::size_t end);

  const Table* table_;
  RowOrder order_;
  std::vector<std::size_t> columns_;  // decoded by Next()
  std::vector<std::size_t> others_;   // the rest, nulled by Next()
  std::vector<std::uint32_t> pages_;
  std::size_t pageIndex_ = 0;
  PageRef page_;  // the current data page
  std::uint16_t slotCount_ = 0;
  std::uint16_t nextSlot_ = 0;
  RowId id_;
  PageRef rowPage_;               // holds the current row's bytes (after any overflow hops)
  std::optional<RowReader> row_;  // the current row, its layout checked
  std::vector<Value> values_;
};

class Table {
 public:
  // Reads the definition starting at TDEF page `definitionPage` of `file`, for
  // reading only. `file` must outlive the Table. Throws JetError
  // (CorruptFile, Unsupported).
  Table(const PageSource& file, std::string name, std::uint32_t definitionPage);
  // The same through the pager, whose changes (if it is writable) the table
  // then offers, taking pages through `maps` (of the same pager).
  Table(Pager& pager, UsageMaps maps, std::string name, std::uint32_t definitionPage);
  // A pager without its maps would give a table that cannot change.
  Table(Pager& pager, std::string name, std::uint32_t definitionPage) = delete;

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

  // A cursor before the first row, decoding every column. The table's data
  // pages are read from its usage map here; throws JetError (CorruptFile) if
  // that map is damaged.
  Cursor Scan(RowOrder order = RowOrder::Jet) const;
  // The same, decoding only `columns` (positions in Columns(); none is
  // allowed, for row identities alone). Throws std::out_of_range for a
  // position past the columns.
  Cursor Scan(RowOrder order, std::span<const std::size_t> columns) const;
  // The table's data pages, from its usage map, in the order a scan reads them.
  // Throws JetError (CorruptFile) if the map is damaged.
  std::vector<std::uint32_t> DataPages() const;
  // A scan of the rows of `pages` alone (consecutive pages of DataPages()), so
  // that a table can be scanned in parts; otherwise as Scan(order, columns).
  Cursor Scan(RowOrder order, std::span<const std::size_t> columns,
              std::vector<std::uint32_t> pages) const;

  // Changes (see the top of this file).
  // Inserts a row; columns not named are null; the AutoNumber column, unless
  // given, gets the next number. Returns the row's AutoNumber (0 if none).
  std::int32_t Insert(const NamedValues& values, RowId* id = nullptr);
  // Changes the named columns of the row `id`.
  void Update(RowId id, const NamedValues& values);
  // Gives the rows `ids` the same values, as Update(id, values) for each in
  // turn would, with the values checked and encoded once; a row's index
  // entries are looked at only when an index holds an assigned column. A
  // row done is a point that holds no page pointer (Pager::BoundMemory), so
  // that a change of any number of rows holds a bounded number of pages.
  void Update(std::span<const RowId> ids, const NamedValues& values);
  void Delete(RowId id);
  // Deletes the rows `ids`, as Delete(id) for each in turn would; their
  // index entries go in batches sorted by key, so that each leaf of a tree
  // is read and written once a batch rather than once a row.
  void Delete(std::span<const RowId> ids);

  // Live rows in Jet's order (a moved row at its pointer's place).
  std::vector<RowId> RowIds();
  // The same for one page of the table's usage map alone (none for a page
  // that is not one of its data pages), so that a walk of every row need not
  // hold them all.
  std::vector<RowId> RowIdsOn(std::uint32_t page);
  // The row's values in Definition().columns order.
  std::vector<Value> ReadRow(RowId id);
  // The same with only `columns` (positions in Definition().columns) decoded,
  // the others null; a long value is read only when its column is asked for.
  // Throws std::out_of_range for a position past the columns.
  std::vector<Value> ReadRow(RowId id, std::span<const std::size_t> columns);
  // The rows whose key in the leading column of `index` (one of Indexes())
  // lies in one of `ranges`, found down the index's tree and along its
  // leaves, each once, in row-id order, which is Jet's row order. Throws
  // JetError(Unsupported) for a leading column whose keys the engine cannot
  // compute, and JetError(CorruptFile) for a damaged tree.
  std::vector<RowId> RowsInKeyRanges(const Index& index, std::span<const ColumnKeyRange> ranges);
  // The same for the values from `from` to `to` of that column as the index
  // orders them (both included; a bound not given leaves that end open).
  std::vector<RowId> RowsInKeyRange(const Index& index, const std::optional<Value>& from,
                                    const std::optional<Value>& to);
  // The row's stored fields (long values as their field bytes).
  std::vector<StoredField> ReadStored(RowId id);

  // Inserts already-encoded fields (non-long columns) and long-value data
  // (long columns), as compaction carries them; keeps a given AutoNumber.
  // With `withIndexes` false the caller fills the indexes itself (compaction
  // carries the source's key bytes for keys this engine cannot compute).
  // Carried rows (this and InsertRowBytes) go after the last one carried,
  // never to room left earlier in the table, so that the rows keep the order
  // they are given in.
  RowId InsertCarried(std::vector<StoredField> fields,
                      const std::vector<std::vector<std::uint8_t>*>& longData,
                      bool withIndexes = true);
  // Inserts a row as a table of the same definition stores it, its bytes
  // as they are (compaction: read through a RowReader of that table, every
  // long value inline). The caller fills the indexes and keeps the
  // AutoNumber counter; the row count is kept here.
  RowId InsertRowBytes(ByteSpan row);

  // Writes every row again in this definition's layout, each read with
  // `before`, the same table as it was defined before a column was added.
  // Rows of a table without variable-length columns carry no variable-offset
  // table, which every reader expects once the table has such a column.
  // Row identities, and so index entries, stay as they were.
  void RewriteRows(Table& before);

  // Ignore-nulls indexes hold no entry for a row whose key columns are all null.
  bool HasEntry(const RealIndex& index, const std::vector<StoredField>& fields) const;

  // The key bytes of `index` for a row with these fields. Throws
  // JetError(Unsupported) for a key the engine cannot compute.
  std::string KeyOf(const RealIndex& index, const std::vector<StoredField>& fields) const;

  // Whether the engine can compute every index key of a row with these fields.
  bool CanComputeKeys(const std::vector<StoredField>& fields) const;

  // Throws JetError(Unsupported) unless every index can be kept exact.
  void RequireWritable() const;

 private:
  friend class Cursor;
  void RequireChangeable() const;
  struct Located {
    std::uint32_t page;
    std::uint16_t slot;
    bool moved;
  };
  Located Locate(RowId id);
  // The fields of the row at `at` into `fields`, reusing their storage.
  void ReadStoredAt(const Located& at, std::vector<StoredField>& fields);
  struct UpdatePlan;
  UpdatePlan PlanUpdate(const NamedValues& values) const;
  void UpdateRow(RowId id, UpdatePlan& plan, LongValues& longValues);
  void AddRowIds(std::uint32_t page, std::vector<RowId>& ids);
  std::size_t ColumnIndex(const std::string& name) const;
  void CheckKeys(const std::vector<StoredField>& fields, const std::vector<StoredField>* old);
  bool AnyKeyNull(const RealIndex& index, const std::vector<StoredField>& fields) const;
  // Calls `change(index, entry, tree)` for each index that holds an entry
  // for row `id` with `fields` and would not hold the same one for `other`
  // (the row's other version, if any): the one walk of adding and removing.
  template <typename Change>
  void ForEachChangedEntry(const std::vector<StoredField>& fields, RowId id,
                           const std::vector<StoredField>* other, Change&& change);
  void AddIndexEntries(const std::vector<StoredField>& fields, RowId id,
                       const std::vector<StoredField>* old);
  void RemoveIndexEntries(const std::vector<StoredField>& fields, RowId id,
                          const std::vector<StoredField>* keep);
  [[noreturn]] void ThrowMissingEntry(const RealIndex& index) const;
  enum class Placement { kAnyRoom, kAfterLast };
  std::pair<std::uint32_t, std::uint16_t> Place(ByteSpan row, std::uint16_t flags,
                                                std::uint32_t avoidPage,
                                                Placement placement = Placement::kAnyRoom);
  void RequireReadableMap();
  void RequireRowsAsDefined() const;
  // JetError (CorruptFile) when two long-value fields of row `id` name the
  // same long-value row: freeing one would free the other's value too.
  void RequireOwnLongValueRows(const std::vector<StoredField>& fields, RowId id);
  // Puts a row's new bytes in its place, or moves it when they do not fit.
  void StoreRow(RowId id, const Located& at, const std::vector<std::uint8_t>& row);
  void RefreshFreeMap(std::uint32_t page);
  void SaveCounts();
  RowId InsertFields(std::vector<StoredField> fields, bool withIndexes = true,
                     Placement placement = Placement::kAnyRoom);

  const PageSource* file_;
  Pager* pager_ = nullptr;         // null for a table read only through `file_`
  std::optional<UsageMaps> maps_;  // with pager_
  std::string name_;
  TableDef def_;
  bool mapChecked_ = false;       // the usage map read as the read side reads it
  std::uint32_t lastPlaced_ = 0;  // the page the latest new row went to (0: none yet)
};

}  // namespace vorenta::jet
