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

#include <string>
#include <string_view>
#include <vector>

#include "records/ContactRecord.h"
#include "records/Interchange.h"

namespace vorenta::records {

// The header line, CR LF included.
std::string FormatCsvHeader();
// One record's line, CR LF included.
std::string FormatCsvRow(const ContactRecord& record);

// The records of a CSV text. The header names the columns, in any order; it
// must name 分类 and 姓名, may name any other column of the record, and a
// 编号 column is passed over. Empty lines are skipped. Throws FormatError for
// a text that is not UTF-8, an unknown or repeated column, a line whose
// field count differs from the header's, a quote inside an unquoted field or
// after a closing quote, and a quoted field that never closes.
std::vector<ParsedRecord> ParseCsv(std::string_view text);

}  // namespace vorenta::records
