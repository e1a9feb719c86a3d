// libFuzzer target: a statement and its bound values run on a sound book of
// our own. The input is the statement, then up to 11 values, each ended by a
// NUL byte: a value starting 'n' is null, one starting 'i' the whole number
// that follows (0 when none does), any other the text after its first
// character. SqlError and JetError are correct answers. The properties: a
// statement that fails leaves the file byte for byte as it was; one that
// succeeds leaves a book that opens and that the structural check finds
// sound.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzBook.h"
#include "fuzz/FuzzInput.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"
#include "storage/sql/Book.h"
#include "storage/sql/Executor.h"
#include "storage/sql/Parser.h"
#include "storage/sql/SqlError.h"
#include "storage/sql/Tokenizer.h"

namespace {

using namespace vorenta;

constexpr std::size_t kMaxValues = 11;

jet::Value BoundValue(const std::string& part) {
  if (!part.empty() && part[0] == 'n') return jet::Value();
  if (!part.empty() && part[0] == 'i') {
    std::int32_t n = 0;
    std::from_chars(part.data() + 1, part.data() + part.size(), n);
    return jet::Value(n);
  }
  return jet::Value(part.empty() ? part : part.substr(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitAtNul(data, size, kMaxValues + 1);
  const std::string& text = parts[0];
  const std::size_t markers = sql::CountParameterMarkers(text);
  if (markers > kMaxValues) return 0;
  std::vector<jet::Value> values;
  for (std::size_t i = 0; i < markers; ++i) values.push_back(BoundValue(parts[i + 1]));

  const std::string path = fuzz::WorkFolder() + "/book.udb";
  fuzz::RemoveBook(path);
  fuzz::WriteWhole(path, fuzz::SoundBook());
  try {
    const sql::ParsedStatement statement = sql::ParseStatement(text);
    sql::Book book(path, "");
    sql::Execute(book, statement, values);
  } catch (const sql::SqlError&) {
    fuzz::Require(fuzz::ReadWhole(path) == fuzz::SoundBook(),
                  "a refused statement changes nothing");
    return 0;
  } catch (const jet::JetError&) {
    fuzz::Require(fuzz::ReadWhole(path) == fuzz::SoundBook(),
                  "a refused statement changes nothing");
    return 0;
  }
  const jet::Database db = jet::Database::Open(path, "");
  fuzz::Require(jet::CheckStructure(db).empty(), "a statement leaves the book sound");
  return 0;
}
