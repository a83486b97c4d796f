// Window toolkit: the event passes of a window. The waiting one handles the next click, the
// dynamic one the pointer's state once: title drags and right-button drags move the window, the
// "System" box and the close box act, the menu strip drops its headings down, and the widget
// under a left click gets its hit flag and its own interaction.
#include <algorithm>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_str.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxevent.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"
#include "ui/vk_winboxwindow.h"

// Receives pointers to copies of the four components and changes them in place; its return value
// is not used. While it is null, a click on a colour widget keeps the values and only redraws the
// swatch.
int (*vk_winbox_selectcolorhook)(int *alpha, int *red, int *green, int *blue) = nullptr;

namespace {

// Must stay apart from the real results of a pass: -1 for closed, 0 for handled, and positive menu
// codes.
enum { kwait = -1000 };  // "go back to waiting" inside the passes

int mx() { return vk_mouse_getposx(0); }
int my() { return vk_mouse_getposy(0); }
// The passes take 1 as a fresh press, 0 as released and 2 as a press that is still held or already
// dealt with.
int left() { return vk_mouse_getleftbutton(0); }
int right() { return vk_mouse_getrightbutton(0); }

// One input frame with the cursor drawn and the screen flushed; false when no input can come
// (no window), so that loops waiting for a release end instead of spinning.
bool frame() {
  if (!vk_driver_haswindow()) return false;
  vk_mouse_displaydynamic();
  return true;
}

struct place {
  int px, py;  // the pointer in client coordinates
  bool inside;
};
// The right and bottom edges are outside: with clientsizex 100, px 99 is the last column inside.
place pointer(const vk_twbwindow *w) {
  place p;
  p.px = mx() - w->posx - w->headsizex;
  p.py = my() - w->posy - w->headsizey;
  p.inside = p.px >= 0 && p.px < w->clientsizex && p.py >= 0 && p.py < w->clientsizey;
  return p;
}

// Integer knob position of a drag, the divisor checked: a track with no room gives min.
int knob(int along, int start, int n, int S, int K, int min, int max) {
  // The room is the track without its two end buttons and the knob itself, which is the distance
  // the knob can travel.
  const int64_t room = int64_t(n) - 2 * S - K;
  if (room <= 0) return min;
  // Half the knob is taken off so that its middle follows the pointer. With n 100, S 10, K 10 and
  // a range of 0 to 140, the room is 70 and a pointer 50 along gives (50 - 15) * 140 / 70 = 70.
  // Near the ends the result can leave the range, so the caller clamps it.
  return min + int((int64_t(along - start) - (S + (K >> 1))) * (int64_t(max) - min) / room);
}

// The maximum is exclusive: a range of 0 to 31 allows 0 to 30. The minimum is tested last, so an
// empty range gives min.
int clampinertia(int v, int min, int max) {
  if (v >= max) v = max - 1;
  if (v < min) v = min;
  return v;
}

// The scroller zones of a click (or, with only the knob, a held drag); returns whether the click
// fell in a zone.
bool scrollerzone(vk_twbresource *r, const place &p, bool onlyknob) {
  if (!r->inertiaref || !r->minref || !r->maxref) return false;
  // One set of formulas serves both directions: "along" runs with the track and "across" over its
  // width.
  const bool h = r->kind == vk_wbressource_hscroller;
  const int a = h ? r->posx : r->posy, n = h ? r->sizex : r->sizey;
  const int along = h ? p.px : p.py, across = h ? p.py : p.px, acrossstart = h ? r->posy : r->posx;
  const int S = vk_winbox_state.scrollerbuttonsize, half = S >> 1;
  const int K = h ? vk_bitmap_getsizex(vk_winbox_state.hcursor) : vk_bitmap_getsizey(vk_winbox_state.vcursor);
  // Only the near side is checked here. A click was already matched by contains, and a knob
  // dragged by the waiting pass keeps following when the pointer strays past the far side.
  if (across <= acrossstart + 1) return false;
  const int min = vk_winbox_getvar(r->minref), max = vk_winbox_getvar(r->maxref);
  int inertia = vk_winbox_getvar(r->inertiaref);
  // On the track the position is set outright from the pointer, whereas the end buttons below step
  // from the current value.
  if (along >= a + S && along < a + n - S) {
    vk_winbox_setvar(r->inertiaref, clampinertia(knob(along, a, n, S, K, min, max), min, max));
    return true;
  }
  if (onlyknob) return false;
  // Each end button has a fine outer half and a coarse inner half. With a 0, S 10 and n 100, 2 to
  // 4 steps by -1, 5 to 9 by -comp, 90 to 94 by +comp and 95 to 99 by +1.
  if (along > a + 1 && along < a + half) inertia -= 1;
  else if (along >= a + half && along < a + S) inertia -= r->comp;
  else if (along >= a + n - S && along < a + n - half) inertia += r->comp;
  else if (along >= a + n - half && along < a + n) inertia += 1;
  else return false;
  vk_winbox_setvar(r->inertiaref, clampinertia(inertia, min, max));
  return true;
}

// A push button's face in three slices of picture p on the screen, with its caption.
void buttonface(const vk_twbwindow *w, const vk_twbresource *r, vk_tbitmap *picture) {
  const int sx = w->posx + w->headsizex + r->posx, sy = w->posy + w->headsizey + r->posy;
  if (picture) {
    // Works on a copy because the picture is shared by the buttons of the toolkit and crunching
    // changes the bitmap it is given.
    vk_tbitmap *p = vk_bitmap_copy(picture);
    vk_bitmap_crunch(p, 0);
    // c is the width of each end cap, with one column left between them to be repeated: a picture
    // 21 wide has caps of 10 and the middle column 10.
    const int W = vk_bitmap_getsizex(p), H = vk_bitmap_getsizey(p), c = (W - 1) >> 1;
    vk_screen_drawbitmapblock(sx, sy, 0, 0, c, H, p, 10, 255, 255, 255, 255);
    int i = 0;
    // For a button 60 wide and a picture 21 wide, this draws 40 middle columns, and 10 + 40 + 10
    // fills the width. A button narrower than the picture gets one middle column less than that
    // formula needs, namely none, and i stays 0 for the right cap.
    for (; i <= r->sizex - W; i++) vk_screen_drawbitmapblock(sx + c + i, sy, c, 0, 1, H, p, 10, 255, 255, 255, 255);
    vk_screen_drawbitmapblock(sx + c + i, sy, c + 1, 0, c, H, p, 10, 255, 255, 255, 255);
    vk_bitmap_free(p);
  }
  // The caption is placed by the released picture in both states, so it does not shift when the
  // button is pressed.
  vk_tbitmap *button = vk_winbox_state.button;
  vk_winbox_printfont(r->text, sx + ((vk_bitmap_getsizex(button) - 1) >> 1) + 2,
                      sy + (vk_bitmap_getsizey(button) >> 1) - (vk_winbox_getfontsizey(vk_winboxfont_medium0) >> 1),
                      vk_winboxfont_medium0, vk_winbox_getthemecolor(4)->color);
}

// Carries out the action of a widget that was hit. The pointer and the reported x and y are
// references because the drags move them on. Buttons and sliders hold the caller until the release
// even in the dynamic pass; scrollers do so only in the waiting one.
void interact(vk_twbwindow *w, vk_twbresource *r, place &p, int &x, int &y, bool dynamic) {
  switch (r->kind) {
    case vk_wbressource_checkbox:
    case vk_wbressource_invcheckbox:
    case vk_wbressource_togglebutton:
    case vk_wbressource_invtogglebutton:
      if (!r->valueref) break;
      // With a mask the click flips only those bits: mask 4 turns 5 into 1 and back. Without one
      // the variable switches between comp and 0, so widgets sharing a variable with different
      // comp values exclude each other.
      if (r->mask) vk_winbox_setvar(r->valueref, vk_winbox_getvar(r->valueref) ^ r->mask);
      else vk_winbox_setvar(r->valueref, vk_winbox_getvar(r->valueref) == r->comp ? 0 : r->comp);
      break;
    case vk_wbressource_button:
      buttonface(w, r, vk_winbox_state.togglebutton);
      while (left() != 0 && frame()) {
      }
      buttonface(w, r, vk_winbox_state.button);
      break;
    case vk_wbressource_intinput: {
      if (!r->valueref) break;
      vk_tstring text;
      vk_str_inttodec(text, vk_winbox_getvar(r->valueref));
      // The length limit follows the box width in steps of 8 pixels: a box 70 wide allows 6
      // characters.
      vk_winbox_windowinput(w, text, ((r->sizex - 6) >> 3) - 2, r->posx + 3, r->posy + 3, 0xffff,
                            vk_winboxfont_medium0, 0);
      int v = vk_str_dectoint(text);
      // The range is applied only after the edit ends, so numbers outside it can be typed and are
      // then pulled to the nearer limit.
      if (v < r->min) v = r->min;
      if (v > r->max) v = r->max;
      vk_winbox_setvar(r->valueref, v);
      break;
    }
    case vk_wbressource_charinput:
    case vk_wbressource_charpasswordinput:
      if (!r->textref) break;
      // Text is edited directly in the caller's buffer, and max is here the length limit passed to
      // the input, not a value limit.
      if (r->kind == vk_wbressource_charinput)
        vk_winbox_windowinput(w, r->textref, r->max, r->posx + 3, r->posy + 3, 0xffff, vk_winboxfont_medium0, 0);
      else
        vk_winbox_windowinputpassword(w, r->textref, r->max, r->posx + 3, r->posy + 3, 0xffff, vk_winboxfont_medium0,
                                      0);
      break;
    case vk_wbressource_color: {
      if (!r->alpharef || !r->redref || !r->greenref || !r->blueref) break;
      int32_t *const refs[4] = {r->alpharef, r->redref, r->greenref, r->blueref};
      int argb[4];
      for (int c = 0; c < 4; c++) argb[c] = vk_winbox_getvar(refs[c]);
      if (vk_winbox_selectcolorhook) vk_winbox_selectcolorhook(&argb[0], &argb[1], &argb[2], &argb[3]);
      for (int c = 0; c < 4; c++) vk_winbox_setvar(refs[c], argb[c]);
      // The swatch goes into the window's bitmap, so later displays keep it. It is drawn with the
      // theme's alpha; the chosen alpha is stored but not shown.
      vk_bitmap_drawbox(w->bitmap, r->posx + 2, r->posy + 2, r->sizex - 4, r->sizey - 4,
                        vk_winbox_getthemecolor(4)->alpha, argb[1], argb[2], argb[3], 0, 255, 255, 255, 255);
      break;
    }
    case vk_wbressource_hscroller:
    case vk_wbressource_vscroller: {
      // The dynamic pass stops after moving the inertia variable; windowtestdynamic carries on the
      // drag in later calls while the button is held.
      if (!scrollerzone(r, p, false) || dynamic) break;
      const bool h = r->kind == vk_wbressource_hscroller;
      const int a = h ? r->posx : r->posy, n = h ? r->sizex : r->sizey, S = vk_winbox_state.scrollerbuttonsize;
      const int along = h ? p.px : p.py;
      // Only a press on the track starts a drag, so a press on an end button makes a single step.
      if (along >= a + S && along < a + n - S) {
        // The waiting pass drags the knob until the release.
        while (left() != 0) {
          scrollerzone(r, p, true);
          vk_winbox_windowdisplay(w);
          if (!frame()) break;
          p = pointer(w);
          x = p.px;
          y = p.py;
        }
      }
      // Copying the inertia into the value makes the scroller arrive at once.
      if (r->valueref) vk_winbox_setvar(r->valueref, vk_winbox_getvar(r->inertiaref));
      break;
    }
    case vk_wbressource_slider:
      if (!r->valueref) break;
      // The body runs before the release is tested, so even a short click sets the value.
      for (;;) {
        // A slider is 64 pixels long; an empty range leaves min.
        int v = r->min;
        // With a range of 0 to 255, a pointer 32 pixels along gives 32 * 255 / 64 = 127. The
        // pointer may leave the slider during the drag, hence the clamp that follows.
        if (r->max != r->min) v = r->min + int(int64_t(p.px - r->posx) * (int64_t(r->max) - r->min) / 64);
        v = std::max(std::min(v, r->max), r->min);
        vk_winbox_setvar(r->valueref, v);
        vk_winbox_windowdisplay(w);
        if (!frame()) break;
        p = pointer(w);
        x = p.px;
        y = p.py;
        // The release is noticed before a new value is computed: the value stays that of the last
        // held frame, while x and y report where the button was let go.
        if (left() == 0) break;
      }
      break;
    case vk_wbressource_spinner: {
      if (!r->valueref) break;
      // The upper half counts up and the lower half down: with posy 20 and sizey 12, py 26 adds 1
      // and py 27 takes 1 away.
      const int v = vk_winbox_getvar(r->valueref) + (p.py > r->posy + (r->sizey >> 1) ? -1 : 1);
      vk_winbox_setvar(r->valueref, std::max(std::min(v, r->max), r->min));
      break;
    }
    default: break;
  }
}

bool contains(const vk_twbresource *r, const place &p) {
  // Both ends count, so a widget at 10 with size 20 covers 10 to 30, and neighbours that share an
  // edge both contain it.
  return r->posx <= p.px && p.px <= r->posx + r->sizex && r->posy <= p.py && p.py <= r->posy + r->sizey;
}

// The window drag; -2, -2 and 0, or kwait with both position locks (no drag).
int drag(vk_twbwindow *w, int &x, int &y) {
  const int locks = vk_wbwindow_flaglockposx | vk_wbwindow_flaglockposy;
  if ((w->flag & locks) == locks) return kwait;
  int r = right();
  // The grab point within the window is kept, so the window does not jump to the pointer.
  const int offx = mx() - w->posx, offy = my() - w->posy;
  while (frame()) {
    if (left() == 0 && right() == 0) break;
    if (vk_mouse_getdeltax(0) != 0 || vk_mouse_getdeltay(0) != 0) {
      // The order matters: the old background is put back first, then the window moves, and only
      // then is the background at the new place saved. Saving earlier would store the window's own
      // picture as background.
      vk_winboxprivate_restorebackground(w);
      if (!(w->flag & vk_wbwindow_flaglockposx)) w->posx = mx() - offx;
      if (!(w->flag & vk_wbwindow_flaglockposy)) w->posy = my() - offy;
      vk_winboxprivate_savebackground(w);
      vk_winbox_windowdisplay(w);
      r = 0;
    }
  }
  // A right press that moved nothing is put back after the release, so the caller can still see it
  // as a right click.
  if (r != 0) vk_mouse_setrightbutton(0, r);
  x = y = -2;
  return 0;
}

// The "System" menu at the pointer: -1 for "Close", else 0 after the chosen action.
int systemmenu() {
  vk_twinboxmenu *menu = vk_winbox_createmenu();
  const char *heading = "Winbox";
  for (const char *item : {"System", "Consol", "Options", vk_winboxmenu_separator, "Close"})
    vk_winbox_addmenu(menu, heading, item);
  // The menu opens at the pointer, and a result of 0 or less counts as no choice.
  const int chosen = vk_winbox_rollmenu(menu, 0, mx(), my());
  int result = 0;
  if (chosen > 0) {
    if (chosen == vk_winbox_getmenu(menu, heading, "System")) {
      if (vk_winbox_menusystemdialoghook) vk_winbox_menusystemdialoghook();
    } else if (chosen == vk_winbox_getmenu(menu, heading, "Consol")) {
      vk_winbox_consol(-1, -1);
    } else if (chosen == vk_winbox_getmenu(menu, heading, "Options")) {
      vk_morvelan_option();
    } else if (chosen == vk_winbox_getmenu(menu, heading, "Close")) {
      // Marks the press as dealt with, so whatever tests the mouse next does not take it for a
      // fresh click.
      vk_mouse_setleftbutton(0, 2);
      result = -1;
    }
  }
  vk_winbox_freemenu(menu);
  return result;
}

// The client-area steps of a pass (outside, menu strip, widgets).
int clientarea(vk_twbwindow *w, int &x, int &y, bool dynamic) {
  // Returns 0 with the client position for a plain click, 0 with -1, -1 outside the client area, a
  // menu code for a chosen item, or kwait when the strip was pressed without a choice.
  place p = pointer(w);
  if (!p.inside) {
    x = y = -1;
    return 0;
  }
  vk_twinboxmenu *menu = w->menu;
  if (menu) {
    const int fw = vk_winbox_getfontsizex(vk_winboxfont_proportional0);
    const int fh = vk_winbox_getfontsizey(vk_winboxfont_proportional0);
    const int top = w->posy, t = w->headsizey;
    if (my() <= top + t + fh + 2) {
      for (int i = 0; i < menu->nbheading; i++) {
        // Headings sit in fixed slots of seven characters plus a gap of 3, whatever their text:
        // with fw 4, heading 1 starts 36 pixels into the client area.
        const int hx = w->posx + w->headsizex + 5 + i * (7 * fw + 3);
        if (mx() < hx || mx() > hx + 7 * fw) continue;
        const int item = vk_winbox_rollmenuheading(vk_winbox_getmenuheading(menu, i), hx, top + t + fh + 4);
        if (item >= 1) {
          x = y = -1;
          // Packs heading and item into one number: item 3 under heading 1 gives 259. Items start
          // at 1, so the code cannot be confused with the plain 0.
          return i * 256 + item;
        }
        break;
      }
      return kwait;
    }
  }
  x = p.px;
  y = p.py;
  vk_twbresource *resources = w->resource;
  // All widgets are visited, because those not hit must have their flag cleared. The button is
  // read anew for each: once a button or slider has waited for the release, the widgets after it
  // no longer see the press.
  for (int k = 0; k < w->nbresource; k++) {
    vk_twbresource *r = &resources[k];
    if (left() != 1 || !contains(r, p)) {
      r->used = 0;
      continue;
    }
    r->used = 1;
    interact(w, r, p, x, y, dynamic);
    // The waiting pass shows the change itself, while a dynamic caller displays the window in its
    // own loop.
    if (!dynamic) vk_winbox_windowdisplay(w);
  }
  return 0;
}

// The pass from the title bar on (a press is there); kwait where the waiting pass waits again.
int pass(vk_twbwindow *w, int &x, int &y, bool dynamic) {
  vk_twinbox &s = vk_winbox_state;
  const int top = w->posy, lft = w->posx, b = w->headsizex, t = w->headsizey, cw = w->clientsizex;
  const bool header = (w->flag & vk_wbwindow_flagnoheader) == 0;
  if (header && left() == 1) {
    // The button picture holds both boxes: its first titlecapwidth columns measure the "System"
    // box and the rest the close box.
    const int tcw = s.titlecapwidth, wbw = vk_bitmap_getsizex(s.winbutton), wbh = vk_bitmap_getsizey(s.winbutton);
    if (mx() >= lft && mx() <= lft + tcw - 1 && my() >= top && my() <= top + wbh) {
      if (systemmenu() < 0) return -1;
      if (!dynamic) return kwait;
      // The menu may have taken several frames, so clientarea reads the pointer again instead of
      // using the old position.
      return clientarea(w, x, y, dynamic);
    }
    const int end = lft + cw + 2 * b;
    if (mx() >= end - (wbw - tcw) - 2 && mx() <= end - 1 && my() >= top && my() <= top + wbh) {
      vk_mouse_setleftbutton(0, 2);
      return -1;
    }
  }
  if (right() == 1) {
    const int r = drag(w, x, y);
    if (r != kwait) return r;
    // A window locked in both directions treats the right press as a click: the position is
    // reported, but without a fresh left press no widget acts.
    return clientarea(w, x, y, dynamic);
  }
  if (header && left() == 1 && mx() >= lft + 1 && mx() <= lft + cw && my() >= top + 1 && my() <= top + t - 2) {
    const int r = drag(w, x, y);
    // On a fully locked window a title press falls through to clientarea, which reports it as
    // outside the client area.
    if (r != kwait) return r;
  }
  return clientarea(w, x, y, dynamic);
}

}  // namespace

// Blocks until a click has been handled. Returns -1 when the window is closed, otherwise 0 or a
// menu code; x and y may be null and are left unchanged on -1.
int vk_winbox_windowtest(vk_twbwindow *w, int *x, int *y) {
  if (!vk_winbox_haswindows() || w == nullptr) return -1;
  int ox = -1, oy = -1;
  for (;;) {
    // Without a window no click can come: the wait would never end, so the window counts as
    // closed.
    if (!vk_driver_haswindow()) return -1;
    vk_mouse_display();
    const place p = pointer(w);
    // A left press counts anywhere on the screen, and one outside the window ends the wait with
    // -1, -1. A right press counts only inside the client area.
    if (left() != 1 && !(right() == 1 && p.inside)) continue;
    const int r = pass(w, ox, oy, false);
    if (r == kwait) continue;
    if (r != -1) {
      if (x) *x = ox;
      if (y) *y = oy;
    }
    return r;
  }
}

// Looks at the mouse state once and runs no input frame for an idle mouse, so the caller must do
// that between calls, as the debugger's loop does with vk_mouse_displaydynamic. The results read
// as in vk_winbox_windowtest, except that 0 with -1, -1 can also mean that nothing happened.
int vk_winbox_windowtestdynamic(vk_twbwindow *w, int *x, int *y) {
  if (!vk_winbox_haswindows() || w == nullptr) return -1;
  int ox = -1, oy = -1, r = 0;
  const place p = pointer(w);
  if (left() == 1 || (right() == 1 && p.inside)) {
    r = pass(w, ox, oy, true);
    if (r == kwait) {
      ox = oy = -1;
      r = 0;
    }
  } else {
    // Continues a knob drag from call to call while the button is held. Unlike in the waiting
    // pass, the pointer must stay within the scroller, since contains is tested each time.
    if (left() == 2 && p.inside) {
      vk_twbresource *resources = w->resource;
      for (int k = 0; k < w->nbresource; k++) {
        vk_twbresource *res = &resources[k];
        if ((res->kind == vk_wbressource_hscroller || res->kind == vk_wbressource_vscroller) && contains(res, p))
          scrollerzone(res, p, true);
      }
    }
  }
  if (r != -1) {
    if (x) *x = ox;
    if (y) *y = oy;
  }
  return r;
}
