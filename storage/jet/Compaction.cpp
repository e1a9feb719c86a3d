#include "storage/jet/Compaction.h"

#include <map>
#include <optional>

#include "storage/jet/Coding.h"
#include "storage/jet/Database.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/Names.h"
#include "storage/jet/SystemTables.h"
#include "storage/jet/TableDef.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

// Source TDEF pages to the copy's, and source catalog identities to the
// copy's: a table's identity is its TDEF page, so only tables' change.
using PageMap = std::map<std::uint32_t, std::uint32_t>;
using IdMap = std::map<std::int32_t, std::int32_t>;

[[noreturn]] void CannotCarry(const std::string& table, const std::string& what) {
  throw JetError(ErrorKind::Unsupported,
                 "The engine cannot compact table '" + table + "': " + what + ".");
}

// The columns of Jet's own tables that hold catalog identities.
bool HoldsCatalogId(const std::string& table, const std::string& column) {
  if (NamesEqual(table, "MSysObjects"))
    return NamesEqual(column, "Id") || NamesEqual(column, "ParentId");
  return (NamesEqual(table, "MSysACEs") || NamesEqual(table, "MSysQueries")) &&
         NamesEqual(column, "ObjectId");
}

// The rows as the read side finds them, every value decoded: a table or row
// that a reader would refuse stops the compaction instead of being dropped.
std::vector<RowId> ReadableRowIds(const Table& source) {
  std::vector<RowId> ids;
  Cursor cursor = source.Scan(RowOrder::Jet);
  while (cursor.Next()) ids.push_back(cursor.Id());
  return ids;
}

// For each column of the copy's table, the source column of the same name.
std::vector<std::optional<std::size_t>> PairColumns(const std::string& table,
                                                    const TableDef& source,
                                                    const TableDef& target) {
  std::vector<std::optional<std::size_t>> pairs(target.columns.size());
  for (std::size_t i = 0; i < target.columns.size(); ++i)
    for (std::size_t j = 0; j < source.columns.size(); ++j) {
      if (!NamesEqual(target.columns[i].name, source.columns[j].name)) continue;
      if (target.columns[i].type != source.columns[j].type)
        CannotCarry(table, "its column '" + source.columns[j].name +
                               "' has another type than in a new file");
      pairs[i] = j;
    }
  return pairs;
}

const Column* ColumnNumbered(const TableDef& def, std::uint16_t number) {
  for (const auto& c : def.columns)
    if (c.number == number) return &c;
  return nullptr;
}

// The source index over the same columns, in the same directions, as `index`.
const RealIndex* PairedIndex(const TableDef& source, const TableDef& target,
                             const RealIndex& index) {
  for (const auto& candidate : source.realIndexes) {
    if (candidate.columns.size() != index.columns.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < index.columns.size() && same; ++k) {
      const Column* s = ColumnNumbered(source, candidate.columns[k].columnNumber);
      const Column* t = ColumnNumbered(target, index.columns[k].columnNumber);
      same = s && t && NamesEqual(s->name, t->name) &&
             candidate.columns[k].ascending == index.columns[k].ascending;
    }
    if (same) return &candidate;
  }
  return nullptr;
}

// One carried row: where it was, where it is, its fields in the copy's
// column order and which of them took a new catalog identity.
struct CarriedRow {
  RowId source;
  RowId copy;
  std::vector<StoredField> fields;
  std::vector<bool> renumbered;
};

// Copies the rows of `source` (of `from`) into `target`, a table of the copy
// with the same columns or, for Jet's own tables, the copy's version of them.
class RowCarrier {
 public:
  RowCarrier(const Database& from, Table& source, Database& to, Table& target, const IdMap& ids)
      : from_(from), source_(source), to_(to), target_(target), ids_(ids) {}

  void Run() {
    const TableDef& sdef = source_.Definition();
    const TableDef& tdef = target_.Definition();
    const auto pairs = PairColumns(source_.Name(), sdef, tdef);
    std::vector<bool> paired(sdef.columns.size(), false);
    for (const auto& p : pairs)
      if (p) paired[*p] = true;
    LongValues longValues(from_.Pages(), from_.Maps());
    for (RowId id : ReadableRowIds(source_)) {
      const auto stored = source_.ReadStored(id);
      for (std::size_t j = 0; j < stored.size(); ++j)
        if (!paired[j] && stored[j])
          CannotCarry(source_.Name(), "a new file's table has no column '" + sdef.columns[j].name +
                                          "' for its values");
      CarriedRow row{id,
                     {},
                     std::vector<StoredField>(tdef.columns.size()),
                     std::vector<bool>(tdef.columns.size(), false)};
      std::vector<std::vector<std::uint8_t>> longData(tdef.columns.size());
      std::vector<std::vector<std::uint8_t>*> longPtrs(tdef.columns.size(), nullptr);
      for (std::size_t i = 0; i < tdef.columns.size(); ++i) {
        if (!pairs[i] || !stored[*pairs[i]]) continue;
        row.fields[i] = stored[*pairs[i]];
        if (tdef.columns[i].IsLongValue()) {
          longData[i] = longValues.Read(*row.fields[i]);
          longPtrs[i] = &longData[i];
        } else if (HoldsCatalogId(source_.Name(), tdef.columns[i].name)) {
          row.renumbered[i] = Renumber(*row.fields[i]);
        }
      }
      row.copy = target_.InsertCarried(row.fields, longPtrs, /*withIndexes=*/false);
      rows_.push_back(std::move(row));
    }
    for (std::size_t t = 0; t < tdef.realIndexes.size(); ++t) FillIndex(t);
    PatchTableCounts(to_.Pages(), tdef.firstPage, tdef.rowCount,
                     std::max(sdef.nextAutoNumber, tdef.nextAutoNumber));
  }

 private:
  bool Renumber(std::vector<std::uint8_t>& field) const {
    if (field.size() < 4) return false;
    const auto it = ids_.find(static_cast<std::int32_t>(Get32(field.data(), 0)));
    if (it == ids_.end() || it->first == it->second) return false;
    Put32(field.data(), 0, static_cast<std::uint32_t>(it->second));
    return true;
  }

  // Keys are computed where the engine can compute them in the source's
  // collation; otherwise the source's key bytes are carried with the row's
  // new place.
  void FillIndex(std::size_t t) {
    const TableDef& tdef = target_.Definition();
    const RealIndex& index = tdef.realIndexes[t];
    std::vector<IndexEntry> entries;
    if (!ComputedEntries(index, entries)) CarriedEntries(index, entries);
    IndexTree tree(to_.Pages(), to_.Maps(), index.rootPage, index.usageMap, tdef.firstPage);
    for (const auto& e : entries) tree.Insert(e);
    const auto all = tree.AllEntries();
    std::uint32_t keys = all.empty() ? 0 : 1;
    for (std::size_t i = 1; i < all.size(); ++i)
      if (all[i].key != all[i - 1].key) ++keys;
    PatchIndexKeyCount(to_.Pages(), tdef.firstPage, t, keys);
  }

  bool ComputedEntries(const RealIndex& index, std::vector<IndexEntry>& entries) const {
    const TableDef& sdef = source_.Definition();
    const TableDef& tdef = target_.Definition();
    for (const auto& ic : index.columns) {
      const Column* t = ColumnNumbered(tdef, ic.columnNumber);
      for (const auto& s : sdef.columns)
        if (t && t->type == ColumnType::Text && NamesEqual(s.name, t->name) &&
            (s.sortOrder != t->sortOrder || s.sortOrderVersion != t->sortOrderVersion))
          return false;
    }
    for (const auto& row : rows_) {
      if (!target_.HasEntry(index, row.fields)) continue;
      IndexEntry e;
      try {
        e.key = target_.KeyOf(index, row.fields);
      } catch (const JetError& error) {
        if (error.Kind() != ErrorKind::Unsupported) throw;
        entries.clear();
        return false;
      }
      e.page = row.copy.page;
      e.slot = row.copy.row;
      entries.push_back(std::move(e));
    }
    return true;
  }

  void CarriedEntries(const RealIndex& index, std::vector<IndexEntry>& entries) {
    const TableDef& sdef = source_.Definition();
    const TableDef& tdef = target_.Definition();
    const RealIndex* s = PairedIndex(sdef, tdef, index);
    if (!s) CannotCarry(source_.Name(), "an index of a new file's table has no counterpart in it");
    std::map<RowId, const CarriedRow*> bySource;
    for (const auto& row : rows_) bySource[row.source] = &row;
    IndexTree tree(from_.Pages(), from_.Maps(), s->rootPage, s->usageMap, sdef.firstPage);
    for (IndexEntry e : tree.AllEntries()) {
      const auto it = bySource.find(RowId{e.page, e.slot});
      if (it == bySource.end()) continue;  // an entry for a row that is gone
      for (const auto& ic : index.columns)
        for (std::size_t i = 0; i < tdef.columns.size(); ++i)
          if (tdef.columns[i].number == ic.columnNumber && it->second->renumbered[i])
            CannotCarry(source_.Name(), "its index over '" + tdef.columns[i].name +
                                            "' holds identities that change in the copy");
      e.page = it->second->copy.page;
      e.slot = it->second->copy.row;
      e.child = 0;
      entries.push_back(std::move(e));
    }
  }

  const Database& from_;
  Table& source_;
  Database& to_;
  Table& target_;
  const IdMap& ids_;
  std::vector<CarriedRow> rows_;
};

void CarryRows(const Database& from, const CatalogEntry& entry, Database& to,
               std::uint32_t targetPage, const IdMap& ids) {
  Table source(from.Pages(), entry.name, entry.DefinitionPage());
  Table target(to.Pages(), entry.name, targetPage);
  RowCarrier(from, source, to, target, ids).Run();
}

// The copy's own catalog rows for what the source's rows describe (its
// system tables, containers and database object) give way to the source's.
void DropCatalogRowsOfSource(Database& to, const Database& from, const IdMap& ids) {
  std::map<std::int32_t, bool> carried;
  for (const auto& e : from.Catalog()) {
    const auto it = ids.find(e.id);
    carried[it == ids.end() ? e.id : it->second] = true;
  }
  Table catalog(to.Pages(), "MSysObjects", kCatalogPage);
  std::size_t idColumn = 0;
  while (!NamesEqual(catalog.Definition().columns.at(idColumn).name, "Id")) ++idColumn;
  const std::size_t columns[] = {idColumn};
  for (RowId id : catalog.RowIds()) {
    const Value v = catalog.ReadRow(id, columns)[idColumn];
    if (const auto* n = v.GetIf<std::int32_t>(); n && carried.count(*n)) catalog.Delete(id);
  }
}

// The collations of the source's versions of Jet's own tables, so that the
// key bytes carried from them stay true to their columns.
void AdoptCollations(Database& to, const Database& from, const CatalogEntry& entry,
                     std::uint32_t targetPage) {
  const TableDef source = DecodeTableDef(from.Pages(), entry.DefinitionPage(), entry.name);
  TableDef target = DecodeTableDef(to.Pages(), targetPage, entry.name);
  UsageMaps maps = to.Maps();
  for (const auto& t : TableDef(target).columns) {
    if (t.type != ColumnType::Text && t.type != ColumnType::Memo) continue;
    for (const auto& s : source.columns)
      if (NamesEqual(s.name, t.name) &&
          (s.sortOrder != t.sortOrder || s.sortOrderVersion != t.sortOrderVersion))
        PatchColumnSortOrder(to.Pages(), maps, target, t.number, s.sortOrder, s.sortOrderVersion);
  }
}

bool IsJetSystemTable(const std::string& name) {
  for (const auto& spec : SystemTableSpecs())
    if (NamesEqual(spec.name, name)) return true;
  return false;
}

// Every table, catalog object and row of Jet's own tables, as the source
// holds them; tables take new pages, and with them new identities.
void CarryEverything(const Database& from, Database& to) {
  std::vector<CatalogEntry> tables;
  for (const auto& e : from.Catalog())
    if (e.type == kTableObject) tables.push_back(e);
  PageMap pages;
  IdMap ids;
  for (const auto& e : tables) {
    const CatalogEntry* own =
        IsJetSystemTable(e.name) ? FindTableEntry(to.Catalog(), e.name) : nullptr;
    const std::uint32_t page = own ? own->DefinitionPage() : to.Maps().Allocate();
    if (!pages.emplace(e.DefinitionPage(), page).second)
      CannotCarry(e.name, "its definition is another table's too");
    ids[e.id] = static_cast<std::int32_t>((static_cast<std::uint32_t>(e.id) & 0xFF000000u) | page);
  }
  for (const auto& e : tables)
    if (!IsJetSystemTable(e.name)) {
      const Table source(from.Pages(), e.name, e.DefinitionPage());
      to.CarryTableDefinition(from.Pages(), source.Definition(), e.name,
                              pages.at(e.DefinitionPage()), pages);
    }
  DropCatalogRowsOfSource(to, from, ids);
  for (const auto& e : tables) CarryRows(from, e, to, pages.at(e.DefinitionPage()), ids);
  for (const auto& e : tables)
    if (IsJetSystemTable(e.name)) AdoptCollations(to, from, e, pages.at(e.DefinitionPage()));
}

}  // namespace

void CompactDatabase(const std::string& source, const std::string& destination,
                     std::string_view password, FileSystem& fs) {
  if (fs.Exists(destination))
    throw JetError(ErrorKind::Io, "Database '" + destination + "' already exists.");
  // The source is only read: a book that cannot be written to compacts too.
  const Database from = Database::Open(source, password, Access::kReadOnly, fs);
  const ReadScope reading(from.Pages());  // the copy is of one state of the source
  // The copy would not be encoded; refuse rather than drop the encoding.
  if (from.GetHeader().databaseKey != 0)
    throw JetError(ErrorKind::Unsupported,
                   "The engine cannot compact an encoded database: " + source + ".");
  std::optional<Database> to;
  try {
    // The copy keeps the source's own password: none stays none, whatever
    // password opened a source that has none.
    to.emplace(
        Database::CreateEmpty(destination, text::Utf16ToUtf8(from.GetHeader().password), fs));
    WriteScope scope(to->Pages());
    CarryEverything(from, *to);
    scope.Commit();
    to.reset();
  } catch (...) {
    to.reset();
    try {  // on the disk itself: the file system that failed may fail again
      if (DiskFiles().Exists(destination)) DiskFiles().Remove(destination);
      if (DiskFiles().Exists(JournalPath(destination)))
        DiskFiles().Remove(JournalPath(destination));
    } catch (...) {
    }
    throw;
  }
}

}  // namespace vorenta::jet
