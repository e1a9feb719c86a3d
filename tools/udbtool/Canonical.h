#pragma once
// The canonical JSON form "jetcheck-canonical-1" of ../shared/tools/jetcheck
// (canon.mjs, dump.mjs), reproduced byte for byte, so that `udbtool dump`
// compares with the independent readers' dumps:
//
//   { "format": "jetcheck-canonical-1",
//     "tables": [ { "name", "columns": [ {"name","type"} ... ], "rows": [ [...] ] } ] }
//
// tables sorted by name (UTF-16 code unit order), columns in column-number
// order, one row per line; values: null, true/false, integers, Single as the
// shortest decimal that reads back as the same 32-bit float, Double as
// JavaScript prints it, Currency/Decimal exact without trailing zeros, dates
// as "YYYY-MM-DDTHH:MM:SS[.mmm]" (Jet's rule for negative values),
// binary/OLE as lowercase hex, GUIDs as "{XXXXXXXX-...}", text as
// JSON.stringify writes it.

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Table.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/Value.h"

namespace vorenta::udbtool::canon {

// JSON.stringify of a UTF-8 string.
std::string JsonString(std::string_view utf8);
void AppendJsonString(std::string& out, std::string_view utf8);
// Number.prototype.toString of a double ("1e+21", "0.000001", "1.5", "-0" as "0").
std::string JsNumber(double x);
// The canonical literal of a Single: shortest decimal that round-trips as float32.
std::string FloatLiteral(float x);
// The canonical literal of a Double ("NaN"/"Infinity" as JSON strings, -0 as -0).
std::string DoubleLiteral(double x);
// The canonical literal of a Jet date double: a JSON string.
std::string DateLiteral(double days);
// The canonical literal of a Currency (scaled by 10 000): exact decimal.
std::string CurrencyLiteral(std::int64_t scaled);
// The canonical type name of a column type ("long", "memo", "repid", ...).
const char* TypeName(jet::ColumnType type);
// The canonical literal of one value of a column of type `type`.
void AppendValue(std::string& out, jet::ColumnType type, const jet::Value& value);

// The canonical row literal "[v0, v1, ...]" of `values`, the i-th a value of
// a column of type types[i] (the two of the same length).
std::string RowLiteral(std::span<const jet::ColumnType> types, std::span<const jet::Value> values);

struct ColumnHeading {
  std::string name;
  jet::ColumnType type;
};

// The document, written as it is made: the tables one after another (the
// caller gives them in name order, see SortedByName), each row as it comes,
// through a buffer that goes to `out` whenever it fills, so that memory does
// not grow with the number of rows. A failure part way leaves what was
// written so far; Finish() closes the document and writes out the rest.
class DocumentWriter {
 public:
  explicit DocumentWriter(std::ostream& out);
  // A writer of rows alone, kept in memory (Rows()): a part of a table,
  // formatted apart, e.g. on another thread, then added with PutRows.
  struct RowsOnly {};
  explicit DocumentWriter(RowsOnly);
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  void BeginTable(std::string_view name, std::span<const ColumnHeading> columns);
  // One row: BeginRow, then each field in column order, then EndRow.
  void BeginRow();
  void Field(jet::ColumnType type, const jet::Value& value);
  // A Text or Memo field from its stored bytes (TextCodec.h): the same as
  // Field of its decoded value, written without the value's string between.
  void TextField(jet::ByteSpan stored);
  // A field that is null.
  void NullField();
  void EndRow();
  // Rows that a RowsOnly writer made, after the rows so far.
  void PutRows(std::span<const char> rows);
  // What a RowsOnly writer holds: its whole rows, one per line, the first
  // without the separator that joins it to rows before.
  std::span<const char> Rows() const { return {buffer_.data(), WholeSize()}; }
  // For a failure: writes out the document up to its last whole row (a row
  // begun is dropped) and flushes, throwing nothing (a failure of the output
  // is not the one to report); nothing more is to be written.
  void StopAfterWholeRows();
  // Empties a RowsOnly writer for another part, keeping its buffer.
  void ClearRows();
  void EndTable();
  void Finish();

 private:
  // Room for `size` more bytes at the buffer's end, written out first if
  // need be; Advance then takes what was written up to `end`.
  char* Room(std::size_t size) {
    return used_ + size <= buffer_.size() ? buffer_.data() + used_ : RoomAfterWriteOut(size);
  }
  char* RoomAfterWriteOut(std::size_t size);
  void Advance(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Put(std::string_view text);
  // A literal, its length known where it is put: copied without a call.
  template <std::size_t N>
  void PutLiteral(const char (&text)[N]) {
    char* p = Room(N - 1);
    std::memcpy(p, text, N - 1);
    Advance(p + N - 1);
  }
  void PutJsonString(std::string_view text);
  void BeginField();
  // The value when it is of a common kind; false, with nothing written, when not.
  bool PutCommonValue(const jet::Value& value);
  void WriteOut();
  // The bytes of the buffer before a row in progress.
  std::size_t WholeSize() const { return inRow_ ? rowStart_ : used_; }

  std::ostream* out_;  // null for a RowsOnly writer, whose buffer grows instead
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::string scratch_;  // a value of a rarer kind, formatted before it goes in
  bool anyTable_ = false;
  bool anyRow_ = false;
  bool anyField_ = false;
  bool inRow_ = false;
  std::size_t rowStart_ = 0;  // where the row in progress begins in the buffer
};

// Whether a column of `type` holds text (Text or Memo), which a document
// takes from the stored row (PutStoredText) rather than from its value.
bool HoldsText(jet::ColumnType type);
// The text of `column` of `row` (a Text or Memo column) as the next field of
// `out`, from its stored bytes. Throws what RowReader::StoredText throws.
// Here, to be inlined in the loops over every field.
inline void PutStoredText(DocumentWriter& out, const jet::RowReader& row, std::size_t column) {
  const std::optional<jet::LongValueBytes> text = row.StoredText(column);
  if (!text) return out.NullField();
  // The span made again from its parts: a copy of it whole, as one load of
  // what StoredText stored in two, would wait for those stores.
  out.TextField(jet::ByteSpan(text->bytes.data(), text->bytes.size()));
}

// Table names in the document's order: UTF-16 code unit order.
std::vector<std::string> SortedByName(std::vector<std::string> names);

// The threads a dump formats a large table on: the processors the process may
// run on (see Processors.h), up to kMostDumpThreads.
inline constexpr unsigned kMostDumpThreads = 8;
unsigned DumpThreads();

// Every column and row of `table`, rows in `order`, as one table of `out`,
// formatted in parts on `threads` threads, each part in its place. Throws
// what the scan throws (JetError for a damaged table), after writing out the
// document up to the last whole row before the damage (StopAfterWholeRows):
// the same document on one thread as on many.
void DumpTable(const jet::Table& table, jet::RowOrder order, DocumentWriter& out,
               unsigned threads = DumpThreads());

}  // namespace vorenta::udbtool::canon
