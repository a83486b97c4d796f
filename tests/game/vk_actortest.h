// A small level for the actor tests: models, actors, event boxes, a message pool and a world of
// planes (a floor plane y = floory and optional walls x = wallx), reached by the actor module
// through its hooks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_eng3d.h"
#include "game/vk_actor.h"
#include "game/vk_eventbox.h"

namespace vk_actortest {

struct model {
  char name[vk_stringsize] = {};  // a model's address is its name
  int flag = vk_actor_modeldynamiccolcylinder;
  float size = 64.0f, radius = 16.0f, mass = 1.0f;
  int group = -1;  // the group animation "walk" when >= 0, whose random animation is group + 10
};

struct level {
  std::vector<model *> models;
  std::vector<vk_tactor *> actors;
  std::vector<vk_teventbox *> boxes;
  vk_txarray *pool = nullptr;
  bool installed = true;
  bool locked = false;
  // The world: a floor at y = floory seen from above (y grows downward), walls at x = wallx.
  bool hasworld = true;
  bool hasfloor = true;
  float floory = 0.0f;
  std::vector<float> wallx;
  // Calls seen by the hooks.
  std::vector<std::string> sounds;
  int automats = 0;
  std::vector<int> nextanims;

  level() { pool = vk_xarray_newfreelist(sizeof(vk_tbasemessage), VK_HERE); }
  ~level() {
    for (vk_tactor *a : actors) {
      a->ref = 0;
      a->parentclass = nullptr;
    }
    installed = false;
    for (vk_tactor *a : actors) vk_actor_free(a);
    for (vk_teventbox *b : boxes) vk_eventbox_free(b);
    for (model *m : models) vk_mem_dealloc(m, VK_HERE);
    vk_xarray_free(pool, VK_HERE);
  }
  model *addmodel(const char *name, float size = 64.0f, float radius = 16.0f, int flag = vk_actor_modeldynamiccolcylinder) {
    // Records the actors point at lie in the engine's low heap, as every script-visible one does.
    model *m = new (vk_mem_clearalloc(sizeof(model), VK_HERE)) model;
    vk_str_copy(m->name, name);
    m->size = size;
    m->radius = radius;
    m->flag = flag;
    models.push_back(m);
    return m;
  }
  // An installed actor of model index at (x, y, z).
  vk_tactor *addactor(int index, float x, float y, float z, int id = 1) {
    vk_tactor *a = vk_actor_new();
    a->modelindex = index;
    a->firstpos[0] = x, a->firstpos[1] = y, a->firstpos[2] = z;
    actors.push_back(a);
    vk_actor_install(a);
    a->colcylinderid = id;
    return a;
  }
};

level *&current();
void usehooks();

// The base pointer the hooks hand out: the level itself.
inline vk_tbase *base() { return reinterpret_cast<vk_tbase *>(current()); }

class ActorTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    usehooks();
    current() = new (vk_mem_clearalloc(sizeof(level), VK_HERE)) level;  // low: scripts and slots hold it
  }
  void TearDown() override {
    current()->~level();
    vk_mem_dealloc(current(), VK_HERE);
    current() = nullptr;
    vk_actor_sethooks(nullptr);
    VkEngineTest::TearDown();
  }
  level &lv() { return *current(); }
};

}  // namespace vk_actortest
