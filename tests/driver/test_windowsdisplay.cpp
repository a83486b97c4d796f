// The Windows display (built and run by the Windows build only, on a virtual display): the "gdi"
// frame read back from the window pixel by pixel, the mode table, and the window's life.
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "driver/vk_driver.h"
#include "driver/vk_rendertest.h"
#include "driver/windows/vk_driver_windows.h"
#include "screen/vk_screen.h"

namespace {

uint32_t table32(uint32_t p) { return ((p << 8) & 0xf80000) + ((p << 5) & 0xfc00) + ((p << 3) & 0xff); }
uint32_t table15(uint32_t p) { return ((p >> 1) & 0x7c00) + ((p >> 1) & 0x03e0) + (p & 0x1f); }
// The top five bits of each channel of an XRGB pixel, as RGB555.
uint32_t top5(uint32_t rgb) { return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31); }

class WindowsDisplay : public VkEngineTest {
 protected:
  void SetUp() override {
    if (GetSystemMetrics(SM_CXSCREEN) <= 0) GTEST_SKIP() << "no display";
    VkEngineTest::SetUp();
  }
};

// Every 16-bit value shows through the colour table of the mode's depth, at the client area's
// origin: the bitmap origin skips the frame and the caption.
TEST_F(WindowsDisplay, GdiFrameShowsEveryValueThroughTheColourTable) {
  vk_scratchbuffer_install();
  for (int bits : {15, 32}) {
    vk_screen_setmode(320, 240, bits, -1, "gdi");
    ASSERT_EQ(vk_screen_getdriverid(), vk_driver_screentypegdi);
    ASSERT_EQ(vk_screen_getbitpixel(), bits);
    HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
    ASSERT_NE(window, nullptr);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    int ox = 0, oy = 0;
    vk_driver_windowsgetbitmaporigin(&ox, &oy);
    RECT whole;
    POINT corner = {0, 0};
    GetWindowRect(window, &whole);
    ClientToScreen(window, &corner);
    EXPECT_EQ(ox, corner.x - whole.left);
    EXPECT_EQ(oy, corner.y - whole.top);
    EXPECT_GT(oy, 0) << "the caption lies above the frame";

    auto *frame = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < 320 * 240; i++) frame[i] = static_cast<uint16_t>(i);
    vk_driver_screenflush2d();
    HDC dc = GetDC(window);
    std::vector<uint32_t> pixels = vk_rendertest::vk_rendertest_readback(dc, 0, 0, 320, 240);
    ReleaseDC(window, dc);
    int bad = 0;
    std::string first;
    for (int i = 0; i < 320 * 240; i++) {
      uint32_t v = static_cast<uint32_t>(i) & 0xffff, got = pixels[static_cast<size_t>(i)];
      bool ok = bits == 32 ? got == table32(v) : top5(got) == table15(v);
      if (!ok && bad++ == 0)
        first = "(" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ") value " + std::to_string(v) +
                " shows " + std::to_string(got);
    }
    EXPECT_EQ(bad, 0) << bits << " bits: " << first;
  }
  vk_screen_setmode(640, 480, 16, -1, "console");
  EXPECT_EQ(vk_driver_windowsgetwindow(), nullptr) << "the console kind has no window";
  vk_scratchbuffer_uninstall();
}

// The table holds "gdi" at 15 and 32 bits and the console sizes; the Direct3D 9 adapter's modes
// are listed once each.
TEST_F(WindowsDisplay, ModeTableListsTheKinds) {
  int gdi15 = 0, gdi32 = 0, console = 0, d3d9 = 0;
  std::vector<std::string> d3d9modes;
  for (int i = 0; i < vk_screen_getnbmode(); i++) {
    int kind = vk_screen_getmodedriverid(i), bits = vk_screen_getmodebitpixel(i);
    if (kind == vk_driver_screentypegdi) (bits == 15 ? gdi15 : gdi32)++;
    if (kind == vk_driver_screentypeconsole) console++;
    if (kind == vk_driver_screentyped3d9) {
      d3d9++;
      std::string key = std::to_string(vk_screen_getmodesizex(i)) + "x" + std::to_string(vk_screen_getmodesizey(i)) +
                        "x" + std::to_string(bits);
      for (const std::string &k : d3d9modes) EXPECT_NE(k, key);
      d3d9modes.push_back(key);
    }
  }
  EXPECT_EQ(gdi15, 13);
  EXPECT_EQ(gdi32, 13);
  EXPECT_EQ(console, 12);
  EXPECT_GT(d3d9, 0);
}

}  // namespace
#endif
