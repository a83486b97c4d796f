// The display-mode table, frame pacing, the "gdi" colour table and the arithmetic of the mouse and
// keyboard polls: alike on every platform, whose layers read the clock, the desktop, the cursor
// and the keys.
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "driver/vk_screenmode.h"

namespace {

// The twelve fixed mode sizes, in registration order.
const int kfixedsizes[12][2] = {{320, 200},  {320, 240}, {400, 300},  {480, 360},   {512, 384},   {640, 400},
                                {640, 480},  {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}, {2048, 1536}};

// Frame times in ms: no frame is shorter than the first, a longer pause counts as the second.
enum { kshortestframe = 7, klongestframe = 2000 };

enum { kcolourtablesize = 65536 };

void registerfamily(const char *name, int kind, int bits, bool withdesktop, int w, int h) {
  if (withdesktop) vk_screen_insertmode(w, h, bits, kind, nullptr, nullptr, name);
  vk_screen_insertmode(w - 32, h - 64, bits, kind, nullptr, nullptr, name);
  for (const auto &s : kfixedsizes) vk_screen_insertmode(s[0], s[1], bits, kind, nullptr, nullptr, name);
}

// A position outside 0..size - 1 goes beyond the edge by a quarter of the frame time (at least 1).
int outside(int v, int size, int t) {
  if (v < 0) return -(t >> 2) ? -(t >> 2) : -1;
  if (v >= size) return size + (t >> 2) == size ? size + 1 : size + (t >> 2);
  return v;
}

}  // namespace

bool vk_driver_isopenglkind(int kind) {
  return kind == vk_driver_screentypeopengl1 || kind == vk_driver_screentypeopengl4;
}

void vk_driver_fatalbox(const char *text) {
  vk_driver_messagebox(text);
  vk_driver_exitfatal();
}

void vk_driver_registerwindowmodes(int w, int h) {
  registerfamily("opengl1", vk_driver_screentypeopengl1, 32, true, w, h);
  registerfamily("opengl4", vk_driver_screentypeopengl4, 32, true, w, h);
  registerfamily("gdi", vk_driver_screentypegdi, 15, false, w, h);
  registerfamily("gdi", vk_driver_screentypegdi, 32, false, w, h);
}

void vk_driver_registerconsolemodes() {
  for (const auto &s : kfixedsizes)
    vk_screen_insertmode(s[0], s[1], 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
}

// 15 bits: red and blue kept, the lowest green bit dropped (RGB555). 32 bits: XRGB8888 with the
// low bits of each channel zero.
uint32_t *vk_driver_colourtablenew(int bitpixel) {
  if (bitpixel != 15 && bitpixel != 32) return nullptr;
  auto *table = static_cast<uint32_t *>(vk_mem_alloc(kcolourtablesize * 4, VK_HERE));
  for (uint32_t p = 0; p < kcolourtablesize; p++)
    table[p] = bitpixel == 15 ? ((p >> 1) & 0x7c00) + ((p >> 1) & 0x03e0) + (p & 0x1f)
                              : ((p << 8) & 0xf80000) + ((p << 5) & 0xfc00) + ((p << 3) & 0xff);
  return table;
}

void vk_driver_pace(vk_driver_pacing *pacing, int64_t (*stamp)()) {
  pacing->previousstamp = pacing->framestamp;
  int64_t frametime;
  for (;;) {
    pacing->framestamp = stamp();
    frametime = pacing->framestamp - pacing->previousstamp;
    if (frametime >= kshortestframe) break;
    vk_driver_sleep(1);
  }
  pacing->frametime = frametime > klongestframe ? klongestframe : static_cast<int>(frametime);
}

void vk_driver_packdate(int *date, int *time, int year, int month, int day, int hour, int minute, int second) {
  if (date) *date = year * 65536 + month * 256 + day;
  if (time) *time = hour * 16777216 + minute * 65536 + second * 256;
}

void vk_driver_mouseclear() {
  for (int i = 0; i < vk_mouse_nbdevice; i++) {
    vk_mouse_setdeltax(i, 0);
    vk_mouse_setdeltay(i, 0);
    vk_mouse_setdeltaz(i, 0);
    vk_mouse_setleftbutton(i, 0);
    vk_mouse_setrightbutton(i, 0);
    vk_mouse_setmiddlebutton(i, 0);
  }
}

void vk_driver_mousemoved(int dx, int dy, int wheel) {
  vk_mouse_setdeltax(0, dx);
  vk_mouse_setdeltay(0, dy);
  vk_mouse_setdeltaz(0, wheel);
  vk_tmousedevice *d = vk_mouse_getdevice(0);
  vk_mouse_setposx(0, d->posx + dx);
  vk_mouse_setposy(0, d->posy + dy);
}

void vk_driver_mouseplaced(int x, int y, int w, int h, int wheel, int *lastx, int *lasty) {
  int modex = vk_screen_getsizex(), modey = vk_screen_getsizey();
  if (w) x = static_cast<int>(static_cast<int64_t>(x) * modex / w);
  if (h) y = static_cast<int>(static_cast<int64_t>(y) * modey / h);
  int t = vk_sys_gettimer();
  x = outside(x, modex, t);
  y = outside(y, modey, t);
  vk_mouse_setdeltax(0, x - *lastx);
  vk_mouse_setdeltay(0, y - *lasty);
  vk_mouse_setdeltaz(0, wheel);
  vk_mouse_setposx(0, x);
  vk_mouse_setposy(0, y);
  *lastx = vk_mouse_getdevice(0)->posx;
  *lasty = vk_mouse_getdevice(0)->posy;
}

void vk_driver_mousebuttons(bool left, bool right, bool middle) {
  vk_tmousedevice *d = vk_mouse_getdevice(0);
  d->leftbutton = vk_button_nextstate(d->leftbutton, left);
  d->rightbutton = vk_button_nextstate(d->rightbutton, right);
  d->middlebutton = vk_button_nextstate(d->middlebutton, middle);
  if (!vk_driver_iskeyboardinstalled()) vk_mouse_deviceemulation();
}

void vk_driver_latchpress(vk_driver_buttonlatch *latch, uint32_t mask) {
  latch->buttons |= mask;
  latch->pressed |= mask;
}

void vk_driver_latchrelease(vk_driver_buttonlatch *latch, uint32_t mask) {
  latch->buttons &= ~mask;
  latch->released |= mask;
}

int vk_driver_latchpresswaits(const vk_driver_buttonlatch *latch, uint32_t mask) {
  const uint32_t busy = latch->pressed | latch->released | latch->reported | latch->reportedbefore;
  return (busy & mask) != 0;
}

uint32_t vk_driver_latchread(const vk_driver_buttonlatch *latch) {
  const uint32_t up = latch->reported & latch->released;
  return (latch->buttons | latch->pressed) & ~up;
}

void vk_driver_latchtaken(vk_driver_buttonlatch *latch, uint32_t given) {
  const uint32_t up = latch->reported & latch->released;
  latch->pressed &= up;
  // A button given as down whose release has already come owes that release to the next poll.
  latch->released = given & ~latch->buttons;
  latch->reportedbefore = latch->reported;
  latch->reported = given;
}

void vk_driver_latchforget(vk_driver_buttonlatch *latch) {
  latch->pressed = latch->released = latch->reported = latch->reportedbefore = 0;
}

void vk_driver_keyboardpollfrom(const int32_t *raw) {
  uint8_t *table = vk_keyboard_gettable();
  for (int scan = 0; scan < vk_keyboard_nbtablevalue - 1; scan++)
    table[scan] = static_cast<uint8_t>(vk_button_nextstate(table[scan], raw[scan]));
}
