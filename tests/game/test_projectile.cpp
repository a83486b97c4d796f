// Projectiles in an installed level: straight and ballistic shots in a closed room against the
// numpy model (tests/tools/projectilemodel.py) frame by frame under a forced timer, the edge cases
// of the flight and the bounces as a table, the damage rules as a table (direct, area, end of
// life, the shooter, dead or automaton-less actors, unlinked sectors, two actors in one frame, the
// particles at both kinds of cylinders), and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>

#include "core/vk_str.h"
#include "game/test_pathfixture.h"
#include "math/vk_math.h"
#include "game/test_projectilefixture.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using namespace vk_projectiletest;

class ProjectileTest : public ProjectileFixture {
 protected:
  void flightsandbounces();
  void edgecases();
};

#ifdef VK_TEST_MESHWORLD
// The same room as an OBJ box that assimp reads (meshworld), in place of the fixture's own.
class ProjectileObjRoomTest : public ProjectileTest {
 protected:
  void SetUp() override {
    ProjectileTest::SetUp();
    vk_world3d_free(room());
    room() = objworld(objboxes("room", {{-500, -200, -500, 500, 200, 500}}), "projectileroom");
    ASSERT_NE(room(), nullptr);
    ASSERT_EQ(vk_world3d_getnbsector(room()), 1);
  }
};
#endif

// The unit direction a projectile at these angles flies along (straight shots).
void direction(int angx, int angy, float *x, float *y, float *z) {
  vk_tactor *a = vk_actor_new();
  a->ang[0] = angx, a->ang[1] = angy;
  *x = 0, *y = 0, *z = 1;
  vk_actor_transformvector3d(a, x, y, z);
  vk_actor_free(a);
}

std::vector<float> numbers(const std::string &line) {
  std::istringstream in(line);
  std::vector<float> v;
  for (float f; in >> f;) v.push_back(f);
  return v;
}

// Straight and ballistic shots against the model frame by frame: positions, and the speeds after
// the floor, ceiling and wall bounces.
void ProjectileTest::flightsandbounces() {
  std::mt19937 random(8612);
  auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  const int times[] = {16, 7, 33, 16, 50, 12, 16, 40};
  std::ostringstream input;
  input.precision(9);
  input << "R 500 200 500\n";
  struct shot {
    vk_tweapon *w;
    vk_tprojectile *p;
  };
  std::vector<shot> shots;
  const int nbshot = 40, nbframe = 90;
  for (int k = 0; k < nbshot; k++) {
    const bool ballistic = k % 2 == 1;
    vk_tweapon *w = weapon(ballistic ? uniform(0.1f, 0.6f) : uniform(0.5f, 3.0f), ballistic ? uniform(0.2f, 1.0f) : 0);
    w->projectilegravityfactor = uniform(0.0003f, 0.002f);
    // Every fourth ballistic weapon keeps its whole speed at bounces.
    if (k % 8 == 7) w->projectilespeedenergylost = w->projectilegravityenergylost = 0;
    w->projectilelife = integer(800, 4000);
    vk_str_copy(w->soundrebound, "rebound");
    const float x = uniform(-400, 400), y = uniform(-150, 150), z = uniform(-400, 400);
    const int angx = integer(-2048, 2048), angy = integer(0, 8191);
    vk_tprojectile *p = fire(w, x, y, z, angx, angy);
    ASSERT_NE(p, nullptr);
    shots.push_back({w, p});
    if (ballistic) {
      EXPECT_NEAR(p->verticalspeed, w->projectilegravityspeed * (vk_math_getfsin(angx) + 0.5f), 1e-6f);
      input << "S 1 " << x << " " << y << " " << z << " " << p->directionx << " 0 " << p->directionz << " "
            << p->speed << " " << p->verticalspeed;
    } else {
      float dx, dy, dz;
      direction(angx, angy, &dx, &dy, &dz);
      input << "S 0 " << x << " " << y << " " << z << " " << dx << " " << dy << " " << dz << " "
            << w->projectilespeed << " 0";
    }
    input << " " << w->projectilegravityfactor << " " << w->projectilespeedenergylost << " "
          << w->projectilegravityenergylost << " " << w->projectilelife << "\n";
    for (int f = 0; f < nbframe; f++) input << "F " << times[f % 8] << "\n";
  }
  // The engine: all shots fly together, each frame recorded per shot.
  std::vector<std::vector<std::string>> engine(nbshot);
  for (int f = 0; f < nbframe; f++) {
    frame(times[f % 8]);
    for (int k = 0; k < nbshot; k++) {
      vk_tprojectile *p = shots[k].p;
      std::ostringstream line;
      line.precision(9);
      line << p->actor.pos[0] << " " << p->actor.pos[1] << " " << p->actor.pos[2] << " " << p->speed << " "
           << p->verticalspeed << " " << (ended(p) ? 1 : 0);
      engine[k].push_back(line.str());
    }
  }
  std::vector<std::string> model = vk_testpath::runmodel("projectilemodel.py", "", input.str());
  size_t at = 0;
  int bounces = 0, hits = 0;
  for (int k = 0; k < nbshot; k++) {
    bool done = false;
    for (int f = 0; f < nbframe && at < model.size(); f++) {
      while (at < model.size() && model[at][0] == 'B') at++, bounces++;
      ASSERT_LT(at, model.size());
      std::vector<float> m = numbers(model[at++]), e = numbers(engine[k][f]);
      if (done) continue;
      const int state = static_cast<int>(m[5]);
      EXPECT_EQ(e[5] != 0, state != 0) << "shot " << k << " frame " << f;
      for (int i = 0; i < 3; i++) EXPECT_NEAR(e[i], m[i], 0.05f) << "shot " << k << " frame " << f << " axis " << i;
      EXPECT_NEAR(e[3], m[3], 1e-5f) << "shot " << k << " frame " << f;
      EXPECT_NEAR(e[4], m[4], 1e-5f) << "shot " << k << " frame " << f;
      if (state != 0) done = true, hits += state == 1;
    }
  }
  EXPECT_GT(bounces, nbshot / 2);
  EXPECT_GT(hits, nbshot / 4);
}

TEST_F(ProjectileTest, FlightsAndBouncesFollowTheModel) { flightsandbounces(); }

#ifdef VK_TEST_MESHWORLD
TEST_F(ProjectileObjRoomTest, FlightsAndBouncesFollowTheModel) { flightsandbounces(); }
#endif


// One row: a weapon and a shot made by make, frames of 16 ms, then check.
struct edgecase {
  const char *name;
  int frames;
  std::function<vk_tprojectile *(ProjectileTest &, vk_tweapon *)> make;
  std::function<void(ProjectileTest &, vk_tprojectile *, vk_tweapon *)> check;
};

void ProjectileTest::edgecases() {
  const float floor = 199.0f;  // the centre stops one radius back from the floor at y 200
  const std::vector<edgecase> cases = {
      {"age equal to the life is still stepped", 2,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilelife = 32;
         return t.fire(w, 0, 0, 0);
       },
       [](ProjectileTest &t, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_FALSE(t.ended(p));
         EXPECT_NEAR(p->actor.pos[2], -32.0f * 0.5f, 1e-4f);  // angles 0 fly toward -z
         t.frame(16);
         EXPECT_TRUE(t.ended(p));
         EXPECT_NEAR(p->actor.pos[2], -32.0f * 0.5f, 1e-4f) << "the last frame does not move it";
       }},
      {"angle 0 rises first", 3,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilegravityspeed = 0.4f;
         return t.fire(w, 0, 0, 0, 0);
       },
       [](ProjectileTest &, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_FLOAT_EQ(p->verticalspeed, 0.2f);
         EXPECT_LT(p->actor.pos[1], 0.0f);
       }},
      {"angle -2048 sinks at once", 3,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilegravityspeed = 0.4f;
         return t.fire(w, 0, 0, 0, -2048);
       },
       [](ProjectileTest &, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_FLOAT_EQ(p->verticalspeed, -0.2f);
         EXPECT_GT(p->actor.pos[1], 0.0f);
       }},
      {"a floor loses a half of the speed and a quarter of the vertical speed", 2,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilegravityspeed = 0.4f;
         w->projectilespeed = 0.2f;
         vk_str_copy(w->soundrebound, "rebound");
         vk_tprojectile *p = t.fire(w, 0, 195.0f, 0, 0);
         p->verticalspeed = -0.5f;  // straight into the floor
         return p;
       },
       [&](ProjectileTest &, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_FLOAT_EQ(p->speed, 0.1f);
         EXPECT_FLOAT_EQ(p->verticalspeed, -0.375f);
         EXPECT_EQ(p->arcelapsed, 0);
         EXPECT_NEAR(p->actor.pos[1], floor, 0.2f);
         EXPECT_FLOAT_EQ(p->arcstartlevel, p->actor.pos[1] - 0.01f);
         ASSERT_EQ(rec().sounds.size(), 1u);
         EXPECT_EQ(rec().sounds[0].volume, static_cast<int>(0.1f * 3000.0f));
       }},
      {"energy-lost divisors of 0 lose nothing", 2,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilegravityspeed = 0.4f;
         w->projectilespeed = 0.2f;
         w->projectilespeedenergylost = w->projectilegravityenergylost = 0;
         vk_tprojectile *p = t.fire(w, 0, 195.0f, 0, 0);
         p->verticalspeed = -0.5f;
         return p;
       },
       [](ProjectileTest &, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_FLOAT_EQ(p->speed, 0.2f);
         EXPECT_FLOAT_EQ(p->verticalspeed, -0.5f);
         EXPECT_EQ(p->arcelapsed, 0);
       }},
      {"no rebound sound below 20 / 3000", 2,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilegravityspeed = 0.4f;
         w->projectilespeed = 2 * 19.9f / 3000.0f;
         vk_str_copy(w->soundrebound, "rebound");
         vk_tprojectile *p = t.fire(w, 0, 195.0f, 0, 0);
         p->verticalspeed = -0.5f;
         return p;
       },
       [](ProjectileTest &, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_EQ(p->arcelapsed, 0) << "it bounced";
         EXPECT_TRUE(rec().sounds.empty());
       }},
      {"a ceiling stops the vertical speed and keeps the speed", 2,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilegravityspeed = 0.4f;
         w->projectilespeed = 0.2f;
         vk_tprojectile *p = t.fire(w, 0, -195.0f, 0, 0);
         p->verticalspeed = 0.5f;
         return p;
       },
       [](ProjectileTest &, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_FLOAT_EQ(p->speed, 0.2f);
         EXPECT_EQ(p->verticalspeed, 0.0f);
         EXPECT_NEAR(p->actor.pos[1], -199.0f, 0.2f);
         EXPECT_FLOAT_EQ(p->arcstartlevel, p->actor.pos[1] + 0.01f);
       }},
      {"a wall turns the direction back and halves the speed", 1,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilegravityspeed = 0.02f;
         w->projectilespeed = 0.5f;
         return t.fire(w, 0, 0, -495.0f, 0);
       },
       [](ProjectileTest &, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_NEAR(p->directionz, 1.0f, 1e-4f);
         EXPECT_FLOAT_EQ(p->speed, 0.25f);
         EXPECT_NEAR(p->actor.pos[2], -499.0f, 0.05f);
         EXPECT_FALSE(p->actor.flags & vk_projectile_flagdeleted) << "the world never ends a ballistic shot";
       }},
      {"a straight shot ends on the wall", 1,
       [](ProjectileTest &t, vk_tweapon *w) {
         w->projectilespeed = 1.0f;
         w->projectileparticleimpact = 4;
         return t.fire(w, 0, 0, -490.0f, 0);
       },
       [](ProjectileTest &t, vk_tprojectile *p, vk_tweapon *) {
         EXPECT_TRUE(t.ended(p));
         EXPECT_NEAR(p->actor.pos[2], -499.0f, 0.05f);
         ASSERT_EQ(rec().particles.size(), 1u);
         EXPECT_EQ(rec().particles[0].bundle, 4);
         EXPECT_NEAR(rec().particles[0].z, -499.0f, 0.05f);
       }},
  };
  for (const edgecase &c : cases) {
    SCOPED_TRACE(c.name);
    rec() = record();
    vk_tweapon *w = weapon(0.5f);
    vk_tprojectile *p = c.make(*this, w);
    ASSERT_NE(p, nullptr);
    for (int f = 0; f < c.frames; f++) frame(16);
    c.check(*this, p, w);
    vk_projectile_forgetweapon(w);
  }
}

TEST_F(ProjectileTest, EdgeCasesOfTheFlight) { edgecases(); }

#ifdef VK_TEST_MESHWORLD
TEST_F(ProjectileObjRoomTest, EdgeCasesOfTheFlight) { edgecases(); }
#endif

}  // namespace

namespace {

using namespace vk_projectiletest;

// Five actors: the shooter, three guards on the line of fire's side and a guard of a mirrored
// cylinder; each row moves them where it needs them. Straight shots along +x at y 150 cross the
// guards' cylinders (radius 20, from y 200 up to 100).
class ProjectileDamageTest : public ProjectileFixture {
 public:
  std::vector<placed> actors() override {
    return {{"shooter", guardmodel, -300, 200, 0},
            {"a", guardmodel, 0, 200, 0},
            {"b", guardmodel, 0, 200, 60},
            {"c", guardmodel, 0, 200, 300},
            {"m", mirroredmodel, 300, 200, -300}};
  }
  void SetUp() override {
    ProjectileFixture::SetUp();
    for (int i = 0; i < 5; i++) {
      vk_tautomat *a = vk_actor_createautomat(actor(i));
      ASSERT_NE(a, nullptr);
      actor(i)->colcylinderid = 1;
    }
  }
  vk_tautomat *automat(int i) { return actor(i)->automat; }
  void place(int i, float x, float z) {
    actor(i)->pos[0] = x, actor(i)->pos[2] = z;
  }
};

// A weapon of the shooter's automaton fires into the level; freeing it ends the shot.
TEST_F(ProjectileDamageTest, AWeaponsShotFliesUntilTheWeaponGoes) {
  vk_tweapon *w = vk_weapon_new();
  vk_weapon_setptrautomat(w, automat(0));
  vk_weapon_setprojectilemodel(w, shotmodel);
  vk_weapon_setprojectilelife(w, 1000);
  vk_weapon_setprojectilespeed(w, 0.5f);
  vk_weapon_fire(w, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(vk_weapon_getlastfiretype(w), vk_weapon_firetypeproj);
  vk_tprojectile *p = static_cast<vk_tprojectile *>(vk_xarray_getptrcell(base->projectilexarray));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(vk_projectile_getweapon(p), w);
  EXPECT_EQ(vk_projectile_getactor(p), &p->actor);
  frame(16);
  EXPECT_FALSE(ended(p));
  vk_weapon_free(w);
  EXPECT_TRUE(ended(p));
  EXPECT_EQ(vk_projectile_getweapon(p), nullptr);
}

// Damage runs the level's scripts, which may move actors: a shot stepping after a hit in the
// same frame meets the actors where they stand now (the pass reads their places again), whichever
// of the list's actors moved (the last one among them).
int g_movedguard = 3;

TEST_F(ProjectileDamageTest, AnActorMovedByAHitIsMetInTheSameFrame) {
  vk_tprojectilehooks h = {};
  h.killlife = [](vk_tautomat *a, vk_tautomat *from, float power, int) {
    rec().damages.push_back({a, from, power});
    vk_tbase *b = vk_base_getinstalledbase();
    vk_tactor *c = vk_base_getindexedactor(b, g_movedguard);
    if (vk_actor_getptrautomat(c) != a) c->pos[0] = 0, c->pos[2] = -300;  // into the other shot's way
  };
  vk_projectile_sethooks(&h);
  float dx, dy, dz;
  direction(0, 2048, &dx, &dy, &dz);
  const int alongx = dx > 0 ? 2048 : 6144;
  const struct {
    const char *name;
    int guard;
    float x, z;  // where it stood
  } cases[] = {{"guard c", 3, 0, 300}, {"guard m, the list's last", 4, 300, -300}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    place(c.guard, c.x, c.z);
    g_movedguard = c.guard;
    rec().damages.clear();
    vk_tweapon *w = weapon(1.0f);
    // The newest projectile steps first: the one hitting "a" (at the origin), then the one flying
    // along +x at z -300, where the guard stands only once "a" was hit.
    vk_tprojectile *far = fire(w, -50, 150, -300, 0, alongx);
    vk_tprojectile *near = fire(w, -50, 150, 0, 0, alongx);
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);
    frame(100);
    EXPECT_TRUE(ended(near));
    EXPECT_TRUE(ended(far));
    ASSERT_EQ(rec().damages.size(), 2u);
    EXPECT_EQ(rec().damages[0].automat, automat(1));
    EXPECT_EQ(rec().damages[1].automat, automat(c.guard));
    place(c.guard, c.x, c.z);
  }
}

// A hit's script may change a guard without moving it on x and z: lower it, grow or widen its
// cylinder. A shot stepping after the hit in the same frame meets the guard as it now is, and
// one the change does not reach passes by.
void (*g_changeguard)(vk_tactor *) = nullptr;

TEST_F(ProjectileDamageTest, AGuardChangedInPlaceByAHitIsMetInTheSameFrame) {
  struct changecase {
    const char *name;
    float shoty, guardz;  // the second shot's height (along z 300), where guard "c" stands
    void (*change)(vk_tactor *);
    bool hit;
  };
  const changecase cases[] = {
      {"left as it stands: the shot passes over it", 50, 300, [](vk_tactor *) {}, false},
      {"lowered into the shot", 50, 300, [](vk_tactor *c) { c->pos[1] = 120; }, true},
      {"its cylinder grown up to the shot", 50, 300, [](vk_tactor *c) { c->colcylindersize = 180; }, true},
      {"its cylinder widened to the shot", 150, 340, [](vk_tactor *c) { c->colcylinderradius = 60; }, true},
      {"its cylinder narrowed: the shot passes beside it", 150, 315, [](vk_tactor *c) { c->colcylinderradius = 5; },
       false},
  };
  vk_tprojectilehooks h = {};
  h.killlife = [](vk_tautomat *a, vk_tautomat *from, float power, int) {
    rec().damages.push_back({a, from, power});
    vk_tactor *c = vk_base_getindexedactor(vk_base_getinstalledbase(), 3);
    if (vk_actor_getptrautomat(c) != a && g_changeguard) g_changeguard(c);
  };
  vk_projectile_sethooks(&h);
  float dx, dy, dz;
  direction(0, 2048, &dx, &dy, &dz);
  const int alongx = dx > 0 ? 2048 : 6144;
  for (const changecase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_tactor *guard = actor(3);
    guard->pos[0] = 0, guard->pos[1] = 200, guard->pos[2] = c.guardz;
    guard->colcylindersize = 100, guard->colcylinderradius = 20;
    rec().damages.clear();
    g_changeguard = c.change;
    vk_tweapon *w = weapon(1.0f);
    // The newest projectile steps first: the one hitting "a" (at the origin), then the other.
    vk_tprojectile *second = fire(w, -50, c.shoty, 300, 0, alongx);
    vk_tprojectile *first = fire(w, -50, 150, 0, 0, alongx);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    frame(100);
    g_changeguard = nullptr;
    EXPECT_TRUE(ended(first));
    EXPECT_EQ(ended(second), c.hit);
    ASSERT_EQ(rec().damages.size(), c.hit ? 2u : 1u);
    EXPECT_EQ(rec().damages[0].automat, automat(1));
    if (c.hit) {
      EXPECT_EQ(rec().damages[1].automat, automat(3));
    }
    vk_projectile_delete(second);
  }
}

// A hit's script may also take the level's world away or put one in: a shot stepping after the
// hit in the same frame is tested against the world as the hooks now give it (the pass reads it
// with the actors' places, again after every script), and flies through the wall or stops there.
vk_tworld3d *g_worldafterhit = nullptr;
vk_tworld3d *g_shotworld = nullptr;

TEST_F(ProjectileDamageTest, AWorldChangedByAHitIsMetInTheSameFrame) {
  struct worldcase {
    const char *name;
    bool before, after;  // whether the room is the level's world before and after the hit
  };
  const worldcase cases[] = {{"the room taken away: through the wall", true, false},
                             {"the room put in: stopped at the wall", false, true},
                             {"the room kept: stopped at the wall", true, true},
                             {"no world either side: through the wall", false, false}};
  vk_tactorhooks hooks = *vk_actor_gethooks();
  hooks.getworld3d = [](vk_tbase *) { return g_shotworld; };
  vk_actor_sethooks(&hooks);
  vk_tprojectilehooks h = {};
  h.killlife = [](vk_tautomat *a, vk_tautomat *from, float power, int) {
    rec().damages.push_back({a, from, power});
    g_shotworld = g_worldafterhit;
  };
  vk_projectile_sethooks(&h);
  float dx, dy, dz;
  direction(0, 2048, &dx, &dy, &dz);
  const int alongx = dx > 0 ? 2048 : 6144;
  for (const worldcase &c : cases) {
    SCOPED_TRACE(c.name);
    g_shotworld = c.before ? room() : nullptr;
    g_worldafterhit = c.after ? room() : nullptr;
    rec().damages.clear();
    vk_tweapon *w = weapon(1.0f);
    // The newest projectile steps first: the one hitting "a" (at the origin), then the one 50
    // short of the wall at x 500, at z -150 where no guard stands.
    vk_tprojectile *second = fire(w, 450, 150, -150, 0, alongx);
    vk_tprojectile *first = fire(w, -50, 150, 0, 0, alongx);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    frame(100);
    EXPECT_TRUE(ended(first));
    ASSERT_EQ(rec().damages.size(), 1u);
    EXPECT_EQ(rec().damages[0].automat, automat(1));
    EXPECT_EQ(ended(second), c.after);
    if (c.after) {
      EXPECT_LT(second->actor.pos[0], 500.0f);
    } else {
      EXPECT_NEAR(second->actor.pos[0], 550.0f, 0.01f);
    }
    vk_projectile_delete(second);
  }
  g_shotworld = g_worldafterhit = nullptr;
}

// The level's collision callback is a script too, run by the shot's own world test: the damage
// test of that step meets the actors where the callback left them.
int g_levelcalls = 0;
int movesguardc() {
  if (g_levelcalls++ == 0) {
    vk_tactor *c = vk_base_getindexedactor(vk_base_getinstalledbase(), 3);
    c->pos[0] = 0, c->pos[2] = -300;  // into the shot's way
  }
  return 0;  // the world's end stands
}

TEST_F(ProjectileDamageTest, AnActorMovedByTheLevelCallbackIsMetInTheSameStep) {
  static vk_tplugincallback *entry;
  entry = vk_plugin_callbackinsert("vk_base_testcol3dcylindercb", movesguardc, 1);
  vk_tactorhooks h = *vk_actor_gethooks();
  h.getcallback = [](vk_tbase *, int which) { return which == 0 ? entry : nullptr; };
  vk_actor_sethooks(&h);
  g_levelcalls = 0;
  vk_tweapon *w = weapon(1.0f);
  float dx, dy, dz;
  direction(0, 2048, &dx, &dy, &dz);
  const int alongx = dx > 0 ? 2048 : 6144;
  // Along +x at z -300, where "c" (at z 300) stands only once the callback ran; past it after the
  // frame.
  vk_tprojectile *p = fire(w, -50, 150, -300, 0, alongx);
  ASSERT_NE(p, nullptr);
  frame(100);
  EXPECT_GT(g_levelcalls, 0);
  EXPECT_TRUE(ended(p));
  ASSERT_EQ(rec().damages.size(), 1u);
  EXPECT_EQ(rec().damages[0].automat, automat(3));
  vk_plugin_callbackdelete(entry);
}

// A shot's world test pushes its end out of every solid actor cylinder it meets, in the level's
// order, each push from where the last one left the end: one push may carry the end toward an
// actor the move itself never came near. The step reads the actors from its own copy of their
// places; with the actors read through hooks of the game's own (no copy) it must end in the same
// place, hit the same actors and push against the same ones.
TEST_F(ProjectileDamageTest, PushesOffOneActorIntoAnotherAsThePlainTestDoes) {
  struct pushcase {
    const char *name;
    float ax, az, bx, bz;  // guards "a" (tested first) and "b"
    float endz;            // where the end stops across the line of fire
  };
  // The shot flies along +x at z 10 from x -60, 80 units: it passes "a"'s axis 10 units aside.
  const pushcase cases[] = {
      {"a pushes the end toward b, b pushes it back", 0, 0, 0, 38, 17},
      {"b stands first in the list: the end is pushed off a alone", 0, 38, 0, 0, 21},
      {"b beyond reach of every end", 0, 0, 0, 300, 21},
  };
  vk_tactorhooks h = *vk_actor_gethooks();
  h.getmodelflag = [](vk_tmodel *) { return static_cast<int>(vk_actor_modeldynamiccolcylinder); };
  vk_tactorhooks plain = h;
  plain.getindexedactor = [](vk_tbase *b, int i) { return vk_base_getindexedactor(b, i); };
  float dx, dy, dz;
  direction(0, 2048, &dx, &dy, &dz);
  const int alongx = dx > 0 ? 2048 : 6144;
  for (const pushcase &c : cases) {
    SCOPED_TRACE(c.name);
    place(1, c.ax, c.az);
    place(2, c.bx, c.bz);
    place(3, 0, 300);
    float ends[2][3];
    std::vector<vk_tautomat *> hit[2];
    for (int run = 0; run < 2; run++) {
      vk_actor_sethooks(run == 0 ? &h : &plain);
      rec().damages.clear();
      for (int i = 1; i < 4; i++) automat(i)->life = 100;
      vk_tprojectile *p = fire(weapon(0.8f), -60, 150, 10, 0, alongx);
      ASSERT_NE(p, nullptr);
      frame(100);
      EXPECT_TRUE(ended(p));
      std::memcpy(ends[run], p->actor.pos, sizeof ends[run]);
      for (const auto &d : rec().damages) hit[run].push_back(d.automat);
    }
    EXPECT_EQ(0, std::memcmp(ends[0], ends[1], sizeof ends[0]))
        << ends[0][0] << " " << ends[0][1] << " " << ends[0][2] << " / " << ends[1][0] << " " << ends[1][1] << " "
        << ends[1][2];
    EXPECT_NEAR(ends[0][2], c.endz, 1e-3f);
    EXPECT_NEAR(ends[0][0], 0.0f, 1e-3f);
    EXPECT_EQ(hit[0], hit[1]);
  }
}

struct damagecase {
  const char *name;
  float damagedistance;
  int life;                                      // of the projectile
  float startx, startz, speed;                   // the shot along +x at y 150, one frame of 100 ms
  std::function<void(ProjectileDamageTest &)> arrange;
  std::vector<std::pair<int, float>> damaged;    // actor, power (-1: from its distance, area rule)
  bool ended;
  int hitsounds, hitparticles, impacts;          // impacts: impact sounds (as many particles)
};

TEST_F(ProjectileDamageTest, DamageTable) {
  const std::vector<damagecase> cases = {
      {"a direct hit", 0, 100000, -50, 0, 1.0f, [](ProjectileDamageTest &) {}, {{1, 10.0f}}, true, 1, 1, 0},
      {"two touched in one frame", 0, 100000, -50, 0, 1.0f,
       [](ProjectileDamageTest &t) { t.place(2, 10, 15); }, {{1, 10.0f}, {2, 10.0f}}, true, 2, 2, 0},
      {"the shooter is never hit", 0, 100000, -50, 0, 1.0f,
       [](ProjectileDamageTest &t) { t.place(0, 0, 0), t.place(1, 0, -300); }, {}, false, 0, 0, 0},
      {"a dead actor is no candidate", 0, 100000, -50, 0, 1.0f,
       [](ProjectileDamageTest &t) { t.automat(1)->life = 0; }, {}, false, 0, 0, 0},
      {"an actor without an automaton is no candidate", 0, 100000, -50, 0, 1.0f,
       [](ProjectileDamageTest &t) {
         vk_automat_free(t.automat(1));
         t.actor(1)->automat = nullptr;
       },
       {}, false, 0, 0, 0},
      {"an unlinked sector is no candidate", 0, 100000, -50, 0, 1.0f,
       [](ProjectileDamageTest &t) { t.actor(1)->currentsector = rec().unlinkedsector = 7; }, {}, false, 0, 0, 0},
      {"an area hit damages by the distance between centres", 200, 100000, -50, 0, 1.0f,
       [](ProjectileDamageTest &) {}, {{1, -1}, {2, -1}}, true, 2, 2, 1},
      {"an area hit of a mirrored cylinder", 200, 100000, -50, 0, 1.0f,
       [](ProjectileDamageTest &t) { t.place(4, 20, 40); }, {{1, -1}, {2, -1}, {4, -1}}, true, 3, 3, 1},
      {"the end of life explodes by the gap between cylinders", 200, 50, -50, 200, 0.0f,
       [](ProjectileDamageTest &) {}, {{2, -2}, {3, -2}}, true, 2, 2, 1},
      {"the end of life without a damage distance", 0, 50, -50, 200, 0.0f, [](ProjectileDamageTest &) {}, {}, true,
       0, 0, 0},
  };
  // The heading that flies toward +x.
  float dx, dy, dz;
  direction(0, 2048, &dx, &dy, &dz);
  const int alongx = dx > 0 ? 2048 : 6144;
  for (const damagecase &c : cases) {
    SCOPED_TRACE(c.name);
    rec() = record();
    // Everyone back in place and alive.
    const float home[5][2] = {{-300, 0}, {0, 0}, {0, 60}, {0, 300}, {300, -300}};
    for (int i = 0; i < 5; i++) {
      place(i, home[i][0], home[i][1]);
      actor(i)->currentsector = -1;
      if (!automat(i)) actor(i)->automat = vk_actor_createautomat(actor(i));
      automat(i)->life = 255;
    }
    c.arrange(*this);
    vk_tweapon *w = weapon(c.speed);
    w->automat = automat(0);
    w->projectiledamagedistance = c.damagedistance;
    w->projectilelife = c.life;
    w->projectileparticlehit = 1, w->projectileparticleimpact = 2;
    vk_str_copy(w->soundhit, "hit");
    vk_str_copy(w->soundimpact, "impact");
    vk_tprojectile *p = vk_projectile_create(shotmodel, w, nullptr, -1, -1, -1, c.startx, 150, c.startz, 0, alongx, 0);
    ASSERT_NE(p, nullptr);
    frame(100);
    ASSERT_EQ(rec().damages.size(), c.damaged.size());
    for (size_t k = 0; k < c.damaged.size(); k++) {
      const damage &d = rec().damages[k];
      vk_tactor *target = actor(c.damaged[k].first);
      EXPECT_EQ(d.automat, target->automat.get()) << k;
      EXPECT_EQ(d.from, automat(0)) << k;
      float expected = c.damaged[k].second, distance = vk_actor_getactordistance3d(&p->actor, target);
      const float reach = c.damagedistance;
      if (expected == -1) expected = (reach - distance) * 10 / reach;
      if (expected == -2) expected = (reach - std::fmax(0.0f, distance - 2 - 20)) * 10 / reach;
      EXPECT_NEAR(d.power, expected, 1e-3f) << k;
      EXPECT_LT(d.power, 10.0f + 1e-6f);
    }
    EXPECT_EQ(ended(p), c.ended);
    int hitsounds = 0, impacts = 0, hitparticles = 0, impactparticles = 0;
    for (const sound &s : rec().sounds) {
      hitsounds += s.name == "hit", impacts += s.name == "impact";
      EXPECT_EQ(s.x, p->actor.pos[0]) << "sounds play at the projectile";
    }
    for (const particle &q : rec().particles) {
      if (q.bundle == 2) {
        impactparticles++;
        EXPECT_EQ(q.x, p->actor.pos[0]);
        continue;
      }
      hitparticles++;
      if (c.damagedistance < 1) {
        EXPECT_EQ(q.y, p->actor.pos[1]) << "a direct hit launches at the projectile";
        continue;
      }
      // An area or end-of-life hit: at the middle of the actor's cylinder, or its position when
      // the cylinder is mirrored.
      bool found = false;
      for (int i = 0; i < 5; i++) {
        vk_tactor *a = actor(i);
        if (q.x != a->pos[0] || q.z != a->pos[2]) continue;
        found = true;
        EXPECT_EQ(q.y, i == 4 ? a->pos[1] : a->pos[1] - 50.0f) << i;
      }
      EXPECT_TRUE(found);
    }
    EXPECT_EQ(hitsounds, c.hitsounds);
    EXPECT_EQ(hitparticles, c.hitparticles);
    EXPECT_EQ(impacts, c.impacts);
    EXPECT_EQ(impactparticles, c.impacts);
    vk_projectile_forgetweapon(w);
  }
}

}  // namespace

namespace {

using namespace vk_projectiletest;

// Forty guards (guards()) in the room and a shooter in a corner; each row places the guards its
// own way.
class ProjectileCrowdTest : public ProjectileFixture {
 public:
  virtual int guards() const { return 40; }
  std::vector<placed> actors() override {
    std::vector<placed> all = {{"shooter", guardmodel, -490, 200, -490}};
    for (int i = 0; i < guards(); i++) all.push_back({"guard", guardmodel, 0, 200, 0});
    return all;
  }
  void SetUp() override {
    ProjectileFixture::SetUp();
    for (int i = 0; i <= guards(); i++) {
      ASSERT_NE(vk_actor_createautomat(actor(i)), nullptr);
      actor(i)->colcylinderid = 1;
      actor(i)->automat->life = 1e9f;
    }
  }
  void damageseveryguardtouched();
  void flightsequaltheplaintest();
  void grazingshotshurtexactlywhentheytouch();
  void grazingshotsarepushedasbytheplaintest();
  void anyguardchangedbyahitismet();
};

// The same with more actors than one word of marks holds (the pass marks the places it tries).
class ProjectileLargeCrowdTest : public ProjectileCrowdTest {
 public:
  int guards() const override { return 150; }
};

// The same with exactly one word of marks: the last actor's mark is the word's top bit.
class ProjectileFullWordCrowdTest : public ProjectileCrowdTest {
 public:
  int guards() const override { return 63; }
};

// Every shot damages exactly the guards its last move touches, in the level's order, however
// the guards stand (the pass tries only the guards near each move): the damage of a frame equals
// the list worked out here with the two-cylinder test over every actor.
TEST_F(ProjectileCrowdTest, ShotsDamageEveryGuardTheirMoveTouches) { damageseveryguardtouched(); }
TEST_F(ProjectileLargeCrowdTest, ShotsDamageEveryGuardTheirMoveTouches) { damageseveryguardtouched(); }
TEST_F(ProjectileFullWordCrowdTest, ShotsDamageEveryGuardTheirMoveTouches) { damageseveryguardtouched(); }

// Among solid guards (each shot's world test pushes its end out of their cylinders), straight and
// bouncing shots fly, stop and hurt the same, frame by frame and to the bit, whether the step
// reads the guards from its own copy of their places (and skips the moves that come near none)
// or the level's test reads them through hooks of the game's own, one by one.
TEST_F(ProjectileCrowdTest, FlightsEqualThePlainTest) { flightsequaltheplaintest(); }
TEST_F(ProjectileLargeCrowdTest, FlightsEqualThePlainTest) { flightsequaltheplaintest(); }

// A hit's script may move or widen any guard of the crowd, wherever it stands in the level's
// list (the pass checks the records against its copy of the places several at a time): a shot
// stepping later in the frame meets each guard as the script left it.
TEST_F(ProjectileCrowdTest, AHitChangingAnyGuardIsMetInTheSameFrame) { anyguardchangedbyahitismet(); }
TEST_F(ProjectileFullWordCrowdTest, AHitChangingAnyGuardIsMetInTheSameFrame) { anyguardchangedbyahitismet(); }

// Shots passing each guard at a hair inside or outside the reach of the two cylinders (22: the
// shot's radius 2 and the guard's 20), on both sides, along the axes and at a random heading:
// each hurts exactly the guards its move touches. The step passes over a move whose grown
// rectangle holds no guard; the rectangle is grown by the reach and a margin above rounding, and
// a guard just inside the reach of a move must never fall outside it, wherever the cell edges of
// the guards' map lie.
TEST_F(ProjectileCrowdTest, GrazingShotsHurtExactlyWhenTheyTouch) { grazingshotshurtexactlywhentheytouch(); }
TEST_F(ProjectileFullWordCrowdTest, GrazingShotsHurtExactlyWhenTheyTouch) { grazingshotshurtexactlywhentheytouch(); }

// The same grazing shots among solid guards, at a hair inside or outside the reach of the world
// test's cylinder (21: its radius 1 and the guard's 20): they are pushed off, stop and hurt to the
// bit as when the level's test reads the guards one by one through hooks of the game's own.
TEST_F(ProjectileCrowdTest, GrazingShotsArePushedAsByThePlainTest) { grazingshotsarepushedasbytheplaintest(); }

namespace {
// A way of placing the guards of a crowd: guard i's x and z.
struct crowdcase {
  const char *name;
  std::function<void(std::mt19937 &, int, float *, float *)> place;
};

// The actor hooks with every actor solid as a cylinder, and the same answering the actor list
// through the plain calls (no actor map: each actor is tested in turn).
vk_tactorhooks solidhooks() {
  vk_tactorhooks solid = *vk_actor_gethooks();
  solid.getmodelflag = [](vk_tmodel *) { return static_cast<int>(vk_actor_modeldynamiccolcylinder); };
  return solid;
}
vk_tactorhooks plainhooks(const vk_tactorhooks &solid) {
  vk_tactorhooks plain = solid;
  plain.getnbactor = [](vk_tbase *b) { return vk_base_getnbactor(b); };
  plain.getindexedactor = [](vk_tbase *b, int i) { return vk_base_getindexedactor(b, i); };
  return plain;
}

// Where a projectile is after a frame, compared to the bit.
struct state {
  float pos[3], norm[3];
  uint32_t flags;
  bool operator==(const state &o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
state stateof(const vk_tprojectile *p) {
  state s;
  std::memcpy(s.pos, p->actor.pos, sizeof s.pos);
  std::memcpy(s.norm, p->actor.col3dnorm, sizeof s.norm);
  s.flags = p->actor.flags;
  return s;
}

void spreadoverroom(std::mt19937 &rng, int, float *x, float *z) {
  std::uniform_real_distribution<float> u(-480, 480);
  *x = u(rng), *z = u(rng);
}

// Nine columns 60 apart and (for the 41 actors of a crowd) five rows: the map's cells are an
// eighth and a sixteenth of that, so every actor stands on the low edges of its cells and a
// rectangle's high edge a hair short of an actor lies in the cell before its own.
void gridoncelledges(std::mt19937 &, int i, float *x, float *z) {
  *x = static_cast<float>((i % 9) * 60 - 240), *z = static_cast<float>((i / 9) * 60 - 120);
}

void spreadovermiddle(std::mt19937 &rng, int, float *x, float *z) {
  std::uniform_real_distribution<float> u(-200, 200);
  *x = u(rng), *z = u(rng);
}
}  // namespace

void ProjectileCrowdTest::damageseveryguardtouched() {
  const int n = guards();
  const crowdcase cases[] = {
      {"spread over the room", spreadoverroom},
      {"in one column",
       [](std::mt19937 &rng, int, float *x, float *z) {
         std::uniform_real_distribution<float> u(-480, 480);
         *x = 10, *z = u(rng);
       }},
      {"in two clusters",
       [](std::mt19937 &rng, int i, float *x, float *z) {
         std::uniform_real_distribution<float> u(-30, 30);
         *x = (i % 2 ? 200 : -200) + u(rng), *z = u(rng);
       }},
      {"a few far outside the room or not at a number",
       [](std::mt19937 &rng, int i, float *x, float *z) {
         std::uniform_real_distribution<float> u(-480, 480);
         *x = u(rng), *z = u(rng);
         if (i % 9 == 0) *x = 1e30f;
         if (i % 13 == 0) *z = -INFINITY;
         if (i == 20) *x = NAN;
       }},
  };
  // Each case twice, the second time `moved`: before every other frame a third of the live shots
  // are put elsewhere (as a script puts them), so that the move a shot's damage is tested over
  // starts away from the place its last collision test ended at.
  const size_t ncases = sizeof cases / sizeof cases[0];
  for (size_t run = 0; run < 2 * ncases; run++) {
    const crowdcase &c = cases[run % ncases];
    const bool moved = run >= ncases;
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(moved ? "shots moved between frames" : "shots left alone");
    std::mt19937 rng(86);
    for (int i = 1; i <= n; i++) c.place(rng, i, &actor(i)->pos[0], &actor(i)->pos[2]);
    vk_tweapon *w = weapon(1.0f);
    std::uniform_real_distribution<float> u(-450, 450);
    std::uniform_int_distribution<int> heading(0, 8191);
    for (int k = 0; k < 48; k++) {
      // Drawn one after the other: a call's arguments are evaluated in an order each compiler
      // chooses, and the scene must be the same in every build.
      const float x = u(rng), z = u(rng);
      const int h = heading(rng);
      ASSERT_NE(fire(w, x, 150, z, 0, h), nullptr);
    }
    size_t damages = 0;
    for (int f = 0; f < 8; f++) {
      std::vector<vk_tprojectile *> live;
      for (void *p = vk_xarray_getptrcell(base->projectilexarray); p; p = vk_xarray_getnextcell(base->projectilexarray, p))
        if (!ended(static_cast<vk_tprojectile *>(p))) live.push_back(static_cast<vk_tprojectile *>(p));
      if (moved && f % 2 == 1)
        for (size_t k = 0; k < live.size(); k += 3) live[k]->actor.pos[0] = u(rng), live[k]->actor.pos[2] = u(rng);
      rec().damages.clear();
      frame(60);
      std::vector<vk_tautomat *> want, got;
      for (vk_tprojectile *p : live)
        for (int i = 0; i <= n; i++)
          if (vk_actor_testcol2dactor(&p->actor, actor(i)) == 1) want.push_back(actor(i)->automat);
      for (const auto &d : rec().damages) got.push_back(d.automat);
      EXPECT_EQ(got, want) << "frame " << f;
      damages += got.size();
    }
    EXPECT_GT(damages, 2u);
    vk_projectile_forgetweapon(w);
  }
}

void ProjectileCrowdTest::flightsequaltheplaintest() {
  const int n = guards();
  const crowdcase cases[] = {
      {"spread over the room", spreadoverroom},
      {"on the room's edges and corners",
       [](std::mt19937 &rng, int i, float *x, float *z) {
         std::uniform_real_distribution<float> u(-480, 480);
         const float edge = i % 2 ? 480.0f : -480.0f;
         if (i % 3 == 0)
           *x = edge, *z = u(rng);
         else if (i % 3 == 1)
           *x = u(rng), *z = edge;
         else
           *x = edge, *z = i % 4 ? 480.0f : -480.0f;
       }},
      {"all on one spot",
       [](std::mt19937 &, int, float *x, float *z) { *x = 40, *z = -40; }},
      {"in one row",
       [](std::mt19937 &rng, int, float *x, float *z) {
         std::uniform_real_distribution<float> u(-480, 480);
         *x = u(rng), *z = 25;
       }},
      {"one far outside the room",
       [](std::mt19937 &rng, int i, float *x, float *z) {
         std::uniform_real_distribution<float> u(-480, 480);
         *x = u(rng), *z = u(rng);
         if (i == 1) *x = 1e30f;
       }},
  };
  const vk_tactorhooks solid = solidhooks(), plain = plainhooks(solid);
  size_t hurts = 0;
  for (const crowdcase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<state> seen[2];
    std::vector<vk_tautomat *> hurt[2];
    for (int run = 0; run < 2; run++) {
      vk_actor_sethooks(run == 0 ? &solid : &plain);
      std::mt19937 rng(86);
      for (int i = 1; i <= n; i++) c.place(rng, i, &actor(i)->pos[0], &actor(i)->pos[2]);
      vk_tweapon *straight = weapon(1.0f), *bouncing = weapon(0.5f, 0.6f);
      bouncing->projectilegravityfactor = 0.002f;
      bouncing->projectilespeedenergylost = 2.0f;
      bouncing->projectilegravityenergylost = 4.0f;
      std::uniform_real_distribution<float> u(-450, 450), up(20, 180);
      std::uniform_int_distribution<int> heading(0, 8191), pitch(-600, 600);
      std::vector<vk_tprojectile *> shots;
      for (int k = 0; k < 64; k++) {
        shots.push_back(fire(k % 2 ? bouncing : straight, u(rng), up(rng), u(rng), pitch(rng), heading(rng)));
        ASSERT_NE(shots.back(), nullptr);
      }
      rec().damages.clear();
      for (int f = 0; f < 12; f++) {
        frame(40);
        for (vk_tprojectile *p : shots) {
          seen[run].push_back(stateof(p));
        }
      }
      for (const auto &d : rec().damages) hurt[run].push_back(d.automat);
      vk_projectile_forgetweapon(straight);
      vk_projectile_forgetweapon(bouncing);
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t k = 0; k < seen[0].size(); k++)
      ASSERT_TRUE(seen[0][k] == seen[1][k]) << "frame " << k / 64 << ", shot " << k % 64 << ": " << seen[0][k].pos[0]
                                            << " " << seen[0][k].pos[1] << " " << seen[0][k].pos[2] << " / "
                                            << seen[1][k].pos[0] << " " << seen[1][k].pos[1] << " "
                                            << seen[1][k].pos[2];
    EXPECT_EQ(hurt[0], hurt[1]);
    hurts += hurt[0].size();
  }
  EXPECT_GT(hurts, 10u);
}

// The guard a hit changes (by its index in the level's list) and how.
int g_changedguard = -1;
void (*g_guardchange)(vk_tactor *) = nullptr;

void ProjectileCrowdTest::anyguardchangedbyahitismet() {
  const int n = guards();
  vk_tprojectilehooks h = {};
  h.killlife = [](vk_tautomat *a, vk_tautomat *from, float power, int) {
    rec().damages.push_back({a, from, power});
    vk_tactor *c = vk_base_getindexedactor(vk_base_getinstalledbase(), g_changedguard);
    if (c && vk_actor_getptrautomat(c) != a && g_guardchange) g_guardchange(c);
  };
  vk_projectile_sethooks(&h);
  struct changecase {
    const char *name;
    float z;  // where the changed guard stands before the hit
    void (*change)(vk_tactor *);
  };
  // The second shot flies along +x at z -300: the guard is moved into its way, or stands 40 to its
  // side and is widened to reach it.
  const changecase cases[] = {
      {"moved into the shot's way", 400, [](vk_tactor *c) { c->pos[0] = 0, c->pos[2] = -300; }},
      {"its cylinder widened to the shot", -260, [](vk_tactor *c) { c->colcylinderradius = 60; }},
  };
  float dx, dy, dz;
  direction(0, 2048, &dx, &dy, &dz);
  const int alongx = dx > 0 ? 2048 : 6144;
  size_t met = 0;
  for (const changecase &c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 1; k <= n; k++) {
      SCOPED_TRACE(k);
      // The others in a row far from both shots; guard "a" (the first hit) at the origin.
      for (int i = 1; i <= n; i++) {
        actor(i)->pos[0] = -450.0f + 900.0f * static_cast<float>(i) / static_cast<float>(n + 1);
        actor(i)->pos[1] = 200, actor(i)->pos[2] = 450;
        actor(i)->colcylindersize = 100, actor(i)->colcylinderradius = 20;
      }
      const int a = k == 1 ? 2 : 1;
      actor(a)->pos[0] = 0, actor(a)->pos[2] = 0;
      actor(k)->pos[0] = 0, actor(k)->pos[2] = c.z;
      g_changedguard = k;
      g_guardchange = c.change;
      rec().damages.clear();
      vk_tweapon *w = weapon(1.0f);
      // The newest projectile steps first: the one hitting "a", then the other.
      vk_tprojectile *second = fire(w, -50, 150, -300, 0, alongx);
      vk_tprojectile *first = fire(w, -50, 150, 0, 0, alongx);
      ASSERT_NE(second, nullptr);
      ASSERT_NE(first, nullptr);
      frame(100);
      g_guardchange = nullptr;
      EXPECT_TRUE(ended(first));
      EXPECT_TRUE(ended(second));
      ASSERT_EQ(rec().damages.size(), 2u);
      EXPECT_EQ(rec().damages[0].automat, actor(a)->automat);
      EXPECT_EQ(rec().damages[1].automat, actor(k)->automat);
      met += rec().damages[1].automat == actor(k)->automat ? 1 : 0;
      vk_projectile_forgetweapon(w);
    }
  }
  EXPECT_EQ(met, 2u * static_cast<size_t>(n));
}

void ProjectileCrowdTest::grazingshotshurtexactlywhentheytouch() {
  const int n = guards();
  // (Near the middle the margins that grow with the distance from 0 are least and the cells of
  // the guards' map are small.)
  const crowdcase cases[] = {
      {"in a grid on the map's cell edges", gridoncelledges},
      {"spread over the middle", spreadovermiddle},
      {"spread over the room", spreadoverroom},
  };
  const float offsets[] = {21.0f, 21.9f, 21.99f, 21.999f, 22.001f, 22.05f};
  size_t grazed = 0;
  for (const crowdcase &c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(86);
    for (int i = 0; i <= n; i++) c.place(rng, i, &actor(i)->pos[0], &actor(i)->pos[2]);
    vk_tweapon *w = weapon(1.0f);  // 60 units in a frame of 60 ms
    std::uniform_int_distribution<int> heading(0, 8191);
    // Along the axes the rectangle of a move is no wider than the move: a guard beside it lies
    // just inside the margin.
    for (int i = 0; i <= n; i++)
      for (int h : {0, 2048, 4096, 6144, heading(rng)}) {
        float dx, dy, dz;
        direction(0, h, &dx, &dy, &dz);
        for (float d : offsets)
          for (float side : {-1.0f, 1.0f}) {
            // From 30 units before the guard's axis to 30 past it, d to its side.
            const float x = actor(i)->pos[0] - 30 * dx - side * d * dz, z = actor(i)->pos[2] - 30 * dz + side * d * dx;
            ASSERT_NE(fire(w, x, 150, z, 0, h), nullptr);
          }
      }
    // (In the order the step takes them.)
    std::vector<vk_tprojectile *> live;
    for (void *p = vk_xarray_getptrcell(base->projectilexarray); p;
         p = vk_xarray_getnextcell(base->projectilexarray, p))
      if (!ended(static_cast<vk_tprojectile *>(p))) live.push_back(static_cast<vk_tprojectile *>(p));
    rec().damages.clear();
    frame(60);
    std::vector<vk_tautomat *> want, got;
    for (vk_tprojectile *p : live)
      for (int i = 0; i <= n; i++)
        if (vk_actor_testcol2dactor(&p->actor, actor(i)) == 1) want.push_back(actor(i)->automat);
    for (const auto &d : rec().damages) got.push_back(d.automat);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    grazed += got.size();
    vk_projectile_forgetweapon(w);
  }
  EXPECT_GT(grazed, 100u);
}

void ProjectileCrowdTest::grazingshotsarepushedasbytheplaintest() {
  const int n = guards();
  const crowdcase cases[] = {
      {"in a grid on the map's cell edges", gridoncelledges},
      {"spread over the middle", spreadovermiddle},
  };
  const vk_tactorhooks solid = solidhooks(), plain = plainhooks(solid);
  const float offsets[] = {20.5f, 20.99f, 20.999f, 21.001f};
  size_t pushed = 0;
  for (const crowdcase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<state> seen[2];
    std::vector<vk_tautomat *> hurt[2];
    for (int run = 0; run < 2; run++) {
      vk_actor_sethooks(run == 0 ? &solid : &plain);
      std::mt19937 rng(86);
      for (int i = 0; i <= n; i++) c.place(rng, i, &actor(i)->pos[0], &actor(i)->pos[2]);
      vk_tweapon *w = weapon(1.0f);
      std::uniform_int_distribution<int> heading(0, 8191);
      std::vector<vk_tprojectile *> shots;
      for (int i = 0; i <= n; i++)
        for (int h : {0, 2048, 4096, 6144, heading(rng)}) {
          float dx, dy, dz;
          direction(0, h, &dx, &dy, &dz);
          for (float d : offsets)
            for (float side : {-1.0f, 1.0f}) {
              const float x = actor(i)->pos[0] - 30 * dx - side * d * dz,
                          z = actor(i)->pos[2] - 30 * dz + side * d * dx;
              shots.push_back(fire(w, x, 150, z, 0, h));
              ASSERT_NE(shots.back(), nullptr);
            }
        }
      rec().damages.clear();
      frame(60);
      for (vk_tprojectile *p : shots) {
        seen[run].push_back(stateof(p));
        if (run == 0 && (p->actor.flags & vk_actor_flaglastcollision)) pushed++;
      }
      for (const auto &d : rec().damages) hurt[run].push_back(d.automat);
      vk_projectile_forgetweapon(w);
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    size_t differ = 0;
    for (size_t k = 0; k < seen[0].size(); k++) differ += seen[0][k] == seen[1][k] ? 0 : 1;
    EXPECT_EQ(differ, 0u);
    EXPECT_TRUE(hurt[0] == hurt[1]);
  }
  EXPECT_GT(pushed, 100u);
}

// Shots standing at an infinity (a script's speed or place) among more guards than the pass
// lists by bits: the move's grown rectangle is then not a number on that axis, and the step
// still runs over every frame and hurts no guard.
TEST_F(ProjectileLargeCrowdTest, ShotsAtAnInfinityHurtNoGuard) {
  const struct {
    const char *name;
    float x, z;
  } cases[] = {
      {"x at +infinity", INFINITY, 0.0f},
      {"z at -infinity", 0.0f, -INFINITY},
      {"both at infinities", -INFINITY, INFINITY},
  };
  std::mt19937 rng(86);
  for (int i = 1; i <= guards(); i++) spreadoverroom(rng, i, &actor(i)->pos[0], &actor(i)->pos[2]);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    vk_tweapon *w = weapon(1.0f);
    vk_tprojectile *p = fire(w, c.x, 150, c.z);
    ASSERT_NE(p, nullptr);
    rec().damages.clear();
    for (int f = 0; f < 3; f++) frame(16);
    EXPECT_TRUE(rec().damages.empty());
    vk_projectile_forgetweapon(w);
  }
}

}  // namespace

namespace {

using namespace vk_projectiletest;

const char *kShots = R"(
class shots
import morvelanvk.vk_pim morvelanvk.vk_projectile
var installs int 0
var uninstalls int 0
var shot void 0
var got void 0
install:
  callcfunction vk_pim_popvoid, shot
  add installs, 1
  end 0
uninstall:
  add uninstalls, 1
  end 0
manage:
  end 0
make:
  callcfunction vk_projectile_create, 0, 0, 0, -1, -1, -1, 0.0, 0.0, 0.0, 0, 0, 0
  mov got, $a0
  end
bad:
  callcfunction vk_projectile_delete, 0
  callcfunction vk_projectile_getactor, 0
  callcfunction vk_projectile_getweapon, 0
  end
)";

class ProjectileScriptTest : public ProjectileFixture {
 protected:
  vk_tpim *shots = nullptr;
  void SetUp() override {
    ProjectileFixture::SetUp();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_projectile_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
    shots = vk_test_pimbuild(kShots);
    ASSERT_NE(shots, nullptr);
    vk_pim_processimport(shots);
  }
  void TearDown() override {
    vk_test_capture([&] {
      if (vk_base_isinstalled(base)) vk_base_uninstall(base);
    });
    if (shots) vk_pim_freelink(shots);
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    ProjectileFixture::TearDown();
  }
  int var(const char *name) { return vk_pim_getvariableint(vk_pim_getnamedvariable(shots, name)); }
  int label(const char *name) { return vk_pim_getlabeladdress(shots, name); }
  int run(const char *name) { return vk_pim_execute(shots, label(name), 0, 0.0f, nullptr); }
};

TEST_F(ProjectileScriptTest, BadInput) {
  vk_tweapon *w = vk_weapon_new(), *other = weapon(1.0f);
  vk_weapon_setprojectilespeed(w, 1.0f);
  vk_weapon_setprojectilelife(w, 100000);
  // Null projectiles from a script are execution errors; a null weapon makes nothing, quietly.
  std::string printed = vk_test_capture([&] { run("bad"); });
  EXPECT_EQ(vk_test_executionerrors(printed), 3u) << printed;
  printed = vk_test_capture([&] { run("make"); });
  EXPECT_EQ(vk_test_executionerrors(printed), 0u) << printed;
  EXPECT_EQ(vk_pim_getvariablevoid(vk_pim_getnamedvariable(shots, "got")), nullptr);
  // Model indexes outside the level's models: nothing made, no script run.
  for (int model : {-1, 3, 1 << 30})
    EXPECT_EQ(vk_projectile_create(model, w, shots, label("install"), label("uninstall"), label("manage"), 0, 0, 0, 0,
                                   0, 0),
              nullptr)
        << model;
  EXPECT_EQ(var("installs"), 0);
  // A second delete leaves an ended projectile alone: its uninstall ran once.
  vk_tprojectile *p =
      vk_projectile_create(shotmodel, w, shots, label("install"), label("uninstall"), label("manage"), 0, 0, 0, 0, 0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(var("installs"), 1);
  EXPECT_EQ(vk_pim_getvariablevoid(vk_pim_getnamedvariable(shots, "shot")), p);
  vk_projectile_delete(p);
  vk_projectile_delete(p);
  EXPECT_EQ(var("uninstalls"), 1);
  EXPECT_TRUE(ended(p));
  // Freeing a weapon ends its flying projectiles (once) and clears their weapon; the step leaves
  // them where they are; another weapon's projectile flies on.
  vk_tprojectile *q =
      vk_projectile_create(shotmodel, w, shots, label("install"), label("uninstall"), label("manage"), 0, 0, 0, 0, 0, 0);
  vk_tprojectile *r = fire(other, 0, 0, 0);
  ASSERT_NE(q, nullptr);
  ASSERT_NE(r, nullptr);
  vk_weapon_free(w);
  EXPECT_EQ(var("uninstalls"), 2);
  EXPECT_EQ(vk_projectile_getweapon(p), nullptr);
  EXPECT_EQ(vk_projectile_getweapon(q), nullptr);
  EXPECT_EQ(vk_projectile_getweapon(r), other);
  frame(16);
  EXPECT_EQ(q->actor.pos[2], 0.0f);
  EXPECT_EQ(r->actor.pos[2], -16.0f);
  // The level's uninstall does not run the ended projectiles' uninstall again.
  vk_test_capture([&] { vk_base_uninstall(base); });
  EXPECT_EQ(var("uninstalls"), 2);
  // Without an installed level: create gives null, and create and the step each give one
  // execution error.
  const std::pair<const char *, std::function<void()>> withoutlevel[] = {
      {"create", [&] { EXPECT_EQ(fire(other, 0, 0, 0), nullptr); }},
      {"manage", [] { vk_projectile_manage(); }},
  };
  for (const auto &c : withoutlevel) {
    printed = vk_test_capture(c.second);
    EXPECT_EQ(vk_test_executionerrors(printed), 1u) << c.first << "\n" << printed;
  }
  EXPECT_EQ(vk_base_getinstalledbase(), nullptr);
}

}  // namespace
