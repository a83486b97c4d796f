// Window toolkit: windows, their saved background, getters and drawing at client coordinates.
#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"
#include "ui/vk_winboxwindow.h"

namespace {

// What the toolkit knows of a live window besides its record: the screen rectangle its
// background holds (stored row after row with the rectangle's own width) and the room of the
// background block in pixels. Restoring puts back exactly what was saved, wherever the window
// has been moved since and whatever the screen's size has become.
struct saved {
  // A width or height of 0 marks that nothing is saved; vk_winboxprivate_restorebackground then
  // draws nothing.
  int x = 0, y = 0, w = 0, h = 0;
  // Counts pixels, not bytes, and survives from one save to the next, so the block is reallocated
  // only when a larger rectangle comes along.
  int64_t room = 0;
};
// Being a key here is what makes a window live. The address is only looked up and never followed,
// so any pointer can be tested. A record must be entered before its first save and stay until its
// last restore, since both do nothing for an unknown window.
std::unordered_map<const void *, saved> g_live;

// The left and right borders share one width, hence twice headsizex; the sums are made in 64 bits
// so that large sizes do not wrap.
int64_t outerw(const vk_twbwindow *w) { return int64_t(w->clientsizex) + 2 * int64_t(w->headsizex); }
int64_t outerh(const vk_twbwindow *w) {
  return int64_t(w->headsizey) + int64_t(w->clientsizey) + int64_t(w->bottomsizey);
}

// The window's rectangle clipped to the screen; false when nothing of it is on the screen.
bool onscreen(const vk_twbwindow *w, saved &r) {
  // A screen without a buffer or without a size counts as showing nothing, so callers may use the
  // buffer once this returns true.
  const int64_t sw = vk_screen_getsizex(), sh = vk_screen_getsizey();
  if (vk_screen_getbuffer() == nullptr || sw <= 0 || sh <= 0) return false;
  // With posx -10 and an outer width of 100, x1 is -10 and x2 is 90; the clipped rectangle starts
  // at column 0 and is 90 wide.
  const int64_t x1 = w->posx, y1 = w->posy, x2 = x1 + outerw(w), y2 = y1 + outerh(w);
  if (x1 >= sw || y1 >= sh || x2 <= 0 || y2 <= 0) return false;
  r.x = int(std::max<int64_t>(x1, 0));
  r.y = int(std::max<int64_t>(y1, 0));
  r.w = int(std::min(x2, sw) - r.x);
  r.h = int(std::min(y2, sh) - r.y);
  return r.w > 0 && r.h > 0;
}

}  // namespace

bool vk_winbox_windowislive(const void *window) { return window != nullptr && g_live.count(window) != 0; }

// Copies the screen under the window into its background block. It takes whatever the screen shows
// at that moment, so it has to run before the window is painted, or the window's own pixels become
// the background.
void vk_winboxprivate_savebackground(vk_twbwindow *w) {
  auto it = g_live.find(w);
  if (it == g_live.end()) return;
  saved &s = it->second;
  saved r;
  if (!onscreen(w, r)) {
    // Off the screen there is nothing to put back, but the block and its room are kept for a later
    // save.
    s.w = s.h = 0;
    return;
  }
  const int64_t need = int64_t(r.w) * r.h;
  if (need > s.room) {
    // Two bytes per pixel. The cast to int holds because the clipped rectangle is no larger than
    // the window, and vk_winbox_windowcreate refuses an outer size of more than INT_MAX bytes.
    void *grown = vk_mem_realloc(w->background, int(need * 2), VK_HERE);
    if (grown == nullptr) {
      // Without room for the new rectangle the old one is forgotten too, so that a later restore
      // does not paint outdated pixels.
      s.w = s.h = 0;
      return;
    }
    w->background = static_cast<uint16_t *>(grown);
    s.room = need;
  }
  // The clipped rectangle comes with a room of 0. The known room is carried over before the record
  // is overwritten, otherwise the next save would reallocate for nothing.
  r.room = s.room;
  s = r;
  const uint16_t *screen = static_cast<const uint16_t *>(vk_screen_getbuffer());
  const int stride = vk_screen_getsizex();
  uint16_t *to = w->background;
  // Source rows are a screen width apart, saved rows only r.w apart: a rectangle 90 wide puts its
  // row 2 at pixel 180 of the block.
  for (int row = 0; row < r.h; row++)
    vk_dsp_move(screen + int64_t(r.y + row) * stride + r.x, to + int64_t(row) * r.w, r.w * 2);
}

// Puts the saved rectangle back on the screen. With keepclient the client area is left as it
// stands and only the pixels around it are restored.
void vk_winboxprivate_restorebackground(vk_twbwindow *w, bool keepclient) {
  auto it = g_live.find(w);
  if (it == g_live.end()) return;
  const saved &s = it->second;
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  const int sw = vk_screen_getsizex(), sh = vk_screen_getsizey();
  if (screen == nullptr || s.w <= 0 || s.h <= 0) return;
  // The screen may have shrunk since the save: only what still fits goes back.
  const int w2 = std::min(s.w, sw - s.x), h2 = std::min(s.h, sh - s.y);
  const uint16_t *from = w->background;
  // The client area in saved columns and screen rows, when it is left out.
  const int64_t cx = int64_t(w->posx) + w->headsizex - s.x, cy = int64_t(w->posy) + w->headsizey;
  // Both ends are held within the columns that go back, and cx1 never falls below cx0. With a
  // window at 100, saved from column 100, a border of 4, a client width of 200 and w2 of 208, cx0
  // is 4 and cx1 is 204: columns 0 to 3 and 204 to 207 are restored.
  const int64_t cx0 = std::max<int64_t>(0, std::min<int64_t>(cx, w2)), cx1 = std::max<int64_t>(cx0, std::min<int64_t>(cx + w->clientsizex, w2));
  for (int row = 0; row < h2; row++) {
    // Saved rows stay s.w apart even when fewer columns than that still fit on the screen.
    const uint16_t *f = from + int64_t(row) * s.w;
    uint16_t *t = screen + int64_t(s.y + row) * sw + s.x;
    const int64_t y = int64_t(s.y) + row;
    // The row goes back whole when it lies above or below the client area, or when no saved column
    // belongs to that area.
    if (!keepclient || y < cy || y >= cy + w->clientsizey || cx1 == cx0) {
      vk_dsp_move(f, t, w2 * 2);
      continue;
    }
    if (cx0 > 0) vk_dsp_move(f, t, int(cx0 * 2));
    if (cx1 < w2) vk_dsp_move(f + cx1, t + cx1, int((w2 - cx1) * 2));
  }
}

// Makes a window around a bitmap and saves the screen below it, without drawing anything. On
// success the window takes over the bitmap and the menu, which vk_winbox_windowkill frees; when
// null is returned both are still the caller's.
vk_twbwindow *vk_winbox_windowcreate(const char *name, vk_tbitmap *bitmap, vk_twinboxmenu *menu, int flag, int posx,
                                     int posy) {
  vk_twinbox &s = vk_winbox_state;
  if (!vk_winbox_haswindows() || bitmap == nullptr) return nullptr;
  vk_bitmap_crunch(bitmap, 0);
  // Without a header all the frame sizes are 0, so the outer rectangle equals the client area.
  const bool header = (flag & vk_wbwindow_flagnoheader) == 0;
  const int headsizex = header ? vk_bitmap_getsizex(s.winborderleft) : 0;
  const int headsizey = header ? vk_bitmap_getsizey(s.winbutton) : 0;
  const int bottomsizey = header ? vk_bitmap_getsizey(s.winborderbottom) : 0;
  const int sizex = vk_bitmap_getsizex(bitmap), sizey = vk_bitmap_getsizey(bitmap);
  // The outer size and its pixel count must stay within 32 bits.
  const int64_t ow = int64_t(sizex) + 2 * int64_t(headsizex), oh = int64_t(headsizey) + sizey + bottomsizey;
  // The factor 2 is the bytes per pixel. A 1000 by 700 bitmap with a border of 4, a header of 20
  // and a bottom of 4 gives 1008 * 724 * 2 = 1459584 bytes, which passes.
  if (ow <= 0 || oh <= 0 || ow * oh * 2 > INT_MAX) return nullptr;
  // The record has to start zeroed: the first save reallocates from its background pointer, and
  // the kill reads nbresource to decide whether there is a resource block to free.
  vk_twbwindow *w = static_cast<vk_twbwindow *>(vk_mem_clearalloc(sizeof(vk_twbwindow), VK_HERE));
  if (w == nullptr) return nullptr;
  vk_str_copy(w->name, name ? name : "");
  w->flag = flag;
  w->headsizex = headsizex;
  w->headsizey = headsizey;
  w->bottomsizey = bottomsizey;
  // Only -1 for both coordinates asks for centring; -1 for one of them is an ordinary position. On
  // an 800 by 600 screen a 300 by 200 bitmap under a header of 20 lands at 250, 190.
  if (posx == -1 && posy == -1) {
    posx = (vk_screen_getsizex() - sizex) >> 1;
    posy = (vk_screen_getsizey() - sizey - headsizey) >> 1;
  }
  w->posx = posx;
  w->posy = posy;
  w->clientsizex = sizex;
  w->clientsizey = sizey;
  w->menu = menu;
  w->bitmap = bitmap;
  // The entry must exist before the save below, which ignores windows it does not find here.
  g_live[w] = saved();
  vk_winboxprivate_savebackground(w);
  return w;
}

void vk_winbox_windowkill(vk_twbwindow *w) {
  // A window outlives an uninstall of the toolkit: it is freed whenever it is killed.
  if (!vk_winbox_windowislive(w)) return;
  // The restore needs both the g_live entry and the background block, so it comes before either is
  // dropped.
  vk_winboxprivate_restorebackground(w);
  g_live.erase(w);
  if (w->nbresource) vk_mem_dealloc(w->resource, VK_HERE);
  // The bitmap handed to vk_winbox_windowcreate dies with the window, so no one may use it after
  // the kill.
  vk_bitmap_free(w->bitmap);
  vk_winboxprivate_freewindowmenu(w);
  vk_mem_dealloc(w->background, VK_HERE);
  vk_mem_dealloc(w, VK_HERE);
}

// Takes the background anew from the present screen, for use when what lies under the window has
// changed.
void vk_winbox_windowrefresh(vk_twbwindow *w) {
  if (vk_winbox_haswindows() && w) vk_winboxprivate_savebackground(w);
}

void vk_winbox_windowsetpos(vk_twbwindow *w, int posx, int posy) {
  if (w == nullptr) return;
  // The old place is repaired first and the new one saved afterwards. In the other order the save
  // would overwrite the pixels still owed to the old place, and could pick up the window's own
  // image where the two overlap.
  vk_winboxprivate_restorebackground(w);
  w->posx = posx;
  w->posy = posy;
  vk_winboxprivate_savebackground(w);
}

vk_tbitmap *vk_winbox_windowgetbitmap(vk_twbwindow *w) { return w ? w->bitmap.get() : nullptr; }
// The sizes returned here are the outer ones, frame included; the client size alone is that of the
// bitmap.
int vk_winbox_windowgetsizex(vk_twbwindow *w) { return w ? int(outerw(w)) : 0; }
int vk_winbox_windowgetsizey(vk_twbwindow *w) { return w ? int(outerh(w)) : 0; }
int vk_winbox_windowgetposx(vk_twbwindow *w) { return w ? w->posx : 0; }
int vk_winbox_windowgetposy(vk_twbwindow *w) { return w ? w->posy : 0; }
int vk_winbox_windowgetheadsizex(vk_twbwindow *w) { return w ? w->headsizex : 0; }
int vk_winbox_windowgetheadsizey(vk_twbwindow *w) { return w ? w->headsizey : 0; }
// The user position is the screen position of the client area's top left corner, where posx and
// posy give that of the frame.
int vk_winbox_windowgetuserposx(vk_twbwindow *w) { return w ? w->posx + w->headsizex : 0; }
int vk_winbox_windowgetuserposy(vk_twbwindow *w) { return w ? w->posy + w->headsizey : 0; }

// Builds a 16 bit bitmap with a grey gradient, plus a menu bar along the top when a menu is given.
// The caller receives it and can pass it to vk_winbox_windowcreate.
vk_tbitmap *vk_winbox_windowcreatebitmap(const char *name, int sizex, int sizey, vk_twinboxmenu *menu) {
  // Sizes past what a bitmap can hold are refused (the doubled size must stay within 32 bits).
  const int64_t bw = 2 * int64_t(sizex) + 2, bh = 2 * int64_t(sizey) + (menu ? 20 : 2);
  // A size of 100 by 50 asks for a bitmap of 202 by 102, or 202 by 120 with a menu.
  if (bw <= 0 || bh <= 0 || bw * bh * 2 > INT_MAX) return nullptr;
  vk_tbitmap *b = vk_bitmap_create(name ? name : "", int(bw), int(bh), 16);
  if (b == nullptr) return nullptr;
  const int width = vk_bitmap_getsizex(b), height = vk_bitmap_getsizey(b);
  // A grey gradient from 96 at the top to about 128 in the middle and back, in single precision.
  const int half = height >> 1;
  // Height 102 gives a half of 51 and a step of about 0.63, so the grey reaches 128 at row 51 and
  // then falls back. The test on half avoids a division by zero.
  const float step = 32.0f / float(half > 0 ? half : 1);
  float v = 96.0f;
  for (int row = 0; row < height; row++) {
    const int grey = int(v);
    vk_bitmap_drawbox(b, 0, row, width, 1, 255, grey, grey, grey, 0, 255, 255, 255, 255);
    if (row < half) v += step;
    else v -= step;
  }
  vk_tbitmap *strip = vk_winbox_state.mainmenu;
  if (menu && strip) {
    vk_bitmap_crunch(strip, 0);
    // One pixel column near the middle of the strip is repeated across the whole width, so the bar
    // fits any bitmap: a strip 64 wide uses column 31.
    const int column = (vk_bitmap_getsizex(strip) >> 1) - 1;
    for (int x = 0; x < width; x++)
      vk_bitmap_drawbitmapblock(b, x, 0, column, 0, 1, vk_bitmap_getsizey(strip), strip, 0, 255, 255, 255, 255);
  }
  vk_bitmap_crunch(b, 2);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Drawing at client coordinates

namespace {

int originx(const vk_twbwindow *w) { return w->posx + w->headsizex; }
int originy(const vk_twbwindow *w) { return w->posy + w->headsizey; }

// A destination rectangle normalised and cut to the client area; false when nothing is left.
// skipx and skipy tell how far its start moved right and down.
bool clipclient(const vk_twbwindow *w, int &x, int &y, int &sx, int &sy, int *skipx = nullptr, int *skipy = nullptr) {
  // A negative size means the rectangle extends to the left: x 30 with sx -10 becomes x 20 with sx
  // 10.
  if (sx < 0) {
    x += sx;
    sx = -sx;
  }
  if (sy < 0) {
    y += sy;
    sy = -sy;
  }
  const int dx = x < 0 ? -x : 0, dy = y < 0 ? -y : 0;
  if (skipx) *skipx = dx;
  if (skipy) *skipy = dy;
  x += dx;
  y += dy;
  // When the skip is asked for, x -5 with sx 20 becomes x 0 with sx 15 and a skip of 5, so the
  // caller can start that much further into its source.
  if (skipx) sx -= dx;
  if (skipy) sy -= dy;
  // In a client area 100 wide, x 90 with sx 20 keeps 10 columns. A start beyond the edge makes the
  // size negative, which the return value reports as nothing left.
  if (int64_t(x) + sx > w->clientsizex) sx = w->clientsizex - x;
  if (int64_t(y) + sy > w->clientsizey) sy = w->clientsizey - y;
  return sx > 0 && sy > 0;
}

}  // namespace

void vk_winbox_windowgetpixel(vk_twbwindow *w, int x, int y, int *red, int *green, int *blue) {
  // A point outside the client area, a null window or a toolkit without windows reads as black.
  // Any of the three result pointers may be null.
  int r = 0, g = 0, b = 0;
  if (vk_winbox_haswindows() && w && x >= 0 && x < w->clientsizex && y >= 0 && y < w->clientsizey)
    vk_screen_getpixel(originx(w) + x, originy(w) + y, &r, &g, &b);
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
}

void vk_winbox_windowdrawpixel(vk_twbwindow *w, int x, int y, int alpha, int red, int green, int blue, int drawtype,
                               int drawalpha, int drawred, int drawgreen, int drawblue) {
  if (!vk_winbox_haswindows() || w == nullptr) return;
  if (x < 0 || x >= w->clientsizex || y < 0 || y >= w->clientsizey) return;
  vk_screen_drawpixel(originx(w) + x, originy(w) + y, alpha, red, green, blue, drawtype, drawalpha, drawred,
                      drawgreen, drawblue);
}

// The end points are only shifted to the client origin, not cut to the client area here.
void vk_winbox_windowdrawline(vk_twbwindow *w, int x1, int y1, int x2, int y2, int alpha, int red, int green,
                              int blue, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  if (w == nullptr) return;
  const int ox = originx(w), oy = originy(w);
  vk_screen_drawline(ox + x1, oy + y1, ox + x2, oy + y2, alpha, red, green, blue, drawtype, drawalpha, drawred,
                     drawgreen, drawblue);
}

void vk_winbox_windowdrawsquare(vk_twbwindow *w, int startx, int starty, int sizex, int sizey, int alpha, int red,
                                int green, int blue, int drawtype, int drawalpha, int drawred, int drawgreen,
                                int drawblue) {
  if (w == nullptr) return;
  // The far edges lie at start plus size: startx 10 with sizex 20 draws the right edge at column
  // 30.
  const int x2 = startx + sizex, y2 = starty + sizey;
  // Drawtypes -1 and -2 draw a relief in theme colours and ignore the colours passed in. They
  // differ only in which of theme colours 1 and 3 goes to the top and left edges and which to the
  // bottom and right.
  if (drawtype == -1 || drawtype == -2) {
    const vk_twinboxcolor *light = vk_winbox_getthemecolor(drawtype == -1 ? 3 : 1);
    const vk_twinboxcolor *dark = vk_winbox_getthemecolor(drawtype == -1 ? 1 : 3);
    const vk_twinboxcolor *corner = vk_winbox_getthemecolor(2);
    auto line = [&](int ax, int ay, int bx, int by, const vk_twinboxcolor *c) {
      vk_winbox_windowdrawline(w, ax, ay, bx, by, c->alpha, c->red, c->green, c->blue, 0, 255, 255, 255, 255);
    };
    line(startx, starty, x2, starty, light);
    line(x2, starty, x2, y2, dark);
    line(startx, y2, x2, y2, dark);
    line(startx, starty, startx, y2, light);
    // The two corners where a light edge meets a dark one get the colour in between. This follows
    // the lines, which would otherwise paint over it.
    vk_winbox_windowdrawpixel(w, x2, starty, corner->alpha, corner->red, corner->green, corner->blue, 0, 255, 255,
                              255, 255);
    vk_winbox_windowdrawpixel(w, startx, y2, corner->alpha, corner->red, corner->green, corner->blue, 0, 255, 255,
                              255, 255);
    return;
  }
  auto line = [&](int ax, int ay, int bx, int by) {
    vk_winbox_windowdrawline(w, ax, ay, bx, by, alpha, red, green, blue, drawtype, drawalpha, drawred, drawgreen,
                             drawblue);
  };
  line(startx, starty, x2, starty);
  line(x2, starty, x2, y2);
  line(startx, y2, x2, y2);
  line(startx, starty, startx, y2);
}

void vk_winbox_windowdrawbox(vk_twbwindow *w, int startx, int starty, int sizex, int sizey, int alpha, int red,
                             int green, int blue, int drawtype, int drawalpha, int drawred, int drawgreen,
                             int drawblue) {
  if (w == nullptr) return;
  // The ends are computed in 64 bits so that start plus size cannot wrap, and are swapped below
  // when a size is negative.
  int64_t x1 = startx, x2 = int64_t(startx) + sizex, y1 = starty, y2 = int64_t(starty) + sizey;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  x1 = std::max<int64_t>(x1, 0);
  y1 = std::max<int64_t>(y1, 0);
  if (x2 >= w->clientsizex) x2 = w->clientsizex - 1;
  if (y2 >= w->clientsizey) y2 = w->clientsizey - 1;
  // A box wholly outside the client area draws nothing (its size would turn negative).
  if (x2 <= x1 || y2 <= y1) return;
  vk_screen_drawbox(originx(w) + int(x1), originy(w) + int(y1), int(x2 - x1), int(y2 - y1), alpha, red, green, blue,
                    drawtype, drawalpha, drawred, drawgreen, drawblue);
}

void vk_winbox_windowdrawbitmapblock(vk_twbwindow *w, int startx, int starty, int blockstartx, int blockstarty,
                                     int blocksizex, int blocksizey, vk_tbitmap *bitmap, int drawtype, int, int, int,
                                     int) {
  if (w == nullptr || bitmap == nullptr) return;
  // A negative block size counts from the other end; a block cut at the left or top edge of the
  // client area loses the columns and rows that fall outside.
  int skipx = 0, skipy = 0;
  if (!clipclient(w, startx, starty, blocksizex, blocksizey, &skipx, &skipy)) return;
  // The skip moves the start inside the source block by as much as the destination was cut, so the
  // visible part keeps its place. The draw colours passed in are not used; 255 goes to the screen
  // for each.
  vk_screen_drawbitmapblock(originx(w) + startx, originy(w) + starty, blockstartx + skipx, blockstarty + skipy,
                            blocksizex, blocksizey, bitmap, drawtype, 255, 255, 255, 255);
}

void vk_winbox_windowdrawbitmap(vk_twbwindow *w, int startx, int starty, vk_tbitmap *bitmap, int drawtype,
                                int drawalpha, int drawred, int drawgreen, int drawblue) {
  if (bitmap == nullptr) return;
  // The whole bitmap at its own size, so it gets the same clipping as a block.
  vk_winbox_windowdrawbitmapblock(w, startx, starty, 0, 0, vk_bitmap_getsizex(bitmap), vk_bitmap_getsizey(bitmap),
                                  bitmap, drawtype, drawalpha, drawred, drawgreen, drawblue);
}

void vk_winbox_windowdrawbitmapzoom(vk_twbwindow *w, int startx, int starty, int sizex, int sizey, int blockstartx,
                                    int blockstarty, int blocksizex, int blocksizey, vk_tbitmap *bitmap,
                                    int drawtype, int, int, int, int) {
  if (w == nullptr || bitmap == nullptr) return;
  // The whole block is squeezed into what is left of the rectangle.
  if (!clipclient(w, startx, starty, sizex, sizey)) return;
  vk_screen_drawbitmapzoom(originx(w) + startx, originy(w) + starty, sizex, sizey, blockstartx, blockstarty,
                           blocksizex, blocksizey, bitmap, drawtype, 255, 255, 255, 255);
}

void vk_winbox_windowdrawbitmaprotozoom(vk_twbwindow *w, int startx, int starty, int sizex, int sizey,
                                        int blockstartx, int blockstarty, int blocksizex, int blocksizey, int angle,
                                        vk_tbitmap *bitmap, int drawtype, int, int, int, int) {
  if (w == nullptr || bitmap == nullptr) return;
  if (!clipclient(w, startx, starty, sizex, sizey)) return;
  vk_screen_drawbitmaprotozoom(originx(w) + startx, originy(w) + starty, sizex, sizey, blockstartx, blockstarty,
                               blocksizex, blocksizey, angle, bitmap, drawtype, 255, 255, 255, 255);
}

void vk_winbox_windowprint(vk_twbwindow *w, const char *text, int posx, int posy, int font, int color) {
  if (!vk_winbox_haswindows() || w == nullptr) return;
  // Only the origin is added here; the text is not cut to the client area.
  vk_winbox_printfont(text, originx(w) + posx, originy(w) + posy, font, color);
}

void vk_winbox_windowprintpassword(vk_twbwindow *w, const char *text, int posx, int posy, int font, int color) {
  if (!vk_winbox_haswindows() || w == nullptr) return;
  vk_winbox_printpasswordfont(text, originx(w) + posx, originy(w) + posy, font, color);
}

void vk_winbox_windowinput(vk_twbwindow *w, char *text, int maxchar, int posx, int posy, int backcolor, int font,
                           int color) {
  if (!vk_winbox_haswindows() || w == nullptr || text == nullptr) return;
  vk_winbox_inputfont(text, maxchar, originx(w) + posx, originy(w) + posy, backcolor, font, color);
}

void vk_winbox_windowinputpassword(vk_twbwindow *w, char *text, int maxchar, int posx, int posy, int backcolor,
                                   int font, int color) {
  if (!vk_winbox_haswindows() || w == nullptr || text == nullptr) return;
  vk_winbox_inputpasswordfont(text, maxchar, originx(w) + posx, originy(w) + posy, backcolor, font, color);
}

// Clearing the pointer keeps the window from holding a menu that has been freed. The window itself
// must not be null.
void vk_winboxprivate_freewindowmenu(vk_twbwindow *w) {
  vk_winbox_freemenu(w->menu);
  w->menu = nullptr;
}

void vk_winbox_nothing(void *) {}
