// The software renderer driven by a program in a "gdi" window on a private X server: the program
// installs the 3D engine and draws through the render API and the engine's hooks; the window shows
// its draw buffer pixel for pixel, and the buffer is the one this test draws by calling the
// software render hooks itself with the vertices the engine hands them.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_dsp.h"
#include "core/vk_scratchbuffer.h"
#include "driver/vk_driver.h"
#include "driver/vk_xsession.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "render/vk_render.h"
#include "render/vk_renderbloom.h"
#include "render/vk_rendersoft.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;

enum { SX = 640, SY = 480 };

// One X server for the tests of this program, started at first use.
XServer &xserver() {
  static XServer server(1024, 768);
  return server;
}

// The engine's command line for a compiled program and the word after it (through the 32-bit
// launcher where needed).
std::vector<std::string> command(const std::string &program, const std::string &argument) {
  std::vector<std::string> argv;
  if (std::string(VK_TEST_RUN).size()) argv.push_back(VK_TEST_RUN);
  argv.push_back(VK_TEST_ENGINE);
  // The engine takes the program and the words after it as one argument.
  argv.push_back(program + " " + argument);
  return argv;
}

// What a "gdi" window of 32 bits shows for a pixel of the draw buffer (its colour table).
uint32_t table32(uint32_t p) { return ((p << 8) & 0xf80000) + ((p << 5) & 0xfc00) + ((p << 3) & 0xff); }

// A face as a program hands it to the render API: the shader row's colour and mode, and the
// vertices in the 256-unit 2D space (x, y, depth, alpha, red, green, blue).
struct face {
  int render;
  float row[4];
  std::vector<std::vector<float>> vertices;
  vk_tmaterial3d *material;
  std::vector<std::vector<float>> uv;  // texture coordinates of the vertices (256 a repeat), or none
};

// The faces of fixtures/softscene.txt, in its order: for every untextured mode a cell of 40 by 122
// units holding a Gouraud quad at depth 4 and the mode's triangle at depth 2.
std::vector<face> untexturedfaces() {
  static const float quad[4][4] = {{255, 200, 40, 40}, {255, 40, 200, 40}, {255, 40, 40, 200}, {255, 220, 220, 220}};
  static const float tri[3][4] = {{200, 250, 30, 30}, {120, 30, 250, 30}, {60, 30, 30, 250}};
  std::vector<face> faces;
  for (int m = 0; m < 12; m++) {
    float x0 = 2 + 42 * (m % 6), y0 = 2 + 126 * (m / 6);
    const float qx[4] = {x0, x0 + 40, x0 + 40, x0}, qy[4] = {y0, y0, y0 + 122, y0 + 122};
    face q = {vk_render_gour, {255, 255, 255, 255}, {}, nullptr, {}};
    for (int i = 0; i < 4; i++) q.vertices.push_back({qx[i], qy[i], 4, quad[i][0], quad[i][1], quad[i][2], quad[i][3]});
    faces.push_back(q);
    const float tx[3] = {x0 + 4, x0 + 36, x0 + 14}, ty[3] = {y0 + 10, y0 + 30, y0 + 112};
    face t = {m, {160, 230, 120, 60}, {}, nullptr, {}};
    if (m >= vk_render_gour) t.row[0] = t.row[1] = t.row[2] = t.row[3] = 255;
    for (int i = 0; i < 3; i++) t.vertices.push_back({tx[i], ty[i], 2, tri[i][0], tri[i][1], tri[i][2], tri[i][3]});
    faces.push_back(t);
  }
  return faces;
}

bool gouraud(int render) {
  return (render >= vk_render_gour && render <= vk_render_gourmul) ||
         (render >= vk_render_gourmap && render <= vk_render_gourmapalpha);
}

// One face through the software hooks, with the vertex values the engine computes for a 2D
// polygon inside the clipping window: screen position, w = 1 / depth, the colours times 65536 w
// (Gouraud modes: the vertex colours times the row's / 255; others: the row's colour).
void drawface(const face &f) {
  float left = static_cast<float>(vk_eng3d_getclippingxmin()), top = static_cast<float>(vk_eng3d_getclippingymin());
  float width = vk_eng3d_getclippingxmax() + 1 - left, height = vk_eng3d_getclippingymax() + 1 - top;
  const float inv255 = 1.0f / 255.0f;
  vk_render_softrender3dshader(f.material, f.render, 0);
  vk_render_softrender3dbegin(static_cast<int>(f.vertices.size()));
  for (size_t i = 0; i < f.vertices.size(); i++) {
    const std::vector<float> &v = f.vertices[i];
    float w = 1.0f / v[2], c[4], uv[2] = {0, 0};
    for (int k = 0; k < 4; k++) {
      float point = v[3 + k] * 65536.0f * w;
      c[k] = gouraud(f.render) ? f.row[k] * inv255 * point : f.row[k] * (65536.0f * w);
    }
    if (!f.uv.empty())
      for (int k = 0; k < 2; k++) uv[k] = f.uv[i][k] * 65536.0f * w;
    vk_render_softrender3dvertex(left + width * v[0] / 256, top + height * v[1] / 256, w, c[0], c[1], c[2], c[3], uv[0],
                                 uv[1]);
  }
  vk_render_softrender3dend();
}

// The six materials of fixtures/softtexscene.txt over one picture of 16 x 16 texels: paletted4,
// paletted8, RGB565, ARGB4444, ARGB1555 and a dynamic RGB565 one of 64 texels for the bloom.
uint32_t g_picture[256];
vk_tmaterial3d g_materials[6];
vk_testmaterial::material g_textures[6];

void makematerials() {
  for (int i = 0; i < 256; i++) {
    uint32_t k = ((i & 15) + 3 * (i >> 4)) & 15;
    g_picture[i] = (17 * k) << 24 | (255 - 16 * k) << 16 | (16 * k) << 8 | 80 * (k & 3);
  }
  for (int i = 0; i < 6; i++) {
    g_textures[i] = vk_testmaterial::makepicturematerial(&g_materials[i], g_picture, 16, i < 5 ? 16 : 64,
                                                         i == 3 || i == 4, i < 5 ? 0 : vk_material3d_flagdynamic, 100,
                                                         "softtex" + std::to_string(i));
    vk_material3d_check(&g_materials[i]);  // as the program's array insert prepares its bitmaps
  }
  g_textures[0].texture->quality[0] = g_textures[0].texture->quality[1] = 0;
  g_textures[1].texture->quality[1] = 0;
  g_textures[3].texture->quality[5] = 0;
  for (vk_testmaterial::material &t : g_textures) t.write();
}

void releasematerials() {
  for (vk_testmaterial::material &t : g_textures) vk_testmaterial::releasematerial(t);
}

// The faces of fixtures/softtexscene.txt, in its order: for every texel format (a row of cells)
// and every textured mode a Gouraud quad at depth 4 and the mode's textured quad at depth 2.
std::vector<face> texturedfaces() {
  static const float quad[4][4] = {{255, 200, 40, 40}, {255, 40, 200, 40}, {255, 40, 40, 200}, {255, 220, 220, 220}};
  static const float tex[4][4] = {{255, 250, 250, 250}, {180, 250, 120, 60}, {100, 60, 250, 120}, {220, 120, 60, 250}};
  std::vector<face> faces;
  for (int f = 0; f < 5; f++)
    for (int j = 0; j < 14; j++) {
      int m = vk_render_map + j;
      float x0 = 2 + 18 * j, y0 = 2 + 50 * f;
      const float qx[4] = {x0, x0 + 16, x0 + 16, x0}, qy[4] = {y0, y0, y0 + 48, y0 + 48};
      face q = {vk_render_gour, {255, 255, 255, 255}, {}, &g_materials[0], {}};
      for (int i = 0; i < 4; i++) q.vertices.push_back({qx[i], qy[i], 4, quad[i][0], quad[i][1], quad[i][2], quad[i][3]});
      faces.push_back(q);
      const float tx[4] = {x0 + 1, x0 + 15, x0 + 14, x0 + 2}, ty[4] = {y0 + 2, y0 + 4, y0 + 46, y0 + 44};
      face t = {m, {200, 220, 200, 180}, {}, &g_materials[f], {{-64, -64}, {300, -40}, {280, 330}, {-50, 300}}};
      if (m >= vk_render_gourmap) t.row[0] = t.row[1] = t.row[2] = t.row[3] = 255;
      for (int i = 0; i < 4; i++) t.vertices.push_back({tx[i], ty[i], 2, tex[i][0], tex[i][1], tex[i][2], tex[i][3]});
      faces.push_back(t);
    }
  return faces;
}

// One frame as the programs draw it: the background, the faces (the engine draws the faces whose
// mode is not depth-sorted at once and the sorted ones at the end of the frame; here the sorted
// faces all lie at depth 2 and do not overlap), and with materials the upload before and the bloom
// of the textured program after, in a frame of its own (through the render API: its sprite is
// clipped at the window's edges).
void drawframe(const std::vector<face> &faces, bool textured) {
  if (textured) {
    vk_material3d_render3dloadmaterial(6, g_materials);
    static const int formats[6] = {vk_material3d_texturetypepaletted4, vk_material3d_texturetypepaletted8,
                                   vk_material3d_texturetype16bit,     vk_material3d_texturetype12bit,
                                   vk_material3d_texturetype15bit,     vk_material3d_texturetype16bit};
    for (int i = 0; i < 6; i++) {
      const vk_trendertexture *record = static_cast<const vk_trendertexture *>(g_materials[i].handle3d.get());
      ASSERT_NE(record, nullptr) << "material " << i;
      EXPECT_EQ(record->format, formats[i]) << "material " << i;
    }
  }
  vk_eng3d_setbackgroundcolor(24, 32, 72);
  vk_eng3d_clearscreen();
  vk_eng3d_begin3d();
  for (int sorted = 0; sorted < 2; sorted++)
    for (const face &f : faces)
      if ((vk_eng3d_rendersorttable[f.render] != 0) == (sorted != 0)) drawface(f);
  vk_eng3d_end3d();
  if (!textured) return;
  vk_eng3d_begin3d();
  vk_render_bloom(5, vk_render_maptrans, 96, 0);
  vk_eng3d_end3d();
}

class RenderSoftProgram : public VkEngineTest {
 protected:
  int heapsize() const override { return 16 << 20; }

  // The frame the program draws, drawn here on a console screen of the same size: the
  // floating-point path in the upper half, the fixed-point path in the lower half.
  std::vector<uint16_t> reference(const std::vector<face> &faces, bool textured) {
    vk_screen_insertmode(SX, SY, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(SX, SY, 16, -1, "console");
    std::vector<uint16_t> out;
    if (vk_screen_getsizex() != SX || vk_screen_getbuffer() == nullptr) return out;
    vk_screen_clear();
    vk_scratchbuffer_install();
    vk_morvelan_installeng3d(0);
    vk_eng3d_setclipping(0, SX - 1, 0, SY / 2 - 1, 32767);
    drawframe(faces, textured);
    vk_morvelan_uninstalleng3d();
    vk_morvelan_installeng3d(vk_eng3d_flagfixedpoint);
    vk_eng3d_setclipping(0, SX - 1, SY / 2, SY - 1, 32767);
    drawframe(faces, textured);
    if (textured) vk_material3d_render3dunloadmaterial(6, g_materials);
    vk_morvelan_uninstalleng3d();
    vk_scratchbuffer_uninstall();
    const uint16_t *screen = static_cast<const uint16_t *>(vk_screen_getbuffer());
    out.assign(screen, screen + SX * SY);
    return out;
  }

  void check(const std::string &program, const std::vector<uint16_t> &expected);

  // Runs the program in a window: what it printed, the buffer it saved and what the window shows.
  void run(const std::string &program, std::string *output, std::vector<uint16_t> *saved,
           std::vector<uint32_t> *shown) {
    std::string file = vk_test_binarydir() + "/tests/" + program + ".raw";
    std::remove(file.c_str());
    Process engine;
    ASSERT_TRUE(engine.start(command(vk_test_binarydir() + "/tests/" + program + ".pex", file), {xserver().setting()}));
    ASSERT_FALSE(engine.waitline("shown", 120000).empty()) << engine.output();
    Window w = xserver().findwindow(engine.pid());
    ASSERT_NE(w, 0u);
    *shown = xserver().pixels(w, SX, SY);
    engine.send("go");
    EXPECT_EQ(engine.wait(60000), 0) << engine.output();
    *output = engine.output();
    std::ifstream raw(file, std::ios::binary);
    saved->resize(SX * SY);
    raw.read(reinterpret_cast<char *>(saved->data()), SX * SY * 2);
    ASSERT_EQ(raw.gcount(), SX * SY * 2) << "the program saved no frame";
    std::remove(file.c_str());
  }
};

// Pixels of a that differ from b, the first of them described.
int differences(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b, std::string *first) {
  int bad = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i] && bad++ == 0) {
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): 0x%04x, expected 0x%04x", int(i % SX), int(i / SX), a[i], b[i]);
      *first = text;
    }
  return bad;
}

// The checksum the program printed on its line "<name> crc: <value>".
bool printedcrc(const std::string &output, const std::string &name, int *crc) {
  size_t at = output.find(name + " crc: ");
  return at != std::string::npos && sscanf(output.c_str() + at + name.size() + 6, "%d", crc) == 1;
}

// Runs the program, checks that its window shows its draw buffer and that the buffer and its
// checksum are the frame drawn here.
void RenderSoftProgram::check(const std::string &program, const std::vector<uint16_t> &expected) {
  std::string output;
  std::vector<uint16_t> saved;
  std::vector<uint32_t> shown;
  ASSERT_NO_FATAL_FAILURE(run(program, &output, &saved, &shown));
  ASSERT_EQ(shown.size(), saved.size());
  int bad = 0;
  for (size_t i = 0; i < saved.size(); i++) bad += shown[i] != table32(saved[i]);
  EXPECT_EQ(bad, 0) << "window pixels that do not show the draw buffer";
  ASSERT_EQ(expected.size(), saved.size());
  std::string first;
  EXPECT_EQ(differences(saved, expected, &first), 0) << first;
  int crc = 0;
  ASSERT_TRUE(printedcrc(output, program, &crc)) << output;
  EXPECT_EQ(crc, vk_dsp_getcrc(-1, expected.data(), SX * SY * 2));
}

TEST_F(RenderSoftProgram, UntexturedModesOnBothPathsShowTheDrawBuffer) {
  if (!xserver().ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
  check("softscene", reference(untexturedfaces(), false));
}

TEST_F(RenderSoftProgram, TexturedModesInEveryFormatAndTheBloomShowTheDrawBuffer) {
  if (!xserver().ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
  makematerials();
  // The program finds the same cache files in "softtexcache" of its working directory.
  std::filesystem::create_directories("softtexcache");
  for (const vk_testmaterial::material &t : g_textures)
    std::filesystem::copy_file(t.path, "softtexcache/" + std::filesystem::path(t.path).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  check("softtexscene", reference(texturedfaces(), true));
  std::filesystem::remove_all("softtexcache");
  releasematerials();
}

}  // namespace
