#include "storage/jet/StructureCheck.h"

#include <algorithm>
#include <map>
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
    for (std::uint32_t page : used_)
      if (page < db_.Pages().PageCount() && db_.Maps().Test(kGlobalMap, page))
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
    used_.insert(map >> 8);
    for (std::uint32_t page : db_.Maps().MapPages(map)) used_.insert(page);
  }

  void CheckTable(const std::string& name, std::uint32_t tdefPage) {
    Table table(db_.Pages(), db_.Maps(), name, tdefPage);
    const TableDef& def = table.Definition();
    Pager& pager = db_.Pages();
    UsageMaps maps = db_.Maps();
    if (const auto fault = VariableColumnsFault(def, name)) Fault(*fault);
    used_.insert(def.pages.begin(), def.pages.end());
    UseMap(def.ownedPagesMap);
    UseMap(def.freePagesMap);
    for (const auto& c : def.columns)
      if (c.IsLongValue())
        for (std::uint32_t map : {c.ownedPagesMap, c.freePagesMap})
          if (map != 0) UseMap(map);
    // Read as a scan reads it: a page past the end of the file is a fault here.
    const auto owned =
        DecodeUsageMap(pager, def.ownedPagesMap, "usage map of table '" + name + "'");
    const std::set<std::uint32_t> ownedSet(owned.begin(), owned.end());
    for (std::uint32_t page : owned) {
      const std::uint8_t* p = pager.Page(page);
      if (!datapage::IsDataPageOf(p, tdefPage)) {
        Fault("table '" + name + "': page " + std::to_string(page) +
              " is in its usage map but is not its data page");
        continue;
      }
      used_.insert(page);
      if (datapage::ComputeFreeSpace(pager.Path(), p, page) != datapage::FreeSpace(p))
        Fault("table '" + name + "': data page " + std::to_string(page) +
              " has a wrong free-space count");
    }
    for (std::uint32_t page : maps.Pages(def.freePagesMap)) {
      if (!ownedSet.count(page))
        Fault("table '" + name + "': page " + std::to_string(page) +
              " is in its free-space map but not its own");
      else if (options_.strict && !datapage::HasRoom(pager.Page(page)))
        Fault("table '" + name + "': full page " + std::to_string(page) +
              " is in its free-space map");
    }
    if (options_.strict)
      for (std::uint32_t page : owned)
        if (datapage::IsDataPage(pager.Page(page)) && datapage::HasRoom(pager.Page(page)) &&
            !maps.Test(def.freePagesMap, page))
          Fault("table '" + name + "': page " + std::to_string(page) +
                " has room but is not in its free-space map");

    const auto ids = table.RowIds();
    // Jet keeps the count exact for user tables and the catalog; other system
    // tables' counts drift in files Access wrote.
    const bool counted = def.tableType != kSystemTable || tdefPage == kCatalogPage;
    if (counted && ids.size() != def.rowCount)
      Fault("table '" + name + "': the definition counts " + std::to_string(def.rowCount) +
            " rows but " + std::to_string(ids.size()) + " were found");
    LongValues longValues(pager, maps);
    std::vector<std::vector<StoredField>> rows;
    std::vector<std::size_t> columnName(def.columns.size());
    for (std::size_t i = 0; i < def.columns.size(); ++i)
      if (def.columns[i].IsLongValue()) columnName[i] = AddColumnName(name, def.columns[i]);
    for (RowId id : ids) {
      try {
        rows.push_back(table.ReadStored(id));
      } catch (const JetError& e) {
        Fault("table '" + name + "': row " + RowName(id) + ": " + e.what());
        rows.emplace_back();
        continue;
      }
      for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& c = def.columns[i];
        if (!c.IsLongValue() || !rows.back()[i]) continue;
        try {
          longValues.Read(*rows.back()[i]);
          const Field field{id, columnName[i]};
          bool shared = false;
          for (std::uint32_t ptr : longValues.Rows(*rows.back()[i])) {
            used_.insert(ptr >> 8);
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
    CheckLongValueRowsHeld(name, def);
    for (const auto& r : def.realIndexes) CheckIndex(table, r, ids, rows);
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

  void CheckIndex(Table& table, const RealIndex& r, const std::vector<RowId>& ids,
                  const std::vector<std::vector<StoredField>>& rows) {
    const TableDef& def = table.Definition();
    IndexTree tree(db_.Pages(), db_.Maps(), r.rootPage, r.usageMap, def.firstPage);
    const std::string where = "table '" + table.Name() + "': index " + std::to_string(r.number);
    const auto pages = tree.AllPages();
    used_.insert(pages.begin(), pages.end());
    UseMap(r.usageMap);
    for (std::uint32_t page : pages)
      if (!db_.Maps().Test(r.usageMap, page))
        Fault(where + ": page " + std::to_string(page) + " is not in its usage map");
    const auto entries = tree.AllEntries();
    std::size_t keys = entries.empty() ? 0 : 1;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (!(entries[i - 1] < entries[i])) Fault(where + ": entries are out of order");
      if (entries[i - 1].key != entries[i].key) ++keys;
    }
    // Jet lets the count drift in files it wrote (it never counts down); this engine keeps it
    // exact.
    if (options_.strict && keys != r.rowCount)
      Fault(where + " counts " + std::to_string(r.rowCount) + " distinct keys but holds " +
            std::to_string(keys));
    const auto keyed = [&](std::size_t n) {
      return !rows[n].empty() && table.HasEntry(r, rows[n]);
    };
    for (const auto& ic : r.columns)
      for (const auto& c : def.columns)
        if (c.number == ic.columnNumber && !CanIndexColumn(c)) {
          // Passed over only where there was something to compare.
          bool anyKeyed = false;
          for (std::size_t n = 0; n < rows.size() && !anyKeyed; ++n) anyKeyed = keyed(n);
          if (anyKeyed)
            PassOver(where + ": this engine does not compute the keys of column '" + c.name +
                     "', so its entries were not compared with the rows");
          return;
        }
    std::vector<IndexEntry> expected;
    for (std::size_t n = 0; n < ids.size(); ++n) {
      if (!keyed(n)) continue;
      IndexEntry e;
      for (const auto& ic : r.columns)
        for (std::size_t i = 0; i < def.columns.size(); ++i)
          if (def.columns[i].number == ic.columnNumber) {
            try {
              const auto part = EncodeKeyColumn(def.columns[i], rows[n][i], ic.ascending);
              e.key.insert(e.key.end(), part.begin(), part.end());
            } catch (const JetError& error) {
              if (error.Kind() != ErrorKind::Unsupported) {
                Fault(where + ": row " + RowName(ids[n]) + ": " + error.what());
                return;
              }
              // A value whose key the engine cannot write; Jet's own entry stands.
              PassOver(where + ": " + error.what() +
                       " So its entries were not compared with the rows.");
              return;
            }
          }
      e.page = ids[n].page;
      e.slot = ids[n].row;
      expected.push_back(e);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<IndexEntry> actual = entries;
    for (auto& e : actual) e.child = 0;
    std::sort(actual.begin(), actual.end());
    if (actual.size() != expected.size()) {
      Fault(where + " holds " + std::to_string(actual.size()) + " entries for " +
            std::to_string(expected.size()) + " rows");
      return;
    }
    for (std::size_t i = 0; i < actual.size(); ++i)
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
  std::set<std::uint32_t> used_;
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
