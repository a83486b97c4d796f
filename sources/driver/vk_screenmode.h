// Screen module: display modes, the current mode and the 16-bit draw buffer. The driver builds the
// mode table, sets modes and presents the buffer, so they sit on its floor; the drawing on the
// buffer is screen/vk_screen.h.
#pragma once

#include "core/vk_types.h"

// Display kinds (driver ids of the mode table).
enum {
  vk_driver_screentypeconsole = 0,
  vk_driver_screentypeopengl1 = 2,
  vk_driver_screentypeopengl4 = 3,
  vk_driver_screentypegdi = 4,
  vk_driver_screentyped3d9 = 5,
};

struct vk_tscreenmode {
  char drivername[vk_stringsize];
  int32_t sizex;
  int32_t sizey;
  int32_t bitpixel;
  vk_ref<void> buffer1;
  vk_ref<void> buffer2;
  int32_t driverid;
};
static_assert(sizeof(vk_tscreenmode) == 512 + 24, "a mode record is its name and six words");

void vk_screen_setmode(int sizex, int sizey, int bitpixel, int nummode, const char *drivername);
int vk_screen_getcurrentmode();
void vk_screen_flush();
// A function called at every flush before the frame is presented (tests watch the frames a fade
// presents with it); null removes it.
void vk_screen_setflushobserver(void (*observer)());
void vk_screen_clear();
int vk_screen_insertmode(int sizex, int sizey, int bitpixel, int driverid, void *buffer1, void *buffer2,
                         const char *drivername);
void vk_screen_freemode();
int vk_screen_getnbmode();
int vk_screen_getmodesizex(int nummode);
int vk_screen_getmodesizey(int nummode);
int vk_screen_getmodesize(int nummode);
int vk_screen_getmodebitpixel(int nummode);
int vk_screen_getmodedriverid(int nummode);
void *vk_screen_getmodebuffer1(int nummode);
void *vk_screen_getmodebuffer2(int nummode);
char *vk_screen_getmodedrivername(int nummode);
void *vk_screen_getbuffer1();
void vk_screen_setbuffer1(void *buffer);
void *vk_screen_getbuffer2();
void vk_screen_setbuffer2(void *buffer);
void *vk_screen_getbuffer();
void vk_screen_setbuffer(void *buffer);
void vk_screen_allocbuffer();
void vk_screen_deallocbuffer();
int vk_screen_getsizex();
int vk_screen_getsizey();
int vk_screen_getsize();
int vk_screen_getbitpixel();
void vk_screen_setbitpixel(int bitpixel);
int vk_screen_getdriverid();
int vk_screen_getolddriverid();
void vk_screen_setolddriverid(int id);
char *vk_screen_getdrivername();
