// 3D objects' frame road and planar shadows against references.
// Frame road: an object of 10,000 points with normals and two morph frames, 3,333 triangles,
// environment-mapped, run through the object's road (sphere test, morph of points and normals,
// rotation, translation and projection of points, rotation of normals, environment coordinates of
// every face point through its point) beside a glm loop doing the same arithmetic.
// Shadows: 2,000 triangles facing a point light projected onto a plane (the light test of each
// face, its vertices and their texture coordinates) beside Irrlicht's shadow matrix and
// transformVect with the divide on the same faces (walked through an index list, each tested
// against the light), and beside the matrix on the bare points; and the whole drawing, which also
// hands the polygons to the render API a run at a time (with counting hooks and hardware
// transform: no pixels drawn) and draws the queue in end3d, beside the same reference.
// Prints points and shadow vertices per second as the engine's time over the reference's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <irrlicht/matrix4.h>
#include <irrlicht/plane3d.h>

#include "bench_ratio.h"
#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_shadow3d.h"
#include "screen/vk_screen.h"

namespace {

const int kpoints = 10000, kshadowfaces = 2000;

void nohook() {}
void noshader(vk_tmaterial3d *, int, int) {}
void nobegin(int) {}
void novertex(float, float, float, float, float, float, float, float, float) {}

struct engine {
  vk_texternplugin *table;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 64 << 20, nullptr);
    vk_scratchbuffer_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_eng3d_install(0, 20000);
    vk_eng3d_setclipping(0, 639, 0, 479, 32767);
  }
  ~engine() {
    vk_eng3d_uninstall();
    vk_scratchbuffer_uninstall();
    vk_driver_stop(table);
  }
};

template <typename T>
T *block(int n) {
  return static_cast<T *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(T)), VK_HERE));
}

// The road's object, made once per benchmark (its arrays in engine memory).
struct roadobject {
  vk_tscn3d *scene;
  vk_tobj3d *obj;
  std::vector<vk_tvector3> frames, normals;  // two frames of points and of normals
  roadobject() {
    std::mt19937 random(141);
    std::uniform_real_distribution<float> c(-20, 20), n(-1, 1);
    scene = block<vk_tscn3d>(1);
    obj = block<vk_tobj3d>(1);
    obj->nbpoint = kpoints;
    obj->pointsrc3d = block<vk_tvector3>(kpoints);
    obj->nbnormal = kpoints;
    obj->normalsrc = block<vk_tvector3>(kpoints);
    obj->nbmorphanim = 2;
    obj->nbmorphpoint = obj->nbmorphnormal = 2 * kpoints;
    obj->morphpoint = block<vk_tvector3>(2 * kpoints);
    obj->morphnormal = block<vk_tvector3>(2 * kpoints);
    for (int i = 0; i < 2 * kpoints; i++) {
      obj->morphpoint[i] = {c(random), c(random), c(random)};
      obj->morphnormal[i] = {n(random), n(random), n(random)};
    }
    frames.assign(&obj->morphpoint[0], &obj->morphpoint[0] + 2 * kpoints);
    normals.assign(&obj->morphnormal[0], &obj->morphnormal[0] + 2 * kpoints);
    obj->nbface = kpoints / 3;
    obj->face = block<vk_tobj3dface>(obj->nbface);
    obj->nbpointface = 3 * obj->nbface;
    obj->pointface = block<vk_tobj3dpointface>(obj->nbpointface);
    for (int f = 0; f < obj->nbface; f++) {
      obj->face[f].nbpoint = 3;
      obj->face[f].nbchannel = 1;
      obj->face[f].effectchannel = 3;
      obj->face[f].firstpointface = 3 * f;
      for (int k = 0; k < 3; k++) obj->pointface[3 * f + k].pointindex = 3 * f + k;
    }
    obj->flag = vk_obj3d_flagenvmap;
    obj->sphere = 40;
    obj->matrix = {{0.8f, -0.6f, 0, 0.6f, 0.8f, 0, 0, 0, 1}};
    obj->posdst = {1, 2, 200};
    obj->animcount = 3;
    vk_obj3d_makepointer(obj, scene);
  }
  ~roadobject() {
    vk_obj3d_freearrays(obj);
    vk_mem_dealloc(obj, VK_HERE);
    vk_mem_dealloc(scene, VK_HERE);
  }
};

vk_tobj3droad road() {
  vk_tobj3droad r = {};
  r.count = 3;
  r.morphspeed = 0x5555;
  return r;
}

void BM_EngineRoad(benchmark::State &state) {
  engine e;
  roadobject o;
  vk_tobj3droad r = road();
  for (auto _ : state) {
    vk_obj3d_frameroad(&r, o.obj);
    benchmark::DoNotOptimize(o.obj->pointface[7].coordx[0]);
  }
  state.SetItemsProcessed(state.iterations() * kpoints);
}

void BM_GlmRoad(benchmark::State &state) {
  engine e;
  roadobject o;
  vk_tobj3droad r = road();
  const float g = vk_eng3d_state.genericfov, cx = vk_eng3d_state.centerxf, cy = vk_eng3d_state.centeryf;
  glm::mat3 m;
  for (int row = 0; row < 3; row++)
    for (int k = 0; k < 3; k++) m[k][row] = o.obj->matrix.m[row * 3 + k];
  const glm::vec3 move(o.obj->posdst.x, o.obj->posdst.y, o.obj->posdst.z);
  std::vector<glm::vec3> src(kpoints), dst(kpoints), dst2d(kpoints), nsrc(kpoints), ndst(kpoints);
  // The environment coordinates go to every face point (through its point), as the road's do.
  std::vector<int> corner(o.obj->nbpointface);
  for (int k = 0; k < o.obj->nbpointface; k++) corner[k] = o.obj->pointface[k].pointindex;
  std::vector<glm::vec2> coords(corner.size());
  const glm::vec3 *a = reinterpret_cast<const glm::vec3 *>(o.frames.data()), *b = a + kpoints;
  const glm::vec3 *na = reinterpret_cast<const glm::vec3 *>(o.normals.data()), *nb = na + kpoints;
  for (auto _ : state) {
    float w = static_cast<float>(((r.count * r.morphspeed) >> 8) & 255) / 256.0f;
    glm::vec3 centre = m * glm::vec3(0) + move;
    benchmark::DoNotOptimize(centre);
    for (int i = 0; i < kpoints; i++) {
      src[i] = a[i] + w * (b[i] - a[i]);
      nsrc[i] = na[i] + w * (nb[i] - na[i]);
    }
    for (int i = 0; i < kpoints; i++) {
      glm::vec3 p = m * src[i] + move;
      dst[i] = p;
      float z = p.z < 1.0f ? 1.0f : p.z, k = 1.0f / (z * g);
      dst2d[i] = glm::vec3(p.x * k + cx, p.y * k + cy, p.z);
    }
    for (int i = 0; i < kpoints; i++) ndst[i] = m * nsrc[i];
    for (size_t k = 0; k < corner.size(); k++) {
      const glm::vec3 &n = ndst[corner[k]];
      coords[k] = glm::vec2(n.x * 127 + 127, n.y * 127 + 127);
    }
    benchmark::DoNotOptimize(coords[7]);
  }
  state.SetItemsProcessed(state.iterations() * kpoints);
}

// Triangles facing a light above them, over a floor at y = 10.
std::vector<vk_tvector3> shadowpoints() {
  std::mt19937 random(144);
  std::uniform_real_distribution<float> x(-30, 30), y(-20, 0), z(60, 120), d(0.5f, 3);
  std::vector<vk_tvector3> p;
  for (int f = 0; f < kshadowfaces; f++) {
    vk_tvector3 a = {x(random), y(random), z(random)};
    float s = d(random);
    p.push_back(a);
    p.push_back({a.x + s, a.y, a.z});
    p.push_back({a.x + s, a.y, a.z + s});
  }
  return p;
}

// The object of the shadow benchmarks: 2,000 triangles of their own points (engine memory).
struct shadowobject {
  vk_tscn3d *scene;
  vk_tobj3d *obj;
  shadowobject() {
    std::vector<vk_tvector3> points = shadowpoints();
    scene = block<vk_tscn3d>(1);
    obj = block<vk_tobj3d>(1);
    scene->nbobj3d = 1;
    scene->obj3d = obj;
    obj->nbpoint = static_cast<int>(points.size());
    obj->pointsrc3d = block<vk_tvector3>(obj->nbpoint);
    for (int i = 0; i < obj->nbpoint; i++) obj->pointsrc3d[i] = points[i];
    for (int f = 0; f < kshadowfaces; f++) vk_obj3d_insertface(obj, 3 * f, 3 * f + 1, 3 * f + 2);
    vk_obj3d_computesphere(obj);
  }
  ~shadowobject() {
    vk_obj3d_freearrays(obj);
    vk_mem_dealloc(obj, VK_HERE);
    vk_mem_dealloc(scene, VK_HERE);
  }
};

// The projection step the drawing runs on: the faces' light test, their vertices projected onto
// the plane with their texture coordinates (what the peer's matrix gives, and more).
void BM_EngineShadow(benchmark::State &state) {
  engine e;
  shadowobject o;
  std::vector<vk_tshadow3dvertex> vertex(3 * kshadowfaces);
  std::vector<int> count(kshadowfaces);
  vk_tshadow3dlight light;
  for (auto _ : state) {
    vk_shadow3d_setlight(&light, 0, 10, 0, 0, -1, 0, 0, -200, 90, 10000);
    int face = 0;
    int polygons = vk_shadow3d_projectfaces(&light, o.obj, 1, &face, vertex.data(), static_cast<int>(vertex.size()),
                                            count.data(), kshadowfaces);
    benchmark::DoNotOptimize(polygons);
    benchmark::DoNotOptimize(vertex[7]);
  }
  state.SetItemsProcessed(state.iterations() * 3 * kshadowfaces);
}

// The whole drawing: the projection, the polygons through the render API, end3d's drawing.
void BM_EngineShadowDrawn(benchmark::State &state) {
  engine e;
  vk_teng3drenderhooks hooks = {};
  hooks.render3dstart = hooks.render3dstop = hooks.render3dend = hooks.screenflush3d = hooks.render3dclearscreen = nohook;
  hooks.render3dshader = noshader;
  hooks.render3dbegin = nobegin;
  hooks.render3dvertex = novertex;
  vk_eng3d_setrenderhooks(&hooks);
  vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform;
  shadowobject o;
  vk_shadow3d_setrender(vk_render_flat);
  const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (auto _ : state) {
    vk_eng3d_begin3d();
    vk_shadow3d_projectsrc(0, 0, 0, &identity, 0, o.scene, 0, 10, 0, 0, -1, 0, 0, -200, 90, 10000);
    vk_eng3d_end3d();
  }
  state.SetItemsProcessed(state.iterations() * 3 * kshadowfaces);
  vk_eng3d_setrenderhooks(nullptr);
}

// Irrlicht's side on the same faces, as its meshes hold them (an index list into the vertices):
// each face kept when it faces the light (the engine's test, in Irrlicht's vector operations),
// then its vertices through the shadow matrix with the divide.
void BM_IrrlichtShadow(benchmark::State &state) {
  std::vector<vk_tvector3> points = shadowpoints();
  std::vector<irr::core::vector3df> vertex;
  for (const vk_tvector3 &p : points) vertex.push_back(irr::core::vector3df(p.x, p.y, p.z));
  std::vector<irr::u32> index;
  for (int f = 0; f < kshadowfaces; f++)
    for (int k = 0; k < 3; k++) index.push_back(static_cast<irr::u32>(3 * f + k));
  irr::core::vector3df light(0, -200, 90), plane(0, 10, 0);
  std::vector<irr::core::vector3df> out(points.size());
  for (auto _ : state) {
    irr::core::matrix4 m;
    m.buildShadowMatrix(light - plane, irr::core::plane3df(irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, -1, 0)), 1);
    size_t n = 0;
    for (size_t i = 0; i + 2 < index.size(); i += 3) {
      const irr::core::vector3df &a = vertex[index[i]], &b = vertex[index[i + 1]], &c = vertex[index[i + 2]];
      if (!((b - a).crossProduct(c - b).dotProduct(light - a) > 0)) continue;
      for (const irr::core::vector3df *p : {&a, &b, &c}) {
        irr::f32 v[4];
        m.transformVect(v, *p - plane);
        out[n++] = irr::core::vector3df(v[0] / v[3], v[1] / v[3], v[2] / v[3]) + plane;
      }
    }
    benchmark::DoNotOptimize(out[7]);
  }
  state.SetItemsProcessed(state.iterations() * 3 * kshadowfaces);
}

// The matrix alone on the points (no faces, no light test): the first reference this benchmark had.
void BM_IrrlichtShadowPoints(benchmark::State &state) {
  std::vector<vk_tvector3> points = shadowpoints();
  irr::core::vector3df light(0, -200, 90), plane(0, 10, 0);
  std::vector<irr::core::vector3df> out(points.size());
  for (auto _ : state) {
    irr::core::matrix4 m;
    m.buildShadowMatrix(light - plane, irr::core::plane3df(irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, -1, 0)), 1);
    for (size_t i = 0; i < points.size(); i++) {
      irr::f32 v[4];
      m.transformVect(v, irr::core::vector3df(points[i].x, points[i].y, points[i].z) - plane);
      out[i] = irr::core::vector3df(v[0] / v[3], v[1] / v[3], v[2] / v[3]) + plane;
    }
    benchmark::DoNotOptimize(out[7]);
  }
  state.SetItemsProcessed(state.iterations() * 3 * kshadowfaces);
}

}  // namespace

BENCHMARK(BM_EngineRoad)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_GlmRoad)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_EngineShadow)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_EngineShadowDrawn)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_IrrlichtShadow)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_IrrlichtShadowPoints)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  reporter.cputime = true;  // both sides run on one thread: processor time, the machine may be busy
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Engine time over reference time, medians of the repetitions (target 1 or less).
  printf("frame road points, engine / glm: %.2f\n",
         reporter.ratio("BM_EngineRoad", "BM_GlmRoad"));
  printf("shadow vertices, engine / Irrlicht: %.2f\n", reporter.ratio("BM_EngineShadow", "BM_IrrlichtShadow"));
  printf("shadow vertices, engine / Irrlicht's matrix on the points alone: %.2f\n",
         reporter.ratio("BM_EngineShadow", "BM_IrrlichtShadowPoints"));
  printf("shadow vertices drawn (render API, queue and end3d included), engine / Irrlicht: %.2f\n",
         reporter.ratio("BM_EngineShadowDrawn", "BM_IrrlichtShadow"));
  benchmark::Shutdown();
  return 0;
}
