// Tracked heap allocation against the C library's malloc and free, on the same mixed sizes: a
// window of live blocks, a heap full of holes, blocks taken and freed while the first heap is full
// (each one needs a heap of its own), and arrays doubled by reallocation on a full first heap.
// The ratios printed at the end are medians of repetitions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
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
void *lowrealloc(void *p, int n) { return vk_lowmem_realloc(p, n, VK_HERE); }
void *cmalloc(int n) { return malloc(static_cast<size_t>(n)); }
void cfree(void *p) { free(p); }
void *crealloc(void *p, int n) { return realloc(p, static_cast<size_t>(n)); }

// The engine's heaps with every byte of the first one taken: each block past it needs a heap.
// One block taken and freed first, so that the runs start where a program that has done so once
// stands.
struct fullheaps : heaps {
  std::vector<void *> held;
  fullheaps() {
    while (vk_lowmem_getheaplargest(0) > 0) held.push_back(lowalloc(vk_lowmem_getheaplargest(0)));
    lowdealloc(lowalloc(1));
  }
  ~fullheaps() {
    for (void *p : held) lowdealloc(p);
  }
};

// One block at a time taken, written and freed.
template <typename Alloc, typename Free>
void oneatatime(benchmark::State &state, Alloc alloc, Free release) {
  std::vector<int> sizes = mixedsizes();
  size_t k = 0;
  for (auto _ : state) {
    void *p = alloc(sizes[k++ % sizes.size()]);
    static_cast<char *>(p)[0] = 1;
    benchmark::DoNotOptimize(p);
    release(p);
  }
  state.SetItemsProcessed(state.iterations());
}

// Three arrays doubled in turn from 256 bytes to the argument's size, written as they grow.
template <typename Realloc, typename Free>
void growth(benchmark::State &state, Realloc grow, Free release) {
  const int top = static_cast<int>(state.range(0));
  for (auto _ : state) {
    void *a[3] = {};
    for (int n = 256; n <= top; n *= 2)
      for (void *&p : a) {
        p = grow(p, n);
        memset(static_cast<char *>(p) + n / 2, n & 0xff, n / 2);
      }
    for (void *p : a) release(p);
  }
  state.SetBytesProcessed(state.iterations() * 3 * 2 * top);
}

void BM_lowmem_alloc_dealloc(benchmark::State &state) {
  heaps h;
  churn(state, lowalloc, lowdealloc);
}

void BM_malloc_free(benchmark::State &state) { churn(state, cmalloc, cfree); }

void BM_lowmem_holes(benchmark::State &state) {
  heaps h;
  holes(state, lowalloc, lowdealloc);
}

void BM_malloc_holes(benchmark::State &state) { holes(state, cmalloc, cfree); }

void BM_lowmem_fullheap(benchmark::State &state) {
  fullheaps h;
  oneatatime(state, lowalloc, lowdealloc);
}

void BM_malloc_oneatatime(benchmark::State &state) { oneatatime(state, cmalloc, cfree); }

void BM_lowmem_growth(benchmark::State &state) {
  fullheaps h;
  growth(state, lowrealloc, lowdealloc);
}

void BM_realloc_growth(benchmark::State &state) { growth(state, crealloc, cfree); }

}  // namespace

BENCHMARK(BM_lowmem_alloc_dealloc)->Repetitions(5);
BENCHMARK(BM_malloc_free)->Repetitions(5);
BENCHMARK(BM_lowmem_holes)->Arg(2000)->Arg(20000)->Repetitions(5);
BENCHMARK(BM_malloc_holes)->Arg(2000)->Arg(20000)->Repetitions(5);
BENCHMARK(BM_lowmem_fullheap)->Repetitions(5);
BENCHMARK(BM_malloc_oneatatime)->Repetitions(5);
BENCHMARK(BM_lowmem_growth)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_realloc_growth)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char **argv) {
  return vk_bench_ratiopairsmain(
      argc, argv,
      {{"heaps / malloc time ratio, churn of 256 live blocks", "BM_lowmem_alloc_dealloc", "BM_malloc_free"},
       {"heaps / malloc time ratio, among 1000 holes", "BM_lowmem_holes/2000", "BM_malloc_holes/2000"},
       {"heaps / malloc time ratio, among 10000 holes", "BM_lowmem_holes/20000", "BM_malloc_holes/20000"},
       {"heaps / malloc time ratio, one block at a time past a full first heap", "BM_lowmem_fullheap",
        "BM_malloc_oneatatime"},
       {"heaps / realloc time ratio, three arrays doubled to 1 MiB on a full first heap", "BM_lowmem_growth/1048576",
        "BM_realloc_growth/1048576"},
       {"heaps / realloc time ratio, three arrays doubled to 32 MiB on a full first heap", "BM_lowmem_growth/33554432",
        "BM_realloc_growth/33554432"}});
}
