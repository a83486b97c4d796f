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

// A heap full of holes: as many blocks as the argument are taken and every other one given back,
// then blocks come and go among the holes.
template <typename Alloc, typename Free>
void holes(benchmark::State &state, Alloc alloc, Free release) {
  std::vector<int> sizes = mixedsizes();
  std::vector<void *> live;
  for (int64_t i = 0; i < state.range(0); i++) {
    void *p = alloc(sizes[i % sizes.size()]);
    if (i % 2)
      release(p);
    else
      live.push_back(p);
  }
  churnwindow(state, sizes, live, alloc, release);
}

void *lowalloc(int n) { return vk_lowmem_alloc(n, VK_HERE); }
void lowdealloc(void *p) { vk_lowmem_dealloc(p, VK_HERE); }
void *cmalloc(int n) { return malloc(static_cast<size_t>(n)); }
void cfree(void *p) { free(p); }

void BM_lowmem_alloc_dealloc(benchmark::State &state) {
  heaps h;
  churn(state, lowalloc, lowdealloc);
}

void BM_malloc_free(benchmark::State &state) {
  churn(state, cmalloc, cfree);
}

void BM_lowmem_holes(benchmark::State &state) {
  heaps h;
  holes(state, lowalloc, lowdealloc);
}

void BM_malloc_holes(benchmark::State &state) { holes(state, cmalloc, cfree); }

}  // namespace

BENCHMARK(BM_lowmem_alloc_dealloc);
BENCHMARK(BM_malloc_free);
BENCHMARK(BM_lowmem_holes)->Arg(2000)->Arg(20000);
BENCHMARK(BM_malloc_holes)->Arg(2000)->Arg(20000);
