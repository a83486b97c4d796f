// An actor's remembered sound on the sound module's real voices (SDL's disk audio driver): every
// transition of the sound states as the level camera moves, each voice read back from the
// driver's stored state, volume and panning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/vk_driversound.h"
#include "game/vk_actortest.h"
#include "game/vk_base.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"
#include "sound/vk_soundtest.h"

namespace {

using vk_actortest::ActorTest;

int playing(int voice) { return voice >= 0 && vk_sound_getstate(voice) == vk_soundstate_playing ? 1 : 0; }
// The number of driver voices playing.
int nbplaying() {
  int n = 0;
  for (int v = 0; v < vk_sound_nbvoice; v++) n += playing(v);
  return n;
}

class ActorSoundTest : public ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    disk = soundtest::tmppath("actorsound.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    vk_sound_clearmodule();
    vk_sound_init();
    ASSERT_EQ(vk_driver_issoundenabled(), 1);
    vk_sound_setglobalvolume(256);
    vk_tbaseservices s = {};
    s.modelgetskin = [](vk_tmodel *) -> vk_tskin * { return nullptr; };
    s.modelgetcustomskin = [](vk_tmodel *) { return 0; };
    s.skininitanim = [](vk_tskin *, int) { return 0; };
    s.skinupdateanim = [](vk_tskin *, int, int, int *) { return 0; };
    s.skininitanimblendanim = [](vk_tskin *, int, int anim) { return anim; };
    s.skininitanimblend = [](vk_tskin *, int, int) { return 1.0f; };
    s.soundplay3d = vk_sound_play3d;
    s.soundupdate3d = vk_sound_update3d;
    s.soundstop = vk_sound_stop;
    vk_base_setservices(&s);
    // Ten seconds of sound: no voice ends on its own while the test runs.
    soundtest::soun f;
    f.version = 8530;
    f.freq = 44100;
    f.samp = soundtest::bytesof(std::vector<int16_t>(441000, 1000));
    file = std::make_unique<soundtest::memoryfile>("hum.snd", soundtest::sounbytes(f));
    lv().addmodel("m");
    a = lv().addactor(0, 50.0f, 0.0f, 0.0f);
    std::memset(&level, 0, sizeof level);
    level.cameraang[1] = 2048;  // the listener looks along +x
  }
  void TearDown() override {
    vk_sound_stopall();
    vk_sound_reset();
    file.reset();
    unlink(disk.c_str());
    vk_base_setservices(nullptr);
    ActorTest::TearDown();
  }
  void camera(float x, float z) {
    level.camerapos[0] = x;
    level.camerapos[2] = z;
  }
  void frame() { vk_base_manageactoranim(&level, a); }
  std::string disk;
  std::unique_ptr<soundtest::memoryfile> file;
  vk_tbase level;  // a level record that only carries the camera the sounds are heard from
  vk_tactor *a = nullptr;
};

TEST_F(ActorSoundTest, StatesFollowTheCameraOnTheDriversVoices) {
  const int law50 = (127 * 200) >> 8, law25 = (191 * 200) >> 8;  // half and a quarter of the range away
  struct row {
    const char *what;
    char op;  // 'p' play "hum.snd" (flag), 'm' play "missing.snd" (flag), 'f' frame, 's' stop
    int flag;
    float camx, camz;
    int state;
    int voiceplaying;     // the remembered voice plays on the driver
    int volume, panning;  // its stored values, when it plays
    int voices;           // driver voices playing
  } rows[] = {
      {"play in range, looping", 'p', 0x4, 0, 0, 2, 1, law50, 0, 1},
      {"frame, nearer: updated", 'f', 0, 25, 0, 2, 1, law25, 0, 1},
      {"frame, to one side", 'f', 0, 50, 50, 2, 1, law50, 255, 1},
      {"frame, to the other side", 'f', 0, 50, -50, 2, 1, law50, -255, 1},
      {"frame, out of range with 0x4: waits", 'f', 0, -100, 0, 1, 0, 0, 0, 0},
      {"frame, still out of range", 'f', 0, -100, 0, 1, 0, 0, 0, 0},
      {"frame, back in range: plays again", 'f', 0, 0, 0, 2, 1, law50, 0, 1},
      {"stop", 's', 0, 0, 0, 0, 0, 0, 0, 0},
      {"frame after the stop: silent", 'f', 0, 0, 0, 0, 0, 0, 0, 0},
      {"play in range, locked voice", 'p', 0x2, 0, 0, 2, 1, law50, 0, 1},
      {"frame, out of range without 0x4: done", 'f', 0, -100, 0, 0, 0, 0, 0, 0},
      {"frame, back in range: stays done", 'f', 0, 0, 0, 0, 0, 0, 0, 0},
      {"play out of range, looping: waits", 'p', 0x4, -100, 0, 1, 0, 0, 0, 0},
      {"frame, in range: plays", 'f', 0, 25, 0, 2, 1, law25, 0, 1},
      {"replay: the former voice stops first", 'p', 0x4, 0, 0, 2, 1, law50, 0, 1},
      {"stop", 's', 0, 0, 0, 0, 0, 0, 0, 0},
      {"a missing sound out of range waits", 'm', 0x4, -100, 0, 1, 0, 0, 0, 0},
      {"frame, in range, no voice given: waits", 'f', 0, 0, 0, 1, 0, 0, 0, 0},
      {"stop while waiting", 's', 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    camera(r.camx, r.camz);
    if (r.op == 'p' || r.op == 'm')
      vk_actor_playsound(&level, a, r.op == 'p' ? "hum.snd" : "missing.snd", 200, 256, 100.0f, r.flag);
    else if (r.op == 'f')
      frame();
    else
      vk_actor_stopsound(a);
    EXPECT_EQ(vk_actor_getsoundstate(a), r.state);
    int voice = r.state == 2 ? a->soundvoice : -1;
    EXPECT_EQ(playing(voice), r.voiceplaying);
    if (r.voiceplaying) {
      EXPECT_EQ(vk_sound_getvolume(voice), r.volume);
      EXPECT_EQ(vk_sound_getpanning(voice), r.panning);
    }
    EXPECT_EQ(nbplaying(), r.voices);
  }
}

// A remembered plain sound (distance below 1) plays in 2D, stays in state 0, and its voice is
// stopped by stopsound, by a replay and by uninstall; so is a skipped actor's 3D voice.
TEST_F(ActorSoundTest, PlainSoundsAndSkippedActorsStopTheirVoices) {
  struct row {
    const char *what;
    int flag;
    char end;  // 's' stopsound, 'p' a replay, 'u' uninstall
  } rows[] = {
      {"stopsound", 0x4, 's'},
      {"a locked voice, stopsound", 0x2, 's'},
      {"a replay", 0x4, 'p'},
      {"uninstall", 0x4, 'u'},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    vk_actor_playsound(&level, a, "hum.snd", 200, 256, 0.5f, r.flag);
    EXPECT_EQ(vk_actor_getsoundstate(a), 0);
    int voice = a->soundvoice;
    ASSERT_EQ(playing(voice), 1);
    EXPECT_EQ(vk_sound_getpanning(voice), 0);
    if (r.end == 's') {
      vk_actor_stopsound(a);
      EXPECT_EQ(a->soundvoice, -1);
    } else if (r.end == 'p') {
      camera(-100, 0);  // the new sound waits out of range
      vk_actor_playsound(&level, a, "hum.snd", 200, 256, 100.0f, r.flag);
      EXPECT_EQ(vk_actor_getsoundstate(a), 1);
      camera(0, 0);
    } else {
      vk_actor_uninstall(a);
      vk_actor_install(a);
    }
    EXPECT_EQ(playing(voice), 0);
    EXPECT_EQ(nbplaying(), 0);
    vk_actor_stopsound(a);
  }
  // An actor the frame skips for distance stops its playing loop and waits.
  vk_actor_playsound(&level, a, "hum.snd", 200, 256, 100.0f, 0x4);
  int voice = a->soundvoice;
  ASSERT_EQ(playing(voice), 1);
  a->loddistance = 10.0f;
  a->cameradistance = 40.0f;
  frame();
  EXPECT_EQ(playing(voice), 0);
  EXPECT_EQ(vk_actor_getsoundstate(a), 1);
  a->cameradistance = 0.0f;
  frame();
  EXPECT_EQ(vk_actor_getsoundstate(a), 2);
  EXPECT_EQ(nbplaying(), 1);
}

}  // namespace
