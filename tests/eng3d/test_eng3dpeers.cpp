// The engine's projection and box test against peers: glm's perspective projection (the camera
// looks down +z where glm's looks down -z, the viewport centred on the engine's centre) over a
// table and random points, and Irrlicht's axis-aligned box tests over random pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/vk_mem.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_renderrecorder.h"

#if __has_include(<glm/glm.hpp>)
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#define VK_TEST_GLM 1
#endif
#if __has_include(<irrlicht/aabbox3d.h>)
#include <irrlicht/aabbox3d.h>
#define VK_TEST_IRRLICHT 1
#endif

namespace {

class Eng3dPeerTest : public VkRenderTest {};

#ifdef VK_TEST_GLM
// Screen x, y of a camera-space point by glm: the engine's (x, y, z) is glm's (x, y, -z).
glm::dvec2 glmproject(double x, double y, double z, int fov, double width, double height, double cx, double cy) {
  glm::dmat4 projection = glm::perspective(fov * 2.0 * M_PI / 8192.0, width / height, 0.5, 100000.0);
  glm::dvec4 viewport(cx - width / 2, cy - height / 2, width, height);
  glm::dvec3 window = glm::project(glm::dvec3(x, y, -z), glm::dmat4(1.0), projection, viewport);
  return {window.x, window.y};
}

TEST_F(Eng3dPeerTest, ProjectionEqualsGlm) {
  const struct {
    int xmin, xmax, ymin, ymax, fov;
  } windows[] = {{0, 319, 0, 239, 2048}, {20, 219, 10, 109, 1024}, {0, 319, 0, 239, 3000}, {0, 319, 100, 139, 512}};
  std::mt19937 random(60);
  const int n = 5000;
  vk_tvector3 *buffer = static_cast<vk_tvector3 *>(vk_mem_clearalloc(3 * n * static_cast<int>(sizeof(vk_tvector3)), VK_HERE));
  vk_tmatrix *identity = static_cast<vk_tmatrix *>(vk_mem_clearalloc(sizeof(vk_tmatrix), VK_HERE));
  *identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  vk_tdrivertransform t{};
  t.src = buffer;
  t.dst = buffer + n;
  t.dst2d = buffer + 2 * n;
  t.matrix = identity;
  t.nbpoint = n;
  for (const auto &w : windows) {
    vk_eng3d_setclipping(w.xmin, w.xmax, w.ymin, w.ymax, 32767);
    vk_eng3d_setfov(w.fov);
    const vk_teng3dstate &e = vk_eng3d_state;
    t.centerx = e.centerxf;
    t.centery = e.centeryf;
    // A table of corners and axes, then random points in front of the camera.
    const float table[][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {-100, 50, 100}, {1000, -1000, 1000}, {3, 4, 32000}};
    int count = 0;
    for (const auto &p : table) buffer[count++] = {p[0], p[1], p[2]};
    std::uniform_real_distribution<float> depth(1.0f, 5000.0f), across(-1.5f, 1.5f);
    while (count < n) {
      float z = depth(random);
      buffer[count++] = {across(random) * z, across(random) * z, z};
    }
    vk_eng3d_rotatepts2d(&t);
    double width = e.clippingxmaxf - e.clippingxminf, height = e.clippingymaxf - e.clippingyminf;
    int worst = 0;
    double worsterror = 0;
    for (int i = 0; i < n; i++) {
      glm::dvec2 g = glmproject(buffer[i].x, buffer[i].y, buffer[i].z, w.fov, width, height, e.centerxf, e.centeryf);
      const vk_tvector3 &s = buffer[2 * n + i];
      // Relative to the point's distance from the centre on the screen (at least a pixel).
      double offset = std::hypot(g.x - e.centerxf, g.y - e.centeryf);
      double error = std::hypot(s.x - g.x, s.y - g.y) / std::max(1.0, offset);
      if (error > worsterror) worsterror = error, worst = i;
    }
    EXPECT_LT(worsterror, 1e-4) << "fov " << w.fov << " point " << buffer[worst].x << " " << buffer[worst].y << " " << buffer[worst].z;
  }
  vk_mem_dealloc(identity, VK_HERE);
  vk_mem_dealloc(buffer, VK_HERE);
}
#endif

#ifdef VK_TEST_IRRLICHT
TEST_F(Eng3dPeerTest, BoxToBoxAgreesWithIrrlicht) {
  std::mt19937 random(61);
  std::uniform_int_distribution<int> centre(-20, 20), size(0, 12);
  int compared = 0;
  for (int i = 0; i < 10000; i++) {
    float a[6], b[6];
    for (int k = 0; k < 3; k++) {
      a[k] = static_cast<float>(centre(random));
      b[k] = static_cast<float>(centre(random));
      a[3 + k] = static_cast<float>(size(random)) + 1;
      b[3 + k] = static_cast<float>(size(random)) + 1;
    }
    int result = vk_eng3d_checkboxtoboxintersection(a[0], a[1], a[2], a[3], a[4], a[5], b[0], b[1], b[2], b[3], b[4], b[5]);
    irr::core::aabbox3df boxa(a[0] - a[3], a[1] - a[4], a[2] - a[5], a[0] + a[3], a[1] + a[4], a[2] + a[5]);
    irr::core::aabbox3df boxb(b[0] - b[3], b[1] - b[4], b[2] - b[5], b[0] + b[3], b[1] + b[4], b[2] + b[5]);
    // Ties (an edge of one box on an edge of the other) are partial here; Irrlicht's full-inside
    // test is not strict.
    bool tie = false;
    for (int k = 0; k < 3; k++) {
      float mina = a[k] - a[3 + k], maxa = a[k] + a[3 + k], minb = b[k] - b[3 + k], maxb = b[k] + b[3 + k];
      tie = tie || mina == minb || maxa == maxb || mina == maxb || maxa == minb;
    }
    if (tie) continue;
    compared++;
    EXPECT_EQ(result != vk_eng3d_intersectionoutside, boxa.intersectsWithBox(boxb)) << i;
    EXPECT_EQ(result == vk_eng3d_intersectioninside, boxa.isFullInside(boxb)) << i;
    EXPECT_EQ(result == vk_eng3d_intersectioncover, boxb.isFullInside(boxa)) << i;
  }
  EXPECT_GT(compared, 5000);
}
#endif

}  // namespace
