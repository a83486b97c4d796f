// ETC1 textures beside etc1tool: a texture cache whose type 9 holds the blocks etc1tool made of a
// picture hands them out as stored, and the engine decodes them to the picture etc1tool's own
// decoder gives. The pictures go to etc1tool as PNG through ImageMagick; without either tool the
// test is skipped with a line that says which is missing.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapcodec.h"
#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "eng3d/vk_material3d.h"
#include "tools/chunk3dtool.h"

namespace {

class Material3dEtc1Test : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    for (const char *tool : {"etc1tool", "convert"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
  }
  void TearDown() override {
    vk_material3d_setcachedtexturedirectory("");
    VkEngineTest::TearDown();
  }
};

std::vector<uint8_t> readfile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A picture of edge x edge RGB texels: ramps and a checker, or noise.
std::vector<uint8_t> picture(int edge, bool noise) {
  std::mt19937 random(edge);
  std::vector<uint8_t> p;
  for (int y = 0; y < edge; y++)
    for (int x = 0; x < edge; x++) {
      if (noise) {
        for (int c = 0; c < 3; c++) p.push_back(static_cast<uint8_t>(random()));
      } else {
        p.push_back(static_cast<uint8_t>(x * 4));
        p.push_back(static_cast<uint8_t>((x + y) * 2));
        p.push_back(((x / 8 + y / 8) & 1) ? 200 : 30);
      }
    }
  return p;
}

// The RGB texels of a binary PPM of ImageMagick (header "P6\n<w> <h>\n255\n").
std::vector<uint8_t> ppmtexels(const std::vector<uint8_t> &ppm, int edge) {
  const std::string header = "P6\n" + std::to_string(edge) + " " + std::to_string(edge) + "\n255\n";
  if (ppm.size() != header.size() + static_cast<size_t>(edge) * edge * 3 ||
      std::string(ppm.begin(), ppm.begin() + static_cast<std::ptrdiff_t>(header.size())) != header)
    return {};
  return std::vector<uint8_t>(ppm.begin() + static_cast<std::ptrdiff_t>(header.size()), ppm.end());
}

// Pictures made into PKM files by etc1tool, their blocks put in type-9 texture caches: the
// material's cached texture of type 9 is etc1tool's blocks as stored, and the engine's decoding of
// them equals etc1tool's --decode texel for texel.
TEST_F(Material3dEtc1Test, CachedEtc1BlocksFromEtc1toolDecodeAsEtc1toolDecodes) {
  const std::string dir = vk_testmaterial::cachedirectory();
  const struct {
    const char *name;
    int edge;
    bool noise;
  } cases[] = {{"etcramps64", 64, false}, {"etcnoise64", 64, true}, {"etcramps16", 16, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir + "/" + c.name;
    const std::vector<uint8_t> source = picture(c.edge, c.noise);
    std::ofstream(base + ".ppm", std::ios::binary)
            << "P6\n" << c.edge << " " << c.edge << "\n255\n"
        << std::string(source.begin(), source.end());
    ASSERT_TRUE(run("convert " + base + ".ppm PNG24:" + base + ".png"));
    ASSERT_TRUE(run("etc1tool " + base + ".png --encode -o " + base + ".pkm"));
    ASSERT_TRUE(run("etc1tool " + base + ".pkm --decode -o " + base + "-decoded.png"));
    ASSERT_TRUE(run("convert " + base + "-decoded.png -depth 8 ppm:" + base + "-decoded.ppm"));
    const std::vector<uint8_t> decoded = ppmtexels(readfile(base + "-decoded.ppm"), c.edge);
    ASSERT_FALSE(decoded.empty());

    // PKM: "PKM 10", format 0 (RGB), the padded and the real sizes (big-endian), the blocks.
    const std::vector<uint8_t> pkm = readfile(base + ".pkm");
    const size_t nbblock = static_cast<size_t>(c.edge / 4) * (c.edge / 4);
    ASSERT_EQ(pkm.size(), 16 + 8 * nbblock);
    ASSERT_EQ(std::string(pkm.begin(), pkm.begin() + 6), "PKM 10");
    EXPECT_EQ(pkm[6] << 8 | pkm[7], 0);
    EXPECT_EQ(pkm[8] << 8 | pkm[9], c.edge);
    const std::vector<uint8_t> blocks(pkm.begin() + 16, pkm.end());

    chunk3dtool::texturecache cache;
    cache.version = 13136;  // figures up to type 9
    cache.quality[vk_material3d_texturetypeetc1] = 3;
    cache.textures.push_back(vk_testmaterial::blocktexture(vk_material3d_texturetypeetc1, c.edge, c.name, blocks));
    vk_testmaterial::writecache(base + ".txc", cache);
    vk_material3d_setcachedtexturedirectory(dir.c_str());
    vk_material3d_setcachedtexturedirectorymask(vk_material3d_texturetypeetc1, 1);

    vk_tmaterial3d *m = vk_material3d_new();
    vk_material3d_setbitmap(m, vk_bitmap_create(c.name, c.edge, c.edge, 24));
    void *quality = vk_material3d_opencachedtexturequality(m);
    EXPECT_EQ(vk_material3d_readtexturequality(quality, vk_material3d_texturetypeetc1), 3);
    vk_material3d_closetexturequality(quality);
    vk_tbitmap *texture = nullptr;
    const std::string printed =
        vk_test_capture([&] { texture = vk_material3d_getcachedtexture(m, vk_material3d_texturetypeetc1, c.edge); });
    EXPECT_EQ(printed, "");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(vk_bitmap_getsizex(texture), static_cast<int>(blocks.size()));
    ASSERT_EQ(vk_bitmap_getsizey(texture), 1);
    const uint8_t *handed = static_cast<const uint8_t *>(vk_bitmap_getpicture(texture));
    EXPECT_EQ(std::vector<uint8_t>(handed, handed + blocks.size()), blocks);

    vk_tbitmap *b = vk_bitmap_create("etc1decoded", c.edge, c.edge, 24);  // decoded at its depth
    vk_bitmap_convertfromvktc(b, vk_bitmap_getpicture(texture), vk_bitmaptc_etc1);
    ASSERT_EQ(b->bitpixel, 24);
    const uint8_t *p = static_cast<const uint8_t *>(vk_bitmap_getpicture(b));
    int different = 0, first = -1;
    for (size_t i = 0; i < decoded.size(); i++)
      if (p[i] != decoded[i] && different++ == 0) first = static_cast<int>(i);
    EXPECT_EQ(different, 0) << "first at byte " << first;
    vk_bitmap_free(b);
    vk_bitmap_free(texture);
    vk_material3d_free(m);
  }
}

}  // namespace

#endif  // _WIN32
