// For the timed programs (those that run as the Windows build under Wine, without Google
// Benchmark): the wall time of one run and the median of many.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

template <class F>
double Milliseconds(F&& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

inline double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}
