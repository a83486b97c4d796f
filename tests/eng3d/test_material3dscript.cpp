// The material operations of scripts: the stand-in's picture set on records a program allocated
// (refused unless every record and the picture lie in its memory and the size is a power of two),
// and the upload and unload through the software renderer, which make the materials the engine's
// array and empty it again.
#include <string>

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
    for (vk_tpimfunction cb : {vk_material3d_importcb, vk_mem_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_test_renderinstall();
  }
  void TearDown() override {
    vk_test_renderuninstall();
    VkPimTest::TearDown();
  }
};

TEST_F(Material3dScriptTest, PictureUploadAndUnload) {
  vk_tpim *c = vk_test_pimbuild(R"(
class materials
import MORVELANVK.VK_MATERIAL3D MORVELANVK.VK_MEM
var m void 0
var t void 0
var p void 0
var small void 0
var end void 0
var ok int 9
var shortpicture int 9
var oddsize int 9
var shortmaterial int 9
var shorttexture int 9
var nullpicture int 9
var shortarray int 9
var handle void 0
var count int 9
var load int 9
var unload int 9
var unloaded void 1
main:
  ; Blocks above the small blocks' cells, which end at the blocks' own ends.
  callcfunction vk_mem_clearalloc, 600
  mov m, $a0
  callcfunction vk_mem_clearalloc, 600
  mov t, $a0
  callcfunction vk_mem_clearalloc, 1024
  mov p, $a0
  callcfunction vk_mem_clearalloc, 900
  mov small, $a0
  callcfunction vk_material3d_setpicture, m, t, p, 16, 16, 0
  mov ok, $d0
  callcfunction vk_material3d_setpicture, m, t, small, 16, 16, 0
  mov shortpicture, $d0
  callcfunction vk_material3d_setpicture, m, t, p, 16, 24, 0
  mov oddsize, $d0
  mov end, m
  add end, 580
  callcfunction vk_material3d_setpicture, end, t, p, 16, 16, 0
  mov shortmaterial, $d0
  mov end, t
  add end, 560
  callcfunction vk_material3d_setpicture, m, end, p, 16, 16, 0
  mov shorttexture, $d0
  callcfunction vk_material3d_setpicture, m, t, 0, 16, 16, 0
  mov nullpicture, $d0
  callcfunction vk_material3d_render3dloadmaterial, 13, m
  mov shortarray, $d0
  callcfunction vk_material3d_render3dloadmaterial, 1, m
  mov load, $d0
  mov handle, m.int+24
  end
release:
  callcfunction vk_material3d_render3dunloadmaterial, 1, m
  mov unload, $d0
  mov unloaded, m.int+24
  callcfunction vk_mem_dealloc, small
  callcfunction vk_mem_dealloc, p
  callcfunction vk_mem_dealloc, t
  callcfunction vk_mem_dealloc, m
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_eng3d_getnbmaterial3d(), 1) << "the upload made the material the engine's array";
  EXPECT_EQ(run(c, "release"), 0);
  struct {
    const char *name;
    int value;
  } results[] = {{"ok", 0},           {"shortpicture", -1}, {"oddsize", -1}, {"shortmaterial", -1},
                 {"shorttexture", -1}, {"nullpicture", -1},  {"shortarray", -1}, {"load", 0},
                 {"unload", 0}};
  for (const auto &r : results) EXPECT_EQ(ivar(r.name), r.value) << r.name;
  EXPECT_NE(ivar("handle"), 0) << "the upload gave the material a texture record";
  EXPECT_EQ(ivar("unloaded"), 0) << "the unload cleared the record";
  EXPECT_EQ(vk_eng3d_getnbmaterial3d(), 0) << "the unload emptied the engine's array";
  EXPECT_EQ(vk_eng3d_state.material3d.get(), nullptr);
}

}  // namespace
