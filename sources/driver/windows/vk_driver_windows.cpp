// The platform layer of the Windows machine: process start and stop, clocks and frame pacing on
// the performance counter, console, message boxes, memory, processes, keyboard capture, dynamic
// libraries, the desktop and the display-mode table. The window itself is
// vk_driver_windowswindow.cpp's, threads and the lock vk_driver_windowsthread.cpp's.
#include "driver/windows/vk_driver_windows.h"

#include <windows.h>
#include <d3d9.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_screenmode.h"

// Implements the driver's platform services on Win32. Install zeroes the shared platform record,
// then registers the window class, fills the mode table, starts the frame clock and creates the
// lock; uninstall stops the display before it releases what the display used. Frame stamps come
// from one shifted performance counter, which the pacing code reads through stampnow. File names
// are rewritten to backslash form before they reach the system, and loaded libraries are handed
// out as low handle records rather than as raw module handles.
const char vk_driver_windowsclassname[] = "Morvelan Vk";

namespace {

// Zeroed as a whole by each install, the external plugin table included. The counter offset and
// the Direct3D mode list live outside it and so survive a restart of the driver.
struct platformstate {
  vk_texternplugin *externplugin;
  vk_tstring classname;
  vk_tdriverplatformextension extension;
  // Milliseconds per counter tick; a 10 MHz counter gives 0.0001.
  float mspertick;
  // An empty string means the directory could not be read, and uninstall then leaves the current
  // directory alone.
  vk_tstring saveddirectory;
  int keyboardinstalled;
  vk_driver_pacing pacing;  // stamps in ms of the whole 64-bit counter, not of its low 32 bits
  int nbcore;
};

platformstate g_platform;
// Ticks added to every counter reading.
int64_t g_counteroffset;

// Milliseconds of the whole counter by the frame-stamp rule (times the milliseconds per tick, plus
// 1). Two readings of the 64-bit counter are always ordered, whatever its low 32 bits do.
int64_t stampnow() {
  // The product is taken in long double because a float keeps only 24 significant bits, too few
  // for a large counter. At 0.0001 ms per tick, 55000 ticks make about 5.5, cut to 5, and the
  // stamp is 6.
  return static_cast<int64_t>(static_cast<long double>(vk_driver_windowscounter()) *
                              static_cast<long double>(g_platform.mspertick)) +
         1;
}

// The Direct3D 9 adapter's modes, each width, height and depth once, with the adapter mode's
// index. They are read once per process (the library and its object are costly to make, and the
// driver starts many times in one test program); without the library, its object or the adapter's
// mode the list stays empty.
struct direct3dmode {
  int width, height, bits, index;
};
enum { kmaxdirect3dmodes = 256 };
direct3dmode g_direct3dmodes[kmaxdirect3dmodes];
// -1 means not read yet; 0 or more means the read was done, even if it found nothing.
int g_nbdirect3dmode = -1;

void readdirect3dmodes() {
  // Set before the first early return, so a failed read is not tried again at the next driver
  // start.
  g_nbdirect3dmode = 0;
  HMODULE library = LoadLibraryA("d3d9.dll");
  if (library == nullptr) return;
  typedef IDirect3D9 *(WINAPI * createfunction)(UINT);
  // Looked up at run time, so the program can start on a machine without the library.
  auto create = reinterpret_cast<createfunction>(reinterpret_cast<void *>(GetProcAddress(library, "Direct3DCreate9")));
  IDirect3D9 *d3d = create ? create(D3D_SDK_VERSION) : nullptr;
  D3DDISPLAYMODE desktop;
  // Only the success of this call matters; the desktop mode it returns is not used.
  if (d3d && d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop) == D3D_OK) {
    const D3DFORMAT formats[2] = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
    for (D3DFORMAT format : formats) {
      int bits = format == D3DFMT_R5G6B5 ? 16 : 32;
      UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
      for (UINT i = 0; i < count && g_nbdirect3dmode < kmaxdirect3dmodes; i++) {
        D3DDISPLAYMODE mode;
        if (d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &mode) != D3D_OK) continue;
        direct3dmode m = {static_cast<int>(mode.Width), static_cast<int>(mode.Height), bits, static_cast<int>(i)};
        bool known = false;
        // Direct3D lists a size once per refresh rate, and only the first is kept. If 1024x768
        // comes at indices 4 and 5, one entry with index 4 remains. The index counts within its
        // own format, so it has meaning only together with the depth.
        for (int k = 0; k < g_nbdirect3dmode && !known; k++)
          known = g_direct3dmodes[k].width == m.width && g_direct3dmodes[k].height == m.height &&
                  g_direct3dmodes[k].bits == m.bits;
        if (!known) g_direct3dmodes[g_nbdirect3dmode++] = m;
      }
    }
  }
  // The object's code lives in the library, so it is released before the library is unloaded.
  if (d3d) d3d->Release();
  FreeLibrary(library);
}

// The adapter's modes as "d3d9" (buffer 1 is the adapter mode's index); none without Direct3D 9.
void registerdirect3dmodes() {
  if (g_nbdirect3dmode < 0) readdirect3dmodes();
  for (int k = 0; k < g_nbdirect3dmode; k++) {
    const direct3dmode &m = g_direct3dmodes[k];
    // The index travels as a pointer value and is not an address to read through. Registering
    // again adds nothing, since the table refuses identical entries.
    vk_screen_insertmode(m.width, m.height, m.bits, vk_driver_screentyped3d9, vk_wordtoptr(static_cast<uint32_t>(m.index)),
                         nullptr, "d3d9");
  }
}

// Starts a program with its own name first and the argument second on its command line; the
// process handle, or null.
HANDLE spawn(const char *filename, const char *argument) {
  vk_tstring path;
  vk_driver_windowstoplatform(path, filename);
  if (path[0] == 0) return nullptr;
  char commandline[vk_stringsize * 2 + 8];
  // The path is quoted so that spaces do not split it, while the argument goes in as it is: "-a
  // -b" reaches the program as two arguments.
  if (argument && argument[0])
    snprintf(commandline, sizeof commandline, "\"%s\" %s", path, argument);
  else
    snprintf(commandline, sizeof commandline, "\"%s\"", path);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  memset(&process, 0, sizeof process);
  if (!CreateProcessA(path, commandline, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return nullptr;
  // The thread handle is not needed; the process handle passes to the caller, who must close it.
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start and stop

void vk_driver_windowspreinstall() {}

void vk_driver_windowsinstall(vk_tdriverplatformextension *platformextension) {
  memset(&g_platform, 0, sizeof g_platform);
  if (platformextension) g_platform.extension = *platformextension;
  vk_str_copy(g_platform.classname, vk_driver_windowsclassname);
  // The engine window needs this class, so a failure here ends the process.
  if (!vk_driver_windowsregisterclass(GetModuleHandleA(nullptr))) {
    vk_driver_messagebox("Unable to register window class!");
    vk_driver_exitfatal();
  }
  if (GetCurrentDirectoryA(vk_stringmax, g_platform.saveddirectory) == 0) g_platform.saveddirectory[0] = 0;
  vk_driver_inputinstall();
  vk_driver_enumeratemodes();
  timeBeginPeriod(1);
  LARGE_INTEGER frequency;
  // The fallback of 1000 ticks per second avoids a division by zero and makes one tick one
  // millisecond.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) frequency.QuadPart = 1000;
  g_platform.mspertick = static_cast<float>(1000.0 / static_cast<double>(frequency.QuadPart));
  // Needs the tick length computed just above. Both stamps start equal, so no time has passed yet.
  g_platform.pacing.framestamp = g_platform.pacing.previousstamp = stampnow();
  // The same value that vk_driver_gettimer gives when no frame time is known.
  g_platform.pacing.frametime = 14;
  vk_driver_windowslockinstall();
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  g_platform.nbcore = info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void vk_driver_windowsuninstall() {
  // The display stops before its draw buffer is freed, and further down the window goes before its
  // class, since Windows will not unregister a class that still has windows.
  vk_driver_stopdisplay();
  vk_screen_deallocbuffer();
  vk_driver_inputuninstall();
  if (g_platform.saveddirectory[0]) SetCurrentDirectoryA(g_platform.saveddirectory);
  vk_driver_windowswindowuninstall();
  vk_driver_windowsunregisterclass();
  vk_driver_windowslockuninstall();
}

void vk_driver_windowspostuninstall() {}

void vk_driver_setexternplugin(vk_texternplugin *table) { g_platform.externplugin = table; }
vk_texternplugin *vk_driver_getexternplugin() { return g_platform.externplugin; }

// ---------------------------------------------------------------------------------------------
// Console and messages

void vk_driver_messagebox(const char *text) {
  // Printed first, because the message box blocks until the user closes it.
  vk_driver_printconsol(text);
  MessageBoxA(static_cast<HWND>(vk_driver_windowsgetwindow()), text ? text : "", vk_driver_windowsclassname,
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// ---------------------------------------------------------------------------------------------
// Clocks

int64_t vk_driver_windowscounter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart + g_counteroffset;
}

void vk_driver_windowssetcounteroffset(int64_t offset) {
  g_counteroffset = offset;
  // Both stamps restart from the shifted counter; otherwise the shift itself would look like one
  // very long or negative frame.
  g_platform.pacing.framestamp = g_platform.pacing.previousstamp = stampnow();
}

int vk_driver_getfasttimer() {
  // The low 32 bits as a signed value: at 10 MHz the sign changes about every 215 seconds, so only
  // differences between close readings are meaningful.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(vk_driver_windowscounter())));
}

// Never returns 0, so a caller may divide by it.
int vk_driver_gettimer() { return g_platform.pacing.frametime ? g_platform.pacing.frametime : 14; }

// The mask keeps the count non-negative; it starts again from 0 after about 24.9 days.
int vk_driver_gettimercount() { return static_cast<int>(timeGetTime() & 0x7fffffff); }

// A negative time becomes 0; cast directly, -1 would turn into INFINITE and the sleep would never
// end.
void vk_driver_sleep(int time) { Sleep(time < 0 ? 0 : static_cast<DWORD>(time)); }

void vk_driver_framepacing() { vk_driver_pace(&g_platform.pacing, stampnow); }

// ---------------------------------------------------------------------------------------------
// Date, machine, arithmetic, keyboard capture

void vk_driver_getdate(int *date, int *time) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  vk_driver_packdate(date, time, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

const char *vk_driver_getmachinename() { return "windowsx86"; }

// With the keyboard module the cursor stays hidden over the window.
void vk_driver_installkeyboard() {
  vk_keyboard_cleartable();
  g_platform.keyboardinstalled = 1;
  ShowCursor(FALSE);
}

void vk_driver_uninstallkeyboard() {
  // ShowCursor moves a counter rather than a switch, so the cursor is shown only if a hide came
  // before.
  if (g_platform.keyboardinstalled) ShowCursor(TRUE);
  g_platform.keyboardinstalled = 0;
  vk_driver_windowssetlastcharacter(0);
}

int vk_driver_iskeyboardinstalled() { return g_platform.keyboardinstalled; }

int vk_driver_peekkey() { return vk_driver_windowsgetlastcharacter(); }

// Takes the character and clears it, so a key is returned once; vk_driver_peekkey leaves it in
// place.
int vk_driver_inkey() {
  int c = vk_driver_windowsgetlastcharacter();
  vk_driver_windowssetlastcharacter(0);
  return c;
}

// Works in place: slashes become backslashes and runs of them shrink to one, so "data//img/a.png"
// becomes "data\img\a.png". The result is never longer than the input, so it fits where the name
// was.
void vk_driver_convertnametofilesystem(char *name) {
  if (name == nullptr) return;
  char out[vk_stringsize + 1];
  int w = 0;
  for (int i = 0; i < vk_stringsize && name[i] && w < vk_stringmax; i++) {
    char c = name[i] == '/' ? '\\' : name[i];
    if (c == '\\' && w > 0 && out[w - 1] == '\\') continue;
    out[w++] = c;
  }
  out[w] = 0;
  vk_str_copy(name, out);
}

void vk_driver_windowstoplatform(char *dst, const char *src) {
  vk_str_copy(dst, src ? src : "");
  vk_driver_convertnametofilesystem(dst);
}

// ---------------------------------------------------------------------------------------------
// Processes

int vk_driver_execute(const char *filename, const char *argument) {
  HANDLE process = spawn(filename, argument);
  if (process == nullptr) return 0;
  // Closing the handle does not stop the program, which runs on by itself.
  CloseHandle(process);
  return 1;
}

int vk_driver_run(const char *filename, const char *argument) {
  HANDLE process = spawn(filename, argument);
  if (process == nullptr) return 0;
  // Waits without a time limit. The 1 returned below says that the program started and ended, not
  // that it succeeded.
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  return 1;
}

void vk_driver_exit() {
  // ExitProcess does not go through the C library's normal exit, so text still buffered would be
  // lost.
  fflush(stdout);
  ExitProcess(0);
}

void vk_driver_exitfatal() {
  fflush(stdout);
  ExitProcess(vk_driver_fatalexitcode);
}

// ---------------------------------------------------------------------------------------------
// Dynamic libraries: a module is held through a low handle record.

void *vk_driver_openlibrary(const char *filename) {
  vk_tstring name;
  vk_driver_windowstoplatform(name, filename);
  HMODULE library = LoadLibraryA(name);
  if (library == nullptr) return nullptr;
  void *handle = vk_driver_lowhandlenew(library);
  // Without a record nobody could close the module later, so its reference is given back at once.
  if (handle == nullptr) FreeLibrary(library);
  return handle;
}

void *vk_driver_getlibrary(void *handle, const char *functionname) {
  void *library = vk_driver_lowhandleget(handle);
  if (library == nullptr || functionname == nullptr) return nullptr;
  return vk_driver_librarysymbol(library, functionname, [](void *module, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
  });
}

void vk_driver_closelibrary(void *handle) {
  HMODULE library = static_cast<HMODULE>(vk_driver_lowhandleget(handle));
  if (library == nullptr) return;
  // The native handle was fetched before the record is freed, and an unknown handle has already
  // returned.
  FreeLibrary(library);
  vk_driver_lowhandlefree(handle);
}

bool vk_driver_platformhasfolder(const char *name) { return strchr(name, '/') || strchr(name, '\\'); }

bool vk_driver_platformisreadable(const char *name) {
  vk_tstring path;
  vk_driver_windowstoplatform(path, name);
  // Tests only that the name exists: a folder passes too, and the file is not opened.
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int vk_driver_libraryowns(void *library, uint32_t functionword) {
  HMODULE native = static_cast<HMODULE>(vk_driver_lowhandleget(library));
  if (native == nullptr || functionword == 0) return 0;
  HMODULE owner = nullptr;
  // The word may stand for a trampoline, so its real target is looked up first and the system is
  // then asked which module contains that address. The flags keep that module's reference count
  // unchanged.
  vk_tanyfunction function = vk_driver_lowtrampolinetarget(functionword);
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(reinterpret_cast<uintptr_t>(function)), &owner))
    return 0;
  return owner == native ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Desktop and display modes

void vk_driver_getdesktopsize(int *sizex, int *sizey) {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (sizex) *sizex = w > 0 ? w : 0;
  if (sizey) *sizey = h > 0 ? h : 0;
}

int vk_driver_enumeratemodes() {
  int w = 0, h = 0;
  vk_driver_getdesktopsize(&w, &h);
  // Without a desktop size only the console modes are registered. The order counts, since
  // vk_screen_setmode falls back on entry 0.
  if (w > 0 && h > 0) {
    vk_driver_registerwindowmodes(w, h);
    registerdirect3dmodes();
  }
  vk_driver_registerconsolemodes();
  return 0;
}

void vk_driver_screensetdefaultmode() {
  int w = 0, h = 0;
  vk_driver_getdesktopsize(&w, &h);
  // Leaves room around the window: a 1920x1080 desktop asks for 1888x1016. The -1 starts the
  // search by shape, which takes the nearest "opengl1" mode when none matches exactly.
  vk_screen_setmode(w - 32, h - 64, 16, -1, "opengl1");
}
