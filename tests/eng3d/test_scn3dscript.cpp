// Scenes from a script: a program loads a scene file, finds and relinks objects, moves the clock
// and displays 60 frames; its results and the hooks' log equal those of the same calls made
// natively. Then the bad input a script can hand in (a null scene to the wrappers, indices out of
// range, a link that would close a cycle): a clear line or a plain answer, no fault. A null scene
// goes to every bound operation of the module, the lighting and collision ones with them.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "eng3d/vk_scn3d.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "render/vk_renderrecorder.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/chunk3dtool.h"
#include "world/vk_octree.h"

namespace {

// Runs scene calls from an assembled pim program and checks them against the same native calls, or
// against the answers expected for bad input. SetUp puts a small scene file in memory and
// registers the import callbacks, build() turns source text into a program with its imports
// processed, and run() enters it at a label. A program's variables keep their values between runs,
// so the scene that main loads is still there for indices and release. The last test generates its
// program from the module's own binding table.
class Scn3dScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    for (vk_tpimfunction cb : {vk_scn3d_importcb, vk_eng3d_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_test_renderinstall();
    // Five objects in a row before the camera, the first two turning.
    chunk3dtool::scene d;
    d.flag = 1;
    d.quaternspeed = 0x2000;
    d.cameraspeed = 0x800;
    for (int i = 0; i < 5; i++) {
      chunk3dtool::scenobject o = chunk3dtool::quadobject("cell" + std::to_string(i), i * 5.0f - 10, 0, -40, 2);
      if (i < 2) {
        chunk3dtool::scenkey a, b;
        a.w[0] = i * 5.0f - 10;
        a.w[2] = -40;
        // b starts as a copy of a, so both keys hold the object's own place and the clip turns it
        // without moving it. 0.6 and 0.8 make a unit quaternion: 0.36 + 0.64 = 1.
        b = a;
        b.w[3] = 0.6f;
        b.w[6] = 0.8f;
        o.keys = {a, b};
      }
      d.objects.push_back(o);
      d.roots.push_back(i);
    }
    chunk3dtool::scenkey c0, c1;
    c1.w[0] = 3;
    c1.w[4] = 300;
    d.camera = {c0, c1};
    chunk3dtool::bytes b = chunk3dtool::scen(d);
    // The vector dies with SetUp, so its bytes go to a block the fixture owns until TearDown.
    file = vk_mem_alloc(static_cast<int>(b.size()), VK_HERE);
    memcpy(file, b.data(), b.size());
    vk_filememory_directinstall("scene.scn", file, static_cast<int>(b.size()), vk_filememory_typeconstant);
  }
  // Undoes SetUp in reverse order; the file name is uninstalled before its block is freed, so the
  // name cannot outlast its data.
  void TearDown() override {
    vk_filememory_uninstall("scene.scn");
    vk_mem_dealloc(file, VK_HERE);
    vk_test_renderuninstall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
  // Gives null when the source does not build, which the tests assert on before running. Imports
  // are processed after the build and rely on the callbacks inserted by SetUp.
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  void *file = nullptr;
};

// Each label is an entry point that stops at its own end. main leaves s loaded, so release must
// run after it, and indices needs both s and main's link of object 1 under 0. The loop tests after
// adding, so frames 0 to 59 make 60 passes. "CELL3" finds the object stored as "cell3", so the
// name lookup ignores case.
const char *const program = R"(
class scenes
import MORVELANVK.VK_SCN3D MORVELANVK.VK_ENG3D
var s void 0
var o void 0
var n int 0
var idx int 0
var parent int 0
var frame int 0
var count int 0
var x float 0
var y float 0
var z float 0
var r int 0
main:
  callcfunction vk_scn3d_load, "scene.scn"
  mov s, $a0
  callcfunction vk_scn3d_getnbobj3d, s
  mov n, $d0
  callcfunction vk_scn3d_getnamedobj3d, s, "CELL3"
  mov o, $a0
  callcfunction vk_scn3d_getobj3dindex, s, o
  mov idx, $d0
  callcfunction vk_scn3d_linkobj3d, s, 1, 0
  callcfunction vk_scn3d_getobj3dparent, s, 1
  mov parent, $d0
  callcfunction vk_scn3d_checkgeom, s
  mov frame, 0
again:
  callcfunction vk_scn3d_addcount, s, 1
  callcfunction vk_eng3d_begin3d
  callcfunction vk_scn3d_display, s
  callcfunction vk_eng3d_end3d
  add frame, 1
  iflow frame, 60, again
  callcfunction vk_scn3d_getcount, s
  mov count, $d0
  callcfunction vk_scn3d_getcamera, s, x, y, z
  end
release:
  callcfunction vk_scn3d_free, s
  end
nullscene:
  callcfunction vk_scn3d_display, 0
  mov r, $d0
  callcfunction vk_scn3d_getnbobj3d, 0
  add r, $d0
  callcfunction vk_scn3d_getobj3dindex, 0, 0
  add r, $d0
  callcfunction vk_scn3d_getobj3dchild, 0, -1, 0
  add r, $d0
  callcfunction vk_scn3d_setname, 0, "x"
  callcfunction vk_scn3d_updatematrix, 0, 0, 0.0, 2
  callcfunction vk_scn3d_linkobj3d, 0, 1, 2
  callcfunction vk_scn3d_save, 0, "x"
  callcfunction vk_scn3d_setgeom, 0, 0
  end
indices:
  callcfunction vk_scn3d_getindexedobj3d, s, -2
  mov o, $a0
  callcfunction vk_scn3d_getobj3dparent, s, 5
  mov r, $d0
  callcfunction vk_scn3d_getobj3dnbchild, s, -2
  add r, $d0
  callcfunction vk_scn3d_getobj3dchild, s, -2, 0
  add r, $d0
  callcfunction vk_scn3d_getindexedparentobj3d, s, 5
  add r, $d0
  callcfunction vk_scn3d_linkobj3d, s, 0, 1
  callcfunction vk_scn3d_getobj3dparent, s, 0
  add r, $d0
  end
)";

// The native run comes first and must make the drawing calls in the program's order: link, check,
// then 60 times count, begin, display, end. A call added to one side only would make the logs
// differ.
TEST_F(Scn3dScriptTest, ProgramEqualsTheNativeCalls) {
  vk_tscn3d *s = vk_scn3d_load("scene.scn");
  ASSERT_NE(s, nullptr);
  vk_scn3d_linkobj3d(s, 1, 0);
  vk_scn3d_checkgeom(s);
  for (int frame = 0; frame < 60; frame++) {
    vk_scn3d_addcount(s, 1);
    vk_eng3d_begin3d();
    vk_scn3d_display(s);
    vk_eng3d_end3d();
  }
  float x, y, z;
  vk_scn3d_getcamera(s, &x, &y, &z);
  vk_scn3d_free(s);
  const std::string expected = vk_renderrecorder::text();
  // Two empty logs would also compare equal, so the native one must show that faces were drawn.
  ASSERT_NE(vk_renderrecorder::sequence().find('V'), std::string::npos) << "faces were drawn";
  // The hooks are reinstalled so that the program's frames are recorded apart from the native
  // ones, whose text is already kept in expected.
  vk_test_renderuninstall();
  vk_test_renderinstall();

  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  EXPECT_TRUE(vk_renderrecorder::text() == expected) << "the 60 frames' hook log differs";
  EXPECT_EQ(ivar("n"), 5);
  EXPECT_EQ(ivar("idx"), 3);
  EXPECT_EQ(ivar("parent"), 0);
  EXPECT_EQ(ivar("count"), 60);
  EXPECT_EQ(fvar("x"), x);
  EXPECT_EQ(fvar("z"), z);
  EXPECT_EQ(run(c, "release"), 0);
}

// An error in a call does not stop the program: run() still returns 0 and the calls after it are
// made. That is why nullscene can be checked by counting its report lines.
TEST_F(Scn3dScriptTest, BadInputGivesAClearLineOrAPlainAnswer) {
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, "nullscene"), 0); });
  size_t reports = 0;
  // Counts the reports by searching again from one character past the last match.
  for (size_t at = printed.find("Pim execution error detected:"); at != std::string::npos;
       at = printed.find("Pim execution error detected:", at + 1))
    reports++;
  // One report for each of the nine calls under nullscene.
  EXPECT_EQ(reports, 9u) << printed;
  EXPECT_EQ(ivar("r"), -2) << "0 + 0 - 1 - 1";

  // main runs first for its effects: it loads s and links 1 under 0, without which the cycle tried
  // by indices would be a valid link.
  vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  printed = vk_test_capture([&] { EXPECT_EQ(run(c, "indices"), 0); });
  EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
  // Index -2 gives a null object. The scene's objects are 0 to 4, so the 5 used by indices is the
  // first index past the end.
  EXPECT_EQ(ivar("o"), 0);
  // parent of 5: -1; children of -2: 0; child of -2: -1; root 5: -1; 0 under 1 (1 is 0's child):
  // refused, 0 stays a root (-1).
  EXPECT_EQ(ivar("r"), -1 + 0 - 1 - 1 - 1);
  EXPECT_EQ(run(c, "release"), 0);
}

// The module's bound operations, as the import lister hands them over.
std::vector<vk_tpimbinding> g_bound;

TEST_F(Scn3dScriptTest, ANullSceneToEveryBoundOperationGivesOneLineAndAPlainAnswer) {
  g_bound.clear();
  // The lambda captures nothing, so it hands the table over through the namespace-scope g_bound.
  vk_pim_setdeclarationlister([](const char *module, const vk_tpimbinding *table, int count) {
    if (std::string(module) == "vk_scn3d") g_bound.assign(table, table + count);
  });
  vk_pim_runimport(nullptr, "morvelanvk.vk_scn3d", 0);
  // Removed at once, so that the import processed by build() below does not go to this lister.
  vk_pim_setdeclarationlister(nullptr);
  // A lower bound, so new bindings do not break the test, while an empty or short table cannot let
  // the loops below pass with little tested.
  ASSERT_GE(g_bound.size(), 145u);
  // Operations that take no scene first: made, loaded or installing the module.
  const std::map<std::string, const char *> noscene = {
      {"vk_scn3d_ginstall", "installs the module"},
      {"vk_scn3d_new", "makes a scene"},
      {"vk_scn3d_load", "reads a file by name"},
      {"vk_scn3d_loadchunck", "reads an open file"},
  };
  // Empty operations that read their arguments without testing the scene: no line, 0.
  const std::map<std::string, const char *> untested = {
      {"vk_scn3d_purgematerial3d", "empty"},
      {"vk_scn3d_insertobj3dsimpleface", "empty"},
  };
  // r and f start at 7, which no check accepts, so the first int and float operations pass only if
  // their results are stored.
  std::string source =
      "class nullscenes\nimport MORVELANVK.VK_SCN3D\nvar r int 7\nvar f float 7\nvar p void 0\nmain:\n  end\n";
  std::vector<std::string> labels;
  // Writes one entry point per tested operation, named op0, op1 and so on. All get the same row of
  // zeros, whatever their parameters, and the result is read from the register of the call type:
  // $a0 for void, $f0 for float, $d0 otherwise.
  for (const vk_tpimbinding &b : g_bound) {
    if (noscene.count(b.name)) continue;
    std::string label = "op" + std::to_string(labels.size());
    labels.push_back(label);
    const char *result = b.calltype == vk_pim_callvoid    ? "mov p, $a0"
                         : b.calltype == vk_pim_callfloat ? "mov f, $f0"
                                                          : "mov r, $d0";
    source +=
        label + ":\n  callcfunction " + b.name + ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n  " + result + "\n  end\n";
  }
  vk_tpim *c = build(source);
  ASSERT_NE(c, nullptr);
  size_t at = 0;
  // Must skip the same operations in the same order as the loop above, since labels[at++] pairs
  // each binding with its label by position.
  for (const vk_tpimbinding &b : g_bound) {
    if (noscene.count(b.name)) continue;
    SCOPED_TRACE(b.name);
    const std::string &label = labels[at++];
    std::string printed = vk_test_capture([&] {
      // The frame is opened and closed natively because the generated program imports only the
      // scene module.
      vk_eng3d_begin3d();
      EXPECT_EQ(run(c, label.c_str()), 0);
      vk_eng3d_end3d();
    });
    size_t reports = 0;
    for (size_t k = printed.find("Pim execution error detected:"); k != std::string::npos;
         k = printed.find("Pim execution error detected:", k + 1))
      reports++;
    EXPECT_EQ(reports, untested.count(b.name) ? 0u : 1u) << printed;
    // For int results both plain answers are accepted: 0, as for a count, and -1, as for an index
    // that was not found.
    if (b.calltype == vk_pim_callvoid)
      EXPECT_EQ(var("p")->value[0], 0u);
    else if (b.calltype == vk_pim_callfloat)
      EXPECT_EQ(fvar("f"), 0.0f);
    else
      EXPECT_TRUE(ivar("r") == 0 || ivar("r") == -1) << ivar("r");
  }
  // Holds only if each name in noscene was met in the table: with 145 bindings and 4 names, at
  // must be 141. A misspelt or unbound name would make it larger.
  EXPECT_EQ(at, g_bound.size() - noscene.size()) << "every operation named as taking no scene is bound";
}

}  // namespace
