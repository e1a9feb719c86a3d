#include "storage/jet/Compaction.h"

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "storage/jet/Coding.h"
#include "storage/jet/Database.h"
#include "storage/jet/Format.h"
#include "storage/jet/IndexKey.h"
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

// Rows carried between two merges of the index entries gathered (and two
// trims of the source's pages read).
constexpr std::size_t kRowsPerStep = 10000;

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

// An order-free digest of row identities, keyed afresh for each compaction
// so that no file can be made whose rows and index entries differ but digest
// alike.
class RowDigest {
 public:
  explicit RowDigest(std::uint64_t key) : key_(key) {}
  void Add(RowId id) {
    std::uint64_t x = ((std::uint64_t{id.page} << 8) | id.row) ^ key_;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;  // splitmix64's finaliser
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    sum_ += x ^ (x >> 31);
    ++count_;
  }
  std::uint64_t Count() const { return count_; }
  bool operator==(const RowDigest& o) const { return sum_ == o.sum_ && count_ == o.count_; }

 private:
  std::uint64_t key_;
  std::uint64_t sum_ = 0, count_ = 0;
};

// The entries of one index of the copy as its rows go in: built by the bulk
// loader while they come in entry order, then gathered and merged into the
// tree in sorted batches (before each store of the draft), so that memory
// holds a batch at most.
class EntryFeed {
 public:
  // `loader` for the tree, when it is empty.
  EntryFeed(IndexTree tree, std::optional<IndexBulkLoader> loader)
      : tree_(std::move(tree)), loader_(std::move(loader)) {}

  void Add(IndexEntry entry) {
    if (loader_) {
      if (loader_->Append(entry)) return;
      EndLoading();
    }
    batch_.push_back(std::move(entry));
  }
  void Flush() {
    std::sort(batch_.begin(), batch_.end());
    keys_ += tree_.InsertSorted(batch_);
    batch_.clear();
  }
  // Distinct keys of the index.
  std::uint32_t Finish() {
    if (loader_) EndLoading();
    Flush();
    return keys_;
  }

 private:
  void EndLoading() {
    loader_->Finish();
    keys_ += loader_->Keys();
    loader_.reset();
  }

  IndexTree tree_;
  std::optional<IndexBulkLoader> loader_;
  std::vector<IndexEntry> batch_;
  std::uint32_t keys_ = 0;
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
    paired_.assign(sdef.columns.size(), false);
    for (const auto& p : pairs_)
      if (p) paired_[*p] = true;
    asStored_ = SameLayout(sdef, tdef);
    for (const Column& c : tdef.columns) asStored_ &= !HoldsCatalogId(source_.Name(), c.name);
    computed_.assign(tdef.realIndexes.size(), true);
    for (std::size_t t = 0; t < computed_.size(); ++t)
      computed_[t] = SameCollations(tdef.realIndexes[t]);
    FindColumns(tdef);
    if (NeedsKeyLook(tdef)) LookAtKeys(tdef);
    keys_.clear();
    for (const auto& r : tdef.realIndexes) keys_.push_back(r.rowCount);
    const std::optional<std::size_t> order = KeyOrder();
    feeds_.clear();
    feeds_.resize(tdef.realIndexes.size());
    for (std::size_t t = 0; t < tdef.realIndexes.size(); ++t)
      if (computed_[t] || t == order) {
        const RealIndex& index = tdef.realIndexes[t];
        IndexTree tree = Tree(index);
        std::optional<IndexBulkLoader> loader;
        if (tree.Empty())
          loader.emplace(to_.Pages(), to_.Maps(), index.rootPage, index.usageMap, tdef.firstPage);
        feeds_[t].emplace(std::move(tree), std::move(loader));
      }
    for (std::size_t t = 0; t < computed_.size(); ++t) anyCarried_ |= !feeds_[t];
    LongValues longValues(from_.Pages(), from_.Maps());
    longValues_ = &longValues;
    Cursor cursor = source_.Scan(RowOrder::Jet, {});  // each row checked by Carry
    if (order) {
      const RealIndex& r = sdef.realIndexes[*order];
      IndexTree(from_.Pages(), from_.Maps(), r.rootPage, r.usageMap, sdef.firstPage)
          .VisitEntries([&](const IndexEntry& e) {
            if (!cursor.Seek({e.page, e.slot}))
              ThrowCorrupt(from_.Pages().Name(), e.page,
                           "an index entry of table '" + source_.Name() + "' names row " +
                               std::to_string(e.slot) + ", which the page does not hold");
            Carry(cursor, &e, *order);
          });
    } else {
      while (cursor.Next()) Carry(cursor, nullptr, 0);
    }
    for (std::size_t t = 0; t < tdef.realIndexes.size(); ++t) {
      if (feeds_[t])
        keys_[t] += feeds_[t]->Finish();
      else
        keys_[t] += CarryEntries(tdef.realIndexes[t]);
      PatchIndexKeyCount(to_.Pages(), tdef.firstPage, t, keys_[t]);
    }
    const TableDef& now = target_.Definition();
    PatchTableCounts(to_.Pages(), now.firstPage, now.rowCount,
                     std::max({sdef.nextAutoNumber, now.nextAutoNumber, highestNumber_}));
  }

 private:
  // One row into the copy, with its index entries; `entry` is the source's
  // entry of index `order` that led to it, if any.
  void Carry(const Cursor& cursor, const IndexEntry* entry, std::size_t order) {
    // Neither book's pages pile up in memory: the copy stores itself in
    // parts as any large change does, the source's pages read so far go,
    // and the entries gathered go into their trees, every so many rows.
    to_.Pages().BoundMemory();
    if (carried_ > 0 && carried_ % kRowsPerStep == 0) {
      for (auto& feed : feeds_)
        if (feed) feed->Flush();
      from_.Pages().TrimCache();
    }
    ++carried_;
    const RowReader& reader = cursor.CurrentRow();
    Check(reader);
    const std::vector<Column>& columns = target_.Definition().columns;
    TargetRow row;
    RowId copy;
    if (asStored_ && LongValuesInline(reader)) {
      copy = target_.InsertRowBytes(reader.RowBytes());
      row.fields.assign(columns.size(), std::nullopt);
      row.renumbered.assign(columns.size(), false);
      for (std::size_t i : keyColumns_) row.fields[i] = reader.Field(i);
    } else {
      std::vector<StoredField> stored(source_.Definition().columns.size());
      for (std::size_t j = 0; j < stored.size(); ++j) {
        stored[j] = reader.Field(j);
        if (!paired_[j] && stored[j])
          CannotCarry(source_.Name(), "a new file's table has no column '" +
                                          source_.Definition().columns[j].name +
                                          "' for its values");
      }
      row = Target(stored, longValues_);
      std::vector<std::vector<std::uint8_t>*> longPtrs(row.fields.size(), nullptr);
      for (std::size_t i = 0; i < row.fields.size(); ++i)
        if (columns[i].IsLongValue() && row.fields[i]) longPtrs[i] = &row.longData[i];
      copy = target_.InsertCarried(row.fields, longPtrs, /*withIndexes=*/false);
    }
    const TableDef& tdef = target_.Definition();
    for (std::size_t t = 0; t < tdef.realIndexes.size(); ++t) {
      const RealIndex& index = tdef.realIndexes[t];
      if (!computed_[t]) {
        RequireKeptIdentities(index, row);
        if (entry && t == order) feeds_[t]->Add({entry->key, copy.page, copy.row});
        continue;
      }
      if (!target_.HasEntry(index, row.fields)) continue;
      feeds_[t]->Add({target_.KeyOf(index, row.fields), copy.page, copy.row});
    }
    if (anyCarried_) moved_[cursor.Id()] = copy;
  }

  // The copy's table is defined as the source's (a user table's definition
  // is carried as stored): its rows can be carried as they are stored,
  // unless they hold catalog identities, which change.
  static bool SameLayout(const TableDef& a, const TableDef& b) {
    if (a.columns.size() != b.columns.size()) return false;
    for (std::size_t i = 0; i < a.columns.size(); ++i) {
      const Column &x = a.columns[i], &y = b.columns[i];
      if (x.number != y.number || x.type != y.type || x.varIndex != y.varIndex ||
          x.fixedOffset != y.fixedOffset || x.length != y.length || x.flags != y.flags ||
          x.miscFlags != y.miscFlags)
        return false;
    }
    return true;
  }

  // Rows whose long values lie in the row itself carry no pointer into the
  // source's long-value pages.
  bool LongValuesInline(const RowReader& reader) const {
    const auto& columns = source_.Definition().columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!columns[i].IsLongValue()) continue;
      const StoredField field = reader.Field(i);
      if (field &&
          (field->size() < 4 ||
           (Get32(field->data(), 0) & ~format::kLongValueLengthMask) != format::kLongValueInline))
        return false;
    }
    return true;
  }

  // Every value read as the read side reads it, so that a row a reader
  // refuses stops the compaction instead of being carried or dropped. A
  // text's bytes are checked where they lie: turning them into UTF-8 cannot
  // fail. A row's AutoNumber raises the counter, as an insert's does.
  void Check(const RowReader& reader) {
    const auto& columns = source_.Definition().columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].type == ColumnType::Text || columns[i].type == ColumnType::Memo) {
        reader.StoredText(i);
        continue;
      }
      const Value value = reader.Decode(i);
      if (!numbered_[i]) continue;
      if (const auto* n = value.GetIf<std::int32_t>(); n && *n > 0)
        highestNumber_ = std::max(highestNumber_, static_cast<std::uint32_t>(*n));
    }
  }

  // The source's primary key, when its tree holds exactly the table's live
  // rows, once each: the copy takes its rows in that order, as Jet's own
  // compaction does, so that the key's entries come in order for the bulk
  // loader and a later scan in key order reads pages in order. A tree that
  // does not match (damage) leaves the rows in stored order.
  std::optional<std::size_t> KeyOrder() {
    if (!asStored_) return std::nullopt;
    const TableDef& sdef = source_.Definition();
    std::optional<std::size_t> key;
    for (const auto& x : sdef.indexes)
      if (x.kind == IndexKind::PrimaryKey && x.realIndex < sdef.realIndexes.size())
        key = x.realIndex;
    if (!key) return std::nullopt;
    const std::uint64_t seed =
        (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    RowDigest rows(seed), entries(seed);
    // Rows whose identities rise in key order are in key order in the
    // stored order too (the usual case: a book written in key order, or
    // compacted), which a scan then reads page after page.
    bool rising = true;
    RowId previous;
    const RealIndex& r = sdef.realIndexes[*key];
    try {
      IndexTree(from_.Pages(), from_.Maps(), r.rootPage, r.usageMap, sdef.firstPage)
          .VisitEntries([&](const IndexEntry& e) {
            const RowId id{e.page, e.slot};
            rising &= entries.Count() == 0 || previous < id;
            previous = id;
            entries.Add(id);
          });
    } catch (const JetError& error) {
      if (error.Kind() != ErrorKind::CorruptFile) throw;
      return std::nullopt;
    }
    if (rising) return std::nullopt;
    std::size_t n = 0;
    for (Cursor cursor = source_.Scan(RowOrder::Jet, {}); cursor.Next(); ++n) {
      if (n % kRowsPerStep == 0) from_.Pages().TrimCache();
      rows.Add(cursor.Id());
    }
    return rows == entries ? key : std::nullopt;
  }

  // The source's AutoNumber columns and the copy's columns that its
  // indexes take their keys from.
  void FindColumns(const TableDef& tdef) {
    const auto& sourceColumns = source_.Definition().columns;
    numbered_.assign(sourceColumns.size(), false);
    for (std::size_t j = 0; j < sourceColumns.size(); ++j)
      numbered_[j] = sourceColumns[j].IsAutoNumber() && sourceColumns[j].type == ColumnType::Long;
    keyColumns_.clear();
    for (std::size_t i = 0; i < tdef.columns.size(); ++i)
      for (const auto& r : tdef.realIndexes)
        for (const auto& ic : r.columns)
          if (ic.columnNumber == tdef.columns[i].number &&
              std::find(keyColumns_.begin(), keyColumns_.end(), i) == keyColumns_.end())
            keyColumns_.push_back(i);
  }

  // Only a column whose type has no keys the engine computes needs a look
  // at every row first: its keys are computed only when every row leaves it
  // null.
  bool NeedsKeyLook(const TableDef& tdef) const {
    for (std::size_t t = 0; t < tdef.realIndexes.size(); ++t)
      for (const auto& ic : tdef.realIndexes[t].columns)
        for (const Column& c : tdef.columns)
          if (computed_[t] && c.number == ic.columnNumber && !CanIndexColumn(c)) return true;
    return false;
  }

  void LookAtKeys(const TableDef& tdef) {
    std::size_t rows = 0;
    for (Cursor cursor = source_.Scan(RowOrder::Jet, {}); cursor.Next(); ++rows) {
      if (rows % kRowsPerStep == 0) from_.Pages().TrimCache();
      const RowReader& reader = cursor.CurrentRow();
      std::vector<StoredField> stored(source_.Definition().columns.size());
      for (std::size_t j = 0; j < stored.size(); ++j) stored[j] = reader.Field(j);
      const TargetRow row = Target(stored, nullptr);
      for (std::size_t t = 0; t < computed_.size(); ++t)
        if (computed_[t]) computed_[t] = CanCompute(tdef.realIndexes[t], row.fields);
    }
  }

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
  std::vector<bool> paired_;             // source columns with a column in the copy
  bool asStored_ = false;                // rows carried as their bytes (see SameLayout)
  std::vector<bool> computed_;           // indexes whose keys the engine computes
  std::vector<std::size_t> keyColumns_;  // columns of the copy's indexes
  std::vector<bool> numbered_;           // the source's AutoNumber columns
  std::vector<std::uint32_t> keys_;      // distinct keys of each index
  std::vector<std::optional<EntryFeed>> feeds_;
  bool anyCarried_ = false;  // an index carried after the rows, through moved_
  LongValues* longValues_ = nullptr;
  std::size_t carried_ = 0;
  std::uint32_t highestNumber_ = 0;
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
