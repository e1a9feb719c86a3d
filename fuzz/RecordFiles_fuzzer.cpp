// libFuzzer target: the vCard and CSV readers on any text. A FormatError is a
// correct answer. What either reader takes is written out again in its
// format and read back to the same records, field for field: an export
// of imported records loses nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "records/Csv.h"
#include "records/Interchange.h"
#include "records/VCard.h"

namespace {

using namespace vorenta;

std::vector<records::ContactRecord> RecordsOf(const std::vector<records::ParsedRecord>& parsed) {
  std::vector<records::ContactRecord> out;
  for (const records::ParsedRecord& p : parsed) {
    fuzz::Require(p.record[records::Column::BianHao].empty(), "no key is taken from a file");
    out.push_back(p.record);
  }
  return out;
}

// Reads `text` with `parse`; what it takes, `write` puts in one text again,
// which `parse` must read back to the same records.
template <typename Parse, typename Write>
void CheckRoundTrip(std::string_view text, Parse parse, Write write, const char* property) {
  std::vector<records::ContactRecord> read;
  try {
    read = RecordsOf(parse(text));
  } catch (const records::FormatError&) {
    return;
  }
  fuzz::Require(RecordsOf(parse(write(read))) == read, property);
}

std::string VCardsOf(const std::vector<records::ContactRecord>& read) {
  std::string written;
  for (const records::ContactRecord& r : read) written += records::FormatVCard(r);
  return written;
}

std::string CsvOf(const std::vector<records::ContactRecord>& read) {
  std::string written = records::FormatCsvHeader();
  for (const records::ContactRecord& r : read) written += records::FormatCsvRow(r);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(text, records::ParseVCards, VCardsOf,
                 "vCards written from what was read read back the same");
  CheckRoundTrip(text, records::ParseCsv, CsvOf,
                 "CSV written from what was read reads back the same");
  return 0;
}
