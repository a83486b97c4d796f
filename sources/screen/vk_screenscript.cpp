// Script operations of the screen module: display modes, the draw buffers, presentation, pixel
// access, the drawing primitives, bitmap blits, capture and fades.
#include "screen/vk_screen.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Turns a one-argument query into the plain function without arguments that a binding takes. The
// wrapped function is a template argument, so each use in the table makes its own function, which
// fetches script argument 0 itself.
template <int (*op)(int)>
int modeint() {
  return op(I(0));
}
template <void *(*op)(int)>
void *modepointer() {
  return op(I(0));
}
// P(0) goes on untested, so a script can hand a null pointer to the setter; the bitmap operations
// below test theirs first.
template <void (*op)(void *)>
int setpointer() {
  op(P(0));
  // The wrapped setter gives no result, but an int binding must return one, so the script reads 0.
  return 0;
}
template <void (*op)(int)>
int setint() {
  op(I(0));
  return 0;
}

// Only a cast: nothing here checks that the pointer is a bitmap, so callers test the same argument
// with VK_PIMSCRIPT_NULL first.
vk_tbitmap *B(int n) { return static_cast<vk_tbitmap *>(P(n)); }

// A fade of a bitmap to or from a colour.
template <void (*op)(vk_tbitmap *, int, int)>
int fade() {
  // The fades themselves return silently for anything that is not a bitmap; this test is what
  // makes a null one visible to the script author.
  VK_PIMSCRIPT_NULL(P(0), 0);
  // The fade blocks until its last frame, so the script waits here. With a time of 0 or less,
  // vk_screen_fadein and vk_screen_fadeout draw nothing, while vk_screen_fade still runs its two
  // fades of 1024.
  op(B(0), I(1), I(2));
  return 0;
}

// Each row ties a script name to a function. The lambdas capture nothing, so they convert to plain
// function pointers, and they read their arguments by position.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_screen_ginstall", vk_screen_ginstall),
    vk_pim_bindint("vk_screen_setmode", [] {
      vk_screen_setmode(I(0), I(1), I(2), I(3), S(4));
      // The script gets 0 whatever became of the mode switch.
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
    // Bitmap blits, capture and fades: a null bitmap is reported as everywhere.
    vk_pim_bindint("vk_screen_capturebitmap", [] {
      VK_PIMSCRIPT_NULL(P(2), 0);
      vk_screen_capturebitmap(I(0), I(1), B(2));
      return 0;
    }),
    vk_pim_bindint("vk_screen_drawbitmap", [] {
      // Arguments 0 and 1 are the position, 3 the draw type and 4 the draw alpha, as in draw() of
      // the fades.
      VK_PIMSCRIPT_NULL(P(2), 0);
      vk_screen_drawbitmap(I(0), I(1), B(2), I(3), I(4), I(5), I(6), I(7));
      return 0;
    }),
    vk_pim_bindint("vk_screen_drawbitmapblock", [] {
      VK_PIMSCRIPT_NULL(P(6), 0);
      vk_screen_drawbitmapblock(I(0), I(1), I(2), I(3), I(4), I(5), B(6), I(7), I(8), I(9), I(10), I(11));
      return 0;
    }),
    vk_pim_bindint("vk_screen_drawbitmapzoom", [] {
      VK_PIMSCRIPT_NULL(P(8), 0);
      vk_screen_drawbitmapzoom(I(0), I(1), I(2), I(3), I(4), I(5), I(6), I(7), B(8), I(9), I(10), I(11), I(12), I(13));
      return 0;
    }),
    vk_pim_bindint("vk_screen_drawbitmaprotozoom", [] {
      // Nine integers come before the bitmap, so it is argument 9. The index tested here and the
      // one given to B() must change together if the argument list does.
      VK_PIMSCRIPT_NULL(P(9), 0);
      vk_screen_drawbitmaprotozoom(I(0), I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), B(9), I(10), I(11), I(12),
                                   I(13), I(14));
      return 0;
    }),
    vk_pim_bindint("vk_screen_fadein", fade<vk_screen_fadein>),
    vk_pim_bindint("vk_screen_fadeout", fade<vk_screen_fadeout>),
    vk_pim_bindint("vk_screen_fade", fade<vk_screen_fade>),
    vk_pim_bindint("vk_screen_fadebitmap", [] {
      VK_PIMSCRIPT_NULL(P(0), 0);
      VK_PIMSCRIPT_NULL(P(1), 0);
      // Argument 1 is a bitmap here and not a colour, so the fade template cannot serve this
      // operation.
      vk_screen_fadebitmap(B(0), B(1), I(2));
      return 0;
    }),
};

}  // namespace

// The count is taken from the table, so a new row needs no other change.
int vk_screen_importcb() { return vk_pim_importmodule("vk_screen", table, sizeof table / sizeof table[0]); }
int vk_screen_ginstall() { return vk_screen_importcb(); }
