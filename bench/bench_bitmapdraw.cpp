// Drawing into 512 x 512 bitmaps: the 16-bit flat blit and the 32-bit to 16-bit alpha blit (on the
// loop the processor picks, and on the 128-bit one) beside memcpy of the same rows, and the flat
// box beside memset of them.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_support.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapblitpath.h"
#include "bitmap/vk_bitmapdraw.h"

namespace {

const int kn = 512;

struct engine : benchscreen {
  engine() : benchscreen(64, 64) {}
};

vk_tbitmap *picture(int depth) {
  vk_tbitmap *b = vk_bitmap_create("bench", kn, kn, depth);
  uint32_t x = 3;
  for (int i = 0; i < b->size; i++) {
    x = x * 1664525u + 1013904223u;
    b->picture.get()[i] = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

void rows(uint8_t *dst, const uint8_t *src, int rowbytes) {
  for (int y = 0; y < kn; y++) memcpy(dst + y * rowbytes, src + y * rowbytes, static_cast<size_t>(rowbytes));
}

void BM_bitmap_blit16_flat_vs_memcpy(benchmark::State &state) {
  engine e;
  vk_tbitmap *d = picture(16), *s = picture(16);
  uint8_t *dp = d->picture.get(), *sp = s->picture.get();
  versus(state, [d, s] { vk_bitmap_drawbitmap(d, 0, 0, s, 0, 255, 255, 255, 255); }, [dp, sp] { rows(dp, sp, kn * 2); },
         kn * kn * 2);
  vk_bitmap_free(d);
  vk_bitmap_free(s);
}

void BM_bitmap_blit32to16_alpha_vs_memcpy(benchmark::State &state) {
  engine e;
  const bool wide = vk_bitmapblitpath_setwide(state.range(0) != 0);
  vk_tbitmap *d = picture(16), *s = picture(32);
  uint8_t *dp = d->picture.get(), *sp = s->picture.get();
  versus(state, [d, s] { vk_bitmap_drawbitmap(d, 0, 0, s, 10, 255, 255, 255, 255); }, [dp, sp] { rows(dp, sp, kn * 2); },
         kn * kn * 2);
  vk_bitmap_free(d);
  vk_bitmap_free(s);
  vk_bitmapblitpath_setwide(wide);
}

void BM_bitmap_box_flat_vs_memset(benchmark::State &state) {
  engine e;
  vk_tbitmap *d = picture(16);
  uint8_t *dp = d->picture.get();
  versus(
      state, [d] { vk_bitmap_drawbox(d, 0, 0, kn, kn, 255, 200, 100, 50, 0, 255, 255, 255, 255); },
      [dp] {
        for (int y = 0; y < kn; y++) memset(dp + y * kn * 2, 0x5a, kn * 2);
      },
      kn * kn * 2);
  vk_bitmap_free(d);
}

}  // namespace

BENCHMARK(BM_bitmap_blit16_flat_vs_memcpy)->UseManualTime();
// Argument 1: the widest loop the processor has; 0: the 128-bit one.
BENCHMARK(BM_bitmap_blit32to16_alpha_vs_memcpy)->Arg(1)->Arg(0)->UseManualTime();
BENCHMARK(BM_bitmap_box_flat_vs_memset)->UseManualTime();
