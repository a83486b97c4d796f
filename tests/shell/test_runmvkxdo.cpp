// End to end: a program opens a "gdi" (or "opengl1") screen on a private X server and hands a
// signed packaged application to the runner; the launch window is read back and compared with its
// reference picture, and xdotool clicks "Launch" (the application's line appears), "Cancel" or
// the window's close control (nothing runs, exit 0).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;
using vk_xtest::launched;
using vk_xtest::xdotool;

// The reference picture as 0x00RRGGBB words (decoded by ffmpeg), empty when there is none.
std::vector<uint32_t> readpng(const std::string &png, const std::string &raw) {
  std::string c = "ffmpeg -v error -y -i " + png + " -f rawvideo -pix_fmt rgb24 " + raw;
  std::vector<uint32_t> out;
  if (system(c.c_str()) != 0) return out;
  std::ifstream in(raw, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t k = 0; k + 2 < b.size(); k += 3) out.push_back(uint32_t(b[k]) << 16 | uint32_t(b[k + 1]) << 8 | b[k + 2]);
  return out;
}

void writepng(const std::vector<uint32_t> &pixels, int width, int height, const std::string &raw,
              const std::string &png) {
  {
    std::ofstream out(raw, std::ios::binary);
    for (uint32_t p : pixels) out << char(p >> 16) << char(p >> 8) << char(p);
  }
  std::string c = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) + "x" +
                  std::to_string(height) + " -i " + raw + " " + png;
  EXPECT_EQ(system(c.c_str()), 0);
}

enum { kwidth = 640, kheight = 480 };

class LaunchWindowTest : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
    if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
    const std::string mode = GetParam();
    source = vk_test_binarydir() + "/tests/runmvk_" + mode + ".txt";
    program = vk_test_binarydir() + "/tests/runmvk_" + mode + ".pex";
    std::ofstream(source) << "class runmvkwindow\nimport morvelanvk\nmain:\n"
                             "  callcfunction vk_screen_setmode, 640, 480, 16, -1, \""
                          << mode << "\"\n  callcfunction vk_morvelan_runmvk, \"" << vk_test_binarydir()
                          << "/tests/namedarchive/hello.mvk\"\n"
                             "  callcfunction vk_driver_printconsol, \"runner returned\"\n  end\n";
    Process assembler;
    ASSERT_TRUE(assembler.start(launched({VK_TEST_PIMASM, source, program}), {}) && assembler.wait(60000) == 0);
  }

  // Starts the engine on the program and waits for the launch window; its X window.
  Window start(Process &engine) {
    EXPECT_TRUE(engine.start(launched({VK_TEST_ENGINE, program}), {server.setting()}));
    EXPECT_FALSE(engine.waitline("Signed application: yes", 30000).empty()) << engine.output();
    Window w = server.findwindow(engine.pid());
    EXPECT_NE(w, 0u);
    server.focus(w);
    return w;
  }
  bool click(Window w, int x, int y) {
    const std::string at = "mousemove --window " + std::to_string(w) + " ";
    return xdotool(server, at + std::to_string(x) + " " + std::to_string(y)) && xdotool(server, "mousedown 1") &&
           xdotool(server, "mouseup 1");
  }

  // Clicks until the runner has returned: a click that comes before the event pass waits is not
  // seen.
  bool clickuntilreturned(Process &engine, Window w, int x, int y) {
    for (int k = 0; k < 50; k++) {
      if (!click(w, x, y)) return false;
      if (!engine.waitline("runner returned", 300).empty()) return true;
    }
    return false;
  }

  XServer server{1024, 768};
  std::string source, program;
  // The launch window: a client of 514 by 172 centred under a title of 20, borders of 4; the
  // buttons' corners at (4, 144) ("Launch") and (450, 144) ("Cancel") of the client.
  const int clientx = (kwidth - 514) / 2 + 4, clienty = (kheight - 172 - 20) / 2 + 20;
};

TEST_P(LaunchWindowTest, MatchesItsPictureAndLaunches) {
  Process engine;
  Window w = start(engine);
  ASSERT_NE(w, 0u);
  const std::string reference = vk_test_sourcedir() + "/shell/fixtures/launchwindow.png";
  const std::string raw = vk_test_binarydir() + "/tests/launchwindow_" + GetParam() + ".raw";
  std::vector<uint32_t> expected = readpng(reference, raw);
  // The window is drawn once its event pass runs: read until it shows what the reference holds.
  // Compared: the launch window's rectangle (the cursor stays outside it), each channel within 8 of
  // the reference (the draw buffer is RGB565; the window kinds widen it to 24 bits each in its own
  // way).
  auto differ = [&](const std::vector<uint32_t> &got) {
    if (got.size() != expected.size()) return size_t(kwidth) * kheight;
    size_t n = 0;
    for (int y = clienty - 20; y < clienty + 172 + 4; y++)
      for (int x = clientx - 4; x < clientx + 514 + 4; x++) {
        const uint32_t a = got[y * kwidth + x], b = expected[y * kwidth + x];
        bool near = true;
        for (int shift : {0, 8, 16}) near = near && std::abs(int(a >> shift & 255) - int(b >> shift & 255)) <= 8;
        n += !near;
      }
    return n;
  };
  std::vector<uint32_t> got;
  for (int k = 0; k < 100; k++) {
    xdotool(server, "mousemove --window " + std::to_string(w) + " " + std::to_string(601 + k % 2) + " 440");
    got = server.pixels(w, kwidth, kheight);
    if (differ(got) == 0) break;
    usleep(100000);
  }
  if (expected.empty()) {
    writepng(got, kwidth, kheight, raw, reference);
    ADD_FAILURE() << "no reference picture: written to " << reference;
  } else {
    EXPECT_EQ(differ(got), 0u) << "pixels that differ from " << reference;
    if (differ(got)) writepng(got, kwidth, kheight, raw, raw + ".png");
  }
  // "Launch": the application runs, then the runner returns.
  EXPECT_TRUE(clickuntilreturned(engine, w, clientx + 4 + 16, clienty + 144 + 6)) << engine.output();
  EXPECT_NE(engine.output().find("Hello from a pim program"), std::string::npos) << engine.output();
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
}

TEST_P(LaunchWindowTest, CancelAndTheCloseControlRunNothing) {
  struct {
    const char *what;
    int x, y;
  } rows[] = {
      {"Cancel", clientx + 450 + 16, clienty + 144 + 6},
      {"close control", clientx - 4 + 522 - 12, clienty - 20 + 10},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    Process engine;
    Window w = start(engine);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(clickuntilreturned(engine, w, r.x, r.y)) << engine.output();
    EXPECT_EQ(engine.output().find("Hello from a pim program"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.wait(20000), 0) << engine.output();
  }
}

// An unsigned archive: "Launch", then "Ok" in the question that follows, runs its init program
// with native code switched off (its "rm" of a file is refused, the file stays).
TEST_P(LaunchWindowTest, UnsignedLaunchedAnywayRunsWithoutNativeCode) {
  const std::string mode = GetParam();
  const std::string tools = vk_test_binarydir() + "/tests/tools/";
  const std::string folder = vk_test_binarydir() + "/tests/unsigned_" + mode;
  const std::string kept = vk_test_binarydir() + "/tests/unsigned_" + mode + ".kept";
  const std::string archive = folder + ".mvk";
  std::ofstream(kept) << "kept\n";
  ASSERT_EQ(system(("rm -rf " + folder + " && mkdir -p " + folder + "/mvkinfo").c_str()), 0);
  std::ofstream(folder + ".txt") << "class unsignedapp\nimport morvelanvk\nmain:\n"
                                    "  callcfunction vk_driver_printconsol, \"app ran\"\n"
                                    "  callcfunction vk_morvelan_terminalcommand, \"rm "
                                 << kept << "\"\n  end\n";
  for (const std::vector<std::string> &command :
       std::vector<std::vector<std::string>>{{VK_TEST_PIMASM, folder + ".txt", folder + "/init.pex"},
                                             {tools + "mkpack", "-k", folder + "/init.pex", folder + "/init.pec"},
                                             {tools + "mkfield", folder + "/mvkinfo/mvk2.fld", "Product name=Unsigned"},
                                             {tools + "mkmtrd", "-n", "icon", "pattern", "32", "32", "16",
                                              folder + "/mvkinfo/icon.mtd"},
                                             {tools + "mkarchive", "-u", "-c", "1", folder, archive}}) {
    Process tool;
    ASSERT_TRUE(tool.start(launched(command), {}) && tool.wait(60000) == 0) << command[0] << tool.output();
  }
  std::ofstream(source) << "class runmvkwindow\nimport morvelanvk\nmain:\n"
                           "  callcfunction vk_screen_setmode, 640, 480, 16, -1, \""
                        << mode << "\"\n  callcfunction vk_morvelan_runmvk, \"" << archive
                        << "\"\n  callcfunction vk_driver_printconsol, \"runner returned\"\n  end\n";
  Process assembler;
  ASSERT_TRUE(assembler.start(launched({VK_TEST_PIMASM, source, program}), {}) && assembler.wait(60000) == 0);
  Process engine;
  ASSERT_TRUE(engine.start(launched({VK_TEST_ENGINE, program}), {server.setting()}));
  ASSERT_FALSE(engine.waitline("Signed application: no", 30000).empty()) << engine.output();
  Window w = server.findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  server.focus(w);
  // "Launch", until the question is asked.
  bool asked = false;
  for (int k = 0; k < 50 && !asked; k++) {
    ASSERT_TRUE(click(w, clientx + 4 + 16, clienty + 144 + 6));
    asked = !engine.waitline("Do you want to launch the application anyway?", 300).empty();
  }
  ASSERT_TRUE(asked) << engine.output();
  // The question's client, 590 by 172 on this screen, centred like the launch window; "Ok" in its
  // lower left corner.
  const int askx = (kwidth - 590) / 2 + 4, asky = (kheight - 172 - 20) / 2 + 20;
  EXPECT_TRUE(clickuntilreturned(engine, w, askx + 4 + 14, asky + 148 + 8)) << engine.output();
  EXPECT_NE(engine.output().find("app ran"), std::string::npos) << engine.output();
  EXPECT_NE(engine.output().find("vk_morvelan_terminalcommand() error: native code is switched off."), std::string::npos)
      << engine.output();
  EXPECT_EQ(access(kept.c_str(), F_OK), 0) << "the unsigned program removed a file";
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
  std::remove(kept.c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, LaunchWindowTest, ::testing::Values("gdi", "opengl1"));

}  // namespace
