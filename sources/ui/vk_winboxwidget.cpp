// Window toolkit: the widget records, their 23 creators with the static looks they draw into the
// window's client bitmap, and the lookups by name with the one-shot hit flag.
#include "ui/vk_winboxwidget.h"

#include <algorithm>
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaptext.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Drawing into the client bitmap

struct painter {
  // The window's client bitmap, borrowed: a painter is made on the spot for one creator and frees
  // nothing.
  vk_tbitmap *b;

  // A filled rectangle in theme colour c (alpha as given) at (x, y), draw type 0; a rectangle
  // without area draws nothing.
  void box(int x, int y, int w, int h, int c) const { rgb(x, y, w, h, c, 0, 0); }
  // Takes lowerrg off red and green and lowerb off blue, which gives shades of one theme colour.
  // The results are not clamped here.
  void rgb(int x, int y, int w, int h, int c, int lowerrg, int lowerb) const {
    if (w <= 0 || h <= 0) return;
    const vk_twinboxcolor &k = vk_winbox_state.color[c];
    vk_bitmap_drawbox(b, x, y, w, h, k.alpha, k.red - lowerrg, k.green - lowerrg, k.blue - lowerb, 0, 255, 255, 255,
                      255);
  }
  void pixel(int x, int y, int c) const { box(x, y, 1, 1, c); }

  // The four edges and the two corner pixels: top and left in colour a, bottom and right in b.
  void outline(int x, int y, int w, int h, int a, int c) const {
    // The left edge runs down into the bottom row and the right edge starts below the top row. The
    // two corner pixels where the colours meet must come last, as they overwrite parts of the
    // edges.
    box(x, y, w, 1, a);
    box(x, y + h - 1, w, 1, c);
    box(x, y + 1, 1, h - 1, a);
    box(x + w - 1, y + 1, 1, h - 1, c);
    pixel(x + w - 1, y, 2);
    pixel(x, y + h - 1, 2);
  }
  // The outline plus an inner ring in colour 2 make a frame 2 pixels thick. That is why contents
  // are drawn from +2 with 4 taken off the size.
  void sunken(int x, int y, int w, int h) const {
    outline(x, y, w, h, 1, 3);
    box(x + 1, y + 1, w - 2, 1, 2);
    box(x + 1, y + h - 2, w - 2, 1, 2);
    box(x + 1, y + 2, 1, h - 4, 2);
    box(x + w - 2, y + 2, 1, h - 4, 2);
  }
  // Two nested rings with colours 1 and 3 swapped give the look of an engraved line. The four
  // corner pixels come last, because the edges cross there.
  void groove(int x, int y, int w, int h) const {
    box(x, y, w, 1, 1);
    box(x + 1, y + 1, w - 2, 1, 3);
    box(x, y + h - 1, w, 1, 3);
    box(x + 1, y + h - 2, w - 2, 1, 1);
    box(x, y + 1, 1, h - 1, 1);
    box(x + 1, y + 2, 1, h - 3, 3);
    box(x + w - 1, y + 1, 1, h - 1, 3);
    box(x + w - 2, y + 2, 1, h - 3, 1);
    pixel(x + w - 1, y, 2);
    pixel(x + w - 2, y + 1, 2);
    pixel(x, y + h - 1, 2);
    pixel(x + 1, y + h - 2, 2);
  }
  // Thirteen rows that run from dark to the plain colour: row 0 is lowered by 48, row 3 by 36 and
  // row 12 by 0. With the 2-pixel frame above and below they fill the 17-pixel height of an input.
  void gradient(int x, int y, int w) const {
    for (int i = 0; i <= 12; i++) rgb(x + 2, y + 2 + i, w - 4, 1, 4, 4 * (12 - i), 4 * (12 - i));
  }
  void text(const char *t, int x, int y, int font, int c) const {
    const vk_twinboxcolor &k = vk_winbox_state.color[c];
    vk_bitmap_drawtext(b, x, y, t, font, 11, k.alpha, k.red, k.green, k.blue);
  }
  // The shadow in colour 0, one pixel right and down, must be drawn first so that the text in
  // colour 4 covers it.
  void label(const char *t, int x, int y) const {
    text(t, x + 1, y + 1, vk_winboxfont_proportional0, 0);
    text(t, x, y, vk_winboxfont_proportional0, 4);
  }
  // A missing skin or icon draws nothing, so callers may pass null.
  void face(vk_tbitmap *skin, int x, int y) const {
    if (skin) vk_bitmap_drawbitmap(b, x, y, skin, 10, 255, 255, 255, 255);
  }
  // Stretches a button skin to width w: left half, repeated middle column, right half. A skin 21
  // wide and w = 100 give half 10 and n 80, so 10 + 80 + 10 columns.
  void threeslice(vk_tbitmap *skin, int x, int y, int w) const {
    if (skin == nullptr) return;
    const int sw = skin->sizex, sh = skin->sizey, half = (sw - 1) >> 1, n = w - sw + 1;
    vk_bitmap_drawbitmapblock(b, x, y, 0, 0, half, sh, skin, 10, 255, 255, 255, 255);
    for (int i = 0; i < n; i++) vk_bitmap_drawbitmapblock(b, x + half + i, y, half, 0, 1, sh, skin, 10, 255, 255, 255, 255);
    // If w is less than the skin, n is 0 or negative: the middle is left out and the right half
    // follows the left directly, so the button comes out wider than w.
    vk_bitmap_drawbitmapblock(b, x + half + std::max(n, 0), y, half + 1, 0, half, sh, skin, 10, 255, 255, 255, 255);
  }
  void strip(vk_tbitmap *skin, int x, int y, int length, bool horizontal) const {
    if (skin == nullptr) return;
    const int sw = skin->sizex, sh = skin->sizey, e = vk_winbox_state.scrollerbuttonsize;
    if (horizontal) {
      // Repeats the skin's middle line between the two end buttons: length 168 with a button size
      // of 16 fills 16 to 151. The two skin halves go on afterwards and cover whatever they
      // overlap.
      for (int i = e; i <= length - e - 1; i++)
        vk_bitmap_drawbitmapblock(b, x + i, y, sw >> 1, 0, 1, sh, skin, 0, 255, 255, 255, 255);
      vk_bitmap_drawbitmapblock(b, x, y, 0, 0, sw >> 1, sh, skin, 0, 255, 255, 255, 255);
      vk_bitmap_drawbitmapblock(b, x + length - (sw >> 1), y, sw >> 1, 0, sw >> 1, sh, skin, 0, 255, 255, 255, 255);
    } else {
      for (int i = e; i <= length - e - 1; i++)
        vk_bitmap_drawbitmapblock(b, x, y + i, 0, sh >> 1, sw, 1, skin, 0, 255, 255, 255, 255);
      vk_bitmap_drawbitmapblock(b, x, y, 0, 0, sw, sh >> 1, skin, 0, 255, 255, 255, 255);
      vk_bitmap_drawbitmapblock(b, x, y + length - (sh >> 1), 0, sh >> 1, sw, sh >> 1, skin, 0, 255, 255, 255, 255);
    }
  }
  void caption(const char *t, int x, int y) const {
    vk_tbitmap *button = vk_winbox_state.button;
    const int bw = button ? button->sizex : 0, bh = button ? button->sizey : 0;
    // Starts 2 pixels after the skin's left part and centres the font on the skin's height. It
    // uses the plain button's skin for toggle buttons too.
    text(t, x + ((bw - 1) >> 1) + 2, y + (bh >> 1) - (fh1() >> 1), vk_winboxfont_medium0, 4);
  }
  static int fw1() { return vk_winbox_getfontsizex(vk_winboxfont_medium0); }
  static int fh1() { return vk_winbox_getfontsizey(vk_winboxfont_medium0); }
  static int fh2() { return vk_winbox_getfontsizey(vk_winboxfont_proportional0); }
};

// A skin that is not loaded counts as size 0, so creators still build a record, just with a
// smaller size.
int skinx(vk_tbitmap *skin) { return skin ? skin->sizex : 0; }
int skiny(vk_tbitmap *skin) { return skin ? skin->sizey : 0; }
// Measures the record's own copy of the text, which append fills even when the caller passed null.
int chars(const vk_twbresource *r) { return static_cast<int>(strlen(r->text)); }

vk_twbresource *resources(vk_twbwindow *w) { return static_cast<vk_twbresource *>(static_cast<void *>(w->resource)); }

// Appends a widget of the kind to the window (a zero-filled cell) with its common fields set.
vk_twbresource *append(vk_twbwindow *window, int kind, const char *name, const char *text, int posx, int posy,
                       int shortcut) {
  const int n = window->nbresource;
  // The array grows by one record and may move. A record pointer is therefore good only until the
  // next widget is added to the same window.
  void *block = n == 0 ? vk_mem_alloc(sizeof(vk_twbresource), VK_HERE)
                       : vk_mem_realloc(window->resource, (n + 1) * static_cast<int>(sizeof(vk_twbresource)), VK_HERE);
  // On failure the window's pointer and count stay as they were, and the creator gives up without
  // drawing.
  if (block == nullptr) return nullptr;
  window->resource = static_cast<vk_twbresource *>(block);
  window->nbresource = n + 1;
  vk_twbresource *r = &resources(window)[n];
  // The new cell holds leftover bytes. Zeroing it gives null references and a clear hit flag to
  // the fields that a kind does not set.
  memset(r, 0, sizeof *r);
  r->kind = kind;
  vk_str_copy(r->resourcename, name ? name : "");
  vk_str_copy(r->text, text ? text : "");
  // Callers give positions in units of 2 pixels; the record holds pixels.
  r->posx = 2 * posx;
  r->posy = 2 * posy;
  r->shortcut = shortcut;
  return r;
}

painter paint(vk_twbwindow *window) { return painter{window->bitmap}; }

// The kinds that differ only by their kind number share a body.
void checkbox(int kind, vk_twbwindow *window, const char *name, const char *text, int posx, int posy, int mask,
              int comp, int *value, int shortcut) {
  // Tested before append, so a refused call leaves no half-built record in the window.
  if (window == nullptr || value == nullptr) return;
  vk_twbresource *r = append(window, kind, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  vk_tbitmap *skin = vk_winbox_state.checkbox;
  // The checkbox takes the size of its skin, while the other kind has a fixed 14 by 14 area. Both
  // draw the same skin.
  r->sizex = kind == vk_wbressource_checkbox ? skinx(skin) : 14;
  r->sizey = kind == vk_wbressource_checkbox ? skiny(skin) : 14;
  r->mask = mask;
  r->comp = comp;
  // Just the address is kept, so the caller's variable must live as long as the window.
  r->valueref = value;
  const painter p = paint(window);
  p.face(skin, r->posx, r->posy);
  p.label(r->text, kind == vk_wbressource_checkbox ? r->posx + r->sizex + 4 : r->posx + 18, r->posy + 2);
}

void textinput(int kind, vk_twbwindow *window, const char *name, const char *text, int posx, int posy, int sizex,
               char *value, int shortcut) {
  // Fewer than 3 characters would leave max, which is sizex - 2, at 0 or below.
  if (window == nullptr || sizex < 3 || value == nullptr) return;
  vk_twbresource *r = append(window, kind, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  // For sizex 30 the field is 246 pixels wide and max is 28.
  r->sizex = 8 * sizex + 6;
  r->sizey = 17;
  r->max = sizex - 2;
  r->textref = value;
  const painter p = paint(window);
  // The password kind has a flat background of the same 13 rows, so the two can be told apart on
  // screen.
  if (kind == vk_wbressource_charinput) p.gradient(r->posx, r->posy, r->sizex);
  else p.box(r->posx + 2, r->posy + 2, r->sizex - 4, 13, 4);
  p.sunken(r->posx, r->posy, r->sizex, r->sizey);
  p.label(r->text, r->posx + r->sizex + 4, r->posy + 3);
}

void scroller(int kind, vk_twbwindow *window, const char *name, const char *text, int posx, int posy, int size,
              int *min, int *max, int fast, int *cursor, int *inertia, int shortcut) {
  if (window == nullptr) return;
  vk_twbresource *r = append(window, kind, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  const bool horizontal = kind == vk_wbressource_hscroller;
  // A negative size counts as 0, so 168 is the shortest length; size 10 gives 248.
  const int length = 8 * std::max(size, 0) + 168;
  r->sizex = horizontal ? length : 22;
  r->sizey = horizontal ? 22 : length;
  r->minref = min;
  r->maxref = max;
  // The scroller has no comparison value and uses this field for its fast step.
  r->comp = fast;
  // The five references are stored without a test here, so null ones end up in the record as they
  // are.
  r->valueref = cursor;
  r->inertiaref = inertia;
  paint(window).strip(horizontal ? vk_winbox_state.hscroller : vk_winbox_state.vscroller, r->posx, r->posy, length,
                      horizontal);
}

void togglebutton(int kind, vk_twbwindow *window, const char *name, const char *text, int posx, int posy, int mask,
                  int comp, int *value, int shortcut) {
  if (window == nullptr || value == nullptr) return;
  vk_twbresource *r = append(window, kind, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  // Room for the text in the medium font plus the skin's two end parts.
  r->sizex = chars(r) * painter::fw1() + skinx(vk_winbox_state.togglebutton) + 3;
  r->sizey = painter::fh1() + 8;
  r->mask = mask;
  r->comp = comp;
  r->valueref = value;
  const painter p = paint(window);
  // The look at creation depends on the current value, so mask, comp and valueref must be set
  // before this call. It is drawn the same way for both kinds.
  p.threeslice(vk_winbox_resourceison(r) ? vk_winbox_state.togglebutton : vk_winbox_state.button, r->posx, r->posy,
               r->sizex);
  p.caption(r->text, r->posx, r->posy);
}

// A framed box's side: 2 x size + 4, raised to 4 for the outlined kinds.
int boxside(int size, bool atleast4) {
  // Size 10 gives 24. A size of -3 would give -2, which the outlined kinds raise to 4 so that
  // their edges still have a length.
  const int side = 2 * size + 4;
  return atleast4 && side <= 3 ? 4 : side;
}

// Creates and sizes the record but draws nothing: the caller paints its own frame, and must skip
// that on null.
vk_twbresource *framed(int kind, vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                       int sizex, int sizey, int shortcut, bool atleast4) {
  if (window == nullptr) return nullptr;
  vk_twbresource *r = append(window, kind, name, text, posx, posy, shortcut);
  if (r == nullptr) return nullptr;
  r->sizex = boxside(sizex, atleast4);
  r->sizey = boxside(sizey, atleast4);
  return r;
}

// The skinned kinds whose label stands right of the picture, centred on its height.
vk_twbresource *skinned(int kind, vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                        vk_tbitmap *skin, int shortcut) {
  // The window is not tested here, and append reads it at once, so callers must have refused null
  // before.
  vk_twbresource *r = append(window, kind, name, text, posx, posy, shortcut);
  if (r == nullptr) return nullptr;
  r->sizex = skinx(skin);
  r->sizey = skiny(skin);
  const painter p = paint(window);
  p.face(skin, r->posx, r->posy);
  // Half of the height left over goes above the text: a skin 22 high and a font 12 high put the
  // label 5 pixels down.
  p.label(r->text, r->posx + r->sizex + 4, r->posy + ((r->sizey - painter::fh2()) >> 1));
  return r;
}

}  // namespace

// Tells whether a check or toggle widget is on. With a mask, one shared bit is enough: mask 4 and
// value 6 are on. With mask 0 the value must equal comp, which lets several widgets share one
// variable as a choice of one. No record or no variable means off.
bool vk_winbox_resourceison(const vk_twbresource *r) {
  if (r == nullptr || r->valueref == nullptr) return false;
  const int value = vk_winbox_getvar(r->valueref);
  return r->mask != 0 ? (value & r->mask) != 0 : value == r->comp;
}

void vk_winbox_windowcreatetextressource(vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                                         int shortcut) {
  if (window == nullptr) return;
  vk_twbresource *r = append(window, vk_wbressource_text, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  // Counts 8 pixels a character whatever the font, so the area can differ from the width of the
  // drawn label.
  r->sizex = 8 * chars(r);
  r->sizey = 12;
  paint(window).label(r->text, r->posx, r->posy);
}

void vk_winbox_windowcreatecheckboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int mask, int comp, int *value, int shortcut) {
  checkbox(vk_wbressource_checkbox, window, name, text, posx, posy, mask, comp, value, shortcut);
}

// Differs from the plain checkbox in its kind number and its fixed size; the value rule is the
// same.
void vk_winbox_windowcreateinvcheckboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                int posy, int mask, int comp, int *value, int shortcut) {
  checkbox(vk_wbressource_invcheckbox, window, name, text, posx, posy, mask, comp, value, shortcut);
}

void vk_winbox_windowcreatebuttonressource(vk_twbwindow *window, const char *name, const char *text,
                                           vk_tbitmap *icon, int posx, int posy, int sizex, int sizey, int shortcut) {
  if (window == nullptr) return;
  vk_twbresource *r = append(window, vk_wbressource_button, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  vk_tbitmap *button = vk_winbox_state.button;
  // The icon is kept by address and not copied here, so it must stay valid as long as the record
  // is in use.
  r->icon = icon;
  if (icon) {
    // With an icon the area follows the given size: a skin 21 wide and sizex 12 give 44. Without
    // one, sizex and sizey are ignored and the text decides.
    r->sizex = skinx(button) + 2 * sizex - 1;
    r->sizey = 2 * sizey + 8;
  } else {
    r->sizex = chars(r) * painter::fw1() + skinx(button) + 3;
    r->sizey = painter::fh1() + 8;
  }
  const painter p = paint(window);
  // The button face goes first, since icon and caption lie on top of it.
  p.threeslice(button, r->posx, r->posy, r->sizex);
  p.face(icon, r->posx + 2, r->posy + 2);
  p.caption(r->text, r->posx, r->posy);
}

void vk_winbox_windowcreateinvisiblebuttonressource(vk_twbwindow *window, const char *name, const char *text,
                                                    vk_tbitmap *icon, int posx, int posy, int sizex, int sizey,
                                                    int shortcut) {
  // With neither icon nor text there would be nothing to see and no size to take, so no record is
  // made.
  if (window == nullptr || (icon == nullptr && (text == nullptr || text[0] == 0))) return;
  vk_twbresource *r = append(window, vk_wbressource_invisiblebutton, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  r->icon = icon;
  if (icon) {
    // No button skin is added here: the area is exactly the doubled size. In the text case the 6
    // extra pixels are a margin of 3 on both sides, matching the text position below.
    r->sizex = 2 * sizex;
    r->sizey = 2 * sizey;
  } else {
    r->sizex = chars(r) * painter::fw1() + 6;
    r->sizey = painter::fh1() + 6;
  }
  const painter p = paint(window);
  p.face(icon, r->posx, r->posy);
  p.text(r->text, r->posx + 3, r->posy + 3, vk_winboxfont_medium0, 4);
}

void vk_winbox_windowcreateintinputressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int min, int max, int *value, int shortcut) {
  // A width of 0 is refused before the record is made.
  if (window == nullptr || sizex == 0 || value == nullptr) return;
  vk_twbresource *r = append(window, vk_wbressource_intinput, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  r->sizex = 8 * sizex + 6;
  r->sizey = 17;
  // The limits are stored as given; the current value is neither checked nor changed here.
  r->min = min;
  r->max = max;
  r->valueref = value;
  const painter p = paint(window);
  p.gradient(r->posx, r->posy, r->sizex);
  p.sunken(r->posx, r->posy, r->sizex, r->sizey);
  p.label(r->text, r->posx + r->sizex + 4, r->posy + 3);
}

void vk_winbox_windowcreatecharinputressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                              int posy, int sizex, char *value, int shortcut) {
  textinput(vk_wbressource_charinput, window, name, text, posx, posy, sizex, value, shortcut);
}

void vk_winbox_windowcreatelineressource(vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                                         int sizex, int shortcut) {
  if (window == nullptr || sizex <= 0) return;
  vk_twbresource *r = append(window, vk_wbressource_line, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  r->sizex = 2 * sizex;
  // The record is 4 rows high, but just the middle two are drawn, in colours 1 and 3 for an
  // engraved look.
  r->sizey = 4;
  const painter p = paint(window);
  p.box(r->posx, r->posy + 1, r->sizex, 1, 1);
  p.box(r->posx, r->posy + 2, r->sizex, 1, 3);
}

void vk_winbox_windowcreatecolorressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                          int posy, int *alpha, int *red, int *green, int *blue, int shortcut) {
  if (window == nullptr) return;
  vk_twbresource *r = append(window, vk_wbressource_color, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  // Fixed size: a 26 by 12 field inside the 2-pixel frame. The field is painted in theme colour 4
  // at creation, not in the colour that the four variables hold.
  r->sizex = 30;
  r->sizey = 16;
  // The four addresses are stored untested, so any of them may be null in the record.
  r->alpharef = alpha;
  r->redref = red;
  r->greenref = green;
  r->blueref = blue;
  const painter p = paint(window);
  p.box(r->posx + 2, r->posy + 2, 26, 12, 4);
  p.sunken(r->posx, r->posy, r->sizex, r->sizey);
  p.label(r->text, r->posx + 34, r->posy + 3);
}

void vk_winbox_windowcreateboxressource(vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                                        int sizex, int sizey, int shortcut) {
  // The last argument raises very small sizes to 4 pixels, and the outline needs no inner area.
  vk_twbresource *r = framed(vk_wbressource_box, window, name, text, posx, posy, sizex, sizey, shortcut, true);
  if (r) paint(window).outline(r->posx, r->posy, r->sizex, r->sizey, 1, 3);
}

void vk_winbox_windowcreateblackboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int sizey, int shortcut) {
  vk_twbresource *r = framed(vk_wbressource_blackbox, window, name, text, posx, posy, sizex, sizey, shortcut, false);
  if (r == nullptr) return;
  const painter p = paint(window);
  // The inside is exactly the doubled size, as the record's sides are 4 pixels larger for the
  // frame.
  p.box(r->posx + 2, r->posy + 2, 2 * sizex, 2 * sizey, 0);
  p.sunken(r->posx, r->posy, r->sizex, r->sizey);
}

void vk_winbox_windowcreatewhiteboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int sizey, int shortcut) {
  vk_twbresource *r = framed(vk_wbressource_whitebox, window, name, text, posx, posy, sizex, sizey, shortcut, false);
  if (r == nullptr) return;
  const painter p = paint(window);
  // Paints the background row by row, with i counted from the inside of the frame.
  for (int i = 0; i < 2 * sizey; i++) {
    // The first nine rows fade in: row 0 is lowered by 64, row 4 by 32 and row 8 by 0. After that,
    // bands of 12 rows alternate: rows 12 to 23 and 36 to 47 lose 16 of red and green, rows 24 to
    // 35 are plain. A text editor with 12-pixel lines thus gets one band per line.
    if (i <= 8) p.rgb(r->posx + 2, r->posy + 2 + i, r->sizex - 4, 1, 4, 8 * (8 - i), 8 * (8 - i));
    else if ((i / 12) % 2 == 1) p.rgb(r->posx + 2, r->posy + 2 + i, r->sizex - 4, 1, 4, 16, 0);
    else p.box(r->posx + 2, r->posy + 2 + i, r->sizex - 4, 1, 4);
  }
  p.sunken(r->posx, r->posy, r->sizex, r->sizey);
}

void vk_winbox_windowcreategroupboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int sizey, int shortcut) {
  vk_twbresource *r = framed(vk_wbressource_groupbox, window, name, text, posx, posy, sizex, sizey, shortcut, true);
  if (r == nullptr) return;
  const painter p = paint(window);
  p.groove(r->posx, r->posy, r->sizex, r->sizey);
  // The title stands inside the frame, just past the two-pixel groove.
  p.label(r->text, r->posx + 3, r->posy + 3);
}

void vk_winbox_windowcreatehscrollerressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                              int posy, int sizex, int *min, int *max, int fast, int *cursor,
                                              int *inertia, int shortcut) {
  // The vertical and horizontal creators share this body; the kind alone decides which side gets
  // the length and which skin is used.
  scroller(vk_wbressource_hscroller, window, name, text, posx, posy, sizex, min, max, fast, cursor, inertia, shortcut);
}

void vk_winbox_windowcreatevscrollerressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                              int posy, int sizey, int *min, int *max, int fast, int *cursor,
                                              int *inertia, int shortcut) {
  scroller(vk_wbressource_vscroller, window, name, text, posx, posy, sizey, min, max, fast, cursor, inertia, shortcut);
}

void vk_winbox_windowcreatesimplebuttonressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                 int posy, int sizex, int sizey, int shortcut) {
  vk_twbresource *r =
      framed(vk_wbressource_simplebutton, window, name, text, posx, posy, sizex, sizey, shortcut, true);
  // Colours 3 and 1 are the reverse of the plain box, so it looks raised instead of sunken. The
  // text is kept in the record but not drawn here.
  if (r) paint(window).outline(r->posx, r->posy, r->sizex, r->sizey, 3, 1);
}

void vk_winbox_windowcreatecharpasswordinputressource(vk_twbwindow *window, const char *name, const char *text,
                                                      int posx, int posy, int sizex, char *value, int shortcut) {
  // Same record as the plain text input, refusals included; the kind tells them apart later.
  textinput(vk_wbressource_charpasswordinput, window, name, text, posx, posy, sizex, value, shortcut);
}

void vk_winbox_windowcreatetogglebuttonressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                 int posy, int mask, int comp, int *value, int shortcut) {
  togglebutton(vk_wbressource_togglebutton, window, name, text, posx, posy, mask, comp, value, shortcut);
}

void vk_winbox_windowcreateinvtogglebuttonressource(vk_twbwindow *window, const char *name, const char *text,
                                                    int posx, int posy, int mask, int comp, int *value, int shortcut) {
  // Shares size, value rule and static look with the plain toggle button.
  togglebutton(vk_wbressource_invtogglebutton, window, name, text, posx, posy, mask, comp, value, shortcut);
}

void vk_winbox_windowcreatesliderressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                           int posy, int min, int max, int *value, int shortcut) {
  if (window == nullptr || value == nullptr) return;
  vk_twbresource *r = append(window, vk_wbressource_slider, name, text, posx, posy, shortcut);
  if (r == nullptr) return;
  vk_tbitmap *skin = vk_winbox_state.slider;
  r->sizex = 64;
  r->sizey = skiny(skin);
  r->min = min;
  r->max = max;
  r->valueref = value;
  const painter p = paint(window);
  // Centres the 8-pixel track on the height of the skin: a skin 20 high puts it 6 pixels down.
  const int gy = r->posy + ((r->sizey - 8) >> 1);
  p.box(r->posx + 2, gy + 2, 60, 4, 2);
  p.sunken(r->posx, gy, 64, 8);
  // Half the skin's width is left free after the track, so that a knob centred on its right end
  // does not touch the label.
  p.label(r->text, r->posx + 64 + (skinx(skin) >> 1) + 4, r->posy + ((r->sizey - painter::fh2()) >> 1) + 1);
}

void vk_winbox_windowcreatespinnerressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                            int posy, int min, int max, int *value, int shortcut) {
  if (window == nullptr || value == nullptr) return;
  vk_twbresource *r =
      skinned(vk_wbressource_spinner, window, name, text, posx, posy, vk_winbox_state.spinner, shortcut);
  if (r == nullptr) return;
  // These can be set after the drawing because the static look does not depend on them.
  r->min = min;
  r->max = max;
  r->valueref = value;
}

void vk_winbox_windowcreatedroplistressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, char *listname, int shortcut) {
  if (window == nullptr) return;
  vk_twbresource *r =
      skinned(vk_wbressource_droplist, window, name, text, posx, posy, vk_winbox_state.droplist, shortcut);
  // The list name is stored by address and may be null; the buffer must outlive the window.
  if (r) r->textref = listname;
}

void vk_winbox_windowcreatecustombuttonressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                 int posy, int index, int shortcut) {
  // The index picks up, down, left or right, in that order. It must be checked before it is used
  // on the four-entry array below.
  if (window == nullptr || index < 0 || index > 3) return;
  vk_tbitmap *arrows[] = {vk_winbox_state.buttonup, vk_winbox_state.buttondown, vk_winbox_state.buttonleft,
                          vk_winbox_state.buttonright};
  skinned(vk_wbressource_custombutton, window, name, text, posx, posy, arrows[index], shortcut);
}

// ---------------------------------------------------------------------------------------------
// Lookups and the hit flag

vk_twbresource *vk_winbox_windowgetressource(vk_twbwindow *window, const char *name) {
  if (window == nullptr || name == nullptr) return nullptr;
  // Searches in the order of creation, so with duplicate names the first widget is found and later
  // ones cannot be reached by name. The pointer returned is good until another widget is added.
  for (int i = 0; i < window->nbresource; i++)
    if (vk_str_cmpcase(resources(window)[i].resourcename, name) == 0) return &resources(window)[i];
  return nullptr;
}

namespace {
// One body for the four getters, with the field chosen at compile time. An unknown name or a null
// window gives 0, which looks the same as a true 0.
template <int32_t vk_twbresource::*field>
int fieldof(vk_twbwindow *window, const char *name) {
  const vk_twbresource *r = vk_winbox_windowgetressource(window, name);
  return r ? r->*field : 0;
}
}  // namespace

// In pixels relative to the client area, so a widget created at position 2 reports 4.
int vk_winbox_windowgetposxressource(vk_twbwindow *w, const char *n) { return fieldof<&vk_twbresource::posx>(w, n); }
int vk_winbox_windowgetposyressource(vk_twbwindow *w, const char *n) { return fieldof<&vk_twbresource::posy>(w, n); }
int vk_winbox_windowgetsizexressource(vk_twbwindow *w, const char *n) { return fieldof<&vk_twbresource::sizex>(w, n); }
int vk_winbox_windowgetsizeyressource(vk_twbwindow *w, const char *n) { return fieldof<&vk_twbresource::sizey>(w, n); }

int vk_winbox_windowgetrealposxressource(vk_twbwindow *window, const char *name) {
  const vk_twbresource *r = vk_winbox_windowgetressource(window, name);
  // Screen position: the window's place, the width of its head and the widget's own offset. A null
  // window has no record, so it is not read here.
  return r ? window->posx + window->headsizex + r->posx : 0;
}

int vk_winbox_windowgetrealposyressource(vk_twbwindow *window, const char *name) {
  const vk_twbresource *r = vk_winbox_windowgetressource(window, name);
  return r ? window->posy + window->headsizey + r->posy : 0;
}

// Reads the hit flag and clears it, so one hit is reported once: a second test of the same widget
// returns 0 until the flag is set again. Code that needs the answer twice must keep it.
int vk_winbox_windowtestressource(vk_twbwindow *window, const char *name) {
  vk_twbresource *r = vk_winbox_windowgetressource(window, name);
  if (r == nullptr) return 0;
  const int used = r->used;
  r->used = 0;
  return used;
}

void vk_winbox_windowsetresourceused(vk_twbwindow *window, const char *name, int value) {
  vk_twbresource *r = vk_winbox_windowgetressource(window, name);
  // Sets the flag by hand, for instance to make the next test report a hit or to drop one that is
  // pending. An unknown name is ignored.
  if (r) r->used = value;
}
