// A game base installed for the projectile and physics body tests: a room of 1000 x 400 x 1000
// units (x and z from -500 to 500, the ceiling at y -200 and the floor at y 200; y points down)
// that the actors' collision tests reach through the actors' hooks, a model for the projectiles
// and one for the standing actors, the projectile and physics modules joined to the base, and
// recorders of the damage, the 3D sounds and the particle bundles.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_physic.h"
#include "game/vk_projectile.h"
#include "game/vk_weapon.h"
#include "world/vk_model.h"
#include "world/vk_worlddisplaytest.h"

namespace vk_projectiletest {

struct damage {
  vk_tautomat *automat, *from;
  float power;
};
struct sound {
  std::string name;
  int volume;
  float x, y, z;
};
struct particle {
  int bundle;
  float x, y, z;
};
struct record {
  std::vector<damage> damages;
  std::vector<sound> sounds;
  std::vector<particle> particles;
  int lastbundle = -1;
  int unlinkedsector = -100;  // a sector linked to no other
};
inline record &rec() {
  static record r;
  return r;
}
inline vk_tworld3d *&room() {
  static vk_tworld3d *w = nullptr;
  return w;
}

// OBJ text of an object of axis-aligned boxes, each as six quads.
inline std::string objboxes(const char *object, const std::vector<std::array<float, 6>> &boxes) {
  std::ostringstream o;
  o << "o " << object << "\n";
  int first = 1;
  for (const auto &b : boxes) {
    for (int i = 0; i < 8; i++) o << "v " << b[i & 1 ? 3 : 0] << " " << b[i & 2 ? 4 : 1] << " " << b[i & 4 ? 5 : 2] << "\n";
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto &q : quads) o << "f " << first + q[0] << " " << first + q[1] << " " << first + q[2] << " " << first + q[3] << "\n";
    first += 8;
  }
  return o.str();
}

#ifdef VK_TEST_MESHWORLD
// The world meshworld (assimp's reader) converts an OBJ text into, every face two-sided (OBJ does
// not say; the rooms are collided from inside): a sector per OBJ object. Null after a failure.
inline vk_tworld3d *objworld(const std::string &obj, const std::string &stem) {
  const std::string path = vk_testmaterial::cachedirectory() + "/" + stem;
  std::ofstream(path + ".obj") << obj;
  const std::string command = std::string(VK_TEST_MESHWORLD) + " --twosided " + path + ".obj " + path + ".wld";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  vk_tworld3d *world = nullptr;
  std::string printed = vk_test_capture([&] { world = vk_world3d_load((path + ".wld").c_str(), nullptr); });
  EXPECT_EQ(printed, "");
  return world;
}
#endif

class ProjectileFixture : public WorldDisplayTest {
 public:
  vk_tbase *base = nullptr;
  std::vector<vk_tweapon *> weapons;
  enum { shotmodel = 0, guardmodel = 1, mirroredmodel = 2 };

  // The actors placed before install: name, model, position.
  struct placed {
    const char *name;
    int model;
    float x, y, z;
  };
  virtual std::vector<placed> actors() { return {}; }

  void SetUp() override {
    WorldDisplayTest::SetUp();
    rec() = record();
    chunk3dtool::world w;
    w.name = "room";
    w.sectors.push_back(vk_worlddisplaytest::sector("room", {vk_worlddisplaytest::box("room", 0, 0, 0, 500, 200, 500)}));
    room() = load(w);
    ASSERT_NE(room(), nullptr);
    vk_actor_sethooks(nullptr);
    vk_tbaseservices s = {};
    s.actornew = vk_actor_new;
    s.actorfree = vk_actor_free;
    s.actorinstall = vk_actor_install;
    s.actoruninstall = vk_actor_uninstall;
    s.soundplay3d = [](const char *name, float, float, float, int, int, int, float x, float y, float z, int volume, int,
                       float, int) {
      rec().sounds.push_back({name, volume, x, y, z});
      return -1;
    };
    s.particleemittersetpos = [](vk_tparticleemitter *, float x, float y, float z) {
      rec().particles.push_back({rec().lastbundle, x, y, z});
    };
    s.worldissectorlinked = [](vk_tworld3d *, int a, int b) {
      return a == rec().unlinkedsector || b == rec().unlinkedsector ? 0 : 1;
    };
    vk_base_setservices(&s);
    vk_automat_install();
    vk_projectile_connect();
    vk_physic_connect();
    // The actors' hooks last: the joins above set theirs.
    vk_tactorhooks h = *vk_actor_gethooks();
    h.getworld3d = [](vk_tbase *) { return room(); };
    h.getmodelcolcylinder = [](vk_tmodel *m, float *size, float *radius) { vk_model_getcolcylinder(m, size, radius); };
    vk_actor_sethooks(&h);
    vk_tprojectilehooks p = {};
    p.killlife = [](vk_tautomat *a, vk_tautomat *from, float power, int) {
      rec().damages.push_back({a, from, power});
      a->life -= power;
    };
    static int emitter;
    p.launchbundle = [](int bundle) {
      rec().lastbundle = bundle;
      return reinterpret_cast<vk_tparticleemitter *>(&emitter);
    };
    vk_projectile_sethooks(&p);
    base = vk_base_new();
    vk_base_insertmodel(base, "shot");
    vk_base_insertmodel(base, "guard");
    vk_base_insertmodel(base, "mirrored");
    vk_model_setcolcylinder(vk_base_getindexedmodel(base, shotmodel), 4.0f, 2.0f);
    vk_model_setcolcylinder(vk_base_getindexedmodel(base, guardmodel), 100.0f, 20.0f);
    vk_model_setcolcylinder(vk_base_getindexedmodel(base, mirroredmodel), 50.0f, 20.0f);
    vk_model_setflagmirrorcolcylinder(vk_base_getindexedmodel(base, mirroredmodel), 1);
    for (const placed &a : actors()) vk_base_insertactor(base, a.name, a.model, a.x, a.y, a.z, 0, 0, 0);
    vk_test_capture([&] { vk_base_install(base); });
    ASSERT_EQ(vk_base_getinstalledbase(), base);
  }
  void TearDown() override {
    vk_test_capture([&] {
      if (vk_base_isinstalled(base)) vk_base_uninstall(base);
      vk_base_free(base);
    });
    for (vk_tweapon *w : weapons) vk_mem_dealloc(w, VK_HERE);
    vk_automat_uninstall();
    vk_automat_sethooks(nullptr);
    vk_projectile_sethooks(nullptr);
    vk_weapon_sethooks(nullptr);
    vk_actor_sethooks(nullptr);
    vk_base_setservices(nullptr);
    vk_sys_forcetimer(0);
    vk_world3d_free(room());
    room() = nullptr;
    WorldDisplayTest::TearDown();
  }

  // A weapon record as its module makes it (particles -1), displayed projectiles, a long life.
  vk_tweapon *weapon(float speed, float gravityspeed = 0.0f) {
    vk_tweapon *w = static_cast<vk_tweapon *>(vk_mem_clearalloc(sizeof(vk_tweapon), VK_HERE));
    w->projectileparticlehit = w->projectileparticleimpact = -1;
    w->flags = vk_weapon_flagdisplayprojectile;
    w->projectilelife = 100000;
    w->projectilespeed = speed;
    w->projectilegravityspeed = gravityspeed;
    w->projectilegravityfactor = 0.0005f;
    w->projectilespeedenergylost = 2.0f;
    w->projectilegravityenergylost = 4.0f;
    w->power = 10.0f;
    w->sounddistance = 100000.0f;
    weapons.push_back(w);
    return w;
  }
  vk_tprojectile *fire(vk_tweapon *w, float x, float y, float z, int angx = 0, int angy = 0) {
    return vk_projectile_create(shotmodel, w, nullptr, -1, -1, -1, x, y, z, angx, angy, 0);
  }
  // One frame of t milliseconds as the base frame runs the projectiles: each starts from where it
  // stands.
  void frame(int t) {
    vk_sys_forcetimer(t);
    for (void *c = vk_xarray_getptrcell(base->projectilexarray); c; c = vk_xarray_getnextcell(base->projectilexarray, c)) {
      vk_tactor *a = static_cast<vk_tactor *>(c);
      for (int i = 0; i < 3; i++) a->previouspos[i] = a->pos[i];
    }
    vk_projectile_manage();
  }
  vk_tactor *actor(int i) { return vk_base_getindexedactor(base, i); }
  bool ended(vk_tprojectile *p) { return (p->actor.flags & vk_projectile_flagdeleted) != 0; }
};

}  // namespace vk_projectiletest
