// The named-callback registry as modules and plugin libraries use it: running an entry (which
// switches the argument accessors to the parameter slots around the call) against a plain indirect
// call, and finding a name among the start-up's import callbacks against a walk of the same names
// in a vector of strings. After the runs the ratios are printed.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_support.h"
#include "script/vk_plugin.h"

namespace {

int g_counter;
int __attribute__((noinline)) counted() { return ++g_counter; }

// The registry as start-up leaves it: 90 import callbacks under one name, then a named service.
std::vector<std::string> names() {
  std::vector<std::string> list(90, "vk_pim_importcb");
  list.push_back("vk_bitmap_extensionload");
  return list;
}

void BM_vk_plugin_callbackrunintfunction(benchmark::State &state) {
  heaps h;
  vk_plugin_install();
  vk_tplugincallback *e = vk_plugin_callbackinsert("vk_base_managecb", counted, 0);
  for (auto _ : state) benchmark::DoNotOptimize(vk_plugin_callbackrunintfunction(e));
  vk_plugin_callbackfree();
}

void BM_indirect_call(benchmark::State &state) {
  int (*volatile function)() = counted;
  for (auto _ : state) benchmark::DoNotOptimize(function());
}

void BM_vk_plugin_callbackgetnamedfunction(benchmark::State &state) {
  heaps h;
  vk_plugin_install();
  for (const std::string &n : names()) vk_plugin_callbackinsert(n.c_str(), counted, 1);
  for (auto _ : state) benchmark::DoNotOptimize(vk_plugin_callbackgetnamedfunction("vk_bitmap_extensionload"));
  vk_plugin_callbackfree();
}

void BM_vector_find(benchmark::State &state) {
  std::vector<std::string> list = names();
  const char *wanted = "vk_bitmap_extensionload";
  for (auto _ : state) {
    const std::string *found = nullptr;
    for (const std::string &n : list)
      if (strcasecmp(n.c_str(), wanted) == 0) {
        found = &n;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_vk_plugin_callbackrunintfunction)->Repetitions(5);
BENCHMARK(BM_indirect_call)->Repetitions(5);
BENCHMARK(BM_vk_plugin_callbackgetnamedfunction)->Repetitions(5);
BENCHMARK(BM_vector_find)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("registry run / indirect call time ratio: %.2f\n",
              reporter.ratio("BM_vk_plugin_callbackrunintfunction", "BM_indirect_call"));
  std::printf("registry lookup / vector walk time ratio: %.2f\n",
              reporter.ratio("BM_vk_plugin_callbackgetnamedfunction", "BM_vector_find"));
  benchmark::Shutdown();
  return 0;
}
