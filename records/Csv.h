#pragma once
// Contact records as CSV (RFC 4180), UTF-8: a header line with the column
// names in record column order, then one line per record, every line ended
// by CR LF. A field holding a comma, a quote or a line break is quoted, its
// quotes doubled and its line breaks kept as they are.
//
// A spreadsheet runs a cell that starts with =, +, -, @, a tab or a CR as a
// formula, so such a field is written with a leading apostrophe, and so is
// one that starts with an apostrophe; reading drops one leading apostrophe,
// which gives back exactly the text that was written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/ContactRecord.h"
#include "records/Interchange.h"
#include "text/ByteSource.h"

namespace vorenta::records {

// The header line, CR LF included.
std::string FormatCsvHeader();
// One record's line, CR LF included.
std::string FormatCsvRow(const ContactRecord& record);
// The same written at `p`, which has room for CsvRowBound(record) bytes;
// returns the end of what was written. For a writer of many rows that puts
// them straight where they go.
std::size_t CsvRowBound(const RecordView& record);
char* WriteCsvRow(const RecordView& record, char* p);

enum class CsvEncoding {
  kUtf8,     // checked: a line that is not UTF-8 stops the reading
  kGb18030,  // what a spreadsheet on a Chinese system saves (GBK's family)
};

// Whose columns a header names.
enum class CsvLayout {
  kOwn,      // the book's column names (what export writes), strictly
  kGoogle,   // Google Contacts' export ("Given Name", "E-mail 1 - Value", ...)
  kOutlook,  // Outlook's export ("First Name", "Mobile Phone", ...)
};

// The records of a CSV source, one at a time. The separator is the comma,
// or the semicolon when the header holds more of them (what spreadsheets
// write in many locales). Empty lines are skipped.
//
// The header decides the layout. The book's own names may come in any
// order; 分类 and 姓名 must be among them, a 编号 column is passed over, and
// an unknown or repeated column stops the reading. A header with Google's
// or Outlook's names is mapped onto the book's columns (each other column
// passed over): the name as given, else composed from its parts
// (PersonName), else the organisation, e-mail or phone; a phone by its type
// (mobile to 手机, fax to 传真, others to 电话); the first address to 地址
// and the others to 备注; the groups or categories to 分类, without
// Google's system groups ("* myContacts").
class CsvReader {
 public:
  CsvReader(text::ByteSource& source, CsvEncoding encoding) : lines_(source), encoding_(encoding) {}
  // The next record, or nothing at the end. A row whose quotes are broken or
  // whose field count differs from the header's comes with its problem.
  // Throws FormatError for a header that names no layout's columns and for a
  // line that is not in the source's encoding.
  std::optional<ParsedRecord> Next();
  // Known once the first Next() has read the header.
  CsvLayout Layout() const { return layout_; }

 private:
  struct Row {
    std::size_t line = 0;
    std::vector<std::string> fields;
    std::string problem;  // with `line` where it lies
  };
  bool NextLine(PhysicalLine& line);
  std::optional<Row> NextRow();
  // The row that begins with the line `first`, read on while a quoted field
  // is open.
  Row RowFrom(PhysicalLine& first);
  void ReadHeader();

  LineReader lines_;
  CsvEncoding encoding_;
  char separator_ = ',';
  bool headerRead_ = false;
  CsvLayout layout_ = CsvLayout::kOwn;
  std::vector<std::string> header_;
  std::vector<Column> ownColumns_;  // kOwn: the column of each header field
};

}  // namespace vorenta::records
