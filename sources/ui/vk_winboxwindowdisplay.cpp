// Window toolkit: one frame of a window on the draw buffer: the saved background, the skin's
// chrome, the client bitmap, the menu headings and the changing part of the widgets.
#include <initializer_list>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaptext.h"
#include "core/vk_str.h"
#include "file/vk_crunch.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"
#include "ui/vk_winboxwindow.h"

namespace {

// A block of one column (or one row) repeated n times across (or down): the zoom steps by exactly
// one source pixel per destination pixel along the block and repeats it across, so it draws what
// a blit per column (or row) draws, in one call.
void stretch(int x, int y, int sizex, int sizey, int bx, int by, int bw, int bh, vk_tbitmap *picture) {
  if (sizex <= 0 || sizey <= 0) return;
  vk_screen_drawbitmapzoom(x, y, sizex, sizey, bx, by, bw, bh, picture, 10, 255, 255, 255, 255);
}

void chrome(vk_twbwindow *w) {
  vk_twinbox &s = vk_winbox_state;
  vk_tbitmap *title = s.winbutton;
  const int X = w->posx, Y = w->posy, H = w->headsizey, T = s.titlecapwidth;
  const int W = w->clientsizex + 2 * w->headsizex;
  const int tw = vk_bitmap_getsizex(title);
  if (title) {
    // The stretch column repeated from T while j <= W + T - tw: one horizontal zoom of the column,
    // pixel for pixel the same as a blit per column.
    stretch(X + T, Y, W - tw + 1, H, T, 0, 1, H, title);
    vk_screen_drawbitmapblock(X, Y, 0, 0, T, H, title, 10, 255, 255, 255, 255);
    const int right = tw - T - 1;
    vk_screen_drawbitmapblock(X + W - right, Y, T + 1, 0, right, H, title, 10, 255, 255, 255, 255);
  }
  // The title, when it fits beside the title picture.
  if (int64_t(vk_winbox_getfontsizex(vk_winboxfont_medium0)) * vk_str_getsize(w->name) <
      int64_t(w->clientsizex) - tw - 5) {
    const vk_twinboxcolor *c0 = vk_winbox_getthemecolor(0), *c4 = vk_winbox_getthemecolor(4);
    vk_winbox_printfontextended(w->name, X + T + 4,
                                Y + (H >> 1) + s.titletextoffset -
                                    (vk_winbox_getfontsizey(vk_winboxfont_proportional0) >> 1),
                                vk_winboxfont_proportional0, c4->color, c0->color, c0->color,
                                vk_winbox_flagfontshadowed);
  }
  // Side borders, one picture per client row; the right one as the left one's width says.
  vk_tbitmap *left = s.winborderleft, *right = s.winborderright;
  const int sh = vk_screen_getsizey();
  for (vk_tbitmap *side : {left, right}) {
    if (side == nullptr) continue;
    const int x = side == left ? X : X + w->clientsizex + w->headsizex;
    if (vk_bitmap_getsizey(side) == 1) {
      // A picture one row high, once per client row: one vertical zoom of it.
      stretch(x, Y + H, vk_bitmap_getsizex(side), w->clientsizey, 0, 0, vk_bitmap_getsizex(side), 1, side);
      continue;
    }
    for (int r = 0; r < w->clientsizey; r++) {
      const int y = Y + H + r;
      if (y < 0 || y >= sh) continue;  // off the screen the blits would draw nothing anyway
      vk_screen_drawbitmap(x, y, side, 10, 255, 255, 255, 255);
    }
  }
  vk_tbitmap *bottom = s.winborderbottom;
  if (bottom) {
    const int BB = vk_bitmap_getsizex(bottom) >> 1, B = w->bottomsizey, y = Y + H + w->clientsizey;
    stretch(X + BB, y, W - 2 * BB + 1, B, BB, 0, 1, B, bottom);
    vk_screen_drawbitmapblock(X, y, 0, 0, BB, B, bottom, 10, 255, 255, 255, 255);
    vk_screen_drawbitmapblock(X + W - BB, y, BB, 0, BB, B, bottom, 10, 255, 255, 255, 255);
  }
}

// Whether the client bitmap's flat blit covers every pixel of the client area: a raw 16-bit
// picture of the client's size (the blit is then a copy of each row).
bool coversclient(const vk_twbwindow *w) {
  const vk_tbitmap *b = w->bitmap;
  return vk_bitmap_isbitmap(w->bitmap) && b->crunch == vk_crunch_typestore && b->bitpixel == 16 &&
         b->picture.get() != nullptr && b->sizex == w->clientsizex && b->sizey == w->clientsizey &&
         b->size == vk_bitmap_calculatepixelsize(b->sizex, b->sizey, 16);
}

}  // namespace

void vk_winbox_windowdisplay(vk_twbwindow *w) {
  if (!vk_winbox_haswindows() || w == nullptr) return;
  vk_winboxprivate_restorebackground(w, coversclient(w));
  if ((w->flag & vk_wbwindow_flagnoheader) == 0) chrome(w);
  vk_screen_drawbitmap(w->posx + w->headsizex, w->posy + w->headsizey, w->bitmap, 0, 255, 255, 255, 255);
  vk_winboxprivate_displaymenuheadings(w);
  vk_winboxprivate_displaywidgets(w);
}

void vk_winboxprivate_displaymenuheadings(vk_twbwindow *w) {
  vk_twinboxmenu *menu = w->menu;
  if (menu == nullptr || menu->nbheading <= 0) return;
  const vk_twinboxcolor *c0 = vk_winbox_getthemecolor(0), *c4 = vk_winbox_getthemecolor(4);
  const int c2 = vk_winbox_getfontsizex(vk_winboxfont_proportional0);
  for (int i = 0; i < menu->nbheading; i++) {
    const vk_twinboxmenuheading *heading = vk_winbox_getmenuheading(menu, i);
    const int centre = vk_winboxprivate_headingcentre(i);
    vk_winbox_printfontextended(heading->name, w->posx + w->headsizex + centre - ((c2 * vk_str_getsize(heading->name)) >> 1),
                                w->posy + w->headsizey + 4, vk_winboxfont_proportional0, c4->color, c0->color,
                                c4->color, vk_winbox_flagfontshadowed);
  }
}

int vk_winboxprivate_headingcentre(int heading) {
  const int c2 = vk_winbox_getfontsizex(vk_winboxfont_proportional0);
  return ((7 * c2) >> 1) + heading * (7 * c2 + 3) + 10;
}

namespace {

int value(const vk_twbresource *r) { return r->valueref ? vk_winbox_getvar(r->valueref) : 0; }
int value(const int32_t *variable) { return variable ? vk_winbox_getvar(variable) : 0; }


// The text of a field, cut to the characters its width holds.
void fieldtext(char *out, const char *text, int sizex) {
  const int n = (sizex - 6) >> 3;
  vk_str_copy(out, text ? text : "");
  if (n >= 0 && n < vk_stringsize) out[n] = 0;
}

// The three-slice face of a toggle button, into the client bitmap.
void toggleface(vk_twbwindow *w, const vk_twbresource *r, vk_tbitmap *p) {
  vk_tbitmap *client = w->bitmap;
  if (p) {
    const int pw = vk_bitmap_getsizex(p), ph = vk_bitmap_getsizey(p), half = (pw - 1) >> 1;
    vk_bitmap_drawbitmapblock(client, r->posx, r->posy, 0, 0, half, ph, p, 10, 255, 255, 255, 255);
    int n = 0;
    for (; n < r->sizex - pw + 1; n++)
      vk_bitmap_drawbitmapblock(client, r->posx + half + n, r->posy, half, 0, 1, ph, p, 10, 255, 255, 255, 255);
    vk_bitmap_drawbitmapblock(client, r->posx + half + n, r->posy, half + 1, 0, half, ph, p, 10, 255, 255, 255, 255);
  }
  vk_tbitmap *button = vk_winbox_state.button;
  const vk_twinboxcolor *c4 = vk_winbox_getthemecolor(4);
  vk_bitmap_drawtext(client, r->posx + ((vk_bitmap_getsizex(button) - 1) >> 1) + 2,
                     r->posy + (vk_bitmap_getsizey(button) >> 1) - (vk_winbox_getfontsizey(vk_winboxfont_medium0) >> 1),
                     r->text, vk_winboxfont_medium0, 11, c4->alpha, c4->red, c4->green, c4->blue);
}

void scroller(vk_twbwindow *w, vk_twbresource *r, bool horizontal) {
  if (!r->valueref || !r->inertiaref) return;
  int cursor = vk_winbox_getvar(r->valueref);
  const int target = vk_winbox_getvar(r->inertiaref);
  cursor = (3 * cursor + target) >> 2;
  if (cursor < target) cursor++;
  else if (cursor > target) cursor--;
  vk_winbox_setvar(r->valueref, cursor);
  const int min = value(r->minref), max = value(r->maxref);
  if (target < min || target >= max) return;
  vk_tbitmap *knob = horizontal ? vk_winbox_state.hcursor : vk_winbox_state.vcursor;
  const int E = vk_winbox_state.scrollerbuttonsize;
  const int room = horizontal ? r->sizex - 2 * E - vk_bitmap_getsizex(knob) : r->sizey - 2 * E - vk_bitmap_getsizey(knob);
  const int along = E + int(int64_t(target - min) * room / (max - min));
  if (horizontal) vk_winbox_windowdrawbitmap(w, r->posx + along, r->posy, knob, 0, 255, 255, 255, 255);
  else vk_winbox_windowdrawbitmap(w, r->posx, r->posy + along, knob, 0, 255, 255, 255, 255);
}

}  // namespace

void vk_winboxprivate_displaywidgets(vk_twbwindow *w) {
  vk_twinbox &s = vk_winbox_state;
  vk_twbresource *resources = w->resource;
  for (int k = 0; k < w->nbresource; k++) {
    vk_twbresource *r = &resources[k];
    const int x = r->posx, y = r->posy;
    vk_tstring text;
    switch (r->kind) {
      case vk_wbressource_checkbox:
        if (vk_winbox_resourceison(r)) vk_winbox_windowdrawbitmap(w, x, y, s.togglecheckbox, 10, 255, 255, 255, 255);
        break;
      case vk_wbressource_invcheckbox:
        if (r->mask ? (value(r) & r->mask) == 0 || value(r) != r->comp : value(r) != r->comp)
          vk_winbox_windowdrawbitmap(w, x, y, s.togglecheckbox, 10, 255, 255, 255, 255);
        break;
      case vk_wbressource_intinput: {
        vk_tstring number;
        vk_str_inttodec(number, value(r));
        fieldtext(text, number, r->sizex);
        vk_winbox_windowprint(w, text, x + 3, y + 3, vk_winboxfont_medium0, 0x0000);
        break;
      }
      case vk_wbressource_charinput:
      case vk_wbressource_charpasswordinput:
        fieldtext(text, r->textref, r->sizex);
        if (r->kind == vk_wbressource_charinput) vk_winbox_windowprint(w, text, x + 3, y + 3, vk_winboxfont_medium0, 0);
        else vk_winbox_windowprintpassword(w, text, x + 3, y + 3, vk_winboxfont_medium0, 0);
        break;
      case vk_wbressource_color: {
        const vk_twinboxcolor *c4 = vk_winbox_getthemecolor(4);
        vk_bitmap_drawbox(w->bitmap, x + 2, y + 2, r->sizex - 4, r->sizey - 4, c4->alpha, value(r->redref), value(r->greenref),
                          value(r->blueref), 0, 255, 255, 255, 255);
        break;
      }
      case vk_wbressource_hscroller:
      case vk_wbressource_vscroller: scroller(w, r, r->kind == vk_wbressource_hscroller); break;
      case vk_wbressource_togglebutton:
      case vk_wbressource_invtogglebutton: toggleface(w, r, vk_winbox_resourceison(r) ? s.togglebutton : s.button); break;
      case vk_wbressource_slider: {
        const int v = value(r);
        if (v < r->min || v > r->max) break;
        // An empty range shows the knob at its start.
        const int64_t along = r->max > r->min ? int64_t(v - r->min) * 64 / (r->max - r->min) : 0;
        vk_winbox_windowdrawbitmap(w, x - (vk_bitmap_getsizex(s.slider) >> 1) + int(along), y, s.slider, 8, 255, 255,
                                   255, 255);
        break;
      }
      case vk_wbressource_droplist: {
        vk_str_copy(text, r->textref ? r->textref.get() : "null");
        text[16] = 0;
        const vk_twinboxcolor *c4 = vk_winbox_getthemecolor(4);
        vk_winbox_windowprint(w, text, x + 5, y + 5, vk_winboxfont_proportional0, c4->color);
        break;
      }
      default: break;
    }
  }
}
