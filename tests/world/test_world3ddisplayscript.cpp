// World display, collision and materials from a script: a program sets the camera of a world of
// two rooms, draws a frame, asks the sector queries and both collision tests and reads the
// material list, and its variables equal the native calls; then the bad input a script can hand
// in (null worlds and materials, sector -2 and nbsector, a world without sectors, an end without
// a start), each the operation's result or one line, never a fault.
#include <cmath>
#include <fstream>
#include <string>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_scn3d.h"
#include "render/vk_renderrecorder.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "world/vk_octree.h"
#include "world/vk_worlddisplaytest.h"

namespace {

// Runs a script against the same world calls the native tests use. The import callbacks must be
// registered before build() processes the program's imports, and the renderer and stream set-up
// must be in place before the script loads and draws its world.
class World3dDisplayScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    vk_octree_install();
    vk_test_renderinstall();
    // One callback for each module named on the program's import line; without it the
    // callcfunction lines of that module would have nothing to bind to.
    for (vk_tpimfunction cb : {vk_world3d_importcb, vk_scn3d_importcb, vk_driver_importcb, vk_mem_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  // Undoes the set-up from the renderer back to the base class; the streams are purged while their
  // system is still installed.
  void TearDown() override {
    vk_test_renderuninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
  // Writes the two-room world to disk, puts its path into a copy of the program and builds that. A
  // failed build returns null and skips the imports, so callers must check the result before
  // running it.
  vk_tpim *build() {
    std::string path = vk_testmaterial::cachedirectory() + "/scriptdisplay.wld";
    const chunk3dtool::bytes b = chunk3dtool::wrld(vk_worlddisplaytest::rooms(2));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the script opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    std::string source = program;
    // The 9 is the length of the word WORLDFILE; the path takes its place inside the quotes of the
    // load call.
    source.replace(source.find("WORLDFILE"), 9, path);
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  static const char *const program;
};

// Each label is a separate entry that runs to its own end, and the variables are shared by them
// all. After a call, $d0 holds an integer result and $a0 a pointer, so it has to be moved to a
// variable before the next call replaces it. Getters such as getcamera and the collision tests
// write straight into the variables passed to them.
const char *const World3dDisplayScriptTest::program = R"(
class displayscript
import MORVELANVK.VK_WORLD3D MORVELANVK.VK_SCN3D MORVELANVK.VK_DRIVER MORVELANVK.VK_MEM
var w void 0
var m void 0
var current int 0
var drawn0 int 0
var drawn1 int 0
var visible int 0
var linked int 0
var sector int 0
var hit int 0
var shit int 0
var nbmat int 0
var displaying int 0
var ax int 0
var ay int 0
var az int 0
var x float 0
var y float 0
var z float 0
var ex float 0
var ey float 0
var ez float 0
var nx float 0
var ny float 0
var nz float 0
var r int 0
main:
  callcfunction vk_world3d_load, "WORLDFILE", 0
  mov w, $a0
  callcfunction vk_world3d_setcamera, w, 0.0, 0.0, -5.0, 8200, 0, 0
  callcfunction vk_world3d_getcamera, w, x, y, z, ax, ay, az
  callcfunction vk_world3d_getcurrentsector, w
  mov current, $d0
  callcfunction vk_world3d_startdisplay, w, 3
  callcfunction vk_world3d_enddisplay, w, 1
  callcfunction vk_world3d_isdisplaying, w
  mov displaying, $d0
  callcfunction vk_world3d_issectorrendered, w, 0
  mov drawn0, $d0
  callcfunction vk_world3d_issectorrendered, w, 1
  mov drawn1, $d0
  callcfunction vk_world3d_issphereboxvisible, w, 1, 0.0, 0.0, -30.0, 1.0, 1.0, 1.0, 1.0
  mov visible, $d0
  callcfunction vk_world3d_addambient, w, 10, 10, 10, 0.0, 0.0, -10.0, 50.0
  callcfunction vk_world3d_issectorlinked, w, 1, 0
  mov linked, $d0
  callcfunction vk_world3d_testsector, w, -1, 0.0, 0.0, -25.0
  mov sector, $d0
  mov ex, 0.0
  mov ey, 0.0
  mov ez, -12.0
  callcfunction vk_world3d_testcol3dcylinder, w, 1, 0.0, 0.0, -5.0, 1.0, ex, ey, ez, nx, ny, nz
  mov hit, $d0
  callcfunction vk_world3d_testcol3dsphere, w, 1, 0.0, 0.0, -19.5, 1.0, x, y, z, nx, ny, nz
  mov shit, $d0
  callcfunction vk_world3d_getnbmaterial3d, w
  mov nbmat, $d0
  callcfunction vk_world3d_getmatrix, w
  mov m, $a0
  callcfunction vk_world3d_free, w
  end
endwithoutstart:
  callcfunction vk_world3d_new, "w"
  mov w, $a0
  callcfunction vk_world3d_enddisplay, w, 1
  callcfunction vk_world3d_isdisplaying, w
  mov displaying, $d0
  callcfunction vk_world3d_free, w
  end
nosectors:
  callcfunction vk_world3d_new, "w"
  mov w, $a0
  callcfunction vk_world3d_testsector, w, -2, 0.0, 0.0, 0.0
  mov sector, $d0
  callcfunction vk_world3d_issectorrendered, w, -2
  mov drawn0, $d0
  callcfunction vk_world3d_issectorrendered, w, 0
  mov drawn1, $d0
  callcfunction vk_world3d_issphereboxsectorvisible, w, -2, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0
  mov visible, $d0
  callcfunction vk_world3d_issectorlinked, w, -2, 0
  mov linked, $d0
  mov ex, 4.0
  callcfunction vk_world3d_testcol3dcylinder, w, 1, 0.0, 0.0, 0.0, 1.0, ex, ey, ez, nx, ny, nz
  mov hit, $d0
  callcfunction vk_world3d_startdisplay, w, 1
  callcfunction vk_world3d_enddisplay, w, 1
  callcfunction vk_world3d_free, w
  end
nullworld:
  callcfunction vk_world3d_testsector, 0, 0, 0.0, 0.0, 0.0
  mov sector, $d0
  callcfunction vk_world3d_issectorlinked, 0, 0, 1
  mov linked, $d0
  callcfunction vk_world3d_testcol3dsphere, 0, 1, 0.0, 0.0, 0.0, 1.0, x, y, z, nx, ny, nz
  mov shit, $d0
  callcfunction vk_world3d_getcamera, 0, x, y, z, ax, ay, az
  callcfunction vk_world3d_enddisplay, 0, 1
  callcfunction vk_world3d_getnamedmaterial3dindex, 0, "stone"
  mov r, $d0
  end
nullmaterial:
  callcfunction vk_world3d_new, "w"
  mov w, $a0
  callcfunction vk_world3d_insertmaterial3d, w, 0
  mov r, $d0
  callcfunction vk_world3d_getmaterial3dindex, w, 0
  mov nbmat, $d0
  callcfunction vk_world3d_free, w
  end
nullscene:
  callcfunction vk_scn3d_displaysector, 0, 0.0, 0.0, 0.0, 0.0, 0, 0
  end
)";

TEST_F(World3dDisplayScriptTest, ProgramEqualsTheNativeCalls) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(printed, "");
  // The script set 8200, which wraps at 8192 to 8.
  EXPECT_EQ(ivar("ax"), 8);
  EXPECT_EQ(ivar("current"), 0);
  EXPECT_EQ(ivar("displaying"), 0);
  EXPECT_EQ(ivar("drawn0"), 2);
  EXPECT_EQ(ivar("drawn1"), 2);
  EXPECT_EQ(ivar("visible"), 2);
  EXPECT_EQ(ivar("linked"), 1);
  // Found without a hint (-1) from z -25, which lies beyond the door at z -20 and so in room 1.
  EXPECT_EQ(ivar("sector"), 1);
  EXPECT_EQ(ivar("hit"), 0) << "nothing between the camera and z -12";
  // The sphere stands at z -19.5 with radius 1, so it overlaps the door by half a unit, whereas
  // the cylinder stops at z -12, well short of it.
  EXPECT_EQ(ivar("shit"), 1) << "the door at z -20";
  // Both collision tests write to the same normal variables; this is the sphere's, as it ran last.
  // The sign is left open because the door can be touched from either side.
  EXPECT_NEAR(std::fabs(fvar("nz")), 1.0f, 1e-4f);
  EXPECT_EQ(ivar("nbmat"), 0);
  // The matrix is part of the world, which the program has freed by now, so its address is
  // compared with zero and must not be read through.
  EXPECT_NE(var("m")->value[0], 0u);
}

// The cases share one built program, and run() must return 0 even where an error line is printed:
// the script goes on after the bad call. In nullmaterial, for example, inserting null gives r 0
// and the index lookup after it still gives -1.
TEST_F(World3dDisplayScriptTest, BadInputGivesTheResultOrOneLine) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  const struct {
    const char *label;
    const char *line;  // null: nothing printed
    std::vector<std::pair<const char *, int>> values;
  } cases[] = {
      {"endwithoutstart", "Error, vk_world3d::startdisplay() was not called!", {{"displaying", 0}}},
      {"nosectors",
       nullptr,
       {{"sector", -1}, {"drawn0", 0}, {"drawn1", 0}, {"visible", 0}, {"linked", 1}, {"hit", 0}}},
      {"nullworld", "Pim execution error detected:", {{"sector", -1}, {"linked", 1}, {"shit", 0}, {"r", -1}}},
      {"nullmaterial", "Pim execution error detected:", {{"r", 0}, {"nbmat", -1}}},
      {"nullscene", "Pim execution error detected:", {}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.label);
    // None of the expected values is 77, so a result that a case failed to store, or one left by
    // the case before, cannot pass for a right answer.
    for (const char *name : {"sector", "drawn0", "drawn1", "visible", "linked", "hit", "shit", "r", "nbmat"})
      var(name)->value[0] = 77;
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, k.label), 0); });
    if (k.line) {
      EXPECT_NE(printed.find(k.line), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed, "");
    }
    for (const auto &v : k.values) EXPECT_EQ(ivar(v.first), v.second) << v.first;
    // Checked after every case, since a frame left open by one of them would spoil the next.
    EXPECT_EQ(vk_eng3d_isdisplaying(), 0);
  }
}

}  // namespace
