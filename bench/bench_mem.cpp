// Small blocks through the pools against malloc and free, and the xarray against std::vector
// for appends and indexed reads.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdlib>
#include <vector>

#include "bench_ratio.h"
#include "bench_support.h"
#include "core/vk_mem.h"
#include "core/vk_xarray.h"

namespace {

// Sizes of 8 to 508 bytes: every block fits a pool cell.
std::vector<int> smallsizes() {
  std::vector<int> sizes(4096);
  uint32_t seed = 11;
  for (int &s : sizes) {
    seed = seed * 1664525u + 1013904223u;
    s = 8 + static_cast<int>((seed >> 8) % 501);
  }
  return sizes;
}

// A window of live blocks, as many as the benchmark's argument.
template <typename Alloc, typename Free>
void churn(benchmark::State &state, Alloc alloc, Free release) {
  churnwindow(state, smallsizes(), static_cast<size_t>(state.range(0)), alloc, release);
}

// A burst: n blocks taken, then all given back.
template <typename Alloc, typename Free>
void burst(benchmark::State &state, Alloc alloc, Free release) {
  std::vector<int> sizes = smallsizes();
  std::vector<void *> live(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    for (size_t i = 0; i < live.size(); i++) live[i] = alloc(sizes[i % sizes.size()]);
    for (void *p : live) release(p);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}

// The least that handing out zeroed cells of the pools' sizes costs: four stacks of ready cells,
// each cell zeroed whole (128 bytes a class, 16 bytes a store) when it is taken, and a class word
// in front of it. No allocator work at all: a floor under the pools' figures.
struct cellstacks {
  std::vector<char> arena;
  std::vector<int32_t *> ready[4];
  explicit cellstacks(size_t cells) : arena(cells * (128 + 256 + 384 + 512 + 16)) {
    char *p = arena.data();
    for (int k = 0; k < 4; k++)
      for (size_t i = 0; i < cells; i++, p += 128 * (k + 1) + 4) {
        ready[k].push_back(reinterpret_cast<int32_t *>(p));
        *ready[k].back() = k;
      }
  }
  void *take(int n) {
    int k = (n + 3) >> 7;
    int32_t *c = ready[k].back();
    ready[k].pop_back();
    __m128i *q = reinterpret_cast<__m128i *>(c);
    for (int i = 0; i < 8 * (k + 1); i++) _mm_storeu_si128(q + i, _mm_setzero_si128());
    c[0] = k;
    return c + 1;
  }
  void giveback(void *p) {
    int32_t *c = static_cast<int32_t *>(p) - 1;
    ready[*c].push_back(c);
  }
};
cellstacks *g_stacks;
void *stacktake(int n) { return g_stacks->take(n); }
void stackgiveback(void *p) { g_stacks->giveback(p); }

void *memalloc(int n) { return vk_mem_alloc(n, VK_HERE); }
void memdealloc(void *p) { vk_mem_dealloc(p, VK_HERE); }
void *cmalloc(int n) { return malloc(static_cast<size_t>(n)); }
void *ccalloc(int n) { return calloc(1, static_cast<size_t>(n)); }
void cfree(void *p) { free(p); }

void BM_mem_churn(benchmark::State &state) {
  heaps h;
  churn(state, memalloc, memdealloc);
}
void BM_malloc_churn(benchmark::State &state) { churn(state, cmalloc, cfree); }
// Pool cells come zeroed and malloc's blocks do not: calloc is the like-for-like reference.
void BM_calloc_churn(benchmark::State &state) { churn(state, ccalloc, cfree); }
// The same small blocks with the pools switched off: every one is a heap block.
void BM_mem_nopool_churn(benchmark::State &state) {
  heaps h;
  vk_mem_nofreelist();
  churn(state, memalloc, memdealloc);
  vk_mem_usefreelist();
}
void BM_cellzero_churn(benchmark::State &state) {
  cellstacks stacks(static_cast<size_t>(state.range(0)));
  g_stacks = &stacks;
  churn(state, stacktake, stackgiveback);
}
void BM_mem_burst(benchmark::State &state) {
  heaps h;
  burst(state, memalloc, memdealloc);
}
void BM_malloc_burst(benchmark::State &state) { burst(state, cmalloc, cfree); }
void BM_calloc_burst(benchmark::State &state) { burst(state, ccalloc, cfree); }
void BM_cellzero_burst(benchmark::State &state) {
  cellstacks stacks(static_cast<size_t>(state.range(0)));
  g_stacks = &stacks;
  burst(state, stacktake, stackgiveback);
}

void BM_xarray_append(benchmark::State &state) {
  heaps h;
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    vk_txarray *x = vk_xarray_newfastarray(sizeof(int), VK_HERE);
    for (int i = 0; i < n; i++) *static_cast<int *>(vk_xarray_insertcellendnz(x, VK_HERE)) = i;
    benchmark::DoNotOptimize(vk_xarray_getptrcell(x));
    vk_xarray_free(x, VK_HERE);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_vector_append(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_xarray_read(benchmark::State &state) {
  heaps h;
  int n = static_cast<int>(state.range(0));
  vk_txarray *x = vk_xarray_newarray(sizeof(int), VK_HERE);
  vk_xarray_setnbcell(x, n, VK_HERE);
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < n; i++) sum += vk_xarray_getcellint(x, i, 0);
    benchmark::DoNotOptimize(sum);
  }
  vk_xarray_free(x, VK_HERE);
  state.SetItemsProcessed(state.iterations() * n);
}

// The same sum over a run of cells checked once (vk_xarray_getcellrange): the loop over it is a
// plain array loop.
void BM_xarray_rangeread(benchmark::State &state) {
  heaps h;
  int n = static_cast<int>(state.range(0));
  vk_txarray *x = vk_xarray_newarray(sizeof(int), VK_HERE);
  vk_xarray_setnbcell(x, n, VK_HERE);
  for (auto _ : state) {
    int sum = 0;
    const int *cells = static_cast<const int *>(vk_xarray_getcellrange(x, 0, n));
    if (cells)
      for (int i = 0; i < n; i++) sum += cells[i];
    benchmark::DoNotOptimize(sum);
  }
  vk_xarray_free(x, VK_HERE);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_vector_read(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  std::vector<int> v(static_cast<size_t>(n));
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < n; i++) sum += v[static_cast<size_t>(i)];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_mem_churn)->Arg(256)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_malloc_churn)->Arg(256)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_calloc_churn)->Arg(256)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_mem_nopool_churn)->Arg(256)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_cellzero_churn)->Arg(256)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_mem_burst)->Arg(64)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_malloc_burst)->Arg(64)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_calloc_burst)->Arg(64)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_cellzero_burst)->Arg(64)->Arg(4096)->Repetitions(5);
BENCHMARK(BM_xarray_append)->Arg(1000)->Arg(100000)->Repetitions(5);
BENCHMARK(BM_vector_append)->Arg(1000)->Arg(100000)->Repetitions(5);
BENCHMARK(BM_xarray_read)->Arg(1000)->Arg(100000)->Repetitions(5);
BENCHMARK(BM_xarray_rangeread)->Arg(1000)->Arg(100000)->Repetitions(5);
BENCHMARK(BM_vector_read)->Arg(1000)->Arg(100000)->Repetitions(5);

int main(int argc, char **argv) {
  return vk_bench_ratiopairsmain(
      argc, argv,
      {{"pools / calloc time ratio, churn of 256 live blocks", "BM_mem_churn/256", "BM_calloc_churn/256"},
       {"pools / calloc time ratio, churn of 4096 live blocks", "BM_mem_churn/4096", "BM_calloc_churn/4096"},
       {"pools / calloc time ratio, burst of 4096 blocks", "BM_mem_burst/4096", "BM_calloc_burst/4096"},
       {"xarray / std::vector time ratio, 1000 appends", "BM_xarray_append/1000", "BM_vector_append/1000"},
       {"xarray / std::vector time ratio, 100000 appends", "BM_xarray_append/100000", "BM_vector_append/100000"},
       {"xarray / std::vector time ratio, 1000 indexed reads", "BM_xarray_read/1000", "BM_vector_read/1000"},
       {"xarray / std::vector time ratio, 100000 indexed reads", "BM_xarray_read/100000", "BM_vector_read/100000"},
       {"xarray / std::vector time ratio, 1000 reads of a checked range", "BM_xarray_rangeread/1000",
        "BM_vector_read/1000"},
       {"xarray / std::vector time ratio, 100000 reads of a checked range", "BM_xarray_rangeread/100000",
        "BM_vector_read/100000"}});
}
