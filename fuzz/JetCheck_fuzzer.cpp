// libFuzzer target: the structural check on a damaged book (see FuzzBook.h
// for how the input damages it). A JetError from opening or checking is a
// correct answer, a list of faults too. The property: a book the check finds
// without faults reads whole, every table, every column (but those the engine
// does not read at all).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzBook.h"
#include "fuzz/FuzzInput.h"
#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"

namespace {

using namespace vorenta;

// Why the book does not read whole, or "" when it does. Every failure
// counts, a definition the engine cannot decode (a column type Jet 4 does not
// define, say) as much as damaged rows.
std::string ReadFault(const jet::Database& db) {
  for (const auto& name : db.TableNames()) {
    try {
      const jet::Table table = db.OpenTable(name);
      for (jet::Cursor c = table.Scan(); c.Next();) {
      }
    } catch (const jet::JetError& e) {
      return e.what();
    }
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::DamagedBook(data, size);
  try {
    const jet::Database db = jet::Database::OpenBytes("book.udb", bytes, "");
    if (jet::CheckStructure(db).empty()) {
      const std::string fault = ReadFault(db);
      if (!fault.empty()) std::fprintf(stderr, "unseen by the check: %s\n", fault.c_str());
      fuzz::Require(fault.empty(), "a book without faults reads whole");
    }
  } catch (const jet::JetError&) {
  }
  return 0;
}
