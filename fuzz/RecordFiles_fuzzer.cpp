// libFuzzer target: the vCard and CSV readers on any text. A FormatError of
// the whole text, and a card or row refused with its problem, are correct
// answers. What either reader takes is written out again in its format and
// read back to the same records, field for field, with nothing refused: an
// export of imported records loses nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "records/Csv.h"
#include "records/Interchange.h"
#include "records/VCard.h"
#include "text/ByteSource.h"

namespace {

using namespace vorenta;

struct Read {
  std::vector<records::ContactRecord> records;
  std::size_t refused = 0;
};

// The records a reader takes from `text`, and how many it refused.
template <typename Reader, typename... Args>
Read ReadAll(std::string_view text, Args... args) {
  text::TextByteSource source(text);
  Reader reader(source, args...);
  Read read;
  while (const auto parsed = reader.Next()) {
    if (!parsed->problem.empty()) {
      ++read.refused;
      continue;
    }
    fuzz::Require(parsed->record[records::Column::BianHao].empty(), "no key is taken from a file");
    read.records.push_back(parsed->record);
  }
  return read;
}

Read VCardsIn(std::string_view text) { return ReadAll<records::VCardReader>(text); }
Read CsvIn(std::string_view text) {
  return ReadAll<records::CsvReader>(text, records::CsvEncoding::kUtf8);
}

// Reads `text` with `parse`; what it takes, `write` puts in one text again,
// which `parse` must read back to the same records, refusing none.
template <typename Parse, typename Write>
void CheckRoundTrip(std::string_view text, Parse parse, Write write, const char* property) {
  Read first;
  try {
    first = parse(text);
  } catch (const records::FormatError&) {
    return;
  }
  const Read again = parse(write(first.records));
  fuzz::Require(again.refused == 0 && again.records == first.records, property);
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
  CheckRoundTrip(text, VCardsIn, VCardsOf, "vCards written from what was read read back the same");
  CheckRoundTrip(text, CsvIn, CsvOf, "CSV written from what was read reads back the same");
  return 0;
}
