// bench_jet_write [FOLDER]: the write side's costs, in one run.
//   - one insert into a 1,000-, a 100,000- and a 1,000,000-row book (each
//     its own atomic statement, journal included), each book in a process of
//     its own so that its peak memory (max RSS) is its own; the processes
//     take turns, so that the machine's drift weighs on all alike. Time and
//     memory are printed as ratios to the 1,000-row book: they must stay
//     near 1, since nothing in an insert grows with the table. The
//     1,000,000-row book is made once in FOLDER and used again (on a copy);
//   - 100,000 inserts in one write scope;
//   - compaction of the 100,000-row book;
//   - an insert whose memo takes a long-value page that deletes freed (the
//     page is first checked to be held by nothing) against one whose memo
//     takes a new page at the end of the file;
//   - reading the 100,000-row book: our reader against mdb-export and
//     mdb-reader (when installed; the jetcheck tests install mdb-reader).
// bench_jet_write --inserts BOOK N: the child: N single inserts into BOOK;
//   prints the median seconds and the process's max RSS in KiB.
// bench_jet_write --reused-pages: only the freed page against the new one.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/NewBook.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/Database.h"

namespace fs = std::filesystem;
using namespace vorenta::jet;

namespace {

constexpr const char* kPassword = "Qz7rTk2mWx9p";
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

NamedValues Record(int i) {
  return {{"分类", Value(std::string(i % 2 ? "朋友" : "同事"))},
          {"姓名", Value("联系人" + std::to_string(i))},
          {"QQ", Value(std::to_string(100000 + i))},
          {"手机", Value(std::string("13800138000"))},
          {"邮箱", Value("user" + std::to_string(i) + "@example.com")},
          {"备注", Value(std::string(i % 10 == 0 ? 300 : 20, 'n'))},
          {"地址", Value(std::string("北京市海淀区"))}};
}

// Makes a book of `rows` rows, committed in steps so that the pages in
// memory stay bounded however many rows there are.
double Fill(const std::string& path, int rows) {
  constexpr int kRowsPerCommit = 50'000;
  fs::remove(path);
  vorenta::storage::CreateBook(path, {kPassword, "E308B1BD2882775F"});
  auto db = std::make_unique<Database>(Database::Open(path, kPassword, Access::kReadWrite));
  const auto start = Clock::now();
  for (int done = 0; done < rows;) {
    WriteScope scope(db->Pages());
    Table data = db->OpenTable("data");
    for (const int end = std::min(rows, done + kRowsPerCommit); done < end; ++done)
      data.Insert(Record(done));
    scope.Commit();
  }
  return Seconds(start);
}

// The book of `rows` rows at `path`, made only when it is not there yet.
void FillOnce(const std::string& path, int rows) {
  if (fs::exists(path)) {
    try {
      if (Database::Open(path, kPassword).OpenTable("data").RowCountInDefinition() ==
          static_cast<std::uint32_t>(rows))
        return;
    } catch (const std::exception&) {  // a book left half made: made again
    }
  }
  std::printf("  (making the %d-row book once: %.1f s)\n", rows, Fill(path, rows));
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

long MaxRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// The child: `count` single-statement inserts into `book` (each commits:
// journal, pages, flushes), then `count` inserts inside one write scope
// (the engine's own work, without the disk's flushes).
int RunInserts(const std::string& book, int count) {
  auto db = std::make_unique<Database>(Database::Open(book, kPassword, Access::kReadWrite));
  std::vector<double> committed, inScope;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    db->Insert("data", Record(i));
    committed.push_back(Seconds(start));
  }
  {
    WriteScope scope(db->Pages());
    Table data = db->OpenTable("data");
    for (int i = 0; i < count; ++i) {
      const auto start = Clock::now();
      data.Insert(Record(i));
      inScope.push_back(Seconds(start));
    }
    scope.Commit();
  }
  std::printf("%.9f %.9f %ld\n", Median(committed), Median(inScope), MaxRssKib());
  return 0;
}

struct Inserts {
  double seconds = 0;       // one insert, committed
  double scopeSeconds = 0;  // one insert inside a write scope
  long rssKib = 0;
};

// One child process of RunInserts; false when it failed.
bool InsertsInChild(const std::string& book, int count, Inserts& out) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' --inserts '" + book + "' " + std::to_string(count);
  FILE* child = popen(command.c_str(), "r");
  if (!child) return false;
  const bool read =
      std::fscanf(child, "%lf %lf %ld", &out.seconds, &out.scopeSeconds, &out.rssKib) == 3;
  return pclose(child) == 0 && read;
}

// A copy of `from` whose bytes are on the disk already: otherwise the first
// insert's flush would write the whole copy.
void CopyToDisk(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  const int fd = ::open(to.c_str(), O_RDWR);
  if (fd < 0 || ::fsync(fd) != 0)
    std::fprintf(stderr, "bench_jet_write: cannot flush %s\n", to.c_str());
  if (fd >= 0) ::close(fd);
}

// Single inserts into each book, in processes taking turns; per book the
// median of the rounds' medians and the largest peak memory.
std::vector<Inserts> MedianInserts(const std::vector<std::string>& books) {
  constexpr int kRounds = 5, kPerRound = 100;
  std::vector<std::vector<double>> committed(books.size()), inScope(books.size());
  std::vector<Inserts> result(books.size());
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t b = 0; b < books.size(); ++b) {
      Inserts one;
      if (!InsertsInChild(books[b], kPerRound, one)) {
        std::fprintf(stderr, "bench_jet_write: the inserts into %s failed\n", books[b].c_str());
        std::exit(1);
      }
      committed[b].push_back(one.seconds);
      inScope[b].push_back(one.scopeSeconds);
      result[b].rssKib = std::max(result[b].rssKib, one.rssKib);
    }
  for (std::size_t b = 0; b < books.size(); ++b) {
    result[b].seconds = Median(committed[b]);
    result[b].scopeSeconds = Median(inScope[b]);
  }
  return result;
}

// Seconds per insert of `count` rows, each with a memo that fills a
// long-value page of its own, in one write scope.
double MemoInserts(Database& db, int count) {
  const auto start = Clock::now();
  WriteScope scope(db.Pages());
  for (int i = 0; i < count; ++i) db.Insert("data", {{"备注", Value(std::string(4000, 'm'))}});
  scope.Commit();
  return Seconds(start) / count;
}

void ReusedPages(const std::string& path) {
  constexpr int kRows = 2000;
  fs::remove(path);
  vorenta::storage::CreateBook(path, {kPassword, "E308B1BD2882775F"});
  Database db = Database::Open(path, kPassword, Access::kReadWrite);
  MemoInserts(db, kRows);
  {
    WriteScope scope(db.Pages());
    for (RowId id : db.OpenTable("data").RowIds()) db.Delete("data", id);
    scope.Commit();
  }
  const std::uint32_t pages = db.Pages().PageCount();
  const double reuse = MemoInserts(db, kRows);
  const bool reused = db.Pages().PageCount() == pages;
  const double grow = MemoInserts(db, kRows);
  std::printf("  memo insert on a freed page      %8.1f us  (%s)\n", reuse * 1e6,
              reused ? "every page used again" : "the file grew: pages were not used again");
  std::printf("  memo insert on a new page        %8.1f us  (ratio freed / new %.2fx)\n",
              grow * 1e6, reuse / grow);
  fs::remove(path);
}

double TimeCommand(const std::string& command) {
  const auto start = Clock::now();
  if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--inserts") == 0)
    return RunInserts(argv[2], std::atoi(argv[3]));
  if (argc == 2 && std::strcmp(argv[1], "--reused-pages") == 0) {
    ReusedPages((fs::temp_directory_path() / "vorenta-bench-reuse.udb").string());
    return 0;
  }
  const fs::path dir =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vorenta-bench-jet-write";
  fs::create_directories(dir);
  const std::string small = (dir / "1k.udb").string(), big = (dir / "100k.udb").string();
  const std::string million = (dir / "1m.udb").string(),
                    millionCopy = (dir / "1m-inserts.udb").string();
  std::printf("jet write benchmark (folder %s)\n", dir.string().c_str());
  Fill(small, 1000);
  const double fill = Fill(big, 100000);
  std::printf("  100,000 inserts in one go        %8.2f s  (%.0f rows/s)\n", fill, 100000 / fill);
  FillOnce(million, 1'000'000);
  CopyToDisk(million, millionCopy);
  const auto inserts = MedianInserts({small, big, millionCopy});
  const char* names[] = {"1,000-row book    ", "100,000-row book  ", "1,000,000-row book"};
  for (std::size_t b = 0; b < inserts.size(); ++b)
    std::printf(
        "  one insert, %s   %8.3f ms (in a scope %7.1f us)  max RSS %6.1f MiB  (%ju bytes on "
        "disk)\n",
        names[b], inserts[b].seconds * 1e3, inserts[b].scopeSeconds * 1e6,
        static_cast<double>(inserts[b].rssKib) / 1024.0,
        static_cast<std::uintmax_t>(fs::file_size(b == 0   ? small
                                                  : b == 1 ? big
                                                           : millionCopy)));
  for (std::size_t b = 1; b < inserts.size(); ++b)
    std::printf(
        "  ratio %s / 1k   time %5.2fx (in a scope %5.2fx)  max RSS %5.2fx  (goal: time <= 1.5x)\n",
        b == 1 ? "100k" : "1M  ", inserts[b].seconds / inserts[0].seconds,
        inserts[b].scopeSeconds / inserts[0].scopeSeconds,
        static_cast<double>(inserts[b].rssKib) / static_cast<double>(inserts[0].rssKib));
  fs::remove(millionCopy);
  ReusedPages((dir / "reuse.udb").string());
  const std::string compacted = (dir / "100k-compacted.udb").string();
  fs::remove(compacted);
  auto start = Clock::now();
  CompactDatabase(big, compacted, kPassword);
  std::printf("  compaction of the 100k book      %8.2f s  (%ju -> %ju bytes)\n", Seconds(start),
              static_cast<std::uintmax_t>(fs::file_size(big)),
              static_cast<std::uintmax_t>(fs::file_size(compacted)));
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
  if (exportTime >= 0)
    std::printf("  read 100k book: mdb-export       %8.2f s  (ours is %.1fx)\n", exportTime,
                exportTime / ours);
  else
    std::printf("  read 100k book: mdb-export       not available\n");
  const std::string jetcheck = VORENTA_JETCHECK;
  const double readerTime = fs::exists(jetcheck + "/node_modules/mdb-reader")
                                ? TimeCommand("node '" + jetcheck + "/dump.mjs' '" + big + "'")
                                : -1;
  if (readerTime >= 0)
    std::printf("  read 100k book: mdb-reader       %8.2f s  (ours is %.1fx)\n", readerTime,
                readerTime / ours);
  else
    std::printf(
        "  read 100k book: mdb-reader       not available (run the jetcheck tests first)\n");
  return 0;
}
