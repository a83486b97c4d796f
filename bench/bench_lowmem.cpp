// Tracked heap allocation against the C library's malloc and free, on the same mixed sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/vk_lowmem.h"
#include "core/vk_sys.h"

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

// Allocates a window of live blocks and frees them in a shuffled order.
template <typename Alloc, typename Free>
void churn(benchmark::State &state, Alloc alloc, Free release) {
  std::vector<int> sizes = mixedsizes();
  std::vector<void *> live(256, nullptr);
  size_t k = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < live.size(); i++) {
      size_t slot = (i * 97) % live.size();
      if (live[slot]) release(live[slot]);
      live[slot] = alloc(sizes[k++ % sizes.size()]);
    }
  }
  for (void *p : live)
    if (p) release(p);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}

void BM_lowmem_alloc_dealloc(benchmark::State &state) {
  vk_sys_setdebugmode(0);
  vk_lowmem_init(64 << 20);
  churn(
      state, [](int n) { return vk_lowmem_alloc(n, VK_HERE); }, [](void *p) { vk_lowmem_dealloc(p, VK_HERE); });
  vk_lowmem_reset();
}

void BM_malloc_free(benchmark::State &state) {
  churn(
      state, [](int n) { return malloc(static_cast<size_t>(n)); }, [](void *p) { free(p); });
}

}  // namespace

BENCHMARK(BM_lowmem_alloc_dealloc);
BENCHMARK(BM_malloc_free);
