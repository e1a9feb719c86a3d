#pragma once
// Timing helpers of the benchmarks.
#include <algorithm>
#include <chrono>
#include <functional>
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

}  // namespace vorenta::bench
