// The material operations of scripts: an array of materials grown by a program from a bitmap (a
// null bitmap refused), and the upload and unload through the software renderer, which make the
// materials the engine's array and empty it again.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "render/vk_renderrecorder.h"
#include "render/vk_rendertexture.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

class Material3dScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    for (vk_tpimfunction cb :
         {vk_material3d_importcb, vk_mem_importcb, vk_bitmap_importcb, vk_geom_importcb, vk_light_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_test_renderinstall();
  }
  void TearDown() override {
    vk_test_renderuninstall();
    VkPimTest::TearDown();
  }
};

TEST_F(Material3dScriptTest, ArrayOfABitmapUploadsAndUnloads) {
  vk_tpim *c = vk_test_pimbuild(R"(
class materials
import MORVELANVK.VK_MATERIAL3D MORVELANVK.VK_MEM MORVELANVK.VK_BITMAP
var count int 0
var array void 0
var b void 0
var m void 0
var shortarray int 9
var handle void 0
var load int 9
var unload int 9
var unloaded void 1
var nobitmap int 9
main:
  callcfunction vk_bitmap_create, "wall", 300, 200, 16
  mov b, $a0
  callcfunction vk_material3d_arrayinsert, count, array, 0
  mov nobitmap, count
  callcfunction vk_material3d_arrayinsert, count, array, b
  callcfunction vk_material3d_render3dloadmaterial, 13, array
  mov shortarray, $d0
  callcfunction vk_material3d_render3dloadmaterial, count, array
  mov load, $d0
  mov m, array
  mov handle, m.int+24
  end
release:
  callcfunction vk_material3d_render3dunloadmaterial, count, array
  mov unload, $d0
  mov m, array
  mov unloaded, m.int+24
  callcfunction vk_material3d_arraygetbitmap, count, array, 0
  callcfunction vk_bitmap_free, $a0
  callcfunction vk_material3d_arrayfree, count, array
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_eng3d_getnbmaterial3d(), 1) << "the upload made the material the engine's array";
  vk_tmaterial3d *m = vk_eng3d_state.material3d.get();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(m->bitmap), 128) << "300 x 200 is prepared to 128 x 128";
  EXPECT_EQ(vk_bitmap_getsizey(m->bitmap), 128);
  EXPECT_EQ(run(c, "release"), 0);
  struct {
    const char *name;
    int value;
  } results[] = {{"nobitmap", 0}, {"shortarray", -1}, {"load", 0}, {"unload", 0}, {"count", 0}};
  for (const auto &r : results) EXPECT_EQ(ivar(r.name), r.value) << r.name;
  EXPECT_NE(ivar("handle"), 0) << "the upload gave the material a texture record";
  EXPECT_EQ(ivar("unloaded"), 0) << "the unload cleared the record";
  EXPECT_EQ(vk_eng3d_getnbmaterial3d(), 0) << "the unload emptied the engine's array";
  EXPECT_EQ(vk_eng3d_state.material3d.get(), nullptr);
}

// Materials and lights freed by a script: every later use, and a second free, is one execution
// error with the answer a null object gets (0, null), and nothing is read from the freed record. A
// material held twice outlives one free; a copy outlives its source (a merge from the freed source
// is refused); and an array record made where a freed material was is a material again.
TEST_F(Material3dScriptTest, FreedMaterialsAndLightsGiveAClearLineAndTheNullAnswer) {
  vk_tpim *c = vk_test_pimbuild(R"(
class freedmaterials
import MORVELANVK.VK_MATERIAL3D MORVELANVK.VK_MEM MORVELANVK.VK_BITMAP MORVELANVK.VK_LIGHT
var m void 0
var q void 0
var p void 0
var b void 0
var n int 0
var i int 0
var count int 0
var array void 0
freedmaterial:
  callcfunction vk_material3d_new
  mov m, $a0
  callcfunction vk_material3d_setanimationspeed, m, 300
  callcfunction vk_material3d_free, m
  callcfunction vk_material3d_getanimationspeed, m
  mov n, $d0
  callcfunction vk_material3d_getbitmap, m
  mov p, $a0
  callcfunction vk_material3d_setmipmap, m, 0
  callcfunction vk_material3d_setbitmap, m, 0
  callcfunction vk_material3d_copy, m
  mov q, $a0
  callcfunction vk_material3d_getcachedtexture, m, 4, 16
  callcfunction vk_material3d_free, m
  end
heldmaterial:
  callcfunction vk_material3d_new
  mov m, $a0
  callcfunction vk_material3d_setanimationspeed, m, 300
  callcfunction vk_material3d_addref, m
  callcfunction vk_material3d_free, m
  callcfunction vk_material3d_getanimationspeed, m
  mov n, $d0
  callcfunction vk_material3d_free, m
  callcfunction vk_material3d_getref, m
  mov i, $d0
  end
copysource:
  callcfunction vk_material3d_new
  mov m, $a0
  callcfunction vk_material3d_setanimationspeed, m, 300
  callcfunction vk_material3d_copy, m
  mov q, $a0
  callcfunction vk_material3d_free, m
  callcfunction vk_material3d_getanimationspeed, q
  mov n, $d0
  callcfunction vk_material3d_merge, q, m
  callcfunction vk_material3d_getanimationspeed, q
  mov i, $d0
  callcfunction vk_material3d_free, q
  end
arraycell:
  callcfunction vk_material3d_new
  mov m, $a0
  callcfunction vk_material3d_free, m
  callcfunction vk_bitmap_create, "cell", 16, 16, 16
  mov b, $a0
  callcfunction vk_material3d_arrayinsert, count, array, b
  callcfunction vk_material3d_arraygetmaterial, count, array, 0
  mov p, $a0
  callcfunction vk_material3d_setanimationspeed, p, 300
  callcfunction vk_material3d_getanimationspeed, p
  mov n, $d0
  callcfunction vk_material3d_getref, p
  mov i, $d0
  callcfunction vk_bitmap_free, b
  callcfunction vk_material3d_arrayfree, count, array
  end
freedlight:
  callcfunction vk_light_new
  mov m, $a0
  callcfunction vk_light_copy, m
  mov q, $a0
  callcfunction vk_light_free, m
  callcfunction vk_light_getcurrentsector, m
  mov i, $d0
  callcfunction vk_light_setradius, m, 5.0
  callcfunction vk_light_isenabled, m
  mov n, $d0
  callcfunction vk_light_merge, q, m
  callcfunction vk_light_getname, m
  mov p, $a0
  callcfunction vk_light_free, m
  callcfunction vk_light_isenabled, q
  add n, $d0
  callcfunction vk_light_free, q
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  const struct {
    const char *label;
    size_t errors;
    int n, i;  // the values of n and i after the run (-99: not checked)
  } cases[] = {
      {"freedmaterial", 7, 0, -99},
      {"heldmaterial", 1, 300, 0},
      {"copysource", 1, 300, 300},
      {"arraycell", 0, 300, 0},
      // A flag test of a freed light answers 0 (as for a null one) after the line; the copy lives.
      {"freedlight", 6, 1, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.label);
    var("n")->value[0] = var("i")->value[0] = 0xdead;
    var("p")->value[0] = var("q")->value[0] = 0xdead;
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, k.label), 0); });
    EXPECT_EQ(vk_test_executionerrors(printed), k.errors) << printed;
    EXPECT_EQ(ivar("n"), k.n);
    if (k.i != -99) {
      EXPECT_EQ(ivar("i"), k.i);
    }
    if (std::string(k.label) == "freedmaterial" || std::string(k.label) == "freedlight") {
      EXPECT_EQ(ivar("p"), 0) << "a freed object has no bitmap or name to give";
      if (std::string(k.label) == "freedmaterial") {
        EXPECT_EQ(ivar("q"), 0) << "nor a copy";
      }
    }
    if (std::string(k.label) == "arraycell") {
      EXPECT_EQ(ivar("p"), ivar("m")) << "the record took the freed material's place";
    }
  }
}

// The bound operations of a module, by name, as its import callback hands them to a lister.
std::vector<std::string> g_operations;
std::vector<std::string> operationsof(const char *module) {
  g_operations.clear();
  vk_pim_setdeclarationlister([](const char *, const vk_tpimbinding *table, int count) {
    for (int i = 0; i < count; i++) g_operations.push_back(table[i].name);
  });
  vk_pim_runimport(nullptr, (std::string("morvelanvk.") + module).c_str(), 0);
  vk_pim_setdeclarationlister(nullptr);
  return g_operations;
}

TEST_F(Material3dScriptTest, BadInputNullObjectsToEveryWrapperGiveALineOrAPlainAnswer) {
  // Every operation of the three modules is called with zeros for all its arguments: null
  // materials, geometries, lights, scenes, bitmaps and result addresses. The wrappers of an object
  // refuse the null with the execution error line; the others answer plainly, with the module's
  // own line where one is due. None crashes, reads through the null or leaks (the sanitizers and
  // the leak check at the end see to that).
  struct answercase {
    const char *op;
    const char *line;  // the module's line; empty: nothing printed
    bool made;         // it makes an object, which the program frees
  };
  const answercase answering[] = {
      {"vk_material3d_new", "", true},
      {"vk_material3d_load", "", false},
      {"vk_material3d_loadchunck", "vk_material3d_loadchunck() error: [MATE] not found!", false},
      {"vk_material3d_create", "", false},
      {"vk_material3d_getrendertypefromname", "", false},
      {"vk_material3d_arraygetmaterial", "", false},
      {"vk_material3d_arraygetbitmap", "", false},
      {"vk_material3d_arraygetmaterialindex", "", false},
      {"vk_material3d_arrayfree", "", false},
      {"vk_material3d_arrayfreereference", "", false},
      {"vk_material3d_getcachedtexturedirectory", "", false},
      {"vk_material3d_setcachedtexturedirectory", "", false},
      {"vk_material3d_getcachedtexturedirectorymask", "", false},
      {"vk_material3d_setcachedtexturedirectorymask", "", false},
      {"vk_material3d_getcachedtexturedirectorymipmap", "", false},
      {"vk_material3d_setcachedtexturedirectorymipmap", "", false},
      {"vk_material3d_iscachedtexturememory", "", false},
      {"vk_material3d_setcachedtexturememory", "", false},
      {"vk_material3d_getinfotxc", "", false},
      {"vk_material3d_openqualitytxc", "", false},
      {"vk_material3d_loadtxc", "vk_material3d_loadtxc() error: file not found:", false},
      {"vk_material3d_readtexturequality", "", false},
      {"vk_material3d_closetexturequality", "", false},
      {"vk_geom_savechunck", "", false},
      {"vk_geom_load", "", false},
      {"vk_geom_loadchunck", "vk_geom_loadchunck() error: [GEOM] not found!", false},
      {"vk_light_new", "", true},
      {"vk_light_load", "", false},
      {"vk_light_loadchunck", "vk_light_loadchunck() error: [LIGH] not found!", false},
      {"vk_light_savechunck", "", false},
      {"vk_light_isenabled", "", false},
      {"vk_light_isworld", "", false},
      {"vk_light_isactor", "", false},
      {"vk_light_isshadow", "", false},
      {"vk_light_isambient", "", false},
  };
  std::map<std::string, const answercase *> answers;
  for (const answercase &a : answering) answers[a.op] = &a;
  // The operations are listed from the modules' binding tables: a new one joins the table by itself
  // (and is expected to refuse a null object unless it is added above).
  const char *const modules[] = {"vk_material3d", "vk_geom", "vk_light"};
  std::string source = "class nulls\nimport MORVELANVK.VK_MATERIAL3D MORVELANVK.VK_GEOM MORVELANVK.VK_LIGHT\n"
                       "main:\n  end\n";
  std::vector<std::string> names;
  for (const char *module : modules) {
    std::vector<std::string> ops = operationsof(module);
    EXPECT_GT(ops.size(), 10u) << module;
    for (const std::string &op : ops) {
      if (op.find("ginstall") != std::string::npos) continue;  // binds the module again
      source += "op" + std::to_string(names.size()) + ":\n  callcfunction " + op + ", 0, 0, 0, 0, 0, 0, 0, 0\n";
      auto a = answers.find(op);
      if (a != answers.end() && a->second->made) source += "  callcfunction " + std::string(module) + "_free, $a0\n";
      source += "  end\n";
      names.push_back(op);
    }
  }
  for (const answercase &a : answering)
    EXPECT_NE(std::find(names.begin(), names.end(), a.op), names.end()) << a.op << " is not bound";
  vk_tpim *c = vk_test_pimbuild(source);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  char directory[1024];
  snprintf(directory, sizeof directory, "%s", vk_material3d_getcachedtexturedirectory());
  const int mipmap = vk_material3d_getcachedtexturedirectorymipmap();
  for (size_t i = 0; i < names.size(); i++) {
    std::string label = "op" + std::to_string(i);
    std::string out = vk_test_capture([&] { EXPECT_EQ(run(c, label.c_str()), 0) << names[i]; });
    auto a = answers.find(names[i]);
    if (a == answers.end()) {
      EXPECT_EQ(vk_test_executionerrors(out), 1u) << names[i] << ": " << out;
    } else if (*a->second->line) {
      EXPECT_EQ(vk_test_executionerrors(out), 0u) << names[i] << ": " << out;
      EXPECT_EQ(out.rfind(a->second->line, 0), 0u) << names[i] << ": " << out;
    } else {
      EXPECT_EQ(out, "") << names[i];
    }
  }
  vk_material3d_setcachedtexturedirectory(directory);
  vk_material3d_setcachedtexturedirectorymipmap(mipmap);
  vk_material3d_setcachedtexturememory(0);
}

}  // namespace
