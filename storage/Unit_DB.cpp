#include "storage/Unit_DB.h"

#include <algorithm>

#include "platform/TempFiles.h"
#include "storage/ConnectionString.h"
#include "storage/jet/Names.h"
#include "storage/jet/Pager.h"
#include "storage/sql/FieldText.h"
#include "storage/sql/Parser.h"
#include "storage/sql/SqlError.h"
#include "storage/sql/Tokenizer.h"

namespace vorenta::storage {

// ---- TADOConnection --------------------------------------------------------

TADOConnection::~TADOConnection() {
  for (TADOQuery* q : queries_) q->connection_ = nullptr;
}

void TADOConnection::SetConnectionString(std::string connectionString) {
  Close();
  connectionString_ = std::move(connectionString);
}

void TADOConnection::Open() {
  if (book_) return;
  const ConnectionSettings settings = ParseConnectionString(connectionString_);
  book_.emplace(settings.dataSource, settings.password);
}

void TADOConnection::Close() {
  // Told like any other close, so that a grid on a query empties instead of
  // keeping rows it can no longer read.
  for (TADOQuery* q : queries_) q->Close();
  book_.reset();
}

sql::Book& TADOConnection::Book() {
  Open();
  return *book_;
}

void TADOConnection::WhileUnchanged(const std::function<void()>& use) {
  const jet::ReadScope reading(Book().Reader().Pages());
  use();
}

void TADOConnection::BeginTrans() {
  Book().BeginChange();
  transactionFailed_ = false;
}

void TADOConnection::CommitTrans() {
  if (transactionFailed_ && InTransaction()) {
    book_->AbandonChange();
    throw jet::JetError(jet::ErrorKind::Unsupported,
                        "The transaction was rolled back: one of its statements failed.");
  }
  Book().CommitChange();
}

void TADOConnection::RollbackTrans() { Book().AbandonChange(); }

template <typename Change>
auto TADOConnection::Run(Change change) -> decltype(change()) {
  try {
    return change();
  } catch (...) {
    if (InTransaction()) transactionFailed_ = true;
    throw;
  }
}

void TADOConnection::Attach(TADOQuery* query) { queries_.push_back(query); }

void TADOConnection::Detach(TADOQuery* query) { std::erase(queries_, query); }

// ---- TParameters and TField ------------------------------------------------

TParameter& TParameters::operator[](std::size_t index) {
  if (index >= items_.size())
    throw jet::JetError(jet::ErrorKind::NotFound, "Parameter " + std::to_string(index) +
                                                      " does not exist: the statement has " +
                                                      std::to_string(items_.size()) +
                                                      " parameters.");
  return items_[index];
}

std::string TField::AsString() const { return sql::FieldText(value_); }

// ---- TADOQuery -------------------------------------------------------------

namespace {

// Packs the rows of a SELECT as they are read, so that no row is held in
// any other form meanwhile.
class SnapshotSink : public sql::RowSink {
 public:
  void Begin(const sql::RowShape& shape) override {
    // A computed row (a count) belongs to no table, which keeps it from being deleted.
    snapshot_.emplace(shape.rowsOfTable ? shape.table : std::string(), shape.columnNames,
                      shape.columnTypes);
    positions_ = shape.positions;
  }
  void Row(jet::RowId id, std::span<const jet::Value> tableRow) override {
    snapshot_->Append(id, tableRow, positions_);
  }
  RowSnapshot Take() && { return std::move(*snapshot_); }

 private:
  std::optional<RowSnapshot> snapshot_;
  std::vector<size_t> positions_;
};

RowSnapshot TakeSnapshot(sql::Book& book, const sql::ParsedStatement& statement,
                         std::span<const jet::Value> parameters) {
  SnapshotSink sink;
  sql::SelectRows(book, statement, parameters, sink);
  return std::move(sink).Take();
}

}  // namespace

TADOQuery::TADOQuery(TADOConnection& connection, std::string name)
    : connection_(&connection), name_(std::move(name)) {
  connection.Attach(this);
}

TADOQuery::~TADOQuery() {
  if (connection_) connection_->Detach(this);
}

std::string TADOQuery::Named(std::string_view what) const {
  return (name_.empty() ? "" : name_ + ": ") + std::string(what);
}

void TADOQuery::Fail(std::string_view what) const {
  throw jet::JetError(jet::ErrorKind::Unsupported, Named(what));
}

void TADOQuery::Notify(DataEvent event) const {
  if (afterChange) afterChange(event);
}

void TADOQuery::SetSQL(std::string statement) {
  Close();
  sql_ = std::move(statement);
  parameters_.items_.assign(sql::CountParameterMarkers(sql_), TParameter{});
}

std::vector<jet::Value> TADOQuery::BoundValues() const {
  std::vector<jet::Value> values;
  for (const TParameter& p : parameters_.items_) {
    if (!p.Assigned())
      throw sql::SqlError(sql::SqlErrorKind::Parameters, sql::messages::NoValueForParameters());
    values.push_back(p.Value());
  }
  return values;
}

void TADOQuery::Open() {
  Close();
  if (!connection_) Fail("Connection object has been destroyed.");
  const sql::ParsedStatement parsed = sql::ParseStatement(sql_);
  if (!std::holds_alternative<sql::SelectStatement>(parsed.statement))
    Fail("CommandText does not return a result set");
  snapshot_ = TakeSnapshot(connection_->Book(), parsed, BoundValues());
  current_ = snapshot_->RowCount() == 0 ? -1 : 0;
  bof_ = true;
  eof_ = snapshot_->RowCount() == 0;
  Notify(DataEvent::Opened);
}

void TADOQuery::CloseSilently() {
  snapshot_.reset();
  current_ = -1;
  bof_ = eof_ = true;
}

void TADOQuery::Close() {
  const bool wasActive = Active();
  CloseSilently();
  if (wasActive) Notify(DataEvent::Closed);
}

std::size_t TADOQuery::ExecSQL() {
  if (!connection_) Fail("Connection object has been destroyed.");
  const sql::ParsedStatement parsed = sql::ParseStatement(sql_);
  return connection_->Run(
      [&] { return sql::Execute(connection_->Book(), parsed, BoundValues()).rowsAffected; });
}

bool TADOQuery::ReturnsRows() const {
  return std::holds_alternative<sql::SelectStatement>(sql::ParseStatement(sql_).statement);
}

const RowSnapshot& TADOQuery::Rows() const {
  if (!snapshot_)
    throw ClosedDataSetError(Named("Cannot perform this operation on a closed dataset"));
  return *snapshot_;
}

int TADOQuery::RecordCount() const { return static_cast<int>(Rows().RowCount()); }

int TADOQuery::RecNo() const {
  Rows();
  return current_ < 0 ? -1 : current_ + 1;
}

bool TADOQuery::Bof() const {
  Rows();
  return bof_;
}

bool TADOQuery::Eof() const {
  Rows();
  return eof_;
}

void TADOQuery::MoveTo(int index) {
  const int count = RecordCount();
  current_ = count == 0 ? -1 : std::clamp(index, 0, count - 1);
  Notify(DataEvent::Moved);
}

void TADOQuery::First() {
  MoveTo(0);
  bof_ = true;
  eof_ = RecordCount() == 0;
}

void TADOQuery::Last() {
  MoveTo(RecordCount() - 1);
  eof_ = true;
  bof_ = RecordCount() == 0;
}

void TADOQuery::Prior() { MoveBy(-1); }

void TADOQuery::Next() { MoveBy(1); }

int TADOQuery::MoveBy(int distance) {
  const int count = RecordCount();
  if (count == 0) {
    bof_ = eof_ = true;
    Notify(DataEvent::Moved);
    return 0;
  }
  const long long wanted = static_cast<long long>(current_) + distance;
  const int target = static_cast<int>(std::clamp<long long>(wanted, 0, count - 1));
  const int moved = target - current_;
  // As in a data set: the flags tell that a move ran into an end.
  bof_ = distance < 0 && moved != distance;
  eof_ = distance > 0 && moved != distance;
  current_ = target;
  Notify(DataEvent::Moved);
  return moved;
}

void TADOQuery::Delete() {
  const RowSnapshot& rows = Rows();
  if (rows.RowCount() == 0) Fail("Cannot perform this operation on an empty dataset");
  const auto index = static_cast<size_t>(current_);
  const sql::ResultSet shape{
      rows.Table(), !rows.Table().empty(), rows.ColumnNames(), rows.ColumnTypes(), {}};
  const sql::ResultSet::Row row{rows.Id(index), rows.Values(index)};
  connection_->Run([&] { sql::DeleteRow(connection_->Book(), shape, row); });
  snapshot_->Erase(index);
  const int count = static_cast<int>(snapshot_->RowCount());
  current_ = count == 0 ? -1 : std::min(current_, count - 1);
  eof_ = count == 0;
  bof_ = count == 0;
  Notify(DataEvent::RowDeleted);
}

int TADOQuery::FieldCount() const { return static_cast<int>(Rows().ColumnCount()); }

TField TADOQuery::Fields(int index) const { return MakeField(current_, index); }

TField TADOQuery::FieldOfRow(int row, int index) const {
  if (row < 0 || row >= RecordCount()) Fail("Row " + std::to_string(row) + " out of range");
  return MakeField(row, index);
}

TField TADOQuery::MakeField(int row, int index) const {
  const RowSnapshot& rows = Rows();
  if (index < 0 || index >= FieldCount())
    Fail("Field index " + std::to_string(index) + " out of range");
  const auto column = static_cast<size_t>(index);
  // An empty data set shows empty fields.
  jet::Value value = row < 0 ? jet::Value() : rows.Cell(static_cast<size_t>(row), column);
  return TField(rows.ColumnNames()[column], rows.ColumnTypes()[column], std::move(value));
}

TField TADOQuery::FieldByName(std::string_view name) const {
  const std::vector<std::string>& names = Rows().ColumnNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (jet::NamesEqual(names[i], name)) return Fields(static_cast<int>(i));
  Fail("Field '" + std::string(name) + "' not found");
}

// ---- TDataSource -----------------------------------------------------------

TDataSource::TDataSource(TADOQuery& dataSet) : dataSet_(&dataSet) {
  dataSet.afterChange = [this](DataEvent e) {
    if (onDataChange) onDataChange(e);
  };
}

TDataSource::~TDataSource() { dataSet_->afterChange = nullptr; }

// ---- Schema upgrade --------------------------------------------------------

void UpgradeSchema(TADOQuery& query) {
  try {
    query.Close();
    query.SetSQL("ALTER TABLE data ADD 地址 char(255)");
    query.ExecSQL();
    query.Close();
  } catch (...) {
    // Swallowed on purpose; see the declaration.
  }
}

// ---- Temporary folder ------------------------------------------------------

std::string TempFolderPath() {
  std::string path = platform::SystemTempPath();
  if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
  return path;
}

}  // namespace vorenta::storage
