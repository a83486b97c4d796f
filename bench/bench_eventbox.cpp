// The event boxes' sphere test and sweep on 1,000 random cubes turned about three axes, beside
// FCL's sphere-box and capsule-box collide (with contacts) on the same shapes: a sphere of radius
// 30, and a swept body of radius 20 along a segment of 150 (FCL's capsule of that radius and
// length). Prints each rate's ratio to FCL's and the share of queries that hit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <fcl/fcl.h>

#include "bench_ratio.h"
#include "bench_support.h"
#include "game/vk_eventbox.h"
#include "math/vk_math.h"

namespace {

struct scene {
  heaps h;
  std::vector<vk_teventbox *> boxes;
  std::vector<fcl::CollisionObjectd> fclboxes;
  std::vector<std::array<float, 6>> queries;  // start, end (the sphere stands at the start)
  scene() {
    std::mt19937 random(1);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (int i = 0; i < 1000; i++) {
      vk_teventbox *b = vk_eventbox_new();
      vk_eventbox_setsize(b, uniform(10, 100), uniform(10, 100), uniform(10, 100));
      vk_eventbox_setang(b, static_cast<int>(random() % 8192), static_cast<int>(random() % 8192),
                         static_cast<int>(random() % 8192));
      vk_eventbox_setpos(b, uniform(-1000, 1000), uniform(-1000, 1000), uniform(-1000, 1000));
      vk_eventbox_setcollisionid(b, 1);
      vk_eventbox_enable(b);
      boxes.push_back(b);
      fcl::Matrix3d rotation;
      for (int k = 0; k < 3; k++) {
        float x, y, z;
        vk_math_rotatepoint3d(k == 0, k == 1, k == 2, b->ang[0], b->ang[1], b->ang[2], &x, &y, &z);
        rotation(0, k) = x, rotation(1, k) = y, rotation(2, k) = z;
      }
      fcl::Transform3d place = fcl::Transform3d::Identity();
      place.linear() = rotation;
      place.translation() = fcl::Vector3d(b->pos[0], b->pos[1], b->pos[2]);
      fclboxes.emplace_back(std::make_shared<fcl::Boxd>(2.0 * b->size[0], 2.0 * b->size[1], 2.0 * b->size[2]), place);
      // A query near the box: its start within the box's reach, a segment of 150 in a random
      // direction.
      std::normal_distribution<float> n;
      float d[3] = {n(random), n(random), n(random)}, e[3] = {n(random), n(random), n(random)};
      float ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      float reach = uniform(0.5f, 1.6f) * b->radius;
      std::array<float, 6> q;
      for (int k = 0; k < 3; k++) {
        q[k] = b->pos[k] + d[k] / ld * reach;
        q[3 + k] = q[k] + e[k] / le * 150.0f;
      }
      queries.push_back(q);
    }
  }
  ~scene() {
    for (vk_teventbox *b : boxes) vk_eventbox_free(b);
  }
};

scene &world() {
  static scene s;
  return s;
}

int g_spherehits = 0, g_capsulehits = 0, g_fclspherehits = 0, g_fclcapsulehits = 0;

void BM_eventbox_sphere(benchmark::State &state) {
  scene &s = world();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = 0; i < s.boxes.size(); i++) {
      const auto &q = s.queries[i];
      float ex, ey, ez, nx, ny, nz;
      hits += vk_eventbox_testcol3dsphere(s.boxes[i], 1, q[0], q[1], q[2], 30, &ex, &ey, &ez, &nx, &ny, &nz);
      benchmark::DoNotOptimize(ex);
    }
  }
  g_spherehits = hits;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.boxes.size()));
}

void BM_fcl_spherebox(benchmark::State &state) {
  scene &s = world();
  auto sphere = std::make_shared<fcl::Sphered>(30);
  fcl::CollisionRequestd request(1, true);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = 0; i < s.boxes.size(); i++) {
      const auto &q = s.queries[i];
      fcl::Transform3d place = fcl::Transform3d::Identity();
      place.translation() = fcl::Vector3d(q[0], q[1], q[2]);
      fcl::CollisionObjectd o(sphere, place);
      fcl::CollisionResultd result;
      hits += fcl::collide(&o, &s.fclboxes[i], request, result) ? 1 : 0;
    }
  }
  g_fclspherehits = hits;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.boxes.size()));
}

void BM_eventbox_sweep(benchmark::State &state) {
  scene &s = world();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = 0; i < s.boxes.size(); i++) {
      const auto &q = s.queries[i];
      float ex = q[3], ey = q[4], ez = q[5], nx, ny, nz;
      int r = vk_eventbox_testcol3dcylinder(s.boxes[i], 1, q[0], q[1], q[2], 20, &ex, &ey, &ez, &nx, &ny, &nz);
      // A contact: a crossed face, or an end pushed out of the box.
      hits += r || ex != q[3] || ey != q[4] || ez != q[5];
      benchmark::DoNotOptimize(ex);
    }
  }
  g_capsulehits = hits;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.boxes.size()));
}

void BM_fcl_capsulebox(benchmark::State &state) {
  scene &s = world();
  auto capsule = std::make_shared<fcl::Capsuled>(20, 150);
  fcl::CollisionRequestd request(1, true);
  // FCL's capsule lies along its z axis, centred: each query's segment gives its place.
  std::vector<fcl::CollisionObjectd> bodies;
  for (const auto &q : s.queries) {
    fcl::Vector3d a(q[0], q[1], q[2]), b(q[3], q[4], q[5]);
    fcl::Transform3d place = fcl::Transform3d::Identity();
    place.linear() = fcl::Quaterniond::FromTwoVectors(fcl::Vector3d::UnitZ(), (b - a).normalized()).toRotationMatrix();
    place.translation() = (a + b) / 2;
    bodies.emplace_back(capsule, place);
  }
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = 0; i < s.boxes.size(); i++) {
      fcl::CollisionResultd result;
      hits += fcl::collide(&bodies[i], &s.fclboxes[i], request, result) ? 1 : 0;
    }
  }
  g_fclcapsulehits = hits;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.boxes.size()));
}

BENCHMARK(BM_eventbox_sphere);
BENCHMARK(BM_fcl_spherebox);
BENCHMARK(BM_eventbox_sweep);
BENCHMARK(BM_fcl_capsulebox);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  reporter.cputime = true;  // single-threaded, on a machine that may be busy
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("sphere test / FCL sphere-box collide time ratio: %.2f (hits %d and %d of 1000)\n",
              reporter.ratio("BM_eventbox_sphere", "BM_fcl_spherebox"), g_spherehits, g_fclspherehits);
  std::printf("sweep / FCL capsule-box collide time ratio: %.2f (contacts %d and %d of 1000)\n",
              reporter.ratio("BM_eventbox_sweep", "BM_fcl_capsulebox"), g_capsulehits, g_fclcapsulehits);
  benchmark::Shutdown();
  return 0;
}
