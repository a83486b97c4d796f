// Game menus, one frame: manage (keys and cursor) and display (texts, highlight, bands, background).
#include "core/vk_sys.h"
#include "core/vk_unicode.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "eng3d/vk_eng3d.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "sound/vk_localizer.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menuprivate.h"

namespace {

// Whether a key in that state acts under the input mode.
bool acts(int mode, int state) {
  // Pressed and released each last one frame, so the first two modes act once per keystroke.
  // Continuous acts on every frame of it, the release frame included. An unknown mode never acts.
  switch (mode) {
    case vk_menu_inputmodeup: return state == 3;
    case vk_menu_inputmodedown: return state == 1;
    case vk_menu_inputmodecontinuous: return state != 0;
    default: return false;
  }
}

// A key down for two frames goes 0, 1, 2, 3, 0. Pressed again straight after its release, it goes
// from 3 to 1 and counts as a new press.
int nextstate(int state, bool down) {
  if (down) return state == 0 || state == 3 ? 1 : 2;
  return state == 1 || state == 2 ? 3 : 0;
}

// Keeps firstentry <= currententry < firstentry + visible lines, moving the window as little as
// possible. With six lines from entry 0, highlighting entry 6 makes entry 1 the first line.
void scrollfit(vk_tmenu *m) {
  if (m->currententry - m->firstentry >= m->entrynbscrollline)
    m->firstentry = m->currententry - m->entrynbscrollline + 1;
  if (m->currententry < m->firstentry) m->firstentry = m->currententry;
}

// Moves the highlight to an entry: the pulse restarts at full brightness and the ok sound plays.
void select(vk_tmenumodule *s, vk_tmenu *m, int index) {
  m->currententry = index;
  // 512 halves to 256, which highlight() turns into 511 - 256 = 255, its peak. It also starts the
  // wait in hover(), which scrolls only once the pulse passes 640, 128 ms later.
  s->pulse = 512;
  vk_menu_playsound(m->soundok);
}

void hover(vk_tmenumodule *s, vk_tmenu *m) {
  int c = vk_cursor_getcurrent();
  int x = static_cast<int>(vk_cursor_getposx(c));
  int y = static_cast<int>(vk_cursor_getposy(c));
  // A cursor at rest changes nothing, so it does not pull the highlight back after a key moved it.
  // Scrolling past an edge therefore also needs the cursor to be moving.
  if (x == s->lastcursorx && y == s->lastcursory) return;
  s->lastcursorx = x;
  s->lastcursory = y;
  float cy = static_cast<float>(y);
  float h = m->mediumfont ? vk_font_getscreensizey(m->mediumfont.get()) : 0.0f;
  float ly = m->entryposy;
  int n = vk_menu_nbentry(m);
  for (int i = 0; i < m->entrynbscrollline && m->firstentry + i < n; i++) {
    int line = m->firstentry + i;
    // Above the top line: the first visible entry is highlighted, then the one before it once the
    // pulse has passed 640. select() resets the pulse to 512, so both steps cannot happen in one
    // call.
    if (i == 0 && ly > cy) {
      if (m->currententry != m->firstentry) select(s, m, m->firstentry);
      if (s->pulse > 640 && m->currententry > 0) select(s, m, m->currententry - 1);
      break;
    }
    // The bottom edge is excluded: a line at y = 10 with height 8 takes 10 to 17. Where lines
    // overlap the upper one wins, and a gap between lines leaves the highlight alone.
    if (ly <= cy && cy < ly + h) {
      if (m->currententry != line) select(s, m, line);
      break;
    }
    // The mirror case, below the last visible line or the last entry: that line first, then the
    // next entry, if there is one.
    if ((i == m->entrynbscrollline - 1 || line == n - 1) && cy >= ly + h) {
      if (m->currententry != line) select(s, m, line);
      if (s->pulse > 640 && m->currententry + 1 < n) select(s, m, m->currententry + 1);
      break;
    }
    ly += m->entrylinespacing;
  }
  // Brings an entry highlighted just outside the window into view, which is what scrolls the
  // column.
  scrollfit(m);
}

// A value that steps through 0 .. count - 1 (lists) or 0 .. 100 by tens (spinners) or toggles.
void step(vk_tmenu *m, vk_tmenuentry *e, int direction) {
  switch (e->type) {
    // Nothing to change for these two types; the entry is only reported as activated, whatever the
    // direction.
    case vk_menu_entrytypeempty:
    case vk_menu_entrytypesubmenu: m->activatedentry = m->currententry; break;
    case vk_menu_entrytypeboolean:
      m->activatedentry = m->currententry;
      // Toggles between 0 and 1, so left and right do the same.
      e->value ^= 1;
      break;
    case vk_menu_entrytypespinner:
      m->activatedentry = m->currententry;
      // Wraps at both ends: 100 steps up to 110 and becomes 0, 0 steps down to -10 and becomes
      // 100.
      e->value += 10 * direction;
      if (direction > 0 && e->value > 100) e->value = 0;
      if (direction < 0 && e->value < 0) e->value = 100;
      break;
    case vk_menu_entrytypelist: {
      m->activatedentry = m->currententry;
      int count = vk_xarray_getnbcell(e->entrylist.get());
      // With three items, 2 steps up to 0 and 0 steps down to 2. An empty list gives 0 in both
      // directions.
      e->value += direction;
      if (direction > 0 && e->value >= count) e->value = 0;
      if (direction < 0 && e->value < 0) e->value = count - 1 < 0 ? 0 : count - 1;
      break;
    }
    default: break;
  }
}

const uint16_t *localized(int id) {
  // Stands in for a missing text, so callers always get a string they can print or copy.
  static const uint16_t empty[1] = {0};
  const uint16_t *t = vk_localizer_getunicode(id);
  return t ? t : empty;
}

void print(vk_tfont *font, const uint16_t *text, float x, float y, int grey, int wrap, int align) {
  if (font) vk_font_unicodeprintwrap(font, text, x, y, 255, grey, grey, grey, wrap, align);
}

void quad(const float (*v)[3], float z, int red, int green, int blue, const float *scale) {
  vk_render_begin(vk_render_polygon2d);
  for (int k = 0; k < 4; k++) {
    // Brightness comes from the scale array when there is one, otherwise from the third number of
    // each vertex. That number is never a depth; all four corners use z.
    float f = scale ? scale[k] : v[k][2];
    vk_render_vertex(v[k][0], v[k][1], z, 255, red * f, green * f, blue * f);
  }
  vk_render_end();
}

void highlight(vk_tmenumodule *s, vk_tmenu *m, float liney, float z) {
  // Wraps every 1024 ms: 1020 plus a 16 ms frame gives 1036, which becomes 12.
  s->pulse = (s->pulse + vk_sys_gettimer()) & 1023;
  int half = s->pulse / 2;
  // Rises from 0 to 255 over the first half of the cycle and falls back over the second: a pulse
  // of 200 gives 100, 800 gives 111.
  float l = static_cast<float>(half <= 255 ? half : 511 - half);
  vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_gouradd);
  float cx = 128, w = m->cursorhalfwidth;
  float top = liney + m->cursoroffsety, mid = top + m->cursorhalfheight, bottom = top + 2 * m->cursorhalfheight;
  // Four quarters meeting at the centre, where the light is strongest. It is half as strong at the
  // middle of the top and bottom edges and 0 at the sides, and since the colour is added, the
  // sides fade into what lies behind.
  const float polys[4][4][3] = {
      {{cx - w, top, 0}, {cx, top, l / 2}, {cx, mid, l}, {cx - w, mid, 0}},
      {{cx + w, top, 0}, {cx, top, l / 2}, {cx, mid, l}, {cx + w, mid, 0}},
      {{cx - w, mid, 0}, {cx, mid, l}, {cx, bottom, l / 2}, {cx - w, bottom, 0}},
      {{cx + w, mid, 0}, {cx, mid, l}, {cx, bottom, l / 2}, {cx + w, bottom, 0}},
  };
  for (const auto &p : polys) quad(p, z, 1, 1, 1, nullptr);
}

void bands(vk_tmenumodule *s, vk_tmenu *m) {
  s->animtime += vk_sys_gettimer();
  vk_render_shader(0, 0, m->animalpha, m->animred, m->animgreen, m->animblue, m->animrender);
  // Corners run top left, top right, bottom right, bottom left, so the first two factors belong to
  // the upper edge.
  static const float rising[4] = {0, 0, 1, 1}, falling[4] = {1, 1, 0, 0};
  for (int n = 11; n >= 0; n--) {
    // Twelve bands follow one path, each 128 units of phase apart. The cosine's angle runs four
    // times as fast as the sine's, and their product keeps a band's centre within 32 of the
    // offset: 96 to 160 for an offset of 128.
    int a = 128 * n + s->animtime;
    float y = m->animoffset + 32.0f * vk_math_getfsin(a >> 1) * vk_math_getfcos(2 * a);
    // Each band is two strips 4 high, black at the outer edges and in full colour along y, where
    // they meet.
    const float upper[4][3] = {{0, y - 4, 0}, {256, y - 4, 0}, {256, y, 0}, {0, y, 0}};
    const float lower[4][3] = {{0, y, 0}, {256, y, 0}, {256, y + 4, 0}, {0, y + 4, 0}};
    quad(upper, m->animdepth, m->animred, m->animgreen, m->animblue, rising);
    quad(lower, m->animdepth, m->animred, m->animgreen, m->animblue, falling);
  }
}

void background(vk_tmenu *m) {
  if (m->bgmaterial != -1 && m->bgrender != 0) {
    vk_render_shader(0, m->bgmaterial, m->bgalpha, m->bgred, m->bggreen, m->bgblue, m->bgrender);
    vk_render_sprite(128, 128, m->bgdepth, 256, 256);
    return;
  }
  // Without a material only this render mode draws anything.
  if (m->bgmaterial != -1 || m->bgrender != vk_render_gourtrans) return;
  vk_render_shader(0, 0, m->bgalpha, 255, 255, 255, vk_render_flattrans);
  static const float one[4] = {1, 1, 1, 1};
  // Two white lines one unit high, at y = 31 and y = 224, drawn flat before the shader changes for
  // the gradient.
  const float line1[4][3] = {{0, 31, 0}, {256, 31, 0}, {256, 32, 0}, {0, 32, 0}};
  const float line2[4][3] = {{0, 224, 0}, {256, 224, 0}, {256, 225, 0}, {0, 225, 0}};
  quad(line1, m->bgdepth, 255, 255, 255, one);
  quad(line2, m->bgdepth, 255, 255, 255, one);
  vk_render_shader(0, 0, m->bgalpha, 255, 255, 255, m->bgrender);
  int r = m->bgred, g = m->bggreen, b = m->bgblue;
  auto gradient = [&](float y0, float y1, bool fulltop) {
    vk_render_begin(vk_render_polygon2d);
    const float xs[4] = {0, 256, 256, 0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; k++) {
      // Corners 0 and 1 are the upper ones. The other edge gets half of each colour, so a red of
      // 200 becomes 100.
      bool full = (k < 2) == fulltop;
      vk_render_vertex(xs[k], ys[k], m->bgdepth, 255, static_cast<float>(full ? r : r >> 1),
                       static_cast<float>(full ? g : g >> 1), static_cast<float>(full ? b : b >> 1));
    }
    vk_render_end();
  };
  // The two halves meet in full colour at y = 128 and darken toward the top and bottom of the
  // screen.
  gradient(0, 128, false);
  gradient(128, 256, true);
}

}  // namespace

void vk_menu_manage() {
  vk_tmenumodule *s = g_vk_menumodule;
  if (s == nullptr || !s->currentmenu) return;
  vk_tmenu *m = s->currentmenu.get();
  // Cleared on each call, so an activation has to be read before the next one.
  m->activatedentry = -1;
  // Also covers a menu without entries, which has nothing to highlight or step.
  if (vk_menu_entry(m, m->currententry) == nullptr) return;
  // A key is down while its button is: not on the frame it was let go, when the input module's
  // value still reads the button's released state.
  for (int k = 0; k < 5; k++) s->keystates[k] = nextstate(s->keystates[k], vk_input_iskeydown(m->keys[k]) != 0);
  auto act = [&](int key) { return acts(s->inputmode, s->keystates[key]); };
  int n = vk_menu_nbentry(m);
  if (act(vk_menu_keydown)) {
    s->pulse = 512;
    // Stops at the end instead of wrapping: in a menu of three, moving down from entry 2 stays on
    // 2 and plays the cancel sound.
    if (++m->currententry >= n) {
      m->currententry = n - 1;
      vk_menu_playsound(m->soundcancel);
    } else {
      vk_menu_playsound(m->soundok);
    }
  }
  if (act(vk_menu_keyup)) {
    s->pulse = 512;
    if (--m->currententry < 0) {
      m->currententry = 0;
      vk_menu_playsound(m->soundcancel);
    } else {
      vk_menu_playsound(m->soundok);
    }
  }
  // Must come before hover(), which works out the lines from firstentry.
  scrollfit(m);
  if (vk_cursor_isenabled()) hover(s, m);
  vk_tmenuentry *e = vk_menu_entry(m, m->currententry);
  // Looked up after the keys and cursor have moved the highlight. A disabled entry can be
  // highlighted, but is neither stepped nor activated.
  if (e == nullptr || !e->enabled) return;
  bool right = act(vk_menu_keyright), activate = act(vk_menu_keyactivate), left = act(vk_menu_keyleft);
  if (right || activate) {
    // The activate key sounds once, in its own step below.
    if (right) vk_menu_playsound(m->soundok);
    // Activate steps forward just as right does, so it toggles a boolean or takes a spinner from
    // 40 to 50. Both keys in one frame make a single step.
    step(m, e, 1);
  }
  if (left) {
    vk_menu_playsound(m->soundok);
    step(m, e, -1);
  }
  if (activate) {
    vk_menu_playsound(m->soundok);
    if (e->type >= vk_menu_entrytypeempty && e->type <= vk_menu_entrytypelist) {
      m->activatedentry = m->currententry;
    } else if (e->type == vk_menu_entrytypesubmenu) {
      m->activatedentry = m->currententry;
      // A submenu entry without a submenu acts as an empty entry.
      if (vk_tmenu *sub = e->submenu.get()) {
        // Only the activate key gets here; left and right on a submenu entry just report it as
        // activated. The menu being left keeps its activatedentry, so the choice can still be read
        // from it.
        s->currentmenu = sub;
        sub->currententry = 0;
        sub->activatedentry = -1;
      }
    }
  }
}

void vk_menu_display() {
  vk_tmenumodule *s = g_vk_menumodule;
  if (s == nullptr || !s->currentmenu) return;
  vk_tmenu *m = s->currentmenu.get();
  float z = vk_driver_getznearlimit();
  print(m->bigfont.get(), localized(m->titleid), m->nameposx, m->nameposy, 255, m->namenbmaxchar, m->namealign);
  float ly = m->entryposy;
  int n = vk_menu_nbentry(m);
  // Stops at the window's height or the last entry, whichever comes first.
  for (int i = 0; i < m->entrynbscrollline && m->firstentry + i < n; i++) {
    int index = m->firstentry + i;
    vk_tmenuentry *e = vk_menu_entry(m, index);
    bool current = index == m->currententry;
    print(m->mediumfont.get(), e->name, m->entryposx, ly, current ? 255 : 128, m->entrynbmaxchar, m->entryalign);
    int count = vk_xarray_getnbcell(e->entrylist.get());
    // The value column needs at least one list item, even for a boolean or spinner, whose number
    // does not come from the list.
    if (count > 0) {
      uint16_t value[vk_stringsize] = {0};
      if (e->type == vk_menu_entrytypeboolean || e->type == vk_menu_entrytypespinner) {
        vk_unicode_inttodec(value, e->value);
      } else if (e->type == vk_menu_entrytypelist) {
        // A value outside the list falls back to locale id 0 instead of reading past the end.
        int id = e->value >= 0 && e->value < count ? vk_xarray_getcellint(e->entrylist.get(), e->value, 0) : 0;
        vk_unicode_copy(value, localized(id));
      }
      // A disabled entry shows only in its value, 96 or 64 instead of 255 or 192; the name's grey
      // depends on the highlight alone.
      int grey = e->enabled ? (current ? 255 : 192) : (current ? 96 : 64);
      print(m->mediumfont.get(), value, m->listposx, ly, grey, m->entrynbmaxchar, m->listalign);
    }
    if (current) highlight(s, m, ly, z);
    ly += m->entrylinespacing;
  }
  if (m->animrender != 0) bands(s, m);
  background(m);
}
