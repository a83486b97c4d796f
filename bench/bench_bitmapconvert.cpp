// The bitmap depth converters on a 2048 x 2048 picture, 24 to 16 bits and 8 to 16 bits through
// the palette's cache, beside a memcpy of the converted picture (the bytes the converter writes).
// The counter engine_vs_reference above 1 means the converter is the faster; the target is a
// converter within 3 times the copy (engine_vs_reference at least 0.33).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"

namespace {

const int kside = 2048;

void convert(benchmark::State &state, int bitpixel) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 256 << 20, nullptr);
  vk_tbitmap *source = vk_bitmap_create("bench", kside, kside, bitpixel);
  uint32_t x = 7;
  uint8_t *p = source->picture;
  for (int i = 0; i < source->size; i++) {
    x = x * 1664525u + 1013904223u;
    p[i] = static_cast<uint8_t>(x >> 24);
  }
  std::vector<uint8_t> copy(static_cast<size_t>(kside) * kside * 2);
  using clock = std::chrono::steady_clock;
  double enginetime = 0, referencetime = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vk_tbitmap *b = vk_bitmap_copy(source);
    state.ResumeTiming();
    auto t0 = clock::now();
    vk_bitmap_convert(b, 16);
    benchmark::ClobberMemory();
    auto t1 = clock::now();
    memcpy(copy.data(), b->picture, copy.size());
    benchmark::ClobberMemory();
    auto t2 = clock::now();
    double e = std::chrono::duration<double>(t1 - t0).count(), r = std::chrono::duration<double>(t2 - t1).count();
    enginetime += e;
    referencetime += r;
    state.SetIterationTime(e);
    state.PauseTiming();
    vk_bitmap_free(b);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(copy.size()));
  state.counters["reference_us"] = referencetime / static_cast<double>(state.iterations()) * 1e6;
  state.counters["engine_vs_reference"] = enginetime > 0 ? referencetime / enginetime : 0;
  vk_bitmap_free(source);
  vk_driver_stop(table);
}

void BM_convert24to16_vs_memcpy(benchmark::State &state) { convert(state, 24); }
void BM_convert8to16_vs_memcpy(benchmark::State &state) { convert(state, 8); }

}  // namespace

BENCHMARK(BM_convert24to16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert8to16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
