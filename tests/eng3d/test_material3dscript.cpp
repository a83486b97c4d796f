// The material operations of scripts: an array of materials grown by a program from a bitmap (a
// null bitmap refused), and the upload and unload through the software renderer, which make the
// materials the engine's array and empty it again.
#include <string>

#include "bitmap/vk_bitmap.h"
#include "eng3d/vk_eng3d.h"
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
    for (vk_tpimfunction cb : {vk_material3d_importcb, vk_mem_importcb, vk_bitmap_importcb})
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

}  // namespace
