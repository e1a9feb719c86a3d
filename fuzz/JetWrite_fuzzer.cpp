// libFuzzer target: changes to a damaged book (see FuzzBook.h for how the
// input damages it): open for changes, then an insert, an update and a
// delete of table data, ALTER TABLE ADD of a memo, and a compaction, each on
// the file as the one before left it. A JetError is a correct answer. The
// properties:
// - a change that fails leaves the file byte for byte as it was, and no
//   journal;
// - a change that succeeds on a book the structural check finds sound, whose
//   table data reads whole, leaves it reading whole, with one row more
//   (insert), one fewer (delete) or as many (update, new column);
// - a compaction that succeeds copies every row of every table, so each of
//   them can be read whole in the source, as many rows as in the copy.
// Only sound books are vouched for: the engine takes the global usage map's
// word that a page is free (it refuses only the header, the map's own page and
// pages the structure already lists), and a long-value page's rows as their
// slots say, so on a book with damage of that kind (which the check reports)
// a change may overwrite what a scan needs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzBook.h"
#include "fuzz/FuzzInput.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"

namespace {

using namespace vorenta;

// The rows of each user table as the read side reads them (every column), or
// nullopt for a table it refuses.
std::map<std::string, std::optional<std::size_t>> RowCounts(const std::string& path) {
  std::map<std::string, std::optional<std::size_t>> counts;
  const jet::Database db = jet::Database::Open(path, "");
  for (const auto& name : db.TableNames()) {
    try {
      const jet::Table table = db.OpenTable(name);
      std::size_t rows = 0;
      for (jet::Cursor c = table.Scan(); c.Next();) ++rows;
      counts[name] = rows;
    } catch (const jet::JetError&) {
      counts[name] = std::nullopt;
    }
  }
  return counts;
}

// The rows of table data, or nullopt when the book or the table does not read.
std::optional<std::size_t> DataRows(const std::string& path) {
  try {
    return RowCounts(path)["data"];
  } catch (const jet::JetError&) {
    return std::nullopt;
  }
}

// Why table data does not read (for the report of a broken property).
std::string DataFault(const std::string& path) {
  try {
    const jet::Database db = jet::Database::Open(path, "");
    const jet::Table table = db.OpenTable("data");
    for (jet::Cursor c = table.Scan(); c.Next();) {
    }
    return "it reads";
  } catch (const jet::JetError& e) {
    return e.what();
  }
}

// True when the structural check finds no fault.
bool CheckedSound(const std::string& path) {
  try {
    return jet::CheckStructure(jet::Database::Open(path, "")).empty();
  } catch (const jet::JetError&) {
    return false;
  }
}

struct Change {
  const char* name;
  std::function<void(jet::Database&)> apply;
  long rowsAdded;
};

std::optional<jet::RowId> SomeRow(jet::Database& db, bool last) {
  const auto ids = db.OpenTable("data").RowIds();
  if (ids.empty()) return std::nullopt;
  return last ? ids.back() : ids.front();
}

// Makes the change on the book whose table data reads as `rowsBefore`;
// returns how it reads after.
std::optional<std::size_t> Make(const std::string& path, const Change& change,
                                std::optional<std::size_t> rowsBefore) {
  const auto before = fuzz::ReadWhole(path);
  try {
    jet::Database db = jet::Database::Open(path, "", jet::Access::kReadWrite);
    change.apply(db);
  } catch (const jet::JetError&) {
    fuzz::Require(fuzz::ReadWhole(path) == before, "a refused change leaves the file as it was");
    fuzz::Require(!std::filesystem::exists(jet::JournalPath(path)),
                  "a refused change leaves no journal");
    return rowsBefore;
  }
  // A book that did not start sound is not vouched for after a change either.
  if (!rowsBefore) return std::nullopt;
  const auto rowsAfter = DataRows(path);
  if (!rowsAfter) std::fprintf(stderr, "after %s: %s\n", change.name, DataFault(path).c_str());
  fuzz::Require(rowsAfter.has_value(), "a change leaves a readable table readable");
  fuzz::Require(static_cast<long>(*rowsAfter) == static_cast<long>(*rowsBefore) + change.rowsAdded,
                "a change adds or removes the rows it says");
  return rowsAfter;
}

void Compact(const std::string& path, const std::string& copy) {
  try {
    jet::CompactDatabase(path, copy, "");
  } catch (const jet::JetError&) {
    fuzz::Require(!std::filesystem::exists(copy), "a failed compaction leaves no copy");
    return;
  }
  const auto source = RowCounts(path);
  const auto compacted = RowCounts(copy);
  if (source != compacted) {
    std::fprintf(stderr, "compaction of %s into %s:\n", path.c_str(), copy.c_str());
    for (const auto& [what, counts] : {std::pair{"source", source}, std::pair{"copy", compacted}})
      for (const auto& [name, rows] : counts)
        std::fprintf(stderr, "%s: table '%s': %s\n", what, name.c_str(),
                     rows ? std::to_string(*rows).c_str() : "does not read");
  }
  fuzz::Require(source.size() == compacted.size(), "the copy has the source's tables");
  for (const auto& [name, rows] : source) {
    fuzz::Require(rows.has_value(), "compaction refuses a table the read side refuses");
    fuzz::Require(compacted.count(name) && compacted.at(name) == rows, "the copy has every row");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WorkFolder() + "/book.udb";
  const std::string copy = fuzz::WorkFolder() + "/copy.udb";
  fuzz::RemoveBook(path);
  fuzz::RemoveBook(copy);
  fuzz::WriteWhole(path, fuzz::DamagedBook(data, size));
  const jet::NamedValues row = {{"姓名", jet::Value(std::string("新"))},
                                {"备注", jet::Value(std::string(4200, 'n'))}};
  const Change changes[] = {
      {"insert", [&](jet::Database& db) { db.Insert("data", row); }, 1},
      {"update",
       [&](jet::Database& db) {
         if (auto id = SomeRow(db, false))
           db.Update("data", *id, {{"备注", jet::Value(std::string(200, 'u'))}});
       },
       0},
      {"delete",
       [&](jet::Database& db) {
         if (auto id = SomeRow(db, true))
           db.Delete("data", *id);
         else
           throw jet::JetError(jet::ErrorKind::NotFound, "no row to delete");
       },
       -1},
      {"new column",
       [&](jet::Database& db) {
         db.AddColumn("data", {"新备注", jet::ColumnType::Memo});
       },
       0},
  };
  std::optional<std::size_t> rows = CheckedSound(path) ? DataRows(path) : std::nullopt;
  for (const auto& change : changes) rows = Make(path, change, rows);
  Compact(path, copy);
  return 0;
}
