// The start-up splash in a "gdi" window (on the X display; under Windows read from the window's
// device context): the built-in archive's picture, scaled to the screen, with the engine's name
// and address outlined over it; the window shows the hold frame's draw buffer pixel for pixel.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "driver/vk_rendertest.h"
#include "driver/windows/vk_driver_windows.h"
#else
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "driver/linux/vk_driver_linux.h"
#endif

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "common/vk_testkinds.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_screenmode.h"
#include "file/vk_filevirtual.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"
#include "shell/vk_morvelansplash.h"
#include "ui/vk_winbox.h"

namespace {

enum { kw = 160, kh = 120, klines = 20 };

uint16_t to565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

// The window's pixels as RGB565 (empty when it cannot be read).
std::vector<uint16_t> shown() {
  std::vector<uint16_t> out;
#ifdef _WIN32
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  if (window == nullptr) return out;
  HDC dc = GetDC(window);
  for (uint32_t p : vk_rendertest::vk_rendertest_readback(dc, 0, 0, kw, kh)) out.push_back(to565(p));
  ReleaseDC(window, dc);
#else
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(vk_driver_linuxgetwindow(), &info) || info.subsystem != SDL_SYSWM_X11) return out;
  Display *x = info.info.x11.display;
  XSync(x, False);
  XImage *image = XGetImage(x, info.info.x11.window, 0, 0, kw, kh, AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  for (int j = 0; j < kh; j++)
    for (int i = 0; i < kw; i++) out.push_back(to565(static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xffffff));
  XDestroyImage(image);
#endif
  return out;
}

std::vector<std::vector<uint16_t>> g_frames;
std::vector<std::vector<uint16_t>> g_windows;

// Keeps every presented frame, and the window's pixels during the hold (frames 12 to 32 at 100 ms).
void keepframe() {
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  g_frames.emplace_back(p, p + kw * kh);
  if (g_frames.size() >= 16 && g_frames.size() <= 30) g_windows.push_back(shown());
}

class SplashWindowTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display to open a window on";
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    ASSERT_TRUE(vk_test_setkind("gdi", kw, kh)) << "no \"gdi\" window";
#ifndef _WIN32
    if (SDL_Window *w = vk_driver_linuxgetwindow()) SDL_SetWindowInputFocus(w);
#endif
    vk_filevirtual_install();
  }
  void TearDown() override {
    vk_screen_setflushobserver(nullptr);
    vk_sys_forcetimer(0);
    vk_filevirtual_uninstall();
    vk_winbox_uninstall();
    // The "gdi" flush's conversion buffers (Windows).
    vk_scratchbuffer_purge();
    VkEngineTest::TearDown();
  }
};

TEST_F(SplashWindowTest, HoldFrameIsShownWithTheOutlinedName) {
  // The built-in picture scaled to the screen.
  ASSERT_TRUE(vk_morvelan_mountbuiltin()) << "no built-in archive linked in";
  vk_tbitmap *builtin = vk_bitmap_load("splashscreen.mtd");
  vk_morvelan_unmountbuiltin();
  ASSERT_NE(builtin, nullptr);
  vk_bitmap_changesize(builtin, kw, kh);
  vk_bitmap_crunch(builtin, 0);
  const uint16_t *b = static_cast<const uint16_t *>(vk_bitmap_getpicture(builtin));
  const std::vector<uint16_t> picture(b, b + kw * kh);
  vk_bitmap_free(builtin);

  // The window is up once it shows a presented frame.
  uint16_t *buffer = static_cast<uint16_t *>(vk_screen_getbuffer());
  for (int i = 0; i < kw * kh; i++) buffer[i] = static_cast<uint16_t>(i * 7);
  const std::vector<uint16_t> pattern(buffer, buffer + kw * kh);
  bool up = false;
  for (int attempt = 0; attempt < 100 && !up; attempt++) {
    vk_screen_flush();
    up = shown() == pattern;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(up) << "the window never showed a frame";
  g_frames.clear();
  g_windows.clear();
  vk_screen_setflushobserver(keepframe);
  vk_sys_forcetimer(100);
  vk_morvelan_splash();
  vk_screen_setflushobserver(nullptr);
  ASSERT_EQ(g_frames.size(), 1u + 11 + 21 + 11 + 1) << "the splash's frames";
  const std::vector<uint16_t> &hold = g_frames[12];
  // Below the two outlined lines the picture fills the screen; in them the name's glyphs show on
  // their black outline.
  int black = 0, glyph = 0, wrong = 0;
  for (int i = 0; i < kw * kh; i++) {
    if (i >= klines * kw) wrong += hold[i] != picture[i];
    else if (hold[i] != picture[i]) (hold[i] == 0 ? black : glyph)++;
  }
  EXPECT_EQ(wrong, 0) << "pixels below the lines unlike the picture";
  EXPECT_GT(black, 0);
  EXPECT_GT(glyph, 0);
  // The window shows the hold frame (read during the hold, a presentation may lag behind by one).
  int matching = 0;
  std::string first;
  for (const std::vector<uint16_t> &w : g_windows) {
    matching += w == hold;
    int bad = 0;
    for (size_t i = 0; i < hold.size() && i < w.size(); i++)
      if (w[i] != hold[i] && bad++ == 0) {
        char text[96];
        snprintf(text, sizeof text, "%zu pixels read, (%d, %d): 0x%04x, the frame 0x%04x", w.size(), int(i % kw),
                 int(i / kw), w[i], hold[i]);
        first = text;
      }
  }
  EXPECT_GT(matching, 0) << g_windows.size() << " reads of the window, none showed the hold frame; last: " << first;
}

}  // namespace
