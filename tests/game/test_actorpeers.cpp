// The level tests' actor cylinders against FCL on random cases: a swept cylinder ends where FCL's
// nearest points of the move and the axis put it (pushed out along their difference by the two
// radii), and a sphere is pushed out of an actor's cylinder by the depth and along the normal of
// FCL's sphere-capsule contact. Cases within a thousandth of a unit of the reach, and moves whose
// nearest points nearly coincide (no direction to push along), are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/vk_actortest.h"

#ifdef VK_TEST_BULLETFCL
#include <fcl/fcl.h>
#include <fcl/narrowphase/detail/primitive_shape_algorithm/capsule_capsule.h>
#include <fcl/narrowphase/detail/primitive_shape_algorithm/sphere_capsule.h>
#endif

namespace vk_actortest {
namespace {

#ifdef VK_TEST_BULLETFCL

class ActorPeerTest : public ActorTest {
 protected:
  std::mt19937 random{81};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  // One actor of a random cylinder at a random place; the world is left out.
  vk_tactor *placeactor() {
    lv().hasworld = false;
    if (lv().models.empty()) lv().addmodel("pillar");
    if (lv().actors.empty()) lv().addactor(0, 0.0f, 0.0f, 0.0f);
    vk_tactor *a = lv().actors[0];
    a->pos[0] = uniform(-100, 100), a->pos[1] = uniform(-50, 50), a->pos[2] = uniform(-100, 100);
    a->colcylindersize = uniform(10, 200);
    a->colcylinderradius = uniform(5, 40);
    return a;
  }
};

fcl::Vector3d v(float x, float y, float z) { return fcl::Vector3d(x, y, z); }

TEST_F(ActorPeerTest, CylinderSweepMatchesNearestPoints) {
  int hits = 0, misses = 0;
  for (int n = 0; n < 5000; n++) {
    vk_tactor *a = placeactor();
    float radius = uniform(0, 30);
    float s[3] = {uniform(-200, 200), uniform(-200, 200), uniform(-200, 200)};
    float e[3] = {uniform(-200, 200), uniform(-200, 200), uniform(-200, 200)};
    if (n % 4 == 0) e[1] = s[1];  // a level move, as actors make
    const float start[3] = {s[0], s[1], s[2]}, wanted[3] = {e[0], e[1], e[2]};
    float nn[3];
    int r = vk_base_testcol3dcylinder(base(), 1, s[0], s[1], s[2], radius, &e[0], &e[1], &e[2], &nn[0], &nn[1],
                                      &nn[2], vk_base_coltypedynamiccylinder);
    double ps, pt;
    fcl::Vector3d c1, c2;
    fcl::Vector3d top = v(a->pos[0], a->pos[1] - a->colcylindersize, a->pos[2]), bottom = v(a->pos[0], a->pos[1], a->pos[2]);
    fcl::Vector3d d1 = v(wanted[0], wanted[1], wanted[2]) - v(start[0], start[1], start[2]);
    bool parallel = d1.cross(bottom - top).norm() < 1e-6 * d1.norm() * (bottom - top).norm();
    double dist = std::sqrt(fcl::detail::closestPtSegmentSegment(v(start[0], start[1], start[2]),
                                                               v(wanted[0], wanted[1], wanted[2]), top, bottom, &ps,
                                                               &pt, &c1, &c2));
    double reach = radius + a->colcylinderradius;
    if (std::fabs(dist - reach) < 1e-3 || dist < 1e-2) continue;
    ASSERT_EQ(r != 0, dist < reach) << n << " distance " << dist << " reach " << reach;
    if (r == 0) {
      misses++;
      EXPECT_EQ(e[0], wanted[0]);
      continue;
    }
    hits++;
    if (parallel) continue;  // one of many nearest pairs: the distance alone is compared
    fcl::Vector3d normal = (c1 - c2) / dist, expect = c2 + normal * reach;
    double tolerance = 2e-3 * (1.0 + d1.norm() / 100.0);
    EXPECT_NEAR(e[0], expect.x(), tolerance) << n;
    EXPECT_NEAR(e[1], expect.y(), tolerance) << n;
    EXPECT_NEAR(e[2], expect.z(), tolerance) << n;
    EXPECT_NEAR(nn[0], normal.x(), 1e-3) << n;
    EXPECT_NEAR(nn[1], normal.y(), 1e-3) << n;
    EXPECT_NEAR(nn[2], normal.z(), 1e-3) << n;
    if (HasFailure()) break;
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

TEST_F(ActorPeerTest, SpherePushMatchesCapsuleContact) {
  int hits = 0, misses = 0;
  for (int n = 0; n < 5000; n++) {
    vk_tactor *a = placeactor();
    float radius = uniform(0.5f, 60);
    float e[3] = {a->pos[0] + uniform(-100, 100), a->pos[1] + uniform(-250, 50), a->pos[2] + uniform(-100, 100)};
    const float at[3] = {e[0], e[1], e[2]};
    float nn[3];
    int r = vk_base_testcol3dsphere(base(), 1, e[0], e[1], e[2], radius, &e[0], &e[1], &e[2], &nn[0], &nn[1], &nn[2],
                                    vk_base_coltypeall);
    // The capsule stands along y, centred on the axis's middle.
    fcl::Sphered sphere(radius);
    fcl::Capsuled capsule(a->colcylinderradius, a->colcylindersize);
    fcl::Transform3d spherepose = fcl::Transform3d::Identity(), capsulepose = fcl::Transform3d::Identity();
    spherepose.translation() = v(at[0], at[1], at[2]);
    capsulepose.linear() = fcl::AngleAxisd(M_PI / 2, fcl::Vector3d::UnitX()).toRotationMatrix();
    capsulepose.translation() = v(a->pos[0], a->pos[1] - a->colcylindersize / 2, a->pos[2]);
    std::vector<fcl::ContactPointd> contacts;
    bool touching = fcl::detail::sphereCapsuleIntersect(sphere, spherepose, capsule, capsulepose, &contacts);
    double distance;
    fcl::Vector3d p1, p2;
    fcl::detail::sphereCapsuleDistance(sphere, spherepose, capsule, capsulepose, &distance, &p1, &p2);
    if (std::fabs(touching ? contacts[0].penetration_depth : distance) < 1e-3) continue;
    if (touching && contacts[0].penetration_depth > radius + a->colcylinderradius - 1e-2) continue;  // on the axis
    ASSERT_EQ(r != 0, touching) << n;
    if (!touching) {
      misses++;
      continue;
    }
    hits++;
    const fcl::ContactPointd &c = contacts[0];
    fcl::Vector3d expect = v(at[0], at[1], at[2]) - c.normal * c.penetration_depth;
    EXPECT_NEAR(e[0], expect.x(), 2e-3) << n;
    EXPECT_NEAR(e[1], expect.y(), 2e-3) << n;
    EXPECT_NEAR(e[2], expect.z(), 2e-3) << n;
    EXPECT_NEAR(nn[0], -c.normal.x(), 1e-3) << n;
    EXPECT_NEAR(nn[1], -c.normal.y(), 1e-3) << n;
    EXPECT_NEAR(nn[2], -c.normal.z(), 1e-3) << n;
    if (HasFailure()) break;
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

#endif

}  // namespace
}  // namespace vk_actortest
