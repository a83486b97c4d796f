// The window side of the Windows platform layer: the window class and the engine window of every
// display kind, set-mode with sizes, placement and styles, the colour tables, the display stop,
// the full-screen release and restore, the message pump with its window procedure, the keyboard
// and mouse polls, and the presentation of the software frame ("gdi": a device-independent
// bitmap copy into the window).
#include <windows.h>

#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driverd3d9.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "driver/vk_screenmode.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

const DWORD kwindowstyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD kopenglstyle = kwindowstyle | WS_SIZEBOX | WS_MAXIMIZEBOX;
const DWORD kfullscreenstyle = WS_POPUP | WS_VISIBLE;

// The accessibility settings found when the system keys were switched off.
struct systemkeys {
  STICKYKEYS sticky;
  TOGGLEKEYS toggle;
  FILTERKEYS filter;
};

struct displaystate {
  HINSTANCE instance;
  int classregistered;
  HWND window;         // the engine window; none before the first window set-mode and in "console"
  int active;          // 1 while the window is active
  int displayset;      // 1 from a window set-mode to the next display stop that is not a release
  int deactivated;     // 1 while a full-screen display is released because the window lost focus
  int fullscreen;      // the full-screen request
  int systemkeysoff;   // 1 while this run has the screensaver switched off
  systemkeys savedkeys;
  int wheelcount;
  int lastx, lasty;    // the last mouse position of a windowed poll
  vk_driver_buttonlatch mouse;  // mouse buttons (kleft, kright, kmiddle)
  int pressx, pressy;  // where the last press taken since the last poll was made (client area)
  int pressplaced;     // 1 while pressx and pressy hold such a press
  int presswaited;     // pumps a press has been left in the queue for
  int mousecentrex, mousecentrey;
  int bitmaporiginx, bitmaporiginy;
  BITMAPINFO bitmapinfo;
  uint32_t *colourtable;  // RGB565 to the window's format, 65,536 entries
  int lastcharacter;
  int raw[256];        // 1 while the key of that scan code is down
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

// The header of the bitmap copy: rows top-down, 16 bits for a 15-bit mode.
void buildbitmapheader() {
  BITMAPINFOHEADER &h = g_display.bitmapinfo.bmiHeader;
  memset(&g_display.bitmapinfo, 0, sizeof g_display.bitmapinfo);
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = vk_screen_getsizex();
  h.biHeight = -vk_screen_getsizey();
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(vk_screen_getbitpixel() == 15 ? 16 : vk_screen_getbitpixel());
  h.biCompression = BI_RGB;
  h.biXPelsPerMeter = 1;
  h.biYPelsPerMeter = 2;
  h.biClrImportant = 256;
}

void destroywindow() {
  if (g_display.window == nullptr) return;
  HWND window = g_display.window;
  g_display.window = nullptr;
  DestroyWindow(window);
}

// Where the client area starts inside the whole window (frame and caption skipped).
void readbitmaporigin() {
  RECT whole;
  POINT client = {0, 0};
  g_display.bitmaporiginx = g_display.bitmaporiginy = 0;
  if (!GetWindowRect(g_display.window, &whole) || !ClientToScreen(g_display.window, &client)) return;
  g_display.bitmaporiginx = client.x - whole.left;
  g_display.bitmaporiginy = client.y - whole.top;
}

// Puts the window at (x, y) with the outer size w x h; asked again while it is not there, a
// bounded number of times.
void place(int x, int y, int w, int h) {
  for (int i = 0; i < vk_driver_windowsplacementtries; i++) {
    SetWindowPos(g_display.window, HWND_TOP, x, y, w, h, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    RECT r;
    if (GetWindowRect(g_display.window, &r) && r.left == x && r.top == y && r.right - r.left == w && r.bottom - r.top == h)
      return;
  }
}

// Creates the engine window for the current mode: a full screen covers the desktop; a window is
// centred on it with a client area of the mode's size.
bool createwindow(int kind) {
  int w = 0, h = 0;
  vk_driver_getdesktopsize(&w, &h);
  int modex = vk_screen_getsizex(), modey = vk_screen_getsizey();
  if (w <= 0 || h <= 0) {
    w = modex;
    h = modey;
  }
  DWORD style = g_display.fullscreen ? kfullscreenstyle : vk_driver_isopenglkind(kind) ? kopenglstyle : kwindowstyle;
  g_display.window = CreateWindowExA(0, vk_driver_windowsclassname, g_display.title, kwindowstyle, 0, 0,
                                     modex > 0 ? modex : 1, modey > 0 ? modey : 1, nullptr, nullptr,
                                     g_display.instance, nullptr);
  if (g_display.window == nullptr) return false;
  SetWindowLongPtrA(g_display.window, GWL_STYLE, static_cast<LONG_PTR>(style));
  g_display.active = 1;
  if (g_display.fullscreen) {
    g_display.mousecentrex = modex >> 1;
    g_display.mousecentrey = modey >> 1;
    place(0, 0, w, h);
  } else {
    RECT r = {0, 0, modex, modey};
    AdjustWindowRect(&r, style, FALSE);
    int ww = r.right - r.left, wh = r.bottom - r.top;
    int x = (w - ww) >> 1, y = (h - wh) >> 1;
    g_display.mousecentrex = w >> 1;
    g_display.mousecentrey = h >> 1;
    place(x > 0 ? x : 0, y > 0 ? y : 0, ww, wh);
  }
  SetForegroundWindow(g_display.window);
  readbitmaporigin();
  return true;
}

// The "gdi" frame: converted by the colour table into a scratch buffer and copied into the window
// at the bitmap origin.
void presentgdi() {
  const uint16_t *frame = static_cast<const uint16_t *>(vk_screen_getbuffer());
  if (!g_display.active || g_display.window == nullptr || frame == nullptr || g_display.colourtable == nullptr) return;
  int modex = vk_screen_getsizex(), modey = vk_screen_getsizey();
  if (modex <= 0 || modey <= 0) return;
  bool fifteen = vk_screen_getbitpixel() == 15;
  void *scratch = vk_scratchbuffer_lock(modex * modey * (fifteen ? 2 : 4));
  if (fifteen)
    vk_dsp_flush16to15(frame, scratch, g_display.colourtable, modex * modey);
  else
    vk_dsp_flush16to32(frame, scratch, g_display.colourtable, modex * modey);
  if (HDC dc = GetWindowDC(g_display.window)) {
    SetDIBitsToDevice(dc, g_display.bitmaporiginx, g_display.bitmaporiginy, static_cast<DWORD>(modex),
                      static_cast<DWORD>(modey), 0, 0, 0, static_cast<UINT>(modey), scratch, &g_display.bitmapinfo,
                      DIB_RGB_COLORS);
    ReleaseDC(g_display.window, dc);
  }
  vk_scratchbuffer_unlock(1);
}

// The engine window was closed: the platform stop runs, then the process ends with code 0.
[[noreturn]] void closeengine() {
  vk_driver_windowsuninstall();
  vk_driver_exit();
}

void keydown(WPARAM virtualkey, LPARAM parameter) {
  int scan = static_cast<int>((parameter >> 16) & 0x7f);
  int character = vk_keyboard_virtualkeytokey(vk_keyboard_getinverttranslation(scan), g_display.lastcharacter, 1);
  g_display.lastcharacter = character;
  g_display.raw[scan] = 1;
  int special = 0;
  switch (virtualkey) {
    case VK_PRIOR: special = 0x16; break;
    case VK_NEXT: special = 0x17; break;
    case VK_END: special = 0x03; break;
    case VK_HOME: special = 0x02; break;
    case VK_LEFT: special = 0x13; break;
    case VK_UP: special = 0x11; break;
    case VK_RIGHT: special = 0x14; break;
    case VK_DOWN: special = 0x12; break;
    case VK_INSERT: special = 0x01; break;
    case VK_DELETE: special = 0x04; break;
    default:
      if (virtualkey >= VK_F1 && virtualkey <= VK_F12) special = 0x80 + static_cast<int>(virtualkey - VK_F1);
      break;
  }
  if (special) g_display.lastcharacter = special;
  if (special == 0x8a || (special == 0 && character == 0x8a))
    vk_driver_extsetint(vk_driver_extfullscreenmode, 1 - g_display.fullscreen);
}

constexpr uint32_t kleft = 1, kright = 2, kmiddle = 4;

// The button of a client-area button message, 0 for any other message.
uint32_t buttonof(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: return kleft;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return kright;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return kmiddle;
    default: return 0;
  }
}

bool ispress(UINT message) { return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN; }

LRESULT CALLBACK windowproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      vk_driver_latchpress(&g_display.mouse, buttonof(message));
      g_display.pressx = static_cast<short>(LOWORD(lparam));
      g_display.pressy = static_cast<short>(HIWORD(lparam));
      g_display.pressplaced = 1;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      vk_driver_latchrelease(&g_display.mouse, buttonof(message));
      break;
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) g_display.active = 0;
      if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) g_display.active = 1;
      break;
    case WM_MOUSEACTIVATE:
      g_display.active = 1;
      break;
    case WM_ACTIVATEAPP:
      g_display.active = wparam ? 1 : 0;
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (vk_screen_getdriverid() == vk_driver_screentypegdi) {
        if (BeginPaint(window, &paint)) {
          presentgdi();
          EndPaint(window, &paint);
        }
      } else if (g_display.active) {
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
      } else {
        ValidateRect(window, nullptr);
      }
      return 1;
    }
    case WM_DESTROY:
      return 1;
    case WM_CLOSE:
      closeengine();
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      keydown(wparam, lparam);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      g_display.raw[(lparam >> 16) & 0x7f] = 0;
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_IME_CHAR:
      g_display.lastcharacter = static_cast<int>(wparam);
      break;
    case WM_MOUSEWHEEL: {
      short turn = static_cast<short>(HIWORD(wparam));
      if (turn > 0) g_display.wheelcount++;
      if (turn < 0) g_display.wheelcount--;
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Messages of the engine window, without waiting; stops after a paint message, and before a press
// that must wait for a later poll (it waits with every message after it).
void dispatchpending() {
  MSG message;
  while (g_display.window && PeekMessageA(&message, g_display.window, 0, 0, PM_NOREMOVE)) {
    // A button read from the key state stays down after a release made outside the window until
    // the next input message is taken: a press waits at most three pumps, never for good.
    if (ispress(message.message) && vk_driver_latchpresswaits(&g_display.mouse, buttonof(message.message)) &&
        g_display.presswaited < 3) {
      g_display.presswaited++;
      break;
    }
    if (ispress(message.message)) g_display.presswaited = 0;
    if (!PeekMessageA(&message, g_display.window, 0, 0, PM_REMOVE)) break;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (message.message == WM_PAINT) break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window class and platform stop

int vk_driver_windowsregisterclass(void *instance) {
  memset(&g_display, 0, sizeof g_display);
  vk_str_copy(g_display.title, vk_driver_windowsclassname);
  g_display.instance = static_cast<HINSTANCE>(instance);
  WNDCLASSA c;
  memset(&c, 0, sizeof c);
  c.style = CS_HREDRAW | CS_VREDRAW;
  c.lpfnWndProc = windowproc;
  c.hInstance = g_display.instance;
  c.hIcon = LoadIconA(g_display.instance, "IDI_ICON1");
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  c.lpszMenuName = vk_driver_windowsclassname;
  c.lpszClassName = vk_driver_windowsclassname;
  if (RegisterClassA(&c) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  g_display.classregistered = 1;
  return 1;
}

void vk_driver_windowsunregisterclass() {
  if (g_display.classregistered) UnregisterClassA(vk_driver_windowsclassname, g_display.instance);
  g_display.classregistered = 0;
}

void vk_driver_windowswindowuninstall() {
  while (ShowCursor(TRUE) < 0) {
  }
  vk_driver_opengluninstall();
  vk_driver_linuxgldeletecontext();
  destroywindow();
  // A run that ends after a full-screen restore gives the user's settings back.
  if (g_display.systemkeysoff) vk_driver_windowsrestoresystemkeys();
}

void *vk_driver_windowsgetwindow() { return g_display.window; }
int vk_driver_windowsisfullscreen() { return g_display.fullscreen; }
int vk_driver_windowsisactive() { return g_display.active; }
void vk_driver_windowssetlastcharacter(int character) { g_display.lastcharacter = character; }
int vk_driver_windowsgetlastcharacter() { return g_display.lastcharacter; }

void vk_driver_windowsgetbitmaporigin(int *x, int *y) {
  if (x) *x = g_display.bitmaporiginx;
  if (y) *y = g_display.bitmaporiginy;
}

// Screensaver off; each accessibility feature that is off loses its hot key (and the hot key's
// confirmation) until the restore.
void vk_driver_windowsdisablesystemkeys() {
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
  systemkeys &k = g_display.savedkeys;
  k.sticky.cbSize = sizeof k.sticky;
  k.toggle.cbSize = sizeof k.toggle;
  k.filter.cbSize = sizeof k.filter;
  SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof k.sticky, &k.sticky, 0);
  SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof k.toggle, &k.toggle, 0);
  SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof k.filter, &k.filter, 0);
  const DWORD hotkeys = SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY;
  systemkeys off = k;
  if (!(off.sticky.dwFlags & SKF_STICKYKEYSON)) {
    off.sticky.dwFlags &= ~hotkeys;
    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof off.sticky, &off.sticky, 0);
  }
  if (!(off.toggle.dwFlags & TKF_TOGGLEKEYSON)) {
    off.toggle.dwFlags &= ~hotkeys;
    SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof off.toggle, &off.toggle, 0);
  }
  if (!(off.filter.dwFlags & FKF_FILTERKEYSON)) {
    off.filter.dwFlags &= ~hotkeys;
    SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof off.filter, &off.filter, 0);
  }
  g_display.systemkeysoff = 1;
}

void vk_driver_windowsrestoresystemkeys() {
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  if (g_display.systemkeysoff) {
    systemkeys &k = g_display.savedkeys;
    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof k.sticky, &k.sticky, 0);
    SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof k.toggle, &k.toggle, 0);
    SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof k.filter, &k.filter, 0);
  }
  g_display.systemkeysoff = 0;
}

// Swallows the Windows keys while installed (nothing installs it).
intptr_t vk_driver_keyboardhook(int code, uintptr_t message, void *keyrecord) {
  auto *key = static_cast<KBDLLHOOKSTRUCT *>(keyrecord);
  if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_KEYUP) && key &&
      (key->vkCode == VK_LWIN || key->vkCode == VK_RWIN))
    return 1;
  return CallNextHookEx(nullptr, code, static_cast<WPARAM>(message), reinterpret_cast<LPARAM>(keyrecord));
}

// ---------------------------------------------------------------------------------------------
// Display stop, set-mode, full-screen release, restore and switch

void vk_driver_stopdisplay() {
  vk_screen_setolddriverid(vk_screen_getdriverid());
  vk_driver_opengluninstall();
  vk_driver_linuxgldeletecontext();
  vk_driver_d3d9release();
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
  int kind = vk_screen_getdriverid();
  if (kind == vk_driver_screentypeconsole) {
    vk_screen_allocbuffer();
    vk_screen_setbuffer1(vk_screen_getbuffer());
    vk_screen_setbuffer2(vk_screen_getbuffer());
    return;
  }
  if (!createwindow(kind)) vk_driver_fatalbox("Windows error");
  vk_screen_setbuffer1(nullptr);
  vk_screen_setbuffer2(nullptr);
  buildbitmapheader();
  if (vk_driver_isopenglkind(kind)) {
    int made = vk_driver_linuxglcreatecontext(g_display.window, kind);
    if (made == 0)
      vk_driver_fatalbox(kind == vk_driver_screentypeopengl4
                             ? "OpenGL wglCreateContext() and wglCreateContextAttribsARB() error!"
                             : "OpenGL wglCreateContext() error!");
    vk_driver_openglinstall();
  } else {
    if (kind == vk_driver_screentyped3d9) vk_driver_d3d9setmode(g_display.window, g_display.fullscreen);
    vk_screen_allocbuffer();
    buildcolourtable(vk_screen_getbitpixel());
  }
  if (!g_display.deactivated) g_display.displayset = 1;
  if (g_display.fullscreen || vk_driver_iskeyboardinstalled()) ShowCursor(FALSE);
}

namespace {

void deactivate() {
  if (!g_display.displayset || g_display.deactivated) return;
  g_display.deactivated = 1;
  vk_driver_openglreleaseresources();
  vk_driver_d3d9releaseresources();
  while (ShowCursor(TRUE) < 0) {
  }
  if (g_display.systemkeysoff) vk_driver_windowsrestoresystemkeys();
  vk_driver_stopdisplay();
  if (g_display.window) ShowWindow(g_display.window, SW_MINIMIZE);
}

void reactivate() {
  if (!g_display.displayset || !g_display.deactivated) return;
  g_display.deactivated = 0;
  if (g_display.window) ShowWindow(g_display.window, SW_RESTORE);
  vk_driver_enumeratemodes();
  vk_screen_setmode(0, 0, 0, vk_screen_getcurrentmode(), nullptr);
  vk_driver_windowsdisablesystemkeys();
  vk_driver_openglrestoreresources();
  vk_driver_d3d9restoreresources();
}

}  // namespace

void vk_driver_windowsswitchfullscreen(int value) {
  int kind = vk_screen_getdriverid();
  if (kind == vk_driver_screentypeconsole || kind == vk_driver_screentypegdi || vk_driver_opengluploading() ||
      vk_driver_d3d9uploading())
    return;
  g_display.active = 0;
  deactivate();
  g_display.fullscreen = value;
  reactivate();
  g_display.active = 1;
}

// ---------------------------------------------------------------------------------------------
// Message pump, input polls and presentation

void vk_driver_readinput() {
  vk_driver_framepacing();
  dispatchpending();
  int kind = vk_screen_getdriverid();
  if (!g_display.active && g_display.fullscreen && (!vk_driver_isopenglkind(kind) || vk_driver_openglholdstextures())) {
    deactivate();
    MSG message;
    while (!g_display.active && g_display.deactivated && g_display.window) {
      WaitMessage();
      if (PeekMessageA(&message, g_display.window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
  }
  reactivate();
  vk_driver_mousepoll();
  vk_driver_joystickpoll();
  vk_driver_keyboardpoll();
}

void vk_driver_screenflush2d() {
  int kind = vk_screen_getdriverid();
  if (kind == vk_driver_screentypegdi) presentgdi();
  // A back buffer that cannot be had or locked skips the frame and the pump.
  if (kind == vk_driver_screentyped3d9 && g_display.active && !vk_driver_d3d9flush2d(g_display.colourtable)) return;
  if (vk_driver_isopenglkind(kind) && (g_display.active || !g_display.fullscreen) && vk_driver_linuxglhascontext()) {
    vk_driver_openglflush2d();
    vk_driver_openglswap();
  }
  vk_driver_readinput();
}

void vk_driver_inputinstall() {
  vk_keyboard_setdefaulttranslation();
  vk_driver_joystickinstall();
}

void vk_driver_inputuninstall() { vk_driver_joystickuninstall(); }

// Key messages carry the keyboard's own scan code: it is the platform code.
int vk_driver_scancodetoplatform(int scancode) { return scancode >= 0 && scancode < 128 ? scancode : 0; }

int vk_driver_haswindow() {
  return vk_screen_getdriverid() != vk_driver_screentypeconsole && g_display.window != nullptr;
}

void vk_driver_keyboardpoll() { vk_driver_keyboardpollfrom(g_display.raw); }

void vk_driver_mousepoll() {
  int kind = vk_screen_getdriverid();
  if (!g_display.active || kind == vk_driver_screentypeconsole || g_display.window == nullptr) {
    vk_driver_latchforget(&g_display.mouse);
    g_display.pressplaced = 0;
    vk_driver_mouseclear();
    return;
  }
  vk_mouse_setmiddlebutton(0, 0);
  // Buttons as of the last message taken off the queue (a release outside the window comes as no
  // message to it), each click read pressed, released, then up.
  g_display.mouse.buttons = (GetKeyState(VK_LBUTTON) < 0 ? kleft : 0) | (GetKeyState(VK_RBUTTON) < 0 ? kright : 0) |
                            (GetKeyState(VK_MBUTTON) < 0 ? kmiddle : 0);
  const uint32_t b = vk_driver_latchread(&g_display.mouse);
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  if (g_display.fullscreen || vk_driver_iskeyboardinstalled()) {
    int cx = g_display.mousecentrex, cy = g_display.mousecentrey, shift = 1;
    if (!g_display.fullscreen) {
      RECT r;
      GetWindowRect(g_display.window, &r);
      cx = (r.left + r.right) >> 1;
      cy = (r.top + r.bottom) >> 1;
      shift = 0;
    }
    SetCursorPos(cx, cy);
    int wheel = g_display.wheelcount;
    g_display.wheelcount = 0;
    vk_driver_mousemoved((cursor.x - cx) >> shift, (cursor.y - cy) >> shift, wheel);
  } else {
    ScreenToClient(g_display.window, &cursor);
    // A press given now reads where it was made, not where the pointer has gone since.
    if (g_display.pressplaced && (b & ~g_display.mouse.reported) != 0) {
      cursor.x = g_display.pressx;
      cursor.y = g_display.pressy;
    }
    int wheel = g_display.wheelcount;
    g_display.wheelcount = 0;
    vk_driver_mouseplaced(cursor.x, cursor.y, vk_driver_screengetsizex(), vk_driver_screengetsizey(), wheel,
                          &g_display.lastx, &g_display.lasty);
  }
  vk_driver_latchtaken(&g_display.mouse, b);
  g_display.pressplaced = 0;
  vk_driver_mousebuttons(b & kleft, b & kright, b & kmiddle);
}
