#pragma once
// Builds small (or large) Jet 4 files from a description, for tests, the fuzz
// seed corpus and the benchmark: header (masked, with an optional database
// password), global map, catalog (MSysObjects), one TDEF per table (spilling
// over several pages when long), data pages, long values inline / on one LVAL
// row / chained, usage maps inline or by reference, and on request moved
// (overflow) rows and deleted slots. No indexes.
//
// It is a test fixture writer, not the engine's write side: it knows only
// what it needs to make files that Jet's readers (and mdb-reader) accept.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "storage/jet/Value.h"

namespace vorenta::jet::synth {

struct Column {
  std::string name;
  ColumnType type = ColumnType::Text;
  std::uint16_t length = 0;  // Text: bytes (2 per character); Binary: bytes; else ignored
  bool compressed = true;    // Text/Memo: Unicode compression where it is shorter
  std::uint8_t precision = 18, scale = 0;  // Numeric
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
  std::set<std::size_t> movedRows;      // stored as overflow pointer + moved row on a later page
  std::set<std::size_t> deletedBefore;  // a deleted slot is placed before these rows
};

struct Options {
  std::u16string password;         // database password, empty for none
  double creationDate = 45000.25;  // Jet date double
  std::uint16_t codePage = 1252;
  std::uint16_t sortOrder = 0x0409;
  std::uint32_t databaseKey = 0;        // non-zero: encode every page with RC4
  std::size_t longValueInlineMax = 64;  // longer Memo/OLE values go to LVAL pages
};

// The bytes of a Jet 4 file holding `tables` (user tables, in this order).
std::vector<std::uint8_t> Build(const std::vector<Table>& tables, const Options& options = {});

// Writes `bytes` to `path`; throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vorenta::jet::synth
