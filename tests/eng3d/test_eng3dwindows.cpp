// The 3D engine core run by the engine executable (fixtures/eng3dscene.txt, assembled with
// pimasm) in console mode and in "gdi" and "opengl1" windows: install, clipping window, field of
// view, a transform record of the program's data area, sphere and box tests, a render name, the
// collision registers, and a frame of a scene's cells with fog. Every kind prints the same lines,
// the frame's checksum equals this test's own run of the same calls, and the windows show the draw
// buffer pixel for pixel. So does a scene program (fixtures/scn3dscene.txt) that installs a scene
// and draws 60 frames of its turning cells and moving camera.
#include <sstream>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_dsp.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_fog.h"
#include "eng3d/vk_material3d.h"
#include "render/vk_render.h"
#include "tools/mtrdtool.h"
#include "eng3d/vk_scn3dtest.h"
#include "eng3d/vk_windowprogramtest.h"
#include "screen/vk_screen.h"

namespace {

class Eng3dWindowsTest : public VkScn3dTest {};

// Three coloured cells before a grey wall, the camera at the origin looking down -z.
chunk3dtool::scene cells() {
  chunk3dtool::scene s;
  s.objects = {chunk3dtool::quadobject("wall", 0, 0, -80, 60), chunk3dtool::quadobject("left", -20, 0, -50, 10),
               chunk3dtool::quadobject("right", 18, 6, -40, 8, true), chunk3dtool::quadobject("near", 4, -8, -30, 5)};
  const uint8_t colours[4][4] = {{255, 140, 140, 140}, {255, 220, 60, 40}, {255, 40, 200, 90}, {160, 240, 220, 30}};
  const uint8_t renders[4] = {2, 7, 7, 4};
  for (size_t i = 0; i < s.objects.size(); i++)
    for (chunk3dtool::scenface &f : s.objects[i].faces) {
      f.render[0] = renders[i];
      for (int k = 0; k < 4; k++) f.color[0][k] = colours[i][k];
    }
  for (size_t i = 0; i < s.objects.size(); i++) s.roots.push_back(static_cast<int>(i));
  s.camera = {chunk3dtool::scenkey()};
  return s;
}

// The program's frame drawn here; the checksum of the draw buffer.
int nativecrc(const std::string &scenefile) {
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_eng3d_setfov(1800);
  const vk_tmatrix matrix = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str());
  if (scene == nullptr) return 0;
  vk_eng3d_setbackgroundcolor(20, 30, 60);
  vk_eng3d_clearscreen();
  vk_eng3d_begin3d();
  vk_scn3d_display(scene);
  vk_fog_display(3, 60, 40, 100, 50, 10, 20, 30);
  vk_fog_displayboxz(&matrix, 0, 0, -60, 5, 5, 5, 3, 70, 200, 100, 50);
  vk_eng3d_end3d();
  int crc = vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize());
  vk_scn3d_free(scene);
  vk_eng3d_uninstall();
  return crc;
}

// The value printed on the line "<label>: <value>", or "none".
std::string printed(const std::string &output, const std::string &label) {
  size_t at = output.find(label + ": ");
  if (at == std::string::npos) return "none";
  size_t end = output.find('\n', at);
  std::string v = output.substr(at + label.size() + 2, end == std::string::npos ? std::string::npos : end - at - label.size() - 2);
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
  return v;
}

TEST_F(Eng3dWindowsTest, WindowsCoreProgramEqualsTheNativeFrameInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string scenefile = write(chunk3dtool::scen(cells()), "eng3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "eng3dscene");
  ASSERT_FALSE(program.empty());
  int crc = nativecrc(scenefile);
  ASSERT_NE(crc, 0);
  std::vector<std::string> outputs = vk_windowprogram::checkkinds(program, "eng3dscene", {scenefile}, 320, 240, {crc});
  const std::string &out = outputs[0];
  char name[64] = {0};
  vk_eng3d_getindexedrendername(20, name);
  const struct {
    const char *label;
    std::string value;
  } lines[] = {
      {"install", "0"},  // what scripts receive
      {"sphere", std::to_string(0x10000)},
      {"box", std::to_string(0x18000 | 0x6000)},
      {"sphere in box", std::to_string(vk_eng3d_intersectioninside)},
      {"render 20", name},
      {"render GMU", std::to_string(vk_render_gourmapmul)},
      {"register face", "17"},
      {"register type", "6"},
  };
  for (const auto &l : lines) EXPECT_EQ(printed(out, l.label), l.value) << l.label << "\n" << out;
  // Point 1, (-3, 4, 20) turned by the matrix and moved: (-3, -1, 23).
  EXPECT_EQ(printed(out, "point z"), "23.00000") << out;
  // The install asking for the driver's hooks keeps them, and the driver's transform, only in an
  // OpenGL window.
  EXPECT_EQ(printed(out, "hardware flag"), std::to_string(vk_eng3d_flagdisplay)) << out;
  EXPECT_EQ(printed(outputs[1], "hardware flag"), std::to_string(vk_eng3d_flagdisplay)) << outputs[1];
  EXPECT_EQ(printed(outputs[2], "hardware flag"),
            std::to_string(vk_eng3d_flagdisplay | vk_eng3d_flaghardwarerender | vk_eng3d_flaghardwaretransform))
      << outputs[2];
  remove(scenefile.c_str());
}

// The scene of fixtures/scn3dscene.txt: the cells, two of them turning on keys, and a camera
// that slides and turns along its keys.
chunk3dtool::scene movingcells() {
  chunk3dtool::scene s = cells();
  vk_test_turnandslide(&s, 1, 2);
  return s;
}

// The scene program's frames drawn here: the checksums of frames 20, 40 and 60.
std::vector<int> nativescenecrcs(const std::string &scenefile) {
  std::vector<int> crcs;
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_eng3d_setfov(1800);
  vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str());
  if (scene == nullptr) return crcs;
  vk_scn3d_install(scene);
  for (int frame = 1; frame <= 60; frame++) {
    vk_scn3d_addcount(scene, 1);
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_eng3d_end3d();
    if (frame % 20 == 0) crcs.push_back(vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize()));
  }
  vk_scn3d_uninstall(scene);
  vk_scn3d_free(scene);
  vk_eng3d_uninstall();
  return crcs;
}

TEST_F(Eng3dWindowsTest, WindowsSceneProgramDrawsTheNativeFramesInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string scenefile = write(chunk3dtool::scen(movingcells()), "scn3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "scn3dscene");
  ASSERT_FALSE(program.empty());
  std::vector<int> crcs = nativescenecrcs(scenefile);
  ASSERT_EQ(crcs.size(), 3u);
  // The frames move: the cells turn and the camera slides.
  EXPECT_NE(crcs[0], crcs[1]);
  EXPECT_NE(crcs[1], crcs[2]);
  std::vector<std::string> outputs = vk_windowprogram::checkkinds(program, "scn3dscene", {scenefile}, 320, 240, crcs);
  for (const std::string &out : outputs) EXPECT_EQ(printed(out, "clock"), "60") << out;
  remove(scenefile.c_str());
}

// The bitmap of fixtures/material3dscene.txt: 48 x 40 pixels of 32 bits (prepared to 32 x 32).
std::string mtrdfile() {
  mtrdtool::picture p;
  p.name = "stripes";
  p.sizex = 48;
  p.sizey = 40;
  p.bitpixel = 32;
  p.pict = mtrdtool::pattern(48, 40, 32);
  return VkScn3dTest::write(mtrdtool::mtrd(p), "material3dscene.mtrd");
}

// A face through the render API: the shader's colour and mode, the vertices (x, y, depth, alpha,
// red, green, blue, then the texture coordinates when textured).
void face(int render, int alpha, const std::vector<std::vector<float>> &vertices) {
  vk_render_shader(0, 0, alpha, 255, 255, 255, render);
  vk_render_begin(0);
  for (const std::vector<float> &v : vertices) {
    vk_render_vertex(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    if (v.size() > 7) vk_render_mapchannel(v[7], v[8]);
  }
  vk_render_end();
}

// The material program's frame drawn here; the checksum of the draw buffer.
int nativematerialcrc(const std::string &file) {
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  vk_tbitmap *bitmap = vk_bitmap_load(file.c_str());
  int count = 0;
  vk_ref<vk_tmaterial3d> materials = nullptr;
  vk_material3d_arrayinsert(&count, &materials, bitmap);
  vk_tmaterial3d *m = vk_material3d_arraygetmaterial(count, materials.get(), 0);
  vk_material3d_setfiltering(m, 1);
  vk_material3d_setanimationtypescroll(m);
  vk_material3d_setanimationspeed(m, 300);
  vk_material3d_setanimationsize(m, 3, 2);
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_material3d_render3dloadmaterial(count, materials.get());
  vk_eng3d_setbackgroundcolor(24, 32, 72);
  vk_eng3d_clearscreen();
  vk_eng3d_begin3d();
  face(vk_render_gour, 255,
       {{8, 8, 6, 255, 200, 40, 40}, {248, 8, 6, 255, 40, 200, 40}, {248, 248, 6, 255, 40, 40, 200}, {8, 248, 6, 255, 220, 220, 220}});
  face(vk_render_map, 255,
       {{20, 20, 2, 255, 255, 255, 255, 0, 0},
        {120, 30, 2, 255, 255, 255, 255, 512, 0},
        {110, 120, 2, 255, 255, 255, 255, 512, 512},
        {25, 110, 2, 255, 255, 255, 255, 0, 512}});
  face(vk_render_gourmap, 255,
       {{140, 20, 2, 255, 250, 120, 60, -64, -64},
        {236, 24, 2, 255, 60, 250, 120, 300, -40},
        {230, 116, 2, 255, 120, 60, 250, 280, 330},
        {146, 110, 2, 255, 250, 250, 250, -50, 300}});
  face(vk_render_maptrans, 160,
       {{60, 130, 3, 255, 255, 255, 255, 0, 0}, {200, 140, 3, 255, 255, 255, 255, 768, 0}, {180, 240, 3, 255, 255, 255, 255, 768, 256}});
  vk_eng3d_end3d();
  int crc = vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize());
  vk_material3d_render3dunloadmaterial(count, materials.get());
  vk_eng3d_uninstall();
  vk_bitmap_free(bitmap);
  vk_material3d_arrayfree(&count, &materials);
  return crc;
}

TEST_F(Eng3dWindowsTest, WindowsMaterialProgramEqualsTheNativeFrameInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string file = mtrdfile();
  std::string program = vk_windowprogram::assemble("eng3d", "material3dscene");
  ASSERT_FALSE(program.empty());
  int crc = nativematerialcrc(file);
  ASSERT_NE(crc, 0);
  std::string out = vk_windowprogram::checkkinds(program, "material3dscene", {file}, 320, 240, {crc})[0];
  const struct {
    const char *label;
    const char *value;
  } lines[] = {{"animation size x", "3"}, {"animation size y", "2"}, {"scroll", "1"},
               {"prepared x", "32"},      {"prepared y", "32"},       {"uploaded", "1"}};
  for (const auto &l : lines) EXPECT_EQ(printed(out, l.label), l.value) << l.label << "\n" << out;
  remove(file.c_str());
}

}  // namespace
