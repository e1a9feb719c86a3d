#pragma once
// A command run as a child process with its output into a file, timed, and
// its peak memory (the largest resident set, from wait4) taken. POSIX only:
// the benchmarks that compare with mdbtools run natively.
//
// Linux counts in a child's peak the memory of the process it was started
// from, up to its exec: a large benchmark process measures its commands
// through bench_best_run (BestOfThrough), which is small.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace vorenta::bench {

struct ChildRun {
  int status = -1;     // exit status; -1 when it could not start or was killed
  double seconds = 0;  // wall clock
  long maxRssKiB = 0;  // peak resident memory
};

// Runs `args` (found on PATH) with standard output into `out` (a path),
// standard error discarded.
inline ChildRun RunChild(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.maxRssKiB = usage.ru_maxrss;  // kilobytes on Linux
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The fastest of `runs` runs after one that warms the caches, with the
// largest peak memory of them; the status of the first that failed.
inline ChildRun BestOf(int runs, const std::vector<std::string>& args, const std::string& out) {
  ChildRun best = RunChild(args, out);  // warm-up
  if (best.status != 0) return best;
  for (int r = 0; r < runs; ++r) {
    const ChildRun run = RunChild(args, out);
    if (run.status != 0) return run;
    best.maxRssKiB = std::max(best.maxRssKiB, run.maxRssKiB);
    if (r == 0 || run.seconds < best.seconds) best.seconds = run.seconds;
  }
  return best;
}

// BestOf run by the bench_best_run program at `bestRun`, so that the peak is
// the command's own whatever the size of the caller; `figures` is a file for
// what that program prints.
inline ChildRun BestOfThrough(const std::string& bestRun, int runs,
                              const std::vector<std::string>& args, const std::string& out,
                              const std::string& figures) {
  std::vector<std::string> through = {bestRun, std::to_string(runs), out};
  through.insert(through.end(), args.begin(), args.end());
  ChildRun run;
  run.status = RunChild(through, figures).status;
  std::FILE* f = std::fopen(figures.c_str(), "r");
  if (!f || std::fscanf(f, "%lf %ld", &run.seconds, &run.maxRssKiB) != 2) run.status = -1;
  if (f) std::fclose(f);
  std::remove(figures.c_str());
  return run;
}

}  // namespace vorenta::bench
