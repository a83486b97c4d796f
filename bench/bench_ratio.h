// A console reporter that also keeps each run's time per iteration, so that a benchmark program
// can print the engine's time beside its reference's as a ratio once the runs are over.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.iterations > 0) times[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of one run over another's; 0 when either did not run.
  double ratio(const std::string &run, const std::string &reference) const {
    auto a = times.find(run), b = times.find(reference);
    return a == times.end() || b == times.end() || b->second <= 0 ? 0 : a->second / b->second;
  }
};
