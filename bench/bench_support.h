// Shared pieces of the heap benchmarks: the engine's heaps for the length of a benchmark, and a
// churn of live blocks that runs the same for the engine's allocator and the C library's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/vk_lowmem.h"
#include "core/vk_sys.h"

// The engine's heaps, started quietly and reset at the end of the scope.
struct heaps {
  heaps() {
    vk_sys_setdebugmode(0);
    vk_lowmem_init(64 << 20);
  }
  ~heaps() { vk_lowmem_reset(); }
};

// A window of live blocks, each replaced in a scattered order by a block of the next size.
template <typename Alloc, typename Free>
void churnwindow(benchmark::State &state, const std::vector<int> &sizes, size_t window, Alloc alloc, Free release) {
  std::vector<void *> live(window, nullptr);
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
