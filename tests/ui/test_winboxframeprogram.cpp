// The frame tests' toolkit programs (ui/vk_winboxframeprogram.h) under Windows: each program runs
// in the engine's shell inside this test program, first in console mode, then in a "gdi" and a
// "d3d9" window of 640 by 480 (a mode the adapter lists in Wine's virtual desktop, where
// ui.programs_windows runs). The frame each run saves equals the console-mode frame, whose CRC is
// the one stored for the Linux runs; at the flushes of the window's event pass the window (read
// from its device context in "gdi", from the device's back buffer in "d3d9") shows the draw
// buffer pixel for pixel, and the draw buffer is the saved frame with the pointer drawn over it.
// A press on the close box, given to the window as the window system gives it, ends the program.
#ifdef _WIN32
#include <windows.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testd3d9program.h"
#include "common/vk_testkinds.h"
#include "driver/vk_mouse.h"
#include "driver/vk_rendertest.h"
#include "driver/vk_testpointer.h"
#include "driver/windows/vk_driver_windows.h"
#include "ui/vk_winboxframeprogram.h"

namespace {

enum { kw = 640, kh = 480 };

uint16_t to565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

std::vector<uint16_t> drawbuffer() {
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  return p && vk_screen_getsizex() == kw && vk_screen_getsizey() == kh ? std::vector<uint16_t>(p, p + kw * kh)
                                                                       : std::vector<uint16_t>();
}

// What the kind's window shows now, as RGB565 (empty when it cannot be read).
std::vector<uint16_t> shown(const std::string &kind) {
  if (kind == "d3d9") return vk_test_kindframe(kind, kw, kh);
  std::vector<uint16_t> out;
  if (vk_screen_getsizex() != kw || vk_screen_getsizey() != kh) return out;
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  if (window == nullptr) return out;
  HDC dc = GetDC(window);
  for (uint32_t p : vk_rendertest::vk_rendertest_readback(dc, 0, 0, kw, kh)) out.push_back(to565(p));
  ReleaseDC(window, dc);
  return out;
}

// What the kind's window shows of a draw buffer: the "gdi" window takes the nearest of its depths
// to the program's 16 bits, 15 (RGB555, the lowest green bit dropped); "d3d9" the 16 bits.
std::vector<uint16_t> showable(const std::string &kind, std::vector<uint16_t> frame) {
  if (kind == "gdi")
    for (uint16_t &p : frame) p = static_cast<uint16_t>(p & ~0x20);
  return frame;
}

// The event pass draws and flushes when the pointer moves (the pointer is kept moving about a
// place of the window). Once the window shows the frame flushed before (the one presented last)
// or the one flushed now, that frame and what the window shows are kept and the close box is
// pressed (again every 40 flushes, in case a press came before the pass looked).
struct watch {
  std::string kind;
  vk_testpointer::mover *pointer = nullptr;
  int closex = 0, closey = 0, restx = 600, resty = 440;
  int flushes = 0, sincedone = 0;
  bool done = false;
  std::vector<uint16_t> last, frame, shownframe;
  int lastx = 0, lasty = 0, pointerx = 0, pointery = 0;
};
watch *g_watch = nullptr;

void observe() {
  watch &w = *g_watch;
  w.flushes++;
  if (w.done) {
    const int k = w.sincedone++ % 40;
    if (k < 2) w.pointer->button(w.closex, w.closey, k == 0);
    if (w.sincedone > 4000) {
      ADD_FAILURE() << "the close box did not end the program";
      std::abort();
    }
    return;
  }
  if (w.flushes == 1) w.pointer->at(w.restx, w.resty);
  std::vector<uint16_t> now = drawbuffer();
  if (!w.last.empty()) {
    std::vector<uint16_t> s = showable(w.kind, shown(w.kind));
    const std::vector<uint16_t> last = showable(w.kind, w.last), current = showable(w.kind, now);
    // A window that never shows its frames is given 300 flushes, then the comparison fails.
    if (s == last || s == current || w.flushes > 300) {
      const bool iscurrent = s == current && s != last;
      w.frame = iscurrent ? now : w.last;
      w.pointerx = iscurrent ? vk_mouse_getposx(0) : w.lastx;
      w.pointery = iscurrent ? vk_mouse_getposy(0) : w.lasty;
      w.shownframe = s;
      w.done = true;
      w.pointer->at(w.closex, w.closey);
      return;
    }
  }
  w.last = now;
  w.lastx = vk_mouse_getposx(0);
  w.lasty = vk_mouse_getposy(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Pixels of a frame unlike the expected one, outside the box (left, top, 24 by 24) when one is
// given, the first described.
int differences(const std::vector<uint16_t> &got, const std::vector<uint16_t> &expected, std::string *first,
                int left = -100, int top = -100) {
  if (got.size() != expected.size()) {
    *first = "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
    return static_cast<int>(expected.size());
  }
  int bad = 0;
  for (size_t i = 0; i < expected.size(); i++) {
    const int x = static_cast<int>(i % kw), y = static_cast<int>(i / kw);
    if (x >= left && x < left + 24 && y >= top && y < top + 24) continue;
    if (got[i] != expected[i] && bad++ == 0) {
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): 0x%04x, expected 0x%04x", x, y, got[i], expected[i]);
      *first = text;
    }
  }
  return bad;
}

class WinboxProgramWindowsTest : public VkEngineTest,
                                 public ::testing::WithParamInterface<std::tuple<vk_winboxframe::Scene, const char *>> {
 protected:
  int heapsize() const override { return 24 << 20; }
  void SetUp() override {
    VkEngineTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    vk_screen_setflushobserver(nullptr);
    g_watch = nullptr;
    VkEngineTest::TearDown();
  }

  // Runs the scene's program in the mode: what it printed and the frame it saved.
  static std::string runprogram(const std::string &mode, std::vector<uint16_t> *frame) {
    const vk_winboxframe::Scene &scene = std::get<0>(GetParam());
    const std::string name = std::string("frame_") + scene.name + "_" + mode;
    const std::string saved = vk_testmaterial::cachedirectory() + "/" + name + ".rgb565";
    const std::string program = vk_d3d9program::assembletext(
        vk_winboxframe::program(mode, saved, scene.tables, scene.body, scene.editor), name);
    EXPECT_FALSE(program.empty());
    if (program.empty()) return "";
    std::remove(saved.c_str());
    vk_sys_setcommandline(program.c_str());
    int installed = -1;
    std::string output = vk_test_capture([&] { installed = vk_morvelan_install(0); });
    vk_morvelan_uninstall();
    EXPECT_EQ(installed, 0) << output;
    for (const char *bad : {"error", "Error", "Memory block"}) EXPECT_EQ(output.find(bad), std::string::npos) << output;
    *frame = vk_d3d9program::readpixels(saved, size_t(kw) * kh);
    std::remove(saved.c_str());
    std::remove(program.c_str());
    return output;
  }
};

TEST_P(WinboxProgramWindowsTest, WindowsProgramShowsTheConsoleModeFrame) {
  const std::string kind = std::get<1>(GetParam());
  // The mode table is filled by a set-mode: one in console mode first. The program asks for 16
  // bits: the nearest of the kind's depths at its size is taken ("gdi" lists 15 and 32).
  vk_test_setkind("console", kw, kh);
  bool listed = false;
  for (int bits : {15, 16, 32}) listed = listed || vk_d3d9program::listed(kind, kw, kh, bits);
  ASSERT_TRUE(listed) << "the display lists no 640 x 480 \"" << kind << "\" mode (under Wine: run in a virtual desktop)";
  std::vector<uint16_t> reference;
  const std::string console = runprogram("console", &reference);
  ASSERT_EQ(reference.size(), size_t(kw) * kh) << console;
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(reference.data()), uInt(reference.size() * 2)),
            std::get<0>(GetParam()).crc)
      << "the console-mode frame";
  // The close box's corner, as the console run printed it.
  const size_t at = console.find("close ");
  ASSERT_NE(at, std::string::npos) << console;
  watch w;
  w.kind = kind;
  std::istringstream corner(console.substr(at + 6));
  ASSERT_TRUE(corner >> w.closex >> w.closey) << console;

  std::vector<uint16_t> frame;
  std::string output;
  {
    vk_testpointer::mover pointer;
    w.pointer = &pointer;
    g_watch = &w;
    vk_screen_setflushobserver(observe);
    output = runprogram(kind, &frame);
    vk_screen_setflushobserver(nullptr);
    g_watch = nullptr;
  }
  std::string first;
  EXPECT_EQ(differences(frame, reference, &first), 0) << "the frame the " << kind << " run saved: " << first;
  EXPECT_TRUE(w.done) << "the window's event pass never showed a steady frame (" << w.flushes << " flushes)\n" << output;
  EXPECT_EQ(differences(w.shownframe, showable(kind, w.frame), &first), 0) << "the " << kind << " window: " << first;
  // The pointer is drawn over the frame where it stands.
  EXPECT_EQ(differences(w.frame, reference, &first, w.pointerx, w.pointery), 0)
      << "the draw buffer of the event pass: " << first;
  EXPECT_GT(differences(w.frame, reference, &first), 0) << "no pointer drawn";
  EXPECT_NE(output.find("pass -1"), std::string::npos) << output;
}

// The script editor's program runs until it is ended: the frames with a close box are compared.
INSTANTIATE_TEST_SUITE_P(Kinds, WinboxProgramWindowsTest,
                         ::testing::Combine(::testing::Values(vk_winboxframe::kscenes[0], vk_winboxframe::kscenes[1]),
                                            ::testing::Values("gdi", "d3d9")),
                         [](const ::testing::TestParamInfo<WinboxProgramWindowsTest::ParamType> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
#endif
