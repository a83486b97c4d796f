// The benchmarks' terrain of 100 x 100 quads of 20 units (20,000 triangles, y pointing down), loaded
// as a scene with its octree, its triangles also given to Bullet with y pointing up, and the hooks
// that let actors collide with it in place of a world.
#pragma once

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <array>
#include <cmath>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_facetree.h"
#include "eng3d/vk_scn3d.h"
#include "game/vk_actor.h"

namespace benchterrain {

constexpr int kside = 100;
constexpr float kcell = 20.0f;
constexpr float khalf = kside * kcell / 2;

// The ground's y (pointing down) under (x, z).
inline float ground(float x, float z) { return 30.0f * std::sin(x * 0.011f) * std::cos(z * 0.007f) + 0.02f * x; }

inline vk_tscn3d *&scene() {
  static vk_tscn3d *s = nullptr;
  return s;
}

// The scene of the terrain (every face two-sided), its triangles in `tris` and, y turned up, in
// `mesh`.
inline vk_tscn3d *load(std::vector<std::array<float, 9>> &tris, btTriangleMesh &mesh) {
  chunk3dtool::scenobject o;
  o.name = "terrain";
  o.collisionid = 1;
  o.sphere = kside * kcell;
  for (int v = 0; v <= kside; v++)
    for (int u = 0; u <= kside; u++) {
      float x = u * kcell - khalf, z = v * kcell - khalf;
      o.points.push_back({x, ground(x, z), z});
    }
  for (int v = 0; v < kside; v++)
    for (int u = 0; u < kside; u++) {
      int a = v * (kside + 1) + u, b = a + 1, c = a + kside + 2, d = a + kside + 1;
      for (auto tri : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
        chunk3dtool::scenface f;
        f.flag = 0x1;  // two-sided
        f.firstpointface = static_cast<int>(o.pointfaces.size());
        o.faces.push_back(f);
        btVector3 p[3];
        std::array<float, 9> t;
        for (int k = 0; k < 3; k++) {
          chunk3dtool::scenpointface pf;
          pf.pointindex = tri[k];
          o.pointfaces.push_back(pf);
          const auto &q = o.points[static_cast<size_t>(tri[k])];
          p[k] = btVector3(q.x, -q.y, q.z);
          t[k * 3] = q.x, t[k * 3 + 1] = q.y, t[k * 3 + 2] = q.z;
        }
        tris.push_back(t);
        mesh.addTriangle(p[0], p[1], p[2]);
      }
    }
  scene() = loadterrain(o, tris);
  return scene();
}

inline int cylinder(vk_tworld3d *, int id, float sx, float sy, float sz, float radius, float *ex, float *ey, float *ez,
                    float *nx, float *ny, float *nz) {
  int obj = -1, face = -1;
  return vk_scn3d_testcol3dcylindersrc(scene(), id, sx, sy, sz, radius, ex, ey, ez, &obj, &face, nx, ny, nz);
}
inline int sphere(vk_tworld3d *, int id, float sx, float sy, float sz, float radius, float *ex, float *ey, float *ez,
                  float *nx, float *ny, float *nz) {
  int obj = -1, face = -1;
  return vk_scn3d_testcol3dspheresrc(scene(), id, sx, sy, sz, radius, ex, ey, ez, &obj, &face, nx, ny, nz);
}

// The actors' hooks that reach the terrain as the level's world (no fast collision mesh).
inline void usehooks() {
  vk_actor_sethooks(nullptr);
  vk_tactorhooks h = *vk_actor_gethooks();
  h.getworld3d = [](vk_tbase *) { return reinterpret_cast<vk_tworld3d *>(scene()); };
  h.worldtestcol3dcylinder = cylinder;
  h.worldtestcol3dsphere = sphere;
  h.getfastcol3d = [](vk_tworld3d *) -> vk_tfastcol3d * { return nullptr; };
  vk_actor_sethooks(&h);
}

// Runs the frames of a benchmark: each step timed, the walkers that left the terrain put back
// between steps (not timed); `restarts` counts them, `walkers` moved a step.
template <typename Step, typename Restart>
void runframes(benchmark::State &state, int walkers, int &restarts, Step step, Restart restart) {
  restarts = 0;
  for (auto _ : state) {
    step();
    state.PauseTiming();
    restart();
    state.ResumeTiming();
  }
  state.counters["restarts"] = restarts;
  state.SetItemsProcessed(state.iterations() * walkers);
}

}  // namespace benchterrain
