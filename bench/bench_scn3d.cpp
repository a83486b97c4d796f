// Scenes: one display with hooks that draw nothing of a hierarchy of 200 objects and 100,000
// triangles (matrix update, per-object road, face emission), on one core and on four, beside two
// Irrlicht runs on its null driver with the same nodes and meshes:
//   - drawAll alone: it animates, places and culls the nodes and counts their primitives, but
//     transforms no vertex and tests no triangle;
//   - drawAll followed by the work the engine's display does per vertex and per face: each
//     visible node's vertices transformed by its absolute matrix and the camera's
//     view-projection and projected to the window, each triangle tested for its side and its
//     place against the near plane and the window, and the kept ones handed to the null driver
//     as a list of projected vertices (no depth order, no colour or mapping values);
// and the SCEN load of that scene beside assimp reading the same scene as glTF.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_thread.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "screen/vk_screen.h"
#include "world/vk_octree.h"

namespace {

constexpr int kobjects = 200, kgridx = 25, kgridy = 10;  // 250 quads, 500 triangles an object

// Object i: a grid of kgridx x kgridy quads, under object i - 1 unless it starts a chain of ten.
chunk3dtool::scenobject gridobject(int i) {
  chunk3dtool::scenobject o;
  o.name = "grid" + std::to_string(i);
  float x = static_cast<float>(i % 20) * 3.0f - 30.0f, y = static_cast<float>(i / 20) * 3.0f - 15.0f;
  o.pos[0] = x;
  o.pos[1] = y;
  o.pos[2] = -80;
  o.sphere = 2.0f;
  for (int v = 0; v <= kgridy; v++)
    for (int u = 0; u <= kgridx; u++) o.points.push_back({u * 0.1f - 1.25f, v * 0.1f - 0.5f, 0});
  for (int v = 0; v < kgridy; v++)
    for (int u = 0; u < kgridx; u++) {
      int a = v * (kgridx + 1) + u, b = a + 1, c = a + kgridx + 2, d = a + kgridx + 1;
      for (auto tri : {std::vector<int>{a, c, b}, std::vector<int>{a, d, c}}) {
        chunk3dtool::scenface f;
        f.firstpointface = static_cast<int>(o.pointfaces.size());
        f.nbpoint = 3;
        f.render[0] = 3;
        o.faces.push_back(f);
        for (int p : tri) {
          chunk3dtool::scenpointface pf;
          pf.pointindex = p;
          o.pointfaces.push_back(pf);
        }
      }
    }
  chunk3dtool::scenkey k0, k1;
  k0.w[0] = i % 10 ? 0.5f : x;
  k0.w[1] = i % 10 ? 0.0f : y;
  k0.w[2] = i % 10 ? 0.0f : -80.0f;
  k1 = k0;
  k1.w[3] = 0.2f;
  k1.w[6] = 0.98f;
  o.keys = {k0, k1};
  if (i % 10) {
    o.parent = i - 1;
  }
  if ((i + 1) % 10) o.children = {i + 1};
  return o;
}

chunk3dtool::scene benchscene() {
  chunk3dtool::scene d;
  d.flag = 1;
  d.quaternspeed = 0x1000;
  for (int i = 0; i < kobjects; i++) d.objects.push_back(gridobject(i));
  for (int i = 0; i < kobjects; i += 10) d.roots.push_back(i);
  d.camera = {chunk3dtool::scenkey()};
  d.camera[0].w[6] = 0;
  return d;
}

void nothing() {}
void noshader(vk_tmaterial3d *, int, int) {}
int g_faces = 0;  // faces the hooks were given since the count was last cleared
void nobegin(int) { g_faces++; }
void novertex(float, float, float, float, float, float, float, float, float) {}

struct engine {
  vk_texternplugin *table;
  std::vector<uint8_t> file;
  std::string gltf;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_octree_install();
    vk_thread_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_eng3d_install(0, 110000);
    vk_teng3drenderhooks h = {};
    vk_eng3d_getsoftwarehooks(&h);
    h.render3dstart = nothing;
    h.render3dstop = nothing;
    h.render3dshader = noshader;
    h.render3dbegin = nobegin;
    h.render3dvertex = novertex;
    h.render3dend = nothing;
    h.screenflush3d = nothing;
    h.render3dclearscreen = nothing;
    vk_eng3d_setrenderhooks(&h);
    chunk3dtool::scene d = benchscene();
    file = chunk3dtool::scen(d);
    void *copy = vk_mem_alloc(static_cast<int>(file.size()), VK_HERE);
    std::memcpy(copy, file.data(), file.size());
    vk_filememory_directinstall("bench.scn", copy, static_cast<int>(file.size()), vk_filememory_typeconstant);
    gltf = writegltf(d);
  }
  // The same meshes and hierarchy as glTF (one .gltf with its buffer beside it).
  static std::string writegltf(const chunk3dtool::scene &d) {
    std::string dir = "/tmp/bench_scn3d";
    std::string bin = dir + ".bin", path = dir + ".gltf";
    std::vector<uint8_t> buffer;
    std::string meshes, nodes, accessors, views;
    for (size_t i = 0; i < d.objects.size(); i++) {
      const chunk3dtool::scenobject &o = d.objects[i];
      size_t pos = buffer.size();
      for (const auto &p : o.points)
        for (float f : {p.x, p.y, p.z}) buffer.insert(buffer.end(), reinterpret_cast<uint8_t *>(&f), reinterpret_cast<uint8_t *>(&f) + 4);
      size_t idx = buffer.size();
      for (const auto &pf : o.pointfaces) {
        uint16_t v = static_cast<uint16_t>(pf.pointindex);
        buffer.insert(buffer.end(), reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + 2);
      }
      while (buffer.size() % 4) buffer.push_back(0);
      char text[512];
      snprintf(text, sizeof text, "%s{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu},{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu}",
               i ? "," : "", pos, idx - pos, idx, o.pointfaces.size() * 2);
      views += text;
      snprintf(text, sizeof text,
               "%s{\"bufferView\":%zu,\"componentType\":5126,\"count\":%zu,\"type\":\"VEC3\",\"min\":[-1.25,-0.5,0],\"max\":[1.25,0.5,0]},"
               "{\"bufferView\":%zu,\"componentType\":5123,\"count\":%zu,\"type\":\"SCALAR\"}",
               i ? "," : "", 2 * i, o.points.size(), 2 * i + 1, o.pointfaces.size());
      accessors += text;
      snprintf(text, sizeof text, "%s{\"primitives\":[{\"attributes\":{\"POSITION\":%zu},\"indices\":%zu}]}", i ? "," : "", 2 * i,
               2 * i + 1);
      meshes += text;
      std::string children = o.children.empty() ? "" : ",\"children\":[" + std::to_string(o.children[0]) + "]";
      const float *place = o.parent >= 0 ? o.keys[0].w : o.pos;  // in the parent's space
      snprintf(text, sizeof text, "%s{\"mesh\":%zu,\"translation\":[%g,%g,%g]%s}", i ? "," : "", i, place[0], place[1], place[2],
               children.c_str());
      nodes += text;
    }
    std::string roots;
    for (size_t r = 0; r < d.roots.size(); r++) roots += (r ? "," : "") + std::to_string(d.roots[r]);
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char *>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    std::ofstream(path) << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" << roots << "]}],\"nodes\":["
                        << nodes << "],\"meshes\":[" << meshes << "],\"accessors\":[" << accessors << "],\"bufferViews\":["
                        << views << "],\"buffers\":[{\"uri\":\"bench_scn3d.bin\",\"byteLength\":" << buffer.size() << "}]}";
    return path;
  }
};

engine &theengine() {
  static engine e;
  return e;
}

void display(benchmark::State &state, int cores) {
  engine &e = theengine();
  vk_tscn3d *scene = vk_scn3d_load("bench.scn");
  if (scene == nullptr) {
    state.SkipWithError("the scene did not load");
    return;
  }
  vk_scn3dintern::setnbcore(cores);
  int64_t faces = 0;
  for (auto _ : state) {
    g_faces = 0;
    vk_scn3d_addcount(scene, 1);
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_eng3d_end3d();
    faces += g_faces;
  }
  // The scene turns: the faces turned to the camera change from frame to frame.
  state.counters["faces/frame"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
  vk_scn3dintern::setnbcore(0);
  vk_scn3d_free(scene);
  (void)e;
}

void BM_Scn3dDisplay(benchmark::State &state) { display(state, 1); }
BENCHMARK(BM_Scn3dDisplay)->Repetitions(5)->Unit(benchmark::kMillisecond);
void BM_Scn3dDisplay4(benchmark::State &state) { display(state, 4); }
BENCHMARK(BM_Scn3dDisplay4)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The benchmark scene as Irrlicht mesh nodes on its null driver, each turning about y, and a
// camera at the origin looking down -z (Irrlicht's default lens, or with enginelens the engine's:
// a quarter turn across the height, the near plane at 1).
struct irrlichtscene {
  irr::IrrlichtDevice *device = nullptr;
  irr::scene::ICameraSceneNode *camera = nullptr;
  std::vector<irr::scene::IMeshSceneNode *> nodes;
  explicit irrlichtscene(bool enginelens) {
    using namespace irr;
    chunk3dtool::scene d = benchscene();
    device = createDevice(video::EDT_NULL, core::dimension2d<u32>(640, 480), 16);
    if (device == nullptr) return;
    device->getLogger()->setLogLevel(ELL_NONE);
    scene::ISceneManager *smgr = device->getSceneManager();
    for (const auto &o : d.objects) {
      scene::SMeshBuffer *buffer = new scene::SMeshBuffer();
      for (const auto &p : o.points)
        buffer->Vertices.push_back(video::S3DVertex(p.x, p.y, p.z, 0, 0, 1, video::SColor(255, 255, 255, 255), 0, 0));
      for (const auto &pf : o.pointfaces) buffer->Indices.push_back(static_cast<u16>(pf.pointindex));
      buffer->recalculateBoundingBox();
      scene::SMesh *mesh = new scene::SMesh();
      mesh->addMeshBuffer(buffer);
      mesh->recalculateBoundingBox();
      buffer->drop();
      // Placed as the engine places the object: a chain's first at its place, each next one half a
      // unit along x from the one before (its first key's position, in its parent's space).
      scene::ISceneNode *parent = o.parent >= 0 ? nodes[static_cast<size_t>(o.parent)] : nullptr;
      const core::vector3df place = parent ? core::vector3df(o.keys[0].w[0], o.keys[0].w[1], o.keys[0].w[2])
                                           : core::vector3df(o.pos[0], o.pos[1], o.pos[2]);
      scene::IMeshSceneNode *node = smgr->addMeshSceneNode(mesh, parent, -1, place);
      scene::ISceneNodeAnimator *turn = smgr->createRotationAnimator(core::vector3df(0, 0.3f, 0));
      node->addAnimator(turn);
      turn->drop();
      mesh->drop();
      nodes.push_back(node);
    }
    camera = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, -80));
    if (!enginelens) return;
    camera->setAspectRatio(640.0f / 480.0f);
    camera->setFOV(3.14159265f / 2.0f);
    camera->setNearValue(1.0f);
    camera->setFarValue(32767.0f);
  }
  ~irrlichtscene() {
    if (device) device->drop();
  }
};

void BM_IrrlichtDrawAll(benchmark::State &state) {
  using namespace irr;
  irrlichtscene s(false);
  if (s.device == nullptr) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  scene::ISceneManager *smgr = s.device->getSceneManager();
  video::IVideoDriver *driver = s.device->getVideoDriver();
  for (auto _ : state) {
    s.device->getTimer()->tick();
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    smgr->drawAll();
    driver->endScene();
  }
  state.counters["primitives"] = driver->getPrimitiveCountDrawn();
}
BENCHMARK(BM_IrrlichtDrawAll)->Repetitions(5)->Unit(benchmark::kMillisecond);

// drawAll, then per visible node what the engine's display does to an object's points and faces,
// with Irrlicht's own matrices: every vertex to clip space and the window, every triangle
// tested (behind the near plane, turned away, outside the window), the kept ones' projected
// corners gathered and drawn on the null driver (which counts them).
void BM_IrrlichtDrawAllTransform(benchmark::State &state) {
  using namespace irr;
  irrlichtscene s(true);
  if (s.device == nullptr) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  scene::ISceneManager *smgr = s.device->getSceneManager();
  video::IVideoDriver *driver = s.device->getVideoDriver();
  const f32 halfx = 320.0f, halfy = 240.0f;
  struct projected {
    f32 x, y, w;
  };
  std::vector<projected> screen;
  std::vector<video::S3DVertex> kept;
  std::vector<u16> keptindex;
  int64_t faces = 0;
  // A frame is 100 ms of the nodes' clock: a turn of 3 degrees, a whole turn every 120 frames, so
  // that the share of triangles turned to the camera does not hang on the machine's speed.
  u32 clock = s.device->getTimer()->getTime();
  for (auto _ : state) {
    s.device->getTimer()->setTime(clock += 100);
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    smgr->drawAll();
    const core::matrix4 viewproj = s.camera->getProjectionMatrix() * s.camera->getViewMatrix();
    for (scene::IMeshSceneNode *node : s.nodes) {
      if (!node->isVisible() || smgr->isCulled(node)) continue;
      const core::matrix4 m = viewproj * node->getAbsoluteTransformation();
      scene::IMesh *mesh = node->getMesh();
      for (u32 b = 0; b < mesh->getMeshBufferCount(); b++) {
        const scene::IMeshBuffer *buffer = mesh->getMeshBuffer(b);
        const video::S3DVertex *v = static_cast<const video::S3DVertex *>(buffer->getVertices());
        const u32 nv = buffer->getVertexCount();
        screen.resize(nv);
        for (u32 i = 0; i < nv; i++) {
          f32 c[4];
          m.transformVect(c, v[i].Pos);
          const f32 iw = c[3] > 0 ? 1.0f / c[3] : 0.0f;
          screen[i] = {halfx + halfx * c[0] * iw, halfy - halfy * c[1] * iw, c[3]};
        }
        const u16 *index = buffer->getIndices();
        const u32 ni = buffer->getIndexCount();
        kept.clear();
        keptindex.clear();
        for (u32 t = 0; t + 2 < ni; t += 3) {
          const projected &a = screen[index[t]], &p = screen[index[t + 1]], &q = screen[index[t + 2]];
          if (a.w < 1.0f || p.w < 1.0f || q.w < 1.0f) continue;
          if ((p.x - a.x) * (q.y - a.y) - (q.x - a.x) * (p.y - a.y) >= 0) continue;
          const f32 xmin = core::min_(a.x, p.x, q.x), xmax = core::max_(a.x, p.x, q.x);
          const f32 ymin = core::min_(a.y, p.y, q.y), ymax = core::max_(a.y, p.y, q.y);
          if (xmax < 0 || xmin > 2 * halfx || ymax < 0 || ymin > 2 * halfy) continue;
          for (const projected *corner : {&a, &p, &q}) {
            keptindex.push_back(static_cast<u16>(kept.size()));
            kept.push_back(video::S3DVertex(corner->x, corner->y, corner->w, 0, 0, 1, v[index[t]].Color, 0, 0));
          }
          faces++;
        }
        if (!kept.empty())
          driver->drawVertexPrimitiveList(kept.data(), static_cast<u32>(kept.size()), keptindex.data(),
                                          static_cast<u32>(keptindex.size() / 3), video::EVT_STANDARD, scene::EPT_TRIANGLES,
                                          video::EIT_16BIT);
      }
    }
    driver->endScene();
  }
  state.counters["faces/frame"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IrrlichtDrawAllTransform)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_Scn3dLoad(benchmark::State &state) {
  theengine();
  for (auto _ : state) {
    vk_tscn3d *scene = vk_scn3d_load("bench.scn");
    benchmark::DoNotOptimize(scene);
    vk_scn3d_free(scene);
  }
}
BENCHMARK(BM_Scn3dLoad)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_AssimpGltf(benchmark::State &state) {
  const std::string path = theengine().gltf;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(path, 0);
    if (scene == nullptr) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_AssimpGltf)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The one-core runs are compared on processor time (the machine may be busy with other work), the
// four-core speed-up on wall-clock time; each a median of the repetitions.

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double irr = reporter.cpuratio("BM_IrrlichtDrawAll", "BM_Scn3dDisplay");
  double irrwork = reporter.cpuratio("BM_IrrlichtDrawAllTransform", "BM_Scn3dDisplay");
  double cores = reporter.ratio("BM_Scn3dDisplay", "BM_Scn3dDisplay4");
  double load = reporter.cpuratio("BM_AssimpGltf", "BM_Scn3dLoad");
  // Medians of the repetitions; processor time but for the speed-up.
  if (irr > 0 || irrwork > 0)
    std::printf("scene display: 200 objects, 100,000 triangles; matrix update, every object's points transformed and"
                " projected, every face tested (side, window, depth), the kept ones queued, depth-sorted and given to"
                " hooks that draw nothing\n");
  if (irr > 0)
    std::printf("Irrlicht drawAll on EDT_NULL (animates, places and culls nodes; no vertex transformed, no triangle tested)"
                " / scene display (one core) processor time ratio: %.2f\n", irr);
  if (irrwork > 0)
    std::printf("Irrlicht drawAll on EDT_NULL plus every visible vertex transformed and projected and every triangle tested"
                " (near plane, side, window), kept corners drawn on the null driver"
                " / scene display (one core) processor time ratio: %.2f\n", irrwork);
  if (cores > 0) std::printf("scene display speed-up on four cores (wall-clock time): %.2f\n", cores);
  if (load > 0) std::printf("assimp glTF read / SCEN load processor time ratio: %.2f\n", load);
  benchmark::Shutdown();
  return 0;
}
