// Bitmap module: filters. Every filter reads with vk_bitmap_getpixel (coordinates outside the
// picture read its nearest edge pixel) and writes with vk_bitmap_setpixel, so it works on any
// depth.
#include "bitmap/vk_bitmapfilter.h"

#include <cstdlib>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "driver/vk_driver.h"

namespace {

struct argb {
  int c[4];  // alpha, red, green, blue
};

argb pixel(vk_tbitmap *b, int x, int y) {
  argb p;
  vk_bitmap_getpixel(b, x, y, &p.c[0], &p.c[1], &p.c[2], &p.c[3]);
  return p;
}

void put(vk_tbitmap *b, int x, int y, const argb &p) { vk_bitmap_setpixel(b, x, y, p.c[0], p.c[1], p.c[2], p.c[3]); }

int limit(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A raw picture to work on (uncrunched first).
bool rawpicture(vk_tbitmap *b) { return b != nullptr && vk_bitmap_uncrunch(b) && b->picture != nullptr; }

// The conversion to a depth (8 bits through the quantiser).
void todepth(vk_tbitmap *b, int bitpixel) { vk_bitmap_convert(b, bitpixel); }

// The bitmap at 24 bits takes, in each pixel, alpha 255 and the colour value(copy, x, y) computes
// from a copy of it as it was; then it goes back to its own depth.
template <typename F>
void through24(vk_tbitmap *bitmap, F value) {
  if (!rawpicture(bitmap)) return;
  const int depth = bitmap->bitpixel;
  vk_tbitmap *copy = vk_bitmap_copy(bitmap);
  vk_bitmap_convert(bitmap, 24);
  for (int y = 0; y < bitmap->sizey; y++)
    for (int x = 0; x < bitmap->sizex; x++) {
      const argb c = value(copy, x, y);
      vk_bitmap_setpixel(bitmap, x, y, 255, c.c[1], c.c[2], c.c[3]);
    }
  vk_bitmap_free(copy);
  todepth(bitmap, depth);
}

// A grey map: the grey g(pixel) of each pixel of the copy.
template <typename F>
void greymap(vk_tbitmap *bitmap, F g) {
  through24(bitmap, [&](vk_tbitmap *copy, int x, int y) {
    const int v = g(pixel(copy, x, y));
    return argb{{255, v, v, v}};
  });
}

// A blur from a copy: per channel s = centre weight * centre + the sum of the samples at the
// offsets, rounded up when s mod divisor is above half the divisor.
template <size_t n>
void blur(vk_tbitmap *bitmap, int centre, const int (&offsets)[n][2], int divisor) {
  if (!rawpicture(bitmap)) return;
  vk_tbitmap *copy = vk_bitmap_copy(bitmap);
  for (int y = 0; y < bitmap->sizey; y++)
    for (int x = 0; x < bitmap->sizex; x++) {
      argb s = pixel(copy, x, y);
      for (int &c : s.c) c *= centre;
      for (const auto &o : offsets) {
        const argb p = pixel(copy, x + o[0], y + o[1]);
        for (int k = 0; k < 4; k++) s.c[k] += p.c[k];
      }
      for (int &c : s.c) {
        if (c % divisor > divisor / 2) c += divisor;
        c /= divisor;
        if (c > 255) c = 255;
      }
      put(bitmap, x, y, s);
    }
  vk_bitmap_free(copy);
}

// The height of a pixel: the length of its colour vector.
int height(vk_tbitmap *b, int x, int y) {
  const argb p = pixel(b, x, y);
  return static_cast<int>(
      vk_driver_sqrt(static_cast<float>(p.c[1] * p.c[1] + p.c[2] * p.c[2] + p.c[3] * p.c[3])));
}

}  // namespace

void vk_bitmap_deblockfilter(vk_tbitmap *bitmap, vk_tbitmap *smooth, int factor) {
  if (!rawpicture(bitmap)) return;
  for (int y = 0; y < bitmap->sizey; y++)
    for (int x = 0; x < bitmap->sizex; x++) {
      const argb p = pixel(bitmap, x, y);
      argb q;
      if (smooth != nullptr) {
        q = pixel(smooth, x, y);
      } else {
        // The pixel, its edge neighbours, its upper corners and half of each lower corner.
        static const int whole[7][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {1, -1}, {-1, -1}};
        static const int half[2][2] = {{1, 1}, {-1, 1}};
        q = {{0, 0, 0, 0}};
        for (const auto &o : whole) {
          const argb n = pixel(bitmap, x + o[0], y + o[1]);
          for (int k = 0; k < 4; k++) q.c[k] += n.c[k];
        }
        for (const auto &o : half) {
          const argb n = pixel(bitmap, x + o[0], y + o[1]);
          for (int k = 0; k < 4; k++) q.c[k] += n.c[k] >> 1;
        }
        for (int &c : q.c) c >>= 3;
      }
      int d = 0;
      for (int k = 0; k < 4; k++) d += abs(q.c[k] - p.c[k]);
      if (((d * d) >> 4) < factor) put(bitmap, x, y, q);
    }
}

void vk_bitmap_adjustgamma(vk_tbitmap *bitmap) {
  if (!rawpicture(bitmap)) return;
  for (int y = 0; y < bitmap->sizey; y++)
    for (int x = 0; x < bitmap->sizex; x++) {
      argb p = pixel(bitmap, x, y);
      for (int k = 1; k < 4; k++) p.c[k] = limit(p.c[k] + (p.c[k] >> 3) - 16);
      put(bitmap, x, y, p);
    }
}

void vk_bitmap_smooth(vk_tbitmap *bitmap) {
  static const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  blur(bitmap, 8, ring, 16);
}

void vk_bitmap_smoothmore(vk_tbitmap *bitmap) {
  // The eight neighbours and the eight pixels two steps away along rows, columns and diagonals.
  static const int star[16][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},
                                  {-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {2, 0}, {-2, 2}, {0, 2}, {2, 2}};
  blur(bitmap, 2, star, 18);
}

void vk_bitmap_heighttoembossbumpmap1(vk_tbitmap *bitmap) {
  greymap(bitmap, [](const argb &p) { return 127 - (((p.c[1] + p.c[2] + p.c[3]) / 3) >> 1); });
}

void vk_bitmap_heighttoembossbumpmap2(vk_tbitmap *bitmap) {
  greymap(bitmap, [](const argb &p) { return ((p.c[1] + p.c[2] + p.c[3]) / 3) >> 1; });
}

void vk_bitmap_normaltoheightmap(vk_tbitmap *bitmap) {
  auto h = [](const argb &p) { return limit(4 * p.c[3] - 768); };
  if (bitmap == nullptr || bitmap->bitpixel != 8) {
    greymap(bitmap, h);
    return;
  }
  if (!rawpicture(bitmap)) return;
  vk_tbitmap *copy = vk_bitmap_copy(bitmap);
  for (int i = 0; i < 256; i++) vk_bitmap_setpalette(bitmap, i, 255, i, i, i);
  vk_bitmap_updatepalette(bitmap);
  for (int y = 0; y < bitmap->sizey; y++)
    for (int x = 0; x < bitmap->sizex; x++) vk_bitmap_setrawpixel(bitmap, x, y, h(pixel(copy, x, y)));
  vk_bitmap_free(copy);
}

void vk_bitmap_heighttonormalmap(vk_tbitmap *bitmap) {
  through24(bitmap, [](vk_tbitmap *copy, int x, int y) {
    const int h = height(copy, x, y);
    // At the right and bottom edges the neighbour is the pixel itself (getpixel clamps).
    const int dx = height(copy, x + 1, y) - h, dy = height(copy, x, y + 1) - h;
    const int l = static_cast<int>(vk_driver_sqrt(static_cast<float>(dx * dx + dy * dy)) / 1.42);
    // Heights reach 441: the channels are limited, so that steep slopes do not wrap around.
    return argb{{255, limit(dx + 127), limit(dy + 127), limit(255 - l)}};
  });
}
