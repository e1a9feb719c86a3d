// libFuzzer target: open a Jet file from bytes and dump every table (system
// tables included) in both row orders, formatting each value the way
// `udbtool dump` does. Any JetError is a correct answer; anything else (a
// crash, a sanitizer report, another exception, a hang) is a bug.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/jet/Database.h"
#include "storage/jet/Header.h"
#include "storage/jet/JetError.h"
#include "storage/jet/PageFile.h"
#include "text/Unicode.h"
#include "tools/udbtool/Canonical.h"

namespace {

using namespace vorenta;

// The stored password, so that mutated headers still get past the check.
std::string StoredPassword(const std::vector<std::uint8_t>& bytes) {
  try {
    const auto file = jet::PageFile::FromBytes("fuzz.mdb", bytes);
    return text::Utf16ToUtf8(jet::DecodeHeader(*file->Read(0), "fuzz.mdb").password);
  } catch (const jet::JetError&) {
    return "";
  }
}

void DumpAll(const jet::Database& db) {
  std::vector<udbtool::canon::TableDump> dumps;
  for (const auto& entry : db.Catalog()) {
    if ((entry.type & 0x7F) != 1) continue;
    try {
      const auto table = db.FindTable(entry.name);
      if (!table) continue;
      for (const auto order : {jet::RowOrder::Jet, jet::RowOrder::Pages}) {
        udbtool::canon::TableDump d;
        d.name = table->Name();
        for (const auto& c : table->Columns())
          d.columns.emplace_back(c.name, udbtool::canon::TypeName(c.type));
        for (jet::Cursor cursor = table->Scan(order); cursor.Next();) {
          std::string row = "[";
          const auto& values = cursor.Values();
          for (std::size_t i = 0; i < values.size(); ++i)
            udbtool::canon::AppendValue(row, table->Columns()[i].type, values[i]);
          d.rows.push_back(row + "]");
        }
        dumps.push_back(std::move(d));
      }
    } catch (const jet::JetError&) {
      // One damaged table; go on with the others, as a reader of a damaged
      // book might.
    }
  }
  udbtool::canon::Serialise(std::move(dumps));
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
