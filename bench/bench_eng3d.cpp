// The 3D engine's point projection and clipped face submission against references.
// Projection: 10,000 points rotated, translated and projected by vk_eng3d_rotatepts2d beside a
// glm loop doing the same (mat3 product, translation, the divide with the depth clamped at 1).
// Submission: 10,000 Gouraud triangles of 8 pixels at random places and depths of a 640x480
// window, some across its edges, submitted through the clipping path and drawn by the software
// renderer, beside Mesa's llvmpipe on one thread drawing the same camera-space triangles through
// a perspective projection of the same field of view (it transforms, clips and rasterizes them).
// Prints points per second, triangles per second and the engine's rate over the reference's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "bench_mesa.h"
#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "screen/vk_screen.h"

namespace {

const int kwidth = 640, kheight = 480, kpoints = 10000, ktriangles = 10000;

struct engine {
  vk_texternplugin *table;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 64 << 20, nullptr);
    vk_scratchbuffer_install();
    vk_screen_insertmode(kwidth, kheight, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(kwidth, kheight, 16, -1, "console");
    vk_eng3d_install(0, 1000);
    vk_eng3d_setclipping(0, kwidth - 1, 0, kheight - 1, 32767);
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

std::vector<vk_tvector3> randompoints() {
  std::mt19937 random(8);
  std::uniform_real_distribution<float> unit(-100, 100), depth(0.5f, 2000);
  std::vector<vk_tvector3> p(kpoints);
  for (vk_tvector3 &v : p) v = {unit(random), unit(random), depth(random)};
  return p;
}

const vk_tmatrix krotation = {{0.8f, -0.6f, 0, 0.6f, 0.8f, 0, 0, 0, 1}};

void BM_EngineProject(benchmark::State &state) {
  engine e;
  std::vector<vk_tvector3> source = randompoints();
  vk_tvector3 *points = block<vk_tvector3>(3 * kpoints);
  for (int i = 0; i < kpoints; i++) points[i] = source[i];
  vk_tmatrix *matrix = block<vk_tmatrix>(1);
  *matrix = krotation;
  vk_tdrivertransform t{};
  t.src = points;
  t.dst = points + kpoints;
  t.dst2d = points + 2 * kpoints;
  t.matrix = matrix;
  t.nbpoint = kpoints;
  t.posx = 1, t.posy = 2, t.posz = 3;
  t.centerx = vk_eng3d_state.centerxf;
  t.centery = vk_eng3d_state.centeryf;
  for (auto _ : state) {
    vk_eng3d_rotatepts2d(&t);
    benchmark::DoNotOptimize(points[2 * kpoints]);
  }
  state.counters["points/s"] = benchmark::Counter(kpoints, benchmark::Counter::kIsIterationInvariantRate);
  vk_mem_dealloc(matrix, VK_HERE);
  vk_mem_dealloc(points, VK_HERE);
}

void BM_GlmProject(benchmark::State &state) {
  std::vector<vk_tvector3> source = randompoints();
  std::vector<glm::vec3> in(kpoints), dst(kpoints), dst2d(kpoints);
  for (int i = 0; i < kpoints; i++) in[i] = {source[i].x, source[i].y, source[i].z};
  // glm's matrices are column-major: the transpose of the engine's rows.
  const float *m = krotation.m;
  const glm::mat3 rotation(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
  const glm::vec3 translation(1, 2, 3);
  const float fov = 2.0f * 1.0f / kheight, cx = kwidth / 2, cy = kheight / 2;
  for (auto _ : state) {
    for (int i = 0; i < kpoints; i++) {
      glm::vec3 p = rotation * in[i] + translation;
      dst[i] = p;
      float k = 1.0f / (glm::max(p.z, 1.0f) * fov);
      dst2d[i] = glm::vec3(p.x * k + cx, p.y * k + cy, p.z);
    }
    benchmark::DoNotOptimize(dst2d.data());
    benchmark::ClobberMemory();
  }
  state.counters["points/s"] = benchmark::Counter(kpoints, benchmark::Counter::kIsIterationInvariantRate);
}

// Camera-space right triangles with legs of 4 pixels at their depth, a tenth across the window's
// edges.
std::vector<vk_tvector3> triangles(float genericfov) {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<vk_tvector3> corners;
  for (int i = 0; i < ktriangles; i++) {
    float z = 10 + 1000 * unit(random), scale = z * genericfov;
    float sx = (i % 10 == 0 ? -2 : 0) + unit(random) * (kwidth - 2), sy = unit(random) * (kheight - 4);
    float x = (sx - kwidth / 2) * scale, y = (sy - kheight / 2) * scale, leg = 4 * scale;
    corners.push_back({x, y, z});
    corners.push_back({x, y + leg, z});
    corners.push_back({x + leg, y + leg, z});
  }
  return corners;
}

// The pixels of a frame that are not the black of the clear: both renderers must cover about the
// same number for the comparison to hold.
double drawnpixels(const uint16_t *frame) {
  int n = 0;
  for (int i = 0; frame && i < kwidth * kheight; i++) n += frame[i] != 0;
  return n;
}

void BM_EngineSubmit(benchmark::State &state) {
  engine e;
  std::vector<vk_tvector3> corners = triangles(vk_eng3d_getgenericfov());
  int n = static_cast<int>(corners.size());
  vk_tscn3d *scene = block<vk_tscn3d>(1);
  vk_tobj3d *obj = block<vk_tobj3d>(1);
  vk_tvector3 *p3 = block<vk_tvector3>(n), *p2 = block<vk_tvector3>(n);
  vk_tobj3dpointface *pf = block<vk_tobj3dpointface>(n);
  vk_tobj3dface *faces = block<vk_tobj3dface>(ktriangles);
  const vk_teng3dstate &s = vk_eng3d_state;
  std::mt19937 random(10);
  for (int i = 0; i < n; i++) {
    p3[i] = corners[i];
    float k = 1.0f / (corners[i].z * s.genericfov);
    p2[i] = {s.centerxf + corners[i].x * k, s.centeryf + corners[i].y * k, corners[i].z};
    pf[i].pointindex = i;
    for (int c = 0; c < 4; c++) pf[i].colordst[c] = static_cast<uint8_t>(random());
  }
  for (int f = 0; f < ktriangles; f++) {
    faces[f].nbpoint = 3;
    faces[f].nbchannel = 1;
    faces[f].render[0] = vk_render_gour;
    faces[f].material[0] = -1;
    for (int c = 0; c < 4; c++) faces[f].color[0][c] = 255;
    faces[f].depth = static_cast<int>(corners[3 * f].z);
    faces[f].firstpointface = 3 * f;
  }
  obj->scn3d = scene;
  obj->flag = vk_obj3d_flagclipx | vk_obj3d_flagclipy;
  obj->nbpoint = n;
  obj->pointdst3d = p3;
  obj->pointdst2d = p2;
  obj->nbpointface = n;
  obj->pointface = pf;
  obj->nbface = ktriangles;
  obj->face = faces;
  for (auto _ : state) {
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    for (int f = 0; f < ktriangles; f++) vk_eng3d_insertobj3dfaces(obj, faces + f);
    vk_eng3d_end3d();
    benchmark::DoNotOptimize(vk_screen_getbuffer());
  }
  state.counters["triangles/s"] = benchmark::Counter(ktriangles, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pixels"] = drawnpixels(static_cast<const uint16_t *>(vk_screen_getbuffer()));
  for (void *p : {static_cast<void *>(scene), static_cast<void *>(obj), static_cast<void *>(p3),
                  static_cast<void *>(p2), static_cast<void *>(pf), static_cast<void *>(faces)})
    vk_mem_dealloc(p, VK_HERE);
}

void BM_MesaSubmit(benchmark::State &state) {
  vk_benchmesa m(kwidth, kheight);
  if (!m.ok) {
    state.SkipWithError("no surfaceless llvmpipe context");
    return;
  }
  // The engine's field of view 2048 (90 degrees over the window's height); its y runs down and
  // its z into the screen, so the scene is mirrored into GL's view space.
  float genericfov = 2.0f / kheight;
  std::vector<vk_tvector3> corners = triangles(genericfov);
  std::vector<float> positions, colours;
  std::mt19937 random(10);
  for (const vk_tvector3 &c : corners) {
    positions.insert(positions.end(), {c.x, -c.y, -c.z});
    float a = static_cast<float>(random() & 255) / 255;
    colours.insert(colours.end(), {a, static_cast<float>(random() & 255) / 255, static_cast<float>(random() & 255) / 255});
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  double aspect = double(kwidth) / kheight;
  glFrustum(-aspect, aspect, -1, 1, 1, 32767);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glColorPointer(3, GL_FLOAT, 0, colours.data());
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
    glFinish();
  }
  state.counters["triangles/s"] = benchmark::Counter(ktriangles, benchmark::Counter::kIsIterationInvariantRate);
  std::vector<uint16_t> frame(static_cast<size_t>(kwidth) * kheight);
  glReadPixels(0, 0, kwidth, kheight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, frame.data());
  state.counters["pixels"] = drawnpixels(frame.data());
}

BENCHMARK(BM_EngineProject)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_GlmProject)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_EngineSubmit)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_MesaSubmit)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  // Processor time (the machine may be busy); each line is the reference's time over the
  // engine's, the engine's rate as a multiple of the reference's (target 1 or more).
  return vk_bench_ratiopairsmain(argc, argv,
                                 {{"projected points, engine rate / glm's", "BM_GlmProject", "BM_EngineProject"},
                                  {"clipped 8-pixel triangles drawn, engine rate / llvmpipe's", "BM_MesaSubmit",
                                   "BM_EngineSubmit"}});
}
