// Application shell: console start-up and shutdown, the command line, the options and their save,
// and the module's operations called from programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"
#include "shell/vk_morvelan.h"
#include "tools/pimasm.h"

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
    std::remove(savefile().c_str());
    vk_test_stopandcheck(table);
    std::error_code error;
    std::filesystem::remove_all(home, error);
    EXPECT_FALSE(error) << home << ": " << error.message();
    vk_sys_setdebugmode(0);
  }
  std::string savefile() const {
#ifdef _WIN32
    // Windows keeps the saves in the user's own folder, whatever XDG_DATA_HOME says.
    char folder[vk_stringsize];
    vk_driver_getmemorycarddirectory(folder);
    return std::string(folder) + "/" + vk_morvelan_optionsave + ".sav";
#else
    return std::string(home) + "/morvelanvk/" + vk_morvelan_optionsave + ".sav";
#endif
  }

  // Writes the program text, assembled, as the memory file "init.pex": the init program that the
  // install finds first.
  static void initprogram(const std::string &text) {
    pimasm::program p = pimasm::parse(text);
    ASSERT_EQ(p.error, "");
    vk_filememory_directcreate("init.pex");
    int f = -1;
    vk_file_open("init.pex", &f, 0);
    ASSERT_GE(f, 0);
    EXPECT_TRUE(pimasm::write(p, f));
    vk_file_close(f);
  }

  char home[64];
  vk_texternplugin *table = nullptr;
};

TEST_F(ShellTest, ConsoleStartWithoutProgramReturnsOne) {
  int result = -1;
  std::string out = vk_test_capture([&] { result = vk_morvelan_install(0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out.rfind("Morvelan Vk 3d game engine\n", 0), 0u) << out;
  EXPECT_NE(out.find(std::string("Morvelan Vk v3.4 (v3.4.00.2014.07.26) - ") + vk_driver_getmachinename() + " - "),
            std::string::npos);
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

// Only the first field of the command line counts (blanks and commas split it, a comment ends it):
// it asks for console mode and is the name tried as an archive. A console start leaves the current
// directory where it was.
TEST_F(ShellTest, CommandLineFirstField) {
  struct {
    const char *commandline, *field, *extension;
    int console;
  } cases[] = {
      {"console", "console", "", 1},
      {" console", "console", "", 1},
      {"console;x", "console", "", 1},
      {"console,window", "console", "", 1},
      {"CONSOLE", "CONSOLE", "", 1},
      {"tool.PEX", "tool.PEX", "PEX", 1},
      {"  game.pim extra", "game.pim", "pim", 1},
      {"consoles", "consoles", "", 0},
      {"game.mvk", "game.mvk", "mvk", 0},
      {"my game.mvk", "my", "", 0},
      {"", "", "", 0},
  };
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(home), 0);
  // The folder as the system names it (a drive letter and backslashes on Windows).
  char inhome[PATH_MAX];
  ASSERT_NE(getcwd(inhome, sizeof inhome), nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("command line \"") + c.commandline + "\"");
    vk_sys_setcommandline(c.commandline);
    vk_tstring field, extension;
    EXPECT_EQ(vk_morvelan_getargument(field, extension), c.console);
    EXPECT_STREQ(field, c.field);
    EXPECT_STREQ(extension, c.extension);
    if (c.console == 0 || extension[0]) continue;
    int result = -1;
    vk_test_capture([&] { result = vk_morvelan_install(0); });
    char now[PATH_MAX];
    EXPECT_STREQ(getcwd(now, sizeof now), inhome);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(vk_driver_isconsolemode(), 1);
    vk_morvelan_uninstall();
  }
  EXPECT_EQ(chdir(saved), 0);
}

// A declaration pass over a loaded save: every list option, the debug level and the theme
// included, is brought into its list (a value outside it becomes the first item), and the debug
// level follows the value that results. The executable's file name and folder replace what the
// save holds, and those keys keep the control they are declared with whatever the save gave them.
TEST_F(ShellTest, OptionPassOverALoadedSave) {
  vk_tstring executable, directory;
  vk_driver_getexecutablefilename(executable);
  vk_str_getfiledirectory(directory, executable);
  const char kexecutable[] = "(executable)", kdirectory[] = "(directory)";
  struct {
    const char *key, *stored;  // null: the save lacks the key
    int levelbefore;
    const char *value;  // kexecutable, kdirectory: the running program's file name or folder
    int level;  // -1: not looked at
    const char *storedcontrol = "";
    const char *control = nullptr;  // null: not looked at
  } cases[] = {
      {"morvelan_debug", "3", 2, "0", 0},
      {"morvelan_debug", "-1", 1, "0", 0},
      {"morvelan_debug", "2", 0, "2", 2},
      {"morvelan_debug", "0", 2, "0", 0},
      {"morvelan_debug", nullptr, 0, "1", 1},
      {"morvelan_theme", nullptr, 0, "mvk", -1},
      {"morvelan_theme", "", 0, "mvk", -1},
      {"morvelan_theme", "osx", 0, "osx", -1},
      {"morvelan_theme", "WB3", 0, "WB3", -1},
      {"morvelan_theme", "unknown", 0, "mvk", -1},
      {"morvelan_viewmode", "9", 0, "0", -1},
      {"render_mode", "wireframe", 0, "wireframe", -1},
      {"render_mode", "raytraced", 0, "zbuffer", -1},
      {"morvelan_filename", "/elsewhere/old", 0, kexecutable, -1, "", "string"},
      {"morvelan_filename", "old", 0, kexecutable, -1, "list(old,new)", "string"},
      {"morvelan_systemdir", "/elsewhere", 0, kdirectory, -1, "int1limit(0,1)", "string"},
  };
  vk_test_capture([] { vk_morvelan_install(0); });
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? c.stored : "(none)"));
    // The save holds the one key as it was written, without a control.
    vk_field_free(vk_sys_getfield());
    vk_tfield *saved = vk_field_new();
    if (c.stored) vk_field_insertkey(saved, c.key, c.stored, c.storedcontrol);
    vk_sys_setfield(saved);
    vk_morvelan_saveoption();
    vk_sys_setdebugmode(c.levelbefore);
    vk_morvelan_loadoption();
    const char *value = c.value == kexecutable ? executable : c.value == kdirectory ? directory : c.value;
    EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_sys_getfield(), c.key), value);
    if (c.level >= 0) {
      EXPECT_EQ(vk_sys_getdebugmode(), c.level);
    }
    if (c.control) {
      EXPECT_STREQ(vk_field_getnamedkeycontrol(vk_sys_getfield(), c.key), c.control);
    }
  }
  vk_morvelan_uninstall();
}

// A program saves the options, changes one, loads the save back and reads the saved value; the
// name, version and start-up and shutdown are there too (the last two refused while it runs).
TEST_F(ShellTest, ProgramSavesAndReloadsOptions) {
  initprogram(R"(
class options
import morvelanvk
var store long 0
main:
  callcfunction vk_sys_getfield
  mov store, $a0
  callcfunction vk_field_setnamedkeyvalue, store, "render_fov", "1024"
  callcfunction vk_morvelan_saveoption
  callcfunction vk_field_setnamedkeyvalue, store, "render_fov", "512"
  callcfunction vk_morvelan_loadoption
  callcfunction vk_sys_getfield
  mov store, $a0
  callcfunction vk_field_getnamedkeyint, store, "render_fov", -1
  callcfunction vk_driver_printint, "fov", $d0
  callcfunction vk_morvelan_getversion
  callcfunction vk_driver_printint, "version", $d0
  callcfunction vk_morvelan_getname
  callcfunction vk_driver_printstring, "name", $a0
  callcfunction vk_morvelan_uninstall
  callcfunction vk_driver_printint, "uninstall", $d0
  callcfunction vk_morvelan_install, 0
  callcfunction vk_driver_printint, "install", $d0
  end
)");
  int result = -1;
  std::string out = vk_test_capture([&] { result = vk_morvelan_install(0); });
  vk_filememory_uninstall("init.pex");
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("fov: 1024\nversion: 13312\nname: Morvelan Vk v3.4 (v3.4.00.2014.07.26)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("uninstall: -1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("install: -1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  EXPECT_EQ(access(savefile().c_str(), F_OK), 0) << savefile();
  EXPECT_EQ(vk_field_getnamedkeyint(vk_sys_getfield(), "render_fov", -1), 1024);
  vk_morvelan_uninstall();
}

// The module answers its own import names only, and then binds each of its operations.
TEST_F(ShellTest, ImportNamesOfTheModule) {
  const char *operations[] = {
      "vk_morvelan_ginstall",     "vk_morvelan_install",      "vk_morvelan_uninstall", "vk_morvelan_getname",
      "vk_morvelan_getversion",   "vk_morvelan_main",         "vk_morvelan_updateoption",
      "vk_morvelan_option",       "vk_morvelan_loadoption",   "vk_morvelan_saveoption",
  };
  struct {
    const char *import;
    int answer;
  } cases[] = {
      {"morvelanvk", 1},
      {"MorvelanVk.VK_Morvelan", 1},
      {"all", 1},
      {"morvelanvk.vk_str", 0},
      {"morvelanvk.vk_morvelanx", 0},
  };
  vk_test_capture([] { vk_morvelan_install(0); });
  std::string source = "class calls\nmain:\n";
  for (const char *o : operations) source += std::string("  callcfunction ") + o + "\n";
  source += "  end\n";
  static vk_tstring importname;  // a slot holds a 32-bit address
  for (const auto &c : cases) {
    SCOPED_TRACE(c.import);
    vk_tpim *k = vk_test_pimbuild(source);
    ASSERT_NE(k, nullptr);
    vk_str_copy(importname, c.import);
    vk_plugin_callbacksetvoidparameter(0, k);
    vk_plugin_callbacksetvoidparameter(1, importname);
    vk_plugin_callbacksetintparameter(2, 1);
    EXPECT_EQ(vk_morvelan_importcb(), c.answer);
    for (int i = 0; i < k->nbinstruction - 1; i++)
      EXPECT_EQ(k->instructions[i].operands[0].pvalue != nullptr, c.answer == 1) << operations[i];
    vk_pim_free(k);
  }
  vk_morvelan_uninstall();
}

// The frame profiler: installed with the modules, switched by the option morvelan_profiler, reached
// by the init program through the shell's import callbacks, and uninstalled at shutdown.
TEST_F(ShellTest, ProfilerOptionSwitchesTheInstalledProfiler) {
  vk_test_capture([] { vk_morvelan_install(0); });
  EXPECT_EQ(vk_profile_getnbelement(), 24);
  EXPECT_EQ(vk_profile_isenabled(), 0) << "the option's default is off";
  vk_field_setnamedkeyvalue(vk_sys_getfield(), "morvelan_profiler", "1");
  vk_morvelan_updateoption();
  EXPECT_EQ(vk_profile_isenabled(), 1);
  vk_field_setnamedkeyvalue(vk_sys_getfield(), "morvelan_profiler", "0");
  vk_morvelan_updateoption();
  EXPECT_EQ(vk_profile_isenabled(), 0);
  vk_morvelan_uninstall();
  EXPECT_EQ(vk_profile_getnbelement(), 0);
}

TEST_F(ShellTest, InitProgramReachesTheProfiler) {
  initprogram(R"(
class profiled
import morvelanvk
main:
  callcfunction vk_profile_getnamedelement, "fps"
  callcfunction vk_driver_printint, "fps", $d0
  callcfunction vk_profile_getnbelement
  callcfunction vk_driver_printint, "elements", $d0
  end
)");
  std::string out = vk_test_capture([] { EXPECT_EQ(vk_morvelan_install(0), 0); });
  vk_filememory_uninstall("init.pex");
  EXPECT_NE(out.find("fps: 3\nelements: 24\n"), std::string::npos) << out;
  vk_morvelan_uninstall();
}

// The 3D engine's install for applications: each render option's flag, the settings it hands on,
// and the hardware flag that only the caller can ask for (the engine keeps the hardware geometry
// flags only with a hardware renderer).
TEST_F(ShellTest, InstallEng3dAppliesTheRenderOptions) {
  vk_test_capture([] { vk_morvelan_install(0); });
  vk_tfield *store = vk_sys_getfield();
  vk_field_setnamedkeyvalue(store, "render_multicore", "0");
  struct row {
    const char *mode, *multichannel, *mipmap, *hardware, *staticgeom;
    int callerflags, set, clear;
  } rows[] = {
      {"zbuffer", "1", "1", "1", "0", 0, 0, 0x2 | 0x4 | 0x8 | 0x10 | 0x40},
      {"wireframe", "1", "1", "1", "0", 0, 0x2, 0x4 | 0x8},
      {"XBUFFER", "0", "1", "1", "0", 0, 0x4 | 0x10, 0x2 | 0x8},
      {"notexture", "1", "0", "1", "1", 0, 0x8 | 0x40, 0x2 | 0x4},
      {"mixed", "1", "1", "0", "0", 0x80 | 0x1000, 0x1000, 0x80 | 0xF},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.mode);
    vk_field_setnamedkeyvalue(store, "render_mode", r.mode);
    vk_field_setnamedkeyvalue(store, "render_multichannel", r.multichannel);
    vk_field_setnamedkeyvalue(store, "render_texturemipmap", r.mipmap);
    vk_field_setnamedkeyvalue(store, "render_hardwarerender", r.hardware);
    vk_field_setnamedkeyvalue(store, "render_hardwarestaticgeom", r.staticgeom);
    vk_field_setnamedkeyvalue(store, "render_fov", "1024");
    vk_field_setnamedkeyvalue(store, "render_farclipping", "5000");
    vk_field_setnamedkeyvalue(store, "render_backgroundcolor", "255,10,20,30");
    vk_morvelan_installeng3d(r.callerflags);
    int flag = vk_eng3d_getflag();
    EXPECT_EQ(flag & r.set, r.set) << std::hex << flag;
    EXPECT_EQ(flag & r.clear & ~0x1, 0) << std::hex << flag;
    EXPECT_EQ(vk_eng3d_getclippingxmax(), vk_screen_getsizex() - 1);
    EXPECT_EQ(vk_eng3d_getclippingymax(), vk_screen_getsizey() - 1);
    EXPECT_EQ(vk_eng3d_getclippingzmax(), 5000);
    EXPECT_EQ(vk_eng3d_getfov(), 1024);
    int red = 0, green = 0, blue = 0;
    vk_eng3d_getbackgroundcolor(&red, &green, &blue);
    EXPECT_EQ(red * 65536 + green * 256 + blue, 10 * 65536 + 20 * 256 + 30);
    vk_morvelan_uninstalleng3d();
    EXPECT_EQ(vk_eng3d_isinstalled(), 0);
  }
  vk_morvelan_uninstall();
}

}  // namespace
