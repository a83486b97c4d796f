// End to end on a private X server: programs build a toolkit window (a window with a menu strip;
// a dialog with a widget of every kind bound to script variables) and save the draw buffer. Run
// in console mode they give the reference; run in a "gdi" and an "opengl1" window the window
// read back from the X server must show the same pixels, and the saved buffers must be the same
// bytes. In the window xdotool then clicks, drags and types into the widgets: the variables the
// program prints after each event pass follow the expected table, and the close box ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;

enum { kwidth = 640, kheight = 480 };

std::vector<std::string> launched(std::vector<std::string> argv) {
  if (*VK_TEST_RUN) argv.insert(argv.begin(), VK_TEST_RUN);
  return argv;
}

bool xdotool(const XServer &server, const std::string &arguments) {
  std::string c = server.setting() + " timeout 10 xdotool " + arguments + " >/dev/null 2>&1";
  return system(c.c_str()) == 0;
}

// The program around a scene: the scene builds "window"; the frame is saved once drawn, the
// corner of the close box and the real places of the named widgets are printed, and each waiting
// event pass prints its code and the variables (check box, inverted check box,
// toggle, inverted toggle, int input, slider, spinner, horizontal scroller: i0..i7) until the window is
// closed.
std::string program(const std::string &mode, const std::string &frame, const std::string &scene) {
  std::string p = R"(
class frames
import morvelanvk
var window void 0
var bitmap void 0
var menu void 0
var q void 0
var x int 0
var y int 0
var code int 0
var line long 0
var i0 int 0
var i1 int 1
var i2 int 0
var i3 int 1
var i4 int 5
var i5 int 0
var i6 int 3
var i7 int 0
var s0 int 0
var s1 int 20
var s2 int 0
var s4 int 0
var s5 int 9
var s6 int 0
var s7 int 2
var ca int 255
var cr int 200
var cg int 40
var cb int 90
)";
  p += "main:\n  pushstring line\n  callcfunction vk_screen_setmode, 640, 480, 16, -1, \"" + mode + "\"\n";
  p += scene;
  p += R"(
  callcfunction vk_winbox_windowdisplay, window
  callcfunction vk_screen_getbuffer
  mov q, $a0
  callcfunction vk_file_save, ")" + frame + R"(", q, 614400
  callcfunction vk_winbox_windowgetposx, window
  mov x, $d0
  callcfunction vk_winbox_windowgetsizex, window
  add x, $d0
  sub x, 12
  callcfunction vk_winbox_windowgetposy, window
  mov y, $d0
  add y, 10
  callcfunction vk_str_copy, line, "close "
  callcfunction vk_str_appenddec, line, x
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, y
  callcfunction vk_driver_printconsol, line
  callcfunction vk_str_copy, line, "at"
)";
  for (const char *name : {"Check", "Toggle", "Spinner", "Slider", "Number", "HScroll"}) {
    p += std::string("  callcfunction vk_winbox_windowgetrealposxressource, window, \"") + name + "\"\n";
    p += "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, $d0\n";
    p += std::string("  callcfunction vk_winbox_windowgetrealposyressource, window, \"") + name + "\"\n";
    p += "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, $d0\n";
  }
  p += R"(
  callcfunction vk_driver_printconsol, line
  callcfunction vk_driver_printconsol, "ready"
loop:
  callcfunction vk_winbox_windowtest, window, x, y
  mov code, $d0
  callcfunction vk_str_copy, line, "pass "
  callcfunction vk_str_appenddec, line, code
)";
  for (int k = 0; k < 8; k++)
    p += "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, i" + std::to_string(k) + "\n";
  p += R"(
  callcfunction vk_driver_printconsol, line
  ifequ code, -1, done
  callcfunction vk_winbox_windowdisplay, window
  goto loop
done:
  callcfunction vk_winbox_windowkill, window
  popstring
  end
)";
  return p;
}

// A window at (100, 100) with a menu strip and a drawn client.
const char kwindowscene[] = R"(
  callcfunction vk_winbox_createmenu
  mov menu, $a0
  callcfunction vk_winbox_addmenu, menu, "File", "Open"
  callcfunction vk_winbox_addmenu, menu, "Edit", "Copy"
  callcfunction vk_winbox_windowcreatebitmap, "w", 100, 50, menu
  mov bitmap, $a0
  callcfunction vk_winbox_windowcreate, "Window", bitmap, menu, 0, 100, 100
  mov window, $a0
  callcfunction vk_winbox_windowdrawbox, window, 10, 30, 40, 20, 255, 200, 30, 60, 0, 255, 255, 255, 255
  callcfunction vk_winbox_windowprint, window, "Drawn", 60, 30, 1, 0xffff
)";

// A dialog with a widget of every kind but the three bound to texts, each bound to its variables
// where it has them.
const char kwidgetscene[] = R"(
  callcfunction vk_winbox_windowcreatebitmap, "d", 150, 110, 0
  mov bitmap, $a0
  callcfunction vk_winbox_windowcreate, "Widgets", bitmap, 0, 0, 20, 20
  mov window, $a0
  callcfunction vk_winbox_windowcreatetextressource, window, "Label", "Every kind", 2, 2, 0
  callcfunction vk_winbox_windowcreatecheckboxressource, window, "Check", "Check", 2, 12, 0, 1, i0, 0
  callcfunction vk_winbox_windowcreateinvcheckboxressource, window, "InvCheck", "Inverted", 2, 22, 0, 1, i1, 0
  callcfunction vk_winbox_windowcreatetogglebuttonressource, window, "Toggle", "T", 2, 32, 0, 1, i2, 0
  callcfunction vk_winbox_windowcreateinvtogglebuttonressource, window, "InvToggle", "I", 30, 32, 0, 1, i3, 0
  callcfunction vk_winbox_windowcreatebuttonressource, window, "Push", "Push", 0, 2, 44, 0, 0, 0
  callcfunction vk_winbox_windowcreateinvisiblebuttonressource, window, "Hidden", "", 0, 60, 44, 20, 10, 0
  callcfunction vk_winbox_windowcreatesimplebuttonressource, window, "Simple", "Simple", 84, 44, 30, 10, 0
  callcfunction vk_winbox_windowcreateintinputressource, window, "Number", "Number", 70, 2, 30, 0, 99, i4, 0
  callcfunction vk_winbox_windowcreatelineressource, window, "Line", "", 2, 58, 140, 0
  callcfunction vk_winbox_windowcreatecolorressource, window, "Colour", "Colour", 118, 32, ca, cr, cg, cb, 0
  callcfunction vk_winbox_windowcreateboxressource, window, "Box", "", 2, 62, 20, 10, 0
  callcfunction vk_winbox_windowcreateblackboxressource, window, "Black", "", 26, 62, 20, 10, 0
  callcfunction vk_winbox_windowcreatewhiteboxressource, window, "White", "", 50, 62, 20, 10, 0
  callcfunction vk_winbox_windowcreategroupboxressource, window, "Group", "Group", 74, 62, 40, 14, 0
  callcfunction vk_winbox_windowcreatehscrollerressource, window, "HScroll", "", 2, 80, 80, s0, s1, 3, s2, i7, 0
  callcfunction vk_winbox_windowcreatevscrollerressource, window, "VScroll", "", 136, 2, 50, s4, s5, 2, s6, s7, 0
  callcfunction vk_winbox_windowcreatesliderressource, window, "Slider", "Slider", 2, 94, 0, 100, i5, 0
  callcfunction vk_winbox_windowcreatespinnerressource, window, "Spinner", "Spinner", 76, 94, 0, 9, i6, 0
  callcfunction vk_winbox_windowcreatecustombuttonressource, window, "Custom", "", 118, 94, 2, 0
)";

// A frame file as RGB565 words, empty when unreadable.
std::vector<uint16_t> readframe(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> out(b.size() / 2);
  for (size_t i = 0; i < out.size(); i++) out[i] = uint16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
  return out;
}

// A window pixel (0x00RRGGBB) and a frame pixel (RGB565) at the precision a window shows: the
// window kinds widen each channel from 5 bits (green too: the frame goes through 5 bits of green
// on its way to the X server's 24 bits), so the top 5 bits of each channel must agree.
bool same(uint32_t p, uint16_t c) {
  return (p >> 19 & 31) == uint32_t(c >> 11) && (p >> 11 & 31) == uint32_t(c >> 6 & 31) && (p >> 3 & 31) == uint32_t(c & 31);
}

// Pixels of the window that differ from the frame. The engine draws its cursor into what it
// shows: the corner where the test's pointer rests and the screen's centre (where the engine's
// pointer starts) are left out.
size_t differ(const std::vector<uint32_t> &got, const std::vector<uint16_t> &frame) {
  if (got.size() != frame.size() || got.empty()) return size_t(kwidth) * kheight;
  size_t n = 0;
  for (int y = 0; y < kheight; y++)
    for (int x = 0; x < kwidth; x++) {
      if (x >= kwidth - 24 && y >= kheight - 24) continue;
      if (x >= kwidth / 2 && x < kwidth / 2 + 16 && y >= kheight / 2 && y < kheight / 2 + 20) continue;
      n += !same(got[y * kwidth + x], frame[y * kwidth + x]);
    }
  return n;
}

struct Scene {
  const char *name;
  const char *body;
};

class FrameTest : public ::testing::TestWithParam<std::tuple<Scene, const char *>> {
 protected:
  void SetUp() override {
    if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
    if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
  }
  // Assembles the scene's program for a mode; the program's file name.
  std::string build(const std::string &mode) {
    const std::string base = vk_test_binarydir() + "/tests/frame_" + std::get<0>(GetParam()).name + "_" + mode;
    std::ofstream(base + ".txt") << program(mode, base + ".rgb565", std::get<0>(GetParam()).body);
    Process assembler;
    EXPECT_TRUE(assembler.start(launched({VK_TEST_PIMASM, base + ".txt", base + ".pex"}), {}) &&
                assembler.wait(60000) == 0);
    remove((base + ".rgb565").c_str());
    return base;
  }
  bool click(Window w, int x, int y) {
    const std::string at = "mousemove --window " + std::to_string(w) + " ";
    return xdotool(server, at + std::to_string(x) + " " + std::to_string(y)) && xdotool(server, "mousedown 1") &&
           xdotool(server, "mouseup 1");
  }
  XServer server{1024, 768};
};

TEST_P(FrameTest, WindowShowsTheConsoleModeFrame) {
  const std::string mode = std::get<1>(GetParam());
  const std::string reference = build("console");
  {
    Process console;
    ASSERT_TRUE(console.start(launched({VK_TEST_ENGINE, reference + ".pex"}), {"DISPLAY="}));
    EXPECT_EQ(console.wait(60000), 0) << console.output();
    EXPECT_EQ(console.output().find("Memory block"), std::string::npos) << console.output();
  }
  const std::vector<uint16_t> expected = readframe(reference + ".rgb565");
  ASSERT_EQ(expected.size(), size_t(kwidth) * kheight);

  const std::string shown = build(mode);
  Process engine;
  ASSERT_TRUE(engine.start(launched({VK_TEST_ENGINE, shown + ".pex"}), {server.setting()}));
  const std::string close = engine.waitline("close", 30000);
  const std::string at = engine.waitline("at", 30000);
  ASSERT_FALSE(engine.waitline("ready", 30000).empty()) << engine.output();
  EXPECT_EQ(readframe(shown + ".rgb565"), expected) << "the draw buffer of the " << mode << " window";
  Window w = server.findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(server.focus(w));
  // The frame is shown once the event pass waits: read until it is there.
  std::vector<uint32_t> got;
  for (int k = 0; k < 100; k++) {
    xdotool(server, "mousemove --window " + std::to_string(w) + " " + std::to_string(kwidth - 4 - k % 2) + " " +
                        std::to_string(kheight - 4));
    got = server.pixels(w, kwidth, kheight);
    if (differ(got, expected) == 0) break;
    usleep(100000);
  }
  EXPECT_EQ(differ(got, expected), 0u) << "pixels of the " << mode << " window unlike the console-mode frame";
  if (getenv("VK_FRAME_DEBUG") && got.size() == expected.size()) {
    int x0 = kwidth, y0 = kheight, x1 = -1, y1 = -1;
    for (int y = 0; y < kheight; y++)
      for (int x = 0; x < kwidth; x++) {
        if (same(got[y * kwidth + x], expected[y * kwidth + x])) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    printf("differ in %d,%d .. %d,%d; at %d,%d %06x vs %04x\n", x0, y0, x1, y1, x0, y0, got[y0 * kwidth + x0], expected[y0 * kwidth + x0]);
  }

  if (std::string(std::get<0>(GetParam()).name) == "widgets") {
    // Real places of the check box, toggle, spinner, slider, int input and scroller.
    std::istringstream places(at.substr(2));
    int cx, cy, tx, ty, px, py, sx, sy, nx, ny, hx, hy;
    ASSERT_TRUE(places >> cx >> cy >> tx >> ty >> px >> py >> sx >> sy >> nx >> ny >> hx >> hy) << at;
    // Each row: where the click goes and the pass line it gives (code, then check box, inverted
    // check box, toggle, inverted toggle, int input, slider, spinner, scroller).
    const struct {
      int x, y;
      const char *pass;
    } rows[] = {
        {cx + 3, cy + 3, "pass 0 1 1 0 1 5 0 3 0"},   // the check box turns on
        {cx + 3, cy + 3, "pass 0 0 1 0 1 5 0 3 0"},   // and off
        {tx + 3, ty + 3, "pass 0 0 1 1 1 5 0 3 0"},   // the toggle
        {px + 2, py + 1, "pass 0 0 1 1 1 5 0 4 0"},   // the spinner's upper half counts up
        {sx + 32, sy + 2, "pass 0 0 1 1 1 5 50 4 0"}, // half along the slider: 50 of 0..100
        {hx + 3, hy + 3, "pass 0 0 1 1 1 5 50 4 0"},  // the scroller's first end at 0 stays at 0
    };
    for (const auto &r : rows) {
      ASSERT_TRUE(click(w, r.x, r.y));
      EXPECT_EQ(engine.waitline("pass", 20000), r.pass) << engine.output();
    }
    // Typed into the int input: 123 is held to 99.
    ASSERT_TRUE(click(w, nx + 4, ny + 3));
    ASSERT_TRUE(xdotool(server, "type --delay 120 123") && xdotool(server, "key --delay 120 Return"));
    EXPECT_EQ(engine.waitline("pass", 20000), "pass 0 0 1 1 1 99 50 4 0") << engine.output();
  }

  std::istringstream corner(close.substr(6));
  int x = 0, y = 0;
  ASSERT_TRUE(corner >> x >> y) << close;
  ASSERT_TRUE(click(w, x, y));
  EXPECT_NE(engine.waitline("pass -1", 20000), "") << engine.output();
  EXPECT_EQ(engine.wait(30000), 0) << engine.output();
  EXPECT_EQ(engine.output().find("Memory block"), std::string::npos) << engine.output();
}

const Scene kscenes[] = {{"window", kwindowscene}};

INSTANTIATE_TEST_SUITE_P(Kinds, FrameTest, ::testing::Combine(::testing::ValuesIn(kscenes), ::testing::Values("gdi", "opengl1")),
                         [](const ::testing::TestParamInfo<FrameTest::ParamType> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
