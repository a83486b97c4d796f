// A model walking over a world, run by the engine executable (fixtures/modelwalk.txt, assembled
// with pimasm) in console mode and in "gdi" and "opengl1" windows: its skin chosen by group,
// blended from "walk" into "run", processed in display mode at the point that slides over the
// world's collision mesh, on every level. The 60 frames' checksums and the printed hints equal
// this test's own walk, and the windows (and the OpenGL read-back) show the last frame's draw
// buffer pixel for pixel.
#include <string>
#include <vector>

#include "eng3d/vk_windowprogramtest.h"
#include "world/vk_modelbase.h"
#include "world/vk_modelwalktest.h"

namespace {

class ModelWindowsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    vk_octree_install();
    vk_fastcol3d_install();
  }
  void TearDown() override {
    // The level base read the models through the game's hooks: the other tests' stand-in bases
    // are read as they are.
    vk_modelbase_sethooks(nullptr);
    vk_stream_purgeall();
    WorldTest::TearDown();
  }
};

// The values the program printed on its lines "<mark>: <value>", in order.
std::vector<int> printed(const std::string &output, const std::string &mark) {
  std::vector<int> values;
  const std::string prefix = mark + ": ";
  for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
    int v = 0;
    if (sscanf(output.c_str() + at + prefix.size(), "%d", &v) == 1) values.push_back(v);
  }
  return values;
}

TEST_F(ModelWindowsTest, WindowsModelWalkEqualsTheNativeFramesInEveryKind) {
  VK_NEED_WINDOWSERVER();
  const std::string worldfile = vk_worldtest_write(chunk3dtool::wrld(vk_modelwalktest::yard()), "modelwalk.wld");
  const std::string modelfile = vk_worldtest_write(chunk3dtool::mdel(vk_modelwalktest::walker()), "modelwalk.mdl");
  const std::string program = vk_windowprogram::assemble("world", "modelwalk");
  ASSERT_FALSE(program.empty());
  const vk_modelwalktest::walk w = vk_modelwalktest::native(worldfile, modelfile);
  ASSERT_EQ(w.crcs.size(), 60u);
  // The model moves and turns: every frame differs from the one before.
  int changes = 0;
  for (size_t i = 1; i < w.crcs.size(); i++) changes += w.crcs[i] != w.crcs[i - 1];
  EXPECT_EQ(changes, 59);
  // The point crosses faces of the mesh and is stopped at its edge at x 6 in the last frames.
  int crossings = 0;
  for (size_t i = 1; i < w.hints.size(); i++) crossings += w.hints[i] != w.hints[i - 1];
  EXPECT_GT(crossings, 8);
  EXPECT_EQ(w.stopped.front(), 0);
  EXPECT_EQ(w.stopped.back(), 1);
  const std::vector<std::string> outputs =
      vk_windowprogram::checkkinds(program, "modelwalk", {worldfile, modelfile}, 320, 240, w.crcs);
  for (size_t k = 0; k < outputs.size(); k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(printed(outputs[k], "modelwalk hint"), w.hints);
    EXPECT_EQ(printed(outputs[k], "modelwalk stopped"), w.stopped);
  }
}

}  // namespace
