// End to end: a program opens a window with a menu in the engine's "gdi" window on a private X
// server and loops on the waiting event pass; xdotool picks a menu item, drags the window by its
// title and clicks its close box. The program prints each pass's result.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;
using vk_xtest::launched;
using vk_xtest::xdotool;

// The window at (100, 100) around a 202 by 120 client with the menu strip; each pass prints
// "result", its code, x, y and the window's corner.
const char kprogram[] = R"(
class windowendtoend
import morvelanvk
var line long 0
var menu void 0
var bitmap void 0
var window void 0
var code int 0
var x int 0
var y int 0
var v int 0
main:
  pushstring line
  callcfunction vk_screen_setmode, 640, 480, 32, -1, "gdi"
  callcfunction vk_winbox_createmenu
  mov menu, $a0
  callcfunction vk_winbox_addmenu, menu, "File", "Open"
  callcfunction vk_winbox_addmenu, menu, "File", "Save"
  callcfunction vk_winbox_addmenu, menu, "Edit", "Copy"
  callcfunction vk_winbox_addmenu, menu, "Edit", "Paste"
  callcfunction vk_winbox_windowcreatebitmap, "w", 100, 50, menu
  mov bitmap, $a0
  callcfunction vk_winbox_windowcreate, "Drag me", bitmap, menu, 0, 100, 100
  mov window, $a0
  callcfunction vk_winbox_windowdisplay, window
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
loop:
  callcfunction vk_winbox_windowtest, window, x, y
  mov code, $d0
  callcfunction vk_str_copy, line, "result "
  callcfunction vk_str_appenddec, line, code
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, x
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, y
  callcfunction vk_winbox_windowgetposx, window
  mov v, $d0
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_winbox_windowgetposy, window
  mov v, $d0
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_driver_printconsol, line
  ifequ code, -1, done
  callcfunction vk_winbox_windowdisplay, window
  goto loop
done:
  callcfunction vk_winbox_windowkill, window
  popstring
  end
)";

TEST(WindowEndToEndTest, MenuPickTitleDragAndCloseBox) {
  XServer server(1024, 768);
  if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
  std::string source = vk_test_binarydir() + "/tests/window_endtoend.txt";
  std::string program = vk_test_binarydir() + "/tests/window_endtoend.pex";
  std::ofstream(source) << kprogram;
  {
    Process assembler;
    ASSERT_TRUE(assembler.start(launched({VK_TEST_PIMASM, source, program}), {}) && assembler.wait(60000) == 0);
  }
  Process engine;
  ASSERT_TRUE(engine.start(launched({VK_TEST_ENGINE, program}), {server.setting()}));
  ASSERT_FALSE(engine.waitline("ready", 30000).empty()) << engine.output();
  Window w = server.findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(server.focus(w));
  const std::string at = "mousemove --window " + std::to_string(w) + " ";
  auto click = [&](int x, int y) {
    return xdotool(server, at + std::to_string(x) + " " + std::to_string(y)) && xdotool(server, "mousedown 1") &&
           xdotool(server, "mouseup 1");
  };
  // The built-in skin: borders of 4, a title of 20, font 2 of 8 by 12. Heading 1 ("Edit") spans
  // client x 5 + 59 .. 5 + 59 + 56; its panel opens below the strip, item 2 on its second row.
  ASSERT_TRUE(click(104 + 64 + 10, 100 + 20 + 5));
  ASSERT_TRUE(click(104 + 64 + 20, 100 + 20 + 12 + 4 + 10 + 12 + 5));
  EXPECT_EQ(engine.waitline("result", 10000), "result 258 -1 -1 100 100") << engine.output();
  // A title drag by (50, 42).
  ASSERT_TRUE(xdotool(server, at + "130 108") && xdotool(server, "mousedown 1"));
  ASSERT_TRUE(xdotool(server, at + "150 130") && xdotool(server, at + "180 150"));
  ASSERT_TRUE(xdotool(server, "mouseup 1"));
  EXPECT_EQ(engine.waitline("result", 10000), "result 0 -2 -2 150 142") << engine.output();
  // The close box at the title's right end.
  ASSERT_TRUE(click(150 + 210 - 12, 142 + 10));
  EXPECT_EQ(engine.waitline("result", 10000), "result -1 -2 -2 150 142") << engine.output();
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
}

}  // namespace
