// The 3D engine core run by the engine executable (fixtures/eng3dscene.txt, assembled with
// pimasm) in console mode and in "gdi" and "opengl1" windows: install, clipping window, field of
// view, a transform record of the program's data area, sphere and box tests, a render name, the
// collision registers, and a frame of a scene's cells with fog. Every kind prints the same lines,
// the frame's checksum equals this test's own run of the same calls, and the windows show the draw
// buffer pixel for pixel. So does a scene program (fixtures/scn3dscene.txt) that installs a scene
// and draws 60 frames of its turning cells and moving camera, its scene a plain file or a member of
// an archive it mounts.
#include <vector>

#include "eng3d/vk_eng3dprogramtest.h"
#include "eng3d/vk_windowprogramtest.h"
#include "tools/archivetool.h"

namespace {

class Eng3dWindowsTest : public VkScn3dTest {};

using vk_eng3dprogram::printed;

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
  // The same scene as the only member of an archive, under a name no plain file has.
  const std::string member = "movingcells.scn";
  std::vector<uint8_t> scene = chunk3dtool::scen(vk_eng3dprogram::movingcells());
  std::string archive = write(archivetool::inmemory([&](int f) {
                                archivetool::archiveoptions o;
                                o.sign = false;
                                archivetool::writearchive(f, {{member, scene}}, o);
                              }),
                              "scn3dscene.mvk");
  const struct {
    const char *label;
    std::vector<std::string> words;
  } sources[] = {{"plain file", {scenefile}}, {"archive member", {member, archive}}};
  for (const auto &source : sources) {
    SCOPED_TRACE(source.label);
    std::vector<std::string> outputs =
        vk_windowprogram::checkkinds(program, "scn3dscene", source.words, 320, 240, crcs);
    for (const std::string &out : outputs) {
      EXPECT_EQ(printed(out, "clock"), "60") << out;
      EXPECT_EQ(out.find("archive mounted") != std::string::npos, source.words.size() == 2) << out;
    }
  }
  remove(scenefile.c_str());
  remove(archive.c_str());
}

TEST_F(Eng3dWindowsTest, WindowsMaterialProgramEqualsTheNativeFrameInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string file = vk_eng3dprogram::mtrdfile();
  std::string program = vk_windowprogram::assemble("eng3d", "material3dscene");
  ASSERT_FALSE(program.empty());
  const std::vector<std::string> words = vk_eng3dprogram::materialwords(file);
  // The upload reads its texture from the cache folder: the frame is not the picture's.
  int crc = vk_eng3dprogram::nativematerialcrc(file, words[1]);
  ASSERT_NE(crc, 0);
  EXPECT_NE(crc, vk_eng3dprogram::nativematerialcrc(file));
  for (const std::string &out : vk_windowprogram::checkkinds(program, "material3dscene", words, 320, 240, {crc}))
    for (const vk_eng3dprogram::line &l : vk_eng3dprogram::materiallines())
      EXPECT_EQ(printed(out, l.label), l.value) << l.label << "\n" << out;
  vk_eng3dprogram::removematerialwords(words);
}

}  // namespace
