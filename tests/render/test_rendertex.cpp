// Textured span kernels: every dispatch cell on a one-texel level, the worked pixels, texel
// addressing and stepping, and a fuzz of random textured triangles.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "render/vk_rendersofttexkernel.h"
#include "render/vk_rendertexture.h"

namespace {

using namespace vk_rendersofttex;

enum { W = 64, H = 8 };

// The renderer's state points at these (records and buffers live below 4 GiB).
vk_tmaterial3d g_material;
vk_trendertexture g_texture;
vk_trendertexturelevel g_level;
vk_tbitmap g_bitmap;
uint8_t g_picture[2 * 1024 * 1024 + 16];
uint8_t g_palette[vk_bitmap_paletteblocksize];
vk_trenderscanline g_scan[H];
vk_trenderrun g_runs[W];
uint32_t g_z[W * H];
uint16_t g_draw[W * H];

// The kernels read the renderer's state, pointed at the arrays above for each test and given back
// afterwards.
class RenderTextureKernel : public ::testing::Test {
 protected:
  void SetUp() override { saved = vk_render_soft; }
  void TearDown() override { vk_render_soft = saved; }
  vk_trendersoft saved;
};

// A one-row triangle on row 4 from x0 to x1 (pixels x0 .. x1 - 1) with constant colour and w = 1,
// texture coordinates u and v at both sides (8.24 after the division).
void setstate(int path, int x0, int x1, int a, int r, int g, int b, float u0 = 0, float u1 = 0, float v0 = 0,
              float v1 = 0, float w0 = 1, float w1 = 1) {
  vk_trendersoft &s = vk_render_soft;
  s.material = &g_material;
  g_material.handle3d = &g_texture;
  g_texture.nblevel = 1;
  g_texture.firstlevel = &g_level;
  s.level = 0;
  s.scanline = g_scan;
  s.nbscanline = H;
  s.run = g_runs;
  s.nbrun = W;
  s.zbuffer = g_z;
  s.screenx = W;
  s.screeny = H;
  s.buffer = g_draw;
  s.pitch = W;
  s.wxmin = 0;
  s.wymin = 0;
  s.wxmax = W - 1;
  s.wymax = H - 1;
  s.ymin = 4;
  s.ymax = 5;
  float first[9] = {float(x0), 4, w0, a * 65536.0f * w0, r * 65536.0f * w0, g * 65536.0f * w0, b * 65536.0f * w0, 0, 0};
  memcpy(s.first, first, sizeof first);
  vk_trenderscanvalue(*v)[2] = g_scan[4].value;
  int c[4] = {a, r, g, b};
  if (path == vk_render_softpathfloat) {
    v[vk_render_scanx][0].f = float(x0);
    v[vk_render_scanx][1].f = float(x1);
    v[vk_render_scandepth][0].f = w0;
    v[vk_render_scandepth][1].f = w1;
    for (int k = 0; k < 4; k++) {
      v[vk_render_scana + k][0].f = c[k] * 65536.0f * w0;
      v[vk_render_scana + k][1].f = c[k] * 65536.0f * w1;
    }
    v[vk_render_scanu][0].f = u0 * w0;
    v[vk_render_scanu][1].f = u1 * w1;
    v[vk_render_scanv][0].f = v0 * w0;
    v[vk_render_scanv][1].f = v1 * w1;
  } else {
    v[vk_render_scanx][0].i = x0 << 16;
    v[vk_render_scanx][1].i = x1 << 16;
    v[vk_render_scandepth][0].i = 100 << 16;
    v[vk_render_scandepth][1].i = 100 << 16;
    for (int k = 0; k < 4; k++) v[vk_render_scana + k][0].i = v[vk_render_scana + k][1].i = c[k] << 16;
    v[vk_render_scanu][0].i = int32_t(u0);
    v[vk_render_scanu][1].i = int32_t(u1);
    v[vk_render_scanv][0].i = int32_t(v0);
    v[vk_render_scanv][1].i = int32_t(v1);
  }
}

// A level of the given size and format over g_picture / g_palette (offset set 0 unless asked).
void setlevel(int format, int size, int offsetset = 0) {
  g_texture.format = format;
  g_bitmap.picture = g_picture;
  g_bitmap.ptrpalette = g_palette;
  g_bitmap.sizex = g_bitmap.sizey = size;
  vk_render_softsetlevel(&g_level, size, offsetset, &g_bitmap);
}

// One texel for every format: a 16-bit word, or palette entry 7 (a, r, g, b) named by texel 0.
void settexel(int format, uint32_t texel) {
  memset(g_picture, 0, 16);
  memset(g_palette, 0, sizeof g_palette);
  if (format == paletted4 || format == paletted8) {
    g_picture[0] = 7;
    for (int k = 0; k < 4; k++) g_palette[28 + k] = uint8_t(texel >> (24 - 8 * k));
  } else {
    memcpy(g_picture, &texel, 2);
  }
}

void clear(uint16_t dest) {
  for (auto &p : g_draw) p = dest;
  for (auto &z : g_z) z = 0xffffffffu;
}

vk_trenderspan kernel(int path, int mode, int format) {
  return vk_render_softtexturedkernels[path][mode - vk_render_map][format];
}

// Draws the two pixels 4 (dither column 0) and 5 (column 1) of row 4 in the given cell.
void drawcell(int path, int mode, int format, uint32_t texel, const int colour[4], uint16_t dest) {
  setlevel(format, 1);
  settexel(format, texel);
  clear(dest);
  setstate(path, 4, 6, colour[0], colour[1], colour[2], colour[3]);
  vk_trenderspan k = kernel(path, mode, format);
  ASSERT_NE(k, nullptr);
  k();
}

// The Parts' arithmetic for one pixel (the reference the cells are held to).
struct expected {
  uint16_t pixel;
  uint32_t depth;
};

expected reference(int path, int mode, int format, uint32_t texel, const int col[4], uint16_t dest, int column) {
  int km = vk_render_softtexkernelmode(path, mode, format);
  if (km == maptrans && col[0] == 255) km = map;
  int cr, cg, cb, ta;
  bool on;
  if (format == paletted4 || format == paletted8) {
    ta = texel >> 24, cr = (texel >> 16) & 255, cg = (texel >> 8) & 255, cb = texel & 255, on = ta >= 128;
  } else if (format == rgb565) {
    cr = (texel >> 8) & 0xf8, cg = (texel >> 3) & 0xfc, cb = (texel << 3) & 0xf8, ta = 255, on = true;
  } else if (format == argb4444) {
    cr = (texel >> 4) & 0xf0, cg = texel & 0xf0, cb = (texel << 4) & 0xf0;
    ta = (texel >> 8) & 0xf0;
    if (ta > 0x80) ta |= 0x0f;
    on = texel & 0x8000;
  } else {
    cr = (texel >> 7) & 0xf8, cg = (texel >> 2) & 0xf8, cb = (texel << 3) & 0xf8, ta = texel & 0x8000 ? 255 : 0;
    on = texel & 0x8000;
  }
  int f[4] = {col[0], col[1], col[2], col[3]};
  if (km == mapalpha)
    for (int &x : f) x += x >> 7;
  int c[3] = {cr, cg, cb}, d[3] = {(dest >> 8) & 0xf8, (dest >> 3) & 0xfc, (dest << 3) & 0xf8};
  int n = 0;
  if (km == maptrans) n = f[0];
  if (km == mapalpha) n = (f[0] * ta) >> 8;
  if (km == gourmaptrans || km == gourmapalpha) n = format == rgb565 ? f[0] : (f[0] * ta) >> 8;
  uint32_t depth = 0xffffffffu;
  bool writes = path == vk_render_softpathfixed || km == map || km == gourmap;
  if (writes) depth = path == vk_render_softpathfixed ? 100 : 131072;
  if ((km == mapbinary || km == gourmapbinary) && !on) return {dest, depth};
  if (km == mapbinary || km == gourmapbinary) depth = path == vk_render_softpathfixed ? 100 : 131072;
  int x[3];
  for (int k = 0; k < 3; k++) {
    int m = (c[k] * f[k + 1]) >> 8;
    int dither = path == vk_render_softpathfixed ? 0 : vk_render_colordither[k == 1][0][column];
    switch (km) {
      case maptrans: case mapalpha: case gourmaptrans: case gourmapalpha: x[k] = d[k] + (((m - d[k]) * n) >> 8); break;
      case mapadd: case gourmapadd: x[k] = m + d[k]; if (path) x[k] = std::min(x[k], 255); break;
      case mapsub: case gourmapsub: x[k] = d[k] - m; if (path) x[k] = std::max(x[k], 0); break;
      case mapmul: case gourmapmul: x[k] = (d[k] * m) >> 7; if (path) x[k] = std::min(x[k], 255); break;
      default: x[k] = m;
    }
    if (path == vk_render_softpathfloat) x[k] = vk_render_softclamp(x[k] + dither);
  }
  return {vk_render_softpack(x[0], x[1], x[2]), depth};
}

// A material without a texture record gives no frame: its kernels draw nothing.
TEST_F(RenderTextureKernel, NoRecordNoFrame) {
  setlevel(rgb565, 1);
  setstate(0, 4, 6, 255, 255, 255, 255);
  vk_trendertexframe frame;
  ASSERT_EQ(vk_render_softtexframe(&frame), 1);
  EXPECT_EQ(frame.level.picture, g_picture);
  g_material.handle3d = nullptr;
  EXPECT_EQ(vk_render_softtexframe(&frame), 0);
  clear(0x1234);
  kernel(0, vk_render_map, rgb565)();
  EXPECT_EQ(g_draw[4 * W + 4], 0x1234);
}

TEST_F(RenderTextureKernel, LevelConstantsAndOffsetTables) {
  static const int table[11][5] = {
      {1, 24, 0, 24, 0},           {2, 23, 1, 22, 2},          {4, 22, 3, 20, 12},
      {8, 21, 7, 18, 56},          {16, 20, 15, 16, 240},      {32, 19, 31, 14, 992},
      {64, 18, 63, 12, 4032},      {128, 17, 127, 10, 16256},  {256, 16, 255, 8, 65280},
      {512, 15, 511, 6, 261632},   {1024, 14, 1023, 4, 1047552}};
  for (auto &row : table) {
    vk_trendertexturelevel l;
    vk_render_softsetlevel(&l, row[0], 1, nullptr);
    EXPECT_EQ(l.size, row[0]);
    EXPECT_EQ(l.ushift, row[1]);
    EXPECT_EQ(l.umask, row[2]);
    EXPECT_EQ(l.vshift, row[3]);
    EXPECT_EQ(l.vmask, row[4]);
    int k = row[0] == 1024 ? 9 : __builtin_ctz(row[0]);
    EXPECT_EQ(l.offsets.get(), vk_render_texeldither[1][k]) << row[0];
    vk_render_softsetlevel(&l, row[0], 0, nullptr);
    for (int i = 0; i < 16; i++) EXPECT_EQ(l.offsets.get()[i], 0);
  }
  const int32_t *one = vk_render_texeldither[1][0];
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(one[1], 8947712);
  EXPECT_EQ(one[2], 2656256);
  EXPECT_EQ(one[3], 11044864);
  for (int i = 0; i < 16; i++) {
    for (int k = 1; k < 10; k++) EXPECT_EQ(vk_render_texeldither[1][k][i], one[i] >> k);
    EXPECT_EQ(vk_render_texeldither[1][10][i], vk_render_texeldither[1][9][i]);
  }
}

// Every cell of the table over two texels per format, one opaque enough to pass the alpha test
// and one not: pixels at dither columns 0 and 1 and their depth words as worked out by hand;
// formats 2, 3 and 7 draw nothing.
TEST_F(RenderTextureKernel, EveryDispatchCell) {
  static const uint32_t texelsets[2][7] = {{0xc8f06432u, 0x80ff0080u, 0, 0, 0xf81f, 0xaf80, 0xfc1f},
                                           {0x40f06432u, 0x30ff0080u, 0, 0, 0xf81f, 0x5f80, 0x7c1f}};
  static const int colours[3][4] = {{200, 255, 128, 64}, {255, 200, 100, 50}, {128, 128, 128, 128}};
  static const uint16_t dests[2] = {0x07e0, 0x8410};
  int cells = 0;
  for (int path = 0; path < 2; path++)
    for (int mode = vk_render_map; mode <= vk_render_gourmapalpha; mode++)
      for (int format = 0; format < vk_render_softnbformat; format++) {
        if (format == 2 || format == 3) {
          EXPECT_EQ(kernel(path, mode, format), nullptr);
          continue;
        }
        for (const auto &texels : texelsets)
          for (auto &colour : colours)
            for (uint16_t dest : dests) {
              drawcell(path, mode, format, texels[format], colour, dest);
              for (int column = 0; column < 2; column++) {
                expected e = reference(path, mode, format, texels[format], colour, dest, column);
                SCOPED_TRACE(testing::Message() << "path " << path << " mode " << mode << " format " << format
                                                << " texel " << std::hex << texels[format] << std::dec << " alpha "
                                                << colour[0] << " column " << column);
                EXPECT_EQ(g_draw[4 * W + 4 + column], e.pixel);
                EXPECT_EQ(g_z[4 * W + 4 + column], e.depth);
              }
              EXPECT_EQ(g_draw[4 * W + 6], dest) << "the right end is not drawn";
            }
        cells++;
      }
  EXPECT_EQ(cells, 2 * 14 * 5);
  EXPECT_EQ(vk_render_softgetkernel(0, vk_render_map, 7), nullptr);
}

// The worked pixels and edge cases of the Parts, by hand.
TEST_F(RenderTextureKernel, WorkedPixels) {
  struct row {
    int path, mode, format;
    uint32_t texel;
    int colour[4];
    uint16_t dest;
    int column;
    uint16_t pixel;
    uint32_t depth;
  };
  static const row rows[] = {
      // maptrans RGB565 0xf81f over green at fa 128, dither 4 and 2.
      {0, vk_render_maptrans, rgb565, 0xf81f, {128, 255, 255, 255}, 0x07e0, 1, 0x7c0f, 0xffffffffu},
      // gourmaptrans ARGB4444 0xaf80, g = (200, 255, 128, 64): column 1 and column 0.
      {0, vk_render_gourmaptrans, argb4444, 0xaf80, {200, 255, 128, 64}, 0x07e0, 1, 0x84c0, 0xffffffffu},
      {0, vk_render_gourmaptrans, argb4444, 0xaf80, {200, 255, 128, 64}, 0x07e0, 0, 0x7cc0, 0xffffffffu},
      // mapalpha ARGB4444 with fa 200, fr 255, fg 128, fb 64.
      {0, vk_render_mapalpha, argb4444, 0xaf80, {200, 255, 128, 64}, 0x07e0, 1, 0x84c0, 0xffffffffu},
      // map RGB565 0xffff at factors 255 and no dither; the same in the fixed path.
      {0, vk_render_map, rgb565, 0xffff, {255, 255, 255, 255}, 0, 0, 0xf7de, 131072},
      {1, vk_render_map, rgb565, 0xffff, {255, 255, 255, 255}, 0, 0, 0xf7de, 100},
      // mapbinary paletted8: alpha 128 drawn (254, 0, 127) with depth, 127 skipped.
      {0, vk_render_mapbinary, paletted8, 0x80ff0080u, {255, 255, 255, 255}, 0x1234, 0, 0xf80f, 131072},
      {0, vk_render_mapbinary, paletted8, 0x7fff0080u, {255, 255, 255, 255}, 0x1234, 0, 0x1234, 0xffffffffu},
      // maptrans at 255 draws as map and writes depth; at 254 blends and writes none.
      {0, vk_render_maptrans, rgb565, 0xffff, {255, 255, 255, 255}, 0, 0, 0xf7de, 131072},
      {0, vk_render_maptrans, rgb565, 0xffff, {254, 255, 255, 255}, 0, 0, 0xf7de, 0xffffffffu},
      // mapadd 200 + 100 saturates; mapsub 100 - 200 gives 0; mapmul 128 x 128 keeps 128.
      {0, vk_render_mapadd, paletted8, 0xffc8c8c8u, {255, 256, 256, 256},
       0x632c, 0, 0xffff, 0xffffffffu},
      {1, vk_render_mapsub, rgb565, 0xffff, {255, 255, 255, 255}, 0x632c, 0, 0x0000, 100},
      {0, vk_render_mapmul, paletted8, 0xff808080u, {255, 256, 256, 256}, 0x8410, 0, 0x8410, 0xffffffffu},
      // mapmul saturates: M = D = 248 gives 480, then 255, on both paths.
      {0, vk_render_mapmul, paletted8, 0xfff8f8f8u, {255, 256, 256, 256}, 0xffff, 0, 0xffff, 0xffffffffu},
      {1, vk_render_mapmul, paletted8, 0xfff8f8f8u, {255, 256, 256, 256}, 0xffff, 0, 0xffff, 100},
      // mapsub with M above D + d gives 0 in every channel on the floating-point path too.
      {0, vk_render_mapsub, rgb565, 0xffff, {255, 255, 255, 255}, 0x632c, 1, 0x0000, 0xffffffffu},
      // gourmul 128 keeps the pixel exactly (the dither is dropped by the packing).
      {0, vk_render_gourmapmul, paletted8, 0xffffffffu, {255, 129, 129, 129}, 0x8410, 1, 0x8410, 0xffffffffu},
      // N = 0: vertex alpha 0 keeps the pixel whatever the dither.
      {0, vk_render_gourmaptrans, paletted8, 0xffffffffu, {0, 255, 255, 255}, 0x8410, 1, 0x8410, 0xffffffffu},
      // alpha nibble 8 weighs 128, 9 weighs 159 (mapalpha, fa 255: N = 128 and 159).
      {0, vk_render_mapalpha, argb4444, 0x8fff, {255, 255, 255, 255}, 0, 0, 0x7bcf, 0xffffffffu},
      {0, vk_render_mapalpha, argb4444, 0x9fff, {255, 255, 255, 255}, 0, 0, 0x94b2, 0xffffffffu},
      // fixed maptrans at fa 0 keeps the colour but writes the depth.
      {1, vk_render_maptrans, rgb565, 0xffff, {0, 255, 255, 255}, 0x1234, 0, 0x1234, 100},
      // fixed gourmapalpha draws as gourmaptrans (texel alpha from the same texel).
      {1, vk_render_gourmapalpha, argb4444, 0xaf80, {200, 255, 128, 64}, 0x07e0, 0, 0x7cc0, 100},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "path " << r.path << " mode " << r.mode << " format " << r.format << " texel "
                                    << std::hex << r.texel);
    drawcell(r.path, r.mode, r.format, r.texel, r.colour, r.dest);
    EXPECT_EQ(g_draw[4 * W + 4 + r.column], r.pixel);
    EXPECT_EQ(g_z[4 * W + 4 + r.column], r.depth);
  }
}

// A Gouraud channel falling from 1.0 to 0 over 640 pixels keeps the full-red texel dark to the
// end (the step rounds toward minus infinity; the last pixels go below 0 and clamp).
TEST_F(RenderTextureKernel, FallingChannelOver640Pixels) {
  static uint16_t wide[700 * 8];
  static vk_trenderrun runs[700];
  static uint32_t z[700 * 8];
  for (int format : {paletted8, rgb565, argb4444, argb1555}) {
    setlevel(format, 1);
    settexel(format, format == paletted8 ? 0xffff0000u : format == rgb565 ? 0xf800 : format == argb4444 ? 0xff00 : 0xfc00);
    setstate(0, 0, 640, 255, 1, 0, 0);
    vk_render_soft.buffer = wide;
    vk_render_soft.pitch = 700;
    vk_render_soft.zbuffer = z;
    vk_render_soft.screenx = 700;
    vk_render_soft.wxmax = 699;
    vk_render_soft.run = runs;
    for (auto &p : wide) p = 0;
    for (auto &d : z) d = 0xffffffffu;
    g_scan[4].value[vk_render_scanr][1].f = 0;
    kernel(0, vk_render_gourmap, format)();
    for (int x = 0; x < 640; x++) ASSERT_EQ(wide[4 * 700 + x] >> 11, 0) << x << " format " << format;
  }
}

// Addressing: paletted4 nibble order, the size-1 level, u = -1 and u = 2^24 on a level of 16.
TEST_F(RenderTextureKernel, TexelAddressing) {
  vk_trendertexlevelview l16 = {20, 15, 16, 240, vk_render_texeldither[0][4], g_picture, g_palette};
  uint16_t *t16 = reinterpret_cast<uint16_t *>(g_picture);
  for (int i = 0; i < 256; i++) t16[i] = uint16_t(i);
  EXPECT_EQ(texelindex(l16, 0xffffffffu, 0), 15);
  EXPECT_EQ(texelindex(l16, 1u << 24, 0), 0);
  EXPECT_EQ(texelindex(l16, 0, 0xffffffffu), 240);
  EXPECT_EQ(texelindex(l16, 3u << 20, 5u << 20), 83);
  vk_trendertexlevelview l1 = {24, 0, 24, 0, vk_render_texeldither[0][0], g_picture, g_palette};
  EXPECT_EQ(texelindex(l1, 0x7fffffff, 0x80000000u), 0);
  // paletted4: texel 4 is the low nibble of byte 2, texel 5 its high nibble.
  memset(g_palette, 0, 64);
  g_picture[2] = 0x93;
  g_palette[4 * 3 + 1] = 30;
  g_palette[4 * 9 + 1] = 90;
  vk_trendertexlevelview l4 = {22, 3, 20, 12, vk_render_texeldither[0][2], g_picture, g_palette};
  EXPECT_EQ(fetch<paletted4>(l4, 0, 1u << 22).r, 30);
  EXPECT_EQ(fetch<paletted4>(l4, 1u << 22, 1u << 22).r, 90);
}

// Runs of 20, 16 and 1 pixels: exact coordinates at the run start and every 16 pixels, linear in
// between; the remainder steps by (uE - uS) / r. A texel-ID level of 256 texels along u shows
// which texel each pixel took.
TEST_F(RenderTextureKernel, PerspectiveGroupsAndRemainder) {
  setlevel(rgb565, 256);
  uint16_t *t = reinterpret_cast<uint16_t *>(g_picture);
  for (int i = 0; i < 256 * 256; i++) t[i] = uint16_t((i & 255) << 5);  // green field holds column >> 2
  for (int count : {20, 16, 1}) {
    clear(0);
    // u from 0 to 64 texels over the span with w falling from 1 to 0.5.
    float u1 = 64.0f * (1 << 16) * (count + 1) / count;
    setstate(0, 0, count, 255, 256, 256, 256, 0, u1, 0, 0, 1.0f, 0.5f);
    kernel(0, vk_render_map, rgb565)();
    // Model: the Part's stepping in double precision.
    double n = count + 1, wA = 1, wB = 0.5, pA = 0, pB = u1 * 0.5;
    float dw = float((wB - wA) / n), du = float((pB - pA) / n);
    double w = wA, p = pA, uS = p / w;
    int x = 0;
    for (int g = count >> 4; g > 0; g--) {
      w += 16.0f * dw;
      p += 16.0f * du;
      double uN = p / w;
      int32_t su = int32_t(uN - uS) >> 4, U = int32_t(uS);
      for (int i = 0; i < 16; i++, x++) EXPECT_EQ((g_draw[4 * W + x] >> 5) & 63, ((U + i * su) >> 16) & 63) << x;
      uS = uN;
    }
    if (int r = count & 15) {
      double wE = wA + double(dw) * (count - 1), uE = (pA + double(du) * (count - 1)) / wE;
      int32_t su = int32_t((uE - uS) / r), U = int32_t(uS);
      for (int i = 0; i < r; i++, x++) EXPECT_EQ((g_draw[4 * W + x] >> 5) & 63, ((U + i * su) >> 16) & 63) << x;
    }
  }
}

// With non-zero offsets the alpha texel (no offset) and the colour texel (with offset) differ:
// the test follows the first, the colour the second.
TEST_F(RenderTextureKernel, AlphaTexelAndColourTexelDiffer) {
  setlevel(argb1555, 1, 1);
  vk_render_softsetlevel(&g_level, 2, 1, &g_bitmap);  // offsets of size 2: about (B + 0.53) / 16 texel
  uint16_t *t = reinterpret_cast<uint16_t *>(g_picture);
  // Column 0: opaque red; column 1: transparent blue.
  t[0] = t[2] = 0x8000 | (31 << 10);
  t[1] = t[3] = 31;
  clear(0);
  // u just below the middle of texel 0 on a level of 2 (2^23 per texel): offsets push it to 1.
  float u = float((1 << 23) - 600000) / 65536.0f * 65536.0f;
  setstate(0, 4, 8, 255, 255, 255, 255, u, u, 0, 0);
  kernel(0, vk_render_mapbinary, argb1555)();
  // Columns 0..3 of the run: offsets 0, 8947712 >> 1, ... of row 0; the alpha texel is texel 0.
  for (int i = 0; i < 4; i++) {
    uint32_t o = uint32_t(vk_render_texeldither[1][1][i]);
    bool blue = (int32_t(uint32_t(int32_t(u)) + o) >> 23) & 1;  // drawn although its own bit is clear
    uint16_t p = g_draw[4 * W + 4 + i];
    EXPECT_EQ((p >> 11) != 0, !blue) << i;
    EXPECT_EQ((p & 31) != 0, blue) << i;
  }
}

// Random textured triangles through every cell: coordinates past the repeats, infinities and
// not-a-number, levels 1 to 1024, palettes with any alpha. The sanitizer checks every read stays
// inside the level's picture and palette (each level lies at the end of its own block).
TEST_F(RenderTextureKernel, FuzzRandomTexturedTriangles) {
  std::mt19937 rng(43);
  static const float specials[] = {1e30f, -1e30f, 3e9f, -3e9f, 1.0f / 0.0f, -1.0f / 0.0f, 0.0f / 0.0f, 0};
  int rounds = vk_test_fuzzrounds(100000);
  static const int formats[5] = {paletted4, paletted8, rgb565, argb4444, argb1555};
  for (int round = 0; round < rounds; round++) {
    int path = rng() & 1, mode = vk_render_map + int(rng() % 14), format = formats[rng() % 5];
    int size = 1 << (rng() % 11);
    int bytes = format == paletted4 ? (size * size + 1) / 2 : format == paletted8 ? size * size : 2 * size * size;
    // Put the picture at the end of g_picture so that a read past it would leave the array.
    uint8_t *picture = g_picture + sizeof g_picture - bytes;
    if (round % 64 == 0) {
      for (int i = 0; i < 1024; i++) g_palette[i] = uint8_t(rng());
      for (int i = 0; i < bytes; i += 97) picture[i] = uint8_t(rng());
    }
    setlevel(format, size, rng() & 1);
    g_bitmap.picture = picture;
    int x0 = int(rng() % W), x1 = int(rng() % (W + 1));
    float a[4];
    for (float &c : a) c = float(rng() % 256);
    setstate(path, x0, x1, int(a[0]), int(a[1]), int(a[2]), int(a[3]));
    vk_trenderscanvalue(*v)[2] = g_scan[4].value;
    for (int q = vk_render_scanu; q <= vk_render_scanv; q++)
      for (int s = 0; s < 2; s++) {
        if (path == vk_render_softpathfloat)
          v[q][s].f = rng() % 4 ? float(int32_t(rng())) * 8.0f : specials[rng() % 8];
        else
          v[q][s].i = int32_t(rng());
      }
    if (path == vk_render_softpathfloat && rng() % 8 == 0) v[vk_render_scandepth][rng() & 1].f = rng() % 2 ? 1e-6f : 1e6f;
    kernel(path, mode, format) ? kernel(path, mode, format)() : void();
  }
}

}  // namespace
