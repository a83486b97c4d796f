// The 3D engine core run by the engine executable (fixtures/eng3dscene.txt, assembled with
// pimasm) in console mode and in "gdi" and "opengl1" windows: install, clipping window, field of
// view, a transform record of the program's data area, sphere and box tests, a render name, the
// collision registers, and a frame of a scene's cells with fog. Every kind prints the same lines,
// the frame's checksum equals this test's own run of the same calls, and the windows show the draw
// buffer pixel for pixel. So does a scene program (fixtures/scn3dscene.txt) that installs a scene
// and draws 60 frames of its turning cells and moving camera.
#include <iterator>
#include <string>
#include <vector>

#include "eng3d/vk_eng3dprogramtest.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_windowprogramtest.h"

namespace {

class Eng3dWindowsTest : public VkScn3dTest {};

using vk_eng3dprogram::printed;

chunk3dtool::vertex at(int flag, int face, int pointface, int point) {
  chunk3dtool::vertex v;
  v.flag = flag;
  v.face = face;
  v.pointface = pointface;
  v.point = point;
  return v;
}

// The geometry the material program walks: a first mesh of two face lists (a triangle and a fan of
// a triangle and a lone vertex; a strip of three vertices then two), a second mesh of one triangle.
chunk3dtool::geometry walkedgeometry() {
  chunk3dtool::geometry g;
  chunk3dtool::mesh m0;
  m0.obj = 0;
  m0.nbface = 2;
  m0.nbtriangle = 3;
  chunk3dtool::facelist a;
  a.triangles = {at(0, 0, 0, 0), at(1, 0, 1, 1), at(1, 0, 2, 2)};
  a.fans = {at(0, 1, 0, 0), at(1, 1, 1, 2), at(1, 1, 2, 3), at(0, 0, 0, 0)};
  chunk3dtool::facelist b;
  b.strips = {at(0, 0, 0, 0), at(1, 0, 1, 1), at(1, 0, 2, 2), at(0, 1, 0, 0), at(1, 1, 1, 2)};
  m0.lists = {a, b};
  chunk3dtool::mesh m1;
  m1.obj = 1;
  m1.nbface = 1;
  m1.nbtriangle = 1;
  chunk3dtool::facelist c;
  c.triangles = {at(0, 0, 0, 0), at(1, 0, 1, 1), at(1, 0, 2, 2)};
  m1.lists = {c};
  g.meshes = {m0, m1};
  return g;
}

TEST_F(Eng3dWindowsTest, WindowsCoreProgramEqualsTheNativeFrameInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::cells()), "eng3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "eng3dscene");
  ASSERT_FALSE(program.empty());
  int crc = vk_eng3dprogram::nativecrc(scenefile);
  ASSERT_NE(crc, 0);
  std::vector<std::string> outputs = vk_windowprogram::checkkinds(program, "eng3dscene", {scenefile}, 320, 240, {crc});
  const std::string &out = outputs[0];
  EXPECT_EQ(printed(out, "install"), "0") << out;  // what scripts receive
  for (const vk_eng3dprogram::line &l : vk_eng3dprogram::corelines())
    EXPECT_EQ(printed(out, l.label), l.value) << l.label << "\n" << out;
  // The install asking for the driver's hooks keeps them, and the driver's transform, only in an
  // OpenGL window.
  EXPECT_EQ(printed(out, "hardware flag"), std::to_string(vk_eng3d_flagdisplay)) << out;
  EXPECT_EQ(printed(outputs[1], "hardware flag"), std::to_string(vk_eng3d_flagdisplay)) << outputs[1];
  EXPECT_EQ(printed(outputs[2], "hardware flag"),
            std::to_string(vk_eng3d_flagdisplay | vk_eng3d_flaghardwarerender | vk_eng3d_flaghardwaretransform))
      << outputs[2];
  remove(scenefile.c_str());
}

TEST_F(Eng3dWindowsTest, WindowsSceneProgramDrawsTheNativeFramesInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::movingcells()), "scn3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "scn3dscene");
  ASSERT_FALSE(program.empty());
  std::vector<int> crcs = vk_eng3dprogram::nativescenecrcs(scenefile);
  ASSERT_EQ(crcs.size(), 3u);
  // The frames move: the cells turn and the camera slides.
  EXPECT_NE(crcs[0], crcs[1]);
  EXPECT_NE(crcs[1], crcs[2]);
  std::vector<std::string> outputs = vk_windowprogram::checkkinds(program, "scn3dscene", {scenefile}, 320, 240, crcs);
  for (const std::string &out : outputs) EXPECT_EQ(printed(out, "clock"), "60") << out;
  remove(scenefile.c_str());
}

TEST_F(Eng3dWindowsTest, WindowsMaterialProgramEqualsTheNativeFrameInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string file = vk_eng3dprogram::mtrdfile();
  std::string program = vk_windowprogram::assemble("eng3d", "material3dscene");
  ASSERT_FALSE(program.empty());
  int crc = vk_eng3dprogram::nativematerialcrc(file);
  ASSERT_NE(crc, 0);
  // A world light (flags 2) of the packed name form, radius 250 and colour 10, 200, 30.
  chunk3dtool::light light;
  light.name = "lamp";
  light.flags = vk_light_flagworld;
  light.radius = 250;
  light.color[0] = 10;
  light.color[1] = 200;
  light.color[2] = 30;
  std::string lightfile = write(chunk3dtool::ligh(light), "material3dscene.lig");
  std::string geomfile = write(chunk3dtool::geom(walkedgeometry()), "material3dscene.geo");
  std::vector<std::string> outputs =
      vk_windowprogram::checkkinds(program, "material3dscene", {file, lightfile, geomfile}, 320, 240, {crc});
  std::vector<vk_eng3dprogram::line> lines = vk_eng3dprogram::materiallines();
  const vk_eng3dprogram::line lightlines[] = {
      {"light name differs", "0"}, {"light red", "10"},    {"light green", "200"},     {"light blue", "30"},
      {"light enabled", "1"},      {"light world", "1"},   {"light copy green", "200"},
      {"geom meshes", "2"},        {"geom faces", "3"},    {"geom triangles", "4"},    {"geom face lists", "3"},
      {"geom triangle vertices", "6"}, {"geom fan vertices", "4"}, {"geom strip vertices", "5"},
      {"geom triangle primitives", "2"}, {"geom fan primitives", "2"}, {"geom strip primitives", "2"},
  };
  lines.insert(lines.end(), std::begin(lightlines), std::end(lightlines));
  for (const std::string &out : outputs) {
    for (const vk_eng3dprogram::line &l : lines) EXPECT_EQ(printed(out, l.label), l.value) << l.label << "\n" << out;
    EXPECT_EQ(std::stof(printed(out, "light radius") == "none" ? "0" : printed(out, "light radius")), 250.0f) << out;
  }
  remove(file.c_str());
  remove(lightfile.c_str());
  remove(geomfile.c_str());
}

}  // namespace
