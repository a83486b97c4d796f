// End to end: a program opens a "gdi" screen on a private X server and hands a picture file (an
// upper-case extension) to the opener. The picture, wider and shorter than the screen, shows
// cropped on the right and padded below until xdotool clicks; only then does the opener return 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "driver/vk_xsession.h"
#include "file/test_file_support.h"
#include "tools/archivetool.h"

namespace {

using vk_xtest::Process;
using vk_xtest::XServer;
using vk_xtest::launched;
using vk_xtest::xdotool;

enum { kscreenx = 320, kscreeny = 240, kpicturex = 400, kpicturey = 100 };

// The channels of a 16-bit pixel: blue, green, red.
struct channel {
  int shift, mask;
};
const channel kchannels[] = {{0, 31}, {5, 63}, {11, 31}};

// A window pixel (0x00RRGGBB) cut to the bits of a 16-bit pixel.
uint16_t to565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

TEST(OpenerWindowTest, PictureIsCroppedOrPaddedAndShownUntilAClick) {
  XServer server{1024, 768};
  if (!server.ok()) GTEST_SKIP() << "no X server (Xvfb) to open windows on";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
  const std::string picture = vk_test_binarydir() + "/tests/openerwindow.MTD";
  const std::string source = vk_test_binarydir() + "/tests/openerwindow.txt";
  const std::string program = vk_test_binarydir() + "/tests/openerwindow.pex";
  // The picture: bands of colour across, a different colour in each 80-column block, so that a
  // shift, a scale or a wrong crop shows.
  std::vector<uint16_t> pixels;
  {
    vk_texternplugin *table = vk_test_start("console");
    vk_tbitmap *b = vk_bitmap_create("bands", kpicturex, kpicturey, 16);
    for (int x = 0; x < kpicturex; x += 80)
      for (int y = 0; y < kpicturey; y += 20)
        vk_bitmap_drawbox(b, x, y, 80, 20, 255, (x * 3 + 40) & 255, (y * 5 + 60) & 255, (x + y) & 255, 0, 255, 255, 255, 255);
    const uint16_t *p = static_cast<const uint16_t *>(vk_bitmap_getpicture(b));
    pixels.assign(p, p + kpicturex * kpicturey);
    vk_test_writefile(picture, archivetool::inmemory([&](int f) { vk_bitmap_savechunck(b, f); }));
    vk_bitmap_free(b);
    vk_test_stopandcheck(table);
  }
  std::ofstream(source) << "class openerwindow\nimport morvelanvk\nmain:\n"
                           "  callcfunction vk_screen_setmode, "
                        << kscreenx << ", " << kscreeny
                        << ", 16, -1, \"gdi\"\n"
                           "  callcfunction vk_driver_printconsol, \"opening\"\n"
                           "  callcfunction vk_morvelan_command, \""
                        << picture
                        << "\"\n"
                           "  callcfunction vk_driver_printconsol, \"opener returned\"\n  end\n";
  Process assembler;
  ASSERT_TRUE(assembler.start(launched({VK_TEST_PIMASM, source, program}), {}) && assembler.wait(60000) == 0);

  Process engine;
  ASSERT_TRUE(engine.start(launched({VK_TEST_ENGINE, program}), {server.setting()}));
  ASSERT_FALSE(engine.waitline("opening", 30000).empty()) << engine.output();
  Window w = server.findwindow(engine.pid());
  ASSERT_NE(w, 0u);
  server.focus(w);
  // The pointer rests in the padding, bottom right; the cursor drawn there is left out.
  const int pointerx = kscreenx - 20, pointery = kscreeny - 20;
  auto differ = [&](const std::vector<uint32_t> &got, std::string *first) {
    if (got.size() != static_cast<size_t>(kscreenx) * kscreeny) return kscreenx * kscreeny;
    int n = 0;
    for (int y = 0; y < kscreeny; y++)
      for (int x = 0; x < kscreenx; x++) {
        if (x >= pointerx - 4 && y >= pointery - 4) continue;
        const uint16_t want = y < kpicturey ? pixels[y * kpicturex + x] : 0;
        const uint16_t have = to565(got[y * kscreenx + x]);
        // The blit at full colour may lose the lowest bit of a channel; nothing more.
        bool near = true;
        for (const channel &c : kchannels)
          near = near && std::abs(int(have >> c.shift & c.mask) - int(want >> c.shift & c.mask)) <= 1;
        if (y >= kpicturey) near = have == 0;
        if (!near && n++ == 0) {
          char text[96];
          snprintf(text, sizeof text, "(%d, %d): 0x%04x, the picture 0x%04x", x, y, have, want);
          *first = text;
        }
      }
    return n;
  };
  std::string first;
  int bad = kscreenx * kscreeny;
  for (int k = 0; k < 100 && bad; k++) {
    xdotool(server, "mousemove --window " + std::to_string(w) + " " + std::to_string(pointerx + k % 2) + " " +
                        std::to_string(pointery));
    bad = differ(server.pixels(w, kscreenx, kscreeny), &first);
    if (bad) usleep(100000);
  }
  EXPECT_EQ(bad, 0) << first;
  // Still waiting for the click.
  EXPECT_TRUE(engine.waitline("opener returned", 500).empty()) << engine.output();
  bool returned = false;
  for (int k = 0; k < 50 && !returned; k++) {
    // Held long enough for the opener's polling of the button to see it down.
    xdotool(server, "mousedown 1");
    usleep(200000);
    xdotool(server, "mouseup 1");
    returned = !engine.waitline("opener returned", 300).empty();
  }
  EXPECT_TRUE(returned) << engine.output();
  EXPECT_EQ(engine.wait(20000), 0) << engine.output();
  std::remove(picture.c_str());
}

}  // namespace
