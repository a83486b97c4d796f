// Script operations of the screen module: display modes, the draw buffers, presentation, pixel
// access and the drawing primitives.
#include "screen/vk_screen.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

template <int (*op)(int)>
int modeint() {
  return op(I(0));
}
template <void *(*op)(int)>
void *modepointer() {
  return op(I(0));
}
template <void (*op)(void *)>
int setpointer() {
  op(P(0));
  return 0;
}
template <void (*op)(int)>
int setint() {
  op(I(0));
  return 0;
}

// The bitmap argument at position n of an operation that has nothing to do without the bitmap
// module: a null one is reported.
template <int n>
int bitmaparguments() {
  VK_PIMSCRIPT_NULL(P(n), 0);
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_screen_ginstall", vk_screen_ginstall),
    vk_pim_bindint("vk_screen_setmode", [] {
      vk_screen_setmode(I(0), I(1), I(2), I(3), S(4));
      return 0;
    }),
    vk_pim_bindint("vk_screen_getcurrentmode", vk_screen_getcurrentmode),
    vk_pim_bindint("vk_screen_flush", call0<vk_screen_flush>),
    vk_pim_bindint("vk_screen_clear", call0<vk_screen_clear>),
    vk_pim_bindint("vk_screen_insertmode",
                   [] { return vk_screen_insertmode(I(0), I(1), I(2), I(3), P(4), P(5), S(6)); }),
    vk_pim_bindint("vk_screen_freemode", call0<vk_screen_freemode>),
    vk_pim_bindint("vk_screen_getnbmode", vk_screen_getnbmode),
    vk_pim_bindint("vk_screen_getmodesizex", modeint<vk_screen_getmodesizex>),
    vk_pim_bindint("vk_screen_getmodesizey", modeint<vk_screen_getmodesizey>),
    vk_pim_bindint("vk_screen_getmodesize", modeint<vk_screen_getmodesize>),
    vk_pim_bindint("vk_screen_getmodebitpixel", modeint<vk_screen_getmodebitpixel>),
    vk_pim_bindint("vk_screen_getmodedriverid", modeint<vk_screen_getmodedriverid>),
    vk_pim_bindvoid("vk_screen_getmodebuffer1", modepointer<vk_screen_getmodebuffer1>),
    vk_pim_bindvoid("vk_screen_getmodebuffer2", modepointer<vk_screen_getmodebuffer2>),
    vk_pim_bindvoid("vk_screen_getmodedrivername", [] { return static_cast<void *>(vk_screen_getmodedrivername(I(0))); }),
    vk_pim_bindvoid("vk_screen_getbuffer1", vk_screen_getbuffer1),
    vk_pim_bindint("vk_screen_setbuffer1", setpointer<vk_screen_setbuffer1>),
    vk_pim_bindvoid("vk_screen_getbuffer2", vk_screen_getbuffer2),
    vk_pim_bindint("vk_screen_setbuffer2", setpointer<vk_screen_setbuffer2>),
    vk_pim_bindvoid("vk_screen_getbuffer", vk_screen_getbuffer),
    vk_pim_bindint("vk_screen_setbuffer", setpointer<vk_screen_setbuffer>),
    vk_pim_bindint("vk_screen_allocbuffer", call0<vk_screen_allocbuffer>),
    vk_pim_bindint("vk_screen_deallocbuffer", call0<vk_screen_deallocbuffer>),
    vk_pim_bindint("vk_screen_getsizex", vk_screen_getsizex),
    vk_pim_bindint("vk_screen_getsizey", vk_screen_getsizey),
    vk_pim_bindint("vk_screen_getsize", vk_screen_getsize),
    vk_pim_bindint("vk_screen_getbitpixel", vk_screen_getbitpixel),
    vk_pim_bindint("vk_screen_setbitpixel", setint<vk_screen_setbitpixel>),
    vk_pim_bindint("vk_screen_getdriverid", vk_screen_getdriverid),
    vk_pim_bindint("vk_screen_getolddriverid", vk_screen_getolddriverid),
    vk_pim_bindint("vk_screen_setolddriverid", setint<vk_screen_setolddriverid>),
    vk_pim_bindvoid("vk_screen_getdrivername", [] { return static_cast<void *>(vk_screen_getdrivername()); }),
    VK_PIMAUTO(vk_screen_getpixel),
    VK_PIMAUTO(vk_screen_setpixel),
    VK_PIMAUTO(vk_screen_getpixel16),
    VK_PIMAUTO(vk_screen_setpixel16),
    VK_PIMAUTO(vk_screen_drawpixel),
    VK_PIMAUTO(vk_screen_drawline),
    VK_PIMAUTO(vk_screen_drawsquare),
    VK_PIMAUTO(vk_screen_drawbox),
    // Bitmaps have no module yet: the blits, captures and fades have nothing to work on, and a
    // null bitmap is reported as everywhere.
    vk_pim_bindint("vk_screen_capturebitmap", bitmaparguments<2>),
    vk_pim_bindint("vk_screen_drawbitmap", bitmaparguments<2>),
    vk_pim_bindint("vk_screen_drawbitmapblock", bitmaparguments<6>),
    vk_pim_bindint("vk_screen_drawbitmapzoom", bitmaparguments<8>),
    vk_pim_bindint("vk_screen_drawbitmaprotozoom", bitmaparguments<9>),
    vk_pim_bindint("vk_screen_fadein", bitmaparguments<0>),
    vk_pim_bindint("vk_screen_fadeout", bitmaparguments<0>),
    vk_pim_bindint("vk_screen_fade", bitmaparguments<0>),
    vk_pim_bindint("vk_screen_fadebitmap", [] {
      VK_PIMSCRIPT_NULL(P(0), 0);
      return bitmaparguments<1>();
    }),
};

}  // namespace

int vk_screen_importcb() { return vk_pim_importmodule("vk_screen", table, sizeof table / sizeof table[0]); }
int vk_screen_ginstall() { return vk_screen_importcb(); }
