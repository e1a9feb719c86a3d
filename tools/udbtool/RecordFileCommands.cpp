// export / import: the records of table data as vCard 4.0 or CSV, for phones,
// mail programs and spreadsheets. Both go through the data-access objects
// the program uses: export lists the records as the program does, import
// adds them with the program's insert.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "records/ContactRecord.h"
#include "records/Csv.h"
#include "records/RecordStatements.h"
#include "records/VCard.h"
#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "text/RegularFile.h"
#include "text/Utf8Path.h"
#include "tools/udbtool/Commands.h"
#include "tools/udbtool/Output.h"

namespace vorenta::udbtool {
namespace {

enum class RecordFormat { VCard, Csv };

RecordFormat FormatOption(const CommandLine& cl) {
  const auto format = cl.Option("format");
  if (!format) throw UsageError("--format vcard|csv is required");
  if (*format == "vcard") return RecordFormat::VCard;
  if (*format == "csv") return RecordFormat::Csv;
  throw UsageError("--format must be vcard or csv, not " + *format);
}

void Connect(storage::TADOConnection& connection, const CommandLine& cl,
             const settings::Settings& s) {
  connection.SetConnectionString(storage::CompactConnectionString(
      cl.positional[0], cl.Option("db-password").value_or(s.DatabasePassword)));
}

using text::PathOf;

std::string ReadFile(const std::string& path) {
  text::RegularFileRead file = text::ReadRegularFile(PathOf(path));
  using Outcome = text::RegularFileRead::Outcome;
  switch (file.outcome) {
    case Outcome::kRead:
      return std::move(file.bytes);
    case Outcome::kCannotOpen:
      throw std::runtime_error("cannot open " + path);
    case Outcome::kNotRegular:
      throw std::runtime_error("cannot read " + path + ": it is " + file.kind + ", not a file");
    case Outcome::kReadFailed:
      break;
  }
  throw std::runtime_error("cannot read " + path);
}

// Whether `a` and `b` name one existing file (by whatever path).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(PathOf(a), PathOf(b), error);
}

// Every record of the listing, its fields as their text forms.
std::vector<records::ContactRecord> ListRecords(storage::TADOConnection& connection) {
  storage::TADOQuery query(connection);
  query.SetSQL(records::kListingQuery);
  query.Open();
  std::vector<records::ContactRecord> list(static_cast<std::size_t>(query.RecordCount()));
  for (int row = 0; row < query.RecordCount(); ++row)
    for (std::size_t c = 0; c < records::kColumnCount; ++c)
      list[static_cast<std::size_t>(row)].fields[c] =
          query.FieldOfRow(row, static_cast<int>(c)).AsString();
  return list;
}

void Export(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(1, 1);
  const RecordFormat format = FormatOption(cl);
  if (cl.Flag("bom") && format != RecordFormat::Csv)
    throw UsageError("--bom is for --format csv (a vCard has no byte-order mark)");
  const std::optional<std::string> outPath = cl.Option("out");
  if (outPath && SameFile(*outPath, cl.positional[0]))
    throw UsageError("--out names the book itself, which the export would overwrite");
  storage::TADOConnection connection;
  Connect(connection, cl, s);
  std::string text = cl.Flag("bom") ? std::string(records::kUtf8ByteOrderMark) : "";
  if (format == RecordFormat::Csv) text += records::FormatCsvHeader();
  for (const records::ContactRecord& r : ListRecords(connection))
    text += format == RecordFormat::VCard ? records::FormatVCard(r) : records::FormatCsvRow(r);
  // Written only once the whole text stands, and beside the file first, so
  // that a failure leaves the file that was there.
  if (outPath)
    WriteResultFile(*outPath, text, out);
  else
    out << text;
}

// An import that stops: `problems` (one or more lines) and that the book is
// as it was.
std::runtime_error ImportFailure(const std::string& problems) {
  return std::runtime_error(problems + "\nnothing was imported");
}

std::string AtLine(const std::string& path, std::size_t line) {
  return path + ": line " + std::to_string(line) + ": ";
}

std::vector<records::ParsedRecord> ReadRecords(RecordFormat format, const std::string& path) {
  const std::string text = ReadFile(path);
  try {
    return format == RecordFormat::VCard ? records::ParseVCards(text) : records::ParseCsv(text);
  } catch (const records::FormatError& e) {
    throw ImportFailure(path + ": " + e.what());
  }
}

// What a record lacks to be stored, in the words of its format.
std::string MissingFieldProblem(RecordFormat format, records::Column missing) {
  const bool name = missing == records::Column::XingMing;
  if (format == RecordFormat::VCard)
    return name ? "a card without a name (FN)" : "a card without a category (CATEGORIES)";
  return std::string("a record without ") + (name ? "姓名" : "分类");
}

// Every record that the insert's rules refuse, each with its line.
void RequireStorable(RecordFormat format, const std::string& path,
                     const std::vector<records::ParsedRecord>& parsed) {
  std::string problems;
  for (const records::ParsedRecord& p : parsed) {
    if (const auto missing = records::FirstMissingField(p.record)) {
      if (!problems.empty()) problems += '\n';
      problems += AtLine(path, p.line) + MissingFieldProblem(format, *missing);
    }
  }
  if (!problems.empty()) throw ImportFailure(problems);
}

void Import(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(2, 2);
  const RecordFormat format = FormatOption(cl);
  const std::string& path = cl.positional[1];
  std::vector<records::ParsedRecord> parsed = ReadRecords(format, path);
  // Cards from a phone rarely carry a category.
  if (const auto category = cl.Option("category"))
    for (records::ParsedRecord& p : parsed)
      if (p.record[records::Column::FenLei].empty()) p.record[records::Column::FenLei] = *category;
  RequireStorable(format, path, parsed);

  storage::TADOConnection connection;
  Connect(connection, cl, s);
  storage::TADOQuery query(connection);
  query.SetSQL(records::kInsertRecord);
  // One change: a refused record leaves the book as it was (the connection
  // closes with the transaction open, which drops it).
  connection.BeginTrans();
  for (const records::ParsedRecord& p : parsed) {
    const std::vector<std::string> values = records::InsertValues(p.record);
    for (std::size_t i = 0; i < values.size(); ++i) query.Parameters()[i].SetText(values[i]);
    try {
      query.ExecSQL();
    } catch (const std::exception& e) {
      throw ImportFailure(AtLine(path, p.line) + e.what());
    }
  }
  connection.CommitTrans();
  out << parsed.size() << (parsed.size() == 1 ? " record" : " records") << " added\n";
}

}  // namespace

void AddRecordFileCommands(std::vector<Command>& commands) {
  commands.push_back({"export",
                      "export FILE --format vcard|csv [--db-password P] [--out F] [--bom]   every"
                      " record of data as vCard 4.0 or CSV (--bom: a UTF-8 byte-order mark for"
                      " spreadsheets)",
                      {"format", "db-password", "out"},
                      Export,
                      {"bom"}});
  commands.push_back({"import",
                      "import FILE --format vcard|csv IN [--db-password P] [--category C]   adds a"
                      " record per card or line of IN with the program's insert; all of them or, on"
                      " any fault, none (--category: the category of those that have none)",
                      {"format", "db-password", "category"},
                      Import});
}

}  // namespace vorenta::udbtool
