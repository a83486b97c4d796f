// Application module: application plugins, the file opener, the module's operations as programs
// see them, the native layer's class holders and the megalib module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/vk_testenv.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"
#include "shell/vk_megalib.h"
#include "shell/vk_morvelan.h"
#include "shell/vk_morvelanlayer.h"
#include "tools/pimasm.h"
#include "ui/vk_winboxselect.h"

namespace {

class AppModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = vk_test_start("console");
    vk_test_capture([] { vk_morvelan_install(0); });
  }
  void TearDown() override {
    vk_morvelan_uninstall();
    vk_test_stopandcheck(table);
  }

  // Writes the program text, assembled, into a memory file of that name.
  static void memoryprogram(const char *name, const std::string &text) {
    pimasm::program p = pimasm::parse(text);
    ASSERT_EQ(p.error, "");
    vk_filememory_directcreate(name);
    int f = -1;
    vk_file_open(name, &f, 0);
    ASSERT_GE(f, 0);
    EXPECT_TRUE(pimasm::write(p, f));
    vk_file_close(f);
  }
  static vk_tpim *compile(const std::string &text) {
    memoryprogram("program.pex", text);
    vk_tpim *c = vk_pim_compile("program.pex");
    vk_filememory_uninstall("program.pex");
    return c;
  }

  // A plugin whose labels print their name and the plugin's tag; labels in skip are left out.
  static vk_tpim *plugin(const std::string &tag, const std::string &name, const std::string &skip = "") {
    std::string text = "class plugin" + tag + "\nimport morvelanvk\n";
    for (const char *label : {"install", "uninstall", "getname", "main"}) {
      if (skip == label) continue;
      text += std::string(label) + ":\n  callcfunction vk_driver_printstring, \"" + label + "\", \"" + tag + "\"\n";
      if (std::string(label) == "getname") text += "  mov $a0, \"" + name + "\"\n";
      if (std::string(label) == "main") text += "  add $d0, 1\n";
      text += "  end\n";
    }
    return compile(text);
  }

  vk_texternplugin *table = nullptr;
};

// The Part's edge cases of the plugin list, each from a fresh list.
TEST_F(AppModuleTest, PluginListCases) {
  struct {
    const char *name;
    std::function<std::string()> run;
    const char *output;
  } cases[] = {
      {"a program without getname is freed, not listed",
       [] {
         vk_morvelan_insertplugin(plugin("A", "a", "getname"));
         return std::to_string(vk_morvelan_getnbplugin()) + std::to_string(vk_pim_getnbclass());
       },
       "00"},
      {"a plugin joins with its install",
       [] {
         vk_morvelan_insertplugin(plugin("A", "a"));
         return std::to_string(vk_morvelan_getnbplugin());
       },
       "install: A\n1"},
      {"deleting the only plugin frees the list; a new insertion makes a new one",
       [] {
         vk_morvelan_insertplugin(plugin("A", "a"));
         vk_morvelan_deleteplugin(0);
         std::string n = std::to_string(vk_morvelan_getnbplugin());
         vk_morvelan_insertplugin(plugin("B", "b"));
         return n + std::to_string(vk_morvelan_getnbplugin());
       },
       "install: A\nuninstall: A\ninstall: B\n01"},
      {"two plugins with one name: the first is found, only its getname runs",
       [] {
         vk_morvelan_insertplugin(plugin("A", "same"));
         vk_morvelan_insertplugin(plugin("B", "same"));
         return std::string(vk_morvelan_getnamedplugin("SAME") == vk_morvelan_getindexedplugin(0) ? "first" : "other");
       },
       "install: A\ninstall: B\ngetname: A\nfirst"},
      {"a name no plugin gives asks every plugin",
       [] {
         vk_morvelan_insertplugin(plugin("A", "a"));
         vk_morvelan_insertplugin(plugin("B", "b"));
         return std::string(vk_morvelan_getnamedplugin("c") ? "found" : "none");
       },
       "install: A\ninstall: B\ngetname: A\ngetname: B\nnone"},
      {"indexes without a plugin give null",
       [] {
         vk_morvelan_insertplugin(plugin("A", "a"));
         return std::string(vk_morvelan_getindexedplugin(1) || vk_morvelan_getindexedplugin(-1) ? "some" : "null");
       },
       "install: A\nnull"},
      {"without the toolkit's selector nothing is launched or closed",
       [] {
         vk_morvelan_insertplugin(plugin("A", "a"));
         int d = 5;
         int launched = vk_morvelan_pluginlaunch("", &d, nullptr, nullptr);
         vk_morvelan_pluginclose();
         return std::to_string(launched) + std::to_string(d) + std::to_string(vk_morvelan_getnbplugin());
       },
       "install: A\ngetname: A\ngetname: A\n051"},
      {"shutdown deletes the last first",
       [] {
         vk_morvelan_insertplugin(plugin("A", "a"));
         vk_morvelan_insertplugin(plugin("B", "b"));
         vk_morvelan_insertplugin(plugin("C", "c"));
         vk_morvelan_deleteallplugins();
         return std::to_string(vk_morvelan_getnbplugin());
       },
       "install: A\ninstall: B\ninstall: C\nuninstall: C\nuninstall: B\nuninstall: A\n0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string result;
    std::string out = vk_test_capture([&] { result = c.run(); });
    EXPECT_EQ(out + result, c.output);
    vk_test_capture([] { vk_morvelan_deleteallplugins(); });
    EXPECT_EQ(vk_pim_getnbclass(), 0);
  }
}

// The opener acts by extension; files that do not load as their kind are not handled (a text
// always is: in console mode its lines are printed). The kinds with real files are in
// test_opener.cpp.
TEST_F(AppModuleTest, OpenFileByExtension) {
  memoryprogram("good.pex", "class good\nimport morvelanvk\nmain:\n  callcfunction vk_driver_printint, \"ran\", 1\n  end\n");
  const char *other[] = {"picture.png", "clip.vid", "sound.wav", "scene.scn", "data.fld", "graph.grp",
                         "notes.txt", "bad.pex", "thing.xyz"};
  for (const char *name : other) {
    vk_filememory_directcreate(name);
    int f = -1;
    vk_file_open(name, &f, 0);
    vk_file_write(f, const_cast<char *>("data"), 4);
    vk_file_close(f);
  }
  struct {
    const char *text;
    int result;
    const char *output;
  } cases[] = {
      {"", 0, ""},
      {"command", 0, "command\n"},
      {"missing.png", 0, "missing.png\n"},
      {"picture.png", 0, "picture.png\n"},
      {"clip.vid", 0, "clip.vid\n"},
      {"sound.wav", 0, "sound.wav\n"},
      {"scene.scn", 0, "scene.scn\n"},
      {"data.fld", 0, "data.fld\nvk_field_loadchunck() error: [FIEL] not found!\n"},
      {"graph.grp", 0, "graph.grp\nvk_grapheditor_loadchunck() error: [GRPH] not found!\n"},
      {"notes.txt", 1, "notes.txt\ndata\n"},
      {"thing.xyz", 0, "thing.xyz\n"},
      {"good.pex extra", 1, "good.pex\nExecuting...\nran: 1\nOperations done.\n"},
      {"bad.pex", 1, "bad.pex\nErrors found!\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    int result = -1;
    std::string out = vk_test_capture([&] { result = vk_morvelan_command(c.text); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.output);
  }
  vk_filememory_uninstall("good.pex");
  for (const char *name : other) vk_filememory_uninstall(name);
}

// One-shot commands return after their command; with native code switched off the terminal
// neither deletes nor starts anything and says so.
TEST_F(AppModuleTest, TerminalOneShotCommandsAndTheSwitch) {
  char folder[] = "/tmp/vkterminalXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/kept";
  fclose(fopen(file.c_str(), "w"));
  std::string out = vk_test_capture([] { vk_morvelan_terminalcommand("exit"); });
  EXPECT_EQ(out, "");
  out = vk_test_capture([] { vk_morvelan_terminalcommand("echo \"one shot\""); });
  EXPECT_EQ(out, "one shot\n");
  vk_plugin_setnativecodeallowed(0);
  for (const char *verb : {"rm", "rmdir", "exec", "run"}) {
    SCOPED_TRACE(verb);
    std::string line = std::string(verb) + " \"" + (std::string(verb) == "rmdir" ? folder : file) + "\"";
    out = vk_test_capture([&] { vk_morvelan_terminalcommand(line.c_str()); });
    EXPECT_EQ(out, "vk_morvelan_terminalcommand() error: native code is switched off.\n");
  }
  vk_plugin_setnativecodeallowed(1);
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
  vk_test_capture([&] { vk_morvelan_terminalcommand(("rm \"" + file + "\"").c_str()); });
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  vk_test_capture([&] { vk_morvelan_terminalcommand((std::string("rmdir \"") + folder + "\"").c_str()); });
  EXPECT_NE(access(folder, F_OK), 0);
}

// A program importing the module by its own name reads the version, the version texts, the
// display flag it set and the hooks' answers; importing another module binds none of them.
TEST_F(AppModuleTest, ProgramReadsTheModule) {
  vk_tpim *c = compile(R"(
class reader
import morvelanvk.vk_morvelan
import morvelanvk.vk_driver
main:
  callcfunction vk_morvelan_getversion
  callcfunction vk_driver_printint, "version", $d0
  callcfunction vk_morvelan_getstringversion
  callcfunction vk_driver_printstring, "short", $a0
  callcfunction vk_morvelan_getstringfullversion
  callcfunction vk_driver_printstring, "full", $a0
  callcfunction vk_morvelan_setdisplayflag, 5
  callcfunction vk_morvelan_getdisplayflag
  callcfunction vk_driver_printint, "flag", $d0
  callcfunction vk_morvelan_display
  callcfunction vk_driver_printint, "display", $d0
  callcfunction vk_morvelan_maininstall
  callcfunction vk_driver_printint, "maininstall", $d0
  callcfunction vk_morvelan_manage
  callcfunction vk_driver_printint, "manage", $d0
  callcfunction vk_morvelan_getmaintexteditor
  callcfunction vk_driver_printint, "editor", $d0
  callcfunction vk_morvelan_getnbplugin
  callcfunction vk_driver_printint, "plugins", $d0
  end
)");
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr); });
  EXPECT_EQ(out,
            "version: 13312\nshort: 3400\nfull: 3.4.00.2014.07.26\nflag: 5\ndisplay: 0\nmaininstall: 0\nmanage: 0\n"
            "editor: 0\nplugins: 0\n");
  vk_pim_free(c);
  // A new install clears the flag.
  vk_morvelan_uninstall();
  vk_test_capture([] { vk_morvelan_install(0); });
  EXPECT_EQ(vk_morvelan_getdisplayflag(), 0);
}

TEST_F(AppModuleTest, ImportsBindTheModulesOperations) {
  const char *operations[] = {
      "vk_morvelan_ginstall", "vk_morvelan_install", "vk_morvelan_uninstall", "vk_morvelan_getname",
      "vk_morvelan_getversion", "vk_morvelan_getstringversion", "vk_morvelan_getstringfullversion",
      "vk_morvelan_getstartupdirectory", "vk_morvelan_getexecutabledirectory", "vk_morvelan_getfilebufferpointer",
      "vk_morvelan_getfilebuffersize", "vk_morvelan_display", "vk_morvelan_getmaintexteditor",
      "vk_morvelan_setmaintexteditor", "vk_morvelan_getdoctexteditor", "vk_morvelan_setdoctexteditor",
      "vk_morvelan_getdisplayflag", "vk_morvelan_setdisplayflag", "vk_morvelan_maininstall",
      "vk_morvelan_mainuninstall", "vk_morvelan_manage", "vk_morvelan_main", "vk_morvelan_command",
      "vk_morvelan_terminalcommand", "vk_morvelan_updateoption", "vk_morvelan_option", "vk_morvelan_loadoption",
      "vk_morvelan_saveoption", "vk_morvelan_pluginload", "vk_morvelan_pluginclose", "vk_morvelan_pluginlaunch",
      "vk_morvelan_insertplugin", "vk_morvelan_deleteplugin", "vk_morvelan_getnbplugin",
      "vk_morvelan_getindexedplugin", "vk_morvelan_getnamedplugin", "vk_morvelan_installeng3d",
      "vk_morvelan_uninstalleng3d", "vk_morvelan_loadpim", "vk_morvelan_runpim", "vk_morvelan_runmvk",
      "vk_morvelan_executablecompiler", "vk_morvelan_fileprocess", "vk_morvelan_benchmark",
      "vk_morvelan_inputtester", "vk_morvelan_displayacknowledgment", "vk_morvelan_browsehelp",
  };
  ASSERT_EQ(sizeof operations / sizeof operations[0], 47u);
  for (const char *import : {"morvelanvk.vk_morvelan", "morvelanvk", "all", "morvelanvk.vk_str"}) {
    SCOPED_TRACE(import);
    std::string source = std::string("class calls\nimport ") + import + "\nmain:\n";
    for (const char *o : operations) source += std::string("  callcfunction ") + o + "\n";
    source += "  end\n";
    vk_tpim *k = compile(source);
    ASSERT_NE(k, nullptr);
    bool bound = std::string(import) != "morvelanvk.vk_str";
    for (int i = 0; i < 47; i++)
      EXPECT_EQ(k->instructions[i].operands[0].pvalue != nullptr, bound) << operations[i];
    vk_pim_free(k);
  }
}

// Holders: one per class, freed with it, found again by name after a load through the layer; a
// parent value that the layer did not bind is no holder.
TEST_F(AppModuleTest, LayerHolders) {
  namespace pim = vk_morvelanlayer::pim;
  memoryprogram("held.pex", "class held\nmain:\n  end 7\n");
  vk_tmorvelanholder *h = pim::compile("held.pex");
  vk_filememory_uninstall("held.pex");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(pim::getnamedclass("held"), h);
  EXPECT_EQ(pim::getindexedclass(0), h);
  EXPECT_EQ(vk_morvelanlayer_getholder(vk_morvelanlayer_getpim(h)), h);
  EXPECT_STREQ(pim::getclassname(h), "held");
  pim::execute(h, pim::getlabeladress(h, "main"), 0, 0.0f, nullptr);
  EXPECT_EQ(pim::getvariabledresult(), 7);
  EXPECT_EQ(pim::compile("missing.pex"), nullptr);
  EXPECT_EQ(vk_morvelanlayer_getholder(nullptr), nullptr);

  vk_tpim *c = compile("class other\nmain:\n  end\n");
  ASSERT_NE(c, nullptr);
  static int owner;
  vk_pim_setparentclass(c, &owner, [](void *) {});
  EXPECT_EQ(vk_morvelanlayer_getholder(c), nullptr);
  vk_pim_setparentclass(c, nullptr, nullptr);
  vk_tmorvelanholder *g = vk_morvelanlayer_getholder(c);
  EXPECT_NE(g, nullptr);
  EXPECT_NE(g, h);
  // Freeing the classes frees the holders (the stop's leak check sees it).
  EXPECT_EQ(pim::free(h), 0);
  EXPECT_EQ(vk_pim_free(c), 0);
}

// Start-up registers the megalib callback twice; a script's installs add no more, and an import of
// "all" binds each of its operations to one function.
TEST_F(AppModuleTest, MegalibEntriesAndBindings) {
  auto entries = [] {
    int n = 0;
    vk_tpluginfunction f = nullptr;
    for (vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, nullptr, &f); e;
         e = vk_plugin_callbackgetnextfunction(e, nullptr, &f))
      n += f == vk_megalib_importcb;
    return n;
  };
  EXPECT_EQ(entries(), 2);
  vk_tpim *c = compile(R"(
class mega
import all
main:
  callcfunction vk_megalib_install
  callcfunction vk_megalib_install
  callcfunction vk_megalib_uninstall
  callcfunction vk_megalib_tokamakinstall
  callcfunction vk_megalib_tokamakuninstall
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_execute(c, 0, 3, 0.0f, nullptr);
  EXPECT_EQ(vk_pim_getvariabledresult(), 0);
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(c->instructions[0].operands[0].pvalue, c->instructions[1].operands[0].pvalue);
  for (int i = 0; i < 5; i++) EXPECT_NE(c->instructions[i].operands[0].pvalue, nullptr) << i;
  vk_pim_free(c);
}

}  // namespace
