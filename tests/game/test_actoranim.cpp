// Actor animation and sound: the asked-for animation brought into the skin's range, time factor
// limits, restart, pause, and the remembered sound's states as the camera moves, over a skin of
// five animations and sound voices given through the level's services.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/vk_actortest.h"
#include "eng3d/vk_scn3d.h"
#include "game/vk_base.h"

namespace {

using vk_actortest::ActorTest;

struct played {
  int voice;
  float x, y, z;  // the listener
  float distance;
  int flag;
};
std::vector<played> g_played;
std::vector<int> g_stopped;
int g_nextvoice = 0;

vk_tskin *fakeskin(vk_tmodel *model) { return reinterpret_cast<vk_tskin *>(model); }
int nocustomskin(vk_tmodel *) { return 0; }
int nbanim(vk_tskin *) { return 5; }
vk_tscn3d *g_scene = nullptr;
vk_tscn3d *scene(vk_tskin *, int level) { return level == 0 ? g_scene : nullptr; }
int animstart(vk_tskin *, int anim) { return 40000 + anim; }
int animsize(vk_tskin *, int) { return 1; }
int initanim(vk_tskin *, int anim) { return anim * 1000; }
int play3d(const char *, float x0, float y0, float z0, int, int, int, float, float, float, int, int, float distance,
           int flag) {
  g_played.push_back({g_nextvoice, x0, y0, z0, distance, flag});
  return g_nextvoice;
}
void stop(int voice) { g_stopped.push_back(voice); }

class ActorAnimTest : public ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    vk_tactorhooks h = *vk_actor_gethooks();
    h.getmodelskin = fakeskin;
    vk_actor_sethooks(&h);
    vk_tbaseservices s = {};
    s.modelgetskin = fakeskin;
    s.modelgetcustomskin = nocustomskin;
    s.skingetnbanim = nbanim;
    s.skininitanim = initanim;
    s.skingetscn3d = scene;
    s.skingetanimstart = animstart;
    s.skingetanimsize = animsize;
    s.soundplay3d = play3d;
    s.soundstop = stop;
    vk_base_setservices(&s);
    g_played.clear();
    g_stopped.clear();
    g_nextvoice = 7;
    lv().addmodel("m");
    a = lv().addactor(0, 0, 0, 0);
    std::memset(&camera, 0, sizeof camera);
  }
  void TearDown() override {
    vk_base_setservices(nullptr);
    ActorTest::TearDown();
  }
  // A level record that only carries the camera the sounds are heard from.
  vk_tbase *level() { return &camera; }
  vk_tbase camera;
  vk_tactor *a = nullptr;
};

TEST_F(ActorAnimTest, NextAnimTimeFactorAndRestart) {
  struct {
    int asked, stored;
  } anims[] = {{7, 4}, {-3, 0}, {2, 2}, {4, 4}, {5, 4}};
  for (auto &r : anims) {
    vk_actor_setnextanim(a, r.asked);
    EXPECT_EQ(vk_actor_getcurrentanim(a), r.stored) << r.asked;
  }
  struct {
    int asked, stored;
  } factors[] = {{100000, 65536}, {-5, 0}, {256, 256}, {65536, 65536}};
  for (auto &r : factors) {
    vk_actor_settimefactor(a, r.asked);
    EXPECT_EQ(vk_actor_gettimefactor(a), r.stored) << r.asked;
  }
  EXPECT_EQ(vk_actor_getnbanim(a), 5);

  // Asking for the running animation restarts nothing; resetanimcount does.
  vk_actor_setnextanim(a, 2);
  vk_actor_resetanimcount(a);
  EXPECT_EQ(a->activeanim, 2);
  EXPECT_EQ(vk_actor_getanimcount(a), 2000);
  vk_actor_setanimcount(a, 2500);
  a->blendanimfactor = 0.5f;
  vk_actor_setnextanim(a, 2);
  EXPECT_EQ(vk_actor_getanimcount(a), 2500);
  vk_actor_resetanimcount(a);
  EXPECT_EQ(vk_actor_getanimcount(a), 2000);
  EXPECT_EQ(vk_actor_getlastcount(a), 2000);
  EXPECT_EQ(vk_actor_getblendanimfactor(a), 1.0f);

  // Flags.
  vk_actor_pauseanim(a);
  EXPECT_EQ(vk_actor_isanimpaused(a), 1);
  vk_actor_resumeanim(a);
  EXPECT_EQ(vk_actor_isanimpaused(a), 0);
  vk_actor_disableblendanim(a);
  EXPECT_EQ(vk_actor_isblendanim(a), 0);
  vk_actor_enableshadow(a);
  EXPECT_EQ(vk_actor_isshadowenabled(a), 1);
  a->animevent = 5;
  vk_actor_resetanimevent(a);
  EXPECT_EQ(vk_actor_getanimevent(a), 0);

  // Without a model: nothing, 0; without a scene the random frame leaves the counts.
  vk_tactor *bare = vk_actor_new();
  vk_actor_setnextanim(bare, 3);
  EXPECT_EQ(vk_actor_getnbanim(bare), 0);
  EXPECT_EQ(vk_actor_getcurrentanim(bare), 0);
  vk_actor_free(bare);
  vk_actor_randomanimcount(a);
  EXPECT_EQ(vk_actor_getanimcount(a), 2000);
}

// Frames past 32767 times 65536 do not overflow; a scene without time steps keeps the count.
TEST_F(ActorAnimTest, RandomFrameOfLongAnimations) {
  g_scene = vk_scn3d_new();
  a->activeanim = 2;
  a->lastcount = 77;
  a->blendanimfactor = 0.25f;
  struct {
    int quatern, morph;
    int count;
  } rows[] = {
      {160, 0, static_cast<int>(int64_t(40002) * 65536 / 160)},
      {0, 320, static_cast<int>(int64_t(40002) * 65536 / 320)},
      {0, 0, 77},
  };
  for (const auto &r : rows) {
    vk_scn3d_setquaternspeed(g_scene, r.quatern);
    vk_scn3d_setmorphspeed(g_scene, r.morph);
    a->lastcount = 77;
    vk_actor_randomanimcount(a);
    EXPECT_EQ(vk_actor_getanimcount(a), r.count) << r.quatern << " " << r.morph;
    EXPECT_EQ(vk_actor_getlastcount(a), r.count);
    EXPECT_EQ(vk_actor_getblendanimfactor(a), 1.0f);
  }
  a->activeanim = 5;  // outside the skin's animations: nothing
  a->animcount = 1;
  vk_actor_randomanimcount(a);
  EXPECT_EQ(vk_actor_getanimcount(a), 1);
  vk_scn3d_free(g_scene);
  g_scene = nullptr;
}

TEST_F(ActorAnimTest, SoundStatesFollowTheCamera) {
  a->pos[0] = 100.0f;
  // Out of range, looping: waits in state 1, nothing plays.
  vk_actor_playsound(level(), a, "hum.wav", 200, 256, 50.0f, 0x4);
  EXPECT_EQ(vk_actor_getsoundstate(a), 1);
  EXPECT_TRUE(g_played.empty());
  // The camera comes within range: the frame starts it (state 2).
  camera.camerapos[0] = 80.0f;
  vk_base_manageactoranim(level(), a);
  ASSERT_EQ(g_played.size(), 1u);
  EXPECT_EQ(g_played[0].x, 80.0f);
  EXPECT_EQ(vk_actor_getsoundstate(a), 2);
  EXPECT_EQ(a->soundvoice, 7);
  // Out of range again: stopped, back to waiting with the loop flag.
  camera.camerapos[0] = -100.0f;
  vk_base_manageactoranim(level(), a);
  EXPECT_EQ(g_stopped, std::vector<int>{7});
  EXPECT_EQ(vk_actor_getsoundstate(a), 1);
  // Within range, no voice given: stays waiting.
  camera.camerapos[0] = 90.0f;
  g_nextvoice = -1;
  vk_base_manageactoranim(level(), a);
  EXPECT_EQ(vk_actor_getsoundstate(a), 1);
  // A voice: playing; the stop ends it; a lock-voice sound without loop goes to 0 out of range.
  g_nextvoice = 3;
  vk_base_manageactoranim(level(), a);
  EXPECT_EQ(vk_actor_getsoundstate(a), 2);
  vk_actor_stopsound(a);
  EXPECT_EQ(g_stopped.back(), 3);
  EXPECT_EQ(vk_actor_getsoundstate(a), 0);
  g_nextvoice = 4;
  vk_actor_playsound(level(), a, "lock.wav", 200, 256, 50.0f, 0x2);
  EXPECT_EQ(vk_actor_getsoundstate(a), 2);
  camera.camerapos[0] = -100.0f;
  vk_base_manageactoranim(level(), a);
  EXPECT_EQ(g_stopped.back(), 4);
  EXPECT_EQ(vk_actor_getsoundstate(a), 0);
  // Not remembered: plays in range, the state stays.
  camera.camerapos[0] = 100.0f;
  vk_actor_playsound(level(), a, "once.wav", 200, 256, 50.0f, 0);
  EXPECT_EQ(g_played.back().flag, 0);
  EXPECT_EQ(vk_actor_getsoundstate(a), 0);
  // Skipped for distance while playing: stopped (a loop waits again).
  g_nextvoice = 5;
  vk_actor_playsound(level(), a, "hum.wav", 200, 256, 50.0f, 0x4);
  EXPECT_EQ(vk_actor_getsoundstate(a), 2);
  a->loddistance = 10.0f;
  a->cameradistance = 40.0f;
  vk_base_manageactoranim(level(), a);
  EXPECT_EQ(g_stopped.back(), 5);
  EXPECT_EQ(vk_actor_getsoundstate(a), 1);
}

TEST_F(ActorAnimTest, RememberedPlainSoundCanBeStopped) {
  // Distance below 1: a plain sound, remembered in state 0; its voice can still be stopped.
  vk_actor_playsound(level(), a, "beep.wav", 200, 256, 0.5f, 0x4);
  EXPECT_EQ(vk_actor_getsoundstate(a), 0);
  EXPECT_TRUE(g_played.empty());
  a->soundvoice = 9;  // as a voice the driver gave
  vk_actor_stopsound(a);
  EXPECT_EQ(g_stopped, std::vector<int>{9});
  EXPECT_EQ(a->soundvoice, -1);
  vk_actor_stopsound(a);  // once only
  EXPECT_EQ(g_stopped.size(), 1u);
  // Bad input: an empty name, a null actor or level play nothing.
  vk_actor_playsound(level(), a, "", 200, 256, 50.0f, 0x4);
  vk_actor_playsound(nullptr, a, "x.wav", 200, 256, 50.0f, 0x4);
  vk_actor_playsound(level(), nullptr, "x.wav", 200, 256, 50.0f, 0x4);
  EXPECT_TRUE(g_played.empty());
  EXPECT_EQ(vk_actor_getsoundstate(nullptr), -1);
}

// A remembered voice does not outlive the sound that replaces it, nor the actor's uninstall: in
// state 0 (a plain sound) and in state 2 (a 3D loop in range).
TEST_F(ActorAnimTest, RememberedVoicesStopOnReplayAndUninstall) {
  vk_actor_playsound(level(), a, "beep.wav", 200, 256, 0.5f, 0x2);
  a->soundvoice = 9;  // as a voice the driver gave
  camera.camerapos[0] = 10.0f;
  g_nextvoice = 4;
  vk_actor_playsound(level(), a, "hum.wav", 200, 256, 50.0f, 0x4);
  EXPECT_EQ(g_stopped, std::vector<int>{9});
  EXPECT_EQ(vk_actor_getsoundstate(a), 2);
  vk_actor_uninstall(a);
  EXPECT_EQ(g_stopped, (std::vector<int>{9, 4}));
  EXPECT_EQ(vk_actor_getsoundstate(a), 0);
}

}  // namespace
