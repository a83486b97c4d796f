// Bitmap blits (block, zoom, rotozoom), screen capture and fades: known answers of the source
// decodings, clipping, zoom columns and turns; the three blits against a numpy reference written
// from their rules; random calls over the whole int range that must stay inside the picture and
// the draw buffer; the crunch state a blit leaves; the frames a fade presents; a program's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_dsp.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"
#include "screen/vk_screenblend.h"
#include "screen/vk_screentest.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// A raw bitmap of the depth holding the bytes (the rest of the picture left 0).
vk_tbitmap *makebitmap(int depth, int sizex, int sizey, const std::vector<uint8_t> &bytes) {
  vk_tbitmap *b = vk_bitmap_create("blit", sizex, sizey, depth);
  if (!bytes.empty()) memcpy(b->picture.get(), bytes.data(), std::min<size_t>(bytes.size(), static_cast<size_t>(b->size)));
  return b;
}

// A 16-bit bitmap of one row whose pixels hold their column + 1.
vk_tbitmap *ramp(int sizex, int sizey = 1) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < sizey; y++)
    for (int x = 0; x < sizex; x++) {
      int v = (y << 8) | (x + 1);
      bytes.push_back(static_cast<uint8_t>(v));
      bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
  return makebitmap(16, sizex, sizey, bytes);
}

class ScreenBlitTest : public VkScreenTest {
 protected:
  void SetUp() override {
    VkScreenTest::SetUp();
    vk_bitmap_install();
  }
  // Row y of the screen as the values its pixels hold.
  static std::vector<int> line(int y) {
    std::vector<int> v;
    for (int x = 0; x < vk_screen_getsizex(); x++) v.push_back(at(x, y));
    return v;
  }
};

// One source pixel over one destination pixel, as each depth's decoding, threshold and weight give
// it: the known answers of the blit rules.
TEST_F(ScreenBlitTest, SourcePixelsOfEveryDepthGiveTheirKnownAnswers) {
  screen(4, 4);
  struct row {
    const char *name;
    int depth;
    std::vector<uint8_t> pixel;
    int type, fa, fr, fg, fb;
    uint16_t under, expected;
  } rows[] = {
      {"12-bit alpha 7 skipped by flatbinary", 12, {0x00, 0x7F}, 8, 255, 255, 255, 255, 0x1234, 0x1234},
      {"12-bit alpha 8 drawn by flatbinary", 12, {0x00, 0x8F}, 8, 255, 255, 255, 255, 0x1234, 0xF000},
      {"12-bit alpha 8 weighs 127", 12, {0x00, 0x8F}, 10, 255, 255, 255, 255, 0x0000, 0x7000},
      {"12-bit alpha 9 weighs 158", 12, {0x00, 0x9F}, 10, 255, 255, 255, 255, 0x0000, 0x9000},
      {"15-bit without its flag skipped", 15, {0x00, 0x7C}, 8, 255, 255, 255, 255, 0x1234, 0x1234},
      {"15-bit without its flag skipped (gour)", 15, {0x00, 0x7C}, 9, 255, 255, 255, 255, 0x1234, 0x1234},
      {"15-bit without its flag weighs 0", 15, {0x00, 0x7C}, 10, 255, 255, 255, 255, 0x1234, 0x1234},
      {"15-bit with its flag weighs 255", 15, {0x00, 0xFC}, 10, 255, 255, 255, 255, 0x0000, 0xF000},
      {"16-bit copied by flatbinary", 16, {0x34, 0x12}, 8, 255, 255, 255, 255, 0xFFFF, 0x1234},
      {"16-bit weighs drawalpha", 16, {0x00, 0xF8}, 10, 128, 255, 255, 255, 0x0000, 0x7800},
      {"24-bit copied by flatbinary", 24, {0xF8, 0x00, 0xF8}, 8, 0, 0, 0, 0, 0x0000, 0xF81F},
      {"32-bit red 248 at full drawalpha", 32, {255, 248, 0, 0}, 10, 255, 255, 255, 255, 0x0000, 0xF000},
      {"32-bit alpha 127 skipped", 32, {127, 248, 0, 0}, 8, 255, 255, 255, 255, 0x1234, 0x1234},
      {"gour scales red by 255/256", 24, {8, 0, 0}, 1, 255, 255, 200, 255, 0x0000, 0x0000},
      {"full factors copy", 24, {8, 0, 0}, 1, 255, 254, 254, 255, 0x0000, 0x0800},
      // (248 x 128 x 128) >> 15 = 124 over white, 126 in green.
      {"gourmul in one step", 24, {128, 128, 128}, 7, 255, 128, 128, 128, 0xFFFF, 0x7BEF},
      {"flatmul by 128 keeps", 24, {128, 128, 128}, 6, 255, 255, 255, 255, 0xFFFF, 0xFFFF},
      {"gouradd with no colour leaves", 24, {255, 255, 255}, 3, 255, 0, 0, 0, 0x1234, 0x1234},
      {"gouralpha with no alpha leaves", 24, {255, 255, 255}, 11, 0, 255, 255, 0, 0x1234, 0x1234},
      {"flatsub floors", 24, {255, 0, 0}, 4, 255, 255, 255, 255, 0x1234, 0x0234},
      {"unknown type draws nothing", 24, {255, 255, 255}, 12, 255, 255, 255, 255, 0x1234, 0x1234},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    vk_tbitmap *b = makebitmap(r.depth, 1, 1, r.pixel);
    fillscreen(r.under);
    vk_screen_drawbitmap(1, 1, b, r.type, r.fa, r.fr, r.fg, r.fb);
    EXPECT_EQ(at(1, 1), r.expected);
    EXPECT_EQ(at(0, 0), r.under) << "only the one pixel";
    vk_bitmap_free(b);
  }
  // An 8-bit entry of alpha 127: skipped by the binary types, drawn (its RGB565 value) by the others.
  vk_tbitmap *b = makebitmap(8, 1, 1, {7});
  vk_bitmap_setpalette(b, 7, 127, 255, 0, 0);
  for (int type : {0, 8, 9, 2}) {
    fillscreen(0x0001);
    vk_screen_drawbitmap(0, 0, b, type, 255, 255, 255, 255);
    EXPECT_EQ(at(0, 0), type == 8 || type == 9 ? 0x0001 : type == 0 ? 0xF800 : 0xF801) << "type " << type;
  }
  vk_bitmap_free(b);
}

// The block blit's clipping: the block, the screen and the bitmap placed at (startx - blockstartx).
TEST_F(ScreenBlitTest, BlocksAreCutByTheScreenTheBitmapAndTheirOwnSize) {
  screen(8, 1);
  vk_tbitmap *b = ramp(6);
  struct row {
    int startx, blockstartx, blocksizex;
    std::vector<int> expected;
  } rows[] = {
      {-3, 0, 6, {4, 5, 6, 0, 0, 0, 0, 0}},     // source column 3 at column 0
      {0, -3, 6, {0, 0, 0, 1, 2, 3, 0, 0}},     // source column 0 at column 3, the end at startx + 6
      {5, 0, 6, {0, 0, 0, 0, 0, 1, 2, 3}},      // cut by the screen
      {0, 4, 6, {5, 6, 0, 0, 0, 0, 0, 0}},      // cut by the bitmap
      {0, 6, 6, {0, 0, 0, 0, 0, 0, 0, 0}},      // starts past the bitmap
      {2, 1, -2, {0, 0, 0, 0, 0, 0, 0, 0}},     // never mirrored
      {INT_MAX, 0, INT_MAX, {0, 0, 0, 0, 0, 0, 0, 0}},
      {INT_MIN, INT_MIN, INT_MAX, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const row &r : rows) {
    vk_screen_clear();
    vk_screen_drawbitmapblock(r.startx, 0, r.blockstartx, 0, r.blocksizex, 1, b, 0, 255, 255, 255, 255);
    EXPECT_EQ(line(0), r.expected) << "startx " << r.startx << " blockstartx " << r.blockstartx;
  }
  vk_bitmap_free(b);
}

// Zoom columns in 20.12 steps, truncated, and the left clip that drops the sub-pixel phase.
TEST_F(ScreenBlitTest, ZoomedBlocksSampleTheColumnsOfTheirSteps) {
  screen(10, 2);
  vk_tbitmap *b = ramp(16);
  struct row {
    int startx, sizex, blockstartx, blocksizex;
    std::vector<int> expected;
  } rows[] = {
      {0, 8, 0, 4, {1, 1, 2, 2, 3, 3, 4, 4, 0, 0}},   // step 2048
      {0, 4, 2, 8, {3, 5, 7, 9, 0, 0, 0, 0, 0, 0}},   // step 8192, from blockstartx
      {0, 2, 0, 3, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}},   // step 6144
      {0, 3, 0, 10, {1, 4, 7, 0, 0, 0, 0, 0, 0, 0}},  // step 13653
      // 4 columns 8 wide at -3: the block start moves on by 2, the last sample one past the block.
      {-3, 8, 0, 4, {3, 3, 4, 4, 5, 0, 0, 0, 0, 0}},
      // A negative block start reads as 0 when scaled; the destination stays.
      {1, 4, -5, 2, {0, 1, 1, 2, 2, 0, 0, 0, 0, 0}},
      // Samples past the bitmap's last column read that column.
      {0, 4, 14, 4, {15, 16, 16, 16, 0, 0, 0, 0, 0, 0}},
      {0, 0, 0, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const row &r : rows) {
    vk_screen_clear();
    vk_screen_drawbitmapzoom(r.startx, 0, r.sizex, 2, r.blockstartx, 0, r.blocksizex, 1, b, 0, 255, 255, 255, 255);
    EXPECT_EQ(line(0), r.expected) << "sizex " << r.sizex << " blocksizex " << r.blocksizex;
    EXPECT_EQ(line(1), r.expected) << "both rows show source row 0";
  }
  // Equal sizes are the block blit: a negative block start shifts the destination.
  vk_screen_clear();
  vk_screen_drawbitmapzoom(0, 0, 2, 1, -1, 0, 2, 1, b, 0, 255, 255, 255, 255);
  EXPECT_EQ(line(0), (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  vk_bitmap_free(b);
}

// Turns about the destination's centre: a full turn shows the block unchanged, a quarter turn
// loses the column that falls outside the scanned box, a 1 x 1 destination draws nothing and
// angle 1 is not the identity.
TEST_F(ScreenBlitTest, TurnedBlocksMapThroughTheTables) {
  screen(12, 12);
  vk_tbitmap *b = ramp(4, 4);
  auto drawn = [] {
    std::vector<int> v;
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 12; x++)
        if (at(x, y)) v.push_back(at(x, y));
    std::sort(v.begin(), v.end());
    return v;
  };
  vk_screen_drawbitmaprotozoom(4, 4, 4, 4, 0, 0, 4, 4, 8192, b, 0, 255, 255, 255, 255);
  std::vector<uint16_t> full(pixels(), pixels() + 144);
  vk_screen_clear();
  vk_screen_drawbitmap(4, 4, b, 0, 255, 255, 255, 255);
  EXPECT_EQ(full, std::vector<uint16_t>(pixels(), pixels() + 144)) << "a full turn";

  vk_screen_clear();
  vk_screen_drawbitmaprotozoom(4, 4, 4, 4, 0, 0, 4, 4, 2048, b, 0, 255, 255, 255, 255);
  std::vector<int> quarter = drawn();
  EXPECT_EQ(quarter.size(), 12u);
  for (int v : quarter) EXPECT_NE(v & 0xFF, 1) << "source column 0 falls outside the box";
  // (cx + d, cy) shows (Rc, Pc + d): pixel (7, 6) is source (2, 3).
  EXPECT_EQ(at(7, 6), (3 << 8) | 3);

  vk_screen_clear();
  vk_screen_drawbitmaprotozoom(4, 4, 1, 1, 0, 0, 4, 4, 2048, b, 0, 255, 255, 255, 255);
  EXPECT_TRUE(drawn().empty()) << "r = 0";

  vk_screen_drawbitmaprotozoom(2, 2, 8, 8, 0, 0, 4, 4, 1, b, 0, 255, 255, 255, 255);
  std::vector<uint16_t> one(pixels(), pixels() + 144);
  vk_screen_clear();
  vk_screen_drawbitmaprotozoom(2, 2, 8, 8, 0, 0, 4, 4, 0, b, 0, 255, 255, 255, 255);
  EXPECT_NE(one, std::vector<uint16_t>(pixels(), pixels() + 144)) << "angle 1 moves samples";
  vk_bitmap_free(b);
}

// A blit of the reference comparison: its kind ("block", "zoom", "roto"), its arguments after
// the bitmap's place, the bitmap and the screen under it.
struct refblit {
  std::string kind;
  std::vector<int> args;
  int depth, sizex, sizey;
  std::vector<uint8_t> picture, palette, under;
};

// Runs each blit on a screen of the size over its own screen contents and compares every pixel
// with the numpy reference written from the blit rules.
void checkagainstreference(std::vector<refblit> &cases, int width, int height, std::mt19937 &random) {
  using blit = refblit;
  // The engine's pictures, and its palettes made from random entries (the RGB565 cache by the
  // bitmap module) for the reference.
  std::vector<std::vector<uint16_t>> engine;
  auto hex = [](const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t v : bytes) {
      s += digits[v >> 4];
      s += digits[v & 15];
    }
    return s;
  };
  const std::string in = vk_test_binarydir() + "/blit_cases.json", out = vk_test_binarydir() + "/blit_results.txt";
  {
    std::ofstream f(in);
    for (blit &c : cases) {
      vk_tbitmap *b = makebitmap(c.depth, c.sizex, c.sizey, c.picture);
      for (int i = 0; i < 256; i++)
        vk_bitmap_setpalette(b, i, static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                             static_cast<int>(random() % 256), static_cast<int>(random() % 256));
      c.palette.assign(b->ptrpalette.get(), b->ptrpalette.get() + vk_bitmap_paletteblocksize);
      uint16_t *screenpixels = static_cast<uint16_t *>(vk_screen_getbuffer());
      memcpy(screenpixels, c.under.data(), c.under.size());
      const std::vector<int> &a = c.args;
      if (c.kind == "block")
        vk_screen_drawbitmapblock(a[0], a[1], a[2], a[3], a[4], a[5], b, a[6], a[7], a[8], a[9], a[10]);
      else if (c.kind == "zoom")
        vk_screen_drawbitmapzoom(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], b, a[8], a[9], a[10], a[11], a[12]);
      else
        vk_screen_drawbitmaprotozoom(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], b, a[9], a[10], a[11], a[12],
                                     a[13]);
      engine.emplace_back(screenpixels, screenpixels + width * height);
      vk_bitmap_free(b);
      f << "{\"kind\":\"" << c.kind << "\",\"args\":[";
      for (size_t i = 0; i < a.size(); i++) f << (i ? "," : "") << a[i];
      f << "],\"depth\":" << c.depth << ",\"bsizex\":" << c.sizex << ",\"bsizey\":" << c.sizey << ",\"picture\":\""
        << hex(c.picture) << "\",\"palette\":\"" << hex(c.palette) << "\",\"width\":" << width
        << ",\"height\":" << height << ",\"screen\":\"" << hex(c.under) << "\"}\n";
    }
  }
  const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/screen/blit_reference.py " + in + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream f(out);
  std::string line;
  size_t n = 0, failures = 0;
  for (; std::getline(f, line) && n < cases.size(); n++) {
    ASSERT_EQ(line.size(), static_cast<size_t>(width * height * 4));
    for (int i = 0; i < width * height; i++) {
      uint16_t expected = static_cast<uint16_t>(std::stoi(line.substr(i * 4 + 2, 2) + line.substr(i * 4, 2), nullptr, 16));
      if (engine[n][static_cast<size_t>(i)] != expected) {
        const blit &c = cases[n];
        std::ostringstream args;
        for (int a : c.args) args << a << " ";
        ADD_FAILURE() << c.kind << " depth " << c.depth << " bitmap " << c.sizex << "x" << c.sizey << " args " << args.str()
                      << ": pixel (" << i % width << ", " << i / width << ") is " << engine[n][static_cast<size_t>(i)]
                      << ", the reference " << expected;
        failures++;
        break;
      }
    }
    if (failures >= 5) break;
  }
  if (failures == 0) {
    EXPECT_EQ(n, cases.size());
  }
  remove(in.c_str());
  remove(out.c_str());
}

// The three blits over random bitmaps of every depth, every draw type and factor, and positions
// past every edge, against the reference written from their rules (screen/blit_reference.py).
TEST_F(ScreenBlitTest, EveryBlitEqualsTheReferencePixelForPixel) {
  const int width = 24, height = 18;
  screen(width, height);
  std::mt19937 random(4242);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const int depths[] = {8, 12, 15, 16, 24, 32};
  const int angles[] = {0, 1, 2048, 4096, 8192, -8192, 1000, -3000, 6000};
  using blit = refblit;
  std::vector<blit> cases;
  for (int n = 0; n < 1800; n++) {
    blit c;
    c.kind = n % 3 == 0 ? "block" : n % 3 == 1 ? "zoom" : "roto";
    c.depth = depths[n / 3 % 6];
    int type = n / 18 % 12;
    c.sizex = pick(1, 12);
    c.sizey = pick(1, 12);
    c.picture.resize(static_cast<size_t>(vk_bitmap_calculatepixelsize(c.sizex, c.sizey, c.depth)));
    for (uint8_t &v : c.picture) v = static_cast<uint8_t>(random());
    c.under.resize(width * height * 2);
    for (uint8_t &v : c.under) v = static_cast<uint8_t>(random());
    auto factor = [&] {
      int k = pick(0, 5);
      return k == 0 ? 255 : k == 1 ? 254 : k == 2 ? pick(-10, 0) : k == 3 ? pick(190, 300) : pick(0, 255);
    };
    std::vector<int> paint = {pick(0, 20) == 0 ? 12 : type, factor(), factor(), factor(), factor()};
    if (pick(0, 4) == 0) paint[2] = paint[3] = paint[4] = 254 + pick(0, 1);
    int startx = pick(-20, 30), starty = pick(-20, 24);
    int bsx = pick(-4, c.sizex + 1), bsy = pick(-4, c.sizey + 1);
    int bw = pick(-1, 2 * c.sizex), bh = pick(-1, 2 * c.sizey);
    if (c.kind == "block") {
      c.args = {startx, starty, bsx, bsy, bw, bh};
    } else {
      int sx = pick(0, 3) == 0 ? bw : pick(-1, 3 * c.sizex), sy = pick(0, 3) == 0 ? bh : pick(-1, 3 * c.sizey);
      c.args = {startx, starty, sx, sy, bsx, bsy, bw, bh};
      if (c.kind == "roto") c.args.push_back(pick(0, 2) == 0 ? pick(-20000, 20000) : angles[pick(0, 8)]);
    }
    c.args.insert(c.args.end(), paint.begin(), paint.end());
    cases.push_back(c);
  }
  checkagainstreference(cases, width, height, random);
}

// Zoomed blocks one source column wide drawn across long rows, and one source row high drawn
// down long columns (window chrome stretches its pictures so), of every depth and draw type, with
// factors at and around the top: the runs that sample one source pixel against the reference.
TEST_F(ScreenBlitTest, StretchedColumnsAndRowsEqualTheReference) {
  const int width = 160, height = 120;
  screen(width, height);
  std::mt19937 random(777);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const int depths[] = {8, 12, 15, 16, 24, 32};
  std::vector<refblit> cases;
  for (int n = 0; n < 288; n++) {
    refblit c;
    c.kind = "zoom";
    c.depth = depths[n % 6];
    const int type = n / 6 % 12;
    const bool across = n / 72 % 2 == 0;
    c.sizex = pick(1, 6);
    c.sizey = pick(1, 6);
    c.picture.resize(static_cast<size_t>(vk_bitmap_calculatepixelsize(c.sizex, c.sizey, c.depth)));
    for (uint8_t &v : c.picture) v = static_cast<uint8_t>(random());
    // Pictures whose alpha is all set or all clear as well as random.
    if (n / 144 == 1 && (c.depth == 32 || c.depth == 15 || c.depth == 12)) {
      const int step = c.depth == 32 ? 4 : 2;
      const bool set = pick(0, 1) == 1;
      for (size_t i = 0; i + step <= c.picture.size(); i += step) {
        if (c.depth == 32) c.picture[i] = set ? 255 : 0;
        else if (c.depth == 15) c.picture[i + 1] = static_cast<uint8_t>(set ? c.picture[i + 1] | 0x80 : c.picture[i + 1] & 0x7f);
        else c.picture[i + 1] = static_cast<uint8_t>(set ? c.picture[i + 1] | 0xf0 : c.picture[i + 1] & 0x0f);
      }
    }
    c.under.resize(width * height * 2);
    for (uint8_t &v : c.under) v = static_cast<uint8_t>(random());
    const int factors[] = {255, 254, 256, 0, 128, 300};
    auto factor = [&] { return pick(0, 2) == 0 ? pick(0, 255) : factors[pick(0, 5)]; };
    const int bx = pick(0, c.sizex - 1), by = pick(0, c.sizey - 1);
    const int startx = pick(-10, 20), starty = pick(-10, 20);
    if (across)
      c.args = {startx, starty, pick(64, 170), pick(1, 40), bx, by, 1, pick(1, c.sizey - by)};
    else
      c.args = {startx, starty, pick(1, 40), pick(64, 130), bx, by, pick(1, c.sizex - bx), 1};
    for (int v : {type, factor(), factor(), factor(), factor()}) c.args.push_back(v);
    cases.push_back(c);
  }
  checkagainstreference(cases, width, height, random);
}

// Random calls with ints from the whole range over bitmaps of every depth, raw (their pictures in
// buffers exactly as long) and crunched: nothing is read outside a picture and nothing written
// outside the draw buffer (a buffer exactly as long).
TEST_F(ScreenBlitTest, RandomCallsStayInsideThePictureAndTheDrawBuffer) {
  screen(40, 30);
  void *own = vk_screen_getbuffer();
  VkLowBytes drawbuffer(std::vector<uint8_t>(40 * 30 * 2));
  vk_screen_setbuffer(drawbuffer.data());
  std::mt19937 random(99);
  auto any = [&] {
    switch (random() % 4) {
      case 0: return static_cast<int>(random());
      case 1: return static_cast<int>(random() % 80) - 30;
      case 2: return static_cast<int>(random() % 5) - 2;
      default: {
        const int edges[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0, 1, -1, 4096, 65536, 1 << 20};
        return edges[random() % 10];
      }
    }
  };
  const int depths[] = {8, 12, 15, 16, 24, 32};
  const int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    int depth = depths[random() % 6], sx = 1 + static_cast<int>(random() % 9), sy = 1 + static_cast<int>(random() % 9);
    vk_tbitmap *b = vk_bitmap_create("fuzz", sx, sy, depth);
    for (int i = 0; i < b->size; i++) b->picture.get()[i] = static_cast<uint8_t>(random());
    const bool crunched = round % 16 == 0;
    VkLowBytes picture(b->picture.get(), static_cast<size_t>(b->size));
    uint8_t *kept = b->picture.get();
    if (crunched)
      vk_bitmap_crunch(b, 1 + round % 6);
    else
      b->picture = picture.data();
    int p[15];
    for (int &v : p) v = any();
    int type = static_cast<int>(random() % 14) - 1;
    switch (random() % 4) {
      case 0: vk_screen_drawbitmapblock(p[0], p[1], p[2], p[3], p[4], p[5], b, type, p[6], p[7], p[8], p[9]); break;
      case 1: vk_screen_drawbitmapzoom(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], b, type, p[8], p[9], p[10], p[11]); break;
      case 2:
        vk_screen_drawbitmaprotozoom(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], b, type, p[9], p[10], p[11], p[12]);
        break;
      default:
        if (depth == 16) vk_screen_capturebitmap(p[0], p[1], b);
        vk_screen_drawbitmap(p[0], p[1], b, type, p[2], p[3], p[4], p[5]);
        break;
    }
    if (!crunched) b->picture = kept;
    vk_bitmap_free(b);
  }
  vk_screen_setbuffer(own);
}

// A blit past its early returns leaves a crunched bitmap raw, even when it draws nothing; the calls
// that draw nothing by their type and factors leave it crunched.
TEST_F(ScreenBlitTest, ABlitLeavesTheBitmapRawUnlessItsTypeDrawsNothing) {
  screen(8, 8);
  struct row {
    const char *name;
    int form, x, type, fa, fr, fg, fb, crunch;
  } rows[] = {
      {"block off the screen", 0, 100, 0, 255, 255, 255, 255, 0},
      {"zoom off the screen", 1, 100, 0, 255, 255, 255, 255, 0},
      {"rotozoom off the screen", 2, 100, 0, 255, 255, 255, 255, 0},
      {"gouradd with colour factors 0", 0, 0, 3, 255, 0, 0, 0, vk_crunch_typelzss},
      {"gouralpha with drawalpha 0", 0, 0, 11, 0, 255, 100, 255, vk_crunch_typelzss},
      {"gouralpha with drawalpha 0 and full factors", 0, 0, 11, 0, 255, 255, 255, 0},
      {"unknown type", 0, 0, 12, 255, 255, 255, 255, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    vk_tbitmap *b = ramp(8, 8);
    vk_bitmap_crunch(b, vk_crunch_typelzss);
    ASSERT_EQ(b->crunch, vk_crunch_typelzss);
    if (r.form == 0) vk_screen_drawbitmapblock(r.x, 0, 0, 0, 8, 8, b, r.type, r.fa, r.fr, r.fg, r.fb);
    if (r.form == 1) vk_screen_drawbitmapzoom(r.x, 0, 16, 16, 0, 0, 8, 8, b, r.type, r.fa, r.fr, r.fg, r.fb);
    if (r.form == 2) vk_screen_drawbitmaprotozoom(r.x, 0, 8, 8, 0, 0, 8, 8, 100, b, r.type, r.fa, r.fr, r.fg, r.fb);
    EXPECT_EQ(b->crunch, r.crunch);
    vk_bitmap_free(b);
  }
  // A crunched bitmap draws its pixels.
  vk_tbitmap *b = ramp(8, 8);
  vk_bitmap_crunch(b, vk_crunch_typemultiple);
  vk_screen_drawbitmap(0, 0, b, 0, 255, 255, 255, 255);
  EXPECT_EQ(at(7, 7), (7 << 8) | 8);
  vk_bitmap_free(b);
  // A freed bitmap is not drawn.
  vk_screen_clear();
  b = ramp(8, 8);
  vk_bitmap_free(b);
  vk_screen_drawbitmap(0, 0, b, 0, 255, 255, 255, 255);
  EXPECT_EQ(at(0, 0), 0);
}

// Capture: the screen area at a start clipped to the screen lands in the matching bitmap pixels.
TEST_F(ScreenBlitTest, CaptureCopiesTheScreenAreaIntoA16BitBitmap) {
  screen(20, 20);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) pixels()[y * 20 + x] = static_cast<uint16_t>(y * 100 + x + 1);
  vk_tbitmap *b = vk_bitmap_create("capture", 12, 12, 16);
  auto pixel = [b](int x, int y) { return reinterpret_cast<uint16_t *>(b->picture.get())[y * 12 + x]; };
  vk_screen_capturebitmap(-2, -3, b);
  EXPECT_EQ(pixel(0, 0), 0) << "outside the screen: kept";
  EXPECT_EQ(pixel(2, 3), 1) << "screen (0, 0)";
  EXPECT_EQ(pixel(11, 11), 8 * 100 + 9 + 1);
  vk_screen_capturebitmap(15, 15, b);
  EXPECT_EQ(pixel(0, 0), 15 * 100 + 16);
  EXPECT_EQ(pixel(4, 4), 19 * 100 + 20);
  EXPECT_EQ(pixel(5, 5), 2 * 100 + 4) << "past the screen's edge: kept from (3, 2)";
  vk_bitmap_crunch(b, vk_crunch_typerle);
  vk_screen_capturebitmap(20, 0, b);
  EXPECT_EQ(b->crunch, vk_crunch_typerle) << "a start at the right edge changes nothing";
  vk_screen_capturebitmap(0, 0, b);
  EXPECT_EQ(b->crunch, 0);
  EXPECT_EQ(pixel(11, 11), 11 * 100 + 12);
  vk_bitmap_free(b);
  vk_tbitmap *b8 = vk_bitmap_create("capture", 4, 4, 8);
  vk_screen_capturebitmap(0, 0, b8);
  EXPECT_EQ(b8->picture.get()[0], 0) << "8 bits: nothing";
  vk_bitmap_free(b8);
}

// The frames a fade presents, watched at each flush: with a forced frame time of 256 the draw
// alphas step by a quarter; a negative frame time still ends every fade.
std::vector<uint16_t> g_frames;
void watch() { g_frames.push_back(static_cast<uint16_t *>(vk_screen_getbuffer())[0]); }

TEST_F(ScreenBlitTest, FadesPresentTheirFramesInOrderAndAlwaysEnd) {
  screen(4, 4);
  vk_tbitmap *white = makebitmap(16, 4, 4, std::vector<uint8_t>(32, 0xFF));
  vk_tbitmap *red = makebitmap(16, 4, 4, {});
  for (int i = 0; i < 16; i++) reinterpret_cast<uint16_t *>(red->picture.get())[i] = 0xF800;
  // White over black at a weight of w: each channel (248 * w) >> 8.
  auto over = [](int w) {
    return vk_screen_pixelpack((248 * w) >> 8, (252 * w) >> 8, (248 * w) >> 8);
  };
  vk_screen_setflushobserver(watch);
  vk_sys_forcetimer(256);
  g_frames.clear();
  vk_screen_fadein(white, 0, 1024);
  EXPECT_EQ(g_frames, (std::vector<uint16_t>{0, over(0), over(63), over(127), over(191), 0xFFFF}));
  g_frames.clear();
  vk_screen_fadeout(white, 0x001F, 1024);
  // Over blue: alpha 255 weighs 255, the others themselves.
  auto overblue = [](int w) {
    return vk_screen_pixelpack((248 * w) >> 8, (252 * w) >> 8, 248 + (((248 - 248) * w) >> 8));
  };
  EXPECT_EQ(g_frames, (std::vector<uint16_t>{0xFFFF, overblue(255), overblue(191), overblue(127), overblue(63), 0x001F}));
  g_frames.clear();
  vk_screen_fadebitmap(white, red, 512);
  ASSERT_EQ(g_frames.size(), 4u);
  EXPECT_EQ(g_frames.front(), 0xF800);
  EXPECT_EQ(g_frames.back(), 0xFFFF);
  g_frames.clear();
  vk_screen_fade(white, 0, 0);
  EXPECT_EQ(g_frames.size(), 12u) << "in and out back to back";
  g_frames.clear();
  vk_screen_fadein(white, 0, 0);
  EXPECT_TRUE(g_frames.empty()) << "time 0 presents nothing";
  // A frame time below 1 counts as 1 ms: 10 frames for 10 ms.
  vk_sys_forcetimer(-5);
  g_frames.clear();
  vk_screen_fadein(white, 0, 10);
  EXPECT_EQ(g_frames.size(), 12u);
  vk_sys_forcetimer(0);
  vk_screen_setflushobserver(nullptr);
  vk_bitmap_free(white);
  vk_bitmap_free(red);
}

// A program draws a bitmap of each depth plain, zoomed and turned through the bound operations,
// and the draw buffer equals the one the same native calls make.
class ScreenBlitScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    for (vk_tpimfunction cb : {vk_screen_importcb, vk_dsp_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_screen_insertmode(32, 24, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(32, 24, 16, -1, "console");
    vk_screen_clear();
  }
};

TEST_F(ScreenBlitScriptTest, AProgramsBlitsEqualTheNativeCalls) {
  for (int depth : {8, 12, 15, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    vk_tbitmap *b = vk_bitmap_create("script", 6, 5, depth);
    for (int i = 0; i < b->size; i++) b->picture.get()[i] = static_cast<uint8_t>(i * 37 + 11);
    auto native = [b] {
      vk_screen_clear();
      vk_screen_drawbitmap(1, 2, b, 10, 200, 255, 255, 255);
      vk_screen_drawbitmapblock(20, 1, 1, 1, 4, 3, b, 2, 255, 255, 255, 255);
      vk_screen_drawbitmapzoom(8, 8, 13, 7, 0, 0, 6, 5, b, 1, 255, 100, 200, 50);
      vk_screen_drawbitmaprotozoom(20, 10, 9, 11, 1, 0, 5, 5, 700, b, 8, 255, 255, 255, 255);
      return vk_dsp_getcrc(0, vk_screen_getbuffer(), vk_screen_getsize());
    };
    const int expected = native();
    vk_screen_clear();
    char source[2048];
    snprintf(source, sizeof source, R"(
class blits
import all
var b void %u
var buffer void 0
var crc int 0
main:
  callcfunction vk_screen_drawbitmap, 1, 2, b, 10, 200, 255, 255, 255
  callcfunction vk_screen_drawbitmapblock, 20, 1, 1, 1, 4, 3, b, 2, 255, 255, 255, 255
  callcfunction vk_screen_drawbitmapzoom, 8, 8, 13, 7, 0, 0, 6, 5, b, 1, 255, 100, 200, 50
  callcfunction vk_screen_drawbitmaprotozoom, 20, 10, 9, 11, 1, 0, 5, 5, 700, b, 8, 255, 255, 255, 255
  callcfunction vk_screen_getbuffer
  mov buffer, $a0
  callcfunction vk_screen_getsize
  callcfunction vk_dsp_getcrc, 0, buffer, $d0
  mov crc, $d0
  end $d0
)",
             vk_ptrtoword(b));
    vk_tpim *c = vk_test_pimbuild(source);
    ASSERT_NE(c, nullptr);
    vk_pim_processimport(c);
    EXPECT_EQ(run(c), 0);
    EXPECT_EQ(ivar("crc"), expected);
    vk_pim_free(c);
    vk_bitmap_free(b);
  }
}

}  // namespace
