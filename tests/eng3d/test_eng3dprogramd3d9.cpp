// The 3D engine's programs under Wine in the "d3d9" kind (Windows build only): the core program
// (fixtures/eng3dscene.txt), the scene program (scn3dscene.txt), the material program
// (material3dscene.txt) and the object program (obj3dscene.txt) run by the engine's shell inside
// this program, first in console mode, then in a "d3d9" window. Both runs print the checksums of
// this test's own frames (the calls of vk_eng3dprogramtest.h, which the Linux tests hold the
// programs to in every kind) and the same lines; the "d3d9" window's back buffer, read back by the
// program after its frame was presented, shows the draw buffer pixel for pixel. They run in a Wine
// virtual desktop (eng3d.programs_d3d9), whose adapter lists the programs' 320 by 240 mode.
#ifdef _WIN32
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/vk_testd3d9program.h"
#include "common/vk_testkinds.h"
#include "eng3d/vk_eng3dprogramtest.h"
#include "eng3d/vk_scn3droomtest.h"

namespace {

class Eng3dProgramD3d9Test : public VkScn3dTest {
 protected:
  void SetUp() override {
    VkScn3dTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    vk_test_setkind("console", 320, 240);
    VkScn3dTest::TearDown();
  }
};

using vk_eng3dprogram::printed;

const char *const kinds[] = {"console", "d3d9"};

TEST_F(Eng3dProgramD3d9Test, WindowsCoreProgramInD3d9EqualsTheNativeFrame) {
  const std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::cells()), "eng3dscene.scn");
  const int crc = vk_eng3dprogram::nativecrc(scenefile);
  ASSERT_NE(crc, 0);
  const std::string program = vk_d3d9program::assemble("eng3d", "eng3dscene");
  ASSERT_FALSE(program.empty());
  for (const char *kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string out = vk_d3d9program::checkkind(program, "eng3dscene", kind, {scenefile}, 320, 240, {crc});
    for (const vk_eng3dprogram::line &l : vk_eng3dprogram::corelines())
      EXPECT_EQ(printed(out, l.label), l.value) << l.label << "\n" << out;
    // An install asking for the driver's hooks keeps them in a "d3d9" window, with the driver's
    // transform (as in an OpenGL one), none in console mode.
    const int flag = std::string(kind) == "console"
                         ? vk_eng3d_flagdisplay
                         : vk_eng3d_flagdisplay | vk_eng3d_flaghardwarerender | vk_eng3d_flaghardwaretransform;
    EXPECT_EQ(printed(out, "hardware flag"), std::to_string(flag)) << out;
  }
  std::remove(scenefile.c_str());
  std::remove(program.c_str());
}

TEST_F(Eng3dProgramD3d9Test, WindowsSceneProgramInD3d9DrawsTheNativeFrames) {
  const std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::movingcells()), "scn3dscene.scn");
  const std::vector<int> crcs = vk_eng3dprogram::nativescenecrcs(scenefile);
  ASSERT_EQ(crcs.size(), 3u);
  EXPECT_NE(crcs[0], crcs[1]);
  EXPECT_NE(crcs[1], crcs[2]);
  const std::string program = vk_d3d9program::assemble("eng3d", "scn3dscene");
  ASSERT_FALSE(program.empty());
  for (const char *kind : kinds) {
    const std::string out = vk_d3d9program::checkkind(program, "scn3dscene", kind, {scenefile}, 320, 240, crcs);
    EXPECT_EQ(printed(out, "clock"), "60") << kind << "\n" << out;
  }
  std::remove(scenefile.c_str());
  std::remove(program.c_str());
}

TEST_F(Eng3dProgramD3d9Test, WindowsMaterialProgramInD3d9EqualsTheNativeFrame) {
  const std::string file = vk_eng3dprogram::mtrdfile();
  const std::vector<std::string> words = vk_eng3dprogram::materialwords(file);
  const int crc = vk_eng3dprogram::nativematerialcrc(file, words[1]);
  ASSERT_NE(crc, 0);
  const std::string program = vk_d3d9program::assemble("eng3d", "material3dscene");
  ASSERT_FALSE(program.empty());
  for (const char *kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string out = vk_d3d9program::checkkind(program, "material3dscene", kind, words, 320, 240, {crc});
    for (const vk_eng3dprogram::line &l : vk_eng3dprogram::materiallines())
      EXPECT_EQ(printed(out, l.label), l.value) << l.label << "\n" << out;
  }
  vk_eng3dprogram::removematerialwords(words);
  std::remove(program.c_str());
}

TEST_F(Eng3dProgramD3d9Test, WindowsObjectProgramInD3d9EqualsTheNativeCalls) {
  const std::string scenefile = write(chunk3dtool::scen(vk_eng3dprogram::wallscene()), "obj3dscene.scn");
  const std::string values = vk_eng3dprogram::nativeobj3d(scenefile);
  ASSERT_EQ(std::count(values.begin(), values.end(), '\n'), 9) << values;
  const std::string program = vk_d3d9program::assemble("eng3d", "obj3dscene");
  ASSERT_FALSE(program.empty());
  for (const char *kind : kinds) {
    const std::string out = vk_d3d9program::checkkind(program, "obj3dscene", kind, {scenefile}, 320, 240,
                                                      {vk_eng3dprogram::obj3dcrc(values)});
    EXPECT_EQ(vk_eng3dprogram::obj3dvalues(out), values) << kind << "\n" << out;
  }
  std::remove(scenefile.c_str());
  std::remove(program.c_str());
}

// The room program (fixtures/scn3droom.txt) under Wine in the "d3d9" kind (Windows build only), on
// the room assimp converted from an OBJ file (fixtures/scn3droom.scn, which the Linux tests hold
// to the converter's output): run by the engine's shell inside this program, first in console
// mode, then in a "d3d9" window of a Wine virtual desktop (eng3d.programs_d3d9). Both runs print
// this test's own lines and checksums (the calls of vk_scn3droomtest.h, which the Linux tests hold
// the program to in every kind); the window's back buffer, read back by the program after its last
// frame was presented, shows the draw buffer pixel for pixel.
TEST_F(Eng3dProgramD3d9Test, WindowsRoomProgramInD3d9PrintsTheNativeLines) {
  const std::string scn = vk_scn3droom::fixturefile();
  const vk_scn3droom::result native = vk_scn3droom::native(scn);
  ASSERT_EQ(native.crcs.size(), 5u) << native.lines;
  const std::string program = vk_d3d9program::assemble("eng3d", "scn3droom");
  ASSERT_FALSE(program.empty());
  for (const char *kind : {"console", "d3d9"}) {
    const std::string out = vk_d3d9program::checkkind(program, "scn3droom", kind, {scn}, 320, 240, native.crcs);
    EXPECT_EQ(vk_scn3droom::printedlines(out), native.lines) << kind;
  }
  std::remove(program.c_str());
}

}  // namespace
#endif
