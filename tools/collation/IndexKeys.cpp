// Lists every entry of every index over a text column of a Jet 4 book: the
// table, the index, the row's key values and the key bytes the file holds, one
// entry a line, tab-separated, for deriving and checking text keys:
//   TABLE  INDEX  SORTORDER  VALUES  KEY
// VALUES: one per key column, '|'-separated: a text as its UTF-16 code units
// in hex ("0041 00e9"), "null", or "#" and the field's bytes in hex.
// With --verify, it lists nothing but encodes each entry's key again from its
// row, as the engine writes it, and names every entry whose bytes differ
// (exit status 1); indexes the engine refuses to write are counted apart.
//
//   jet_index_keys [--verify] BOOK [PASSWORD]
#include <cstdio>
#include <exception>
#include <string>

#include "storage/jet/Database.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/TextCodec.h"

using namespace vorenta::jet;

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

std::string FieldText(const Column& column, const StoredField& field) {
  if (!field) return "null";
  if (column.type != ColumnType::Text) return "#" + Hex(std::string(field->begin(), field->end()));
  std::string out;
  char b[8];
  for (char16_t c : DecodeJetText16(*field)) {
    std::snprintf(b, sizeof b, out.empty() ? "%04x" : " %04x", static_cast<unsigned>(c));
    out += b;
  }
  return out;
}

const Column* ColumnNumbered(const TableDef& def, std::uint16_t number, std::size_t* at) {
  for (std::size_t i = 0; i < def.columns.size(); ++i)
    if (def.columns[i].number == number) {
      *at = i;
      return &def.columns[i];
    }
  return nullptr;
}

struct Tally {
  std::size_t entries = 0, differ = 0, refused = 0;
};

void ListTable(const Database& db, Table& table, Tally* verify) {
  const TableDef& def = table.Definition();
  for (const RealIndex& index : def.realIndexes) {
    const Column* text = nullptr;
    for (const auto& ic : index.columns) {
      std::size_t at;
      const Column* c = ColumnNumbered(def, ic.columnNumber, &at);
      if (c && c->type == ColumnType::Text) text = c;
    }
    if (!text) continue;
    IndexTree tree(db.Pages(), db.Maps(), index.rootPage, index.usageMap, def.firstPage);
    for (const IndexEntry& e : tree.AllEntries()) {
      const auto fields = table.ReadStored(RowId{e.page, e.slot});
      std::string ours;
      if (verify) {
        try {
          ours = table.KeyOf(index, fields);
        } catch (const JetError& refused) {
          if (refused.Kind() != ErrorKind::Unsupported) throw;
          ++verify->refused;
          continue;
        }
        ++verify->entries;
        if (ours == e.key) continue;
        ++verify->differ;
      }
      std::string values;
      for (const auto& ic : index.columns) {
        std::size_t at = 0;
        const Column* c = ColumnNumbered(def, ic.columnNumber, &at);
        if (!values.empty()) values += '|';
        values += c ? FieldText(*c, fields[at]) : "?";
      }
      if (verify)
        std::fprintf(stderr,
                     "%s, index %u, row %u/%u (%s): the book holds %s, the engine writes %s\n",
                     table.Name().c_str(), index.number, e.page, e.slot, values.c_str(),
                     Hex(e.key).c_str(), Hex(ours).c_str());
      else
        std::printf("%s\t%u\t%04x\t%s\t%s\n", table.Name().c_str(), index.number, text->sortOrder,
                    values.c_str(), Hex(e.key).c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool verify = argc > 1 && std::string(argv[1]) == "--verify";
  const int at = verify ? 2 : 1;
  if (argc - at < 1 || argc - at > 2) {
    std::fprintf(stderr, "usage: jet_index_keys [--verify] BOOK [PASSWORD]\n");
    return 2;
  }
  try {
    const Database db = Database::Open(argv[at], argc - at == 2 ? argv[at + 1] : "");
    Tally tally;
    for (const CatalogEntry& entry : db.Catalog()) {
      if (entry.type != kTableObject) continue;  // local tables, system ones too
      Table table = db.OpenTable(entry.name);
      ListTable(db, table, verify ? &tally : nullptr);
    }
    if (verify) {
      std::printf("%s: %zu entries encoded again, %zu differ; %zu in indexes the engine refuses\n",
                  argv[at], tally.entries, tally.differ, tally.refused);
      return tally.differ == 0 ? 0 : 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
