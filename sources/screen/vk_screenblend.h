// Draw types and the per-pixel blend of the screen's drawing: the primitives (pixel, line, outline,
// box) and the bitmap blits combine every new colour with the pixel already in the draw buffer
// through these steps.
#pragma once

#include <cstdint>
#include <utility>

#include "core/vk_dsppixel.h"

// The twelve draw types (the bitmap module's draw-type values; the screen uses the same numbers).
enum {
  vk_bitmap_drawflat = 0,
  vk_bitmap_drawgour = 1,
  vk_bitmap_drawflatadd = 2,
  vk_bitmap_drawgouradd = 3,
  vk_bitmap_drawflatsub = 4,
  vk_bitmap_drawgoursub = 5,
  vk_bitmap_drawflatmul = 6,
  vk_bitmap_drawgourmul = 7,
  vk_bitmap_drawflatbinary = 8,
  vk_bitmap_drawgourbinary = 9,
  vk_bitmap_drawflatalpha = 10,
  vk_bitmap_drawgouralpha = 11,
  vk_bitmap_nbdrawtype = 12,
};

// What a draw type does to one channel D of the destination with the value c it is given:
//   set    c
//   add    min(255, D + c)
//   sub    max(0, D - c)
//   mul    min(255, (D * c) >> shift)   (c = S, shift 7; or c = S * F, shift 15)
//   alpha  D + (((c - D) * w) >> 8), the product floored
// and none: the call leaves every pixel as it is.
enum {
  vk_screenblend_none = -1,
  vk_screenblend_set,
  vk_screenblend_add,
  vk_screenblend_sub,
  vk_screenblend_mul,
  vk_screenblend_alpha
};

// A colour channel or the alpha of a drawing call: 0 to 255.
inline int vk_screen_clampchannel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Factors of the primitives: above 192 limited to 255, then raised by 1 (255 gives 256).
inline int vk_screen_primitivefactor(int f) { return f < 0 ? 0 : f <= 192 ? f : (f > 255 ? 255 : f) + 1; }

// Factors of the blits: above 192 raised by 1, then limited to 255.
inline int vk_screen_blitfactor(int f) { return f < 0 ? 0 : f <= 192 ? f : (f >= 254 ? 255 : f + 1); }

// The three colour factors as passed are all at the top: the gour types then draw as the flat ones
// (lines, outlines, boxes and blits; not the single pixel).
inline bool vk_screen_fullfactors(int red, int green, int blue) { return red >= 254 && green >= 254 && blue >= 254; }

// Blend weight of the primitives from the clamped alpha and the normalised alpha factor: 0 to 256.
inline int vk_screen_primitiveweight(int alpha, int factor) {
  int w = (alpha * factor) >> 8;
  return w >= 193 ? w + 1 : w;
}

template <int op, int shift>
inline int vk_screen_blendchannel(int d, int c, int w) {
  if (op == vk_screenblend_set) return c;
  if (op == vk_screenblend_add) return d + c > 255 ? 255 : d + c;
  if (op == vk_screenblend_sub) return d - c < 0 ? 0 : d - c;
  if (op == vk_screenblend_mul) {
    int m = (d * c) >> shift;
    return m > 255 ? 255 : m;
  }
  // Arithmetic shift of a negative product: rounds toward minus infinity.
  return d + (((c - d) * w) >> 8);
}

// One pixel blended with the channel values (r, g, b) of the operation; w is the weight of alpha.
template <int op, int shift = 7>
inline uint16_t vk_screen_blend(unsigned pixel, int r, int g, int b, int w) {
  return vk_screen_pixelpack(vk_screen_blendchannel<op, shift>(vk_screen_pixelred(pixel), r, w),
                             vk_screen_blendchannel<op, shift>(vk_screen_pixelgreen(pixel), g, w),
                             vk_screen_blendchannel<op, shift>(vk_screen_pixelblue(pixel), b, w));
}

// A drawing call's colour, draw type and factors made ready for the pixel loop: the operation,
// the channel values it takes, the shift of mul and the weight of alpha.
struct vk_tscreenpaint {
  int op;
  int shift;
  int c[3];
  int weight;
};

// How the call reads its type and factors: the single pixel (no full-factor rule, gourmul as
// (D * S * F) >> 15, unknown types as type 0) or a shape (line, outline, box: the full-factor
// rule, gourmul as (D * T) >> 7, unknown types draw nothing).
enum { vk_screenpaint_pixel = 0, vk_screenpaint_shape = 1 };

vk_tscreenpaint vk_screen_preparepaint(int form, int alpha, int red, int green, int blue, int drawtype,
                                       int drawalpha, int drawred, int drawgreen, int drawblue);

// The walk of a line in 20.12 fixed point: count = n + 1 steps of (d << 12) / count from the
// first end (n the larger of |dx| and |dy|), the pixel of step i at ((fx + i * stepx) >> 12,
// (fy + i * stepy) >> 12); only the steps first to last are taken.
struct vk_tscreenlinewalk {
  int64_t fx, fy, stepx, stepy, first, last;
};
static_assert(sizeof(vk_tscreenlinewalk) == 48, "line walk");

// The walk of the part of the segment from (x1, y1) to (x2, y2) on a width by height area, each
// coordinate within 2^32 of 0; false when nothing of it is on the area.
//
// Most lines are clipped first (vk_screen_clipline) and the clipped segment is walked. That cut
// lies on the last row (column), where the walk, which takes a pixel for every position inside
// it, still has a pixel's height (width) to go: a line that lies in the bottom row and falls
// below it, more than a pixel for each pixel it moves down, would be cut down to a point or
// dropped there (the same for the right column). Such a line, mostly horizontal with its upper
// end on the last row and its lower end below, or mostly vertical with its left end on the last
// column and its right end past it, is walked as a whole and only its steps that land on the area
// are taken.
bool vk_screen_walkline(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t w, int64_t h, vk_tscreenlinewalk *walk);

// The segment from (x1, y1) to (x2, y2) clipped to a width by height area, in 64 bits: the ends
// first ordered so that y1 <= y2, then cut at the top and bottom rows and at the left and right
// columns, each cut a division truncating toward zero. False when nothing of it is left.
inline bool vk_screen_clipline(int64_t &x1, int64_t &y1, int64_t &x2, int64_t &y2, int64_t w, int64_t h) {
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y2 < 0 || y1 >= h) return false;
  if (y1 < 0) {
    x1 = x1 + (x1 - x2) * y1 / (y2 - y1);
    y1 = 0;
  }
  if (y2 >= h) {
    x2 = x1 + (h - 1 - y1) * (x2 - x1) / (y2 - y1);
    y2 = h - 1;
  }
  if (x1 < 0) {
    if (x2 < 0) return false;
    y1 = y1 + (y1 - y2) * x1 / (x2 - x1);
    x1 = 0;
  } else if (x2 < 0) {
    y2 = y2 + (y1 - y2) * x2 / (x2 - x1);
    x2 = 0;
  }
  if (x1 >= w) {
    if (x2 >= w) return false;
    y1 = y2 + (w - 1 - x2) * (y2 - y1) / (x2 - x1);
    x1 = w - 1;
  } else if (x2 >= w) {
    y2 = y1 + (w - 1 - x1) * (y2 - y1) / (x2 - x1);
    x2 = w - 1;
  }
  return true;
}
