// The engine window on a private 1024x768 X server: set-mode of every kind (sizes, placement,
// styles, cursor), the "gdi" frame through the colour tables, frame pacing, the full-screen
// release and restore around focus loss, the redraw of an uncovered window, and closing.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_xsession.h"
#include "screen/vk_screen.h"
#include "screen/vk_screenblend.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;

const int kdesktopx = 1024, kdesktopy = 768;

// One X server for the tests of this program, started at first use.
XServer &xserver() {
  static XServer server(kdesktopx, kdesktopy);
  return server;
}

#define VK_NEED_XSERVER() \
  if (!xserver().ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on"

// The command that runs one of the build's programs (through the 32-bit launcher where needed).
std::vector<std::string> command(const std::string &program, const std::string &argument) {
  std::vector<std::string> argv;
  if (std::string(VK_TEST_RUN).size()) argv.push_back(VK_TEST_RUN);
  argv.push_back(program);
  if (!argument.empty()) argv.push_back(argument);
  return argv;
}

// Assembles a program from its text form into a compiled program file; its name, or empty.
std::string assemble(const std::string &name, const std::string &text) {
  std::string source = vk_test_binarydir() + "/tests/" + name + ".txt";
  std::string program = vk_test_binarydir() + "/tests/" + name + ".pex";
  std::ofstream(source) << text;
  std::vector<std::string> argv = command(VK_TEST_PIMASM, source);
  argv.push_back(program);
  Process p;
  if (!p.start(argv, {}) || p.wait(60000) != 0) return "";
  return program;
}

// Starts the engine on a compiled program, with the private X server as its display.
bool startengine(Process &engine, const std::string &program) {
  return !program.empty() && engine.start(command(VK_TEST_ENGINE, program), {xserver().setting()});
}

// Fills the 320x240 draw buffer with its pixel numbers: every 16-bit value, then 0 to 11263 again.
const char kfill[] = R"(
fill:
  callcfunction vk_screen_getbuffer
  mov p, $a0
  mov i, 0
fillnext:
  mov p.uint16, i
  add p, 2
  add i, 1
  iflow i, 76800, fillnext
  ret
)";

const char kheader[] = R"(
import morvelanvk
var p long 0
var i int 0
var n int 0
var word long 0
)";

// Sets full screen on (1) or off (0) through an OpenGL mode: the switch leaves "gdi" alone.
std::string switchfullscreen(int on) {
  return "  callcfunction vk_screen_setmode, 640, 480, 32, -1, \"opengl1\"\n  callcfunction vk_driver_extsetint, 10, " +
         std::to_string(on) + "\n";
}

// Prints a line and waits for the test to answer.
std::string handover(const std::string &line) {
  return "  callcfunction vk_driver_printconsol, \"" + line + "\"\n  callcfunction vk_driver_inputconsol, \"\", word\n";
}

uint32_t table32(uint32_t p) { return ((p << 8) & 0xf80000) + ((p << 5) & 0xfc00) + ((p << 3) & 0xff); }
uint32_t table15(uint32_t p) { return ((p >> 1) & 0x7c00) + ((p >> 1) & 0x03e0) + (p & 0x1f); }
// The top five bits of each channel of an XRGB pixel, as RGB555.
uint32_t top5(uint32_t rgb) { return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31); }

// Compares a window's pixels with the 320x240 frame of kfill at its origin (black around it);
// the number of pixels that differ, the first of them described.
int framedifferences(const std::vector<uint32_t> &pixels, int width, int height, int bits, std::string *first) {
  int bad = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint32_t got = pixels[static_cast<size_t>(y) * width + x];
      bool inside = x < 320 && y < 240;
      uint32_t v = static_cast<uint32_t>(y * 320 + x) & 0xffff;
      bool ok = !inside ? got == 0 : bits == 32 ? got == table32(v) : top5(got) == table15(v);
      if (!ok && bad++ == 0) {
        char text[128];
        snprintf(text, sizeof text, "(%d, %d) value 0x%04x shows 0x%06x", x, y, v, got);
        *first = text;
      }
    }
  return bad;
}

TEST(WindowTest, GdiFrameShowsEveryValueThroughTheColourTable) {
  VK_NEED_XSERVER();
  std::string text = std::string("class frames\n") + kheader + "main:\n  pushstring word\n";
  struct Case {
    int bits, fullscreen;
  } cases[] = {{15, 0}, {32, 0}, {15, 1}, {32, 1}};
  int fullscreen = 0;
  for (const Case &c : cases) {
    if (c.fullscreen != fullscreen) text += switchfullscreen(fullscreen = c.fullscreen);
    text += "  callcfunction vk_screen_setmode, 320, 240, " + std::to_string(c.bits) +
            ", -1, \"gdi\"\n  gosub fill\n  callcfunction vk_screen_flush\n" + handover("shown");
  }
  text += std::string("  popstring word\n  end 0\n") + kfill;
  Process engine;
  ASSERT_TRUE(startengine(engine, assemble("window_frames", text)));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, full screen " + std::to_string(c.fullscreen));
    ASSERT_FALSE(engine.waitline("shown", 20000).empty()) << engine.output();
    Window w = xserver().findwindow(engine.pid());
    ASSERT_NE(w, 0u);
    XServer::Geometry g = xserver().geometry(w);
    if (c.fullscreen) {
      EXPECT_EQ(g.x, 0);
      EXPECT_EQ(g.y, 0);
      EXPECT_EQ(g.width, kdesktopx);
      EXPECT_EQ(g.height, kdesktopy);
    } else {
      EXPECT_EQ(g.width, 320);
      EXPECT_EQ(g.height, 240);
    }
    std::string first;
    EXPECT_EQ(framedifferences(xserver().pixels(w, g.width, g.height), g.width, g.height, c.bits, &first), 0)
        << first;
    engine.send("go");
  }
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
}

// The 640 x 480 draw buffer a program saved in a file, and the number of pixels of the engine's
// window that do not show it through the colour table (with the first of them described).
std::vector<uint16_t> savedbuffer(const std::string &saved) {
  std::ifstream raw(saved, std::ios::binary);
  std::vector<uint16_t> buffer(640 * 480);
  raw.read(reinterpret_cast<char *>(buffer.data()), buffer.size() * 2);
  if (raw.gcount() != 640 * 480 * 2) buffer.clear();
  return buffer;
}
int windowdifferences(Window w, const std::vector<uint16_t> &buffer, std::string *first) {
  std::vector<uint32_t> pixels = xserver().pixels(w, 640, 480);
  int bad = 0;
  for (size_t i = 0; i < buffer.size(); i++)
    if (pixels[i] != table32(buffer[i]) && bad++ == 0)
      *first = "(" + std::to_string(i % 640) + ", " + std::to_string(i / 640) + ") shows " + std::to_string(pixels[i]);
  return bad;
}

// The drawing scene of the screen tests, drawn in a "gdi" window: the window shows the draw buffer
// (saved by the program after its flush) through the colour table, pixel for pixel, and the
// buffer's checksum is the reference's.
TEST(WindowTest, DrawnSceneReadsBackAsTheDrawBuffer) {
  VK_NEED_XSERVER();
  std::ifstream in(vk_test_sourcedir() + "/screen/fixtures/scene.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string saved = vk_test_binarydir() + "/tests/window_scene.raw";
  std::remove(saved.c_str());
  size_t main = text.find("main:\n"), end = text.rfind("  end");
  ASSERT_TRUE(main != std::string::npos && end != std::string::npos && end > main);
  text = text.substr(0, main) + "var word long 0\nmain:\n  pushstring word\n" +
         "  callcfunction vk_screen_setmode, 640, 480, 32, -1, \"gdi\"\n" +
         text.substr(main + 6, end - main - 6) + "  callcfunction vk_screen_flush\n  callcfunction vk_file_save, \"" +
         saved + "\", buffer, size\n" + handover("shown") + "  popstring word\n  end 0\n";
  Process engine;
  ASSERT_TRUE(startengine(engine, assemble("window_scene", text)));
  ASSERT_FALSE(engine.waitline("shown", 30000).empty()) << engine.output();
  EXPECT_NE(engine.output().find("scene crc: -521079649"), std::string::npos) << engine.output();
  Window w = xserver().findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  std::vector<uint16_t> buffer = savedbuffer(saved);
  ASSERT_EQ(buffer.size(), 640u * 480u);
  std::string first;
  EXPECT_EQ(windowdifferences(w, buffer, &first), 0) << first;
  engine.send("go");
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
  std::remove(saved.c_str());
}

// Bitmaps drawn in a "gdi" window (a capture of drawn boxes, plain, zoomed in the alpha type and
// turned in the add type, and a 32-bit picture in the alpha type): the window shows the draw
// buffer the program saved, pixel for pixel.
TEST(WindowTest, BlittedBitmapsReadBackAsTheDrawBuffer) {
  VK_NEED_XSERVER();
  std::string saved = vk_test_binarydir() + "/tests/window_blits.raw";
  std::remove(saved.c_str());
  std::string text = std::string("class window_blits\n") + kheader + R"(var b16 void 0
var b32 void 0
var buffer void 0
main:
  pushstring word
  callcfunction vk_screen_setmode, 640, 480, 32, -1, "gdi"
  callcfunction vk_screen_drawbox, 0, 0, 640, 480, 255, 20, 40, 90, 0, 255, 255, 255, 255
  callcfunction vk_screen_drawbox, 10, 10, 50, 40, 255, 250, 200, 10, 0, 255, 255, 255, 255
  callcfunction vk_screen_drawbox, 60, 30, 50, 60, 255, 10, 220, 120, 0, 255, 255, 255, 255
  callcfunction vk_bitmap_create, "b16", 100, 80, 16
  mov b16, $a0
  callcfunction vk_screen_capturebitmap, 10, 10, b16
  callcfunction vk_bitmap_create, "b32", 50, 40, 32
  mov b32, $a0
  callcfunction vk_bitmap_getpicture, b32
  callcfunction vk_dsp_fill, $a0, 0xB4, 8000
  callcfunction vk_screen_drawbitmap, 300, 20, b16, 0, 255, 255, 255, 255
  callcfunction vk_screen_drawbitmapzoom, 380, 200, 230, 170, 0, 0, 100, 80, b16, 10, 160, 255, 255, 255
  callcfunction vk_screen_drawbitmaprotozoom, 60, 220, 180, 150, 0, 0, 100, 80, 900, b16, 2, 255, 255, 255, 255
  callcfunction vk_screen_drawbitmap, 500, 40, b32, 10, 255, 255, 255, 255
  callcfunction vk_screen_flush
  callcfunction vk_screen_getbuffer
  mov buffer, $a0
  callcfunction vk_screen_getsize
  callcfunction vk_file_save, ")" + saved + R"(", buffer, $d0
)" + handover("shown") + R"(  callcfunction vk_bitmap_free, b16
  callcfunction vk_bitmap_free, b32
  popstring word
  end 0
)";
  Process engine;
  ASSERT_TRUE(startengine(engine, assemble("window_blits", text)));
  ASSERT_FALSE(engine.waitline("shown", 30000).empty()) << engine.output();
  Window w = xserver().findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  std::vector<uint16_t> buffer = savedbuffer(saved);
  ASSERT_EQ(buffer.size(), 640u * 480u);
  std::string first;
  EXPECT_EQ(windowdifferences(w, buffer, &first), 0) << first;
  // The blits drew: the plain copy shows the captured yellow box.
  EXPECT_EQ(buffer[20 * 640 + 300], vk_screen_pixelpack(250, 200, 10));
  engine.send("go");
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
  std::remove(saved.c_str());
}

TEST(WindowTest, SetModeGivesEachKindItsWindow) {
  VK_NEED_XSERVER();
  struct Case {
    const char *kind;
    int sizex, sizey, bits, fullscreen, keyboard;
    int x, y, width, height;  // width 0: no window
    int resizable;            // -1: not looked at (a full screen)
    bool cursorhidden;
  } cases[] = {
      {"gdi", 320, 240, 32, 0, 0, 352, 264, 320, 240, 0, false},
      {"gdi", 640, 480, 15, 0, 1, 192, 144, 640, 480, 0, true},
      {"opengl1", 992, 704, 32, 0, 0, 16, 32, 992, 704, 1, false},
      {"opengl4", 1024, 768, 32, 0, 0, 0, 0, 1024, 768, 1, false},
      {"opengl1", 800, 600, 32, 1, 0, 0, 0, 1024, 768, -1, true},
      {"gdi", 320, 240, 15, 1, 0, 0, 0, 1024, 768, -1, true},
      {"opengl4", 640, 480, 32, 0, 1, 192, 144, 640, 480, 1, true},
      {"gdi", 400, 300, 32, 0, 0, 312, 234, 400, 300, 0, false},
      {"console", 640, 480, 16, 0, 0, 0, 0, 0, 0, -1, false},
  };
  std::string text = std::string("class modes\n") + kheader + "main:\n  pushstring word\n";
  for (int i = 0; i < 2; i++)
    for (const char *axis : {"x", "y"})
      text += "  callcfunction vk_screen_getmodesize" + std::string(axis) + ", " + std::to_string(i) +
              "\n  callcfunction vk_driver_printint, \"mode " + std::to_string(i) + axis + "\", $d0\n";
  int fullscreen = 0;
  for (const Case &c : cases) {
    if (c.fullscreen != fullscreen) text += switchfullscreen(fullscreen = c.fullscreen);
    text += c.keyboard ? "  callcfunction vk_driver_installkeyboard\n" : "  callcfunction vk_driver_uninstallkeyboard\n";
    text += "  callcfunction vk_screen_setmode, " + std::to_string(c.sizex) + ", " + std::to_string(c.sizey) + ", " +
            std::to_string(c.bits) + ", -1, \"" + c.kind + "\"\n" + handover("set");
  }
  text += "  popstring word\n  end 0\n";
  Process engine;
  ASSERT_TRUE(startengine(engine, assemble("window_modes", text)));
  // The desktop's own size, then the desktop less 32 by 64.
  EXPECT_EQ(engine.waitline("mode 0x", 20000), "mode 0x: 1024");
  EXPECT_EQ(engine.waitline("mode 0y", 1000), "mode 0y: 768");
  EXPECT_EQ(engine.waitline("mode 1x", 1000), "mode 1x: 992");
  EXPECT_EQ(engine.waitline("mode 1y", 1000), "mode 1y: 704");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.sizex) + "x" + std::to_string(c.sizey) + "x" +
                 std::to_string(c.bits) + (c.fullscreen ? " full screen" : "") + (c.keyboard ? " keyboard" : ""));
    ASSERT_FALSE(engine.waitline("set", 20000).empty()) << engine.output();
    Window w = xserver().findwindow(engine.pid(), c.width ? 5000 : 300);
    if (c.width == 0) {
      EXPECT_EQ(w, 0u);
    } else {
      ASSERT_NE(w, 0u);
      XServer::Geometry g = xserver().geometry(w);
      EXPECT_EQ(g.x, c.x);
      EXPECT_EQ(g.y, c.y);
      EXPECT_EQ(g.width, c.width);
      EXPECT_EQ(g.height, c.height);
      if (c.resizable >= 0) {
        EXPECT_EQ(xserver().resizable(w), c.resizable != 0);
      }
      EXPECT_EQ(xserver().cursorhidden(w, c.width / 2, c.height / 2), c.cursorhidden);
    }
    engine.send("go");
  }
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
}

TEST(WindowTest, FullScreenGivesItsDisplayUpWithoutTheFocusAndTakesItBack) {
  VK_NEED_XSERVER();
  std::string text = std::string("class focus\n") + kheader + "main:\n" + switchfullscreen(1) + R"(
  callcfunction vk_screen_setmode, 320, 240, 32, -1, "gdi"
again:
  callcfunction vk_screen_getbuffer
  mov p, $a0
  mov p.uint16, 0xffff
  callcfunction vk_screen_flush
  callcfunction vk_screen_getsizex
  callcfunction vk_driver_printint, "frame", $d0
  add n, 1
  iflow n, 6000, again
  end 0
)";
  Process engine;
  ASSERT_TRUE(startengine(engine, assemble("window_focus", text)));
  ASSERT_FALSE(engine.waitline("frame", 20000).empty()) << engine.output();
  Window w = xserver().findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(xserver().cursorhidden(w, 10, 10));

  // Focus to another window: the display is released and the pump waits.
  Window other = xserver().cover(900, 700, 100, 50, 0xff0000);
  ASSERT_TRUE(xserver().focus(other));
  engine.countlines("frame", 300);
  EXPECT_EQ(engine.countlines("frame", 700), 0) << "frames went on without the focus";
  EXPECT_FALSE(xserver().cursorhidden(w, 10, 10));

  // Focus back: the mode is set again, in a new full-screen window, and frames go on. (The new
  // window takes the focus at once: on a slow machine the old one may never be seen holding it.)
  ASSERT_TRUE(xserver().focus(w, false));
  EXPECT_FALSE(engine.waitline("frame: 320", 5000).empty());
  EXPECT_GT(engine.countlines("frame", 300), 0);
  Window again = xserver().findwindow(engine.pid());
  ASSERT_NE(again, 0u);
  XServer::Geometry g = xserver().geometry(again);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.width, kdesktopx);
  EXPECT_EQ(g.height, kdesktopy);
  EXPECT_TRUE(xserver().cursorhidden(again, 10, 10));
  EXPECT_EQ(xserver().pixels(again, 1, 1)[0], table32(0xffff));

  // Closed by the user: the process ends at once with code 0, without a leak report.
  xserver().sendclose(again);
  EXPECT_EQ(engine.wait(10000), 0);
  EXPECT_EQ(engine.output().find("Memory block"), std::string::npos) << engine.output();
  XDestroyWindow(xserver().x(), other);
}

TEST(WindowTest, UncoveredGdiWindowIsRedrawnWithoutAFlush) {
  VK_NEED_XSERVER();
  std::string text = std::string("class paint\n") + kheader + R"(
main:
  callcfunction vk_screen_setmode, 320, 240, 32, -1, "gdi"
  gosub fill
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "shown"
again:
  callcfunction vk_driver_readinput
  add n, 1
  iflow n, 500, again
  end 0
)" + kfill;
  Process engine;
  ASSERT_TRUE(startengine(engine, assemble("window_paint", text)));
  ASSERT_FALSE(engine.waitline("shown", 20000).empty()) << engine.output();
  Window w = xserver().findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  XServer::Geometry g = xserver().geometry(w);
  std::string first;
  EXPECT_EQ(framedifferences(xserver().pixels(w, 320, 240), 320, 240, 32, &first), 0) << first;
  // Covered, the screen shows the cover; uncovered (no backing store keeps the window's pixels),
  // the engine paints the window again from its draw buffer.
  Window cover = xserver().cover(g.x, g.y, 320, 240, 0xff0000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(xserver().pixels(xserver().root(), 1, 1, g.x + 100, g.y + 100)[0], 0xff0000u);
  XDestroyWindow(xserver().x(), cover);
  XSync(xserver().x(), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(framedifferences(xserver().pixels(w, 320, 240), 320, 240, 32, &first), 0) << first;
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
}

// Pacing across a pause of the process: the frame after it counts 2000 ms, the others are short.
TEST(WindowTest, FrameAfterAStoppedProcessCounts2000) {
  std::string text = std::string("class pacing\n") + kheader + R"(
main:
again:
  callcfunction vk_screen_flush
  callcfunction vk_driver_gettimer
  callcfunction vk_driver_printint, "frame", $d0
  add n, 1
  iflow n, 400, again
  end 0
)";
  Process engine;
  std::string program = assemble("window_pacing", text);
  ASSERT_TRUE(!program.empty() && engine.start(command(VK_TEST_ENGINE, program), {}));
  ASSERT_FALSE(engine.waitline("frame", 20000).empty());
  kill(engine.pid(), SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  kill(engine.pid(), SIGCONT);
  ASSERT_EQ(engine.wait(30000), 0);
  int longest = 0, paused = 0;
  for (const std::string &line : vk_test_lines(engine.output())) {
    int ms = 0;
    if (sscanf(line.c_str(), "frame: %d", &ms) != 1) continue;
    EXPECT_GE(ms, 7);
    if (ms == 2000)
      paused++;
    else if (ms > longest)
      longest = ms;
  }
  // Under qemu's user-mode emulator an ordinary frame of the sanitized 32-bit engine can itself
  // last two seconds on a loaded machine and count 2000 as well: there only the pause's frame is
  // sure to count 2000, and the others are not measured.
  if (vk_test_underqemu()) {
    EXPECT_GE(paused, 1);
    return;
  }
  EXPECT_EQ(paused, 1);
  // Short next to the 2000 of the pause, with room for a loaded machine.
  EXPECT_LT(longest, 1000);
}

class PacingTest : public VkEngineTest {};

TEST_F(PacingTest, TwoFlushesInARowAreSevenMillisecondsApart) {
  vk_screen_setmode(640, 480, 16, -1, "console");
  int64_t start = vk_xtest::nowms();
  vk_screen_flush();
  int64_t before = vk_xtest::nowms();
  vk_screen_flush();
  int64_t after = vk_xtest::nowms();
  // The second flush waits until 7 ms after the first one's stamp, which lies inside the first
  // flush: whatever the first flush did after it (long under an emulator) counts toward the 7 ms.
  EXPECT_GE(after - before, 6 - (before - start));
  EXPECT_GE(vk_driver_gettimer(), 7);
  // Both stamps lie inside the time measured around the two flushes (whole milliseconds).
  EXPECT_LE(vk_driver_gettimer(), after - start + 1);
}

// The counter's low 32 bits change sign every 2^31 ns; frame times never see it.
TEST_F(PacingTest, NoLongFrameWhenTheCountersLowWordChangesSign) {
  const int64_t half = int64_t(1) << 31;
  int64_t tosign = half - (static_cast<uint32_t>(vk_driver_getfasttimer()) & (half - 1));
  int64_t wait = tosign > 1000000000 ? tosign - 1000000000 : tosign + half - 1000000000;
  std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  vk_driver_framepacing();
  int longest = 0;
  // From 1 s before a sign change, 5 s of frames cross two of them.
  for (int64_t end = vk_xtest::nowms() + 5000; vk_xtest::nowms() < end;) {
    vk_driver_framepacing();
    if (vk_driver_gettimer() > longest) longest = vk_driver_gettimer();
  }
  // A frame across the sign change would count about 2147 ms (or wrap); a loaded machine may
  // stretch an ordinary one well past the pacing's 7 ms.
  EXPECT_LE(longest, 1000);
}

// The closing scenario runs in a process of its own (this program started again with the
// scenario named in VK_TEST_WINDOWCHILD), where it can report what the platform stop left.
void reportafterstop() {
  printf("after the stop: window %d cursor %d screensaver %d\n", vk_driver_linuxgetwindow() != nullptr,
         SDL_ShowCursor(SDL_QUERY), SDL_IsScreenSaverEnabled());
  fflush(stdout);
}

void pushwindowevent(uint32_t windowid, int event) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowid;
  e.window.event = static_cast<Uint8>(event);
  SDL_PushEvent(&e);
}

[[noreturn]] void closescenario() {
  vk_test_start();
  vk_scratchbuffer_install();
  vk_screen_setmode(640, 480, 32, -1, "opengl1");
  vk_driver_extsetint(vk_driver_extfullscreenmode, 1);
  vk_screen_setmode(320, 240, 32, -1, "gdi");
  vk_screen_flush();
  // A focus loss and its return, through SDL's own queue: the pump releases the display, waits for
  // the focus, then sets the mode again and switches the screensaver off.
  uint32_t id = SDL_GetWindowID(vk_driver_linuxgetwindow());
  pushwindowevent(id, SDL_WINDOWEVENT_FOCUS_LOST);
  std::thread back([id] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pushwindowevent(id, SDL_WINDOWEVENT_FOCUS_GAINED);
  });
  vk_driver_readinput();
  back.join();
  printf("restored: window %d screensaver %d\n", vk_driver_linuxgetwindow() != nullptr, SDL_IsScreenSaverEnabled());
  atexit(reportafterstop);
  printf("ready\n");
  fflush(stdout);
  for (int i = 0; i < 4000; i++) vk_driver_readinput();
  _exit(9);
}

class WindowChild : public ::testing::Environment {
  void SetUp() override {
    const char *scenario = getenv("VK_TEST_WINDOWCHILD");
    if (scenario && std::string(scenario) == "close") closescenario();
  }
};

::testing::Environment *const g_windowchild = ::testing::AddGlobalTestEnvironment(new WindowChild);

TEST(WindowTest, ClosedWindowEndsTheProcessWithCodeZeroAfterThePlatformStop) {
  VK_NEED_XSERVER();
  char self[PATH_MAX] = "";
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::vector<std::string> argv = command(self, "--gtest_filter=WindowTest.ClosedWindow*");
  Process child;
  ASSERT_TRUE(child.start(argv, {xserver().setting(), "VK_TEST_WINDOWCHILD=close"}));
  ASSERT_FALSE(child.waitline("ready", 30000).empty()) << child.output();
  Window w = xserver().findwindow(child.pid());
  ASSERT_NE(w, 0u);
  xserver().sendclose(w);
  EXPECT_EQ(child.wait(20000), 0) << child.output();
  EXPECT_NE(child.output().find("restored: window 1 screensaver 0"), std::string::npos) << child.output();
  EXPECT_NE(child.output().find("after the stop: window 0 cursor 1 screensaver 1"), std::string::npos)
      << child.output();
  EXPECT_EQ(child.output().find("Memory block"), std::string::npos) << child.output();
}

}  // namespace
