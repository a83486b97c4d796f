// Textured faces of the software renderer beside Mesa: an ARGB4444 texture of 16 x 16 texels
// whose red nibble is the texel's column and green nibble its row (the texel's ID; blue and alpha
// vary with both) on receding quads with negative coordinates and several repeats, one level and
// no texel offsets, drawn through the hooks and through OpenGL with GL_NEAREST and GL_REPEAT (clip
// w = the view depth on the floating-point path, so that GL interpolates perspective-correctly as
// the engine does, 1 on the fixed-point path against its affine stepping).
//   Texel IDs: the engine samples a pixel at its top-left corner and steps u and v linearly inside
//   segments of 16 pixels with an exact division at their ends, GL samples the pixel's centre
//   exactly: per pixel the IDs are equal or one texel apart, measured and asserted below.
//   Modes: every textured mode with its GL blend (modulate; SRC_ALPHA, ONE_MINUS_SRC_ALPHA;
//   ONE, ONE; reverse subtract; DST_COLOR, SRC_COLOR; alpha test GEQUAL 0.5) over a coloured
//   destination, compared where both took the same texel, away from the edges.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/vk_testmaterial.h"
#include "eng3d/vk_material3d.h"
#include "render/vk_rendermesatest.h"
#include "render/vk_rendertexture.h"

namespace {

using namespace vk_mesatest;

enum { T = 16 };

// A vertex: screen position, view depth, texture coordinates in repeats, colour and alpha 0..255.
struct V {
  float x, y, depth, u, v;
  int a, r, g, b;
};

// The nibbles of texel (c, r): alpha, red (the column), green (the row), blue.
int alphanibble(int c, int r) { return (7 * c + 3 * r) & 15; }
int bluenibble(int c, int r) { return (c + r) & 15; }
// The alpha the engine weighs an ARGB4444 texel with (nibbles above 8 fill the low bits).
int texelalpha(int nibble) { return nibble << 4 | (nibble > 8 ? 15 : 0); }

vk_tmaterial3d g_material;
vk_testmaterial::material g_texture;
uint32_t g_picture[T * T];

const uint16_t kdestination = (12 << 11) | (40 << 5) | 20;

// Modes whose GL blend reads the texel's alpha (the others draw with an opaque texture).
bool texelalphamode(int render) {
  return render == vk_render_mapbinary || render == vk_render_mapalpha || render == vk_render_gourmaptrans ||
         render == vk_render_gourmapbinary || render == vk_render_gourmapalpha;
}
bool alphatestmode(int render) { return render == vk_render_mapbinary || render == vk_render_gourmapbinary; }

class RenderTexMesaTest : public MesaTest {
 protected:
  void SetUp() override {
    MesaTest::SetUp();
    if (IsSkipped()) return;
    for (int r = 0; r < T; r++)
      for (int c = 0; c < T; c++)
        g_picture[r * T + c] = uint32_t(alphanibble(c, r)) << 28 | uint32_t(c) << 20 | uint32_t(r) << 12 |
                               uint32_t(bluenibble(c, r)) << 4;
    g_texture = vk_testmaterial::makepicturematerial(&g_material, g_picture, T, T, 1, vk_material3d_flagnomipmap, 100);
    g_texture.setquality(5, 0);  // ARGB4444 rather than ARGB1555
    vk_render_softrender3dloadmaterial(1, &g_material);
    vk_trendertexture *record = static_cast<vk_trendertexture *>(g_material.handle3d.get());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->format, vk_material3d_texturetype12bit);
    ASSERT_EQ(record->nblevel, 1);
    ASSERT_EQ(record->firstlevel->offsets.get(), vk_render_texeldither[0][4]) << "texel offsets off";
    // The GL textures: the texels widened with the low bits zero, alpha as the engine weighs it
    // (texture 0) or opaque (texture 1).
    glGenTextures(2, textures);
    for (int k = 0; k < 2; k++) {
      std::vector<uint8_t> rgba(T * T * 4);
      for (int r = 0; r < T; r++)
        for (int c = 0; c < T; c++) {
          uint8_t *p = &rgba[(r * T + c) * 4];
          p[0] = uint8_t(c << 4), p[1] = uint8_t(r << 4), p[2] = uint8_t(bluenibble(c, r) << 4);
          p[3] = uint8_t(k == 0 ? texelalpha(alphanibble(c, r)) : 255);
        }
      glBindTexture(GL_TEXTURE_2D, textures[k]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, T, T, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      glDeleteTextures(2, textures);
      vk_render_softrender3dunloadmaterial(1, &g_material);
      vk_testmaterial::releasematerial(g_texture);
    }
    MesaTest::TearDown();
  }

  std::vector<uint16_t> engine(bool fixed, int render, const std::vector<V> &quad) {
    vk_eng3d_setflag(vk_eng3d_flagdisplay | (fixed ? vk_eng3d_flagfixedpoint : 0));
    uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < W * H; i++) screen[i] = kdestination;
    vk_render_softclearzbuffer();
    vk_render_softrender3dshader(&g_material, render, 0);
    vk_render_softrender3dbegin(static_cast<int>(quad.size()));
    for (const V &p : quad) {
      float w = 1.0f / p.depth, k = 65536.0f * w;
      vk_render_softrender3dvertex(p.x, p.y, w, p.a * k, p.r * k, p.g * k, p.b * k, p.u * 256 * k, p.v * 256 * k);
    }
    vk_render_softrender3dend();
    return std::vector<uint16_t>(screen, screen + W * H);
  }

  std::vector<uint16_t> gl(bool fixed, int render, const std::vector<V> &quad) {
    glClearColor(12 / 31.0f, 40 / 63.0f, 20 / 31.0f, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures[texelalphamode(render) ? 0 : 1]);
    glShadeModel(GL_SMOOTH);
    int group = (render - vk_render_map) % 7;  // plain, trans, add, sub, mul, binary, alpha
    if (group == 0 || group == 5) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      mesa->BlendEquation(group == 3 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD);
      if (group == 1 || group == 6) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      if (group == 2 || group == 3) glBlendFunc(GL_ONE, GL_ONE);
      if (group == 4) glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    }
    if (alphatestmode(render)) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GEQUAL, 0.5f);
    }
    std::vector<V> fan;
    for (size_t i = 2; i < quad.size(); i++) fan.insert(fan.end(), {quad[0], quad[i - 1], quad[i]});
    glBegin(GL_TRIANGLES);
    for (const V &p : fan) {
      float cw = fixed ? 1.0f : p.depth, zndc = fixed ? p.depth / 40000.0f : 1.0f - 1.0f / p.depth;
      // The alpha-test modes test the texel alone.
      float alpha = alphatestmode(render) ? 1.0f : p.a / 255.0f;
      glColor4f(p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, alpha);
      glTexCoord2f(p.u, p.v);
      // Half a pixel right and down: GL samples the pixel's centre where the engine samples its
      // top-left corner.
      float x = p.x + 0.5f, y = p.y + 0.5f;
      glVertex4f((2 * x / W - 1) * cw, (1 - 2 * y / H) * cw, zndc * cw, cw);
    }
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    mesa->BlendEquation(GL_FUNC_ADD);
    glDisable(GL_TEXTURE_2D);
    return mesa->read();
  }

  GLuint textures[2] = {0, 0};
};

// The texel ID of a pixel of the ID pass (red and green in steps of 16 of the 8-bit channels, so
// that neither the modulation by white nor the dither changes it): column * T + row.
int texelid(uint16_t pixel) {
  int c = (((pixel >> 11) << 3) + 8) >> 4, r = ((((pixel >> 5) & 63) << 2) + 8) >> 4;
  return c * T + r;
}
int texeldistance(int a, int b) {
  auto wrap = [](int d) {
    d &= T - 1;
    return d > T / 2 ? T - d : d;
  };
  return std::max(wrap(a / T - b / T), wrap(a % T - b % T));
}

// The receding quads: far at the top (view depth 4) and near at the bottom, u from -1.5 to 2.5
// repeats; near on the left and far on the right, v from -2 to 1.
const std::vector<V> kquads[2] = {
    {{30, 4, 4, -1.5f, 0, 255, 255, 255, 255},
     {130, 4, 4, 2.5f, 0, 255, 255, 255, 255},
     {156, 116, 1, 2.5f, 3, 255, 255, 255, 255},
     {4, 116, 1, -1.5f, 3, 255, 255, 255, 255}},
    {{4, 6, 1, 0, -2, 255, 255, 255, 255},
     {154, 40, 4, 3, -2, 255, 255, 255, 255},
     {154, 80, 4, 3, 1, 255, 255, 255, 255},
     {4, 114, 1, 0, 1, 255, 255, 255, 255}},
};

// Pixels inside the quad, beyond the band of its outline's edges.
bool interior(const std::vector<V> &quad, int x, int y) {
  double cx = x + 0.5, cy = y + 0.5;
  bool in = false;
  for (size_t i = 0, j = quad.size() - 1; i < quad.size(); j = i++)
    if ((quad[i].y > cy) != (quad[j].y > cy) &&
        cx < quad[j].x + (quad[i].x - quad[j].x) * (cy - quad[j].y) / (quad[i].y - quad[j].y))
      in = !in;
  return in && bandratio(quad, x, y) > 2.0 / 1.5 + 1.0;
}

// The exact texture coordinates, in texels, at point (px, py) of the quad's fan: perspective-
// correct on the floating-point path, affine on the fixed-point path.
void exactuv(const std::vector<V> &quad, bool fixed, double px, double py, double *u, double *v) {
  for (int t = 0; t < 2; t++) {
    const V &a = quad[0], &b = quad[t + 1], &c = quad[t + 2];
    double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    double l1 = ((c.x - a.x) * (py - a.y) - (px - a.x) * (c.y - a.y)) / -area;
    double l2 = ((px - a.x) * (b.y - a.y) - (b.x - a.x) * (py - a.y)) / -area;
    double l0 = 1 - l1 - l2;
    if (t == 0 && (l0 < 0 || l1 < 0 || l2 < 0)) continue;
    double w0 = fixed ? 1 : 1 / a.depth, w1 = fixed ? 1 : 1 / b.depth, w2 = fixed ? 1 : 1 / c.depth;
    double w = l0 * w0 + l1 * w1 + l2 * w2;
    *u = T * (l0 * a.u * w0 + l1 * b.u * w1 + l2 * c.u * w2) / w;
    *v = T * (l0 * a.v * w0 + l1 * b.v * w1 + l2 * c.v * w2) / w;
    return;
  }
}

// Texels a pixel spans at (x, y): the largest change of u or v to the next pixel or row.
double texelsperpixel(const std::vector<V> &quad, bool fixed, int x, int y) {
  double u, v, ux, vx, uy, vy;
  exactuv(quad, fixed, x, y, &u, &v);
  exactuv(quad, fixed, x + 1, y, &ux, &vx);
  exactuv(quad, fixed, x, y + 1, &uy, &vy);
  return std::max(std::max(std::fabs(ux - u), std::fabs(vx - v)), std::max(std::fabs(uy - u), std::fabs(vy - v)));
}

// Pixels within the band of the fan's inner edge, where its two triangles meet, each with its own
// edge walk.
bool inneredge(const std::vector<V> &quad, int x, int y) {
  return bandratio(std::vector<V>{quad[0], quad[2]}, x, y) <= 2.0 / 1.5 + 1.0;
}

TEST_F(RenderTexMesaTest, TexelIdsEqualOrOneTexelApart) {
  // The largest deviation where a pixel spans at most one texel away from the fan's inner edge,
  // and where it spans more (the far ends of the quads: up to 2.3 texels a row) or lies along the
  // inner edge.
  int worst[2] = {0, 0};
  for (int q = 0; q < 2; q++)
    for (bool fixed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "quad " << q << (fixed ? " fixed" : " float"));
      std::vector<uint16_t> e = engine(fixed, vk_render_map, kquads[q]), g = gl(fixed, vk_render_map, kquads[q]);
      int checked = 0, equal = 0;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          if (!interior(kquads[q], x, y)) continue;
          uint16_t pe = e[y * W + x], pg = g[y * W + x];
          ASSERT_NE(pe, kdestination) << "not drawn at " << x << ", " << y;
          ASSERT_NE(pg, kdestination) << "GL did not draw at " << x << ", " << y;
          int d = texeldistance(texelid(pe), texelid(pg));
          bool minified = texelsperpixel(kquads[q], fixed, x, y) > 1.0 || inneredge(kquads[q], x, y);
          worst[minified] = std::max(worst[minified], d);
          ASSERT_LE(d, minified ? 2 : 1) << "at " << x << ", " << y << ": engine " << texelid(pe) << ", GL "
                                         << texelid(pg);
          equal += d == 0;
          checked++;
        }
      EXPECT_GT(checked, 4000);
      printf("quad %d %s: %d of %d interior pixels take GL's texel\n", q, fixed ? "fixed" : "float", equal, checked);
      EXPECT_GT(equal, checked / 2);
    }
  printf("largest texel deviation from GL: %d where a pixel spans up to one texel, %d where it spans more "
         "or lies along the fan's inner edge\n",
         worst[0], worst[1]);
}

// The quad of the ID pass in the colours of a mode pass: the triangle's colour on every vertex for
// the modes that take the first vertex's, four colours for the Gouraud modes.
std::vector<V> coloured(const std::vector<V> &quad, int render) {
  static const int gouraud[4][4] = {{255, 255, 255, 255}, {200, 250, 120, 60}, {120, 60, 250, 120}, {230, 120, 60, 250}};
  std::vector<V> out = quad;
  for (size_t i = 0; i < out.size(); i++) {
    const int *c = render >= vk_render_gourmap ? gouraud[i] : gouraud[3];
    out[i].a = c[0], out[i].r = c[1], out[i].g = c[2], out[i].b = c[3];
  }
  return out;
}

TEST_F(RenderTexMesaTest, EveryModeBesideItsGlBlend) {
  int worst[2][vk_render_softnbtextured] = {};
  for (int q = 0; q < 2; q++)
    for (bool fixed : {false, true}) {
      // The texel each side takes at every pixel.
      std::vector<uint16_t> ide = engine(fixed, vk_render_map, kquads[q]), idg = gl(fixed, vk_render_map, kquads[q]);
      for (int render = vk_render_map; render < vk_render_nbtype; render++) {
        SCOPED_TRACE(testing::Message() << "quad " << q << (fixed ? " fixed" : " float") << " mode " << render);
        std::vector<V> quad = coloured(kquads[q], render);
        std::vector<uint16_t> e = engine(fixed, render, quad), g = gl(fixed, render, quad);
        int compared = 0;
        for (int y = 0; y < H; y++)
          for (int x = 0; x < W; x++) {
            int i = y * W + x;
            if (!interior(quad, x, y) || texelid(ide[i]) != texelid(idg[i])) continue;
            int d = stepdiff(e[i], g[i]);
            int &w = worst[fixed][render - vk_render_map];
            w = std::max(w, d);
            compared++;
            // Floating-point path: the modulation and blends of the first vertex's factors within a
            // step of GL's beside the dither; the Gouraud modes within the 12 steps of the
            // untextured Gouraud comparison (the colour is stepped linearly between the span's
            // ends). Fixed-point path: within 3 steps (both linear; the engine truncates).
            int bound = fixed ? 3 : render >= vk_render_gourmap ? 12 : 2;
            ASSERT_LE(d, bound) << x << ", " << y << ": engine " << e[i] << ", GL " << g[i];
          }
        EXPECT_GT(compared, 1000);
      }
    }
  for (int fixed = 0; fixed < 2; fixed++) {
    printf("%s path, largest difference in 565 steps by mode 12 to 25:", fixed ? "fixed" : "float");
    for (int m = 0; m < vk_render_softnbtextured; m++) printf(" %d", worst[fixed][m]);
    printf("\n");
  }
}

}  // namespace
