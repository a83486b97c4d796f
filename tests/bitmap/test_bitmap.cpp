// The bitmap object: creation, the default palette, copy, merge, references and the palette
// operations with their remaps.
#include "bitmap/test_bitmap_support.h"

namespace {

using BitmapObjectTest = BitmapTest;

// Gives the four bytes of entry i as they lie in memory: alpha, red, green, blue. The index is not
// checked, so i must stay in 0..255.
std::vector<uint8_t> entry(const vk_tbitmap *b, int i) {
  const uint8_t *e = b->ptrpalette + i * 4;
  return {e[0], e[1], e[2], e[3]};
}
// The 16-bit colours start right behind the vk_bitmap_palettesize bytes of entries, two bytes per
// entry; memcpy reads one without casting the byte pointer to a wider type.
int cache(const vk_tbitmap *b, int i) {
  uint16_t c;
  memcpy(&c, b->ptrpalette + vk_bitmap_palettesize + i * 2, 2);
  return c;
}

TEST_F(BitmapObjectTest, CreateTakesTheFileNameSizesOfAtLeastOneAndARoundedDepth) {
  // One call covers several corrections: the folder and the extension are dropped from the name,
  // sizes 0 and -5 become 1, and depth 20 goes up to 24, so the picture takes 1 * 1 * 3 = 3 bytes.
  vk_tbitmap *b = vk_bitmap_create("a/b/pic.mtd", 0, -5, 20);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(vk_bitmap_getname(b), b->name) << "the object's address is its name";
  EXPECT_STREQ(b->name, "pic");
  EXPECT_EQ(b->sizex, 1);
  EXPECT_EQ(b->sizey, 1);
  EXPECT_EQ(b->bitpixel, 24);
  EXPECT_EQ(b->crunch, 0);
  EXPECT_EQ(b->size, 3);
  EXPECT_EQ(vk_test_picture(b), std::vector<uint8_t>(3, 0));
  EXPECT_EQ(b->header.ref, 0);
  EXPECT_EQ(entry(b, 0xFF), (std::vector<uint8_t>{0, 255, 255, 255}));
  // An index holds three bits of red, two of green and three of blue. 0x24 is 001 00 100: red step
  // 1 (36), green 0, blue step 4 (145). In 5-6-5 that is 4 << 11 plus 18, or 0x2012.
  EXPECT_EQ(entry(b, 0x24), (std::vector<uint8_t>{0, 36, 0, 145}));
  EXPECT_EQ(cache(b, 0x24), 0x2012);
  vk_bitmap_free(b);

  // Pairs of the depth asked for and the depth given: the next one up among 8, 12, 15, 16, 24 and
  // 32, with requests below 8 giving 8 and those above 32 giving 32.
  const int depths[][2] = {{1, 8}, {8, 8}, {9, 12}, {12, 12}, {13, 15}, {16, 16}, {17, 24}, {25, 32}, {100, 32}, {-4, 8}};
  for (const auto &d : depths) {
    vk_tbitmap *c = vk_bitmap_create(".hidden", 3, 2, d[0]);
    EXPECT_EQ(c->bitpixel, d[1]) << "depth " << d[0];
    EXPECT_EQ(c->size, vk_bitmap_calculatepixelsize(3, 2, d[1]));
    EXPECT_STREQ(c->name, "") << "a name beginning with a dot is empty";
    vk_bitmap_free(c);
  }
}

TEST_F(BitmapObjectTest, DefaultRampAndItsCacheForEveryEntry) {
  vk_tbitmap *b = vk_bitmap_create("ramp", 1, 1, 8);
  // The eight steps are n * 255 / 7 rounded down, for example 4 * 255 / 7 = 145. Green has two
  // bits, so its steps are 85 apart.
  const int levels[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (int i = 0; i < 256; i++) {
    std::vector<uint8_t> e = {0, static_cast<uint8_t>(levels[i >> 5]), static_cast<uint8_t>(((i >> 3) & 3) * 85),
                              static_cast<uint8_t>(levels[i & 7])};
    ASSERT_EQ(entry(b, i), e) << "entry " << i;
    EXPECT_EQ(cache(b, i), vk_bitmap_color16(e[1], e[2], e[3]));
  }
  vk_bitmap_free(b);
}

TEST_F(BitmapObjectTest, SizesColoursAndNullObjects) {
  EXPECT_EQ(vk_bitmap_color16(255, 255, 255), 0xFFFF);
  EXPECT_EQ(vk_bitmap_color16(128, 0, 0), 0x8000);
  // Unlike creation, the size calculation does not round an unknown depth: 13 gives 0 bytes.
  EXPECT_EQ(vk_bitmap_calculatepixelsize(10, 10, 13), 0);
  EXPECT_EQ(vk_bitmap_calculatepixelsize(10, 10, 32), 400);
  EXPECT_EQ(vk_bitmap_calculatepixelsize(65536, 65536, 8), 0) << "a size past an int32";
  EXPECT_EQ(vk_bitmap_copy(nullptr), nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(nullptr), 0);
  EXPECT_EQ(vk_bitmap_getname(nullptr), nullptr);
  EXPECT_EQ(vk_bitmap_getpicture(nullptr), nullptr);
  vk_bitmap_free(nullptr);
  vk_bitmap_merge(nullptr, nullptr);
  vk_bitmap_setpalette(nullptr, 0, 1, 2, 3, 4);
  EXPECT_EQ(vk_bitmap_isbitmap(nullptr), 0);
}

TEST_F(BitmapObjectTest, CopyOfACrunchedBitmapKeepsItsStateWithAPictureOfItsOwn) {
  vk_tbitmap *b = vk_test_bitmap(16, 16, 16, mtrdtool::pattern(16, 16, 16));
  // The bitmap is made its own parent and gets one extra reference, so that the copy's null parent
  // and zero count show that neither is copied. The extra reference is also why b is freed twice
  // at the end.
  vk_bitmap_setparentclass(b, b, nullptr);
  vk_bitmap_addref(b);
  vk_bitmap_crunch(b, 3);
  ASSERT_EQ(b->crunch, 3);
  vk_tbitmap *c = vk_bitmap_copy(b);
  EXPECT_EQ(c->crunch, 3);
  EXPECT_EQ(c->size, b->size);
  EXPECT_NE(c->picture.get(), b->picture.get());
  EXPECT_NE(c->ptrpalette.get(), b->ptrpalette.get());
  EXPECT_EQ(vk_test_picture(c), vk_test_picture(b));
  EXPECT_EQ(vk_bitmap_getparentclass(c), nullptr);
  EXPECT_EQ(c->header.ref, 0);
  EXPECT_STREQ(c->name, "test");
  EXPECT_TRUE(vk_bitmap_isbitmap(c));
  vk_bitmap_free(c);
  EXPECT_FALSE(vk_bitmap_isbitmap(c)) << "a freed bitmap leaves the live set";
  vk_bitmap_free(b);
  vk_bitmap_free(b);
}

int g_released = 0;
void *g_releasedparent = nullptr;
// Records both the number of calls and the argument, so the test can tell when the release happens
// and that it receives the parent set on the bitmap.
void release(void *parent) {
  g_released++;
  g_releasedparent = parent;
}

TEST_F(BitmapObjectTest, MergeKeepsTheHeaderAndFreeCountsReferences) {
  static int parent;
  vk_tbitmap *b = vk_bitmap_create("dst", 2, 2, 32);
  vk_bitmap_setparentclass(b, &parent, release);
  vk_bitmap_addref(b);
  // The source differs from the destination in name, sizes, depth, pixels and palette, so each of
  // these shows whether the merge took it over.
  vk_tbitmap *src = vk_test_bitmap(3, 1, 8, {1, 2, 3});
  vk_bitmap_setname(src, "source");
  vk_bitmap_setpalette(src, 7, 1, 2, 3, 4);
  vk_bitmap_merge(b, src);
  EXPECT_STREQ(b->name, "source");
  EXPECT_EQ(b->sizex, 3);
  EXPECT_EQ(b->sizey, 1);
  EXPECT_EQ(b->bitpixel, 8);
  EXPECT_EQ(b->size, 3);
  EXPECT_EQ(vk_test_picture(b), vk_test_picture(src));
  EXPECT_EQ(vk_test_palette(b, vk_bitmap_paletteblocksize), vk_test_palette(src, vk_bitmap_paletteblocksize));
  EXPECT_EQ(vk_bitmap_getparentclass(b), &parent);
  EXPECT_EQ(b->header.ref, 1);
  vk_bitmap_free(src);

  g_released = 0;
  // The count holds the references added after creation. With one added, the first free lowers it
  // from 1 to 0 and keeps the object; the second destroys it and calls release.
  vk_bitmap_free(b);
  EXPECT_EQ(vk_bitmap_getref(b), 0) << "one holder left";
  EXPECT_EQ(g_released, 0);
  vk_bitmap_free(b);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(g_releasedparent, &parent);
}

TEST_F(BitmapObjectTest, PaletteOperationsAndTheirIndexLimits) {
  vk_tbitmap *b = vk_test_bitmap(4, 1, 8, {5, 9, 5, 0});
  int a = -1, r = -1, g = -1, bl = -1;
  vk_bitmap_getpalette(b, 256, &a, &r, &g, &bl);
  EXPECT_EQ(a + r + g + bl, -4) << "outside 0..255 the outputs stay";
  vk_bitmap_setpalette(b, 3, 10, 255, 128, 7);
  vk_bitmap_getpalette(b, 3, &a, &r, &g, &bl);
  EXPECT_EQ((std::vector<int>{a, r, g, bl}), (std::vector<int>{10, 255, 128, 7}));
  EXPECT_EQ(cache(b, 3), vk_bitmap_color16(255, 128, 7));
  vk_bitmap_setpalette(b, -1, 1, 1, 1, 1);

  // setallpalette copies the entries and rebuilds the cache; the picture stays.
  static uint8_t grey[vk_bitmap_palettesize];
  // Fills red, green and blue of entry i with i and skips the alpha byte, which stays 0 because
  // the array is static.
  for (int i = 0; i < 256; i++) memset(grey + i * 4 + 1, i, 3);
  vk_bitmap_setallpalette(b, grey);
  EXPECT_EQ(vk_test_palette(b), std::vector<uint8_t>(grey, grey + sizeof grey));
  EXPECT_EQ(cache(b, 200), vk_bitmap_color16(200, 200, 200));
  EXPECT_EQ(vk_test_picture(b), (std::vector<uint8_t>{5, 9, 5, 0}));
  vk_bitmap_free(b);
}

TEST_F(BitmapObjectTest, ChangePaletteMovesPixelsToTheNearestEntry) {
  vk_tbitmap *b = vk_test_bitmap(4, 1, 8, {5, 9, 5, 0xFF});
  // Entry 9 is the first to hold the colour of entry 5.
  vk_bitmap_setpalette(b, 9, 0, 10, 20, 30);
  vk_bitmap_setpalette(b, 5, 0, 10, 20, 30);
  vk_bitmap_crunch(b, 6);
  // Pixels of entry 5 must move before the entry turns red: they look for the old colour (10, 20,
  // 30) among the other entries and find it at 9. Pixels already at 9 or 0xFF stay.
  vk_bitmap_changepalette(b, 5, 0, 200, 0, 0);
  EXPECT_EQ(b->crunch, 0) << "the remap uncrunches first";
  EXPECT_EQ(vk_test_picture(b), (std::vector<uint8_t>{9, 9, 9, 0xFF}));
  EXPECT_EQ(entry(b, 5), (std::vector<uint8_t>{0, 200, 0, 0}));

  // The same palette changes nothing; another one remaps every pixel to its nearest new entry.
  static uint8_t palette[vk_bitmap_palettesize];
  memcpy(palette, b->ptrpalette, sizeof palette);
  vk_bitmap_changeallpalette(b, palette);
  EXPECT_EQ(vk_test_picture(b), (std::vector<uint8_t>{9, 9, 9, 0xFF}));
  // The lower half becomes black and the upper half white, which gives many equal matches. The
  // white pixel 0xFF ends at 128, the lowest white index, so the first of equally near entries
  // wins.
  for (int i = 0; i < 256; i++) {
    palette[i * 4] = 0;
    memset(palette + i * 4 + 1, i < 128 ? 0 : 255, 3);
  }
  palette[2 * 4 + 1] = 10;  // entry 2 is nearest to (0, 10, 20, 30)
  palette[2 * 4 + 2] = 20;
  palette[2 * 4 + 3] = 30;
  vk_bitmap_changeallpalette(b, palette);
  EXPECT_EQ(vk_test_picture(b), (std::vector<uint8_t>{2, 2, 2, 128}));
  EXPECT_EQ(cache(b, 2), vk_bitmap_color16(10, 20, 30));
  vk_bitmap_free(b);
}

TEST_F(BitmapObjectTest, ModuleStateDefaults) {
  // Values other than the defaults are set first, so the second install has to put the defaults
  // back for the checks to pass.
  vk_bitmap_setglobalflag(3);
  vk_bitmap_setcrunchtc(1);
  vk_bitmap_setcrunchquantization(5);
  vk_bitmap_install();
  EXPECT_EQ(vk_bitmap_getglobalflag(), 15);
  EXPECT_EQ(vk_bitmap_getcrunchtc(), 8);
  EXPECT_EQ(vk_bitmap_getcrunchquantization(), -1);
}

}  // namespace
