// A seeded random-call loop over the menu and scroll-text operations with manage and display
// between the calls, under the sanitizers: nothing touched outside a block, every block given back
// after uninstall (the fixture's leak check).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../render/vk_renderrecorder.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "sound/vk_localizer.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"
#include "ui/vk_scrolltext.h"

namespace {

// Installs the modules once, then each round draws a menu and an operation from one generator and
// applies it, often with indices or types that name nothing. The menus vector mirrors the menus
// the module still holds, and picks, frees and the closing check of each round rely on it, so
// whatever ends a menu must also take it out of the vector. The installs counter does the same for
// scroll-text installs. Frames run between the calls, so they meet half-changed state.
class MenuFuzzTest : public VkRenderTest {};

TEST_F(MenuFuzzTest, RandomCallsWithFramesBetween) {
  vk_bitmap_install();
  vk_font_install();
  vk_localizer_install();
  vk_input_install();
  vk_cursor_install();
  vk_menu_install();
  vk_tfont *font = vk_font_new("f", vk_bitmap_create("s", 128, 48, 32), nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  // With a fixed seed the same build repeats the same calls, so a failing round can be replayed.
  std::mt19937 rng(76);
  auto r = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Gives -2 to 9.
  auto index = [&]() { return r(12) - 2; };  // mostly valid, sometimes out of range
  std::vector<vk_tmenu *> menus;
  // The empty test keeps r from taking a remainder by zero. Where m is not null the list has a
  // menu, so a second pick is not null either.
  auto pick = [&]() -> vk_tmenu * { return menus.empty() ? nullptr : menus[r(static_cast<int>(menus.size()))]; };
  const uint16_t name[] = {'E', 'n', 't', 'r', 'y', 0};
  const int rounds = vk_test_fuzzrounds(100000);
  int installs = 0;
  for (int i = 0; i < rounds; i++) {
    vk_tmenu *m = pick();
    vk_sys_forcetimer(1 + r(40));
    // Cases stop at 31, so draws 32 to 39, one round in five, make no call.
    switch (r(40)) {
      case 0:
        if (menus.size() < 8) menus.push_back(vk_menu_new());
        break;
      case 1:
        if (m) {
          // Freed for good unless another reference is held.
          if (vk_menu_getref(m) == 0) menus.erase(std::find(menus.begin(), menus.end(), m));
          // The count has to be read before this call, which may end the menu. With a reference
          // still held, free only gives that one up and m stays in the vector.
          vk_menu_free(m);
        }
        break;
      case 2: if (m) vk_menu_addref(m); break;
      case 3: vk_menu_setcurrentmenu(r(5) ? m : nullptr); break;
      case 4: vk_menu_setinputmode(r(4) ? r(3) : r(10) - 3); break;
      case 5: if (m) vk_menu_insertentry(m); break;
      case 6: if (m) vk_menu_deleteentry(m, index()); break;
      case 7: if (m) vk_menu_setentrytype(m, index(), r(7) - 1); break;
      case 8: if (m) vk_menu_setentryvalue(m, index(), r(220) - 10); break;
      // The picked menu may be m itself or one above it, so submenu links can form a loop.
      case 9: if (m) vk_menu_setentrysubmenu(m, index(), r(3) ? pick() : nullptr); break;
      case 10: if (m) vk_menu_insertentrylist(m, index(), r(4)); break;
      case 11: if (m) vk_menu_deleteentrylist(m, index(), index()); break;
      case 12: if (m) vk_menu_deleteallentrylist(m, index()); break;
      case 13: if (m) vk_menu_setentrylist(m, index(), index(), r(4)); break;
      case 14: if (m) vk_menu_setentryname(m, index(), name); break;
      case 15: if (m) (r(2) ? vk_menu_enableentry : vk_menu_disableentry)(m, index()); break;
      case 16: if (m) vk_menu_setfont(m, font, r(4) ? font : nullptr, r(2) ? font : nullptr, 0); break;
      case 17: if (m) vk_menu_setentryformat(m, r(50), r(50), r(3), 512, r(20), r(10) - 1); break;
      case 18: if (m) vk_menu_setbackground(m, r(3) - 1, r(3) ? vk_render_gourtrans : r(26), 128, r(256), 9, 9, vk_driver_getznearlimit()); break;
      case 19: if (m) vk_menu_setanim(m, r(256), r(3) ? 0 : vk_render_gouradd, 255, 9, 9, 9, vk_driver_getznearlimit()); break;
      case 20: if (m) vk_menu_setsound(m, r(2) ? "" : "missing.snd", ""); break;
      case 21: if (m) vk_menu_setcursor(m, r(10) - 5, r(300), r(30)); break;
      case 22: vk_menu_getentryname(m, index()); vk_menu_getentrylist(m, index(), index()); break;
      case 23: if (r(50) == 0) {
          vk_menu_uninstall();
          // Uninstall ends every menu whatever its count, so the old pointers must not be picked
          // again.
          menus.clear();
          vk_menu_install();
        }
        break;
      case 24: vk_input_setkeyvalue(r(2) ? r(14) : vk_input_keyaction, r(2)); break;
      case 25: vk_cursor_setpos(0, r(300) - 20, r(300) - 20); break;
      case 26: if (vk_cursor_getnbcursor() == 0) {
          vk_tbitmap *b = vk_bitmap_create("c", 2, 2, 32);
          vk_cursor_insert(b, "", 2, 2, 0, 0, 0);
          vk_bitmap_free(b);
        }
        break;
      // At depth 0 this installs; above it, one draw in four nests another install and three undo
      // one, so the depth stays small.
      case 27: if (r(4) == 0 || installs == 0) {
          vk_scrolltext_install();
          installs++;
        } else if (installs > 0) {
          vk_scrolltext_uninstall();
          installs--;
        }
        break;
      case 28: vk_scrolltext_setfont(r(4) ? font : nullptr, r(2) ? font : nullptr); break;
      case 29: vk_scrolltext_inserttextstr("line"); vk_scrolltext_inserttitlelocaleid(r(3)); break;
      case 30: (r(2) ? vk_scrolltext_enable : vk_scrolltext_disable)(); break;
      case 31: vk_scrolltext_restart(); vk_scrolltext_setviewport(r(100), 0, r(200), 50); break;
      default: break;
    }
    // Up to three calls pile up between frames, and scroll text may be displayed while not
    // installed.
    if (i % 3 == 0) {
      vk_menu_manage();
      vk_eng3d_begin3d();
      vk_menu_display();
      vk_scrolltext_display();
      vk_eng3d_end3d();
      // Nothing here reads the recorded passes, which would otherwise pile up over the rounds.
      vk_renderrecorder::log.clear();
    }
    // A menu's current entry and first entry may name nothing; the module's current menu is alive.
    vk_tmenu *current = vk_menu_getcurrentmenu();
    // Only addresses are compared, so a stale current menu is caught without being read.
    ASSERT_TRUE(current == nullptr || std::find(menus.begin(), menus.end(), current) != menus.end());
  }
  while (installs-- > 0) vk_scrolltext_uninstall();
  vk_menu_uninstall();
  vk_cursor_uninstall();
  vk_input_uninstall();
  vk_localizer_uninstall();
  // Freed after the menus and scroll text that were given it, but before its own module goes.
  vk_font_free(font);
  vk_font_uninstall();
  vk_sys_forcetimer(0);
}

}  // namespace
