#pragma once
// A few synthetic books, each exercising one part of the format; shared by
// the engine tests, the independent-reader checks and the fuzz seed corpus.

#include <string>
#include <vector>

#include "tests/core/jet/SynthBook.h"

namespace vorenta::jet::synth {

struct Sample {
  std::string name;      // file name stem
  std::string password;  // UTF-8 database password ("" = none)
  std::vector<std::uint8_t> bytes;
};

// Every sample: "types" (every column type, nulls, edge values), "longvalues"
// (inline, single-row and chained Memo/OLE), "overflow" (moved rows and deleted
// slots), "widedef" (a table definition over several pages), "password"
// (database password "Pa55wörd"), "encoded" (RC4-encoded pages), "empty",
// "chain-encoded" (a small encoded book with LVAL chains, for fuzz seeds).
std::vector<Sample> Samples();

// One table "data" with `rows` rows of contact-like values (a Long key, texts,
// a date, a Yes/No, a Memo), for the benchmark.
std::vector<std::uint8_t> BigBook(std::size_t rows);

}  // namespace vorenta::jet::synth
