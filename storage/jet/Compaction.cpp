#include "storage/jet/Compaction.h"

#include <map>
#include <optional>

#include "storage/jet/Coding.h"
#include "storage/jet/Database.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/Names.h"
#include "storage/jet/NewFile.h"
#include "storage/jet/SystemTables.h"
#include "storage/jet/TableDef.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

// Rows carried between two stores of the draft (a few hundred pages).
constexpr std::size_t kRowsPerStep = 5000;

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

// A source row in the copy's column order: its fields, the long values of
// its long-value columns (when read), and which fields took a new catalog
// identity.
struct TargetRow {
  std::vector<StoredField> fields;
  std::vector<std::vector<std::uint8_t>> longData;
  std::vector<bool> renumbered;
};

// Copies the rows of `source` (of `from`) into `target`, a table of the copy
// with the same columns or, for Jet's own tables, the copy's version of them.
// Index keys are computed where the engine can compute them in the source's
// collation; otherwise the source's key bytes are carried with the row's new
// place. Rows go through one at a time, so memory does not grow with the table.
class RowCarrier {
 public:
  RowCarrier(const Database& from, Table& source, Database& to, Table& target, const IdMap& ids)
      : from_(from), source_(source), to_(to), target_(target), ids_(ids) {}

  void Run() {
    const TableDef& sdef = source_.Definition();
    const TableDef tdef = target_.Definition();
    pairs_ = PairColumns(source_.Name(), sdef, tdef);
    std::vector<bool> paired(sdef.columns.size(), false);
    for (const auto& p : pairs_)
      if (p) paired[*p] = true;
    computed_.assign(tdef.realIndexes.size(), true);
    for (std::size_t t = 0; t < computed_.size(); ++t)
      computed_[t] = SameCollations(tdef.realIndexes[t]);
    // First the rows as the read side reads them, every value decoded (a
    // table or row that a reader refuses stops the compaction instead of
    // being dropped), and which keys the engine can compute for all of them.
    std::size_t rows = 0;
    for (Cursor cursor = source_.Scan(RowOrder::Jet); cursor.Next(); ++rows) {
      if (rows % kRowsPerStep == 0) from_.Pages().TrimCache();
      const auto stored = source_.ReadStored(cursor.Id());
      for (std::size_t j = 0; j < stored.size(); ++j)
        if (!paired[j] && stored[j])
          CannotCarry(source_.Name(), "a new file's table has no column '" + sdef.columns[j].name +
                                          "' for its values");
      const TargetRow row = Target(stored, nullptr);
      for (std::size_t t = 0; t < computed_.size(); ++t)
        if (computed_[t]) computed_[t] = CanCompute(tdef.realIndexes[t], row.fields);
    }
    bool anyCarried = false;
    for (bool c : computed_) anyCarried |= !c;
    std::vector<std::uint32_t> keys;
    for (const auto& r : tdef.realIndexes) keys.push_back(r.rowCount);
    LongValues longValues(from_.Pages(), from_.Maps());
    // The same rows again (the source is read in one state), their values
    // not decoded twice.
    std::size_t n = 0;
    for (Cursor cursor = source_.Scan(RowOrder::Jet, {}); cursor.Next(); ++n) {
      // The copy is a draft that no one reads until it is whole: stored in
      // steps, so that neither book's pages pile up in memory.
      if (n > 0 && n % kRowsPerStep == 0) {
        to_.Pages().Checkpoint();
        from_.Pages().TrimCache();
      }
      const RowId id = cursor.Id();
      TargetRow row = Target(source_.ReadStored(id), &longValues);
      std::vector<std::vector<std::uint8_t>*> longPtrs(row.fields.size(), nullptr);
      for (std::size_t i = 0; i < row.fields.size(); ++i)
        if (tdef.columns[i].IsLongValue() && row.fields[i]) longPtrs[i] = &row.longData[i];
      const RowId copy = target_.InsertCarried(row.fields, longPtrs, /*withIndexes=*/false);
      for (std::size_t t = 0; t < tdef.realIndexes.size(); ++t) {
        const RealIndex& index = tdef.realIndexes[t];
        if (!computed_[t]) {
          RequireKeptIdentities(index, row);
          continue;
        }
        if (!target_.HasEntry(index, row.fields)) continue;
        keys[t] += Tree(index).Insert({target_.KeyOf(index, row.fields), copy.page, copy.row});
      }
      if (anyCarried) moved_[id] = copy;
    }
    for (std::size_t t = 0; t < tdef.realIndexes.size(); ++t) {
      if (!computed_[t]) keys[t] += CarryEntries(tdef.realIndexes[t]);
      PatchIndexKeyCount(to_.Pages(), tdef.firstPage, t, keys[t]);
    }
    const TableDef& now = target_.Definition();
    PatchTableCounts(to_.Pages(), now.firstPage, now.rowCount,
                     std::max(sdef.nextAutoNumber, now.nextAutoNumber));
  }

 private:
  TargetRow Target(const std::vector<StoredField>& stored, LongValues* longValues) const {
    const auto& columns = target_.Definition().columns;
    TargetRow row{std::vector<StoredField>(columns.size()),
                  std::vector<std::vector<std::uint8_t>>(columns.size()),
                  std::vector<bool>(columns.size(), false)};
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!pairs_[i] || !stored[*pairs_[i]]) continue;
      row.fields[i] = stored[*pairs_[i]];
      if (columns[i].IsLongValue()) {
        if (longValues) row.longData[i] = longValues->Read(*row.fields[i]);
      } else if (HoldsCatalogId(source_.Name(), columns[i].name)) {
        row.renumbered[i] = Renumber(*row.fields[i]);
      }
    }
    return row;
  }

  bool Renumber(std::vector<std::uint8_t>& field) const {
    if (field.size() < 4) return false;
    const auto it = ids_.find(static_cast<std::int32_t>(Get32(field.data(), 0)));
    if (it == ids_.end() || it->first == it->second) return false;
    Put32(field.data(), 0, static_cast<std::uint32_t>(it->second));
    return true;
  }

  // Keys computed here are the General order's: right only where the
  // source's text columns are sorted so too.
  bool SameCollations(const RealIndex& index) const {
    const TableDef& sdef = source_.Definition();
    for (const auto& ic : index.columns) {
      const Column* t = ColumnNumbered(target_.Definition(), ic.columnNumber);
      for (const auto& s : sdef.columns)
        if (t && t->type == ColumnType::Text && NamesEqual(s.name, t->name) &&
            (s.sortOrder != t->sortOrder || s.sortOrderVersion != t->sortOrderVersion))
          return false;
    }
    return true;
  }

  bool CanCompute(const RealIndex& index, const std::vector<StoredField>& fields) const {
    if (!target_.HasEntry(index, fields)) return true;
    try {
      target_.KeyOf(index, fields);
      return true;
    } catch (const JetError& error) {
      if (error.Kind() != ErrorKind::Unsupported) throw;
      return false;
    }
  }

  // A carried key holds the source's values, so none of them may have changed.
  void RequireKeptIdentities(const RealIndex& index, const TargetRow& row) const {
    const auto& columns = target_.Definition().columns;
    for (const auto& ic : index.columns)
      for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].number == ic.columnNumber && row.renumbered[i])
          CannotCarry(source_.Name(), "its index over '" + columns[i].name +
                                          "' holds identities that change in the copy");
  }

  IndexTree Tree(const RealIndex& index) const {
    return IndexTree(to_.Pages(), to_.Maps(), index.rootPage, index.usageMap,
                     target_.Definition().firstPage);
  }

  // The source's entries of the index that pairs with `index`, at the rows'
  // new places; returns how many keys were new.
  std::uint32_t CarryEntries(const RealIndex& index) {
    const TableDef& sdef = source_.Definition();
    const RealIndex* s = PairedIndex(sdef, target_.Definition(), index);
    if (!s) CannotCarry(source_.Name(), "an index of a new file's table has no counterpart in it");
    IndexTree sourceTree(from_.Pages(), from_.Maps(), s->rootPage, s->usageMap, sdef.firstPage);
    IndexTree tree = Tree(index);
    std::uint32_t keys = 0;
    for (IndexEntry e : sourceTree.AllEntries()) {
      const auto it = moved_.find(RowId{e.page, e.slot});
      if (it == moved_.end()) continue;  // an entry for a row that is gone
      e.page = it->second.page;
      e.slot = it->second.row;
      e.child = 0;
      keys += tree.Insert(e);
    }
    return keys;
  }

  const Database& from_;
  Table& source_;
  Database& to_;
  Table& target_;
  const IdMap& ids_;
  std::vector<std::optional<std::size_t>> pairs_;
  std::vector<bool> computed_;
  std::map<RowId, RowId> moved_;  // source row to copy row, for carried keys
};

void CarryRows(const Database& from, const CatalogEntry& entry, Database& to,
               std::uint32_t targetPage, const IdMap& ids) {
  Table source(from.Pages(), from.Maps(), entry.name, entry.DefinitionPage());
  Table target(to.Pages(), to.Maps(), entry.name, targetPage);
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
  Table catalog(to.Pages(), to.Maps(), "MSysObjects", kCatalogPage);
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
  // As the read side counts tables: a type's flag bits do not make it another object.
  for (const auto& e : from.Catalog())
    if (e.IsTable()) tables.push_back(e);
  // The copy's catalog takes the rows of the source's table on the catalog's
  // page only when the source lists it as the catalog: listed otherwise, or
  // not at all, its rows would go elsewhere or nowhere.
  if (const auto fault = CatalogSelfListingFault(from.Catalog()))
    ThrowCorrupt(from.Pages().Name(), kCatalogPage, *fault);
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
      const Table source(from.Pages(), from.Maps(), e.name, e.DefinitionPage());
      // Such a definition would give the copy rows that do not read.
      if (const auto fault = VariableColumnsFault(source.Definition(), e.name))
        ThrowCorrupt(from.Pages().Name(), e.DefinitionPage(), *fault);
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
  CompactDatabase(from, destination, fs);
}

void CompactDatabase(const Database& from, const std::string& destination, FileSystem& fs) {
  if (fs.Exists(destination))
    throw JetError(ErrorKind::Io, "Database '" + destination + "' already exists.");
  const ReadScope reading(from.Pages());  // the copy is of one state of the source
  // The copy would not be encoded; refuse rather than drop the encoding.
  if (from.GetHeader().databaseKey != 0)
    throw JetError(ErrorKind::Unsupported,
                   "The engine cannot compact an encoded database: " + from.Pages().Name() + ".");
  // The copy is made under another name and given its own only when whole:
  // a compaction that fails or is cut short leaves no partial copy.
  WriteAsNewFile(destination, fs, [&](const std::string& draft) {
    // The copy keeps the source's own password: none stays none, whatever
    // password opened a source that has none.
    Database to = Database::CreateEmpty(draft, text::Utf16ToUtf8(from.GetHeader().password), fs);
    WriteScope scope(to.Pages());
    CarryEverything(from, to);
    scope.Commit();
  });
}

}  // namespace vorenta::jet
