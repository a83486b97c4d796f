// A scene drawn through a hardware kind's render hooks, against the same frames of the software
// renderer: coloured, shaded and textured cells that turn while the camera slides, read back from
// the device's back buffer. The Windows build draws it in a "d3d9" window
// under Wine, this one in an "opengl1" window on the virtual display (Mesa's software rasterizer).
#include <string>
#include <vector>

#include "common/vk_testframes.h"
#include "common/vk_testkinds.h"
#include "common/vk_testnomesa.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3dtest.h"
#include "tools/mtrdtool.h"

namespace {

class Eng3dHardwareTest : public VkScn3dTest {
 protected:
  void SetUp() override {
    VkScn3dTest::SetUp();
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    vk_test_setkind("console", 320, 240);
    // The OpenGL captures keep their scratch buffers for the next frame.
    vk_scratchbuffer_purge();
    VkScn3dTest::TearDown();
  }
};

// Cells before a grey wall, the camera at the origin looking down -z: a flat one, a Gouraud one with
// a colour at each corner, a mapped and a shaded mapped one (a 16 x 16 pattern). Two of them turn
// on their keys, the camera slides and turns along its own.
chunk3dtool::scene cells() {
  chunk3dtool::scene s;
  chunk3dtool::scenmaterial m;
  m.picture.name = "pattern";
  m.picture.sizex = m.picture.sizey = 16;
  m.picture.pict = mtrdtool::pattern(16, 16, 16);
  // Sampled at the nearest texel, without mipmaps, as the software renderer samples.
  m.pmat[1] = vk_material3d_flagnofiltering | vk_material3d_flagnomipmap;
  s.materials.push_back(m);
  s.objects = {chunk3dtool::quadobject("wall", 0, 0, -80, 60), chunk3dtool::quadobject("flat", -20, 12, -50, 8),
               chunk3dtool::quadobject("shaded", 18, 6, -40, 8, true), chunk3dtool::quadobject("mapped", -16, -10, -45, 8, true),
               chunk3dtool::quadobject("shadedmap", 14, -12, -48, 8, true)};
  const uint8_t colours[5][4] = {{255, 140, 140, 140}, {255, 220, 60, 40}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                 {255, 240, 200, 160}};
  const uint8_t renders[5] = {vk_render_flat, vk_render_flat, vk_render_gour, vk_render_map, vk_render_gourmap};
  const uint8_t corners[4][4] = {{255, 250, 40, 40}, {255, 40, 250, 40}, {255, 40, 40, 250}, {255, 230, 230, 230}};
  for (size_t i = 0; i < s.objects.size(); i++) {
    chunk3dtool::scenobject &o = s.objects[i];
    for (chunk3dtool::scenface &f : o.faces) {
      f.render[0] = renders[i];
      for (int k = 0; k < 4; k++) f.color[0][k] = colours[i][k];
      if (renders[i] == vk_render_map || renders[i] == vk_render_gourmap) f.material[0] = 0;
    }
    if (renders[i] == vk_render_gour || renders[i] == vk_render_gourmap)
      for (size_t k = 0; k < o.pointfaces.size(); k++)
        for (int c = 0; c < 4; c++) o.pointfaces[k].colorsrc[c] = corners[o.pointfaces[k].pointindex][c];
    s.roots.push_back(static_cast<int>(i));
  }
  vk_test_turnandslide(&s, 2, 4);
  return s;
}

// Frames 20, 40 and 60 of the scene drawn in the kind on a 320 x 240 screen; none when the kind
// cannot be set or the scene does not load.
std::vector<std::vector<uint16_t>> sceneframes(const std::string &kind, const std::string &file) {
  std::vector<std::vector<uint16_t>> frames;
  if (!vk_test_setkind(kind, 320, 240)) return frames;
  vk_eng3d_install(vk_test_kindflag(kind), 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_eng3d_setfov(1800);
  vk_tscn3d *scene = vk_scn3d_load(file.c_str());
  if (scene) {
    vk_scn3d_install(scene);
    for (int frame = 1; frame <= 60; frame++) {
      vk_scn3d_addcount(scene, 1);
      vk_eng3d_setbackgroundcolor(20, 30, 60);
      vk_eng3d_clearscreen();
      vk_eng3d_begin3d();
      vk_scn3d_display(scene);
      vk_eng3d_end3d();
      if (frame % 20 == 0) frames.push_back(vk_test_kindframe(kind, 320, 240));
    }
    vk_scn3d_uninstall(scene);
    vk_scn3d_free(scene);
  }
  vk_eng3d_uninstall();
  return frames;
}

// Each hardware kind's frames beside the software renderer's: the pixels whose largest channel
// differs by more than 24 (of 255), per mille of the frame; their mean difference; the pixels that
// differ so from every neighbour of the software pixel too, per mille.
struct kindbounds {
  const char *kind;
  int overpermille;
  double mean;
  int overnearpermille;
};

// The device's rasterizer is not the software one: edges and the seams between texels fall a pixel
// apart here and there, and the software renderer dithers its flat colours. The bounds, measured on
// Wine's Direct3D 9 over Mesa's llvmpipe (frames 20, 40, 60) and kept with a margin: pixels whose
// largest channel differs by more than 24 (of 255), at most 45 per mille (measured 28-31); their
// mean difference at most 9 (5.5-6.2); pixels that differ so from every neighbour of the software
// pixel too, at most 4 per mille of the frame (60-118 pixels, 1.5 per mille). The frame drawn
// about the viewport's middle instead of the engine's centre (two pixels right, one down) gave
// 80-85 per mille and a mean of 10-11; a wrong colour or blend over a cell exceeds the last bound.
// The OpenGL kinds on Mesa (the same frames in both): 28-31 per mille, a mean of 5.5-6.1, 60-118
// pixels beside every neighbour too; drawn about the viewport's middle (a pixel right and down),
// 43-48 per mille, a mean of 7.3-7.7 and 514-721 such pixels.
#ifdef _WIN32
const kindbounds kkinds[] = {{"d3d9", 45, 9.0, 4}};
#else
const kindbounds kkinds[] = {{"opengl1", 36, 7.0, 2}, {"opengl4", 36, 7.0, 2}};
#endif

TEST_F(Eng3dHardwareTest, WindowsHardwareSceneFramesMatchTheSoftwareRenderer) {
  std::string file = write(chunk3dtool::scen(cells()), "eng3dhardware.scn");
  std::vector<std::vector<uint16_t>> software = sceneframes("console", file);
  ASSERT_EQ(software.size(), 3u);
  for (const kindbounds &k : kkinds) {
    SCOPED_TRACE(k.kind);
    std::vector<std::vector<uint16_t>> hardware = sceneframes(k.kind, file);
    ASSERT_EQ(hardware.size(), 3u) << "no \"" << k.kind << "\" device";
    for (size_t i = 0; i < 3; i++) {
      SCOPED_TRACE(20 * (i + 1));
      vk_testframediff d = vk_test_comparframes(hardware[i], software[i], 320, 24);
      EXPECT_LE(d.overpermille(), k.overpermille) << d.describe();
      EXPECT_LE(d.mean, k.mean) << d.describe();
      EXPECT_LE(d.overnear, k.overnearpermille * d.pixels / 1000) << d.describe();
    }
  }
  remove(file.c_str());
}

}  // namespace
