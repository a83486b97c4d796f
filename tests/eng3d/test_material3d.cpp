// Materials: the accessors' limits, the bitmap preparation, the MATE reader, name prefixes, the
// arrays, the texture-cache files (TXCH), generated textures and the memory cache, and the
// software upload's sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_material3dtxc.h"
#include "file/vk_field.h"
#include "render/vk_rendersoft.h"
#include "render/vk_rendertexture.h"
#include "tools/chunk3dtool.h"

namespace {

using chunk3dtool::bytes;

// Drives the material module, its texture caches and the software upload with pictures made in
// memory, and checks the bitmaps, the flags and the printed lines that come back. For file
// formats, picture() supplies the pixels, the chunk tool wraps them, write() stores the bytes and
// a loader reads them. The memory cache and the cache directory are engine-wide settings, so
// TearDown switches both off before the base class takes the environment down. Tests that replace
// the system's property set put the saved one back. A bitmap returned by a cache or a generator is
// the caller's to free.
class Material3dTest : public VkEngineTest {
 protected:
  // 32 MB. The largest picture here, 1000 x 1100 at 16 bits, takes 2.2 MB before any resampling.
  int heapsize() const override { return 32 << 20; }
  void TearDown() override {
    // Switching the memory cache off frees its copies, which has to happen while the engine heap
    // still exists and before leaks are counted.
    vk_material3d_setcachedtexturememory(0);
    vk_material3d_setcachedtexturedirectory("");
    VkEngineTest::TearDown();
  }
  // Writes the bytes to a file of the scratch directory and returns its path.
  std::string write(const std::string &name, const bytes &b) {
    std::string path = vk_testmaterial::cachedirectory() + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
};

// A picture chunk of sizex x sizey at 16 bits (or the depth given).
mtrdtool::picture picture(const char *name, int sizex, int sizey, int bitpixel = 16) {
  mtrdtool::picture p;
  p.name = name;
  p.sizex = sizex;
  p.sizey = sizey;
  p.bitpixel = bitpixel;
  // The raw bytes stay reachable in pict, and the cache tests compare loaded bitmaps with them.
  p.pict = mtrdtool::pattern(sizex, sizey, bitpixel);
  return p;
}

TEST_F(Material3dTest, AccessorsKeepTheirLimitsAndTheDynamicBitWins) {
  vk_tmaterial3d *m = vk_material3d_new();
  // The speed is held to 0..65535: 70000 and -5 end at the two limits.
  vk_material3d_setanimationspeed(m, 70000);
  EXPECT_EQ(vk_material3d_getanimationspeed(m), 65535);
  vk_material3d_setanimationspeed(m, -5);
  EXPECT_EQ(vk_material3d_getanimationspeed(m), 0);
  int x = -1, y = -1;
  // Each animation size is held to 0..7.
  vk_material3d_setanimationsize(m, 9, -1);
  vk_material3d_getanimationsize(m, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 0);
  // Mipmaps and compression are on in a new material.
  EXPECT_EQ(vk_material3d_getmipmap(m), 1);
  EXPECT_EQ(vk_material3d_getcompression(m), 1);
  vk_material3d_setdynamic(m, 1);
  EXPECT_EQ(vk_material3d_getmipmap(m), 0) << "a dynamic material is never mipmapped";
  EXPECT_EQ(vk_material3d_getcompression(m), 0);
  EXPECT_EQ(vk_material3d_getfiltering(m), 1) << "filtering ignores the dynamic bit";
  vk_material3d_setfiltering(m, 0);
  // The flags store what is switched off, so disabling filtering sets a bit. The exact match also
  // shows that the dynamic bit overrides mipmaps and compression when they are read, without
  // setting bits of their own.
  EXPECT_EQ(m->flags, vk_material3d_flagdynamic | vk_material3d_flagnofiltering);
  // Choosing an animation type also enables the animation.
  vk_material3d_setanimationtypewave(m);
  EXPECT_EQ(vk_material3d_isanimationtypewave(m), 1);
  EXPECT_EQ(vk_material3d_isanimationenabled(m), 1);
  vk_material3d_disableanimation(m);
  EXPECT_EQ(vk_material3d_isanimationenabled(m), 0);
  vk_material3d_free(m);
  // Null materials: nothing happens, getters give 0.
  vk_material3d_setanimationspeed(nullptr, 5);
  EXPECT_EQ(vk_material3d_getanimationspeed(nullptr), 0);
  EXPECT_EQ(vk_material3d_getbitmap(nullptr), nullptr);
}

TEST_F(Material3dTest, PreparationMakesSquarePowersOfTwo) {
  struct sizecase {
    int sizex, sizey, side;
  };
  // The side is the largest power of two not above the shorter side, and at least 16: 300 x 200
  // gives 128, 31 x 40 gives 16, 1000 x 1100 gives 512, and 4 x 4 grows to 16.
  const sizecase cases[] = {{300, 200, 128}, {20, 20, 16}, {64, 64, 64}, {31, 40, 16}, {1000, 1100, 512}, {4, 4, 16}};
  for (const sizecase &c : cases) {
    vk_tbitmap *b = vk_bitmap_create("p", c.sizex, c.sizey, 16);
    // The bitmap is changed in place, so the same pointer is read and freed afterwards.
    vk_material3d_checkbitmap(b);
    EXPECT_EQ(vk_bitmap_getsizex(b), c.side) << c.sizex << " x " << c.sizey;
    EXPECT_EQ(vk_bitmap_getsizey(b), c.side) << c.sizex << " x " << c.sizey;
    vk_bitmap_free(b);
  }
  // A material's 32-bit bitmap without alpha goes to 24 bits; 15 bits to 16.
  for (int depth : {32, 15}) {
    vk_tmaterial3d *m = vk_material3d_new();
    vk_material3d_setbitmap(m, vk_bitmap_create("q", 32, 32, depth));
    EXPECT_EQ(vk_bitmap_getbitpixel(vk_material3d_getbitmap(m)), depth == 32 ? 24 : 16);
    // A second bitmap replaces (and releases) the first: the leak check at the end sees to it.
    vk_material3d_setbitmap(m, vk_bitmap_create("r", 16, 16, 16));
    // Setting the bitmap the material already holds must not release it, or the material would be
    // left with a freed picture.
    vk_material3d_setbitmap(m, vk_material3d_getbitmap(m));
    vk_material3d_free(m);
  }
}

TEST_F(Material3dTest, PreparationPacksThePictureOnlyWhenTheCompressionIsRgb) {
  // Kept: the texture compression asks the bitmap module for method 7, which it refuses (it packs
  // with methods up to 6), so the picture stays raw; "rgb" packs it with method 6.
  struct compressioncase {
    const char *setting;  // null: no key
    int crunch;
  };
  // The setting is compared without regard to case, and a missing key, an empty value and another
  // name all leave the picture raw.
  const compressioncase cases[] = {{nullptr, 0}, {"dct", 0}, {"", 0}, {"rgb", 6}, {"RGB", 6}};
  vk_tfield *saved = vk_sys_getfield();
  for (const compressioncase &c : cases) {
    // A new property set per case, so a key from the previous case cannot linger.
    vk_tfield *field = vk_field_new();
    if (c.setting) vk_field_insertkey(field, "importer_texturecompression", c.setting, "string");
    vk_sys_setfield(field);
    for (int depth : {16, 24}) {
      const char *label = c.setting ? c.setting : "(none)";
      // 64 x 64 is already a square power of two and both depths are kept, so preparation leaves
      // the pixels alone and any difference later on would come from packing.
      vk_tbitmap *b = vk_bitmap_create("raw", 64, 64, depth);
      std::vector<uint8_t> pattern = mtrdtool::pattern(64, 64, depth);
      // 64 x 64 x 2 = 8192 bytes at 16 bits and 12288 at 24. The sizes must match before the copy
      // below writes into the picture.
      ASSERT_EQ(pattern.size(), static_cast<size_t>(vk_bitmap_getsize(b))) << depth;
      std::memcpy(vk_bitmap_getpicture(b), pattern.data(), pattern.size());
      vk_tmaterial3d *m = vk_material3d_new();
      vk_material3d_setbitmap(m, b);
      EXPECT_EQ(vk_bitmap_getcrunch(b), c.crunch) << label << " " << depth;
      EXPECT_EQ(vk_bitmap_getbitpixel(b), depth) << label << " " << depth;
      // Raw or packed, the picture comes back as it was.
      vk_bitmap_crunch(b, 0);
      EXPECT_EQ(vk_bitmap_getcrunch(b), 0) << label << " " << depth;
      ASSERT_EQ(static_cast<size_t>(vk_bitmap_getsize(b)), pattern.size()) << label << " " << depth;
      EXPECT_EQ(std::memcmp(vk_bitmap_getpicture(b), pattern.data(), pattern.size()), 0) << label << " " << depth;
      // The bitmap belongs to the material since vk_material3d_setbitmap and goes with it.
      vk_material3d_free(m);
    }
    // The saved set goes back first, so that the system never points at a freed one.
    vk_sys_setfield(saved);
    vk_field_free(field);
  }
}

TEST_F(Material3dTest, MateChunksByVersionAndLayout) {
  struct matecase {
    const char *what;
    int version;
    bool writeversion, writepicture, writepmat, pmatfirst;
    bool loads;
    int side;             // bitmap width after loading
    int speed, sizex;     // animation values read
    const char *message;  // a line printed, or ""
  };
  // The picture is 300 x 200, so a side of 300 means it was taken as stored and 128 that it was
  // prepared. PMAT is only found after MTRD: placed before it, it counts as missing, which costs a
  // warning and leaves the animation values at 0. A missing MTRD or VERS refuses the material.
  const matecase cases[] = {
      {"current", 13312, true, true, true, false, true, 300, 65535, 7, ""},
      {"newer", 13313, true, true, true, false, false, 0, 0, 0,
       "vk_material3d_loadchunck() warning: newer version found."},
      {"1301 is prepared on reading", 1301, true, true, true, false, true, 128, 65535, 7, ""},
      {"1302 is stored prepared", 1302, true, true, true, false, true, 300, 65535, 7, ""},
      {"PMAT before MTRD", 13312, true, true, true, true, true, 300, 0, 0,
       "vk_material3d_loadchunck() warning: [PMAT] not found in [MATE]!"},
      {"no PMAT", 13312, true, true, false, false, true, 300, 0, 0,
       "vk_material3d_loadchunck() warning: [PMAT] not found in [MATE]!"},
      {"no MTRD", 13312, true, false, true, false, false, 0, 0, 0,
       "vk_material3d_loadchunck() error: [MTRD] not found in [MATE]!"},
      {"no VERS", 13312, false, true, true, false, false, 0, 0, 0, ""},
  };
  for (const matecase &c : cases) {
    SCOPED_TRACE(c.what);
    chunk3dtool::material m;
    m.version = c.version;
    m.writeversion = c.writeversion;
    m.writepicture = c.writepicture;
    m.writepmat = c.writepmat;
    m.pmatfirst = c.pmatfirst;
    m.picture = picture("wall", 300, 200);
    // Animation type 2, flags 5, and stored values beyond the setters' limits.
    const int pmat[5] = {2, 5, 70000, 9, -3};
    std::memcpy(m.pmat, pmat, sizeof pmat);
    std::string path = write("m.mat", chunk3dtool::mate(m));
    vk_tmaterial3d *material = nullptr;
    std::string out = vk_test_capture([&] { material = vk_material3d_load(path.c_str()); });
    EXPECT_EQ(material != nullptr, c.loads);
    // Rows with an empty message leave the output unchecked.
    if (*c.message) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // Refused materials end here, as there is nothing to compare or free.
    if (material == nullptr) continue;
    EXPECT_EQ(vk_bitmap_getsizex(material->bitmap), c.side);
    // Stored values get the same limits as the setters apply: 70000 is read as 65535, 9 as 7 and
    // -3 as 0.
    EXPECT_EQ(material->animationspeed, c.speed);
    EXPECT_EQ(material->animationsizex, c.sizex);
    EXPECT_EQ(material->animationsizey, 0);
    vk_tmaterial3d *copy = vk_material3d_copy(material);
    EXPECT_NE(copy->bitmap, material->bitmap) << "a copy has its own bitmap";
    EXPECT_EQ(vk_bitmap_getsizex(copy->bitmap), c.side);
    vk_material3d_free(copy);
    vk_material3d_free(material);
  }
  EXPECT_EQ(vk_material3d_load("absent.mat"), nullptr);
  // Eight bytes that form a chunk header with another id, so the file opens but holds no MATE.
  std::string missing = write("x.mat", bytes{'A', 'B', 'C', 'D', 8, 0, 0, 0});
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_material3d_load(missing.c_str()), nullptr); });
  EXPECT_NE(out.find("vk_material3d_loadchunck() error: [MATE] not found!"), std::string::npos);
}

TEST_F(Material3dTest, RenderTypesOfNamePrefixes) {
  // The prefix is matched without regard to case and up to its underscore: "gmh_" counts with
  // nothing after it, while "g" alone does not.
  const std::pair<const char *, int> cases[] = {{"GMT_wall", 20}, {"gm_wall", 19}, {"f_x", 2},   {"ft_x", 3},
                                                {"Nl_a", 0},      {"gmh_", 25},    {"wall", -7}, {"g", -7}};
  for (const auto &c : cases) {
    // Type 0 is a real result, so -7 stands for an output left untouched, which is what an unknown
    // prefix must give.
    int render = -7;
    vk_material3d_getrendertypefromname(c.first, &render);
    EXPECT_EQ(render, c.second) << c.first;
  }
}

// A file-level counter, since the release callback is a plain function that cannot capture
// anything. A test resets it before counting.
int g_released = 0;
void countrelease(void *) { g_released++; }

TEST_F(Material3dTest, ArraysReleaseParentLinksAndKeepReferencedPictures) {
  int count = 0;
  vk_ref<vk_tmaterial3d> array = nullptr;
  vk_material3d_arrayinsert(&count, &array, vk_bitmap_create("a", 32, 32, 16));
  vk_material3d_arrayinsert(&count, &array, vk_bitmap_create("b", 40, 20, 16));
  ASSERT_EQ(count, 2);
  // The second picture is 40 x 20, prepared to a side of 16 on insertion.
  EXPECT_EQ(vk_bitmap_getsizex(vk_material3d_arraygetbitmap(count, array, 1)), 16);
  g_released = 0;
  void *owner = vk_mem_clearalloc(4, VK_HERE);
  // Both elements share one owner, so the number of calls, not the owner, shows that each link was
  // released.
  for (int i = 0; i < 2; i++) vk_material3d_setparentclass(&array[i], owner, countrelease);
  std::vector<uint8_t> palette(1024, 7);
  // The caller's picture, in engine memory as a program's would be.
  uint8_t *pict = static_cast<uint8_t *>(vk_mem_alloc(65536, VK_HERE));
  // Neighbouring bytes differ, so resampling or shifting the picture would show in the comparison
  // with before.
  for (int k = 0; k < 65536; k++) pict[k] = static_cast<uint8_t>(k * 13);
  std::vector<uint8_t> before(pict, pict + 65536);
  // Inserting has to cut the parent links of the elements already there: each one's callback runs
  // and its parent becomes null, as checked next.
  vk_material3d_arrayinsertreference(&count, &array, "ref", palette.data(), pict);
  EXPECT_EQ(g_released, 2) << "each release callback once";
  for (int i = 0; i < count; i++) EXPECT_EQ(array[i].parentclass.get(), nullptr);
  vk_tbitmap *ref = vk_material3d_arraygetbitmap(count, array, 2);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(vk_bitmap_getpicture(ref), pict) << "the picture is referenced";
  // The call passes no size, and the bitmap's width stays 0.
  EXPECT_EQ(vk_bitmap_getsizex(ref), 0);
  EXPECT_EQ(std::vector<uint8_t>(pict, pict + 65536), before) << "the referenced picture is never resampled";
  // Byte 5 of the palette handed in, where every byte is 7.
  EXPECT_EQ(static_cast<uint8_t *>(vk_bitmap_getptrpalette(ref))[5], 7);
  EXPECT_EQ(vk_material3d_arraygetmaterialindex(count, array, &array[1]), 1);
  // One past the last of the three elements. The index is found from the address, so the bound
  // must be checked as well.
  EXPECT_EQ(vk_material3d_arraygetmaterialindex(count, array, &array[0] + 3), -1);
  EXPECT_EQ(vk_material3d_arraygetmaterialindex(count, nullptr, &array[0]), -1);
  EXPECT_EQ(vk_material3d_arraygetmaterialindex(count, array, nullptr), -1);
  EXPECT_EQ(vk_material3d_arraygetmaterial(count, array, 3), nullptr);
  EXPECT_EQ(vk_material3d_arraygetmaterial(count, array, -1), nullptr);
  // The owned bitmaps go with their holder; the reference release frees the rest.
  vk_bitmap_free(array[0].bitmap);
  vk_bitmap_free(array[1].bitmap);
  // Set to null because the bitmaps were just freed, so that the array's release finds no stale
  // pointers.
  array[0].bitmap = array[1].bitmap = nullptr;
  vk_material3d_arrayfreereference(&count, &array);
  vk_mem_dealloc(owner, VK_HERE);
  // The referenced picture was never the array's, so the test still has to free it.
  vk_mem_dealloc(pict, VK_HERE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(array.get(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Texture caches

TEST_F(Material3dTest, TxchQualityFiguresByVersion) {
  const int limit = vk_bitmap_qualitylimit;
  struct versioncase {
    int version, stored;
  };
  // The number of quality figures a file holds grows with its version: 7, 9, 10 and then 11. Those
  // a file lacks read as the limit.
  for (const versioncase &c : {versioncase{8279, 7}, {12881, 9}, {13136, 10}, {13312, 11}}) {
    chunk3dtool::texturecache t;
    t.version = c.version;
    // Figure i is 10 + i, so a figure read from the wrong place gives the wrong number.
    for (int i = 0; i < 11; i++) t.quality[i] = 10 + i;
    chunk3dtool::cachedtexture b;
    b.type = 4;
    b.size = 32;
    b.picture = picture("t", 32, 32);
    t.textures.push_back(b);
    std::string path = write("q.txc", chunk3dtool::txch(t));
    void *q = vk_material3d_openqualitytxc(path.c_str());
    ASSERT_NE(q, nullptr) << c.version;
    for (int i = 0; i < 11; i++)
      EXPECT_EQ(vk_material3d_readtexturequality(q, i), i < c.stored ? 10 + i : limit) << c.version << " " << i;
    vk_material3d_closetexturequality(q);
    int alpha = -1, size = -1;
    EXPECT_EQ(vk_material3d_getinfotxc(path.c_str(), &alpha, &size), 1);
    EXPECT_EQ(size, 32);
  }
  EXPECT_EQ(vk_material3d_readtexturequality(nullptr, 0), limit);
  // A plain array serves as the table. Only indices outside 0..10 are asked for, so its contents
  // play no part.
  int figures[11] = {};
  EXPECT_EQ(vk_material3d_readtexturequality(figures, 11), limit);
  EXPECT_EQ(vk_material3d_readtexturequality(figures, -1), limit);
}

TEST_F(Material3dTest, TxchReadersRefuseVersion8278AndMarkType5Twelve) {
  chunk3dtool::texturecache t;
  // One below 8279, the oldest version that is read.
  t.version = 8278;
  chunk3dtool::cachedtexture b;
  b.type = 5;
  b.size = 16;
  b.picture = picture("t", 16, 16, 16);
  t.textures.push_back(b);
  std::string old = write("old.txc", chunk3dtool::txch(t));
  // Both start at 1, so the zeros checked later must have been written by the refused call.
  int alpha = 1, size = 1;
  std::string out = vk_test_capture([&] {
    EXPECT_EQ(vk_material3d_getinfotxc(old.c_str(), &alpha, &size), 0);
    EXPECT_EQ(vk_material3d_openqualitytxc(old.c_str()), nullptr);
    EXPECT_EQ(vk_material3d_loadtxc(old.c_str(), 5, 16), nullptr);
  });
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(size, 0);
  EXPECT_NE(out.find("vk_material3d_getinfotxc() error: obsolete version found:"), std::string::npos) << out;
  EXPECT_NE(out.find("vk_material3d_loadtxc() error: obsolete version found:"), std::string::npos) << out;
  // The same texture under the next version number, so the version alone decides.
  t.version = 8279;
  std::string path = write("new.txc", chunk3dtool::txch(t));
  vk_tbitmap *loaded = vk_material3d_loadtxc(path.c_str(), 5, 16);
  ASSERT_NE(loaded, nullptr);
  // The picture was stored with 16 bits a pixel, but type 5 marks the bitmap as 12-bit. The bytes
  // themselves are unchanged.
  EXPECT_EQ(vk_bitmap_getbitpixel(loaded), 12);
  EXPECT_EQ(std::memcmp(vk_bitmap_getpicture(loaded), b.picture.pict.data(), b.picture.pict.size()), 0);
  vk_bitmap_free(loaded);
  EXPECT_EQ(vk_material3d_loadtxc(path.c_str(), 5, 32), nullptr) << "no block of that size";
}

TEST_F(Material3dTest, DirectorySettings) {
  vk_material3d_setcachedtexturedirectory("cache");
  EXPECT_STREQ(vk_material3d_getcachedtexturedirectory(), "cache");
  // By default the mask is on for types 0 to 6 and off for the rest, including a type below the
  // range.
  for (int t = -1; t <= 11; t++)
    EXPECT_EQ(vk_material3d_getcachedtexturedirectorymask(t), t >= 0 && t <= 6 ? 1 : 0) << t;
  // Neither 19 nor -1 is a texture type, so both calls are ignored.
  vk_material3d_setcachedtexturedirectorymask(19, 1);
  vk_material3d_setcachedtexturedirectorymask(-1, 1);
  EXPECT_EQ(vk_material3d_getcachedtexturedirectorymask(-1), 0);
  EXPECT_EQ(vk_material3d_getcachedtexturedirectorymipmap(), 1);
  vk_material3d_setcachedtexturedirectorymipmap(0);
  EXPECT_EQ(vk_material3d_getcachedtexturedirectorymipmap(), 0);
  // Any non-zero value is stored as 1.
  vk_material3d_setcachedtexturedirectorymipmap(3);
  EXPECT_EQ(vk_material3d_getcachedtexturedirectorymipmap(), 1);
}

TEST_F(Material3dTest, GeneratedVariantsAndRefusedTypes) {
  vk_tmaterial3d *m = vk_material3d_new();
  m->bitmap = vk_bitmap_create("v", 64, 64, 12);
  uint16_t *p = static_cast<uint16_t *>(vk_bitmap_getpicture(m->bitmap));
  // The product wraps at 32 bits and its upper half is kept, which varies all four channels of a
  // pixel. Pixel 1, for example, is 0x9e37.
  for (int i = 0; i < 64 * 64; i++) p[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  // Type 12 on a 12-bit picture of the size only turns the channels: argb -> rgba.
  vk_tbitmap *t = vk_material3d_getcachedtexture(m, vk_material3d_texturetype12bitrgba, 64);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(vk_bitmap_getbitpixel(t), 12);
  const uint16_t *q = static_cast<uint16_t *>(vk_bitmap_getpicture(t));
  int bad = 0;
  // A rotation left by four bits moves alpha from the top to the bottom: 0x9e37 becomes 0xe379.
  for (int i = 0; i < 64 * 64; i++) bad += q[i] != static_cast<uint16_t>((p[i] << 4) | (p[i] >> 12));
  EXPECT_EQ(bad, 0);
  vk_bitmap_free(t);
  // 12-bit bytes swapped.
  t = vk_material3d_getcachedtexture(m, vk_material3d_texturetype12bitinvert, 64);
  ASSERT_NE(t, nullptr);
  q = static_cast<uint16_t *>(vk_bitmap_getpicture(t));
  bad = 0;
  // The two bytes trade places: 0x9e37 becomes 0x379e.
  for (int i = 0; i < 64 * 64; i++) bad += q[i] != static_cast<uint16_t>((p[i] << 8) | (p[i] >> 8));
  EXPECT_EQ(bad, 0);
  vk_bitmap_free(t);
  // Numbers outside the range of types give null, not a default texture.
  for (int type : {-1, 19, 100}) EXPECT_EQ(vk_material3d_getcachedtexture(m, type, 64), nullptr) << type;
  EXPECT_EQ(vk_material3d_generatetexture(m, nullptr, 4, 0), nullptr) << "size 0";
  EXPECT_EQ(vk_material3d_generatetexture(nullptr, nullptr, 4, 16), nullptr);
  // Every type has a texture of its size; the packed ones are one row of their packed bytes.
  for (int type = 0; type < vk_material3d_nbtexturetype; type++) {
    vk_tbitmap *g = vk_material3d_generatetexture(m, nullptr, type, 32);
    ASSERT_NE(g, nullptr) << type;
    // The packed types come back as a single row whose width is the size in bytes, so the usual
    // height check does not apply to them.
    bool packed = type == 0 || type == 2 || type == 3 || type == 9 || type == 10;
    EXPECT_EQ(vk_bitmap_getsizey(g), packed ? 1 : 32) << type;
    EXPECT_EQ(vk_bitmap_getcrunch(g), 0) << type;
    if (packed) {
      // Kept: there is no block encoder, so a packed type made without a cache file is its size
      // in zero bytes (a cache file brings the real blocks).
      const int bytes = vk_bitmap_getsizex(g);
      // 32 x 32 is 1024 texels: one byte per texel for the two types named here and half a byte
      // for the other packed ones.
      EXPECT_EQ(bytes, type == vk_material3d_texturetypes3t5 || type == vk_material3d_texturetypeetc1alpha ? 1024 : 512)
          << type;
      const uint8_t *b = static_cast<const uint8_t *>(vk_bitmap_getpicture(g));
      ASSERT_NE(b, nullptr) << type;
      int nonzero = 0;
      for (int i = 0; i < bytes; i++) nonzero += b[i] != 0;
      EXPECT_EQ(nonzero, 0) << type;
    }
    vk_bitmap_free(g);
  }
  vk_material3d_free(m);
}

TEST_F(Material3dTest, MemoryCacheHitsReturnCopiesAndOffFreesAll) {
  vk_tmaterial3d *m = vk_material3d_new();
  m->bitmap = vk_bitmap_create("cached", 32, 32, 16);
  // The cache must be on before the first request, which is the one that fills it.
  vk_material3d_setcachedtexturememory(1);
  vk_tbitmap *first = vk_material3d_getcachedtexture(m, 4, 16);
  ASSERT_NE(first, nullptr);
  // A different picture under the same name: a hit does not generate again.
  static_cast<uint16_t *>(vk_bitmap_getpicture(m->bitmap))[0] = 0xffff;
  vk_tbitmap *second = vk_material3d_getcachedtexture(m, 4, 16);
  ASSERT_NE(second, nullptr);
  // Two bitmaps for one entry: the caller owns what it gets and can free it without harming the
  // cache.
  EXPECT_NE(first, second);
  // 16 x 16 pixels of two bytes. The second matches the first although the source picture has
  // changed in between.
  EXPECT_EQ(std::memcmp(vk_bitmap_getpicture(first), vk_bitmap_getpicture(second), 16 * 16 * 2), 0);
  int alpha = -1, size = -1;
  vk_material3d_getcachedtextureinfo(m, &alpha, &size);
  // 16 comes from the cache entry; the material's own picture is 32 wide.
  EXPECT_EQ(size, 16) << "the entry's largest size";
  void *q = vk_material3d_opencachedtexturequality(m);
  // Type 4 was generated, so it has a figure, here 0. Type 5 was never asked for and reads as the
  // limit.
  EXPECT_EQ(vk_material3d_readtexturequality(q, 4), 0);
  EXPECT_EQ(vk_material3d_readtexturequality(q, 5), vk_bitmap_qualitylimit);
  vk_material3d_closetexturequality(q);
  vk_bitmap_free(first);
  vk_bitmap_free(second);
  vk_material3d_setcachedtexturememory(0);  // the leak check sees the cached copies freed
  EXPECT_EQ(vk_material3d_iscachedtexturememory(), 0);
  vk_material3d_free(m);
}

TEST_F(Material3dTest, BitmapNamesOutsideTheCacheDirectoryAreRefused) {
  vk_material3d_setcachedtexturedirectory(vk_testmaterial::cachedirectory().c_str());
  // A climb to the parent, an absolute path, a drive letter, and a climb hidden behind a folder
  // name.
  for (const char *name : {"../x", "/x", "c:\\x", "a/../../x"}) {
    vk_tmaterial3d *m = vk_material3d_new();
    m->bitmap = vk_bitmap_create("n", 16, 16, 16);
    // Written straight into the record, so the cache sees exactly this string.
    std::strcpy(m->bitmap->name, name);
    vk_tbitmap *t = nullptr;
    std::string out = vk_test_capture([&] { t = vk_material3d_getcachedtexture(m, 4, 16); });
    EXPECT_NE(out.find("Error in TXC:"), std::string::npos) << name;
    // The refusal concerns the cache file alone: the texture is still made from the material's
    // picture.
    EXPECT_NE(t, nullptr) << name << ": generated";
    int alpha = 0, size = 0;
    vk_material3d_getcachedtextureinfo(m, &alpha, &size);
    // With no usable cache file the size falls back to that of the bitmap, and there is no quality
    // table to open.
    EXPECT_EQ(size, 16);
    EXPECT_EQ(vk_material3d_opencachedtexturequality(m), nullptr);
    vk_bitmap_free(t);
    vk_material3d_free(m);
  }
}

TEST_F(Material3dTest, ACacheFileMissingATypeIsReadOnceThenGenerated) {
  chunk3dtool::texturecache t;
  chunk3dtool::cachedtexture b;
  b.type = 4;
  b.size = 64;
  b.picture = picture("file", 64, 64);
  t.textures.push_back(b);
  write("file.txc", chunk3dtool::txch(t));
  vk_material3d_setcachedtexturedirectory(vk_testmaterial::cachedirectory().c_str());
  vk_tmaterial3d *m = vk_material3d_new();
  // The name leads to file.txc. The picture is only 16 x 16, so a texture equal to the file's 64 x
  // 64 block must have come from the file.
  m->bitmap = vk_bitmap_create("file", 16, 16, 16);
  vk_tbitmap *loaded = vk_material3d_getcachedtexture(m, 4, 64);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(loaded), 64) << "the file's block";
  EXPECT_EQ(std::memcmp(vk_bitmap_getpicture(loaded), b.picture.pict.data(), b.picture.pict.size()), 0);
  vk_bitmap_free(loaded);
  vk_tbitmap *generated = nullptr;
  // The file has type 4 at 64 but not at 32, so this request has to generate.
  std::string out = vk_test_capture([&] { generated = vk_material3d_getcachedtexture(m, 4, 32); });
  ASSERT_NE(generated, nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(generated), 32);
  std::vector<std::string> lines = vk_test_lines(out);
  int saving = 0, errors = 0;
  for (const std::string &l : lines)
    saving += l.find("Saving TXC:") != std::string::npos, errors += l.find("Error in TXC:") != std::string::npos;
  // One line for the texture made and one for the failed read. A second error line would mean that
  // the file had been tried again.
  EXPECT_EQ(saving, 1) << out;
  EXPECT_EQ(errors, 1) << out;
  EXPECT_NE(out.find("Type: 4, size: 32"), std::string::npos) << out;
  vk_bitmap_free(generated);
  int alpha = -1, size = -1;
  vk_material3d_getcachedtextureinfo(m, &alpha, &size);
  // Still 64 after the 32 was generated, and not the 16 of the material's own picture.
  EXPECT_EQ(size, 64) << "the file's size";
  vk_material3d_free(m);
}

TEST_F(Material3dTest, SoftwareUploadReducesTextures) {
  vk_tfield *saved = vk_sys_getfield();
  vk_tfield *field = vk_field_new();
  vk_sys_setfield(field);
  // The key is inserted once, and each case below only changes its value.
  vk_field_insertkey(field, "render_texturereduction", "0", "int");
  vk_eng3d_setflag(vk_eng3d_flagdisplay);
  struct reductioncase {
    int reduction, flags, size, levels;
    int cached;  // the size of the block of a ".txc" file that gives the texture's size; 0: no file
  };
  // A cached size that is not a power of two is rounded down after the reduction: the levels
  // halve down to one texel and the texel lookups mask with size - 1.
  const reductioncase cases[] = {{2, 0, 64, 7, 0},   {10, 0, 1, 1, 0},   {2, vk_material3d_flagnomipmap, 64, 1, 0},
                                 {0, 0, 256, 9, 0},  {0, 0, 64, 7, 96},  {1, 0, 32, 6, 96},
                                 {0, 0, 512, 10, 600}, {2, vk_material3d_flagnomipmap, 16, 1, 96}};
  // The size is halved once per reduction step, rounded down to a power of two, and stops at 1.
  // From 256, two steps give 64, whose levels 64 to 1 number 7. From a cached 96, one step gives
  // 48 and so 32, and two steps give 24 and so 16. Without mipmaps there is a single level.
  for (const reductioncase &c : cases) {
    vk_field_setnamedkeyint(field, "render_texturereduction", c.reduction);
    // Switched off first, because big.txc from an earlier case may still be in the folder and
    // would be found by name.
    vk_material3d_setcachedtexturedirectory("");
    if (c.cached) {
      chunk3dtool::texturecache t;
      chunk3dtool::cachedtexture b;
      b.type = vk_material3d_texturetype16bit;
      b.size = c.cached;
      b.picture = picture("big", c.cached, c.cached);
      t.textures.push_back(b);
      write("big.txc", chunk3dtool::txch(t));
      vk_material3d_setcachedtexturedirectory(vk_testmaterial::cachedirectory().c_str());
    }
    vk_tmaterial3d m = {};
    m.flags = c.flags;
    m.bitmap = vk_bitmap_create("big", 256, 256, 16);
    int cachedsize = 0;
    // The alpha output may be null when only the size is wanted.
    vk_material3d_getcachedtextureinfo(&m, nullptr, &cachedsize);
    EXPECT_EQ(cachedsize, c.cached ? c.cached : 256) << "the size the upload starts from";
    // Captured only to keep the upload's messages out of the test output; the text is not checked.
    vk_test_capture([&] { vk_render_softrender3dloadmaterial(1, &m); });
    auto *record = static_cast<vk_trendertexture *>(m.handle3d.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->firstlevel->size, c.size) << c.reduction << " " << c.cached;
    EXPECT_EQ(record->nblevel, c.levels) << c.reduction << " " << c.cached;
    // Every level is a square power of two of its own size, halving.
    vk_trendertexturelevel *level = record->firstlevel;
    for (int i = 0, side = c.size; i < record->nblevel; i++, side /= 2) {
      EXPECT_EQ(level[i].size, side) << c.cached << " level " << i;
      // The mask works as a wrap-around only for powers of two: for 64 it is 63, so coordinate 65
      // lands on 1.
      EXPECT_EQ(level[i].umask, side - 1) << c.cached << " level " << i;
      ASSERT_NE(level[i].bitmap, nullptr);
      EXPECT_EQ(vk_bitmap_getsizex(level[i].bitmap), side) << c.cached << " level " << i;
      EXPECT_EQ(vk_bitmap_getsizey(level[i].bitmap), side) << c.cached << " level " << i;
    }
    // The upload hangs its record on the material, so it is undone before the picture is freed.
    // The material itself is a local and needs no release.
    vk_render_softrender3dunloadmaterial(1, &m);
    vk_bitmap_free(m.bitmap);
  }
  vk_material3d_setcachedtexturedirectory("");
  // The system gets its own set back before the temporary one is freed.
  vk_sys_setfield(saved);
  vk_field_free(field);
}

TEST_F(Material3dTest, UnloadClearsOnlyTheEnginesOwnArray) {
  auto *a = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(sizeof(vk_tmaterial3d), VK_HERE));
  auto *b = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(sizeof(vk_tmaterial3d), VK_HERE));
  a[0].bitmap = vk_bitmap_create("a", 16, 16, 16);
  b[0].bitmap = vk_bitmap_create("b", 16, 16, 16);
  vk_eng3d_setflag(vk_eng3d_flagdisplay);
  vk_material3d_render3dloadmaterial(1, a);
  EXPECT_EQ(vk_eng3d_getnbmaterial3d(), 1);
  // A second upload takes the place of the first as the engine's current array.
  vk_material3d_render3dloadmaterial(1, b);
  vk_material3d_render3dunloadmaterial(1, a);
  // The unload compares the array passed in with the one the engine holds, not just the count,
  // which is 1 for both.
  EXPECT_EQ(vk_eng3d_getnbmaterial3d(), 1) << "another array's unload leaves the uploaded one";
  vk_material3d_render3dunloadmaterial(1, b);
  EXPECT_EQ(vk_eng3d_getnbmaterial3d(), 0);
  // The pointer has to go along with the count, because the array is freed below and must not be
  // reachable from the engine.
  EXPECT_EQ(vk_eng3d_state.material3d.get(), nullptr);
  vk_bitmap_free(a[0].bitmap);
  vk_bitmap_free(b[0].bitmap);
  vk_mem_dealloc(a, VK_HERE);
  vk_mem_dealloc(b, VK_HERE);
}

TEST_F(Material3dTest, TheEngineFindsUploadedMaterialsByTheirPicturesName) {
  // Element 1 keeps a null bitmap, so the search by name has to step over materials without a
  // picture.
  auto *array = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(3 * sizeof(vk_tmaterial3d), VK_HERE));
  array[0].bitmap = vk_bitmap_create("Wall", 16, 16, 16);
  array[2].bitmap = vk_bitmap_create("wall", 16, 16, 16);  // a later twin loses to the first
  vk_eng3d_setflag(vk_eng3d_flagdisplay);
  vk_material3d_render3dloadmaterial(3, array);
  struct namecase {
    const char *name;
    int index;  // -1: none
  };
  // Case is ignored but the whole name must match: "wal" finds nothing, and neither does an empty
  // or a null name.
  const namecase cases[] = {{"wall", 0}, {"WALL", 0}, {"Wall", 0}, {"wal", -1}, {"", -1}, {nullptr, -1}};
  for (const namecase &c : cases) {
    vk_tmaterial3d *found = vk_eng3d_getnamedmaterial3d(c.name);
    EXPECT_EQ(found, c.index < 0 ? nullptr : array + c.index) << (c.name ? c.name : "(null)");
  }
  // The engine refers to the caller's array, so it must let go before the bitmaps and the array
  // are freed.
  vk_material3d_render3dunloadmaterial(3, array);
  EXPECT_EQ(vk_eng3d_getnamedmaterial3d("wall"), nullptr) << "nothing is found once the array is gone";
  vk_bitmap_free(array[0].bitmap);
  vk_bitmap_free(array[2].bitmap);
  vk_mem_dealloc(array, VK_HERE);
}

}  // namespace
