// Every span kernel of both paths pinned on random scenes: for each render mode and texel format,
// faces of many sizes at random depths and texture coordinates (three mip levels, the first with
// texel offsets, palettes with any alpha) are drawn through the render hooks over a patterned draw
// buffer, and the draw buffer and the z-buffer are hashed. The hashes were taken from the kernels
// as they first passed their worked cases; a faster kernel must draw the very same pixels and
// depth words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_rendersoft.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

namespace {

enum { SX = 160, SY = 120, NBLEVEL = 3, NBFACE = 14 };

vk_tmaterial3d g_material;
vk_trendertexture g_texture;
vk_trendertexturelevel g_levels[NBLEVEL];
vk_tbitmap g_bitmaps[NBLEVEL];
uint8_t g_pictures[NBLEVEL][64 * 64 * 2];
uint8_t g_palette[vk_bitmap_paletteblocksize];

class RenderSoftPin : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_scratchbuffer_install();
    vk_screen_insertmode(SX, SY, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(SX, SY, 16, -1, "console");
    ASSERT_EQ(vk_screen_getsizex(), SX);
    vk_eng3d_install();
    vk_eng3d_setflag(vk_eng3d_flagdisplay);
    ASSERT_TRUE(vk_render_softinstall());
  }
  void TearDown() override {
    vk_eng3d_setflag(vk_eng3d_flagdisplay);
    vk_render_softuninstall();
    vk_scratchbuffer_uninstall();
    VkEngineTest::TearDown();
  }
};

// Levels of 64, 32 and 16 texels in the given format over random texels.
void maketexture(int format, std::mt19937 &rng) {
  for (auto &p : g_pictures)
    for (auto &b : p) b = uint8_t(rng());
  for (auto &b : g_palette) b = uint8_t(rng());
  for (int i = 0; i < NBLEVEL; i++) {
    g_bitmaps[i].picture = g_pictures[i];
    g_bitmaps[i].ptrpalette = g_palette;
    g_bitmaps[i].sizex = g_bitmaps[i].sizey = 64 >> i;
    vk_render_softsetlevel(&g_levels[i], 64 >> i, i == 0, &g_bitmaps[i]);
  }
  g_texture.format = format;
  g_texture.nblevel = NBLEVEL;
  g_texture.firstlevel = g_levels;
  g_material.handle3d = &g_texture;
}

uint32_t hash(uint32_t h, const void *data, size_t bytes) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i < bytes; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

// One scene in the given mode: random faces of 3 or 4 vertices, from slivers to a third of the
// screen, over a patterned buffer and a cleared z-buffer. Returns the hash of both buffers.
uint32_t scene(int render, std::mt19937 &rng) {
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  for (int i = 0; i < SX * SY; i++) screen[i] = uint16_t(i * 2654435761u >> 13);
  vk_render_softclearzbuffer();
  std::uniform_real_distribution<float> unit(0, 1);
  for (int f = 0; f < NBFACE; f++) {
    float size = 2 + unit(rng) * (f & 1 ? 60 : 14);
    float cx = unit(rng) * SX, cy = unit(rng) * SY;
    int nb = 3 + int(rng() & 1);
    vk_render_softrender3dshader(&g_material, render, 0);
    vk_render_softrender3dbegin(nb);
    for (int k = 0; k < nb; k++) {
      // Counter-clockwise or clockwise at random; every vertex inside the screen.
      float angle = (f & 2 ? 1 : -1) * 6.2831853f * (k + unit(rng) * 0.8f) / float(nb);
      float x = cx + size * std::cos(angle), y = cy + size * std::sin(angle);
      x = x < 0 ? 0 : x > SX - 1 ? SX - 1 : x;
      y = y < 0 ? 0 : y > SY - 1 ? SY - 1 : y;
      float w = 0.02f + unit(rng), m = 65536.0f * w;
      float a = float(rng() % 256), r = float(rng() % 256), g = float(rng() % 256), b = float(rng() % 256);
      if (rng() % 4 == 0) a = 255;
      float u = (unit(rng) - 0.5f) * 2048, v = (unit(rng) - 0.5f) * 2048;
      vk_render_softrender3dvertex(x, y, w, a * m, r * m, g * m, b * m, u * m, v * m);
    }
    vk_render_softrender3dend();
  }
  uint32_t h = hash(2166136261u, screen, SX * SY * 2);
  return hash(h, vk_render_soft.zbuffer.get(), SX * SY * 4);
}

// Modes 2 to 11 once, modes 12 to 25 for each of the five texel formats, on both paths.
const int g_formats[5] = {0, 1, 4, 5, 6};

// clang-format off
const uint32_t g_expected[2][10 + 14 * 5] = {
    {
      0xffd50388, 0xb2b1dde5, 0x6465bad2, 0x6ef26e71, 0xc4f88574, 0x1eef5453, 0xa9bebd94, 0x74cf6500,
      0x96c15de8, 0xd0f2dffb, 0xf20c58a3, 0x14f307c0, 0x25ee7982, 0xcc174e8f, 0xc0bf5719, 0x6d6f7c42,
      0x53888a7a, 0x198a9c22, 0x0858e66a, 0x8085f762, 0xd301013b, 0xeb9a01bf, 0x71ae4116, 0x5bcc210f,
      0x33b92937, 0x2e4e287f, 0x93421d53, 0xc1c93d14, 0xc8c63d7a, 0x8ec3ae95, 0x127f6f1b, 0xa6440c5d,
      0xb5aebcee, 0x505ec253, 0xc4f0b459, 0xfef90fee, 0xaa21029f, 0x0f67b49d, 0x0f6d1bc2, 0x49503641,
      0xf54680f2, 0x27ffed41, 0x5b38891e, 0x9bdcf8df, 0x13326dab, 0x14260506, 0xbc23cbf4, 0x7a3abec5,
      0x59a90ce3, 0xb4ec3b19, 0x6663afa3, 0xd98c3730, 0x63728fd9, 0xe908d3ae, 0x07a7afa9, 0xf3c2b551,
      0x13bec356, 0x8c5008ea, 0xf547ac53, 0x169dd424, 0x34a54877, 0xbbf88f19, 0xfa5d2938, 0xadeded90,
      0x6272bb39, 0x8d19ccc0, 0x6458910a, 0xc2dc7c64, 0x57eb0091, 0xab066556, 0xd56d55ed, 0x8aa3d4e9,
      0xb8fed786, 0x3e5eb5c7, 0x3ee693a5, 0xa81ef498, 0xb9b872b6, 0xa51d8da0, 0xd00de2ec, 0x1e3c3de2,
    },
    {
      0x5bc5745b, 0xcd92fe6f, 0x1fac99c2, 0xaa972f56, 0xebedcf1e, 0x0b887a88, 0xeaac2031, 0xa8de3508,
      0x805842c4, 0x19facdd7, 0x184c35ee, 0xe82b7697, 0x4f799283, 0x557f8b64, 0x43df6c6e, 0xae99828b,
      0xe0f6f62c, 0x05838d0d, 0x29b11058, 0x14d03742, 0xa8b64658, 0x4286077d, 0x3ea564c8, 0xb9f21090,
      0x412c5304, 0x06df7b98, 0x34c3ab58, 0x6bfce8b9, 0x45e718e7, 0x6dd28bf9, 0xba5ad93a, 0xb03fe127,
      0x0f7a4742, 0xc6780c58, 0x9a70cdaf, 0x68183b39, 0xa5c19f41, 0xf24203b4, 0x8a77dbc7, 0xf05c1d08,
      0x91ecd28b, 0x73886e32, 0xaaff0252, 0x63351f20, 0x8e998525, 0x14b806d0, 0x0b24956a, 0xb25aa2b7,
      0x663b3360, 0x769b42f4, 0x8f050876, 0x03733107, 0x06216a48, 0x0057896f, 0x76e96cc5, 0xa67026c7,
      0xb54d3f0a, 0x48b00c66, 0x683801f3, 0x6408f071, 0xa2512e21, 0x3c092614, 0x8b550f20, 0xe9716f5f,
      0x72a6927c, 0xf080f9ac, 0x69ebdd0e, 0x13ddf592, 0x14747cfb, 0x01b0d27e, 0x6d74571a, 0x05efe109,
      0x35e4dacb, 0x11d6cbe3, 0xef0c8e7b, 0xd5d1b96b, 0x6c252111, 0xf12dd3ab, 0x02cf3b32, 0x580be801,
    },
};
// clang-format on

TEST_F(RenderSoftPin, EveryKernelDrawsItsPinnedScenes) {
  std::string table;
  int mismatches = 0;
  for (int path = 0; path < 2; path++) {
    vk_eng3d_setflag(vk_eng3d_flagdisplay | (path ? vk_eng3d_flagfixedpoint : 0));
    table += "    {";
    int cell = 0;
    for (int render = vk_render_flat; render < vk_render_nbtype; render++) {
      int nbformat = render < vk_render_map ? 1 : 5;
      for (int k = 0; k < nbformat; k++, cell++) {
        std::mt19937 rng(uint32_t(1000 * path + 10 * render + k));
        maketexture(g_formats[k], rng);
        uint32_t h = scene(render, rng);
        if (h != g_expected[path][cell]) {
          mismatches++;
          ADD_FAILURE() << "path " << path << ", mode " << render << ", format " << g_formats[k];
        }
        char text[16];
        snprintf(text, sizeof text, "0x%08x,", h);
        table += text;
        table += cell % 8 == 7 ? "\n     " : " ";
      }
    }
    table += "},\n";
  }
  if (mismatches) printf("The hashes drawn now:\n%s", table.c_str());
}

// vk_render_map with the brightest texel of each format and factors around the largest that keep
// every pixel inside 0..255 (dither included): each drawn pixel equals the clamped sum worked one
// channel at a time, on both sides of the point where the kernel stops clamping.
TEST_F(RenderSoftPin, MapClampsExactlyWhereTheBrightestTexelOverflows) {
  static const uint8_t brightest[4] = {0xff, 0xff, 0xff, 0xff};
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  for (int format : g_formats) {
    // One level of one texel: palette entry 0 (a, r, g, b all 255) or the 16-bit word 0xffff.
    memset(g_palette, 0, sizeof g_palette);
    memcpy(g_palette, brightest, 4);
    memset(g_pictures[0], 0, 8);
    if (format >= 4) memcpy(g_pictures[0], brightest, 2);
    g_bitmaps[0].picture = g_pictures[0];
    g_bitmaps[0].ptrpalette = g_palette;
    g_bitmaps[0].sizex = g_bitmaps[0].sizey = 1;
    vk_render_softsetlevel(&g_levels[0], 1, 0, &g_bitmaps[0]);
    g_texture.format = format;
    g_texture.nblevel = 1;
    g_texture.firstlevel = g_levels;
    g_material.handle3d = &g_texture;
    int c[3] = {255, 255, 255};  // the widened texel
    if (format == 4) c[0] = 248, c[1] = 252, c[2] = 248;
    if (format == 5) c[0] = c[1] = c[2] = 240;
    if (format == 6) c[0] = c[1] = c[2] = 248;
    for (int f = 240; f <= 262; f++) {
      for (int i = 0; i < SX * SY; i++) screen[i] = 0x1234;
      vk_render_softclearzbuffer();
      // A triangle with a vertical left edge on x = 5: every row's span starts at dither column 2.
      float m = 65536.0f, k = f * m;
      vk_render_softrender3dshader(&g_material, vk_render_map, 0);
      vk_render_softrender3dbegin(3);
      vk_render_softrender3dvertex(5, 2, 1, k, k, k, k, 0, 0);
      vk_render_softrender3dvertex(5, 30, 1, k, k, k, k, 0, 0);
      vk_render_softrender3dvertex(40, 30, 1, k, k, k, k, 0, 0);
      vk_render_softrender3dend();
      int drawn = 0;
      for (int y = 0; y < SY; y++)
        for (int x = 0; x < SX; x++) {
          if (vk_render_soft.zbuffer.get()[y * SX + x] == 0xffffffffu) continue;
          drawn++;
          int col = (2 * 5 + x - 5) & 3, drb = vk_render_colordither[0][y & 3][col];
          int dg = vk_render_colordither[1][y & 3][col];
          int r = ((c[0] * f) >> 8) + drb, g = ((c[1] * f) >> 8) + dg, b = ((c[2] * f) >> 8) + drb;
          uint16_t expected = vk_render_softpack(vk_render_softclamp(r), vk_render_softclamp(g), vk_render_softclamp(b));
          ASSERT_EQ(screen[y * SX + x], expected) << "format " << format << ", factor " << f << " at " << x << ", " << y;
        }
      ASSERT_GT(drawn, 400) << "format " << format << ", factor " << f;
    }
  }
}

}  // namespace
