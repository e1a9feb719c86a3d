// sql: one statement on a book, through the program's connection and
// statement layer, with the VALUEs bound in order to its '?' markers (as
// texts; the engine converts a numeric text where a number column needs
// one). Every word after the statement is a value, even one that starts with
// "--". A SELECT prints its rows in the dump's canonical JSON form, as one
// table, each row as it is read.

#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/sql/Parser.h"
#include "storage/sql/SqlError.h"
#include "storage/sql/Tokenizer.h"
#include "tools/udbtool/Canonical.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

// A SELECT's rows straight into the document, one table.
class DocumentSink : public sql::RowSink {
 public:
  explicit DocumentSink(canon::DocumentWriter& out) : out_(out) {}
  void Begin(const sql::RowShape& shape) override {
    std::vector<canon::ColumnHeading> headings;
    for (size_t i = 0; i < shape.columnNames.size(); ++i)
      headings.push_back({shape.columnNames[i], shape.columnTypes[i]});
    out_.BeginTable(shape.table, headings);
    positions_ = shape.positions;
    types_ = shape.columnTypes;
  }
  void Row(jet::RowId, std::span<const jet::Value> tableRow) override {
    out_.BeginRow();
    for (size_t i = 0; i < positions_.size(); ++i) out_.Field(types_[i], tableRow[positions_[i]]);
    out_.EndRow();
  }
  // Text as the dump writes it, from its stored bytes: the same document
  // without a decoded string between.
  bool TakesStoredText() const override { return true; }
  void StoredRow(jet::RowId, std::span<const jet::Value> tableRow,
                 const jet::RowReader& stored) override {
    out_.BeginRow();
    for (size_t i = 0; i < positions_.size(); ++i) {
      if (canon::HoldsText(types_[i]))
        canon::PutStoredText(out_, stored, positions_[i]);
      else
        out_.Field(types_[i], tableRow[positions_[i]]);
    }
    out_.EndRow();
  }

 private:
  canon::DocumentWriter& out_;
  std::vector<size_t> positions_;
  std::vector<jet::ColumnType> types_;
};

void Sql(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  if (cl.positional.size() < 2) throw UsageError("FILE and STATEMENT are required");
  const std::string& file = cl.positional[0];
  const std::string& statement = cl.positional[1];
  // Parsed before the values are counted: a fault of the text (an unclosed
  // bracket hides the '?' markers after it) is the error to report.
  const sql::ParsedStatement parsed = sql::ParseStatement(statement);

  const size_t given = cl.positional.size() - 2;
  const size_t wanted = sql::CountParameterMarkers(statement);
  if (given > wanted)
    throw sql::SqlError(sql::SqlErrorKind::Parameters,
                        sql::messages::TooManyParameters(wanted, given));
  std::vector<jet::Value> values;
  for (size_t i = 0; i < given; ++i) values.emplace_back(cl.positional[2 + i]);

  storage::TADOConnection connection;
  connection.SetConnectionString(storage::CompactConnectionString(
      file, cl.Option("db-password").value_or(s.DatabasePassword)));
  if (std::holds_alternative<sql::SelectStatement>(parsed.statement)) {
    canon::DocumentWriter writer(out);
    DocumentSink sink(writer);
    sql::SelectRows(connection.Book(), parsed, values, sink);
    writer.EndTable();
    writer.Finish();
  } else {
    const size_t changed = sql::Execute(connection.Book(), parsed, values).rowsAffected;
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
