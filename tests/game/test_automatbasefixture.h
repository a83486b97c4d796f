// A real game base for the automatons' tests: the actors' services, the automatons joined to the
// base and the actors, one base made; uninstalled and freed with the module's state afterwards.
#pragma once

#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"

class AutomatBaseTest : public VkEngineTest {
 protected:
  vk_tbase *base = nullptr;
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_actor_sethooks(nullptr);
    vk_tbaseservices s = {};
    s.actornew = vk_actor_new;
    s.actorfree = vk_actor_free;
    s.actorinstall = vk_actor_install;
    s.actoruninstall = vk_actor_uninstall;
    vk_base_setservices(&s);
    vk_automat_install();
    base = vk_base_new();
  }
  void TearDown() override {
    vk_test_capture([&] {
      if (vk_base_isinstalled(base)) vk_base_uninstall(base);
      vk_base_free(base);
    });
    vk_automat_uninstall();
    vk_automat_sethooks(nullptr);
    vk_actor_sethooks(nullptr);
    vk_base_setservices(nullptr);
    vk_sys_forcetimer(0);
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }
};

