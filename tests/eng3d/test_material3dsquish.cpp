// Block-compressed textures beside libsquish: texture caches whose types 2 and 3 hold libsquish's
// DXT1 and DXT5 blocks hand them out as stored, and the engine decodes libsquish's blocks of every
// kind as libsquish does, but for its documented differences (no bit replication of the end
// points, integer interpolation).
#include <gtest/gtest.h>

#ifdef VK_TEST_SQUISH
#include <squish.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapcodec.h"
#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "eng3d/vk_material3d.h"
#include "tools/chunk3dtool.h"

namespace {

constexpr int kedge = 64;

class Material3dSquishTest : public VkEngineTest {
 protected:
  void TearDown() override {
    vk_material3d_setcachedtexturedirectory("");
    VkEngineTest::TearDown();
  }
};

// Texels 0xAARRGGBB: colour ramps, hard edges and noise; alpha a ramp with a cut-out.
std::vector<uint32_t> sourcepicture() {
  std::mt19937 random(611);
  std::vector<uint32_t> t(kedge * kedge);
  for (int y = 0; y < kedge; y++)
    for (int x = 0; x < kedge; x++) {
      const int noise = static_cast<int>(random() % 24);
      const int r = (x * 4 + noise) & 255, g = ((x + y) * 2) & 255, b = ((x / 16 + y / 16) & 1) ? 220 : 30 + noise;
      const int a = (x > 20 && x < 30 && y > 20 && y < 30) ? 0 : y * 4;
      t[y * kedge + x] = static_cast<uint32_t>(a) << 24 | r << 16 | g << 8 | b;
    }
  return t;
}

// The picture as RGBA bytes, libsquish's order.
std::vector<uint8_t> rgba(const std::vector<uint32_t> &t) {
  std::vector<uint8_t> p;
  for (uint32_t c : t) p.insert(p.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
  return p;
}

// The engine decodes a block picture as libsquish does, but for its documented differences: the
// end points' low bits stay clear (at most 7 under with 5 bits, 3 with 6) and the interpolation is
// integer; DXT3's 4-bit alpha times 16, DXT5's alpha within 2. Gives the count of texels outside that.
int differences(const std::vector<uint8_t> &blocks, int kind, int flags, int bpp) {
  std::vector<uint8_t> reference(static_cast<size_t>(kedge) * kedge * 4);
  squish::DecompressImage(reference.data(), kedge, kedge, blocks.data(), flags);
  vk_tbitmap *b = vk_bitmap_create("squishblocks", kedge, kedge, 8);
  VkLowBytes low(blocks);
  vk_bitmap_convertfromvktc(b, low.data(), kind);
  int bad = b->bitpixel == bpp * 8 ? 0 : kedge * kedge;
  const uint8_t *e = static_cast<const uint8_t *>(vk_bitmap_getpicture(b));
  for (int i = 0; bad == 0 && i < kedge * kedge; i++) {
    const uint8_t *s = &reference[4 * i], *p = e + bpp * i;
    const int dr = s[0] - p[bpp - 3], dg = s[1] - p[bpp - 2], db = s[2] - p[bpp - 1];
    bool ok = dr >= -1 && dr <= 7 && dg >= -1 && dg <= 3 && db >= -1 && db <= 7;
    if (kind == vk_bitmaptc_s3t3) ok = ok && p[0] == s[3] / 17 * 16;  // 4-bit alpha times 16
    if (kind == vk_bitmaptc_s3t5) ok = ok && std::abs(s[3] - p[0]) <= 2;
    bad += !ok;
  }
  vk_bitmap_free(b);
  return bad;
}

// libsquish's blocks of the picture (cluster fit); DXT1 from the opaque picture.
std::vector<uint8_t> squishblocks(const std::vector<uint8_t> &source, int flags) {
  std::vector<uint8_t> opaque = source, blocks(squish::GetStorageRequirements(kedge, kedge, flags));
  if (flags & squish::kDxt1)
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  squish::CompressImage(opaque.data(), kedge, kedge, blocks.data(), flags | squish::kColourClusterFit);
  return blocks;
}

// A texture cache whose types 2 and 3 are libsquish's blocks: the material hands them out as
// stored (one row of bytes), and they decode as libsquish decodes them. Generated in place of a
// cache file, these types are zeros (there is no block encoder).
TEST_F(Material3dSquishTest, CachedBlockTexturesFromLibsquishDecodeAsInLibsquish) {
  const std::vector<uint8_t> source = rgba(sourcepicture());
  const struct {
    int type, kind, flags, bpp;
  } kinds[] = {{vk_material3d_texturetypes3t1, vk_bitmaptc_s3t1, squish::kDxt1, 3},
               {vk_material3d_texturetypes3t5, vk_bitmaptc_s3t5, squish::kDxt5, 4}};
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.type);
    const std::vector<uint8_t> blocks = squishblocks(source, k.flags);
    chunk3dtool::texturecache cache;
    cache.alpha = k.type == vk_material3d_texturetypes3t5;
    const std::string name = "squishcache" + std::to_string(k.type);
    cache.textures.push_back(vk_testmaterial::blocktexture(k.type, kedge, name, blocks));
    vk_testmaterial::writecache(vk_testmaterial::cachedirectory() + "/" + name + ".txc", cache);
    vk_material3d_setcachedtexturedirectory(vk_testmaterial::cachedirectory().c_str());
    vk_tmaterial3d *m = vk_material3d_new();
    vk_material3d_setbitmap(m, vk_bitmap_create(name.c_str(), kedge, kedge, 32));
    vk_tbitmap *texture = nullptr;
    const std::string printed = vk_test_capture([&] { texture = vk_material3d_getcachedtexture(m, k.type, kedge); });
    EXPECT_EQ(printed, "");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(vk_bitmap_getsizex(texture), static_cast<int>(blocks.size()));
    ASSERT_EQ(vk_bitmap_getsizey(texture), 1);
    const uint8_t *p = static_cast<const uint8_t *>(vk_bitmap_getpicture(texture));
    const std::vector<uint8_t> handed(p, p + blocks.size());
    EXPECT_EQ(handed, blocks);
    EXPECT_EQ(differences(handed, k.kind, k.flags, k.bpp), 0);
    vk_bitmap_free(texture);
    vk_material3d_free(m);
  }
}

// Every libsquish encoding of the picture (range and cluster fit, both DXT kinds with alpha)
// decodes in the engine as in libsquish.
TEST_F(Material3dSquishTest, LibsquishBlocksDecodeInTheEngineAsInLibsquish) {
  const std::vector<uint8_t> source = rgba(sourcepicture());
  const struct {
    int kind, flags, bpp;
  } kinds[] = {{vk_bitmaptc_s3t1, squish::kDxt1, 3},
               {vk_bitmaptc_s3t1, squish::kDxt1 | squish::kColourRangeFit, 3},
               {vk_bitmaptc_s3t3, squish::kDxt3, 4},
               {vk_bitmaptc_s3t5, squish::kDxt5, 4},
               {vk_bitmaptc_s3t5, squish::kDxt5 | squish::kColourRangeFit, 4}};
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.flags);
    std::vector<uint8_t> blocks(squish::GetStorageRequirements(kedge, kedge, k.flags));
    std::vector<uint8_t> opaque = source;
    if (k.kind == vk_bitmaptc_s3t1)
      for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    squish::CompressImage(opaque.data(), kedge, kedge, blocks.data(), k.flags);
    EXPECT_EQ(differences(blocks, k.kind, k.flags, k.bpp), 0);
  }
}

}  // namespace

#endif  // VK_TEST_SQUISH
