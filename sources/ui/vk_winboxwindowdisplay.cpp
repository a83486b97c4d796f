// Window toolkit: one frame of a window on the draw buffer: the saved background, the skin's
// chrome, the client bitmap, the menu headings and the changing part of the widgets.
#include "bitmap/vk_bitmap.h"
#include "core/vk_str.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwindow.h"

namespace {

void chrome(vk_twbwindow *w) {
  vk_twinbox &s = vk_winbox_state;
  vk_tbitmap *title = s.winbutton;
  const int X = w->posx, Y = w->posy, H = w->headsizey, T = s.titlecapwidth;
  const int W = w->clientsizex + 2 * w->headsizex;
  const int tw = vk_bitmap_getsizex(title);
  if (title) {
    for (int j = T; j <= W + T - tw; j++) vk_screen_drawbitmapblock(X + j, Y, T, 0, 1, H, title, 10, 255, 255, 255, 255);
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
  for (int r = 0; r < w->clientsizey; r++) {
    const int y = Y + H + r;
    if (y < 0 || y >= sh) continue;  // off the screen the blits would draw nothing anyway
    if (left) vk_screen_drawbitmap(X, y, left, 10, 255, 255, 255, 255);
    if (right) vk_screen_drawbitmap(X + w->clientsizex + w->headsizex, y, right, 10, 255, 255, 255, 255);
  }
  vk_tbitmap *bottom = s.winborderbottom;
  if (bottom) {
    const int BB = vk_bitmap_getsizex(bottom) >> 1, B = w->bottomsizey, y = Y + H + w->clientsizey;
    for (int k = BB; k <= W - BB; k++) vk_screen_drawbitmapblock(X + k, y, BB, 0, 1, B, bottom, 10, 255, 255, 255, 255);
    vk_screen_drawbitmapblock(X, y, 0, 0, BB, B, bottom, 10, 255, 255, 255, 255);
    vk_screen_drawbitmapblock(X + W - BB, y, BB, 0, BB, B, bottom, 10, 255, 255, 255, 255);
  }
}

}  // namespace

void vk_winbox_windowdisplay(vk_twbwindow *w) {
  if (!vk_winbox_haswindows() || w == nullptr) return;
  vk_winboxprivate_restorebackground(w);
  if ((w->flag & vk_wbwindow_flagnoheader) == 0) chrome(w);
  vk_screen_drawbitmap(w->posx + w->headsizex, w->posy + w->headsizey, w->bitmap, 0, 255, 255, 255, 255);
  vk_winboxprivate_displaymenuheadings(w);
  vk_winboxprivate_displaywidgets(w);
}

// Menu headings and widget dynamics come with the menu and widget units.
void vk_winboxprivate_displaymenuheadings(vk_twbwindow *) {}
void vk_winboxprivate_displaywidgets(vk_twbwindow *) {}
