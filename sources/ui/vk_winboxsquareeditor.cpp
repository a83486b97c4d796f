// Window toolkit: the square editor, a rectangle that a script draws every frame with its nine
// handles and that the left button drags by a corner, an edge middle or its centre. The state
// lives in the script's variables; nothing here runs a loop or flushes the screen.
#include <cstdint>

#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winboxselect.h"

namespace {

enum { khandle = 4, kminimum = 16 };

// The point of handle h (1..9): top row, middle row, bottom row, each left, middle, right.
void handlepoint(int h, int posx, int posy, int sizex, int sizey, int64_t *x, int64_t *y) {
  const int column = (h - 1) % 3, row = (h - 1) / 3;
  *x = int64_t(posx) + (column == 0 ? 0 : (column == 1 ? sizex >> 1 : sizex));
  *y = int64_t(posy) + (row == 0 ? 0 : (row == 1 ? sizey >> 1 : sizey));
}

// The drag of handle h to the pointer (px, py).
// Worked in 64 bits: the script's values may be anything.
void drag(int h, int px, int py, int &outposx, int &outposy, int &outsizex, int &outsizey) {
  int64_t posx = outposx, posy = outposy, sizex = outsizex, sizey = outsizey;
  if (h == 5) {
    posx = px - (sizex >> 1);
    posy = py - (sizey >> 1);
  }
  const int column = h == 5 ? 1 : (h - 1) % 3, row = h == 5 ? 1 : (h - 1) / 3;
  if (column == 0) {
    sizex += posx - px;
    posx = px;
  } else if (column == 2) {
    sizex = px - posx;
  }
  if (row == 0) {
    sizey += posy - py;
    posy = py;
  } else if (row == 2) {
    sizey = py - posy;
  }
  outposx = static_cast<int>(posx);
  outposy = static_cast<int>(posy);
  outsizex = static_cast<int>(sizex);
  outsizey = static_cast<int>(sizey);
}

}  // namespace

void vk_winbox_squareeditordisplay(int posx, int posy, int sizex, int sizey, int color) {
  const int red = (color >> 8) & 0xf8, green = (color >> 3) & 0xfc, blue = (color << 3) & 0xff;
  vk_screen_drawsquare(posx, posy, sizex, sizey, 255, red, green, blue, 0, 255, 255, 255, 255);
  for (int h = 1; h <= 9; h++) {
    int64_t x = 0, y = 0;
    handlepoint(h, posx, posy, sizex, sizey, &x, &y);
    vk_screen_drawsquare(static_cast<int>(x - khandle), static_cast<int>(y - khandle), 8, 8, 255, red, green, blue, 0, 255, 255, 255, 255);
  }
}

void vk_winbox_squareeditormanage(int *posx, int *posy, int *sizex, int *sizey, int *flag) {
  if (!posx || !posy || !sizex || !sizey || !flag) return;
  const int button = vk_mouse_getleftbutton(0);
  if (button == 0) {
    *flag = 0;
    return;
  }
  if (*flag < 0 || *flag > 9) *flag = 0;
  const int px = vk_mouse_getposx(0), py = vk_mouse_getposy(0);
  if (button == 1) {
    *flag = 0;
    for (int h = 1; h <= 9 && *flag == 0; h++) {
      int64_t x = 0, y = 0;
      handlepoint(h, *posx, *posy, *sizex, *sizey, &x, &y);
      if (px >= x - khandle && px <= x + khandle && py >= y - khandle && py <= y + khandle) *flag = h;
    }
  }
  if (*flag != 0) drag(*flag, px, py, *posx, *posy, *sizex, *sizey);
  if (*sizex < kminimum) *sizex = kminimum;
  if (*sizey < kminimum) *sizey = kminimum;
}
