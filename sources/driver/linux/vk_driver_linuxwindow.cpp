// The window side of this machine's platform layer: the engine window of every display kind, its
// set-mode with sizes, placement and styles, the colour tables, the display stop, the full-screen
// release and restore around focus loss and the full-screen switch, the message pump, and the
// presentation of the software frame.
//
// SDL stands in for the system's window services: its video subsystem is the window class, an SDL
// window the engine window (fixed for "gdi", resizable for the OpenGL kinds), a full screen is
// SDL's desktop full screen for every kind (no display-mode change: the OpenGL kinds stretch,
// "gdi" draws at the origin), and the "gdi" frame is copied into the window surface.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_screenmode.h"

namespace {

enum {
  // Placement is asked again while the window is not where and as large as it was asked to be,
  // at most this often (a window manager may keep its own idea).
  kplacementtries = 5,
  // Rounds of window requests before a set-mode gives up.
  kwindowrounds = 3,
};

struct displaystate {
  SDL_Window *window;  // the engine window; none before the first window set-mode and in "console"
  uint32_t windowid;
  int active;          // 1 while the window has the focus
  int displayset;      // 1 from a window set-mode to the next display stop that is not a release
  int deactivated;     // 1 while a full-screen display is released because the window lost focus
  int fullscreen;      // the full-screen request
  int systemkeysoff;   // 1 while this run has the screensaver switched off
  int cursorhidden;
  int wheelcount;
  int mousecentrex;
  int mousecentrey;
  uint32_t *colourtable;  // RGB565 to the window's format, 65,536 entries
  SDL_Surface *surface;   // the window surface last presented into, and its size
  int surfacex;
  int surfacey;
  vk_tstring title;
};

displaystate g_display;

void freecolourtable() {
  vk_mem_dealloc(g_display.colourtable, VK_HERE);
  g_display.colourtable = nullptr;
}

void buildcolourtable(int bitpixel) {
  freecolourtable();
  g_display.colourtable = vk_driver_colourtablenew(bitpixel);
}

void destroywindow() {
  if (g_display.window == nullptr) return;
  SDL_DestroyWindow(g_display.window);
  g_display.window = nullptr;
  g_display.windowid = 0;
  g_display.surface = nullptr;
}

// Asks for the client area at (x, y) of w x h until the window is there (bounded).
void place(int x, int y, int w, int h) {
  for (int i = 0; i < kplacementtries; i++) {
    SDL_SetWindowSize(g_display.window, w, h);
    SDL_SetWindowPosition(g_display.window, x, y);
    SDL_PumpEvents();
    int ax = 0, ay = 0, aw = 0, ah = 0;
    SDL_GetWindowPosition(g_display.window, &ax, &ay);
    SDL_GetWindowSize(g_display.window, &aw, &ah);
    if (ax == x && ay == y && aw == w && ah == h) return;
  }
}

// Creates the engine window for the current mode, placed and sized: a full screen covers the
// desktop; a window is centred on it with a client area of the mode's size.
bool createwindow(int kind) {
  if (!vk_driver_linuxstartvideo()) {
    fprintf(stderr, "SDL: the video could not start: %s\n", SDL_GetError());
    return false;
  }
  SDL_ShowCursor(g_display.cursorhidden ? SDL_DISABLE : SDL_ENABLE);
  int w = 0, h = 0;
  vk_driver_getdesktopsize(&w, &h);
  int modex = vk_screen_getsizex(), modey = vk_screen_getsizey();
  if (w <= 0 || h <= 0) {
    w = modex;
    h = modey;
  }
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (vk_driver_isopenglkind(kind)) flags |= SDL_WINDOW_OPENGL;
  if (g_display.fullscreen)
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  else if (vk_driver_isopenglkind(kind))
    flags |= SDL_WINDOW_RESIZABLE;
  // The OpenGL kinds ask for a pixel format with 24 depth bits, then 32, then 16. A display
  // server that refuses them all is asked again a little later (a busy server can fail a
  // request it grants a moment after), three rounds in all.
  for (int round = 0; round < kwindowrounds && g_display.window == nullptr; round++) {
    if (round > 0) SDL_Delay(100 * round);
    for (int attempt = 0; attempt < (vk_driver_isopenglkind(kind) ? 3 : 1) && g_display.window == nullptr; attempt++) {
      if (vk_driver_isopenglkind(kind)) vk_driver_linuxglprepare(attempt);
      g_display.window = SDL_CreateWindow(g_display.title, 0, 0, w > 0 ? w : 1, h > 0 ? h : 1, flags);
    }
  }
  if (g_display.window == nullptr) {
    fprintf(stderr, "SDL: the window could not be created: %s\n", SDL_GetError());
    return false;
  }
  g_display.windowid = SDL_GetWindowID(g_display.window);
  g_display.mousecentrex = w >> 1;
  g_display.mousecentrey = h >> 1;
  g_display.active = 1;
  SDL_RaiseWindow(g_display.window);
  if (g_display.fullscreen) {
    g_display.mousecentrex = modex >> 1;
    g_display.mousecentrey = modey >> 1;
    place(0, 0, w, h);
  } else {
    // SDL places and sizes the client area; the frame (none without a window manager) is
    // counted in the centring.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(g_display.window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    int x = (w - (modex + left + right)) >> 1;
    int y = (h - (modey + top + bottom)) >> 1;
    place((x > 0 ? x : 0) + left, (y > 0 ? y : 0) + top, modex, modey);
  }
  return true;
}

// The "gdi" frame: converted by the colour table and copied into the window surface at the
// origin (a full-screen window shows it in its top-left corner, the rest black).
void presentgdi() {
  const uint16_t *frame = static_cast<const uint16_t *>(vk_screen_getbuffer());
  if (!g_display.active || g_display.window == nullptr || frame == nullptr || g_display.colourtable == nullptr) return;
  SDL_Surface *surface = SDL_GetWindowSurface(g_display.window);
  if (surface == nullptr) return;
  if (surface != g_display.surface || surface->w != g_display.surfacex || surface->h != g_display.surfacey) {
    SDL_FillRect(surface, nullptr, 0);
    g_display.surface = surface;
    g_display.surfacex = surface->w;
    g_display.surfacey = surface->h;
  }
  int modex = vk_screen_getsizex(), modey = vk_screen_getsizey();
  int w = modex < surface->w ? modex : surface->w;
  int h = modey < surface->h ? modey : surface->h;
  if (w <= 0 || h <= 0) return;
  bool fifteen = vk_screen_getbitpixel() == 15;
  uint8_t *pixels = static_cast<uint8_t *>(surface->pixels);
  if (!fifteen && surface->format->format == SDL_PIXELFORMAT_RGB888) {
    // The surface has the table's own format: rows are converted straight into it.
    for (int y = 0; y < h; y++)
      vk_dsp_flush16to32(frame + y * modex, pixels + y * surface->pitch, g_display.colourtable, w);
  } else {
    // Converted whole into a scratch buffer, which SDL copies into the surface's format.
    int bytes = fifteen ? 2 : 4;
    void *scratch = vk_scratchbuffer_lock(modex * modey * bytes);
    if (fifteen)
      vk_dsp_flush16to15(frame, scratch, g_display.colourtable, modex * modey);
    else
      vk_dsp_flush16to32(frame, scratch, g_display.colourtable, modex * modey);
    SDL_ConvertPixels(w, h, fifteen ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB888, scratch, modex * bytes,
                      surface->format->format, pixels, surface->pitch);
    vk_scratchbuffer_unlock(1);
  }
  SDL_UpdateWindowSurface(g_display.window);
}

// One message of the queue; 1 for a paint, after which the pump takes no further message.
int dispatch(const SDL_Event &e) {
  switch (e.type) {
    case SDL_QUIT:
      vk_driver_linuxclose();
    case SDL_MOUSEWHEEL: {
      if (e.wheel.windowID != g_display.windowid) break;
      int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (y > 0) g_display.wheelcount++;
      if (y < 0) g_display.wheelcount--;
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      vk_driver_linuxinputevent(&e);
      break;
    case SDL_WINDOWEVENT:
      // Messages of windows that set-mode has destroyed since are not for the engine window.
      if (e.window.windowID != g_display.windowid) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          g_display.active = 0;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          g_display.active = 1;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          // A "gdi" window is redrawn from the draw buffer (a nested run of the pump follows).
          if (vk_screen_getdriverid() == vk_driver_screentypegdi) vk_driver_screenflush2d();
          return 1;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Platform start and stop

void vk_driver_linuxwindowinstall() {
  memset(&g_display, 0, sizeof g_display);
  vk_str_copy(g_display.title, vk_driver_linuxclassname);
}

void vk_driver_linuxwindowuninstall() {
  vk_driver_linuxshowcursor(1);
  vk_driver_opengluninstall();
  vk_driver_linuxgldeletecontext();
  destroywindow();
  if (g_display.systemkeysoff) vk_driver_linuxrestoresystemkeys();
}

SDL_Window *vk_driver_linuxgetwindow() { return g_display.window; }
int vk_driver_linuxisfullscreen() { return g_display.fullscreen; }
int vk_driver_linuxisactive() { return g_display.active; }

int vk_driver_linuxtakewheelcount() {
  int n = g_display.wheelcount;
  g_display.wheelcount = 0;
  return n;
}

void vk_driver_linuxshowcursor(int show) {
  g_display.cursorhidden = show ? 0 : 1;
  if (vk_driver_linuxisvideostarted()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void vk_driver_linuxdisablesystemkeys() {
  if (vk_driver_linuxisvideostarted()) SDL_DisableScreenSaver();
  g_display.systemkeysoff = 1;
}

void vk_driver_linuxrestoresystemkeys() {
  if (vk_driver_linuxisvideostarted()) SDL_EnableScreenSaver();
  g_display.systemkeysoff = 0;
}

void vk_driver_linuxclose() {
  vk_driver_linuxuninstall();
  vk_driver_exit();
}

// ---------------------------------------------------------------------------------------------
// Display stop, set-mode, full-screen release, restore and switch

void vk_driver_stopdisplay() {
  vk_screen_setolddriverid(vk_screen_getdriverid());
  // The OpenGL presentation objects go with their context, whatever kind comes next.
  vk_driver_opengluninstall();
  vk_driver_linuxgldeletecontext();
  // The draw buffer of "console" and "gdi" (the OpenGL kinds' went with their set-up).
  vk_screen_deallocbuffer();
  if (!g_display.deactivated) g_display.displayset = 0;
  freecolourtable();
  vk_screen_freemode();
}

void vk_driver_screensetmode(int nummode) {
  (void)nummode;
  // The current mode is already the new one: the stop frees the draw buffer and the mode table,
  // which is registered again in the same order, so every mode keeps its index.
  vk_driver_stopdisplay();
  vk_driver_enumeratemodes();
  destroywindow();
  freecolourtable();
  int kind = vk_screen_getdriverid();
  if (kind == vk_driver_screentypeconsole) {
    // A draw buffer that is not shown; no window, no cursor change.
    vk_screen_allocbuffer();
    vk_screen_setbuffer1(vk_screen_getbuffer());
    vk_screen_setbuffer2(vk_screen_getbuffer());
    return;
  }
  if (!createwindow(kind)) {
    if (vk_driver_isopenglkind(kind)) vk_driver_fatalbox("OpenGL ChoosePixelFormat() / SetPixelFormat() error!");
    vk_driver_fatalbox("Windows error");
  }
  vk_screen_setbuffer1(nullptr);
  vk_screen_setbuffer2(nullptr);
  if (vk_driver_isopenglkind(kind)) {
    // The context's set-up allocates the draw buffer and makes it buffer 1 and 2.
    int made = vk_driver_linuxglcreatecontext(g_display.window, kind);
    if (made == 0)
      vk_driver_fatalbox(kind == vk_driver_screentypeopengl4
                             ? "OpenGL wglCreateContext() and wglCreateContextAttribsARB() error!"
                             : "OpenGL wglCreateContext() error!");
    if (made < 0) vk_driver_fatalbox("OpenGL wglMakeCurrent() error!");
    vk_driver_openglinstall();
  } else {
    // "gdi" draws into the draw buffer through its colour table.
    vk_screen_allocbuffer();
    if (kind == vk_driver_screentypegdi) buildcolourtable(vk_screen_getbitpixel());
  }
  if (!g_display.deactivated) g_display.displayset = 1;
  if (g_display.fullscreen || vk_driver_iskeyboardinstalled()) vk_driver_linuxshowcursor(0);
}

void vk_driver_linuxdeactivate() {
  if (!g_display.displayset || g_display.deactivated) return;
  g_display.deactivated = 1;
  vk_driver_openglreleaseresources();
  vk_driver_linuxshowcursor(1);
  vk_driver_linuxrestoresystemkeys();
  vk_driver_stopdisplay();
  if (g_display.window) SDL_MinimizeWindow(g_display.window);
}

void vk_driver_linuxreactivate() {
  if (!g_display.displayset || !g_display.deactivated) return;
  g_display.deactivated = 0;
  if (g_display.window) {
    SDL_RestoreWindow(g_display.window);
    SDL_ShowWindow(g_display.window);
  }
  vk_driver_enumeratemodes();
  vk_screen_setmode(0, 0, 0, vk_screen_getcurrentmode(), nullptr);
  vk_driver_linuxdisablesystemkeys();
  vk_driver_openglrestoreresources();
}

void vk_driver_linuxswitchfullscreen(int value) {
  int kind = vk_screen_getdriverid();
  if (kind == vk_driver_screentypeconsole || kind == vk_driver_screentypegdi || vk_driver_opengluploading()) return;
  g_display.active = 0;
  vk_driver_linuxdeactivate();
  g_display.fullscreen = value;
  vk_driver_linuxreactivate();
  g_display.active = 1;
}

void vk_driver_extsetint(int type, int value) {
  if (type == vk_driver_extfullscreenmode) vk_driver_linuxswitchfullscreen(value);
}

// ---------------------------------------------------------------------------------------------
// Message pump and presentation

void vk_driver_readinput() {
  vk_driver_framepacing();
  if (vk_driver_linuxisvideostarted()) {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      // A click made before this poll's one was read stays in the queue for a later poll.
      if (vk_driver_linuxpresswaits(&e)) break;
      if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || dispatch(e)) break;
    }
  }
  // A full screen in the background gives its display up and waits for the focus. (The OpenGL
  // kinds do so only while their back end holds textures.)
  int kind = vk_screen_getdriverid();
  if (!g_display.active && g_display.fullscreen && (!vk_driver_isopenglkind(kind) || vk_driver_openglholdstextures())) {
    vk_driver_linuxdeactivate();
    // Only a window that was released can get the focus back: without one there is nothing to
    // wait for.
    SDL_Event e;
    while (!g_display.active && g_display.deactivated && g_display.window && SDL_WaitEvent(&e)) dispatch(e);
  }
  vk_driver_linuxreactivate();
  vk_driver_mousepoll();
  vk_driver_joystickpoll();
  vk_driver_keyboardpoll();
}

void vk_driver_linuxpresent2d() {
  int kind = vk_screen_getdriverid();
  if (kind == vk_driver_screentypegdi) presentgdi();
  // The OpenGL kinds draw the draw buffer as screen quads of their context, and swap; not while a
  // full screen is in the background.
  if (vk_driver_isopenglkind(kind) && (g_display.active || !g_display.fullscreen) && vk_driver_linuxglhascontext()) {
    vk_driver_openglflush2d();
    vk_driver_openglswap();
  }
}

void vk_driver_screenflush2d() {
  vk_driver_linuxpresent2d();
  vk_driver_readinput();
}
