// Skinned models written by the level converter's skin statements (a figure of an OBJ file, keys
// that move it, clips of those keys) and read back by the game base as the actors' modules see
// them: the fight clip raises its event when the clock crosses the clip's event key and its loop
// at its end, the bits the automaton and player modules strike and turn on. Statements out of
// place or naming a missing figure are refused with their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "file/vk_filememory.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_leveltest.h"
#include "tools/basechunktool.h"
#include "world/vk_model.h"
#include "world/vk_octree.h"
#include "world/vk_skin.h"

namespace {

// A figure (a quad) and another object in "figure.obj" of the test's temporary folder, which it
// returns.
std::string writefigure() {
  std::string dir = testing::TempDir();
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  FILE *f = std::fopen((dir + "figure.obj").c_str(), "w");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return dir;
  std::fputs("o body\nv -5 -30 0\nv 5 -30 0\nv 5 0 0\nv -5 0 0\nf 1 2 3 4\n"
             "o other\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 5 6 7\n",
             f);
  std::fclose(f);
  return dir;
}

const char *kLevel =
    "version 5000\n"
    "model body 3 6 40\n"
    "skin figure.obj body 256\n"
    "skinkey 0 0 0\n"
    "skinkey 0 -2 0\n"
    "skinkey 0 0 -6\n"
    "skinkey 0 0 0\n"
    "clip wait 0 1 0\n"
    "clip fight 1 3 1\n"
    "group wait 0\n"
    "group fight 1\n"
    "actor one - 0 0 0 0\n";

class LevelSkinTest : public VkLevelTest {
 protected:
  void SetUp() override {
    VkLevelTest::SetUp();
    vk_octree_install();
    vk_automat_install();
    vk_base_installhooks();
  }
  void TearDown() override {
    vk_base_uninstallhooks();
    vk_automat_uninstall();
    VkLevelTest::TearDown();
  }
};

TEST_F(LevelSkinTest, AFlatModelsSkinRaisesItsClipsEventAndLoop) {
  const std::string dir = writefigure();
  basechunktool::levelsource source;
  std::string error;
  ASSERT_TRUE(basechunktool::parselevel(kLevel, &source, &error, dir)) << error;
  ASSERT_EQ(source.l.models.size(), 1u);
  ASSERT_EQ(source.l.models[0].skin.scenes.size(), 1u);
  const auto &keys = source.l.models[0].skin.scenes[0].objects[0].keys;
  ASSERT_EQ(keys.size(), 4u);
  // Keys are the figure's rest place (the centre of its box) moved by the statement's offsets.
  EXPECT_FLOAT_EQ(keys[1].w[1], -15.0f - 2.0f);
  EXPECT_FLOAT_EQ(keys[2].w[2], -6.0f);

  basechunktool::bytes bytes = basechunktool::levelfile(basechunktool::basechunk(source.l), source.sector);
  void *file = vk_mem_copyalloc(bytes.data(), static_cast<int>(bytes.size()), VK_HERE);
  vk_filememory_directinstall("level.wld", file, static_cast<int>(bytes.size()), 1);
  vk_tbase *base = vk_base_load("level.wld");
  ASSERT_NE(base, nullptr);
  vk_tmodel *model = vk_base_getnamedmodel(base, "body");
  ASSERT_NE(model, nullptr);
  vk_tskin *skin = vk_model_getskin(model);
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(vk_skin_getnbanim(skin), 2);
  EXPECT_EQ(vk_skin_getnamedanim(skin, "fight"), 1);
  EXPECT_EQ(vk_skin_getanimevent(skin, 1), 1);

  // The fight clip at speed 256 starts at 256 counts (key 1), raises its event at key 2 (512)
  // and ends after two keys (768), where it loops back to its start: from each clock to the
  // next, the bits raised (past the end the clock is folded back into the clip).
  const int start = vk_skin_initanim(skin, 1);
  EXPECT_EQ(start, 256);
  struct step {
    int last, next, bits;
  } steps[] = {
      {256, 400, 0},                                              // before the event key
      {400, 600, vk_skinanim_flagevent},                          // across it
      {600, 700, 0},                                              // after it
      {700, 900, vk_skinanim_flagloop},                           // past the end, folded before it
      {700, 1100, vk_skinanim_flagevent | vk_skinanim_flagloop},  // past the end, folded after it
  };
  for (const step &s : steps) {
    int next = s.next;
    EXPECT_EQ(vk_skin_updateanim(skin, 1, s.last, &next), s.bits) << s.last << " -> " << s.next;
  }
  vk_base_free(base);
  vk_filememory_uninstall("level.wld");
  vk_mem_dealloc(file, VK_HERE);
}

TEST(LevelSkinStatements, OutOfPlaceOrMissingFiguresAreRefusedWithTheirLine) {
  const std::string dir = writefigure();
  struct bad {
    std::string text, error;
  } cases[] = {
      {"skin figure.obj body 256\n", "line 1: skin figure.obj body 256"},
      {"model m 0\nskinkey 0 0 0\n", "line 2: skinkey 0 0 0"},
      {"model m 0\nclip walk 0 2 1\n", "line 2: clip walk 0 2 1"},
      {"model m 0\nskin figure.obj body 0\n", "line 2: skin figure.obj body 0"},
      {"model m 0\nskin figure.obj nobody 256\n", "line 2: " + dir + "figure.obj: no faces of object nobody"},
      {"model m 0\nskin missing.obj body 256\n", "line 2: cannot read " + dir + "missing.obj"},
      // Converter scenes and pictures: whole chunk files of their tag, a scene for a model.
      {"skinscene figure.scn\n", "line 1: skinscene figure.scn"},
      {"model m 0\nskinscene figure.obj\n", "line 2: " + dir + "figure.obj is not one SCEN chunk"},
      {"model m 0\nskinscene missing.scn\n", "line 2: cannot read " + dir + "missing.scn"},
      {"bitmap figure.obj\n", "line 1: " + dir + "figure.obj is not one MTRD chunk"},
      {"model m 0\nskinscene " + dir + "picture.mtrd\n", "line 2: " + dir + "picture.mtrd is not one SCEN chunk"},
      {"bitmap " + dir + "cut.mtrd\n", "line 1: " + dir + "cut.mtrd is not one MTRD chunk"},
      {"nogani\n", "line 1: nogani"},
      {"fieldtag FIELD\n", "line 1: fieldtag FIELD"},
      {"skintag MDEL\n", "line 1: skintag MDEL"},
      {"levelkey gravity 2.5\n", "line 1: levelkey gravity 2.5"},
  };
  // A picture's chunk, and one whose size says more than the file holds.
  std::ofstream(dir + "picture.mtrd", std::ios::binary).write("MTRD\x08\0\0\0", 8);
  std::ofstream(dir + "cut.mtrd", std::ios::binary).write("MTRD\x10\0\0\0", 8);
  for (const bad &c : cases) {
    basechunktool::levelsource source;
    std::string error;
    EXPECT_FALSE(basechunktool::parselevel(c.text, &source, &error, dir)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
