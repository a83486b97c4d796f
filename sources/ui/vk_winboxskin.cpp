// Window toolkit: the built-in skin. Install loads every skin picture by its name ("winbox/...")
// through the file module, so a mounted archive or a folder can hold its own; a picture that is
// not found is drawn here from text grids and a few fills, so that the toolkit has its look
// without any file. Sizes the toolkit relies on: title caps of 23 pixels about one stretch
// column, scroller ends of 30, a progress bar of 3 by 16, check boxes of 14 by 14, an icon sheet
// of 480 by 96 (24 by 24 icons, 20 to a row), a colour picker of 704 by 424.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_str.h"
#include "ui/vk_winboxskin.h"

namespace {

// An ARGB colour word.
constexpr uint32_t argb(int a, int r, int g, int b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

struct canvas {
  vk_tbitmap *b = nullptr;
  int bytes = 2;
  canvas(const char *name, int sizex, int sizey, int bitpixel) {
    b = vk_bitmap_create(name, sizex, sizey, bitpixel);
    bytes = bitpixel / 8;
  }
  void set(int x, int y, uint32_t c) {
    if (b == nullptr || x < 0 || y < 0 || x >= b->sizex || y >= b->sizey) return;
    uint8_t *p = b->picture.get() + (int64_t(y) * b->sizex + x) * bytes;
    const int a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
    if (bytes == 4) {
      p[0] = uint8_t(a);
      p[1] = uint8_t(r);
      p[2] = uint8_t(g);
      p[3] = uint8_t(bl);
    } else {
      const uint16_t v = uint16_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | bl >> 3);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    }
  }
  void box(int x, int y, int w, int h, uint32_t c) {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++) set(i, j, c);
  }
  // A vertical gradient from c1 at the top row to c2 at the bottom row.
  void vgrad(int x, int y, int w, int h, uint32_t c1, uint32_t c2) {
    for (int j = 0; j < h; j++) {
      auto mix = [&](int shift) {
        const int a = (c1 >> shift) & 255, z = (c2 >> shift) & 255;
        return h > 1 ? a + (z - a) * j / (h - 1) : a;
      };
      box(x, y + j, w, 1, argb(mix(24), mix(16), mix(8), mix(0)));
    }
  }
  // Raised (light top and left) or sunken frame one pixel wide.
  void frame(int x, int y, int w, int h, bool raised) {
    const uint32_t light = argb(255, 224, 224, 224), dark = argb(255, 64, 64, 64);
    box(x, y, w, 1, raised ? light : dark);
    box(x, y, 1, h, raised ? light : dark);
    box(x, y + h - 1, w, 1, raised ? dark : light);
    box(x + w - 1, y, 1, h, raised ? dark : light);
  }
  // A text grid: each character picks a colour from the key ("c" then the colour, per entry);
  // characters not in the key are left as they are.
  void grid(int x, int y, const char *const *rows, int nbrow, const char *keys, const uint32_t *colours) {
    for (int j = 0; j < nbrow; j++)
      for (int i = 0; rows[j][i]; i++) {
        const char *k = strchr(keys, rows[j][i]);
        if (k) set(x + i, y + j, colours[k - keys]);
      }
  }
};

const uint32_t kclear = argb(0, 0, 0, 0), kblack = argb(255, 0, 0, 0), kwhite = argb(255, 255, 255, 255);
const uint32_t kface = argb(255, 160, 160, 168), kblue = argb(255, 40, 72, 136), kdark = argb(255, 64, 64, 64);
const uint32_t klight = argb(255, 224, 224, 224);
const char kkeys[] = ".#o+x";
const uint32_t kcolours[] = {kclear, kblack, kwhite, kface, kdark};

const char *const kcursor[] = {
    "#...........", "##..........", "#o#.........", "#oo#........", "#ooo#.......", "#oooo#......",
    "#ooooo#.....", "#oooooo#....", "#ooooooo#...", "#oooooooo#..", "#ooooo#####.", "#oo#oo#.....",
    "#o#.#oo#....", "##..#oo#....", "#....#oo#...", ".....#oo#...", "......#oo#..", "......###...",
};
const char *const kwaitcursor[] = {
    "#############", "#ooooooooooo#", ".#ooooooooo#.", ".#o#o#o#o#o#.", "..#o#o#o#o#..", "...#o#o#o#...",
    "....#o#o#....", ".....#o#.....", "......#......", ".....#o#.....", "....#ooo#....", "...#oo#oo#...",
    "..#oo#o#oo#..", ".#o#o#o#o#o#.", ".#ooooooooo#.", "#ooooooooooo#", "#############",
};
const char *const kcheck[] = {
    "..........", ".........#", "........##", ".......##.", "#.....##..",
    "##..###...", ".#####....", "..###.....", "...#......", "..........",
};
const char *const karrowup[] = {"....#....", "...###...", "..#####..", ".#######.", "#########"};

template <size_t n>
constexpr int count(const char *const (&)[n]) {
  return int(n);
}

// Arrow of karrowup turned to one of the four directions (0 up, 1 down, 2 left, 3 right), drawn
// centred in a box of w by h.
void arrow(canvas &c, int x, int y, int w, int h, int direction, uint32_t colour) {
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 9; i++) {
      if (karrowup[j][i] != '#') continue;
      int px = i, py = j, aw = 9, ah = 5;
      if (direction == 1) py = 4 - j;
      if (direction >= 2) {
        px = direction == 2 ? j : 4 - j;
        py = i;
        aw = 5;
        ah = 9;
      }
      c.set(x + ((w - aw) >> 1) + px, y + ((h - ah) >> 1) + py, colour);
    }
}

// A button face: raised (or sunken) frame about a gradient.
vk_tbitmap *buttonface(const char *name, int w, int h, bool pressed) {
  canvas c(name, w, h, 32);
  c.vgrad(0, 0, w, h, pressed ? argb(255, 112, 112, 120) : argb(255, 200, 200, 208),
          pressed ? argb(255, 150, 150, 160) : argb(255, 136, 136, 144));
  c.frame(0, 0, w, h, !pressed);
  return c.b;
}

vk_tbitmap *draw(int index) {
  const char *name = vk_winboxskin_names[index];
  switch (index) {
    case vk_winboxskin_cursor: {
      canvas c(name, 12, count(kcursor), 32);
      c.grid(0, 0, kcursor, count(kcursor), kkeys, kcolours);
      return c.b;
    }
    case vk_winboxskin_waitcursor: {
      canvas c(name, 13, count(kwaitcursor), 32);
      c.grid(0, 0, kwaitcursor, count(kwaitcursor), kkeys, kcolours);
      return c.b;
    }
    case vk_winboxskin_logo: {
      canvas c(name, 64, 32, 16);
      c.vgrad(0, 0, 64, 32, argb(255, 24, 48, 112), argb(255, 96, 144, 224));
      c.frame(0, 0, 64, 32, true);
      return c.b;
    }
    case vk_winboxskin_mainmenu: {
      canvas c(name, 16, 18, 16);
      c.vgrad(0, 0, 16, 17, argb(255, 96, 112, 152), argb(255, 48, 56, 88));
      c.box(0, 17, 16, 1, kdark);
      return c.b;
    }
    case vk_winboxskin_submenuselect: {
      canvas c(name, 64, 12, 16);
      c.vgrad(0, 0, 64, 12, argb(255, 64, 104, 192), argb(255, 32, 64, 144));
      return c.b;
    }
    case vk_winboxskin_iconbar: {
      canvas c(name, 480, 24, 16);
      c.vgrad(0, 0, 480, 24, klight, kface);
      return c.b;
    }
    case vk_winboxskin_icons: {
      // Each icon: a raised tile in a colour of its own, and a mark of its number's bits.
      canvas c(name, 480, 96, 16);
      for (int id = 0; id < 80; id++) {
        const int x = id % 20 * 24, y = id / 20 * 24;
        c.vgrad(x, y, 24, 24, argb(255, 64 + id * 37 % 160, 64 + id * 71 % 160, 64 + id * 113 % 160), kdark);
        c.frame(x, y, 24, 24, true);
        for (int bit = 0; bit < 7; bit++)
          if (id >> bit & 1) c.box(x + 3 + bit * 3, y + 18, 2, 3, kwhite);
      }
      return c.b;
    }
    case vk_winboxskin_winbutton: {
      // Left cap (the "System" box), one stretch column, right cap (the close box); 23 + 1 + 23.
      canvas c(name, 47, 20, 32);
      c.vgrad(0, 0, 47, 20, argb(255, 72, 112, 200), kblue);
      c.box(0, 19, 47, 1, kdark);
      c.box(5, 5, 13, 10, kface);
      c.frame(5, 5, 13, 10, true);
      c.box(8, 9, 7, 2, kblack);
      c.box(29, 5, 13, 10, kface);
      c.frame(29, 5, 13, 10, true);
      for (int i = 0; i < 6; i++) {
        c.set(32 + i, 7 + i, kblack);
        c.set(37 - i, 7 + i, kblack);
      }
      return c.b;
    }
    case vk_winboxskin_winborderleft:
    case vk_winboxskin_winborderright: {
      canvas c(name, 4, 1, 16);
      const bool left = index == vk_winboxskin_winborderleft;
      c.box(0, 0, 4, 1, kblue);
      c.set(left ? 0 : 3, 0, left ? argb(255, 96, 136, 216) : kdark);
      return c.b;
    }
    case vk_winboxskin_winborderbottom: {
      canvas c(name, 9, 4, 16);
      c.box(0, 0, 9, 4, kblue);
      c.box(0, 3, 9, 1, kdark);
      return c.b;
    }
    case vk_winboxskin_checkbox:
    case vk_winboxskin_togglecheckbox: {
      canvas c(name, 14, 14, 32);
      c.box(0, 0, 14, 14, kwhite);
      c.frame(0, 0, 14, 14, false);
      if (index == vk_winboxskin_togglecheckbox) c.grid(2, 2, kcheck, count(kcheck), kkeys, kcolours);
      return c.b;
    }
    case vk_winboxskin_button: return buttonface(name, 15, 20, false);
    case vk_winboxskin_togglebutton: return buttonface(name, 15, 20, true);
    case vk_winboxskin_hscroller:
    case vk_winboxskin_vscroller: {
      // Two ends of 30 pixels, each an arrow button of 15 and a track part, the track between.
      const bool h = index == vk_winboxskin_hscroller;
      canvas c(name, h ? 60 : 22, h ? 22 : 60, 16);
      c.box(0, 0, c.b->sizex, c.b->sizey, argb(255, 184, 184, 192));
      c.frame(0, 0, c.b->sizex, c.b->sizey, false);
      for (int end = 0; end < 2; end++) {
        const int at = end == 0 ? 0 : 45;
        if (h) {
          c.box(at, 0, 15, 22, kface);
          c.frame(at, 0, 15, 22, true);
          arrow(c, at, 0, 15, 22, end == 0 ? 2 : 3, kblack);
        } else {
          c.box(0, at, 22, 15, kface);
          c.frame(0, at, 22, 15, true);
          arrow(c, 0, at, 22, 15, end == 0 ? 0 : 1, kblack);
        }
      }
      return c.b;
    }
    case vk_winboxskin_hcursor:
    case vk_winboxskin_vcursor: {
      const bool h = index == vk_winboxskin_hcursor;
      canvas c(name, h ? 16 : 22, h ? 22 : 16, 16);
      c.box(0, 0, c.b->sizex, c.b->sizey, kface);
      c.frame(0, 0, c.b->sizex, c.b->sizey, true);
      return c.b;
    }
    case vk_winboxskin_colorpck: {
      // Hue across, from full colour at the top through grey to black at the bottom.
      canvas c(name, 704, 424, 16);
      for (int x = 0; x < 704; x++) {
        const int h6 = x * 6 * 256 / 704, sector = h6 >> 8, f = h6 & 255;
        int rgb[3] = {0, 0, 0};
        const int up = f, down = 255 - f;
        const int table[6][3] = {{255, up, 0}, {down, 255, 0}, {0, 255, up}, {0, down, 255}, {up, 0, 255}, {255, 0, down}};
        for (int k = 0; k < 3; k++) rgb[k] = table[sector][k];
        for (int y = 0; y < 424; y++) {
          int v[3];
          for (int k = 0; k < 3; k++) {
            const int grey = y < 212 ? rgb[k] + (128 - rgb[k]) * y / 212 : 128 - 128 * (y - 212) / 211;
            v[k] = grey;
          }
          c.set(x, y, argb(255, v[0], v[1], v[2]));
        }
      }
      return c.b;
    }
    case vk_winboxskin_progressbar: {
      canvas c(name, 3, 16, 16);
      c.vgrad(0, 0, 3, 16, argb(255, 120, 168, 248), argb(255, 24, 64, 160));
      c.box(0, 0, 1, 16, kdark);
      c.box(2, 0, 1, 16, kdark);
      return c.b;
    }
    case vk_winboxskin_slider: {
      canvas c(name, 9, 16, 32);
      c.box(0, 0, 9, 16, kface);
      c.frame(0, 0, 9, 16, true);
      return c.b;
    }
    case vk_winboxskin_spinner: {
      canvas c(name, 16, 22, 32);
      c.box(0, 0, 16, 22, kface);
      c.frame(0, 0, 16, 11, true);
      c.frame(0, 11, 16, 11, true);
      arrow(c, 0, 0, 16, 11, 0, kblack);
      arrow(c, 0, 11, 16, 11, 1, kblack);
      return c.b;
    }
    case vk_winboxskin_droplist: {
      canvas c(name, 140, 22, 32);
      c.box(0, 0, 140, 22, kblue);
      c.frame(0, 0, 140, 22, false);
      c.box(122, 2, 16, 18, kface);
      c.frame(122, 2, 16, 18, true);
      arrow(c, 122, 2, 16, 18, 1, kblack);
      return c.b;
    }
    case vk_winboxskin_buttonup:
    case vk_winboxskin_buttondown:
    case vk_winboxskin_buttonleft:
    case vk_winboxskin_buttonright: {
      canvas c(name, 16, 16, 32);
      c.box(0, 0, 16, 16, kface);
      c.frame(0, 0, 16, 16, true);
      arrow(c, 0, 0, 16, 16, index - vk_winboxskin_buttonup, kblack);
      return c.b;
    }
    default: return nullptr;
  }
}

bool g_builtin = true;

}  // namespace

const char *const vk_winboxskin_names[vk_winboxskin_count] = {
    "cursor",         "waitcursor",      "logomorvelan",  "mainmenu",   "submenuselect", "iconbar",
    "icons",          "winbutton",       "winborderleft", "winborderright", "winborderbottom", "checkbox",
    "togglecheckbox", "button",          "togglebutton",  "hscroller",  "hcursor",       "vscroller",
    "vcursor",        "colorpck",        "progressbar",   "slider",     "spinner",       "droplist",
    "buttonup",       "buttondown",      "buttonleft",    "buttonright"};

vk_tbitmap *vk_winboxskin_draw(int index) {
  if (index < 0 || index >= vk_winboxskin_count) return nullptr;
  return draw(index);
}

namespace {
// "winbox/" + name + ".mtd" loaded, or drawn when no file holds it (and the built-in skin is on).
vk_tbitmap *loadnamed(const char *name, vk_tbitmap *(*drawn)(int), int index) {
  vk_tstring path = "winbox/";
  vk_str_append(path, name);
  vk_str_append(path, ".mtd");
  vk_tbitmap *b = vk_bitmap_load(path);
  if (b == nullptr && g_builtin) b = drawn(index);
  return b;
}
}  // namespace

vk_tbitmap *vk_winboxskin_load(int index) {
  if (index < 0 || index >= vk_winboxskin_count) return nullptr;
  return loadnamed(vk_winboxskin_names[index], vk_winboxskin_draw, index);
}

void vk_winboxskin_setbuiltin(int on) { g_builtin = on != 0; }

const char *const vk_winboxskin_fontnames[vk_winboxskin_nbfont] = {"font_morvelanlow", "font_morvelanmonospaced",
                                                                   "font_morvelanproportional"};

vk_tbitmap *vk_winboxskin_loadfont(int index) {
  if (index < 0 || index >= vk_winboxskin_nbfont) return nullptr;
  return loadnamed(vk_winboxskin_fontnames[index], vk_winboxskin_drawfont, index);
}
