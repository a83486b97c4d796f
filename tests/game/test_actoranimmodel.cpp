// An actor's animation step over a skin of four clips for 200 frames of forced, uneven lengths
// (animation changes, a pause, time factor changes) equals the numpy model of the step
// (tests/tools/actoranimmodel.py): counts, events 1, 2 and 4, blend source and count, the blend
// factor's growth of 0.003 a millisecond. Once through the skin module's own steps, once with
// native start and update entries of the level's registry (a custom skin) that record their
// parameters.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/vk_sys.h"
#include "eng3d/vk_scn3d.h"
#include "game/test_pathfixture.h"
#include "game/vk_actortest.h"
#include "game/vk_base.h"
#include "script/vk_plugin.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

#ifndef _WIN32  // the model runs in python3 with numpy, which the Windows runs do not have

namespace {

vk_tskin *g_skin = nullptr;
vk_tskin *skinof(vk_tmodel *) { return g_skin; }
bool g_custom = false;

// The start entry's calls: the model and the animation.
struct call {
  void *object;
  int anim, unused;
};
std::vector<call> g_inits;
int initanimcb() {
  g_inits.push_back({vk_plugin_callbackgetvoidparameter(0), vk_plugin_callbackgetintparameter(1), 0});
  return vk_skin_initanim(g_skin, vk_plugin_callbackgetintparameter(1));
}
// The update entry's calls: the actor, the animation and the count it advances in place.
std::vector<call> g_updates;
int updateanimcb() {
  void *actor = vk_plugin_callbackgetvoidparameter(0);
  int anim = vk_plugin_callbackgetintparameter(1), last = vk_plugin_callbackgetintparameter(2);
  int *count = static_cast<int *>(vk_plugin_callbackgetvoidparameter(3));
  g_updates.push_back({actor, anim, count ? 0 : 1});
  return count ? vk_skin_updateanim(g_skin, anim, last, count) : 0;
}

class ActorAnimModelTest : public vk_actortest::LevelTest<WorldTest> {
 protected:
  void SetUp() override {
    vk_actortest::LevelTest<WorldTest>::SetUp();
    world = vk_world3d_new("w");
    g_skin = vk_skin_new();
    vk_tscn3d *scene = loadscene(chunk3dtool::keyedsquares({"a", "b"}));
    vk_test_capture([&] { vk_skin_setscn3d(world, g_skin, scene); });
    vk_scn3d_setquaternspeed(vk_skin_getscn3d(g_skin, 0), 160);
    for (int size : {10, 11, 6, 1}) {
      vk_tscn3d *clip = loadscene(chunk3dtool::keyedsquares({"a", "b"}, size));
      vk_test_capture([&] { vk_skin_insertanim(g_skin, clip, "clip"); });
      vk_scn3d_free(clip);
    }
    vk_skin_setanimevent(g_skin, 0, 4);
    vk_skin_setanimevent(g_skin, 1, 7);
    vk_skin_setanimblend(g_skin, 0, 1);
    vk_skin_setanimblend(g_skin, 1, 2);
    vk_skin_setanimblend(g_skin, 2, 1);
    vk_skin_setanimblendanim(g_skin, 2, 0);
    vk_tactorhooks h = *vk_actor_gethooks();
    h.getmodelskin = skinof;
    vk_actor_sethooks(&h);
    vk_tbaseservices s = {};
    s.modelgetskin = skinof;
    s.modelgetcustomskin = [](vk_tmodel *) { return g_custom ? 1 : 0; };
    s.skingetnbanim = vk_skin_getnbanim;
    s.skininitanim = vk_skin_initanim;
    s.skinupdateanim = vk_skin_updateanim;
    s.skininitanimblendanim = vk_skin_initanimblendanim;
    s.skininitanimblend = vk_skin_initanimblend;
    vk_base_setservices(&s);
    lv().addmodel("m");
    a = lv().addactor(0, 0, 0, 0);
    std::memset(&level, 0, sizeof level);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    vk_plugin_callbackfree();
    g_custom = false;
    vk_base_setservices(nullptr);
    vk_test_capture([&] { vk_skin_free(world, g_skin); });
    g_skin = nullptr;
    vk_test_capture([&] { vk_world3d_free(world); });
    vk_actortest::LevelTest<WorldTest>::TearDown();
  }
  vk_tscn3d *loadscene(const chunk3dtool::scene &d) {
    std::string path = write(chunk3dtool::scen(d), "c.scn");
    vk_tscn3d *s = nullptr;
    vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    return s;
  }
  vk_tworld3d *world = nullptr;
  vk_tbase level;
  vk_tactor *a = nullptr;
};

TEST_F(ActorAnimModelTest, TwoHundredFramesEqualTheModel) {
  ASSERT_EQ(vk_skin_getnbanim(g_skin), 4);
  std::ostringstream in;
  in << "S 160\n";
  for (int i = 0; i < 4; i++)
    in << "C " << vk_skin_getanimstart(g_skin, i) << " " << vk_skin_getanimsize(g_skin, i) << " "
       << vk_skin_getanimevent(g_skin, i) << "\n";
  // The skin's blend source and factor of each change, as the skin answers them.
  for (int from = 0; from < 4; from++)
    for (int to = 0; to < 4; to++) {
      char factor[32];
      std::snprintf(factor, sizeof factor, "%.9g", vk_skin_initanimblend(g_skin, from, to));
      in << "B " << from << " " << to << " " << vk_skin_initanimblendanim(g_skin, from, to) << " " << factor << "\n";
    }
  const int anims[] = {1, 2, 0, 3, 1, 1, 2, 0};
  auto timer = [](int k) { return 10 + (k * 37) % 50; };
  auto timefactor = [](int k) { return k < 60 ? 256 : k < 160 ? 512 : 100; };
  auto paused = [](int k) { return k >= 120 && k < 140; };
  std::vector<int> asked(200);
  for (int k = 0; k < 200; k++) asked[k] = k < 3 ? 0 : anims[(k - 3) / 25];
  for (int k = 0; k < 200; k++)
    in << "F " << timer(k) << " " << asked[k] << " " << timefactor(k) << " " << paused(k) << "\n";
  std::vector<std::string> lines = vk_testpath::runmodel("actoranimmodel.py", "", in.str());
  ASSERT_EQ(lines.size(), 200u);

  for (bool registry : {false, true}) {
    SCOPED_TRACE(registry ? "registry entries" : "the skin's own steps");
    g_custom = registry;
    g_inits.clear();
    level.initanimcb = registry ? vk_plugin_callbackinsert("vk_skin_initanimcb", initanimcb, 1) : nullptr;
    g_updates.clear();
    level.updateanimcb = registry ? vk_plugin_callbackinsert("vk_skin_updateanimcb", updateanimcb, 1) : nullptr;
    vk_actor_uninstall(a);
    vk_actor_install(a);
    a->blendanimnumber = a->blendanimcount = 0;  // as a new actor's
    vk_actor_enableblendanim(a);
    int events[8] = {}, changes = 0;
    for (int k = 0; k < 200; k++) {
      if (k % 25 == 3) vk_actor_setnextanim(a, asked[k]);
      vk_actor_settimefactor(a, timefactor(k));
      if (paused(k))
        vk_actor_pauseanim(a);
      else
        vk_actor_resumeanim(a);
      vk_sys_forcetimer(timer(k));
      int before = a->activeanim;
      vk_base_manageactoranim(&level, a);
      std::array<int, 6> engine = {a->activeanim, a->animcount,       a->lastcount,
                                   a->animevent,  a->blendanimnumber, a->blendanimcount};
      std::istringstream s(lines[k]);
      std::array<int, 6> m;
      float factor;
      for (int &v : m) s >> v;
      s >> factor;
      ASSERT_FALSE(s.fail()) << lines[k];
      EXPECT_EQ(engine, m) << "frame " << k << ": " << lines[k];
      EXPECT_EQ(a->blendanimfactor, factor) << "frame " << k << ": " << lines[k];
      events[engine[3] & 7]++;
      if (before != a->activeanim) changes++;
      if (registry) {
        // An update asked of the actor every frame, with its own count.
        ASSERT_EQ(g_updates.size(), size_t(k + 1));
        EXPECT_EQ(g_updates.back().object, static_cast<void *>(a));
        EXPECT_EQ(g_updates.back().anim, a->activeanim);
        EXPECT_EQ(g_updates.back().unused, 0) << "no count handed to the update entry";
        // A start asked of the model at each change.
        ASSERT_EQ(g_inits.size(), size_t(changes));
        if (changes) {
          EXPECT_EQ(g_inits.back().object, static_cast<void *>(a->model.get()));
          EXPECT_EQ(g_inits.back().anim, a->activeanim);
        }
      }
      if (HasFailure()) break;
    }
    // Every event is met: the change (1), the event frame (2), the loop (4).
    int seen = 0;
    for (int e = 1; e < 8; e++)
      if (events[e]) seen |= e;
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(changes, 7);
  }
}

}  // namespace

#endif
