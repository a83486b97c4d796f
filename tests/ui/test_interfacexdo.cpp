// End to end: a program loads a graph document of three buttons, builds a 2D interface over it in
// the engine's "gdi" window on a private X server and runs it frame by frame; xdotool clicks on and
// off the buttons and moves over them. The program prints every change of the selected
// widget and every activation, and ends when the third button is activated.
#include <gtest/gtest.h>

#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"
#include "file/vk_field.h"
#include "tools/gamechunktool.h"
#include "tools/mkgrph.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;
using vk_xtest::launched;
using vk_xtest::xdotool;

mkgrph::bytes fieldof(const std::vector<std::pair<const char *, const char *>> &keys) {
  vk_tfield *f = vk_field_new();
  for (const auto &[k, v] : keys) vk_field_insertkey(f, k, v, "");
  mkgrph::bytes b = gamechunktool::fieldchunk(f);
  vk_field_free(f);
  return b;
}

std::string program(const std::string &document) {
  return R"(
class interfacexdo
import morvelanvk
var line long 0
var itf void 0
var sel int -1
var act int -1
var v int 0
main:
  pushstring line
  callcfunction vk_input_install
  callcfunction vk_screen_setmode, 320, 240, 32, -1, "gdi"
  callcfunction vk_interface_new
  mov itf, $a0
  callcfunction vk_grapheditor_load, ")" + document + R"("
  callcfunction vk_interface_setgrapheditor, itf, $a0
  callcfunction vk_interface_setinputmode, itf, 1
  callcfunction vk_interface_preinstall, itf, 0
  callcfunction vk_interface_install, itf, 0
  callcfunction vk_screen_flush
  callcfunction vk_driver_printconsol, "ready"
loop:
  callcfunction vk_driver_readinput
  callcfunction vk_input_manage
  callcfunction vk_interface_manage, itf
  callcfunction vk_interface_display, itf
  callcfunction vk_screen_flush
  callcfunction vk_interface_getselectedwidget, itf
  mov v, $d0
  ifequ v, sel, activation
  mov sel, v
  callcfunction vk_str_copy, line, "sel "
  callcfunction vk_str_appenddec, line, sel
  callcfunction vk_driver_printconsol, line
activation:
  callcfunction vk_interface_getactivatedwidget, itf
  mov act, $d0
  ifequ act, -1, next
  callcfunction vk_str_copy, line, "act "
  callcfunction vk_str_appenddec, line, act
  callcfunction vk_driver_printconsol, line
  ifequ act, 2, done
next:
  callcfunction vk_driver_sleep, 5
  goto loop
done:
  callcfunction vk_interface_uninstall, itf, 0
  callcfunction vk_interface_postuninstall, itf, 0
  callcfunction vk_interface_free, itf
  callcfunction vk_input_uninstall
  popstring
  end
)";
}

// The engine running the program over three buttons of 40 x 40 at (40, 40), (120, 40) and (200, 40)
// of a 320 x 240 layout, its window focused; moves and clicks in the window's coordinates.
class InterfaceEndToEndTest : public ::testing::Test {
 protected:
  XServer server{1024, 768};
  Process engine;
  XServer::Geometry g{};
  std::string document;

  void SetUp() override {
    if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
    if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
    mkgrph::grph d;
    d.field = fieldof({{"interfacetype", "2d"}, {"interfacesize", "320 240"}});
    for (int i = 0; i < 3; i++) {
      mkgrph::event b{"b" + std::to_string(i), 40 + 80 * i, 40, 40, 40, {255, 200, 100, 50}, -1, {}};
      b.field = fieldof({{"type", "button"}, {"enabled", "1"}, {"render", "m"}});
      d.events.push_back(b);
    }
    document = vk_test_binarydir() + "/tests/interface_xdo.grp";
    mkgrph::bytes bytes = mkgrph::grphchunk(d);
    std::ofstream(document, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string source = vk_test_binarydir() + "/tests/interface_xdo.txt";
    std::string compiled = vk_test_binarydir() + "/tests/interface_xdo.pex";
    std::ofstream(source) << program(document);
    {
      Process assembler;
      ASSERT_TRUE(assembler.start(launched({VK_TEST_PIMASM, source, compiled}), {}) && assembler.wait(60000) == 0);
    }
    ASSERT_TRUE(engine.start(launched({VK_TEST_ENGINE, compiled}), {server.setting()}));
    ASSERT_FALSE(engine.waitline("ready", 30000).empty()) << engine.output();
    Window w = server.findwindow(engine.pid());
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(server.focus(w));
    g = server.geometry(w);
  }
  void TearDown() override {
    if (!document.empty()) std::remove(document.c_str());
  }

  // Moves through the input extension in screen coordinates, as a real pointer's motion comes.
  bool move(int x, int y) {
    return xdotool(server, "mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y));
  }
  // The program reads its input once a frame and its screen flush reads the platform's too: a
  // click shorter than a frame may read pressed and released at the flush alone. A click is held,
  // as a user's is, until the program answers it (the line given) or over a few frames.
  bool click(const char *answer = nullptr, std::string *line = nullptr) {
    if (!xdotool(server, "mousedown 1")) return false;
    if (answer) *line = engine.waitline(answer, 10000);
    else std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return xdotool(server, "mouseup 1");
  }
  // The program ends once the third button is activated, with every block released.
  void finish() {
    EXPECT_EQ(engine.wait(20000), 0) << engine.output();
    EXPECT_EQ(engine.output().find("Memory block"), std::string::npos) << engine.output();
  }
};

TEST_F(InterfaceEndToEndTest, ClicksSelectAndActivateButtons) {
  // The pointer over a button selects it and a press on it activates it (input mode down); a click
  // off every button keeps the selection.
  std::string act;
  ASSERT_TRUE(move(140, 79));  // the bottom row of the second button is inside
  EXPECT_EQ(engine.waitline("sel", 10000), "sel 1") << engine.output();
  ASSERT_TRUE(click("act", &act));
  EXPECT_EQ(act, "act 1") << engine.output();
  ASSERT_TRUE(move(300, 200) && click());
  ASSERT_TRUE(move(60, 40));
  EXPECT_EQ(engine.waitline("sel", 10000), "sel 0") << engine.output();
  ASSERT_TRUE(click("act", &act));
  EXPECT_EQ(act, "act 0") << engine.output();
  ASSERT_TRUE(move(239, 50));
  EXPECT_EQ(engine.waitline("sel", 10000), "sel 2") << engine.output();
  ASSERT_TRUE(click("act", &act));
  EXPECT_EQ(act, "act 2") << engine.output();
  finish();
}

TEST_F(InterfaceEndToEndTest, MotionAloneMovesTheSelection) {
  // No button is pressed: the pointer's motion alone selects the button under it, edges included,
  // and a stop off every button keeps the selection (no line for it), activating nothing.
  const struct {
    int x, y;
    const char *selected;  // the next selection line, null for none
  } moves[] = {
      {140, 79, "sel 1"}, {300, 200, nullptr}, {40, 40, "sel 0"}, {10, 120, nullptr}, {239, 50, "sel 2"},
      {121, 41, "sel 1"}, {200, 79, "sel 2"},
  };
  for (const auto &m : moves) {
    ASSERT_TRUE(move(m.x, m.y)) << m.x << "," << m.y;
    if (m.selected) {
      EXPECT_EQ(engine.waitline("sel", 10000), m.selected) << m.x << "," << m.y << engine.output();
    }
  }
  EXPECT_EQ(engine.output().find("act "), std::string::npos) << engine.output();
  std::string act;
  ASSERT_TRUE(click("act", &act));
  EXPECT_EQ(act, "act 2") << engine.output();
  finish();
}

}  // namespace
