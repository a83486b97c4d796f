// Scene collision: radius-0 cylinder queries (vertical moves through the surface) on a terrain of
// 20,000 triangles with its object octree, beside Bullet's closest ray test on a BVH of the same
// triangles; and sphere queries resting on the surface, beside Bullet's contact test of a sphere.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_facetree.h"
#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "world/vk_octree.h"

namespace {

constexpr int kside = 100;  // 100 x 100 quads, two triangles each
constexpr int kqueries = 1024;

// Height of the terrain at grid vertex (u, v), within -2.5 to 2.5 as the two amplitudes add up to
// 2.5. The sphere benchmarks call it again to place their balls, so they follow any change of the
// terrain's shape.
float height(int u, int v) { return 2.0f * std::sin(u * 0.31f) * std::cos(v * 0.23f) + 0.5f * std::sin(u * v * 0.01f); }

// Holds one terrain in two forms, the engine's scene and a Bullet collision world, with the query
// points both sides share. The order of the members matters: dispatcher and world are initialised
// from the addresses of members declared above them.
struct fixture {
  vk_texternplugin *table;
  vk_tscn3d *scene = nullptr;
  std::vector<std::array<float, 9>> tris;
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btCollisionObject body;
  std::vector<std::array<float, 3>> points;
  fixture() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_octree_install();
    vk_eng3d_install(0, 1000);
    chunk3dtool::scenobject o;
    o.name = "terrain";
    // The farthest corners lie about 70.8 units from the origin (50 along x, 50 along y, at most
    // 2.5 in height), so 80 takes in the whole terrain.
    o.sphere = 80;
    for (int v = 0; v <= kside; v++)
      for (int u = 0; u <= kside; u++) o.points.push_back({u - kside / 2.0f, v - kside / 2.0f, height(u, v)});
    for (int v = 0; v < kside; v++)
      for (int u = 0; u < kside; u++) {
        // Points were pushed row by row, 101 to a row, so the first quad has a = 0, b = 1, c =
        // 102, d = 101. Both triangles share the diagonal a-c and run counter-clockwise seen from
        // +z.
        int a = v * (kside + 1) + u, b = a + 1, c = a + kside + 2, d = a + kside + 1;
        for (auto tri : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
          chunk3dtool::scenface f;
          // Taken before the face's three corners are pushed, so it is the index of the first of
          // them.
          f.firstpointface = static_cast<int>(o.pointfaces.size());
          o.faces.push_back(f);
          std::array<float, 9> t;
          for (int k = 0; k < 3; k++) {
            chunk3dtool::scenpointface pf;
            pf.pointindex = tri[k];
            o.pointfaces.push_back(pf);
            const auto &p = o.points[static_cast<size_t>(tri[k])];
            // The same nine coordinates go to tris and to Bullet's mesh, so both sides are
            // measured on identical triangles.
            t[k * 3] = p.x;
            t[k * 3 + 1] = p.y;
            t[k * 3 + 2] = p.z;
          }
          tris.push_back(t);
          mesh.addTriangle(btVector3(t[0], t[1], t[2]), btVector3(t[3], t[4], t[5]), btVector3(t[6], t[7], t[8]));
        }
      }
    scene = loadterrain(o, tris);
    // The constructor builds the BVH from the mesh, so every triangle has to be added before this.
    // The shape refers to the mesh and does not copy it.
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    world.addCollisionObject(&body);
    world.updateAabbs();
    // The fixed seed gives the same points on each run. They stay one unit inside the border, so
    // each query is above or below a quad; z is a filler, since the benchmarks choose their own
    // heights.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-kside / 2.0f + 1, kside / 2.0f - 1);
    for (int i = 0; i < kqueries; i++) points.push_back({u(rng), u(rng), 0});
  }
};

// Built on the first call and then shared. The benchmarks call it ahead of their timed loop, which
// keeps the set-up out of the measured time.
fixture &thefixture() {
  static fixture f;
  return f;
}

void BM_Scn3dCylinder(benchmark::State &state) {
  fixture &f = thefixture();
  // A skipped run is left out by RatioReporter, so its ratio comes out as 0 and main prints no
  // line for it.
  if (f.scene == nullptr || f.scene->obj3d[0].octree.nbnode == 0) {
    state.SkipWithError("no terrain or no octree");
    return;
  }
  int i = 0, hits = 0;
  for (auto _ : state) {
    const auto &p = f.points[static_cast<size_t>(i++ % kqueries)];
    // The end point goes in through the same variables whose addresses the query takes, so it is
    // set afresh for each query. From 10 down to -10 the move crosses the whole height range of
    // the terrain.
    float ex = p[0], ey = p[1], ez = -10, nx, ny, nz;
    int obj = -1, face = -1;
    hits += vk_scn3d_testcol3dcylindersrc(f.scene, 0, p[0], p[1], 10, 0, &ex, &ey, &ez, &obj, &face, &nx, &ny, &nz);
  }
  // A plain total over all iterations, so it grows with the iteration count.
  state.counters["hits"] = hits;
}
BENCHMARK(BM_Scn3dCylinder)->Repetitions(5);

void BM_BulletRayTest(benchmark::State &state) {
  fixture &f = thefixture();
  int i = 0, hits = 0;
  for (auto _ : state) {
    const auto &p = f.points[static_cast<size_t>(i++ % kqueries)];
    btVector3 from(p[0], p[1], 10), to(p[0], p[1], -10);
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    f.world.rayTest(from, to, ray);
    hits += ray.hasHit();
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_BulletRayTest)->Repetitions(5);

void BM_Scn3dSphere(benchmark::State &state) {
  fixture &f = thefixture();
  if (f.scene == nullptr) {
    state.SkipWithError("no terrain");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    const auto &p = f.points[static_cast<size_t>(i++ % kqueries)];
    float ex, ey, ez, nx, ny, nz;
    int obj = -1, face = -1;
    // Turns the position back into the grid vertex at the lower corner of its quad: x = -12.3
    // gives 37.7, so u = 37. The centre is put 0.5 above that vertex, less than the radius of 1.
    int u = static_cast<int>(p[0] + kside / 2.0f), v = static_cast<int>(p[1] + kside / 2.0f);
    benchmark::DoNotOptimize(vk_scn3d_testcol3dspheresrc(f.scene, 0, p[0], p[1], height(u, v) + 0.5f, 1.0f, &ex, &ey,
                                                         &ez, &obj, &face, &nx, &ny, &nz));
  }
}
BENCHMARK(BM_Scn3dSphere)->Repetitions(5);

struct counter : btCollisionWorld::ContactResultCallback {
  int contacts = 0;
  btScalar addSingleResult(btManifoldPoint &, const btCollisionObjectWrapper *, int, int,
                           const btCollisionObjectWrapper *, int, int) override {
    contacts++;
    return 0;
  }
};

void BM_BulletContactTest(benchmark::State &state) {
  fixture &f = thefixture();
  btSphereShape ball(1.0f);
  btCollisionObject probe;
  // The probe is never added to the world; contactTest only checks it against the objects that are
  // there.
  probe.setCollisionShape(&ball);
  int i = 0;
  for (auto _ : state) {
    const auto &p = f.points[static_cast<size_t>(i++ % kqueries)];
    int u = static_cast<int>(p[0] + kside / 2.0f), v = static_cast<int>(p[1] + kside / 2.0f);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p[0], p[1], height(u, v) + 0.5f)));
    counter c;
    f.world.contactTest(&probe, c);
    benchmark::DoNotOptimize(c.contacts);
  }
}
BENCHMARK(BM_BulletContactTest)->Repetitions(5);

// A digest of what 200,000 random queries answer (every output, the result and the primitive
// count), printed by --checksum so that a change of the query code can be shown to answer the same.
uint32_t querydigest(long long *tests) {
  fixture &f = thefixture();
  vk_profile_install();
  vk_profile_enable();
  // 32-bit FNV-1a over the raw bytes, so the order of the mix calls and the last bit of each float
  // count.
  uint32_t h = 2166136261u;
  auto mix = [&h](const void *data, size_t n) {
    for (size_t k = 0; k < n; k++) h = (h ^ static_cast<const unsigned char *>(data)[k]) * 16777619u;
  };
  // Each query draws from this one sequence; an added, removed or reordered draw changes the
  // queries after it and so the digest.
  std::mt19937 rng(63);
  std::uniform_real_distribution<float> u(-kside / 2.0f - 2, kside / 2.0f + 2), z(-6, 6), unit(0, 1);
  const float radii[] = {0, 0, 0, 0.25f, 1.5f, 4};
  for (int i = 0; i < 200000; i++) {
    float s[3] = {u(rng), u(rng), z(rng)}, e[3];
    // Kind 0 is a vertical move, 1 a short one (up to 2 units an axis), 2 a long one (up to 15),
    // and 3 a sphere query.
    int kind = static_cast<int>(unit(rng) * 4);
    if (kind == 0) {
      e[0] = s[0], e[1] = s[1], e[2] = -10, s[2] = 10;  // straight down
    } else {
      for (int k = 0; k < 3; k++) e[k] = s[k] + (unit(rng) - 0.5f) * (kind == 1 ? 4 : 30);
    }
    // Half the table is 0, so about half the queries have no radius. The remainder keeps the index
    // in range should the draw round up to 1.
    float radius = radii[static_cast<size_t>(unit(rng) * 6) % 6], n[3];
    int obj = -1, face = -1, r;
    if (kind == 3)
      r = vk_scn3d_testcol3dspheresrc(f.scene, 0, s[0], s[1], s[2], radius, &e[0], &e[1], &e[2], &obj, &face, &n[0],
                                      &n[1], &n[2]);
    else
      r = vk_scn3d_testcol3dcylindersrc(f.scene, 0, s[0], s[1], s[2], radius, &e[0], &e[1], &e[2], &obj, &face,
                                        &n[0], &n[1], &n[2]);
    vk_profile_clear();  // the query's counts are latched
    int count = vk_profile_getelementvalue(12);
    *tests += count;
    // The count is part of the digest, so a change that gives the same answers with a different
    // number of tests still alters it.
    for (const auto *v : {&r, &obj, &face, &count}) mix(v, sizeof *v);
    mix(e, sizeof e);
    mix(n, sizeof n);
  }
  vk_profile_disable();
  vk_profile_uninstall();
  return h;
}

}  // namespace

int main(int argc, char **argv) {
  // Handled before the benchmark library sees the arguments, and only as the first one; no
  // benchmark is run.
  if (argc > 1 && std::strcmp(argv[1], "--checksum") == 0) {
    long long tests = 0;
    uint32_t digest = querydigest(&tests);
    std::printf("query digest: %08x (%lld triangle tests counted)\n", static_cast<unsigned>(digest), tests);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // cputime stays false, so these ratios are of wall-clock medians; above 1 means that Bullet took
  // longer.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ray = reporter.ratio("BM_BulletRayTest", "BM_Scn3dCylinder");
  double sphere = reporter.ratio("BM_BulletContactTest", "BM_Scn3dSphere");
  if (ray > 0) std::printf("Bullet rayTest / radius-0 cylinder query time ratio: %.2f\n", ray);
  if (sphere > 0) std::printf("Bullet sphere contactTest / sphere query time ratio: %.2f\n", sphere);
  benchmark::Shutdown();
  return 0;
}
