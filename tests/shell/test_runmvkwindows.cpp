// The launch window under Windows in a "d3d9" window of 640 by 480 (a mode the adapter lists in
// Wine's virtual desktop, where shell.programs_windows runs): a program run by the engine's shell
// inside this test program hands the signed packaged application to the runner. At the flushes of
// the launch window's event pass, the device's back buffer read back shows the draw buffer pixel
// for pixel and the launch window's rectangle equals the reference picture of the Linux runs
// (each channel within 8, as there); a press given to the window as the window system gives it
// on "Launch" runs the application, on "Cancel" or the close control nothing runs.
#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testd3d9program.h"
#include "common/vk_testkinds.h"
#include "driver/vk_testpointer.h"

namespace {

enum { kw = 640, kh = 480 };
// The launch window: a client of 514 by 172 centred under a title of 20, borders of 4; the
// buttons' corners at (4, 144) ("Launch") and (450, 144) ("Cancel") of the client.
const int clientx = (kw - 514) / 2 + 4, clienty = (kh - 172 - 20) / 2 + 20;

// The reference picture as 0x00RRGGBB words (its RGB bytes are made from the PNG at build time),
// empty when there is none.
std::vector<uint32_t> reference() {
  std::ifstream in(VK_TEST_LAUNCHWINDOW_RGB, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> out;
  for (size_t k = 0; k + 2 < b.size(); k += 3) out.push_back(uint32_t(b[k]) << 16 | uint32_t(b[k + 1]) << 8 | b[k + 2]);
  return out;
}

// Pixels of the launch window's rectangle whose channels, widened from the frame's RGB565, lie more
// than 8 from the reference's.
size_t unlike(const std::vector<uint16_t> &frame, const std::vector<uint32_t> &expected) {
  if (frame.size() != size_t(kw) * kh || expected.size() != frame.size()) return size_t(kw) * kh;
  size_t n = 0;
  for (int y = clienty - 20; y < clienty + 172 + 4; y++)
    for (int x = clientx - 4; x < clientx + 514 + 4; x++) {
      const uint16_t p = frame[y * kw + x];
      const int got[3] = {(p >> 11) << 3 | (p >> 13), ((p >> 5) & 63) << 2 | ((p >> 9) & 3), (p & 31) << 3 | ((p >> 2) & 7)};
      const uint32_t e = expected[y * kw + x];
      const int want[3] = {int(e >> 16 & 255), int(e >> 8 & 255), int(e & 255)};
      bool within = true;
      for (int c = 0; c < 3; c++) within = within && std::abs(got[c] - want[c]) <= 8;
      n += !within;
    }
  return n;
}

std::vector<uint16_t> drawbuffer() {
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  return p && vk_screen_getsizex() == kw && vk_screen_getsizey() == kh ? std::vector<uint16_t>(p, p + kw * kh)
                                                                       : std::vector<uint16_t>();
}

// Watches the launch window's flushes (the pointer kept moving outside it): once the draw buffer
// holds the launch window as the reference shows it and the back buffer shows the draw buffer, both
// are kept and the place is pressed (again every 40 flushes, in case a press came before the pass
// looked).
struct watch {
  std::vector<uint32_t> expected;
  vk_testpointer::mover *pointer = nullptr;
  int x = 0, y = 0;
  int flushes = 0, sincedone = 0;
  bool done = false;
  std::vector<uint16_t> last, frame, shownframe;
};
watch *g_watch = nullptr;

void observe() {
  watch &w = *g_watch;
  w.flushes++;
  if (w.done) {
    const int k = w.sincedone++ % 40;
    if (k < 2) w.pointer->button(w.x, w.y, k == 0);
    if (w.sincedone > 4000) {
      ADD_FAILURE() << "the press did not end the launch window";
      std::abort();
    }
    return;
  }
  if (vk_screen_getdriverid() != vk_driver_screentyped3d9) return;
  w.pointer->at(601, 440);
  std::vector<uint16_t> now = drawbuffer();
  // The back buffer holds the frame presented last (the one flushed before) or the one flushed now.
  // A window that never shows the launch window is given 300 flushes, then the comparison fails.
  std::vector<uint16_t> s = vk_test_kindframe("d3d9", kw, kh);
  for (const std::vector<uint16_t> *f : {&now, &w.last})
    if ((s == *f && unlike(*f, w.expected) == 0) || w.flushes > 300) {
      w.frame = *f;
      w.shownframe = s;
      w.done = true;
      w.pointer->at(w.x, w.y);
      return;
    }
  w.last = now;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class LaunchWindowWindowsTest : public VkEngineTest {
 protected:
  int heapsize() const override { return 24 << 20; }
  void SetUp() override {
    VkEngineTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
    vk_test_setkind("console", kw, kh);
    ASSERT_TRUE(vk_d3d9program::listed("d3d9", kw, kh, 16))
        << "the display lists no 640 x 480 16-bit \"d3d9\" mode (under Wine: run in a virtual desktop)";
    const std::string archive = vk_test_binarydir() + "/tests/namedarchive/hello.mvk";
    program = vk_d3d9program::assembletext(
        "class runmvkwindow\nimport morvelanvk\nmain:\n"
        "  callcfunction vk_screen_setmode, 640, 480, 16, -1, \"d3d9\"\n"
        "  callcfunction vk_morvelan_runmvk, \"" + archive + "\"\n"
        "  callcfunction vk_driver_printconsol, \"runner returned\"\n  end\n",
        "runmvkwindow");
    ASSERT_FALSE(program.empty());
  }
  void TearDown() override {
    vk_screen_setflushobserver(nullptr);
    g_watch = nullptr;
    if (!program.empty()) std::remove(program.c_str());
    VkEngineTest::TearDown();
  }

  // Runs the program with the press at (x, y) once the launch window is shown; what it printed.
  std::string runwith(watch &w, int x, int y) {
    w.expected = reference();
    w.x = x;
    w.y = y;
    int installed = -1;
    std::string output;
    {
      vk_testpointer::mover pointer;
      w.pointer = &pointer;
      g_watch = &w;
      vk_screen_setflushobserver(observe);
      vk_sys_setcommandline(program.c_str());
      output = vk_test_capture([&] { installed = vk_morvelan_install(0); });
      vk_morvelan_uninstall();
      vk_screen_setflushobserver(nullptr);
      g_watch = nullptr;
    }
    EXPECT_EQ(installed, 0) << output;
    EXPECT_NE(output.find("Signed application: yes"), std::string::npos) << output;
    EXPECT_NE(output.find("runner returned"), std::string::npos) << output;
    for (const char *bad : {"rror", "Memory block"}) EXPECT_EQ(output.find(bad), std::string::npos) << output;
    EXPECT_TRUE(w.done) << "the launch window was never shown";
    return output;
  }

  std::string program;
};

TEST_F(LaunchWindowWindowsTest, WindowsD3d9MatchesItsPictureAndLaunches) {
  watch w;
  const std::string output = runwith(w, clientx + 4 + 16, clienty + 144 + 6);
  ASSERT_EQ(reference().size(), size_t(kw) * kh) << "no reference picture " << VK_TEST_LAUNCHWINDOW_RGB;
  EXPECT_EQ(unlike(w.frame, w.expected), 0u) << "pixels of the launch window unlike the reference picture";
  int bad = 0;
  for (size_t i = 0; i < w.frame.size(); i++) bad += i >= w.shownframe.size() || w.shownframe[i] != w.frame[i];
  EXPECT_EQ(bad, 0) << "pixels of the back buffer unlike the draw buffer";
  EXPECT_NE(output.find("Hello from a pim program"), std::string::npos) << output;
}

TEST_F(LaunchWindowWindowsTest, WindowsD3d9CancelAndTheCloseControlRunNothing) {
  struct {
    const char *what;
    int x, y;
  } rows[] = {
      {"Cancel", clientx + 450 + 16, clienty + 144 + 6},
      {"close control", clientx - 4 + 522 - 12, clienty - 20 + 10},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    watch w;
    const std::string output = runwith(w, r.x, r.y);
    EXPECT_EQ(output.find("Hello from a pim program"), std::string::npos) << output;
  }
}

}  // namespace
#endif
