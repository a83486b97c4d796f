// The platform layer of this machine (x86 Linux): process start and stop, clocks and frame pacing,
// console, message boxes, memory, processes, threads and the global lock, dynamic libraries, the
// desktop and the display-mode table. The window itself is vk_driver_linuxwindow.cpp's.
#include "driver/linux/vk_driver_linux.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driver_threadspin.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_screenmode.h"

extern char **environ;

const char vk_driver_linuxclassname[] = "Morvelan Vk";

namespace {

struct platformstate {
  vk_texternplugin *externplugin;
  vk_tstring classname;
  vk_tdriverplatformextension extension;
  float mspertick;
  vk_tstring saveddirectory;
  int keyboardinstalled;
  vk_driver_pacing pacing;  // stamps in ms of the whole counter, not of its low 32 bits
  // Characters typed since the program last took one, oldest first: a frame may see several keys
  // (a quick typist, or input sent by a tool), and each is taken by its own read.
  int typed[32];
  int typedcount;
  int keycharacter;  // the last key event gave the newest typed character (its text may replace it)
  int nbcore;
  int desktopx;
  int desktopy;
};

platformstate g_platform;

// The global lock and the condition that thread-state changes are announced on.
// Never destroyed: worker threads may still wait on them when the process ends.
std::recursive_mutex &g_lock = *new std::recursive_mutex;
std::condition_variable_any &g_statechanged = *new std::condition_variable_any;

const auto g_processstart = std::chrono::steady_clock::now();

int64_t counter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Milliseconds of the whole counter, by the frame-stamp rule (times the milliseconds per tick,
// plus 1). The counter's 64 bits take centuries to wrap, so two stamps are always ordered.
int64_t stampnow() {
  return static_cast<int64_t>(static_cast<long double>(counter()) * static_cast<long double>(g_platform.mspertick)) +
         1;
}

// SDL is started once per process and kept: its video subsystem, once started by a window, stays
// to the end of the process.
int g_sdlstarted;
int g_videostarted;

void startsdl() {
  if (g_sdlstarted) return;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // This platform draws through X11 only; no other video back end is tried.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // The screensaver is the user's: only a full-screen display switches it off (SDL's default
  // would switch it off for the whole run).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The pump minimises a full-screen window itself when it loses the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The window surface is the X window's own pixels, not a texture of a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(0) == 0) g_sdlstarted = 1;
}

// Reads the desktop size when a display exists. Until a window has started the video subsystem
// for good, it is let go again at once. The size is read once per process: every start of the
// video subsystem keeps some memory of the X libraries, which many driver starts in one process
// (the tests) would exhaust.
void readdesktop() {
  static int known, desktopx, desktopy;
  g_platform.desktopx = g_platform.desktopy = 0;
  if (!g_sdlstarted) return;
  if (!known) {
    if (!g_videostarted && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_DisplayMode mode;
    if (SDL_GetNumVideoDisplays() > 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      desktopx = mode.w;
      desktopy = mode.h;
    }
    if (!g_videostarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    known = 1;
  }
  g_platform.desktopx = desktopx;
  g_platform.desktopy = desktopy;
}

pid_t spawn(const char *filename, const char *argument) {
  vk_tstring path;
  vk_driver_linuxtoplatform(path, filename);
  vk_tstring arg;
  vk_str_copy(arg, argument ? argument : "");
  // The program gets its own name first and the argument as its first argument.
  char *argv[3] = {path, arg[0] ? arg : nullptr, nullptr};
  // A named path must be an executable file (some spawn paths report a failed start only later).
  if (strchr(path, '/') && access(path, X_OK) != 0) return -1;
  pid_t pid = 0;
  if (posix_spawnp(&pid, path, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start and stop

void vk_driver_linuxpreinstall() {}

void vk_driver_linuxinstall(vk_tdriverplatformextension *platformextension) {
  memset(&g_platform, 0, sizeof g_platform);
  if (platformextension) g_platform.extension = *platformextension;
  vk_str_copy(g_platform.classname, vk_driver_linuxclassname);
  vk_driver_linuxwindowinstall();
  if (getcwd(g_platform.saveddirectory, vk_stringsize) == nullptr) g_platform.saveddirectory[0] = 0;
  startsdl();
  readdesktop();
  vk_driver_inputinstall();
  vk_driver_enumeratemodes();
  g_platform.mspertick = 1.0e-6f;  // the counter runs in nanoseconds
  g_platform.pacing.framestamp = g_platform.pacing.previousstamp = stampnow();
  g_platform.pacing.frametime = 14;
  unsigned cores = std::thread::hardware_concurrency();
  g_platform.nbcore = cores > 0 ? static_cast<int>(cores) : 1;
}

void vk_driver_linuxuninstall() {
  vk_driver_stopdisplay();
  vk_screen_deallocbuffer();
  if (g_platform.saveddirectory[0] && chdir(g_platform.saveddirectory) != 0) {
    // The directory may be gone; nothing else to do.
  }
  vk_driver_inputuninstall();
  vk_driver_linuxwindowuninstall();
}

int vk_driver_linuxstartvideo() {
  startsdl();
  if (g_sdlstarted && !g_videostarted && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) g_videostarted = 1;
  return g_videostarted;
}

int vk_driver_linuxisvideostarted() { return g_videostarted; }

void vk_driver_linuxpostuninstall() {}

void vk_driver_setexternplugin(vk_texternplugin *table) { g_platform.externplugin = table; }
vk_texternplugin *vk_driver_getexternplugin() { return g_platform.externplugin; }

// ---------------------------------------------------------------------------------------------
// Console and messages

void vk_driver_messagebox(const char *text) {
  vk_driver_printconsol(text);
  // A box needs the engine window; without one (console kind, no display) the text is only printed.
  if (SDL_Window *window = vk_driver_linuxgetwindow())
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, g_platform.classname, text ? text : "", window);
}

// ---------------------------------------------------------------------------------------------
// Clocks

int vk_driver_getfasttimer() { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(counter()))); }

int vk_driver_gettimer() { return g_platform.pacing.frametime ? g_platform.pacing.frametime : 14; }

int vk_driver_gettimercount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_processstart);
  return static_cast<int>(static_cast<uint64_t>(ms.count()) & 0x7fffffff);
}

void vk_driver_sleep(int time) {
  if (time < 0) time = 0;
  struct timespec ts = {time / 1000, (time % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void vk_driver_framepacing() { vk_driver_pace(&g_platform.pacing, stampnow); }

// ---------------------------------------------------------------------------------------------
// Date, machine, arithmetic, keyboard capture

void vk_driver_getdate(int *date, int *time) {
  time_t now = ::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  vk_driver_packdate(date, time, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

const char *vk_driver_getmachinename() { return "linuxx86"; }

// With the keyboard module the cursor stays hidden over a window (a full screen hides it anyway).
void vk_driver_installkeyboard() {
  vk_keyboard_cleartable();
  g_platform.keyboardinstalled = 1;
  if (!vk_driver_linuxisfullscreen()) vk_driver_linuxshowcursor(0);
}

void vk_driver_uninstallkeyboard() {
  g_platform.keyboardinstalled = 0;
  g_platform.typedcount = 0;
  g_platform.keycharacter = 0;
  if (!vk_driver_linuxisfullscreen()) vk_driver_linuxshowcursor(1);
}
int vk_driver_iskeyboardinstalled() { return g_platform.keyboardinstalled; }

// The characters of the key and text events (vk_driver_linuxinput.cpp). When the queue is full
// the newest character is dropped (and its key's text cannot replace another's); a key event
// without a character queues nothing.
void vk_driver_linuxtypecharacter(int character, int fromkey) {
  g_platform.keycharacter = 0;
  if (character == 0 ||
      g_platform.typedcount >= static_cast<int>(sizeof g_platform.typed / sizeof g_platform.typed[0]))
    return;
  g_platform.typed[g_platform.typedcount++] = character;
  g_platform.keycharacter = fromkey;
}
void vk_driver_linuxtypetext(int character) {
  if (character == 0) return;
  // The text a key makes replaces the character its key event gave.
  if (g_platform.keycharacter && g_platform.typedcount > 0)
    g_platform.typed[g_platform.typedcount - 1] = character;
  else
    vk_driver_linuxtypecharacter(character, 0);
  g_platform.keycharacter = 0;
}

int vk_driver_peekkey() { return g_platform.typedcount > 0 ? g_platform.typed[0] : 0; }

int vk_driver_inkey() {
  if (g_platform.typedcount == 0) return 0;
  int c = g_platform.typed[0];
  g_platform.typedcount--;
  memmove(g_platform.typed, g_platform.typed + 1, sizeof g_platform.typed[0] * g_platform.typedcount);
  g_platform.keycharacter = 0;
  return c;
}

namespace {

// The first limit characters of src as this file system names them, each run of backslashes one
// slash, kept to the first 511 of them. A run only shortens the name, so dst may be src itself.
void filesystemname(char *dst, const char *src, int limit) {
  int w = 0;
  for (int i = 0; i < limit && src[i] && w < vk_stringmax; i++) {
    const char c = src[i];
    if (c != '\\')
      dst[w++] = c;
    else if (w == 0 || dst[w - 1] != '/')
      dst[w++] = '/';
  }
  dst[w] = 0;
}

}  // namespace

void vk_driver_convertnametofilesystem(char *name) {
  if (name != nullptr) filesystemname(name, name, vk_stringsize);
}

// A name's first 511 characters converted into dst in one pass (every file call takes it).
void vk_driver_linuxtoplatform(char *dst, const char *src) {
  if (dst != nullptr) filesystemname(dst, src ? src : "", vk_stringmax);
}

// ---------------------------------------------------------------------------------------------
// Processes

int vk_driver_execute(const char *filename, const char *argument) {
  pid_t pid = spawn(filename, argument);
  if (pid <= 0) return 0;
  // Detached: a small thread collects the program's end so it leaves no zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 1;
}

int vk_driver_run(const char *filename, const char *argument) {
  pid_t pid = spawn(filename, argument);
  if (pid <= 0) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A program that could not be executed after the spawn ends with 127.
  return (WIFEXITED(status) && WEXITSTATUS(status) == 127) ? 0 : 1;
}

void vk_driver_exit() {
  fflush(stdout);
  exit(0);
}

void vk_driver_exitfatal() {
  fflush(stdout);
  exit(vk_driver_fatalexitcode);
}

// ---------------------------------------------------------------------------------------------
// Threads, global lock, libraries

struct vk_tdriverthread {
  int state;  // 2 running, 0 paused, 1 resume requested; written under the global lock
};

namespace {

int stateof(const vk_tdriverthread *t) { return vk_driverspin::load(&t->state); }
void setstate(vk_tdriverthread *t, int state) { vk_driverspin::store(&t->state, state); }

// Where a parked thread sleeps: a condition of its own (threads share one when their records'
// addresses meet in the table, which only wakes one for nothing), so that a resume wakes the
// thread resumed rather than every parked thread and every waiter on the global condition.
std::condition_variable_any &parkedcondition(const vk_tdriverthread *t) {
  enum { count = 16 };
  static std::condition_variable_any *table = new std::condition_variable_any[count];
  return table[(reinterpret_cast<uintptr_t>(t) / sizeof(vk_tdriverthread)) % count];
}

}  // namespace

int vk_driver_threadgetnbcore() { return g_platform.nbcore > 0 ? g_platform.nbcore : 1; }

vk_tdriverthread *vk_driver_threadcreate(vk_tdriverthreadfunction function, void *argument) {
  vk_tdriverthread *t = static_cast<vk_tdriverthread *>(vk_mem_alloc(sizeof(vk_tdriverthread), VK_HERE));
  {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    setstate(t, 2);
  }
  if (function) std::thread(function, argument).detach();
  return t;
}

void vk_driver_threadrelease(vk_tdriverthread *t) { vk_mem_dealloc(t, VK_HERE); }

int vk_driver_threadgetstate(vk_tdriverthread *t) {
  if (t == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // Resumed counts as running: a resume does not wait for the thread to wake.
  return stateof(t) != 0 ? 1 : 0;
}

// Parks the calling thread: polls for a resume a short while, then sleeps until one comes.
void vk_driver_threadpause(vk_tdriverthread *t) {
  if (t == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    setstate(t, 0);
    g_statechanged.notify_all();
  }
  vk_driverspin::until([t] { return stateof(t) != 0; });
  std::unique_lock<std::recursive_mutex> lock(g_lock);
  parkedcondition(t).wait(lock, [t] { return stateof(t) != 0; });
  setstate(t, 2);
  g_statechanged.notify_all();
}

// Wakes a parked thread (waiting until it is parked first); returns without waiting for it to run:
// its state reads "resume requested" until it does, which no wait for it to be parked accepts.
void vk_driver_threadresume(vk_tdriverthread *t) {
  if (t == nullptr) return;
  std::unique_lock<std::recursive_mutex> lock(g_lock);
  g_statechanged.wait(lock, [t] { return stateof(t) == 0; });
  setstate(t, 1);
  parkedcondition(t).notify_all();
  g_statechanged.notify_all();
}

int vk_driver_threadwaituntil(int (*ready)(void *context), void *context, int timeoutms) {
  std::unique_lock<std::recursive_mutex> lock(g_lock);
  auto test = [ready, context] { return ready(context) != 0; };
  if (timeoutms < 0) {
    g_statechanged.wait(lock, test);
    return 1;
  }
  return g_statechanged.wait_for(lock, std::chrono::milliseconds(timeoutms), test) ? 1 : 0;
}

int vk_driver_threadwaitidle(vk_tdriverthread *t, int timeoutms) {
  if (t == nullptr) return 1;
  // A job of the pool mostly ends soon after it is waited for.
  if (vk_driverspin::until([t] { return stateof(t) == 0; }, vk_driverspin::waitspin(timeoutms))) return 1;
  return vk_driver_threadwaituntil([](void *c) { return stateof(static_cast<vk_tdriverthread *>(c)) == 0 ? 1 : 0; }, t,
                                   timeoutms);
}

void vk_driver_threadnotify() { g_statechanged.notify_all(); }

void vk_driver_threadswitch() { std::this_thread::yield(); }
void vk_driver_threadlock() { g_lock.lock(); }
void vk_driver_threadunlock() { g_lock.unlock(); }

// A library is held through a low handle record: its loader handle may lie anywhere.
void *vk_driver_openlibrary(const char *filename) {
  vk_tstring name;
  vk_driver_linuxtoplatform(name, filename);
  void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  void *handle = vk_driver_lowhandlenew(library);
  if (handle == nullptr) dlclose(library);
  return handle;
}

void *vk_driver_getlibrary(void *handle, const char *functionname) {
  void *library = vk_driver_lowhandleget(handle);
  if (library == nullptr || functionname == nullptr) return nullptr;
  return vk_driver_librarysymbol(library, functionname,
                                 [](void *module, const char *name) { return dlsym(module, name); });
}

void vk_driver_closelibrary(void *handle) {
  void *library = vk_driver_lowhandleget(handle);
  if (library == nullptr) return;
  dlclose(library);
  vk_driver_lowhandlefree(handle);
}

// ---------------------------------------------------------------------------------------------
// Desktop and display modes

void vk_driver_getdesktopsize(int *sizex, int *sizey) {
  if (sizex) *sizex = g_platform.desktopx;
  if (sizey) *sizey = g_platform.desktopy;
}

int vk_driver_enumeratemodes() {
  int w = g_platform.desktopx;
  int h = g_platform.desktopy;
  if (w > 0 && h > 0) {
    vk_driver_registerwindowmodes(w, h);
  }
  vk_driver_registerconsolemodes();
  return 0;
}

void vk_driver_screensetdefaultmode() {
  int w = g_platform.desktopx, h = g_platform.desktopy;
  vk_screen_setmode(w - 32, h - 64, 16, -1, "opengl1");
}
