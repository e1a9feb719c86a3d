#include "storage/sql/Executor.h"

#include <algorithm>

#include "storage/jet/Names.h"
#include "storage/jet/Pager.h"
#include "storage/sql/IndexRange.h"
#include "storage/sql/ObjectName.h"
#include "storage/sql/Relationships.h"
#include "storage/sql/RowFilter.h"
#include "storage/sql/SqlError.h"
#include "text/Unicode.h"

namespace vorenta::sql {
namespace {

// A text that is not well-formed UTF-8 would reach the file with U+FFFD in
// place of its bad bytes, a change no one asked for: it is refused instead.
void RequireWellFormedText(const jet::Value& value, const std::string& what) {
  const std::string* text = value.GetIf<std::string>();
  if (!text) return;
  if (const std::optional<size_t> bad = text::FirstMalformedUtf8(*text))
    throw SqlError(SqlErrorKind::TypeMismatch,
                   messages::MalformedText(what, *bad, static_cast<unsigned char>((*text)[*bad])));
}

class Binder {
 public:
  Binder(const ParsedStatement& statement, std::span<const jet::Value> parameters)
      : parameters_(parameters) {
    if (parameters.size() < statement.parameterCount)
      throw SqlError(SqlErrorKind::Parameters, messages::NoValueForParameters());
    if (parameters.size() > statement.parameterCount)
      throw SqlError(SqlErrorKind::Parameters,
                     messages::TooManyParameters(statement.parameterCount, parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i)
      RequireWellFormedText(parameters[i], "The value of parameter " + std::to_string(i + 1));
  }
  const jet::Value& operator()(const Operand& o) const {
    if (o.parameter) return parameters_[*o.parameter];
    RequireWellFormedText(o.literal, "A text in the statement");
    return o.literal;
  }

 private:
  std::span<const jet::Value> parameters_;
};

[[noreturn]] void TableNotFound(const std::string& name) {
  throw SqlError(SqlErrorKind::NotFound, messages::InputTableNotFound(name));
}

// `columns` without repeats and without `except`, in first-seen order.
std::vector<size_t> Distinct(const std::vector<size_t>& columns,
                             std::optional<size_t> except = std::nullopt) {
  std::vector<size_t> out;
  for (size_t c : columns)
    if (c != except && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

// `all` without the columns of `except`.
std::vector<size_t> Without(const std::vector<size_t>& all, const std::vector<size_t>& except) {
  std::vector<size_t> out;
  for (size_t c : all)
    if (std::find(except.begin(), except.end(), c) == except.end()) out.push_back(c);
  return out;
}

// How a statement finds its rows: its condition, and the index range that
// answers it, if any.
struct RowSearch {
  std::optional<RowFilter> filter;
  std::optional<KeyRange> range;
  // The book's pages: the rows of a range lie anywhere in the table, and
  // the pages read for them are let go as they pile up.
  jet::Pager* pages = nullptr;
};

RowSearch SearchFor(const jet::Database& db, const jet::Table& table,
                    const std::optional<Condition>& where, const Binder& bind) {
  RowSearch search;
  search.pages = &db.Pages();
  if (!where) return search;
  const RowFilter::Bind bound = [&](const Operand& o) -> const jet::Value& { return bind(o); };
  search.filter.emplace(*where, table.Columns(), bound);
  search.range = IndexRangeFor(table, *where, bound);
  return search;
}

// Reads the rows that `search` keeps (every row without a condition), in
// the table's order, and hands each to `keep` (its id, its values, the
// columns of `wanted` among them, and the stored row where a scan has it,
// else null). Through an index range, only the rows in it are read; by a
// scan, each row is decoded as far as its test needs, and the rest of
// `wanted` only for the rows kept, except the columns of `fromStored`,
// which the keeper reads from the stored row.
template <typename Keep>
void ReadKept(jet::Table& table, const RowSearch& search, const std::vector<size_t>& wanted,
              Keep&& keep, const std::vector<size_t>& fromStored = {}) {
  const std::optional<RowFilter>& filter = search.filter;
  if (search.range) {
    std::vector<size_t> read = filter->Columns();
    read.insert(read.end(), wanted.begin(), wanted.end());
    read = Distinct(read);
    for (jet::RowId id : table.RowsInKeyRanges(*search.range->index, search.range->ranges)) {
      const std::vector<jet::Value> values = table.ReadRow(id, read);
      search.pages->TrimCache();
      if (filter->Accepts(values)) keep(id, values, nullptr);
    }
    return;
  }
  const std::vector<size_t> decoded = Without(Distinct(wanted), fromStored);
  const std::vector<size_t> tested = filter ? filter->Columns() : decoded;
  const std::vector<size_t> rest = filter ? Without(decoded, tested) : std::vector<size_t>{};
  jet::Cursor cursor = table.Scan(jet::RowOrder::Jet, tested);
  while (cursor.Next()) {
    if (filter) {
      if (!filter->Accepts(cursor.Values())) continue;
      cursor.Fetch(rest);
    }
    keep(cursor.Id(), cursor.Values(), &cursor.CurrentRow());
  }
}

// A row kept for ORDER BY: its keys (OrderKey of each sort column) and the
// values the sink wants.
struct SortedRow {
  std::vector<std::optional<std::string>> keys;
  jet::RowId id;
  std::vector<jet::Value> values;
};

// Jet's order: a null before every value ascending, after every value
// descending; rows equal on every key stay in the table's order.
void SortRows(std::vector<SortedRow>& rows, const std::vector<SortColumn>& orderBy) {
  std::stable_sort(rows.begin(), rows.end(), [&](const SortedRow& a, const SortedRow& b) {
    for (size_t k = 0; k < orderBy.size(); ++k) {
      if (a.keys[k] == b.keys[k]) continue;
      const bool less = !a.keys[k] || (b.keys[k] && *a.keys[k] < *b.keys[k]);
      return orderBy[k].descending ? !less : less;
    }
    return false;
  });
}

void SelectCount(jet::Table& table, const SelectStatement& s, const RowSearch& search,
                 RowSink& sink) {
  RowShape shape;
  shape.table = table.Name();
  shape.rowsOfTable = false;
  shape.columnNames = {s.countName};
  shape.columnTypes = {jet::ColumnType::Long};
  shape.positions = {0};
  sink.Begin(shape);
  std::int32_t count = 0;
  ReadKept(table, search, {},
           [&](jet::RowId, const std::vector<jet::Value>&, const jet::RowReader*) { ++count; });
  const jet::Value row[] = {jet::Value(count)};
  sink.Row(jet::RowId{}, row);
}

void Select(const jet::Database& db, const SelectStatement& s, const Binder& bind, RowSink& sink) {
  std::optional<jet::Table> found = db.FindTable(s.table);
  if (!found) TableNotFound(s.table);
  jet::Table& table = *found;
  const std::vector<jet::Column>& columns = table.Columns();
  const RowSearch search = SearchFor(db, table, s.where, bind);
  if (s.countRows) return SelectCount(table, s, search, sink);
  RowShape shape;
  shape.table = table.Name();
  if (s.columns.empty()) {
    for (size_t i = 0; i < columns.size(); ++i) shape.positions.push_back(i);
  } else {
    for (const std::string& name : s.columns) shape.positions.push_back(ColumnIndex(columns, name));
  }
  std::vector<size_t> sortColumns;
  for (const SortColumn& c : s.orderBy) sortColumns.push_back(ColumnIndex(columns, c.column));
  for (size_t i : shape.positions) {
    shape.columnNames.push_back(columns[i].name);
    shape.columnTypes.push_back(columns[i].type);
  }
  sink.Begin(shape);
  if (s.orderBy.empty()) {
    std::vector<size_t> fromStored;
    if (sink.TakesStoredText())
      for (size_t i : shape.positions)
        if (columns[i].type == jet::ColumnType::Text || columns[i].type == jet::ColumnType::Memo)
          fromStored.push_back(i);
    ReadKept(
        table, search, shape.positions,
        [&](jet::RowId id, const std::vector<jet::Value>& values, const jet::RowReader* stored) {
          if (stored)
            sink.StoredRow(id, values, *stored);
          else
            sink.Row(id, values);
        },
        fromStored);
    return;
  }
  // An order other than the table's needs every row kept before the first
  // goes out.
  std::vector<size_t> wanted = shape.positions;
  wanted.insert(wanted.end(), sortColumns.begin(), sortColumns.end());
  std::vector<SortedRow> rows;
  ReadKept(table, search, wanted,
           [&](jet::RowId id, const std::vector<jet::Value>& values, const jet::RowReader*) {
             SortedRow row{{}, id, values};
             for (size_t c : sortColumns) row.keys.push_back(OrderKey(columns[c], row.values[c]));
             rows.push_back(std::move(row));
           });
  SortRows(rows, s.orderBy);
  for (const SortedRow& row : rows) sink.Row(row.id, row.values);
}

// Keeps every row: the static snapshot of a query.
class SnapshotSink : public RowSink {
 public:
  explicit SnapshotSink(ResultSet& result) : result_(result) {}
  void Begin(const RowShape& shape) override {
    result_.table = shape.table;
    result_.rowsOfTable = shape.rowsOfTable;
    result_.columnNames = shape.columnNames;
    result_.columnTypes = shape.columnTypes;
    positions_ = shape.positions;
  }
  void Row(jet::RowId id, std::span<const jet::Value> tableRow) override {
    ResultSet::Row row{id, {}};
    row.values.reserve(positions_.size());
    for (size_t i : positions_) row.values.push_back(tableRow[i]);
    result_.rows.push_back(std::move(row));
  }

 private:
  ResultSet& result_;
  std::vector<size_t> positions_;
};

ResultSet Select(const jet::Database& db, const SelectStatement& s, const Binder& bind) {
  ResultSet result;
  SnapshotSink sink(result);
  Select(db, s, bind, sink);
  return result;
}

// Statements change user tables only. The system tables are the engine's
// own: a row deleted from MSysObjects drops a table from sight while the
// file still looks sound, so they are refused before anything is written.
// Reading them stays open.
jet::Table OpenForChange(jet::Database& db, const std::string& name) {
  std::optional<jet::Table> table = db.FindTable(name);
  if (!table) TableNotFound(name);
  const std::vector<std::string> userTables = db.TableNames();
  if (std::find(userTables.begin(), userTables.end(), table->Name()) == userTables.end())
    throw SqlError(SqlErrorKind::Constraint, messages::SystemTableReadOnly(table->Name()));
  return std::move(*table);
}

// The rows a WHERE picks (all rows without one), read through the writer.
std::vector<jet::RowId> MatchingRows(const jet::Database& db, jet::Table& table,
                                     const std::optional<Condition>& where, const Binder& bind) {
  const RowSearch search = SearchFor(db, table, where, bind);
  if (!search.filter) return table.RowIds();
  std::vector<jet::RowId> ids;
  ReadKept(table, search, {},
           [&](jet::RowId id, const std::vector<jet::Value>&, const jet::RowReader*) {
             ids.push_back(id);
           });
  return ids;
}

// Adds the value for column `written` (as the statement names it) under the
// column's own name. A column given twice is refused: which value would win
// is anyone's guess, and a memo written twice in one change leaves the long
// value of the first behind.
void AddDestination(jet::NamedValues& values, const std::vector<jet::Column>& columns,
                    const std::string& written, const jet::Value& value) {
  const std::string& name = columns[ColumnIndex(columns, written)].name;
  for (const auto& [taken, unused] : values)
    if (taken == name)
      throw SqlError(SqlErrorKind::Syntax, "Duplicate output destination '" + name + "'.");
  values.emplace_back(name, value);
}

size_t Insert(jet::Database& db, const InsertStatement& s, const Binder& bind) {
  jet::Table table = OpenForChange(db, s.table);
  const std::vector<jet::Column>& columns = table.Definition().columns;
  jet::NamedValues values;
  for (size_t i = 0; i < s.columns.size(); ++i)
    AddDestination(values, columns, s.columns[i], bind(s.values[i]));
  RelationshipChecks(db, table).BeforeInsert(values);
  db.Insert(table.Name(), values);
  return 1;
}

size_t Update(jet::Database& db, const UpdateStatement& s, const Binder& bind) {
  jet::Table table = OpenForChange(db, s.table);
  const std::vector<jet::Column>& columns = table.Definition().columns;
  jet::NamedValues values;
  for (const Assignment& a : s.assignments)
    AddDestination(values, columns, a.column, bind(a.value));
  const std::vector<jet::RowId> ids = MatchingRows(db, table, s.where, bind);
  RelationshipChecks(db, table).BeforeUpdate(table, ids, values);
  jet::WriteScope scope(db.Pages());
  table.Update(ids, values);
  scope.Commit();
  return ids.size();
}

size_t Delete(jet::Database& db, const DeleteStatement& s, const Binder& bind) {
  jet::Table table = OpenForChange(db, s.table);
  const std::vector<jet::RowId> ids = MatchingRows(db, table, s.where, bind);
  RelationshipChecks(db, table).BeforeDelete(table, ids);
  jet::WriteScope scope(db.Pages());
  table.Delete(ids);
  scope.Commit();
  return ids.size();
}

jet::ColumnSpec ColumnSpecOf(const AlterTableAddStatement& s) {
  using K = ColumnType::Kind;
  jet::ColumnSpec spec;
  spec.name = s.column;
  switch (s.type.kind) {
    case K::Text:
      spec.type = jet::ColumnType::Text;
      spec.length = s.type.length;
      break;
    case K::Memo:
      spec.type = jet::ColumnType::Memo;
      break;
    case K::Byte:
      spec.type = jet::ColumnType::Byte;
      break;
    case K::Integer:
      spec.type = jet::ColumnType::Integer;
      break;
    case K::Long:
      spec.type = jet::ColumnType::Long;
      break;
    case K::Single:
      spec.type = jet::ColumnType::Single;
      break;
    case K::Double:
      spec.type = jet::ColumnType::Double;
      break;
    case K::Currency:
      spec.type = jet::ColumnType::Currency;
      break;
    case K::DateTime:
      spec.type = jet::ColumnType::DateTime;
      break;
    case K::Boolean:
      spec.type = jet::ColumnType::Boolean;
      break;
    case K::AutoNumber:
      spec.type = jet::ColumnType::Long;
      spec.autoNumber = true;
      break;
  }
  return spec;
}

// Jet numbers a table's rows through its one AutoNumber field. The engine
// gives a new one no numbers for the rows already there (they would be left
// null), so it goes only to an empty table.
void RequireAutoNumberCanBeAdded(jet::Table& table, const std::string& column) {
  for (const jet::Column& c : table.Definition().columns)
    if (c.flags & jet::Column::kAutoNumber)
      throw SqlError(SqlErrorKind::Constraint, messages::SecondAutoNumber(table.Name(), c.name));
  if (!table.RowIds().empty())
    throw SqlError(SqlErrorKind::Unsupported, messages::AutoNumberOnRows(table.Name(), column));
}

void AlterTableAdd(jet::Database& db, const AlterTableAddStatement& s) {
  jet::Table table = OpenForChange(db, s.table);
  RequireValidObjectName(s.column);
  const jet::ColumnSpec spec = ColumnSpecOf(s);
  if (spec.autoNumber) RequireAutoNumberCanBeAdded(table, s.column);
  db.AddColumn(s.table, spec);
}

// The row of a snapshot, deleted when it is still as the snapshot shows it.
void DeleteRowNow(jet::Database& db, const ResultSet& rows, const ResultSet::Row& row) {
  if (!rows.rowsOfTable)
    throw SqlError(SqlErrorKind::Unsupported, "Operation must use an updateable query.");
  jet::Table table = OpenForChange(db, rows.table);
  const std::vector<jet::Value> now = table.ReadRow(row.id);  // throws when deleted
  const std::vector<jet::Column>& columns = table.Definition().columns;
  for (size_t i = 0; i < rows.columnNames.size(); ++i) {
    if (now[ColumnIndex(columns, rows.columnNames[i])] != row.values[i])
      throw SqlError(SqlErrorKind::Constraint,
                     "Row cannot be located for updating. Some values may have been changed "
                     "since it was last read.");
  }
  RelationshipChecks(db, table).BeforeDelete(table, {row.id});
  db.Delete(table.Name(), row.id);
}

// The whole statement, the reads that find its rows included, under the
// book's lock, so that no other program's change comes between them.
template <typename Statement>
size_t AsOneChange(jet::Database& db, Statement statement) {
  if (db.Pages().InScope()) return statement();
  jet::WriteScope scope(db.Pages());
  const size_t changed = statement();
  scope.Commit();
  return changed;
}

}  // namespace

ExecutionResult Execute(Book& book, const ParsedStatement& statement,
                        std::span<const jet::Value> parameters) {
  const Binder bind(statement, parameters);
  ExecutionResult result;
  struct Run {
    Book& book;
    const Binder& bind;
    ExecutionResult& result;
    void operator()(const SelectStatement& s) {
      const jet::Database& db = book.Reader();
      const jet::ReadScope reading(db.Pages());
      result.rows = Select(db, s, bind);
    }
    void operator()(const InsertStatement& s) {
      jet::Database& db = book.Writer();
      result.rowsAffected = AsOneChange(db, [&] { return Insert(db, s, bind); });
    }
    void operator()(const UpdateStatement& s) {
      jet::Database& db = book.Writer();
      result.rowsAffected = AsOneChange(db, [&] { return Update(db, s, bind); });
    }
    void operator()(const DeleteStatement& s) {
      jet::Database& db = book.Writer();
      result.rowsAffected = AsOneChange(db, [&] { return Delete(db, s, bind); });
    }
    void operator()(const AlterTableAddStatement& s) {
      jet::Database& db = book.Writer();
      AsOneChange(db, [&] {
        AlterTableAdd(db, s);
        return size_t{0};
      });
    }
  };
  std::visit(Run{book, bind, result}, statement.statement);
  return result;
}

void SelectRows(Book& book, const ParsedStatement& statement,
                std::span<const jet::Value> parameters, RowSink& sink) {
  const Binder bind(statement, parameters);
  const auto* select = std::get_if<SelectStatement>(&statement.statement);
  if (!select)
    throw SqlError(SqlErrorKind::Unsupported, "CommandText does not return a result set");
  const jet::Database& db = book.Reader();
  const jet::ReadScope reading(db.Pages());
  Select(db, *select, bind, sink);
}

void DeleteRow(Book& book, const ResultSet& rows, const ResultSet::Row& row) {
  jet::Database& db = book.Writer();
  AsOneChange(db, [&] {
    DeleteRowNow(db, rows, row);
    return size_t{1};
  });
}

}  // namespace vorenta::sql
