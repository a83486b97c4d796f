// Bitmap module: the one-pass ETC1 encoder. Every 4 x 4 block is split by its quadrant averages,
// coded individually or differentially by the smaller error of its two sub-block colours, given
// for each sub-block the modifier table that best reaches the farther of the sub-block's two
// reduced colours, and its pixel indices by dithering the sub-block onto its four colours. All of
// it goes through the module's own picture operations on four 4 x 4 work bitmaps.
#include <climits>
#include <cstring>

#include "bitmap/vk_bitmapcodec.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"
#include "math/vk_math.h"

namespace {

// The intensity modifiers in pixel-index order {+a, +b, -a, -b} (the decoder's table).
const int modifiers[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},     {9, 29, -9, -29},     {13, 42, -13, -42},
                             {18, 60, -18, -60},   {24, 80, -24, -80},   {33, 106, -33, -106}, {47, 183, -47, -183}};

struct rgb {
  int c[3];
};

int q4(int c) { return (c >> 4) | (c & 0xF0); }
int q5(int c) { return (c >> 5) | (c & 0xF8); }

int distance2(const rgb &a, const rgb &b) {
  int d = 0;
  for (int k = 0; k < 3; k++) d += (a.c[k] - b.c[k]) * (a.c[k] - b.c[k]);
  return d;
}

// The differential offset of a channel and the second base colour it gives, before expansion.
int offset(int c1, int c2) { return vk_math_clamp((c2 - (c1 & 0xF8)) >> 3, -4, 3); }
int secondbase(int c1, int c2) { return (c1 & 0xF8) + 8 * offset(c1, c2); }

void flat(vk_tbitmap *dst, int x, int y, vk_tbitmap *src) { vk_bitmap_drawbitmap(dst, x, y, src, 0, 255, 255, 255, 255); }

// The source from (x, y) drawn into a work bitmap. Work pixels past the source's right or bottom
// edge (the edge blocks of a size that is not a multiple of 4) take the nearest edge pixel, so
// that an edge block is coded from its own pixels only.
void place(vk_tbitmap *w, vk_tbitmap *source, int x, int y) {
  flat(w, -x, -y, source);
  for (int j = 0; j < w->sizey; j++)
    for (int i = 0; i < w->sizex; i++) {
      if (x + i < source->sizex && y + j < source->sizey) continue;
      int a, r, g, b;
      vk_bitmap_getpixel(source, x + i, y + j, &a, &r, &g, &b);
      vk_bitmap_setpixel(w, i, j, a, r, g, b);
    }
}

struct work {
  vk_tbitmap *palette[2];    // the sub-blocks as palette pictures
  vk_tbitmap *truecolor[2];  // the same sub-blocks in true colour
};

// The average colour of the 2 x 2 quadrant of the source at (x, y) through the palette work
// bitmap.
rgb quadrant(vk_tbitmap *w, vk_tbitmap *source, int x, int y) {
  place(w, source, x, y);
  int a;
  rgb q;
  vk_bitmap_getaveragecolor(w, &a, &q.c[0], &q.c[1], &q.c[2]);
  return q;
}

// Steps 4 and 5 of a block for one sub-block of the given size at (x, y) in the source: the table
// (returned) and the indices put into the block's index bytes.
int subblock(const work &wk, int s, vk_tbitmap *source, int x, int y, int sx, int sy, const rgb &colour,
             uint8_t *block) {
  vk_tbitmap *w = wk.palette[s], *t = wk.truecolor[s];
  vk_bitmap_convert(w, 24);
  vk_bitmap_setsize(w, sx, sy);
  vk_bitmap_setsize(t, sx, sy);
  place(w, source, x, y);
  vk_bitmap_limitcolor(w, 2);
  place(t, source, x, y);
  // The reduced colour farther from the sub-block colour, the first of equals.
  rgb target{};
  int far = -1;
  for (int i = 0; i < 2; i++) {
    int a;
    rgb e;
    vk_bitmap_getpalette(w, i, &a, &e.c[0], &e.c[1], &e.c[2]);
    int d = distance2(e, colour);
    if (d > far) {
      far = d;
      target = e;
    }
  }
  // The table whose larger modifier, up or down, reaches it best, the first of equals.
  int table = 0, best = INT_MAX;
  for (int i = 1; i < 32; i += 2) {
    int m = modifiers[i >> 2][i & 3];
    rgb c;
    for (int k = 0; k < 3; k++) c.c[k] = vk_math_clamp(colour.c[k] + m, 0, 255);
    int d = distance2(target, c);
    if (d < best) {
      best = d;
      table = i >> 2;
    }
  }
  // The four colours of the table, repeated over the palette, and the sub-block dithered onto them.
  for (int j = 0; j < 4; j++) {
    int m = modifiers[table][j];
    vk_bitmap_setpalette(w, j, 255, vk_math_clamp(colour.c[0] + m, 0, 255), vk_math_clamp(colour.c[1] + m, 0, 255),
                         vk_math_clamp(colour.c[2] + m, 0, 255));
  }
  for (int i = 4; i < vk_bitmap_nbpalette; i++) {
    int a, r, g, b;
    vk_bitmap_getpalette(w, i - 4, &a, &r, &g, &b);
    vk_bitmap_setpalette(w, i, a, r, g, b);
  }
  flat(w, 0, 0, t);
  vk_bitmap_dither(w, t);
  // Pixel (px, py) of the block at bit px * 4 + py, counted from the last byte of each pair.
  const int bx = s == 0 ? 0 : (sx == 2 ? 2 : 0), by = s == 0 ? 0 : (sy == 2 ? 2 : 0);
  for (int py = 0; py < sy; py++)
    for (int px = 0; px < sx; px++) {
      int p = vk_bitmap_getrawpixel(w, px, py);
      int bit = (bx + px) * 4 + by + py;
      if (p & 2) block[5 - (bit >> 3)] |= static_cast<uint8_t>(1 << (bit & 7));
      if (p & 1) block[7 - (bit >> 3)] |= static_cast<uint8_t>(1 << (bit & 7));
    }
  return table;
}

void encodeblock(const work &wk, vk_tbitmap *source, int u, int v, uint8_t *block) {
  const int x0 = 4 * u, y0 = 4 * v;
  // 1. Quadrant averages.
  vk_tbitmap *w1 = wk.palette[0];
  vk_bitmap_convert(w1, 24);
  vk_bitmap_setsize(w1, 2, 2);
  rgb tl = quadrant(w1, source, x0, y0), tr = quadrant(w1, source, x0 + 2, y0);
  rgb bl = quadrant(w1, source, x0, y0 + 2), br = quadrant(w1, source, x0 + 2, y0 + 2);
  // 2. Split: left and right halves when the colours change more across than down.
  int h = distance2(tr, tl) + distance2(br, bl), vv = distance2(bl, tl) + distance2(br, tr);
  bool flip = !(h > vv);
  rgb c1, c2;
  for (int k = 0; k < 3; k++) {
    c1.c[k] = flip ? (tl.c[k] + tr.c[k]) >> 1 : (tl.c[k] + bl.c[k]) >> 1;
    c2.c[k] = flip ? (bl.c[k] + br.c[k]) >> 1 : (tr.c[k] + br.c[k]) >> 1;
  }
  // 3. Mode: individual 4-bit colours, or a 5-bit colour and a 3-bit offset.
  rgb a1, a2, b1, d2;
  for (int k = 0; k < 3; k++) {
    a1.c[k] = q4(c1.c[k]);
    a2.c[k] = q4(c2.c[k]);
    b1.c[k] = q5(c1.c[k]);
    int t = secondbase(c1.c[k], c2.c[k]);
    d2.c[k] = t | (t >> 5);
  }
  int e4 = vk_math_isqrt(distance2(a1, c1)) + vk_math_isqrt(distance2(a2, c2));
  int e5 = vk_math_isqrt(distance2(b1, c1)), ed = vk_math_isqrt(distance2(d2, c2));
  bool individual = e4 < e5 + ed;
  for (int k = 0; k < 3; k++) {
    if (individual) {
      block[k] = static_cast<uint8_t>((c1.c[k] & 0xF0) | (c2.c[k] >> 4));
    } else {
      block[k] = static_cast<uint8_t>((c1.c[k] & 0xF8) | (offset(c1.c[k], c2.c[k]) & 7));
    }
  }
  c1 = individual ? a1 : b1;
  c2 = individual ? a2 : d2;
  // 4 and 5. Tables and indices of the two sub-blocks.
  const int sx = flip ? 4 : 2, sy = flip ? 2 : 4;
  int t1 = subblock(wk, 0, source, x0, y0, sx, sy, c1, block);
  int t2 = subblock(wk, 1, source, flip ? x0 : x0 + 2, flip ? y0 + 2 : y0, sx, sy, c2, block);
  block[3] = static_cast<uint8_t>((t1 << 5) | (t2 << 2) | (individual ? 0 : 2) | (flip ? 1 : 0));
}

// A kind-12 picture of the bitmap into buffer; its size (0 for a null bitmap).
int encodepicture(vk_tbitmap *bitmap, uint8_t *buffer) {
  work wk;
  for (int s = 0; s < 2; s++) {
    wk.palette[s] = vk_bitmap_create("ETC", 4, 4, 32);
    wk.truecolor[s] = vk_bitmap_create("ETC", 4, 4, 32);
  }
  int size = 0;
  if (bitmap != nullptr) {
    size = vk_bitmap_getetcsize(bitmap, vk_bitmaptc_etc1);
    memset(buffer, 0, static_cast<size_t>(size));
    const int bx = (bitmap->sizex + 3) >> 2, by = (bitmap->sizey + 3) >> 2;
    uint8_t *block = buffer;
    for (int v = 0; v < by; v++)
      for (int u = 0; u < bx; u++, block += 8) encodeblock(wk, bitmap, u, v, block);
  }
  for (int s = 0; s < 2; s++) {
    vk_bitmap_free(wk.palette[s]);
    vk_bitmap_free(wk.truecolor[s]);
  }
  return size;
}

}  // namespace

int vk_bitmap_converttoetc(vk_tbitmap *bitmap, void *buffer, int mode) {
  uint8_t *out = static_cast<uint8_t *>(buffer);
  if (mode == vk_bitmaptc_etc1) return buffer ? encodepicture(bitmap, out) : 0;
  if (mode != vk_bitmaptc_etc1alpha || bitmap == nullptr || buffer == nullptr) return 0;
  // The colours, then the alpha channel as grey.
  int s = encodepicture(bitmap, out);
  vk_tbitmap *grey = vk_bitmap_copy(bitmap);
  vk_bitmap_convert(grey, 32);
  for (int y = 0; y < grey->sizey; y++)
    for (int x = 0; x < grey->sizex; x++) {
      int a, r, g, b;
      vk_bitmap_getpixel(grey, x, y, &a, &r, &g, &b);
      vk_bitmap_setpixel(grey, x, y, a, a, a, a);
    }
  s += encodepicture(grey, out + s);
  vk_bitmap_free(grey);
  return s;
}
