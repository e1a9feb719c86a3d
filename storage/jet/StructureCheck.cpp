#include "storage/jet/StructureCheck.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "storage/jet/DataPage.h"
#include "storage/jet/Database.h"
#include "storage/jet/IndexKey.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/SystemTables.h"
#include "storage/jet/Table.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet {
namespace {

// A row as faults name it, page:slot.
std::string RowName(RowId id) { return std::to_string(id.page) + ":" + std::to_string(id.row); }
std::string RowName(std::uint32_t pointer) {
  return std::to_string(pointer >> 8) + ":" + std::to_string(pointer & 0xFF);
}

// The first column of `r` whose keys the engine does not compute, if any.
std::optional<std::string> UncomputedColumn(const TableDef& def, const RealIndex& r) {
  for (const auto& ic : r.columns)
    for (const auto& c : def.columns)
      if (c.number == ic.columnNumber && !CanIndexColumn(c)) return c.name;
  return std::nullopt;
}

// The entry that row `id` with these fields must have in `r`; none for a
// row the index leaves out. Throws JetError for a key the engine cannot write.
std::optional<IndexEntry> ExpectedEntry(const Table& table, const RealIndex& r,
                                        const std::vector<StoredField>& row, RowId id) {
  const TableDef& def = table.Definition();
  if (!table.HasEntry(r, row)) return std::nullopt;
  IndexEntry e;
  for (const auto& ic : r.columns)
    for (std::size_t i = 0; i < def.columns.size(); ++i)
      if (def.columns[i].number == ic.columnNumber) {
        const auto part = EncodeKeyColumn(def.columns[i], row[i], ic.ascending);
        e.key.insert(e.key.end(), part.begin(), part.end());
      }
  e.page = id.page;
  e.slot = id.row;
  return e;
}

// What an index holds, or what the rows say it must hold, as a count and a
// sum of the entries' hashes (an order-free digest), so that the tree is
// checked against the rows without holding either.
struct IndexTally {
  // Why the entries cannot be compared with the rows, the first that came up:
  std::optional<std::string> uncomputedColumn;  // a column whose keys are not computed,
  bool anyKeyed = false;                        // ... while some row has an entry
  std::optional<std::string> unsupported;       // a value whose key cannot be written
  std::optional<std::string> rowFault;          // a row whose key fails otherwise
  std::uint64_t count = 0;
  std::uint64_t sum = 0;

  void Add(const IndexEntry& e) {
    ++count;
    sum += EntryHash(e);
  }
  void Add(const Table& table, const RealIndex& r, const std::vector<StoredField>& row, RowId id) {
    if (unsupported || rowFault) return;
    if (uncomputedColumn) {
      anyKeyed = anyKeyed || table.HasEntry(r, row);
      return;
    }
    try {
      if (const auto e = ExpectedEntry(table, r, row, id)) Add(*e);
    } catch (const JetError& error) {
      if (error.Kind() == ErrorKind::Unsupported)
        unsupported = error.what();
      else
        rowFault = "row " + RowName(id) + ": " + error.what();
    }
  }
  static std::uint64_t EntryHash(const IndexEntry& e) {
    std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a over the key
    for (const char c : e.key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return Mix(h ^ Mix((std::uint64_t{e.page} << 8) | e.slot));
  }
  static std::uint64_t Mix(std::uint64_t x) {  // splitmix64's finaliser
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
  }
};

class Checker {
 public:
  Checker(const Database& db, const CheckOptions& options) : db_(db), options_(options) {}

  CheckReport Run() {
    std::vector<std::pair<std::string, std::uint32_t>> tables;
    tables.emplace_back("MSysObjects", kCatalogPage);
    for (const auto& entry : db_.Catalog())
      if (entry.IsTable() && entry.DefinitionPage() != kCatalogPage)
        tables.emplace_back(entry.name, entry.DefinitionPage());
    for (const auto& table : tables)
      Guard(table.first, [&] { CheckTable(table.first, table.second); });
    if (const auto fault = CatalogSelfListingFault(db_.Catalog()))
      Fault("page " + std::to_string(kCatalogPage) + ": " + *fault);
    Guard("MSysObjects", [&] { UseMap(kGlobalMap); });
    for (std::uint32_t page = 0; page < used_.size(); ++page)
      if (used_[page] && db_.Maps().Test(kGlobalMap, page))
        Fault("page " + std::to_string(page) + " is in use but marked free in the global map");
    return {faults_, passedOver_};
  }

 private:
  template <typename F>
  void Guard(const std::string& table, F&& f) {
    try {
      f();
    } catch (const JetError& e) {
      // Whatever stops the reading of a table is a fault: a file of the
      // format holds nothing the reading side refuses.
      Fault("table '" + table + "': " + e.what());
    }
  }

  void Fault(const std::string& what) { faults_.push_back(what); }
  void PassOver(const std::string& what) { passedOver_.push_back(what); }

  // A usage map's own pages: the page of its row and a reference map's 0x05
  // pages, none of which the global map may hand out.
  void UseMap(std::uint32_t map) {
    Use(map >> 8);
    for (std::uint32_t page : db_.Maps().MapPages(map)) Use(page);
  }

  void CheckTable(const std::string& name, std::uint32_t tdefPage) {
    Table table(db_.Pages(), db_.Maps(), name, tdefPage);
    const TableDef& def = table.Definition();
    Pager& pager = db_.Pages();
    UsageMaps maps = db_.Maps();
    if (const auto fault = VariableColumnsFault(def, name)) Fault(*fault);
    for (std::uint32_t page : def.pages) Use(page);
    UseMap(def.ownedPagesMap);
    UseMap(def.freePagesMap);
    for (const auto& c : def.columns)
      if (c.IsLongValue())
        for (std::uint32_t map : {c.ownedPagesMap, c.freePagesMap})
          if (map != 0) UseMap(map);
    // Read as a scan reads it: a page past the end of the file is a fault here.
    const auto owned =
        DecodeUsageMap(pager, def.ownedPagesMap, "usage map of table '" + name + "'");
    std::vector<bool> ownedSet(pager.PageCount());  // one bit a page, however large the file
    for (std::uint32_t page : owned) ownedSet[page] = true;
    for (std::uint32_t page : owned) {
      pager.TrimCache();  // one page at a time: the walk holds none between pages
      const std::uint8_t* p = pager.Page(page);
      if (!datapage::IsDataPageOf(p, tdefPage)) {
        Fault("table '" + name + "': page " + std::to_string(page) +
              " is in its usage map but is not its data page");
        continue;
      }
      Use(page);
      if (datapage::ComputeFreeSpace(pager.Path(), p, page) != datapage::FreeSpace(p))
        Fault("table '" + name + "': data page " + std::to_string(page) +
              " has a wrong free-space count");
    }
    for (std::uint32_t page : maps.Pages(def.freePagesMap)) {
      if (page >= ownedSet.size() || !ownedSet[page])
        Fault("table '" + name + "': page " + std::to_string(page) +
              " is in its free-space map but not its own");
      else if (options_.strict && !datapage::HasRoom(pager.Page(page)))
        Fault("table '" + name + "': full page " + std::to_string(page) +
              " is in its free-space map");
    }
    if (options_.strict)
      for (std::uint32_t page : owned) {
        pager.TrimCache();
        if (datapage::IsDataPage(pager.Page(page)) && datapage::HasRoom(pager.Page(page)) &&
            !maps.Test(def.freePagesMap, page))
          Fault("table '" + name + "': page " + std::to_string(page) +
                " has room but is not in its free-space map");
      }

    // Rows are read a page at a time and let go: what the index checks need
    // of them is tallied as they pass (IndexTally), so that the check of a
    // large table holds no more than one page's rows.
    std::vector<IndexTally> tallies(def.realIndexes.size());
    for (std::size_t k = 0; k < tallies.size(); ++k)
      tallies[k].uncomputedColumn = UncomputedColumn(def, def.realIndexes[k]);
    LongValues longValues(pager, maps);
    std::vector<std::size_t> columnName(def.columns.size());
    for (std::size_t i = 0; i < def.columns.size(); ++i)
      if (def.columns[i].IsLongValue()) columnName[i] = AddColumnName(name, def.columns[i]);
    std::size_t rowCount = 0;
    for (std::uint32_t page : owned) {
      for (RowId id : table.RowIdsOn(page)) {
        ++rowCount;
        std::vector<StoredField> row;
        try {
          row = table.ReadStored(id);
        } catch (const JetError& e) {
          Fault("table '" + name + "': row " + RowName(id) + ": " + e.what());
          continue;
        }
        CheckLongValues(name, def, id, row, longValues, columnName);
        for (std::size_t k = 0; k < tallies.size(); ++k)
          tallies[k].Add(table, def.realIndexes[k], row, id);
      }
      pager.TrimCache();
    }
    // Jet keeps the count exact for user tables and the catalog; other system
    // tables' counts drift in files Access wrote.
    const bool counted = def.tableType != kSystemTable || tdefPage == kCatalogPage;
    if (counted && rowCount != def.rowCount)
      Fault("table '" + name + "': the definition counts " + std::to_string(def.rowCount) +
            " rows but " + std::to_string(rowCount) + " were found");
    CheckLongValueRowsHeld(name, def);
    for (std::size_t k = 0; k < tallies.size(); ++k)
      CheckIndex(table, def.realIndexes[k], tallies[k]);
  }

  void CheckLongValues(const std::string& name, const TableDef& def, RowId id,
                       const std::vector<StoredField>& row, LongValues& longValues,
                       const std::vector<std::size_t>& columnName) {
    UsageMaps maps = db_.Maps();
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
      const Column& c = def.columns[i];
      if (!c.IsLongValue() || !row[i]) continue;
      try {
        longValues.Read(*row[i]);
        const Field field{id, columnName[i]};
        bool shared = false;
        for (std::uint32_t ptr : longValues.Rows(*row[i])) {
          Use(ptr >> 8);
          // Freeing either field would free the other's text with it.
          if (const auto [holder, added] = longValueHolders_.emplace(ptr, field);
              !added && !shared) {
            shared = true;
            Fault("long-value row " + RowName(ptr) + " is used by two fields: " +
                  FieldName(holder->second) + " and " + FieldName(field));
          }
          if (!maps.Test(c.ownedPagesMap, ptr >> 8))
            Fault("table '" + name + "': long value of column '" + c.name + "' lies on page " +
                  std::to_string(ptr >> 8) + ", outside the column's usage map");
        }
      } catch (const JetError& e) {
        Fault("table '" + name + "': column '" + c.name + "': " + e.what());
      }
    }
  }

  // A long-value row on one of the table's long-value pages that no row
  // refers to is space lost for good: nothing will ever free it.
  void CheckLongValueRowsHeld(const std::string& name, const TableDef& def) {
    Pager& pager = db_.Pages();
    UsageMaps maps = db_.Maps();
    std::set<std::uint32_t> pages;
    for (const auto& c : def.columns)
      if (c.IsLongValue())
        for (std::uint32_t page : maps.Pages(c.ownedPagesMap)) pages.insert(page);
    for (std::uint32_t page : pages) {
      const std::uint8_t* p = pager.Page(page);
      if (!datapage::IsDataPageOf(p, format::kLvalOwner)) continue;
      const std::uint16_t count = datapage::SlotCount(pager.Path(), p, page);
      for (std::uint16_t s = 0; s < count; ++s) {
        const auto slot = datapage::ReadSlot(pager.Path(), p, s, page);
        // Deleted rows are flagged; freed ones stay as empty slots.
        if (slot.flags != 0 || slot.Size() == 0 || longValueHolders_.count((page << 8) | s))
          continue;
        Fault("table '" + name + "': long-value row " + RowName((page << 8) | s) +
              " belongs to no row (leaked)");
      }
    }
  }

  void CheckIndex(Table& table, const RealIndex& r, const IndexTally& expected) {
    const TableDef& def = table.Definition();
    IndexTree tree(db_.Pages(), db_.Maps(), r.rootPage, r.usageMap, def.firstPage);
    const std::string where = "table '" + table.Name() + "': index " + std::to_string(r.number);
    const auto pages = tree.AllPages();
    for (std::uint32_t page : pages) Use(page);
    UseMap(r.usageMap);
    for (std::uint32_t page : pages)
      if (!db_.Maps().Test(r.usageMap, page))
        Fault(where + ": page " + std::to_string(page) + " is not in its usage map");
    IndexTally actual;
    std::optional<IndexEntry> previous;
    std::size_t keys = 0;
    tree.VisitEntries([&](const IndexEntry& e) {
      if (previous && !(*previous < e)) Fault(where + ": entries are out of order");
      if (!previous || previous->key != e.key) ++keys;
      actual.Add(e);
      previous = e;
    });
    // Jet lets the count drift in files it wrote (it never counts down); this engine keeps it
    // exact.
    if (options_.strict && keys != r.rowCount)
      Fault(where + " counts " + std::to_string(r.rowCount) + " distinct keys but holds " +
            std::to_string(keys));
    if (expected.uncomputedColumn) {
      // Passed over only where there was something to compare.
      if (expected.anyKeyed)
        PassOver(where + ": this engine does not compute the keys of column '" +
                 *expected.uncomputedColumn + "', so its entries were not compared with the rows");
      return;
    }
    if (expected.rowFault) {
      Fault(where + ": " + *expected.rowFault);
      return;
    }
    if (expected.unsupported) {
      // A value whose key the engine cannot write; Jet's own entry stands.
      PassOver(where + ": " + *expected.unsupported +
               " So its entries were not compared with the rows.");
      return;
    }
    if (actual.count != expected.count) {
      Fault(where + " holds " + std::to_string(actual.count) + " entries for " +
            std::to_string(expected.count) + " rows");
      return;
    }
    if (actual.sum != expected.sum) FaultFirstMismatch(table, r, tree, where);
  }

  // The tallies differ: the rows and the entries, side by side, name the
  // first entry that does not match its row. Holds them all, but only for a
  // damaged index.
  void FaultFirstMismatch(Table& table, const RealIndex& r, IndexTree& tree,
                          const std::string& where) {
    std::vector<IndexEntry> expected;
    for (RowId id : table.RowIds()) {
      std::optional<IndexEntry> e;
      try {
        e = ExpectedEntry(table, r, table.ReadStored(id), id);
      } catch (const JetError&) {
        continue;  // an unreadable row, said already
      }
      if (e) expected.push_back(std::move(*e));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<IndexEntry> actual = tree.AllEntries();
    std::sort(actual.begin(), actual.end());
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i)
      if (!actual[i].SameRow(expected[i])) {
        Fault(where + ": an entry does not match its row (data page " +
              std::to_string(expected[i].page) + ")");
        return;
      }
  }

  const Database& db_;
  CheckOptions options_;
  std::vector<std::string> faults_;
  std::vector<std::string> passedOver_;
  // The pages something holds, one bit a page of the file (one outside it is
  // a fault of its holder, found where it is read).
  std::vector<bool> used_ = std::vector<bool>(db_.Pages().PageCount());
  void Use(std::uint32_t page) {
    if (page < used_.size()) used_[page] = true;
  }
  // A long-value field: its row and "column 'c' of table 't'" (held once per
  // column, since a book may hold many fields).
  struct Field {
    RowId row;
    std::size_t column;
  };
  std::size_t AddColumnName(const std::string& table, const Column& c) {
    columnNames_.push_back("column '" + c.name + "' of table '" + table + "'");
    return columnNames_.size() - 1;
  }
  std::string FieldName(const Field& f) const {
    return "row " + RowName(f.row) + " " + columnNames_[f.column];
  }
  std::vector<std::string> columnNames_;
  // Each long-value row seen, with the first field that uses it.
  std::map<std::uint32_t, Field> longValueHolders_;
};

}  // namespace

CheckReport CheckBookStructure(const Database& db, const CheckOptions& options) {
  const ReadScope reading(db.Pages());  // the whole check sees one state of the file
  return Checker(db, options).Run();
}

std::vector<std::string> CheckStructure(const Database& db, const CheckOptions& options) {
  return CheckBookStructure(db, options).faults;
}

}  // namespace vorenta::jet
