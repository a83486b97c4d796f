// End to end on a private X server: programs run by the engine in a "gdi" window wait in the
// toolkit's modal loops (request, modify and text boxes, the list selector), stop at a breakpoint
// in the window debugger, and run a game menu frame by frame; xdotool answers with clicks and keys.
// Before each box a program lays out a window like the box's own (both are centred) and prints the
// places to click; what the boxes answer, each debugger stop and each change of the menu's state
// are printed by the program. One program opens every dialog in turn, in a "gdi" and an "opengl1"
// window; run in this process in console mode, where each dialog ends at once, it gives the frames
// the windows must show.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "driver/vk_xsession.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_texteditorkeycases.h"
#include "ui/vk_winbox.h"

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

// The start of a program: a "gdi" screen, then "ready".
const char kready[] = R"(
main:
  pushstring line
  callcfunction vk_screen_setmode, 640, 480, 16, -1, "gdi"
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
)";

// Windows like the boxes' own, printing their places: the request box ("Ok", close), the int box
// ("Value", "Ok", "Cancel", close) and the text boxes ("Name" past its text, "Ok", "Cancel", close).
std::string requestbox() {
  return layout("Request", 295, 86,
                "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Ok\", \"Ok\", 0, 2, 74, 0, 0, 0\n" +
                    at("Ok", 8, 6) + kclose + "  callcfunction vk_winbox_windowkill, w\n");
}
// A box of one field over "Ok" and "Cancel".
std::string fieldbox(const std::string &title, int sx, const std::string &field, const std::string &name, int dx,
                     int okx, int cancelx) {
  return layout(title, sx, 26,
                "  callcfunction " + field + "\n  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Ok\", \"Ok\", 0, " +
                    std::to_string(okx) +
                    ", 14, 0, 0, 0\n  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Cancel\", \"Cancel\", 0, " +
                    std::to_string(cancelx) + ", 14, 0, 0, 0\n" + at(name, dx, 5) + at("Ok", 8, 6) +
                    at("Cancel", 8, 6) + kclose + "  callcfunction vk_winbox_windowkill, w\n");
}
std::string modifybox() {
  return fieldbox("m", 136, "vk_winbox_windowcreateintinputressource, w, \"Value\", \"\", 2, 2, 32, 0, 9, text, 0",
                  "Value", 6, 3, 106);
}
std::string textboxes() {
  return fieldbox("s", 264, "vk_winbox_windowcreatecharinputressource, w, \"Name\", \"\", 2, 2, 64, text, 0", "Name",
                  300, 2, 234);
}

// The end of a program's window loop: until the wait's result r says the window was closed.
const char kloopend[] = R"(
  ifequ r, -1, done
  goto loop
done:
  callcfunction vk_winbox_windowkill, w
  popstring
  end
)";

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
  // Types the text through X key presses (every character, shifted ones too).
  bool type(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return xdotool(server, "type --delay 15 " + quoted + "'");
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
  const std::string request = requestbox(), modify = modifybox(), textbox = textboxes();
  const std::string list = layout("List selector", 174, 92,
                                  "  callcfunction vk_winbox_windowcreatewhiteboxressource, w, \"Selector\", \"\", 2, "
                                  "2, 160, 78, 0\n" +
                                      at("Selector", 20, 8) + "  callcfunction vk_winbox_windowkill, w\n");
  std::string p = "class boxes\n" + std::string(kheader) + kready;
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
  // The int box and the text box end on Ok and on Cancel with their values (typed text: below).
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
  // Sorted rows "a", "B", "c": the second row is "B". The list takes no press made before it
  // opened, and its place comes from a layout pass before that: a click that came too early (no
  // answer) is made again.
  std::pair<int, int> row0 = place("Selector");
  std::string index;
  for (int attempt = 0; attempt < 5 && index.empty(); attempt++) {
    ASSERT_TRUE(click({row0.first, row0.second + 12}));
    index = engine.waitline("index", 4000);
  }
  EXPECT_EQ(index, "index 66") << engine.output();
  EXPECT_EQ(engine.waitline("row", 20000), "row 1") << engine.output();
  EXPECT_EQ(engine.waitline("B", 20000), "B") << engine.output();
  finish();
}

// Text typed through X into the boxes' fields: the int box keeps what was typed when closed and
// clamped on Ok, and drops it on Cancel; the text boxes keep it on Ok and on closing and drop it
// on Cancel; keys do not answer the request box, its Ok does. Each field's edit ends on Return.
TEST_F(EngineWindowTest, TypedTextInTheBoxes) {
  const std::string request = requestbox(), modify = modifybox(), textbox = textboxes();
  std::string p = "class typedboxes\n" + std::string(kheader) + kready;
  for (int k = 0; k < 3; k++)
    p += modify + "  mov r, 5\n  callcfunction vk_winbox_modify, \"m\", r, 0, 9, -1, -1\n" + result("modify");
  for (const char *box : {"stringmodify", "stringmodify", "passwordmodify"})
    p += textbox + "  callcfunction vk_winbox_" + box + ", \"s\", text, -1, -1\n" +
         "  callcfunction vk_str_copy, line, \"text [\"\n  callcfunction vk_str_append, line, text\n"
         "  callcfunction vk_str_append, line, \"]\"\n  callcfunction vk_driver_printconsol, line\n";
  p += request + "  callcfunction vk_winbox_request, \"Question?\", -1, -1\n  mov r, $d0\n" + result("request") +
       "  popstring\n  end\n";
  ASSERT_TRUE(start("typedboxes_xdo", p)) << engine.output();

  // Each row: the field's name, the text typed after the keys, the button that ends the box
  // ("close" for the close box) and the line printed.
  const struct {
    const char *field, *keys, *typed, *end, *want;
  } rows[] = {
      {"Value", "BackSpace", "7", "close", "modify 7"},
      {"Value", "BackSpace", "7", "Cancel", "modify 5"},
      {"Value", "BackSpace", "42", "Ok", "modify 9"},
      {"Name", "", " Hi, #2!", "Ok", "text [start Hi, #2!]"},
      {"Name", "BackSpace BackSpace", "x", "Cancel", "text [start Hi, #2!]"},
      {"Name", "Home Delete", "S", "close", "text [Start Hi, #2!]"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.want);
    const std::pair<int, int> field = place(r.field), ok = place("Ok"), cancel = place("Cancel"),
                              close = place("close");
    ASSERT_TRUE(click(field));
    if (*r.keys) {
      ASSERT_TRUE(xdotool(server, std::string("key --delay 15 ") + r.keys));
    }
    ASSERT_TRUE(type(r.typed));
    ASSERT_TRUE(xdotool(server, "key Return"));
    const std::string end = r.end;
    ASSERT_TRUE(click(end == "Ok" ? ok : end == "Cancel" ? cancel : close));
    const std::string want = r.want;
    EXPECT_EQ(engine.waitline(want.substr(0, want.find(' ')), 20000), want) << engine.output();
  }
  const std::pair<int, int> ok = place("Ok");
  ASSERT_TRUE(xdotool(server, "key --delay 15 Return Escape a"));
  ASSERT_TRUE(click(ok));
  EXPECT_EQ(engine.waitline("request", 20000), "request 0") << engine.output();
  finish();
}

// A window holding every kind of widget bound to the program's tables; xdotool clicks, drags and
// types into them, and after each event pass the program prints the variables: each row's action
// gives the row's line. The int variables lie on odd addresses of one table.
TEST_F(EngineWindowTest, EveryWidgetKindChangesItsVariables) {
  // Each name's place (xdotool's points): "at NAME" is the widget's corner plus (dx, dy), "far NAME"
  // its far corner minus (dx, dy).
  auto far = [](const std::string &name, int dx, int dy) {
    return "  callcfunction vk_winbox_windowgetrealposxressource, w, \"" + name + "\"\n  mov x, $d0\n"
           "  callcfunction vk_winbox_windowgetsizexressource, w, \"" + name + "\"\n  add x, $d0\n  sub x, " +
           std::to_string(dx) + "\n  callcfunction vk_winbox_windowgetrealposyressource, w, \"" + name +
           "\"\n  mov y, $d0\n  callcfunction vk_winbox_windowgetsizeyressource, w, \"" + name +
           "\"\n  add y, $d0\n  sub y, " + std::to_string(dy) + "\n  callcfunction vk_str_copy, line, \"at far" +
           name + " \"\n  callcfunction vk_str_appenddec, line, x\n  callcfunction vk_str_append, line, \" \"\n"
           "  callcfunction vk_str_appenddec, line, y\n  callcfunction vk_driver_printconsol, line\n";
  };
  // The places, in the order the program prints them.
  const char *names[] = {"check",  "inverse", "toggle",   "untoggle",    "spinner", "farspinner", "slider",
                         "int",    "scroller", "farscroller", "farname", "farpw",      "close"};
  // The variables, one table each after a byte: check, inverse check, toggle, inverse toggle,
  // spinner, slider, int field, the scroller's bounds, cursor and target; then the two texts.

  const int initial[] = {0, 0, 0, 0, 3, 30, 42, 0, 100, 40, 40};
  std::string p = "class everywidget\ntable pad\ndata byte 0\n";
  for (int k = 0; k < 11; k++) p += "table v" + std::to_string(k) + "\ndata int " + std::to_string(initial[k]) + "\n";
  for (const char *text : {"name\ndata string \"ab\"", "pw\ndata string \"pw\""}) {
    p += "table " + std::string(text) + "\ndata int";
    for (int k = 0; k < 128; k++) p += " 0";
    p += "\n";
  }
  p += std::string(kheader) + kready + R"(
  callcfunction vk_winbox_windowcreatebitmap, "w", 299, 160, 0
  mov b, $a0
  callcfunction vk_winbox_windowcreate, "Every widget", b, 0, 0, 10, 10
  mov w, $a0
  callcfunction vk_winbox_windowcreatecheckboxressource, w, "check", "Check", 5, 6, 1, 1, v0, 0
  callcfunction vk_winbox_windowcreateinvcheckboxressource, w, "inverse", "Inverse", 60, 6, 1, 1, v1, 0
  callcfunction vk_winbox_windowcreatetogglebuttonressource, w, "toggle", "Toggle", 5, 20, 1, 1, v2, 0
  callcfunction vk_winbox_windowcreateinvtogglebuttonressource, w, "untoggle", "Untoggle", 60, 20, 1, 1, v3, 0
  callcfunction vk_winbox_windowcreatespinnerressource, w, "spinner", "Spinner", 5, 36, 0, 10, v4, 0
  callcfunction vk_winbox_windowcreatesliderressource, w, "slider", "Slider", 60, 36, 0, 100, v5, 0
  callcfunction vk_winbox_windowcreateintinputressource, w, "int", "Int", 5, 52, 6, 0, 999, v6, 0
  callcfunction vk_winbox_windowcreatehscrollerressource, w, "scroller", "", 5, 66, 8, v7, v8, 10, v9, v10, 0
  callcfunction vk_winbox_windowcreatecharinputressource, w, "name", "Name", 5, 82, 12, name, 0
  callcfunction vk_winbox_windowcreatecharpasswordinputressource, w, "pw", "Password", 5, 96, 12, pw, 0
)";
  p += at("check", 2, 2) + at("inverse", 2, 2) + at("toggle", 4, 4) + at("untoggle", 4, 4) + at("spinner", 2, 1) +
       far("spinner", 2, 1) + at("slider", 8, 3) + at("int", 6, 5) + at("scroller", 3, 5) + far("scroller", 3, 5) +
       far("name", 4, 5) + far("pw", 4, 5) + kclose;
  p += "loop:\n  callcfunction vk_winbox_windowdisplay, w\n  callcfunction vk_str_copy, line, \"vars\"\n";
  for (int k : {0, 1, 2, 3, 4, 5, 6, 9})  // not the scroller's bounds and target
    p += "  callcfunction vk_sys_getintcpu, v" + std::to_string(k) +
         "\n  mov r, $d0\n  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, r\n";
  p += R"(
  callcfunction vk_str_append, line, " ["
  callcfunction vk_str_append, line, name
  callcfunction vk_str_append, line, "] ["
  callcfunction vk_str_append, line, pw
  callcfunction vk_str_append, line, "]"
  callcfunction vk_driver_printconsol, line
  callcfunction vk_winbox_windowtest, w, x, y
  mov r, $d0
)" + std::string(kloopend);
  ASSERT_TRUE(start("everywidget_xdo", p)) << engine.output();
  std::map<std::string, std::pair<int, int>> points;
  for (const char *n : names) points[n] = place(n);
  EXPECT_EQ(engine.waitline("vars", 20000), "vars 0 0 0 0 3 30 42 40 [ab] [pw]") << engine.output();
  // Each row: the X input (a click on a place, a drag by dx, keys, text) and the line after it.
  struct input {
    const char *what, *arg;
    int dx;
  };
  const struct {
    std::vector<input> inputs;
    const char *want;
  } rows[] = {
      {{{"click", "check", 0}}, "vars 1 0 0 0 3 30 42 40 [ab] [pw]"},
      {{{"click", "inverse", 0}}, "vars 1 1 0 0 3 30 42 40 [ab] [pw]"},
      {{{"click", "toggle", 0}}, "vars 1 1 1 0 3 30 42 40 [ab] [pw]"},
      {{{"click", "untoggle", 0}}, "vars 1 1 1 1 3 30 42 40 [ab] [pw]"},
      {{{"click", "spinner", 0}}, "vars 1 1 1 1 4 30 42 40 [ab] [pw]"},
      {{{"click", "farspinner", 0}}, "vars 1 1 1 1 3 30 42 40 [ab] [pw]"},
      {{{"click", "check", 0}}, "vars 0 1 1 1 3 30 42 40 [ab] [pw]"},
      // 8 pixels into the slider's 64 give 12 of 100; the drag ends 32 pixels in: 50.
      {{{"drag", "slider", 24}}, "vars 0 1 1 1 3 50 42 40 [ab] [pw]"},
      {{{"click", "farscroller", 0}}, "vars 0 1 1 1 3 50 42 41 [ab] [pw]"},
      {{{"click", "farscroller", 0}}, "vars 0 1 1 1 3 50 42 42 [ab] [pw]"},
      {{{"click", "scroller", 0}}, "vars 0 1 1 1 3 50 42 41 [ab] [pw]"},
      {{{"click", "int", 0}, {"key", "BackSpace BackSpace", 0}, {"type", "7", 0}, {"key", "Return", 0}},
       "vars 0 1 1 1 3 50 7 41 [ab] [pw]"},
      {{{"click", "farname", 0}, {"type", "c!", 0}, {"key", "Return", 0}}, "vars 0 1 1 1 3 50 7 41 [abc!] [pw]"},
      {{{"click", "farpw", 0}, {"key", "BackSpace", 0}, {"type", "X", 0}, {"key", "Return", 0}},
       "vars 0 1 1 1 3 50 7 41 [abc!] [pX]"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.want);
    for (const input &in : r.inputs) {
      const std::string what = in.what;
      if (what == "click") {
        ASSERT_TRUE(click(points[in.arg]));
      } else if (what == "key") {
        ASSERT_TRUE(xdotool(server, std::string("key --delay 15 ") + in.arg));
      } else if (what == "type") {
        ASSERT_TRUE(type(in.arg));
      } else {
        const std::pair<int, int> a = points[in.arg];
        ASSERT_TRUE(xdotool(server, "mousemove --window " + std::to_string(window) + " " + std::to_string(a.first) +
                                        " " + std::to_string(a.second)));
        ASSERT_TRUE(xdotool(server, "mousedown 1"));
        ASSERT_TRUE(xdotool(server, "sleep 0.2 mousemove_relative -- " + std::to_string(in.dx) + " 0"));
        ASSERT_TRUE(xdotool(server, "sleep 0.2 mouseup 1"));
      }
    }
    EXPECT_EQ(engine.waitline(r.want, 20000), r.want) << engine.output();
  }
  ASSERT_TRUE(click(points["close"]));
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
  // The debugger's own widgets keep variables the script words reach.
  EXPECT_EQ(engine.output().find("refused"), std::string::npos) << engine.output();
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

// Text typed through X key presses lands in a window's fields character by character, shifted
// characters and punctuation included, with the editing keys between them. The program's loop
// prints the fields' variables each time the window's wait returns (a field's edit ends on Return).
TEST_F(EngineWindowTest, TypedKeysReachTheFields) {
  // The int field's table comes first: it lies on a word boundary.
  std::string p = "class typing\ntable num\ndata int 5\n" + std::string(kheader) + R"(
table pass
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
main:
  pushstring line
  callcfunction vk_screen_setmode, 640, 480, 16, -1, "gdi"
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
)" + layout("f", 264, 50,
            "  callcfunction vk_winbox_windowcreatecharinputressource, w, \"Name\", \"\", 2, 2, 64, text, 0\n"
            "  callcfunction vk_winbox_windowcreatecharpasswordinputressource, w, \"Pass\", \"\", 2, 16, 64, pass, 0\n"
            "  callcfunction vk_winbox_windowcreateintinputressource, w, \"Value\", \"\", 2, 30, 32, 0, 100, num, 0\n" +
                at("Name", 300, 5) + at("Pass", 300, 5) + at("Value", 6, 5) + kclose) + R"(
loop:
  callcfunction vk_winbox_windowdisplay, w
  callcfunction vk_winbox_windowtest, w, x, y
  mov r, $d0
  callcfunction vk_str_copy, line, "fields ["
  callcfunction vk_str_append, line, text
  callcfunction vk_str_append, line, "] ["
  callcfunction vk_str_append, line, pass
  callcfunction vk_str_append, line, "] "
  callcfunction vk_sys_getintcpu, num
  mov v, $d0
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_driver_printconsol, line
)" + std::string(kloopend);
  ASSERT_TRUE(start("typing_xdo", p)) << engine.output();
  const std::pair<int, int> name = place("Name"), pass = place("Pass"), value = place("Value"),
                            close = place("close");
  // Each row: the field clicked, the X input sent (type: characters, key: key names), the line
  // printed once Return ended the edit. The name starts as "start" with the cursor at its end;
  // the int field starts at 5 and holds to 0..100.
  const std::string name1 = "start Hi, World! #1 (a+b)*c=$x; 'q' \"~\" {|} <>?";
  const struct {
    std::pair<int, int> field;
    std::vector<std::pair<const char *, std::string>> input;
    std::string want;
  } rows[] = {
      {name, {{"type", " Hi, World! #1 (a+b)*c=$x; 'q' \"~\" {|} <>?"}}, "fields [" + name1 + "] [] 5"},
      {name,
       {{"key", "Home Delete Right Right Right BackSpace End"}, {"type", ".@_"}},
       "fields [tat" + name1.substr(5) + ".@_] [] 5"},
      {pass, {{"type", "s3cr3t_P@ss"}, {"key", "Left BackSpace"}}, "fields [tat" + name1.substr(5) + ".@_] [s3cr3t_P@s] 5"},
      {value, {{"key", "BackSpace"}, {"type", "42"}}, "fields [tat" + name1.substr(5) + ".@_] [s3cr3t_P@s] 42"},
      {value, {{"type", "9"}}, "fields [tat" + name1.substr(5) + ".@_] [s3cr3t_P@s] 100"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.want);
    ASSERT_TRUE(click(r.field));
    for (const auto &in : r.input)
      ASSERT_TRUE(std::string(in.first) == "type" ? type(in.second) : xdotool(server, "key --delay 15 " + in.second));
    ASSERT_TRUE(xdotool(server, "key Return"));
    EXPECT_EQ(engine.waitline("fields", 20000), r.want) << engine.output();
  }
  ASSERT_TRUE(click(close));
  EXPECT_EQ(engine.waitline("fields", 20000), rows[4].want) << engine.output();
  finish();
}

// The script editor's table of key sequences, as X key presses into the editor in a "gdi" window:
// the cases that start at the top of a plain text with nothing marked, found or copied and use
// keys only (page moves are left out: the frame's display brings the cursor back to the text).
// The program runs the editor's frames as its modal loop does (a display, the input, a pass) and
// prints how many keys the passes took; once all are taken the close box and "Ok" to the editor's
// question end the case; the program saves the text and prints the cursor.
TEST_F(EngineWindowTest, ScriptEditorTakesTheKeyTable) {
  using namespace vk_texteditorkeys;
  std::vector<keycase> cases;
  for (const keycase &c : keycases()) {
    bool plain = c.cx == 0 && c.cy == 0 && c.by < 0 && c.insert == 1 && c.flag == 0 && c.clipbefore.empty() &&
                 c.find[0] == 0 && c.recordsbefore.empty() && c.clipafter.empty();
    for (const step &k : c.keys) plain = plain && k.heading == nullptr && k.key != PGDN && k.key != PGUP;
    for (const std::string &l : c.before) plain = plain && l.size() < 100 && l.find('"') == std::string::npos;
    if (plain) cases.push_back(c);
  }
  ASSERT_GE(cases.size(), 4u);
  const std::string request = layout("Request", 295, 86,
                                     "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Ok\", \"Ok\", 0, 2, "
                                     "74, 0, 0, 0\n" +
                                         at("Ok", 8, 6) + "  callcfunction vk_winbox_windowkill, w\n");
  // The editor's window at (20, 20): 60 columns, 20 lines; its close box from a like window.
  const std::string editor = "  callcfunction vk_winbox_windowcreatebitmap, \"keys\", 259, 134, 0\n  mov b, $a0\n"
                             "  callcfunction vk_winbox_windowcreate, \"keys\", b, 0, 0, 20, 20\n  mov w, $a0\n" +
                             std::string(kclose) + "  callcfunction vk_winbox_windowkill, w\n";
  std::string p = "class editorkeys\n" + std::string(kheader) + R"(
var doc void 0
var n int 0
main:
  pushstring line
  callcfunction vk_screen_setmode, 640, 480, 16, -1, "gdi"
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
)" + request + editor;
  const std::string dir = vk_test_binarydir() + "/tests/";
  for (size_t i = 0; i < cases.size(); i++) {
    const std::string c = std::to_string(i);
    p += "  mov doc, 0\n  callcfunction vk_winbox_texteditornew\n  mov doc, $a0\n";
    for (const std::string &l : cases[i].before)
      p += "  callcfunction vk_winbox_texteditorinsertline, doc, \"" + l + "\", -1, -1, -1\n";
    p += "  callcfunction vk_winbox_texteditorsetstartupcursor, 0, 0\n"
         "  callcfunction vk_winbox_texteditorcreate, \"keys\", doc, 20, 20, 60, 20, 0, 0\n"
         "  mov n, 0\n"
         "  callcfunction vk_driver_printconsol, \"case " + c + "\"\n"
         "frame" + c + ":\n"
         "  callcfunction vk_winbox_texteditordisplay, doc\n"
         "  callcfunction vk_mouse_displaydynamic\n"
         "  callcfunction vk_winbox_texteditormanage, doc\n"
         "  mov r, $d0\n"
         "  callcfunction vk_keyboard_getlastkey\n"
         "  ifequ $d0, 0, nokey" + c + "\n"
         "  add n, 1\n"
         "  callcfunction vk_str_copy, line, \"keys \"\n  callcfunction vk_str_appenddec, line, n\n"
         "  callcfunction vk_driver_printconsol, line\n"
         "nokey" + c + ":\n"
         "  ifequ r, -1, frame" + c + "\n"
         "  callcfunction vk_winbox_texteditorgetstartupcursor, x, y\n"
         "  callcfunction vk_winbox_texteditorrelease, doc\n"
         "  callcfunction vk_winbox_texteditorsavetxt, doc, \"" + dir + "editorkeys" + c + ".txt\"\n"
         "  callcfunction vk_winbox_texteditorfree, doc\n"
         "  callcfunction vk_str_copy, line, \"cursor \"\n  callcfunction vk_str_appenddec, line, x\n"
         "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, y\n"
         "  callcfunction vk_driver_printconsol, line\n";
  }
  p += "  popstring\n  end\n";
  ASSERT_TRUE(start("editorkeys_xdo", p)) << engine.output();
  const std::pair<int, int> ok = place("Ok"), close = place("close");
  static const struct {
    int key;
    const char *name;
  } names[] = {{ENTER, "Return"}, {ESC, "Escape"}, {BS, "BackSpace"}, {DEL, "Delete"}, {TAB, "Tab"},
               {INS, "Insert"},   {LEFT, "Left"},  {RIGHT, "Right"},   {UP, "Up"},       {DOWN, "Down"},
               {HOME, "Home"},    {END, "End"},    {F1, "F1"},         {F2, "F2"},       {F3, "F3"},
               {F4, "F4"},        {F6, "F6"},      {F7, "F7"},         {F12, "F12"}};
  for (size_t i = 0; i < cases.size(); i++) {
    const keycase &c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(engine.waitline("case", 20000), "case " + std::to_string(i)) << engine.output();
    std::string text;
    int sent = 0;
    auto flush = [&] {
      if (!text.empty()) {
        EXPECT_TRUE(type(text));
      }
      text.clear();
    };
    for (const step &k : c.keys) {
      if (k.key == 0) continue;
      sent++;
      if (k.key >= 0x20 && k.key < 0x7f) {
        text += static_cast<char>(k.key);
        continue;
      }
      flush();
      const char *name = nullptr;
      for (const auto &n : names)
        if (n.key == k.key) name = n.name;
      ASSERT_NE(name, nullptr) << "key " << k.key;
      ASSERT_TRUE(xdotool(server, std::string("key ") + name));
    }
    flush();
    const std::string taken = "keys " + std::to_string(sent);
    EXPECT_EQ(engine.waitline(taken, 20000), taken) << engine.output();
    ASSERT_TRUE(click(close));
    const std::string question = "Do you want to quit text editor?";
    EXPECT_EQ(engine.waitline(question, 20000), question) << engine.output();
    ASSERT_TRUE(click(ok));
    const std::string want = "cursor " + std::to_string(c.wantx) + " " + std::to_string(c.wanty);
    EXPECT_EQ(engine.waitline("cursor", 20000), want) << engine.output();
    std::ifstream saved(dir + "editorkeys" + std::to_string(i) + ".txt");
    lines got;
    for (std::string l; std::getline(saved, l);) got.push_back(l);
    EXPECT_EQ(got, c.after);
  }
  finish();
}

// Every dialog in turn from one program on an 800 x 600 screen: the list selector, the selector,
// the tree selector, the screen selector, the colour picker, the request, int and text boxes, the
// file selector on a directory made by the test, the system dialog (its screen selector opened and
// closed) and the square editor run by the program's own loop. Each result is printed on a line
// "= ...". Before each dialog the program parks the engine's pointer in the screen's corner and
// writes "frame NAME" to the toolkit's console.
std::string dialogprogram(const std::string &mode, const std::string &dir) {
  auto mark = [](const std::string &name) {
    return "  callcfunction vk_mouse_setposx, 0, 796\n  callcfunction vk_mouse_setposy, 0, 596\n"
           "  callcfunction vk_winbox_printconsol, \"frame " +
           name + "\"\n";
  };
  // "= NAME r" and, when given, more values from the text "text".
  auto answer = [](const std::string &name, const std::string &more) {
    return "  callcfunction vk_str_copy, line, \"= " + name + " \"\n  callcfunction vk_str_appenddec, line, r\n" +
           more + "  callcfunction vk_driver_printconsol, line\n";
  };
  const std::string withindex =
      "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, v\n"
      "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_append, line, text\n";
  const std::string withtext =
      "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_append, line, text\n";
  const std::string listbox =
      layout("List selector", 174, 92,
             "  callcfunction vk_winbox_windowcreatewhiteboxressource, w, \"Selector\", \"\", 2, "
             "2, 160, 78, 0\n" +
                 at("Selector", 20, 8) + "  callcfunction vk_winbox_windowkill, w\n");
  const std::string selector = layout(
      "Selector", 319, 200,
      "  callcfunction vk_winbox_windowcreatewhiteboxressource, w, \"Selector\", \"\", 2, 8, 280, 168, 0\n"
      "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Select\", \"select\", 0, 287, 187, 0, 0, 0\n" +
          at("Selector", 20, 8) + at("Select", 8, 6) + kclose + "  callcfunction vk_winbox_windowkill, w\n");
  std::string p = "class dialogrun\n" + std::string(kheader) + R"(
var tree void 0
var a int -20
var g int 128
var u int 0
var sx int 50
var sy int 40
var flag int 0
var seen int 0
var rows void 0
var lines void 0
main:
  pushstring line
  callcfunction vk_screen_setmode, 800, 600, 16, -1, ")" +
                  mode + R"("
  callcfunction vk_file_setcurrentdirectory, ")" +
                  dir + R"("
  callcfunction vk_screen_drawbox, 4, 4, 12, 12, 255, 128, 128, 128, 0, 255, 255, 255, 255
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
)";
  // The list selector, sorted.
  p += listbox + R"(
  callcfunction vk_winbox_addselect, 99, "c", 0
  callcfunction vk_winbox_addselect, 66, "B", 0
  callcfunction vk_winbox_addselect, 97, "a", 0
  mov v, -1
)" + mark("listselect") +
       "  callcfunction vk_winbox_listselect, v, text, -1, -1, 1\n  mov r, $d0\n" + answer("listselect", withindex);
  // The selector: its input takes the row of a middle click, "Select" gives -1 and the input.
  p += selector + R"(
  callcfunction vk_winbox_addselect, 5, "first", 0
  callcfunction vk_winbox_addselect, 6, "second", 0
  callcfunction vk_str_copy, text, "typed"
  mov v, -1
)" + mark("select") +
       "  callcfunction vk_winbox_select, \"Pick\", v, text, -1, -1, 0\n  mov r, $d0\n" + answer("select", withindex);
  // The tree selector: a click opens "A", the next chooses its child.
  p += R"(
  callcfunction vk_winbox_createtreeselect
  mov tree, $a0
  callcfunction vk_winbox_addtreeselect, tree, 70, "A", -1
  callcfunction vk_winbox_addtreeselect, tree, 71, "A1", 0
  mov v, -1
)" + listbox +
       mark("treeselect") + "  callcfunction vk_winbox_treeselect, tree, \"Tree\", v, text, -1, -1\n  mov r, $d0\n" +
       answer("treeselect", withindex) + "  callcfunction vk_winbox_closetreeselect, tree\n";
  // The screen selector, closed.
  p += selector + mark("screenselect") + "  callcfunction vk_winbox_screenselect, -1, -1\n  mov r, $d0\n" +
       answer("screenselect", "");
  // The colour picker: its values clamped, a press on the grey box outside its panel, closed.
  p += layout("Select color", 351, 211, kclose + std::string("  callcfunction vk_winbox_windowkill, w\n")) +
       "  mov r, 300\n  mov u, 0\n" + mark("selectcolor") +
       "  callcfunction vk_winbox_selectcolor, a, r, g, u\n"
       "  callcfunction vk_str_copy, line, \"= selectcolor \"\n  callcfunction vk_str_appenddec, line, a\n"
       "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, r\n"
       "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, g\n"
       "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, u\n"
       "  callcfunction vk_driver_printconsol, line\n";
  // The boxes.
  p += requestbox() + mark("request") + "  callcfunction vk_winbox_request, \"Question?\", -1, -1\n  mov r, $d0\n" +
       answer("request", "");
  p += modifybox() + "  mov r, 5\n" + mark("modify") + "  callcfunction vk_winbox_modify, \"m\", r, 0, 9, -1, -1\n" +
       answer("modify", "");
  for (const char *box : {"stringmodify", "passwordmodify"})
    p += textboxes() + "  callcfunction vk_str_copy, text, \"start\"\n" + mark(box) + "  callcfunction vk_winbox_" +
         box + ", \"s\", text, -1, -1\n  mov r, 0\n" + answer(box, withtext);
  // The file selector: the rows of "pim" files.
  p += layout("File selector", 315, 190,
              "  callcfunction vk_winbox_windowcreatewhiteboxressource, w, \"Selector\", \"\", 2, 13, 240, 144, 0\n" +
                  at("Selector", 20, 8) + "  callcfunction vk_winbox_windowkill, w\n") +
       "  callcfunction vk_str_copy, text, \"\"\n" + mark("fileselect") +
       "  callcfunction vk_winbox_fileselect, \"Files\", \"pim\", text, -1, -1\n  mov r, $d0\n" +
       answer("fileselect", withtext);
  // The system dialog: "Screen" opens the screen selector, closed; then "Ok".
  p +=
      layout("Morvelan Vk", 256, 231,
             "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Ok\", \"  Ok  \", 0, 2, 219, 0, 0, 0\n"
             "  callcfunction vk_winbox_windowcreatebuttonressource, w, \"Screen\", \"Screen\", 0, 37, 219, 0, 0, 0\n" +
                 at("Screen", 8, 6) + at("Ok", 8, 6) + "  callcfunction vk_winbox_windowkill, w\n") +
      selector + mark("system") +
      "  callcfunction vk_winbox_system\n  callcfunction vk_screen_getsizex\n  mov r, $d0\n" +
      "  callcfunction vk_screen_getsizey\n  mov v, $d0\n" +
      answer("system", "  callcfunction vk_str_append, line, \" \"\n  callcfunction vk_str_appenddec, line, v\n");
  // The tree and text-list views in a window of the program: the rows each click hits (the tree's
  // first click opens "A"), until the window is closed.
  p += R"(
  callcfunction vk_winbox_createtreeselect
  mov tree, $a0
  callcfunction vk_winbox_addtreeselect, tree, 70, "A", -1
  callcfunction vk_winbox_addtreeselect, tree, 71, "A1", 0
  callcfunction vk_stringarray_new
  mov rows, $a0
  callcfunction vk_stringarray_new
  mov lines, $a0
  callcfunction vk_stringarray_insertstring, lines, "one"
  callcfunction vk_stringarray_insertstring, lines, "two"
  callcfunction vk_stringarray_insertstring, lines, "three"
)" +
       layout("Views", 160, 60,
              "  callcfunction vk_winbox_windowcreatewhiteboxressource, w, \"Tree\", \"\", 2, 2, 70, 40, 0\n"
              "  callcfunction vk_winbox_windowcreatewhiteboxressource, w, \"Text\", \"\", 80, 2, 70, 40, 0\n" +
                  at("Tree", 20, 8) + at("Text", 20, 8) + kclose) +
       mark("views") + R"(
views:
  callcfunction vk_winbox_windowdisplay, w
  callcfunction vk_winbox_windowdisplaytree, w, "Tree", tree, rows, 0, 0
  callcfunction vk_winbox_windowdisplaytextlist, w, "Text", lines, 0, 0
  callcfunction vk_winbox_windowtest, w, x, y
  ifequ $d0, -1, viewsdone
  callcfunction vk_winbox_windowmanagetree, w, "Tree", tree, rows, 0, 0
  mov r, $d0
  callcfunction vk_winbox_windowmanagetextlist, w, "Text", lines, 0, 0
  mov v, $d0
  callcfunction vk_str_copy, line, "= views "
  callcfunction vk_str_appenddec, line, r
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_driver_printconsol, line
  goto views
viewsdone:
  callcfunction vk_winbox_windowkill, w
  callcfunction vk_winbox_closetreeselect, tree
  callcfunction vk_stringarray_free, rows
  callcfunction vk_stringarray_free, lines
)";
  // The square editor, run by the program until a drag ends (at once without a window); the
  // flush reads the input of each frame.
  p += "  mov x, 100\n  mov y, 100\n" + mark("square") + R"(
square:
  callcfunction vk_screen_clear
  callcfunction vk_winbox_squareeditordisplay, x, y, sx, sy, 0xf800
  callcfunction vk_screen_flush
  callcfunction vk_winbox_squareeditormanage, x, y, sx, sy, flag
  ifequ flag, 0, idle
  ifequ seen, 1, square
  mov seen, 1
  mov r, flag
)" + result("grab") +
       R"(
  goto square
idle:
  ifequ seen, 1, squaredone
  callcfunction vk_driver_isconsolemode
  ifequ $d0, 1, squaredone
  callcfunction vk_driver_sleep, 5
  goto square
squaredone:
  callcfunction vk_str_copy, line, "= square "
  callcfunction vk_str_appenddec, line, x
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, y
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, sx
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, sy
  callcfunction vk_driver_printconsol, line
  popstring
  end
)";
  return p;
}

// The frames of the in-process console run, by the name last written to the toolkit's console
// before each flush: the last flush under each name.
std::map<std::string, std::vector<uint16_t>> g_frames;
void keepframe() {
  char text[vk_stringsize];
  vk_winbox_getconsolline(499, text, nullptr);
  const std::string last = text;
  if (last.compare(0, 6, "frame ") != 0) return;
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  g_frames[last.substr(6)].assign(p, p + vk_screen_getsizex() * vk_screen_getsizey());
}

// The "= " lines of an output.
std::vector<std::string> answers(const std::string &output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, 2, "= ") == 0) lines.push_back(l);
  return lines;
}

// A window pixel (0x00RRGGBB) against a frame pixel (RGB565) at the 5 bits a channel the window
// kinds show.
bool samecolour(uint32_t p, uint16_t c) {
  return (p >> 19 & 31) == uint32_t(c >> 11) && (p >> 11 & 31) == uint32_t(c >> 6 & 31) &&
         (p >> 3 & 31) == uint32_t(c & 31);
}

// Pixels of an 800 x 600 window unlike the frame, the corner where the pointer rests left out.
size_t unlike(const std::vector<uint32_t> &got, const std::vector<uint16_t> &frame) {
  if (got.size() != frame.size() || got.empty()) return frame.size() + 1;
  size_t n = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++)
      if (!(x >= 800 - 24 && y >= 600 - 24)) n += !samecolour(got[y * 800 + x], frame[y * 800 + x]);
  return n;
}

class DialogProgramTest : public EngineWindowTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(DialogProgramTest, EveryDialogAnswersAndShowsTheConsoleModeFrame) {
  namespace fs = std::filesystem;
  const std::string mode = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("vkdialogrun" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.pim") << std::string(1023, 'a');
  std::ofstream(dir / "b.txt") << "b";
  const std::string base = vk_test_binarydir() + "/tests/dialogrun_";

  // The console run, in this process: every dialog ends at once; the frames the dialogs drew.
  {
    std::ofstream(base + "console.txt") << dialogprogram("console", dir.string());
    Process assembler;
    ASSERT_TRUE(assembler.start(launched({VK_TEST_PIMASM, base + "console.txt", base + "console.pex"}), {}) &&
                assembler.wait(60000) == 0);
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    g_frames.clear();
    vk_texternplugin *table = vk_test_start();
    vk_sys_setcommandline((base + "console.pex").c_str());
    vk_screen_setflushobserver(keepframe);
    const std::string out = vk_test_capture([] { vk_morvelan_install(0); });
    vk_screen_setflushobserver(nullptr);
    vk_morvelan_uninstall();
    vk_test_stopandcheck(table);
    ASSERT_EQ(chdir(saved), 0);
    const std::vector<std::string> console = {
        "= listselect -1 -1 ",       "= select -1 -1 ", "= treeselect -1 -1 ", "= screenselect -1",
        "= selectcolor 0 255 128 0", "= request 0",     "= modify 5",          "= stringmodify 0 start",
        "= passwordmodify 0 start",  "= fileselect 0 ", "= system 800 600",    "= square 100 100 50 40"};
    EXPECT_EQ(answers(out), console) << out;
  }
  // The frames compared, with the CRC of each console frame (the file selector's shows the
  // directory's path and the machine's volumes: not pinned).
  const struct {
    const char *name;
    uint32_t crc;
  } frames[] = {{"listselect", 2730954897u},  {"select", 2889805823u}, {"treeselect", 3770854606u},
                {"selectcolor", 1497084553u}, {"fileselect", 0},       {"square", 2080026124u}};
  for (const auto &f : frames) {
    ASSERT_EQ(g_frames[f.name].size(), size_t(800 * 600)) << f.name;
    if (f.crc == 0) continue;
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(g_frames[f.name].data()), uInt(800 * 600 * 2)), f.crc)
        << "the console-mode frame of " << f.name;
  }

  ASSERT_TRUE(start("dialogrun_" + mode, dialogprogram(mode, dir.string()))) << engine.output();
  // Time for a dialog to open: the selectors take the left button as held when they open, so a
  // press that comes before their first input read is dropped (1.2 s was short about one run in
  // eight on a loaded machine; two sanitized processes on two cores are slower still).
  auto pause = [] { usleep(2500000); };
  // Once the program named the next dialog: the window shows the console run's frame of it (or,
  // without one, the dialog had the time to open).
  auto shown = [&](const std::string &name) {
    EXPECT_EQ(engine.waitline("frame " + name, 20000), "frame " + name) << engine.output();
    bool compared = false;
    for (const auto &f : frames) compared = compared || name == f.name;
    if (!compared) {
      pause();
      return;
    }
    std::vector<uint32_t> got;
    for (int k = 0; k < 100; k++) {
      xdotool(server, "mousemove --window " + std::to_string(window) + " " + std::to_string(796 - k % 2) + " 596");
      got = server.pixels(window, 800, 600);
      if (unlike(got, g_frames[name]) == 0) break;
      usleep(100000);
    }
    EXPECT_EQ(unlike(got, g_frames[name]), 0u)
        << "pixels of the " << mode << " window unlike the console frame of " << name;
  };
  auto below = [](std::pair<int, int> p, int rows) { return std::make_pair(p.first, p.second + 12 * rows); };
  auto middle = [&](std::pair<int, int> p) {
    return xdotool(server, "mousemove --window " + std::to_string(window) + " " + std::to_string(p.first) + " " +
                               std::to_string(p.second)) &&
           xdotool(server, "mousedown 2") && xdotool(server, "mouseup 2");
  };
  std::pair<int, int> row0 = place("Selector");
  shown("listselect");
  ASSERT_TRUE(click(below(row0, 1)));
  row0 = place("Selector");
  const std::pair<int, int> select = place("Select");
  place("close");
  shown("select");
  ASSERT_TRUE(middle(below(row0, 1)));
  pause();
  ASSERT_TRUE(click(select));
  row0 = place("Selector");
  shown("treeselect");
  ASSERT_TRUE(click(row0));
  pause();
  ASSERT_TRUE(click(below(row0, 1)));
  place("Selector");
  place("Select");
  std::pair<int, int> close = place("close");
  shown("screenselect");
  ASSERT_TRUE(click(close));
  close = place("close");
  shown("selectcolor");
  ASSERT_TRUE(click({8, 8}));
  pause();
  ASSERT_TRUE(click(close));
  std::pair<int, int> ok = place("Ok");
  place("close");
  shown("request");
  ASSERT_TRUE(click(ok));
  const std::pair<int, int> value = place("Value");
  place("Ok");
  place("Cancel");
  close = place("close");
  shown("modify");
  ASSERT_TRUE(click(value));
  ASSERT_TRUE(xdotool(server, "key BackSpace"));
  ASSERT_TRUE(type("7"));
  ASSERT_TRUE(xdotool(server, "key Return"));
  ASSERT_TRUE(click(close));
  for (const char *box : {"stringmodify", "passwordmodify"}) {
    const std::pair<int, int> name = place("Name");
    ok = place("Ok");
    place("Cancel");
    place("close");
    shown(box);
    ASSERT_TRUE(click(name));
    ASSERT_TRUE(type(std::string(box) == "stringmodify" ? " two" : "x"));
    ASSERT_TRUE(xdotool(server, "key Return"));
    ASSERT_TRUE(click(ok));
  }
  row0 = place("Selector");
  shown("fileselect");
  ASSERT_TRUE(click(below(row0, 1)));
  const std::pair<int, int> screen = place("Screen");
  ok = place("Ok");
  place("Selector");
  place("Select");
  close = place("close");
  shown("system");
  ASSERT_TRUE(click(screen));
  pause();
  ASSERT_TRUE(click(close));
  pause();
  ASSERT_TRUE(click(ok));
  row0 = place("Tree");
  const std::pair<int, int> text0 = place("Text");
  close = place("close");
  shown("views");
  for (const auto &hit : {std::make_pair(row0, "= views -1 -1"), std::make_pair(below(row0, 1), "= views 1 -1"),
                          std::make_pair(below(text0, 2), "= views -1 2")}) {
    // The release of the click before is read first: a press that came with it would be taken
    // for the same press held.
    pause();
    ASSERT_TRUE(click(hit.first));
    EXPECT_EQ(engine.waitline("= views", 20000), hit.second) << engine.output();
  }
  ASSERT_TRUE(click(close));
  shown("square");
  const std::string at = "mousemove --window " + std::to_string(window) + " ";
  ASSERT_TRUE(xdotool(server, at + "150 140"));
  pause();
  ASSERT_TRUE(xdotool(server, "mousedown 1"));
  EXPECT_EQ(engine.waitline("grab", 20000), "grab 9") << engine.output();
  ASSERT_TRUE(xdotool(server, at + "175 160"));
  pause();
  ASSERT_TRUE(xdotool(server, at + "200 180"));
  pause();
  ASSERT_TRUE(xdotool(server, "mouseup 1"));
  finish();
  const std::vector<std::string> want = {"= listselect 1 66 B",
                                         "= select -1 0 second",
                                         "= treeselect 1 71 A1",
                                         "= screenselect -1",
                                         "= selectcolor 0 132 130 132",
                                         "= request 0",
                                         "= modify 7",
                                         "= stringmodify 0 start two",
                                         "= passwordmodify 0 startx",
                                         "= fileselect 0 a.pim",
                                         "= system 800 600",
                                         "= views -1 -1",
                                         "= views 1 -1",
                                         "= views -1 2",
                                         "= square 100 100 100 80"};
  EXPECT_EQ(answers(engine.output()), want) << engine.output();
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DialogProgramTest, ::testing::Values("gdi", "opengl1"));

}  // namespace
