// Drawing primitives and pixel access on small screens: known answers of the twelve draw types
// worked by hand, the factor and weight rules, line walks and clipping, the theme frames, and
// random calls over the whole int range that must stay inside the draw buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "screen/vk_screenblend.h"
#include "screen/vk_screentest.h"

namespace {

class ScreenDrawTest : public VkScreenTest {
 protected:
  // Pixels that are not 0, with their values.
  static std::set<std::pair<int, int>> painted() {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < vk_screen_getsizey(); y++)
      for (int x = 0; x < vk_screen_getsizex(); x++)
        if (at(x, y)) s.insert({x, y});
    return s;
  }
};

// One call in each of the three shapes over a destination pixel, as the twelve types give it.
// Destination (72, 128, 200) = 0x4C19, colour (alpha 200; 100, 60, 30), factors (150; 254, 0,
// 100): F = (255, 0, 100), T = (99, 0, 11), W = (200 * 150) >> 8 = 117 (no step). drawgreen 0
// keeps the gour types apart from the flat ones in the line and the box.
TEST_F(ScreenDrawTest, EveryDrawTypeGivesItsKnownAnswerInThePixelTheLineAndTheBox) {
  screen(8, 8);
  struct row {
    int type;
    uint16_t pixel, shape;  // drawpixel; drawline and drawbox
  } rows[] = {
      {0, 0x61E3, 0x61E3},   // S = (100, 60, 30) -> (96, 60, 24)
      {1, 0x6001, 0x6001},   // T = (99, 0, 11) -> (96, 0, 8)
      {2, 0xADFC, 0xADFC},   // D + S = (172, 188, 230)
      {3, 0xAC1A, 0xAC1A},   // D + T = (171, 128, 211)
      {4, 0x0235, 0x0235},   // D - S = (0, 68, 170)
      {5, 0x0417, 0x0417},   // D - T = (0, 128, 189)
      {6, 0x39E5, 0x39E5},   // (D * S) >> 7 = (56, 60, 46)
      {7, 0x3802, 0x3002},   // (D * S * F) >> 15 = (56, 0, 18); (D * T) >> 7 = (55, 0, 17)
      {8, 0x61E3, 0x61E3},   // alpha 200 passes the threshold: S
      {9, 0x6001, 0x6001},   // T
      {10, 0x530F, 0x530F},  // D + ((S - D) * 117 >> 8) = (72 + 12, 128 - 32, 200 - 78)
      {11, 0x522E, 0x522E},  // D + ((T - D) * 117 >> 8) = (72 + 12, 128 - 59, 200 - 87)
      {12, 0x61E3, 0x4C19},  // outside the table: the pixel writes the colour, shapes nothing
      {-3, 0x61E3, 0x4C19},
  };
  for (const row &r : rows) {
    fillscreen(0x4C19);
    vk_screen_drawpixel(1, 1, 200, 100, 60, 30, r.type, 150, 254, 0, 100);
    vk_screen_drawline(2, 2, 2, 2, 200, 100, 60, 30, r.type, 150, 254, 0, 100);
    vk_screen_drawline(0, 4, 7, 4, 200, 100, 60, 30, r.type, 150, 254, 0, 100);
    vk_screen_drawbox(3, 1, 2, 2, 200, 100, 60, 30, r.type, 150, 254, 0, 100);
    EXPECT_EQ(at(1, 1), r.pixel) << "pixel, type " << r.type;
    EXPECT_EQ(at(2, 2), r.shape) << "line, type " << r.type;
    for (int x = 0; x < 7; x++) EXPECT_EQ(at(x, 4), r.shape) << "long line, type " << r.type << " x " << x;
    EXPECT_EQ(at(7, 4), 0x4C19) << "the walk stops short of its end";
    for (int y = 1; y < 3; y++)
      for (int x = 3; x < 5; x++) EXPECT_EQ(at(x, y), r.shape) << "box, type " << r.type;
    EXPECT_EQ(at(5, 1), 0x4C19);
    EXPECT_EQ(at(0, 0), 0x4C19);
  }
}

TEST_F(ScreenDrawTest, FactorAndWeightRules) {
  struct factor {
    int given, primitive, blit;
  } factors[] = {{INT_MIN, 0, 0}, {-5, 0, 0}, {0, 0, 0},       {192, 192, 192},
                 {193, 194, 194}, {253, 254, 254}, {254, 255, 255}, {255, 256, 255}, {INT_MAX, 256, 255}};
  for (const factor &f : factors) {
    EXPECT_EQ(vk_screen_primitivefactor(f.given), f.primitive) << f.given;
    EXPECT_EQ(vk_screen_blitfactor(f.given), f.blit) << f.given;
  }
  screen(4, 1);
  struct row {
    const char *what;
    uint16_t under;
    int alpha, red, green, blue, type, drawalpha, drawred, drawgreen, drawblue;
    uint16_t pixel, box;
  } rows[] = {
      // Alpha 192 weighs 192; 193 weighs 194 (the step): red 53 over black gives 39 or 40.
      {"weight 192", 0x0000, 192, 53, 0, 0, 10, 255, 255, 255, 255, 0x2000, 0x2000},
      {"weight step at 193", 0x0000, 193, 53, 0, 0, 10, 255, 255, 255, 255, 0x2800, 0x2800},
      // Black over white with weight 1: every channel loses one, floored: (240, 248, 240).
      {"floored negative products", 0xFFFF, 255, 0, 0, 0, 10, 2, 255, 255, 255, 0xF7DE, 0xF7DE},
      // gourmul with drawred 254 and drawgreen 0 over red 72: (72 * 100 * 255) >> 15 = 56 in the
      // pixel, (72 * 99) >> 7 = 55 -> 48 in the box.
      {"gourmul forms", 0x4800, 255, 100, 0, 0, 7, 255, 254, 0, 255, 0x3800, 0x3000},
      // Factors 254 with red 8: (8 * 255) >> 8 = 7 -> 0 in the pixel; the box draws the plain colour.
      {"full factors", 0x0000, 255, 8, 0, 0, 1, 255, 254, 254, 254, 0x0000, 0x0800},
      {"binary threshold 127", 0x1234, 127, 255, 255, 255, 8, 255, 255, 255, 255, 0x1234, 0x1234},
      {"binary threshold 128", 0x1234, 128, 255, 255, 255, 8, 255, 255, 255, 255, 0xFFFF, 0xFFFF},
      // T = (127, 63, 0) -> (120, 60, 0).
      {"gour binary 128", 0x1234, 128, 255, 255, 255, 9, 255, 128, 64, 0, 0x79E0, 0x79E0},
      // Colour (300, -5, 128, 255) is (255, 0, 128, 255).
      {"clamped colour", 0x0000, 300, -5, 128, 255, 0, 0, 0, 0, 0, 0x041F, 0x041F},
      {"alpha 255 and drawalpha 255 reproduce", 0x1234, 255, 200, 100, 50, 10, 255, 0, 0, 0, 0xCB26, 0xCB26},
      // Weight (255 * 128) >> 8 = 127: red 255 becomes 126, packed as 120.
      {"half alpha over black", 0x0000, 255, 255, 0, 0, 10, 128, 255, 255, 255, 0x7800, 0x7800},
      {"mul by 128 keeps white", 0xFFFF, 255, 128, 128, 128, 6, 255, 255, 255, 255, 0xFFFF, 0xFFFF},
      {"mul by 255 stays white", 0xFFFF, 255, 255, 255, 255, 6, 255, 255, 255, 255, 0xFFFF, 0xFFFF},
      {"gouradd with factors 0 adds nothing", 0x1234, 255, 255, 255, 255, 3, 255, 0, 0, 0, 0x1234, 0x1234},
      {"gouralpha with drawalpha 0", 0x1234, 255, 255, 255, 255, 11, 0, 255, 255, 255, 0x1234, 0x1234},
      // Factor 193 normalises to 194: (200 * 194) >> 8 = 151 -> (144, 148, 144).
      {"factors above 192", 0x0000, 255, 200, 200, 200, 1, 255, 193, 193, 193, 0x94B2, 0x94B2},
  };
  for (const row &r : rows) {
    fillscreen(r.under);
    vk_screen_drawpixel(0, 0, r.alpha, r.red, r.green, r.blue, r.type, r.drawalpha, r.drawred, r.drawgreen,
                        r.drawblue);
    vk_screen_drawbox(2, 0, 1, 1, r.alpha, r.red, r.green, r.blue, r.type, r.drawalpha, r.drawred, r.drawgreen,
                      r.drawblue);
    EXPECT_EQ(at(0, 0), r.pixel) << r.what << " (pixel)";
    EXPECT_EQ(at(2, 0), r.box) << r.what << " (box)";
    EXPECT_EQ(at(1, 0), r.under) << r.what;
    EXPECT_EQ(at(3, 0), r.under) << r.what;
  }
}

// Boxes (eight pixels at a time, then the rest) agree with pixels and lines drawn over the same
// random pixels: with factors 255 every type but gourmul counts alike in the pixel and the box,
// and the line and the box share every rule.
TEST_F(ScreenDrawTest, WideBoxesAgreeWithPixelsAndLines) {
  const int w = 37;
  screen(w, 4);
  // The pixels the line from x = 36 back to 0 covers.
  vk_screen_drawline(w - 1, 0, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  int lo = w, hi = -1;
  for (int x = 0; x < w; x++)
    if (at(x, 0)) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  ASSERT_LT(lo, hi);
  std::mt19937 rng(7);
  auto any = [&] { return static_cast<int>(rng() % 300) - 20; };
  for (int round = 0; round < 400; round++) {
    int type = static_cast<int>(rng() % 12);
    int a = any(), r = any(), g = any(), b = any(), fa = any(), fr = any(), fg = any(), fb = any();
    for (int x = 0; x < w; x++) {
      uint16_t p = static_cast<uint16_t>(rng());
      for (int y = 0; y < 4; y++) pixels()[y * w + x] = p;
    }
    if (type != 7) {
      for (int x = 0; x < w; x++) vk_screen_drawpixel(x, 0, a, r, g, b, type, fa, 255, 255, 255);
      vk_screen_drawbox(w, 1, -w, 1, a, r, g, b, type, fa, 255, 255, 255);
      for (int x = 0; x < w; x++) ASSERT_EQ(at(x, 1), at(x, 0)) << "type " << type << " x " << x;
    }
    vk_screen_drawline(w - 1, 2, 0, 2, a, r, g, b, type, fa, fr, fg, fb);
    vk_screen_drawbox(lo, 3, hi - lo + 1, 1, a, r, g, b, type, fa, fr, fg, fb);
    for (int x = 0; x < w; x++) ASSERT_EQ(at(x, 3), at(x, 2)) << "type " << type << " x " << x;
  }
}

TEST_F(ScreenDrawTest, LineWalksAndClipping) {
  struct walk {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> visits;  // in walk order, repeats included
  };
  auto run = [](int from, int to, int step, int fixed, bool horizontal) {
    std::vector<std::pair<int, int>> v;
    for (int i = from; i != to + step; i += step) v.push_back(horizontal ? std::make_pair(i, fixed) : std::make_pair(fixed, i));
    return v;
  };
  std::vector<std::pair<int, int>> diagonal = {{10, 0}};
  for (int k = 1; k <= 10; k++) diagonal.push_back({10 - k, k - 1});
  std::vector<std::pair<int, int>> along = run(0, 98, 1, 0, true), back = run(100, 1, -1, 0, true);
  along.insert(along.begin(), {0, 0});
  along.push_back({98, 0});
  back.push_back({1, 0});
  std::vector<std::pair<int, int>> first = run(0, 9, 1, 5, true), column = run(0, 9, 1, 4, false);
  first.insert(first.begin(), {0, 5});
  column.insert(column.begin(), {4, 0});
  const walk walks[] = {
      {0, 5, 10, 5, first},
      {10, 5, 0, 5, run(10, 0, -1, 5, true)},
      {0, 0, 100, 0, along},
      {100, 0, 0, 0, back},
      {4, 0, 4, 10, column},
      {4, 10, 4, 0, column},
      {10, 0, 0, 10, diagonal},
      {3, 3, 3, 3, {{3, 3}}},
  };
  screen(128, 16);
  for (const walk &w : walks) {
    vk_screen_clear();
    // Additive blue 8: every blend adds one to the pixel's blue field.
    vk_screen_drawline(w.x1, w.y1, w.x2, w.y2, 255, 0, 0, 8, 2, 255, 255, 255, 255);
    std::set<std::pair<int, int>> expect(w.visits.begin(), w.visits.end());
    EXPECT_EQ(painted(), expect) << w.x1 << "," << w.y1 << " to " << w.x2 << "," << w.y2;
    for (const auto &p : expect) EXPECT_EQ(at(p.first, p.second), 1) << "blended once: " << p.first << "," << p.second;
  }
  // Clipped to (0, 0)-(15, 15) and walked from there: (0, 0) to (14, 14), (0, 0) blended once.
  screen(16, 16);
  struct clip {
    int x1, y1, x2, y2;
    std::set<std::pair<int, int>> expect;
  } clips[] = {
      {-10, -10, 20, 20, {}},
      {20, 20, -10, -10, {}},
      {-100, 5, -1, 5, {}},
      {16, 0, 100, 15, {}},
      {0, -5, 15, -1, {}},
      {3, 16, 3, 30, {}},
  };
  for (int i = 0; i <= 14; i++) {
    clips[0].expect.insert({i, i});
    clips[1].expect.insert({i, i});
  }
  for (const clip &c : clips) {
    vk_screen_clear();
    vk_screen_drawline(c.x1, c.y1, c.x2, c.y2, 255, 0, 0, 8, 2, 255, 255, 255, 255);
    EXPECT_EQ(painted(), c.expect) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    for (const auto &p : c.expect) EXPECT_EQ(at(p.first, p.second), 1);
  }
  // Products that pass 2^31 in 32 bits: the line from far outside still crosses the screen
  // where the segment does, walked from (0, 8) to (15, 8) here (x = 15 never reached).
  vk_screen_clear();
  vk_screen_drawline(-2000000000, 8, 2000000000, 8, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  for (int x = 0; x < 15; x++) EXPECT_EQ(at(x, 8), 0xFFFF) << x;
  EXPECT_EQ(at(15, 8), 0);
  vk_screen_clear();
  vk_screen_drawline(-100000, -100000, 100000, 100000, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  for (int i = 0; i < 15; i++) EXPECT_EQ(at(i, i), 0xFFFF) << i;
  EXPECT_EQ(painted().size(), 15u);
}

// Lines clipped by the screen's edges, pixel by pixel, against a model worked apart from the
// drawing code. The walk takes a pixel for every position whose whole part lies in it, so the
// last row holds the positions from height - 1 up to (not including) height. A line that lies in
// that row and falls below it, more than a pixel along per row it falls (or in the last column,
// more than a pixel down per column) is drawn as its whole walk draws it, the steps off the
// screen left out: cut on the row's top it would shrink to a point or vanish. Every other line is
// cut by the clip formulas and its cut segment walked.
std::set<std::pair<int, int>> modelline(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t w, int64_t h) {
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  std::set<std::pair<int, int>> s;
  auto walkall = [&](int64_t ax1, int64_t ay1, int64_t ax2, int64_t ay2) {
    int64_t dx = ax2 - ax1, dy = ay2 - ay1;
    int64_t count = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 1;
    for (int64_t i = 0; i < count; i++) {
      // Every position from the start, without adding steps up.
      int64_t x = (ax1 * 4096 + i * (dx * 4096 / count)) >> 12, y = (ay1 * 4096 + i * (dy * 4096 / count)) >> 12;
      if (x >= 0 && y >= 0 && x < w && y < h) s.insert({static_cast<int>(x), static_cast<int>(y)});
    }
  };
  int64_t ax = x2 > x1 ? x2 - x1 : x1 - x2, ay = y2 - y1;
  if ((ax > ay && y1 >= h - 1 && y2 >= h) || (ay > ax && std::min(x1, x2) >= w - 1 && std::max(x1, x2) >= w)) {
    walkall(x1, y1, x2, y2);
    return s;
  }
  // The clip: top, bottom, then left or right of the first end, then of the second.
  if (y2 < 0 || y1 >= h) return s;
  if (y1 < 0) x1 = x1 + (x1 - x2) * y1 / (y2 - y1), y1 = 0;
  if (y2 >= h) x2 = x1 + (h - 1 - y1) * (x2 - x1) / (y2 - y1), y2 = h - 1;
  if (x1 < 0) {
    if (x2 < 0) return s;
    y1 = y1 + (y1 - y2) * x1 / (x2 - x1), x1 = 0;
  } else if (x2 < 0) {
    y2 = y2 + (y1 - y2) * x2 / (x2 - x1), x2 = 0;
  }
  if (x1 >= w) {
    if (x2 >= w) return s;
    y1 = y2 + (w - 1 - x2) * (y2 - y1) / (x2 - x1), x1 = w - 1;
  } else if (x2 >= w) {
    y2 = y1 + (w - 1 - x1) * (y2 - y1) / (x2 - x1), x2 = w - 1;
  }
  walkall(x1, y1, x2, y2);
  return s;
}

TEST_F(ScreenDrawTest, ClippedLinesMatchTheirModelPixelByPixel) {
  screen(16, 12);
  auto row = [](int y, int from, int to) {
    std::set<std::pair<int, int>> s;
    for (int x = from; x <= to; x++) s.insert({x, y});
    return s;
  };
  auto column = [](int x, int from, int to) {
    std::set<std::pair<int, int>> s;
    for (int y = from; y <= to; y++) s.insert({x, y});
    return s;
  };
  struct clip {
    const char *what;
    int x1, y1, x2, y2;
    std::set<std::pair<int, int>> expect;  // worked by hand where given
    bool byhand;
  } clips[] = {
      // Within a pixel of the bottom edge: the whole width of the last row.
      {"from the left into the bottom row", -5, 11, 20, 12, row(11, 0, 15), true},
      {"the same, ends swapped", 20, 12, -5, 11, row(11, 0, 15), true},
      {"from inside along the bottom row", 3, 11, 100, 12, row(11, 3, 15), true},
      {"far ends along the bottom row", -1000, 11, 1000, 12, row(11, 0, 15), true},
      // Within a pixel of the right edge: the whole height of the last column.
      {"from the top into the right column", 15, -5, 16, 20, column(15, 0, 11), true},
      {"the same, from the right", 16, -5, 15, 20, column(15, 0, 11), true},
      {"from inside along the right column", 15, 4, 16, 100, column(15, 4, 11), true},
      // Falling through the bottom or the right from above the last row or column: cut by the
      // clip formulas (the part of the line on the last row is not drawn whole).
      {"two rows to the bottom", -10, 10, 30, 14, {}, false},
      {"a long slope through the bottom", 0, 0, 40, 20, {}, false},
      {"a long slope through the right", 0, 0, 20, 40, {}, false},
      {"through the bottom and the right", 2, 8, 60, 14, {}, false},
      // Cut by the clip formulas as before.
      {"diagonal through two corners", -10, -10, 20, 20, {}, false},
      {"steep through the bottom", 3, 0, 6, 30, {}, false},
      {"horizontal through both sides", -2000, 5, 2000, 5, row(5, 0, 14), true},
      {"within a pixel above the top edge", -5, -1, 20, 0, {}, true},
      {"left of the screen", -30, 2, -1, 9, {}, true},
      {"below the screen", -30, 12, 50, 13, {}, true},
      {"right of the screen", 16, 0, 40, 30, {}, true},
  };
  for (const clip &c : clips) {
    vk_screen_clear();
    vk_screen_drawline(c.x1, c.y1, c.x2, c.y2, 255, 0, 0, 8, 2, 255, 255, 255, 255);
    std::set<std::pair<int, int>> model = modelline(c.x1, c.y1, c.x2, c.y2, 16, 12);
    if (c.byhand) {
      EXPECT_EQ(model, c.expect) << "model: " << c.what;
    }
    EXPECT_FALSE(model.empty() && !c.byhand) << c.what;
    EXPECT_EQ(painted(), model) << c.what;
    for (const auto &p : model) EXPECT_EQ(at(p.first, p.second), 1) << c.what << ": blended once at " << p.first << "," << p.second;
  }
  // Random lines around the screen, both ways round.
  std::mt19937 random(59);
  std::uniform_int_distribution<int> coordinate(-40, 60);
  const int rounds = vk_test_fuzzrounds(3000);
  for (int i = 0; i < rounds; i++) {
    int x1 = coordinate(random), y1 = coordinate(random), x2 = coordinate(random), y2 = coordinate(random);
    vk_screen_clear();
    vk_screen_drawline(x1, y1, x2, y2, 255, 0, 0, 8, 2, 255, 255, 255, 255);
    ASSERT_EQ(painted(), modelline(x1, y1, x2, y2, 16, 12)) << x1 << "," << y1 << " to " << x2 << "," << y2;
  }
}

TEST_F(ScreenDrawTest, FramesAndOutlines) {
  screen(8, 8);
  const uint16_t c1 = 0x4208, c2 = 0x738E, c3 = 0xC618;
  for (int type : {-1, -2}) {
    vk_screen_clear();
    vk_screen_drawsquare(1, 1, 4, 3, 255, 1, 2, 3, type, 9, 9, 9, 9);
    uint16_t light = type == -1 ? c3 : c1, dark = type == -1 ? c1 : c3;
    std::vector<uint16_t> expect(64, 0);
    for (int x = 1; x <= 4; x++) expect[1 * 8 + x] = light;
    for (int y = 1; y <= 3; y++) expect[y * 8 + 1] = light;
    for (int y = 2; y <= 3; y++) expect[y * 8 + 5] = dark;
    for (int x = 2; x <= 5; x++) expect[4 * 8 + x] = dark;
    expect[1 * 8 + 5] = c2;
    expect[4 * 8 + 1] = c2;
    EXPECT_EQ(std::vector<uint16_t>(pixels(), pixels() + 64), expect) << "frame " << type;
  }
  // The same outline in draw type 2: the corner (1, 1) is blended once by the top line and once
  // by the left one; every other outline pixel once.
  vk_screen_clear();
  vk_screen_drawsquare(1, 1, 4, 3, 255, 0, 0, 8, 2, 255, 255, 255, 255);
  int total = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) total += at(x, y);
  EXPECT_EQ(at(1, 1), 2);
  EXPECT_EQ(at(5, 1), 1);
  EXPECT_EQ(at(1, 4), 1);
  EXPECT_EQ(at(5, 4), 1);
  EXPECT_EQ(total, 2 + 13);
  // Other negative types draw nothing; ends past the int range are clipped like any other.
  vk_screen_clear();
  vk_screen_drawsquare(1, 1, 4, 3, 255, 255, 255, 255, -3, 255, 255, 255, 255);
  vk_screen_drawsquare(INT_MAX, 2, INT_MAX, 2, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_screen_drawsquare(INT_MIN, INT_MIN, -1, -1, 255, 255, 255, 255, -1, 255, 255, 255, 255);
  EXPECT_TRUE(painted().empty());
  vk_screen_drawsquare(-100, 2, INT_MAX, 3, 255, 0, 0, 8, 2, 255, 255, 255, 255);
  // Sides at x = -100 and x = INT_MAX - 100 are off the screen; the top is walked from (0, 2) to
  // (7, 2) in steps of 3584 / 4096 and stops at x = 6, the bottom from (7, 5) down to x = 0.
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(at(x, 2), x < 7 ? 1 : 0) << x;
    EXPECT_EQ(at(x, 5), 1) << x;
  }
  EXPECT_EQ(painted().size(), 15u);
}

TEST_F(ScreenDrawTest, BoxesAndPixelsAtTheEdges) {
  screen(16, 4);
  // sizex 0 draws nothing; startx 10 with sizex -4 fills x = 6..9.
  vk_screen_drawbox(3, 0, 0, 4, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  EXPECT_TRUE(painted().empty());
  vk_screen_drawbox(10, 1, -4, 1, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  std::set<std::pair<int, int>> expect = {{6, 1}, {7, 1}, {8, 1}, {9, 1}};
  EXPECT_EQ(painted(), expect);
  // Ends that wrap in 32 bits: a box from INT_MAX - 1 of size INT_MAX lies off the screen.
  vk_screen_clear();
  vk_screen_drawbox(INT_MAX - 1, 0, INT_MAX, 4, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_screen_drawbox(0, INT_MIN, 4, INT_MIN, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  EXPECT_TRUE(painted().empty());
  vk_screen_drawbox(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  EXPECT_TRUE(painted().empty()) << "the box ends at -2";
  vk_screen_drawbox(-1000, 2, INT_MAX, 1, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  EXPECT_EQ(painted().size(), 16u);
  // Pixels: off the screen nothing, reads clamp.
  vk_screen_clear();
  vk_screen_drawpixel(-1, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_screen_drawpixel(16, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_screen_setpixel(16, 0, 255, 255, 255);
  vk_screen_setpixel(-1, 0, 255, 255, 255);
  vk_screen_setpixel16(0, 4, 0x1234);
  EXPECT_TRUE(painted().empty());
  vk_screen_setpixel(0, 3, 255, 255, 255);
  EXPECT_EQ(at(0, 3), 0xFFFF);
  int r = -1, g = -1, b = -1;
  vk_screen_getpixel(-5, 10000, &r, &g, &b);
  EXPECT_EQ(r, 248);
  EXPECT_EQ(g, 252);
  EXPECT_EQ(b, 248);
  vk_screen_setpixel16(15, 0, 0x12345);
  EXPECT_EQ(vk_screen_getpixel16(100, -100), 0x2345);
  vk_screen_getpixel(15, 0, &r, &g, &b);
  EXPECT_EQ(r, 0x20);
  EXPECT_EQ(g, 0x68);
  EXPECT_EQ(b, 0x28);
  vk_screen_getpixel(0, 0, nullptr, nullptr, nullptr);
}

TEST_F(ScreenDrawTest, NothingIsDrawnWithoutADrawBuffer) {
  screen(8, 8);
  void *buffer = vk_screen_getbuffer();
  vk_screen_setbuffer(nullptr);
  vk_screen_drawpixel(1, 1, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_screen_drawline(0, 0, 7, 7, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_screen_drawsquare(0, 0, 7, 7, 255, 255, 255, 255, -1, 255, 255, 255, 255);
  vk_screen_drawbox(0, 0, 7, 7, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_screen_setpixel(1, 1, 255, 255, 255);
  vk_screen_setpixel16(1, 1, 0xFFFF);
  int r = 1, g = 1, b = 1;
  vk_screen_getpixel(1, 1, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(vk_screen_getpixel16(1, 1), 0);
  vk_screen_setbuffer(buffer);
  EXPECT_TRUE(painted().empty());
}

// Random calls of every drawing and pixel operation with ints from the whole range, on a draw
// buffer with guard areas on both sides: nothing may be written outside it.
TEST_F(ScreenDrawTest, RandomCallsStayInsideTheDrawBuffer) {
  const int w = 37, h = 23, guard = 4096;
  screen(w, h);
  void *own = vk_screen_getbuffer();
  std::vector<uint16_t> pattern(static_cast<size_t>(w * h + 2 * guard));
  for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<uint16_t>(0xA5C3 ^ i);
  VkLowBytes area(pattern.data(), pattern.size() * 2);
  uint16_t *all = reinterpret_cast<uint16_t *>(area.data());
  vk_screen_setbuffer(all + guard);
  std::mt19937 rng(20250);
  const int special[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 46341, -46341, 46340, -46340, 524288, -524288,
                         524287, 0, -1, 1, 255, 256, 192, 193, 254, w, h, w - 1, h - 1, -w, -h, 65535, 65536};
  auto value = [&]() -> int {
    switch (rng() % 4) {
      case 0: return special[rng() % (sizeof special / sizeof special[0])];
      case 1: return static_cast<int>(rng());
      case 2: return static_cast<int>(rng() % 120) - 40;
      default: return static_cast<int>(rng() % 14) - 2;  // draw types and small values
    }
  };
  auto guardsintact = [&] {
    for (int i = 0; i < guard; i++)
      if (all[i] != pattern[i] || all[guard + w * h + i] != pattern[guard + w * h + i]) return false;
    return true;
  };
  int v[13];
  for (int op = 0; op < 8; op++) {
    for (int n = 0; n < 100000; n++) {
      for (int &x : v) x = value();
      switch (op) {
        case 0: vk_screen_drawpixel(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]); break;
        case 1: vk_screen_drawline(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]); break;
        case 2: vk_screen_drawsquare(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]); break;
        case 3: vk_screen_drawbox(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]); break;
        case 4: vk_screen_getpixel(v[0], v[1], &v[2], &v[3], &v[4]); break;
        case 5: vk_screen_setpixel(v[0], v[1], v[2], v[3], v[4]); break;
        case 6: v[2] = vk_screen_getpixel16(v[0], v[1]); break;
        default: vk_screen_setpixel16(v[0], v[1], v[2]); break;
      }
      if (n % 4096 == 0) {
        ASSERT_TRUE(guardsintact()) << "operation " << op << ", call " << n;
      }
    }
    ASSERT_TRUE(guardsintact()) << "operation " << op;
  }
  vk_screen_setbuffer(own);
}

}  // namespace
