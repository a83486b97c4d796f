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
#include "ui/vk_winboxframeprogram.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;
using vk_xtest::launched;
using vk_xtest::xdotool;
using vk_winboxframe::Scene;
using vk_winboxframe::kscenes;
using vk_winboxframe::program;

enum { kwidth = 640, kheight = 480 };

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

INSTANTIATE_TEST_SUITE_P(Kinds, FrameTest, ::testing::Combine(::testing::ValuesIn(kscenes), ::testing::Values("gdi", "opengl1")),
                         [](const ::testing::TestParamInfo<FrameTest::ParamType> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
