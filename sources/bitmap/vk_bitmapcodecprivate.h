// Shared between the codec units of the bitmap module: the picture a decoder writes, pixel
// packing by depth, a bounded byte reader and the studio-range YCbCr conversion.
#pragma once

#include "bitmap/vk_bitmapcodec.h"

// The raw picture a decoder writes into: the bitmap's own when it is raw and keeps its depth,
// otherwise a fresh zero-filled one that replaces the old picture when the decode is committed
// (so the data being decoded may be the bitmap's packed picture itself).
struct vk_tbitmapcodectarget {
  vk_tbitmap *bitmap;
  uint8_t *pixels;
  int sizex;
  int sizey;
  int bitpixel;
  const uint8_t *palette;  // 256 {alpha, red, green, blue} entries, or null
  uint8_t *fresh;
  int freshsize;
  // The last colour written to an 8-bit picture and its palette index (-1: none yet).
  mutable int lastcolour;
  mutable int lastindex;
};

// Opens the target for a picture of the given depth; false for a null bitmap.
bool vk_bitmapcodec_begin(vk_tbitmapcodectarget *t, vk_tbitmap *bitmap, int bitpixel);
// Makes the decoded picture the bitmap's raw picture.
void vk_bitmapcodec_commit(vk_tbitmapcodectarget *t);
// Drops a fresh picture and leaves the bitmap as it was.
void vk_bitmapcodec_abandon(vk_tbitmapcodectarget *t);

// The first palette entry nearest to (a, r, g, b) by the sum of squared channel differences.
int vk_bitmapcodec_nearest(const uint8_t *palette, int a, int r, int g, int b);

// Writes one pixel packed for the depth; pixels outside the picture are dropped.
inline void vk_bitmapcodec_put(const vk_tbitmapcodectarget &t, int x, int y, int a, int r, int g, int b) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(t.sizex) || static_cast<unsigned>(y) >= static_cast<unsigned>(t.sizey))
    return;
  size_t i = static_cast<size_t>(y) * static_cast<size_t>(t.sizex) + static_cast<size_t>(x);
  uint8_t *p = t.pixels;
  uint16_t w;
  switch (t.bitpixel) {
    case 8: {
      int colour = (a << 24) | (r << 16) | (g << 8) | b;
      if (colour != t.lastcolour) {
        t.lastcolour = colour;
        t.lastindex = t.palette ? vk_bitmapcodec_nearest(t.palette, a, r, g, b) : 0;
      }
      p[i] = static_cast<uint8_t>(t.lastindex);
      return;
    }
    case 12:
      w = static_cast<uint16_t>(((a & 0xF0) << 8) | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4));
      break;
    case 15:
      w = static_cast<uint16_t>(((a & 0x80) << 8) | ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
      break;
    case 16:
      w = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
      break;
    case 24:
      p += i * 3;
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
      return;
    case 32:
      p += i * 4;
      p[0] = static_cast<uint8_t>(a);
      p[1] = static_cast<uint8_t>(r);
      p[2] = static_cast<uint8_t>(g);
      p[3] = static_cast<uint8_t>(b);
      return;
    default:
      return;
  }
  p[i * 2] = static_cast<uint8_t>(w);
  p[i * 2 + 1] = static_cast<uint8_t>(w >> 8);
}

// Reads one pixel as four channels; coordinates are limited to the picture. Another depth leaves
// the outputs as they are.
void vk_bitmapcodec_get(const vk_tbitmapcodectarget &t, int x, int y, int *a, int *r, int *g, int *b);

// Reads a stream byte by byte; past its length it gives 0 and remembers the overrun.
struct vk_tbitmapcodecreader {
  const uint8_t *data;
  int length;
  int pos;
  bool over;
  int byte() {
    if (pos < length) return data[pos++];
    over = true;
    return 0;
  }
  // Steps over n bytes.
  void skip(int n) {
    if (n > length - pos) {
      over = true;
      pos = length;
    } else {
      pos += n;
    }
  }
};

// BT.601 studio-range integers, each channel limited to 0..255.
inline int vk_bitmapcodec_limit(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline void vk_bitmapcodec_ycbcr(int y, int cb, int cr, int *r, int *g, int *b) {
  int c = 298 * y - 4768, d = cb - 128, e = cr - 128;
  *r = vk_bitmapcodec_limit((c + 409 * e + 128) >> 8);
  *g = vk_bitmapcodec_limit((c - 100 * d - 208 * e + 128) >> 8);
  *b = vk_bitmapcodec_limit((c + 516 * d + 128) >> 8);
}

// Writes the part of a square of side pixels at (x0, y0) that lies inside the picture, from its
// luminance and alpha planes (side x side; no alpha plane: opaque) and its chroma planes at half
// resolution.
void vk_bitmapcodec_putycbcr(const vk_tbitmapcodectarget &t, int x0, int y0, int side, const uint8_t *luma,
                             const uint8_t *alpha, const uint8_t *cb, const uint8_t *cr);

// Prints a console line of the module's errors.
void vk_bitmapcodec_error(const char *text);

// The stream decoders with a bound on what they read: 1 when the stream was whole, 0 when it ran
// short (the target is then partly written).
int vk_bitmapcodec_decodedct(vk_tbitmapcodectarget *t, const uint8_t *data, int length, int mode);
int vk_bitmapcodec_decodewavelet(vk_tbitmapcodectarget *t, const uint8_t *data, int length, int mode);
// The block decoders of fixed size (data holds the whole picture).
void vk_bitmapcodec_decodevq(vk_tbitmapcodectarget *t, const uint8_t *data, int mode);
void vk_bitmapcodec_decodeetc(vk_tbitmapcodectarget *t, const uint8_t *data, int mode);
