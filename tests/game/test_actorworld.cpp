// Actors in a loaded world: a room (a box seen from inside) with a step in it. The horizontal move
// stops before the room's wall, the ground probe finds the floor under the actor and the top of
// the step when the actor stands over it, and the sight ray is stopped by the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
    // The room spans -100..100 on x and z and y -100 (ceiling) .. 100 (floor); the step is a box
    // from x 40 to 80, its top at y 80.
    chunk3dtool::world w;
    w.name = "room";
    w.sectors.push_back(sector("room", {box("room", 0, 0, 0, 100, 100, 100), box("step", 60, 90, 0, 20, 10, 100)}));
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

}  // namespace

#ifdef VK_TEST_BULLETFCL
namespace {

// The ground probe and the sight ray against Bullet on the room's triangles: the probe's ground
// height equals the height where Bullet's sphere of the same radius, swept down from the same
// point, stops, plus the radius: exactly on the floor and the step's top, and within a measured
// bound within a radius of the step's edges (the probe and the sphere meet an edge at different
// heights); the sight ray answers as Bullet's rayTest between the same heads, except within a
// hundredth of a unit of an edge.
TEST_F(ActorWorldTest, GroundProbeAndSightMatchBullet) {
  btTriangleMesh mesh;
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
  btBvhTriangleMeshShape shape(&mesh, true);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  btCollisionObject body;
  body.setCollisionShape(&shape);
  world.addCollisionObject(&body);
  world.updateAabbs();
  auto sweep = [&](float radius, btVector3 from, btVector3 to, btVector3 *at) {
    btSphereShape ball(radius);
    btCollisionWorld::ClosestConvexResultCallback r(from, to);
    world.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), r);
    if (r.hasHit() && at) *at = from.lerp(to, r.m_closestHitFraction);
    return r.hasHit();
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
  for (int n = 0; n < 2000; n++) {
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
  EXPECT_GT(flat, 500);
  EXPECT_GT(edges, 50);
  EXPECT_GT(seen, 200);
  EXPECT_GT(hidden, 200);
  std::printf("ground probe against Bullet near the step's edges: at most %.3f apart\n", worst);
  world.removeCollisionObject(&body);
}

}  // namespace
#endif
