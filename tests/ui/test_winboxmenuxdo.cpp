// End to end on a private X server: a program in the engine's "gdi" window rolls a drop-down down
// (a separator row chosen; at the right edge the panel moves left), runs the bit mask box and the
// screen menu bar, while xdotool moves the pointer and clicks; the program prints what each returned.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;
using vk_xtest::launched;
using vk_xtest::xdotool;

const char kprogram[] = R"(
class menuendtoend
import morvelanvk
var m void 0
table start
data int 5 0 5
main:
  callcfunction vk_screen_setmode, 640, 480, 32, -1, "gdi"
  callcfunction vk_winbox_createmenu
  mov m, $a0
  callcfunction vk_winbox_addmenu, m, "File", "Open"
  callcfunction vk_winbox_addmenu, m, "File", "----------------"
  callcfunction vk_winbox_addmenu, m, "File", "Quit"
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
  callcfunction vk_winbox_rollmenu, m, 0, 100, 50
  callcfunction vk_winbox_printint, "chosen", $d0
  callcfunction vk_winbox_rollmenu, m, 0, 630, 50
  callcfunction vk_winbox_printint, "chosen", $d0
  callcfunction vk_winbox_freemenu, m
  callcfunction vk_winbox_idmodify, "Bits", start.int, -1, -1
  callcfunction vk_winbox_printint, "bits", start.int
  callcfunction vk_winbox_idmodify, "Bits", start.int+4, -1, -1
  callcfunction vk_winbox_printint, "bits", start.int+4
  callcfunction vk_winbox_idmodify, "Bits", start.int+8, -1, -1
  callcfunction vk_winbox_printint, "bits", start.int+8
  callcfunction vk_winbox_createmenu
  mov m, $a0
  callcfunction vk_winbox_addmenu, m, "A", "a"
  callcfunction vk_winbox_addmenu, m, "B", "b"
  callcfunction vk_winbox_addmenu, m, "C", "c"
  callcfunction vk_winbox_addmenu, m, "D", "d1"
  callcfunction vk_winbox_addmenu, m, "D", "d2"
  callcfunction vk_winbox_drawmenu, m
  callcfunction vk_driver_printconsol, "bar"
bar:
  callcfunction vk_screen_flush
  callcfunction vk_winbox_menu, m
  ifequ $d0, -1, bar
  callcfunction vk_winbox_printint, "code", $d0
  callcfunction vk_winbox_freemenu, m
  end
)";

TEST(MenuEndToEndTest, DropDownsAndBitMaskBoxTakeClicks) {
  XServer server(1024, 768);
  if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
  std::string source = vk_test_binarydir() + "/tests/menu_endtoend.txt";
  std::string program = vk_test_binarydir() + "/tests/menu_endtoend.pex";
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
  // Font 2's cells are 8 by 12: a panel's rows start 10 pixels below its top, the separator is
  // row 2. The second panel, asked for at x 630, stands at 640 - (14 x 8 + 26) = 502.
  ASSERT_TRUE(click(120, 50 + 10 + 12 + 4));
  EXPECT_EQ(engine.waitline("chosen", 10000), "chosen: 2") << engine.output();
  ASSERT_TRUE(click(502 + 20, 50 + 10 + 4));
  EXPECT_EQ(engine.waitline("chosen", 10000), "chosen: 1") << engine.output();
  // The bit mask box, centred: the built-in skin's borders of 4 and title of 20 put the client
  // at ((640 - 262) / 2 + 4, (480 - 204 - 20) / 2 + 20). Buttons at layout y 89: "Ok" at x 1,
  // "All" 45, "Invert" 64, "Cancel" 100; the check box of bit 31 at layout (98, 72).
  const int ox = ((640 - 262) >> 1) + 4, oy = ((480 - 204 - 20) >> 1) + 20;
  auto box = [&](int lx, int ly) { return click(ox + 2 * lx + 5, oy + 2 * ly + 5); };
  ASSERT_TRUE(box(64, 89));  // Invert of 5
  ASSERT_TRUE(box(1, 89));   // Ok
  EXPECT_EQ(engine.waitline("bits", 10000), "bits: -6") << engine.output();
  ASSERT_TRUE(box(98, 72));  // bit 31 of 0
  ASSERT_TRUE(box(1, 89));
  EXPECT_EQ(engine.waitline("bits", 10000), "bits: -2147483648") << engine.output();
  ASSERT_TRUE(box(45, 89));  // All, then Cancel: the starting value
  ASSERT_TRUE(box(100, 89));
  EXPECT_EQ(engine.waitline("bits", 10000), "bits: 5") << engine.output();
  // The screen menu bar (the built-in strip is 16 wide: cells from x 8, 59 apart): two clicks on
  // its scroll end make "C" the first heading shown, so "D" stands in the second cell; its item 1
  // is code 3 x 256 + 1. The passes that see no fresh click answer -1 and the program asks again,
  // after a frame (a press is fresh for one frame only).
  ASSERT_FALSE(engine.waitline("bar", 10000).empty()) << engine.output();
  ASSERT_TRUE(click(636, 5));
  // The bar sees one fresh press a frame: clicks that reach the engine between two of its frames
  // count once, so the second waits for the program's next passes.
  ASSERT_TRUE(xdotool(server, "sleep 0.5"));
  ASSERT_TRUE(click(636, 5));
  ASSERT_TRUE(xdotool(server, "sleep 0.5"));
  ASSERT_TRUE(click(8 + 59 + 10, 5));
  ASSERT_TRUE(click(8 + 59 + 20, 18 + 10 + 4));
  EXPECT_EQ(engine.waitline("code", 10000), "code: 769") << engine.output();
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
}

}  // namespace
