// Fast collision meshes: sweeps of a walking point (short random steps, the face hint carried
// from move to move) over a terrain of 50,000 linked triangles, beside Detour's moveAlongSurface
// on a navigation mesh of the same triangles (each triangle a polygon, neighbours from the shared
// edges, the previous move's polygon as its start).
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "world/vk_fastcol3d.h"

namespace {

constexpr int kside = 158;  // 158 x 158 cells, two triangles each: 49,928 faces
constexpr int ksteps = 4096;
constexpr float kcell = 1.0f;

// The waves stay within 2 and the slope adds at most 3.95 at x = 79, so heights lie within 5.95 of
// zero. Counted in hundredths from the lowest point they stay below 1,200, which fits the 16-bit
// vertices of the navigation mesh.
float height(float x, float z) { return 2.0f * std::sin(x * 0.31f) * std::cos(z * 0.23f) + 0.05f * x; }

// Both meshes come from the same m, and both walks use the same steps. If building the navigation
// mesh fails, query stays null, which the Detour benchmark tests before its loop.
struct fixture {
  vk_texternplugin *table;
  vk_tfastcol3d *mesh = nullptr;
  chunk3dtool::fcolmesh m;
  dtNavMesh *nav = nullptr;
  dtNavMeshQuery *query = nullptr;
  dtQueryFilter filter;
  std::vector<std::array<float, 2>> steps;
  fixture() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    // With 158 cells of size 1 this is -79, which centres the grid on zero; buildnavmesh relies on
    // that when it takes -origin as the upper bound.
    const float origin = -kside * kcell / 2;
    m = chunk3dtool::gridmesh(kside, kcell, origin, origin, height);
    chunk3dtool::bytes file = chunk3dtool::fcol(m);
    // file is a local that dies with the constructor, so the memory file is given its own block.
    void *copy = vk_mem_alloc(static_cast<int>(file.size()), VK_HERE);
    std::memcpy(copy, file.data(), file.size());
    vk_filememory_directinstall("terrain.fcl", copy, static_cast<int>(file.size()), vk_filememory_typeconstant);
    mesh = vk_fastcol3d_load("terrain.fcl");
    buildnavmesh(origin);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    for (int i = 0; i < ksteps; i++) steps.push_back({u(rng), u(rng)});
  }
  // One polygon a triangle, vertices on the grid's cells, heights in hundredths.
  void buildnavmesh(float origin) {
    // The lowest height becomes bmin[1], so the vertex heights below are never negative.
    float lo = 1e30f, hi = -1e30f;
    for (const auto &p : m.points) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
    const float ch = 0.01f;
    std::vector<unsigned short> verts, polys;
    for (const auto &p : m.points) {
      // Rounding absorbs float error in the division: x = -79 gives cell 0 and x = 79 gives cell
      // 158.
      verts.push_back(static_cast<unsigned short>(std::lround((p[0] - origin) / kcell)));
      verts.push_back(static_cast<unsigned short>(std::lround((p[1] - lo) / ch)));
      verts.push_back(static_cast<unsigned short>(std::lround((p[2] - origin) / kcell)));
    }
    // Detour expects 2 * nvp entries a polygon: three vertex indices, then three neighbours, with
    // 0xffff for an edge that has none.
    for (const auto &f : m.faces) {
      for (int k = 0; k < 3; k++) polys.push_back(static_cast<unsigned short>(f.point[k]));
      for (int k = 0; k < 3; k++) polys.push_back(f.link[k] < 0 ? 0xffff : static_cast<unsigned short>(f.link[k]));
    }
    // The default query filter rejects polygons whose flags are zero, so each one gets a set bit.
    std::vector<unsigned short> flags(m.faces.size(), 1);
    std::vector<unsigned char> areas(m.faces.size(), 0);
    dtNavMeshCreateParams p;
    // Zeroed fields tell Detour that there are no detail meshes or off-mesh connections.
    std::memset(&p, 0, sizeof p);
    p.verts = verts.data();
    p.vertCount = static_cast<int>(m.points.size());
    p.polys = polys.data();
    p.polyFlags = flags.data();
    p.polyAreas = areas.data();
    p.polyCount = static_cast<int>(m.faces.size());
    p.nvp = 3;
    p.bmin[0] = origin, p.bmin[1] = lo, p.bmin[2] = origin;
    p.bmax[0] = -origin, p.bmax[1] = hi, p.bmax[2] = -origin;
    p.walkableHeight = 2, p.walkableRadius = 0, p.walkableClimb = 1;
    p.cs = kcell;
    p.ch = ch;
    p.buildBvTree = true;
    unsigned char *data = nullptr;
    int size = 0;
    // Polygon indices above 65,534 do not fit Detour's 16-bit references: the terrain stays below.
    if (m.faces.size() >= 0xfffe || !dtCreateNavMeshData(&p, &data, &size)) return;
    // With DT_TILE_FREE_DATA a successful init hands data over to the navigation mesh, which frees
    // it.
    nav = dtAllocNavMesh();
    if (dtStatusFailed(nav->init(data, size, DT_TILE_FREE_DATA))) {
      dtFreeNavMesh(nav);
      nav = nullptr;
      return;
    }
    query = dtAllocNavMeshQuery();
    query->init(nav, 2048);
  }
};

// Built on the first call, which both benchmarks make ahead of their timed loops, so the setup is
// not measured.
fixture &thefixture() {
  static fixture f;
  return f;
}

void BM_Fastcol3dSweep(benchmark::State &state) {
  fixture &f = thefixture();
  if (f.mesh == nullptr) {
    state.SkipWithError("no mesh");
    return;
  }
  // hint is declared outside the loop and passed by address, so what one sweep stores there
  // reaches the next.
  int hint = -1, i = 0, collisions = 0;
  // height(0, 0) is 0, so the walk starts on the surface.
  float x = 0, y = 0, z = 0;
  for (auto _ : state) {
    const auto &s = f.steps[static_cast<size_t>(i++ % ksteps)];
    // The target keeps the old height. The sweep may change it through the pointers, and the
    // result is the start of the next move.
    float ex = x + s[0], ey = y, ez = z + s[1];
    collisions += vk_fastcol3d_test(f.mesh, &hint, x, y, z, &ex, &ey, &ez);
    x = ex, y = ey, z = ez;
  }
  // A sum over the whole run, so it grows with the number of iterations.
  state.counters["collisions"] = collisions;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fastcol3dSweep)->Repetitions(5);

void BM_DetourMoveAlongSurface(benchmark::State &state) {
  fixture &f = thefixture();
  if (f.query == nullptr) {
    state.SkipWithError("no navigation mesh");
    return;
  }
  // The extents are half sizes: the search box reaches 2 to each side and 50 up and down, more
  // than the terrain's whole height range.
  float pos[3] = {0.3f, 0, 0.3f}, extents[3] = {2, 50, 2}, nearest[3];
  dtPolyRef ref = 0;
  f.query->findNearestPoly(pos, extents, &f.filter, &ref, nearest);
  // moveAlongSurface needs a start that lies on the polygon ref, so the walk begins at the point
  // found.
  std::memcpy(pos, nearest, sizeof pos);
  int i = 0;
  dtPolyRef visited[16];
  for (auto _ : state) {
    const auto &s = f.steps[static_cast<size_t>(i++ % ksteps)];
    float end[3] = {pos[0] + s[0], pos[1], pos[2] + s[1]}, result[3];
    int count = 0;
    f.query->moveAlongSurface(ref, pos, end, &f.filter, result, visited, &count, 16);
    // The last polygon visited is where the move ended, and the next move must start from it. When
    // none is reported, ref is kept.
    if (count > 0) ref = visited[count - 1];
    std::memcpy(pos, result, sizeof pos);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DetourMoveAlongSurface)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  // Detour's name comes first, so the printed value is its time over the sweep's: 2.00 means the
  // sweep took half as long.
  return vk_bench_ratiomain(argc, argv, "BM_DetourMoveAlongSurface", "BM_Fastcol3dSweep",
                            "Detour moveAlongSurface / sweep test time ratio: %.2f\n");
}
