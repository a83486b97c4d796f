// End to end on a private X server: programs run by the engine in a "gdi" window wait in the
// toolkit's modal loops (request, modify and text boxes, the list selector), stop at a breakpoint
// in the window debugger, and run a game menu frame by frame; xdotool answers with clicks and keys.
// Before each box a program lays out a window like the box's own (both are centred) and prints the
// places to click; what the boxes answer, each debugger stop and each change of the menu's state
// are printed by the program.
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

const char kheader[] = R"(
import morvelanvk
var line long 0
var w void 0
var b void 0
var m void 0
var x int 0
var y int 0
var v int 0
var r int 0
table text
data string "start"
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
)";

// Prints "at NAME x y": a point (dx, dy) inside the named widget of window w.
std::string at(const std::string &name, int dx, int dy) {
  return "  callcfunction vk_winbox_windowgetrealposxressource, w, \"" + name + "\"\n  mov x, $d0\n  add x, " +
         std::to_string(dx) + "\n  callcfunction vk_winbox_windowgetrealposyressource, w, \"" + name +
         "\"\n  mov y, $d0\n  add y, " + std::to_string(dy) + "\n  callcfunction vk_str_copy, line, \"at " + name +
         " \"\n  callcfunction vk_str_appenddec, line, x\n  callcfunction vk_str_append, line, \" \"\n"
         "  callcfunction vk_str_appenddec, line, y\n  callcfunction vk_driver_printconsol, line\n";
}

// Prints "at close x y": window w's close box.
const char kclose[] = R"(
  callcfunction vk_winbox_windowgetposx, w
  mov x, $d0
  callcfunction vk_winbox_windowgetsizex, w
  add x, $d0
  sub x, 12
  callcfunction vk_winbox_windowgetposy, w
  mov y, $d0
  add y, 10
  callcfunction vk_str_copy, line, "at close "
  callcfunction vk_str_appenddec, line, x
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, y
  callcfunction vk_driver_printconsol, line
)";

// Prints "TAG value" of r.
std::string result(const std::string &tag) {
  return "  callcfunction vk_str_copy, line, \"" + tag +
         " \"\n  callcfunction vk_str_appenddec, line, r\n  callcfunction vk_driver_printconsol, line\n";
}

// A window like a box's: a centred window of the client size (sx, sy) and the widgets made by body.
std::string layout(const std::string &title, int sx, int sy, const std::string &body) {
  return "  callcfunction vk_winbox_windowcreatebitmap, \"" + title + "\", " + std::to_string(sx) + ", " +
         std::to_string(sy) + ", 0\n  mov b, $a0\n  callcfunction vk_winbox_windowcreate, \"" + title +
         "\", b, 0, 0, -1, -1\n  mov w, $a0\n" + body;
}

class EngineWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
    if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
  }
  // Assembles the program and starts it in the engine; the window once it printed "ready".
  bool start(const std::string &name, const std::string &text) {
    const std::string base = vk_test_binarydir() + "/tests/" + name;
    std::ofstream(base + ".txt") << text;
    Process assembler;
    if (!assembler.start(launched({VK_TEST_PIMASM, base + ".txt", base + ".pex"}), {}) || assembler.wait(60000) != 0)
      return false;
    if (!engine.start(launched({VK_TEST_ENGINE, base + ".pex"}), {server.setting()})) return false;
    if (engine.waitline("ready", 30000).empty()) return false;
    window = server.findwindow(engine.pid());
    return window != 0 && server.focus(window);
  }
  // The point of the next "at NAME" line.
  std::pair<int, int> place(const std::string &name) {
    const std::string line = engine.waitline("at " + name + " ", 20000);
    std::pair<int, int> p{-100, -100};
    std::istringstream in(line.empty() ? "" : line.substr(4 + name.size()));
    in >> p.first >> p.second;
    return p;
  }
  bool click(std::pair<int, int> p) {
    return xdotool(server, "mousemove --window " + std::to_string(window) + " " + std::to_string(p.first) + " " +
                               std::to_string(p.second)) &&
           xdotool(server, "mousedown 1") && xdotool(server, "mouseup 1");
  }
  void finish() {
    EXPECT_EQ(engine.wait(30000), 0) << engine.output();
    EXPECT_EQ(engine.output().find("Memory block"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("execution error"), std::string::npos) << engine.output();
  }
  XServer server{1024, 768};
  Process engine;
  Window window = 0;
};

// The request box answers 0 for Ok and -1 for its close box; the int box ends on Ok and on Cancel,
// the text box on Ok; the sorted list selector gives the index of the row clicked.
TEST_F(EngineWindowTest, BoxesAnswerClicks) {
  const std::string request = layout("Request", 295, 86,
                                     "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Ok\", \"Ok\", 0, 2, "
                                     "74, 0, 0, 0\n" +
                                         at("Ok", 8, 6) + kclose + "  callcfunction vk_winbox_windowkill, w\n");
  const std::string modify = layout("m", 136, 26,
                                    "  callcfunction vk_winbox_windowcreateintinputressource, w, \"Value\", \"\", 2, "
                                    "2, 32, 0, 9, text, 0\n"
                                    "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Ok\", \"Ok\", 0, 3, "
                                    "14, 0, 0, 0\n"
                                    "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Cancel\", \"Cancel\", "
                                    "0, 106, 14, 0, 0, 0\n" +
                                        at("Value", 6, 5) + at("Ok", 8, 6) + at("Cancel", 8, 6) +
                                        "  callcfunction vk_winbox_windowkill, w\n");
  const std::string textbox = layout("s", 264, 26,
                                     "  callcfunction vk_winbox_windowcreatecharinputressource, w, \"Name\", \"\", 2, "
                                     "2, 64, text, 0\n"
                                     "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Ok\", \"Ok\", 0, 2, "
                                     "14, 0, 0, 0\n" +
                                         at("Name", 300, 5) + at("Ok", 8, 6) +
                                         "  callcfunction vk_winbox_windowkill, w\n");
  const std::string list = layout("List selector", 174, 92,
                                  "  callcfunction vk_winbox_windowcreatewhiteboxressource, w, \"Selector\", \"\", 2, "
                                  "2, 160, 78, 0\n" +
                                      at("Selector", 20, 8) + "  callcfunction vk_winbox_windowkill, w\n");
  std::string p = "class boxes\n" + std::string(kheader) + R"(
main:
  pushstring line
  callcfunction vk_screen_setmode, 640, 480, 16, -1, "gdi"
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
)";
  p += request + "  callcfunction vk_winbox_request, \"Question?\", -1, -1\n  mov r, $d0\n" + result("request");
  p += request + "  callcfunction vk_winbox_request, \"Again?\", -1, -1\n  mov r, $d0\n" + result("request");
  for (int k = 0; k < 2; k++)
    p += modify + "  mov r, 5\n  callcfunction vk_winbox_modify, \"m\", r, 0, 9, -1, -1\n" + result("modify");
  p += textbox + "  callcfunction vk_winbox_stringmodify, \"s\", text, -1, -1\n"
                 "  callcfunction vk_driver_printconsol, text\n";
  p += list + R"(
  callcfunction vk_winbox_addselect, 99, "c", 0
  callcfunction vk_winbox_addselect, 66, "B", 0
  callcfunction vk_winbox_addselect, 97, "a", 0
  mov r, 0
  callcfunction vk_winbox_listselect, r, text, -1, -1, 1
  mov v, $d0
)" + result("index") +
       "  mov r, v\n" + result("row") + "  callcfunction vk_driver_printconsol, text\n  popstring\n  end\n";
  ASSERT_TRUE(start("dialogs_xdo", p)) << engine.output();

  std::pair<int, int> ok = place("Ok");
  place("close");
  ASSERT_TRUE(click(ok));
  EXPECT_EQ(engine.waitline("request", 20000), "request 0") << engine.output();
  place("Ok");
  std::pair<int, int> close = place("close");
  ASSERT_TRUE(click(close));
  EXPECT_EQ(engine.waitline("request", 20000), "request -1") << engine.output();
  // The int box and the text box end on Ok and on Cancel with their values. (Typed characters are
  // left to the input-script tests: the platform keeps one character a frame, so keys that xdotool
  // sends within one frame would be lost.)
  for (const char *end : {"Ok", "Cancel"}) {
    place("Value");
    std::pair<int, int> okbutton = place("Ok"), cancel = place("Cancel");
    ASSERT_TRUE(click(std::string(end) == "Ok" ? okbutton : cancel));
    EXPECT_EQ(engine.waitline("modify", 20000), "modify 5") << engine.output();
  }
  place("Name");
  ok = place("Ok");
  ASSERT_TRUE(click(ok));
  EXPECT_EQ(engine.waitline("start", 20000), "start") << engine.output();
  // Sorted rows "a", "B", "c": the second row is "B".
  std::pair<int, int> row0 = place("Selector");
  ASSERT_TRUE(click({row0.first, row0.second + 12}));
  EXPECT_EQ(engine.waitline("index", 20000), "index 66") << engine.output();
  EXPECT_EQ(engine.waitline("row", 20000), "row 1") << engine.output();
  EXPECT_EQ(engine.waitline("B", 20000), "B") << engine.output();
  finish();
}

// A breakpoint stops the program in the window debugger: Trace into runs one instruction, Trace
// over a whole subroutine, Run goes on to the next breakpoint, where Terminate ends the run. Each
// stop prints its line before the debugger's window waits.
TEST_F(EngineWindowTest, DebuggerWindowStopsAndSteps) {
  std::string p = "class debugged\n" + std::string(kheader) + R"(
main:
  pushstring line
  callcfunction vk_screen_setmode, 640, 480, 16, -1, "gdi"
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
  callcfunction vk_winbox_createmenu
  mov m, $a0
  callcfunction vk_winbox_addmenu, m, "Debug", "Change class"
  callcfunction vk_winbox_addmenu, m, "Debug", "----------------"
  callcfunction vk_winbox_addmenu, m, "Debug", "Quit"
  callcfunction vk_winbox_windowcreatebitmap, "Pim debugger", 314, 214, m
  mov b, $a0
  callcfunction vk_winbox_windowcreate, "Pim debugger", b, m, 0, -1, -1
  mov w, $a0
  callcfunction vk_winbox_windowcreatebuttonressource, w, "Run", "Run", 0, 2, 211, 0, 0, 0
  callcfunction vk_winbox_windowcreatebuttonressource, w, "Trace into", "Trace into", 0, 22, 211, 0, 0, 0
  callcfunction vk_winbox_windowcreatebuttonressource, w, "Trace over", "Trace over", 0, 70, 211, 0, 0, 0
  callcfunction vk_winbox_windowcreatebuttonressource, w, "Terminate", "Terminate", 0, 118, 211, 0, 0, 0
)" + at("Run", 8, 6) + at("Trace into", 8, 6) + at("Trace over", 8, 6) + at("Terminate", 8, 6) + R"(
  callcfunction vk_winbox_windowkill, w
  popstring
  breakpoint
  callcfunction vk_driver_printconsol, "one"
  gosub two
  callcfunction vk_driver_printconsol, "three"
  callcfunction vk_driver_printconsol, "four"
  breakpoint
  callcfunction vk_driver_printconsol, "five"
  end
two:
  callcfunction vk_driver_printconsol, "two"
  callcfunction vk_driver_printconsol, "two again"
  ret
)";
  ASSERT_TRUE(start("debugger_xdo", p)) << engine.output();
  const std::pair<int, int> run = place("Run"), into = place("Trace into"), over = place("Trace over"),
                            terminate = place("Terminate");
  const std::string stop = "Breakpoint detected, calling debugger.";
  // Each step: the button clicked at a stop, and the lines printed up to the next stop.
  const struct {
    std::pair<int, int> button;
    std::vector<std::string> lines;
  } steps[] = {{into, {"one"}}, {over, {"two", "two again"}}, {run, {"three", "four"}}};
  ASSERT_EQ(engine.waitline(stop, 20000), stop) << engine.output();
  for (const auto &s : steps) {
    ASSERT_TRUE(click(s.button));
    for (const std::string &l : s.lines) EXPECT_EQ(engine.waitline(l, 20000), l) << engine.output();
    EXPECT_EQ(engine.waitline("Breakpoint", 20000), stop) << engine.output();
    // The run waits at the stop: nothing after it is printed before the next click.
    EXPECT_EQ(engine.output().find("five"), std::string::npos) << engine.output();
  }
  ASSERT_TRUE(click(terminate));
  EXPECT_EQ(engine.wait(30000), 0) << engine.output();
  EXPECT_EQ(engine.output().find("five"), std::string::npos) << engine.output();
  EXPECT_EQ(engine.output().find("Memory block"), std::string::npos) << engine.output();
}

// A game menu run frame by frame from the keyboard: arrows move the highlight (held at the last
// entry), Right flips the boolean entry, Enter enters the submenu and there activates an entry.
// The program prints the menu, entry, boolean value, both menus' activated entries and the keys
// held whenever one of them changes; each key goes down, its line is awaited, then up.
TEST_F(EngineWindowTest, GameMenuDrivenByKeys) {
  std::string p = R"(
class gamemenu
import morvelanvk
var line long 0
var prev long 0
var top void 0
var sub void 0
var cur void 0
var v int 0
var k int 0
main:
  pushstring line
  pushstring prev
  callcfunction vk_input_install
  callcfunction vk_screen_setmode, 320, 240, 16, -1, "gdi"
  callcfunction vk_menu_install
  callcfunction vk_menu_new
  mov top, $a0
  callcfunction vk_menu_new
  mov sub, $a0
  callcfunction vk_menu_setinputmode, 1
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_setentrytype, top, 1, 1
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_setentrysubmenu, top, 3, sub
  callcfunction vk_menu_insertentry, sub
  callcfunction vk_menu_insertentry, sub
  callcfunction vk_menu_setcurrentmenu, top
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
loop:
  callcfunction vk_driver_readinput
  callcfunction vk_input_manage
  callcfunction vk_menu_manage
  callcfunction vk_menu_getcurrentmenu
  mov cur, $a0
  mov v, 0
  ifnotequ cur, sub, named
  mov v, 1
named:
  callcfunction vk_str_copy, line, "state "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_str_append, line, " "
  callcfunction vk_menu_getcurrententry, cur
  mov v, $d0
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_str_append, line, " "
  callcfunction vk_menu_getentryvalue, top, 1
  mov v, $d0
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_str_append, line, " "
  callcfunction vk_menu_getactivatedentry, top
  mov v, $d0
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_str_append, line, " "
  callcfunction vk_menu_getactivatedentry, sub
  mov k, $d0
  callcfunction vk_str_appenddec, line, k
  callcfunction vk_str_append, line, " keys "
  mov v, 0
)";
  // The keys' bits: up 1, down 2, left 4, right 8, activate 16.
  const int keys[] = {0, 1, 6, 7, 12};
  for (int i = 0; i < 5; i++)
    p += "  callcfunction vk_input_getkeyvalue, " + std::to_string(keys[i]) + "\n  ifequ $d0, 0, key" +
         std::to_string(i) + "\n  add v, " + std::to_string(1 << i) + "\nkey" + std::to_string(i) + ":\n";
  p += R"(
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_str_cmp, line, prev
  ifequ $d0, 0, same
  callcfunction vk_driver_printconsol, line
  callcfunction vk_str_copy, prev, line
same:
  ifequ k, 1, done
  callcfunction vk_driver_sleep, 5
  goto loop
done:
  callcfunction vk_menu_uninstall
  callcfunction vk_input_uninstall
  popstring
  popstring
  end
)";
  ASSERT_TRUE(start("gamemenu_xdo", p)) << engine.output();
  EXPECT_EQ(engine.waitline("state", 20000), "state 0 0 0 -1 -1 keys 0") << engine.output();
  const struct {
    const char *key;
    int bit;
    const char *state;  // after the key went down
  } rows[] = {
      {"Down", 2, "state 0 1 0 -1 -1"},  {"Right", 8, "state 0 1 1 -1 -1"}, {"Right", 8, "state 0 1 0 -1 -1"},
      {"Right", 8, "state 0 1 1 -1 -1"}, {"Up", 1, "state 0 0 1 -1 -1"},    {"Up", 1, "state 0 0 1 -1 -1"},
      {"Down", 2, "state 0 1 1 -1 -1"},  {"Down", 2, "state 0 2 1 -1 -1"},  {"Down", 2, "state 0 3 1 -1 -1"},
      {"Down", 2, "state 0 3 1 -1 -1"},  {"Return", 16, "state 1 0 1 3 -1"}, {"Down", 2, "state 1 1 1 3 -1"},
  };
  for (const auto &r : rows) {
    const std::string down = std::string(r.state) + " keys " + std::to_string(r.bit);
    ASSERT_TRUE(xdotool(server, std::string("keydown ") + r.key));
    EXPECT_EQ(engine.waitline(down, 20000), down) << engine.output();
    ASSERT_TRUE(xdotool(server, std::string("keyup ") + r.key));
    const std::string up = std::string(r.state) + " keys 0";
    EXPECT_EQ(engine.waitline(up, 20000), up) << engine.output();
  }
  ASSERT_TRUE(xdotool(server, "keydown Return"));
  EXPECT_EQ(engine.waitline("state", 20000), "state 1 1 1 3 1 keys 16") << engine.output();
  ASSERT_TRUE(xdotool(server, "keyup Return"));
  finish();
}

}  // namespace
