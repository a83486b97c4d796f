// The software renderer against Mesa's llvmpipe on one thread (LP_NUM_THREADS=0, an EGL
// surfaceless context drawing into a 640x480 RGB565 framebuffer object with a depth buffer).
// Gouraud scenes: right triangles of 8, 200 and 45,000 pixels at random depths, the engine
// through its render hooks (floating-point path, z-buffer cleared every run), Mesa through one
// glDrawArrays of client arrays (smooth shading, LEQUAL, no dither; glClear and glFinish in every
// run). Textured scenes (GL_NEAREST, modulate, LEQUAL, a 256-texel RGB565 texture): two triangles
// over the whole screen, receding slightly, and 1,200 right triangles of 200 pixels, the engine in
// vk_render_map beside Mesa with clip w = the view depth. Prints triangles per second, pixels per
// second and the engine's time over Mesa's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_mesa.h"
#include "bench_ratio.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "bitmap/vk_bitmap.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "driver/vk_driver.h"
#include "render/vk_rendersoft.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

namespace {

const int kwidth = 640, kheight = 480;

struct vertex {
  float x, y, z;       // z: 0 near .. 1 far
  float r, g, b;       // 0..255
};

struct scene {
  int leg;  // the triangles' legs in pixels (area leg x leg / 2)
  int count;
  std::vector<vertex> vertices;
};

scene makescene(int leg, int count) {
  scene s{leg, count, {}};
  std::mt19937 rng(leg);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int i = 0; i < count; i++) {
    float x = unit(rng) * (kwidth - leg), y = unit(rng) * (kheight - leg), z = 0.05f + 0.9f * unit(rng);
    const float corner[3][2] = {{0, 0}, {0, float(leg)}, {float(leg), float(leg)}};
    for (const auto &c : corner) s.vertices.push_back({x + c[0], y + c[1], z, unit(rng) * 255, unit(rng) * 255, unit(rng) * 255});
  }
  return s;
}

const scene &getscene(int index) {
  static const scene scenes[3] = {makescene(4, 100000), makescene(20, 20000), makescene(300, 200)};
  return scenes[index];
}

// The view depth of a vertex: 1 to 1001 (the engine's w is its reciprocal).
float viewdepth(float z) { return 1.0f + 1000.0f * z; }

void counters(benchmark::State &state, const scene &s) {
  state.counters["triangles/s"] = benchmark::Counter(double(s.count), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pixels/s"] =
      benchmark::Counter(double(s.count) * s.leg * s.leg / 2, benchmark::Counter::kIsIterationInvariantRate);
}

// The engine on a 640x480 console screen with the software renderer installed.
struct engine {
  vk_texternplugin *table;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 32 << 20, nullptr);
    vk_scratchbuffer_install();
    vk_screen_insertmode(kwidth, kheight, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(kwidth, kheight, 16, -1, "console");
    vk_eng3d_install();
    vk_render_softinstall();
  }
  ~engine() {
    vk_render_softuninstall();
    vk_scratchbuffer_uninstall();
    vk_driver_stop(table);
  }
};

void BM_Engine(benchmark::State &state) {
  const scene &s = getscene(static_cast<int>(state.range(0)));
  engine e;
  for (auto _ : state) {
    vk_render_softclearzbuffer();
    for (size_t i = 0; i < s.vertices.size(); i += 3) {
      vk_render_softrender3dshader(nullptr, vk_render_gour, 0);
      vk_render_softrender3dbegin(3);
      for (size_t k = i; k < i + 3; k++) {
        const vertex &v = s.vertices[k];
        float w = 1.0f / viewdepth(v.z), m = 65536.0f * w;
        vk_render_softrender3dvertex(v.x, v.y, w, 255 * m, v.r * m, v.g * m, v.b * m, 0, 0);
      }
      vk_render_softrender3dend();
    }
    benchmark::DoNotOptimize(vk_screen_getbuffer());
  }
  counters(state, s);
}

// ---------------------------------------------------------------------------------------------
// Textured scenes

const int ktexture = 256;

// One corner of a textured triangle: x, y, w (1 / view depth), u, v (texels).
struct corner {
  float x, y, w, u, v;
};
struct texscene {
  std::vector<corner> corners;
  double pixels;  // per frame
};

// Two triangles over the screen, receding slightly to the top.
texscene largetexscene() {
  texscene s;
  corner a = {0, 0, 0.8f, 0, 0}, b = {kwidth, 0, 0.8f, 512, 0}, c = {kwidth, kheight, 1, 512, 384},
         d = {0, kheight, 1, 0, 384};
  s.corners = {a, b, c, a, c, d};
  s.pixels = double(kwidth) * kheight;
  return s;
}

// 20 x 20 right triangles (200 pixels each) on a grid, 1,200 of them.
texscene smalltexscene() {
  texscene s;
  for (int k = 0; k < 1200; k++) {
    float x = float((k % 30) * 21), y = float((k / 30) * 11);
    s.corners.push_back({x, y, 1, 0, 0});
    s.corners.push_back({x + 20, y, 1, 20, 0});
    s.corners.push_back({x, y + 20, 1, 0, 20});
  }
  s.pixels = 1200.0 * 200;
  return s;
}

const texscene &gettexscene(int index) {
  static const texscene scenes[2] = {largetexscene(), smalltexscene()};
  return scenes[index];
}

void texcounters(benchmark::State &state, const texscene &s) {
  state.counters["triangles/s"] =
      benchmark::Counter(double(s.corners.size() / 3), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pixels/s"] = benchmark::Counter(s.pixels, benchmark::Counter::kIsIterationInvariantRate);
}

// The picture both draw: ARGB words, uploaded by the engine as RGB565.
uint32_t g_picture[ktexture * ktexture];
vk_tmaterial3d g_material;

void makepicture() {
  for (int i = 0; i < ktexture * ktexture; i++) g_picture[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
}

void BM_EngineTextured(benchmark::State &state) {
  const texscene &sc = gettexscene(static_cast<int>(state.range(0)));
  engine e;
  makepicture();
  g_material = vk_tmaterial3d();
  g_material.flags = vk_material3d_flagnomipmap;
  vk_tbitmap *bitmap = vk_bitmap_create("picture", ktexture, ktexture, 32);
  uint8_t *p = static_cast<uint8_t *>(vk_bitmap_getpicture(bitmap));
  for (int i = 0; i < ktexture * ktexture; i++, p += 4)
    for (int k = 0; k < 4; k++) p[k] = static_cast<uint8_t>(g_picture[i] >> (24 - 8 * k));
  g_material.bitmap = bitmap;
  vk_render_softrender3dloadmaterial(1, &g_material);
  if (vk_screen_getsizex() != kwidth || g_material.handle3d.get() == nullptr) {
    state.SkipWithError("no 640x480 screen or no texture record");
    return;
  }
  for (auto _ : state) {
    vk_render_softclearzbuffer();
    vk_render_softrender3dshader(&g_material, vk_render_map, 0);
    for (size_t i = 0; i + 2 < sc.corners.size(); i += 3) {
      vk_render_softrender3dbegin(3);
      for (size_t k = i; k < i + 3; k++) {
        const corner &c = sc.corners[k];
        float m = 65536.0f * c.w;
        vk_render_softrender3dvertex(c.x, c.y, c.w, 255 * m, 255 * m, 255 * m, 255 * m, c.u * m, c.v * m);
      }
      vk_render_softrender3dend();
    }
    benchmark::DoNotOptimize(vk_screen_getbuffer());
  }
  texcounters(state, sc);
  vk_render_softrender3dunloadmaterial(1, &g_material);
  vk_bitmap_free(g_material.bitmap);
  g_material.bitmap = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Mesa

// Mesa with the screen's pixel coordinates, z 0 near .. 1 far.
struct mesa : vk_benchmesa {
  mesa() : vk_benchmesa(kwidth, kheight) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kwidth, kheight, 0, 0, -1);  // z 0 near .. 1 far
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

void BM_Mesa(benchmark::State &state) {
  const scene &s = getscene(static_cast<int>(state.range(0)));
  mesa m;
  if (!m.ok) {
    state.SkipWithError("no surfaceless llvmpipe context");
    return;
  }
  std::vector<float> positions, colours;
  for (const vertex &v : s.vertices) {
    positions.insert(positions.end(), {v.x, v.y, v.z});
    colours.insert(colours.end(), {v.r / 255, v.g / 255, v.b / 255});
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glColorPointer(3, GL_FLOAT, 0, colours.data());
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.vertices.size()));
    glFinish();
  }
  counters(state, s);
}

void BM_MesaTextured(benchmark::State &state) {
  const texscene &sc = gettexscene(static_cast<int>(state.range(0)));
  mesa m;
  if (!m.ok) {
    state.SkipWithError("no surfaceless llvmpipe context");
    return;
  }
  // The same texture as the engine draws, widened from RGB565 with the low bits zero.
  makepicture();
  std::vector<uint8_t> rgba(ktexture * ktexture * 4);
  for (int i = 0; i < ktexture * ktexture; i++) {
    uint32_t c = g_picture[i];
    rgba[4 * i] = uint8_t((c >> 16) & 0xf8);
    rgba[4 * i + 1] = uint8_t((c >> 8) & 0xfc);
    rgba[4 * i + 2] = uint8_t(c & 0xf8);
    rgba[4 * i + 3] = 255;
  }
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ktexture, ktexture, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kwidth, kheight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  // Clip w = the view depth, so that GL interpolates the coordinates as the engine does.
  std::vector<float> xyzw, st;
  for (const corner &c : sc.corners) {
    float depth = 1 / c.w;
    xyzw.insert(xyzw.end(), {c.x * depth, c.y * depth, 0, depth});
    st.insert(st.end(), {c.u / ktexture * depth, c.v / ktexture * depth, 0, depth});
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, xyzw.data());
  glTexCoordPointer(4, GL_FLOAT, 0, st.data());
  for (auto _ : state) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(sc.corners.size()));
    glFinish();
  }
  glDeleteTextures(1, &texture);
  texcounters(state, sc);
}

BENCHMARK(BM_Engine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Mesa)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_EngineTextured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_MesaTextured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char *names[3] = {"8-pixel triangles (target 1 or less)", "200-pixel Gouraud triangles (target 3 or less)",
                          "45,000-pixel Gouraud triangles (target 3 or less)"};
  for (int i = 0; i < 3; i++) {
    std::string arg = "/" + std::to_string(i);
    printf("%s, engine / llvmpipe: %.2f\n", names[i], reporter.ratio("BM_Engine" + arg, "BM_Mesa" + arg));
  }
  const char *texnames[2] = {"large textured triangles (target 3 or less)",
                             "200-pixel textured triangles (target 1 or less)"};
  for (int i = 0; i < 2; i++) {
    std::string arg = "/" + std::to_string(i);
    printf("%s, engine / llvmpipe: %.2f\n", texnames[i],
           reporter.ratio("BM_EngineTextured" + arg, "BM_MesaTextured" + arg));
  }
  benchmark::Shutdown();
  return 0;
}
