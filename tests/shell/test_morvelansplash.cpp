// The start-up splash: a picture from "splashscreen.pak" (packed with the program key) runs its
// three phases and leaves a cleared screen, a corrupt pack gives the warning and no splash (the
// built-in archive carries no picture yet), and frames faster than 2 ms still end every phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtualkeys.h"
#include "screen/vk_screen.h"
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
  static void installpack(bool damaged) {
    mtrdtool::picture p;
    p.name = "splash";
    p.sizex = 16;
    p.sizey = 12;
    p.bitpixel = 16;
    p.pict.assign(16 * 12 * 2, 0x7b);
    std::vector<uint8_t> picture = mtrdtool::mtrd(p);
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

}  // namespace
