#include "storage/sql/Executor.h"

#include "storage/sql/RowFilter.h"
#include "storage/sql/SqlError.h"

namespace vorenta::sql {
namespace {

// Until the engine's write side is wired in, statements that change a book
// are refused rather than half done.
constexpr const char* kReadOnly = "This engine cannot change a book yet: only SELECT statements run.";

class Binder {
 public:
  Binder(const ParsedStatement& statement, std::span<const jet::Value> parameters)
      : parameters_(parameters) {
    if (parameters.size() < statement.parameterCount)
      throw SqlError(SqlErrorKind::Parameters, messages::NoValueForParameters());
    if (parameters.size() > statement.parameterCount)
      throw SqlError(SqlErrorKind::Parameters,
                     messages::TooManyParameters(statement.parameterCount, parameters.size()));
  }
  const jet::Value& operator()(const Operand& o) const {
    return o.parameter ? parameters_[*o.parameter] : o.literal;
  }

 private:
  std::span<const jet::Value> parameters_;
};

jet::Table OpenTable(const jet::Database& db, const std::string& name) {
  std::optional<jet::Table> table = db.FindTable(name);
  if (!table) throw SqlError(SqlErrorKind::NotFound, messages::InputTableNotFound(name));
  return std::move(*table);
}

size_t ColumnIndex(const jet::Table& table, const std::string& name) {
  const jet::Column* column = table.FindColumn(name);
  if (!column) throw SqlError(SqlErrorKind::NotFound, messages::UnknownField(name));
  return static_cast<size_t>(column - table.Columns().data());
}

std::optional<RowFilter> MakeFilter(const jet::Table& table, const std::optional<Condition>& where,
                                    const Binder& bind) {
  if (!where) return std::nullopt;
  const size_t index = ColumnIndex(table, where->column);
  return RowFilter(where->op, index, table.Columns()[index], bind(where->value));
}

ResultSet Select(const jet::Database& db, const SelectStatement& s, const Binder& bind) {
  const jet::Table table = OpenTable(db, s.table);
  std::vector<size_t> picked;
  if (s.columns.empty()) {
    for (size_t i = 0; i < table.Columns().size(); ++i) picked.push_back(i);
  } else {
    for (const std::string& name : s.columns) picked.push_back(ColumnIndex(table, name));
  }
  const std::optional<RowFilter> filter = MakeFilter(table, s.where, bind);

  ResultSet result;
  result.table = table.Name();
  for (size_t i : picked) {
    result.columnNames.push_back(table.Columns()[i].name);
    result.columnTypes.push_back(table.Columns()[i].type);
  }
  jet::Cursor cursor = table.Scan();
  while (cursor.Next()) {
    const std::vector<jet::Value>& values = cursor.Values();
    if (filter && !filter->Accepts(values)) continue;
    ResultSet::Row row{cursor.Id(), {}};
    row.values.reserve(picked.size());
    for (size_t i : picked) row.values.push_back(values[i]);
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace

ExecutionResult Execute(const jet::Database& db, const ParsedStatement& statement,
                        std::span<const jet::Value> parameters) {
  const Binder bind(statement, parameters);
  ExecutionResult result;
  if (const auto* select = std::get_if<SelectStatement>(&statement.statement)) {
    result.rows = Select(db, *select, bind);
    return result;
  }
  throw SqlError(SqlErrorKind::Unsupported, kReadOnly);
}

void DeleteRow(const jet::Database&, const std::string&, jet::RowId) {
  throw SqlError(SqlErrorKind::Unsupported, kReadOnly);
}

}  // namespace vorenta::sql
