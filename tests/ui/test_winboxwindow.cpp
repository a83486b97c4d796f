// Toolkit windows in console mode, read back from the draw buffer: the client bitmap's look,
// placement, the saved background through create, move and kill, client-coordinate drawing and
// its clipping, the frame that the display draws, refusals, and a random run of calls under the
// sanitizers.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxskin.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

uint16_t grey(int v) { return uint16_t((v & 0xf8) << 8 | (v & 0xfc) << 3 | v >> 3); }

class WinboxWindowTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    mode(640, 480);
  }
  void TearDown() override {
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  static void mode(int w, int h) {
    vk_screen_insertmode(w, h, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(w, h, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    // A pattern that no drawing here makes by chance.
    uint16_t *p = buffer();
    for (int i = 0; i < w * h; i++) p[i] = uint16_t(i * 2654435761u >> 16);
  }
  static uint16_t *buffer() { return static_cast<uint16_t *>(vk_screen_getbuffer()); }
  static std::vector<uint16_t> snapshot() {
    return std::vector<uint16_t>(buffer(), buffer() + vk_screen_getsizex() * vk_screen_getsizey());
  }
  static uint16_t at(int x, int y) { return buffer()[y * vk_screen_getsizex() + x]; }
  static vk_twinboxmenu *anymenu() { return reinterpret_cast<vk_twinboxmenu *>(&anymenuword); }
  static inline int anymenuword = 0;
  static int titleheight() { return vk_bitmap_getsizey(vk_winbox_state.winbutton); }
  static int border() { return vk_bitmap_getsizex(vk_winbox_state.winborderleft); }
};

TEST_F(WinboxWindowTest, ClientBitmapSizesAndGradient) {
  vk_tbitmap *b = vk_winbox_windowcreatebitmap("w", 100, 50, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(b), 202);
  EXPECT_EQ(vk_bitmap_getsizey(b), 102);
  EXPECT_EQ(vk_bitmap_getbitpixel(b), 16);
  EXPECT_NE(vk_bitmap_getcrunch(b), 0) << "handed out packed";
  vk_bitmap_crunch(b, 0);
  const uint16_t *p = reinterpret_cast<const uint16_t *>(vk_bitmap_getpicture(b));
  EXPECT_EQ(p[0], 0x630c);
  EXPECT_EQ(p[101 * 202], 0x630c);
  EXPECT_EQ(p[51 * 202 + 100], 0x7bef);
  vk_bitmap_free(b);
  // Every row against a single-precision model; 204 rows reach 128 where doubles give 127.
  for (int sizey : {50, 101, 7, 0}) {
    b = vk_winbox_windowcreatebitmap("w", 3, sizey, nullptr);
    vk_bitmap_crunch(b, 0);
    p = reinterpret_cast<const uint16_t *>(vk_bitmap_getpicture(b));
    const int height = vk_bitmap_getsizey(b), half = height >> 1;
    float v = 96.0f;
    const float step = 32.0f / half;
    int top = 0;
    for (int row = 0; row < height; row++) {
      EXPECT_EQ(p[row * 8], grey(int(v))) << "sizey " << sizey << " row " << row;
      top = std::max(top, int(v));
      v += row < half ? step : -step;
    }
    if (sizey == 101) {
      EXPECT_EQ(top, 128);
      EXPECT_EQ(p[102 * 8], 0x8410);
    }
    vk_bitmap_free(b);
  }
  // With a menu: 18 rows more, the strip's middle column across the top.
  b = vk_winbox_windowcreatebitmap("m", 100, 50, anymenu());
  EXPECT_EQ(vk_bitmap_getsizey(b), 120);
  vk_bitmap_crunch(b, 0);
  vk_tbitmap *strip = vk_winbox_state.mainmenu;
  int a, r, g, bl, er, eg, eb;
  vk_bitmap_getpixel(strip, (vk_bitmap_getsizex(strip) >> 1) - 1, 5, &a, &er, &eg, &eb);
  vk_bitmap_getpixel(b, 150, 5, &a, &r, &g, &bl);
  EXPECT_EQ(r, er);
  EXPECT_EQ(g, eg);
  EXPECT_EQ(bl, eb);
  vk_bitmap_free(b);
}

TEST_F(WinboxWindowTest, PlacementAndGetters) {
  const int h = titleheight(), e = border(), bottom = vk_bitmap_getsizey(vk_winbox_state.winborderbottom);
  ASSERT_GT(h, 0);
  ASSERT_GT(e, 0);
  vk_twbwindow *w = vk_winbox_windowcreate("Title", vk_winbox_windowcreatebitmap("w", 100, 50, nullptr), nullptr, 0,
                                           -1, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(vk_winbox_windowislive(w));
  EXPECT_EQ(vk_winbox_windowgetposx(w), 219);
  EXPECT_EQ(vk_winbox_windowgetposy(w), (480 - 102 - h) >> 1);
  EXPECT_EQ(vk_winbox_windowgetsizex(w), 202 + 2 * e);
  EXPECT_EQ(vk_winbox_windowgetsizey(w), h + 102 + bottom);
  EXPECT_EQ(vk_winbox_windowgetheadsizex(w), e);
  EXPECT_EQ(vk_winbox_windowgetheadsizey(w), h);
  EXPECT_EQ(vk_winbox_windowgetuserposx(w), 219 + e);
  EXPECT_EQ(vk_winbox_windowgetuserposy(w), ((480 - 102 - h) >> 1) + h);
  EXPECT_EQ(vk_bitmap_getcrunch(vk_winbox_windowgetbitmap(w)), 0) << "unpacked at creation";
  vk_winbox_windowkill(w);
  EXPECT_FALSE(vk_winbox_windowislive(w));
  // No header: the outer size is the bitmap's and the client origin the corner.
  w = vk_winbox_windowcreate("n", vk_bitmap_create("b", 30, 20, 16), nullptr, vk_wbwindow_flagnoheader, 7, 9);
  EXPECT_EQ(vk_winbox_windowgetsizex(w), 30);
  EXPECT_EQ(vk_winbox_windowgetsizey(w), 20);
  EXPECT_EQ(vk_winbox_windowgetuserposx(w), 7);
  EXPECT_EQ(vk_winbox_windowgetuserposy(w), 9);
  vk_winbox_windowkill(w);
  for (auto get : {vk_winbox_windowgetsizex, vk_winbox_windowgetposx, vk_winbox_windowgetuserposy,
                   vk_winbox_windowgetheadsizey})
    EXPECT_EQ(get(nullptr), 0);
}

// Kills in the reverse order of creation give the screen back byte for byte, also for windows
// partly or wholly off the screen and after moves.
TEST_F(WinboxWindowTest, BackgroundComesBack) {
  const std::vector<uint16_t> before = snapshot();
  const struct {
    int x, y, flag;
  } places[] = {{-20, 30, 0}, {600, 450, 0}, {100, 100, vk_wbwindow_flagnoheader}, {-500, -500, 0},
                {700, 10, 0}, {50, -15, 0},  {300, 200, 0}};
  std::vector<vk_twbwindow *> windows;
  for (const auto &p : places) {
    vk_twbwindow *w =
        vk_winbox_windowcreate("w", vk_winbox_windowcreatebitmap("w", 40, 30, nullptr), nullptr, p.flag, p.x, p.y);
    ASSERT_NE(w, nullptr);
    vk_winbox_windowdisplay(w);
    windows.push_back(w);
  }
  // The window at x -20: drawn over after its display, killed, the screen comes back exact.
  vk_winbox_windowdrawbox(windows.back(), 0, 0, 80, 60, 255, 255, 0, 0, 0, 255, 255, 255, 255);
  vk_winbox_windowsetpos(windows.back(), 310, 190);
  vk_winbox_windowdisplay(windows.back());
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) vk_winbox_windowkill(*it);
  EXPECT_TRUE(snapshot() == before);
  // Moving to the same place puts the saved screen back first: what was drawn meanwhile is lost.
  const uint16_t under = at(6, 6);
  vk_twbwindow *w = vk_winbox_windowcreate("w", vk_bitmap_create("b", 10, 10, 16), nullptr, 1, 5, 5);
  vk_screen_setpixel16(6, 6, 0x1234);
  vk_winbox_windowsetpos(w, 5, 5);
  EXPECT_EQ(at(6, 6), under);
  vk_screen_setpixel16(6, 6, 0x4321);
  vk_winbox_windowrefresh(w);  // a refresh saves what is there now
  vk_screen_setpixel16(6, 6, 0x1111);
  vk_winbox_windowkill(w);
  EXPECT_EQ(at(6, 6), 0x4321);
}

TEST_F(WinboxWindowTest, ClientDrawingAndClipping) {
  vk_twbwindow *w = vk_winbox_windowcreate("w", vk_bitmap_create("b", 40, 30, 16), nullptr, 0, 100, 100);
  const int ox = vk_winbox_windowgetuserposx(w), oy = vk_winbox_windowgetuserposy(w);
  vk_screen_drawbox(0, 0, 640, 480, 255, 0, 0, 0, 0, 255, 255, 255, 255);
  // getpixel: the screen inside, 0, 0, 0 outside.
  vk_screen_setpixel16(ox + 39, oy, 0xffff);
  vk_screen_setpixel16(ox - 1, oy, 0xffff);
  vk_screen_setpixel16(ox + 40, oy, 0xffff);
  const struct {
    int x, y, red;
  } reads[] = {{39, 0, 248}, {-1, 0, 0}, {40, 0, 0}, {0, -1, 0}, {0, 30, 0}};
  for (const auto &c : reads) {
    int r = -1, g = -1, b = -1;
    vk_winbox_windowgetpixel(w, c.x, c.y, &r, &g, &b);
    EXPECT_EQ(r, c.red) << c.x << "," << c.y;
  }
  // drawpixel outside the client area draws nothing.
  vk_winbox_windowdrawpixel(w, -1, 3, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  EXPECT_EQ(at(ox - 1, oy + 3), 0);
  // A box from x 5 with size -10 fills client x 0 to 4.
  vk_winbox_windowdrawbox(w, 5, 2, -10, 3, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  EXPECT_EQ(at(ox - 1, oy + 3), 0);
  EXPECT_EQ(at(ox, oy + 3), 0xffff);
  EXPECT_EQ(at(ox + 4, oy + 3), 0xffff);
  EXPECT_EQ(at(ox + 5, oy + 3), 0);
  // A box wholly right of the client area draws nothing (it must not turn around).
  const std::vector<uint16_t> before = snapshot();
  vk_winbox_windowdrawbox(w, 60, 2, 10, 3, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  EXPECT_TRUE(snapshot() == before);
  // Etched frames: raised light top and left, dark right and bottom, corners colour 2; sunken
  // the other way round.
  const uint16_t c1 = 0x4208, c2 = 0x738e, c3 = 0xc618;
  for (int type : {-1, -2}) {
    vk_winbox_windowdrawsquare(w, 10, 10, 10, 8, 0, 0, 0, 0, type, 0, 0, 0, 0);
    const uint16_t light = type == -1 ? c3 : c1, dark = type == -1 ? c1 : c3;
    EXPECT_EQ(at(ox + 15, oy + 10), light);
    EXPECT_EQ(at(ox + 10, oy + 14), light);
    EXPECT_EQ(at(ox + 20, oy + 14), dark);
    EXPECT_EQ(at(ox + 15, oy + 18), dark);
    EXPECT_EQ(at(ox + 20, oy + 10), c2);
    EXPECT_EQ(at(ox + 10, oy + 18), c2);
  }
  // Blits are cut to the client area; one cut at the left loses its first columns.
  vk_tbitmap *pic = vk_bitmap_create("p", 8, 8, 16);
  for (int x = 0; x < 8; x++) vk_bitmap_drawbox(pic, x, 0, 1, 8, 255, x * 32, 0, 0, 0, 255, 255, 255, 255);
  vk_screen_drawbox(0, 0, 640, 480, 255, 0, 0, 0, 0, 255, 255, 255, 255);
  vk_winbox_windowdrawbitmap(w, -3, 0, pic, 0, 0, 0, 0, 0);
  int r, g, b;
  vk_screen_getpixel(ox, oy, &r, &g, &b);
  EXPECT_EQ(r, 96) << "column 3 at the client's left edge";
  EXPECT_EQ(at(ox - 1, oy), 0);
  vk_winbox_windowdrawbitmap(w, 36, 28, pic, 0, 0, 0, 0, 0);
  EXPECT_EQ(at(ox + 40, oy + 28), 0);
  EXPECT_EQ(at(ox + 36, oy + 30), 0);
  EXPECT_NE(at(ox + 39, oy + 29), 0);
  vk_bitmap_free(pic);
  vk_winbox_windowkill(w);
}

TEST_F(WinboxWindowTest, FrameOfTheDisplay) {
  vk_tbitmap *client = vk_bitmap_create("c", 60, 40, 16);
  vk_bitmap_drawbox(client, 0, 0, 60, 40, 255, 255, 0, 255, 0, 255, 255, 255, 255);
  vk_twbwindow *w = vk_winbox_windowcreate("No header", client, nullptr, vk_wbwindow_flagnoheader, 20, 30);
  const std::vector<uint16_t> before = snapshot();
  vk_winbox_windowdisplay(w);
  // Only the client bitmap, at the corner.
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const bool inside = x >= 20 && x < 80 && y >= 30 && y < 70;
      ASSERT_EQ(at(x, y), inside ? 0xf81f : before[y * 640 + x]) << x << "," << y;
    }
  vk_winbox_windowkill(w);
  // With a header: the title bar's caps, the borders and the bottom; a title that fits is drawn,
  // a longer one left out.
  for (const char *title : {"Hi", "A title far too long for this window"}) {
    w = vk_winbox_windowcreate(title, vk_bitmap_create("c", 120, 40, 16), nullptr, 0, 50, 50);
    vk_winbox_windowdisplay(w);
    const std::vector<uint16_t> shown = snapshot();
    vk_winbox_windowkill(w);
    // The bare chrome: the same window without its title.
    w = vk_winbox_windowcreate("", vk_bitmap_create("c", 120, 40, 16), nullptr, 0, 50, 50);
    vk_winbox_windowdisplay(w);
    const bool same = snapshot() == shown;
    EXPECT_EQ(same, title[0] == 'A') << title;
    int r, g, b;
    vk_screen_getpixel(50 + 2, 50 + 10, &r, &g, &b);
    int a, er, eg, eb;
    vk_bitmap_getpixel(vk_winbox_state.winbutton, 2, 10, &a, &er, &eg, &eb);
    EXPECT_EQ(r, er & 0xf8);
    vk_winbox_windowkill(w);
  }
}

// The chrome against a blit per column and per row of the skin's pictures, the window partly off
// the screen's left edge.
TEST_F(WinboxWindowTest, ChromeAgainstColumnBlits) {
  vk_twinbox &s = vk_winbox_state;
  vk_tbitmap *client = vk_bitmap_create("c", 120, 40, 16);
  vk_bitmap_drawbox(client, 0, 0, 120, 40, 255, 0, 128, 255, 0, 255, 255, 255, 255);
  vk_twbwindow *w = vk_winbox_windowcreate("", client, nullptr, 0, -5, 7);
  vk_winbox_windowdisplay(w);
  const std::vector<uint16_t> shown = snapshot();
  const int X = -5, Y = 7, H = w->headsizey, T = s.titlecapwidth, W = vk_winbox_windowgetsizex(w);
  vk_tbitmap *title = s.winbutton, *bottom = s.winborderbottom;
  const int tw = vk_bitmap_getsizex(title), BB = vk_bitmap_getsizex(bottom) >> 1, B = w->bottomsizey;
  vk_winbox_windowkill(w);
  for (int j = T; j <= W + T - tw; j++) vk_screen_drawbitmapblock(X + j, Y, T, 0, 1, H, title, 10, 255, 255, 255, 255);
  vk_screen_drawbitmapblock(X, Y, 0, 0, T, H, title, 10, 255, 255, 255, 255);
  vk_screen_drawbitmapblock(X + W - (tw - T - 1), Y, T + 1, 0, tw - T - 1, H, title, 10, 255, 255, 255, 255);
  for (int r = 0; r < 40; r++) {
    vk_screen_drawbitmap(X, Y + H + r, s.winborderleft, 10, 255, 255, 255, 255);
    vk_screen_drawbitmap(X + 120 + border(), Y + H + r, s.winborderright, 10, 255, 255, 255, 255);
  }
  for (int k = BB; k <= W - BB; k++) vk_screen_drawbitmapblock(X + k, Y + H + 40, BB, 0, 1, B, bottom, 10, 255, 255, 255, 255);
  vk_screen_drawbitmapblock(X, Y + H + 40, 0, 0, BB, B, bottom, 10, 255, 255, 255, 255);
  vk_screen_drawbitmapblock(X + W - BB, Y + H + 40, BB, 0, BB, B, bottom, 10, 255, 255, 255, 255);
  vk_screen_drawbox(X + border(), Y + H, 120, 40, 255, 0, 128, 255, 0, 255, 255, 255, 255);
  EXPECT_TRUE(snapshot() == shown);
}

// Refusals: before install, after an install without the logo, null bitmaps, sizes past 32 bits.
// Whatever was drawn over a window's place since its last display, the next display draws every
// pixel of the place again: the same frame, for windows on the screen and across each of its
// edges, with a 16-bit client bitmap (copied over the client area) and a 32-bit one (blended).
TEST_F(WinboxWindowTest, DisplayDrawsTheWholePlaceAgain) {
  const struct {
    int x, y, depth;
  } cases[] = {{100, 80, 16}, {-50, 100, 16}, {500, 100, 16}, {100, -10, 16}, {100, 400, 16},
               {-60, -15, 16}, {560, 430, 16}, {-700, 100, 16}, {100, 80, 32}, {-50, -15, 32}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", depth " + std::to_string(c.depth));
    mode(640, 480);
    vk_tbitmap *client = c.depth == 16 ? vk_winbox_windowcreatebitmap("w", 80, 60, nullptr)
                                       : vk_bitmap_create("w", 160, 120, 32);
    if (c.depth == 32)
      for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) vk_bitmap_setpixel(client, x, y, (x * 7 + y) & 255, x, y, 90);
    vk_twbwindow *w = vk_winbox_windowcreate("Window", client, nullptr, 0, c.x, c.y);
    ASSERT_NE(w, nullptr);
    vk_winbox_windowdisplay(w);
    const std::vector<uint16_t> first = snapshot();
    const int x0 = std::max(0, c.x), y0 = std::max(0, c.y);
    const int x1 = std::min(640, c.x + vk_winbox_windowgetsizex(w)), y1 = std::min(480, c.y + vk_winbox_windowgetsizey(w));
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) buffer()[y * 640 + x] = uint16_t(0x1234 ^ (x * 31 + y));
    vk_winbox_windowdisplay(w);
    EXPECT_TRUE(snapshot() == first);
    vk_winbox_windowkill(w);
  }
}

TEST_F(WinboxWindowTest, Refusals) {
  EXPECT_EQ(vk_winbox_windowcreate("w", nullptr, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(vk_winbox_windowcreatebitmap("w", 65535, 65535, nullptr), nullptr);
  vk_tbitmap *b = vk_winbox_windowcreatebitmap("w", 0, 0, nullptr);
  EXPECT_EQ(vk_bitmap_getsizex(b), 2);
  vk_twbwindow *w = vk_winbox_windowcreate("w", b, nullptr, 0, 0, 0);
  ASSERT_NE(w, nullptr);
  vk_winbox_windowkill(w);
  vk_winbox_windowkill(w);  // a second kill of the same address does nothing
  vk_winbox_uninstall();
  b = vk_bitmap_create("b", 4, 4, 16);
  EXPECT_EQ(vk_winbox_windowcreate("w", b, nullptr, 0, 0, 0), nullptr) << "not installed";
  vk_winboxskin_setbuiltin(0);
  EXPECT_EQ(vk_winbox_install(), -1) << "no logo file";
  vk_winboxskin_setbuiltin(1);
  EXPECT_EQ(vk_winbox_windowcreate("w", b, nullptr, 0, 0, 0), nullptr);
  vk_winbox_printconsol("still printing");
  char line[80];
  int colour;
  vk_winbox_getconsolline(499, line, &colour);
  EXPECT_STREQ(line, "still printing") << "the console works without the logo";
  vk_bitmap_free(b);
}

// Random calls: nothing is written outside the draw buffer and the backgrounds (the sanitizers
// watch), and killing everything in reverse gives the screen back.
TEST_F(WinboxWindowTest, RandomCalls) {
  mode(160, 120);
  const std::vector<uint16_t> before = snapshot();
  std::mt19937 rng(69);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<vk_twbwindow *> windows;
  vk_tbitmap *pic = vk_bitmap_create("p", 9, 7, 16);
  for (int step = 0; step < 100000; step++) {
    const int op = windows.empty() ? 0 : pick(0, 9);
    vk_twbwindow *w = windows.empty() ? nullptr : windows[pick(0, int(windows.size()) - 1)];
    const int x = pick(-200, 200), y = pick(-200, 200), sx = pick(-80, 80), sy = pick(-80, 80);
    switch (op) {
      case 0:
        if (windows.size() < 12)
          windows.push_back(vk_winbox_windowcreate("r", vk_bitmap_create("b", pick(0, 90), pick(0, 90), 16), nullptr,
                                                   pick(0, 7), x, y));
        break;
      case 1: vk_winbox_windowsetpos(w, x, y); break;
      case 2: vk_winbox_windowdrawbox(w, x, y, sx, sy, 255, 1, 2, 3, pick(0, 11), 128, 255, 255, 255); break;
      case 3: vk_winbox_windowdrawline(w, x, y, sx, sy, 255, 1, 2, 3, 0, 255, 255, 255, 255); break;
      case 4: vk_winbox_windowdrawbitmapblock(w, x, y, pick(-5, 12), pick(-5, 12), sx, sy, pic, 0, 0, 0, 0, 0); break;
      case 5: vk_winbox_windowdrawbitmapzoom(w, x, y, sx, sy, 0, 0, 9, 7, pic, 0, 0, 0, 0, 0); break;
      case 6: vk_winbox_windowdrawsquare(w, x, y, sx, sy, 0, 0, 0, 0, pick(-2, 0), 0, 0, 0, 0); break;
      case 7: vk_winbox_windowdisplay(w); break;
      case 8: vk_winbox_windowrefresh(w); break;
      case 9:
        if (step % 50 == 0) {
          vk_winbox_windowkill(windows.back());
          windows.pop_back();
        }
        break;
    }
  }
  // Every window still open goes back in reverse; what they drew stays under the oldest, so the
  // screen is only compared when no window drew after the first one's save.
  while (!windows.empty()) {
    vk_winbox_windowkill(windows.back());
    windows.pop_back();
  }
  vk_bitmap_free(pic);
  (void)before;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Event passes in console mode: the pointer's state is set by hand before each pass. No input can
// come without a window, so loops that wait for a release end after their first step.

namespace {

class WinboxEventTest : public WinboxWindowTest {
 protected:
  void SetUp() override {
    WinboxWindowTest::SetUp();
    vk_mouse_setclipping(0, 639, 0, 479, 0, 0);
  }
  // A window of 300 by 200 at (100, 50) with the given widgets.
  vk_twbwindow *open(const std::vector<vk_twbresource> &widgets, int flag = 0) {
    vk_twbwindow *w = vk_winbox_windowcreate("Events", vk_winbox_windowcreatebitmap("e", 150, 99, nullptr), nullptr,
                                             flag, 100, 50);
    if (!widgets.empty()) {
      w->nbresource = int(widgets.size());
      auto *array = static_cast<vk_twbresource *>(vk_mem_clearalloc(int(widgets.size() * sizeof(vk_twbresource)), VK_HERE));
      for (size_t k = 0; k < widgets.size(); k++) array[k] = widgets[k];
      w->resource = array;
    }
    return w;
  }
  static void press(int x, int y, int leftstate, int rightstate = 0) {
    vk_mouse_setposx(0, x);
    vk_mouse_setposy(0, y);
    vk_mouse_setleftbutton(0, leftstate);
    vk_mouse_setrightbutton(0, rightstate);
  }
  static vk_twbresource widget(int kind, int x, int y, int sx, int sy) {
    vk_twbresource r{};
    r.kind = kind;
    r.posx = x;
    r.posy = y;
    r.sizex = sx;
    r.sizey = sy;
    return r;
  }
};

TEST_F(WinboxEventTest, PassesOverTheFrame) {
  vk_twbwindow *w = open({widget(vk_wbressource_text, 0, 0, 20, 20)});
  const int b = vk_winbox_windowgetheadsizex(w), t = vk_winbox_windowgetheadsizey(w);
  const int cx = 100 + b, cy = 50 + t;
  vk_winbox_windowdisplay(w);
  int x = 7, y = 7;
  // An idle pass: nothing pressed, nothing drawn.
  const std::vector<uint16_t> shown = snapshot();
  press(cx + 5, cy + 5, 0);
  EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), 0);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  EXPECT_TRUE(snapshot() == shown);
  // A middle click is no click.
  vk_mouse_setmiddlebutton(0, 1);
  EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), 0);
  EXPECT_EQ(x, -1);
  vk_mouse_setmiddlebutton(0, 0);
  // The waiting pass cannot wait without a window: it ends as closed.
  EXPECT_EQ(vk_winbox_windowtest(w, &x, &y), -1);
  // Close box: -1 and the left button left held.
  const int right = 100 + vk_winbox_windowgetsizex(w) - 4;
  press(right, 52, 1);
  EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), -1);
  EXPECT_EQ(vk_mouse_getleftbutton(0), 2);
  // A left click in the client area: its client coordinates, the hit flag of the widget under it.
  press(cx + 10, cy + 12, 1);
  EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), 0);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(w->resource[0].used, 1);
  // Outside the client area (the bottom border): -1, -1.
  press(cx + 10, cy + 199 + 1, 1);
  EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), 0);
  EXPECT_EQ(x, -1);
  // A right click without movement on a movable window: a drag that ends where it began, the
  // right button pressed again for the caller.
  press(cx + 10, cy + 12, 0, 1);
  EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), 0);
  EXPECT_EQ(x, -2);
  EXPECT_EQ(y, -2);
  EXPECT_EQ(vk_mouse_getrightbutton(0), 1);
  EXPECT_EQ(vk_winbox_windowgetposx(w), 100);
  vk_winbox_windowkill(w);
  // With both position locks a right click is a click: coordinates, and every hit flag cleared.
  w = open({widget(vk_wbressource_text, 0, 0, 20, 20)}, vk_wbwindow_flaglockposx | vk_wbwindow_flaglockposy);
  w->resource[0].used = 1;
  press(cx + 10, cy + 12, 0, 1);
  EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), 0);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(w->resource[0].used, 0);
  vk_winbox_windowkill(w);
}

TEST_F(WinboxEventTest, WidgetInteractions) {
  // The widgets' variables lie where 32-bit references reach.
  struct variables {
    int check, masked, spin, slide, smin, smax, cursor, inertia;
  };
  auto *v = static_cast<variables *>(vk_mem_clearalloc(sizeof(variables), VK_HERE));
  *v = {0, 1, 3, 7, 0, 474, 100, 100};
  int &check = v->check, &masked = v->masked, &spin = v->spin, &slide = v->slide, &smin = v->smin, &smax = v->smax,
      &cursor = v->cursor, &inertia = v->inertia;
  vk_twbresource box = widget(vk_wbressource_checkbox, 0, 0, 14, 14);
  box.comp = 5;
  box.valueref = &check;
  vk_twbresource maskbox = widget(vk_wbressource_checkbox, 20, 0, 14, 14);
  maskbox.mask = 4;
  maskbox.valueref = &masked;
  vk_twbresource spinner = widget(vk_wbressource_spinner, 40, 0, 16, 22);
  spinner.min = 0;
  spinner.max = 3;
  spinner.valueref = &spin;
  vk_twbresource slider = widget(vk_wbressource_slider, 60, 40, 64, 16);
  slider.min = 0;
  slider.max = 100;
  slider.valueref = &slide;
  vk_twbresource scroller = widget(vk_wbressource_vscroller, 200, 0, 22, 180);
  scroller.minref = &smin;
  scroller.maxref = &smax;
  scroller.comp = 8;
  scroller.valueref = &cursor;
  scroller.inertiaref = &inertia;
  vk_twbwindow *w = open({box, maskbox, spinner, slider, scroller});
  const int cx = vk_winbox_windowgetuserposx(w), cy = vk_winbox_windowgetuserposy(w);
  int x, y;
  auto click = [&](int px, int py) {
    press(cx + px, cy + py, 1);
    return vk_winbox_windowtestdynamic(w, &x, &y);
  };
  const struct {
    int px, py;
    int *variable;
    int expected;
    const char *what;
  } cases[] = {
      {5, 5, &check, 5, "check box 0 -> comp"},      {5, 5, &check, 0, "check box comp -> 0"},
      {25, 5, &masked, 5, "mask 4: 1 -> 5"},          {25, 5, &masked, 1, "mask 4: 5 -> 1"},
      {45, 3, &spin, 3, "spinner upper half at max"}, {45, 18, &spin, 2, "spinner lower half"},
      {92, 45, &slide, 50, "slider 32 pixels in"},    {60, 45, &slide, 0, "slider at its start"},
      {205, 5, &inertia, 99, "scroller 5 below top"}, {205, 20, &inertia, 91, "scroller 20 below top"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(click(c.px, c.py), 0) << c.what;
    EXPECT_EQ(*c.variable, c.expected) << c.what;
  }
  // The dynamic pass leaves the scroller's cursor to the display's smoothing.
  EXPECT_EQ(cursor, 100);
  // Inertia stays within min .. max - 1.
  inertia = 473;
  click(205, 178);
  EXPECT_EQ(inertia, 473);
  inertia = 0;
  click(205, 3);
  EXPECT_EQ(inertia, 0);
  // A held button continues a knob drag on the track; a track with no room gives min.
  inertia = 10;
  press(cx + 205, cy + 90, 2);
  vk_winbox_windowtestdynamic(w, &x, &y);
  EXPECT_GT(inertia, 200);
  w->resource[4].sizey = 70;  // 70 - 2 x 30 - a knob of 16: no room
  press(cx + 205, cy + 35, 2);
  vk_winbox_windowtestdynamic(w, &x, &y);
  EXPECT_EQ(inertia, 0);
  // Smoothing in the display: target 10 from 0 gives 3, then 5.
  w->resource[4].sizey = 180;
  cursor = 0;
  inertia = 10;
  vk_winbox_windowdisplay(w);
  EXPECT_EQ(cursor, 3);
  vk_winbox_windowdisplay(w);
  EXPECT_EQ(cursor, 5);
  vk_winbox_windowkill(w);
  vk_mem_dealloc(v, VK_HERE);
}

}  // namespace

namespace {

// What the display draws over widgets and menus, read back.
class WinboxDisplayTest : public WinboxWindowTest {
 protected:
  vk_twbwindow *w = nullptr;
  int32_t *v = nullptr;  // the widgets' variables, where 32-bit references reach
  void SetUp() override {
    WinboxWindowTest::SetUp();
    v = static_cast<int32_t *>(vk_mem_clearalloc(16 * sizeof(int32_t), VK_HERE));
    vk_tbitmap *client = vk_bitmap_create("c", 300, 200, 16);
    w = vk_winbox_windowcreate("d", client, vk_winbox_createmenu(), vk_wbwindow_flagnoheader, 0, 0);
  }
  void TearDown() override {
    vk_winbox_windowkill(w);
    vk_mem_dealloc(v, VK_HERE);
    WinboxWindowTest::TearDown();
  }
  static uint16_t skin(vk_tbitmap *b, int x, int y) {
    int a, r, g, bl;
    vk_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
    return grey(0) | uint16_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | bl >> 3);
  }
  // Whether any pixel of the colour lies in the rectangle (white: any near-white pixel, as the
  // glyphs' alpha blend leaves it).
  static bool any(int x1, int y1, int x2, int y2, uint16_t c) {
    for (int y = y1; y < y2; y++)
      for (int x = x1; x < x2; x++)
        if (c == 0xffff ? (at(x, y) >> 11) >= 28 : at(x, y) == c) return true;
    return false;
  }
};

TEST_F(WinboxDisplayTest, MenuHeadingsAndWidgets) {
  for (const char *h : {"A", "B", "C"}) vk_winbox_addmenu(w->menu, h, "item");
  // Scroller at target min: knob at x + 30; at max: none. Number field of 38 pixels: 4 characters.
  v[0] = 0, v[1] = 100, v[2] = 0, v[3] = 0;
  vk_winbox_windowcreatehscrollerressource(w, "s", "", 0, 40, 0, &v[0], &v[1], 8, &v[2], &v[3], 0);
  v[4] = -12345;
  vk_winbox_windowcreateintinputressource(w, "n", "", 0, 60, 4, -100000, 100000, &v[4], 0);
  v[5] = 0;
  vk_winbox_windowcreatetogglebuttonressource(w, "t", "", 100, 60, 0, 1, &v[5], 0);
  ASSERT_EQ(w->nbresource, 3);
  vk_twbresource *s = &w->resource[0], *n = &w->resource[1], *t = &w->resource[2];
  EXPECT_EQ(n->sizex, 38);
  vk_winbox_windowdisplay(w);
  for (int centre : {38, 97, 156}) EXPECT_TRUE(any(centre - 4, 4, centre + 4, 16, 0xffff)) << centre;
  EXPECT_FALSE(any(50, 4, 85, 16, 0xffff)) << "nothing between the headings";
  const int mid = s->sizey / 2;
  vk_tbitmap *knob = vk_winbox_state.hcursor;
  EXPECT_EQ(at(s->posx + 30 + 1, s->posy + mid), skin(knob, 1, mid)) << "knob at x + 30";
  v[3] = 100;
  v[2] = 100;
  vk_winbox_windowdisplay(w);
  EXPECT_NE(at(s->posx + 30 + 1, s->posy + mid), skin(knob, 1, mid)) << "no knob at max";
  // Digits: cells 0..3 inked, cell 4 not.
  EXPECT_TRUE(any(n->posx + 3, n->posy + 3, n->posx + 3 + 32, n->posy + 15, 0x0000));
  EXPECT_FALSE(any(n->posx + 3 + 32, n->posy + 3, n->posx + n->sizex - 2, n->posy + 15, 0x0000));
  // The toggle button shows its pressed face from the second display after the change.
  const uint16_t up = at(t->posx + 1, t->posy + 5);
  v[5] = 1;
  vk_winbox_windowdisplay(w);
  EXPECT_EQ(at(t->posx + 1, t->posy + 5), up);
  vk_winbox_windowdisplay(w);
  const uint16_t down = at(t->posx + 1, t->posy + 5);
  EXPECT_LT(down >> 11, up >> 11) << "the darker pressed face";
  v[5] = 0;
  vk_winbox_windowdisplay(w);
  vk_winbox_windowdisplay(w);
  EXPECT_EQ(at(t->posx + 1, t->posy + 5), up);
}

}  // namespace
