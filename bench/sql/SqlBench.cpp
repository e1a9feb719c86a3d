// The listing statement and a LIKE search over a book of many rows, ours
// against mdb-sql (mdbtools) on the same file and the same query. Prints the
// times and the ratios in one run.
//
//   sql_bench UDBTOOL [--rows N] [--runs R]
//
// Ours is timed twice: inside the process (what the program's grid waits
// for: open the query and read every field as text) and as a whole
// `udbtool sql` process, which is the fair match for the mdb-sql process.
// mdb-sql takes no parameters and wants non-ASCII names in brackets, so it
// gets the same statement with the pattern written in and the names quoted.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ContactBook.h"
#include "bench/support/Measure.h"
#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"

extern char** environ;

namespace {

constexpr const char* kPassword = "Qz7rTk2mWx9p";
const std::string kListing =
    "Select 编号,分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注 from data";
const std::string kSearch = kListing + " where 姓名 like ?";
const std::string kKeyword = "%张%";
const std::string kBracketed =
    "Select [编号],[分类],[姓名],[QQ],[手机],[电话],[传真],[地址],[邮箱],[主页],[备注] from data";

using vorenta::bench::Median;
using vorenta::bench::Seconds;

// Runs a command with its output into `out` (a file path); its exit status.
int RunProcess(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t CountOurRows(const std::string& json) {
  size_t rows = 0;
  std::istringstream in(json);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("        [", 0) == 0) ++rows;
  return rows;
}

// mdb-sql prints one line per row, unless a memo holds line breaks: a row
// starts with its 编号 and a tab.
size_t CountMdbRows(const std::string& text) {
  size_t rows = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos && tab > 0 && line.find_first_not_of("0123456789") == tab) ++rows;
  }
  return rows;
}

struct Figures {
  double inProcess;
  double ourProcess;
  double mdbSql;
  size_t ourRows;
  size_t mdbRows;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: sql_bench UDBTOOL [--rows N] [--runs R]\n";
    return 2;
  }
  const std::string udbtool = argv[1];
  int rows = 100000, runs = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rows") rows = std::atoi(argv[i + 1]);
    if (name == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorenta-sql-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string book = (dir / "_.udb").string();
  const std::string out = (dir / "out.txt").string();
  const double buildSeconds = Seconds([&] { vorenta::bench::MakeContactBook(book, rows, kPassword); });
  std::printf("book: %d rows, %.1f MB, built in %.2f s through the engine's inserts\n", rows,
              static_cast<double>(std::filesystem::file_size(book)) / 1e6, buildSeconds);

  vorenta::storage::TADOConnection connection;
  connection.SetConnectionString(vorenta::storage::CompactConnectionString(book, kPassword));
  vorenta::storage::TADOQuery query(connection, "ADOQuery1");

  auto measure = [&](const std::string& statement, const std::vector<std::string>& values,
                     const std::string& mdbStatement) {
    Figures f{};
    std::vector<double> inProcess, ourProcess, mdb;
    const std::string mdbInput = (dir / "query.sql").string();
    std::ofstream(mdbInput) << mdbStatement << "\ngo\n";
    std::vector<std::string> ours = {udbtool, "sql", book, "--db-password", kPassword, statement};
    ours.insert(ours.end(), values.begin(), values.end());
    const std::vector<std::string> theirs = {"mdb-sql", "-H", "-F", "-P", "-i", mdbInput, book};
    for (int r = 0; r <= runs; ++r) {  // the first round warms the caches
      size_t fields = 0;
      const double a = Seconds([&] {
        query.SetSQL(statement);
        for (size_t i = 0; i < values.size(); ++i) query.Parameters()[i].SetText(values[i]);
        query.Open();
        for (int row = 0; row < query.RecordCount(); ++row, query.Next())
          for (int c = 0; c < query.FieldCount(); ++c) fields += query.Fields(c).AsString().size();
      });
      f.ourRows = static_cast<size_t>(query.RecordCount());
      const double b = Seconds([&] {
        if (RunProcess(ours, out) != 0) std::fprintf(stderr, "udbtool sql failed\n");
      });
      f.ourRows = std::max(f.ourRows, CountOurRows(Slurp(out)));
      const double c = Seconds([&] {
        if (RunProcess(theirs, out) != 0) std::fprintf(stderr, "mdb-sql failed\n");
      });
      f.mdbRows = CountMdbRows(Slurp(out));
      if (r == 0 || fields == 0) continue;
      inProcess.push_back(a);
      ourProcess.push_back(b);
      mdb.push_back(c);
    }
    f.inProcess = Median(inProcess);
    f.ourProcess = Median(ourProcess);
    f.mdbSql = Median(mdb);
    return f;
  };

  const Figures listing = measure(kListing, {}, kBracketed);
  const Figures search =
      measure(kSearch, {kKeyword}, kBracketed + " where [姓名] like '" + kKeyword + "'");

  std::printf(
      "\nmedian of %d runs after one warm-up; ratio = mdb-sql / ours (above 1: ours faster)\n",
      runs);
  std::printf("%-26s %8s %12s %12s %10s %16s %16s\n", "statement", "rows", "ours in-proc",
              "ours process", "mdb-sql", "ratio (process)", "ratio (in-proc)");
  auto row = [](const char* name, const Figures& f) {
    std::printf("%-26s %8zu %10.3f s %10.3f s %8.3f s %16.2f %16.2f\n", name, f.ourRows,
                f.inProcess, f.ourProcess, f.mdbSql, f.mdbSql / f.ourProcess,
                f.mdbSql / f.inProcess);
    if (f.ourRows != f.mdbRows)
      std::printf("  note: mdb-sql returned %zu rows, ours %zu\n", f.mdbRows, f.ourRows);
  };
  row("listing", listing);
  row("LIKE '%张%' on 姓名", search);
  std::filesystem::remove_all(dir);
  return 0;
}
