// A real game base for the player tests: an installed level whose actors get their automatons and
// players through the automaton and player modules, stepped by the base's automaton pass. The
// level has no world: every floor lies at y = 0.
#pragma once

#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_player.h"
#include "script/vk_pimimports.h"

class PlayerBaseTest : public VkEngineTest {
 protected:
  vk_tbase *base = nullptr;
  // Sounds played by the players: name and volume.
  static inline std::vector<std::string> sounds;

  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_actor_sethooks(nullptr);
    vk_tbaseservices s = {};
    s.actornew = vk_actor_new;
    s.actorfree = vk_actor_free;
    s.actorinstall = vk_actor_install;
    s.actoruninstall = vk_actor_uninstall;
    s.soundplay3d = [](const char *name, float, float, float, int, int, int, float, float, float, int, int, float,
                       int) {
      sounds.push_back(name);
      return -1;
    };
    vk_base_setservices(&s);
    vk_automat_install();
    vk_player_install();
    sounds.clear();
    base = vk_base_new();
    vk_base_insertmodel(base, "hero");
  }
  void TearDown() override {
    vk_test_capture([&] {
      if (vk_base_isinstalled(base)) vk_base_uninstall(base);
      vk_base_free(base);
    });
    vk_player_uninstall();
    vk_automat_uninstall();
    vk_automat_sethooks(nullptr);
    vk_actor_sethooks(nullptr);
    vk_base_setservices(nullptr);
    vk_player_sethandlers(nullptr, nullptr);
    vk_sys_forcetimer(0);
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }
  // An actor of the level at (x, y, z) with a property set (the automaton's keys at their defaults,
  // the automaton awake); call before install.
  vk_tactor *addactor(const char *name, float x, float y, float z) {
    vk_base_insertactor(base, name, 0, x, y, z, 0, 0, 0);
    vk_tactor *a = vk_base_getindexedactor(base, vk_base_getnbactor(base) - 1);
    vk_actor_setfield(a, vk_field_new());
    vk_field_insertkey(vk_actor_getfield(a), "sleep", "0", "bool");
    return a;
  }
  void install() { vk_test_capture([&] { vk_base_install(base); }); }
  // A player made through the actor (its automaton made on the way), each group animation k given
  // the model group k so that nextgroupanim names the group chosen.
  vk_tplayer *player(vk_tactor *actor) {
    vk_tplayer *p = vk_actor_createplayer(actor);
    if (vk_tautomat *a = vk_actor_getptrautomat(actor))
      for (int k = 0; k < vk_automatgroupanim_number; k++) a->groupanim[k] = k;
    return p;
  }
  // One frame of the automatons and players of the level, t milliseconds long.
  void frame(int t) {
    vk_sys_forcetimer(t);
    base->flags &= ~static_cast<int32_t>(vk_base_flagautomatsdone);
    vk_base_forcemanageautomat(base);
  }
};
