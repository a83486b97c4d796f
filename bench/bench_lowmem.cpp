// Tracked heap allocation against the C library's malloc and free, on the same mixed sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "core/vk_lowmem.h"

namespace {

std::vector<int> mixedsizes() {
  std::vector<int> sizes(4096);
  uint32_t seed = 7;
  for (int &s : sizes) {
    seed = seed * 1664525u + 1013904223u;
    uint32_t r = seed >> 8;
    s = (r % 8 == 0) ? 1024 + static_cast<int>(r % 16384) : 8 + static_cast<int>(r % 500);
  }
  return sizes;
}

// A window of 256 live blocks of mixed sizes.
template <typename Alloc, typename Free>
void churn(benchmark::State &state, Alloc alloc, Free release) {
  churnwindow(state, mixedsizes(), 256, alloc, release);
}

void BM_lowmem_alloc_dealloc(benchmark::State &state) {
  heaps h;
  churn(
      state, [](int n) { return vk_lowmem_alloc(n, VK_HERE); }, [](void *p) { vk_lowmem_dealloc(p, VK_HERE); });
}

void BM_malloc_free(benchmark::State &state) {
  churn(
      state, [](int n) { return malloc(static_cast<size_t>(n)); }, [](void *p) { free(p); });
}

}  // namespace

BENCHMARK(BM_lowmem_alloc_dealloc);
BENCHMARK(BM_malloc_free);
