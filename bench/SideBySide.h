// A benchmark main that runs every benchmark, then prints the ratio of each pair the program
// names (candidate / baseline, by mean real time per iteration), so one run shows the comparison.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TSideBySideReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && R.iterations > 0) {
        // Pairs are named without the options a benchmark's name carries ("/min_time:0.500").
        std::string Name = R.benchmark_name();
        if (const auto Option = Name.find("/min_time:"); Option != std::string::npos) Name.erase(Option);
        Seconds[Name] = R.GetAdjustedRealTime();
      }
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Seconds;
};

// Pairs of (candidate, baseline) benchmark names; returns the process exit code.
inline int RunSideBySide(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& Pairs) {
  benchmark::Initialize(&argc, argv);
  TSideBySideReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  for (const auto& [Candidate, Baseline] : Pairs) {
    const auto C = Reporter.Seconds.find(Candidate), B = Reporter.Seconds.find(Baseline);
    if (C == Reporter.Seconds.end() || B == Reporter.Seconds.end() || B->second <= 0) continue;
    std::printf("ratio %s / %s = %.3f\n", Candidate.c_str(), Baseline.c_str(), C->second / B->second);
  }
  return 0;
}
