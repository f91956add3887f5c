// A benchmark main that runs every benchmark, then prints the ratio of each pair the program
// names (candidate / baseline, by mean real time per iteration), so one run shows the comparison.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

// Candidate and baseline run by turns, Reps times each, and the ratio of their fastest runs and
// of their medians printed: load that comes and goes falls on both alike, and the minimum is
// what each costs when nothing else runs.
inline void PrintInterleavedRatio(const std::string& Name, const std::function<void()>& Candidate,
                                  const std::function<void()>& Baseline, int Reps) {
  std::vector<double> C, B;
  auto Time = [](const std::function<void()>& Run) {
    const auto Start = std::chrono::steady_clock::now();
    Run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  };
  Candidate();  // warm: the first run pays for page faults in fresh memory
  Baseline();
  for (int I = 0; I < Reps; ++I) {
    // The order alternates too, so neither always runs in the other's wake.
    if (I % 2 == 0) {
      C.push_back(Time(Candidate));
      B.push_back(Time(Baseline));
    } else {
      B.push_back(Time(Baseline));
      C.push_back(Time(Candidate));
    }
  }
  std::sort(C.begin(), C.end());
  std::sort(B.begin(), B.end());
  const double CMed = C[C.size() / 2], BMed = B[B.size() / 2];
  std::printf("interleaved %s: %d runs each, min %.2f / %.2f ms = %.3f, median %.2f / %.2f ms = %.3f\n",
              Name.c_str(), Reps, C.front(), B.front(), C.front() / B.front(), CMed, BMed, CMed / BMed);
}
