#pragma once
// The data-access objects the windows use, in the shape of the ADO components
// they were designed around: one connection that opens on first use, query
// objects with bound parameters and a static snapshot of rows, and a data
// source that feeds the grid. Plus the compaction routines.
//
// Errors are jet::JetError (sql::SqlError is one): the engine's and the
// statement layer's messages, and the data-set errors below.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/RowSnapshot.h"
#include "storage/jet/JetError.h"
#include "storage/sql/Book.h"
#include "storage/sql/Executor.h"

namespace vorenta::storage {

class TADOQuery;

// The one connection to a book. Setting the connection string closes it; the
// next use opens it, and Close closes it again (and every query on it, since
// their rows would point into a file that may change meanwhile).
class TADOConnection {
 public:
  TADOConnection() = default;
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;
  ~TADOConnection();

  void SetConnectionString(std::string connectionString);
  const std::string& ConnectionString() const { return connectionString_; }

  // Opens the book if it is not open: reads the connection string (the Jet
  // provider only) and opens the file with its database password, so a wrong
  // password fails here with the engine's "Not a valid password.".
  void Open();
  void Close();
  bool Connected() const { return book_.has_value(); }

  // The open book, opening it first if need be.
  sql::Book& Book();

  // ADO's transaction: the statements run from BeginTrans (which opens the
  // connection) to CommitTrans are stored together, or none of them on
  // RollbackTrans or when the connection closes first. Queries that read
  // rows are refused in between. A statement that failed inside it has left
  // its change half made, so CommitTrans then rolls back and throws instead.
  // Throws jet::JetError for a commit or a rollback without a transaction,
  // or a second BeginTrans.
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const { return book_ && book_->InChange(); }

  // Runs `use` with the book held for reading (opening it first if need be),
  // so that no other program changes the file meanwhile: a copy of the file
  // made in `use` is of one state of the book.
  void WhileUnchanged(const std::function<void()>& use);

 private:
  friend class TADOQuery;
  void Attach(TADOQuery* query);
  void Detach(TADOQuery* query);

  // Runs a change of a query; a failure marks an open transaction.
  template <typename Change>
  auto Run(Change change) -> decltype(change());

  std::string connectionString_;
  std::optional<sql::Book> book_;
  bool transactionFailed_ = false;
  std::vector<TADOQuery*> queries_;
};

// One '?' of a statement: a text, a whole number, or not yet given.
class TParameter {
 public:
  void SetText(std::string text) {
    value_ = jet::Value(std::move(text));
    assigned_ = true;
  }
  void SetInteger(std::int32_t number) {
    value_ = jet::Value(number);
    assigned_ = true;
  }
  void SetNull() {
    value_ = jet::Value();
    assigned_ = true;
  }
  bool Assigned() const { return assigned_; }
  const jet::Value& Value() const { return value_; }

 private:
  jet::Value value_;
  bool assigned_ = false;
};

// The parameters of a query's statement, one per '?' marker in text order.
class TParameters {
 public:
  std::size_t Count() const { return items_.size(); }
  // Throws jet::JetError when `index` is not below Count().
  TParameter& operator[](std::size_t index);

 private:
  friend class TADOQuery;
  std::vector<TParameter> items_;
};

// A field of a row: its own copy of the value, read out of the snapshot.
class TField {
 public:
  TField(std::string name, jet::ColumnType type, jet::Value value)
      : name_(std::move(name)), type_(type), value_(std::move(value)) {}
  const std::string& FieldName() const { return name_; }
  jet::ColumnType DataType() const { return type_; }
  // Numbers as decimal text, null as the empty text.
  std::string AsString() const;
  bool IsNull() const { return value_.IsNull(); }
  const jet::Value& Value() const { return value_; }

 private:
  std::string name_;
  jet::ColumnType type_;
  jet::Value value_;
};

// The error of a row-set operation on a closed query: what a user meets
// after a statement has failed and left the listing closed.
class ClosedDataSetError : public jet::JetError {
 public:
  explicit ClosedDataSetError(const std::string& message)
      : jet::JetError(jet::ErrorKind::Unsupported, message) {}
};

enum class DataEvent { Opened, Closed, Moved, RowDeleted };

// A query object. Its rows are a static snapshot taken at Open: statements
// run afterwards show only when it is opened again, except a row deleted
// through Delete, which leaves the snapshot at once.
//
// Every row-set operation on a closed query throws the closed-data-set error.
class TADOQuery {
 public:
  // `name` prefixes the data-set errors, as the component's name does.
  explicit TADOQuery(TADOConnection& connection, std::string name = "");
  TADOQuery(const TADOQuery&) = delete;
  TADOQuery& operator=(const TADOQuery&) = delete;
  ~TADOQuery();

  // Replacing the statement closes the query and makes one unset parameter
  // per '?' marker.
  void SetSQL(std::string statement);
  const std::string& SQL() const { return sql_; }
  TParameters& Parameters() { return parameters_; }

  // Runs the statement, which must return rows, and keeps them; the current
  // row is the first. On any error the query stays closed.
  void Open();
  void Close();
  bool Active() const { return snapshot_.has_value(); }
  // Runs a statement that returns no rows; the number of rows it changed.
  std::size_t ExecSQL();
  // Whether the statement is one for Open (a SELECT); throws on a syntax error.
  bool ReturnsRows() const;
  // The table the open query's rows come from, as the book names it.
  const std::string& TableName() const { return Rows().Table(); }

  int RecordCount() const;
  // 1-based position of the current row; -1 when there are no rows.
  int RecNo() const;
  bool Bof() const;
  bool Eof() const;
  void First();
  void Prior();  // stays on the first row
  void Next();   // stays on the last row
  void Last();
  // Moves by `distance` rows, stopping at the first or last row; returns
  // how far it moved.
  int MoveBy(int distance);

  // Deletes the current row from its table and from the snapshot; the row
  // after it becomes current (the one before, when it was the last).
  void Delete();

  int FieldCount() const;
  // Field `index` of the current row; an empty data set shows null fields.
  TField Fields(int index) const;
  // Field `index` of row `row` (0-based, below RecordCount()) without moving
  // the current row, for a view that shows every row, such as the grid.
  // Throws the data-set error when the query is closed or either position is
  // out of range.
  TField FieldOfRow(int row, int index) const;
  TField FieldByName(std::string_view name) const;

  // Called after every change of state or position, for a data source.
  std::function<void(DataEvent)> afterChange;

 private:
  friend class TADOConnection;
  // `what`, prefixed with the query's name as the data-set errors are.
  std::string Named(std::string_view what) const;
  [[noreturn]] void Fail(std::string_view what) const;
  const RowSnapshot& Rows() const;  // the snapshot; throws when closed
  // Field `index` of row `row`, or of no row (a null field) when `row` is -1.
  TField MakeField(int row, int index) const;
  std::vector<jet::Value> BoundValues() const;
  void Notify(DataEvent event) const;
  void MoveTo(int index);
  void CloseSilently();

  TADOConnection* connection_;
  std::string name_;
  std::string sql_;
  TParameters parameters_;
  std::optional<RowSnapshot> snapshot_;
  int current_ = -1;  // index into the snapshot's rows
  bool bof_ = true;
  bool eof_ = true;
};

// Links a data-aware control to a query: it forwards the query's changes.
class TDataSource {
 public:
  explicit TDataSource(TADOQuery& dataSet);
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;
  ~TDataSource();
  TADOQuery& DataSet() const { return *dataSet_; }
  std::function<void(DataEvent)> onDataChange;

 private:
  TADOQuery* dataSet_;
};

// The schema upgrade run at every start: on `query` (the upgrade's own
// query object), "ALTER TABLE data ADD 地址 char(255)", which gives a book
// made before that column existed its 地址 as the table's last column. Every
// error is swallowed: on an upgraded book the refusal is the normal case,
// and a book that cannot be opened shows its error at the next use.
void UpgradeSchema(TADOQuery& query);

// The user's temporary folder, ending with a path separator.
std::string TempFolderPath();

// Compacts the book at `databasePath` into a new temporary file ("~AC....tmp"
// in the temporary folder), copies that beside the book under the book's name
// followed by kCompactedSuffix, and renames the copy over the book in one
// step. True when the book has been replaced by its compacted copy; false on
// any failure, which leaves the book byte for byte as it was. The connection
// on the book must be closed.
bool CompactDatabaseFile(const std::string& databasePath, const std::string& password);
inline constexpr char kCompactedSuffix[] = "-compacted";

// Removes the drafts that compactions killed part way left in the temporary
// folder (the engine's "~AC….tmp-creating-…" files), ones no process holds.
// Run at the program's start and before each compaction.
void RemoveAbandonedCompactionDrafts();

}  // namespace vorenta::storage
