// Models: the MDEL reader (mass by version, skin, groups, field) and its refusals, accessors,
// the cylinder fit, the groups of clips with their mended empty groups, clip removal, and the
// skin insertion from scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eng3d/vk_scn3d.h"
#include "world/vk_model.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

using chunk3dtool::modelchunk;

// A model with a two-level skin, four clips of sizes 2 to 5 and groups of them.
modelchunk sample(int version = 13312) {
  modelchunk m;
  m.version = version;
  m.name = "soldier";
  // 0x11 is 1 + 16, the mirrored cylinder bit and the no static geometry bit; the getters give
  // each back as a plain 1.
  m.flag = 0x11;
  m.dynl = 3;
  m.mass = 70;
  m.radius = 1.5f;
  m.size = 4.0f;
  m.skinpart.version = version;
  m.skinpart.scenes = {chunk3dtool::keyedsquares({"body", "arm"}, 14), chunk3dtool::keyedsquares({"body"})};
  // Clips follow one another in the keys: starts 0, 2, 5 and 9 with sizes 2, 3, 4 and 5 end at 14,
  // the key count given to the first level above. Changing a size means moving the later starts
  // and that 14.
  m.skinpart.clips = {{"wait", 0, -1, 0, 2, 1}, {"walk", 0, -1, 2, 3, 1}, {"walk2", 0, -1, 5, 4, 2}, {"run", 0, -1, 9, 5, 2}};
  m.groups = {{"wait", {0}}, {"walk", {1, 2}}, {"run", {3, 1}}};
  return m;
}

// Holds a model base with its own world. Models read through load() are found in the base
// afterwards, while a test has to push those from vk_model_new() to loose itself, or TearDown does
// not free them.
class ModelTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    base.world3d = vk_world3d_new("w");
  }
  void TearDown() override {
    // Models go before the world, because vk_model_free() is handed that world.
    for (int i = 0; i < base.nbmodel; i++) vk_test_capture([&] { vk_model_free(base.model[i].get(), base.world3d.get()); });
    for (vk_tmodel *m : loose) vk_test_capture([&] { vk_model_free(m, base.world3d.get()); });
    vk_modelbase_freelist(&base);
    vk_test_capture([&] { vk_world3d_free(base.world3d.get()); });
    WorldTest::TearDown();
  }
  // Writes the chunk to a file and reads it back through the loader. Gives null when the loader
  // refuses it; out, if given, gets the text printed meanwhile.
  vk_tmodel *load(const modelchunk &m, std::string *out = nullptr) {
    std::string path = write(chunk3dtool::mdel(m), "m.mdl");
    vk_tmodel *model = nullptr;
    std::string text = vk_test_capture([&] { model = vk_model_load(&base, path.c_str()); });
    if (out) *out = text;
    return model;
  }
  // The scene belongs to the caller, who frees it or hands it to a call that takes it, such as
  // vk_model_insertskin().
  vk_tscn3d *loadscene(const chunk3dtool::scene &d) {
    std::string path = write(chunk3dtool::scen(d), "c.scn");
    vk_tscn3d *s = nullptr;
    vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    return s;
  }
  vk_tmodelbase base = {};
  std::vector<vk_tmodel *> loose;
};

TEST_F(ModelTest, ReadsEveryPartAndTheMassFromVersion6232) {
  // 6231 and 6232 are the two sides of the mass change; 13312 is 0x3400, and the next test shows
  // 0x3401 refused.
  for (int version : {6231, 6232, 8529, 13312}) {
    SCOPED_TRACE(version);
    vk_tmodel *m = load(sample(version));
    ASSERT_NE(m, nullptr);
    // A loaded model is appended. The base is not emptied between versions, hence the count of 4
    // after the loop.
    EXPECT_EQ(base.model[base.nbmodel - 1].get(), m);
    EXPECT_STREQ(vk_model_getname(m), "soldier");
    EXPECT_EQ(vk_model_getflagmirrorcolcylinder(m), 1);
    EXPECT_EQ(vk_model_getflagnostaticgeom(m), 1);
    EXPECT_EQ(vk_model_getflagdynamicgeom(m), 0);
    EXPECT_EQ(vk_model_getdynamiclighttype(m), 3);
    EXPECT_EQ(vk_model_getmass(m), version > 6231 ? 70 : 0);
    float size, radius;
    vk_model_getcolcylinder(m, &size, &radius);
    EXPECT_EQ(size, 4.0f);
    EXPECT_EQ(radius, 1.5f);
    vk_tskin *s = vk_model_getskin(m);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vk_skin_getnblod(s), 2);
    EXPECT_EQ(vk_skin_getnbanim(s), 4);
    EXPECT_EQ(vk_model_getnbgroupanim(m), 3);
    EXPECT_EQ(vk_model_getnamedgroupanim(m, "WALK"), 1);
    EXPECT_STREQ(vk_model_getgroupanimname(m, 2), "run");
    EXPECT_EQ(vk_model_getgroupanimnbanim(m, 1), 2);
    EXPECT_EQ(vk_model_getgroupanimindexanim(m, 2, 1), 1);
    // An entry past the end gives 0, which is also a valid clip number, so a caller has to compare
    // with the group's clip count first.
    EXPECT_EQ(vk_model_getgroupanimindexanim(m, 2, 5), 0);
    // The draw is random: the loop checks that it stays within clips 1 and 2, not that both turn
    // up.
    for (int k = 0; k < 20; k++) {
      int clip = vk_model_getrandomgroupanim(m, 1);
      EXPECT_TRUE(clip == 1 || clip == 2) << clip;
    }
  }
  EXPECT_EQ(base.nbmodel, 4);
}

TEST_F(ModelTest, RefusesMissingPartsAndDropsGroupsWithoutClips) {
  struct entry {
    const char *name;
    void (*edit)(modelchunk &);
    const char *line;
  };
  // Each row spoils one thing in a valid sample. 0x3401 is one past the sample's 0x3400, and
  // although its line says warning, the load still gives null.
  const entry table[] = {
      {"no GANI", [](modelchunk &m) { m.writegani = false; }, "vk_model_loadchunck() error: [GANI] not found in [MDEL]!"},
      {"no NAME", [](modelchunk &m) { m.writename = false; }, "vk_model_loadchunck() error: [NAME] not found in [MDEL]!"},
      {"newer", [](modelchunk &m) { m.version = 0x3401; }, "vk_model_loadchunck() warning: newer version found."},
  };
  for (const entry &e : table) {
    SCOPED_TRACE(e.name);
    modelchunk m = sample();
    e.edit(m);
    std::string out;
    EXPECT_EQ(load(m, &out), nullptr);
    EXPECT_NE(out.find(e.line), std::string::npos) << out;
    EXPECT_EQ(base.nbmodel, 0);
  }
  std::string path = write({'X', 'X', 'X', 'X', 8, 0, 0, 0}, "none.mdl");
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_model_load(&base, path.c_str()), nullptr); });
  EXPECT_NE(out.find("vk_model_loadchunck() error: [MDEL] not found!"), std::string::npos) << out;
  EXPECT_EQ(vk_model_load(nullptr, path.c_str()), nullptr);
  // Clips past the skin's table leave their groups; a group left without clips goes, and a
  // group without clips gives -1 for a random clip.
  modelchunk m = sample();
  // The sample has four clips, so 0 to 3 are valid. "bad" loses 4, 7 and -1 and goes, "empty" goes
  // too, and "mixed" keeps 3 and becomes group 0.
  m.groups = {{"bad", {4, 7, -1}}, {"mixed", {9, 3}}, {"empty", {}}};
  vk_tmodel *model = load(m);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(vk_model_getnbgroupanim(model), 1);
  EXPECT_STREQ(vk_model_getgroupanimname(model, 0), "mixed");
  EXPECT_EQ(vk_model_getrandomgroupanim(model, 0), 3);
  EXPECT_EQ(vk_model_getrandomgroupanim(model, 1), -1);
  EXPECT_EQ(vk_model_getrandomgroupanim(nullptr, 0), -1);
}

TEST_F(ModelTest, AccessorsAndTheCylinderFit) {
  vk_tmodel *m = vk_model_new();
  loose.push_back(m);
  // Mass is held within 0 to 255 at both ends instead of wrapping.
  vk_model_setmass(m, 300);
  EXPECT_EQ(vk_model_getmass(m), 255);
  vk_model_setmass(m, -5);
  EXPECT_EQ(vk_model_getmass(m), 0);
  // The argument counts as yes or no: 7 sets the single flag bit and is not merged into the flags
  // as a number.
  vk_model_setflagdynamiccollision(m, 7);
  EXPECT_EQ(m->flag, vk_model_flagdynamiccollision);
  vk_model_setflagdynamiccollision(m, 0);
  EXPECT_EQ(m->flag, 0);
  vk_model_setname(m, "x");
  EXPECT_STREQ(vk_model_getname(m), "x");
  struct entry {
    float ymin, ymax;
    float size, radius;
    int mirror;
  };
  // The expected size is the distance from y 0 to the farther end plus 0.5: 18 gives 18.5, -10
  // gives 10.5 and -4 gives 4.5. The radius is 4 + 0.5. The mirror flag ends off for the box
  // reaching down to -10 and on for the other two.
  for (const entry &e : {entry{0, 18, 18.5f, 4.5f, 1}, entry{-10, 2, 10.5f, 4.5f, 0}, entry{-4, 2, 4.5f, 4.5f, 1}}) {
    // A scene whose box runs from ymin to ymax with x and z within 4.
    chunk3dtool::scene d = chunk3dtool::keyedsquares({"a"});
    // An upright quad across the diagonal, so four points reach -4 and 4 in both x and z.
    d.objects[0].points = {{-4, e.ymin, -4}, {4, e.ymin, 4}, {4, e.ymax, 4}, {-4, e.ymax, -4}};
    vk_tscn3d *s = loadscene(d);
    // The same model serves all three rows, so the fit has to clear the mirror flag in the second
    // and set it again in the third.
    vk_model_autocol3dcylinder(m, s);
    vk_scn3d_free(s);
    float size, radius;
    vk_model_getcolcylinder(m, &size, &radius);
    EXPECT_NEAR(size, e.size, 1e-4) << e.ymin;
    EXPECT_NEAR(radius, e.radius, 1e-4) << e.ymin;
    EXPECT_EQ(vk_model_getflagmirrorcolcylinder(m), e.mirror) << e.ymin;
  }
}

TEST_F(ModelTest, GroupsOfClipsAndClipRemoval) {
  vk_tmodel *m = load(sample());
  ASSERT_NE(m, nullptr);
  vk_model_freegroupanim(m);
  vk_model_insertgroupanim(m, "walk", 3);
  // A clip already in the group is not added twice, so the count below stays 1.
  vk_model_insertgroupanim(m, "walk", 3);
  vk_model_insertgroupanim(m, "Walk", 4);  // not a clip
  vk_model_insertgroupanim(m, "walk", -1);
  EXPECT_EQ(vk_model_getgroupanimnbanim(m, 0), 1);
  // The name matches whatever its case, and losing its last clip removes the group.
  vk_model_deletegroupanim(m, "WALK", 3);
  EXPECT_EQ(vk_model_getnbgroupanim(m), 0);
  // Deleting clip 1 of four lowers entries 2 and 3 and removes the entries 1.
  vk_model_insertgroupanim(m, "a", 1);
  vk_model_insertgroupanim(m, "a", 2);
  vk_model_insertgroupanim(m, "b", 3);
  vk_model_insertgroupanim(m, "c", 1);
  // Before the call "a" is {1, 2}, "b" is {3} and "c" is {1}; after it "a" is {1}, "b" is {2} and
  // "c", left empty, is gone.
  vk_model_deleteanim(m, 1);
  EXPECT_EQ(vk_skin_getnbanim(vk_model_getskin(m)), 3);
  ASSERT_EQ(vk_model_getnbgroupanim(m), 2);
  EXPECT_EQ(vk_model_getgroupanimnbanim(m, 0), 1);
  EXPECT_EQ(vk_model_getgroupanimindexanim(m, 0, 0), 1);
  EXPECT_EQ(vk_model_getgroupanimindexanim(m, 1, 0), 2);
  // The skin losing its last two clips: the check removes both from every group.
  vk_model_insertgroupanim(m, "a", 2);
  vk_model_insertgroupanim(m, "a", 0);
  vk_tskin *s = vk_model_getskin(m);
  // These go through the skin, so the groups keep their old numbers: "a" is {1, 2, 0} and "b" is
  // {2}. Deleting from the end keeps clip 1 in its place for the second call.
  vk_skin_deleteanim(s, 2);
  vk_skin_deleteanim(s, 1);
  // One clip remains, so "a" shrinks to {0} and "b" goes.
  vk_model_checkgroupanim(m);
  ASSERT_EQ(vk_model_getnbgroupanim(m), 1);
  EXPECT_EQ(vk_model_getgroupanimnbanim(m, 0), 1);
  EXPECT_EQ(vk_model_getgroupanimindexanim(m, 0, 0), 0);
  vk_model_deleteanim(m, 0);
  EXPECT_EQ(vk_model_getnbgroupanim(m), 0);
}

TEST_F(ModelTest, SkinsFromScenesAndLevelsThatAreNotGenerated) {
  vk_tmodel *m = vk_model_new();
  loose.push_back(m);
  vk_tscn3d *scene = loadscene(chunk3dtool::keyedsquares({"lvod0_body", "lvod1_body"}));
  std::string out = vk_test_capture([&] { vk_model_insertskin(&base, m, scene); });
  ASSERT_NE(vk_model_getskin(m), nullptr);
  EXPECT_EQ(vk_skin_getnblod(vk_model_getskin(m)), 2);
  EXPECT_EQ(out.find("no level of detail"), std::string::npos) << out;
  float size, radius;
  // Inserting the skin fits the cylinder as well: 4 + 1 + the 0.5 margin is 5.5.
  vk_model_getcolcylinder(m, &size, &radius);
  EXPECT_NEAR(radius, 5.5f, 1e-4);  // the second square stands at x 4, half side 1
  // Clips reach the skin and the scene is taken either way.
  vk_model_insertanim(m, loadscene(chunk3dtool::keyedsquares({"lvod0_body"}, 3)), "walk");
  EXPECT_EQ(vk_skin_getnbanim(vk_model_getskin(m)), 1);
  vk_model_insertgroupanim(m, "walk", 0);
  // Mended: levels are not generated, the model keeps its skin and the scene stays the caller's.
  vk_tskin *kept = vk_model_getskin(m);
  scene = loadscene(chunk3dtool::keyedsquares({"body"}));
  out = vk_test_capture([&] { vk_model_insertskinlod(&base, m, scene); });
  EXPECT_NE(out.find("vk_model::insertskinlod() warning, levels of detail are not generated."), std::string::npos)
      << out;
  EXPECT_EQ(vk_model_getskin(m), kept);
  EXPECT_EQ(vk_model_getnbgroupanim(m), 1);
  // Still the test's to free, unlike a scene given to vk_model_insertskin().
  vk_scn3d_free(scene);
  scene = loadscene(chunk3dtool::keyedsquares({"body"}));
  out = vk_test_capture([&] { vk_model_insertskin(&base, m, scene); });
  EXPECT_NE(out.find("no level of detail is present"), std::string::npos) << out;
  // The new skin has no clips yet, so the "walk" group of the old one does not survive the
  // replacement.
  EXPECT_EQ(vk_model_getnbgroupanim(m), 0);
  // Cloned clips are borrowed with the groups, and given back.
  vk_tmodel *other = vk_model_new();
  loose.push_back(other);
  scene = loadscene(chunk3dtool::keyedsquares({"body"}));
  vk_test_capture([&] { vk_model_insertskin(&base, other, scene); });
  vk_model_insertanim(m, loadscene(chunk3dtool::keyedsquares({"body"}, 2)), "idle");
  vk_model_insertgroupanim(m, "idle", 0);
  vk_test_capture([&] { vk_model_cloneanim(m, other); });
  EXPECT_EQ(vk_model_getnbgroupanim(other), 1);
  EXPECT_EQ(vk_skin_getnbanim(vk_model_getskin(other)), 1);
  // Given back before m loses its skin, as the borrowed clips come from there.
  vk_model_uncloneanim(other);
  EXPECT_EQ(vk_model_getnbgroupanim(other), 0);
  vk_model_deleteskin(&base, m);
  EXPECT_EQ(vk_model_getskin(m), nullptr);
}

}  // namespace
