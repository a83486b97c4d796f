// The opener over real files of every kind it knows, in console mode: what cannot be shown or
// edited without a window is loaded, printed and freed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "file/test_file_support.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "shell/vk_morvelan.h"
#include "tools/archivetool.h"
#include "tools/mkgrph.h"
#include "sound/vk_soundtest.h"
#include "script/vk_pim.h"
#include "tools/pimasm.h"

namespace {

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snprintf(folder, sizeof folder, "/tmp/vkopenerXXXXXX");
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    table = vk_test_start("console");
    vk_test_capture([] { vk_morvelan_install(0); });
  }
  void TearDown() override {
    vk_morvelan_uninstall();
    vk_test_stopandcheck(table);
    EXPECT_EQ(chdir(saved), 0);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::string path(const std::string &name) const { return std::string(folder) + "/" + name; }
  void program(const std::string &name, const std::string &text) {
    pimasm::program p = pimasm::parse(text);
    ASSERT_EQ(p.error, "");
    vk_test_writefile(path(name), archivetool::inmemory([&](int f) { EXPECT_TRUE(pimasm::write(p, f)); }));
  }

  char folder[64];
  char saved[4096];
  vk_texternplugin *table = nullptr;
};

TEST_F(OpenerTest, EveryKindInConsoleMode) {
  // A picture (upper-case extension too), a sound, a field, a graph, a text, programs (one with
  // errors); and the kinds that are never handled. (Formats such as PNG and WAVE load through
  // plugins, none here: such a file does not load and is not handled.)
  vk_tbitmap *b = vk_bitmap_create("small", 20, 10, 16);
  const std::vector<uint8_t> picture = archivetool::inmemory([&](int f) { vk_bitmap_savechunck(b, f); });
  vk_bitmap_free(b);
  vk_test_writefile(path("small.mtd"), picture);
  vk_test_writefile(path("SMALL2.MTD"), picture);
  soundtest::soun sound;
  sound.samp = std::vector<uint8_t>(2000, 7);
  vk_test_writefile(path("tone.SND"), soundtest::sounbytes(sound));
  vk_test_writefile(path("tone.wav"), "RIFF....WAVE");
  vk_tfield *field = vk_field_new();
  vk_field_insertkey(field, "colour", "blue", "");
  vk_field_insertkey(field, "size", "12", "");
  vk_test_writefile(path("data.fld"), archivetool::inmemory([&](int f) { vk_field_savechunck(field, f); }));
  vk_field_free(field);
  vk_test_writefile(path("notes.Txt"), "first line\nsecond line\n");
  program("good.pex", "class good\nimport morvelanvk\nmain:\n  callcfunction vk_driver_printconsol, \"good ran\"\n  end\n");
  // A program whose run reports two execution errors (emitter getters on a null emitter): they
  // are not the compiler's errors, which the opener counts.
  program("bad.pex", "class bad\nimport morvelanvk\nmain:\n  callcfunction vk_particle_emittergetrender, 0\n"
                     "  callcfunction vk_particle_emittergetperiod, 0\n  end\n");
  // A graph of two nodes, one linked to the other, and an event.
  mkgrph::grph g;
  g.name = "little map";
  g.nodes.resize(2);
  g.nodes[0].name = "here";
  g.nodes[0].links = {{"road", "", {255, 0, 128, 0}, {}, 1}};
  g.nodes[1].name = "there";
  g.events = {{"gate", 1, 2, 30, 40, {255, 50, 60, 70}, -1, {}}};
  vk_test_writefile(path("map.Grp"), mkgrph::grphchunk(g));
  for (const char *name : {"clip.vid", "scene.scn", "model.MDL", "world.wld", "graph.grp", "thing.xyz"})
    vk_test_writefile(path(name), "some bytes");
  vk_test_writefile(path("broken.png"), "not a picture");

  struct row {
    const char *name;
    int result;
    std::vector<const char *> lines;  // after the name's own line
  } rows[] = {
      {"small.mtd", 1, {"Picture width: 20", "Picture height: 10", "Bits per pixel: 16"}},
      {"SMALL2.MTD", 1, {"Picture width: 20", "Picture height: 10"}},
      {"broken.png", 0, {}},
      {"tone.SND", 1, {"Sound size: 2000"}},
      {"tone.wav", 0, {}},
      {"data.fld", 1, {"colour = blue", "size = 12"}},
      {"notes.Txt", 1, {"first line", "second line"}},
      {"good.pex", 1, {"Executing...", "good ran", "Operations done."}},
      {"bad.pex", 1, {"Executing...", "Pim execution error detected:", "Operations done."}},
      {"map.Grp", 1, {"Graph name: little map", "Graph nodes: 2", "Graph events: 1"}},
      {"clip.vid", 0, {}},
      {"scene.scn", 0, {}},
      {"model.MDL", 0, {}},
      {"world.wld", 0, {}},
      {"graph.grp", 0, {}},
      {"thing.xyz", 0, {}},
      {"missing.png", 0, {}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    int result = -1;
    const std::string name = path(r.name);
    std::string out = vk_test_capture([&] { result = vk_morvelan_command(name.c_str()); });
    EXPECT_EQ(result, r.result) << out;
    EXPECT_EQ(out.rfind(name + "\n", 0), 0u) << out;
    for (const char *line : r.lines) EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << out;
    if (r.lines.empty()) {
      EXPECT_EQ(out.find("Picture"), std::string::npos) << out;
    }
  }
  // The compiler's error count after a program's run is printed (this run-time never raises it;
  // a count left by an earlier compile shows).
  vk_pimstate.nberror = 3;
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_morvelan_command(path("good.pex").c_str()), 1); });
  vk_pim_clearerrorfound();
  EXPECT_NE(out.find("good ran\nErrors found:3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Operations done."), std::string::npos) << out;
  // A field, a picture or a sound is opened from its own folder.
  vk_tstring directory;
  vk_file_getcurrentdirectory(directory);
  EXPECT_NE(std::string(directory).find(std::filesystem::path(folder).filename().string()), std::string::npos)
      << directory;
}

}  // namespace
