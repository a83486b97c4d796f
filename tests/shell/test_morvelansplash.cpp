// The start-up splash: a picture from "splashscreen.pak" (packed with the program key) runs its
// three phases and leaves a cleared screen, a corrupt pack gives the warning and no splash (the
// built-in archive carries no picture yet), and frames faster than 2 ms still end every phase.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"
#include "shell/vk_morvelansplash.h"
#include "tools/archivetool.h"
#include "tools/mtrdtool.h"
#include "ui/vk_winbox.h"

namespace {

class SplashTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(64, 48, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(64, 48, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    vk_filememory_uninstall("splashscreen.pak");
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  // "splashscreen.pak" in memory: the pack of an MTRD picture (damaged when asked).
  static std::vector<uint8_t> picture(uint8_t byte) {
    mtrdtool::picture p;
    p.name = "splash";
    p.sizex = 16;
    p.sizey = 12;
    p.bitpixel = 16;
    p.pict.assign(16 * 12 * 2, byte);
    return mtrdtool::mtrd(p);
  }
  static void installpack(bool damaged) {
    std::vector<uint8_t> picture = SplashTest::picture(0x7b);
    if (damaged) picture.resize(picture.size() / 2);
    archivetool::packoptions o;
    o.name = "splashscreen.mtd";
    o.password = vk_packfile_programkey;
    o.crypttype = vk_filevirtual_crypttype;
    std::vector<uint8_t> pack = archivetool::inmemory([&](int file) {
      archivetool::writepack(file, picture.data(), static_cast<int>(picture.size()), o);
    });
    vk_filememory_directinstall("splashscreen.pak", pack.data(), static_cast<int>(pack.size()),
                                vk_filememory_typecopy);
  }
  static bool cleared() {
    const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < 64 * 48; i++)
      if (p[i]) return false;
    return true;
  }
};

const char kwarning[] = "vk_morvelan_install() warning, splashscreen.pak is corrupt.";

TEST_F(SplashTest, PackedPictureRunsAndClears) {
  installpack(false);
  // Frames of 100 ms: 11 frames of fade-in, 21 of hold, 11 of fade-out.
  vk_sys_forcetimer(100);
  std::string out = vk_test_capture([] { vk_morvelan_splash(); });
  EXPECT_EQ(out.find(kwarning), std::string::npos) << out;
  EXPECT_TRUE(cleared());
  // Frames shorter than 2 ms add nothing to the phases' clocks, yet every phase ends.
  vk_sys_forcetimer(1);
  vk_morvelan_splash();
  EXPECT_TRUE(cleared());
}

TEST_F(SplashTest, CorruptPackWarnsAndNoPictureMeansNoSplash) {
  installpack(true);
  uint16_t *p = static_cast<uint16_t *>(vk_screen_getbuffer());
  p[0] = 0x1234;
  vk_sys_forcetimer(100);
  std::string out = vk_test_capture([] { vk_morvelan_splash(); });
  EXPECT_NE(out.find(kwarning), std::string::npos) << out;
  EXPECT_EQ(p[0], 0x1234) << "no picture: the screen is left alone";
  vk_filememory_uninstall("splashscreen.pak");
  out = vk_test_capture([] { vk_morvelan_splash(); });
  EXPECT_EQ(out, "");
}

// The frames the splash presents.
std::vector<std::vector<uint16_t>> g_frames;
void keepframe() {
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  g_frames.emplace_back(p, p + 64 * 48);
}

// The built-in archive (linked into this program as into the engine) holds the splash picture;
// a "splashscreen.pak" beside the program is taken before it.
TEST_F(SplashTest, HoldFrameShowsThePictureAndTheOutlinedNameAndAPackBesideTheProgramWins) {
  vk_filevirtual_install();
  ASSERT_TRUE(vk_morvelan_mountbuiltin()) << "no built-in archive linked in";
  vk_tbitmap *builtin = vk_bitmap_load("splashscreen.mtd");
  vk_morvelan_unmountbuiltin();
  ASSERT_NE(builtin, nullptr);
  vk_bitmap_changesize(builtin, 64, 48);
  vk_bitmap_crunch(builtin, 0);
  const uint16_t *b = static_cast<const uint16_t *>(vk_bitmap_getpicture(builtin));
  const std::vector<uint16_t> builtinpixels(b, b + 64 * 48);
  vk_bitmap_free(builtin);
  vk_screen_setflushobserver(keepframe);
  vk_sys_forcetimer(100);
  // Each row: whether the pack is there, the picture the hold frame shows.
  const struct {
    bool pack;
    std::vector<uint16_t> picture;
  } rows[] = {{false, builtinpixels}, {true, std::vector<uint16_t>(64 * 48, 0x7b7b)}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.pack ? "pack and built-in" : "built-in alone");
    if (r.pack) installpack(false);
    g_frames.clear();
    vk_morvelan_splash();
    // Frames of 100 ms count 50: a clear, 11 frames of fade-in, 21 of hold, 11 of fade-out, a clear.
    ASSERT_EQ(g_frames.size(), 1u + 11 + 21 + 11 + 1) << "the splash's frames";
    const std::vector<uint16_t> &hold = g_frames[12];
    for (size_t k = 13; k < 12 + 21; k++) EXPECT_EQ(g_frames[k], hold) << "hold frame " << k - 12;
    // Below the two outlined lines (fonts of 6 rows from y 4 and 12, outlines one more) the
    // picture fills the screen; in the lines the name's glyphs show on their black outline.
    int black = 0, glyph = 0, wrong = 0;
    for (int i = 0; i < 64 * 48; i++) {
      if (i >= 20 * 64) wrong += hold[i] != r.picture[i];
      else if (hold[i] != r.picture[i]) (hold[i] == 0 ? black : glyph)++;
    }
    EXPECT_EQ(wrong, 0) << "pixels below the lines unlike the picture";
    EXPECT_GT(black, 0);
    EXPECT_GT(glyph, 0);
    EXPECT_EQ(g_frames.back(), std::vector<uint16_t>(64 * 48, 0)) << "the last frame is cleared";
  }
  vk_screen_setflushobserver(nullptr);
  vk_filevirtual_uninstall();
}

}  // namespace
