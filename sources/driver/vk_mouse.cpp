// Mouse module.
#include "driver/vk_mouse.h"

#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "screen/vk_screen.h"

namespace {

// Holds the pointers, their shared clipping box and the cursor in static records, and paints the
// cursor into the frame. Setters and the joystick emulation change the pointers; reading a
// non-zero movement or button resets the idle count. Drawing saves the pixels under the cursor and
// restoring puts them back, so the two calls must pair up with the same position, offset and
// cursor. Both display functions build on that pair: one waits for a click, the other shows a
// frame and slows down once input stays away.
enum {
  kzmax = 0x7fff,
  // Idle time after which the dynamic display waits for input between frames, and how many
  // pumps it waits at most.
  kidledelay = 500,
  kidlepumps = 70,
  // Joystick travel that moves an emulated pointer by one step.
  kemulationthreshold = 128,
};

// The dark colour is 1 and not 0 because a 0 in the arrow marks a pixel that is left undrawn.
const uint16_t B = 0x0001, W = 0xffff;
const uint16_t karrow[vk_mouse_arrowsizey][vk_mouse_arrowsizex] = {
    {B, 0, 0, 0, 0, 0, 0, 0}, {B, B, 0, 0, 0, 0, 0, 0}, {B, W, B, 0, 0, 0, 0, 0}, {B, W, W, B, 0, 0, 0, 0},
    {B, W, W, W, B, 0, 0, 0}, {B, W, W, W, W, B, 0, 0}, {B, W, W, W, W, W, B, 0}, {B, W, W, W, W, W, W, B},
    {B, W, W, W, W, W, B, 0}, {B, W, B, B, B, W, B, 0}, {B, B, 0, 0, B, W, W, B}, {0, 0, 0, 0, 0, B, B, 0},
};

struct mousestate {
  int32_t xmin, xmax, ymin, ymax, zmin, zmax;
  int32_t power;
  vk_ref<vk_tbitmap> cursor;  // the program's
  int32_t drawtype;
  int32_t offsetx, offsety;
  vk_ref<vk_tbitmap> capture;  // the module's, of the cursor's size
};

mousestate g_mouse;
vk_tmousedevice g_devices[vk_mouse_nbdevice];
// The frame pixels under the built-in arrow. There is one such buffer, so a second draw before the
// restore overwrites what the first one saved.
uint16_t g_save[vk_mouse_arrowsizey][vk_mouse_arrowsizex];

vk_tmousedevice *device(int index) {
  return static_cast<unsigned>(index) < vk_mouse_nbdevice ? &g_devices[index] : nullptr;
}

// The upper bound is applied last, so it wins if the two bounds are ever crossed.
int clamp(int v, int lo, int hi) {
  v = v > lo ? v : lo;
  return hi < v ? hi : v;
}

// A pair of bounds put in order, each held to lo..hi.
void bounds(int a, int b, int lo, int hi, int32_t *min, int32_t *max) {
  // Swapping first lets callers give the ends in either order: 500 and 100 on a screen 320 wide
  // become 100 and 319.
  if (a > b) {
    int t = a;
    a = b;
    b = t;
  }
  *min = clamp(a, lo, hi);
  *max = clamp(b, lo, hi);
}

// A movement or button read: a non-zero value counts as input.
int used(int v) {
  if (v) g_mouse.power = 0;
  return v;
}

int towards(int delta, bool negative) {
  // The size is compared with 255 before negating, so the lowest int is never negated: -40 gives
  // 40 and -300 gives 255 on the negative side, and both give 0 on the other.
  if (negative) return delta < 0 ? (delta > -255 ? -delta : 255) : 0;
  return delta > 0 ? (delta < 255 ? delta : 255) : 0;
}

// Movements hold any value a program sets: sums and negations wrap around.
int wrapped(int64_t v) { return static_cast<int>(static_cast<uint32_t>(v)); }

// One field of a pointer: 0 for an index outside 0..3 (a setter does nothing); movements and
// buttons count as input when read non-zero.
template <int32_t vk_tmousedevice::*field>
int read(int index, bool input) {
  vk_tmousedevice *d = device(index);
  if (d == nullptr) return 0;
  // Positions pass false for input, so asking where a pointer is does not reset the idle count.
  return input ? used(d->*field) : d->*field;
}
template <int32_t vk_tmousedevice::*field>
void write(int index, int value) {
  if (vk_tmousedevice *d = device(index)) d->*field = value;
}

// Zeroes the clipping box too, which pins positions set afterwards to 0 until a clipping call. It
// also forgets the capture pointer, so the capture must be freed before.
void clearstate() {
  memset(&g_mouse, 0, sizeof g_mouse);
  memset(g_devices, 0, sizeof g_devices);
}

// The part of the arrow that lies on the screen from (x, y) on.
void arrowarea(int x, int y, int *w, int *h) {
  // Cuts the arrow at the right and bottom edges: at x 316 on a screen 320 wide the width is 4.
  // Past the edge the size is zero or negative and the drawing loops do not run.
  int sx = vk_screen_getsizex(), sy = vk_screen_getsizey();
  *w = x >= sx - vk_mouse_arrowsizex ? sx - x : vk_mouse_arrowsizex;
  *h = y >= sy - vk_mouse_arrowsizey ? sy - y : vk_mouse_arrowsizey;
}

// Tests for the triggered state alone, so a button that is still held from before does not count
// as a new click.
bool anyclick(const vk_tmousedevice &d) {
  return d.leftbutton == vk_button_statetriggered || d.middlebutton == vk_button_statetriggered ||
         d.rightbutton == vk_button_statetriggered;
}

}  // namespace

vk_tmousedevice *vk_mouse_getdevice(int index) { return device(index); }

// A second install (a program may install the mouse after its screen mode, once a cursor is
// set) gives back the capture of the cursor it forgets.
void vk_mouse_install() { vk_mouse_uninstall(); }

void vk_mouse_uninstall() {
  // The capture belongs to this module and is freed here, before the clear drops its pointer; the
  // cursor bitmap stays with the program.
  vk_bitmap_free(g_mouse.capture);
  clearstate();
}

// The x and y limits come from the current screen size, so call this again after that size
// changes. Pointers already outside the new box stay there until their position is next set.
void vk_mouse_setclipping(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax) {
  bounds(xmin, xmax, 0, vk_screen_getsizex() - 1, &g_mouse.xmin, &g_mouse.xmax);
  bounds(ymin, ymax, 0, vk_screen_getsizey() - 1, &g_mouse.ymin, &g_mouse.ymax);
  bounds(zmin, zmax, 0, kzmax, &g_mouse.zmin, &g_mouse.zmax);
}

void vk_mouse_resetclipping() {
  g_mouse.xmin = 0;
  g_mouse.xmax = vk_screen_getsizex() - 1;
  g_mouse.ymin = 0;
  g_mouse.ymax = vk_screen_getsizey() - 1;
  g_mouse.zmin = 0;
  g_mouse.zmax = kzmax;
}

int vk_mouse_getclippingxmin() { return g_mouse.xmin; }
int vk_mouse_getclippingxmax() { return g_mouse.xmax; }
int vk_mouse_getclippingymin() { return g_mouse.ymin; }
int vk_mouse_getclippingymax() { return g_mouse.ymax; }
int vk_mouse_getclippingzmin() { return g_mouse.zmin; }
int vk_mouse_getclippingzmax() { return g_mouse.zmax; }

int vk_mouse_getposx(int index) { return read<&vk_tmousedevice::posx>(index, false); }
int vk_mouse_getposy(int index) { return read<&vk_tmousedevice::posy>(index, false); }
int vk_mouse_getposz(int index) { return read<&vk_tmousedevice::posz>(index, false); }
// One box bounds all the pointers, and a position outside it is moved to the nearest edge.
void vk_mouse_setposx(int index, int value) { write<&vk_tmousedevice::posx>(index, clamp(value, g_mouse.xmin, g_mouse.xmax)); }
void vk_mouse_setposy(int index, int value) { write<&vk_tmousedevice::posy>(index, clamp(value, g_mouse.ymin, g_mouse.ymax)); }
void vk_mouse_setposz(int index, int value) { write<&vk_tmousedevice::posz>(index, clamp(value, g_mouse.zmin, g_mouse.zmax)); }

int vk_mouse_getdeltax(int index) { return read<&vk_tmousedevice::deltax>(index, true); }
int vk_mouse_getdeltay(int index) { return read<&vk_tmousedevice::deltay>(index, true); }
int vk_mouse_getdeltaz(int index) { return read<&vk_tmousedevice::deltaz>(index, true); }
void vk_mouse_setdeltax(int index, int value) { write<&vk_tmousedevice::deltax>(index, value); }
void vk_mouse_setdeltay(int index, int value) { write<&vk_tmousedevice::deltay>(index, value); }
void vk_mouse_setdeltaz(int index, int value) { write<&vk_tmousedevice::deltaz>(index, value); }

int vk_mouse_getleftbutton(int index) { return read<&vk_tmousedevice::leftbutton>(index, true); }
int vk_mouse_getmiddlebutton(int index) { return read<&vk_tmousedevice::middlebutton>(index, true); }
int vk_mouse_getrightbutton(int index) { return read<&vk_tmousedevice::rightbutton>(index, true); }
void vk_mouse_setleftbutton(int index, int state) { write<&vk_tmousedevice::leftbutton>(index, state); }
void vk_mouse_setmiddlebutton(int index, int state) { write<&vk_tmousedevice::middlebutton>(index, state); }
void vk_mouse_setrightbutton(int index, int state) { write<&vk_tmousedevice::rightbutton>(index, state); }

int vk_mouse_getbutton(int index, int key) {
  vk_tmousedevice *d = device(index);
  if (d == nullptr) return 0;
  switch (key) {
    case vk_mouse_buttondeltaup:
    case vk_mouse_buttondeltadown:
      // A movement reads as a pair of opposite buttons: with deltay -40 the up code gives 40 and
      // the down code 0, and only the non-zero answer resets the idle count.
      return used(towards(d->deltay, key == vk_mouse_buttondeltaup));
    case vk_mouse_buttondeltaleft:
    case vk_mouse_buttondeltaright:
      return used(towards(d->deltax, key == vk_mouse_buttondeltaleft));
    case vk_mouse_buttondeltatop:
    case vk_mouse_buttondeltabottom:
      return used(towards(d->deltaz, key == vk_mouse_buttondeltatop));
    case vk_mouse_buttonleft:
      return used(d->leftbutton);
    case vk_mouse_buttonmiddle:
      return used(d->middlebutton);
    case vk_mouse_buttonright:
      return used(d->rightbutton);
    default:
      return 0;
  }
}

void vk_mouse_setbutton(int index, int key, int value) {
  vk_tmousedevice *d = device(index);
  if (d == nullptr) return;
  int32_t *button = nullptr;
  switch (key) {
    // Negated in 64 bits because the lowest int has no positive counterpart in 32; wrapped then
    // brings the result back to 32 bits.
    case vk_mouse_buttondeltaup: d->deltay = wrapped(-static_cast<int64_t>(value)); break;
    case vk_mouse_buttondeltadown: d->deltay = value; break;
    case vk_mouse_buttondeltaleft: d->deltax = wrapped(-static_cast<int64_t>(value)); break;
    case vk_mouse_buttondeltaright: d->deltax = value; break;
    case vk_mouse_buttondeltatop: d->deltaz = wrapped(-static_cast<int64_t>(value)); break;
    case vk_mouse_buttondeltabottom: d->deltaz = value; break;
    case vk_mouse_buttonleft: button = &d->leftbutton; break;
    case vk_mouse_buttonmiddle: button = &d->middlebutton; break;
    case vk_mouse_buttonright: button = &d->rightbutton; break;
    default: break;
  }
  // For the three real buttons the new state follows from the old one and not from value: 0
  // becomes triggered, anything else pressed.
  if (button) *button = *button ? vk_button_statepressed : vk_button_statetriggered;
}

void vk_mouse_resetpower() { g_mouse.power = 0; }
int vk_mouse_getpower() { return g_mouse.power; }

void vk_mouse_setcursorbitmap(vk_tbitmap *bitmap, int drawtype) {
  if (bitmap) vk_bitmap_crunch(bitmap, 0);
  g_mouse.cursor = bitmap;
  g_mouse.drawtype = drawtype;
  vk_tbitmap *capture = g_mouse.capture;
  // A capture of the same size is kept, so switching between equally sized cursors allocates
  // nothing.
  if (capture && bitmap && vk_bitmap_getsizex(capture) == vk_bitmap_getsizex(bitmap) &&
      vk_bitmap_getsizey(capture) == vk_bitmap_getsizey(bitmap))
    return;
  vk_bitmap_free(capture);
  // Cleared after the free so that no stale pointer remains when bitmap is null, the case that
  // brings back the built-in arrow.
  g_mouse.capture = nullptr;
  if (bitmap) g_mouse.capture = vk_bitmap_create("Capture", vk_bitmap_getsizex(bitmap), vk_bitmap_getsizey(bitmap), 16);
}

vk_tbitmap *vk_mouse_getcursorbitmap() { return g_mouse.cursor; }
int vk_mouse_getcursordrawtype() { return g_mouse.drawtype; }

void vk_mouse_setcursoroffset(int x, int y) {
  g_mouse.offsetx = x;
  g_mouse.offsety = y;
}

void vk_mouse_getcursoroffset(int *x, int *y) {
  if (x) *x = g_mouse.offsetx;
  if (y) *y = g_mouse.offsety;
}

void vk_mouse_drawcursor(int x, int y) {
  // The offset names the point inside the cursor that lands on the pointer position; the restore
  // subtracts it again, so it must not change in between.
  x -= g_mouse.offsetx;
  y -= g_mouse.offsety;
  if (g_mouse.cursor) {
    // The capture has to come before the drawing, or the restore would put the cursor itself back.
    vk_screen_capturebitmap(x, y, g_mouse.capture);
    vk_screen_drawbitmap(x, y, g_mouse.cursor, g_mouse.drawtype, 255, 255, 255, 255);
    return;
  }
  int w, h;
  arrowarea(x, y, &w, &h);
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      int red = 0, green = 0, blue = 0;
      vk_screen_getpixel(x + i, y + j, &red, &green, &blue);
      // Packs the colour into 16 bits as 5-6-5: red 200, green 100, blue 50 give 0xc800 | 0x0320 |
      // 0x0006 = 0xcb26. Undrawn arrow pixels are saved as well, since the restore writes the full
      // rectangle.
      g_save[j][i] = static_cast<uint16_t>(((red & 0xf8) << 8) | ((green & 0xfc) << 3) | ((blue & 0xff) >> 3));
      if (karrow[j][i]) vk_screen_setpixel16(x + i, y + j, karrow[j][i]);
    }
}

void vk_mouse_restorecursor(int x, int y) {
  x -= g_mouse.offsetx;
  y -= g_mouse.offsety;
  // Chooses between capture and saved pixels by the cursor set now, so changing the cursor between
  // draw and restore would put back the wrong one.
  if (g_mouse.cursor) {
    vk_screen_drawbitmap(x, y, g_mouse.capture, 0, 255, 255, 255, 255);
    return;
  }
  int w, h;
  arrowarea(x, y, &w, &h);
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) vk_screen_setpixel16(x + i, y + j, g_save[j][i]);
}

void vk_mouse_display() {
  // Without a window no click can come (the console kind, or a fatal report before the first
  // set-mode): waiting would never end.
  if (!vk_driver_haswindow()) return;
  // A reference to the live record, so the loops below see what vk_driver_readinput changes.
  const vk_tmousedevice &d = g_devices[0];
  for (;;) {
    // Copies of the position drawn at: the restore needs them after the pointer has moved on.
    int x = d.posx, y = d.posy;
    vk_mouse_drawcursor(x, y);
    g_mouse.power = 0;
    vk_screen_flush();
    while (d.posx == x && d.posy == y && !anyclick(d) && vk_driver_haswindow()) vk_driver_readinput();
    vk_mouse_restorecursor(x, y);
    // Checked after the restore, so the frame is free of the cursor on return. A mere movement
    // goes round again and redraws at the new place.
    if (anyclick(d) || !vk_driver_haswindow()) return;
  }
}

void vk_mouse_displaydynamic() {
  const vk_tmousedevice &d = g_devices[0];
  int a = d.posx, b = d.posy;
  vk_mouse_drawcursor(a, b);
  vk_screen_flush();
  // Restored right after the flush: the shown frame has the cursor, while the program's next
  // drawing starts from a frame without it.
  vk_mouse_restorecursor(a, b);
  // A waiting key counts as input; it is left for the caller (taking it and injecting it back
  // would lose it to the next typed character).
  int c = vk_keyboard_haskey();
  if (d.posx == a && d.posy == b && d.leftbutton == 0 && d.middlebutton == 0 && d.rightbutton == 0 && c == 0) {
    // Short pauses run at full speed. If the timer gives 20 each time, 25 idle frames bring the
    // count to 500 and the next one starts to wait.
    if (g_mouse.power < kidledelay) {
      g_mouse.power += vk_sys_gettimer();
      return;
    }
    // Pumps input up to 70 times and stops at the first movement, button or key, so the program
    // runs slower while idle but reacts at once.
    for (int i = 0; i < kidlepumps; i++) {
      vk_driver_readinput();
      c = vk_keyboard_haskey();
      if (d.posx != a || d.posy != b || d.leftbutton || d.middlebutton || c || d.rightbutton) break;
    }
    // Still no input: the count keeps its value, so the next call waits again instead of starting
    // a new delay.
    if (d.posx == a && d.posy == b && d.leftbutton == 0 && d.middlebutton == 0 && d.rightbutton == 0 && c == 0) return;
  }
  g_mouse.power = 0;
}

// Lets the first stick and first three buttons of joystick i act on pointer i. The joystick record
// is used without a null check, so there must be at least as many joysticks as pointers.
void vk_mouse_deviceemulation() {
  for (int i = 0; i < vk_mouse_nbdevice; i++) {
    const vk_tjoystick *j = vk_joystick_getdevice(i);
    vk_tmousedevice &d = g_devices[i];
    const vk_tjoystickaxis &a = j->axis[0];
    if (a.x >= kemulationthreshold) {
      // Each call moves one step however far the stick is pushed past 128. The setter stops the
      // position at the clipping box, but the movement below still counts, so a push against the
      // edge stays visible to programs.
      vk_mouse_setposx(i, d.posx + 1);
      d.deltax = wrapped(d.deltax + int64_t{1});
    } else if (a.x <= -kemulationthreshold) {
      vk_mouse_setposx(i, d.posx - 1);
      d.deltax = wrapped(d.deltax - int64_t{1});
    }
    if (a.y >= kemulationthreshold) {
      vk_mouse_setposy(i, d.posy + 1);
      d.deltay = wrapped(d.deltay + int64_t{1});
    } else if (a.y <= -kemulationthreshold) {
      vk_mouse_setposy(i, d.posy - 1);
      d.deltay = wrapped(d.deltay - int64_t{1});
    }
    // Only a stick that is turned drives the wheel: the wheel of pointer 0 would otherwise never
    // be read without a joystick.
    if (a.z) d.deltaz = a.z;
    // A joystick button at 0 leaves the pointer's own state alone, so a real mouse and a joystick
    // can serve the same pointer.
    if (j->button[0]) d.leftbutton = j->button[0];
    if (j->button[1]) d.rightbutton = j->button[1];
    if (j->button[2]) d.middlebutton = j->button[2];
    // Left and right together also give the middle button, with the state of the left one: left 2
    // and right 1 make middle 2. Both keep their own states.
    if (d.leftbutton && d.rightbutton) d.middlebutton = d.leftbutton;
  }
}
