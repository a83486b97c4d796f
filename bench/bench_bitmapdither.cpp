// The error diffusion of a texture's mip chain: a 256 x 256 32-bit picture and its halvings down
// to 1 x 1, each dithered into 16 bits (5-6-5) and into 15 bits with alpha, on the dithers' row
// loop beside their pixel-call loop (the same pixels, the reference here). The program ends with
// the time of the pixel calls over the row loop's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_ratio.h"
#include "bench_support.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapditherpath.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"

namespace {

// The chain's pictures at 32 bits: gradients with grain and an alpha ramp.
std::vector<vk_tbitmap *> chain() {
  std::vector<vk_tbitmap *> levels;
  uint32_t seed = 61;
  for (int side = 256; side >= 1; side /= 2) {
    vk_tbitmap *b = vk_bitmap_create("level", side, side, 32);
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = static_cast<int>(seed >> 28);
        vk_bitmap_setpixel(b, x, y, x * 255 / side, (x + grain) & 0xFF, (y * 3 + grain) & 0xFF, (x ^ y) & 0xFF);
      }
    levels.push_back(b);
  }
  return levels;
}

void dither(benchmark::State &state, bool rows) {
  heaps h;
  const bool saved = vk_bitmapditherpath_setrows(rows);
  std::vector<vk_tbitmap *> levels = chain();
  for (auto _ : state) {
    for (vk_tbitmap *origin : levels) {
      vk_tbitmap *b = vk_bitmap_create("into", origin->sizex, origin->sizey, 16);
      vk_bitmap_dither(b, origin);
      vk_tbitmap *a = vk_bitmap_create("into", origin->sizex, origin->sizey, 15);
      vk_bitmap_ditherwithalpha(a, origin);
      benchmark::ClobberMemory();
      vk_bitmap_free(a);
      vk_bitmap_free(b);
    }
  }
  for (vk_tbitmap *b : levels) vk_bitmap_free(b);
  vk_bitmapditherpath_setrows(saved);
}

void BM_ditherrows(benchmark::State &state) { dither(state, true); }
void BM_ditherpixelcalls(benchmark::State &state) { dither(state, false); }

BENCHMARK(BM_ditherrows)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ditherpixelcalls)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  return vk_bench_ratiomain(argc, argv, "BM_ditherpixelcalls", "BM_ditherrows",
                            "256 x 256 mip chain into 16 and 15 bits, time pixel calls / row loop: %.2f\n");
}
