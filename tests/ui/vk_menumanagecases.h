// Game menus: manage as a table of frame sequences (the keys down, the cursor's place and what the
// menu shows after each frame), shared by the tests that feed the keys as logical key values and as
// the window system's key events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "driver/vk_input.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"

namespace vk_menucases {

// One frame of manage: the keys down (bits up 1, down 2, left 4, right 8, activate 16), the cursor
// position (-1: left where it was), and what follows.
struct Frame {
  int keys;
  int cx, cy;
  int current, first, activated, value;
  int pulse = 0;  // set before the frame when positive
};

struct Sequence {
  const char *what;
  int mode;
  int entries, type, listitems, value;
  int pulse;  // the pulse before the first frame
  std::vector<Frame> frames;
};

// The sequences: the three input modes, both ends, the scroll fit, the wraps of spinners, lists and
// booleans, activation, mode 5 and the cursor above, on and below the list.
inline const std::vector<Sequence> &sequences() {
  static const std::vector<Sequence> table = {
      {"down mode moves once per press", 1, 4, 0, 0, 0, 0,
       {{2, -1, -1, 1, 0, -1, 0}, {2, -1, -1, 1, 0, -1, 0}, {0, -1, -1, 1, 0, -1, 0}, {2, -1, -1, 2, 0, -1, 0}}},
      {"continuous mode moves every frame, the release frame too", 2, 6, 0, 0, 0, 0,
       {{2, -1, -1, 1, 0, -1, 0}, {2, -1, -1, 2, 0, -1, 0}, {0, -1, -1, 3, 0, -1, 0}, {0, -1, -1, 3, 0, -1, 0}}},
      {"up mode moves after the release", 0, 4, 0, 0, 0, 0,
       {{2, -1, -1, 0, 0, -1, 0}, {2, -1, -1, 0, 0, -1, 0}, {0, -1, -1, 1, 0, -1, 0}, {0, -1, -1, 1, 0, -1, 0}}},
      {"both ends hold", 1, 2, 0, 0, 0, 0,
       {{1, -1, -1, 0, 0, -1, 0}, {0, -1, -1, 0, 0, -1, 0}, {2, -1, -1, 1, 0, -1, 0}, {0, -1, -1, 1, 0, -1, 0},
        {2, -1, -1, 1, 0, -1, 0}}},
      {"scroll fit: entry 6 of 10 shows from entry 1", 2, 10, 0, 0, 0, 0,
       {{2, -1, -1, 1, 0, -1, 0}, {2, -1, -1, 2, 0, -1, 0}, {2, -1, -1, 3, 0, -1, 0}, {2, -1, -1, 4, 0, -1, 0},
        {2, -1, -1, 5, 0, -1, 0}, {2, -1, -1, 6, 1, -1, 0}}},
      {"spinner wraps", 1, 1, 2, 0, 100, 0,
       {{8, -1, -1, 0, 0, 0, 0}, {0, -1, -1, 0, 0, -1, 0}, {4, -1, -1, 0, 0, 0, 100}, {0, -1, -1, 0, 0, -1, 100}}},
      {"spinner 95 goes past 100 to 0", 1, 1, 2, 0, 95, 0, {{8, -1, -1, 0, 0, 0, 0}}},
      {"boolean 2 toggles to 3 and back", 1, 1, 1, 0, 2, 0,
       {{8, -1, -1, 0, 0, 0, 3}, {0, -1, -1, 0, 0, -1, 3}, {4, -1, -1, 0, 0, 0, 2}}},
      {"list of three wraps both ways", 1, 1, 3, 3, 2, 0,
       {{8, -1, -1, 0, 0, 0, 0}, {0, -1, -1, 0, 0, -1, 0}, {4, -1, -1, 0, 0, 0, 2}}},
      {"empty list retreats to 0", 1, 1, 3, 0, 0, 0, {{4, -1, -1, 0, 0, 0, 0}}},
      {"activate toggles a boolean once", 1, 1, 1, 0, 0, 0,
       {{16, -1, -1, 0, 0, 0, 1}, {16, -1, -1, 0, 0, -1, 1}, {0, -1, -1, 0, 0, -1, 1}}},
      {"mode 5: keys inert, the cursor selects the third line", 5, 8, 0, 0, 0, 0,
       {{2, -1, -1, 0, 0, -1, 0}, {18, 100, 10 + 2 * 8 + 1, 2, 0, -1, 0}, {2, -1, -1, 2, 0, -1, 0}}},
      {"a resting cursor keeps a key move", 2, 8, 0, 0, 0, 0,
       {{0, 100, 10 + 8, 1, 0, -1, 0}, {2, -1, -1, 2, 0, -1, 0}, {0, -1, -1, 3, 0, -1, 0}, {0, -1, -1, 3, 0, -1, 0}}},
      {"above the list: first visible, then up while the pulse is past 640", 2, 10, 0, 0, 0, 0,
       {{2, -1, -1, 1, 0, -1, 0}, {2, -1, -1, 2, 0, -1, 0}, {2, -1, -1, 3, 0, -1, 0}, {2, -1, -1, 4, 0, -1, 0},
        {2, -1, -1, 5, 0, -1, 0}, {0, -1, -1, 6, 1, -1, 0}, {0, -1, -1, 6, 1, -1, 0},
        {0, 100, 2, 1, 1, -1, 0, 700}, {0, 101, 2, 0, 0, -1, 0, 700}, {0, 101, 2, 0, 0, -1, 0, 700},
        {0, 102, 2, 0, 0, -1, 0, 700}}},
      {"below the list steps down once the pulse passes 640", 2, 10, 0, 0, 0, 0,
       {{0, 100, 200, 5, 0, -1, 0}, {0, 101, 200, 5, 0, -1, 0}, {0, 102, 200, 6, 1, -1, 0, 641},
        {0, 103, 200, 6, 1, -1, 0, 640}}},
  };
  return table;
}

inline vk_tmenu *menuof(int n, int type = vk_menu_entrytypeempty) {
  vk_tmenu *m = vk_menu_new();
  for (int i = 0; i < n; i++) vk_menu_setentrytype(m, vk_menu_insertentry(m), type);
  return m;
}

// Runs one sequence on a fresh menu module: feed(keys) puts the frame's keys down (bits as in
// Frame) before each manage, and feed(0) lets them go at the end. The bitmap, font, input and
// cursor modules are installed by the caller.
inline void run(const Sequence &s, const std::function<void(int keys)> &feed) {
  SCOPED_TRACE(s.what);
  vk_menu_uninstall();
  vk_menu_install();
  vk_cursor_free();
  vk_cursor_enable();
  vk_tbitmap *b = vk_bitmap_create("c", 2, 2, 32);
  vk_cursor_insert(b, "", 2, 2, 0, 0, 0);
  vk_bitmap_free(b);
  vk_tmenu *m = menuof(s.entries, s.type);
  for (int i = 0; i < s.listitems; i++) vk_menu_insertentrylist(m, 0, 100 + i);
  vk_menu_setentryvalue(m, 0, s.value);
  vk_menu_setinputmode(s.mode);
  vk_menu_setcurrentmenu(m);
  vk_menu_getmodule()->pulse = s.pulse;
  vk_menu_getmodule()->lastcursorx = static_cast<int>(vk_cursor_getposx(0));
  vk_menu_getmodule()->lastcursory = static_cast<int>(vk_cursor_getposy(0));
  // An 8-unit medium font: its glyph sheet is the line's height.
  vk_tfont *font = vk_font_new("m", vk_bitmap_create("f", 8 * 16, 8 * 6, 32), nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  vk_menu_setfont(m, nullptr, font, nullptr, 0);
  for (size_t f = 0; f < s.frames.size(); f++) {
    const Frame &fr = s.frames[f];
    feed(fr.keys);
    if (fr.pulse > 0) vk_menu_getmodule()->pulse = fr.pulse;
    if (fr.cx >= 0) vk_cursor_setpos(0, static_cast<float>(fr.cx), static_cast<float>(fr.cy));
    vk_menu_manage();
    EXPECT_EQ(vk_menu_getcurrententry(m), fr.current) << "frame " << f;
    EXPECT_EQ(m->firstentry, fr.first) << "frame " << f;
    EXPECT_EQ(vk_menu_getactivatedentry(m), fr.activated) << "frame " << f;
    EXPECT_EQ(vk_menu_getentryvalue(m, 0), fr.value) << "frame " << f;
  }
  feed(0);
  vk_font_free(font);
}

}  // namespace vk_menucases
