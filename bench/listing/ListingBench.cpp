// The records tab over a book of many records, in the real main window under
// Wine: the listing, one navigation step, a search with few hits and one with
// many, and a category filter, each through its button's handler with the
// grid painted afterwards; beside them a whole `udbtool dump` of the same
// book as a process. Prints times, peak memory and the ratios in one run.
//
//   listing_bench UDBTOOL.EXE [--rows N] [--runs R]
//
// Times are medians of R runs after one warm-up. Memory is the peak working
// set: of this process before the window exists and after every step, and
// of the udbtool process (its high-water mark, polled while it runs).
#include <windows.h>
// Needs the declarations above.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/ContactBook.h"
#include "bench/support/Measure.h"
#include "settings/Settings.h"
#include "toolkit/Application.h"
#include "toolkit/Seams.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

using vorenta::bench::Median;
using vorenta::bench::Seconds;

double PeakMegabytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / 1e6;
}

struct ProcessFigures {
  double seconds = 0;
  double peakMegabytes = 0;
  DWORD exitCode = 1;
};

// Runs `commandLine` with its output thrown away; its wall time and the
// largest peak working set seen while it ran.
ProcessFigures RunProcess(const std::wstring& exe, std::wstring commandLine) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION info{};
  ProcessFigures f;
  const auto start = Clock::now();
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &info)) {
    CloseHandle(nul);
    return f;
  }
  // The system forgets a process's memory figures once it has ended.
  while (WaitForSingleObject(info.hProcess, 5) == WAIT_TIMEOUT)
    f.peakMegabytes = std::max(f.peakMegabytes, PeakMegabytes(info.hProcess));
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  GetExitCodeProcess(info.hProcess, &f.exitCode);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  CloseHandle(nul);
  return f;
}

struct Step {
  const char* name;
  std::function<void()> run;
  double seconds = 0;
  int rows = 0;
  double peakAfter = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: listing_bench UDBTOOL.EXE [--rows N] [--runs R]\n");
    return 2;
  }
  const std::wstring udbtool = argv[1];
  int rows = 100000, runs = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::wstring name = argv[i];
    if (name == L"--rows") rows = _wtoi(argv[i + 1]);
    if (name == L"--runs") runs = std::max(1, _wtoi(argv[i + 1]));
  }

  namespace toolkit = vorenta::toolkit;
  toolkit::Application application;
  application.Initialize();
  application.SetTitle("Vorenta");
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("vorenta-listing-bench-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  const std::string folder = toolkit::Narrow(dir.wstring()) + "\\";
  const std::string book = folder + "_.udb";
  const vorenta::settings::Settings settings;
  const double buildSeconds =
      Seconds([&] { vorenta::bench::MakeContactBook(book, rows, settings.DatabasePassword); });
  std::printf("book: %d rows, %.1f MB, built in %.2f s\n", rows,
              static_cast<double>(std::filesystem::file_size(dir / L"_.udb")) / 1e6, buildSeconds);

  toolkit::Seams().programFolder = [folder] { return folder; };
  // A miss would wait for a click on its box.
  toolkit::Seams().messageBox = [](HWND, const std::string&, const std::string&, unsigned) {
    return IDOK;
  };
  const double peakBefore = PeakMegabytes(GetCurrentProcess());
  {
    vorenta::ui::TForm1 form(settings);
    form.Show();
    auto search = [&form](const char* column, const char* keyword) {
      return [&form, column, keyword] {
        form.ComboBoxSeachClass.SetText(column);
        form.searchkeyword.SetText(keyword);
        form.Button_Search.Click();
      };
    };
    std::vector<Step> steps = {
        {"listing (刷)", [&] { form.Button_Refresh.Click(); }},
        {"one step (>)", [&] { form.Button_Next.Click(); }},
        {"search 姓名 某4242 (few)", search("姓名", "某4242")},
        {"search 姓名 某1 (many)", search("姓名", "某1")},
        {"filter QQ帐号", [&] {
           form.ComboBoxClass.SetText("QQ帐号");
           form.ComboBoxClassChange();
         }},
    };
    for (Step& step : steps) {
      std::vector<double> times;
      for (int r = 0; r <= runs; ++r) {
        const double t = Seconds([&] {
          step.run();
          // The grid draws the rows it shows, and only those.
          RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        });
        if (r > 0) times.push_back(t);
        application.ProcessMessages();
      }
      step.seconds = Median(times);
      step.rows = form.ADOQuery1.RecordCount();
      step.peakAfter = PeakMegabytes(GetCurrentProcess());
      if (step.name[0] == 'l') form.Button_Refresh.Click();  // the step runs from a listing
    }

    std::vector<double> dumpTimes;
    double dumpPeak = 0;
    for (int r = 0; r <= runs; ++r) {
      const ProcessFigures f =
          RunProcess(udbtool, L"udbtool.exe dump \"" + dir.wstring() + L"\\_.udb\"");
      if (f.exitCode != 0) std::fprintf(stderr, "udbtool dump failed\n");
      if (r == 0) continue;
      dumpTimes.push_back(f.seconds);
      dumpPeak = std::max(dumpPeak, f.peakMegabytes);
    }
    const double dump = Median(dumpTimes);

    std::printf("\nmedian of %d runs after one warm-up; ratio = ours / udbtool dump (below 1: "
                "ours faster or smaller)\n",
                runs);
    std::printf("%-28s %8s %10s %10s %14s\n", "step", "rows", "time", "ratio", "peak after");
    for (const Step& step : steps)
      std::printf("%-28s %8d %8.3f s %10.3f %11.1f MB\n", step.name, step.rows, step.seconds,
                  step.seconds / dump, step.peakAfter);
    std::printf("%-28s %8d %8.3f s %10s %11.1f MB  (whole process)\n", "udbtool dump", rows, dump,
                "1", dumpPeak);
    std::printf("\npeak working set of this process: %.1f MB before the window, %.1f MB after "
                "every step; ratio to udbtool dump's %.2f\n",
                peakBefore, steps.back().peakAfter, steps.back().peakAfter / dumpPeak);
  }
  toolkit::ResetSeams();
  std::filesystem::remove_all(dir);
  return 0;
}
