// Blended cells standing just in front of an opaque wall: every pixel of the cell shows its blend
// over the wall, in the console (software renderer) and in the hardware kinds. A cell whose faces
// blend reaches the sorted pipeline however its faces became blended (the file's mark, a file
// that left the mark clear, a render type set after install), so it is drawn after the wall it
// lies in front of.
#include <functional>
#include <string>
#include <vector>

#include "common/vk_testkinds.h"
#include "common/vk_testnomesa.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3dtest.h"

namespace {

// How a cell's faces come to blend.
enum class marking { file, nomark, afterinstall };

struct blendcase {
  const char *name;
  uint8_t render;
  uint8_t colour[4];  // a, r, g, b
  marking how;
  float gap;  // how far in front of the wall the cell stands
  // Whether an RGB565 pixel of the cell shows the blend over the wall (grey 120).
  std::function<bool(int r5, int g6, int b5)> shows;
};

const auto kadded = [](int r5, int, int) { return r5 == 31; };
const auto kseethrough = [](int r5, int, int b5) { return b5 >= 19 && r5 <= 11; };

const blendcase kcases[] = {
    {"flatadd", vk_render_flatadd, {255, 200, 0, 0}, marking::file, 0.05f, kadded},
    {"flatadd", vk_render_flatadd, {255, 200, 0, 0}, marking::nomark, 0.05f, kadded},
    {"flatadd", vk_render_flatadd, {255, 200, 0, 0}, marking::nomark, 1.0f, kadded},
    {"flatadd", vk_render_flatadd, {255, 200, 0, 0}, marking::nomark, 20.0f, kadded},
    {"flatadd", vk_render_flatadd, {255, 200, 0, 0}, marking::afterinstall, 0.05f, kadded},
    {"flattrans", vk_render_flattrans, {128, 0, 0, 230}, marking::file, 0.05f, kseethrough},
    {"flattrans", vk_render_flattrans, {128, 0, 0, 230}, marking::nomark, 0.05f, kseethrough},
    {"flattrans", vk_render_flattrans, {128, 0, 0, 230}, marking::nomark, 1.0f, kseethrough},
    {"flattrans", vk_render_flattrans, {128, 0, 0, 230}, marking::nomark, 20.0f, kseethrough},
    {"flattrans", vk_render_flattrans, {128, 0, 0, 230}, marking::afterinstall, 0.05f, kseethrough},
    {"gouradd", vk_render_gouradd, {255, 200, 0, 0}, marking::nomark, 0.05f, kadded},
    {"gourtrans", vk_render_gourtrans, {128, 0, 0, 230}, marking::nomark, 0.05f, kseethrough},
};

const char *markname(marking how) {
  return how == marking::file ? "marked in the file" : how == marking::nomark ? "unmarked in the file" : "set after install";
}

// A grey wall at z = -80 and the cell gap in front of it, seen straight on from the origin. The
// reference draws the cell opaque in pure green, which no dithering changes.
chunk3dtool::scene wallandcell(const blendcase &c, bool reference) {
  chunk3dtool::scene s;
  s.objects = {chunk3dtool::quadobject("wall", 0, 0, -80, 60), chunk3dtool::quadobject("cell", 6, -4, -80 + c.gap, 10)};
  for (chunk3dtool::scenface &f : s.objects[0].faces) {
    const uint8_t grey[4] = {255, 120, 120, 120};
    for (int k = 0; k < 4; k++) f.color[0][k] = grey[k];
  }
  for (chunk3dtool::scenface &f : s.objects[1].faces) {
    const uint8_t green[4] = {255, 0, 255, 0};
    bool opaque = reference || c.how == marking::afterinstall;
    f.render[0] = opaque ? uint8_t{vk_render_flat} : c.render;
    for (int k = 0; k < 4; k++) f.color[0][k] = reference ? green[k] : c.colour[k];
    if (!opaque && c.how == marking::file) f.flag |= vk_obj3dface_flaglast;
  }
  s.roots = {0, 1};
  s.camera = {chunk3dtool::scenkey(), chunk3dtool::scenkey()};
  return s;
}

// One frame of the scene in the kind's 320 x 240 screen, set already; empty when the scene does
// not load.
std::vector<uint16_t> frameof(const std::string &kind, const blendcase &c, bool reference) {
  std::vector<uint16_t> frame;
  std::string file = VkScn3dTest::write(chunk3dtool::scen(wallandcell(c, reference)), "blended.scn");
  vk_eng3d_install(vk_test_kindflag(kind), 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_eng3d_setfov(1800);
  vk_tscn3d *scene = vk_scn3d_load(file.c_str());
  if (scene) {
    vk_scn3d_install(scene);
    if (!reference && c.how == marking::afterinstall)
      for (int f = 0; f < scene->obj3d[1].nbface; f++) vk_obj3d_setfacerender(&scene->obj3d[1], f, 0, c.render);
    vk_scn3d_addcount(scene, 1);
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_eng3d_end3d();
    frame = vk_test_kindframe(kind, 320, 240);
    vk_scn3d_uninstall(scene);
    vk_scn3d_free(scene);
  }
  vk_eng3d_uninstall();
  remove(file.c_str());
  return frame;
}

// The cell's pixels of the reference whose four neighbours are the cell's too (the hardware
// rasterizers put edges a pixel apart here and there), and how many of them show the blend.
struct shown {
  int cell = 0, blended = 0;
};

shown countshown(const std::vector<uint16_t> &reference, const std::vector<uint16_t> &frame, const blendcase &c) {
  shown s;
  auto green = [&](int x, int y) { return reference[static_cast<size_t>(y) * 320 + x] == 0x07e0; };
  for (int y = 1; y < 239; y++)
    for (int x = 1; x < 319; x++) {
      if (!green(x, y) || !green(x - 1, y) || !green(x + 1, y) || !green(x, y - 1) || !green(x, y + 1)) continue;
      s.cell++;
      uint16_t p = frame[static_cast<size_t>(y) * 320 + x];
      if (c.shows(p >> 11, (p >> 5) & 63, p & 31)) s.blended++;
    }
  return s;
}

void expectshown(const std::string &kind) {
  ASSERT_TRUE(vk_test_setkind(kind, 320, 240)) << "no \"" << kind << "\" screen";
  for (const blendcase &c : kcases) {
    SCOPED_TRACE(std::string(kind) + ": " + c.name + ", " + markname(c.how) + ", " + std::to_string(c.gap) +
                 " in front of the wall");
    std::vector<uint16_t> reference = frameof(kind, c, true), frame = frameof(kind, c, false);
    ASSERT_EQ(reference.size(), 320u * 240u);
    ASSERT_EQ(frame.size(), reference.size());
    shown s = countshown(reference, frame, c);
    // The cell covers some 30 x 30 pixels.
    EXPECT_GT(s.cell, 500);
    EXPECT_EQ(s.blended, s.cell);
  }
}

using Eng3dBlendedTest = VkScn3dTest;

TEST_F(Eng3dBlendedTest, BlendedCellsJustInFrontOfAWallShowTheirBlend) { expectshown("console"); }

class Eng3dBlendedHardwareTest : public VkScn3dTest {
 protected:
  void SetUp() override {
    VkScn3dTest::SetUp();
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    vk_test_setkind("console", 320, 240);
    vk_scratchbuffer_purge();
    VkScn3dTest::TearDown();
  }
};

TEST_F(Eng3dBlendedHardwareTest, WindowsBlendedCellsJustInFrontOfAWallShowTheirBlend) {
#ifdef _WIN32
  expectshown("d3d9");
#else
  expectshown("opengl1");
  expectshown("opengl4");
#endif
}

}  // namespace
