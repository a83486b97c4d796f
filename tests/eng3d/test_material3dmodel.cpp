// Generated textures of types 4 to 18 against the numpy model of the conversions, the resampling,
// the error diffusion and the variants (tests/tools/texturemodel.py), from pictures that
// ImageMagick makes: a plasma with an alpha ramp, a plasma without alpha, and both brought to 16
// and 12 bits, generated smaller, larger and at their own size.
#include <gtest/gtest.h>

#ifndef _WIN32  // the model runs in python3 with numpy, which the Windows runs do not have
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "eng3d/vk_material3d.h"

namespace {

class Material3dModelTest : public VkEngineTest {
 protected:
  int heapsize() const override { return 32 << 20; }
  std::string path(const std::string &name) const {
    return vk_test_binarydir() + "/tests/texturemodel_" + std::to_string(getpid()) + "_" + name;
  }
};

std::vector<uint8_t> readall(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A bitmap of ImageMagick's raw RGB or RGBA picture (24 or 32 bits); null when convert fails.
vk_tbitmap *magickpicture(const std::string &file, const std::string &arguments, int sizex, int sizey, int bitpixel) {
  const std::string command = "convert " + arguments + " -depth 8 " + (bitpixel == 32 ? "rgba:" : "rgb:") + file;
  if (std::system(command.c_str()) != 0) return nullptr;
  const std::vector<uint8_t> raw = readall(file);
  unlink(file.c_str());
  const int n = bitpixel / 8;
  if (raw.size() != static_cast<size_t>(sizex) * sizey * n) return nullptr;
  vk_tbitmap *b = vk_bitmap_create("magick", sizex, sizey, bitpixel);
  for (int y = 0; y < sizey; y++)
    for (int x = 0; x < sizex; x++) {
      const uint8_t *p = &raw[(static_cast<size_t>(y) * sizex + x) * n];
      vk_bitmap_setpixel(b, x, y, n == 4 ? p[3] : 255, p[0], p[1], p[2]);
    }
  return b;
}

TEST_F(Material3dModelTest, GeneratedTypesEqualTheModel) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is absent";
  vk_tbitmap *alpha = magickpicture(path("alpha"),
                                    "-size 48x45 -seed 7 plasma:fractal \\( -size 48x45 gradient:white-black \\) "
                                    "-alpha off -compose CopyOpacity -composite",
                                    48, 45, 32);
  vk_tbitmap *opaque = magickpicture(path("opaque"), "-size 40x30 -seed 3 plasma:yellow-blue", 40, 30, 24);
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(opaque, nullptr);
  // 16 and 12 bits of a square part, made by the engine's own conversion.
  vk_tbitmap *square16 = vk_bitmap_copy(alpha), *square12 = vk_bitmap_copy(alpha);
  vk_bitmap_setsize(square16, 32, 32);
  vk_bitmap_convert(square16, 16);
  vk_bitmap_setsize(square12, 32, 32);
  vk_bitmap_convert(square12, 12);
  struct variant {
    vk_tbitmap *source;
    int size;  // shrinking, enlarging (scales that are and are not exact floats), the same size
  } cases[] = {{alpha, 32}, {alpha, 64}, {opaque, 24}, {opaque, 50}, {square16, 32},
               {square16, 16}, {square12, 32}, {square12, 40}};
  vk_tmaterial3d *m = vk_material3d_new();
  for (const variant &c : cases) {
    vk_tbitmap *b = c.source;
    const std::string in = path("in"), out = path("out");
    const int bytes = b->sizex * b->sizey * (b->bitpixel == 32 ? 4 : b->bitpixel == 24 ? 3 : 2);
    std::ofstream(in, std::ios::binary).write(static_cast<const char *>(vk_bitmap_getpicture(b)), bytes);
    const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/texturemodel.py " + in + " " +
                                std::to_string(b->sizex) + " " + std::to_string(b->sizey) + " " +
                                std::to_string(b->bitpixel) + " " + std::to_string(c.size) + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    unlink(in.c_str());
    for (int type = vk_material3d_texturetype16bit; type < vk_material3d_nbtexturetype; type++) {
      if (type == vk_material3d_texturetypeetc1 || type == vk_material3d_texturetypeetc1alpha) continue;
      const std::string file = out + "." + std::to_string(type);
      const std::vector<uint8_t> expected = readall(file);
      unlink(file.c_str());
      vk_tbitmap *t = vk_material3d_generatetexture(m, b, type, c.size);
      ASSERT_NE(t, nullptr) << type;
      const std::string where = "type " + std::to_string(type) + ", " + std::to_string(b->bitpixel) + " bits, " +
                                std::to_string(b->sizex) + " x " + std::to_string(b->sizey) + " to " +
                                std::to_string(c.size);
      EXPECT_EQ(t->sizex, c.size) << where;
      EXPECT_EQ(t->sizey, c.size) << where;
      ASSERT_EQ(static_cast<size_t>(vk_bitmap_getsize(t)), expected.size()) << where;
      const uint8_t *got = static_cast<const uint8_t *>(vk_bitmap_getpicture(t));
      size_t first = expected.size(), count = 0;
      for (size_t i = 0; i < expected.size(); i++)
        if (got[i] != expected[i]) {
          count++;
          if (first == expected.size()) first = i;
        }
      EXPECT_EQ(count, 0u) << where << ": first difference at byte " << first;
      vk_bitmap_free(t);
    }
  }
  vk_material3d_free(m);
  for (vk_tbitmap *b : {alpha, opaque, square16, square12}) vk_bitmap_free(b);
}

}  // namespace

#endif
