// Worlds and octrees from a script: a program loads a world with a level callback entered in the
// named-callback registry, reads the getters, walks an octree with a registered callback,
// installs, uninstalls, prints the status and frees; its console equals a stored text. Then the
// bad input a script can hand in: each gives a clear line and no fault.
#include <fstream>
#include <sstream>
#include <string>

#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "world/vk_octree.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

// The level reader: the first word of USER becomes the user pointer.
void level(vk_tworld3d *world, int filenum, int, int offset) {
  // The seek is absolute: the current chunk's start, 8 bytes on, then the offset the loader passed
  // in. The read that follows then gets the 1234 that build() put into the user data.
  vk_filechunck_seek(filenum, vk_filechunck_getcurrentstart(filenum) + 8 + offset, 0);
  int value = 0;
  vk_filechunck_readint(filenum, &value);
  vk_tstring line;
  snprintf(line, sizeof line, "level: %d", value);
  // Printed to the console so that the stored text also shows that the callback ran, and at what
  // point of the load.
  vk_driver_printconsol(line);
  // The number travels as a pointer-sized word and is not an address. The program reads it back
  // with vk_world3d_getuserptr and prints it as "user".
  vk_world3d_setuserptr(world, vk_wordtoptr(static_cast<uint32_t>(value)));
}

// The walk: a line per node test and per visit; the node whose centre x is 2 is skipped.
int walk(float x, float, float, float sx, float, float, float, void *element, void *) {
  vk_tstring line;
  // A null element means the walk is asking about a node; a non-null one means it is visiting an
  // include. The resolver therefore must not hand out 0 for an include, or its visit would print
  // as a node test.
  if (element) snprintf(line, sizeof line, "visit %u in %g", vk_ptrtoword(element), static_cast<double>(sx));
  else snprintf(line, sizeof line, "node %g", static_cast<double>(x));
  vk_driver_printconsol(line);
  // Only a node test can answer -1. In build()'s octree that is node 2, whose centre x is exactly
  // 2, so the float comparison is exact and its include 10 gets no visit line. Visits return 0 and
  // the walk goes on.
  return element == nullptr && x == 2.0f ? -1 : 0;
}

// Turns an include's index into a recognisable word, 9 into 109 for example. The results are
// non-zero for the indices used here, so a resolved include differs from an unresolved one, which
// reads as 0.
void *element(int index, void *) { return vk_wordtoptr(static_cast<uint32_t>(100 + index)); }

// Runs one script program against a small world and a small octree, both written to disk by
// build(). SetUp registers the modules and callbacks the program refers to by name, so it has to
// come before build() processes the imports.
class World3dScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    // One import callback for each of the five modules on the program's import line. They all go
    // in under the same name, and vk_pim_processimport in build() depends on them being there.
    for (vk_tpimfunction cb : {vk_world3d_importcb, vk_octree_importcb, vk_plugin_importcb, vk_driver_importcb,
                               vk_mem_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    // The program asks the registry for these names and takes the function from the entry it gets
    // back. Changing a name here means changing it in the program too.
    vk_plugin_callbackinsert("world_level", vk_fncast<vk_tpluginfunction>(level), 1);
    vk_plugin_callbackinsert("world_walk", vk_fncast<vk_tpluginfunction>(walk), 1);
    vk_plugin_callbackinsert("octree_element", vk_fncast<vk_tpluginfunction>(element), 1);
  }
  void TearDown() override {
    // The bad-input test switches native code off for some cases; it is allowed again here so that
    // the setting does not reach a later test.
    vk_plugin_setnativecodeallowed(1);
    // The streams are purged while the stream module is still installed, and the base class goes
    // last, the reverse of SetUp.
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
  // Writes both files, puts their paths into the program and compiles it. Returns null when the
  // compile fails, which the tests assert on before running anything.
  vk_tpim *build() {
    chunk3dtool::world w;
    w.name = "scripted";
    for (const char *name : {"hall", "cellar"}) {
      chunk3dtool::worldsector s;
      s.scn.name = name;
      // Names the quads hall0, hall1, cellar0 and cellar1. The script's portal lookup asks for
      // "HALL1", in other case than the stored name.
      for (int i = 0; i < 2; i++) s.scn.objects.push_back(chunk3dtool::quadobject(std::string(name) + std::to_string(i), 0, 0, 0, 1));
      s.scn.roots = {0, 1};
      s.tree.nodes.resize(1);
      s.tree.nodes[0].include = {1};
      w.sectors.push_back(s);
    }
    // Sector 0 gets the only portal. The script asks for links 0 and 1, so the second request
    // falls outside the list.
    w.sectors[0].portals = {{1, 1}};
    chunk3dtool::worldoccluder o;
    // Only the x position and the radius are set. The script also prints the type and the z size,
    // which therefore show the builder's defaults.
    o.pos[0] = 4;
    o.radius = 2.5f;
    w.sectors[1].occluders = {o};
    w.writeuser = true;
    // The single word of user data: level() reads it and the script's "user" line shows it again.
    chunk3dtool::putint(w.user, 1234);
    chunk3dtool::octree t;
    t.nodes.resize(3);
    // Node 0 is the parent of nodes 1 and 2, giving three nodes on two levels. Node 1 holds two
    // includes, so that the script can ask for its second one, index 9.
    t.nodes[0].child = {1, 2};
    t.nodes[0].include = {7};
    // Node i has centre x = i and x size 10 + i: node 2 sits at 2, the centre walk() skips, and
    // its size x is 12.
    for (int i = 0; i < 3; i++) t.nodes[i].pos[0] = static_cast<float>(i), t.nodes[i].size[0] = 10.0f + i;
    t.nodes[1].include = {8, 9};
    t.nodes[2].include = {10};
    t.exclude = {3};
    // WORLDFILE and OCTREEFILE in the program text are placeholders for the paths of the two files
    // written here.
    std::string source = vk_worldtest_withfiles(program, {{"WORLDFILE", "script.wld", chunk3dtool::wrld(w)},
                                                          {"OCTREEFILE", "script.otr", chunk3dtool::otre(t)}});
    vk_tpim *c = vk_test_pimbuild(source);
    // The imports have to be processed before a run, since the program's calls go to functions of
    // the imported modules.
    if (c) vk_pim_processimport(c);
    return c;
  }

  static const char *const program;
};

// One program with many entry points: the stored-text test runs it without a label, the bad-input
// cases name theirs, and each block stops at its own "end". The variables are shared by all blocks
// and keep their values between runs. A callback is fetched by name and its function read from the
// registry entry at longvoid+4. The word 4660 stands where a callback is expected but is not a
// registered one. The freed blocks keep using w or o after the free on purpose, and the bad-input
// table counts those uses, so adding a call there changes the expected error count.
const char *const World3dScriptTest::program = R"(
class worldscript
import MORVELANVK.VK_WORLD3D MORVELANVK.VK_OCTREE MORVELANVK.VK_PLUGIN MORVELANVK.VK_DRIVER MORVELANVK.VK_MEM
var w void 0
var o void 0
var e void 0
var s void 0
var p void 0
var level void 0
var walk void 0
var resolve void 0
var n int 0
var i int 0
var x float 0
var y float 0
var z float 0
var r float 0
table block
data int 0 0 0 0
main:
  callcfunction vk_plugin_callbackgetnamedfunction, "world_level"
  mov e, $a0
  mov level, e.longvoid+4
  callcfunction vk_plugin_callbackgetnamedfunction, "world_walk"
  mov e, $a0
  mov walk, e.longvoid+4
  callcfunction vk_plugin_callbackgetnamedfunction, "octree_element"
  mov e, $a0
  mov resolve, e.longvoid+4
  callcfunction vk_world3d_load, "WORLDFILE", level
  mov w, $a0
  callcfunction vk_world3d_getname, w
  callcfunction vk_driver_printstring, "name", $a0
  callcfunction vk_world3d_getnbsector, w
  callcfunction vk_driver_printint, "sectors", $d0
  callcfunction vk_world3d_getnamedsector, w, "CELLAR"
  mov s, $a0
  callcfunction vk_world3d_getsectorindex, w, s
  callcfunction vk_driver_printint, "cellar", $d0
  callcfunction vk_world3d_getsectorscn3d, s
  callcfunction vk_world3d_getindexedsectorscn3d, w, 1
  callcfunction vk_world3d_getnbportal, w, 0
  callcfunction vk_driver_printint, "portals", $d0
  callcfunction vk_world3d_getportallink, w, 0, 0
  callcfunction vk_driver_printint, "link", $d0
  callcfunction vk_world3d_getportallink, w, 0, 1
  callcfunction vk_driver_printint, "link outside", $d0
  callcfunction vk_world3d_getportalname, w, 0, 0
  callcfunction vk_driver_printstring, "portal", $a0
  callcfunction vk_world3d_getnamedportal, w, 0, "HALL1"
  callcfunction vk_driver_printint, "named portal", $d0
  callcfunction vk_world3d_lockportal, w, 0, 0
  callcfunction vk_world3d_isportallocked, w, 0, 0
  callcfunction vk_driver_printint, "locked", $d0
  callcfunction vk_world3d_unlockportal, w, 0, 0
  callcfunction vk_world3d_getnboccluder, w, 1
  callcfunction vk_driver_printint, "occluders", $d0
  callcfunction vk_world3d_getoccludertype, w, 1, 0
  callcfunction vk_driver_printint, "type", $d0
  callcfunction vk_world3d_getoccluderpos, w, 1, 0, x, y, z
  callcfunction vk_driver_printfloat, "occluder x", x
  callcfunction vk_world3d_getoccluderradius, w, 1, 0
  callcfunction vk_driver_printfloat, "radius", $f0
  callcfunction vk_world3d_getoccludersize, w, 1, 0, x, y, z
  callcfunction vk_driver_printfloat, "size z", z
  callcfunction vk_world3d_getsectorlastportalparam, w, 1, x, y, z, r
  callcfunction vk_driver_printfloat, "last portal radius", r
  callcfunction vk_world3d_getcurrentsector, w
  callcfunction vk_driver_printint, "current", $d0
  callcfunction vk_world3d_getuserptr, w
  callcfunction vk_driver_printvoid, "user", $a0
  callcfunction vk_world3d_getuserdata, w, n, p
  callcfunction vk_driver_printint, "user data", n
  callcfunction vk_world3d_getfastcol3d, w
  callcfunction vk_driver_printvoid, "mesh", $a0
  callcfunction vk_world3d_setflagnosubsector, w, 1
  callcfunction vk_world3d_getflagnosubsector, w
  callcfunction vk_driver_printint, "no sub-sector", $d0
  callcfunction vk_world3d_setflagdynamicgeom, w, 0
  callcfunction vk_world3d_getflagdynamicgeom, w
  callcfunction vk_driver_printint, "dynamic", $d0
  callcfunction vk_world3d_getflagstaticgeom, w
  callcfunction vk_driver_printint, "static", $d0
  callcfunction vk_world3d_ismaterial3dinstalled, w
  callcfunction vk_driver_printint, "materials installed", $d0
  callcfunction vk_world3d_install, w
  callcfunction vk_world3d_isinstalled, w
  callcfunction vk_driver_printint, "installed", $d0
  callcfunction vk_world3d_printstatus, w
  callcfunction vk_world3d_uninstall, w
  callcfunction vk_world3d_isinstalled, w
  callcfunction vk_driver_printint, "installed", $d0
  callcfunction vk_octree_load, "OCTREEFILE"
  mov o, $a0
  callcfunction vk_octree_getnbnode, o
  callcfunction vk_driver_printint, "nodes", $d0
  callcfunction vk_octree_getnblevel, o
  callcfunction vk_driver_printint, "levels", $d0
  callcfunction vk_octree_nodegetsize, o, 2, x, y, z
  callcfunction vk_driver_printfloat, "size x", x
  callcfunction vk_octree_nodegetsphere, o, 1
  callcfunction vk_driver_printfloat, "sphere", $f0
  callcfunction vk_octree_nodegetnbinclude, o, 1
  callcfunction vk_driver_printint, "includes", $d0
  callcfunction vk_octree_updatepointer, o, resolve, 0
  callcfunction vk_octree_nodegetinclude, o, 1, 1, n, p
  callcfunction vk_driver_printint, "include", n
  callcfunction vk_driver_printvoid, "element", p
  callcfunction vk_octree_getexclude, o, 0, n, p
  callcfunction vk_driver_printint, "exclude", n
  callcfunction vk_octree_test, o, walk, 0
  callcfunction vk_octree_free, o
  callcfunction vk_world3d_free, w
  end
unknowncallback:
  callcfunction vk_octree_load, "OCTREEFILE"
  mov o, $a0
  callcfunction vk_octree_test, o, 4660, 0
  callcfunction vk_octree_free, o
  end
unknownlevel:
  callcfunction vk_world3d_load, "WORLDFILE", 4660
  mov w, $a0
  end
nativeoff:
  callcfunction vk_plugin_callbackgetnamedfunction, "world_walk"
  mov e, $a0
  mov walk, e.longvoid+4
  callcfunction vk_octree_load, "OCTREEFILE"
  mov o, $a0
  callcfunction vk_octree_test, o, walk, 0
  callcfunction vk_octree_free, o
  end
tabledata:
  callcfunction vk_world3d_new, "w"
  mov w, $a0
  callcfunction vk_world3d_setuserdata, w, 8, block
  callcfunction vk_world3d_free, w
  end
shortblock:
  callcfunction vk_world3d_new, "w"
  mov w, $a0
  callcfunction vk_mem_alloc, 8
  mov p, $a0
  callcfunction vk_world3d_setuserdata, w, 4096, p
  callcfunction vk_world3d_setuserdata, w, 8, p
  callcfunction vk_world3d_free, w
  end
unknownresolve:
  callcfunction vk_octree_load, "OCTREEFILE"
  mov o, $a0
  callcfunction vk_octree_updatepointer, o, 4660, 0
  callcfunction vk_octree_nodegetinclude, o, 1, 1, n, p
  mov e, p
  callcfunction vk_octree_free, o
  end
nativeoffresolve:
  callcfunction vk_plugin_callbackgetnamedfunction, "octree_element"
  mov e, $a0
  mov resolve, e.longvoid+4
  callcfunction vk_octree_load, "OCTREEFILE"
  mov o, $a0
  callcfunction vk_octree_updatepointer, o, resolve, 0
  callcfunction vk_octree_nodegetinclude, o, 1, 1, n, p
  mov e, p
  callcfunction vk_octree_free, o
  end
freedoctree:
  callcfunction vk_plugin_callbackgetnamedfunction, "world_walk"
  mov e, $a0
  mov walk, e.longvoid+4
  callcfunction vk_octree_load, "OCTREEFILE"
  mov o, $a0
  callcfunction vk_octree_free, o
  callcfunction vk_octree_getnbnode, o
  mov n, $d0
  callcfunction vk_octree_nodegetinclude, o, 1, 1, i, p
  callcfunction vk_octree_test, o, walk, 0
  callcfunction vk_octree_free, o
  end
freedsource:
  callcfunction vk_octree_load, "OCTREEFILE"
  mov o, $a0
  callcfunction vk_octree_copy, o
  mov s, $a0
  callcfunction vk_octree_free, o
  callcfunction vk_octree_getnbnode, s
  mov n, $d0
  callcfunction vk_octree_free, s
  callcfunction vk_octree_getnbnode, o
  mov i, $d0
  end
freedworld:
  callcfunction vk_world3d_load, "WORLDFILE", 0
  mov w, $a0
  callcfunction vk_world3d_free, w
  callcfunction vk_world3d_getnbsector, w
  mov n, $d0
  callcfunction vk_world3d_getportallink, w, 0, 0
  mov i, $d0
  callcfunction vk_world3d_printstatus, w
  callcfunction vk_world3d_install, w
  callcfunction vk_world3d_setuserptr, w, 0
  callcfunction vk_world3d_free, w
  end
heldworld:
  callcfunction vk_world3d_new, "held"
  mov w, $a0
  callcfunction vk_world3d_addref, w
  callcfunction vk_world3d_free, w
  callcfunction vk_world3d_getnbsector, w
  mov n, $d0
  callcfunction vk_world3d_free, w
  callcfunction vk_world3d_getnamedportal, w, 0, "door"
  mov i, $d0
  end
nullworld:
  callcfunction vk_world3d_getnbsector, 0
  mov n, $d0
  callcfunction vk_world3d_getsectorindex, 0, 0
  mov i, $d0
  callcfunction vk_world3d_printstatus, 0
  callcfunction vk_octree_getnbnode, 0
  end
)";

TEST_F(World3dScriptTest, ProgramOutputEqualsTheStoredText) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  // The return code is checked inside the capture, and the captured text holds the lines of
  // level() and walk() as well as those the program prints.
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // The whole text is compared, so a changed format, an added call or another order of calls in
  // main needs a new stored text.
  EXPECT_EQ(out, vk_worldtest_fixture("world3dscript.txt"));
}

TEST_F(World3dScriptTest, BadInputGivesAClearLine) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  // All rows run on one compiled program. A row names its entry label, a line that must appear in
  // the output, and whether native code is off; the remaining fields are optional checks.
  const struct {
    const char *label;
    const char *line;
    bool nativeoff;
    // 0 is a real expectation, used by nativeoffresolve, whose refusal prints its own line and is
    // not an execution error. So -1 marks "not checked".
    int errors = -1;       // execution errors the run reports (-1: not checked)
    // -1 is a real expected value of i, the answer of an index getter for a freed world, so the
    // unchecked mark has to be another number.
    int n = -99, i = -99;  // the values of n and i after the run (-99: not checked)
  } cases[] = {
      {"unknowncallback", "Pim execution error detected:", false},
      {"unknownlevel", "Pim execution error detected:", false},
      {"nativeoff", "vk_octree_test() error: native code is switched off.", true},
      {"tabledata", "Pim execution error detected:", false},
      {"shortblock", "Pim execution error detected:", false},
      {"nullworld", "Pim execution error detected:", false},
      // A resolve word the engine does not know, or any while native code is off: nothing is resolved.
      {"unknownresolve", "Pim execution error detected:", false, 1, 9},
      {"nativeoffresolve", "vk_octree_updatepointer() error: native code is switched off.", true, 0, 9},
      // Freed octrees and worlds: each later use is one execution error with a null object's
      // answer (0, or -1 for an index), and the second free frees nothing; a copy outlives its
      // source and a world held twice outlives one free.
      {"freedoctree", "Pim execution error detected:", false, 4, 0},
      {"freedsource", "Pim execution error detected:", false, 1, 3, 0},
      {"freedworld", "Pim execution error detected:", false, 6, 0, -1},
      {"heldworld", "Pim execution error detected:", false, 1, 0, -1},
  };
  for (const auto &k : cases) {
    // Set for every row, both ways, so that a row with native code off does not affect the one
    // after it.
    vk_plugin_setnativecodeallowed(k.nativeoff ? 0 : 1);
    // No row expects 0xdead (57005), so a block that stops before its "mov n" or "mov i" cannot
    // pass on a value left by an earlier row, or on a 0.
    var("n")->value[0] = var("i")->value[0] = 0xdead;
    // Bad input does not make the run fail: the error goes to the console, the script carries on
    // to its "end", and the result is still 0. That is why one block can report several errors.
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, k.label), 0) << k.label; });
    EXPECT_NE(printed.find(k.line), std::string::npos) << k.label << ": " << printed;
    // walk() prints "node" for each node it tests. The search matches the word anywhere in the
    // output, so a diagnostic containing it would fail here as well.
    EXPECT_EQ(printed.find("node"), std::string::npos) << k.label << ": no walk";
    if (k.errors >= 0) {
      // For example, freedoctree expects 4: the node count, the include getter, the test and the
      // second free each report one. freedworld expects 6, one for each call after its first free.
      EXPECT_EQ(vk_test_executionerrors(printed), static_cast<size_t>(k.errors)) << k.label << ": " << printed;
    }
    if (k.n != -99) {
      // In the two resolve rows n is 9, the second include of node 1: the index stays readable
      // although no element was resolved. In freedsource it is 3, the node count of the copy after
      // its source was freed.
      EXPECT_EQ(ivar("n"), k.n) << k.label;
    }
    if (k.i != -99) {
      // In freedsource i is 0, the node count asked of the freed source. In freedworld and
      // heldworld it is -1, from a portal link and a portal name lookup.
      EXPECT_EQ(ivar("i"), k.i) << k.label;
    }
    if (std::string(k.label) == "freedworld") {
      // The freedworld block calls vk_world3d_printstatus on the freed world. That call must end
      // in an execution error and not in this status line.
      EXPECT_EQ(printed.find("No world3d in memory"), std::string::npos) << "a freed world is no null one";
    }
    if (std::string(k.label) == "unknownresolve" || std::string(k.label) == "nativeoffresolve") {
      // In nativeoffresolve e first holds the registry entry of the resolver, so a 0 here shows
      // that the later "mov e, p" ran and that the include's element was still null.
      EXPECT_EQ(var("e")->value[0], 0u) << k.label << ": the include was not resolved";
    }
    if (std::string(k.label) == "unknownlevel") {
      // An unknown level callback refuses the whole load; the world is not loaded without it. The
      // block therefore has nothing to free.
      EXPECT_EQ(var("w")->value[0], 0u) << "nothing loaded";
    }
  }
}

}  // namespace
