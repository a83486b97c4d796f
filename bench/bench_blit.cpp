// Bitmap blits over a 640 x 480 draw buffer: the 16-bit copy beside memcpy of the same rows, the
// 32-bit alpha blit and the 2x zoom beside SDL2's software blits (SDL_BlitSurface of ARGB8888 onto
// RGB565 in blend mode, SDL_BlitScaled), and the rotozoom beside a plain closed-form loop.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_support.h"
#include "bitmap/vk_bitmap.h"
#include "math/vk_math.h"

namespace {

// Times the engine's screen blits, each beside a reference loop over a picture of the same size,
// handing both to versus with a byte count for one pass. Each benchmark opens its 640 x 480 screen
// first, then fills a bitmap from a fixed pseudo-random sequence, so the pixels are the same on
// every run. The SDL references draw into a surface of their own; memcpy and the closed-form loop
// write to the draw buffer itself.
const int kw = 640, kh = 480;

struct screen : benchscreen {
  screen() : benchscreen(kw, kh) {}
};

vk_tbitmap *picture(int sizex, int sizey, int depth) {
  vk_tbitmap *b = vk_bitmap_create("bench", sizex, sizey, depth);
  uint32_t x = 7;
  for (int i = 0; i < b->size; i++) {
    x = x * 1664525u + 1013904223u;
    b->picture.get()[i] = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

void BM_blit16_flat_vs_memcpy(benchmark::State &state) {
  screen s;
  vk_tbitmap *b = picture(kw, kh, 16);
  uint16_t *p = screen::pixels();
  const uint8_t *src = b->picture.get();
  versus(
      state, [b] { vk_screen_drawbitmap(0, 0, b, 0, 255, 255, 255, 255); },
      [p, src] {
        // p counts 16-bit pixels and src counts bytes, so only src needs the factor 2: row 1
        // starts at p + 640 and src + 1280, both 1280 bytes in.
        for (int y = 0; y < kh; y++) memcpy(p + y * kw, src + y * kw * 2, kw * 2);
      },
      kw * kh * 2);
  vk_bitmap_free(b);
}

void BM_blit32_alpha_vs_sdl(benchmark::State &state) {
  screen s;
  vk_tbitmap *b = picture(kw, kh, 32);
  // The surface uses the bitmap's memory without copying it, so b has to outlive src. The format
  // names the packed value from its top byte down; on a little-endian machine the bytes lie as A,
  // R, G, B.
  SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(b->picture.get(), kw, kh, 32, kw * 4, SDL_PIXELFORMAT_BGRA8888);
  SDL_Surface *dst = SDL_CreateRGBSurfaceWithFormat(0, kw, kh, 16, SDL_PIXELFORMAT_RGB565);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  versus(
      state, [b] { vk_screen_drawbitmap(0, 0, b, 10, 255, 255, 255, 255); },
      [src, dst] { SDL_BlitSurface(src, nullptr, dst, nullptr); }, kw * kh * 4);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  vk_bitmap_free(b);
}

void BM_zoom2x_vs_sdl(benchmark::State &state) {
  screen s;
  vk_tbitmap *b = picture(kw / 2, kh / 2, 16);
  // The pitch is in bytes: 320 pixels of 2 bytes make 640, the same number as kw.
  SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(b->picture.get(), kw / 2, kh / 2, 16, kw, SDL_PIXELFORMAT_RGB565);
  SDL_Surface *dst = SDL_CreateRGBSurfaceWithFormat(0, kw, kh, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Rect whole = {0, 0, kw, kh};
  versus(
      state, [b] { vk_screen_drawbitmapzoom(0, 0, kw, kh, 0, 0, kw / 2, kh / 2, b, 0, 255, 255, 255, 255); },
      [src, dst, &whole] { SDL_BlitScaled(src, nullptr, dst, &whole); }, kw * kh * 2);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  vk_bitmap_free(b);
}

// The turned copy in closed form: per pixel the two products, the shifts and the bounds test.
void BM_rotozoom_vs_closedform(benchmark::State &state) {
  screen s;
  vk_tbitmap *b = picture(kw, kh, 16);
  uint16_t *p = screen::pixels();
  const uint16_t *src = reinterpret_cast<const uint16_t *>(b->picture.get());
  const int angle = 1000, ahead = angle + 2048;
  const int64_t c = vk_math_getxcos(ahead), sn = vk_math_getxsin(ahead);
  const int64_t kxx = sn, kxy = c, kyx = c, kyy = sn;
  const int cx = kw / 2, cy = kh / 2;
  versus(
      state, [b] { vk_screen_drawbitmaprotozoom(0, 0, kw, kh, 0, 0, kw, kh, angle, b, 0, 255, 255, 255, 255); },
      [&] {
        for (int y = 0; y < kh; y++)
          for (int x = 0; x < kw; x++) {
            int64_t dx = x - cx, dy = y - cy;
            // The factors carry 12 fraction bits, which the shift removes. With c = 4096 and sn =
            // 0, pixel (330, 240) has dx = 10, dy = 0 and reads source (320, 230).
            int64_t sx = cx + ((kxx * dx + kxy * dy) >> 12), sy = cy - ((kyx * dx - kyy * dy) >> 12);
            // Pixels whose source falls outside the picture keep what the draw buffer held.
            if (sx >= 0 && sx < kw && sy >= 0 && sy < kh) p[y * kw + x] = src[sy * kw + sx];
          }
      },
      kw * kh * 2);
  vk_bitmap_free(b);
}

}  // namespace

BENCHMARK(BM_blit16_flat_vs_memcpy)->UseManualTime();
BENCHMARK(BM_blit32_alpha_vs_sdl)->UseManualTime();
BENCHMARK(BM_zoom2x_vs_sdl)->UseManualTime();
BENCHMARK(BM_rotozoom_vs_closedform)->UseManualTime();
