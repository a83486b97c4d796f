// End to end on a private X server: a program builds a toolkit window (a window with a menu strip
// and a drawn client; a window holding every kind of widget bound to the program's tables; a
// document built, saved, loaded back and compared by the program, shown in the script editor)
// and saves the draw buffer. Run in console mode it gives the reference, whose CRC is stored; run in a
// "gdi" and an "opengl1" window the window read back from the X server must show the same pixels,
// and the saved buffers must be the same bytes. xdotool then clicks the close box, which ends the
// program (the editor's program runs until the test ends it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;
using vk_xtest::launched;
using vk_xtest::xdotool;

enum { kwidth = 640, kheight = 480 };

// The program around a scene: the scene builds "window"; the frame is saved once drawn, the
// corner of the close box is printed, and each waiting event pass prints its code until the
// window is closed.
std::string program(const std::string &mode, const std::string &frame, const std::string &tables,
                    const std::string &scene, bool editor) {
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
var doc void 0
var back void 0
)";
  p += tables;
  p += "main:\n  pushstring line\n  callcfunction vk_screen_setmode, 640, 480, 16, -1, \"" + mode + "\"\n";
  p += scene;
  if (editor) {
    // The editor's frame is saved once shown; in a window it then runs until the test ends it.
    p += "  callcfunction vk_screen_getbuffer\n  mov q, $a0\n  callcfunction vk_file_save, \"" + frame +
         "\", q, 614400\n  callcfunction vk_driver_printconsol, \"close 0 0\"\n"
         "  callcfunction vk_driver_printconsol, \"ready\"\n";
    if (mode != "console")
      p += "shown:\n  callcfunction vk_winbox_texteditordisplay, back\n  callcfunction vk_screen_flush\n"
           "  callcfunction vk_winbox_texteditormanage, back\n"
           "  goto shown\n";
    p += "  callcfunction vk_winbox_texteditorrelease, back\n  callcfunction vk_winbox_texteditorfree, back\n"
         "  callcfunction vk_winbox_texteditorfree, doc\n  popstring\n  end\n";
    return p;
  }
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
  callcfunction vk_driver_printconsol, "ready"
loop:
  callcfunction vk_winbox_windowtest, window, x, y
  mov code, $d0
  callcfunction vk_str_copy, line, "pass "
  callcfunction vk_str_appenddec, line, code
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

// Every kind of widget in one window at (10, 10), each bound to a table of the program. The colour
// box shows its colour from the second display on: the scene displays once before the frame's.
const char keverytables[] = R"(
table vcheck
data int 1
table vinvcheck
data int 0
table vint
data int 42
table valpha
data int 255
table vred
data int 200
table vgreen
data int 100
table vblue
data int 50
table vtoggle
data int 1
table vinvtoggle
data int 0
table vslider
data int 30
table vspinner
data int 3
table vmin
data int 0
table vmax
data int 100
table vcursor
data int 40
table vinertia
data int 0
table vcursor2
data int 70
table vinertia2
data int 0
table vtext
data string "hello"
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
table vpassword
data string "secret"
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
table vlist
data string "Choice"
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
)";
const char keveryscene[] = R"(
  callcfunction vk_winbox_windowcreatebitmap, "w", 299, 209, 0
  mov bitmap, $a0
  callcfunction vk_winbox_windowcreate, "Every widget", bitmap, 0, 0, 10, 10
  mov window, $a0
  callcfunction vk_winbox_windowcreatetextressource, window, "text", "Every widget", 5, 4, 0
  callcfunction vk_winbox_windowcreatecheckboxressource, window, "check", "Check", 5, 16, 1, 1, vcheck, 0
  callcfunction vk_winbox_windowcreateinvcheckboxressource, window, "invcheck", "Inverse", 60, 16, 1, 1, vinvcheck, 0
  callcfunction vk_winbox_windowcreatebuttonressource, window, "button", "Button", 0, 5, 28, 0, 0, 0
  callcfunction vk_winbox_windowcreateinvisiblebuttonressource, window, "invisible", "Invisible", 0, 60, 28, 0, 0, 0
  callcfunction vk_winbox_windowcreateintinputressource, window, "int", "Int", 5, 44, 6, 0, 999, vint, 0
  callcfunction vk_winbox_windowcreatecharinputressource, window, "chars", "Text", 5, 56, 12, vtext, 0
  callcfunction vk_winbox_windowcreatecharpasswordinputressource, window, "password", "Password", 5, 68, 12, vpassword, 0
  callcfunction vk_winbox_windowcreatelineressource, window, "line", "", 5, 81, 130, 0
  callcfunction vk_winbox_windowcreatecolorressource, window, "colour", "Colour", 5, 86, valpha, vred, vgreen, vblue, 0
  callcfunction vk_winbox_windowcreatetogglebuttonressource, window, "toggle", "Toggle", 5, 98, 1, 1, vtoggle, 0
  callcfunction vk_winbox_windowcreateinvtogglebuttonressource, window, "invtoggle", "Untoggle", 60, 98, 1, 1, vinvtoggle, 0
  callcfunction vk_winbox_windowcreatesliderressource, window, "slider", "Slider", 5, 112, 0, 100, vslider, 0
  callcfunction vk_winbox_windowcreatespinnerressource, window, "spinner", "Spinner", 5, 126, 0, 10, vspinner, 0
  callcfunction vk_winbox_windowcreatedroplistressource, window, "droplist", "List", 5, 140, vlist, 0
  callcfunction vk_winbox_windowcreatecustombuttonressource, window, "custom", "", 5, 156, 2, 0
  callcfunction vk_winbox_windowcreateboxressource, window, "box", "", 150, 5, 30, 12, 0
  callcfunction vk_winbox_windowcreateblackboxressource, window, "blackbox", "", 150, 24, 30, 12, 0
  callcfunction vk_winbox_windowcreatewhiteboxressource, window, "whitebox", "", 150, 43, 30, 12, 0
  callcfunction vk_winbox_windowcreategroupboxressource, window, "group", "Group", 150, 64, 60, 26, 0
  callcfunction vk_winbox_windowcreatesimplebuttonressource, window, "simple", "Simple", 150, 98, 40, 10, 0
  callcfunction vk_winbox_windowcreatehscrollerressource, window, "hscroller", "", 150, 124, 8, vmin, vmax, 10, vcursor, vinertia, 0
  callcfunction vk_winbox_windowcreatevscrollerressource, window, "vscroller", "", 270, 5, 8, vmin, vmax, 10, vcursor2, vinertia2, 0
  callcfunction vk_winbox_windowdisplay, window
)";

// A document built by the program, saved, loaded back and compared (the comparison printed), then
// shown in the script editor with its menu, the cursor at the start.
const char keditorscene[] = R"(
  callcfunction vk_winbox_texteditornew
  mov doc, $a0
  callcfunction vk_winbox_texteditorsetname, doc, "shown"
  callcfunction vk_winbox_texteditorinsertline, doc, "class shown", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "import morvelanvk", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "var n int 0", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "main:", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "  mov n, 1", 0xf800, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "  end n", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "; a comment", -1, -1, -1
  callcfunction vk_winbox_texteditorsave, doc, "frame_editor.etx"
  callcfunction vk_winbox_texteditorload, "frame_editor.etx"
  mov back, $a0
  callcfunction vk_winbox_texteditorcmp, doc, back
  mov code, $d0
  callcfunction vk_str_copy, line, "compared "
  callcfunction vk_str_appenddec, line, code
  callcfunction vk_driver_printconsol, line
  callcfunction vk_file_kill, "frame_editor.etx"
  callcfunction vk_winbox_texteditorsetstartupcursor, 0, 0
  callcfunction vk_winbox_texteditorcreate, "Script editor", back, 20, 20, 50, 14, 0, 0
  callcfunction vk_winbox_texteditordisplay, back
  callcfunction vk_winbox_texteditordisplay, back
  callcfunction vk_winbox_texteditordisplay, back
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
  const char *tables;
  const char *body;
  uint32_t crc;  // of the console-mode frame
  bool editor;   // the script editor, which runs until the test ends it (no close box to click)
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
    const Scene &scene = std::get<0>(GetParam());
    std::ofstream(base + ".txt") << program(mode, base + ".rgb565", scene.tables, scene.body, scene.editor);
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
    if (std::get<0>(GetParam()).editor) {
      EXPECT_NE(console.output().find("compared 0"), std::string::npos) << console.output();
    }
  }
  const std::vector<uint16_t> expected = readframe(reference + ".rgb565");
  ASSERT_EQ(expected.size(), size_t(kwidth) * kheight);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(expected.data()), uInt(expected.size() * 2)),
            std::get<0>(GetParam()).crc)
      << "the console-mode frame";

  const std::string shown = build(mode);
  Process engine;
  ASSERT_TRUE(engine.start(launched({VK_TEST_ENGINE, shown + ".pex"}), {server.setting()}));
  const std::string close = engine.waitline("close", 30000);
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
  if (std::get<0>(GetParam()).editor) return;  // the engine is ended with the test's process

  std::istringstream corner(close.substr(6));
  int x = 0, y = 0;
  ASSERT_TRUE(corner >> x >> y) << close;
  ASSERT_TRUE(click(w, x, y));
  EXPECT_NE(engine.waitline("pass -1", 20000), "") << engine.output();
  EXPECT_EQ(engine.wait(30000), 0) << engine.output();
  EXPECT_EQ(engine.output().find("Memory block"), std::string::npos) << engine.output();
}

const Scene kscenes[] = {{"window", "", kwindowscene, 0x528c1a25, false},
                         {"everywidget", keverytables, keveryscene, 0x010e1235, false},
                         {"editor", "", keditorscene, 0x6e591fc7, true}};

INSTANTIATE_TEST_SUITE_P(Kinds, FrameTest, ::testing::Combine(::testing::ValuesIn(kscenes), ::testing::Values("gdi", "opengl1")),
                         [](const ::testing::TestParamInfo<FrameTest::ParamType> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
