// A benchmark main that runs every benchmark, then prints the ratio of each pair the program
// names (candidate / baseline), so one run shows the comparison. With repetitions (interleaved,
// so that a spell of load on the machine falls on both sides alike) the ratio is that of the
// medians, and the ratio of the minima follows it; the console then shows the aggregates only.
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
