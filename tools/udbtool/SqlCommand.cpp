// sql: one statement on a book, through the same data-access objects the
// program uses, with the VALUEs bound in order to its '?' markers (as texts;
// the engine converts a numeric text where a number column needs one). Every
// word after the statement is a value, even one that starts with "--".
// A SELECT prints its rows in the dump's canonical JSON form, as one table.

#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/sql/SqlError.h"
#include "tools/udbtool/Canonical.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

canon::TableDump DumpRows(storage::TADOQuery& query, const std::string& tableName) {
  canon::TableDump d;
  d.name = tableName;
  const int fields = query.FieldCount();
  std::vector<jet::ColumnType> types;
  for (int i = 0; i < fields; ++i) {
    const storage::TField f = query.Fields(i);
    d.columns.emplace_back(f.FieldName(), canon::TypeName(f.DataType()));
    types.push_back(f.DataType());
  }
  query.First();
  std::vector<jet::Value> values;
  for (int r = 0; r < query.RecordCount(); ++r, query.Next()) {
    values.clear();
    for (int i = 0; i < fields; ++i) values.push_back(query.Fields(i).Value());
    d.rows.push_back(canon::RowLiteral(types, values));
  }
  return d;
}

void Sql(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  if (cl.positional.size() < 2) throw UsageError("FILE and STATEMENT are required");
  const std::string& file = cl.positional[0];
  storage::TADOConnection connection;
  connection.SetConnectionString(storage::CompactConnectionString(
      file, cl.Option("db-password").value_or(s.DatabasePassword)));
  storage::TADOQuery query(connection);
  query.SetSQL(cl.positional[1]);
  // Parsed before the values are counted: a fault of the text (an unclosed
  // bracket hides the '?' markers after it) is the error to report.
  const bool returnsRows = query.ReturnsRows();

  const size_t given = cl.positional.size() - 2;
  const size_t wanted = query.Parameters().Count();
  if (given > wanted)
    throw sql::SqlError(sql::SqlErrorKind::Parameters,
                        sql::messages::TooManyParameters(wanted, given));
  for (size_t i = 0; i < given; ++i) query.Parameters()[i].SetText(cl.positional[2 + i]);

  if (returnsRows) {
    query.Open();
    out << canon::Serialise({DumpRows(query, query.TableName())});
  } else {
    const size_t changed = query.ExecSQL();
    out << changed << (changed == 1 ? " row" : " rows") << " affected\n";
  }
}

}  // namespace

void AddSqlCommand(std::vector<Command>& commands) {
  commands.push_back({"sql",
                      "sql FILE [--db-password P] STATEMENT [VALUE...]   run one statement, the"
                      " values bound in order to its '?' markers (every word after STATEMENT"
                      " is a value, \"--\" and \"--x\" too)",
                      {"db-password"},
                      Sql,
                      {},
                      2});  // the values after FILE and STATEMENT are data, "--x" too
}

}  // namespace vorenta::udbtool
