// The OpenGL context of the engine window on Windows (WGL): the pixel format (depth 24, then 32,
// then 16), a plain context for "opengl1" and a 4.0, then 3.0 compatibility-profile context through
// wglCreateContextAttribsARB for "opengl4", entry points from wglGetProcAddress with the
// library's own exports as the fallback (the first-generation functions are exported by
// opengl32.dll and not given by wglGetProcAddress), the client size and the buffer swap.
// A full screen changes the desktop to its own size at the mode's colour depth while the context
// lives. The 3D present of every kind is here too ("d3d9" presents its device).
#include <windows.h>

#include "driver/vk_driver.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driverd3d9.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_screenmode.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

typedef HGLRC(WINAPI *createcontextattribs)(HDC, HGLRC, const int *);

struct wglstate {
  HWND window;
  HDC dc;
  HGLRC context;
  HMODULE library;       // opengl32.dll, for the exports wglGetProcAddress does not give
  int displaychanged;    // 1 while a full screen holds the changed desktop settings
};

wglstate g_wgl;

// Chooses and sets a double-buffered RGBA format of the mode's colour depth with the given depth
// buffer; false when either call fails.
bool setpixelformat(int depthbits) {
  PIXELFORMATDESCRIPTOR format;
  ZeroMemory(&format, sizeof format);
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = static_cast<BYTE>(vk_screen_getbitpixel());
  format.cDepthBits = static_cast<BYTE>(depthbits);
  int chosen = ChoosePixelFormat(g_wgl.dc, &format);
  return chosen != 0 && SetPixelFormat(g_wgl.dc, chosen, &format);
}

// A context of the version through wglCreateContextAttribsARB (which needs a current context to
// be found: a plain one is made current for the look-up and deleted afterwards).
HGLRC createversioned() {
  HGLRC plain = wglCreateContext(g_wgl.dc);
  if (plain == nullptr) return nullptr;
  HGLRC made = nullptr;
  if (wglMakeCurrent(g_wgl.dc, plain)) {
    auto create = reinterpret_cast<createcontextattribs>(
        reinterpret_cast<void *>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (create) {
      static const int versions[2][2] = {{4, 0}, {3, 0}};
      for (const auto &v : versions) {
        // The compatibility profile: a context without a profile is a core one, where the
        // extension string the back end walks cannot be read.
        const int attributes[] = {0x2091, v[0], 0x2092, v[1], 0x9126, 0x2, 0};
        made = create(g_wgl.dc, nullptr, attributes);
        if (made) break;
      }
    }
    wglMakeCurrent(nullptr, nullptr);
  }
  if (made == nullptr) return plain;
  wglDeleteContext(plain);
  return made;
}

}  // namespace

void vk_driver_linuxglprepare(int) {}

int vk_driver_linuxglcreatecontext(void *window, int kind) {
  vk_driver_linuxgldeletecontext();
  g_wgl.window = static_cast<HWND>(window);
  if (g_wgl.window == nullptr) return 0;
  if (g_wgl.library == nullptr) g_wgl.library = LoadLibraryA("opengl32.dll");
  if (vk_driver_windowsisfullscreen()) {
    int w = 0, h = 0;
    vk_driver_getdesktopsize(&w, &h);
    DEVMODEA mode;
    ZeroMemory(&mode, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmBitsPerPel = static_cast<DWORD>(vk_screen_getbitpixel());
    mode.dmPelsWidth = static_cast<DWORD>(w);
    mode.dmPelsHeight = static_cast<DWORD>(h);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
      vk_driver_fatalbox("OpenGL ChangeDisplaySettings() error!");
    g_wgl.displaychanged = 1;
  }
  g_wgl.dc = GetDC(g_wgl.window);
  if (g_wgl.dc == nullptr) vk_driver_fatalbox("OpenGL GetDC() error!");
  if (!setpixelformat(24) && !setpixelformat(32) && !setpixelformat(16))
    vk_driver_fatalbox("OpenGL ChoosePixelFormat() / SetPixelFormat() error!");
  g_wgl.context = kind == vk_driver_screentypeopengl4 ? createversioned() : wglCreateContext(g_wgl.dc);
  if (g_wgl.context == nullptr) return 0;
  if (!wglMakeCurrent(g_wgl.dc, g_wgl.context)) vk_driver_fatalbox("OpenGL wglMakeCurrent() error!");
  return 1;
}

void vk_driver_linuxgldeletecontext() {
  if (g_wgl.context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(g_wgl.context);
  }
  if (g_wgl.dc) ReleaseDC(g_wgl.window, g_wgl.dc);
  if (g_wgl.displaychanged) ChangeDisplaySettingsA(nullptr, 0);
  g_wgl.context = nullptr;
  g_wgl.dc = nullptr;
  g_wgl.window = nullptr;
  g_wgl.displaychanged = 0;
}

int vk_driver_linuxglhascontext() { return g_wgl.context != nullptr; }

void *vk_driver_openglgetprocaddress(const char *name) {
  if (name == nullptr || name[0] == 0 || g_wgl.context == nullptr) return nullptr;
  PROC found = wglGetProcAddress(name);
  // Some implementations answer 1, 2, 3 or -1 for a name they do not give.
  intptr_t value = reinterpret_cast<intptr_t>(found);
  if (value >= -1 && value <= 3) found = g_wgl.library ? GetProcAddress(g_wgl.library, name) : nullptr;
  return reinterpret_cast<void *>(found);
}

void vk_driver_openglgetclientsize(int *sizex, int *sizey) {
  *sizex = *sizey = 0;
  RECT client;
  if (g_wgl.window == nullptr || !GetClientRect(g_wgl.window, &client)) return;
  *sizex = client.right - client.left;
  *sizey = client.bottom - client.top;
}

int vk_driver_openglwindowisactive() { return vk_driver_windowsisactive(); }

void vk_driver_openglswap() {
  if (g_wgl.context) SwapBuffers(g_wgl.dc);
}

void vk_driver_screenflush3d() {
  int kind = vk_screen_getdriverid();
  if ((kind == vk_driver_screentypeopengl1 || kind == vk_driver_screentypeopengl4) && g_wgl.context &&
      vk_driver_windowsisactive()) {
    vk_gl.glFlush();
    SwapBuffers(g_wgl.dc);
  }
  if (kind == vk_driver_screentyped3d9 && vk_driver_windowsisactive()) vk_driver_d3d9present();
  vk_driver_readinput();
}
