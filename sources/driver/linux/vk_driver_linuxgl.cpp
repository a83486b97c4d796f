// The OpenGL context of the engine window on this machine: SDL chooses the pixel format from the
// attributes set before the window is made and creates the context; entry points come from SDL's
// look-up, the client size from the drawable, and the swap from SDL.
#include <SDL2/SDL.h>

#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_screenmode.h"

namespace {

SDL_GLContext g_context;
SDL_Window *g_window;

SDL_GLContext createversion(int major, int minor) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  return SDL_GL_CreateContext(g_window);
}

}  // namespace

void vk_driver_linuxglprepare(int attempt) {
  static const int depths[] = {24, 32, 16};
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depths[attempt < 0 ? 0 : attempt > 2 ? 2 : attempt]);
}

int vk_driver_linuxglcreatecontext(void *window, int kind) {
  vk_driver_linuxgldeletecontext();
  g_window = static_cast<SDL_Window *>(window);
  if (g_window == nullptr) return 0;
  if (kind == vk_driver_screentypeopengl4) {
    // Version 4.0, then 3.0, with the compatibility profile: a core context of these versions
    // draws nothing through the programs' attributes without further set-up; then a plain one.
    g_context = createversion(4, 0);
    if (g_context == nullptr) g_context = createversion(3, 0);
  }
  if (g_context == nullptr) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    g_context = SDL_GL_CreateContext(g_window);
  }
  if (g_context == nullptr) return 0;
  if (SDL_GL_MakeCurrent(g_window, g_context) != 0) {
    vk_driver_linuxgldeletecontext();
    return -1;
  }
  SDL_GL_SetSwapInterval(0);
  return 1;
}

void vk_driver_linuxgldeletecontext() {
  if (g_context) {
    SDL_GL_MakeCurrent(g_window, nullptr);
    SDL_GL_DeleteContext(g_context);
  }
  g_context = nullptr;
  g_window = nullptr;
}

int vk_driver_linuxglhascontext() { return g_context != nullptr; }

void *vk_driver_openglgetprocaddress(const char *name) {
  return name && name[0] && g_context ? SDL_GL_GetProcAddress(name) : nullptr;
}

void vk_driver_openglgetclientsize(int *sizex, int *sizey) {
  *sizex = *sizey = 0;
  if (g_window == nullptr) return;
  SDL_GL_GetDrawableSize(g_window, sizex, sizey);
}

int vk_driver_openglwindowisactive() { return vk_driver_linuxisactive(); }

void vk_driver_openglswap() {
  if (g_context) SDL_GL_SwapWindow(g_window);
}

void vk_driver_screenflush3d() {
  int kind = vk_screen_getdriverid();
  if ((kind == vk_driver_screentypeopengl1 || kind == vk_driver_screentypeopengl4) && g_context &&
      vk_driver_linuxisactive()) {
    vk_gl.glFlush();
    SDL_GL_SwapWindow(g_window);
  }
  vk_driver_readinput();
}
