// An actor's animation step over a skin of four clips for 200 frames of forced, uneven lengths
// (animation changes, a pause, time factor changes) equals the numpy model of the step
// (tests/tools/actoranimmodel.py): counts, events 1, 2 and 4, blend source and count, the blend
// factor's growth of 0.003 a millisecond.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/vk_sys.h"
#include "eng3d/vk_scn3d.h"
#include "game/test_pathfixture.h"
#include "game/vk_actortest.h"
#include "game/vk_base.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

#ifndef _WIN32  // the model runs in python3 with numpy, which the Windows runs do not have

namespace {

vk_tskin *g_skin = nullptr;
vk_tskin *skinof(vk_tmodel *) { return g_skin; }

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
    s.modelgetcustomskin = [](vk_tmodel *) { return 0; };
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
  vk_actor_enableblendanim(a);
  const int anims[] = {1, 2, 0, 3, 1, 1, 2, 0};
  std::vector<std::array<int, 6>> engine;
  std::vector<float> factors;
  int timefactor = 256;
  for (int k = 0; k < 200; k++) {
    int timer = 10 + (k * 37) % 50;
    if (k % 25 == 3) vk_actor_setnextanim(a, anims[k / 25]);
    if (k == 60) timefactor = 512;
    if (k == 160) timefactor = 100;
    vk_actor_settimefactor(a, timefactor);
    bool paused = k >= 120 && k < 140;
    if (paused)
      vk_actor_pauseanim(a);
    else
      vk_actor_resumeanim(a);
    in << "F " << timer << " " << a->currentanim << " " << timefactor << " " << paused << "\n";
    vk_sys_forcetimer(timer);
    vk_base_manageactoranim(&level, a);
    engine.push_back({a->activeanim, a->animcount, a->lastcount, a->animevent, a->blendanimnumber, a->blendanimcount});
    factors.push_back(a->blendanimfactor);
  }
  std::vector<std::string> lines = vk_testpath::runmodel("actoranimmodel.py", "", in.str());
  ASSERT_EQ(lines.size(), 200u);
  int events[8] = {};
  for (int k = 0; k < 200; k++) {
    std::istringstream s(lines[k]);
    std::array<int, 6> m;
    float factor;
    for (int &v : m) s >> v;
    s >> factor;
    ASSERT_FALSE(s.fail()) << lines[k];
    EXPECT_EQ(engine[k], m) << "frame " << k << ": " << lines[k];
    EXPECT_EQ(factors[k], factor) << "frame " << k << ": " << lines[k];
    events[engine[k][3] & 7]++;
    if (HasFailure()) break;
  }
  // Every event is met: the change (1), the event frame (2), the loop (4).
  int seen = 0;
  for (int e = 1; e < 8; e++)
    if (events[e]) seen |= e;
  EXPECT_EQ(seen, 7);
}

}  // namespace

#endif
