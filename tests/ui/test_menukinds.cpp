// A game menu's frame in every display kind: the entries of each type with their values, the
// pulsing highlight, the twelve bands and the gradient background with its two lines, the texts
// dotted through the renderer so that every kind draws them. In console mode the software renderer
// draws into the draw buffer; a "gdi" window (Linux build, on the X display) shows that buffer
// pixel for pixel; the hardware kinds ("opengl1" on Mesa here, "d3d9" under Wine in the Windows
// build) draw through their render hooks, read back from the back buffer, within the bounds of the
// 3D engine's frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_font.h"
#include "common/vk_testenv.h"
#include "common/vk_testframes.h"
#include "common/vk_testkinds.h"
#include "common/vk_testnomesa.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"

#ifndef _WIN32
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "driver/linux/vk_driver_linux.h"
#endif

namespace {

const int ksizex = 320, ksizey = 240;

class MenuKindsTest : public VkEngineTest {
 protected:
  int heapsize() const override { return 16 << 20; }
  void SetUp() override {
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    VkEngineTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    vk_test_setkind("console", ksizex, ksizey);
    vk_scratchbuffer_purge();
    VkEngineTest::TearDown();
  }
};

// An 8 by 8 font of 96 glyphs, each its own pattern of the character code in a 6 by 7 cell.
vk_tfont *patternfont() {
  vk_tbitmap *sheet = vk_bitmap_create("menuglyphs", 8 * 16, 8 * 6, 32);
  vk_bitmap_drawbox(sheet, 0, 0, 8 * 16, 8 * 6, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  for (int c = 0; c < 96; c++)
    for (int r = 0; r < 7; r++)
      for (int k = 0; k < 6; k++)
        if ((c * 7 + k * 3 + r * 5 + (c >> 2) * k * r) % 3 != 0)
          vk_bitmap_setpixel(sheet, 8 * (c % 16) + k, 8 * (c / 16) + r, 255, 255, 255, 255);
  return vk_font_new("menuglyphs", sheet, nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
}

std::vector<uint16_t> wide(const char *s) { return std::vector<uint16_t>(s, s + strlen(s) + 1); }

// The menu: eight entries of the five types (one disabled), six lines shown from the second on,
// values in their column, the highlight, green bands and the gradient background.
vk_tmenu *makemenu(vk_tfont *font, vk_tmenu *sub) {
  vk_tmenu *m = vk_menu_new();
  const int types[8] = {vk_menu_entrytypeempty,   vk_menu_entrytypeboolean, vk_menu_entrytypespinner,
                        vk_menu_entrytypelist,    vk_menu_entrytypesubmenu, vk_menu_entrytypespinner,
                        vk_menu_entrytypeboolean, vk_menu_entrytypeempty};
  const char *names[8] = {"Start", "Music on", "Volume", "Language", "Options >", "Speed", "Invert", "Quit"};
  for (int i = 0; i < 8; i++) {
    vk_menu_insertentry(m);
    vk_menu_setentrytype(m, i, types[i]);
    vk_menu_setentryname(m, i, wide(names[i]).data());
    vk_menu_insertentrylist(m, i, 0);
    vk_menu_setentryvalue(m, i, types[i] == vk_menu_entrytypespinner ? 10 * i : i & 1);
  }
  vk_menu_setentrysubmenu(m, 4, sub);
  vk_menu_disableentry(m, 6);
  vk_menu_setfont(m, font, font, font, 0);
  vk_menu_setentryformat(m, 20, 44, 0, 512, 28, 6);
  vk_menu_setentrylistformat(m, 180, 0);
  vk_menu_setcursor(m, -3, 216, 12);
  const float z = vk_driver_getznearlimit();
  vk_menu_setanim(m, 128, vk_render_gouradd, 255, 0, 160, 60, z);
  vk_menu_setbackground(m, -1, vk_render_gourtrans, 200, 60, 90, 200, z);
  m->firstentry = 1;
  return m;
}

// Three frames of the menu drawn in the kind, the highlight on entries 2, 4 and 6 (the pulse and
// the bands moving between them); none when the kind cannot be set. In "gdi" the window's pixels
// of each frame too.
struct frames {
  std::vector<std::vector<uint16_t>> drawn;
  std::vector<std::vector<uint32_t>> shown;
};

#ifndef _WIN32
// A draw buffer pixel as a window shows it (0x00RRGGBB).
uint32_t widened(uint16_t p) { return ((p << 8) & 0xf80000u) | ((p << 5) & 0xfc00u) | ((p << 3) & 0xffu); }

// The window's client pixels as 0x00RRGGBB, once it shows the frame (presented again until it does
// or 100 tries have passed).
std::vector<uint32_t> shownframe(const std::vector<uint16_t> &frame) {
  std::vector<uint32_t> out;
  Display *x = XOpenDisplay(nullptr);
  if (x == nullptr) return out;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(vk_driver_linuxgetwindow(), &info)) {
    for (int attempt = 0; attempt < 100; attempt++) {
      uint16_t *b = static_cast<uint16_t *>(vk_screen_getbuffer());
      std::copy(frame.begin(), frame.end(), b);
      vk_screen_flush();
      SDL_PumpEvents();
      XSync(x, False);
      out.clear();
      XImage *image = XGetImage(x, info.info.x11.window, 0, 0, ksizex, ksizey, AllPlanes, ZPixmap);
      if (image == nullptr) break;
      bool same = true;
      for (int j = 0; j < ksizey; j++)
        for (int i = 0; i < ksizex; i++) {
          uint32_t p = static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xffffff;
          out.push_back(p);
          same = same && p == widened(frame[static_cast<size_t>(j) * ksizex + i]);
        }
      XDestroyImage(image);
      if (same) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  XCloseDisplay(x);
  return out;
}
#endif

frames menuframes(const std::string &kind) {
  frames f;
  if (!vk_test_setkind(kind, ksizex, ksizey)) return f;
  vk_eng3d_install(vk_test_kindflag(kind), 30000);
  vk_eng3d_setclipping(0, ksizex - 1, 0, ksizey - 1, 32767);
  vk_bitmap_install();
  vk_font_install();
  vk_input_install();
  vk_cursor_install();
  vk_menu_install();
  vk_sys_forcetimer(16);
  vk_tfont *font = patternfont();
  vk_tmenu *sub = vk_menu_new();
  vk_tmenu *m = makemenu(font, sub);
  vk_menu_setcurrentmenu(m);
  vk_menu_getmodule()->pulse = 100;
  for (int frame = 1; frame <= 30; frame++) {
    m->currententry = 2 * (1 + (frame - 1) / 10);
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_font_settarget(static_cast<vk_tbitmap *>(vk_wordtoptr(1)));
    vk_menu_display();
    vk_font_settarget(nullptr);
    vk_eng3d_end3d();
    if (frame % 10 == 0) {
      if (kind == "gdi") {
        // The software renderer's draw buffer, which the window shows.
        const uint16_t *buffer = static_cast<const uint16_t *>(vk_screen_getbuffer());
        f.drawn.emplace_back(buffer, buffer + ksizex * ksizey);
      } else {
        f.drawn.push_back(vk_test_kindframe(kind, ksizex, ksizey));
      }
#ifndef _WIN32
      if (kind == "gdi") f.shown.push_back(shownframe(f.drawn.back()));
#endif
    }
  }
  vk_menu_free(m);
  vk_menu_free(sub);
  vk_font_free(font);
  vk_menu_uninstall();
  vk_cursor_uninstall();
  vk_input_uninstall();
  vk_font_uninstall();
  vk_sys_forcetimer(0);
  vk_eng3d_uninstall();
  return f;
}

// The hardware kinds beside the software frame, with the bounds of the 3D engine's scene frames:
// pixels whose largest channel differs by more than 24 (of 255) at most 36 per mille, their mean
// difference at most 8, pixels that differ so from every neighbour of the software pixel too at
// most 2 per mille of the frame and two rows more. The software renderer fills the rows from its
// edges' truncated ends, the device the rows whose middles lie inside: the lower line (rows 210.0
// to 210.94) is one row in the device's frame and none in the software one, and now and then a
// band's edge falls a row apart the same way. Measured on Mesa's llvmpipe ("opengl1", and "d3d9"
// on Wine over it, the same): 9-22 per mille, a mean of 6.2-7.0, 329-651 such pixels (the line's
// row and one band edge's at most).
// Drawn before the 2D points were placed about the window's middle (a pixel up and left), 52-67 per
// mille, a mean of 9.6-10.2 and 891-1264 such pixels.
struct kindbounds {
  const char *kind;
  int overpermille;
  double mean;
  int overnearpermille;
};
#ifdef _WIN32
const kindbounds kkinds[] = {{"d3d9", 36, 8.0, 2}};
#else
const kindbounds kkinds[] = {{"opengl1", 36, 8.0, 2}};
#endif

TEST_F(MenuKindsTest, WindowsMenuFrameInEachKind) {
  frames software = menuframes("console");
  ASSERT_EQ(software.drawn.size(), 3u);
  for (const std::vector<uint16_t> &frame : software.drawn) {
    int distinct = 0;
    for (uint16_t p : frame) distinct += p != frame[0];
    EXPECT_GT(distinct, ksizex * ksizey / 2) << "the frame holds the menu";
  }
#ifndef _WIN32
  {
    SCOPED_TRACE("gdi");
    frames gdi = menuframes("gdi");
    ASSERT_EQ(gdi.drawn.size(), 3u) << "no \"gdi\" window";
    ASSERT_EQ(gdi.shown.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(gdi.drawn[i], software.drawn[i]) << "the draw buffer";
      ASSERT_EQ(gdi.shown[i].size(), software.drawn[i].size()) << "the window was not read back";
      int wrong = 0;
      for (size_t p = 0; p < gdi.shown[i].size(); p++) wrong += gdi.shown[i][p] != widened(software.drawn[i][p]);
      EXPECT_EQ(wrong, 0) << "window pixels unlike the console frame";
    }
  }
#endif
  for (const kindbounds &k : kkinds) {
    SCOPED_TRACE(k.kind);
    frames hardware = menuframes(k.kind);
    ASSERT_EQ(hardware.drawn.size(), 3u) << "no \"" << k.kind << "\" device";
    for (size_t i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      vk_testframediff d = vk_test_comparframes(hardware.drawn[i], software.drawn[i], ksizex, 24);
      EXPECT_LE(d.overpermille(), k.overpermille) << d.describe();
      EXPECT_LE(d.mean, k.mean) << d.describe();
      EXPECT_LE(d.overnear, k.overnearpermille * d.pixels / 1000 + 2 * ksizex) << d.describe();
      printf("%s frame %d: %s\n", k.kind, static_cast<int>(i), d.describe().c_str());
    }
  }
}

}  // namespace
