// In-game interfaces, one frame: manage (logical keys, screen cursor or mouse) and display (2D
// into the draw buffer, 3D through the renderer with bands and background).
#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "driver/vk_input.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "ui/vk_cursor.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interfaceprivate.h"

namespace {

// Whether a key in that state acts under the input mode.
bool acts(int mode, int state) {
  // States run 0 up, 1 pressed, 2 held, 3 released. Up mode therefore fires in the frame of
  // release and down mode in the frame of the press, while continuous mode covers press, hold and
  // the release frame too.
  switch (mode) {
    case vk_interface_inputmodeup: return state == 3;
    case vk_interface_inputmodedown: return state == 1;
    case vk_interface_inputmodecontinuous: return state != 0;
    default: return false;
  }
}

// A null widget counts as disabled, so callers can pass the result of an index lookup directly.
// The hidden flag plays no part: hiding a widget does not by itself take it out of selection.
bool enabled(const vk_tinterfacewidget *w) { return w && (w->flags & vk_interfacewidget_enabled); }
bool is2d(const vk_tinterface *itf) { return itf->flags & vk_interface_flag2d; }

// Keyboard navigation from the start widget: left, right, up, down, each when its key acts. Up goes
// to a smaller y (higher on the screen), down to a greater one. The offset across the direction of
// travel is squared, so it weighs far more than the offset along it; ties go to the lower index.
int navigate(vk_tinterface *itf, int start) {
  const vk_tinterfacewidget *s = vk_interface_getwidget(itf, start);
  // A start index that names no widget, such as -1, comes back unchanged, and the caller then
  // finds it not enabled.
  if (s == nullptr) return start;
  // Distances are measured from the start widget for all four keys, even after an earlier key has
  // changed the result. With left and up both acting, up searches from the start again and its
  // find replaces the one made by left.
  float sx = s->posx, sy = s->posy;
  int result = start;
  int n = vk_interface_getnbwidget(itf);
  static const int order[4] = {vk_interface_keyleft, vk_interface_keyright, vk_interface_keyup, vk_interface_keydown};
  for (int k : order) {
    if (!acts(itf->inputmode, itf->keystates[k])) continue;
    int best = -1;
    float bestdistance = 0;
    for (int i = 0; i < n; i++) {
      const vk_tinterfacewidget *c = vk_interface_getwidget(itf, i);
      // Pictures and labels come first in the type numbering, so this test leaves buttons and
      // invisible buttons as keyboard targets.
      if (i == result || !enabled(c) || c->type <= vk_interfacewidgettype_label) continue;
      float dx = sx - c->posx, dy = sy - c->posy;
      bool side = false;
      float d = 0;
      switch (k) {
        // A button 100 to the left at the same height measures (100, 0), while one 10 to the left
        // and 12 lower measures (10, 144), so the first wins although the second is nearer.
        case vk_interface_keyleft: side = c->posx < sx, d = vk_math_getvectorsize(dx, dy * dy, 0); break;
        case vk_interface_keyright: side = c->posx > sx, d = vk_math_getvectorsize(dx, dy * dy, 0); break;
        case vk_interface_keyup: side = c->posy < sy, d = vk_math_getvectorsize(dx * dx, dy, 0); break;
        default: side = c->posy > sy, d = vk_math_getvectorsize(dx * dx, dy, 0); break;
      }
      if (side && (best == -1 || d < bestdistance)) best = i, bestdistance = d;
    }
    if (best != -1) result = best;
  }
  return result;
}

// Whether the pointer lies in the widget's box, edges included.
bool contains(const vk_tinterface *itf, const vk_tinterfacewidget *w, float x, float y) {
  float left = w->posx, top = w->posy;
  // 3D positions are centres, so half the size is taken off to reach the corner that a 2D position
  // already gives.
  if (!is2d(itf)) left -= w->sizex / 2, top -= w->sizey / 2;
  return x >= left && x <= left + w->sizex && y >= top && y <= top + w->sizey;
}

// Brightness factor out of 256, a triangle wave over 2048 ms: pulse 0 gives 192, 1020 gives 255,
// 1024 gives 255 and 2044 gives 192 again.
int highlight(int pulse) {
  int v = (pulse >> 2) & 511;
  return v > 255 ? 319 - (v >> 2) : 192 + (v >> 2);
}

void drawbitmaporbox(vk_tbitmap *b, int x, int y, int w, int h, int render, int a, int r, int g, int bl) {
  if (b) vk_screen_drawbitmapzoom(x, y, w, h, 0, 0, b->sizex, b->sizey, b, render, a, r, g, bl);
  else vk_screen_drawbox(x, y, w, h, a, r, g, bl, render, 255, 255, 255, 255);
}

void drawlabel(vk_tinterface *itf, const vk_tinterfacewidget *w) {
  vk_tfont *font = w->font.get();
  const uint16_t *text = w->text.get();
  if (font == nullptr || text == nullptr || text[0] == 0) return;
  float x = w->posx, y = w->posy, sx = w->sizex, sy = w->sizey;
  float lh = vk_font_pixeltoscreeny(font, static_cast<float>(vk_font_getspacesizey(font)));
  bool flat = is2d(itf);
  // x becomes the anchor that matches the alignment: left edge, middle or right edge of the box.
  // Left, justified and right text starts at the top of the box, centred text is also centred
  // vertically.
  switch (w->textalign) {
    case 0:
    case 3:
      if (!flat) x -= sx / 2, y -= sy / 2;
      break;
    case 1: {
      int width = flat ? vk_interface_toint(sx)
                       : vk_interface_toint(static_cast<float>(vk_screen_getsizex()) * sx / 512.0f);
      float n = static_cast<float>(vk_font_unicodegetwrapnbline(font, text, width));
      // Half the height of the wrapped text is taken off the middle of the box. Three lines of 16
      // in a 2D box 100 high start 50 - 24 = 26 below its top; in 3D y is the middle already.
      if (flat) x += sx / 2, y += sy / 2 - n * 0.5f * lh;
      else y -= n * 0.5f * lh;
      break;
    }
    case 2:
      if (flat) x += sx;
      else x += sx / 2, y -= sy / 2;
      break;
    default: return;
  }
  vk_font_unicodeprintwrap(font, text, x, y, 255, 255, 255, 255, vk_interface_toint(sx), w->textalign);
}

void drawwidget(vk_tinterface *itf, int index, const vk_tinterfacewidget *w) {
  int a = w->alpha, r = w->red, g = w->green, b = w->blue;
  switch (w->type) {
    case vk_interfacewidgettype_button:
      // The shading works on local copies, so the widget's stored colour stays as set. A red of
      // 200 becomes 100 while the activate key is in any state but up, 150 to 199 while selected,
      // and 150 otherwise, which equals the low point of the pulse.
      if (index == itf->selectedwidget && itf->keystates[vk_interface_keyactivate] != 0) {
        r >>= 1, g >>= 1, b >>= 1;
      } else if (index == itf->selectedwidget) {
        int f = highlight(itf->pulse);
        r = (r * f) >> 8, g = (g * f) >> 8, b = (b * f) >> 8;
      } else {
        r = (r * 3) >> 2, g = (g * 3) >> 2, b = (b * 3) >> 2;
      }
      [[fallthrough]];
    case vk_interfacewidgettype_picture:
      if (is2d(itf)) {
        drawbitmaporbox(vk_grapheditor_getindexedbitmap(itf->grapheditor.get(), w->materialindex),
                        vk_interface_toint(w->posx), vk_interface_toint(w->posy), vk_interface_toint(w->sizex),
                        vk_interface_toint(w->sizey), w->render, a, r, g, b);
      } else {
        vk_render_shader(0, w->materialindex, a, r, g, b, w->render);
        vk_render_sprite(w->posx, w->posy, w->posz, w->sizex, w->sizey);
      }
      break;
    case vk_interfacewidgettype_label: drawlabel(itf, w); break;
    // Invisible buttons end up here and draw nothing, yet they can still be selected.
    default: break;
  }
}

// A quadrilateral of the 256 by 256 space, one colour (alpha 255) per corner.
void quad(const float x[4], const float y[4], float z, const int (*colour)[3]) {
  vk_render_begin(vk_render_polygon2d);
  for (int k = 0; k < 4; k++)
    vk_render_vertex(x[k], y[k], z, 255, static_cast<float>(colour[k][0]), static_cast<float>(colour[k][1]),
                     static_cast<float>(colour[k][2]));
  vk_render_end();
}

void bands(vk_tinterface *itf) {
  // The phase wraps instead of overflowing.
  itf->animtime = static_cast<int>(static_cast<unsigned>(itf->animtime) + static_cast<unsigned>(vk_sys_gettimer()));
  // The shader colour stays white because the band colours come from the vertices.
  vk_render_shader(0, 0, itf->animalpha, 255, 255, 255, itf->animrender);
  const int dark[3] = {0, 0, 0}, lit[3] = {itf->animred, itf->animgreen, itf->animblue};
  const float xs[4] = {0, 256, 256, 0};
  for (int n = 11; n >= 0; n--) {
    unsigned t = static_cast<unsigned>(itf->animtime) + 128u * static_cast<unsigned>(n);
    // The sine and cosine product keeps the offset within 32 units, so with animoffset 128 the
    // band centres stay between 96 and 160. Each of the twelve bands runs 128 phase steps apart
    // from the next.
    float o = 32.0f * vk_math_getfcos(static_cast<int>(2 * t)) * vk_math_getfsin(static_cast<int>(t) >> 1);
    float c = o + itf->animoffset;
    // A band is two strips of 4 units that meet at c. Both have the lit colour on that shared edge
    // and fade to black outwards, so the order of the colour rows must match the order of these y
    // values.
    const float upper[4] = {c - 4, c - 4, c, c}, lower[4] = {c, c, c + 4, c + 4};
    const int uppercolour[4][3] = {{dark[0], dark[1], dark[2]}, {dark[0], dark[1], dark[2]}, {lit[0], lit[1], lit[2]},
                                   {lit[0], lit[1], lit[2]}};
    const int lowercolour[4][3] = {{lit[0], lit[1], lit[2]}, {lit[0], lit[1], lit[2]}, {dark[0], dark[1], dark[2]},
                                   {dark[0], dark[1], dark[2]}};
    quad(xs, upper, itf->animdepth, uppercolour);
    quad(xs, lower, itf->animdepth, lowercolour);
  }
}

void background3d(vk_tinterface *itf) {
  int m = itf->bgmaterial, render = itf->bgrender;
  if (render == -1) return;
  // Without a material, this render type gets a vertical gradient, half the colour at the top and
  // bottom edges and the full colour at y 128, plus two white lines one unit thick.
  if (m == -1 && render == vk_render_gourtrans) {
    const float xs[4] = {0, 256, 256, 0};
    const int white[4][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    vk_render_shader(0, 0, itf->bgalpha, 255, 255, 255, vk_render_flattrans);
    const float line1[4] = {31, 31, 32, 32}, line2[4] = {224, 224, 225, 225};
    quad(xs, line1, itf->bgdepth, white);
    quad(xs, line2, itf->bgdepth, white);
    // The lines used the flat type; the shader has to be set again before the strips, whose colour
    // varies between vertices.
    vk_render_shader(0, 0, itf->bgalpha, 255, 255, 255, vk_render_gourtrans);
    const int f[3] = {itf->bgred, itf->bggreen, itf->bgblue}, h[3] = {f[0] >> 1, f[1] >> 1, f[2] >> 1};
    const int top[4][3] = {{h[0], h[1], h[2]}, {h[0], h[1], h[2]}, {f[0], f[1], f[2]}, {f[0], f[1], f[2]}};
    const int bottom[4][3] = {{f[0], f[1], f[2]}, {f[0], f[1], f[2]}, {h[0], h[1], h[2]}, {h[0], h[1], h[2]}};
    const float upper[4] = {0, 0, 128, 128}, lower[4] = {128, 128, 256, 256};
    quad(xs, upper, itf->bgdepth, top);
    quad(xs, lower, itf->bgdepth, bottom);
    return;
  }
  // Other render types without a material fall back to index 0, and the sprite centred on 128
  // covers the whole layout space.
  vk_render_shader(0, m == -1 ? 0 : m, itf->bgalpha, itf->bgred, itf->bggreen, itf->bgblue, render);
  vk_render_sprite(128, 128, itf->bgdepth, 256, 256);
}

void background2d(vk_tinterface *itf) {
  if (itf->bgrender == -1) return;
  drawbitmaporbox(vk_grapheditor_getindexedbitmap(itf->grapheditor.get(), itf->bgmaterial), 0, 0,
                  vk_screen_getsizex(), vk_screen_getsizey(), itf->bgrender, itf->bgalpha, itf->bgred, itf->bggreen,
                  itf->bgblue);
}

}  // namespace

void vk_interface_manage(vk_tinterface *itf) {
  if (itf == nullptr) return;
  // Saved before the reset below, since navigation starts from the previous selection.
  int start = itf->selectedwidget;
  itf->activatedwidget = -1;
  itf->selectedwidget = -1;
  // Key states advance one step per call and must do so before navigate and the activation test
  // read them. A second call in the same frame would already turn a press into a hold.
  for (int k = 0; k < 5; k++)
    itf->keystates[k] = vk_button_nextstate(itf->keystates[k], vk_input_iskeydown(itf->inputkeys[k]) != 0);
  // This result is a fallback, used when the pointer lies over no enabled widget.
  int result = navigate(itf, start);
  bool pointer = false;
  float px = 0, py = 0;
  // The screen cursor takes precedence over the mouse, and a 3D interface without the cursor has
  // no pointer at all.
  if (vk_cursor_isenabled()) {
    int c = vk_cursor_getcurrent();
    pointer = true, px = vk_cursor_getposx(c), py = vk_cursor_getposy(c);
  } else if (is2d(itf)) {
    pointer = true, px = static_cast<float>(vk_mouse_getposx(0)), py = static_cast<float>(vk_mouse_getposy(0));
  }
  if (pointer) {
    bool activate = acts(itf->inputmode, itf->keystates[vk_interface_keyactivate]);
    // The loop does not stop at the first hit, so the highest index wins where widgets overlap,
    // which is the one 2D display paints last. Unlike the keys, the pointer also selects enabled
    // pictures and labels.
    for (int i = 0; i < vk_interface_getnbwidget(itf); i++) {
      const vk_tinterfacewidget *w = vk_interface_getwidget(itf, i);
      if (!enabled(w) || !contains(itf, w, px, py)) continue;
      itf->selectedwidget = i;
      if (activate) itf->activatedwidget = i;
    }
  }
  if (itf->selectedwidget == -1) {
    if (!enabled(vk_interface_getwidget(itf, result))) {
      // Pulse 1024 is the brightest point of the wave, so the next button selected starts fully
      // lit. The selection stays at -1, and keys alone cannot move from there until the pointer or
      // a caller supplies a widget.
      itf->pulse = 1024;
      return;
    }
    itf->selectedwidget = result;
  }
  // The lookup cannot give null here, as both ways of setting the selection passed enabled().
  switch (vk_interface_getwidget(itf, itf->selectedwidget)->type) {
    // The mask wraps at 65536, exactly 32 periods of the highlight wave, so the brightness does
    // not jump.
    case vk_interfacewidgettype_button: itf->pulse = (itf->pulse + vk_sys_gettimer()) & 0xffff; break;
    case vk_interfacewidgettype_picture:
    case vk_interfacewidgettype_label:
    case vk_interfacewidgettype_invisiblebutton: itf->pulse = 1024; break;
    default: break;
  }
}

void vk_interface_display(vk_tinterface *itf) {
  if (itf == nullptr) return;
  int n = vk_interface_getnbwidget(itf);
  if (is2d(itf)) {
    // In the draw buffer later drawing covers earlier, so the background goes first and higher
    // indexes end up on top.
    background2d(itf);
    for (int i = 0; i < n; i++) {
      const vk_tinterfacewidget *w = vk_interface_getwidget(itf, i);
      if (!(w->flags & vk_interfacewidget_hidden)) drawwidget(itf, i, w);
    }
    return;
  }
  // The 3D order is the reverse of the 2D one: last widget first, then the bands, then the
  // background.
  for (int i = n - 1; i >= 0; i--) {
    const vk_tinterfacewidget *w = vk_interface_getwidget(itf, i);
    if (!(w->flags & vk_interfacewidget_hidden)) drawwidget(itf, i, w);
  }
  // The band phase advances inside this call, so the animation moves with display and not with
  // manage.
  if (itf->animrender != 0) bands(itf);
  background3d(itf);
}
