// The event boxes' geometry against peers, on random cubes turned about three axes (the box's
// axes taken from vk_math_rotatepoint3d): a sweep of radius 0 that starts outside ends where
// Bullet's ray test first hits a box shape of the same axes (its exact slab test in the shape's
// frame: the convex casts of its world ray test are approximate, off by some 3e-4 of the size or
// missing grazing hits), and a sphere test that starts outside leaves the sphere clear of the box
// by FCL's signed distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/vk_testenv.h"
#include "game/vk_eventbox.h"
#include "math/vk_math.h"

#ifdef VK_TEST_BULLETFCL
#include <btBulletCollisionCommon.h>

#include <fcl/fcl.h>
#endif

namespace {

class EventBoxPeerTest : public VkEngineTest {};

#ifdef VK_TEST_BULLETFCL

struct randombox {
  vk_teventbox *box;
  float axis[3][3];  // the box's own axes in the world
  float largest;
};

randombox makebox(std::mt19937 &random) {
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  randombox r;
  r.box = vk_eventbox_new();
  vk_eventbox_setsize(r.box, uniform(5, 200), uniform(5, 200), uniform(5, 200));
  vk_eventbox_setang(r.box, static_cast<int>(random() % 8192), static_cast<int>(random() % 8192),
                     static_cast<int>(random() % 8192));
  vk_eventbox_setpos(r.box, uniform(-500, 500), uniform(-500, 500), uniform(-500, 500));
  vk_eventbox_setcollisionid(r.box, 1);
  vk_eventbox_enable(r.box);
  for (int k = 0; k < 3; k++)
    vk_math_rotatepoint3d(k == 0, k == 1, k == 2, r.box->ang[0], r.box->ang[1], r.box->ang[2], &r.axis[k][0],
                          &r.axis[k][1], &r.axis[k][2]);
  r.largest = std::max({r.box->size[0], r.box->size[1], r.box->size[2]});
  return r;
}

// A point outside the box's bounding sphere, and one inside the box or near it.
void outside(std::mt19937 &random, const vk_teventbox *b, float *p, float scale) {
  std::normal_distribution<float> n;
  float d[3] = {n(random), n(random), n(random)};
  float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; k++) p[k] = b->pos[k] + d[k] / l * b->radius * scale;
}

TEST_F(EventBoxPeerTest, SweepsEndOnBulletsRayHit) {
  std::mt19937 random(7);
  int hits = 0;
  for (int n = 0; n < vk_test_fuzzrounds(1000); n++) {
    randombox r = makebox(random);
    vk_teventbox *b = r.box;
    const btBoxShape shape(btVector3(b->size[0], b->size[1], b->size[2]));
    btMatrix3x3 basis(r.axis[0][0], r.axis[1][0], r.axis[2][0], r.axis[0][1], r.axis[1][1], r.axis[2][1],
                      r.axis[0][2], r.axis[1][2], r.axis[2][2]);
    const btTransform place(basis, btVector3(b->pos[0], b->pos[1], b->pos[2]));
    float s[3], e[3];
    outside(random, b, s, std::uniform_real_distribution<float>(1.05f, 3)(random));
    for (int k = 0; k < 3; k++) e[k] = b->pos[k] + std::uniform_real_distribution<float>(-1, 1)(random) * r.largest;
    // Bullet's ray test of the shape in its own frame (the exact slab test its box shapes use).
    btVector3 from = place.invXform(btVector3(s[0], s[1], s[2])), to = place.invXform(btVector3(e[0], e[1], e[2]));
    btVector3 low, high, bulletnormal;
    shape.getAabb(btTransform::getIdentity(), low, high);
    btScalar param = 1;
    const bool bullethit = btRayAabb(from, to, low, high, param, bulletnormal) && param > 0;
    float end[3] = {e[0], e[1], e[2]}, normal[3];
    int result = vk_eventbox_testcol3dcylinder(b, 1, s[0], s[1], s[2], 0, &end[0], &end[1], &end[2], &normal[0],
                                               &normal[1], &normal[2]);
    EXPECT_EQ(result, bullethit ? 1 : 0) << n;
    if (result && bullethit) {
      hits++;
      // btRayAabb's normal points into the box; the sweep gives the face's outward one.
      btVector3 hit = place(from.lerp(to, param)), turned = place.getBasis() * -bulletnormal;
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(end[k], hit[k], 1e-4f * r.largest) << n;
        EXPECT_NEAR(normal[k], turned[k], 1e-5f) << n;
      }
    }
    vk_eventbox_free(b);
  }
  EXPECT_GT(hits, vk_test_fuzzrounds(1000) / 3);
}

TEST_F(EventBoxPeerTest, SphereTestsEndClearByFclsDistance) {
  std::mt19937 random(8);
  int pushed = 0;
  for (int n = 0; n < vk_test_fuzzrounds(1000); n++) {
    randombox r = makebox(random);
    vk_teventbox *b = r.box;
    float radius = std::uniform_real_distribution<float>(1, 100)(random);
    // A centre outside the box: on its surface pushed out along a random outward direction.
    float c[3];
    outside(random, b, c, 1.0f);
    float q[3];
    for (int k = 0; k < 3; k++) {
      // Into the box frame, clamp to the box, and back: the nearest surface point, then out by
      // up to the radius.
      float d = (c[0] - b->pos[0]) * r.axis[k][0] + (c[1] - b->pos[1]) * r.axis[k][1] + (c[2] - b->pos[2]) * r.axis[k][2];
      q[k] = std::clamp(d, -b->size[k], b->size[k]);
    }
    float surface[3], away[3];
    for (int k = 0; k < 3; k++) surface[k] = b->pos[k] + q[0] * r.axis[0][k] + q[1] * r.axis[1][k] + q[2] * r.axis[2][k];
    float l = 0;
    for (int k = 0; k < 3; k++) away[k] = c[k] - surface[k], l += away[k] * away[k];
    l = std::sqrt(l);
    float out = std::uniform_real_distribution<float>(0.01f, 1.5f)(random) * radius;
    for (int k = 0; k < 3; k++) c[k] = surface[k] + away[k] / l * out;
    float end[3], normal[3];
    pushed += vk_eventbox_testcol3dsphere(b, 1, c[0], c[1], c[2], radius, &end[0], &end[1], &end[2], &normal[0],
                                          &normal[1], &normal[2]);
    auto box = std::make_shared<fcl::Boxd>(2.0 * b->size[0], 2.0 * b->size[1], 2.0 * b->size[2]);
    auto sphere = std::make_shared<fcl::Sphered>(radius);
    fcl::Transform3d boxplace = fcl::Transform3d::Identity();
    fcl::Matrix3d rotation;
    for (int i = 0; i < 3; i++)
      for (int k = 0; k < 3; k++) rotation(i, k) = r.axis[k][i];
    boxplace.linear() = rotation;
    boxplace.translation() = fcl::Vector3d(b->pos[0], b->pos[1], b->pos[2]);
    fcl::Transform3d sphereplace = fcl::Transform3d::Identity();
    sphereplace.translation() = fcl::Vector3d(end[0], end[1], end[2]);
    fcl::CollisionObjectd o1(box, boxplace), o2(sphere, sphereplace);
    fcl::DistanceRequestd request;
    request.enable_signed_distance = true;
    request.gjk_solver_type = fcl::GJKSolverType::GST_INDEP;
    fcl::DistanceResultd result;
    fcl::distance(&o1, &o2, request, result);
    EXPECT_GE(result.min_distance, -1e-4 * r.largest) << n << " radius " << radius << " out " << out;
    vk_eventbox_free(b);
  }
  EXPECT_GT(pushed, vk_test_fuzzrounds(1000) / 3);
}

#else

TEST_F(EventBoxPeerTest, SweepsEndOnBulletsRayHit) { GTEST_SKIP() << "Bullet and FCL are not installed for this build"; }

#endif

}  // namespace
