// SELECT * and a LIKE search with many and with few hits, ours against
// mdb-sql (mdbtools) on the same books and the same queries, beside the
// floor of reading the file's bytes; prints the times, the peak memory and
// the ratios in one run.
//
//   sql_bench [--udbtool PATH] [--rows N[,N...]] [--runs R]
//
// The books (one contact table "data" of N rows each, the synthetic BigBook
// of tests/core/jet, default 100 000 and 1 000 000 rows) are made once in the
// build folder and used again; each must pass `udbtool check` before it is
// timed. Ours is timed twice: inside the process (what
// the program's grid waits for: open the query and read every field as text)
// and as a whole `udbtool sql` process, which is the fair match for the
// mdb-sql process, and whose peak memory is the one compared across books.
// mdb-sql takes no parameters and wants non-ASCII names in brackets, so it
// gets the same statement with the pattern written in and the names quoted.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"
#include "bench/support/Measure.h"
#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"

namespace {

using vorenta::bench::ChildRun;
using vorenta::bench::Median;
using vorenta::bench::MiB;
using vorenta::bench::Seconds;

struct Query {
  const char* label;
  std::string statement;            // ours, with '?' markers
  std::vector<std::string> values;  // bound to the markers
  std::string mdbStatement;         // the same for mdb-sql
};

std::vector<Query> Queries() {
  const std::string all = "SELECT * FROM data";
  const auto like = [&](const char* label, const std::string& pattern) {
    return Query{
        label, all + " WHERE 姓名 LIKE ?", {pattern}, all + " WHERE [姓名] LIKE '" + pattern + "'"};
  };
  return {{"SELECT *", all, {}, all},
          like("LIKE '%9%' (many hits)", "%9%"),
          like("LIKE '%12345%' (few hits)", "%12345%")};
}

// Rows of our document: one line each, eight spaces and '['.
size_t CountOurRows(const std::string& path) {
  size_t rows = 0;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("        [", 0) == 0) ++rows;
  return rows;
}

// mdb-sql prints one line per row, unless a memo holds line breaks: a row
// starts with its ID and a tab.
size_t CountMdbRows(const std::string& path) {
  size_t rows = 0;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos && tab > 0 && line.find_first_not_of("0123456789") == tab) ++rows;
  }
  return rows;
}

// A benchmark of a damaged book times the engine's way through damage, not
// its work: a book must pass `udbtool check` before it is timed.
bool Sound(const std::string& udbtool, const std::string& book) {
  return vorenta::bench::RunChild({udbtool, "check", book, "--db-password", ""}, "/dev/null")
             .status == 0;
}

// The book of `rows` rows in `work`, made by the synthetic-book tool if absent
// or if the one there (from an older build) fails the check.
std::string Book(const std::string& udbtool, const std::string& work, int rows) {
  const std::string path = work + "/book-" + std::to_string(rows) + ".mdb";
  if (std::filesystem::exists(path) && Sound(udbtool, path)) return path;
  std::filesystem::create_directories(work);
  const std::string partial = path + ".partial";
  const ChildRun made = vorenta::bench::RunChild(
      {VORENTA_SYNTH_TOOL, "big", std::to_string(rows), partial}, "/dev/null");
  if (made.status != 0) {
    std::cerr << "sql_bench: could not make " << path << '\n';
    std::exit(1);
  }
  if (!Sound(udbtool, partial)) {
    std::cerr << "sql_bench: " << partial << " fails udbtool check\n";
    std::exit(1);
  }
  std::filesystem::rename(partial, path);
  return path;
}

struct Figures {
  double inProcess = 0;
  ChildRun ours;
  ChildRun mdb;
  size_t inProcessRows = 0;
  size_t ourRows = 0;
  size_t mdbRows = 0;
};

Figures Measure(const std::string& udbtool, const std::string& book, const std::string& work,
                const Query& q, int runs) {
  Figures f;
  vorenta::storage::TADOConnection connection;
  connection.SetConnectionString(vorenta::storage::CompactConnectionString(book, ""));
  vorenta::storage::TADOQuery query(connection, "ADOQuery1");
  std::vector<double> inProcess;
  for (int r = 0; r <= runs; ++r) {  // the first round warms the caches
    size_t fields = 0;
    const double s = Seconds([&] {
      query.SetSQL(q.statement);
      for (size_t i = 0; i < q.values.size(); ++i) query.Parameters()[i].SetText(q.values[i]);
      query.Open();
      for (int row = 0; row < query.RecordCount(); ++row, query.Next())
        for (int c = 0; c < query.FieldCount(); ++c) fields += query.Fields(c).AsString().size();
    });
    f.inProcessRows = static_cast<size_t>(query.RecordCount());
    query.Close();
    if (r > 0) inProcess.push_back(s);
  }
  f.inProcess = Median(inProcess);

  const std::string out = work + "/out.txt";
  const std::string figures = work + "/figures.txt";
  std::vector<std::string> ours = {udbtool, "sql", book, "--db-password", "", q.statement};
  ours.insert(ours.end(), q.values.begin(), q.values.end());
  f.ours = vorenta::bench::BestOfThrough(VORENTA_BEST_RUN, runs, ours, out, figures);
  f.ourRows = CountOurRows(out);
  const std::string input = work + "/query.sql";
  std::ofstream(input) << q.mdbStatement << "\ngo\n";
  f.mdb = vorenta::bench::BestOfThrough(
      VORENTA_BEST_RUN, runs, {"mdb-sql", "-H", "-F", "-P", "-i", input, book}, out, figures);
  f.mdbRows = CountMdbRows(out);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string udbtool = VORENTA_UDBTOOL;
  std::vector<int> sizes = {100000, 1000000};
  int runs = 3;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (i + 1 >= argc || (name != "--udbtool" && name != "--rows" && name != "--runs")) {
      std::cerr << "usage: sql_bench [--udbtool PATH] [--rows N[,N...]] [--runs R]\n";
      return 2;
    }
    if (name == "--udbtool") udbtool = argv[i + 1];
    if (name == "--rows") sizes = vorenta::bench::ParseRows(argv[i + 1], "sql_bench");
    if (name == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string work = VORENTA_BENCH_WORK;
  const std::vector<Query> queries = Queries();

  std::vector<std::vector<Figures>> all;
  for (int rows : sizes) {
    const std::string book = Book(udbtool, work, rows);
    const ChildRun floor = vorenta::bench::BestOfThrough(VORENTA_BEST_RUN, runs, {"cat", book},
                                                         "/dev/null", work + "/figures.txt");
    std::printf("\nbook: %s, %d rows, %.1f MB; cat (the floor) %.3f s, %.1f MiB\n", book.c_str(),
                rows, static_cast<double>(std::filesystem::file_size(book)) / 1e6, floor.seconds,
                MiB(floor.maxRssKiB));
    std::printf(
        "best of %d runs after a warm-up (in-process: median); ratio = mdb-sql / ours "
        "(above 1: ours faster)\n",
        runs);
    std::printf("%-27s %8s %11s %11s %10s %10s %10s %9s %9s\n", "statement", "rows", "in-proc",
                "process", "ours MiB", "mdb-sql", "mdb MiB", "ratio", "in-proc");
    std::vector<Figures> figures;
    for (const Query& q : queries) {
      const Figures f = Measure(udbtool, book, work, q, runs);
      if (f.ours.status != 0 || f.mdb.status != 0)
        std::printf("  note: a run failed (udbtool %d, mdb-sql %d)\n", f.ours.status, f.mdb.status);
      std::printf("%-27s %8zu %9.3f s %9.3f s %10.1f %8.3f s %10.1f %9.2f %9.2f\n", q.label,
                  f.ourRows, f.inProcess, f.ours.seconds, MiB(f.ours.maxRssKiB), f.mdb.seconds,
                  MiB(f.mdb.maxRssKiB), f.mdb.seconds / f.ours.seconds,
                  f.mdb.seconds / f.inProcess);
      if (f.ourRows != f.mdbRows || f.ourRows != f.inProcessRows)
        std::printf("  note: mdb-sql returned %zu rows, the query %zu, udbtool sql %zu\n",
                    f.mdbRows, f.inProcessRows, f.ourRows);
      figures.push_back(f);
    }
    std::printf("udbtool sql / cat: %.1f (SELECT *)\n", figures[0].ours.seconds / floor.seconds);
    all.push_back(std::move(figures));
  }
  for (size_t s = 1; s < sizes.size(); ++s)
    for (size_t q = 0; q < queries.size(); ++q)
      std::printf("memory: udbtool sql %s at %d rows / at %d rows = %.2f (goal <= 2)\n",
                  queries[q].label, sizes[s], sizes[0],
                  static_cast<double>(all[s][q].ours.maxRssKiB) /
                      static_cast<double>(all[0][q].ours.maxRssKiB));
  return 0;
}
