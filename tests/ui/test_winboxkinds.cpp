// The toolkit in every display kind of the platform: the screen menu bar with a dropped panel and
// a window with a menu strip holding every kind of widget, the script editor on a document, and
// the debugger's window stopped at a breakpoint, drawn in console mode and in the window kinds
// ("gdi" and "opengl1" on the X display, "gdi" and "d3d9" under Wine). The toolkit draws into
// the 16-bit draw buffer whatever the kind, so each kind's draw buffer must equal the console
// mode's (the debugger has no window in console mode: its first window kind gives the reference)
// and must hash to the same CRC on both platforms; each window must show its draw buffer pixel for
// pixel: read back through Xlib on the X display, through the window's device context ("gdi") and
// the device's back buffer ("d3d9") under Wine. The debugger's window is driven by presses given to
// the window at its flushes: its "Change class" menu item, its "Consol" and "Registers" buttons and
// its close box.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testkinds.h"
#include "common/vk_testnomesa.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "driver/vk_screenmode.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimdebugger.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxtexteditor.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxtexteditorprivate.h"
#include "ui/vk_winboxwidget.h"
#ifdef _WIN32
#include <windows.h>

#include "driver/vk_rendertest.h"
#include "driver/windows/vk_driver_windows.h"
#else
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "driver/linux/vk_driver_linux.h"
#endif

namespace {

enum { kw = 640, kh = 480 };

#ifdef _WIN32
const char *const kwindowkinds[] = {"gdi", "d3d9"};
#else
const char *const kwindowkinds[] = {"gdi", "opengl1"};
#endif

uint16_t to565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

std::vector<uint16_t> drawbuffer() {
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  return p ? std::vector<uint16_t>(p, p + kw * kh) : std::vector<uint16_t>();
}

uint32_t crcof(const std::vector<uint16_t> &frame) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(frame.data()), static_cast<uInt>(frame.size() * 2)));
}

// What the kind's window shows now, as RGB565 (empty when it cannot be read). A window pixel shows
// a draw buffer pixel when its channels cut to the buffer's bits give the pixel back.
std::vector<uint16_t> shown(const std::string &kind) {
  std::vector<uint16_t> out;
#ifdef _WIN32
  if (kind == "d3d9") return vk_test_kindframe(kind, kw, kh);
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  if (window == nullptr) return out;
  HDC dc = GetDC(window);
  std::vector<uint32_t> pixels = vk_rendertest::vk_rendertest_readback(dc, 0, 0, kw, kh);
  ReleaseDC(window, dc);
  for (uint32_t p : pixels) out.push_back(to565(p));
#else
  (void)kind;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(vk_driver_linuxgetwindow(), &info) || info.subsystem != SDL_SYSWM_X11) return out;
  Display *x = info.info.x11.display;
  XSync(x, False);
  XImage *image = XGetImage(x, info.info.x11.window, 0, 0, kw, kh, AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  for (int j = 0; j < kh; j++)
    for (int i = 0; i < kw; i++) out.push_back(to565(static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xffffff));
  XDestroyImage(image);
#endif
  return out;
}

// Pixels of a frame unlike the expected one, the first described.
int differences(const std::vector<uint16_t> &got, const std::vector<uint16_t> &expected, std::string *first) {
  if (got.size() != expected.size()) {
    *first = "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
    return static_cast<int>(expected.size());
  }
  int bad = 0;
  for (size_t i = 0; i < expected.size(); i++)
    if (got[i] != expected[i] && bad++ == 0) {
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): 0x%04x, expected 0x%04x", int(i % kw), int(i / kw), got[i], expected[i]);
      *first = text;
    }
  return bad;
}

// A click of the left button: the engine's pointer is placed there (the keyboard module is
// installed, so the platform moves it only by the real pointer's motion, which is none), and the
// press is sent to the window as the window system sends it.
void press(int x, int y, bool down) {
  vk_mouse_setposx(0, x);
  vk_mouse_setposy(0, y);
#ifdef _WIN32
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
#else
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(vk_driver_linuxgetwindow());
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
#endif
}

void focus() {
#ifdef _WIN32
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  if (window == nullptr) return;
  SetForegroundWindow(window);
  SetFocus(window);
#else
  if (SDL_Window *w = vk_driver_linuxgetwindow()) SDL_SetWindowInputFocus(w);
#endif
}

// The debugger's loop runs inside the engine: each of its frames is watched at the flush, before
// it is presented. Once two frames in a row are the same and the window shows that frame (the one
// presented before), it is kept and the close box is clicked, which ends the loop.
struct watch {
  std::string kind;
  int closex = 0, closey = 0;
  int flushes = 0;
  bool done = false;
  std::vector<uint16_t> last, frame, shownframe;
  // Presses (down) and releases given one a flush once the frame is kept, before the close box.
  struct step {
    int x, y;
    bool down;
  };
  std::vector<step> steps;
  size_t next = 0;
};
watch *g_watch = nullptr;
// When set, the draw buffer at each step, kept before the step's press is given.
bool g_keepframes = false;
std::vector<std::vector<uint16_t>> g_frames;

void observe() {
  watch &w = *g_watch;
  w.flushes++;
  if (w.done) {
    if (w.next < w.steps.size()) {
      if (g_keepframes) g_frames.push_back(drawbuffer());
      const watch::step &st = w.steps[w.next++];
      press(st.x, st.y, st.down);
      if (w.next == w.steps.size()) press(w.closex, w.closey, true);
    }
    return;
  }
  std::vector<uint16_t> now = drawbuffer();
  if (!w.last.empty() && now == w.last) {
    std::vector<uint16_t> s = shown(w.kind);
    // A window that never shows the frame is given 200 frames, then the comparison fails.
    if (s == now || w.flushes > 200) {
      w.frame = now;
      w.shownframe = s;
      w.done = true;
      if (w.steps.empty()) press(w.closex, w.closey, true);
      return;
    }
  }
  w.last = now;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Runs the program (go) with the debugger's windows watched by w (the draw buffer kept at each step when
// asked), then releases the close box and lets the input settle; gives what the run printed.
std::string rundebugged(const std::function<void()> &go, watch &w, bool keepframes = false) {
  g_watch = &w;
  g_keepframes = keepframes;
  vk_screen_setflushobserver(observe);
  vk_sys_setdebugmode(1);
  std::string out = vk_test_capture(go);
  vk_sys_setdebugmode(0);
  vk_screen_setflushobserver(nullptr);
  g_keepframes = false;
  g_watch = nullptr;
  press(w.closex, w.closey, false);
  for (int i = 0; i < 3; i++) vk_driver_readinput();
  return out;
}

const char kprogram[] = R"(
class kinds
var n int 0
main:
  mov n, 1
  breakpoint
  add n, 2
  add n, 3
  end n
)";

class WinboxKindsTest : public VkPimTest {
 protected:
  int heapsize() const override { return 24 << 20; }
  void SetUp() override {
    VkPimTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display to open the windows on";
#ifndef _WIN32
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
#endif
    vk_bitmap_install();
    vk_mouse_install();
    vk_keyboard_install();
  }
  void TearDown() override {
    vk_screen_setflushobserver(nullptr);
    vk_pim_setdebuggerwindow(nullptr);
    if (vk_winbox_haswindows()) vk_winbox_uninstall();
    vk_test_setkind("console", kw, kh);
    vk_keyboard_uninstall();
    vk_mouse_uninstall();
    vk_scratchbuffer_purge();
    VkPimTest::TearDown();
  }

  // Whether the kind can be tested here.
  static bool usable(const std::string &kind) { return !(kind == "opengl1" && vk_test_nomesa()); }

  // Sets the kind's 640 x 480 mode with the toolkit installed on it and a patterned background.
  static bool start(const std::string &kind) {
    if (!vk_test_setkind(kind, kw, kh)) return false;
    if (vk_winbox_install() != 0) return false;
    focus();
    uint16_t *p = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int y = 0; y < kh; y++)
      for (int x = 0; x < kw; x++) p[y * kw + x] = static_cast<uint16_t>(((x >> 3) << 11) | ((y >> 3) << 5) | 12);
    return true;
  }
  static void stop() { vk_winbox_uninstall(); }

  // Presents the draw buffer and reads the window back until it shows the buffer (100 tries).
  static void expectshown(const std::string &kind, const std::vector<uint16_t> &frame) {
    std::vector<uint16_t> got;
    for (int attempt = 0; attempt < 100; attempt++) {
      uint16_t *b = static_cast<uint16_t *>(vk_screen_getbuffer());
      std::copy(frame.begin(), frame.end(), b);
      vk_screen_flush();
      got = shown(kind);
      if (got == frame) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string first;
    EXPECT_EQ(differences(got, frame, &first), 0) << "the " << kind << " window: " << first;
  }

  // Draws the scene in console mode, then in each window kind: the draw buffers, taken while the
  // scene's windows are open, are the same and hash to the CRC, and each window shows its buffer.
  typedef std::function<void(const std::function<void()> &shot)> scene;
  static void checkkinds(const scene &draw, uint32_t crc) {
    ASSERT_TRUE(start("console"));
    std::vector<uint16_t> reference;
    draw([&] { reference = drawbuffer(); });
    stop();
    ASSERT_EQ(reference.size(), size_t(kw * kh));
    EXPECT_EQ(crcof(reference), crc) << "the console-mode draw buffer";
    for (const char *kind : kwindowkinds) {
      SCOPED_TRACE(kind);
      if (!usable(kind)) continue;
      ASSERT_TRUE(start(kind)) << "no \"" << kind << "\" window";
      int shots = 0;
      draw([&] {
        shots++;
        const std::vector<uint16_t> frame = drawbuffer();
        std::string first;
        EXPECT_EQ(differences(frame, reference, &first), 0) << "the draw buffer: " << first;
        expectshown(kind, frame);
      });
      EXPECT_EQ(shots, 1);
      stop();
    }
  }
};

// The screen menu bar with its first heading dropped, and a window with a menu strip and every
// widget kind, each bound to the test's variables.
struct everywidget {
  int check = 1, invcheck = 0, value = 42, alpha = 255, red = 200, green = 100, blue = 50, toggle = 1, invtoggle = 0;
  int slider = 30, spinner = 3, min = 0, max = 100, cursor = 40, inertia = 0, cursor2 = 70, inertia2 = 0;
  char text[vk_stringsize] = "hello", password[vk_stringsize] = "secret", list[vk_stringsize] = "Choice";

  void operator()(const std::function<void()> &shot) {
    vk_twinboxmenu *bar = vk_winbox_createmenu();
    vk_winbox_addmenu(bar, "File", "New");
    vk_winbox_addmenu(bar, "File", "Open");
    vk_winbox_addmenu(bar, "File", "----------------");
    vk_winbox_addmenu(bar, "File", "Quit");
    vk_winbox_addmenu(bar, "Edit", "Copy");
    vk_winbox_addmenu(bar, "Options", "Sound");
    vk_winbox_drawmenu(bar);
    vk_twinboxmenu *menu = vk_winbox_createmenu();
    vk_winbox_addmenu(menu, "File", "Open");
    vk_winbox_addmenu(menu, "Edit", "Copy");
    vk_winbox_addmenu(menu, "Help", "About");
    vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap("w", 299, 209, menu);
    vk_twbwindow *w = vk_winbox_windowcreate("Every widget", bitmap, menu, 0, 20, 40);
    vk_winbox_windowcreatetextressource(w, "text", "Every widget", 5, 4, 0);
    vk_winbox_windowcreatecheckboxressource(w, "check", "Check", 5, 16, 1, 1, &check, 0);
    vk_winbox_windowcreateinvcheckboxressource(w, "invcheck", "Inverse", 60, 16, 1, 1, &invcheck, 0);
    vk_winbox_windowcreatebuttonressource(w, "button", "Button", nullptr, 5, 28, 0, 0, 0);
    vk_winbox_windowcreateinvisiblebuttonressource(w, "invisible", "Invisible", nullptr, 60, 28, 0, 0, 0);
    vk_winbox_windowcreateintinputressource(w, "int", "Int", 5, 44, 6, 0, 999, &value, 0);
    vk_winbox_windowcreatecharinputressource(w, "chars", "Text", 5, 56, 12, text, 0);
    vk_winbox_windowcreatecharpasswordinputressource(w, "password", "Password", 5, 68, 12, password, 0);
    vk_winbox_windowcreatelineressource(w, "line", "", 5, 81, 130, 0);
    vk_winbox_windowcreatecolorressource(w, "colour", "Colour", 5, 86, &alpha, &red, &green, &blue, 0);
    vk_winbox_windowcreatetogglebuttonressource(w, "toggle", "Toggle", 5, 98, 1, 1, &toggle, 0);
    vk_winbox_windowcreateinvtogglebuttonressource(w, "invtoggle", "Untoggle", 60, 98, 1, 1, &invtoggle, 0);
    vk_winbox_windowcreatesliderressource(w, "slider", "Slider", 5, 112, 0, 100, &slider, 0);
    vk_winbox_windowcreatespinnerressource(w, "spinner", "Spinner", 5, 126, 0, 10, &spinner, 0);
    vk_winbox_windowcreatedroplistressource(w, "droplist", "List", 5, 140, list, 0);
    vk_winbox_windowcreatecustombuttonressource(w, "custom", "", 5, 156, 2, 0);
    vk_winbox_windowcreateboxressource(w, "box", "", 150, 5, 30, 12, 0);
    vk_winbox_windowcreateblackboxressource(w, "blackbox", "", 150, 24, 30, 12, 0);
    vk_winbox_windowcreatewhiteboxressource(w, "whitebox", "", 150, 43, 30, 12, 0);
    vk_winbox_windowcreategroupboxressource(w, "group", "Group", 150, 64, 60, 26, 0);
    vk_winbox_windowcreatesimplebuttonressource(w, "simple", "Simple", 150, 98, 40, 10, 0);
    vk_winbox_windowcreatehscrollerressource(w, "hscroller", "", 150, 124, 8, &min, &max, 10, &cursor, &inertia, 0);
    vk_winbox_windowcreatevscrollerressource(w, "vscroller", "", 270, 5, 8, &min, &max, 10, &cursor2, &inertia2, 0);
    EXPECT_EQ(w->nbresource, 23);
    // The colour well shows its colour from the second display on.
    vk_winbox_windowdisplay(w);
    vk_winbox_windowdisplay(w);
    vk_winbox_drawmenupanel(vk_winbox_getmenuheading(bar, 0), 400, 40);
    shot();
    vk_winbox_windowkill(w);
    vk_winbox_freemenu(bar);
  }
};

// A pim source in the script editor with its menu, a line in its own colour, the cursor in the
// middle of the text.
void editorscene(const std::function<void()> &shot) {
  vk_twbtexteditor *doc = vk_winbox_texteditornew();
  const char *const lines[] = {"class kinds",   "import morvelanvk", "var n int 0", "main:",
                               "  mov n, 1",    "  breakpoint",      "  add n, 2",   "  end n",
                               "; a comment"};
  for (const char *l : lines) vk_winbox_texteditorinsertline(doc, l, -1, -1, -1);
  vk_winbox_texteditorsetline(doc, "  mov n, 1", 0xf800, -1, 4);
  vk_winbox_texteditorsetstartupcursor(0, 0);
  vk_winbox_texteditorcreate("Script editor", &doc, -1, -1, 50, 14, 0, 0);
  vk_winbox_texteditorcursor().cursorx = 4;
  vk_winbox_texteditorcursor().cursory = 5;
  for (int f = 0; f < 3; f++) vk_winbox_texteditordisplay(doc);
  shot();
  vk_winbox_texteditorrelease(doc);
  vk_winbox_texteditorfree(doc);
}

TEST_F(WinboxKindsTest, WindowsShowTheMenusAndEveryWidget) {
  // The widgets keep references to their variables: engine memory, below 4 GiB on every build.
  everywidget *scene = new (vk_mem_clearalloc(sizeof(everywidget), VK_HERE)) everywidget;
  checkkinds([&](const std::function<void()> &shot) { (*scene)(shot); }, 0xdff6b28cu);
  vk_mem_dealloc(scene, VK_HERE);
}

TEST_F(WinboxKindsTest, WindowsShowTheScriptEditor) { checkkinds(editorscene, 0x307117f1u); }

// The breakpoint stops the program in the debugger's window; the close box lets the run go on. The
// frame of the first window kind is the reference of the others.
TEST_F(WinboxKindsTest, WindowsShowTheDebugger) {
  std::vector<uint16_t> reference;
  for (const char *kind : kwindowkinds) {
    SCOPED_TRACE(kind);
    if (!usable(kind)) continue;
    ASSERT_TRUE(start(kind)) << "no \"" << kind << "\" window";
    vk_winbox_debuggerhook();
    // The close box of a window laid out as the debugger's (both are centred).
    watch w;
    w.kind = kind;
    {
      vk_twinboxmenu *menu = vk_winbox_createmenu();
      vk_winbox_addmenu(menu, "Debug", "Change class");
      vk_winbox_addmenu(menu, "Debug", "----------------");
      vk_winbox_addmenu(menu, "Debug", "Quit");
      vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap("Pim debugger", 314, 214, menu);
      vk_twbwindow *like = vk_winbox_windowcreate("Pim debugger", bitmap, menu, 0, -1, -1);
      ASSERT_NE(like, nullptr);
      w.closex = vk_winbox_windowgetposx(like) + vk_winbox_windowgetsizex(like) - 12;
      w.closey = vk_winbox_windowgetposy(like) + 10;
      vk_winbox_windowkill(like);
    }
    // The pointer rests at a corner of the screen (drawn there in every frame).
    for (int i = 0; i < 3; i++) vk_driver_readinput();
    vk_mouse_setposx(0, 600);
    vk_mouse_setposy(0, 440);
    vk_tpim *c = vk_test_pimbuild(kprogram);
    ASSERT_NE(c, nullptr);
    std::string out = rundebugged([&] { run(c); }, w);
    EXPECT_EQ(ivar("n"), 6) << "the run went on after the debugger";
    EXPECT_NE(out.find("Breakpoint detected, calling debugger."), std::string::npos) << out;
    EXPECT_TRUE(w.done) << "the debugger's window was never shown";
    ASSERT_EQ(w.frame.size(), size_t(kw * kh));
    std::string first;
    EXPECT_EQ(differences(w.shownframe, w.frame, &first), 0) << "the " << kind << " window: " << first;
    if (reference.empty()) {
      reference = w.frame;
      EXPECT_EQ(crcof(reference), 0x19142e04u) << "the draw buffer";
    } else {
      EXPECT_EQ(differences(w.frame, reference, &first), 0) << "the draw buffer: " << first;
    }
    vk_pim_uninstall();
    vk_pim_install();
    stop();
  }
}

// The debugger's "Registers" button lists the machine's variables through the list selector (here
// the registered one, which records what it is given); the close box then lets the run go on.
std::vector<std::string> g_listed, g_titles;

TEST_F(WinboxKindsTest, WindowsDebuggerRegistersButtonListsTheVariables) {
  ASSERT_TRUE(start("gdi")) << "no \"gdi\" window";
  vk_winbox_debuggerhook();
  vk_twbtexteditordialogs dialogs = {};
  dialogs.clearselect = [] { g_listed.clear(); };
  dialogs.addselect = [](int, const char *text, int) { g_listed.push_back(text); };
  dialogs.select = [](const char *title, int *, char *, int, int, int) {
    g_titles.push_back(title);
    return -1;
  };
  vk_winbox_texteditorsetdialogs(&dialogs);
  g_listed.clear();
  g_titles.clear();
  watch w;
  w.kind = "gdi";
  {
    vk_twinboxmenu *menu = vk_winbox_createmenu();
    vk_winbox_addmenu(menu, "Debug", "Change class");
    vk_winbox_addmenu(menu, "Debug", "----------------");
    vk_winbox_addmenu(menu, "Debug", "Quit");
    vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap("Pim debugger", 314, 214, menu);
    vk_twbwindow *like = vk_winbox_windowcreate("Pim debugger", bitmap, menu, 0, -1, -1);
    ASSERT_NE(like, nullptr);
    vk_winbox_windowcreatebuttonressource(like, "Registers", "Registers", nullptr, 226, 211, 0, 0, 0);
    const int rx = vk_winbox_windowgetrealposxressource(like, "Registers") + 8;
    const int ry = vk_winbox_windowgetrealposyressource(like, "Registers") + 6;
    w.closex = vk_winbox_windowgetposx(like) + vk_winbox_windowgetsizex(like) - 12;
    w.closey = vk_winbox_windowgetposy(like) + 10;
    vk_winbox_windowkill(like);
    w.steps = {{rx, ry, true}, {rx, ry, false}, {rx, ry, false}, {rx, ry, false}};
  }
  for (int i = 0; i < 3; i++) vk_driver_readinput();
  vk_tpim *c = vk_test_pimbuild(kprogram);
  ASSERT_NE(c, nullptr);
  rundebugged([&] { run(c); }, w);
  vk_winbox_texteditorsetdialogs(nullptr);
  EXPECT_EQ(ivar("n"), 6) << "the run went on after the debugger";
  EXPECT_EQ(g_titles, std::vector<std::string>{"View registers"});
  bool found = false;
  for (const std::string &l : g_listed) found = found || l == "n=(int)1";
  EXPECT_TRUE(found) << "the variable n at the stop";
  vk_pim_uninstall();
  vk_pim_install();
  stop();
}


// The debugger's "Change class" (its menu strip's "Debug" heading, then the item) lists every
// loaded class through the list selector and shows the chosen one's listing, without the current
// line's colour that belongs to the stopped class; "Consol" opens the console window, whose
// "Clear" empties the console and whose "Close" gives the debugger back, with its frame as before.
const char ktwoclasses[] = R"(
class kinds
var n int 0
main:
  mov n, 1
  breakpoint
  add n, 2
  add n, 3
  end n
class other
var m int 0
main:
  mov m, 5
  add m, 6
  add m, 7
  add m, 8
  add m, 9
  end m
)";

// Pixels of the current line's colour (red, 0xc400, blended by the font's edges) inside the
// rectangle: red well above blue, where the rest of the listing is black on white.
int highlighted(const std::vector<uint16_t> &frame, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) {
      const int p = frame[y * kw + x];
      n += (p >> 11) >= (p & 31) + 4;
    }
  return n;
}

TEST_F(WinboxKindsTest, WindowsDebuggerChangeClassAndConsol) {
  ASSERT_TRUE(start("gdi")) << "no \"gdi\" window";
  vk_winbox_debuggerhook();
  vk_twbtexteditordialogs dialogs = {};
  dialogs.clearselect = [] { g_listed.clear(); };
  dialogs.addselect = [](int, const char *text, int) { g_listed.push_back(text); };
  dialogs.select = [](const char *title, int *, char *, int, int, int) {
    g_titles.push_back(title);
    for (size_t k = 0; k < g_listed.size(); k++)
      if (g_listed[k] == "other") return static_cast<int>(k);
    return -1;
  };
  vk_winbox_texteditorsetdialogs(&dialogs);
  g_listed.clear();
  g_titles.clear();
  watch w;
  w.kind = "gdi";
  int boxx = 0, boxy = 0;
  {
    // The places to press, in windows laid out as the debugger's and the console's (all centred).
    vk_twinboxmenu *menu = vk_winbox_createmenu();
    vk_winbox_addmenu(menu, "Debug", "Change class");
    vk_winbox_addmenu(menu, "Debug", "----------------");
    vk_winbox_addmenu(menu, "Debug", "Quit");
    vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap("Pim debugger", 314, 214, menu);
    vk_twbwindow *like = vk_winbox_windowcreate("Pim debugger", bitmap, menu, 0, -1, -1);
    ASSERT_NE(like, nullptr);
    vk_winbox_windowcreatebuttonressource(like, "Consol", "Consol", nullptr, 194, 211, 0, 0, 0);
    vk_winbox_windowcreatewhiteboxressource(like, "Disassembly", "", 2, 11, 300, 186, 0);
    const int fw = vk_winbox_getfontsizex(vk_winboxfont_proportional0), fh = vk_winbox_getfontsizey(vk_winboxfont_proportional0);
    const int headingx = like->posx + like->headsizex + 5, stripy = like->posy + like->headsizey;
    const int hx = headingx + 2 * fw, hy = stripy + 2;
    const int ix = headingx + 7 * fw, iy = stripy + fh + 4 + 10 + fh / 2;  // the first item of the panel below
    const int cx = vk_winbox_windowgetrealposxressource(like, "Consol") + 8;
    const int cy = vk_winbox_windowgetrealposyressource(like, "Consol") + 6;
    boxx = vk_winbox_windowgetrealposxressource(like, "Disassembly");
    boxy = vk_winbox_windowgetrealposyressource(like, "Disassembly");
    w.closex = vk_winbox_windowgetposx(like) + vk_winbox_windowgetsizex(like) - 12;
    w.closey = vk_winbox_windowgetposy(like) + 10;
    vk_winbox_windowkill(like);
    vk_twbwindow *consol = vk_winbox_windowcreate(
        "Winbox console", vk_winbox_windowcreatebitmap("Winbox console", 294, 195, nullptr), nullptr, 0, -1, -1);
    ASSERT_NE(consol, nullptr);
    vk_winbox_windowcreatebuttonressource(consol, "Clear", "Clear", nullptr, 2, 183, 0, 0, 0);
    vk_winbox_windowcreatebuttonressource(consol, "Close", "Close", nullptr, 267, 183, 0, 0, 0);
    const int clx = vk_winbox_windowgetrealposxressource(consol, "Clear") + 8;
    const int cly = vk_winbox_windowgetrealposyressource(consol, "Clear") + 6;
    const int cox = vk_winbox_windowgetrealposxressource(consol, "Close") + 8;
    const int coy = vk_winbox_windowgetrealposyressource(consol, "Close") + 6;
    vk_winbox_windowkill(consol);
    w.steps = {{hx, hy, true},   {hx, hy, false},   {ix, iy, true},   {ix, iy, false},   {ix, iy, false},
               {ix, iy, false},  {cx, cy, true},    {cx, cy, false},  {cx, cy, false},   {clx, cly, true},
               {clx, cly, false}, {clx, cly, false}, {cox, coy, true}, {cox, coy, false}, {cox, coy, false},
               {cox, coy, false}, {ix, iy, false}, {ix, iy, false},  {ix, iy, false}};
  }
  g_frames.clear();
  for (int i = 0; i < 3; i++) vk_driver_readinput();
  vk_winbox_printconsol("-- before the run");
  const std::vector<uint16_t> before = drawbuffer();
  vk_tpim *c = vk_test_pimbuild(ktwoclasses);
  ASSERT_NE(c, nullptr);
  rundebugged([&] { run(c); }, w, true);
  vk_winbox_texteditorsetdialogs(nullptr);
  EXPECT_EQ(ivar("n"), 6) << "the run went on after the debugger";
  EXPECT_EQ(g_titles, std::vector<std::string>{"Select class"});
  EXPECT_EQ(g_listed, (std::vector<std::string>{"kinds", "other"}));
  // The frames: one a step (the frame flushed just before the step's press is given).
  ASSERT_EQ(g_frames.size(), w.steps.size());
  const int bw = 300, bh = 186;
  EXPECT_GT(highlighted(w.frame, boxx, boxy, bw, bh), 0) << "the stopped line in its colour";
  // The 31 rows fill the box: the stopped line, the 16th, stands inside it, none below it.
  EXPECT_EQ(highlighted(w.frame, boxx, boxy + bh, bw, 12), 0) << "the listing runs past its box";
  const std::vector<uint16_t> &changed = g_frames[6], &back = g_frames.back();
  EXPECT_EQ(highlighted(changed, boxx, boxy, bw, bh), 0) << "another class shown";
  std::string first;
  EXPECT_GT(differences(changed, w.frame, &first), 0) << "the listing changed";
  EXPECT_GT(differences(g_frames[10], changed, &first), 0) << "the console window shown";
  // The pointer stands where it stood in the frame after the change.
  EXPECT_EQ(differences(back, changed, &first), 0) << "the debugger after the console: " << first;
  // The listing stays inside its box: the screen is given back as it was.
  EXPECT_EQ(differences(drawbuffer(), before, &first), 0) << "left on the screen: " << first;
  // Clear emptied the console: nothing printed before it is left.
  bool kept = false;
  for (int l = 0; l < vk_winbox_getconsolnbline(); l++) {
    char text[80];
    vk_winbox_getconsolline(l, text, nullptr);
    kept = kept || strstr(text, "-- before the run") != nullptr || strstr(text, "Breakpoint detected") != nullptr;
  }
  EXPECT_FALSE(kept) << "the console was not cleared";
  vk_pim_uninstall();
  vk_pim_install();
  stop();
}

}  // namespace
