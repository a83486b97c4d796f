// Actors in a loaded world: a room (a box seen from inside) with a step in it. The horizontal move
// stops before the room's wall, the ground probe finds the floor under the actor and the top of
// the step when the actor stands over it, and the sight ray is stopped by the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "game/vk_actortest.h"
#include "world/vk_worlddisplaytest.h"

#ifdef VK_TEST_BULLETFCL
#include <btBulletCollisionCommon.h>
#endif

namespace {

using namespace vk_worlddisplaytest;

vk_tworld3d *g_world = nullptr;
vk_tworld3d *loadedworld(vk_tbase *) { return g_world; }

class ActorWorldTest : public vk_actortest::LevelTest<WorldDisplayTest> {
 protected:
  void SetUp() override {
    vk_actortest::LevelTest<WorldDisplayTest>::SetUp();
    chunk3dtool::world w;
    w.name = "room";
    w.sectors.push_back(sector("room", scene()));
    g_world = load(w);
    ASSERT_NE(g_world, nullptr);
    objects = w.sectors[0].scn.objects;
    vk_tactorhooks h = *vk_actor_gethooks();
    h.getworld3d = loadedworld;
    h.worldtestcol3dcylinder = vk_world3d_testcol3dcylinder;
    h.worldtestcol3dsphere = vk_world3d_testcol3dsphere;
    vk_actor_sethooks(&h);
  }
  void TearDown() override {
    vk_world3d_free(g_world);
    g_world = nullptr;
    vk_actortest::LevelTest<WorldDisplayTest>::TearDown();
  }
  // The room spans -100..100 on x and z and y -100 (ceiling) .. 100 (floor); the step is a box
  // from x 40 to 80, its top at y 80.
  virtual std::vector<chunk3dtool::scenobject> scene() const {
    return {box("room", 0, 0, 0, 100, 100, 100), box("step", 60, 90, 0, 20, 10, 100)};
  }
  std::vector<chunk3dtool::scenobject> objects;  // the room's objects, for the peers
};

TEST_F(ActorWorldTest, WalksToTheWallAndFindsTheGround) {
  lv().addmodel("walker", 40.0f, 10.0f);
  vk_tactor *a = lv().addactor(0, -50.0f, 100.0f, 0.0f);
  // Standing: the floor under the feet.
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -20.0f, 5.0f, 0.0f), 0);
  EXPECT_NEAR(a->colpos[1], 100.0f, 0.01f);
  EXPECT_NEAR(a->colnorm[1], -1.0f, 1e-4f);
  // Over the step: its top.
  a->pos[0] = 60.0f;
  a->pos[1] = 80.0f;
  vk_actor_disablecollision2d(a);
  vk_actor_testcol2d(a, 1, -20.0f, 5.0f, 0.0f);
  EXPECT_NEAR(a->colpos[1], 80.0f, 0.01f);
  EXPECT_EQ(a->pos[0], 60.0f);
  vk_actor_enablecollision2d(a);
  // Toward the wall at x = -100, at a height above the floor: stopped inside the room.
  a->colpos[0] = a->pos[0] = -50.0f;
  a->colpos[1] = a->pos[1] = 100.0f;
  a->pos[0] = -150.0f;
  EXPECT_NE(vk_actor_testcol2d(a, 1, -20.0f, 5.0f, 0.0f), 0);
  EXPECT_GT(a->pos[0], -100.0f);
  EXPECT_LT(a->pos[0], -80.0f);
  EXPECT_NEAR(a->colpos[1], 100.0f, 0.01f);

  // Sight at ankle height is stopped by the step; above it, it is not.
  vk_tactor *b = lv().addactor(0, 90.0f, 100.0f, 0.0f);
  a->pos[0] = -50.0f;
  const int ray = vk_actor_checkactorvisible_ray;
  EXPECT_EQ(vk_actor_checkactorvisible(a, b, 0.0f, 1000.0f, 0, -5.0f, -5.0f, 1.0f, 1, ray), 0);
  EXPECT_EQ(vk_actor_checkactorvisible(a, b, 0.0f, 1000.0f, 0, -50.0f, -50.0f, 1.0f, 1, ray), 1);
}

}  // namespace

namespace {

// The sector follows the actor whether it is drawn or not; a hidden or too distant actor is never
// marked visible.
TEST_F(ActorWorldTest, VisibilityUpdatesTheSector) {
  lv().addmodel("walker", 32.0f, 8.0f);
  vk_tactor *a = lv().addactor(0, 0.0f, 50.0f, 0.0f);
  struct {
    float x;
    bool display;
    float lod, camera;
    int sector;
  } rows[] = {
      {0.0f, false, 0.0f, 0.0f, 0},     // display flag clear: the sector still found
      {0.0f, true, 10.0f, 40.0f, 0},    // beyond three times the lod distance
      {500.0f, false, 0.0f, 0.0f, -1},  // outside the room: no sector
  };
  for (const auto &r : rows) {
    a->currentsector = -1;
    a->pos[0] = r.x;
    if (r.display)
      vk_actor_setdisplayon(a);
    else
      vk_actor_setdisplayoff(a);
    vk_actor_setloddistance(a, r.lod);
    a->cameradistance = r.camera;
    a->flags |= vk_actor_flagvisible;
    vk_actor_computevisibility(vk_actortest::base(), a);
    EXPECT_EQ(vk_actor_getcurrentsector(a), r.sector) << r.x;
    EXPECT_EQ(vk_actor_isvisible(a), 0) << r.x;
  }
}

}  // namespace

namespace {

// After a frame of the world seen from (0, 0, 50) looking toward -z: actors of both cylinder kinds
// in front are visible, behind the camera not; the display flag and the range rule (camera
// distance of three lod distances, lod distances below 1 never) decide before the view does.
TEST_F(ActorWorldTest, VisibilityTable) {
  lv().addmodel("walker", 32.0f, 8.0f);
  lv().addmodel("mirrored", 32.0f, 8.0f, vk_actor_modeldynamiccolcylinder | vk_actor_modelmirrorcolcylinder);
  vk_tactor *actors[2] = {lv().addactor(0, 0.0f, 50.0f, 0.0f), lv().addactor(1, 0.0f, 50.0f, 0.0f)};
  frame(g_world, 0.0f, 0.0f, 50.0f);
  struct {
    const char *what;
    float z;
    bool display;
    float lod, camera;
    int visible;
  } rows[] = {
      {"in front", 0.0f, true, 0.0f, 0.0f, 1},
      {"far in front", -90.0f, true, 0.0f, 0.0f, 1},
      {"behind the camera", 95.0f, true, 0.0f, 0.0f, 0},
      {"display flag clear", 0.0f, false, 0.0f, 0.0f, 0},
      {"within three lod distances", 0.0f, true, 10.0f, 29.9f, 1},
      {"at three lod distances", 0.0f, true, 10.0f, 30.0f, 0},
      {"a lod distance below 1 is no limit", 0.0f, true, 0.5f, 1000.0f, 1},
  };
  for (vk_tactor *a : actors)
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(r.what) + (a == actors[0] ? " (hanging cylinder)" : " (mirrored cylinder)"));
      a->currentsector = -1;
      a->pos[2] = r.z;
      if (r.display)
        vk_actor_setdisplayon(a);
      else
        vk_actor_setdisplayoff(a);
      vk_actor_setloddistance(a, r.lod);
      a->cameradistance = r.camera;
      vk_actor_computevisibility(vk_actortest::base(), a);
      EXPECT_EQ(vk_actor_getcurrentsector(a), 0);
      EXPECT_EQ(vk_actor_isvisible(a), r.visible);
    }
}

// The display of sequence 0 keeps across frames which actors it draws while no render sequence is
// written and no actor outside sequence 0 becomes visible: the visibility found counts an edit
// only for an actor not drawn in sequence 0 (mask 0, or bit 0 set), the setter always.
TEST_F(ActorWorldTest, VisibilityOutsideSequenceZeroAndRenderSequencesCountDisplayEdits) {
  lv().addmodel("walker", 32.0f, 8.0f);
  vk_tactor *a = lv().addactor(0, 0.0f, 50.0f, 0.0f);
  frame(g_world, 0.0f, 0.0f, 50.0f);
  struct {
    uint32_t mask;
    float z;  // 0: in front (visible), 95: behind the camera
    uint32_t counted;
  } rows[] = {{0, 0.0f, 0},           {1, 0.0f, 0}, {0x80000001u, 0.0f, 0}, {2, 0.0f, 1},
              {0x80000000u, 0.0f, 1}, {2, 95.0f, 0}, {0, 95.0f, 0}};
  vk_actor_setdisplayon(a);
  vk_actor_setloddistance(a, 0.0f);
  for (const auto &r : rows) {
    SCOPED_TRACE(std::to_string(r.mask) + " at " + std::to_string(r.z));
    uint32_t before = vk_actor_displayedits;
    vk_actor_setrendersequence(a, static_cast<int>(r.mask));
    EXPECT_EQ(vk_actor_displayedits - before, 1u) << "the setter";
    a->currentsector = -1;
    a->pos[2] = r.z;
    before = vk_actor_displayedits;
    vk_actor_computevisibility(vk_actortest::base(), a);
    EXPECT_EQ(vk_actor_isvisible(a), r.z == 0.0f ? 1 : 0);
    EXPECT_EQ(vk_actor_displayedits - before, r.counted);
  }
}

}  // namespace

#ifdef VK_TEST_BULLETFCL
namespace {

// The ground probe and the sight ray against Bullet on the room's triangles: the probe's ground
// height equals the height where Bullet's sphere of the same radius, swept down from the same
// point, stops, plus the radius: exactly on the floor and the step's top, and within a measured
// bound within a radius of the step's edges (the probe and the sphere meet an edge at different
// heights); the sight ray answers as Bullet's rayTest between the same heads, except within a
// hundredth of a unit of an edge.
// The objects' faces as a Bullet collision world of their triangles, with a sphere sweep.
struct bulletworld {
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btCollisionObject body;

  explicit bulletworld(const std::vector<chunk3dtool::scenobject> &objects) {
    for (const chunk3dtool::scenobject &o : objects)
      for (const chunk3dtool::scenface &f : o.faces) {
        btVector3 p[4];
        for (int k = 0; k < f.nbpoint; k++) {
          const auto &q =
              o.points[static_cast<size_t>(o.pointfaces[static_cast<size_t>(f.firstpointface + k)].pointindex)];
          p[k] = btVector3(q.x + o.pos[0], q.y + o.pos[1], q.z + o.pos[2]);
        }
        for (int k = 2; k < f.nbpoint; k++) mesh.addTriangle(p[0], p[k - 1], p[k]);
      }
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    world.addCollisionObject(&body);
    world.updateAabbs();
  }
  ~bulletworld() { world.removeCollisionObject(&body); }
  // A sphere of the radius swept from one point to another: true on a hit, its centre then in at.
  bool sweep(float radius, btVector3 from, btVector3 to, btVector3 *at) {
    btSphereShape ball(radius);
    btCollisionWorld::ClosestConvexResultCallback r(from, to);
    world.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), r);
    if (r.hasHit() && at) *at = from.lerp(to, r.m_closestHitFraction);
    return r.hasHit();
  }
};

TEST_F(ActorWorldTest, GroundProbeAndSightMatchBullet) {
  bulletworld peer(objects);
  btCollisionWorld &world = peer.world;
  auto sweep = [&](float radius, btVector3 from, btVector3 to, btVector3 *at) {
    return peer.sweep(radius, from, to, at);
  };

  lv().addmodel("walker", 40.0f, 10.0f);
  vk_tactor *a = lv().addactor(0, 0.0f, 100.0f, 0.0f);
  vk_tactor *b = lv().addactor(0, 0.0f, 100.0f, 0.0f);
  vk_actor_disablecollision2d(a);  // the probes alone
  b->colcylinderid = 0;            // which do not meet the other actor
  std::mt19937 random(8120);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  float worst = 0.0f;
  int flat = 0, edges = 0, seen = 0, hidden = 0;
  for (int n = 0; n < 5000; n++) {
    // The probe: feet anywhere over the floor or the step, the top 20 above them.
    float c = uniform(1.0f, 12.0f), x = uniform(-85.0f, 85.0f), z = uniform(-85.0f, 85.0f);
    a->pos[0] = a->colpos[0] = x, a->pos[2] = a->colpos[2] = z;
    a->pos[1] = a->colpos[1] = x > 40.0f - c ? 80.0f : 100.0f;
    vk_actor_testcol2d(a, 1, -20.0f, c, 0.0f);
    btVector3 at;
    ASSERT_TRUE(sweep(c, btVector3(x, a->pos[1] - 20.0f, z), btVector3(x, 300.0f, z), &at)) << n;
    float bullet = at.y() + c, error = std::fabs(a->colpos[1] - bullet);
    bool onedge = std::fabs(x - 40.0f) < c || std::fabs(x - 80.0f) < c;
    if (onedge) {
      edges++;
      worst = std::max(worst, error);
      // Measured: the probe's flat-bottomed cylinder rests on an edge where the sphere rolls part
      // of its radius down, and at the far edge it may miss the edge the sphere rests on: within
      // the step's height (20) apart.
      EXPECT_LE(error, 20.0f + 1e-3f) << n << " at x " << x << " radius " << c;
    } else {
      flat++;
      EXPECT_NEAR(a->colpos[1], bullet, 2e-3f) << n << " at x " << x << " radius " << c;
    }
    // The sight ray between two heads anywhere in the room above the floor.
    b->pos[0] = uniform(-95.0f, 95.0f), b->pos[1] = 100.0f, b->pos[2] = uniform(-95.0f, 95.0f);
    a->pos[0] = uniform(-95.0f, 95.0f), a->pos[1] = 100.0f, a->pos[2] = uniform(-95.0f, 95.0f);
    float ha = uniform(-40.0f, -1.0f), hb = uniform(-40.0f, -1.0f);
    btVector3 from(a->pos[0], a->pos[1] + ha, a->pos[2]), to(b->pos[0], b->pos[1] + hb, b->pos[2]);
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    world.rayTest(from, to, ray);
    if (ray.hasHit() != sweep(0.01f, from, to, nullptr)) continue;  // grazing an edge
    int visible = vk_actor_checkactorvisible(a, b, 0.0f, 1e6f, 0, ha, hb, 0.0f, 1, vk_actor_checkactorvisible_ray);
    EXPECT_EQ(visible, ray.hasHit() ? 0 : 1) << n;
    (visible ? seen : hidden)++;
    if (HasFailure()) break;
  }
  EXPECT_GT(flat, 1250);
  EXPECT_GT(edges, 125);
  EXPECT_GT(seen, 500);
  EXPECT_GT(hidden, 500);
  std::printf("ground probe against Bullet near the step's edges: at most %.3f apart\n", worst);
}

}  // namespace
namespace {

// Ramps on the floor of a wide room (y grows downward, the floor at y 100): each a two-sided quad
// rising along +x from x = -150 at the angle of its lane, in lanes 40 wide along z; the steepest
// one is 160 wide for the slides along it.
constexpr float kfoot = -150.0f, kfloor = 100.0f;
struct lane {
  float degrees, z, halfwidth;
};
constexpr lane klanes[] = {{10, -240, 20}, {20, -160, 20}, {30, -80, 20}, {40, 0, 20}, {50, 80, 20}, {70, 200, 80}};

float rampsrun(float degrees) { return std::min(300.0f, 140.0f / std::tan(degrees * 3.14159265f / 180.0f)); }

chunk3dtool::scenobject ramp(const lane &l) {
  const float run = rampsrun(l.degrees), rise = run * std::tan(l.degrees * 3.14159265f / 180.0f), w = l.halfwidth;
  chunk3dtool::scenobject o;
  o.name = "ramp" + std::to_string(static_cast<int>(l.degrees));
  o.pos[0] = kfoot + run / 2, o.pos[1] = kfloor - rise / 2, o.pos[2] = l.z;
  o.size[0] = run / 2, o.size[1] = rise / 2, o.size[2] = w;
  o.sphere = std::sqrt(run * run / 4 + rise * rise / 4 + w * w);
  o.collisionid = 1;
  o.points = {{-run / 2, rise / 2, -w}, {run / 2, -rise / 2, -w}, {run / 2, -rise / 2, w}, {-run / 2, rise / 2, w}};
  chunk3dtool::scenface f;
  f.nbpoint = 4;
  f.flag = vk_obj3dface_flagtwosided;
  o.faces.push_back(f);
  for (int i = 0; i < 4; i++) {
    chunk3dtool::scenpointface pf;
    pf.pointindex = i;
    o.pointfaces.push_back(pf);
  }
  return o;
}

class ActorSlopeTest : public ActorWorldTest {
 protected:
  std::vector<chunk3dtool::scenobject> scene() const override {
    std::vector<chunk3dtool::scenobject> o = {box("room", 0, 0, 0, 400, 100, 300)};
    for (const lane &l : klanes) o.push_back(ramp(l));
    return o;
  }
};

// Walking up ramps and against a steep one with the horizontal move and its ground probe (a knee
// 20 above the feet, cylinder radius 5, the actor's radius 10), as a player's step does, beside
// Bullet on the same triangles:
// - on the flat floor the ground height equals where Bullet's sphere of radius 5 swept down from
//   above the knee comes to rest, plus the radius; on a slope of angle a the probe's ray meets the
//   two-sided ramp under the axis and backs off straight up the ray, so its ground is the ramp's
//   height there, while the sphere rests against the ramp uphill of the axis, c / cos(a) above
//   it: the probe's ground lies c (1 / cos(a) - 1) below Bullet's (0.08 at 10 degrees, 2.8 at
//   50), exactly, on every frame whose contacts both lie on the ramp;
// - slopes up to 50 degrees are climbed to their top without a horizontal hit;
// - the 70-degree ramp stops the actor: its knee ends where Bullet's sphere of the actor's radius,
//   swept along the same path at knee height, first touches the ramp, or into it by at most one
//   frame's move times cot^2(a) (0.26 here: the sphere pass pushes the knee out along the slope's
//   normal, up as well, and the next frame starts again at knee height); walked into at a slant it
//   slides along, keeping the whole of its move along the ramp's edge and that place across it.
TEST_F(ActorSlopeTest, WalksUpAndAgainstSlopesAsBulletsSpheresRest) {
  bulletworld peer(objects);
  lv().addmodel("walker", 40.0f, 10.0f);
  const float c = 5.0f, knee = -20.0f, step = 2.0f;
  for (const lane &l : klanes) {
    SCOPED_TRACE(std::to_string(l.degrees) + " degrees");
    const float a = l.degrees * 3.14159265f / 180.0f, top = kfoot + rampsrun(l.degrees);
    const bool steep = l.degrees > 60;
    vk_tactor *actor = lv().addactor(0, -250.0f, kfloor, l.z);
    vk_actor_testcol2d(actor, 1, knee, c, 0.0f);
    int flat = 0, sloped = 0, hits = 0;
    for (int frame = 0; frame < 300 && actor->pos[0] < top - 15.0f; frame++) {
      actor->pos[0] += step;
      hits += vk_actor_testcol2d(actor, 1, knee, c, 0.0f);
      actor->pos[1] = actor->colpos[1];
      const float x = actor->pos[0];
      btVector3 at;
      ASSERT_TRUE(peer.sweep(c, btVector3(x, actor->pos[1] + knee - 30.0f, l.z), btVector3(x, 300.0f, l.z), &at))
          << frame;
      const float bullet = at.y() + c;
      if (x < kfoot - c) {
        flat++;
        ASSERT_NEAR(actor->colpos[1], bullet, 2e-3f) << "frame " << frame << " at x " << x;
      } else if (x > kfoot + c && x < top - 2 * c) {
        sloped++;
        ASSERT_NEAR(actor->colpos[1] - bullet, c * (1.0f / std::cos(a) - 1.0f), 2e-3f)
            << "frame " << frame << " at x " << x;
      }
    }
    EXPECT_GT(flat, 40);
    if (!steep) {
      EXPECT_GE(actor->pos[0], top - 15.0f);
      EXPECT_EQ(hits, 0);
      EXPECT_GT(sloped, 20);
      continue;
    }
    // Stopped at the steep ramp's foot: where Bullet's sphere touches it along the walk.
    EXPECT_GT(hits, 20);
    EXPECT_NEAR(actor->pos[1], kfloor, 1e-3f);
    btVector3 touch;
    const float kneey = kfloor + knee;
    ASSERT_TRUE(peer.sweep(10.0f, btVector3(-250.0f, kneey, l.z), btVector3(kfoot + 50.0f, kneey, l.z), &touch));
    const float bound = step / (std::tan(a) * std::tan(a)) + 1e-3f;
    EXPECT_GE(actor->pos[0], touch.x() - 1e-3f);
    EXPECT_LE(actor->pos[0], touch.x() + bound);
    // A slant walk into it: the move along the edge is kept whole, across it held off as before.
    const float z0 = actor->pos[2];
    for (int frame = 1; frame <= 40; frame++) {
      actor->pos[0] += step;
      actor->pos[2] += 1.5f;
      EXPECT_NE(vk_actor_testcol2d(actor, 1, knee, c, 0.0f), 0) << frame;
      actor->pos[1] = actor->colpos[1];
      EXPECT_NEAR(actor->pos[2], z0 + 1.5f * frame, 1e-3f) << frame;
      ASSERT_TRUE(peer.sweep(10.0f, btVector3(-250.0f, kneey, actor->pos[2]),
                             btVector3(kfoot + 50.0f, kneey, actor->pos[2]), &touch));
      EXPECT_GE(actor->pos[0], touch.x() - 1e-3f) << frame;
      EXPECT_LE(actor->pos[0], touch.x() + bound) << frame;
      if (HasFailure()) break;
    }
  }
}

}  // namespace
#endif

#ifdef VK_TEST_NAVMESH
#include <sstream>

#include "game/vk_objlevel.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"

namespace {

// A room (x and z -300..300, the floor at y 100, the ceiling at -200) cut by a wall from the back
// (x -10..10, z up to 100), with five steps of 8 up to a landing along +x (step k from x 100 + 30k
// to the east wall; the landing, the last step, from x 220 at y 60): an OBJ of boxes that assimp
// reads and triangulates.
std::string stairsobj() {
  vk_objlevel::boxes o;
  o.add(-300, -200, -300, 300, 100, 300);
  o.add(-10, -200, -300, 10, 100, 100);
  for (int k = 0; k < 5; k++) o.add(100.0f + 30.0f * k, 100.0f - 8.0f * (k + 1), -300, 300, 100, 300);
  return o.text();
}

class ActorStairsTest : public ActorWorldTest {
 protected:
  mutable vk_objlevel::triangles stairs;
  std::vector<chunk3dtool::scenobject> scene() const override {
    stairs = vk_objlevel::read(stairsobj(), "stairs");
    return {vk_objlevel::object(stairs, "stairs", 300, 150, 300, 450)};
  }
  void SetUp() override {
    ActorWorldTest::SetUp();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_actor_importcb, 1);
  }
  void TearDown() override {
    vk_pim_uninstall();
    vk_plugin_callbackfree();
    ActorWorldTest::TearDown();
  }
};

// The walkers' program: "order" gives an actor its first order, a message on channel 5 holding the
// move of a frame and the frames it lasts; "step" reads the current order, moves the actor by it,
// slides it with testcol2d (knee 20 above the feet, cylinder radius 5) and stands it on the ground
// found, counts the frame down in the message and, when the first order is done, pops it and
// pushes the second.
const char stairsprogram[] = R"(
class stairs
import MORVELANVK.VK_ACTOR
var a void 0
var m void 0
var t int 0
var p int 0
var id int -1
var k int 0
var left int 0
var phase int 0
var dx float 0.0
var dz float 0.0
var x float 0.0
var y float 0.0
var z float 0.0
var gx float 0.0
var gy float 0.0
var gz float 0.0
step:
  mov a, $a0
  callcfunction vk_actor_getnbmessage, a
  mov k, $d0
  ifequ k, 0, done
  mov id, -1
  callcfunction vk_actor_getnextmessage, a, t, p, id
  mov m, $a0
  callcfunction vk_actor_readmessagefloat, m, 0
  mov dx, $f0
  callcfunction vk_actor_readmessagefloat, m, 1
  mov dz, $f0
  callcfunction vk_actor_readmessageint, m, 2
  mov left, $d0
  sub left, 1
  callcfunction vk_actor_writemessageint, m, 2, left
  callcfunction vk_actor_move, a, dx, 0.0, dz
  callcfunction vk_actor_testcol2d, a, 1, -20.0, 5.0, 0.0
  callcfunction vk_actor_getpos, a, x, y, z
  callcfunction vk_actor_getcolpos, a, gx, gy, gz
  callcfunction vk_actor_setpos, a, x, gy, z
  ifnotequ left, 0, done
  callcfunction vk_actor_popmessage, a, 5
  ifnotequ t, 1, done
  mov phase, 2
push:
  callcfunction vk_actor_pushmessage, a, phase, 0, 5
  mov m, $a0
  ifequ phase, 2, second
  callcfunction vk_actor_writemessagefloat, m, 0, 2.0
  callcfunction vk_actor_writemessagefloat, m, 1, 2.0
  callcfunction vk_actor_writemessageint, m, 2, 220
  end
second:
  callcfunction vk_actor_writemessagefloat, m, 0, 3.0
  callcfunction vk_actor_writemessagefloat, m, 1, 0.0
  callcfunction vk_actor_writemessageint, m, 2, 200
done:
  end
order:
  mov a, $a0
  mov phase, 1
  ifequ phase, 1, push
  end
)";

// 32 actors on a grid west of the wall walk north-east (into the wall, sliding along it to its
// end, or through the gap and up the steps at a slant), then east up the stairs to the east wall,
// every frame driven by the program through the bindings and their orders' messages. On every
// frame none stands under a floor or nearer than the cylinder's radius to a wall (numpy on the
// OBJ's triangles); all end on the landing.
TEST_F(ActorStairsTest, ProgramWalksActorsIntoWallsAndUpStairs) {
  ASSERT_FALSE(stairs.faces.empty());
  lv().addmodel("walker", 40.0f, 10.0f);
  vk_tpim *c = vk_test_pimbuild(stairsprogram);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::vector<vk_tactor *> walkers;
  for (int i = 0; i < 32; i++) {
    vk_tactor *a = lv().addactor(0, -250.0f + 50.0f * (i % 4), 100.0f, -250.0f + 40.0f * (i / 4), 2);
    walkers.push_back(a);
    vk_pim_execute(c, vk_pim_getlabeladdress(c, "order"), 0, 0.0f, a);
  }
  std::ostringstream in;
  in.precision(9);
  in << "R 4.999 40\n";
  for (size_t f = 0; f + 2 < stairs.faces.size(); f += 3) {
    in << "T";
    for (size_t k = 0; k < 3; k++)
      for (size_t c = 0; c < 3; c++) in << " " << stairs.points[3 * static_cast<size_t>(stairs.faces[f + k]) + c];
    in << "\n";
  }
  int slid = 0;
  for (int frame = 0; frame < 420; frame++)
    for (int i = 0; i < 32; i++) {
      vk_tactor *a = walkers[static_cast<size_t>(i)];
      const float before = a->pos[0];
      vk_pim_execute(c, vk_pim_getlabeladdress(c, "step"), 0, 0.0f, a);
      if (frame < 220 && a->pos[0] < 0.0f && a->pos[0] - before < 1.0f) slid++;  // held by the wall
      in << "P " << frame << " " << i << " " << a->pos[0] << " " << a->pos[1] << " " << a->pos[2] << "\n";
    }
  EXPECT_GT(slid, 500);
  for (vk_tactor *a : walkers) {
    EXPECT_EQ(vk_actor_getnbmessage(a), 0);
    EXPECT_GE(a->pos[0], 220.0f) << a->firstpos[0] << " " << a->firstpos[2];
    EXPECT_NEAR(a->pos[1], 60.0f, 1e-3f) << a->firstpos[0] << " " << a->firstpos[2];
  }
  std::vector<std::string> faults = vk_testpath::runmodel("stairscheck.py", "", in.str());
  ASSERT_FALSE(faults.empty());
  EXPECT_EQ(faults.back(), "poses 13440");
  for (size_t i = 0; i + 1 < faults.size() && i < 10; i++) ADD_FAILURE() << faults[i];
  vk_pim_freelink(c);
}

}  // namespace
#endif
