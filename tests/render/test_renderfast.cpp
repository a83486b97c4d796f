// Fast primitives read back pixel by pixel from the draw buffer.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <utility>

#include "render/vk_renderrecorder.h"
#include "ui/vk_winbox.h"

namespace {

// Ordered by x first and then y, so begin() is the topmost pixel of the leftmost column. Some
// tests rely on that.
typedef std::set<std::pair<int, int>> pixelset;

// Each test blanks the buffer, draws, and collects the pixels that are no longer zero. Drawing
// takes window coordinates, while at() and pixels() use the whole 320 x 240 buffer, hence the 20
// and 10 added or taken away throughout.
class RenderFastTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    // A window of 200 x 100 pixels from (20, 10), centre (119, 59).
    vk_eng3d_setclipping(20, 219, 10, 109, 32767);
  }
  // Zero means untouched to written(), so the tests must draw in colours other than 0.
  static void blank() {
    for (int i = 0; i < 320 * 240; i++) pixels()[i] = 0;
  }
  // The pixels written (non-zero), in window coordinates.
  static pixelset written() {
    // The scan covers the whole buffer and not just the window. A stray pixel therefore shows up
    // with a coordinate below 0 or past 199 x 99 and spoils the comparison.
    pixelset s;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++)
        if (at(x, y)) s.insert({x - 20, y - 10});
    return s;
  }
  // Both x0 and x1 are included, while a line from 0 to 10 leaves out its end: its pixels are
  // row(y, 0, 9).
  static pixelset row(int y, int x0, int x1) {
    pixelset s;
    for (int x = x0; x <= x1; x++) s.insert({x, y});
    return s;
  }
};

struct fastcase {
  const char *name;
  std::function<void()> draw;
  pixelset expected;  // window coordinates
};

const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
// Fixed point with 4096 as one: a depth of 8192 is 2, and 4095 is just in front of the near plane
// at 1.
const vk_txmatrix xidentity = {{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};

// The table fixes the edge rules. A line omits its last pixel unless it has no length, when it
// draws one. Points and lines entirely nearer than depth 1, null matrices, and ends that are
// infinite or not a number draw nothing. The 3D line along the axis projects both ends to the
// centre and so counts as a line of no length.
TEST_F(RenderFastTest, PointsAndLinesOfTheTable) {
  const int c = 0x1234;
  // The window's centre in window coordinates.
  const int cx = 119 - 20, cy = 59 - 10;
  // A line cut at both edges stops one step short of the right one, as every line does.
  const std::vector<fastcase> cases = {
      {"int point at 0, 0", [=] { vk_render_xfastpoint2d(0, 0, c); }, {{0, 0}}},
      {"int point at -1, 0", [=] { vk_render_xfastpoint2d(-1, 0, c); }, {}},
      {"int point on the right column", [=] { vk_render_xfastpoint2d(199, 99, c); }, {{199, 99}}},
      {"int point past the right column", [=] { vk_render_xfastpoint2d(200, 5, c); }, {}},
      {"int point far away", [=] { vk_render_xfastpoint2d(0x7fffffff, 0x7fffffff, c); }, {}},
      {"float point truncated", [=] { vk_render_fastpoint2d(3.9f, 4.9f, c); }, {{3, 4}}},
      {"float point not a number", [=] { vk_render_fastpoint2d(NAN, 4, c); }, {}},
      {"int line 0 to 10", [=] { vk_render_xfastline2d(0, 5, 10, 5, c); }, row(5, 0, 9)},
      {"float line 0 to 10", [=] { vk_render_fastline2d(0, 5, 10, 5, c); }, row(5, 0, 9)},
      {"int line of length 0", [=] { vk_render_xfastline2d(7, 8, 7, 8, c); }, {{7, 8}}},
      {"float line of length 0", [=] { vk_render_fastline2d(7, 8, 7, 8, c); }, {{7, 8}}},
      {"int line above the window", [=] { vk_render_xfastline2d(0, -5, 100, -1, c); }, {}},
      {"int line left of the window", [=] { vk_render_xfastline2d(-50, 0, -1, 90, c); }, {}},
      {"int line across the whole window", [=] { vk_render_xfastline2d(-100, 50, 400, 50, c); }, row(50, 0, 198)},
      {"float line across the whole window", [=] { vk_render_fastline2d(-100, 50, 400, 50, c); }, row(50, 0, 198)},
      {"int line with ends of 2^30", [=] { vk_render_xfastline2d(-(1 << 30), 50, 1 << 30, 50, c); }, row(50, 0, 198)},
      {"float line with an infinite end", [=] { vk_render_fastline2d(0, 50, INFINITY, 50, c); }, {}},
      {"float line with a huge end", [=] { vk_render_fastline2d(0, 50, 1e30f, 50, c); }, row(50, 0, 198)},
      {"3D point at depth 2 on the axis", [=] { vk_render_fastpoint3d(0, 0, 0, &identity, 0, 0, 2, c); }, {{cx, cy}}},
      {"3D point at depth 0.5", [=] { vk_render_fastpoint3d(0, 0, 0, &identity, 0, 0, 0.5f, c); }, {}},
      {"3D point with a null matrix", [=] { vk_render_fastpoint3d(0, 0, 0, nullptr, 0, 0, 2, c); }, {}},
      {"fixed 3D point at depth 2 on the axis",
       [=] { vk_render_xfastpoint3d(0, 0, 0, &xidentity, 0, 0, 8192, c); }, {{cx, cy}}},
      {"fixed 3D point with a null matrix", [=] { vk_render_xfastpoint3d(0, 0, 0, nullptr, 0, 0, 8192, c); }, {}},
      {"3D line behind the near plane", [=] { vk_render_fastline3d(0, 0, 0, &identity, 0, 0, 0.5f, 10, 0, 0.9f, c); }, {}},
      {"fixed 3D line behind the near plane",
       [=] { vk_render_xfastline3d(0, 0, 0, &xidentity, 0, 0, 2048, 40960, 0, 4095, c); }, {}},
      {"3D line on the axis row", [=] { vk_render_fastline3d(0, 0, 0, &identity, 0, 0, 2, 0, 0, 0.5f, c); }, {{cx, cy}}},
  };
  for (const fastcase &f : cases) {
    SCOPED_TRACE(f.name);
    blank();
    f.draw();
    EXPECT_EQ(written(), f.expected);
    if (!f.expected.empty()) {
      // The set has shown where the pixels are; the colour is checked on the first one only.
      EXPECT_EQ(at(f.expected.begin()->first + 20, f.expected.begin()->second + 10), c);
    }
  }
}

TEST_F(RenderFastTest, ThreeDLinesProjectTheEndBehindTheNearPlaneAtDepth1) {
  // One end at depth 0.5, 10 units right: projected as if at depth 1.
  float k = vk_eng3d_state.genericfov;
  blank();
  // At its own depth of 0.5 the second end would land 2 / k right of the centre, and at depth 1 it
  // lands 1 / k away. The two differ, so the rightmost pixel tells which depth was used.
  vk_render_fastline3d(0, 0, 0, &identity, 0, 0, 10, 1, 0, 0.5f, 0xffff);
  float endx = 1 / k + 119;  // 1 unit at depth 1
  pixelset s = written();
  ASSERT_FALSE(s.empty());
  // The far end lies on the axis, so the line starts at the centre column.
  EXPECT_EQ(s.begin()->first, 119 - 20);
  int right = 0;
  for (const auto &p : s) right = std::max(right, p.first + 20);
  // The minus 1 is the last pixel that a line omits; 219 is the window's last column in buffer
  // coordinates.
  EXPECT_EQ(right, std::min(219, static_cast<int>(endx) - 1));
}

TEST_F(RenderFastTest, DiagonalLineIsCutAtTheCorner) {
  blank();
  // Only the part from (0, 0) on is inside, and the end (50, 50) is omitted, which leaves the 50
  // pixels from 0 to 49.
  vk_render_xfastline2d(-10, -10, 50, 50, 0x00ff);
  pixelset expected;
  for (int i = 0; i < 50; i++) expected.insert({i, i});
  EXPECT_EQ(written(), expected);
}

TEST_F(RenderFastTest, CirclesAndBoxes) {
  blank();
  // Half sizes again: the box spans 40 to 60 across and 45 to 55 down. Only the outline is drawn,
  // so the centre stays empty.
  vk_render_fastbox2d(50, 50, 10, 5, 0x0f0f);
  pixelset s = written();
  EXPECT_TRUE(s.count({40, 45}));
  EXPECT_TRUE(s.count({59, 45}));
  EXPECT_TRUE(s.count({60, 46}));
  EXPECT_TRUE(s.count({40, 54}));
  EXPECT_FALSE(s.count({50, 50}));
  blank();
  vk_render_fastsphere2d(50, 50, 20, 0xf0f0);
  s = written();
  EXPECT_TRUE(s.count({70, 50}));
  EXPECT_FALSE(s.count({50, 50}));
  // Looking for single points would miss strays, so every pixel must lie within 2 of the radius.
  for (const auto &p : s) {
    float dx = p.first - 50.0f, dy = p.second - 50.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 20.0f, 2.0f);
  }
  // A 3D circle in front of the camera is drawn around the projected centre, one behind is not.
  blank();
  vk_render_fastsphere3d(0, 0, 0, &identity, 0, 0, 100, 100, 0xffff);
  EXPECT_FALSE(written().empty());
  blank();
  vk_render_fastsphere3d(0, 0, 0, &identity, 0, 0, 0.5f, 100, 0xffff);
  // Depth 40000 is beyond the far limit of 32767 that SetUp() passes to vk_eng3d_setclipping().
  vk_render_fastsphere3d(0, 0, 0, &identity, 0, 0, 40000, 100, 0xffff);
  vk_render_fastsphere3d(0, 0, 0, nullptr, 0, 0, 100, 100, 0xffff);
  vk_render_fastbox3d(0, 0, 0, nullptr, 0, 0, 100, 10, 10, 10, 0xffff);
  // Also shows that the buffer is still blank for the box that follows without another blank().
  EXPECT_TRUE(written().empty());
  // A box seen along its axis: its near and far squares.
  vk_render_fastbox3d(0, 0, 0, &identity, 0, 0, 100, 10, 10, 10, 0xffff);
  s = written();
  float k = vk_eng3d_state.genericfov;
  // The box reaches 10 either way from depth 100, so its squares lie at depths 90 and 110. The
  // nearer one projects larger, which puts its left edge further out. The value is cut to a whole
  // pixel before the window offset is taken off.
  int nearleft = static_cast<int>(-10 / (90 * k) + 119) - 20, farleft = static_cast<int>(-10 / (110 * k) + 119) - 20;
  EXPECT_TRUE(s.count({nearleft, 49}));
  EXPECT_TRUE(s.count({farleft, 49}));
}

TEST_F(RenderFastTest, TextOnPrintLinesWithTheToolkitFont) {
  blank();
  vk_render_fastprint("AB", 0xffff);
  EXPECT_TRUE(written().empty()) << "no toolkit font, no text";
  ASSERT_EQ(vk_winbox_install(), 0);
  ASSERT_GT(vk_winbox_getnbfont(), vk_winboxfont_proportional0);
  // Puts the print position back to the top line, so that the text below does not depend on the
  // print made before the font was there.
  vk_eng3d_flush();
  blank();
  vk_render_fastprint("I", 0xffff);
  pixelset first = written();
  ASSERT_FALSE(first.empty());
  // No blank() in between: the second line has to appear next to the first for the two to be
  // compared.
  vk_render_fastprint("I", 0xffff);
  pixelset both = written();
  for (const auto &p : first) EXPECT_TRUE(both.count({p.first, p.second + 12})) << "second line 12 lower";
  // Exactly twice the pixels means that the lines do not overlap and nothing else was drawn.
  EXPECT_EQ(both.size(), 2 * first.size());
  vk_eng3d_flush();
  blank();
  vk_render_fastprint("I", 0xffff);
  EXPECT_EQ(written(), first) << "the flush starts again at the top";
  // Codes below 32 and above 127 print as ".".
  pixelset dots[3];
  // The last text is the single byte 200, which is negative where char is signed.
  const char *texts[3] = {".", "\n", "\xc8"};
  for (int i = 0; i < 3; i++) {
    blank();
    vk_render_fastprint2d(50, 50, texts[i], 0xffff);
    dots[i] = written();
  }
  // Without this check three empty results would also pass as equal.
  EXPECT_FALSE(dots[0].empty());
  EXPECT_EQ(dots[1], dots[0]);
  EXPECT_EQ(dots[2], dots[0]);
  // The colour scales the glyph's channels.
  blank();
  vk_render_fastprint2d(50, 50, ".", 0xf800);
  // 0xf800 has only the red bits of a 5-6-5 pixel, so the green and blue bits under 0x07ff must
  // come out as 0.
  for (const auto &p : written()) EXPECT_EQ(at(p.first + 20, p.second + 10) & 0x07ff, 0);
  // 3D text at depth below 1 is not drawn.
  blank();
  vk_render_fastprint3d(0, 0, 0, &identity, 0, 0, 0.5f, "X", 0xffff);
  vk_render_fastprint3d(0, 0, 0, nullptr, 0, 0, 5, "X", 0xffff);
  EXPECT_TRUE(written().empty());
  vk_render_fastprint3d(0, 0, 0, &identity, 0, 0, 5, "X", 0xffff);
  EXPECT_FALSE(written().empty());
  vk_winbox_uninstall();
}

// The lines of the independent model (gen_renderlines.py): the same pixels for 10,000 random
// lines of both kinds, ends up to 2^30 away, in a window of 64 x 48 at (100, 100).
TEST_F(RenderFastTest, LinesEqualTheModel) {
  std::ifstream in(vk_test_sourcedir() + "/render/fixtures/lines.txt");
  ASSERT_TRUE(in.good());
  // Replaces the window from SetUp(). Pixels are made relative to (100, 100) below, as the lines'
  // coordinates are.
  vk_eng3d_setclipping(100, 163, 100, 147, 32767);
  blank();
  std::string text;
  int count = 0, wrong = 0;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    std::string kind;
    // A double holds every whole number up to 2^30 exactly, so one set of variables serves both
    // kinds of line.
    double x1, y1, x2, y2;
    uint32_t expected;
    // A row is the kind, four coordinates and a hash in hexadecimal. std::hex affects only the
    // integer read after it.
    words >> kind >> x1 >> y1 >> x2 >> y2 >> std::hex >> expected;
    if (kind == "i")
      vk_render_xfastline2d(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2), 0xffff);
    else
      vk_render_fastline2d(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2), 0xffff);
    // Hashes the text "x,y;" of each written pixel, row by row from the left. The result depends
    // on that order, so changing the loops or the text would break the match with every row of the
    // fixture.
    uint32_t h = 0x811c9dc5u;
    for (int y = 100; y < 148; y++)
      for (int x = 100; x < 164; x++) {
        if (at(x, y) == 0) continue;
        // Clearing each pixel as it is hashed leaves the window blank for the next line without
        // wiping the buffer 10,000 times. Pixels outside the window are not cleared and remain for
        // the check at the end.
        pixels()[y * 320 + x] = 0;
        const std::string pixeltext = std::to_string(x - 100) + "," + std::to_string(y - 100) + ";";
        for (char c : pixeltext) h = (h ^ static_cast<uint8_t>(c)) * 0x01000193u;
      }
    // Every mismatch is counted, but only the first ten are printed.
    if (h != expected && ++wrong <= 10) ADD_FAILURE() << "line " << text << " gives " << std::hex << h;
    count++;
  }
  // Guards against a fixture that is cut short, which would otherwise pass with fewer lines.
  EXPECT_EQ(count, 10000);
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(written().empty()) << "nothing outside the window";
}

// Random lines, points and circles with ends of every kind: every pixel stays in the window.
TEST_F(RenderFastTest, FuzzedPrimitivesWriteOnlyInsideTheWindow) {
  // A fixed start makes the same build repeat the same rounds, so a failure can be reproduced.
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  auto value = [&]() -> float {
    // Four draws in ten are extreme; the others are whole numbers from -300 to 499, on both sides
    // of the window's edges.
    switch (next() % 10) {
      case 0: return NAN;
      case 1: return INFINITY;
      case 2: return -1e30f;
      case 3: return 1e30f;
      default: return static_cast<float>(static_cast<int>(next() % 800) - 300);
    }
  };
  // One draw in four is any 32-bit value, to reach overflow in the integer paths; the rest are
  // from -300 to 499.
  auto ivalue = [&]() -> int { return next() % 4 ? static_cast<int>(next() % 800) - 300 : static_cast<int>(next()); };
  blank();
  static vk_tmatrix *m = static_cast<vk_tmatrix *>(vk_driver_lowalloc(sizeof(vk_tmatrix)));
  static vk_txmatrix *xm = static_cast<vk_txmatrix *>(vk_driver_lowalloc(sizeof(vk_txmatrix)));
  int rounds = vk_test_fuzzrounds(100000) / 10;
  for (int round = 0; round < rounds; round++) {
    // About half the entries are -1, 0 or 1, so that some matrices resemble real rotations and
    // their shapes can reach the window.
    for (int i = 0; i < 9; i++) m->m[i] = next() % 2 ? static_cast<float>(static_cast<int>(next() % 3) - 1) : value();
    for (int i = 0; i < 9; i++) xm->m[i] = next() % 2 ? (static_cast<int>(next() % 3) - 1) * 4096 : ivalue();
    // Everything is drawn in colour 1, since written() would not notice a 0.
    switch (next() % 8) {
      case 0: vk_render_xfastline2d(ivalue(), ivalue(), ivalue(), ivalue(), 1); break;
      case 1: vk_render_fastline2d(value(), value(), value(), value(), 1); break;
      case 2: vk_render_fastline3d(value(), value(), value(), m, value(), value(), value(), value(), value(), value(), 1); break;
      case 3: vk_render_xfastline3d(ivalue(), ivalue(), ivalue(), xm, ivalue(), ivalue(), ivalue(), ivalue(), ivalue(), ivalue(), 1); break;
      case 4: vk_render_fastsphere3d(value(), value(), value(), m, value(), value(), value(), value(), 1); break;
      case 5: vk_render_xfastpoint3d(ivalue(), ivalue(), ivalue(), xm, ivalue(), ivalue(), ivalue(), 1); break;
      case 6: vk_render_fastpoint3d(value(), value(), value(), m, value(), value(), value(), 1); break;
      default: vk_render_fastbox3d(value(), value(), value(), m, value(), value(), value(), value(), value(), value(), 1);
    }
  }
  // One check after all rounds is enough because the buffer is not blanked in between: a pixel
  // written outside the window stays there. It does not tell which round wrote it.
  for (const auto &p : written()) ASSERT_TRUE(p.first >= 0 && p.first < 200 && p.second >= 0 && p.second < 100);
  vk_driver_lowfree(m);
  vk_driver_lowfree(xm);
}

}  // namespace
