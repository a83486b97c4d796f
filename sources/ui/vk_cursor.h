// Screen cursors: a list of cursors, one of them current, moved each frame from the enabled
// controls (mouse, arrow keys, joystick, absolute touch position) and drawn either as a bitmap in
// screen pixels or as a material sprite in the 256 by 256 layout space of menus and interfaces.
#pragma once

#include "bitmap/vk_bitmap.h"
#include "core/vk_types.h"
#include "core/vk_xarray.h"

enum {
  vk_cursor_flagenable = 0x1,
  vk_cursor_flagdisplay = 0x2,
  vk_cursor_flagusemouse = 0x4,
  vk_cursor_flagusekeyboard = 0x8,
  vk_cursor_flagusejoystick = 0x10,
  vk_cursor_flagusetouch = 0x20,
};

// Per-frame speed of a held arrow key: (frame time x value) >> 12. 1,024 moves a bitmap cursor
// 250 pixels a second; 600 moves a material cursor at least one unit even in a 7 ms frame.
enum { vk_cursor_keyspeedbitmap = 1024, vk_cursor_keyspeedmaterial = 600 };

struct vk_tcursorentry {
  vk_ref<vk_tbitmap> bitmap;  // null for a material cursor
  int materialindex;          // material of the installed level's world; 0 for a bitmap cursor
  float sizex, sizey;
  float offsetx, offsety;  // added to the position (the hot spot) to get the drawing point
  float posx, posy;
  int render;  // draw type of the blit, or render type of the sprite
};
static_assert(sizeof(vk_tcursorentry) == 36, "a cursor is nine words");

struct vk_tcursor {
  int flags;
  int current;
  vk_ref<vk_txarray> cursors;  // array kind, one vk_tcursorentry per cell
};
static_assert(sizeof(vk_tcursor) == 12, "the cursor state is three words");

// What material cursors need of the installed game level, registered by the game layer. Every
// member may be null; without hooks (or with no installed level) material cursors cannot be made.
struct vk_tcursorlevelhooks {
  // Whether a level is installed.
  int (*isinstalled)();
  // Index of the first material of that name in the level's world, -1 for none.
  int (*getnamedmaterial)(const char *name);
  // The level camera's position and angles.
  void (*getcamera)(float pos[3], int ang[3]);
  // The moving cylinder test of the level's world: non-zero on a hit, the contact then in end.
  int (*testcylinder)(const float start[3], float radius, float end[3]);
};
void vk_cursor_setlevelhooks(const vk_tcursorlevelhooks *hooks);
const vk_tcursorlevelhooks *vk_cursor_getlevelhooks();

int vk_cursor_importcb();
int vk_cursor_ginstall();
void vk_cursor_install();
void vk_cursor_uninstall();
void vk_cursor_insert(vk_tbitmap *bitmap, const char *materialname, float sizex, float sizey, float centerx,
                      float centery, int render);
void vk_cursor_free();
void vk_cursor_enable();
void vk_cursor_disable();
int vk_cursor_isenabled();
void vk_cursor_enabledisplay();
void vk_cursor_disabledisplay();
int vk_cursor_isdisplayenabled();
void vk_cursor_enablecontrolmode(int mode);
void vk_cursor_disablecontrolmode(int mode);
int vk_cursor_iscontrolmodeenabled(int mode);
int vk_cursor_getnbcursor();
int vk_cursor_getcurrent();
void vk_cursor_setcurrent(int index);
float vk_cursor_getposx(int index);
float vk_cursor_getposy(int index);
void vk_cursor_setpos(int index, float posx, float posy);
void vk_cursor_getpos3d(int index, float *posx, float *posy, float *posz);
void vk_cursor_manage();
void vk_cursor_display();
// The state, null before install (for tests).
vk_tcursor *vk_cursor_getstate();
