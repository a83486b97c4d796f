// Octree box queries over a terrain of 20,000 triangles (100 x 100 cells of two, 10 units a cell,
// heights 0 to 40): boxes of 20 x 10 x 20 at fixed random places. The engine walks an OTRE written
// over the triangles' boxes (ten levels, at most 16 triangles a leaf, cut only across the axes on
// which the triangles spread, as the converter writes it for a terrain) with a box-test callback
// that keeps the triangles whose boxes meet the query's among those of the nodes it reaches;
// beside it Irrlicht's octree triangle
// selector (getTriangles with the box) and Bullet's BVH (btBvhTriangleMeshShape's
// processAllTriangles). Prints queries per second and the engine's time over each reference's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <irrlicht/irrlicht.h>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_stream.h"
#include "tools/chunk3dtool.h"
#include "world/vk_octree.h"

namespace {

const int kcells = 100, kboxes = 1024;

struct Scene {
  std::vector<std::array<float, 9>> triangles;
  std::vector<std::array<float, 6>> triangleboxes;
  std::vector<std::array<float, 6>> queries;
  Scene() {
    chunk3dtool::terrain t = chunk3dtool::maketerrain(kcells, 1265);
    triangles = t.triangles;
    triangleboxes = t.boxes;
    std::mt19937 rng(1265);
    for (int i = 0; i < kboxes; i++) {
      float x = static_cast<float>(rng() % 9800), y = static_cast<float>(rng() % 400) / 10.0f,
            z = static_cast<float>(rng() % 9800);
      queries.push_back({x / 10, y - 5, z / 10, x / 10 + 20, y + 5, z / 10 + 20});
    }
  }
};

const Scene &scene() {
  static const Scene s;
  return s;
}

struct Query {
  std::array<float, 6> box;
  const std::array<float, 6> *triangleboxes;
  std::vector<int> found;
};

int boxtest(float x, float y, float z, float sx, float sy, float sz, float, void *element, void *user) {
  Query &q = *static_cast<Query *>(user);
  const float *b = q.box.data();
  if (element) {
    // The triangle itself is kept when its box meets the query's, as the references keep theirs.
    int index = static_cast<int>(vk_ptrtoword(element)) - 1;
    const float *t = q.triangleboxes[index].data();
    if (t[0] <= b[3] && b[0] <= t[3] && t[1] <= b[4] && b[1] <= t[4] && t[2] <= b[5] && b[2] <= t[5])
      q.found.push_back(index);
    return 0;
  }
  if (x - sx > b[3] || x + sx < b[0] || y - sy > b[4] || y + sy < b[1] || z - sz > b[5] || z + sz < b[2]) return -1;
  bool whole = b[0] <= x - sx && x + sx <= b[3] && b[1] <= y - sy && y + sy <= b[4] && b[2] <= z - sz && z + sz <= b[5];
  return whole ? 1 : 0;
}

void *triangleof(int index, void *) { return vk_wordtoptr(static_cast<uint32_t>(index) + 1); }

void BM_EngineOctree(benchmark::State &state) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 64 << 20, nullptr);
  vk_stream_install();
  const Scene &s = scene();
  chunk3dtool::bytes b = chunk3dtool::otre(chunk3dtool::buildoctree(s.triangleboxes, 10, 16, true));
  const char *path = "bench_octree.otr";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  vk_toctree *tree = vk_octree_load(path);
  vk_octree_updatepointer(tree, triangleof, nullptr);
  Query q;
  q.triangleboxes = s.triangleboxes.data();
  q.found.reserve(4096);
  size_t i = 0, total = 0;
  for (auto _ : state) {
    q.box = s.queries[i++ % kboxes];
    q.found.clear();
    vk_octree_test(tree, boxtest, &q);
    total += q.found.size();
  }
  state.counters["queries/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles"] = static_cast<double>(total) / static_cast<double>(state.iterations());
  vk_octree_free(tree);
  std::remove(path);
  vk_stream_purgeall();
  vk_stream_uninstall();
  vk_driver_stop(table);
}

void BM_IrrlichtOctree(benchmark::State &state) {
  using namespace irr;
  IrrlichtDevice *device = createDevice(video::EDT_NULL);
  const Scene &s = scene();
  scene::SMeshBuffer *buffer = new scene::SMeshBuffer();
  for (int z = 0; z <= kcells; z++)
    for (int x = 0; x <= kcells; x++) buffer->Vertices.push_back(video::S3DVertex(10.0f * x, 0, 10.0f * z, 0, 1, 0, 0, 0, 0));
  for (const auto &tri : s.triangles)
    for (int v = 0; v < 3; v++) {
      int x = static_cast<int>(tri[3 * v] / 10 + 0.5f), z = static_cast<int>(tri[3 * v + 2] / 10 + 0.5f);
      u16 index = static_cast<u16>(z * (kcells + 1) + x);
      buffer->Vertices[index].Pos.Y = tri[3 * v + 1];
      buffer->Indices.push_back(index);
    }
  buffer->recalculateBoundingBox();
  scene::SMesh *mesh = new scene::SMesh();
  mesh->addMeshBuffer(buffer);
  mesh->recalculateBoundingBox();
  scene::ITriangleSelector *selector = device->getSceneManager()->createOctreeTriangleSelector(mesh, nullptr, 32);
  std::vector<core::triangle3df> found(s.triangles.size());
  size_t i = 0, total = 0;
  for (auto _ : state) {
    const auto &q = s.queries[i++ % kboxes];
    core::aabbox3df box(q[0], q[1], q[2], q[3], q[4], q[5]);
    s32 count = 0;
    selector->getTriangles(found.data(), static_cast<s32>(found.size()), count, box, nullptr);
    total += static_cast<size_t>(count);
  }
  state.counters["queries/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles"] = static_cast<double>(total) / static_cast<double>(state.iterations());
  selector->drop();
  mesh->drop();
  buffer->drop();
  device->drop();
}

struct Counter : btTriangleCallback {
  size_t n = 0;
  void processTriangle(btVector3 *, int, int) override { n++; }
};

void BM_BulletBvh(benchmark::State &state) {
  const Scene &s = scene();
  btTriangleMesh mesh;
  for (const auto &t : s.triangles)
    mesh.addTriangle(btVector3(t[0], t[1], t[2]), btVector3(t[3], t[4], t[5]), btVector3(t[6], t[7], t[8]));
  btBvhTriangleMeshShape shape(&mesh, true);
  Counter c;
  size_t i = 0;
  for (auto _ : state) {
    const auto &q = s.queries[i++ % kboxes];
    shape.processAllTriangles(&c, btVector3(q[0], q[1], q[2]), btVector3(q[3], q[4], q[5]));
  }
  state.counters["queries/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles"] = static_cast<double>(c.n) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_EngineOctree)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_IrrlichtOctree)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_BulletBvh)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Engine time over reference time, medians of the repetitions (target: 1 or less beside
  // Irrlicht, 1.5 or less beside Bullet).
  printf("box queries, engine / Irrlicht octree selector: %.2f\n",
         reporter.ratio("BM_EngineOctree", "BM_IrrlichtOctree"));
  printf("box queries, engine / Bullet BVH: %.2f\n",
         reporter.ratio("BM_EngineOctree", "BM_BulletBvh"));
  benchmark::Shutdown();
  return 0;
}
