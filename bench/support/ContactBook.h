#pragma once
// A book of many made-up contacts for the benchmarks: the program's tables,
// `data` filled through the engine, 50,000 rows a change. Row i is named with
// one of 50 family names, "某" and i ("王某0", ...), in one of the six
// default categories by turn (i % 6), with every other column filled and
// notes of two lines.
#include <string>

namespace vorenta::bench {

void MakeContactBook(const std::string& path, int rows, const std::string& databasePassword);

}  // namespace vorenta::bench
