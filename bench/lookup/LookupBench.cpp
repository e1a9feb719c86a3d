// Lookups of an indexed text beside mdb-sql, in one run: on books of a table
// `people` whose 姓名 has an index of its own (and 副本, the same texts
// without one), each lookup's time and peak memory through `udbtool sql`,
// mdb-sql's for the same statement, their ratio, and our own scan of the
// unindexed copy, which tells what the index saves.
//
//   lookup_bench [--rows N[,N...]] [--runs R]
//   lookup_bench --make ROWS FILE     the child that makes a book
//
// Books are made once in the build folder through the engine (by a child, so
// that the benchmark itself stays small) and must pass `udbtool check`
// before anything is timed. A command is timed as the fastest of R runs
// after a warm-up.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"
#include "bench/support/Measure.h"
#include "storage/jet/Database.h"
#include "storage/jet/Pager.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using vorenta::bench::MiB;

// Row i is named with one of 50 family names, "某" and i: "王某0", ...
std::string NameOf(int i) {
  static const char* const families[] = {
      "王", "李", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
      "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩",
      "冯", "邓", "曹", "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡",
      "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "张"};
  return std::string(families[(i * 7) % 50]) + "某" + std::to_string(i);
}

void MakeBook(const std::string& path, int rows) {
  using vorenta::jet::ColumnType;
  using vorenta::jet::Value;
  vorenta::jet::Database db = vorenta::jet::Database::CreateEmpty(path, "");
  db.CreateTable({"people",
                  {{.name = "编号", .type = ColumnType::Long},
                   {.name = "姓名", .type = ColumnType::Text, .length = 50},
                   {.name = "副本", .type = ColumnType::Text, .length = 50},
                   {.name = "电话", .type = ColumnType::Text, .length = 50}},
                  {{.name = "PrimaryKey", .columns = {"编号"}, .primaryKey = true},
                   {.name = "姓名", .columns = {"姓名"}}}});
  // Committed in steps, so that the pages a change holds stay bounded.
  constexpr int kRowsPerCommit = 50'000;
  std::optional<vorenta::jet::WriteScope> scope;
  for (int i = 0; i < rows; ++i) {
    if (i % kRowsPerCommit == 0) {
      if (scope) scope->Commit();
      scope.emplace(db.Pages());
    }
    const std::string name = NameOf(i);
    db.Insert("people", {{"编号", Value(i)},
                         {"姓名", Value(name)},
                         {"副本", Value(name)},
                         {"电话", Value("(010) 6555" + std::to_string(i))}});
  }
  if (scope) scope->Commit();
}

struct Timed {
  double seconds = 0;
  long kib = 0;
  bool ok = true;
};

Timed Time(const Args& command, const std::string& out, int runs) {
  Timed t;
  for (int r = 0; r <= runs; ++r) {
    const vorenta::bench::ChildRun run = vorenta::bench::RunChild(command, out);
    if (run.status != 0) {
      std::fprintf(stderr, "lookup_bench: %s failed (status %d)\n", command[0].c_str(), run.status);
      t.ok = false;
      return t;
    }
    t.kib = std::max(t.kib, run.maxRssKiB);
    if (r == 0 || run.seconds < t.seconds) t.seconds = run.seconds;
  }
  return t;
}

// A lookup: its WHERE with '?' for the one text it compares, and that text.
struct Lookup {
  std::string name;
  std::string where;  // "姓名" stands for the compared column
  std::string value;
};

std::string On(std::string where, const std::string& column) {
  const std::string name = "姓名";
  for (size_t at = 0; (at = where.find(name, at)) != std::string::npos; at += column.size())
    where.replace(at, name.size(), column);
  return where;
}

// The statement for mdb-sql, the value written into it (our names hold no quote).
std::string Spelled(std::string where, const std::string& value) {
  where.replace(where.find('?'), 1, "'" + value + "'");
  return "SELECT * FROM people WHERE " + On(where, "[姓名]");
}

[[noreturn]] void Die(const std::string& why) {
  std::cerr << "lookup_bench: " << why << '\n';
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make") {
    try {
      MakeBook(argv[3], std::atoi(argv[2]));
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "lookup_bench --make: " << e.what() << '\n';
      return 1;
    }
  }
  const auto [sizes, runs] = vorenta::bench::ParseSizesAndRuns(argc, argv, "lookup_bench");
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string work = VORENTA_BENCH_WORK, udbtool = VORENTA_UDBTOOL;
  fs::create_directories(work);
  std::printf("processors: %ld; best of %d runs after a warm-up\n", sysconf(_SC_NPROCESSORS_ONLN),
              runs);
  int status = 0;
  for (int rows : sizes) {
    const std::string book = work + "/people-" + std::to_string(rows) + ".mdb";
    const auto sound = [&](const std::string& path) {
      return vorenta::bench::RunChild({udbtool, "check", path}, "/dev/null").status == 0;
    };
    if (!fs::exists(book) || !sound(book)) {
      const std::string partial = book + ".partial";
      fs::remove(partial);
      std::printf("making %s (once)...\n", book.c_str());
      std::fflush(stdout);
      if (vorenta::bench::RunChild({self, "--make", std::to_string(rows), partial}, "/dev/null")
              .status != 0)
        Die("could not make " + book);
      if (!sound(partial)) Die(partial + " fails udbtool check");
      fs::rename(partial, book);
    }
    const std::string middle = NameOf(rows / 2);
    const std::vector<Lookup> lookups = {
        {"= (one row)", "姓名 = ?", middle},
        {"LIKE 'prefix%' (one row)", "姓名 LIKE ?", middle + "%"},
        {"LIKE 'prefix%' (1/50)", "姓名 LIKE ?", NameOf(rows / 2).substr(0, 3) + "%"},
        {">= and < (a few rows)", "姓名 >= ? AND 姓名 < '" + middle + "1'", middle},
    };
    std::printf("\nbook: %s, %d rows, %.1f MB, sound\n", book.c_str(), rows,
                static_cast<double>(fs::file_size(book)) / 1e6);
    std::printf("%-26s %9s %9s %9s %9s %8s %10s %9s\n", "lookup", "ours s", "ours MiB", "mdb-sql s",
                "peer MiB", "peer/us", "our scan s", "scan/us");
    const std::string out = work + "/out.txt";
    for (const Lookup& l : lookups) {
      const std::string input = work + "/query.sql";
      std::ofstream(input) << Spelled(l.where, l.value) << "\ngo\n";
      const auto sql = [&](const std::string& column) {
        return Args{udbtool, "sql", book, "SELECT * FROM people WHERE " + On(l.where, column),
                    l.value};
      };
      const Timed ours = Time(sql("姓名"), out, runs);
      const Timed peer = Time({"mdb-sql", "-H", "-F", "-P", "-i", input, book}, out, runs);
      const Timed scan = Time(sql("副本"), out, runs);
      if (!ours.ok || !peer.ok || !scan.ok) status = 1;
      std::printf("%-26s %9.4f %9.1f %9.4f %9.1f %8.1f %10.4f %9.1f\n", l.name.c_str(),
                  ours.seconds, MiB(ours.kib), peer.seconds, MiB(peer.kib),
                  peer.seconds / ours.seconds, scan.seconds, scan.seconds / ours.seconds);
      std::fflush(stdout);
    }
  }
  return status;
}
