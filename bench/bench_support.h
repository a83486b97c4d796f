// Shared pieces of the benchmarks: the engine's heaps for the length of a benchmark, a churn of
// live blocks that runs the same for the engine's allocator and the C library's, and the engine
// timed beside a reference.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/vk_lowmem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "screen/vk_screen.h"

// The engine's heaps, started quietly and reset at the end of the scope.
struct heaps {
  heaps() {
    vk_sys_setdebugmode(0);
    vk_lowmem_init(64 << 20);
  }
  ~heaps() { vk_lowmem_reset(); }
};

// The platform with a console screen of the given size for the length of a benchmark, its draw
// buffer filled with a pattern.
struct benchscreen {
  vk_texternplugin *table;
  benchscreen(int sizex, int sizey) {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 16 << 20, nullptr);
    vk_screen_setmode(sizex, sizey, 16, -1, "console");
    for (int i = 0; i < sizex * sizey; i++) pixels()[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  }
  ~benchscreen() { vk_driver_stop(table); }
  static uint16_t *pixels() { return static_cast<uint16_t *>(vk_screen_getbuffer()); }
};

// A window of live blocks, each replaced in a scattered order by a block of the next size; the
// window starts with the given blocks (null slots are filled on the first round).
template <typename Alloc, typename Free>
void churnwindow(benchmark::State &state, const std::vector<int> &sizes, std::vector<void *> live, Alloc alloc,
                 Free release) {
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

template <typename Alloc, typename Free>
void churnwindow(benchmark::State &state, const std::vector<int> &sizes, size_t window, Alloc alloc, Free release) {
  churnwindow(state, sizes, std::vector<void *>(window, nullptr), alloc, release);
}

// The engine's operation and its reference timed in turn on every iteration: the benchmark's time
// is the engine's, and the counters give the reference's time and the ratio of the two (above 1
// the engine is the faster). For benchmarks registered with UseManualTime().
template <typename Engine, typename Reference>
void versus(benchmark::State &state, Engine engine, Reference reference, int64_t bytes) {
  using clock = std::chrono::steady_clock;
  double enginetime = 0, referencetime = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    engine();
    benchmark::ClobberMemory();
    auto t1 = clock::now();
    reference();
    benchmark::ClobberMemory();
    auto t2 = clock::now();
    double e = std::chrono::duration<double>(t1 - t0).count(), r = std::chrono::duration<double>(t2 - t1).count();
    enginetime += e;
    referencetime += r;
    state.SetIterationTime(e);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["reference_us"] = referencetime / static_cast<double>(state.iterations()) * 1e6;
  state.counters["engine_vs_reference"] = enginetime > 0 ? referencetime / enginetime : 0;
}
