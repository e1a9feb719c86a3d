#include "records/Csv.h"

#include <algorithm>
#include <optional>

namespace vorenta::records {
namespace {

bool StartsLikeFormula(std::string_view s) {
  return !s.empty() && std::string_view("=+-@\t\r'").find(s[0]) != std::string_view::npos;
}

std::string FormatField(std::string_view s) {
  std::string field;
  if (StartsLikeFormula(s)) field += '\'';
  field += s;
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string Unguarded(std::string field) {
  if (!field.empty() && field[0] == '\'') field.erase(0, 1);
  return field;
}

struct CsvLine {
  std::size_t line;  // where it begins
  std::vector<std::string> fields;
};

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  std::vector<CsvLine> Lines() {
    std::vector<CsvLine> lines;
    while (i_ < text_.size()) {
      if (AtLineEnd()) {
        SkipLineEnd();  // an empty line holds no record
        continue;
      }
      CsvLine l{line_, {Field()}};
      while (i_ < text_.size() && text_[i_] == ',') {
        ++i_;
        l.fields.push_back(Field());
      }
      SkipLineEnd();
      lines.push_back(std::move(l));
    }
    return lines;
  }

 private:
  bool AtLineEnd() const { return text_[i_] == '\r' || text_[i_] == '\n'; }
  bool AtFieldEnd() const { return i_ == text_.size() || text_[i_] == ',' || AtLineEnd(); }

  void SkipLineEnd() {
    if (i_ < text_.size() && text_[i_] == '\r') ++i_;
    if (i_ < text_.size() && text_[i_] == '\n') ++i_;
    ++line_;
  }

  std::string Field() { return i_ < text_.size() && text_[i_] == '"' ? Quoted() : Plain(); }

  std::string Plain() {
    std::string field;
    while (!AtFieldEnd()) {
      if (text_[i_] == '"') throw FormatError(line_, "a quote inside a field that is not quoted");
      field += text_[i_++];
    }
    return field;
  }

  std::string Quoted() {
    const std::size_t opened = line_;
    std::string field;
    for (++i_;; ++i_) {
      if (i_ == text_.size())
        throw FormatError(opened, "the quoted field that begins here has no closing quote");
      const char c = text_[i_];
      if (c == '"') {
        if (i_ + 1 < text_.size() && text_[i_ + 1] == '"') {
          field += '"';
          ++i_;
          continue;
        }
        ++i_;
        break;
      }
      if (c == '\n' || (c == '\r' && (i_ + 1 == text_.size() || text_[i_ + 1] != '\n'))) ++line_;
      field += c;
    }
    if (!AtFieldEnd()) throw FormatError(line_, "a quoted field goes on after its closing quote");
    return field;
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
};

// The column of each header field.
std::vector<Column> HeaderColumns(const CsvLine& header) {
  std::vector<Column> columns;
  for (const std::string& name : header.fields) {
    const std::optional<Column> c = ColumnNamed(name);
    if (!c) {
      std::string known;
      for (const std::string_view n : kRecordColumns) {
        if (!known.empty()) known += ", ";
        known += n;
      }
      throw FormatError(header.line,
                        "unknown column '" + name + "' (the columns are " + known + ")");
    }
    if (std::find(columns.begin(), columns.end(), *c) != columns.end())
      throw FormatError(header.line, "the column '" + name + "' is named twice");
    columns.push_back(*c);
  }
  for (const Column required : {Column::FenLei, Column::XingMing})
    if (std::find(columns.begin(), columns.end(), required) == columns.end())
      throw FormatError(header.line,
                        "the header has no column '" +
                            std::string(kRecordColumns[static_cast<std::size_t>(required)]) + "'");
  return columns;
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

std::string FormatCsvRow(const ContactRecord& record) {
  std::string out;
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    if (c > 0) out += ',';
    out += FormatField(record.fields[c]);
  }
  return out + "\r\n";
}

std::vector<ParsedRecord> ParseCsv(std::string_view text) {
  text = WithoutByteOrderMark(text);
  RequireUtf8(text);
  const std::vector<CsvLine> lines = CsvReader(text).Lines();
  if (lines.empty()) throw FormatError(1, "the file has no header line");
  const std::vector<Column> columns = HeaderColumns(lines.front());
  std::vector<ParsedRecord> records;
  for (auto l = lines.begin() + 1; l != lines.end(); ++l) {
    if (l->fields.size() != columns.size())
      throw FormatError(l->line, std::to_string(l->fields.size()) +
                                     " fields where the header has " +
                                     std::to_string(columns.size()));
    ParsedRecord parsed{{}, l->line};
    for (std::size_t j = 0; j < columns.size(); ++j)
      if (columns[j] != Column::BianHao) parsed.record[columns[j]] = Unguarded(l->fields[j]);
    records.push_back(std::move(parsed));
  }
  return records;
}

}  // namespace vorenta::records
