// Boxes over a 640 x 480 draw buffer: type 0 beside memset of the same bytes, and the blending
// types 2, 6, 10 and 11 beside a plain per-pixel loop of the same formula.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_support.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "screen/vk_screen.h"
#include "screen/vk_screenblend.h"

namespace {

const int kw = 640, kh = 480;

struct screen : benchscreen {
  screen() : benchscreen(kw, kh) {}
};

void BM_box_flat_vs_memset(benchmark::State &state) {
  screen s;
  uint16_t *p = screen::pixels();
  versus(
      state, [] { vk_screen_drawbox(0, 0, kw, kh, 255, 200, 100, 50, 0, 255, 255, 255, 255); },
      [p] { memset(p, 0x5a, kw * kh * 2); }, kw * kh * 2);
}

// The same formula per channel in a plain loop over every pixel.
template <typename F>
void plainloop(uint16_t *p, F channel) {
  for (int i = 0; i < kw * kh; i++) {
    unsigned v = p[i];
    p[i] = vk_screen_pixelpack(channel(vk_screen_pixelred(v), 0), channel(vk_screen_pixelgreen(v), 1),
                               channel(vk_screen_pixelblue(v), 2));
  }
}

void BM_box_blend_vs_plainloop(benchmark::State &state) {
  screen s;
  uint16_t *p = screen::pixels();
  const int type = static_cast<int>(state.range(0));
  // Colour (alpha 200; 100, 60, 30) and factors (150; 200, 180, 160): T and W as the box takes them.
  const int c[3] = {100, 60, 30}, f[3] = {201, 181, 161}, t[3] = {c[0] * f[0] >> 8, c[1] * f[1] >> 8, c[2] * f[2] >> 8};
  const int w = (200 * 150) >> 8;
  auto engine = [type] { vk_screen_drawbox(0, 0, kw, kh, 200, 100, 60, 30, type, 150, 200, 180, 160); };
  switch (type) {
    case 2:
      versus(state, engine, [&] { plainloop(p, [&](int d, int k) { return d + c[k] > 255 ? 255 : d + c[k]; }); }, kw * kh * 2);
      break;
    case 6:
      versus(state, engine, [&] { plainloop(p, [&](int d, int k) { int m = (d * c[k]) >> 7; return m > 255 ? 255 : m; }); }, kw * kh * 2);
      break;
    case 10:
      versus(state, engine, [&] { plainloop(p, [&](int d, int k) { return d + (((c[k] - d) * w) >> 8); }); }, kw * kh * 2);
      break;
    default:
      versus(state, engine, [&] { plainloop(p, [&](int d, int k) { return d + (((t[k] - d) * w) >> 8); }); }, kw * kh * 2);
      break;
  }
}

}  // namespace

BENCHMARK(BM_box_flat_vs_memset)->UseManualTime();
BENCHMARK(BM_box_blend_vs_plainloop)->Arg(2)->Arg(6)->Arg(10)->Arg(11)->UseManualTime();
