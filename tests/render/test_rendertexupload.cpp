// Software texture upload: records, levels, offsets, the memory estimate, progress messages,
// unload, and the updates of dynamic materials.
#include <gtest/gtest.h>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "file/vk_field.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

namespace {

// Thirty slots cover the largest upload, the pass of 30 in ProgressMessages.
enum { nbmaterial = 30 };

vk_tmaterial3d g_materials[nbmaterial];
vk_testmaterial::material g_textures[nbmaterial];
uint32_t g_picture[16 * 16];
int g_messages = 0;

// The progress callback that SetUp installs for the whole fixture: it checks the text of every
// message and counts it in g_messages, so a count only has meaning after the counter is set back
// to 0.
int countmessage(const char *text) {
  EXPECT_STREQ(text, "Uploading textures...");
  g_messages++;
  return 0;
}

class RenderTextureUpload : public VkEngineTest {
 protected:
  int heapsize() const override { return 32 << 20; }
  // The field must be in place before the first load, since the tests pass the texture reduction
  // through its render_texturereduction key. The estimate starts at 0 so that a test can compare
  // it with the bytes of its own textures alone.
  void SetUp() override {
    VkEngineTest::SetUp();
    field = vk_field_new();
    vk_sys_setfield(field);
    vk_field_insertkey(field, "render_texturereduction", "0", "int");
    vk_sys_setprogressbar(nullptr, 0, countmessage);
    g_messages = 0;
    // The colour goes under an opaque alpha by OR, not by addition: for i = 255 the product is
    // 0x010100fd, whose carry into the top byte vanishes in 0xff, giving 0xff0100fd.
    for (int i = 0; i < 256; i++) g_picture[i] = 0xff000000u | uint32_t(i * 0x010203);
    vk_eng3d_setflag(vk_eng3d_flagdisplay);
    vk_render_soft.memoryestimate = 0;
  }
  // Records go first, over the whole array whether or not a test filled a slot, then the textures
  // behind them. The engine's field pointer is cleared before the field is freed, so it never
  // points at freed memory.
  void TearDown() override {
    vk_render_softrender3dunloadmaterial(nbmaterial, g_materials);
    for (vk_testmaterial::material &t : g_textures)
      if (t.texture) vk_testmaterial::releasematerial(t);
    vk_sys_setprogressbar(nullptr, 0, nullptr);
    vk_sys_setfield(nullptr);
    vk_field_free(field);
    VkEngineTest::TearDown();
  }
  // Material i with a texture of the given size (quality 100: no paletted form), flags and alpha.
  void setmaterial(int i, int size, int flags = 0, int alpha = 0, int q0 = 100, int q1 = 100, int q5 = 0, int q6 = 0) {
    // The arrays are global and slots are reused, for example slot 0 by each row of
    // FormatsSizesAndFlags, so the slot's earlier texture is released first. Callers have got rid
    // of the slot's upload record by then.
    if (g_textures[i].texture) vk_testmaterial::releasematerial(g_textures[i]);
    vk_testmaterial::material &t = g_textures[i];
    // The source picture is 16 x 16 for every texture size. The qualities are set on the texture
    // afterwards, so write() has to come last.
    t = vk_testmaterial::makepicturematerial(&g_materials[i], g_picture, 16, size, alpha, flags, 100);
    t.texture->quality[0] = q0;
    t.texture->quality[1] = q1;
    t.texture->quality[5] = q5;
    t.texture->quality[6] = q6;
    t.write();
  }
  vk_trendertexture *record(int i) { return static_cast<vk_trendertexture *>(g_materials[i].handle3d); }
  vk_tfield *field = nullptr;
};

TEST_F(RenderTextureUpload, MipmappedChainOfSevenLevels) {
  setmaterial(0, 64);
  vk_render_softrender3dloadmaterial(1, g_materials);
  vk_trendertexture *t = record(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->format, vk_material3d_texturetype16bit);
  ASSERT_EQ(t->nblevel, 7);
  // Two bytes a texel over the sides 64 to 1: 2 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1) = 10922.
  EXPECT_EQ(vk_render_soft.memoryestimate, 10922);
  for (int k = 0; k < 7; k++) {
    vk_trendertexturelevel &l = t->firstlevel.get()[k];
    EXPECT_EQ(l.size, 64 >> k);
    // The second index is the base-2 logarithm of the level's side, 6 for 64 down to 0 for 1. Only
    // the largest level takes offset set 1.
    EXPECT_EQ(l.offsets.get(), vk_render_texeldither[k == 0 ? 1 : 0][6 - k]);
    ASSERT_NE(l.bitmap.get(), nullptr);
    EXPECT_EQ(l.bitmap->sizex, 64 >> k);
  }
  EXPECT_EQ(g_messages, 1);
  vk_render_softrender3dunloadmaterial(1, g_materials);
  EXPECT_EQ(g_materials[0].handle3d.get(), nullptr);
  // Unloading leaves the estimate at 8 bytes per screen pixel, not at 0.
  EXPECT_EQ(vk_render_soft.memoryestimate, vk_screen_getsizex() * vk_screen_getsizey() * 8);
}

// Format choice, sizes, reduction and the flags, one row each.
TEST_F(RenderTextureUpload, FormatsSizesAndFlags) {
  // The first line holds the inputs, the second the expected record: format code, side of the
  // first level, number of levels, estimate in bytes and offset set.
  struct row {
    int size, flags, alpha, q0, q1, q5, q6, reduction, engineflags;
    int format, first, levels, estimate, offsetset;
  };
  static const row rows[] = {
      // paletted when compressed with quality 1 at most 12: 8 bits when quality 0 is above 12.
      {16, 0, 0, 13, 12, 0, 0, 0, 0, 1, 16, 5, 256 + 64 + 16 + 4 + 1, 1},
      {16, 0, 0, 12, 12, 0, 0, 0, 0, 0, 16, 5, 128 + 32 + 8 + 2 + 0, 1},
      // no compression flag: not paletted; alpha picks ARGB1555 (q5 >= q6) or ARGB4444.
      {16, vk_material3d_flagnocompression, 1, 0, 0, 3, 3, 0, 0, 6, 16, 5, 2 * 341, 1},
      {16, vk_material3d_flagnocompression, 1, 0, 0, 2, 3, 0, 0, 5, 16, 5, 2 * 341, 1},
      // dynamic: one level of RGB565, offsets of set 0; no filtering likewise set 0.
      {16, vk_material3d_flagdynamic, 0, 0, 0, 0, 0, 0, 0, 4, 16, 1, 512, 0},
      {16, vk_material3d_flagnofiltering, 0, 100, 100, 0, 0, 0, 0, 4, 16, 5, 2 * 341, 0},
      // the engine's no-mipmap flag: one level.
      {16, 0, 0, 100, 100, 0, 0, 0, vk_eng3d_flagtexturenomipmap, 4, 16, 1, 512, 0},
      // reduction 1 halves, a reduction to 0 gives one level of 1, -1 counts as 31.
      {256, vk_material3d_flagnomipmap, 0, 100, 100, 0, 0, 1, 0, 4, 128, 1, 2 * 128 * 128, 0},
      {4, vk_material3d_flagnomipmap, 0, 100, 100, 0, 0, 3, 0, 4, 1, 1, 2, 0},
      {4, vk_material3d_flagnomipmap, 0, 100, 100, 0, 0, -1, 0, 4, 1, 1, 2, 0},
      // 2048 is clamped to 1024 and takes the offsets of 512.
      {2048, vk_material3d_flagnomipmap | vk_material3d_flagdynamic, 0, 100, 100, 0, 0, 0, 0, 4, 1024, 1, 2 << 20, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "size " << r.size << " flags " << r.flags << " format " << r.format);
    // The unload that ends the previous row leaves a screen-sized estimate, which would spoil the
    // comparison below.
    vk_render_soft.memoryestimate = 0;
    vk_eng3d_setflag(vk_eng3d_flagdisplay | r.engineflags);
    vk_field_setnamedkeyint(field, "render_texturereduction", r.reduction);
    setmaterial(0, r.size, r.flags, r.alpha, r.q0, r.q1, r.q5, r.q6);
    vk_render_softrender3dloadmaterial(1, g_materials);
    vk_trendertexture *t = record(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, r.format);
    EXPECT_EQ(t->nblevel, r.levels);
    EXPECT_EQ(t->firstlevel->size, r.first);
    EXPECT_EQ(vk_render_soft.memoryestimate, r.estimate);
    // Sides are powers of two, so the count of trailing zeros is the logarithm: 128 gives 7.
    int k = r.first == 1024 ? 9 : __builtin_ctz(r.first);
    EXPECT_EQ(t->firstlevel->offsets.get(), vk_render_texeldither[r.offsetset][k]);
    EXPECT_EQ(vk_render_soft.flagsnapshot, vk_eng3d_flagdisplay | r.engineflags);
    vk_render_softrender3dunloadmaterial(1, g_materials);
  }
}

TEST_F(RenderTextureUpload, NoTextureOrWireframeBuildsNothing) {
  for (int flag : {vk_eng3d_flagnotexture, vk_eng3d_flagwireframe}) {
    setmaterial(0, 16);
    vk_render_softrender3dloadmaterial(1, g_materials);  // an earlier record is freed first
    ASSERT_NE(record(0), nullptr);
    // An arbitrary mark: it must survive a load that frees the old record and builds none.
    vk_render_soft.memoryestimate = 77;
    vk_eng3d_setflag(vk_eng3d_flagdisplay | flag);
    vk_render_softrender3dloadmaterial(1, g_materials);
    EXPECT_EQ(record(0), nullptr);
    EXPECT_EQ(vk_render_soft.memoryestimate, 77);
    // Without this the next pass would load under the no-texture flag and its first assertion
    // would fail.
    vk_eng3d_setflag(vk_eng3d_flagdisplay);
  }
}

TEST_F(RenderTextureUpload, ProgressMessages) {
  // Below ten materials there is one message each (3 give 3); from ten on there are ten, so 30
  // also give 10.
  for (int count : {10, 3, 30, 1}) {
    for (int i = 0; i < count; i++) setmaterial(i, 1, vk_material3d_flagnomipmap);
    g_messages = 0;
    vk_render_softrender3dloadmaterial(count, g_materials);
    EXPECT_EQ(g_messages, count < 10 ? count : 10) << count;
    vk_render_softrender3dunloadmaterial(count, g_materials);
  }
}

TEST_F(RenderTextureUpload, ReleaseTextureShrinksTheMaterialsPicture) {
  setmaterial(0, 16);
  vk_eng3d_setflag(vk_eng3d_flagdisplay | vk_eng3d_flagreleasetexture);
  vk_render_softrender3dloadmaterial(1, g_materials);
  ASSERT_NE(record(0), nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(g_materials[0].bitmap), 1);
  // All five levels, 16 down to 1, exist although the material's own bitmap is now one pixel wide.
  EXPECT_EQ(record(0)->nblevel, 5);
}

// Updates reach the first level of dynamic materials only; ARGB1555 takes the alpha bit.
TEST_F(RenderTextureUpload, UpdateDynamicMaterials) {
  static uint16_t image[4 * 4];
  for (auto &p : image) p = 0xf81f;
  setmaterial(0, 4);  // not dynamic: unchanged
  setmaterial(1, 4, vk_material3d_flagdynamic);
  // Alpha with quality 5 (1) not below quality 6 (0) selects ARGB1555; being dynamic keeps it from
  // a paletted form in spite of qualities 0 and 1 being 0.
  setmaterial(2, 4, vk_material3d_flagdynamic, 1, 0, 0, 1, 0);
  vk_render_softrender3dloadmaterial(3, g_materials);
  ASSERT_EQ(record(2)->format, vk_material3d_texturetype15bit);
  // Kept from before the updates, as the first texel of the material that must not change.
  uint16_t before = reinterpret_cast<uint16_t *>(record(0)->firstlevel->bitmap->picture.get())[0];
  for (int i = 0; i < 3; i++) vk_render_softupdatematerial(&g_materials[i], image, 4, 4);
  EXPECT_EQ(reinterpret_cast<uint16_t *>(record(0)->firstlevel->bitmap->picture.get())[0], before);
  EXPECT_EQ(reinterpret_cast<uint16_t *>(record(1)->firstlevel->bitmap->picture.get())[5], 0xf81f);
  // Index 5 is column 1, row 1. The RGB565 value 0xf81f has red 31, green 0 and blue 31; in
  // ARGB1555 that is 0x8000 | 0x7c00 | 0x001f = 0xfc1f.
  EXPECT_EQ(reinterpret_cast<uint16_t *>(record(2)->firstlevel->bitmap->picture.get())[5], 0xfc1f);
}

}  // namespace
