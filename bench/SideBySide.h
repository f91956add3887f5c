// A benchmark main that runs every benchmark, then prints the ratio of each pair the program
// names (candidate / baseline), so one run shows the comparison. With repetitions (interleaved,
// so that a spell of load on the machine falls on both sides alike) the ratio is that of the
// medians, and the ratio of the minima follows it; the console then shows the aggregates only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TSideBySideReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    std::vector<Run> Shown;
    for (const Run& R : Runs) {
      if (R.run_type == Run::RT_Iteration && R.iterations > 0) {
        // Pairs are named without the options a benchmark's name carries ("/min_time:0.500").
        std::string Name = R.benchmark_name();
        if (const auto Option = Name.find("/min_time:"); Option != std::string::npos) Name.erase(Option);
        if (const auto Option = Name.find("/repeats:"); Option != std::string::npos) Name.erase(Option);
        Seconds[Name].push_back(R.GetAdjustedRealTime());
      }
      if (R.run_type != Run::RT_Iteration || R.repetitions <= 1) Shown.push_back(R);
    }
    if (!Shown.empty()) ConsoleReporter::ReportRuns(Shown);
  }
  std::map<std::string, std::vector<double>> Seconds;
};

inline double MedianOf(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const std::size_t M = V.size() / 2;
  return V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2;
}

// Pairs of (candidate, baseline) benchmark names; returns the process exit code.
inline int RunSideBySide(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& Pairs) {
  benchmark::Initialize(&argc, argv);
  TSideBySideReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  for (const auto& [Candidate, Baseline] : Pairs) {
    const auto C = Reporter.Seconds.find(Candidate), B = Reporter.Seconds.find(Baseline);
    if (C == Reporter.Seconds.end() || B == Reporter.Seconds.end()) continue;
    const double CMedian = MedianOf(C->second), BMedian = MedianOf(B->second);
    if (BMedian <= 0) continue;
    if (C->second.size() < 2 || B->second.size() < 2) {
      std::printf("ratio %s / %s = %.3f\n", Candidate.c_str(), Baseline.c_str(), CMedian / BMedian);
      continue;
    }
    const double CMin = *std::min_element(C->second.begin(), C->second.end());
    const double BMin = *std::min_element(B->second.begin(), B->second.end());
    std::printf("ratio %s / %s = %.3f (medians of %zu and %zu runs; minima %.3f)\n",
                Candidate.c_str(), Baseline.c_str(), CMedian / BMedian, C->second.size(),
                B->second.size(), BMin > 0 ? CMin / BMin : 0.0);
  }
  return 0;
}
