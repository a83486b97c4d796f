// Scene lighting, collision, clips and copies from a script: a program installs a scene, lights
// it, moves a cylinder and a sphere through it, sets and reads camera keys, inserts an object,
// copies and merges; its results equal the native calls'. A null scene, bad hints, negative radii
// and bad key indices give the execution error line or a plain answer.
#include <cstring>
#include <string>

#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "render/vk_renderrecorder.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/chunk3dtool.h"

namespace {

// Drives lighting, collision, camera keys, copying and merging from one pim program over a scene
// of three walls held in memory. SetUp installs the scene file and the import callbacks, build()
// prepares the program, and each test runs labels and then reads the variables they left. The
// collision calls take their target position, object and face through variables and write the
// outcome back into them, so the program must set these before each call, and later calls
// overwrite earlier results.
class Scn3dScriptLightTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    for (vk_tpimfunction cb : {vk_scn3d_importcb, vk_eng3d_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_test_renderinstall();
    chunk3dtool::scene d;
    for (int i = 0; i < 3; i++) {
      // The walls stand at x = 0, 10 and 20 in the plane z = 0, which the collision results below
      // are measured from.
      d.objects.push_back(chunk3dtool::quadobject("wall" + std::to_string(i), i * 10.0f, 0, 0, 4));
      d.roots.push_back(i);
    }
    chunk3dtool::bytes b = chunk3dtool::scen(d);
    // The block belongs to the fixture because the installed file is used after the local bytes
    // are gone.
    file = vk_mem_alloc(static_cast<int>(b.size()), VK_HERE);
    memcpy(file, b.data(), b.size());
    vk_filememory_directinstall("walls.scn", file, static_cast<int>(b.size()), vk_filememory_typeconstant);
  }
  // Reverse order of SetUp: the name is dropped before the memory behind it is freed.
  void TearDown() override {
    vk_filememory_uninstall("walls.scn");
    vk_mem_dealloc(file, VK_HERE);
    vk_test_renderuninstall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
  // A failed build is passed on as null, without touching the imports, for the caller to assert
  // on.
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  void *file = nullptr;
};

// main resets obj and face to -1 between the two collision calls, because they are also hints and
// would carry the cylinder's contact into the sphere's test. The camera key is read back into ex,
// ey and ez, replacing the cylinder's end position. The copy is freed first, then s is uninstalled
// before it is freed. badargs loads its own scene, so it does not depend on main.
const char *const program = R"(
class lit
import MORVELANVK.VK_SCN3D MORVELANVK.VK_ENG3D
var s void 0
var c void 0
var m void 0
var hit int 0
var obj int -1
var face int -1
var ex float 0
var ey float 0
var ez float 0
var nx float 0
var ny float 0
var nz float 0
var sx float 0
var sy float 0
var sz float 0
var shit int 0
var n int 0
var welded int 0
var ax int 0
var ay int 0
var az int 0
var r int 0
main:
  callcfunction vk_scn3d_load, "walls.scn"
  mov s, $a0
  callcfunction vk_scn3d_install, s
  callcfunction vk_scn3d_addambient, s, 10, -20, 30
  callcfunction vk_scn3d_mulambientdst, s, 300, 256, 128
  callcfunction vk_scn3d_getmatrix1, s
  mov m, $a0
  callcfunction vk_scn3d_addambientstatic, s, 0, 10.0, 0.0, -50.0, m, 5, 5, 5, 0.0, 0.0, 0.0, 100.0
  mov ex, 1.0
  mov ey, 1.0
  mov ez, -6.0
  callcfunction vk_scn3d_testcol3dcylindersrc, s, 0, 1.0, 1.0, 6.0, 2.0, ex, ey, ez, obj, face, nx, ny, nz
  mov hit, $d0
  mov obj, -1
  mov face, -1
  callcfunction vk_scn3d_testcol3dspheresrc, s, 0, 11.0, 1.0, 0.5, 1.0, sx, sy, sz, obj, face, nx, ny, nz
  mov shit, $d0
  callcfunction vk_scn3d_insertcameraanimangle, s, 0, 1.5, 2.5, 3.5, 8200, 100, -5
  callcfunction vk_scn3d_getcameraanimangle, s, 0, ex, ey, ez, ax, ay, az
  callcfunction vk_scn3d_setcamera, s, 0.0, 0.0, -50.0, 8292, 0, 0
  callcfunction vk_scn3d_insertobj3d, s, "added", 1.0, 2.0, 3.0
  callcfunction vk_scn3d_copy, s
  mov c, $a0
  callcfunction vk_scn3d_mergeobj3d, c, 0, 1
  callcfunction vk_scn3d_getnbobj3d, c
  mov n, $d0
  callcfunction vk_scn3d_iswelded, c
  mov welded, $d0
  callcfunction vk_scn3d_free, c
  callcfunction vk_scn3d_uninstall, s
  callcfunction vk_scn3d_free, s
  end
nullscene:
  callcfunction vk_scn3d_addomnidst, 0, 1, 1, 1, 0.0, 0.0, 0.0, 5.0
  callcfunction vk_scn3d_testcol3dspheredst, 0, 0, 0.0, 0.0, 0.0, 1.0, ex, ey, ez, obj, face, nx, ny, nz
  mov r, $d0
  callcfunction vk_scn3d_install, 0
  callcfunction vk_scn3d_copy, 0
  mov c, $a0
  callcfunction vk_scn3d_insertanim, 0, 0, 0
  end
badargs:
  callcfunction vk_scn3d_load, "walls.scn"
  mov s, $a0
  mov obj, 40
  mov face, 7
  mov ex, 1.0
  mov ey, 1.0
  mov ez, -6.0
  callcfunction vk_scn3d_testcol3dcylindersrc, s, 0, 1.0, 1.0, 6.0, -4.0, ex, ey, ez, obj, face, nx, ny, nz
  mov hit, $d0
  callcfunction vk_scn3d_mergeobj3d, s, -1, 3
  callcfunction vk_scn3d_insertanim, s, 0, 0
  callcfunction vk_scn3d_getcameraanimangle, s, 9, ex, ey, ez, ax, ay, az
  callcfunction vk_scn3d_deletecameraanim, s, -1, 1
  callcfunction vk_scn3d_free, s
  end
)";

// main frees its scenes itself, so only its variables are left to compare. The native side repeats
// the cylinder call on a freshly loaded scene with the same input, from z = 6 to z = -6 with
// radius 2, through the first wall.
TEST_F(Scn3dScriptLightTest, ProgramEqualsTheNativeCalls) {
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(printed.find("error"), std::string::npos) << printed;

  vk_tscn3d *s = vk_scn3d_load("walls.scn");
  ASSERT_NE(s, nullptr);
  float ex = 1, ey = 1, ez = -6, nx, ny, nz;
  int obj = -1, face = -1;
  int hit = vk_scn3d_testcol3dcylindersrc(s, 0, 1, 1, 6, 2, &ex, &ey, &ez, &obj, &face, &nx, &ny, &nz);
  EXPECT_EQ(ivar("hit"), hit);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(ivar("shit"), 1);
  // The sphere of radius 1 starts at x = 11, z = 0.5, already too close to the second wall. It
  // keeps its x and ends one radius from the plane, at z = 1.
  EXPECT_EQ(fvar("sx"), 11.0f);
  EXPECT_EQ(fvar("sz"), 1.0f);
  // ex now holds the camera key's x. The angles come back as they were given, 8200 and -5.
  EXPECT_EQ(fvar("ex"), 1.5f);
  EXPECT_EQ(ivar("ax"), 8200);
  EXPECT_EQ(ivar("az"), -5);
  // Three walls and the object "added" make 4; merging object 1 into the copy's object 0 leaves
  // the count unchanged.
  EXPECT_EQ(ivar("n"), 4);
  EXPECT_EQ(ivar("welded"), 1);
  vk_scn3d_free(s);
}

// Separates two kinds of bad input: a null scene prints one error line per call and the program
// goes on, while bad indices, hints and radii on a real scene print none.
TEST_F(Scn3dScriptLightTest, BadInputGivesAClearLineOrAPlainAnswer) {
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, "nullscene"), 0); });
  size_t reports = 0;
  for (size_t at = printed.find("Pim execution error detected:"); at != std::string::npos;
       at = printed.find("Pim execution error detected:", at + 1))
    reports++;
  // One for each of the five calls under nullscene.
  EXPECT_EQ(reports, 5u) << printed;
  EXPECT_EQ(ivar("r"), 0);
  printed = vk_test_capture([&] { EXPECT_EQ(run(c, "badargs"), 0); });
  EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
  // The hint names nothing of the scene, so everything is tested; the negative radius acts as 0.
  EXPECT_EQ(ivar("hit"), 1);
  // The hint 40 has been replaced by the wall that was hit, object 0, which covers x = 1.
  EXPECT_EQ(ivar("obj"), 0);
  // With the radius taken as 0, the cylinder going from z = 6 to z = -6 stops on the plane itself.
  EXPECT_EQ(fvar("ez"), 0.0f);
  // Key 9 does not exist in this scene, and ax reads 0 after the call.
  EXPECT_EQ(ivar("ax"), 0);
}

}  // namespace
