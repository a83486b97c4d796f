// Skins: the SKIN and WMDL reader (levels, the three weld heads, the ANIM forms, refusals and the
// welds dropped outside their scene), scene import by prefixes, levels of detail, welds and the
// weld file both ways, the clip table, playback positions, blend factors, install and release
// with shared keys, and the process step's weld passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vk_xarray.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

using chunk3dtool::scene;
using chunk3dtool::skinchunk;
using chunk3dtool::skinclip;
using chunk3dtool::skinweld;

// Base fixture of the skin tests: a fresh world for each test, and the skins the helpers make are
// collected so that they are released with that world still alive.
class SkinTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    world = vk_world3d_new("w");
  }
  // The skins go before the world because vk_skin_free takes the world as an argument. A test that
  // frees a skin itself has to take it out of skins first, or it would be freed here a second
  // time.
  void TearDown() override {
    for (vk_tskin *s : skins) vk_test_capture([&] { vk_skin_free(world, s); });
    vk_test_capture([&] { vk_world3d_free(world); });
    WorldTest::TearDown();
  }
  // Writes the chunk to a file and reads it back through the real loader. The loader's messages
  // are captured into out when the caller wants them; a refused file gives null and adds nothing
  // to skins.
  vk_tskin *load(const skinchunk &k, std::string *out = nullptr) {
    std::string path = write(chunk3dtool::skin(k), "s.skn");
    vk_tskin *s = nullptr;
    std::string text = vk_test_capture([&] { s = vk_skin_load(world, path.c_str()); });
    if (out) *out = text;
    if (s) skins.push_back(s);
    return s;
  }
  // The clip tests free the returned scene themselves after using it; imported() hands it to
  // vk_skin_setscn3d and does not free it.
  vk_tscn3d *loadscene(const scene &d) {
    std::string path = write(chunk3dtool::scen(d), "c.scn");
    vk_tscn3d *s = nullptr;
    vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    return s;
  }
  // An empty skin with the scene imported.
  vk_tskin *imported(const scene &d) {
    // Registered before the import, so TearDown releases the skin even when a later assertion ends
    // the test.
    vk_tskin *s = vk_skin_new();
    skins.push_back(s);
    vk_tscn3d *sc = loadscene(d);
    vk_test_capture([&] { vk_skin_setscn3d(world, s, sc); });
    return s;
  }
  vk_tworld3d *world = nullptr;
  std::vector<vk_tskin *> skins;
};

// A null scene gives an empty list, so a missing level shows as a failed comparison instead of a
// crash.
std::vector<std::string> names(vk_tscn3d *s) {
  std::vector<std::string> n;
  for (int i = 0; s && i < s->nbobj3d; i++) n.push_back(s->obj3d[i].name);
  return n;
}

TEST_F(SkinTest, ReadsLevelsWeldsOfEveryHeadAndClipsOfEveryForm) {
  // The versions stand on both sides of the reader's steps: 5639 and 5640, 6239 and 6240, 6243 and
  // 6244. The last, 13312, is 0x3400, the newest accepted; the next test shows 0x3401 refused.
  for (int version : {2051, 5639, 5640, 6239, 6240, 6243, 6244, 8529, 13312}) {
    SCOPED_TRACE(version);
    skinchunk k;
    k.version = version;
    k.tag = version < 6000 ? "WMDL" : "SKIN";
    k.scenes = {chunk3dtool::keyedsquares({"body", "arm", "leg"}), chunk3dtool::keyedsquares({"body", "arm"})};
    skinweld w;
    w.src = 0, w.dst = 1, w.ignored = 77;
    w.links = {{0, 3}, {1, 2}};
    k.welds = {{w}, {}, {w, w}};  // the third table is read although level 2 has no scene
    // The fields are name, blend, blend clip, start, size and event. "Run" starts at 10, where
    // "walk" with its size of 10 ends.
    k.clips = {{"walk", 1, 1, 0, 10, 4}, {"Run", 2, 0, 10, 6, 2}};
    vk_tskin *s = load(k);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vk_skin_getnblod(s), 2);
    EXPECT_EQ(names(vk_skin_getscn3d(s, 1)), (std::vector<std::string>{"body", "arm"}));
    EXPECT_EQ(vk_skin_getnbweld(s, 0), 1);
    EXPECT_EQ(vk_skin_getnbweld(s, 1), 0);
    EXPECT_EQ(vk_skin_getnbweld(s, 2), 2);
    EXPECT_EQ(vk_skin_weldgetsrcobj3d(s, 0, 0), 0);
    EXPECT_EQ(vk_skin_weldgetdstobj3d(s, 0, 0), 1);
    EXPECT_EQ(vk_skin_weldgetnbvertexlink(s, 0, 0), 2);
    EXPECT_EQ(vk_skin_weldgetsrcvertexlink(s, 0, 0, 1), 1);
    EXPECT_EQ(vk_skin_weldgetdstvertexlink(s, 0, 0, 0), 3);
    ASSERT_EQ(vk_skin_getnbanim(s), 2);
    EXPECT_STREQ(vk_skin_getanimname(s, 1), "Run");
    // The name lookup ignores case: "run" finds the clip stored as "Run".
    EXPECT_EQ(vk_skin_getnamedanim(s, "run"), 1);
    EXPECT_EQ(vk_skin_getanimstart(s, 1), 10);
    EXPECT_EQ(vk_skin_getanimsize(s, 1), 6);
    EXPECT_EQ(vk_skin_getanimevent(s, 0), 4);
    // The blend setting is read from version 5640 on; older files give 0 although the clip was
    // described with 2.
    EXPECT_EQ(vk_skin_getanimblend(s, 1), version >= 5640 ? 2 : 0);
    // The blend clip comes one version later than the blend: 5640 has a blend but still gives -1
    // here, as 5639 does. Only below 2052, so for 2051 in this list, is the default 0 instead of
    // -1.
    EXPECT_EQ(vk_skin_getanimblendanim(s, 0), version >= 5641 ? 1 : version < 2052 ? 0 : -1);
  }
}

TEST_F(SkinTest, RefusesAndDropsWhatLiesOutside) {
  std::string out;
  skinchunk empty;
  empty.empty = true;
  // An empty chunk is refused without a message, unlike a newer version, which is refused with a
  // warning.
  EXPECT_EQ(load(empty, &out), nullptr);
  EXPECT_EQ(out, "");
  skinchunk newer;
  newer.version = 0x3401;
  newer.scenes = {chunk3dtool::keyedsquares({"a", "b"})};
  EXPECT_EQ(load(newer, &out), nullptr);
  EXPECT_NE(out.find("vk_skin_loadchunck() warning: newer version found."), std::string::npos) << out;
  EXPECT_EQ(vk_skin_load(nullptr, write(chunk3dtool::skin(newer)).c_str()), nullptr);
  EXPECT_EQ(vk_skin_load(world, "/nonexistent.skn"), nullptr);
  // Welds to absent objects or points go (one line); the others stay.
  struct entry {
    const char *name;
    skinweld weld;
    // What must be left after loading: the welds of level 0 and the links of its first weld. The
    // link count of a weld that was dropped reads as 0.
    int welds, links;
  };
  skinweld good;
  good.links = {{0, 1}, {2, 3}};
  skinweld badobject = good, badpoint = good, negative = good, same = good;
  badobject.dst = 2;
  // A square has points 0 to 3, so source point 4 of the middle link is outside. Only that link
  // goes: the weld stays with two of its three links.
  badpoint.links = {{0, 1}, {4, 0}, {1, 2}};
  negative.src = -1;
  for (const entry &e : {entry{"good", good, 1, 2}, entry{"object past the scene", badobject, 0, 0},
                         entry{"point past the object", badpoint, 1, 2}, entry{"negative object", negative, 0, 0}}) {
    SCOPED_TRACE(e.name);
    skinchunk k;
    k.scenes = {chunk3dtool::keyedsquares({"a", "b"})};
    k.welds = {{e.weld}};
    vk_tskin *s = load(k, &out);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vk_skin_getnbweld(s, 0), e.welds);
    EXPECT_EQ(vk_skin_weldgetnbvertexlink(s, 0, 0), e.links);
    // The line is expected exactly when the entry differs from the good weld in its links, target
    // or source, so the good row also proves that a sound file loads without it.
    EXPECT_EQ(out.find("welds outside their scene dropped") != std::string::npos, e.weld.links != good.links ||
                                                                                      e.weld.dst != good.dst ||
                                                                                      e.weld.src != good.src)
        << out;
  }
  (void)same;
  // Damaged counts: the weld table or the clip table is dropped with a line.
  skinchunk k;
  k.scenes = {chunk3dtool::keyedsquares({"a", "b"})};
  k.welds = {{good}};
  // The counts written to the file are far larger than the one weld and the one clip that follow.
  // Each table ends up empty, but the skin itself still loads.
  k.weldcounts = {1 << 28};
  k.clipcount = 1 << 26;
  k.clips = {{"x", 0, -1, 0, 2, 1}};
  vk_tskin *s = load(k, &out);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vk_skin_getnbweld(s, 0), 0);
  EXPECT_EQ(vk_skin_getnbanim(s), 0);
  EXPECT_NE(out.find("damaged [ANIM]"), std::string::npos) << out;
}

TEST_F(SkinTest, ImportSplitsLevelsByPrefixAndKeepsAPlainScene) {
  // Both prefix forms lead to level 0 and case does not matter: LVOD0_body and weld0_arm become
  // body and arm. Once some names have prefixes, one without, like hat, is left out.
  vk_tskin *s = imported(chunk3dtool::keyedsquares({"LVOD0_body", "weld0_arm", "lvod1_body", "hat"}, 3));
  EXPECT_EQ(vk_skin_getnblod(s), 2);
  EXPECT_EQ(names(vk_skin_getscn3d(s, 0)), (std::vector<std::string>{"body", "arm"}));
  EXPECT_EQ(names(vk_skin_getscn3d(s, 1)), (std::vector<std::string>{"body"}));
  EXPECT_EQ(vk_skin_getscn3d(s, 2), nullptr);
  vk_tscn3d *l0 = vk_skin_getscn3d(s, 0);
  EXPECT_EQ(l0->nbmaxanim, 0);  // a skin's clips come only from insertanim
  EXPECT_EQ(vk_scn3d_getnbparentobj3d(l0), 2);
  // Points and faces came along with their objects.
  EXPECT_EQ(vk_obj3d_getnbpoint(&l0->obj3d[1]), 4);
  // The arm was the second square of the source scene, which stands at x 4; it keeps that place
  // after the move into its level.
  EXPECT_FLOAT_EQ(l0->obj3d[1].pos.x, 4.0f);
  // With no prefix on any name the whole scene becomes level 0 and the names stay as they are.
  vk_tskin *plain = imported(chunk3dtool::keyedsquares({"body", "arm"}, 2));
  EXPECT_EQ(vk_skin_getnblod(plain), 1);
  EXPECT_EQ(names(vk_skin_getscn3d(plain, 0)), (std::vector<std::string>{"body", "arm"}));
  // A level 2 without a level 1 is not taken.
  vk_tskin *gap = imported(chunk3dtool::keyedsquares({"lvod0_a", "lvod2_a"}));
  EXPECT_EQ(vk_skin_getnblod(gap), 1);
}

TEST_F(SkinTest, WeldOperationsAndTheirBadIndices) {
  vk_tskin *s = imported(chunk3dtool::keyedsquares({"lvod0_a", "lvod0_b", "lvod0_c", "lvod1_a", "lvod1_b"}));
  EXPECT_EQ(vk_skin_insertweld(s, 0, 0, 1), 0);
  EXPECT_EQ(vk_skin_insertweld(s, 0, 1, 2), 1);
  // Inserting a pair that is already welded adds nothing and returns the index of the existing
  // weld, so the count below is still 2.
  EXPECT_EQ(vk_skin_insertweld(s, 0, 0, 1), 0);
  EXPECT_EQ(vk_skin_insertweld(s, 1, 0, 1), 0);
  // Each triple is level, source and target: an object with itself, a target past the three
  // objects, a negative source, level 2 without a scene, and levels outside on both sides.
  for (auto bad : std::vector<std::array<int, 3>>{{0, 1, 1}, {0, 0, 3}, {0, -1, 0}, {2, 0, 1}, {3, 0, 1}, {-1, 0, 1}})
    EXPECT_EQ(vk_skin_insertweld(s, bad[0], bad[1], bad[2]), -1) << bad[0] << bad[1] << bad[2];
  EXPECT_EQ(vk_skin_getnbweld(s, 0), 2);
  EXPECT_EQ(vk_skin_insertweldvertexlink(s, 0, 1, 3, 0), 0);
  EXPECT_EQ(vk_skin_insertweldvertexlink(s, 0, 1, 2, 2), 1);
  // A repeated link is handled like a repeated weld: the index of the first one comes back.
  EXPECT_EQ(vk_skin_insertweldvertexlink(s, 0, 1, 3, 0), 0);
  EXPECT_EQ(vk_skin_insertweldvertexlink(s, 0, 1, 4, 0), -1);
  EXPECT_EQ(vk_skin_insertweldvertexlink(s, 0, 1, 0, -1), -1);
  EXPECT_EQ(vk_skin_insertweldvertexlink(s, 0, 5, 0, 0), -1);
  EXPECT_EQ(vk_skin_insertweldvertexlink(s, 2, 0, 0, 0), -1);
  // Getters answer a bad index with 0, where the insert calls answer -1. Since 0 is also a valid
  // point or object, a caller has to check the counts first.
  EXPECT_EQ(vk_skin_weldgetsrcvertexlink(s, 0, 1, 9), 0);
  EXPECT_EQ(vk_skin_weldgetsrcobj3d(s, 0, 7), 0);
  // Later links move down: with link 0 (3 to 0) gone, the link 2 to 2 takes its index, so the
  // source read next is 2.
  vk_skin_deleteweldvertexlink(s, 0, 1, 0);
  EXPECT_EQ(vk_skin_weldgetsrcvertexlink(s, 0, 1, 0), 2);
  vk_skin_deleteweldvertexlink(s, 0, 1, 0);
  EXPECT_EQ(vk_skin_getnbweld(s, 0), 2);
  // Removing the last link releases the link array, but the weld itself stays in the table, now
  // without links.
  EXPECT_EQ(s->weld0[1].vertexlink.get(), nullptr);
  // The weld from 1 to 2 moves down to index 0, so indices held from before a deletion no longer
  // fit.
  vk_skin_deleteweld(s, 0, 0);
  EXPECT_EQ(vk_skin_weldgetsrcobj3d(s, 0, 0), 1);
  vk_skin_deleteweld(s, 0, 5);
  EXPECT_EQ(vk_skin_getnbweld(s, 0), 1);
  // Level -1 with weld -1 clears the welds of every level.
  vk_skin_deleteweld(s, -1, -1);
  for (int level = 0; level < 3; level++) EXPECT_EQ(vk_skin_getnbweld(s, level), 0);
}

TEST_F(SkinTest, WeldFileRoundTripsAndLinksEveryPointWithinOne) {
  vk_tskin *s = imported(chunk3dtool::keyedsquares({"lvod0_a", "lvod0_b", "lvod1_a", "lvod1_b"}));
  ASSERT_EQ(vk_skin_insertweld(s, 0, 0, 1), 0);
  vk_skin_insertweldvertexlink(s, 0, 0, 1, 0);
  vk_skin_insertweldvertexlink(s, 0, 0, 2, 3);
  ASSERT_EQ(vk_skin_insertweld(s, 1, 1, 0), 0);
  vk_skin_insertweldvertexlink(s, 1, 0, 0, 0);
  std::string path = vk_testmaterial::cachedirectory() + "/w.weld";
  vk_skin_saveweld(s, path.c_str());
  vk_skin_deleteweld(s, -1, -1);
  std::string out = vk_test_capture([&] { vk_skin_loadweld(s, path.c_str()); });
  EXPECT_EQ(out, "");
  ASSERT_EQ(vk_skin_getnbweld(s, 0), 1);
  ASSERT_EQ(vk_skin_weldgetnbvertexlink(s, 0, 0), 2);
  EXPECT_EQ(vk_skin_weldgetsrcvertexlink(s, 0, 0, 0), 1);
  EXPECT_EQ(vk_skin_weldgetdstvertexlink(s, 0, 0, 1), 3);
  ASSERT_EQ(vk_skin_getnbweld(s, 1), 1);
  EXPECT_EQ(vk_skin_weldgetsrcobj3d(s, 1, 0), 1);
  // Points within 1.0 of a stored position all take part: on squares of side 1 a corner has
  // itself and its two neighbours within 1.0 (the far corner is 1.41 away), so one stored link
  // between two corners gives nine.
  vk_tscn3d *l0 = vk_skin_getscn3d(s, 0);
  // Halving x and y turns squares of side 2 into side 1. At side 2 even the nearest corner is more
  // than 1.0 away, which is why the first round trip gave back just its two stored links.
  for (int o = 0; o < 2; o++)
    for (int p = 0; p < 4; p++) {
      float x, y, z;
      vk_obj3d_getpointsrc3d(&l0->obj3d[o], p, &x, &y, &z);
      vk_obj3d_setpointsrc3d(&l0->obj3d[o], p, x * 0.5f, y * 0.5f, z);
    }
  vk_skin_deleteweld(s, -1, -1);
  vk_skin_insertweld(s, 0, 0, 1);
  vk_skin_insertweldvertexlink(s, 0, 0, 0, 0);
  vk_skin_saveweld(s, path.c_str());
  // The weld is not deleted before loading this time. The link from 0 to 0 is there already and
  // still counts once: three points of a with three of b make 9.
  vk_skin_loadweld(s, path.c_str());
  EXPECT_EQ(vk_skin_weldgetnbvertexlink(s, 0, 0), 9);
  // Files that are not weld files.
  struct entry {
    chunk3dtool::bytes bytes;
    const char *line;
  };
  chunk3dtool::bytes noweld, newer, nopack, damaged;
  chunk3dtool::putchunk(noweld, "XXXX", {1, 2, 3, 4});
  chunk3dtool::bytes in;
  chunk3dtool::putintchunk(in, "VERS", 0x3401);
  chunk3dtool::putchunk(newer, "WELD", in);
  // The buffer is reused from here on: nopack is built while it holds only the version, then the
  // pack chunk and the broken stream are added for damaged. Each file thus passes the checks
  // before the one it is meant to fail.
  in.clear();
  chunk3dtool::putintchunk(in, "VERS", 0x3400);
  chunk3dtool::putchunk(nopack, "WELD", in);
  chunk3dtool::putintchunk(in, "PACK", 0);
  chunk3dtool::bytes stream = {0, 0, 0, 1, 0, 0, 0, 50, 'a', 0};  // one weld, a name past the stream
  chunk3dtool::bytes skinpart;
  chunk3dtool::putchunk(skinpart, "SKIN", chunk3dtool::strm(stream));
  in.insert(in.end(), skinpart.begin(), skinpart.end());
  chunk3dtool::putchunk(damaged, "WELD", in);
  for (const entry &e : {entry{noweld, "vk_skin_loadweld() error: [WELD] not found!"},
                         entry{newer, "vk_skin_loadweld() error: newer version found."},
                         entry{nopack, "vk_skin_loadweld() error: [PACK] not found!"},
                         entry{damaged, "vk_skin_loadweld() error: damaged [SKIN] stream!"}}) {
    std::string bad = write(e.bytes, "bad.weld");
    out = vk_test_capture([&] { vk_skin_loadweld(s, bad.c_str()); });
    EXPECT_NE(out.find(e.line), std::string::npos) << out;
  }
}

// A skin whose level 0 has objects a and b (keys added by clips) and a level 1 of the same names.
class SkinClipTest : public SkinTest {
 protected:
  // Builds the skin and gives it one clip for each size, named clip0, clip1 and so on, laid end to
  // end on level 0's time line.
  vk_tskin *withclips(const std::vector<int> &sizes) {
    vk_tskin *s = imported(chunk3dtool::keyedsquares({"lvod0_a", "lvod0_b", "lvod1_a", "lvod1_b"}));
    // A key lasts 65536 / speed position units, here 65536 / 256 = 256, the unit behind the
    // positions in the tests below.
    vk_scn3d_setquaternspeed(vk_skin_getscn3d(s, 0), 256);
    for (size_t i = 0; i < sizes.size(); i++) {
      // One object name has the level prefix and the other has not; both must find their object, a
      // and b, in level 0.
      vk_tscn3d *clip = loadscene(chunk3dtool::keyedsquares({"lvod0_a", "b"}, sizes[i]));
      vk_test_capture([&] { vk_skin_insertanim(s, clip, ("clip" + std::to_string(i)).c_str()); });
      // The clip's scene is freed right after the insertion, so the skin's keys must not depend on
      // it.
      vk_scn3d_free(clip);
    }
    return s;
  }
};

TEST_F(SkinClipTest, InsertDeleteAndTheTilingOfClips) {
  // The clips start at 0, 10 and 30 and end at 35. The event of a new clip stands at half its
  // size, rounded down: 10 for 20 frames and 2 for 5.
  vk_tskin *s = withclips({10, 20, 5});
  ASSERT_EQ(vk_skin_getnbanim(s), 3);
  EXPECT_EQ(vk_skin_getanimstart(s, 1), 10);
  EXPECT_EQ(vk_skin_getanimstart(s, 2), 30);
  EXPECT_EQ(vk_skin_getanimevent(s, 1), 10);
  EXPECT_EQ(vk_skin_getscn3d(s, 0)->nbmaxanim, 35);
  EXPECT_STREQ(s->scn3d0->obj3d[0].name, "a");
  vk_skin_setanimblendanim(s, 0, 1);
  vk_skin_setanimblendanim(s, 2, 5);  // not a clip: -1
  EXPECT_EQ(vk_skin_getanimblendanim(s, 2), -1);
  vk_skin_setanimblendanim(s, 2, 2);
  // Deleting the middle clip closes the gap and renumbers the blend clips. Clip 0 pointed at the
  // deleted one and gets -1; the last clip pointed at itself as 2 and, now being clip 1, points at
  // 1.
  vk_skin_deleteanim(s, 1);
  ASSERT_EQ(vk_skin_getnbanim(s), 2);
  EXPECT_EQ(vk_skin_getanimstart(s, 1), 10);
  EXPECT_EQ(vk_skin_getanimblendanim(s, 0), -1);
  EXPECT_EQ(vk_skin_getanimblendanim(s, 1), 1);
  EXPECT_EQ(vk_skin_getscn3d(s, 0)->nbmaxanim, 15);
  vk_skin_setanimevent(s, 1, 5);  // not below the size: unchanged
  EXPECT_EQ(vk_skin_getanimevent(s, 1), 2);
  vk_skin_setanimevent(s, 1, 4);
  EXPECT_EQ(vk_skin_getanimevent(s, 1), 4);
  // Replacing keeps blend settings and moves the clips after it.
  vk_skin_setanimblend(s, 0, 2);
  // Four frames replace ten, so the clip after it starts at 4 instead of 10 and the whole line is
  // 4 + 5 = 9 frames long.
  vk_tscn3d *clip = loadscene(chunk3dtool::keyedsquares({"a", "b"}, 4));
  vk_test_capture([&] { vk_skin_replaceanim(s, 0, clip, "short"); });
  vk_scn3d_free(clip);
  EXPECT_STREQ(vk_skin_getanimname(s, 0), "short");
  EXPECT_EQ(vk_skin_getanimsize(s, 0), 4);
  EXPECT_EQ(vk_skin_getanimblend(s, 0), 2);
  EXPECT_EQ(vk_skin_getanimstart(s, 1), 4);
  EXPECT_EQ(vk_skin_getscn3d(s, 0)->nbmaxanim, 9);
  // Without level 0 nothing is added.
  vk_tskin *bare = vk_skin_new();
  skins.push_back(bare);
  clip = loadscene(chunk3dtool::keyedsquares({"a"}, 3));
  vk_skin_insertanim(bare, clip, "x");
  vk_scn3d_free(clip);
  EXPECT_EQ(vk_skin_getnbanim(bare), 0);
  // 77 is a marker: without clips the call returns 0 and must leave the position untouched.
  int pos = 77;
  EXPECT_EQ(vk_skin_updateanim(bare, 0, 0, &pos), 0);
  EXPECT_EQ(pos, 77);
}

TEST_F(SkinClipTest, PositionsWrapRaiseEventsAndBlend) {
  vk_tskin *s = withclips({10, 11});
  ASSERT_EQ(vk_skin_getanimstart(s, 1), 10);
  // A start position is the first frame times the units of a frame: 10 * 256 = 2560. An index
  // outside the table gives 0.
  EXPECT_EQ(vk_skin_initanim(s, 1), 2560);
  EXPECT_EQ(vk_skin_initanim(s, 2), 0);
  EXPECT_EQ(vk_skin_initanim(s, -1), 0);
  vk_skin_setanimevent(s, 1, 5);
  struct entry {
    int last, next, result, written;
  };
  // Frames of the clip: 10 to 20 (len 10 frames), the event at frame 15; 256 units a frame.
  for (const entry &e : {entry{2560, 2600, 0, 2600}, entry{2560, 1000, 0, 2560}, entry{3800, 3900, 2, 3900},
                         entry{3840, 3900, 0, 3900}, entry{4000, 5120, 4, 2560}, entry{4000, 5120 + 5 * 256, 6, 3840},
                         entry{4000, 5120 + 4 * 256, 4, 3584}}) {
    int pos = e.next;
    EXPECT_EQ(vk_skin_updateanim(s, 1, e.last, &pos), e.result) << e.last << " " << e.next;
    EXPECT_EQ(pos, e.written) << e.last << " " << e.next;
  }
  // An index outside is clip 0; a clip of one frame always gives its start and 6.
  int pos = 9999;
  EXPECT_EQ(vk_skin_updateanim(s, 7, 0, &pos), 4);
  // Size 1 leaves a length of 0 frames, with nothing to wrap over: the position goes back to the
  // start and both flags are set, 4 + 2.
  s->anim[1].size = 1;
  pos = 3000;
  EXPECT_EQ(vk_skin_updateanim(s, 1, 0, &pos), 6);
  EXPECT_EQ(pos, 2560);
  struct blend {
    int a, b;
    float factor;
  };
  // The larger of the two clips' settings decides, whichever clip has it: 3 gives 1, 2 gives 0.75,
  // 1 gives 0.5 and 0 gives no blend. These values are exact as floats, so EXPECT_EQ is enough.
  for (const blend &b : {blend{3, 0, 1.0f}, blend{0, 3, 1.0f}, blend{2, 1, 0.75f}, blend{1, 0, 0.5f},
                         blend{0, 0, 0.0f}}) {
    vk_skin_setanimblend(s, 0, b.a);
    vk_skin_setanimblend(s, 1, b.b);
    EXPECT_EQ(vk_skin_initanimblend(s, 0, 1), b.factor) << b.a << " " << b.b;
  }
  EXPECT_EQ(vk_skin_initanimblend(s, 0, 2), 0.0f);
  EXPECT_EQ(vk_skin_initanimblend(nullptr, 0, 1), 0.0f);
  // Without a valid clip on both sides the second index comes back as it is (1 here, 9 below).
  // Between two valid clips it is 0, the clip being left, until clip 1 is given a blend clip,
  // which is then returned.
  EXPECT_EQ(vk_skin_initanimblendanim(s, -1, 1), 1);
  EXPECT_EQ(vk_skin_initanimblendanim(s, 0, 1), 0);
  vk_skin_setanimblendanim(s, 1, 1);
  EXPECT_EQ(vk_skin_initanimblendanim(s, 0, 1), 1);
  EXPECT_EQ(vk_skin_initanimblendanim(s, 0, 9), 9);
}

TEST_F(SkinClipTest, InstallSharesKeysAndFreeingReleasesThemOnce) {
  vk_test_capture([&] { vk_world3d_install(world); });
  vk_tskin *s = withclips({4});
  vk_tscn3d *l0 = vk_skin_getscn3d(s, 0), *l1 = vk_skin_getscn3d(s, 1);
  vk_test_capture([&] { vk_skin_install(world, s); });
  // Level 1 has no keys of its own: its object a points at the very array of level 0's object a,
  // which is why installing and freeing have to keep track of who owns it.
  EXPECT_EQ(l1->obj3d[0].quaternanim.get(), l0->obj3d[0].quaternanim.get());
  EXPECT_EQ(l1->nbmaxanim, 4);
  ASSERT_NE(world->skinscn3d.get(), nullptr);
  // One entry for each of the skin's two level scenes.
  EXPECT_EQ(vk_xarray_getnbcell(world->skinscn3d), 2);
  // A clip added while installed moves level 0's keys: level 1 follows them.
  vk_tscn3d *clip = loadscene(chunk3dtool::keyedsquares({"a", "b"}, 3));
  vk_test_capture([&] { vk_skin_insertanim(s, clip, "more"); });
  vk_scn3d_free(clip);
  EXPECT_EQ(l1->obj3d[0].quaternanim.get(), l0->obj3d[0].quaternanim.get());
  EXPECT_EQ(l1->nbmaxanim, 7);
  vk_skin_fixoneframeanim(s);
  // Freed while installed: the shared keys are released once (the sanitizer checks) and the
  // scenes leave the world's skin-scene list.
  skins.clear();
  vk_test_capture([&] { vk_skin_free(world, s); });
  EXPECT_EQ(vk_xarray_getnbcell(world->skinscn3d), 0);
  vk_tskin *t = withclips({2});
  vk_test_capture([&] { vk_skin_install(world, t); });
  vk_test_capture([&] { vk_skin_uninstall(world, t); });
  // Uninstalling takes the borrowed keys away from level 1, so only level 0 still refers to them
  // when the skin is freed.
  EXPECT_EQ(vk_skin_getscn3d(t, 1)->obj3d[0].quaternanim.get(), nullptr);
  EXPECT_EQ(vk_skin_getscn3d(t, 1)->nbmaxanim, 0);
}

TEST_F(SkinClipTest, FreelodMovesLevelsDownAndCloneBorrowsClips) {
  vk_tskin *s = imported(chunk3dtool::keyedsquares({"lvod0_a", "lvod1_a", "lvod2_a", "lvod2_b"}));
  ASSERT_EQ(vk_skin_getnblod(s), 3);
  // The weld is put on level 2, the only level with two objects. It has to follow its scene down
  // to level 1 when that level is freed, leaving table 2 empty.
  vk_skin_insertweld(s, 2, 0, 1);
  vk_test_capture([&] { vk_skin_freelod(world, s, 1); });
  EXPECT_EQ(vk_skin_getnblod(s), 2);
  EXPECT_EQ(names(vk_skin_getscn3d(s, 1)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(vk_skin_getnbweld(s, 1), 1);
  EXPECT_EQ(vk_skin_getnbweld(s, 2), 0);
  vk_test_capture([&] { vk_skin_freelod(world, s, 5); });
  EXPECT_EQ(vk_skin_getnblod(s), 2);
  vk_tskin *source = withclips({3, 4});
  vk_tskin *target = withclips({2});
  // The source comes first. The target's own clip is replaced by the source's two, and its level 0
  // then points at the source's key arrays, so those must outlive the borrowing.
  vk_test_capture([&] { vk_skin_cloneanim(source, target); });
  EXPECT_EQ(vk_skin_getnbanim(target), 2);
  EXPECT_EQ(target->flag & vk_skin_flagcloneanim, vk_skin_flagcloneanim);
  EXPECT_EQ(vk_skin_getscn3d(target, 0)->obj3d[0].quaternanim.get(),
            vk_skin_getscn3d(source, 0)->obj3d[0].quaternanim.get());
  // Ends the borrowing before TearDown, which frees source ahead of target. The target's former
  // clip does not return: it is left with no clips and no keys.
  vk_skin_uncloneanim(target);
  EXPECT_EQ(vk_skin_getnbanim(target), 0);
  EXPECT_EQ(vk_skin_getscn3d(target, 0)->obj3d[0].quaternanim.get(), nullptr);
}

TEST_F(SkinTest, ProcessWeldsTheLinkedPointsTogether) {
  // Two objects with a point at (0, 0, 0) and one at (2, 0, 0) in the world (b stands at x 4).
  vk_tskin *s = imported(chunk3dtool::keyedsquares({"a", "b"}));
  vk_tscn3d *l0 = vk_skin_getscn3d(s, 0);
  vk_obj3d_setpointsrc3d(&l0->obj3d[0], 0, 0, 0, 0);
  // Object b stands at x 4, so its local x of -2 is 2 in the world. Welded with a's point at 0,
  // both must land halfway, at 1.
  vk_obj3d_setpointsrc3d(&l0->obj3d[1], 0, -2, 0, 0);
  vk_skin_insertweld(s, 0, 0, 1);
  vk_skin_insertweldvertexlink(s, 0, 0, 0, 0);
  vk_tmodelbase base = {};
  base.world3d = world;
  vk_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, vk_skinprocessmode_transform3d);
  const vk_tvector3 &a = l0->obj3d[0].pointdst3d[0], &b = l0->obj3d[1].pointdst3d[0];
  EXPECT_NEAR(a.x, 1.0f, 1e-5);
  EXPECT_NEAR(b.x, 1.0f, 1e-5);
  EXPECT_NEAR(a.y, 0.0f, 1e-5);
  EXPECT_NEAR(b.z, a.z, 1e-6);
  // The unlinked corners keep their places; a placed skin moves by its position.
  EXPECT_NEAR(l0->obj3d[1].pointdst3d[1].x, 5.0f, 1e-5);
  vk_skin_process(s, &base, 0, 10, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, vk_skinprocessmode_transform3d);
  EXPECT_NEAR(l0->obj3d[1].pointdst3d[1].x, 15.0f, 1e-4);
  // Nothing for a missing base, level or scene.
  l0->obj3d[0].pointdst3d[0].x = 99;
  // Level -1 and level 3 lie outside the range, and level 1 has no scene. The marker 99 set above
  // must survive all these calls, which shows that no point was transformed.
  for (int level : {-1, 1, 3}) vk_skin_process(s, &base, level, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1, 0);
  vk_skin_process(s, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1, 0);
  vk_skin_process(nullptr, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1, 0);
  EXPECT_EQ(l0->obj3d[0].pointdst3d[0].x, 99.0f);
  // A link past the points (set behind the checks' back) is skipped.
  vk_tskinvertexlink *l = static_cast<vk_tskinvertexlink *>(vk_xarray_getptrcell(s->weld0[0].vertexlink));
  // Written straight into the array because vk_skin_insertweldvertexlink would refuse it. With its
  // only link skipped, a's point returns to its own place at 0 instead of the welded 1.
  l[0].dstvertex = 1000;
  vk_skin_process(s, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 1.0f, vk_skinprocessmode_transform3d);
  EXPECT_NEAR(l0->obj3d[0].pointdst3d[0].x, 0.0f, 1e-5);
}

}  // namespace
