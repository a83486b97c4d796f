// Plugin libraries: loading with the table of engine entries, the list of loaded libraries, and
// unloading with what the library left in the registry and in bound classes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"
#include "script/vk_externplugin.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/pimasm.h"

namespace {

class PluginLibraryTest : public VkPimTest {
 protected:
  void TearDown() override {
    vk_plugin_uninstalllibraries();
    vk_plugin_setnativecodeallowed(1);
    VkPimTest::TearDown();
  }

  // Loads a program from its text form through a memory file, as programs load from files (the
  // imports are processed).
  static vk_tpim *compile(const std::string &text) {
    pimasm::program p = pimasm::parse(text);
    EXPECT_EQ(p.error, "");
    vk_filememory_directcreate("program.pex");
    int f = -1;
    vk_file_open("program.pex", &f, 0);
    EXPECT_GE(f, 0);
    EXPECT_TRUE(pimasm::write(p, f));
    vk_file_close(f);
    vk_tpim *c = vk_pim_compile("program.pex");
    vk_filememory_uninstall("program.pex");
    return c;
  }

  // Registry entries named "vk_pim_importcb".
  static int importentries() {
    int n = 0;
    vk_tstring name;
    for (vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, name, nullptr); e;
         e = vk_plugin_callbackgetnextfunction(e, name, nullptr))
      n += vk_str_cmp(name, "vk_pim_importcb") == 0;
    return n;
  }

  template <typename F>
  static F entry(void *library, const char *name) {
    return reinterpret_cast<F>(vk_driver_getlibrary(library, name));
  }

  static bool mapped(const char *path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr) return false;
    while (std::getline(maps, line))
      if (line.find(real) != std::string::npos) return true;
    return false;
  }
};

// A library without one of the three exports, or no library at all, is refused and not left
// loaded; nothing is printed.
TEST_F(PluginLibraryTest, RefusedLibrariesAreNotLeftLoaded) {
  std::string text = vk_test_binarydir() + "/tests/notalibrary.so";
  std::ofstream(text) << "not a library";
  const char *cases[] = {VK_TEST_PLUGINNOGINSTALL, "/nonexistent/libvkmissing.so", text.c_str(), "", "libc.so.6"};
  for (const char *name : cases) {
    SCOPED_TRACE(name);
    void *library = reinterpret_cast<void *>(1);
    std::string out = vk_test_capture([&] { library = vk_plugin_installlibrary(name); });
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(vk_plugin_getnblibrary(), 0);
  }
  EXPECT_FALSE(mapped(VK_TEST_PLUGINNOGINSTALL));
}

// A bare library name is looked for in the current directory and the executable's, never on the
// system's search path.
TEST_F(PluginLibraryTest, BareNamesResolveInTheCurrentAndExecutableDirectoriesOnly) {
  char saved[PATH_MAX], folder[] = "/tmp/vkpluginXXXXXX";
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string copy = std::string(folder) + "/libvkcopy.so";
  ASSERT_EQ(system(("cp " + std::string(VK_TEST_PLUGIN1) + " " + copy).c_str()), 0);
  std::string path = VK_TEST_PLUGIN1;
  std::string bare = path.substr(path.rfind('/') + 1);  // lies beside the test program
  ASSERT_EQ(chdir(folder), 0);
  void *library = vk_plugin_installlibrary("libvkcopy.so");
  EXPECT_NE(library, nullptr);
  vk_plugin_uninstalllibrary(library);
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(vk_plugin_installlibrary("libvkcopy.so"), nullptr);
  library = vk_plugin_installlibrary(bare.c_str());
  EXPECT_NE(library, nullptr);
  vk_plugin_uninstalllibrary(library);
  EXPECT_EQ(vk_driver_openpluginlibrary("libm.so.6"), nullptr);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(system(("rm -rf " + std::string(folder)).c_str()), 0);
}

// A program installs the library, whose install registers an import callback; a program loaded
// next imports the library's module and calls its operation. After the unload the callback is
// gone and the class that still names the operation calls nothing.
TEST_F(PluginLibraryTest, ProgramLoadsALibraryAndTheNextProgramCallsItsOperation) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_plugin_importcb, 1);
  vk_tpim *loader = compile(std::string("class loader\nimport morvelanvk\nmain:\n  callcfunction vk_plugin_installlibrary, \"") +
                            VK_TEST_PLUGIN1 + "\"\n  end\n");
  ASSERT_NE(loader, nullptr);
  run(loader);
  void *library = vk_pim_getvariablearesult();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(vk_plugin_getnblibrary(), 1);
  EXPECT_EQ(importentries(), 2);

  vk_tpim *user = compile("class user\nimport morvelanvk.vk_testplugin1\nmain:\n  callcfunction vk_testplugin_sum, 20, 22\n  end\n");
  ASSERT_NE(user, nullptr);
  run(user);
  EXPECT_EQ(vk_pim_getvariabledresult(), 42);
  // The plugin bound through the layer: the class has the layer's holder.
  EXPECT_NE(vk_pim_getparentclass(user), nullptr);

  vk_plugin_uninstalllibrary(library);
  EXPECT_EQ(vk_plugin_getnblibrary(), 0);
  EXPECT_EQ(importentries(), 1);
  EXPECT_FALSE(mapped(VK_TEST_PLUGIN1));
  std::string out = vk_test_capture([&] { run(user, "main", 5); });
  EXPECT_EQ(vk_pim_getvariabledresult(), 5) << out;
  vk_pim_free(user);
  vk_pim_free(loader);
}

// Every word of the table, called by the plugin, has its effect.
TEST_F(PluginLibraryTest, EachWordOfTheTableHasItsEffect) {
  void *library = vk_plugin_installlibrary(VK_TEST_PLUGIN1);
  ASSERT_NE(library, nullptr);
  auto table = entry<vk_texternplugintable *(*)(int)>(library, "vk_testplugin_table")(0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->handle, library);
  static char hello[] = "hello";  // a slot holds a 32-bit address
  vk_plugin_callbacksetvoidparameter(7, hello);
  int result[25] = {};
  vk_pim_pluginargumentbegin();
  entry<void (*)(int *)>(library, "vk_testplugin_exercise")(result);
  vk_pim_pluginargumentend();
  for (int w = 0; w < 25; w++) EXPECT_EQ(result[w], 1) << "word " << w;
}

// Two loads of one file: two list cells, two tables; one unload uninstalls once and leaves the
// other load's registry entries. Every library is uninstalled in load order at the end.
TEST_F(PluginLibraryTest, TwoLoadsTwoTablesAndUninstallsInLoadOrder) {
  void *first = vk_plugin_installlibrary(VK_TEST_PLUGIN1);
  void *second = vk_plugin_installlibrary(VK_TEST_PLUGIN1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  auto count = entry<int (*)(int)>(second, "vk_testplugin_count");
  auto table = entry<vk_texternplugintable *(*)(int)>(second, "vk_testplugin_table");
  EXPECT_EQ(count(0), 2);
  EXPECT_NE(table(0), table(1));
  EXPECT_EQ(table(0)->handle, first);
  EXPECT_EQ(table(1)->handle, second);
  EXPECT_EQ(importentries(), 2);
  vk_plugin_uninstalllibrary(first);
  EXPECT_EQ(count(1), 1);
  EXPECT_EQ(vk_plugin_getnblibrary(), 1);
  EXPECT_EQ(importentries(), 2) << "the second load still holds the image";
  // An unknown handle is left alone.
  vk_plugin_uninstalllibrary(first);
  EXPECT_EQ(count(1), 1);

  ASSERT_NE(vk_plugin_installlibrary(VK_TEST_PLUGIN2), nullptr);
  EXPECT_EQ(importentries(), 3);
  vk_plugin_callbacksetintparameter(15, 0);
  vk_plugin_uninstalllibraries();
  EXPECT_EQ(vk_plugin_callbackgetintparameter(15), 12);
  EXPECT_EQ(vk_plugin_getnblibrary(), 0);
  EXPECT_EQ(importentries(), 0);
}

// The native-code switch refuses loads with a line.
TEST_F(PluginLibraryTest, SwitchedOffRefusesLoads) {
  vk_plugin_setnativecodeallowed(0);
  void *library = reinterpret_cast<void *>(1);
  std::string out = vk_test_capture([&] { library = vk_plugin_installlibrary(VK_TEST_PLUGIN1); });
  EXPECT_EQ(library, nullptr);
  EXPECT_NE(out.find("vk_plugin_installlibrary() error: native code is switched off."), std::string::npos) << out;
  EXPECT_EQ(vk_plugin_getnblibrary(), 0);
}

}  // namespace
