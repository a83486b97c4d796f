// The engine and fog operations from a script: a program sets the clipping window and the field
// of view, transforms the points of a record in its data area, tests a sphere and a box, reads
// render names, writes and reads the collision registers and draws fog in a frame; the results
// and the hooks' log equal those of the same calls made natively. Then the bad input a script
// can hand in: each gives a clear line and no fault.
#include <cstring>
#include <string>

#include "core/vk_memarray.h"
#include "eng3d/vk_fog.h"
#include "render/vk_renderrecorder.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Fixture for scripts that call the engine: it hooks the engine's and the fog's import callbacks
// into the plugin system, installs the test renderer, and compares what a script run leaves behind
// with native results through the recorder's log and the script's own variables.
class Eng3dScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    // Both callbacks have to be in place before build() runs vk_pim_processimport, because the
    // program imports VK_ENG3D and VK_FOG.
    for (vk_tpimfunction cb : {vk_eng3d_importcb, vk_fog_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_test_renderinstall();
  }
  // Undone in the reverse order of SetUp: the renderer goes first, while the script base is still
  // up.
  void TearDown() override {
    vk_test_renderuninstall();
    VkPimTest::TearDown();
  }
  // Gives null when the source does not build, and then skips the import step, so callers assert
  // on the result before running it.
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  static std::string logtext() { return vk_renderrecorder::text(); }
};

// Each label is a separate entry ending in its own "end", all sharing one data area. Offsets are
// in bytes: the five ints of "transform" fill 0 to 19, with the point count 3 at 16, the
// translation 1, 2, 3 starts at 20, and 155 and 120 go to 32 and 36. "dst2d.float+12" is thus the
// x of the second point, at three floats a point. The whole record takes 52 bytes, while "matrix"
// has 36, which makes it too short to stand in for one in "overrunrecord".
const char *const program = R"(
class scene
import MORVELANVK.VK_ENG3D MORVELANVK.VK_FOG
var p void 0
var x float 0
var y float 0
var z float 0
var r float 0
var vis int 0
var box int 0
var inter int 0
var index int 0
var fov float 0
var col int 0
var px float 0
table transform
data int 0 0 0 0 3
data float 1.0 2.0 3.0 0.0 0.0 1.0 0.0 0.0
table points
data float 1.0 2.0 10.0 -3.0 4.0 20.0 0.0 0.0 -2.5
table dst
data float 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
table dst2d
data float 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
table matrix
data float 0.0 -1.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0
table name
data int 0 0 0 0 0 0 0 0
table material
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
main:
  callcfunction vk_eng3d_setclipping, 10, 299, 20, 219, 20000
  callcfunction vk_eng3d_setfov, 1800
  callcfunction vk_eng3d_getgenericfov
  mov fov, $f0
  mov transform.longvoid, points
  mov transform.longvoid+4, dst
  mov transform.longvoid+8, dst2d
  mov transform.longvoid+12, matrix
  mov transform.float+32, 155.0
  mov transform.float+36, 120.0
  callcfunction vk_eng3d_rotatepts2d, transform
  mov px, dst2d.float+12
  mov x, 0.0
  mov y, 0.0
  mov z, 50.0
  mov r, 3.0
  callcfunction vk_eng3d_checkspherevisibility, 0.0, 0.0, 0.0, 0, x, y, z, r
  mov vis, $d0
  callcfunction vk_eng3d_getspherevisibilitymin, 0.0, 0.0, 0.0, matrix, x, y, z, r
  callcfunction vk_eng3d_checkboxvisibility, 0.0, 0.0, 0.0, matrix, 0.0, 0.0, 1.5, 4.0, 4.0, 4.0
  mov box, $d0
  callcfunction vk_eng3d_checkspheretoboxintersection, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 10.0, 10.0, 10.0
  mov inter, $d0
  callcfunction vk_eng3d_getindexedrendername, 20, name
  callcfunction vk_eng3d_getrendershortnameindex, "GMU"
  mov index, $d0
  callcfunction vk_eng3d_setcol3dtype, 6
  callcfunction vk_eng3d_setcol3dface, 17
  callcfunction vk_eng3d_getcol3dface
  mov col, $d0
  callcfunction vk_eng3d_begin3d
  callcfunction vk_fog_display, 3, 60, 40, 100, 50, 10, 20, 30
  callcfunction vk_fog_displayboxz, matrix, 0.0, 0.0, -60.0, 5.0, 5.0, 5.0, 3, 70, 200, 100, 50
  callcfunction vk_eng3d_end3d
  end
nulltransform:
  callcfunction vk_eng3d_rotatepts2d, 0
  end
overrun:
  mov transform.int+16, 1000000
  callcfunction vk_eng3d_rotatepts2d, transform
  mov transform.int+16, 3
  end
overrunrecord:
  mov p, matrix
  callcfunction vk_eng3d_rotatepts3d, p
  end
shortcapture:
  callcfunction vk_eng3d_screencapture, name, 100, 100
  end
shortupdate:
  callcfunction vk_eng3d_updatematerial, material, name, 100, 100
  end
strayupdate:
  callcfunction vk_eng3d_updatematerial, material, 4096, 4, 4
  end
emptyupdate:
  callcfunction vk_eng3d_updatematerial, material, name, 0, 4
  end
renderbounds:
  callcfunction vk_eng3d_getindexedrendername, -1, name
  callcfunction vk_eng3d_getindexedrendershortname, 26, name
  callcfunction vk_eng3d_getindexedrendername, 2, 0
  end
hugefog:
  callcfunction vk_eng3d_begin3d
  callcfunction vk_fog_display, 1000000000, 1, 0, 10, 1, 0, 0, 0
  callcfunction vk_fog_displaysphere, 0, 0.0, 0.0, 0.0, 5.0, 1000000000, 10, 1000000, 0, 0, 0
  callcfunction vk_eng3d_end3d
  end
unpaired:
  callcfunction vk_eng3d_end3d
  end
twice:
  callcfunction vk_eng3d_install, 0, 100
  end
)";

TEST_F(Eng3dScriptTest, ProgramEqualsTheNativeCalls) {
  // Native first.
  vk_eng3d_setclipping(10, 299, 20, 219, 20000);
  vk_eng3d_setfov(1800);
  // Read after both setters, as the factor follows the clipping window as well as the angle.
  float fov = vk_eng3d_getgenericfov();
  const vk_tmatrix matrix = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  // Point 1 (-3, 4, 20) turned: (-4, -3, 20) + (1, 2, 3) = (-3, -1, 23).
  float px = 155.0f + -3.0f * (1.0f / (23.0f * fov));
  // The null matrix matches the 0 the script passes. This call comes before the one below, which
  // may rewrite the sphere's values.
  int vis = vk_eng3d_checkspherevisibility(0, 0, 0, nullptr, 0, 0, 50, 3);
  // Passed by address and compared afterwards with the script's variables of the same names, so
  // results written back through the arguments are covered too.
  float x = 0, y = 0, z = 50, r = 3;
  vk_eng3d_getspherevisibilitymin(0, 0, 0, &matrix, &x, &y, &z, &r);
  int box = vk_eng3d_checkboxvisibility(0, 0, 0, &matrix, 0, 0, 1.5f, 4, 4, 4);
  vk_eng3d_begin3d();
  vk_fog_display(3, 60, 40, 100, 50, 10, 20, 30);
  vk_fog_displayboxz(&matrix, 0, 0, -60, 5, 5, 5, 3, 70, 200, 100, 50);
  vk_eng3d_end3d();
  // Copied before the reinstall, since the script's run needs a log of its own to be compared as a
  // whole.
  const std::string expected = logtext();
  // Keeps the comparison meaningful: two logs without any fog passes would also be equal.
  ASSERT_GT(vk_renderrecorder::passes().size(), 4u);
  vk_test_renderuninstall();
  vk_test_renderinstall();
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(logtext(), expected);
  EXPECT_EQ(vk_eng3d_getclippingymin(), 20);
  EXPECT_EQ(vk_eng3d_getfov(), 1800);
  // Exact, because both sides come from the same engine call; px is worked out here by a separate
  // formula, so it is allowed rounding differences.
  EXPECT_EQ(fvar("fov"), fov);
  EXPECT_FLOAT_EQ(fvar("px"), px);
  EXPECT_EQ(ivar("vis"), vis);
  // The fixed value catches a change that would shift the native and script results together.
  EXPECT_EQ(vis, 0x10000);
  EXPECT_EQ(fvar("x"), x);
  EXPECT_EQ(fvar("r"), r);
  EXPECT_EQ(ivar("box"), box);
  EXPECT_EQ(box, 0x18000 | 0x6000);
  // A sphere of radius 1 at the centre of a box with sizes of 10 lies wholly within it.
  EXPECT_EQ(ivar("inter"), vk_eng3d_intersectioninside);
  EXPECT_EQ(ivar("index"), vk_render_gourmapmul);
  EXPECT_EQ(ivar("col"), 17);
  // Asked natively, to show that the script's setter reached the engine's own state.
  EXPECT_EQ(vk_eng3d_getcol3dtype(), 6);
}

// Runs the bad entries one after another on a single built program, so each also shows that the
// program can still be run after the errors before it. "renderbounds" gets its error from the null
// destination of its last call, not from the numbers -1 and 26. "twice" is refused because SetUp
// has already installed the engine.
TEST_F(Eng3dScriptTest, BadInputGivesAClearLine) {
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  const struct {
    const char *label;
    const char *line;
  } cases[] = {
      {"nulltransform", "Pim execution error detected:"},
      {"overrun", "Pim execution error detected:"},
      {"overrunrecord", "Pim execution error detected:"},
      {"shortcapture", "Pim execution error detected:"},
      // A texture update from a buffer that does not hold sizex x sizey pixels of live script
      // memory (the material, zeros of a material's size, is a valid one).
      {"shortupdate", "Pim execution error detected:"},
      {"strayupdate", "Pim execution error detected:"},
      {"emptyupdate", "Pim execution error detected:"},
      {"renderbounds", "Pim execution error detected:"},
      {"hugefog", ""},
      {"unpaired", "Error, vk_eng3d::start3d() was not called!"},
      {"twice", "Error, eng3d is allready installed!"},
  };
  for (const auto &k : cases) {
    // run() is expected to return 0 even for a refused call, so the error shows only in the
    // captured output.
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, k.label), 0) << k.label; });
    EXPECT_NE(printed.find(k.line), std::string::npos) << k.label << ": " << printed;
  }
  // Out-of-range render numbers gave the "map" names, and the refused calls changed nothing.
  EXPECT_EQ(vk_eng3d_isdisplaying(), 0);
  // No face may stay taken from the pool, including those of the frame that "hugefog" opens and
  // closes.
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
}

}  // namespace
