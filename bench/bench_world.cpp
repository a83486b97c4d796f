// Worlds: display through portals and collision against sector geometry.
// Display: a flight of 60 cameras through five rooms in a row joined by door portals (each room a
// box whose walls are grids of quads, with a panel, doors and a floor of bumps: about 14,000
// triangles; every object carries the octree of its faces, as a level's objects do, the engine's
// counterpart of Bullet's BVH below), drawn by the portal walk and the software renderer at
// 640 x 480 in console mode, beside Irrlicht's Burnings software driver drawing the same
// triangles, one octree scene node a sector object, from the same cameras into a window of the
// (virtual) display. One run each.
// Collision: 3,000 moves of 4 to 12 units of a radius-1 body in the rooms, as the world's cylinder
// test and as its sphere test at the moves' ends, beside Bullet's convexSweepTest of a radius-1
// sphere over the same moves on a btBvhTriangleMeshShape of the same triangles.
// Prints the reference's time over the engine's for each pair (frames and tests per second in
// the counters).
#include <BulletCollision/btBulletCollisionCommon.h>
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "file/vk_stream.h"
#include "screen/vk_screen.h"
#include "world/vk_octree.h"
#include "world/vk_world3d.h"

namespace {

constexpr int kwidth = 640, kheight = 480, kframes = 60, kmoves = 3000, krooms = 5;

// A closed box of half sizes h around c whose six sides are grids of n x n two-sided quads.
chunk3dtool::scenobject gridbox(const std::string &name, float cx, float cy, float cz, float hx, float hy, float hz,
                                int n, int colour) {
  chunk3dtool::scenobject o;
  o.name = name;
  o.pos[0] = cx, o.pos[1] = cy, o.pos[2] = cz;
  o.size[0] = hx, o.size[1] = hy, o.size[2] = hz;
  o.sphere = std::sqrt(hx * hx + hy * hy + hz * hz);
  o.collisionid = 1;
  const float h[3] = {hx, hy, hz};
  for (int axis = 0; axis < 3; axis++)
    for (int side = -1; side <= 1; side += 2) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const int first = static_cast<int>(o.points.size());
      for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
          float p[3];
          p[axis] = side * h[axis];
          p[u] = h[u] * (2.0f * i / n - 1.0f);
          p[v] = h[v] * (2.0f * j / n - 1.0f);
          o.points.push_back({p[0], p[1], p[2]});
        }
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
          chunk3dtool::scenface f;
          f.nbpoint = 4;
          f.flag = vk_obj3dface_flagtwosided;
          f.firstpointface = static_cast<int>(o.pointfaces.size());
          const uint8_t c[4] = {255, static_cast<uint8_t>(60 + (colour * 37 + i * 5) % 180),
                                static_cast<uint8_t>(60 + (colour * 71 + j * 7) % 180), static_cast<uint8_t>(60 + (axis * 60 + side * 20 + 40))};
          std::memcpy(f.color[0], c, 4);
          o.faces.push_back(f);
          const int a = first + j * (n + 1) + i;
          for (int k : {a, a + 1, a + n + 2, a + n + 1}) {
            chunk3dtool::scenpointface pf;
            pf.pointindex = k;
            o.pointfaces.push_back(pf);
          }
        }
    }
  // The object's octree of its faces (in world space, as the level tools write it).
  std::vector<std::array<float, 6>> boxes;
  for (const chunk3dtool::scenface &f : o.faces) {
    std::array<float, 6> b = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int k = 0; k < f.nbpoint; k++) {
      const chunk3dtool::scenpoint &p = o.points[o.pointfaces[f.firstpointface + k].pointindex];
      const float w[3] = {p.x + cx, p.y + cy, p.z + cz};
      for (int a = 0; a < 3; a++) b[a] = std::min(b[a], w[a]), b[a + 3] = std::max(b[a + 3], w[a]);
    }
    boxes.push_back(b);
  }
  o.otre = chunk3dtool::otre(chunk3dtool::buildoctree(boxes, 6, 4));
  return o;
}

// Five rooms along -z as in the world tests' flight: room i spans z from -20 i to -20 (i + 1),
// with a panel on its far wall, a door forward and (from room 1 on) a door back, each door with a
// portal; a floor of small boxes stands in every room.
chunk3dtool::world rooms() {
  chunk3dtool::world w;
  w.name = "benchworld";
  int colour = 0;
  for (int i = 0; i < krooms; i++) {
    const float zfar = -20.0f * (i + 1);
    const std::string n = std::to_string(i);
    chunk3dtool::worldsector s;
    s.scn.name = "room" + n;
    std::vector<chunk3dtool::scenobject> &o = s.scn.objects;
    o = {gridbox("room" + n, 0, 0, zfar + 10.0f, 10, 10, 9.9f, 16, colour++),
         gridbox("wall" + n, 6, 5, zfar + 0.5f, 2, 2, 0.05f, 2, colour++),
         gridbox("door" + n, 0, 0, zfar, 3, 3, 0.05f, 2, colour++)};
    if (i > 0) o.push_back(gridbox("back" + n, 0, 0, zfar + 20.0f, 3, 3, 0.05f, 2, colour++));
    for (int b = 0; b < 6; b++)
      o.push_back(gridbox("bump" + n + "_" + std::to_string(b), -6.0f + 2.5f * b, -9.5f, zfar + 4.0f + 2.0f * (b % 3),
                          0.8f, 0.5f, 0.8f, 3, colour++));
    s.tree.nodes.resize(1);
    s.tree.nodes[0].size[0] = s.tree.nodes[0].size[1] = s.tree.nodes[0].size[2] = 1000.0f;
    s.tree.nodes[0].sphere = 1800.0f;
    for (int k = 0; k < static_cast<int>(o.size()); k++) {
      s.scn.roots.push_back(k);
      s.tree.nodes[0].include.push_back(k);
    }
    if (i < krooms - 1) s.portals.push_back({i + 1, 2});
    if (i > 0) s.portals.push_back({i - 1, 3});
    w.sectors.push_back(s);
  }
  return w;
}

// The camera of frame i: from room 0 through the doors into room 3, turning.
void camera(int frame, float *x, float *z, int *angle) {
  const float step = static_cast<float>(frame) * 0.1f;
  *x = -4.0f + step;
  *z = -3.0f - step * 12.0f;
  *angle = frame * 20 - 600;
}

// Every triangle of the world in world space, per sector object (each quad as two).
struct triangles {
  std::vector<std::vector<float>> objects;  // nine floats a triangle, and its colour after
  std::vector<std::vector<uint32_t>> colours;
  size_t count = 0;
};
triangles worldtriangles(const chunk3dtool::world &w) {
  triangles t;
  for (const chunk3dtool::worldsector &s : w.sectors)
    for (const chunk3dtool::scenobject &o : s.scn.objects) {
      std::vector<float> v;
      std::vector<uint32_t> c;
      for (const chunk3dtool::scenface &f : o.faces)
        for (int k = 1; k + 1 < f.nbpoint; k++)
          for (int corner : {0, k, k + 1}) {
            const chunk3dtool::scenpoint &p = o.points[o.pointfaces[f.firstpointface + corner].pointindex];
            v.insert(v.end(), {o.pos[0] + p.x, o.pos[1] + p.y, o.pos[2] + p.z});
            c.push_back(0xff000000u | f.color[0][1] << 16 | f.color[0][2] << 8 | f.color[0][3]);
          }
      t.count += v.size() / 9;
      t.objects.push_back(std::move(v));
      t.colours.push_back(std::move(c));
    }
  return t;
}

struct engine {
  vk_texternplugin *table;
  vk_tworld3d *world = nullptr;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_octree_install();
    vk_screen_insertmode(kwidth, kheight, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(kwidth, kheight, 16, -1, "console");
    vk_eng3d_install(0, 40000);
    vk_eng3d_setclipping(0, kwidth - 1, 0, kheight - 1, 32767);
    const chunk3dtool::bytes b = chunk3dtool::wrld(rooms());
    const std::string path = "/tmp/bench_world.wld";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    world = vk_world3d_load(path.c_str(), nullptr);
  }
  ~engine() {
    vk_world3d_free(world);
    vk_eng3d_uninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_driver_stop(table);
  }
};

void BM_EngineFlight(benchmark::State &state) {
  engine e;
  if (e.world == nullptr) {
    state.SkipWithError("the world did not load");
    return;
  }
  for (auto _ : state)
    for (int i = 0; i < kframes; i++) {
      float x, z;
      int angle;
      camera(i, &x, &z, &angle);
      vk_world3d_setcamera(e.world, x, 0, z, 0, angle, 0);
      vk_eng3d_setbackgroundcolor(10, 10, 20);
      vk_eng3d_clearscreen();
      vk_world3d_startdisplay(e.world, i);
      vk_world3d_enddisplay(e.world, 1);
    }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kframes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineFlight)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IrrlichtFlight(benchmark::State &state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display for Irrlicht's window");
    return;
  }
  using namespace irr;
  IrrlichtDevice *device =
      createDevice(video::EDT_BURNINGSVIDEO, core::dimension2d<u32>(kwidth, kheight), 16, false, false, false, nullptr);
  if (device == nullptr) {
    state.SkipWithError("Irrlicht opened no device");
    return;
  }
  device->getLogger()->setLogLevel(ELL_NONE);
  video::IVideoDriver *driver = device->getVideoDriver();
  scene::ISceneManager *manager = device->getSceneManager();
  const triangles t = worldtriangles(rooms());
  for (size_t k = 0; k < t.objects.size(); k++) {
    scene::SMeshBuffer *buffer = new scene::SMeshBuffer;
    const std::vector<float> &v = t.objects[k];
    for (size_t p = 0; p * 3 < v.size(); p++) {
      // Irrlicht's frame is left-handed: z turned round.
      buffer->Vertices.push_back(video::S3DVertex(v[3 * p], v[3 * p + 1], -v[3 * p + 2], 0, 1, 0,
                                                  video::SColor(t.colours[k][p]), 0, 0));
      buffer->Indices.push_back(static_cast<u16>(p));
    }
    buffer->Material.Lighting = false;
    buffer->Material.BackfaceCulling = false;
    buffer->recalculateBoundingBox();
    scene::SMesh *mesh = new scene::SMesh;
    mesh->addMeshBuffer(buffer);
    mesh->recalculateBoundingBox();
    buffer->drop();
    manager->addOctreeSceneNode(mesh, nullptr, -1, 256);
    mesh->drop();
  }
  scene::ICameraSceneNode *view = manager->addCameraSceneNode();
  view->setAspectRatio(static_cast<f32>(kwidth) / kheight);
  view->setNearValue(1.0f);
  view->setFarValue(4000.0f);
  for (auto _ : state)
    for (int i = 0; i < kframes; i++) {
      float x, z;
      int angle;
      camera(i, &x, &z, &angle);
      const float a = static_cast<float>(angle) * 2.0f * 3.14159265f / 8192.0f;
      view->setPosition(core::vector3df(x, 0, -z));
      view->setTarget(core::vector3df(x + std::sin(a), 0, -z + std::cos(a)));
      device->run();
      driver->beginScene(true, true, video::SColor(255, 10, 10, 20));
      manager->drawAll();
      driver->endScene();
    }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kframes), benchmark::Counter::kIsRate);
  device->closeDevice();
  device->run();
  device->drop();
}
BENCHMARK(BM_IrrlichtFlight)->Unit(benchmark::kMillisecond)->Iterations(1);

// Moves of 4 to 12 units in the horizontal plane from random points inside the rooms.
struct move {
  float x, y, z, ex, ey, ez;
};
std::vector<move> moves() {
  std::mt19937 random(66);
  std::uniform_real_distribution<float> across(-8, 8), along(-98, -2), length(4, 12), turn(0, 6.2831853f);
  std::vector<move> m(kmoves);
  for (move &v : m) {
    v.x = across(random), v.y = across(random), v.z = along(random);
    const float l = length(random), a = turn(random);
    v.ex = v.x + l * std::cos(a), v.ey = v.y, v.ez = v.z + l * std::sin(a);
  }
  return m;
}

void BM_EngineCylinder(benchmark::State &state) {
  engine e;
  const std::vector<move> m = moves();
  int hits = 0;
  for (auto _ : state)
    for (const move &v : m) {
      float ex = v.ex, ey = v.ey, ez = v.ez, nx, ny, nz;
      hits += vk_world3d_testcol3dcylinder(e.world, 1, v.x, v.y, v.z, 1.0f, &ex, &ey, &ez, &nx, &ny, &nz);
    }
  benchmark::DoNotOptimize(hits);
  state.counters["tests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kmoves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineCylinder)->Unit(benchmark::kMillisecond);

void BM_EngineSphere(benchmark::State &state) {
  engine e;
  const std::vector<move> m = moves();
  int hits = 0;
  for (auto _ : state)
    for (const move &v : m) {
      float ex, ey, ez, nx, ny, nz;
      hits += vk_world3d_testcol3dsphere(e.world, 1, v.ex, v.ey, v.ez, 1.0f, &ex, &ey, &ez, &nx, &ny, &nz);
    }
  benchmark::DoNotOptimize(hits);
  state.counters["tests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kmoves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineSphere)->Unit(benchmark::kMillisecond);

void BM_BulletSphereSweep(benchmark::State &state) {
  const triangles t = worldtriangles(rooms());
  btTriangleMesh mesh;
  for (const std::vector<float> &v : t.objects)
    for (size_t k = 0; k + 8 < v.size(); k += 9)
      mesh.addTriangle(btVector3(v[k], v[k + 1], v[k + 2]), btVector3(v[k + 3], v[k + 4], v[k + 5]),
                       btVector3(v[k + 6], v[k + 7], v[k + 8]));
  btBvhTriangleMeshShape shape(&mesh, true);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld collision(&dispatcher, &broadphase, &config);
  btCollisionObject body;
  body.setCollisionShape(&shape);
  collision.addCollisionObject(&body);
  btSphereShape ball(1.0f);
  const std::vector<move> m = moves();
  int hits = 0;
  for (auto _ : state)
    for (const move &v : m) {
      const btVector3 a(v.x, v.y, v.z), b(v.ex, v.ey, v.ez);
      btCollisionWorld::ClosestConvexResultCallback result(a, b);
      collision.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), a),
                                btTransform(btQuaternion::getIdentity(), b), result);
      hits += result.hasHit();
    }
  benchmark::DoNotOptimize(hits);
  collision.removeCollisionObject(&body);
  state.counters["tests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kmoves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulletSphereSweep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return vk_bench_ratiopairsmain(
      argc, argv,
      {{"flight of 60 frames at 640 x 480: Irrlicht (Burnings) / engine", "BM_IrrlichtFlight/iterations:1",
        "BM_EngineFlight/iterations:1"},
       {"moves of a radius-1 body: Bullet sphere sweep / engine cylinder test", "BM_BulletSphereSweep", "BM_EngineCylinder"},
       {"moves of a radius-1 body: Bullet sphere sweep / engine sphere test", "BM_BulletSphereSweep", "BM_EngineSphere"}});
}
