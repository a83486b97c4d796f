// Application shell: console start-up and shutdown, the options and their save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snprintf(home, sizeof home, "/tmp/vkshellXXXXXX");
    ASSERT_NE(mkdtemp(home), nullptr);
    setenv("XDG_DATA_HOME", home, 1);
    table = vk_test_start("console");
  }
  void TearDown() override {
    vk_test_stopandcheck(table);
    std::string cleanup = std::string("rm -rf ") + home;
    EXPECT_EQ(system(cleanup.c_str()), 0);
    vk_sys_setdebugmode(0);
  }
  std::string savefile() const { return std::string(home) + "/morvelanvk/" + vk_morvelan_optionsave + ".sav"; }

  char home[64];
  vk_texternplugin *table = nullptr;
};

TEST_F(ShellTest, ConsoleStartWithoutProgramReturnsOne) {
  int result = -1;
  std::string out = vk_test_capture([&] { result = vk_morvelan_install(0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out.rfind("Morvelan Vk 3d game engine\n", 0), 0u) << out;
  EXPECT_NE(out.find("Morvelan Vk v3.4 (v3.4.00.2014.07.26) - linuxx86 - "), std::string::npos);
  EXPECT_STREQ(vk_morvelan_getname(), "Morvelan Vk v3.4 (v3.4.00.2014.07.26)");
  EXPECT_EQ(vk_morvelan_getversion(), 0x3400);
  EXPECT_EQ(vk_driver_isconsolemode(), 1);
  EXPECT_EQ(vk_screen_getsizex(), 640);
  EXPECT_EQ(vk_screen_getsizey(), 480);
  // The options are declared in table order behind the first header.
  vk_tfield *store = vk_sys_getfield();
  ASSERT_NE(store, nullptr);
  EXPECT_STREQ(vk_field_getindexedkeyname(store, 0), "----------0----------");
  EXPECT_STREQ(vk_field_getindexedkeyname(store, 1), "morvelan_startupscreen");
  EXPECT_EQ(vk_field_getnamedkeyint(store, "morvelan_pack", -1), 6);
  EXPECT_EQ(vk_sys_getdebugmode(), 1);
  vk_morvelan_uninstall();
  EXPECT_EQ(vk_sys_getfield(), nullptr);
}

TEST_F(ShellTest, ChangedOptionIsSavedAndLoadedBack) {
  vk_test_capture([] { vk_morvelan_install(0); });
  // First run: no save yet, every key at its default.
  vk_morvelan_loadoption();
  EXPECT_EQ(vk_field_getnamedkeyint(vk_sys_getfield(), "render_fov", -1), 2048);
  vk_field_setnamedkeyvalue(vk_sys_getfield(), "render_fov", "1024");
  vk_field_setnamedkeyvalue(vk_sys_getfield(), "morvelan_debug", "0");
  vk_morvelan_saveoption();
  ASSERT_EQ(access(savefile().c_str(), F_OK), 0) << savefile();
  vk_field_setnamedkeyvalue(vk_sys_getfield(), "render_fov", "512");
  vk_morvelan_loadoption();
  EXPECT_EQ(vk_field_getnamedkeyint(vk_sys_getfield(), "render_fov", -1), 1024);
  EXPECT_EQ(vk_sys_getdebugmode(), 0);
  vk_morvelan_uninstall();
}

TEST_F(ShellTest, CorruptOptionSaveGivesTheDefaults) {
  vk_test_capture([] { vk_morvelan_install(0); });
  vk_field_setnamedkeyvalue(vk_sys_getfield(), "render_fov", "1024");
  vk_morvelan_saveoption();
  {
    std::fstream f(savefile(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20);
    f.put('\x5a');
    f.put('\xa5');
  }
  vk_test_capture([] { vk_morvelan_loadoption(); });
  EXPECT_EQ(vk_field_getnamedkeyint(vk_sys_getfield(), "render_fov", -1), 2048);
  vk_morvelan_uninstall();
}

}  // namespace
