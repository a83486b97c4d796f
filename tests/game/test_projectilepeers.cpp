// Straight shots in a level mesh that assimp reads (a closed room with three pillars, an OBJ that
// meshworld makes the engine's world of) against Bullet's convexSweepTest of a radius-1 sphere over
// the same per-frame segments of the same triangles (64-bit build, where the peers are). The engine
// stops a shot one radius back along its move from where the move, run on by the radius, crosses a
// face; Bullet's sphere stops where it touches, 1 / cos(incidence) back from the crossing. So a
// shot ends in the frame where Bullet's sphere first touches, within 1 / cos - 1 (+ 0.05) of
// Bullet's centre, but for the frames whose end falls inside that gap (Bullet touches, the engine's
// run-on does not reach the face yet) and contacts with a pillar's edge (a normal along no axis):
// those end in the next frame at the latest and are counted apart (at most one in ten). A sphere
// that only grazes a pillar's edge, where the centre line run on by the radius passes the pillar,
// touches while the engine's shot flies on: those shots end where Bullet's ray over the same run-on
// segments first hits (or a frame later), and are rare (at most one in a hundred).
#include <gtest/gtest.h>

#if defined(VK_TEST_BULLETFCL) && defined(VK_TEST_NAVMESH) && defined(VK_TEST_MESHWORLD)

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "game/test_pathfixture.h"
#include "game/test_projectilefixture.h"
#include "game/vk_objlevel.h"

namespace {

using namespace vk_projectiletest;

// The room (x and z -500..500, y -200..200) and three pillars from floor to ceiling, as quads.
std::string levelobj() {
  vk_objlevel::boxes o;
  o.add(-500, -200, -500, 500, 200, 500);
  o.add(-250, -200, -250, -150, 200, -150);
  o.add(100, -200, 50, 160, 200, 300);
  o.add(-100, -200, 250, 50, 200, 330);
  return o.text();
}

using vk_objlevel::triangles;

struct BulletLevel {
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld collision{&dispatcher, &broadphase, &config};
  btCollisionObject body;
  explicit BulletLevel(const triangles &t) {
    auto at = [&](int i) { return btVector3(t.points[3 * i], t.points[3 * i + 1], t.points[3 * i + 2]); };
    for (size_t f = 0; f + 2 < t.faces.size(); f += 3) mesh.addTriangle(at(t.faces[f]), at(t.faces[f + 1]), at(t.faces[f + 2]));
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    collision.addCollisionObject(&body);
  }
  // The fraction of the move a -> b where the radius-1 sphere stops, 1 without a hit, and the
  // normal where it touches.
  float sweep(const btVector3 &a, const btVector3 &b, btVector3 *normal) {
    btSphereShape ball(1.0f);
    btTransform from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b);
    btCollisionWorld::ClosestConvexResultCallback result(a, b);
    collision.convexSweepTest(&ball, from, to, result);
    *normal = result.m_hitNormalWorld;
    return result.hasHit() ? result.m_closestHitFraction : 1.0f;
  }
  // Whether the segment a -> b crosses a triangle.
  bool ray(const btVector3 &a, const btVector3 &b) {
    btCollisionWorld::ClosestRayResultCallback result(a, b);
    collision.rayTest(a, b, result);
    return result.hasHit();
  }
};

class ProjectilePeersTest : public ProjectileFixture {
 protected:
  triangles level;
  // The level mesh replaces the fixture's room: the engine's world is the one meshworld makes of
  // the OBJ, Bullet's triangles those assimp reads from it.
  void SetUp() override {
    ProjectileFixture::SetUp();
    level = vk_objlevel::read(levelobj(), "projectilelevel");
    ASSERT_FALSE(level.faces.empty());
    vk_world3d_free(room());
    room() = objworld(levelobj(), "projectilelevel");
    ASSERT_NE(room(), nullptr);
    ASSERT_EQ(vk_world3d_getnbsector(room()), 1);
  }
};

bool inpillar(float x, float z) {
  const float pillars[3][4] = {{-250, -250, -150, -150}, {100, 50, 160, 300}, {-100, 250, 50, 330}};
  for (const auto &p : pillars)
    if (x > p[0] - 3 && x < p[2] + 3 && z > p[1] - 3 && z < p[3] + 3) return true;
  return false;
}

TEST_F(ProjectilePeersTest, StraightShotsEndWhereBulletsSphereFirstTouches) {
  BulletLevel peer(level);
  std::mt19937 random(8686);
  auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  const int nbshot = 2000, nbframe = 80;
  int agree = 0, total = 0, apart = 0, grazes = 0;
  for (int k = 0; k < nbshot; k++) {
    const float x = uniform(-490, 490), y = uniform(-190, 190), z = uniform(-490, 490);
    if (inpillar(x, z)) continue;
    const int angx = static_cast<int>(uniform(-1800, 1800)), angy = static_cast<int>(uniform(0, 8192));
    vk_tweapon *w = weapon(uniform(0.5f, 8.0f));
    vk_tprojectile *p = fire(w, x, y, z, angx, angy);
    ASSERT_NE(p, nullptr);
    float dx = 0, dy = 0, dz = 1;
    vk_actor_transformvector3d(&p->actor, &dx, &dy, &dz);
    int enginefirst = -1, bulletfirst = -1, rayfirst = -1;
    float touched = 0, length = 0;  // Bullet's contact along its frame's move, and the move's length
    btVector3 bulletpoint(0, 0, 0), enginepoint(0, 0, 0), normal(0, 0, 0);
    for (int f = 0; f < nbframe && (enginefirst < 0 || bulletfirst < 0 || rayfirst < 0); f++) {
      const int t = f % 3 == 2 ? 33 : 16;
      const btVector3 from(p->actor.pos[0], p->actor.pos[1], p->actor.pos[2]);
      const float step = static_cast<float>(t) * w->projectilespeed;
      const btVector3 to = from + btVector3(dx, dy, dz) * step;
      if (bulletfirst < 0) {
        const float fraction = peer.sweep(from, to, &normal);
        if (fraction < 1.0f) {
          bulletfirst = f, bulletpoint = from + (to - from) * fraction;
          length = step, touched = step * fraction;
        }
      }
      if (rayfirst < 0 && peer.ray(from, to + btVector3(dx, dy, dz))) rayfirst = f;
      if (enginefirst < 0) {
        frame(t);
        if (ended(p)) enginefirst = f, enginepoint = btVector3(p->actor.pos[0], p->actor.pos[1], p->actor.pos[2]);
      }
    }
    vk_projectile_forgetweapon(w);
    if (bulletfirst < 0) continue;
    total++;
    const float cosine = std::fabs(normal.dot(btVector3(dx, dy, dz)));
    const bool alongaxis = std::fmax(std::fabs(normal.x()), std::fmax(std::fabs(normal.y()), std::fabs(normal.z()))) > 0.999f;
    const bool ingap = touched > length - (1 / cosine - 1) - 0.01f;
    if (rayfirst != bulletfirst && rayfirst != bulletfirst + 1) {
      grazes++;
      EXPECT_TRUE(rayfirst >= 0 && (enginefirst == rayfirst || enginefirst == rayfirst + 1))
          << "shot " << k << " grazes: the engine ends in frame " << enginefirst << ", Bullet's ray hits in frame "
          << rayfirst;
    } else if (!alongaxis || (ingap && enginefirst == bulletfirst + 1)) {
      apart++;
      EXPECT_TRUE(enginefirst == bulletfirst || enginefirst == bulletfirst + 1) << "shot " << k;
    } else if (enginefirst == bulletfirst) {
      agree++;
      EXPECT_LE((enginepoint - bulletpoint).length(), 1 / cosine - 1 + 0.05f) << "shot " << k;
    } else {
      ADD_FAILURE() << "shot " << k << " from " << x << " " << y << " " << z << " angles " << angx << " " << angy
                    << ": the engine ends in frame " << enginefirst << ", Bullet's sphere touches in frame " << bulletfirst;
    }
  }
  EXPECT_GT(total, nbshot / 2);
  EXPECT_EQ(agree + apart + grazes, total);
  EXPECT_LE(apart, total / 10);
  EXPECT_LE(grazes, total / 100);
}

}  // namespace

#endif
