// The fixture level end to end: mklevel's text form with its program assembled (plain and
// packed), a game program that loads and installs it and calls vk_base_manage with a forced 20 ms
// frame until the level quits with 3 at frame 50; the classes' pass counts; nothing leaks. Then
// the frame's recorded steps: display sequences, the registry callbacks' passes, animation
// counts and 3D sounds through the services.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_eventbox.h"
#include "game/vk_leveltest.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/archivetool.h"
#include "tools/basechunktool.h"

namespace {

class LevelTest : public VkLevelTest {
 protected:
  // The fixture level's file, its program plain or packed.
  static basechunktool::bytes levelbytes(bool packed) { return vk_levelbytes(packed); }
};

int classvar(const char *cls, const char *name) {
  vk_tpim *c = vk_pim_getnamedclass(cls);
  return c ? vk_pim_getvariableint(vk_pim_getnamedvariable(c, name)) : -999;
}

TEST_F(LevelTest, AGameRunsTheFixtureUntilItQuits) {
  for (bool packed : {false, true}) {
    vk_levelgame game(levelbytes(packed), "game.pim.txt");
    ASSERT_NE(game.game, nullptr);
    vk_sys_forcetimer(20);
    std::string out = game.run("main");
    EXPECT_EQ(vk_pim_getvariabledresult(), 503) << (packed ? "packed" : "plain") << "\n" << out;
    EXPECT_EQ(vk_test_executionerrors(out), 0u) << out;
    vk_tbase *base = vk_base_getinstalledbase();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->time, 50 * 20);
    EXPECT_EQ(vk_base_getnbactor(base), 4);  // three walkers and the item
    EXPECT_EQ(classvar("base", "installs"), 2);
    EXPECT_EQ(classvar("base", "frames"), 50);
    EXPECT_EQ(classvar("base", "manages"), 100);
    EXPECT_EQ(classvar("walker", "winstalls"), 3);
    // w2 (LOD distance 100, 5000 away) runs in the first frame only: its camera distance is
    // measured by that frame's display, and 5000 is not below 300.
    EXPECT_EQ(classvar("walker", "wmanages"), 50 + 50 + 1);
    // A restart reads the stored program as install does, plain or packed: fresh classes run
    // their install passes again.
    std::string restarted = vk_test_capture([&] { vk_base_restart(base); });
    EXPECT_EQ(vk_test_executionerrors(restarted), 0u) << restarted;
    EXPECT_TRUE(vk_base_isinstalled(base));
    EXPECT_EQ(classvar("base", "installs"), 2) << (packed ? "packed" : "plain") << "\n" << restarted;
    EXPECT_EQ(classvar("base", "frames"), 0);
    EXPECT_EQ(classvar("walker", "winstalls"), 3);
    game.run("finish");
    EXPECT_EQ(vk_base_getinstalledbase(), nullptr);
    EXPECT_EQ(vk_pim_getnamedclass("walker"), nullptr) << "the level's program goes with it";
  }
}

// ---------------------------------------------------------------------------------------------
// The frame's steps, recorded through the services and the registry.

struct recorder {
  std::vector<std::string> lines;
  void add(const std::string &s) { lines.push_back(s); }
};
recorder *rec = nullptr;

int recmanagecb() {
  int pass = vk_plugin_callbackgetintparameter(1);
  rec->add("managecb " + std::to_string(pass));
  return pass < 2 ? 1 : 0;
}
int recinstallcb() {
  rec->add("installcb " + std::to_string(vk_plugin_callbackgetintparameter(1)));
  return 0;
}

TEST_F(LevelTest, SequencesCallbacksAnimationsAndSounds) {
  recorder r;
  rec = &r;
  vk_tbaseservices s{};
  s.worldenddisplay = [](vk_tworld3d *, int drawn) { rec->add("enddisplay " + std::to_string(drawn)); };
  s.worldstartdisplay = [](vk_tworld3d *, int) { rec->add("startdisplay"); };
  s.skinupdateanim = [](vk_tskin *, int anim, int last, int *pos) {
    rec->add("update " + std::to_string(anim) + " " + std::to_string(last) + " " + std::to_string(*pos));
    return 0;
  };
  s.skininitanim = [](vk_tskin *, int anim) { return anim * 1000; };
  s.soundplay3d = [](const char *name, float, float, float, int, int, int, float, float, float, int, int, float, int) {
    rec->add(std::string("play ") + name);
    return 7;
  };
  s.soundupdate3d = [](int voice, float, float, float, int, int, int, float, float, float, int, int, float) {
    rec->add("update3d " + std::to_string(voice));
  };
  s.soundstop = [](int voice) { rec->add("stop " + std::to_string(voice)); };
  vk_base_setservices(&s);
  vk_plugin_callbackinsert("vk_base_managecb", recmanagecb, 1);
  vk_plugin_callbackinsert("vk_base_installcb", recinstallcb, 1);

  vk_tbase *base = vk_base_new();
  vk_base_insertmodel(base, "m");
  vk_base_insertactor(base, "a", 0, 0, 0, 0, 0, 0, 0);
  vk_base_insertactor(base, "b", 0, 0, 0, 0, 0, 0, 0);
  vk_test_capture([&] { vk_base_install(base); });
  EXPECT_EQ(r.lines, (std::vector<std::string>{"installcb 0"})) << "not asked again after 0";
  vk_tactor *a = vk_base_getindexedactor(base, 0), *b = vk_base_getindexedactor(base, 1);
  a->timefactor = 256;
  a->currentanim = 2;
  a->rendersequence = 1 << 31;  // never drawn: its camera distance stays as set
  b->rendersequence = 1 << 31;
  b->timefactor = 128;
  b->flags |= vk_actor_flagpauseanim;
  // A sound that restarts (flag bit 2) and one that does not.
  for (vk_tactor *x : {a, b}) {
    x->soundstate = 1;
    x->sounddistance = 100;
    x->soundflag = x == a ? 0x4 : 0;
    vk_str_copy(x->soundname, x == a ? "a.wav" : "b.wav");
  }
  base->world3drendersequence = 6;
  vk_sys_forcetimer(40);
  r.lines.clear();
  vk_test_capture([&] { vk_base_manage(base); });
  std::vector<std::string> want = {"managecb 0", "managecb 1", "managecb 2", "update 2 2000 2000", "play a.wav",
                                   "update 0 0 0", "play b.wav", "startdisplay", "enddisplay 0"};
  for (int seq = 1; seq < 32; seq++) {
    want.push_back("startdisplay");
    want.push_back(seq == 1 || seq == 2 ? "enddisplay 1" : "enddisplay 0");
  }
  EXPECT_EQ(r.lines, want);
  EXPECT_EQ(a->animevent & 1, 1);

  // Both actors walk out of hearing: a waits to play again, b stays stopped; back in, only a plays.
  base->world3drendersequence = 0;
  for (int frame = 0; frame < 3; frame++) {
    for (vk_tactor *x : {a, b}) x->pos[0] = frame == 1 ? 500.0f : 0.0f;
    r.lines.clear();
    vk_test_capture([&] { vk_base_manage(base); });
    std::vector<std::string> sounds;
    for (const std::string &l : r.lines)
      if (l.rfind("play", 0) == 0 || l.rfind("stop", 0) == 0 || l.rfind("update3d", 0) == 0) sounds.push_back(l);
    const std::vector<std::string> expected[3] = {
        {"update3d 7", "update3d 7"}, {"stop 7", "stop 7"}, {"play a.wav"}};
    EXPECT_EQ(sounds, expected[frame]) << frame;
  }
  EXPECT_EQ(a->soundstate, 2);
  EXPECT_EQ(b->soundstate, 0);
  EXPECT_EQ(b->animcount, 0) << "paused";
  EXPECT_EQ(a->animcount, 2000 + 3 * 40);
  vk_test_capture([&] { vk_base_uninstall(base); });
  vk_base_free(base);
  rec = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The fixture's memory-card save: the freshly installed level's bytes (its event box, then its
// four actors: three walkers and the item) as stored; a save of a level that has moved on, loaded
// into a fresh install of the same level file, saves the same bytes again, its places exact and
// the previous and collision places reset to them. (The actors take their models' cylinders
// through the actor module's hooks, which these tests leave at their stand-ins: 0 and 0.)

const char *kFixtureSave =
    // "BASE"
    "42415345"
    // event box: "EVEN", enabled, x y z, "even"
    "4556454e000000010000000000000000439600006576656e"
    // each actor: "ACTR", x y z, angles, model, display, head angles, cylinder, collisions, "actr"
    // w0
    "414354520000000000000000000000000000000000000000000000000000000000000001000000000000000000000000000000000000000000000001000000010000000161637472"
    // w1 (x 100, turned 2048)
    "4143545242c8000000000000000000000000000000000800000000000000000000000001000000000000000000000000000000000000000000000001000000010000000161637472"
    // w2 (x 5000)
    "41435452459c400000000000000000000000000000000000000000000000000000000001000000000000000000000000000000000000000000000001000000010000000161637472"
    // the item coin (model 1 at 10 0 10)
    "414354524120000000000000412000000000000000000000000000000000000100000001000000000000000000000000000000000000000000000001000000010000000161637472"
    // "base"
    "62617365";

std::string hexof(const basechunktool::bytes &b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) s += {digits[c >> 4], digits[c & 15]};
  return s;
}

struct installedlevel {
  void *file = nullptr;
  vk_tbase *base = nullptr;
  explicit installedlevel(const basechunktool::bytes &bytes) {
    file = vk_mem_copyalloc(bytes.data(), static_cast<int>(bytes.size()), VK_HERE);
    vk_filememory_directinstall("level.wld", file, static_cast<int>(bytes.size()), 1);
    base = vk_base_load("level.wld");
    if (base) vk_base_install(base);
  }
  ~installedlevel() {
    if (base) {
      vk_base_uninstall(base);
      vk_base_free(base);
    }
    vk_filememory_uninstall("level.wld");
    vk_mem_dealloc(file, VK_HERE);
  }
  installedlevel(const installedlevel &) = delete;
  installedlevel &operator=(const installedlevel &) = delete;
  basechunktool::bytes save() {
    vk_tstream *s = vk_stream_new();
    vk_base_setmemorycardstream(s);
    basechunktool::bytes out;
    if (vk_base_memorycardsave(base) == 0) {
      const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
      out.assign(p, p + vk_stream_getsize(s));
    }
    vk_base_setmemorycardstream(nullptr);
    vk_stream_free(s);
    return out;
  }
  int load(const basechunktool::bytes &b) {
    vk_tstream *s = vk_stream_new();
    memcpy(vk_stream_writebuffer(s, static_cast<int>(b.size())), b.data(), b.size());
    vk_stream_setpos(s, 0);
    vk_base_setmemorycardstream(s);
    int result = vk_base_memorycardload(base);
    vk_base_setmemorycardstream(nullptr);
    vk_stream_free(s);
    return result;
  }
};

TEST_F(LevelTest, TheFixturesSaveAndItsRoundTripThroughAFreshInstall) {
  const basechunktool::bytes file = levelbytes(false);
  basechunktool::bytes moved;
  float places[4][3];
  {
    installedlevel level(file);
    ASSERT_NE(level.base, nullptr);
    ASSERT_EQ(vk_base_getnbactor(level.base), 4);
    EXPECT_EQ(hexof(level.save()), kFixtureSave);
    // The level moves on: places that are not round in binary, angles, the event box.
    for (int i = 0; i < 4; i++) {
      vk_tactor *a = vk_base_getindexedactor(level.base, i);
      for (int k = 0; k < 3; k++) places[i][k] = a->pos[k] = 0.1f * static_cast<float>(i + 1) + 1000.3f * k;
      a->ang[1] = 77 * i + 1;
    }
    vk_eventbox_setpos(vk_base_getindexedeventbox(level.base, 0), 1.5f, -2.25f, 3.125f);
    moved = level.save();
    ASSERT_FALSE(moved.empty());
  }
  installedlevel fresh(file);
  ASSERT_NE(fresh.base, nullptr);
  for (int i = 0; i < 4; i++) {
    vk_tactor *a = vk_base_getindexedactor(fresh.base, i);
    for (int k = 0; k < 3; k++) a->previouspos[k] = a->colpos[k] = -9.0f;
  }
  ASSERT_EQ(fresh.load(moved), 0);
  EXPECT_EQ(fresh.save(), moved);
  for (int i = 0; i < 4; i++) {
    vk_tactor *a = vk_base_getindexedactor(fresh.base, i);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(a->pos[k], places[i][k]) << i << " " << k;
      EXPECT_EQ(a->previouspos[k], a->pos[k]) << i << " " << k;
      EXPECT_EQ(a->colpos[k], a->pos[k]) << i << " " << k;
    }
    EXPECT_EQ(a->ang[1], 77 * i + 1);
  }
}

}  // namespace
