#pragma once
// Timing helpers of the benchmarks.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vorenta::bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall-clock seconds that `f` takes.
inline double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

// The book sizes of a --rows option ("100000,1000000"); a bad item ends the
// program `program` with exit status 2, as bad usage does.
inline std::vector<int> ParseRows(const std::string& text, const char* program) {
  std::vector<int> rows;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const int n = std::atoi(item.c_str());
    if (n <= 0) {
      std::cerr << program << ": --rows wants whole numbers above 0, not \"" << item << "\"\n";
      std::exit(2);
    }
    rows.push_back(n);
  }
  return rows;
}

// The options of a benchmark that takes --rows N[,N...] (its book sizes) and
// --runs R alone; anything else ends the program `program` with its usage
// and exit status 2.
struct SizesAndRuns {
  std::vector<int> sizes = {100000, 1000000};
  int runs = 3;
};

inline SizesAndRuns ParseSizesAndRuns(int argc, char** argv, const char* program) {
  SizesAndRuns options;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (i + 1 >= argc || (name != "--rows" && name != "--runs")) {
      std::cerr << "usage: " << program << " [--rows N[,N...]] [--runs R]\n";
      std::exit(2);
    }
    if (name == "--rows") options.sizes = ParseRows(argv[i + 1], program);
    if (name == "--runs") options.runs = std::max(1, std::atoi(argv[i + 1]));
  }
  return options;
}

}  // namespace vorenta::bench
