// Shared support of the filter and colour tests: pictures painted from a colour function and
// pixels and palette entries read back as four channels.
#pragma once

#include <array>
#include <functional>

#include "bitmap/test_bitmap_support.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"

using vk_testchannels = std::array<int, 4>;  // alpha, red, green, blue

// A bitmap of the depth whose pixel (x, y) is written from colour(x, y).
inline vk_tbitmap *vk_test_painted(int sx, int sy, int bitpixel, const std::function<vk_testchannels(int, int)> &colour) {
  vk_tbitmap *b = vk_bitmap_create("painted", sx, sy, bitpixel);
  for (int y = 0; y < sy; y++)
    for (int x = 0; x < sx; x++) {
      const vk_testchannels c = colour(x, y);
      vk_bitmap_setpixel(b, x, y, c[0], c[1], c[2], c[3]);
    }
  return b;
}

inline vk_testchannels vk_test_pixel(vk_tbitmap *b, int x, int y) {
  vk_testchannels c;
  vk_bitmap_getpixel(b, x, y, &c[0], &c[1], &c[2], &c[3]);
  return c;
}

inline vk_testchannels vk_test_entry(vk_tbitmap *b, int i) {
  vk_testchannels c;
  vk_bitmap_getpalette(b, i, &c[0], &c[1], &c[2], &c[3]);
  return c;
}
