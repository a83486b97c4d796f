// Window toolkit: menus (headings with item texts), their drop-down panels, pop-ups, child menus
// and the screen menu bar. Everything draws straight into the screen's draw buffer; a drop-down
// puts back what it covered.
#include <algorithm>
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

// Keeps menus as a growable array of headings, each with a growable array of texts that the menu
// owns, and runs them as blocking loops on the mouse. An item is identified by a code, the heading
// index times 256 plus the item number counted from 1, which the lookup and the bar return, or -1
// for none. A drop-down saves the screen beneath its panel and shadow, redraws each frame and puts
// the saved picture back before it returns the item number or 0. Sizes are counted in cells of one
// proportional font. The loops give up when the driver has no window.
const char vk_winboxmenu_separator[] = "----------------";
// Called when the left end of the bar is clicked; it may stay null, and the click then opens
// nothing.
void (*vk_winbox_menusystemdialoghook)();

namespace {

// The text cut to n characters.
void cut(char *dst, const char *src, int n) {
  vk_str_copy(dst, src ? src : "");
  if (static_cast<int>(strlen(dst)) > n) dst[n] = 0;
}

vk_twinboxmenuheading *headings(vk_twinboxmenu *menu) {
  return static_cast<vk_twinboxmenuheading *>(static_cast<void *>(menu->headings));
}
vk_ref<char> *items(const vk_twinboxmenuheading *h) {
  return static_cast<vk_ref<char> *>(static_cast<void *>(h->items));
}

int fw() { return vk_winbox_getfontsizex(vk_winboxfont_proportional0); }
int fh() { return vk_winbox_getfontsizey(vk_winboxfont_proportional0); }
int sizex(vk_tbitmap *b) { return b ? b->sizex : 0; }
int sizey(vk_tbitmap *b) { return b ? b->sizey : 0; }
const vk_twinboxcolor &colour(int n) { return vk_winbox_state.color[n]; }

// The heading cell pitch of the bar and the width of a heading's cell.
int pitch() { return 7 * fw() + 3; }

vk_tbitmap *capture(int x, int y, int w, int h) {
  vk_tbitmap *b = vk_bitmap_create("rollmenu", w, h, 16);
  vk_screen_capturebitmap(x, y, b);
  return b;
}
void putback(vk_tbitmap *b, int x, int y) { vk_screen_drawbitmap(x, y, b, 0, 255, 255, 255, 255); }

// Whether the pointer lies in the item columns of a panel at x.
bool initems(int x, int mx) { return mx > x + 9 && mx <= x + 14 * fw() + 10; }

}  // namespace

vk_twinboxmenu *vk_winbox_createmenu() {
  return static_cast<vk_twinboxmenu *>(vk_mem_clearalloc(sizeof(vk_twinboxmenu), VK_HERE));
}

void vk_winbox_freemenu(vk_twinboxmenu *menu) {
  if (menu == nullptr) return;
  for (int h = 0; h < menu->nbheading; h++) {
    vk_twinboxmenuheading *heading = &headings(menu)[h];
    for (int i = 0; i < heading->nbitem; i++) vk_mem_dealloc(items(heading)[i], VK_HERE);
    vk_array_free(&heading->nbitem, &heading->items, VK_HERE);
  }
  vk_array_free(&menu->nbheading, &menu->headings, VK_HERE);
  vk_mem_dealloc(menu, VK_HERE);
}

vk_twinboxmenuheading *vk_winbox_getmenuheading(vk_twinboxmenu *menu, int h) {
  if (menu == nullptr || h < 0 || h >= menu->nbheading) return nullptr;
  return &headings(menu)[h];
}

const char *vk_winbox_getmenuitem(const vk_twinboxmenuheading *heading, int item) {
  if (heading == nullptr || item < 1 || item > heading->nbitem) return nullptr;
  return items(heading)[item - 1];
}

void vk_winbox_addmenu(vk_twinboxmenu *menu, const char *heading, const char *item) {
  if (menu == nullptr) return;
  vk_tstring name, text;
  // Cut before the search, so two long names that agree in the part kept share a heading;
  // vk_winbox_getmenu cuts in the same way and therefore finds them.
  cut(name, heading, vk_winboxmenu_headingsize);
  cut(text, item, vk_winboxmenu_itemsize);
  vk_twinboxmenuheading *h = nullptr;
  for (int k = 0; k < menu->nbheading && h == nullptr; k++)
    if (vk_str_cmpcase(headings(menu)[k].name, name) == 0) h = &headings(menu)[k];
  if (h == nullptr) {
    h = static_cast<vk_twinboxmenuheading *>(vk_array_insertcellend(&menu->nbheading, &menu->headings,
                                                                    sizeof(vk_twinboxmenuheading), VK_HERE));
    if (h == nullptr) return;
    vk_str_copy(h->name, name);
  } else if (vk_str_cmpcase(text, vk_winboxmenu_separator) != 0) {
    // An item the heading already holds is ignored; the separator alone may repeat.
    for (int i = 0; i < h->nbitem; i++)
      if (vk_str_cmpcase(items(h)[i], text) == 0) return;
  }
  // Codes hold the item in their low byte: a 256th item would read as the next heading.
  if (h->nbitem >= vk_winboxmenu_maxitem) {
    vk_tstring line;
    vk_str_copy(line, "vk_winbox_addmenu() error: a heading holds at most 255 items: ");
    vk_str_append(line, text);
    vk_winbox_printcolorconsol(line, 0x8000);
    return;
  }
  const int length = static_cast<int>(strlen(text));
  // The copy is made before the cell, so a failed allocation leaves the item list as it was, and a
  // failed cell gives the copy back.
  char *copy = static_cast<char *>(vk_mem_alloc(length + 1, VK_HERE));
  if (copy == nullptr) return;
  memcpy(copy, text, length + 1);
  vk_ref<char> *cell =
      static_cast<vk_ref<char> *>(vk_array_insertcellend(&h->nbitem, &h->items, sizeof(vk_ref<char>), VK_HERE));
  if (cell == nullptr) {
    vk_mem_dealloc(copy, VK_HERE);
    return;
  }
  *cell = copy;
}

// Item 3 of heading 2 has the code 2 * 256 + 3 = 515; an empty item asks for the heading alone,
// 512. Headings without items are skipped, and -1 means not found.
int vk_winbox_getmenu(vk_twinboxmenu *menu, const char *heading, const char *item) {
  if (menu == nullptr || menu->nbheading == 0) return -1;
  vk_tstring name, text;
  cut(name, heading, vk_winboxmenu_headingsize);
  cut(text, item, vk_winboxmenu_itemsize);
  for (int h = 0; h < menu->nbheading; h++) {
    const vk_twinboxmenuheading &m = headings(menu)[h];
    if (m.nbitem < 1 || vk_str_cmpcase(m.name, name) != 0) continue;
    if (text[0] == 0) return h * 256;
    for (int k = 0; k < m.nbitem; k++)
      if (vk_str_cmpcase(items(&m)[k], text) == 0) return h * 256 + k + 1;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The drop-down panel

int vk_winbox_menupanelsizex() { return 14 * fw() + 20; }
// The rows have ten pixels of margin above and below: 5 items of 12 pixels make 80.
int vk_winbox_menupanelsizey(const vk_twinboxmenuheading *heading) {
  return (heading ? heading->nbitem : 0) * fh() + 20;
}

void vk_winbox_drawmenupanel(const vk_twinboxmenuheading *heading, int x, int y) {
  if (!vk_winbox_haswindows() || heading == nullptr) return;
  const int w = vk_winbox_menupanelsizex(), h = vk_winbox_menupanelsizey(heading), cw = fw(), ch = fh();
  vk_screen_drawbox(x + 6, y + 6, w, h, 64, 0, 0, 0, 10, 255, 255, 255, 255);
  vk_screen_drawbox(x, y, w, h, 128, colour(1).red, colour(1).green, colour(1).blue, 10, 255, 255, 255, 255);
  vk_screen_drawbox(x + 1, y + 1, w - 2, h - 2, 128, colour(0).red, colour(0).green, colour(0).blue, 10, 255, 255,
                    255, 255);
  const int mx = vk_mouse_getposx(0), my = vk_mouse_getposy(0);
  for (int k = 0; k < heading->nbitem; k++) {
    const int top = y + 10 + k * ch;
    // The highlight ends with the bar (drawn whole, the picture would reach past the panel and
    // the screen part the drop-down saved).
    if (initems(x, mx) && my >= top && my <= top + ch - 1) vk_winboxprivate_drawhighlight(x + 2, top, 14 * cw + 16, 0);
  }
  // The texts come in a second pass, so that they lie over the highlight.
  for (int k = 0; k < heading->nbitem; k++) {
    const int top = y + 10 + k * ch;
    const char *text = items(heading)[k];
    if (vk_str_cmpcase(text, vk_winboxmenu_separator) == 0) {
      vk_screen_drawbox(x + 9, top + cw / 2, 14 * cw + 2, 1, 255, colour(1).red, colour(1).green, colour(1).blue, 0,
                        255, 255, 255, 255);
      vk_screen_drawbox(x + 9, top + cw / 2 + 1, 14 * cw + 2, 1, 255, colour(3).red, colour(3).green,
                        colour(3).blue, 0, 255, 255, 255, 255);
      continue;
    }
    const int length = static_cast<int>(strlen(text));
    // A trailing ">" is drawn on its own and placed by whole cells: in "Open>" with 8-pixel cells
    // it stands at x + 42, whatever the widths of the letters.
    if (length > 0 && text[length - 1] == '>') {
      vk_tstring shorter;
      vk_str_copy(shorter, text);
      shorter[length - 1] = 0;
      vk_winbox_printfont(shorter, x + 10, top, vk_winboxfont_proportional0, colour(4).color);
      vk_winbox_printfont(">", x + 10 + (length - 1) * cw, top, vk_winboxfont_proportional0, colour(4).color);
    } else {
      vk_winbox_printfont(text, x + 10, top, vk_winboxfont_proportional0, colour(4).color);
    }
  }
}

int vk_winbox_rollmenuheading(const vk_twinboxmenuheading *heading, int x, int y) {
  // Without a window no click can come: the loop would never end.
  if (!vk_winbox_haswindows() || heading == nullptr || !vk_driver_haswindow()) return 0;
  const int screenx = vk_screen_getsizex(), cw = fw(), ch = fh();
  // Moves the panel with its shadow back onto the screen: at 640 pixels and 8-pixel cells, x = 550
  // becomes 640 - 138 = 502. A screen narrower than the panel gives 0.
  if (x + 14 * cw + 25 >= screenx) x = std::max(screenx - (14 * cw + 26), 0);
  const int w = 14 * cw + 26, h = heading->nbitem * ch + 26;
  vk_tbitmap *saved = capture(x, y, w, h);
  for (;;) {
    // The saved background goes back first in each frame; otherwise the last highlight would stay
    // and the shadow and boxes would be blended onto themselves.
    putback(saved, x, y);
    vk_winbox_drawmenupanel(heading, x, y);
    vk_mouse_displaydynamic();
    if (!vk_driver_haswindow()) break;
    if (vk_mouse_getrightbutton(0) != 0) {
      // Dragging with the right button moves the panel up or down. The old place must be restored
      // before the new one is captured, or the panel itself would get into the saved picture.
      putback(saved, x, y);
      y += vk_mouse_getdeltay(0);
      vk_screen_capturebitmap(x, y, saved);
    }
    if (vk_mouse_getleftbutton(0) == 1) break;
  }
  int chosen = 0;
  const int mx = vk_mouse_getposx(0), my = vk_mouse_getposy(0);
  // The loop also ends when the window is gone, so the button is tested again; a click outside the
  // rows leaves 0.
  if (vk_mouse_getleftbutton(0) == 1 && initems(x, mx))
    for (int k = 1; k <= heading->nbitem && chosen == 0; k++) {
      const int top = y + 10 + (k - 1) * ch;
      if (my >= top && my < top + ch) chosen = k;
    }
  putback(saved, x, y);
  vk_bitmap_free(saved);
  return chosen;
}

// Uses only the heading part of the code, so 515 opens heading 2. A negative code, such as the -1
// of a failed lookup, opens nothing and gives 0.
int vk_winbox_rollmenu(vk_twinboxmenu *menu, int numsubmenu, int x, int y) {
  if (numsubmenu < 0) return 0;
  const vk_twinboxmenuheading *heading = vk_winbox_getmenuheading(menu, numsubmenu >> 8);
  return heading ? vk_winbox_rollmenuheading(heading, x, y) : 0;
}

int vk_winbox_rollchildmenu(vk_twinboxmenu *menu, int numsubmenu, vk_twinboxmenu *child, int numchildmenu) {
  const vk_twinboxmenuheading *heading = numsubmenu < 0 ? nullptr : vk_winbox_getmenuheading(menu, numsubmenu >> 8);
  if (heading == nullptr) return 0;
  const int h = numsubmenu >> 8, half = sizex(vk_winbox_state.mainmenu) >> 1;
  // The panel stands where heading h's cell would be on a bar shown from its first heading.
  const int cx = half + h * pitch();
  vk_tbitmap *saved = capture(cx, 18, 14 * fw() + 26, heading->nbitem * fh() + 26);
  vk_winbox_drawmenupanel(heading, cx, 18);
  // The child opens two heading pitches to the right and 12 pixels above the pointer, so its first
  // row, 10 pixels below the panel's top, lies under the pointer.
  const int chosen = vk_winbox_rollmenu(child, numchildmenu, half + (h + 2) * pitch(), vk_mouse_getposy(0) - 12);
  // The two panels overlap: with 8-pixel cells the child starts 118 pixels into a saved area 138
  // wide. The child has put back its own part by now, so this restore has to come last.
  putback(saved, cx, 18);
  vk_bitmap_free(saved);
  return chosen;
}

// ---------------------------------------------------------------------------------------------
// The screen menu bar

void vk_winbox_drawmenu(vk_twinboxmenu *menu) {
  vk_twinbox &s = vk_winbox_state;
  if (!vk_winbox_haswindows() || menu == nullptr) return;
  const int screenx = vk_screen_getsizex(), cw = fw();
  vk_tbitmap *bar = s.mainmenu;
  const int mw = sizex(bar), mh = sizey(bar);
  // A 640-pixel screen with a bar picture 32 wide and 8-pixel cells has room for 608 / 56 = 10
  // headings. The count is at least 1, and the test keeps a font width of 0 from being a divisor.
  s.menubarvisible = cw > 0 ? std::max((screenx - mw) / (7 * cw), 1) : 1;
  if (bar) {
    // Stretches the column left of the picture's middle across the bar; the two end halves are
    // drawn over it afterwards, so the order counts.
    for (int i = mw >> 1; i < screenx; i++)
      vk_screen_drawbitmapblock(i, 0, (mw >> 1) - 1, 0, 1, mh, bar, 0, 255, 255, 255, 255);
    vk_screen_drawbitmapblock(0, 0, 0, 0, mw >> 1, mh, bar, 0, 255, 255, 255, 255);
    vk_screen_drawbitmapblock(screenx - (mw >> 1), 0, mw >> 1, 0, mw >> 1, mh, bar, 0, 255, 255, 255, 255);
  }
  if (s.menubarfirst >= menu->nbheading) s.menubarfirst = 0;
  const int last = std::min(s.menubarfirst + s.menubarvisible, menu->nbheading);
  for (int h = s.menubarfirst; h < last; h++) {
    const int e = h - s.menubarfirst;
    const char *name = headings(menu)[h].name;
    const int chars = static_cast<int>(strlen(name));
    // Centres the name in its cell: 4 letters in 8-pixel cells start 28 - 16 = 12 pixels in.
    const int x = (mw >> 1) + e * pitch() + ((7 * cw) >> 1) - ((chars * cw) >> 1);
    vk_winbox_printfontextended(name, x, 4, vk_winboxfont_proportional0, colour(4).color, colour(0).color,
                                colour(4).color, vk_winbox_flagfontshadowed);
  }
}

int vk_winbox_menudynamic(vk_twinboxmenu *menu) {
  vk_twinbox &s = vk_winbox_state;
  if (!vk_winbox_haswindows() || menu == nullptr || vk_mouse_getleftbutton(0) != 1 ||
      vk_mouse_getposy(0) > fh() + 2)
    return -1;
  const int screenx = vk_screen_getsizex(), cw = fw();
  const int mw = sizex(s.mainmenu), mh = sizey(s.mainmenu);
  // Stays while the pointer is on the bar, so closing one panel by a click on another heading
  // opens that one.
  while (vk_mouse_getposy(0) <= 18) {
    const int mx = vk_mouse_getposx(0), my = vk_mouse_getposy(0);
    if (mx <= (mw >> 1) && my <= mh) {
      if (vk_winbox_menusystemdialoghook) vk_winbox_menusystemdialoghook();
      return -1;
    }
    if (mx >= screenx - (mw >> 1) && my <= mh) {
      s.menubarfirst++;
      if (s.menubarfirst >= s.menubarvisible) s.menubarfirst = 0;
      return -1;
    }
    bool opened = false;
    int code = -1;
    for (int h = std::max(s.menubarfirst, 0); h < menu->nbheading && !opened; h++) {
      // The same layout as in vk_winbox_drawmenu: with 8-pixel cells the pitch is 59, so when
      // heading 2 is the first shown, heading 3 starts 59 pixels right of it.
      const int left = (mw >> 1) + (h - s.menubarfirst) * pitch();
      if (mx < left || mx > left + 7 * cw) continue;
      opened = true;
      const int k = vk_winbox_rollmenuheading(&headings(menu)[h], left, 18);
      if (k > 0) code = h * 256 + k;
    }
    vk_winbox_drawmenu(menu);
    vk_mouse_displaydynamic();
    if (opened && code >= 0) return code;
    // Without a window nothing can move the pointer off the bar.
    if (!vk_driver_haswindow()) return -1;
  }
  return -1;
}

// Blocks until a button is down, then lets vk_winbox_menudynamic decide, which answers -1 if the
// left button is not the one pressed or the pointer is below the bar.
int vk_winbox_menu(vk_twinboxmenu *menu) {
  if (!vk_winbox_haswindows() || menu == nullptr) return -1;
  vk_winbox_drawmenu(menu);
  // Without a window no button can come: the wait would never end.
  if (!vk_driver_haswindow()) return -1;
  while (vk_mouse_getleftbutton(0) == 0 && vk_mouse_getmiddlebutton(0) == 0 && vk_mouse_getrightbutton(0) == 0) {
    vk_mouse_display();
    if (!vk_driver_haswindow()) return -1;
  }
  return vk_winbox_menudynamic(menu);
}
