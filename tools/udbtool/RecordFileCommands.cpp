// export / import: the records of table data as vCard 4.0 or CSV, for phones,
// mail programs and spreadsheets, a row at a time, so that memory stays flat
// however many records there are: export reads the records in 编号 order
// straight from the engine (RecordExport.h), import adds them through the
// connection with the program's insert.

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "crypto/Sha1.h"
#include "records/ContactRecord.h"
#include "records/Csv.h"
#include "records/RecordStatements.h"
#include "records/VCard.h"
#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/jet/Pager.h"
#include "storage/jet/Table.h"
#include "storage/sql/Executor.h"
#include "storage/sql/Parser.h"
#include "text/RegularFile.h"
#include "text/Utf8Path.h"
#include "tools/udbtool/Canonical.h"
#include "tools/udbtool/Commands.h"
#include "tools/udbtool/Output.h"
#include "tools/udbtool/RecordExport.h"

namespace vorenta::udbtool {
namespace {

using records::Column;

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

std::unique_ptr<text::ByteSource> OpenInput(const std::string& path) {
  text::RegularFileOpen file = text::OpenRegularFile(PathOf(path));
  switch (file.outcome) {
    case text::RegularFileOutcome::kRead:
      return std::move(file.file);
    case text::RegularFileOutcome::kNotRegular:
      throw std::runtime_error("cannot read " + path + ": it is " + file.kind + ", not a file");
    case text::RegularFileOutcome::kCannotOpen:
      throw std::runtime_error("cannot open " + path);
    case text::RegularFileOutcome::kReadFailed:
      break;
  }
  throw std::runtime_error("cannot read " + path);
}

// Whether `a` and `b` name one existing file (by whatever path).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(PathOf(a), PathOf(b), error);
}

// ---- Export -----------------------------------------------------------------

// The namespace of the cards' UIDs (a version 4 UUID of our own).
constexpr std::array<std::uint8_t, 16> kCardNamespace = {
    0x3f, 0x6c, 0x2a, 0x91, 0x5e, 0x07, 0x4b, 0x8d, 0xa1, 0x52, 0xc4, 0x19, 0x7e, 0xd0, 0x36, 0xb8};

// What tells one book from another and stays with a book: the time its table
// data was made, as the catalog keeps it (to the millisecond for books made
// here; a compaction keeps it), as the 16 hex digits of the date's bits.
std::string BookIdentity(sql::Book& book) {
  struct DateSink : sql::RowSink {
    std::optional<double> created;
    std::vector<std::size_t> positions;
    void Begin(const sql::RowShape& shape) override { positions = shape.positions; }
    void Row(jet::RowId, std::span<const jet::Value> row) override {
      const auto* type = row[positions[1]].GetIf<std::int32_t>();
      const auto* date = row[positions[0]].GetIf<jet::DateTime>();
      if (!created && date && (!type || (*type & 0x7F) == 1)) created = date->days;
    }
  } sink;
  const std::vector<jet::Value> name = {jet::Value(std::string("data"))};
  sql::SelectRows(book,
                  sql::ParseStatement("Select DateCreate, Type from MSysObjects where Name like ?"),
                  name, sink);
  std::uint64_t bits = 0;
  if (sink.created) std::memcpy(&bits, &*sink.created, sizeof bits);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(bits >> shift) & 0xF];
  return out;
}

// The last change of the book file, UTC, as REV writes it; the same for
// every export of a book that has not changed.
std::string BookRevision(const std::string& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(PathOf(path), error);
  if (error) return {};
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// A card's UID: the name-based UUID of "STAMP/编号" in the cards' namespace,
// written into a text of its own that each card's UID takes in turn.
class CardUids {
 public:
  explicit CardUids(std::string bookIdentity) : prefix_(std::move(bookIdentity) + "/") {}
  std::string_view Of(std::string_view key) {
    crypto::WriteNameBasedUuid(kCardNamespace, {prefix_, key}, uid_.data() + kScheme.size());
    return uid_;
  }

 private:
  static constexpr std::string_view kScheme = "urn:uuid:";
  std::string prefix_;
  std::string uid_ = std::string(kScheme) + std::string(crypto::kUuidTextSize, '0');
};

// --threads N: 1 to 64; without it, as many as the dump takes.
unsigned ThreadsOption(const CommandLine& cl) {
  return cl.NumberOption("threads", 1, 64).value_or(canon::DumpThreads());
}

void WriteRecords(const CommandLine& cl, const settings::Settings& s, RecordFormat format,
                  std::ostream& stream) {
  const unsigned threads = ThreadsOption(cl);
  storage::TADOConnection connection;
  Connect(connection, cl, s);
  sql::Book& book = connection.Book();
  const jet::ReadScope reading(book.Reader().Pages());  // one state of the book throughout
  TextBuffer out(&stream);
  try {
    if (cl.Flag("bom")) out.Put(records::kUtf8ByteOrderMark);
    jet::Table table = book.Reader().OpenTable("data");
    if (format == RecordFormat::Csv) {
      out.Put(records::FormatCsvHeader());
      WriteRecordsByKey(
          table,
          [](const records::RecordView& r, TextBuffer& text) {
            text.Advance(records::WriteCsvRow(r, text.Room(records::CsvRowBound(r))));
          },
          out, threads);
    } else {
      WriteRecordsByKey(
          table,
          [uids = CardUids(BookIdentity(book)), revision = BookRevision(cl.positional[0])](
              const records::RecordView& r, TextBuffer& text) mutable {
            const records::CardStamp stamp{uids.Of(r[static_cast<std::size_t>(Column::BianHao)]),
                                           revision};
            text.Advance(records::WriteVCard(r, stamp, text.Room(records::VCardBound(r, stamp))));
          },
          out, threads);
    }
  } catch (...) {
    // The records before the failure go out (a failure of the output itself
    // is not the one to report).
    try {
      out.WriteOut();
    } catch (const std::exception&) {
    }
    throw;
  }
  out.WriteOut();
}

void Export(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(1, 1);
  const RecordFormat format = FormatOption(cl);
  if (cl.Flag("bom") && format != RecordFormat::Csv)
    throw UsageError("--bom is for --format csv (a vCard has no byte-order mark)");
  const std::optional<std::string> outPath = cl.Option("out");
  if (outPath && SameFile(*outPath, cl.positional[0]))
    throw UsageError("--out names the book itself, which the export would overwrite");
  if (!outPath) return WriteRecords(cl, s, format, out);
  // Written beside the file first, so that a failure leaves the file that
  // was there.
  WriteResultFile(
      *outPath, [&](std::ostream& file) { WriteRecords(cl, s, format, file); }, out);
}

// ---- Import -----------------------------------------------------------------

std::runtime_error ImportFailure(const std::string& problem) {
  return std::runtime_error(problem + "\nnothing was imported");
}

std::string AtLine(const std::string& path, std::size_t line) {
  return path + ": line " + std::to_string(line) + ": ";
}

// What a record lacks to be stored, in the words of its format.
std::string MissingFieldProblem(RecordFormat format, Column missing) {
  const bool name = missing == Column::XingMing;
  if (format == RecordFormat::VCard)
    return name ? "a card without a name (FN, N, ORG, EMAIL or TEL)"
                : "a card without a category (CATEGORIES; or give --category)";
  return std::string("a record without ") + (name ? "姓名" : "分类 (or give --category)");
}

// The longest text each column of the book's table data takes.
records::FieldLimits LimitsOf(sql::Book& book) {
  const jet::ReadScope reading(book.Reader().Pages());
  const jet::Table table = book.Reader().OpenTable("data");
  records::FieldLimits limits{};
  for (std::size_t c = 0; c < records::kColumnCount; ++c)
    if (const jet::Column* column = table.FindColumn(records::kRecordColumns[c]);
        column && column->type == jet::ColumnType::Text)
      limits[c] = column->length / 2;
  return limits;
}

// Whether the file at `path` is UTF-8: it starts with a byte-order mark, or
// every line is well-formed UTF-8. Read a piece at a time.
bool IsUtf8File(const std::string& path) {
  const std::unique_ptr<text::ByteSource> source = OpenInput(path);
  records::LineReader lines(*source);
  records::PhysicalLine line;
  try {
    while (lines.Next(line)) {
      if (lines.HadByteOrderMark()) return true;
      if (!records::IsUtf8(line.text)) return false;
    }
  } catch (const records::FormatError&) {
    return true;  // UTF-16: the reading refuses it
  }
  return true;
}

records::CsvEncoding CsvEncodingOf(const CommandLine& cl, const std::string& path,
                                   std::ostream& notices) {
  if (const auto encoding = cl.Option("encoding")) {
    if (*encoding == "utf-8") return records::CsvEncoding::kUtf8;
    if (*encoding == "gb18030") return records::CsvEncoding::kGb18030;
    throw UsageError("--encoding must be utf-8 or gb18030, not " + *encoding);
  }
  if (IsUtf8File(path)) return records::CsvEncoding::kUtf8;
  notices << path << ": not UTF-8; read as GB18030, as a spreadsheet on a Chinese system saves it"
          << " (--encoding utf-8 refuses such a file instead)\n";
  return records::CsvEncoding::kGb18030;
}

// The records of one file, card by card or row by row.
class RecordFileReader {
 public:
  RecordFileReader(RecordFormat format, const CommandLine& cl, const std::string& path,
                   std::ostream& notices)
      : path_(path) {
    if (format == RecordFormat::VCard) {
      if (cl.Option("encoding")) throw UsageError("--encoding is for --format csv");
      source_ = OpenInput(path);
      vcards_.emplace(*source_);
    } else {
      const records::CsvEncoding encoding = CsvEncodingOf(cl, path, notices);
      source_ = OpenInput(path);
      csv_.emplace(*source_, encoding);
    }
  }
  // Throws the failure of the whole file (a CSV header that names no
  // layout, a line not in the file's encoding), naming the file.
  std::optional<records::ParsedRecord> Next() {
    try {
      return vcards_ ? vcards_->Next() : csv_->Next();
    } catch (const records::FormatError& e) {
      throw ImportFailure(path_ + ": " + e.what());
    }
  }

 private:
  std::string path_;
  std::unique_ptr<text::ByteSource> source_;
  std::optional<records::VCardReader> vcards_;
  std::optional<records::CsvReader> csv_;
};

// Why `parsed` cannot be added, with its line; nothing when it can.
std::optional<std::string> Problem(RecordFormat format, const std::string& path,
                                   const records::ParsedRecord& parsed,
                                   const records::FieldLimits& limits) {
  if (!parsed.problem.empty()) return AtLine(path, parsed.line) + parsed.problem;
  if (const auto missing = records::FirstMissingField(parsed.record))
    return AtLine(path, parsed.line) + MissingFieldProblem(format, *missing);
  if (const auto tooLong = records::TooLongProblem(parsed, limits)) return path + ": " + *tooLong;
  return std::nullopt;
}

void Import(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(2, 2);
  const RecordFormat format = FormatOption(cl);
  const std::string& path = cl.positional[1];
  const bool skipInvalid = cl.Flag("skip-invalid");
  const std::optional<std::string> category = cl.Option("category");
  std::ostream& problems = std::cerr;

  storage::TADOConnection connection;
  Connect(connection, cl, s);
  const records::FieldLimits limits = LimitsOf(connection.Book());
  RecordFileReader reader(format, cl, path, problems);
  storage::TADOQuery query(connection);
  query.SetSQL(records::kInsertRecord);
  // One change: a refused record leaves the book as it was (the connection
  // closes with the transaction open, which drops it). After the first
  // refusal without --skip-invalid nothing more is added, but the file is
  // read on, so that every refused record is named at once.
  connection.BeginTrans();
  std::size_t added = 0, refused = 0;
  while (std::optional<records::ParsedRecord> parsed = reader.Next()) {
    // Cards from a phone rarely carry a category.
    if (category && parsed->record[Column::FenLei].empty())
      parsed->record[Column::FenLei] = *category;
    if (const auto problem = Problem(format, path, *parsed, limits)) {
      problems << *problem << '\n';
      ++refused;
      continue;
    }
    if (refused > 0 && !skipInvalid) continue;
    const std::vector<std::string> values = records::InsertValues(parsed->record);
    for (std::size_t i = 0; i < values.size(); ++i) query.Parameters()[i].SetText(values[i]);
    try {
      query.ExecSQL();
    } catch (const std::exception& e) {
      throw ImportFailure(AtLine(path, parsed->line) + e.what());
    }
    ++added;
  }
  if (refused > 0 && (!skipInvalid || added == 0))
    throw ImportFailure(std::to_string(refused) + (refused == 1 ? " record" : " records") +
                        " refused");
  connection.CommitTrans();
  out << added << (added == 1 ? " record" : " records") << " added";
  if (refused > 0) out << ", " << refused << " refused";
  out << '\n';
}

}  // namespace

void AddRecordFileCommands(std::vector<Command>& commands) {
  commands.push_back({"export",
                      "export FILE --format vcard|csv [--db-password P] [--out F] [--bom]"
                      " [--threads N]   every record of data in 编号 order as vCard 4.0 or CSV"
                      " (--bom: a UTF-8 byte-order mark for spreadsheets; N: threads that"
                      " format a large table, 1 to 64)",
                      {"format", "db-password", "out", "threads"},
                      Export,
                      {"bom"}});
  commands.push_back(
      {"import",
       "import FILE --format vcard|csv IN [--db-password P] [--category C] [--encoding E]"
       " [--skip-invalid]   adds a record per card or line of IN with the program's insert;"
       " all of them or, on any fault, none (--category: the category of those that have"
       " none; --encoding utf-8|gb18030: of a CSV, else told by its bytes; --skip-invalid:"
       " adds the good ones and lists the others)",
       {"format", "db-password", "category", "encoding"},
       Import,
       {"skip-invalid"}});
}

}  // namespace vorenta::udbtool
