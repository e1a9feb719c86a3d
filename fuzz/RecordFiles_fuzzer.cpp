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

void CheckVCards(std::string_view text) {
  std::vector<records::ContactRecord> read;
  try {
    read = RecordsOf(records::ParseVCards(text));
  } catch (const records::FormatError&) {
    return;
  }
  std::string written;
  for (const records::ContactRecord& r : read) written += records::FormatVCard(r);
  fuzz::Require(RecordsOf(records::ParseVCards(written)) == read,
                "vCards written from what was read read back the same");
}

void CheckCsv(std::string_view text) {
  std::vector<records::ContactRecord> read;
  try {
    read = RecordsOf(records::ParseCsv(text));
  } catch (const records::FormatError&) {
    return;
  }
  std::string written = records::FormatCsvHeader();
  for (const records::ContactRecord& r : read) written += records::FormatCsvRow(r);
  fuzz::Require(RecordsOf(records::ParseCsv(written)) == read,
                "CSV written from what was read reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckVCards(text);
  CheckCsv(text);
  return 0;
}
