// bench_jet_write [FOLDER]: the write side's costs, in one run.
//   - one insert into a 1,000-row and into a 100,000-row book (each its own
//     atomic statement, journal included; median of 400, taken in turn): the ratio must stay
//     near 1, since nothing in an insert grows with the table;
//   - 100,000 inserts in one write scope;
//   - compaction of the 100,000-row book;
//   - reading the 100,000-row book: our reader against mdb-export and
//     mdb-reader (when installed; the jetcheck tests install mdb-reader).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "storage/jet/Compaction.h"
#include "storage/jet/Database.h"
#include "storage/NewBook.h"
#include "storage/jet/Database.h"

namespace fs = std::filesystem;
using namespace vorenta::jet;

namespace {

constexpr const char* kPassword = "Qz7rTk2mWx9p";
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

NamedValues Record(int i) {
  return {{"分类", Value(std::string(i % 2 ? "朋友" : "同事"))},
          {"姓名", Value("联系人" + std::to_string(i))},
          {"QQ", Value(std::to_string(100000 + i))},
          {"手机", Value(std::string("13800138000"))},
          {"邮箱", Value("user" + std::to_string(i) + "@example.com")},
          {"备注", Value(std::string(i % 10 == 0 ? 300 : 20, 'n'))},
          {"地址", Value(std::string("北京市海淀区"))}};
}

double Fill(const std::string& path, int rows) {
  fs::remove(path);
  vorenta::storage::CreateBook(path, {kPassword, "E308B1BD2882775F"});
  auto db = std::make_unique<Database>(Database::Open(path, kPassword, Access::kReadWrite));
  const auto start = Clock::now();
  WriteScope scope(db->Pages());
  Table data = db->OpenTable("data");
  for (int i = 0; i < rows; ++i) data.Insert(Record(i));
  scope.Commit();
  return Seconds(start);
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Single-statement inserts into both books, taken in turn so that the machine's
// drift (caches, clock) weighs on both alike. Returns the two medians.
std::pair<double, double> MedianInserts(const std::string& small, const std::string& big) {
  auto a = std::make_unique<Database>(Database::Open(small, kPassword, Access::kReadWrite));
  auto b = std::make_unique<Database>(Database::Open(big, kPassword, Access::kReadWrite));
  std::vector<double> timesA, timesB;
  for (int i = 0; i < 400; ++i) {
    for (auto* db : {a.get(), b.get()}) {
      const auto start = Clock::now();
      db->Insert("data", Record(i));
      (db == a.get() ? timesA : timesB).push_back(Seconds(start));
    }
  }
  return {Median(timesA), Median(timesB)};
}

double TimeCommand(const std::string& command) {
  const auto start = Clock::now();
  if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vorenta-bench-jet-write";
  fs::create_directories(dir);
  const std::string small = (dir / "1k.udb").string(), big = (dir / "100k.udb").string();
  std::printf("jet write benchmark (folder %s)\n", dir.string().c_str());
  Fill(small, 1000);
  const double fill = Fill(big, 100000);
  std::printf("  100,000 inserts in one go        %8.2f s  (%.0f rows/s)\n", fill, 100000 / fill);
  const auto [one1k, one100k] = MedianInserts(small, big);
  std::printf("  one insert, 1,000-row book       %8.3f ms\n", one1k * 1e3);
  std::printf("  one insert, 100,000-row book     %8.3f ms\n", one100k * 1e3);
  std::printf("  ratio 100k / 1k                  %8.2f  (must stay near 1)\n", one100k / one1k);
  const std::string compacted = (dir / "100k-compacted.udb").string();
  fs::remove(compacted);
  auto start = Clock::now();
  CompactDatabase(big, compacted, kPassword);
  std::printf("  compaction of the 100k book      %8.2f s  (%ju -> %ju bytes)\n", Seconds(start),
              static_cast<std::uintmax_t>(fs::file_size(big)), static_cast<std::uintmax_t>(fs::file_size(compacted)));
  start = Clock::now();
  std::size_t rows = 0;
  {
    Database db = Database::Open(big, kPassword);
    const Table data = db.OpenTable("data");
    for (Cursor c = data.Scan(); c.Next();) ++rows;
  }
  const double ours = Seconds(start);
  std::printf("  read 100k book: our reader       %8.2f s  (%zu rows)\n", ours, rows);
  const double exportTime = TimeCommand("mdb-export '" + big + "' data");
  if (exportTime >= 0) std::printf("  read 100k book: mdb-export       %8.2f s  (ours is %.1fx)\n", exportTime, exportTime / ours);
  else std::printf("  read 100k book: mdb-export       not available\n");
  const std::string jetcheck = VORENTA_JETCHECK;
  const double readerTime = fs::exists(jetcheck + "/node_modules/mdb-reader")
                                ? TimeCommand("node '" + jetcheck + "/dump.mjs' '" + big + "'")
                                : -1;
  if (readerTime >= 0) std::printf("  read 100k book: mdb-reader       %8.2f s  (ours is %.1fx)\n", readerTime, readerTime / ours);
  else std::printf("  read 100k book: mdb-reader       not available (run the jetcheck tests first)\n");
  return 0;
}
