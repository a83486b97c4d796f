// A program run by the engine (tests/eng3d/fixtures/obj3dscene.txt, assembled with pimasm) builds
// on an object of a scene read from a SCEN file, inserts a key and morph frames, draws two frames
// with environment mapping and the object's shadow on a wall textured by a scrolling material,
// and queries a normal and inside tests: what it prints, the draw buffer's checksum included,
// equals this test's own run of the same calls, in console mode and in "gdi" and "opengl1"
// windows, which show the draw buffer pixel for pixel.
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

}  // namespace
