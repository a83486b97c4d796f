// Window toolkit themes: the skin archive beside the executable (written with the archive tool's
// writer, as mkarchive does), the theme switch and its cases, a reinstall, the global progress
// value and the icons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "driver/vk_driver.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "tools/archivetool.h"
#include "tools/mtrdtool.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"

namespace {

namespace fs = std::filesystem;

// A 16-bit picture of the given width as an MTRD file.
void writepicture(const fs::path &path, int sizex) {
  mtrdtool::picture p;
  p.name = path.filename().string();
  p.sizex = sizex;
  p.sizey = 4;
  p.bitpixel = 16;
  p.pict.assign(sizex * 4 * 2, 0x5a);
  const std::vector<uint8_t> bytes = mtrdtool::mtrd(p);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

class WinboxThemeTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_filevirtual_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    char executable[vk_stringsize];
    vk_driver_getexecutablefilename(executable);
    archive = fs::path(executable).parent_path() / "morvelan_xresources.dsc";
    folder = fs::temp_directory_path() / ("vkskin" + std::to_string(getpid()));
    // The built-in skin's title (50 wide) and two named themes; "r95" is listed but empty.
    writepicture(folder / "winbox" / "winbutton.mtd", 50);
    for (const char *theme : {"osx", "wb4"}) {
      const int width = std::string(theme) == "osx" ? 40 : 66;
      writepicture(folder / "winbox" / theme / "winbutton.mtd", width);
      for (const char *border : {"winborderleft.mtd", "winborderright.mtd", "winborderbottom.mtd"})
        writepicture(folder / "winbox" / theme / border, 8);
    }
    archivetool::archiveoptions o;
    o.password = vk_filevirtual_passwordskin;
    o.crypttype = 1;
    ASSERT_TRUE(archivetool::buildarchive(folder.string(), archive.string(), o));
  }
  void TearDown() override {
    vk_winbox_uninstall();
    vk_filevirtual_uninstall();
    std::error_code e;
    fs::remove(archive, e);
    fs::remove_all(folder, e);
    VkEngineTest::TearDown();
  }
  static std::string line(int n) {
    static char text[vk_stringsize];
    vk_winbox_getconsolline(n, text, nullptr);
    return text;
  }
  static std::string lastline() { return line(499); }
  fs::path archive, folder;
};

TEST_F(WinboxThemeTest, SwitchCases) {
  vk_twinbox &s = vk_winbox_state;
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "mvk");
  vk_winbox_setcurrenttheme("OSX");
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "osx");
  EXPECT_EQ(s.titletextoffset, 0);
  EXPECT_EQ(s.titlecapwidth, 20) << "half the theme's title picture";
  EXPECT_EQ(vk_bitmap_getsizex(s.winbutton), 40);
  EXPECT_EQ(vk_bitmap_getsizex(s.winborderbottom), 8);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0) << "the archive is unmounted after the switch";
  vk_winbox_setcurrenttheme("wb4");
  EXPECT_EQ(s.titlecapwidth, 33);
  vk_winbox_setcurrenttheme("mvk");
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "mvk");
  EXPECT_EQ(s.titlecapwidth, 23);
  EXPECT_EQ(s.titletextoffset, 3);
  EXPECT_EQ(vk_bitmap_getsizex(s.winbutton), 50);
  EXPECT_EQ(s.winborderleft.get(), nullptr);
  // A theme whose pictures the archive lacks leaves them null.
  vk_winbox_setcurrenttheme("auto");
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "r95");
  EXPECT_EQ(s.winbutton.get(), nullptr);
  EXPECT_EQ(s.titlecapwidth, 0);
  // "unknown" mounts and unmounts the archive and changes nothing.
  vk_winbox_setcurrenttheme("unknown");
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "r95");
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  // Without the archive: "AUTO" under "r95" mounts nothing and reports nothing; another name
  // reports the missing archive and keeps the theme.
  fs::remove(archive);
  const std::string before = lastline();
  vk_winbox_setcurrenttheme("AUTO");
  EXPECT_EQ(lastline(), before);
  vk_winbox_setcurrenttheme("osx");
  // The request box of console mode: the message, then its answer.
  EXPECT_EQ(line(498), "Error, 'morvelan_xresources.dsc' not found!");
  EXPECT_EQ(lastline(), "Ok.");
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "r95");
  // A name of 70 characters is cut to 63 before it is compared.
  vk_winbox_setcurrenttheme((std::string(63, 'z') + "unused").c_str());
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "r95");
}

TEST_F(WinboxThemeTest, MvkAfterInstallAndReinstall) {
  fs::remove(archive);
  const std::string before = lastline();
  vk_winbox_setcurrenttheme("Mvk");
  EXPECT_EQ(lastline(), before) << "the current theme mounts nothing";
  vk_winbox_uninstall();
  vk_winbox_setcurrenttheme("osx");  // not installed: nothing
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "mvk");
  // A reinstall over a themed toolkit starts fresh and frees what the first install held.
  ASSERT_EQ(vk_winbox_install(), 0);
  ASSERT_TRUE(archivetool::buildarchive(folder.string(), archive.string(),
                                        {vk_filevirtual_passwordskin, 1, vk_engineversion, true}));
  vk_winbox_setcurrenttheme("osx");
  ASSERT_EQ(vk_winbox_install(), 0);
  EXPECT_STREQ(vk_winbox_getcurrenttheme(), "mvk");
  EXPECT_EQ(vk_winbox_state.titlecapwidth, 23);
  EXPECT_EQ(vk_bitmap_getsizex(vk_winbox_state.winbutton), 47) << "the built-in title, not the theme's";
  EXPECT_EQ(vk_winbox_getnbfont(), 3);
}

TEST_F(WinboxThemeTest, ProgressAndIcons) {
  const struct {
    int value, stored;
  } progress[] = {{300, 256}, {-5, 0}, {256, 256}, {128, 128}};
  for (const auto &p : progress) {
    vk_winbox_setglobalprogress(p.value);
    EXPECT_EQ(vk_winbox_getglobalprogress(), p.stored);
  }
  vk_bitmap_free(vk_winbox_state.icons);
  vk_winbox_state.icons = nullptr;
  EXPECT_EQ(vk_winbox_createicon(0), nullptr) << "no icon sheet";
  // An icon sheet whose every 24 by 24 icon is filled with its own number.
  vk_tbitmap *sheet = vk_bitmap_create("icons", 480, 96, 16);
  for (int id = 0; id < 80; id++)
    vk_bitmap_drawbox(sheet, id % 20 * 24, id / 20 * 24, 24, 24, 255, id, 255 - id, 2 * id, 0, 255, 255, 255, 255);
  vk_winbox_state.icons = sheet;
  for (int id : {0, 21, 79}) {
    vk_tbitmap *icon = vk_winbox_createicon(id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(vk_bitmap_getname(icon), "icon" + std::to_string(id));
    EXPECT_EQ(vk_bitmap_getbitpixel(icon), 16);
    int a, r, g, b, er, eg, eb;
    vk_bitmap_getpixel(sheet, id % 20 * 24, id / 20 * 24, &a, &er, &eg, &eb);
    for (int k : {0, 23}) {
      vk_bitmap_getpixel(icon, k, 23 - k, &a, &r, &g, &b);
      EXPECT_EQ(r, er);
      EXPECT_EQ(g, eg);
      EXPECT_EQ(b, eb);
    }
    vk_bitmap_free(icon);
  }
  // The sheet goes with the uninstall.
}

}  // namespace
