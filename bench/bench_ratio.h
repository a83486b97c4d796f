// A console reporter that also keeps each run's time per iteration, so that a benchmark program
// can print the engine's time beside its reference's as a ratio once the runs are over. With
// repetitions (--benchmark_repetitions, or Repetitions() on a benchmark), a benchmark's time is
// the median of its repetitions. A single-threaded benchmark on a busy machine may measure its
// processor time in place of the wall-clock time (cputime).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;     // the median time per iteration of each benchmark
  std::map<std::string, double> cputimes;  // the median processor time per iteration
  bool cputime = false;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      // A benchmark's own repetition count shows in its name; the ratios name it without.
      std::string name = r.benchmark_name();
      size_t repeats = name.find("/repeats:");
      if (repeats != std::string::npos) name.erase(repeats, name.find('/', repeats + 1) - repeats);
      double iterations = static_cast<double>(r.iterations);
      double cpu = median(cpusamples_[name], r.cpu_accumulated_time / iterations);
      double real = median(samples_[name], r.real_accumulated_time / iterations);
      cputimes[name] = cpu;
      times[name] = cputime ? cpu : real;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of one run over another's; 0 when either did not run.
  double ratio(const std::string &run, const std::string &reference) const { return over(times, run, reference); }
  // The same on processor time, whatever cputime says.
  double cpuratio(const std::string &run, const std::string &reference) const {
    return over(cputimes, run, reference);
  }

 private:
  // Adds a sample and gives the median of all so far.
  static double median(std::vector<double> &samples, double sample) {
    samples.push_back(sample);
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  static double over(const std::map<std::string, double> &m, const std::string &run, const std::string &reference) {
    auto a = m.find(run), b = m.find(reference);
    return a == m.end() || b == m.end() || b->second <= 0 ? 0 : a->second / b->second;
  }
  std::map<std::string, std::vector<double>> samples_, cpusamples_;
};

// The main of a benchmark program that sets one single-threaded run of the engine beside one of
// its reference: every benchmark runs on processor time (the machine may be busy), then the line
// `format` prints the reference's time over the engine's (one %.2f) when both ran.
inline int vk_bench_ratiomain(int argc, char **argv, const char *reference, const char *run, const char *format) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  reporter.cputime = true;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = reporter.ratio(reference, run);
  if (ratio > 0) std::printf(format, ratio);
  benchmark::Shutdown();
  return 0;
}

// The main of a benchmark program with several pairs of runs: every benchmark runs on processor
// time, then for each pair whose two runs both ran a line "what = ratio" (reference over run).
struct vk_benchratiopair {
  const char *what, *reference, *run;
};
inline int vk_bench_ratiopairsmain(int argc, char **argv, const std::vector<vk_benchratiopair> &pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  reporter.cputime = true;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const vk_benchratiopair &p : pairs) {
    const double r = reporter.ratio(p.reference, p.run);
    if (r > 0) std::printf("%s = %.2f\n", p.what, r);
  }
  benchmark::Shutdown();
  return 0;
}
