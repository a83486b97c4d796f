// Screen cursors: state, list, controls and drawing.
#include "ui/vk_cursor.h"

#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "eng3d/vk_eng3d.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"

namespace {

// Keeps a list of cursors in one global state, moves the current one from the enabled controls and
// draws it. Install creates the state, insert appends cursors, and manage followed by display is
// the work of a frame; before install these calls do nothing. A cursor with a bitmap lives in
// screen pixels, one without in a 256 by 256 space with a material from the installed level. The
// level is reached through a separate set of hooks, which installing and uninstalling leave alone.
vk_tcursor *g_state = nullptr;
vk_tcursorlevelhooks g_level = {};

// Counts 0 without a state, which makes entry refuse every index and spares its callers a separate
// check.
int count() { return g_state ? vk_xarray_getnbcell(g_state->cursors.get()) : 0; }

vk_tcursorentry *entry(int index) {
  if (index < 0 || index >= count()) return nullptr;
  return static_cast<vk_tcursorentry *>(vk_xarray_getcell(g_state->cursors.get(), index, 0));
}

bool levelinstalled() { return g_level.isinstalled && g_level.isinstalled(); }

// Gives back the references taken by insert. The pointers are cleared so that a second pass cannot
// release a picture twice.
void releasebitmaps() {
  for (int i = 0; i < count(); i++) {
    vk_tcursorentry *c = entry(i);
    if (c->bitmap) vk_bitmap_free(c->bitmap.get());
    c->bitmap = nullptr;
  }
}

// One axis of manage: mouse delta, arrow keys, joystick, touch, then the clamp.
float moveaxis(const vk_tcursorentry *c, float v, int flags, int mousedelta, int keyless, int keymore,
               int joystickdelta, int touch, int screensize) {
  int t = vk_sys_gettimer();
  if (flags & vk_cursor_flagusemouse) v += static_cast<float>(mousedelta);
  if (flags & vk_cursor_flagusekeyboard) {
    int speed = c->bitmap ? vk_cursor_keyspeedbitmap : vk_cursor_keyspeedmaterial;
    // With a 16 ms frame a held key moves a bitmap cursor 4 pixels (16 x 1024 >> 12) and a
    // material cursor 2 units (16 x 600 >> 12); the fraction is dropped.
    int step = (t * speed) >> 12;
    if (vk_keyboard_getkey(keyless) != 0) v -= static_cast<float>(step);
    if (vk_keyboard_getkey(keymore) != 0) v += static_cast<float>(step);
  }
  if (flags & vk_cursor_flagusejoystick) v += static_cast<float>((t * joystickdelta) >> 12);
  // Touch is an absolute position, so it replaces whatever the other controls added. For a
  // material cursor it is rescaled: 400 on an 800-pixel screen becomes 128.
  if (flags & vk_cursor_flagusetouch) {
    if (c->bitmap) v = static_cast<float>(touch);
    else v = screensize > 0 ? static_cast<float>(touch * 256 / screensize) : 0.0f;
  }
  if (v < 0) v = 0;
  // A bitmap cursor stops at the last pixel, screensize - 1, while a material cursor may reach 256
  // itself.
  if (c->bitmap) {
    if (v >= static_cast<float>(screensize)) v = static_cast<float>(screensize - 1);
  } else if (v > 256) {
    v = 256;
  }
  return v;
}

}  // namespace

// The hooks are copied, so the caller's struct need not outlive the call; null clears them all.
void vk_cursor_setlevelhooks(const vk_tcursorlevelhooks *hooks) { g_level = hooks ? *hooks : vk_tcursorlevelhooks{}; }
const vk_tcursorlevelhooks *vk_cursor_getlevelhooks() { return &g_level; }

vk_tcursor *vk_cursor_getstate() { return g_state; }

void vk_cursor_install() {
  // Installing again starts afresh: the old list and its picture references are released first.
  if (g_state) vk_cursor_uninstall();
  g_state = static_cast<vk_tcursor *>(vk_mem_clearalloc(sizeof(vk_tcursor), VK_HERE));
  // The display flag is not set here, so nothing is drawn until enabledisplay is called.
  g_state->flags = vk_cursor_flagenable | vk_cursor_flagusemouse;
  g_state->current = 0;
  g_state->cursors = vk_xarray_newarray(sizeof(vk_tcursorentry), VK_HERE);
}

void vk_cursor_uninstall() {
  if (g_state == nullptr) return;
  // Must come before the array is freed, since it walks the cells through g_state.
  releasebitmaps();
  vk_xarray_free(g_state->cursors.get(), VK_HERE);
  vk_mem_dealloc(g_state, VK_HERE);
  g_state = nullptr;
}

void vk_cursor_insert(vk_tbitmap *bitmap, const char *materialname, float sizex, float sizey, float centerx,
                      float centery, int render) {
  if (g_state == nullptr) return;
  vk_tcursorentry c = {};
  c.sizex = sizex;
  c.sizey = sizey;
  c.render = render;
  if (bitmap) {
    // The hot spot is subtracted from the position, so a centre of (4, 4) draws the bitmap 4
    // pixels up and left of it.
    c.offsetx = -centerx;
    c.offsety = -centery;
    c.posx = static_cast<float>(vk_screen_getsizex() / 2);
    c.posy = static_cast<float>(vk_screen_getsizey() / 2);
  } else {
    // A material index belongs to a level's world, so without an installed level the request is
    // dropped silently.
    if (!levelinstalled()) return;
    c.materialindex = g_level.getnamedmaterial ? g_level.getnamedmaterial(materialname ? materialname : "") : -1;
    c.posx = c.posy = 128;
    // Half the size goes into the offset here, unlike the bitmap case: a width of 32 with centerx
    // 4 gives 12.
    c.offsetx = sizex * 0.5f - centerx;
    c.offsety = sizey * 0.5f - centery;
  }
  vk_tcursorentry *cell = static_cast<vk_tcursorentry *>(vk_xarray_insertcellend(g_state->cursors.get(), VK_HERE));
  // Leaving before the addref means that a failed insertion takes no reference.
  if (cell == nullptr) return;
  *cell = c;
  // The cursor holds its picture: one reference, given back by uninstall and free.
  if (bitmap) vk_bitmap_addref(bitmap);
  cell->bitmap = bitmap;
}

// Empties the list but keeps the state. The flags go to 0, not to install's defaults, so new
// cursors neither move nor show until the modes are enabled again.
void vk_cursor_free() {
  if (g_state == nullptr) return;
  releasebitmaps();
  vk_xarray_deleteall(g_state->cursors.get(), VK_HERE);
  g_state->flags = 0;
  g_state->current = 0;
}

void vk_cursor_enable() { vk_cursor_enablecontrolmode(vk_cursor_flagenable); }
void vk_cursor_disable() { vk_cursor_disablecontrolmode(vk_cursor_flagenable); }
int vk_cursor_isenabled() { return vk_cursor_iscontrolmodeenabled(vk_cursor_flagenable); }
void vk_cursor_enabledisplay() { vk_cursor_enablecontrolmode(vk_cursor_flagdisplay); }
void vk_cursor_disabledisplay() { vk_cursor_disablecontrolmode(vk_cursor_flagdisplay); }
int vk_cursor_isdisplayenabled() { return vk_cursor_iscontrolmodeenabled(vk_cursor_flagdisplay); }

void vk_cursor_enablecontrolmode(int mode) {
  if (g_state) g_state->flags |= mode;
}
void vk_cursor_disablecontrolmode(int mode) {
  if (g_state) g_state->flags &= ~mode;
}
// With several bits in mode, one that is set is enough for 1.
int vk_cursor_iscontrolmodeenabled(int mode) { return g_state && (g_state->flags & mode) != 0 ? 1 : 0; }

int vk_cursor_getnbcursor() { return count(); }
int vk_cursor_getcurrent() { return g_state ? g_state->current : 0; }

void vk_cursor_setcurrent(int index) {
  if (g_state == nullptr) return;
  // The upper bound is applied first: on an empty list the index becomes -1 and then 0, so current
  // is never negative.
  if (index >= count()) index = count() - 1;
  if (index < 0) index = 0;
  g_state->current = index;
}

float vk_cursor_getposx(int index) {
  vk_tcursorentry *c = entry(index);
  return c ? c->posx : 0.0f;
}
float vk_cursor_getposy(int index) {
  vk_tcursorentry *c = entry(index);
  return c ? c->posy : 0.0f;
}

// The position is stored unclamped; manage brings it into range when the cursor is the current
// one.
void vk_cursor_setpos(int index, float posx, float posy) {
  vk_tcursorentry *c = entry(index);
  if (c == nullptr) return;
  c->posx = posx;
  c->posy = posy;
}

// Finds the world point under a material cursor by casting from the camera through its screen
// position. Bitmap cursors, bad indexes and a missing level or camera hook give 0, 0, 0.
void vk_cursor_getpos3d(int index, float *posx, float *posy, float *posz) {
  float r[3] = {0, 0, 0};
  vk_tcursorentry *c = entry(index);
  if (c && c->bitmap == nullptr && levelinstalled() && g_level.getcamera) {
    float pos[3];
    int ang[3];
    g_level.getcamera(pos, ang);
    // From layout units to pixels: 128 on an 800-pixel screen is 400.
    float sx = static_cast<float>(vk_screen_getsizex()) * c->posx / 256.0f;
    float sy = static_cast<float>(vk_screen_getsizey()) * c->posy / 256.0f;
    // The camera's inverse works in place: screen x, y and a depth in, the 3D point out.
    float end[3] = {sx, sy, 32768.0f};
    vk_math_invertcamera2d(pos[0], pos[1], pos[2], ang[0], ang[1], ang[2], &end[0], &end[1], &end[2]);
    if (g_level.testcylinder && g_level.testcylinder(pos, 1.0f, end)) {
      r[0] = end[0], r[1] = end[1], r[2] = end[2];
    } else {
      // With nothing hit, the result is the point at depth 1 under the cursor. It is computed
      // again from the screen position, as end has already been transformed.
      r[0] = sx, r[1] = sy, r[2] = 1.0f;
      vk_math_invertcamera2d(pos[0], pos[1], pos[2], ang[0], ang[1], ang[2], &r[0], &r[1], &r[2]);
    }
  }
  if (posx) *posx = r[0];
  if (posy) *posy = r[1];
  if (posz) *posz = r[2];
}

void vk_cursor_manage() {
  if (g_state == nullptr || !(g_state->flags & vk_cursor_flagenable)) return;
  vk_tcursorentry *c = entry(g_state->current);
  if (c == nullptr) return;
  int f = g_state->flags;
  // Both axes share one set of rules; they differ in their deltas, key pair, touch coordinate and
  // screen size.
  c->posx = moveaxis(c, c->posx, f, vk_mouse_getdeltax(0), vk_keyboard_virtualkeyarrowleft,
                     vk_keyboard_virtualkeyarrowright, vk_joystick_getdeltax(0, 0), vk_mouse_getposx(0),
                     vk_screen_getsizex());
  c->posy = moveaxis(c, c->posy, f, vk_mouse_getdeltay(0), vk_keyboard_virtualkeyarrowup,
                     vk_keyboard_virtualkeyarrowdown, vk_joystick_getdeltay(0, 0), vk_mouse_getposy(0),
                     vk_screen_getsizey());
}

void vk_cursor_display() {
  if (g_state == nullptr) return;
  // Both bits must be set, so disabling the cursor also hides it.
  if ((g_state->flags & (vk_cursor_flagenable | vk_cursor_flagdisplay)) != (vk_cursor_flagenable | vk_cursor_flagdisplay))
    return;
  vk_tcursorentry *c = entry(g_state->current);
  if (c == nullptr) return;
  if (vk_tbitmap *b = c->bitmap.get()) {
    // The whole bitmap is stretched to the cursor's size, which need not be the bitmap's own.
    vk_screen_drawbitmapzoom(static_cast<int>(c->posx + c->offsetx), static_cast<int>(c->posy + c->offsety),
                             static_cast<int>(c->sizex), static_cast<int>(c->sizey), 0, 0, b->sizex, b->sizey, b,
                             c->render, 255, 255, 255, 255);
  } else {
    // The shader call sets the material for the sprite drawn after it, so the two stay in this
    // order.
    vk_render_shader(0, c->materialindex, 255, 255, 255, 255, c->render);
    vk_render_sprite(c->posx + c->offsetx, c->posy + c->offsety, vk_driver_getznearlimit(), c->sizex, c->sizey);
  }
}
