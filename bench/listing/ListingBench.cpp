// The records tab over books of many records, under Wine. For each book
// size, four processes of this program and one of udbtool, so that each
// peak is a process's own:
//
//   open    the book opened and no row read: what every process pays;
//   cells   the listing held one value per cell, as the query's rows used
//           to be held (the whole result set of the listing statement);
//   query   the listing as the program holds it (TADOQuery::Open);
//   window  the real main window: the listing, one navigation step, a search
//           with few hits and one with many, and a category filter, each
//           through its button's handler with the grid painted afterwards;
//
// and a whole `udbtool dump` of the same book. Prints times, peak memory
// (each process's peak working set, polled while it runs), the book's size
// on disk and the ratios, in one run.
//
//   listing_bench UDBTOOL.EXE [--rows N[,N...]] [--runs R] [--books FOLDER]
//
// Times are medians of R runs after one warm-up. Books are made once into
// FOLDER (default: the temporary folder) and used again by later runs.
#include <windows.h>
// Needs the declarations above.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ContactBook.h"
#include "bench/support/Measure.h"
#include "records/RecordStatements.h"
#include "settings/Settings.h"
#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/sql/Parser.h"
#include "toolkit/Application.h"
#include "toolkit/Seams.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"

namespace {

using vorenta::bench::Median;
using vorenta::bench::Seconds;
namespace fs = std::filesystem;
namespace toolkit = vorenta::toolkit;

double PeakMegabytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / 1e6;
}

// The median time of `runs` runs of `step` after one warm-up.
double MedianSeconds(int runs, const std::function<void()>& step) {
  std::vector<double> times;
  for (int r = 0; r <= runs; ++r) {
    const double t = Seconds(step);
    if (r > 0) times.push_back(t);
  }
  return Median(times);
}

// ---- The measured processes -----------------------------------------------

// One measured step as a child reports it: tab-separated name, rows, seconds.
void Report(const char* name, int rows, double seconds) {
  std::printf("%s\t%d\t%.6f\n", name, rows, seconds);
}

void Connect(vorenta::storage::TADOConnection& connection, const std::string& folder) {
  const vorenta::settings::Settings settings;
  connection.SetConnectionString(
      vorenta::storage::BookConnectionString(folder, settings.DatabasePassword));
}

int OpenOnly(const std::string& folder, int runs) {
  const double seconds = MedianSeconds(runs, [&] {
    vorenta::storage::TADOConnection connection;
    Connect(connection, folder);
    connection.Open();
  });
  Report("open (no rows)", 0, seconds);
  return 0;
}

int ListCells(const std::string& folder, int runs) {
  namespace sql = vorenta::sql;
  vorenta::storage::TADOConnection connection;
  Connect(connection, folder);
  const sql::ParsedStatement listing = sql::ParseStatement(vorenta::records::kListingQuery);
  std::optional<sql::ResultSet> held;
  const double seconds = MedianSeconds(runs, [&] {
    held.reset();
    held = std::move(*sql::Execute(connection.Book(), listing, {}).rows);
  });
  Report("cells", static_cast<int>(held->rows.size()), seconds);
  return 0;
}

int ListQuery(const std::string& folder, int runs) {
  vorenta::storage::TADOConnection connection;
  Connect(connection, folder);
  vorenta::storage::TADOQuery query(connection);
  query.SetSQL(vorenta::records::kListingQuery);
  const double seconds = MedianSeconds(runs, [&] { query.Open(); });
  Report("query", query.RecordCount(), seconds);
  return 0;
}

int ListInWindow(const std::string& folder, int runs) {
  toolkit::Application application;
  application.Initialize();
  application.SetTitle("Vorenta");
  toolkit::Seams().programFolder = [folder] { return folder; };
  // A miss would wait for a click on its box.
  toolkit::Seams().messageBox = [](HWND, const std::string&, const std::string&, unsigned) {
    return IDOK;
  };
  const vorenta::settings::Settings settings;
  vorenta::ui::TForm1 form(settings);
  form.Show();
  // (The seams stay set until the process ends, after the window.)
  auto search = [&form](const char* column, const char* keyword) {
    return [&form, column, keyword] {
      form.ComboBoxSeachClass.SetText(column);
      form.searchkeyword.SetText(keyword);
      form.Button_Search.Click();
    };
  };
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"listing (刷)", [&] { form.Button_Refresh.Click(); }},
      {"one step (>)", [&] { form.Button_Next.Click(); }},
      {"search 姓名 某4242 (few)", search("姓名", "某4242")},
      {"search 姓名 某1 (many)", search("姓名", "某1")},
      {"filter QQ帐号",
       [&] {
         form.ComboBoxClass.SetText("QQ帐号");
         form.ComboBoxClassChange();
       }},
  };
  for (const Step& step : steps) {
    const double seconds = MedianSeconds(runs, [&] {
      step.run();
      // The grid draws the rows it shows, and only those.
      RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      application.ProcessMessages();
    });
    Report(step.name, form.ADOQuery1.RecordCount(), seconds);
    if (&step == &steps[0]) form.Button_Refresh.Click();  // the steps after it start from a listing
  }
  return 0;
}

int RunChild(const std::wstring& mode, const std::string& folder, int runs) {
  if (mode == L"open") return OpenOnly(folder, runs);
  if (mode == L"cells") return ListCells(folder, runs);
  if (mode == L"query") return ListQuery(folder, runs);
  if (mode == L"window") return ListInWindow(folder, runs);
  std::fprintf(stderr, "listing_bench: unknown child mode\n");
  return 2;
}

// ---- The driver ------------------------------------------------------------

struct ProcessFigures {
  bool ran = false;
  DWORD exitCode = 1;
  double seconds = 0;
  double peakMegabytes = 0;
  std::string output;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `commandLine` with its output in `outputFile`, read back afterwards,
// or thrown away without one; its wall time and the largest peak working set
// seen while it ran.
ProcessFigures RunProcess(const std::wstring& exe, std::wstring commandLine,
                          const std::optional<fs::path>& outputFile = std::nullopt) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE out = outputFile ? CreateFileW(outputFile->c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        &inherit, CREATE_ALWAYS, 0, nullptr)
                          : nul;
  ProcessFigures f;
  if (out == INVALID_HANDLE_VALUE || nul == INVALID_HANDLE_VALUE) {
    CloseHandle(out);
    CloseHandle(nul);
    return f;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = nul;
  PROCESS_INFORMATION info{};
  const auto start = std::chrono::steady_clock::now();
  f.ran = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                         nullptr, nullptr, &startup, &info);
  if (f.ran) {
    // The system forgets a process's memory figures once it has ended.
    while (WaitForSingleObject(info.hProcess, 5) == WAIT_TIMEOUT)
      f.peakMegabytes = std::max(f.peakMegabytes, PeakMegabytes(info.hProcess));
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GetExitCodeProcess(info.hProcess, &f.exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  if (out != nul) CloseHandle(out);
  CloseHandle(nul);
  if (outputFile) f.output = ReadFile(*outputFile);
  return f;
}

// A file of its own for each process's output, in a folder of this run's,
// removed at its end as far as it can be: Wine may hold a finished child's
// handle to its output a little longer, which would bar the next process.
fs::path ScratchFile(const fs::path& scratch, const std::wstring& what) {
  return scratch / (what + L".txt");
}

struct Line {
  std::string name;
  int rows = 0;
  double seconds = 0;
};

std::vector<Line> ParseReport(const std::string& output) {
  std::vector<Line> lines;
  std::istringstream in(output);
  std::string text;
  while (std::getline(in, text)) {
    Line line;
    std::istringstream fields(text);
    if (std::getline(fields, line.name, '\t') && fields >> line.rows >> line.seconds)
      lines.push_back(line);
  }
  return lines;
}

std::wstring Quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

std::wstring OwnExe() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return path;
}

// The book of `rows` contacts in `books`, made there the first time;
// nullopt, with the reason printed, when it cannot be made.
std::optional<fs::path> BookFolder(const fs::path& books, int rows) {
  const fs::path folder = books / ("contacts-" + std::to_string(rows));
  if (fs::exists(folder / L"_.udb")) return folder;
  fs::create_directories(folder);
  const vorenta::settings::Settings settings;
  // Made under another name first, so an interrupted run leaves no half book.
  const fs::path partial = folder / L"_.udb.partial";
  fs::remove(partial);
  try {
    const double seconds = Seconds([&] {
      vorenta::bench::MakeContactBook(toolkit::Narrow(partial.wstring()), rows,
                                      settings.DatabasePassword);
    });
    fs::rename(partial, folder / L"_.udb");
    std::printf("made a book of %d rows in %.1f s\n", rows, seconds);
    return folder;
  } catch (const std::exception& e) {
    fs::remove(partial);
    std::printf("\nno book of %d rows: %s\n", rows, e.what());
    return std::nullopt;
  }
}

struct Measured {
  std::string name;
  int rows = 0;
  double seconds = 0;
  double peakMegabytes = 0;  // of its process; 0 for a step inside one
};

// The figures of one child of this program, or of udbtool.
std::vector<Measured> MeasureChild(const std::wstring& mode, const fs::path& folder, int runs,
                                   const fs::path& scratch) {
  const std::wstring commandLine =
      L"listing_bench.exe --child " + mode + L" " + Quoted(folder) + L" " + std::to_wstring(runs);
  ProcessFigures f = RunProcess(OwnExe(), commandLine, ScratchFile(scratch, mode));
  // On a loaded machine Wine now and then ends a new process at once, having
  // run nothing of it: that one case gets a second start.
  if (f.ran && f.exitCode != 0 && f.output.empty() && f.seconds < 1)
    f = RunProcess(OwnExe(), commandLine, ScratchFile(scratch, mode + L"-again"));
  std::vector<Line> lines = ParseReport(f.output);
  if (!f.ran || f.exitCode != 0 || lines.empty()) {
    std::fprintf(stderr, "listing_bench: the %ls process %s (exit code %lu)\n", mode.c_str(),
                 f.ran ? "failed" : "could not be started", f.exitCode);
    return {};
  }
  std::vector<Measured> measured;
  for (const Line& line : lines) measured.push_back({line.name, line.rows, line.seconds, 0});
  measured.front().peakMegabytes = f.peakMegabytes;  // the process's peak, shown once
  return measured;
}

Measured MeasureDump(const std::wstring& udbtool, const fs::path& folder, int rows, int runs) {
  std::vector<double> times;
  double peak = 0;
  for (int r = 0; r <= runs; ++r) {
    const ProcessFigures f = RunProcess(udbtool, L"udbtool.exe dump " + Quoted(folder / L"_.udb"));
    if (!f.ran || f.exitCode != 0) std::fprintf(stderr, "listing_bench: udbtool dump failed\n");
    peak = std::max(peak, f.peakMegabytes);
    if (r > 0) times.push_back(f.seconds);
  }
  return {"udbtool dump (whole process)", rows, Median(times), peak};
}

struct BookFigures {
  int rows = 0;
  double diskMegabytes = 0;
  std::vector<Measured> open, cells, query, window;
  Measured dump;
};

void PrintRow(const Measured& m, double diskMegabytes) {
  std::printf("  %-30s %8d %9.3f s", m.name.c_str(), m.rows, m.seconds);
  if (m.peakMegabytes > 0)
    std::printf(" %9.1f MB %8.2f", m.peakMegabytes, m.peakMegabytes / diskMegabytes);
  std::printf("\n");
}

void PrintBook(const BookFigures& b) {
  std::printf("\nbook of %d rows: %.1f MB on disk\n", b.rows, b.diskMegabytes);
  std::printf("  %-30s %8s %11s %12s %8s\n", "", "rows", "time", "peak", "/ disk");
  for (const auto* group : {&b.open, &b.cells, &b.query, &b.window})
    for (const Measured& m : *group) PrintRow(m, b.diskMegabytes);
  PrintRow(b.dump, b.diskMegabytes);
  if (b.cells.empty() || b.query.empty()) return;
  const Measured& cells = b.cells.front();
  const Measured& query = b.query.front();
  std::printf("  query / cells: time %.2f, peak %.2f\n", query.seconds / cells.seconds,
              query.peakMegabytes / cells.peakMegabytes);
  if (!b.window.empty())
    std::printf("  window listing / udbtool dump: time %.2f, peak %.2f\n",
                b.window.front().seconds / b.dump.seconds,
                b.window.front().peakMegabytes / b.dump.peakMegabytes);
}

std::vector<int> ParseRowCounts(const std::wstring& list) {
  std::vector<int> counts;
  std::wistringstream in(list);
  std::wstring item;
  while (std::getline(in, item, L','))
    if (const int n = _wtoi(item.c_str()); n > 0) counts.push_back(n);
  return counts;
}

int RunDriver(int argc, wchar_t** argv) {
  const std::wstring udbtool = argv[1];
  std::vector<int> rowCounts = {100000, 1000000};
  int runs = 3;
  fs::path books = fs::temp_directory_path() / L"vorenta-listing-bench";
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::wstring name = argv[i];
    if (name == L"--rows") rowCounts = ParseRowCounts(argv[i + 1]);
    if (name == L"--runs") runs = std::max(1, _wtoi(argv[i + 1]));
    if (name == L"--books") books = argv[i + 1];
  }
  const fs::path scratch = books / (L"output-" + std::to_wstring(GetCurrentProcessId()));
  fs::create_directories(scratch);

  std::printf(
      "median of %d runs after one warm-up; peak = the peak working set of the process, "
      "on its first line; / disk = peak over the book's size on disk\n",
      runs);
  std::vector<BookFigures> all;
  for (const int rows : rowCounts) {
    const std::optional<fs::path> made = BookFolder(books, rows);
    if (!made) continue;
    const fs::path& folder = *made;
    BookFigures b;
    b.rows = rows;
    b.diskMegabytes = static_cast<double>(fs::file_size(folder / L"_.udb")) / 1e6;
    b.open = MeasureChild(L"open", folder, runs, scratch);
    b.cells = MeasureChild(L"cells", folder, runs, scratch);
    b.query = MeasureChild(L"query", folder, runs, scratch);
    b.window = MeasureChild(L"window", folder, runs, scratch);
    b.dump = MeasureDump(udbtool, folder, rows, runs);
    PrintBook(b);
    all.push_back(std::move(b));
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);

  if (all.size() < 2 || all.front().query.empty() || all.back().query.empty()) return 0;
  const BookFigures& small = all.front();
  const BookFigures& large = all.back();
  std::printf("\n%d rows / %d rows: disk %.2f; query time %.2f, peak %.2f", large.rows, small.rows,
              large.diskMegabytes / small.diskMegabytes,
              large.query.front().seconds / small.query.front().seconds,
              large.query.front().peakMegabytes / small.query.front().peakMegabytes);
  if (!small.window.empty() && !large.window.empty())
    std::printf("; window peak %.2f",
                large.window.front().peakMegabytes / small.window.front().peakMegabytes);
  std::printf("\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring(argv[1]) == L"--child")
    return RunChild(argv[2], toolkit::Narrow(argv[3]) + "\\", std::max(1, _wtoi(argv[4])));
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: listing_bench UDBTOOL.EXE [--rows N[,N...]] [--runs R] "
                 "[--books FOLDER]\n");
    return 2;
  }
  return RunDriver(argc, argv);
}
