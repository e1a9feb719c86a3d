#pragma once
// Runs a parsed statement on an open book with its bound parameters.
//
// Parameters are the values of the statement's '?' markers in text order:
// a text (std::string), a whole number (std::int32_t) or null. They are data,
// never statement text. Too few is "No value given for one or more required
// parameters."; too many is an error as well.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/sql/Book.h"
#include "storage/sql/Statement.h"

namespace vorenta::jet {
class RowReader;
}

namespace vorenta::sql {

// The rows of a SELECT, copied out of the table: a static snapshot.
struct ResultSet {
  struct Row {
    jet::RowId id;  // where the row lives, for deleting it through the row set
    std::vector<jet::Value> values;
  };
  std::string table;                     // the table's name as the catalog holds it
  bool rowsOfTable = true;               // false for a row computed from them (COUNT(*))
  std::vector<std::string> columnNames;  // as the table defines them, in select order
  std::vector<jet::ColumnType> columnTypes;
  std::vector<Row> rows;  // in the statement's order (the table's without ORDER BY)
};

struct ExecutionResult {
  std::optional<ResultSet> rows;  // SELECT only
  std::size_t rowsAffected = 0;   // INSERT, UPDATE, DELETE
};

// What the rows of a SELECT hold, known before the first row.
struct RowShape {
  std::string table;  // the table's name as the catalog holds it
  // False for a row computed from the table's rows (COUNT(*)): its values
  // are the computed ones, its RowId names no row.
  bool rowsOfTable = true;
  std::vector<std::string> columnNames;  // as the table defines them, in select order
  std::vector<jet::ColumnType> columnTypes;
  // Where each selected column lies among the values of a row handed to
  // RowSink::Row (the table's columns, in its order).
  std::vector<std::size_t> positions;
};

// Takes the rows of a SELECT one at a time, in the statement's order (the
// table's without ORDER BY).
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Begin(const RowShape& shape) = 0;
  // `tableRow`: the row's values by table column (see RowShape::positions),
  // valid during the call only.
  virtual void Row(jet::RowId id, std::span<const jet::Value> tableRow) = 0;
  // A sink that writes text straight from its stored bytes (a dump) says
  // so, and is then handed the rows that a scan reads as StoredRow: the row
  // itself (valid during the call only) beside its values, in which the
  // selected Text and Memo columns may be left null, not decoded (unless
  // the condition needed them). Rows read otherwise still come as Row.
  virtual bool TakesStoredText() const { return false; }
  virtual void StoredRow(jet::RowId id, std::span<const jet::Value> tableRow,
                         const jet::RowReader& stored) {
    (void)stored;
    Row(id, tableRow);
  }
};

// Throws SqlError for statement faults (unknown table or column, parameters,
// type mismatch) and lets the engine's JetError through (damaged file, a
// value that does not fit its column, ...). A statement that changes rows
// changes all of them or, when it fails, none.
ExecutionResult Execute(Book& book, const ParsedStatement& statement,
                        std::span<const jet::Value> parameters);

// Runs a SELECT, handing each row to `sink` as it is read; nothing is kept,
// so memory does not grow with the rows, except under ORDER BY, which keeps
// the rows it picks until it has them all. Errors as Execute's; a statement
// that is not a SELECT is refused with SqlError before anything is read.
void SelectRows(Book& book, const ParsedStatement& statement,
                std::span<const jet::Value> parameters, RowSink& sink);

// Deletes the row of a row set, at `id` of its table, after checking that
// the row still holds what the row set shows (its `row.values` under
// `columnNames`): a row deleted or changed since, or a new row in its place,
// is refused with JetError and nothing is deleted.
void DeleteRow(Book& book, const ResultSet& rows, const ResultSet::Row& row);

}  // namespace vorenta::sql
