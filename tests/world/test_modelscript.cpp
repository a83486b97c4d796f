// Collision meshes, skins and models from a script: a program reads a world's FCOL and sweeps
// points over it (free, into a border, with a hint outside the faces), loads a model into a base
// (its levels, welds, clips and groups), installs its skin, plays "walk" by group, blends into
// "run", processes frames and frees everything; its console equals a stored text. Then the bad
// input a script can hand in.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "file/vk_stream.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimconstants.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_model.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

// Runs a script against real files. SetUp installs the services and import callbacks the program
// relies on, build() writes the files and compiles the program, and TearDown undoes it in roughly
// the reverse order.
class ModelScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    vk_fastcol3d_install();
    // One callback for each module on the program's import line; a module added there needs its
    // callback here too.
    for (vk_tpimfunction cb : {vk_world3d_importcb, vk_fastcol3d_importcb, vk_skin_importcb, vk_model_importcb,
                               vk_plugin_importcb, vk_driver_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    // Zeroed, so the base starts with no models. TearDown returns this block to the same
    // allocator.
    base = static_cast<vk_tmodelbase *>(vk_mem_clearalloc(sizeof(vk_tmodelbase), VK_HERE));
    base->world3d = vk_world3d_new("models");
  }
  void TearDown() override {
    // The order matters: the world is reached through the base, so the block holding it is
    // released last.
    vk_modelbase_freelist(base);
    vk_world3d_free(base->world3d.get());
    vk_mem_dealloc(base, VK_HERE);
    vk_world3d_setservices(nullptr);
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
  // Gives null if the script does not compile, which the tests assert on before running it.
  vk_tpim *build() {
    chunk3dtool::world w;
    w.name = "ground";
    chunk3dtool::worldsector s;
    s.scn.name = "hall";
    s.scn.objects.push_back(chunk3dtool::quadobject("floor", 0, 0, 0, 8));
    s.scn.roots = {0};
    s.writeoctree = false;
    w.sectors.push_back(s);
    // The height is a plane, so it is known wherever a point lands, whichever face it is on: at x
    // 2, z 2 it is 0.5 + 0.25 = 0.75, and at x 5.5, z 3 it is 1.375 + 0.375 = 1.75.
    w.fcol = chunk3dtool::fcol(chunk3dtool::gridmesh(4, 4.0f, -8.0f, -8.0f, [](float x, float z) { return 0.25f * x + 0.125f * z; }));
    chunk3dtool::modelchunk m;
    m.name = "runner";
    // Three levels, of which the first alone has keys: 12, shared by the clips below as 0 to 5 for
    // "walk" and 6 to 11 for "run".
    m.skinpart.scenes = {chunk3dtool::keyedsquares({"body", "arm"}, 12), chunk3dtool::keyedsquares({"body", "arm"}, 0), chunk3dtool::keyedsquares({"body"}, 0)};
    chunk3dtool::skinweld weld;
    weld.links = {{1, 0}, {2, 3}};
    m.skinpart.welds = {{weld}, {weld}};
    m.skinpart.clips = {{"walk", 0, -1, 0, 6, 3}, {"run", 1, -1, 6, 6, 2}};
    // One clip per group leaves the script's random draws a single outcome, so its output can be
    // compared with a stored text. A second clip in a group would make that comparison unsteady.
    m.groups = {{"walk", {0}}, {"run", {1}}};
    // The names WORLDFILE and MODELFILE stand in the program's text for the paths of the files
    // written here.
    std::string source = vk_worldtest_withfiles(program, {{"WORLDFILE", "ground.wld", chunk3dtool::wrld(w)},
                                                          {"MODELFILE", "runner.mdl", chunk3dtool::mdel(m)}});
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) {
      // Imports are resolved before any label runs, since the calls in the program depend on them.
      vk_pim_processimport(c);
      // The script cannot create the base or its world, so their addresses are put into its
      // variables as words. This needs a built program, hence the check for null.
      var("base")->value[0] = vk_ptrtoword(base);
      var("wb")->value[0] = vk_ptrtoword(base->world3d.get());
    }
    return c;
  }
  vk_tmodelbase *base = nullptr;
  static const char *const program;
};

// The run from main goes through the mesh, the model and the skin in turn. Calls hand results back
// through variables as well as registers: the sweep moves x, y, z and face, and the cylinder call
// fills size and radius. The frames loop passes ten times, each asking for pos + 700. The skin is
// installed in wb before it is processed and uninstalled before its model is freed; the mesh m
// comes from world w, which goes last. The labels after main are separate entries for the bad
// input test.
const char *const ModelScriptTest::program = R"(
class modelscript
import MORVELANVK.VK_WORLD3D MORVELANVK.VK_FASTCOL3D MORVELANVK.VK_SKIN MORVELANVK.VK_MODEL MORVELANVK.VK_PLUGIN MORVELANVK.VK_DRIVER
var w void 0
var wb void 0
var base void 0
var m void 0
var md void 0
var s void 0
var face int 0
var g int 0
var clip int 0
var pos int 0
var next int 0
var i int 0
var x float 0
var y float 0
var z float 0
var size float 0
var radius float 0
main:
  callcfunction vk_world3d_load, "WORLDFILE", 0
  mov w, $a0
  callcfunction vk_world3d_getfastcol3d, w
  mov m, $a0
  callcfunction vk_fastcol3d_getnbface, m
  callcfunction vk_driver_printint, "faces", $d0
  callcfunction vk_fastcol3d_resettest, face
  mov x, 5.5
  mov y, 0.0
  mov z, 3.0
  callcfunction vk_fastcol3d_test, m, face, -3.0, 0.0, -3.0, x, y, z
  callcfunction vk_driver_printint, "collision", $d0
  callcfunction vk_driver_printint, "face", face
  callcfunction vk_driver_printfloat, "x", x
  callcfunction vk_driver_printfloat, "y", y
  callcfunction vk_driver_printfloat, "z", z
  mov x, 12.0
  callcfunction vk_fastcol3d_test, m, face, 5.5, y, 3.0, x, y, z
  callcfunction vk_driver_printint, "collision", $d0
  callcfunction vk_driver_printint, "face", face
  callcfunction vk_driver_printfloat, "x", x
  callcfunction vk_driver_printfloat, "y", y
  mov face, 999
  mov x, 1.0
  mov z, 1.0
  callcfunction vk_fastcol3d_test, m, face, 1.0, 0.0, 1.0, x, y, z
  callcfunction vk_driver_printint, "face from outside", face
  callcfunction vk_fastcol3d_projectpointtoface, m, face, 2.0, 2.0
  callcfunction vk_driver_printfloat, "height", $f0
  callcfunction vk_fastcol3d_isfacelocked, m, 0, 0
  callcfunction vk_driver_printint, "border", $d0
  callcfunction vk_model_load, base, "MODELFILE"
  mov md, $a0
  callcfunction vk_model_getname, md
  callcfunction vk_driver_printstring, "model", $a0
  callcfunction vk_model_getcolcylinder, md, size, radius
  callcfunction vk_driver_printfloat, "cylinder", size
  callcfunction vk_model_getskin, md
  mov s, $a0
  callcfunction vk_skin_getnblod, s
  callcfunction vk_driver_printint, "levels", $d0
  callcfunction vk_skin_getnbweld, s, 1
  callcfunction vk_driver_printint, "welds", $d0
  callcfunction vk_skin_install, wb, s
  callcfunction vk_model_getnamedgroupanim, md, "walk"
  mov g, $d0
  callcfunction vk_model_getrandomgroupanim, md, g
  mov clip, $d0
  callcfunction vk_driver_printint, "walk clip", clip
  callcfunction vk_skin_initanim, s, clip
  mov pos, $d0
  callcfunction vk_driver_printint, "start", pos
  mov i, 0
frames:
  mov next, pos
  add next, 700
  callcfunction vk_skin_updateanim, s, clip, pos, next
  mov pos, next
  callcfunction vk_skin_process, s, base, 0, 1.0, 2.0, 3.0, 0, 2048, 0, 0, pos, 0, 1.0, 0
  add i, 1
  iflow i, 10, frames
  callcfunction vk_driver_printint, "position", pos
  callcfunction vk_model_getnamedgroupanim, md, "RUN"
  callcfunction vk_model_getrandomgroupanim, md, $d0
  mov clip, $d0
  callcfunction vk_skin_initanimblend, s, 0, clip
  callcfunction vk_driver_printfloat, "blend", $f0
  callcfunction vk_skin_initanim, s, clip
  callcfunction vk_skin_process, s, base, 1, 1.0, 2.0, 3.0, 0, 0, 0, 0, $d0, pos, 0.5, 1
  callcfunction vk_skin_uninstall, wb, s
  callcfunction vk_model_free, md, wb
  callcfunction vk_world3d_free, w
  end
nullmesh:
  callcfunction vk_fastcol3d_getnbface, 0
  end
nullskin:
  callcfunction vk_skin_initanimblend, 0, 0, 1
  mov x, $f0
  end
nullmodel:
  callcfunction vk_model_getmass, 0
  end
nullsweep:
  mov face, 5
  callcfunction vk_fastcol3d_test, 0, face, 1.0, 0.0, 1.0, x, y, z
  end
)";

TEST_F(ModelScriptTest, ProgramOutputEqualsTheStoredText) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // The text covers each printed line, so a change to the program, the mesh, the clips or the
  // levels in build() can require a new stored text.
  EXPECT_EQ(out, vk_worldtest_fixture("modelscript.txt"));
}

TEST_F(ModelScriptTest, BadInputGivesAClearLine) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  // The run itself still returns 0 for a bad call; the error shows in the console text alone, so
  // both are checked.
  for (const char *label : {"nullmesh", "nullskin", "nullmodel", "nullsweep"}) {
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, label), 0) << label; });
    EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos) << label << ": " << printed;
  }
  // main has not run here and x starts at 0, so the 1.0 comes from what the blend call returned
  // under nullskin. It also shows that nullsweep, which is handed x afterwards, left it alone.
  EXPECT_EQ(fvar("x"), 1.0f) << "a null skin blends nothing";
  EXPECT_EQ(ivar("face"), 5) << "a null mesh moves nothing";
}

}  // namespace

// The skins' and models' flags, clip bits and process modes are declared to scripts with their
// values (the declaration packs turn them into defines).
static std::map<std::string, int> g_declared;
// The map is a global because the listers are lambdas without captures, which cannot reach a local
// one.
TEST_F(ModelScriptTest, SkinAndModelConstantsAreDeclared) {
  g_declared.clear();
  // Function bindings are ignored; the test looks at constants.
  vk_pim_setdeclarationlister([](const char *, const vk_tpimbinding *, int) {});
  vk_pim_setconstantlister([](const char *module, const vk_tpimconstant *table, int count) {
    // The module name is part of the key, so equal names in the two modules would not overwrite
    // each other.
    for (int i = 0; i < count; i++) g_declared[std::string(module) + " " + table[i].name] = table[i].value;
  });
  vk_pim_runimport(nullptr, "morvelanvk.vk_skin", 0);
  vk_pim_runimport(nullptr, "morvelanvk.vk_model", 0);
  // The listers outlive the test unless they are reset.
  vk_pim_setconstantlister(nullptr);
  vk_pim_setdeclarationlister(nullptr);
  const std::pair<const char *, int> rows[] = {
      {"vk_skin vk_skin_nblod", 3},
      {"vk_skin vk_skin_flagcloneanim", 1},
      {"vk_skin vk_skinanim_blendtypequarter", 2},
      {"vk_skin vk_skinanim_blendtypenone", 3},
      {"vk_skin vk_skinanim_flagevent", 2},
      {"vk_skin vk_skinanim_flagloop", 4},
      {"vk_skin vk_skinprocessmode_transform3d", 0},
      {"vk_skin vk_skinprocessmode_display", 2},
      {"vk_skin vk_skinprocessmode_displaytransform", 4},
      {"vk_model vk_model_flagmirrorcolcylinder", 1},
      {"vk_model vk_model_flagnostaticgeom", 16},
      {"vk_model vk_modeldynamiclighttype_fulllight", 4},
  };
  for (const auto &r : rows) {
    // Checked before the lookup below, because operator[] would add a missing name with value 0.
    // That would pass for vk_skinprocessmode_transform3d, whose value is 0.
    ASSERT_EQ(g_declared.count(r.first), 1u) << r.first;
    EXPECT_EQ(g_declared[r.first], r.second) << r.first;
  }
  // The rows sample 12 of the 24 constants; the total catches one added or dropped elsewhere, and
  // has to change along with the tables.
  EXPECT_EQ(g_declared.size(), 24u);
}
