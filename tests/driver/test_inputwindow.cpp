// End to end: a program in the engine's window on a private X server reads keys, typed characters
// and the mouse while xdotool types, holds a key, clicks and turns the wheel.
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

// A program of the build with its arguments, through the 32-bit launcher where there is one.
// Each frame prints "frame", the state of the right arrow, the typed character, the left button
// and the wheel's movement.
const char kprogram[] = R"(
class inputendtoend
import morvelanvk
var line long 0
var v int 0
main:
  pushstring line
  callcfunction vk_screen_setmode, 320, 240, 32, -1, "gdi"
  callcfunction vk_driver_printconsol, "ready"
loop:
  callcfunction vk_screen_flush
  callcfunction vk_str_copy, line, "frame"
  callcfunction vk_keyboard_getkey, 9
  mov v, $d0
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_keyboard_inkey
  mov v, $d0
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_mouse_getleftbutton, 0
  mov v, $d0
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_mouse_getdeltaz, 0
  mov v, $d0
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, v
  callcfunction vk_driver_printconsol, line
  goto loop
)";

// Consecutive equal values merged.
std::vector<int> runs(const std::vector<int> &values) {
  std::vector<int> out;
  for (int v : values)
    if (out.empty() || out.back() != v) out.push_back(v);
  return out;
}

TEST(InputWindowEndToEndTest, KeysTextButtonsAndWheelReachTheProgram) {
  // The test's own server, for its life only: one held by a static object would be ended by the
  // exit of any forked death-test child.
  XServer server(1024, 768);
  if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
  // A key held over frames that come slowly (under an emulator) would repeat on the server's
  // default settings and reach the program as another press: the private server does not repeat.
  XKeyboardControl control;
  control.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(server.x(), KBAutoRepeatMode, &control);
  XSync(server.x(), False);
  std::string source = vk_test_binarydir() + "/tests/input_endtoend.txt";
  std::string program = vk_test_binarydir() + "/tests/input_endtoend.pex";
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
  ASSERT_TRUE(xdotool(server, "mousemove --window " + std::to_string(w) + " 100 100"));
  // Each step, then the frames that follow it for a while, and at least four of them: the program
  // must see a held key or button over more than one frame whatever a frame takes.
  const struct {
    const char *arguments;
    int ms;
  } steps[] = {{"sleep 0", 200},           {"type --delay 120 'az09 '", 200}, {"keydown Right", 150},
               {"keyup Right", 200},       {"mousedown 1", 150},              {"mouseup 1", 200},
               {"click --repeat 3 --delay 150 4", 300}};
  for (const auto &s : steps) {
    ASSERT_TRUE(xdotool(server, s.arguments)) << s.arguments;
    int frames = engine.countlines("frame", s.ms);
    for (int64_t end = vk_xtest::nowms() + 30000; frames < 4 && vk_xtest::nowms() < end;)
      if (!engine.waitline("frame", static_cast<int>(end - vk_xtest::nowms())).empty()) frames++;
    ASSERT_GE(frames, 4) << s.arguments << ": the program stopped drawing frames\n" << engine.output();
  }

  std::vector<int> arrow, left, wheel;
  std::string typed;
  std::istringstream lines(engine.output());
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    int k, c, l, z;
    if (!(words >> word >> k >> c >> l >> z) || word != "frame") continue;
    arrow.push_back(k);
    if (c) typed += static_cast<char>(c);
    left.push_back(l);
    if (z) wheel.push_back(z);
  }
  EXPECT_EQ(typed, "az09 \x14") << "the characters in order, then the arrow's own";
  std::vector<int> a = runs(arrow);
  EXPECT_EQ(a, (std::vector<int>{0, 1, 2, 3, 0}));
  int held = 0;
  for (int k : arrow) held += k == 2;
  EXPECT_GE(held, 2) << "the arrow was held over at least three frames";
  EXPECT_EQ(runs(left), (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(wheel, (std::vector<int>{1, 1, 1})) << "one per wheel step";
}

}  // namespace
