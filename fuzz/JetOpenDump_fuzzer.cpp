// libFuzzer target: open a Jet file from bytes and dump every table (system
// tables included) in both row orders with `udbtool dump`'s own code. Any
// JetError is a correct answer; anything else (a crash, a sanitizer report,
// another exception, a hang) is a bug.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "storage/jet/Database.h"
#include "storage/jet/Header.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "text/Unicode.h"
#include "tools/udbtool/Canonical.h"

namespace {

using namespace vorenta;

// The stored password, so that mutated headers still get past the check.
std::string StoredPassword(const std::vector<std::uint8_t>& bytes) {
  try {
    const auto file = jet::Pager::FromBytes("fuzz.mdb", bytes);
    return text::Utf16ToUtf8(jet::DecodeHeader(*file->Read(0), "fuzz.mdb").password);
  } catch (const jet::JetError&) {
    return "";
  }
}

void DumpAll(const jet::Database& db) {
  std::ostringstream out;
  udbtool::canon::DocumentWriter writer(out);
  for (const auto& entry : db.Catalog()) {
    if ((entry.type & 0x7F) != 1) continue;
    try {
      const auto table = db.FindTable(entry.name);
      if (!table) continue;
      for (const auto order : {jet::RowOrder::Jet, jet::RowOrder::Pages})
        udbtool::canon::DumpTable(*table, order, writer);
    } catch (const jet::JetError&) {
      // One damaged table; go on with the others, as a reader of a damaged
      // book might.
    }
  }
  writer.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  try {
    const std::string password = StoredPassword(bytes);
    const jet::Database db = jet::Database::OpenBytes("fuzz.mdb", std::move(bytes), password);
    DumpAll(db);
  } catch (const jet::JetError&) {
  }
  return 0;
}
