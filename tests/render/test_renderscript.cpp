// The render and frame operations from a script: a program imports the modules by their names in
// capitals, sets rows, camera and user transform, opens frames and submits polygons, shapes, fast
// primitives and text; the hooks' log and the draw buffer equal those of the same calls made
// natively, and a freed matrix stops transforming.
#include <cstring>
#include <string>

#include "core/vk_dsp.h"
#include "render/vk_renderrecorder.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"

namespace {

// Runs one scene twice, as native calls and as a compiled script, and compares the text of the
// recorded hook log and a check sum of the draw buffer. The fixture registers the import callbacks
// of the render, 3D engine and memory modules, then installs the recording renderer and the window
// box. The native run goes first and its results are kept as values; the renderer is then
// reinstalled so that the script starts from the same state. A second test hands the script calls
// a matrix pointer too near the end of its block.
class RenderScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    for (vk_tpimfunction cb : {vk_render_importcb, vk_eng3d_importcb, vk_mem_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_test_renderinstall();
    ASSERT_EQ(vk_winbox_install(), 0);
  }
  // Undoes SetUp in reverse order, with the base fixture last.
  void TearDown() override {
    vk_winbox_uninstall();
    vk_test_renderuninstall();
    VkPimTest::TearDown();
  }
  // Compiles the source and then resolves its imports, which needs the callbacks SetUp inserted. A
  // failed compile comes back as null, so callers assert on the result before running it.
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  // What a frame leaves: the log as text and the draw buffer's check sum.
  static std::string logtext() { return vk_renderrecorder::text(); }
  // Covers 320 x 240 pixels of two bytes, 153600 bytes, so the draw buffer must be at least that
  // large.
  static int screencrc() { return vk_dsp_getcrc(0, vk_screen_getbuffer(), 320 * 240 * 2); }
};

// The 36 bytes are nine floats, and byte offsets 0, 16 and 32 are elements 0, 4 and 8, the
// diagonal. Every drawing call here needs its twin in nativescene(), in the same order and with
// equal values, or the logs part.
const char *const program = R"(
class scene
import MORVELANVK.VK_RENDER MORVELANVK.VK_ENG3D MORVELANVK.VK_MEM
var m void 0
var x float 0
var ptr void 0
var flag int -1
main:
  callcfunction vk_mem_clearalloc, 36
  mov m, $a0
  mov m.float, 1.0
  mov m.float+16, 1.0
  mov m.float+32, 1.0
  callcfunction vk_render_camera, 0.0, 0.0, -20.0, m
  callcfunction vk_render_shader, 0, 0, 255, 200, 100, 50, 2
  callcfunction vk_render_shader, 1, 0, 128, 10, 20, 30, 8
  callcfunction vk_render_setusertransform, 1.0, 2.0, 3.0, m, 0
  mov m.float, 2.0
  callcfunction vk_render_getusertransform, x, x, x, ptr, flag
  callcfunction vk_eng3d_setbackgroundcolor, 1, 2, 3
  callcfunction vk_eng3d_begin3d
  callcfunction vk_render_begin, 2
  callcfunction vk_render_vertex, 0.0, 0.0, 10.0, 255.0, 100.0, 255.0, 255.0
  callcfunction vk_render_mapchannel, 0.0, 0.0
  callcfunction vk_render_mapchannel, 10.0, 20.0
  callcfunction vk_render_vertex, 4, 0.0, 10.0, 255.0, 255.0, 50.0, 255.0
  callcfunction vk_render_mapchannel, 255.0, 0.0
  callcfunction vk_render_vertex, 0.0, 3.0, 12.0, 255.0, 255.0, 255.0, 0.0
  callcfunction vk_render_mapchannel, 0.0, 255.0
  callcfunction vk_render_end
  callcfunction vk_render_sprite, 128.0, 128.0, 5.0, 64.0, 32.0
  callcfunction vk_render_spriterotozoom, 100.0, 90.0, 6.0, 40.0, 30.0, 1.5, 700
  callcfunction vk_render_box, 0.0, 0.0, 30.0, 5.0, 5.0, 5.0
  callcfunction vk_render_sphere, 0.0, 0.0, 40.0, 10.0, 4
  callcfunction vk_render_xfastline2d, 0, 0, 100, 50, 0xf800
  callcfunction vk_render_fastsphere2d, 100.0, 100.0, 20.0, 0x07e0
  callcfunction vk_render_fastbox3d, 0.0, 0.0, -20.0, m, 0.0, 0.0, 30.0, 5.0, 5.0, 5.0, 0x1234
  callcfunction vk_render_fastprint, "HELLO", 0xffff
  callcfunction vk_render_fastprint3d, 0.0, 0.0, 0.0, m, 0.0, 0.0, 10.0, "3D", 0x001f
  callcfunction vk_eng3d_end3d
  callcfunction vk_mem_dealloc, m
  callcfunction vk_eng3d_begin3d
  callcfunction vk_render_begin, 2
  callcfunction vk_render_vertex, 0.0, 0.0, 10.0, 255.0, 255.0, 255.0, 255.0
  callcfunction vk_render_vertex, 4.0, 0.0, 10.0, 255.0, 255.0, 255.0, 255.0
  callcfunction vk_render_vertex, 0.0, 3.0, 10.0, 255.0, 255.0, 255.0, 255.0
  callcfunction vk_render_end
  callcfunction vk_eng3d_end3d
  callcfunction vk_eng3d_flush
  end
outside:
  callcfunction vk_render_begin, 1
  end
)";

// The same calls made natively.
void nativescene() {
  static vk_tmatrix *m = static_cast<vk_tmatrix *>(vk_driver_lowalloc(sizeof(vk_tmatrix)));
  *m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  vk_render_camera(0, 0, -20, m);
  vk_render_shader(0, 0, 255, 200, 100, 50, 2);
  vk_render_shader(1, 0, 128, 10, 20, 30, 8);
  vk_render_setusertransform(1, 2, 3, m, 0);
  // Changed after the transform was set, at the same point as in the script, so both runs draw
  // with the same matrix contents.
  m->m[0] = 2;
  vk_eng3d_setbackgroundcolor(1, 2, 3);
  vk_eng3d_begin3d();
  vk_render_begin(2);
  vk_render_vertex(0, 0, 10, 255, 100, 255, 255);
  vk_render_mapchannel(0, 0);
  vk_render_mapchannel(10, 20);
  // The script passes this x as the integer 4, so equal logs also show that it arrives as 4.0.
  vk_render_vertex(4, 0, 10, 255, 255, 50, 255);
  vk_render_mapchannel(255, 0);
  vk_render_vertex(0, 3, 12, 255, 255, 255, 0);
  vk_render_mapchannel(0, 255);
  vk_render_end();
  vk_render_sprite(128, 128, 5, 64, 32);
  vk_render_spriterotozoom(100, 90, 6, 40, 30, 1.5f, 700);
  vk_render_box(0, 0, 30, 5, 5, 5);
  vk_render_sphere(0, 0, 40, 10, 4);
  vk_render_xfastline2d(0, 0, 100, 50, 0xf800);
  vk_render_fastsphere2d(100, 100, 20, 0x07e0);
  vk_render_fastbox3d(0, 0, -20, m, 0, 0, 30, 5, 5, 5, 0x1234);
  vk_render_fastprint("HELLO", 0xffff);
  vk_render_fastprint3d(0, 0, 0, m, 0, 0, 10, "3D", 0x001f);
  vk_eng3d_end3d();
  // Stands in for the script's vk_mem_dealloc of m: there the free itself must drop the matrix,
  // here a null is set by hand. The second frame's triangle then has to come out alike in both
  // logs.
  vk_render_setusertransform(1, 2, 3, nullptr, 0);
  vk_eng3d_begin3d();
  vk_render_begin(2);
  vk_render_vertex(0, 0, 10, 255, 255, 255, 255);
  vk_render_vertex(4, 0, 10, 255, 255, 255, 255);
  vk_render_vertex(0, 3, 10, 255, 255, 255, 255);
  vk_render_end();
  vk_eng3d_end3d();
  vk_eng3d_flush();
  vk_driver_lowfree(m);
}

TEST_F(RenderScriptTest, ProgramMatchesTheNativeCalls) {
  nativescene();
  const std::string expectedlog = logtext();
  const int expectedcrc = screencrc();
  // Guards against two empty runs passing as equal.
  ASSERT_GT(vk_renderrecorder::passes().size(), 5u);
  ASSERT_NE(expectedcrc, 0);

  // Without a fresh install the script's calls would start from the state and log the native run
  // left.
  vk_test_renderuninstall();
  vk_test_renderinstall();
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  // Compared inside EXPECT_TRUE, so a mismatch does not print both long logs.
  EXPECT_TRUE(logtext() == expectedlog) << "the hooks' log differs from the native calls'";
  EXPECT_EQ(screencrc(), expectedcrc);
  EXPECT_EQ(var("ptr")->value[0], var("m")->value[0]) << "the matrix pointer comes back as it was set";
  // The script passes x for all three position outputs; the last one written, 3.0, remains.
  EXPECT_EQ(fvar("x"), 3.0f);
  // The variable starts at -1, so 0 shows that the call wrote it.
  EXPECT_EQ(ivar("flag"), 0);
  float x, y, z;
  vk_tmatrix *matrix;
  int flag;
  vk_render_getusertransform(&x, &y, &z, &matrix, &flag);
  EXPECT_EQ(matrix, nullptr) << "the freed block's matrix is dropped";

  // Enters at the second label, where vk_render_begin comes with no frame open; the message is
  // matched letter for letter, spelling included.
  std::string printed = vk_test_capture([&] { run(c, "outside"); });
  EXPECT_NE(printed.find("vk_render_begin() error, rendering outsize vk_eng3d_begin3d()!"), std::string::npos);
}

// The pointer lies 980 bytes into a 1000-byte block, leaving 20 bytes where a matrix takes 36.
TEST_F(RenderScriptTest, MatricesWithoutRoomAreRefused) {
  vk_tpim *c = build(R"(
class small
import MORVELANVK.VK_RENDER MORVELANVK.VK_MEM
var m void 0
var p void 0
var ptr void 1
var f float 0
var i int 0
main:
  callcfunction vk_mem_clearalloc, 1000
  mov m, $a0
  mov p, m
  add p, 980
  callcfunction vk_render_setusertransform, 1.0, 2.0, 3.0, p, 0
  callcfunction vk_render_getusertransform, f, f, f, ptr, i
  callcfunction vk_render_camera, 5.0, 5.0, 5.0, p
  callcfunction vk_mem_dealloc, m
  end
)");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  // Starts at 1, so 0 shows that the getter ran and gave back a null matrix.
  EXPECT_EQ(ivar("ptr"), 0);
  EXPECT_EQ(vk_render_getcamera()->posx, 0.0f) << "a matrix 20 bytes before the end of its block does not set the camera";
}

}  // namespace
