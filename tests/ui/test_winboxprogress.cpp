// The progress window in a "gdi" window under Xvfb (its bars read back from the draw buffer), its
// console-mode line, and the console window shown once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

class WinboxProgressTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    ASSERT_EQ(vk_winbox_install(), 0);
  }
  void TearDown() override {
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  static std::string line(int n) {
    char text[80];
    vk_winbox_getconsolline(n, text, nullptr);
    return text;
  }
  static uint16_t at(int x, int y) {
    return static_cast<uint16_t *>(vk_screen_getbuffer())[y * vk_screen_getsizex() + x];
  }
};

TEST_F(WinboxProgressTest, ConsoleModeLineAndShownConsole) {
  vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
  vk_screen_setmode(640, 480, 16, -1, "console");
  ASSERT_TRUE(vk_driver_isconsolemode());
  vk_winbox_setglobalprogress(256);
  vk_twbwindow *w = vk_winbox_installprogress(3, 4);
  ASSERT_NE(w, nullptr);
  vk_winbox_progress(w, "loading", 1, 128);
  EXPECT_EQ(line(499), "50 per cent, 100 per cent (global), loading");
  vk_winbox_progress(w, "more", 1, 1000);  // not clamped here
  EXPECT_EQ(line(499), "390 per cent, 100 per cent (global), more");
  vk_winbox_uninstallprogress(w);
  // Shown once: in console mode only the first line shown becomes 473.
  vk_winbox_state.consolfirstline = 0;
  vk_winbox_showconsol(-1, -1);
  EXPECT_EQ(vk_winbox_state.consolfirstline, 473);
  // The console window waits for input that console mode cannot give: it returns at once.
  vk_winbox_consol(-1, -1);
}

TEST_F(WinboxProgressTest, BarsInAWindow) {
  if (getenv("DISPLAY") == nullptr || !*getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  vk_screen_setmode(640, 480, 32, -1, "gdi");
  if (vk_str_cmpcase(vk_screen_getdrivername(), "gdi") != 0) GTEST_SKIP() << "no gdi window here";
  vk_twbwindow *w = vk_winbox_installprogress(0, 0);
  ASSERT_NE(w, nullptr);
  const int ox = vk_winbox_windowgetuserposx(w), oy = vk_winbox_windowgetuserposy(w);
  const int bx = ox + vk_winbox_windowgetposxressource(w, "Progress");
  const int by = oy + vk_winbox_windowgetposyressource(w, "Progress") + 2;
  const int gx = ox + vk_winbox_windowgetposxressource(w, "Globalprogress");
  const int gy = oy + vk_winbox_windowgetposyressource(w, "Globalprogress") + 2;
  // The bar's top row: its left cap, body and right cap colours.
  auto colour = [](int column) {
    int a, r, g, b;
    vk_bitmap_getpixel(vk_winbox_state.progressbar, column, 0, &a, &r, &g, &b);
    return uint16_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3);
  };
  // Length of the bar drawn on the row from x: the pixels in bar colours, cap first.
  auto length = [&](int x, int y) {
    int n = 0;
    while (n < 600 && (at(x + n, y) == colour(n == 0 ? 0 : 1) || at(x + n, y) == colour(2))) n++;
    return n;
  };
  const struct {
    int progress, bar;
  } cases[] = {{128, 256}, {300, 512}, {1, 1}, {0, 0}};
  for (const auto &c : cases) {
    vk_winbox_setglobalprogress(c.progress);
    vk_winbox_progress(w, "Working", 1, c.progress);
    EXPECT_EQ(length(bx + 2, by), c.bar) << c.progress;
    EXPECT_EQ(length(gx + 2, gy), c.bar) << c.progress;
    EXPECT_EQ(vk_winbox_state.consolfirstline, 492);
  }
  vk_winbox_uninstallprogress(w);
  // The console window shown once: drawn, flushed and killed, the draw buffer as it was.
  vk_winbox_state.consolfirstline = 0;
  const uint16_t before = at(320, 240);
  vk_winbox_showconsol(-1, -1);
  EXPECT_EQ(vk_winbox_state.consolfirstline, 473);
  EXPECT_EQ(at(320, 240), before);
}

}  // namespace
