#include "records/Csv.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "records/FieldBytes.h"

namespace vorenta::records {
namespace {

bool StartsLikeFormula(std::string_view s) {
  if (s.empty()) return false;
  switch (s[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\'':
      return true;
    default:
      return false;
  }
}

bool NeedsQuotes(std::string_view s) { return HoldsAnyOf<'-', ',', '"', '\r', '\n'>(s); }

// The most bytes WriteField writes for `s`: a guard, two quotes and every
// byte doubled.
constexpr std::size_t FieldBound(std::size_t size) { return 2 * size + 3; }

char* WriteField(std::string_view s, char* p) {
  const bool guard = StartsLikeFormula(s);
  if (!NeedsQuotes(s)) {
    if (guard) *p++ = '\'';
    return PutBytes(p, s);
  }
  *p++ = '"';
  if (guard) *p++ = '\'';
  for (const char c : s) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

std::string Unguarded(std::string field) {
  if (!field.empty() && field[0] == '\'') field.erase(0, 1);
  return field;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// The parts of a cell that holds several values split by `separator`
// (Google's " ::: ", Outlook's ";"), each trimmed, empty ones left out.
std::vector<std::string> Split(std::string_view cell, std::string_view separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= cell.size();) {
    const std::size_t end = std::min(cell.find(separator, start), cell.size());
    if (std::string part = Trimmed(cell.substr(start, end - start)); !part.empty())
      parts.push_back(std::move(part));
    start = end + separator.size();
  }
  return parts;
}

// The column of each header field of the book's own layout.
std::vector<Column> OwnColumns(const std::vector<std::string>& header) {
  std::vector<Column> columns;
  for (const std::string& name : header) {
    const std::optional<Column> c = ColumnNamed(name);
    if (!c) {
      std::string known;
      for (const std::string_view n : kRecordColumns) {
        if (!known.empty()) known += ", ";
        known += n;
      }
      throw FormatError(1, "unknown column '" + name + "' (the columns are " + known +
                               "; or Google Contacts' or Outlook's export)");
    }
    if (std::find(columns.begin(), columns.end(), *c) != columns.end())
      throw FormatError(1, "the column '" + name + "' is named twice");
    columns.push_back(*c);
  }
  for (const Column required : {Column::FenLei, Column::XingMing})
    if (std::find(columns.begin(), columns.end(), required) == columns.end())
      throw FormatError(1, "the header has no column '" +
                               std::string(kRecordColumns[static_cast<std::size_t>(required)]) +
                               "'");
  return columns;
}

bool Names(const std::vector<std::string>& header, std::initializer_list<std::string_view> any) {
  for (const std::string_view name : any)
    if (std::find(header.begin(), header.end(), name) != header.end()) return true;
  return false;
}

CsvLayout LayoutOf(const std::vector<std::string>& header) {
  if (Names(header, {"Given Name", "Family Name", "Group Membership", "E-mail 1 - Value",
                     "Phone 1 - Value", "Address 1 - Formatted"}))
    return CsvLayout::kGoogle;
  if (Names(header, {"E-mail Address", "Mobile Phone", "Home Phone", "Business Phone",
                     "Business Fax", "Home Street", "Business Street"}) ||
      (Names(header, {"First Name"}) && Names(header, {"Last Name"})))
    return CsvLayout::kOutlook;
  return CsvLayout::kOwn;
}

// The cells of one row of a foreign layout, by header name.
class NamedCells {
 public:
  NamedCells(const std::vector<std::string>& header, const std::vector<std::string>& cells)
      : header_(header), cells_(cells) {}
  // The cell under `name`; empty when there is no such column.
  std::string_view operator[](std::string_view name) const {
    const auto at = std::find(header_.begin(), header_.end(), name);
    return at == header_.end() ? std::string_view()
                               : std::string_view(cells_[at - header_.begin()]);
  }
  bool Has(std::string_view name) const {
    return std::find(header_.begin(), header_.end(), name) != header_.end();
  }

 private:
  const std::vector<std::string>& header_;
  const std::vector<std::string>& cells_;
};

std::string FirstOf(const NamedCells& cells, std::initializer_list<std::string_view> names) {
  for (const std::string_view n : names)
    if (!cells[n].empty()) return std::string(cells[n]);
  return {};
}

// A phone of type `type` ("Mobile", "Work Fax", "Home", ...).
Column PhoneColumnOfType(std::string_view type) {
  const std::string t = AsciiLower(type);
  if (t.find("fax") != std::string::npos) return Column::ChuanZhen;
  if (t.find("mobile") != std::string::npos || t.find("cell") != std::string::npos)
    return Column::ShouJi;
  return Column::DianHua;
}

std::string JoinedParts(const NamedCells& cells, std::string_view prefix,
                        std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) {
    const std::string_view value = cells[std::string(prefix) + std::string(part)];
    if (value.empty()) continue;
    if (!out.empty()) out += ", ";
    out += value;
  }
  return out;
}

constexpr std::string_view kGoogleSeparator = " ::: ";

// Google Contacts: numbered groups of columns ("Phone 1 - Type", "Phone 1 -
// Value", ...), several values of one cell split by " ::: ".
ParsedRecord GoogleRecord(const NamedCells& cells, std::size_t line) {
  using Name = RecordAssembler::NameSource;
  RecordAssembler r;
  r.Add(Column::XingMing, cells["Name"], line);
  r.OfferName(Name::kComposed,
              PersonName(FirstOf(cells, {"Family Name", "Last Name"}),
                         FirstOf(cells, {"Given Name", "First Name"})),
              line);
  r.OfferName(Name::kOrganisation, FirstOf(cells, {"Organization 1 - Name", "Organization Name"}),
              line);
  for (int n = 1;; ++n) {
    const std::string group = std::to_string(n) + " - ";
    const std::string email = "E-mail " + group, phone = "Phone " + group,
                      address = "Address " + group, website = "Website " + group,
                      im = "IM " + group;
    if (!cells.Has(email + "Value") && !cells.Has(phone + "Value") &&
        !cells.Has(address + "Formatted") && !cells.Has(address + "Street") &&
        !cells.Has(website + "Value") && !cells.Has(im + "Value"))
      break;
    for (const std::string& v : Split(cells[email + "Value"], kGoogleSeparator)) {
      r.OfferName(Name::kEmail, v, line);
      r.Add(Column::YouXiang, v, line);
    }
    const Column phoneColumn = PhoneColumnOfType(FirstOf(cells, {phone + "Type", phone + "Label"}));
    for (const std::string& v : Split(cells[phone + "Value"], kGoogleSeparator)) {
      r.OfferName(Name::kPhone, v, line);
      r.Add(phoneColumn, v, line);
    }
    std::string formatted(cells[address + "Formatted"]);
    if (formatted.empty())
      formatted = JoinedParts(cells, address,
                              {"Street", "City", "PO Box", "Region", "Postal Code", "Country"});
    r.AddAddress(formatted, line, false);
    for (const std::string& v : Split(cells[website + "Value"], kGoogleSeparator))
      r.Add(Column::WangZhi, v, line);
    if (AsciiLower(Trimmed(cells[im + "Service"])) == "qq")
      for (const std::string& v : Split(cells[im + "Value"], kGoogleSeparator))
        r.Add(Column::QQ, v, line);
  }
  r.Add(Column::BeiZhu, cells["Notes"], line);
  const std::string_view groups =
      cells.Has("Group Membership") ? cells["Group Membership"] : cells["Labels"];
  for (const std::string& g : Split(groups, kGoogleSeparator))
    if (!g.starts_with("* ")) r.Add(Column::FenLei, g, line);  // "* myContacts", "* starred"
  return r.Build(line);
}

// Outlook: a column per kind of phone, e-mail and address part.
ParsedRecord OutlookRecord(const NamedCells& cells, std::size_t line) {
  using Name = RecordAssembler::NameSource;
  RecordAssembler r;
  std::string given(cells["First Name"]);
  if (!cells["Middle Name"].empty())
    given += (given.empty() ? "" : " ") + std::string(cells["Middle Name"]);
  r.OfferName(Name::kComposed, PersonName(cells["Last Name"], given), line);
  r.OfferName(Name::kOrganisation, cells["Company"], line);
  for (const std::string_view e : {"E-mail Address", "E-mail 2 Address", "E-mail 3 Address"}) {
    r.OfferName(Name::kEmail, cells[e], line);
    r.Add(Column::YouXiang, cells[e], line);
  }
  for (const std::string_view p :
       {"Mobile Phone", "Primary Phone", "Home Phone", "Home Phone 2", "Business Phone",
        "Business Phone 2", "Company Main Phone", "Other Phone", "Car Phone", "Business Fax",
        "Home Fax", "Other Fax"}) {
    r.OfferName(Name::kPhone, cells[p], line);
    r.Add(PhoneColumnOfType(p), cells[p], line);
  }
  for (const std::string_view kind : {"Home ", "Business ", "Other "})
    r.AddAddress(JoinedParts(cells, kind,
                             {"Street", "Street 2", "Street 3", "City", "State", "Postal Code",
                              "Country", "Country/Region"}),
                 line, false);
  r.Add(Column::WangZhi, cells["Web Page"], line);
  r.Add(Column::BeiZhu, cells["Notes"], line);
  for (const std::string& c : Split(cells["Categories"], ";")) r.Add(Column::FenLei, c, line);
  return r.Build(line);
}

}  // namespace

std::string FormatCsvHeader() {
  std::string out;
  for (const std::string_view name : kRecordColumns) {
    if (!out.empty()) out += ',';
    out += name;
  }
  return out + "\r\n";
}

std::size_t CsvRowBound(const RecordView& record) {
  std::size_t bound = 2;  // CR LF
  for (const std::string_view field : record) bound += FieldBound(field.size()) + 1;
  return bound;
}

char* WriteCsvRow(const RecordView& record, char* p) {
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    if (c > 0) *p++ = ',';
    p = WriteField(record[c], p);
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

std::string FormatCsvRow(const ContactRecord& record) {
  const RecordView view = ViewOf(record);
  std::string out(CsvRowBound(view), '\0');
  out.resize(static_cast<std::size_t>(WriteCsvRow(view, out.data()) - out.data()));
  return out;
}

bool CsvReader::NextLine(PhysicalLine& line) {
  if (!lines_.Next(line)) return false;
  if (encoding_ == CsvEncoding::kGb18030) {
    std::optional<std::string> text = FromGbkFamily(GbkFamily::kGb18030, line.text);
    if (!text) throw FormatError(line.number, "the text is not GB18030 (save the file as UTF-8)");
    line.text = std::move(*text);
  } else if (!IsUtf8(line.text)) {
    throw FormatError(line.number,
                      "the text is not UTF-8 (save the file as UTF-8, or give --encoding gb18030)");
  }
  return true;
}

// RFC 4180 fields: a quoted field may hold separators, doubled quotes and
// line breaks (kept as the file has them), so a row may span lines.
std::optional<CsvReader::Row> CsvReader::NextRow() {
  PhysicalLine l;
  do {
    if (!NextLine(l)) return std::nullopt;
  } while (l.text.empty());  // an empty line holds no record
  return RowFrom(l);
}

CsvReader::Row CsvReader::RowFrom(PhysicalLine& l) {
  Row row{l.number, {""}, {}};
  const auto fail = [&](std::size_t line, std::string problem) {
    row.line = line;
    row.problem = std::move(problem);
    return row;
  };
  enum class State { kFieldStart, kPlain, kQuoted, kAfterQuote } state = State::kFieldStart;
  std::size_t opened = 0;  // the line a quoted field begins on
  for (std::size_t i = 0;; ++i) {
    if (i == l.text.size()) {
      if (state != State::kQuoted) return row;
      row.fields.back() += l.end;
      if (!NextLine(l))
        return fail(opened, "the quoted field that begins here has no closing quote");
      i = static_cast<std::size_t>(-1);
      continue;
    }
    const char c = l.text[i];
    switch (state) {
      case State::kFieldStart:
      case State::kPlain:
        if (c == separator_) {
          row.fields.emplace_back();
          state = State::kFieldStart;
        } else if (c == '"' && state == State::kFieldStart) {
          state = State::kQuoted;
          opened = l.number;
        } else if (c == '"') {
          return fail(l.number, "a quote inside a field that is not quoted");
        } else {
          row.fields.back() += c;
          state = State::kPlain;
        }
        break;
      case State::kQuoted:
        if (c != '"') {
          row.fields.back() += c;
        } else if (i + 1 < l.text.size() && l.text[i + 1] == '"') {
          row.fields.back() += '"';
          ++i;
        } else {
          state = State::kAfterQuote;
        }
        break;
      case State::kAfterQuote:
        if (c != separator_)
          return fail(l.number, "a quoted field goes on after its closing quote");
        row.fields.emplace_back();
        state = State::kFieldStart;
        break;
    }
  }
}

void CsvReader::ReadHeader() {
  headerRead_ = true;
  PhysicalLine first;
  do {
    if (!NextLine(first)) throw FormatError(1, "the file has no header line");
  } while (first.text.empty());
  // The separator is the one of the two that the header holds more of.
  if (std::count(first.text.begin(), first.text.end(), ';') >
      std::count(first.text.begin(), first.text.end(), ','))
    separator_ = ';';
  const Row header = RowFrom(first);
  if (!header.problem.empty()) throw FormatError(header.line, header.problem);
  header_ = header.fields;
  layout_ = LayoutOf(header_);
  if (layout_ == CsvLayout::kOwn) ownColumns_ = OwnColumns(header_);
}

std::optional<ParsedRecord> CsvReader::Next() {
  if (!headerRead_) ReadHeader();
  std::optional<Row> row = NextRow();
  if (!row) return std::nullopt;
  if (!row->problem.empty()) return Unreadable(row->line, row->problem);
  if (row->fields.size() != header_.size())
    return Unreadable(row->line, std::to_string(row->fields.size()) +
                                     " fields where the header has " +
                                     std::to_string(header_.size()));
  const NamedCells cells(header_, row->fields);
  switch (layout_) {
    case CsvLayout::kGoogle:
      return GoogleRecord(cells, row->line);
    case CsvLayout::kOutlook:
      return OutlookRecord(cells, row->line);
    case CsvLayout::kOwn:
      break;
  }
  ParsedRecord parsed;
  parsed.line = row->line;
  for (std::size_t j = 0; j < ownColumns_.size(); ++j) {
    const auto c = static_cast<std::size_t>(ownColumns_[j]);
    if (ownColumns_[j] == Column::BianHao) continue;
    parsed.record.fields[c] = Unguarded(row->fields[j]);
    parsed.fieldLines[c] = row->line;
  }
  return parsed;
}

}  // namespace vorenta::records
