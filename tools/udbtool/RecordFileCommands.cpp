// export / import: the records of table data as vCard 4.0 or CSV, for phones,
// mail programs and spreadsheets. Both go through the data-access objects
// the program uses: export lists the records as the program does, import
// adds them with the program's insert.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "records/ContactRecord.h"
#include "records/Csv.h"
#include "records/VCard.h"
#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "tools/udbtool/Commands.h"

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

// A u8 path keeps non-ASCII names working on Windows, where a narrow path
// would be read in the ANSI code page.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot create " + path);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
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
  storage::TADOConnection connection;
  Connect(connection, cl, s);
  std::string text = cl.Flag("bom") ? std::string(records::kUtf8ByteOrderMark) : "";
  if (format == RecordFormat::Csv) text += records::FormatCsvHeader();
  for (const records::ContactRecord& r : ListRecords(connection))
    text += format == RecordFormat::VCard ? records::FormatVCard(r) : records::FormatCsvRow(r);
  // Written only once the whole text stands, so a failure leaves no partial file.
  if (const auto path = cl.Option("out"))
    WriteFile(*path, text);
  else
    out << text;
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
}

}  // namespace vorenta::udbtool
