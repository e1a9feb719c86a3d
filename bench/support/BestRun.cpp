// bench_best_run RUNS OUT COMMAND [ARG...]: runs COMMAND once to warm the
// caches and then RUNS times, its output into OUT, and prints
// "SECONDS MAX_RSS_KIB": the fastest run and the largest peak memory. For the
// benchmarks written as scripts. Exit status 1 when a run fails, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_best_run RUNS OUT COMMAND [ARG...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "bench_best_run: RUNS must be 1 or more, not %s\n", argv[1]);
    return 2;
  }
  const std::vector<std::string> command(argv + 3, argv + argc);
  const vorenta::bench::ChildRun run = vorenta::bench::BestOf(runs, command, argv[2]);
  if (run.status != 0) {
    std::fprintf(stderr, "bench_best_run: %s failed (status %d)\n", argv[3], run.status);
    return 1;
  }
  std::printf("%.4f %ld\n", run.seconds, run.maxRssKiB);
  return 0;
}
