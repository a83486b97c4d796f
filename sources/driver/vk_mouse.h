// Mouse module: four pointer devices (position, movement, three buttons) bounded by one clipping
// box, a cursor drawn by the engine itself into the software frame (a program's bitmap or a
// built-in 8x12 arrow), a count of input-free time that every input read resets, and the
// emulation that drives the pointers from the joysticks. The message pump writes device 0.
#pragma once

#include "core/vk_types.h"

struct vk_tbitmap;

enum {
  vk_mouse_nbdevice = 4,
  // Button codes of getbutton and setbutton.
  vk_mouse_buttondeltaup = 0,
  vk_mouse_buttondeltadown = 1,
  vk_mouse_buttondeltaleft = 2,
  vk_mouse_buttondeltaright = 3,
  vk_mouse_buttondeltatop = 4,
  vk_mouse_buttondeltabottom = 5,
  vk_mouse_buttonleft = 6,
  vk_mouse_buttonmiddle = 7,
  vk_mouse_buttonright = 8,
  vk_mouse_nbbutton = 9,
  // The built-in arrow.
  vk_mouse_arrowsizex = 8,
  vk_mouse_arrowsizey = 12,
};

struct vk_tmousedevice {
  int32_t posx;
  int32_t posy;
  int32_t posz;
  int32_t deltax;
  int32_t deltay;
  int32_t deltaz;
  int32_t leftbutton;
  int32_t middlebutton;
  int32_t rightbutton;
};
static_assert(sizeof(vk_tmousedevice) == 36, "a pointer device is nine words");

// The record of pointer n (null outside 0..3), for the pump.
vk_tmousedevice *vk_mouse_getdevice(int index);

void vk_mouse_install();
void vk_mouse_uninstall();

void vk_mouse_setclipping(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax);
void vk_mouse_resetclipping();
int vk_mouse_getclippingxmin();
int vk_mouse_getclippingxmax();
int vk_mouse_getclippingymin();
int vk_mouse_getclippingymax();
int vk_mouse_getclippingzmin();
int vk_mouse_getclippingzmax();

int vk_mouse_getposx(int index);
int vk_mouse_getposy(int index);
int vk_mouse_getposz(int index);
void vk_mouse_setposx(int index, int value);
void vk_mouse_setposy(int index, int value);
void vk_mouse_setposz(int index, int value);
int vk_mouse_getdeltax(int index);
int vk_mouse_getdeltay(int index);
int vk_mouse_getdeltaz(int index);
void vk_mouse_setdeltax(int index, int value);
void vk_mouse_setdeltay(int index, int value);
void vk_mouse_setdeltaz(int index, int value);
// Button states 0 up, 1 pressed, 2 held, 3 released.
int vk_mouse_getleftbutton(int index);
int vk_mouse_getmiddlebutton(int index);
int vk_mouse_getrightbutton(int index);
void vk_mouse_setleftbutton(int index, int state);
void vk_mouse_setmiddlebutton(int index, int state);
void vk_mouse_setrightbutton(int index, int state);
int vk_mouse_getbutton(int index, int key);
void vk_mouse_setbutton(int index, int key, int value);

// The idle count: milliseconds of input-free frames.
void vk_mouse_resetpower();
int vk_mouse_getpower();

void vk_mouse_setcursorbitmap(vk_tbitmap *bitmap, int drawtype);
vk_tbitmap *vk_mouse_getcursorbitmap();
int vk_mouse_getcursordrawtype();
void vk_mouse_setcursoroffset(int x, int y);
void vk_mouse_getcursoroffset(int *x, int *y);
// Draws the cursor at (x, y) less the cursor offset, keeping what it covers; restore puts that
// back.
void vk_mouse_drawcursor(int x, int y);
void vk_mouse_restorecursor(int x, int y);
void vk_mouse_display();
void vk_mouse_displaydynamic();
void vk_mouse_deviceemulation();

int vk_mouse_importcb();
int vk_mouse_ginstall();
