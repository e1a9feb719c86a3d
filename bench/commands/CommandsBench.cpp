// Every udbtool command at scale beside its peer, in one run: on contact books
// of the program's own form (tables data and Pass, 编号 the primary key) of
// 100,000 and 1,000,000 rows, each command's time and peak memory, ours and
// the peer's (mdbtools' mdb-export, mdb-sql and mdb-count, cp, cat), their
// ratio, and the ratio to the one-thread dump of the same book, which the
// goals are written against. Then, per command, the peak memory of the
// largest book over the smallest, and the goals, each said met or not.
//
//   commands_bench [--rows N[,N...]] [--runs R]
//   commands_bench --make ROWS FILE     the child that makes a book
//
// Books are made once in the build folder (by a child process, so that the
// benchmark itself stays small: a child's peak counts its parent's memory up
// to its exec) and must pass `udbtool check` before anything is timed. A
// command is timed as the fastest of R runs after a warm-up, or once when its
// first run takes over ten seconds. Commands that change a book run on a
// fresh copy each time, the copy not timed.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"
#include "bench/support/ContactBook.h"
#include "bench/support/Measure.h"

namespace {

namespace fs = std::filesystem;
using vorenta::bench::ChildRun;
using vorenta::bench::MiB;
using Args = std::vector<std::string>;

constexpr const char* kPassword = "Qz7rTk2mWx9p";
constexpr double kOnceAbove = 10.0;  // seconds

struct Timed {
  double seconds = 0;
  long kib = 0;
  bool ok = true;
};

// The fastest of `runs` runs after a warm-up (or the one run, when it is
// slow), `prepare` run before each and not timed; the largest peak.
Timed Time(const Args& command, const std::string& out, int runs,
           const std::function<void()>& prepare = {}) {
  Timed t;
  for (int r = 0; r <= runs; ++r) {
    if (prepare) prepare();
    const ChildRun run = vorenta::bench::RunChild(command, out);
    if (run.status != 0) {
      std::fprintf(stderr, "commands_bench: %s %s failed (status %d)\n", command[0].c_str(),
                   command.size() > 1 ? command[1].c_str() : "", run.status);
      t.ok = false;
      return t;
    }
    t.kib = std::max(t.kib, run.maxRssKiB);
    if (r == 0 || run.seconds < t.seconds) t.seconds = run.seconds;
    if (r == 0 && run.seconds > kOnceAbove) break;
  }
  return t;
}

// One command of ours beside its peer.
struct Step {
  std::string name;
  Args ours;
  std::string peerName;  // empty: no peer
  Args peer;
  bool changesBook = false;  // runs on a fresh copy
  std::string mdbSql;        // the peer is mdb-sql with this statement
};

struct Figures {
  Timed ours, peer;
};

class Bench {
 public:
  Bench(std::string self, std::string udbtool, std::string work, int runs)
      : self_(std::move(self)), udbtool_(std::move(udbtool)), work_(std::move(work)), runs_(runs) {}

  // The book of `rows` rows, made once; exits when it fails the check.
  std::string Book(int rows) {
    const std::string path = work_ + "/book-" + std::to_string(rows) + ".udb";
    if (fs::exists(path) && Sound(path)) return path;
    fs::create_directories(work_);
    const std::string partial = path + ".partial";
    fs::remove(partial);
    std::printf("making %s (once)...\n", path.c_str());
    std::fflush(stdout);
    if (vorenta::bench::RunChild({self_, "--make", std::to_string(rows), partial}, "/dev/null")
            .status != 0)
      Die("could not make " + path);
    if (!Sound(partial)) Die(partial + " fails udbtool check");
    fs::rename(partial, path);
    return path;
  }

  std::vector<Step> Steps(const std::string& book, int rows) const {
    const std::string copy = work_ + "/copy.udb";
    const std::string csv = CsvOf(book);
    const std::string key = std::to_string(rows / 2);
    const auto sql = [&](const std::string& file, const std::string& statement, Args values = {}) {
      Args a = {udbtool_, "sql", file, "--db-password", kPassword, statement};
      a.insert(a.end(), values.begin(), values.end());
      return a;
    };
    const Args mdbExport = {"mdb-export", book, "data"};
    const auto query = [&](std::string name, Args ours, std::string statement) {
      Step s{std::move(name), std::move(ours), "mdb-sql", {}, false, std::move(statement)};
      return s;
    };
    const auto change = [](std::string name, Args ours, std::string peerName, Args peer) {
      Step s{std::move(name), std::move(ours), std::move(peerName), std::move(peer), true, ""};
      return s;
    };
    const auto read = [](std::string name, Args ours, std::string peerName, Args peer) {
      Step s{std::move(name), std::move(ours), std::move(peerName), std::move(peer), false, ""};
      return s;
    };
    return {
        read("dump --threads 1", Tool({"dump", book, "--threads", "1"}), "mdb-export", mdbExport),
        read("dump", Tool({"dump", book}), "mdb-export", mdbExport),
        query("SELECT *", sql(book, "SELECT * FROM data"), "SELECT * FROM data"),
        query("SELECT by primary key", sql(book, "SELECT * FROM data WHERE 编号 = ?", {key}),
              "SELECT * FROM data WHERE [编号] = " + key),
        read("SELECT COUNT(*)", sql(book, "SELECT COUNT(*) FROM data"), "mdb-count",
             {"mdb-count", book, "data"}),
        read("check", Tool({"check", book}), "cat", {"cat", book}),
        change("compact", Tool({"compact", book, copy}), "cp", {"cp", book, copy}),
        read("export csv --threads 1", Tool({"export", book, "--format", "csv", "--threads", "1"}),
             "mdb-export", mdbExport),
        read("export csv", Tool({"export", book, "--format", "csv"}), "mdb-export", mdbExport),
        read("export vcard --threads 1",
             Tool({"export", book, "--format", "vcard", "--threads", "1"}), "mdb-export",
             mdbExport),
        read("export vcard", Tool({"export", book, "--format", "vcard"}), "mdb-export", mdbExport),
        change("import csv (every row)", Tool({"import", EmptyBook(), "--format", "csv", csv}),
               "cp", {"cp", csv, copy}),
        change("UPDATE half",
               sql(copy, "UPDATE data SET 电话 = ? WHERE 编号 <= ?", {"(010) 1", key}), "", {}),
        change("DELETE half", sql(copy, "DELETE FROM data WHERE 编号 <= ?", {key}), "", {}),
    };
  }

  Figures Measure(const Step& s, const std::string& book) {
    const std::string copy = work_ + "/copy.udb";
    const std::string out = work_ + "/out.txt";
    std::function<void()> prepare;
    if (s.changesBook)
      prepare = [&, s] {
        fs::remove(copy);
        fs::remove(copy + "-journal");
        if (s.name.rfind("import", 0) == 0) {
          fs::copy_file(EmptyBook() + ".clean", EmptyBook(), fs::copy_options::overwrite_existing);
        } else if (s.name != "compact") {
          fs::copy_file(book, copy);
        }
      };
    Figures f;
    f.ours = Time(s.ours, out, runs_, prepare);
    if (!s.mdbSql.empty()) {
      const std::string input = work_ + "/query.sql";
      std::ofstream(input) << s.mdbSql << "\ngo\n";
      f.peer = Time({"mdb-sql", "-H", "-F", "-P", "-i", input, book}, out, runs_);
    } else if (!s.peer.empty()) {
      std::function<void()> clear;
      if (s.changesBook) clear = [&] { fs::remove(copy); };
      f.peer = Time(s.peer, s.peer[0] == "cp" ? "/dev/null" : out, runs_, clear);
    }
    fs::remove(copy);
    return f;
  }

  // The CSV that import reads: the book's own export, made once.
  std::string CsvOf(const std::string& book) const {
    const std::string csv = book + ".csv";
    if (!fs::exists(csv) &&
        vorenta::bench::RunChild(Tool({"export", book, "--format", "csv", "--out", csv}),
                                 "/dev/null")
                .status != 0)
      Die("could not export " + book);
    return csv;
  }

  // A new empty book to import into, and a clean copy to start each run from.
  std::string EmptyBook() const {
    const std::string path = work_ + "/empty.udb";
    if (!fs::exists(path + ".clean")) {
      fs::remove(path);
      if (vorenta::bench::RunChild(Tool({"create", path, "--password", "x"}), "/dev/null").status !=
          0)
        Die("could not create " + path);
      fs::copy_file(path, path + ".clean");
    }
    return path;
  }

  const std::string& Udbtool() const { return udbtool_; }

  // The udbtool command line of `args`, the book's database password added.
  Args Tool(Args args) const {
    args.insert(args.begin(), udbtool_);
    args.insert(args.end(), {"--db-password", kPassword});
    return args;
  }

 private:
  bool Sound(const std::string& path) const {
    return vorenta::bench::RunChild(Tool({"check", path}), "/dev/null").status == 0;
  }
  [[noreturn]] static void Die(const std::string& why) {
    std::cerr << "commands_bench: " << why << '\n';
    std::exit(1);
  }

  std::string self_, udbtool_, work_;
  int runs_;
};

// A goal: `value` against `limit`, met when at most (or, `atLeast`, at least) it.
void Goal(const std::string& what, double value, double limit, bool atLeast = false) {
  const bool met = atLeast ? value >= limit : value <= limit;
  std::printf("  %-52s %8.2f  (goal %s %.1f)  %s\n", what.c_str(), value,
              atLeast ? ">=" : "<=", limit, met ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make") {
    try {
      vorenta::bench::MakeContactBook(argv[3], std::atoi(argv[2]), kPassword);
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "commands_bench --make: " << e.what() << '\n';
      return 1;
    }
  }
  const auto [sizes, runs] = vorenta::bench::ParseSizesAndRuns(argc, argv, "commands_bench");
  Bench bench(fs::canonical("/proc/self/exe").string(), VORENTA_UDBTOOL, VORENTA_BENCH_WORK, runs);
  std::printf("processors: %ld; best of %d runs after a warm-up (one run when over %.0f s)\n",
              sysconf(_SC_NPROCESSORS_ONLN), runs, kOnceAbove);

  int status = 0;
  std::vector<std::map<std::string, Figures>> all;
  std::vector<Timed> floors, nullDumps;
  for (int rows : sizes) {
    const std::string book = bench.Book(rows);
    const Timed floor = Time({"cat", book}, "/dev/null", runs);
    // The dump into the same sink as cat, so that the ratio to cat leaves out
    // what writing the text into a file costs the kernel.
    const Timed dumpToNull = Time(bench.Tool({"dump", book, "--threads", "1"}), "/dev/null", runs);
    std::printf(
        "\nbook: %s, %d rows, %.1f MB, sound; cat %.3f s, dump --threads 1 %.3f s"
        " (both into /dev/null)\n",
        book.c_str(), rows, static_cast<double>(fs::file_size(book)) / 1e6, floor.seconds,
        dumpToNull.seconds);
    std::printf("%-24s %9s %9s   %-10s %9s %9s %8s %8s\n", "command", "ours s", "ours MiB", "peer",
                "peer s", "peer MiB", "peer/us", "us/dump1");
    std::map<std::string, Figures> figures;
    double dump1 = 0;
    for (const Step& s : bench.Steps(book, rows)) {
      const Figures f = bench.Measure(s, book);
      if (!f.ours.ok || !f.peer.ok) status = 1;
      if (s.name == "dump --threads 1") dump1 = f.ours.seconds;
      std::printf("%-24s %9.3f %9.1f   ", s.name.c_str(), f.ours.seconds, MiB(f.ours.kib));
      if (s.peerName.empty())
        std::printf("%-10s %9s %9s %8s", "-", "", "", "");
      else
        std::printf("%-10s %9.3f %9.1f %8.2f", s.peerName.c_str(), f.peer.seconds, MiB(f.peer.kib),
                    f.peer.seconds / f.ours.seconds);
      std::printf(" %8.2f\n", f.ours.seconds / dump1);
      std::fflush(stdout);
      figures[s.name] = f;
    }
    all.push_back(std::move(figures));
    floors.push_back(floor);
    nullDumps.push_back(dumpToNull);
  }

  const auto& last = all.back();
  const auto at = [&](const std::string& name) { return last.at(name).ours.seconds; };
  std::printf("\ngoals at %d rows:\n", sizes.back());
  if (all.size() > 1)
    for (const auto& [name, f] : last)
      Goal("memory of " + name + " at " + std::to_string(sizes.back()) + " / at " +
               std::to_string(sizes.front()) + " rows",
           static_cast<double>(f.ours.kib) / static_cast<double>(all.front().at(name).ours.kib),
           1.5);
  const double dump1 = at("dump --threads 1");
  Goal("compact / dump --threads 1", at("compact") / dump1, 3);
  Goal("UPDATE half / dump --threads 1", at("UPDATE half") / dump1, 5);
  Goal("DELETE half / dump --threads 1", at("DELETE half") / dump1, 5);
  // The export formats on as many threads as the dump: against the dump on
  // one thread, on one thread both, and on as many threads both.
  for (const std::string format : {"csv", "vcard"}) {
    const std::string name = "export " + format;
    Goal(name + " / dump --threads 1", at(name) / dump1, 1.5);
    Goal(name + " --threads 1 / dump --threads 1", at(name + " --threads 1") / dump1, 1.5);
    Goal(name + " / dump (as many threads)", at(name) / at("dump"), 1.5);
  }
  Goal("check / dump --threads 1", at("check") / dump1, 2);
  Goal("dump --threads 1 / cat", dump1 / floors.back().seconds, 12);
  Goal("dump --threads 1 / cat, both into /dev/null",
       nullDumps.back().seconds / floors.back().seconds, 12);
  Goal("mdb-sql / ours, SELECT by primary key",
       last.at("SELECT by primary key").peer.seconds / at("SELECT by primary key"), 50, true);
  return status;
}
