// The profiler's timing pair: one begin and end of an element against its reference, the two bare
// fast-timer reads that any timing of a span needs. After the runs the ratio is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include "bench_ratio.h"
#include "bench_support.h"
#include "core/vk_profile.h"
#include "driver/vk_driver.h"

namespace {

void BM_vk_profile_beginend(benchmark::State &state) {
  heaps h;
  vk_profile_install();
  vk_profile_enable();
  for (auto _ : state) {
    vk_profile_beginelementtime(vk_profileelementid_render);
    vk_profile_endelementtime(vk_profileelementid_render);
  }
  benchmark::DoNotOptimize(vk_profile_getelementvalue(vk_profileelementid_render));
  vk_profile_uninstall();
}

void BM_fasttimer_pair(benchmark::State &state) {
  int sum = 0;
  for (auto _ : state) {
    int start = vk_driver_getfasttimer();
    sum += vk_driver_getfasttimer() - start;
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_vk_profile_beginend);
BENCHMARK(BM_fasttimer_pair);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("begin and end / two fast-timer reads time ratio: %.2f\n",
              reporter.ratio("BM_vk_profile_beginend", "BM_fasttimer_pair"));
  benchmark::Shutdown();
  return 0;
}
