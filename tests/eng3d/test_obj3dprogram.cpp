// A program run by the engine (tests/eng3d/fixtures/obj3dscene.txt, assembled with pimasm) builds
// on an object of a scene read from a SCEN file, inserts a key and morph frames, draws two frames
// with environment mapping and the object's shadow on a wall textured by a scrolling material,
// and queries a normal and inside tests: what it prints, the draw buffer's checksum included,
// equals this test's own run of the same calls, in console mode and in "gdi" and "opengl1"
// windows, which show the draw buffer pixel for pixel. Where the mesh converter is built, a mesh
// converted from an OBJ file through assimp casts its shadow on the wall too.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "eng3d/vk_eng3dprogramtest.h"
#include "eng3d/vk_windowprogramtest.h"

namespace {

class Obj3dProgramTest : public VkScn3dTest {};

TEST_F(Obj3dProgramTest, ConsoleRunEqualsTheNativeCalls) {
  std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::wallscene()), "obj3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "obj3dscene");
  ASSERT_FALSE(program.empty());
  vk_windowprogram::result r = vk_windowprogram::run(program, "console", {scenefile}, 320, 240);
  EXPECT_EQ(r.exitcode, 0);
  std::string printed = r.output;
  // The lines the program printed, in order: the three normal values, the two inside tests, the
  // counts and the checksum.
  std::string expected = vk_eng3dprogram::nativeobj3d(scenefile);
  EXPECT_EQ(vk_eng3dprogram::obj3dvalues(printed), expected) << printed;
  EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
  std::istringstream e(expected);
  std::vector<std::string> values;
  for (std::string line; std::getline(e, line);) values.push_back(line);
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values[3], "1");  // inside the pyramid
  EXPECT_EQ(values[4], "0");
  EXPECT_EQ(values[5], "6");  // two triangles of the square, four sides
  EXPECT_EQ(values[6], "2");
  EXPECT_EQ(values[7], "1");  // drawn
  remove(scenefile.c_str());
}

// The same program in a "gdi" and an "opengl1" window: the same lines and checksum as the calls
// made here, and the windows (and the OpenGL read-back) show the draw buffer pixel for pixel.
TEST_F(Obj3dProgramTest, WindowsShowTheDrawBuffer) {
  VK_NEED_WINDOWSERVER();
  std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::wallscene()), "obj3dscene.scn");
  std::string program = vk_windowprogram::assemble("eng3d", "obj3dscene");
  ASSERT_FALSE(program.empty());
  std::string expected = vk_eng3dprogram::nativeobj3d(scenefile);
  vk_windowprogram::checkkinds(program, "obj3dscene", {scenefile}, 320, 240, {vk_eng3dprogram::obj3dcrc(expected)});
  remove(scenefile.c_str());
}

#if defined(VK_TEST_SCENEFROMASSET)
// A tetrahedron "caster" beside the body, between the light and the wall, converted from an OBJ
// file by scenefromasset; the path of the scene it gives.
std::string convertedcaster() {
  const std::string dir = vk_testmaterial::cachedirectory();
  const std::string obj = dir + "/obj3dcaster.obj", scn = dir + "/obj3dcaster.scn";
  std::ofstream(obj) << "o caster\nv 3 0 -48\nv 6 0 -48\nv 4.5 2.5 -48\nv 4.5 1 -51\n"
                        "f 1 2 3\nf 1 4 2\nf 2 4 3\nf 3 4 1\n";
  std::remove(scn.c_str());
  const std::string command = std::string(VK_TEST_SCENEFROMASSET) + " " + obj + " " + scn;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(obj.c_str());
  return scn;
}

TEST_F(Obj3dProgramTest, AConvertedMeshCastsItsShadowAsTheNativeCallsDo) {
  std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::wallscene()), "obj3dscene.scn");
  std::string caster = convertedcaster();
  std::string program = vk_windowprogram::assemble("eng3d", "obj3dscene");
  ASSERT_FALSE(program.empty());
  std::string expected = vk_eng3dprogram::nativeobj3d(scenefile, caster);
  EXPECT_NE(vk_eng3dprogram::obj3dcrc(expected), vk_eng3dprogram::obj3dcrc(vk_eng3dprogram::nativeobj3d(scenefile)))
      << "the converted mesh's shadow shows on the wall";
  vk_windowprogram::result r = vk_windowprogram::run(program, "console", {scenefile, caster}, 320, 240);
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_EQ(vk_eng3dprogram::obj3dvalues(r.output), expected) << r.output;
  EXPECT_EQ(vk_eng3dprogram::printed(r.output, "caster triangles"), "4") << r.output;
  EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
  remove(scenefile.c_str());
  remove(caster.c_str());
}

TEST_F(Obj3dProgramTest, WindowsShowTheConvertedMeshsShadow) {
  VK_NEED_WINDOWSERVER();
  std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::wallscene()), "obj3dscene.scn");
  std::string caster = convertedcaster();
  std::string program = vk_windowprogram::assemble("eng3d", "obj3dscene");
  ASSERT_FALSE(program.empty());
  std::string expected = vk_eng3dprogram::nativeobj3d(scenefile, caster);
  vk_windowprogram::checkkinds(program, "obj3dscene", {scenefile, caster}, 320, 240,
                               {vk_eng3dprogram::obj3dcrc(expected)});
  remove(scenefile.c_str());
  remove(caster.c_str());
}
#endif

}  // namespace
