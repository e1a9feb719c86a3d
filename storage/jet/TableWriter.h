#pragma once
// Row changes of one table: insert, update and delete, with everything Jet
// keeps in step with a row: data pages and the table's usage maps, long
// values, every index, the row count and AutoNumber in the definition, and
// overflow rows for an update that no longer fits its page.
//
// A TableWriter borrows the pager and the maps of its WritableDatabase. Each
// call must run inside a write scope; a call that throws leaves the scope to
// be abandoned, so the file stays as it was. Tables with an index the engine
// cannot keep exact refuse every change (JetError Unsupported).

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "storage/jet/RowCodec.h"
#include "storage/jet/Table.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/Value.h"

namespace vorenta::jet {

class Pager;
class UsageMaps;

using NamedValues = std::vector<std::pair<std::string, Value>>;

class TableWriter {
 public:
  TableWriter(Pager& pager, UsageMaps& maps, std::string name, std::uint32_t definitionPage);

  const std::string& Name() const { return name_; }
  const TableDef& Definition() const { return def_; }

  // Inserts a row; columns not named are null; the AutoNumber column, unless
  // given, gets the next number. Returns the row's AutoNumber (0 if none).
  std::int32_t Insert(const NamedValues& values, RowId* id = nullptr);
  // Changes the named columns of the row `id`.
  void Update(RowId id, const NamedValues& values);
  void Delete(RowId id);

  // Live rows in Jet's order (a moved row at its pointer's place).
  std::vector<RowId> RowIds();
  // The row's values in Definition().columns order.
  std::vector<Value> ReadRow(RowId id);
  // The same with only `columns` (positions in Definition().columns) decoded,
  // the others null; a long value is read only when its column is asked for.
  // Throws std::out_of_range for a position past the columns.
  std::vector<Value> ReadRow(RowId id, std::span<const std::size_t> columns);
  // The row's stored fields (long values as their field bytes).
  std::vector<StoredField> ReadStored(RowId id);

  // Inserts already-encoded fields (non-long columns) and long-value data
  // (long columns), as compaction carries them; keeps a given AutoNumber.
  // With `withIndexes` false the caller fills the indexes itself (compaction
  // carries the source's key bytes for keys this engine cannot compute).
  RowId InsertCarried(std::vector<StoredField> fields, const std::vector<std::vector<std::uint8_t>*>& longData,
                      bool withIndexes = true);

  // Ignore-nulls indexes hold no entry for a row whose key columns are all null.
  bool HasEntry(const RealIndex& index, const std::vector<StoredField>& fields) const;

  // Whether the engine can compute every index key of a row with these fields.
  bool CanComputeKeys(const std::vector<StoredField>& fields) const;

  // Throws JetError(Unsupported) unless every index can be kept exact.
  void RequireWritable() const;

 private:
  struct Located {
    std::uint32_t page;
    std::uint16_t slot;
    bool moved;
  };
  Located Locate(RowId id);
  std::size_t ColumnIndex(const std::string& name) const;
  std::string KeyOf(const RealIndex& index, const std::vector<StoredField>& fields) const;
  void CheckKeys(const std::vector<StoredField>& fields, const std::vector<StoredField>* old);
  bool AnyKeyNull(const RealIndex& index, const std::vector<StoredField>& fields) const;
  void AddIndexEntries(const std::vector<StoredField>& fields, RowId id, const std::vector<StoredField>* old);
  void RemoveIndexEntries(const std::vector<StoredField>& fields, RowId id, const std::vector<StoredField>* keep);
  std::pair<std::uint32_t, std::uint16_t> Place(const std::vector<std::uint8_t>& row, std::uint16_t flags,
                                                std::uint32_t avoidPage);
  void RefreshFreeMap(std::uint32_t page);
  void SaveCounts();
  RowId InsertFields(std::vector<StoredField> fields, bool withIndexes = true);

  Pager* pager_;  // borrowed
  UsageMaps* maps_;
  std::string name_;
  TableDef def_;
};

}  // namespace vorenta::jet
