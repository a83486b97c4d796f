// The OpenGL kinds on Mesa's software renderer: the 2D flush of a 1280x960 draw buffer (tiles
// converted through the table into the screen texture and drawn as quads) against one
// glTexSubImage2D of the frame already converted to 32 bits and one quad; and 100,000 triangles
// sent face by face through the render hooks against one glDrawArrays from a buffer filled
// beforehand. Each run ends with glFinish. Needs an X display; prints engine / reference times.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "screen/vk_screen.h"

namespace {

const int kwidth = 1280, kheight = 960, ktriangles = 100000;

// The driver with an OpenGL mode of 1280x960 for the benchmark's life.
struct session {
  vk_texternplugin *table = nullptr;
  void (*finish)() = nullptr;
  bool ok = false;
  explicit session(const char *kind) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 32 << 20, nullptr);
    vk_scratchbuffer_install();
    vk_screen_setmode(kwidth, kheight, 32, -1, kind);
    ok = vk_screen_getsizex() == kwidth && vk_screen_getsizey() == kheight && vk_driver_openglisinstalled();
    if (ok) finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    ok = ok && finish;
  }
  ~session() {
    vk_screen_setmode(320, 200, 16, -1, "console");
    vk_scratchbuffer_uninstall();
    vk_driver_stop(table);
  }
};

const char *kindname(int64_t arg) { return arg ? "opengl4" : "opengl1"; }

void fillframe(uint16_t *frame) {
  for (int i = 0; i < kwidth * kheight; i++) frame[i] = static_cast<uint16_t>(i * 7);
}

void BM_EngineFlush2d(benchmark::State &state) {
  session s(kindname(state.range(0)));
  if (!s.ok) {
    state.SkipWithError("no 1280x960 OpenGL mode");
    return;
  }
  fillframe(static_cast<uint16_t *>(vk_screen_getbuffer()));
  for (auto _ : state) {
    vk_driver_openglflush2d();
    s.finish();
  }
  state.SetItemsProcessed(state.iterations() * kwidth * kheight);
}

void BM_TexSubImageAndQuad(benchmark::State &state) {
  session s("opengl1");
  if (!s.ok) {
    state.SkipWithError("no 1280x960 OpenGL mode");
    return;
  }
  std::vector<uint16_t> frame(static_cast<size_t>(kwidth) * kheight);
  fillframe(frame.data());
  std::vector<uint32_t> converted(frame.size());
  for (size_t i = 0; i < frame.size(); i++)
    converted[i] = ((frame[i] << 8) & 0xf80000) | ((frame[i] << 5) & 0xfc00) | ((frame[i] << 3) & 0xff);
  GLuint texture = 0;
  vk_gl.glGenTextures(1, &texture);
  vk_gl.glBindTexture(GL_TEXTURE_2D, texture);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  vk_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kwidth, kheight, 0, GL_BGRA, GL_UNSIGNED_BYTE, converted.data());
  vk_gl.glDisable(GL_DEPTH_TEST);
  vk_gl.glEnable(GL_TEXTURE_2D);
  vk_gl.glMatrixMode(GL_PROJECTION);
  vk_gl.glLoadIdentity();
  vk_gl.glMatrixMode(GL_MODELVIEW);
  vk_gl.glLoadIdentity();
  for (auto _ : state) {
    vk_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kwidth, kheight, GL_BGRA, GL_UNSIGNED_BYTE, converted.data());
    vk_gl.glBegin(GL_TRIANGLE_STRIP);
    vk_gl.glTexCoord2f(0, 0);
    vk_gl.glVertex3f(-1, 1, 0);
    vk_gl.glTexCoord2f(1, 0);
    vk_gl.glVertex3f(1, 1, 0);
    vk_gl.glTexCoord2f(0, 1);
    vk_gl.glVertex3f(-1, -1, 0);
    vk_gl.glTexCoord2f(1, 1);
    vk_gl.glVertex3f(1, -1, 0);
    vk_gl.glEnd();
    s.finish();
  }
  vk_gl.glDeleteTextures(1, &texture);
  state.SetItemsProcessed(state.iterations() * kwidth * kheight);
}

// Small triangles spread over the view, 20 units ahead of the near limit.
void corner(int t, int k, float *x, float *y) {
  int cell = t % 4096;
  *x = -300.0f + static_cast<float>(cell % 64) * 9.0f + (k == 1 ? 3.0f : 0.0f);
  *y = -220.0f + static_cast<float>(cell / 64) * 7.0f + (k == 2 ? 3.0f : 0.0f);
}

void BM_EngineHookTriangles(benchmark::State &state) {
  session s("opengl4");
  if (!s.ok) {
    state.SkipWithError("no 1280x960 OpenGL mode");
    return;
  }
  vk_eng3d_install();
  vk_driver_render3dinstall();
  for (auto _ : state) {
    vk_driver_render3dclearscreen();
    vk_driver_render3dstart();
    vk_driver_render3dshader(nullptr, vk_render_gour, 0);
    for (int t = 0; t < ktriangles; t++) {
      vk_driver_render3dbegin(3);
      for (int k = 0; k < 3; k++) {
        float x = 0, y = 0;
        corner(t, k, &x, &y);
        vk_driver_render3dvertex(x, y, 400, 255, 200, static_cast<float>(t & 255), 50, 0, 0);
      }
      vk_driver_render3dend();
    }
    vk_driver_render3dstop();
    s.finish();
  }
  vk_driver_render3duninstall();
  state.SetItemsProcessed(state.iterations() * ktriangles);
}

void BM_DrawArraysFromBuffer(benchmark::State &state) {
  session s("opengl4");
  if (!s.ok) {
    state.SkipWithError("no 1280x960 OpenGL mode");
    return;
  }
  vk_eng3d_install();
  vk_driver_render3dinstall();
  std::vector<vk_topenglvertex> vertices(static_cast<size_t>(ktriangles) * 3);
  for (int t = 0; t < ktriangles; t++)
    for (int k = 0; k < 3; k++) {
      vk_topenglvertex &v = vertices[t * 3 + k];
      corner(t, k, &v.x, &v.y);
      v.z = 400;
      v.r = 200;
      v.g = static_cast<uint8_t>(t & 255);
      v.b = 50;
      v.a = 255;
      v.u = v.v = 0;
    }
  GLuint buffer = 0;
  vk_gl.glGenBuffers(1, &buffer);
  vk_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  vk_gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(vk_topenglvertex)),
                     vertices.data(), GL_STATIC_DRAW);
  for (auto _ : state) {
    vk_driver_render3dclearscreen();
    vk_driver_render3dstart();
    vk_driver_render3dshader(nullptr, vk_render_gour, 0);
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    vk_driver_openglsetattributes(sizeof(vk_topenglvertex), 0, 12, -1);
    vk_gl.glDrawArrays(GL_TRIANGLES, 0, ktriangles * 3);
    s.finish();
  }
  vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  vk_gl.glDeleteBuffers(1, &buffer);
  vk_driver_render3duninstall();
  state.SetItemsProcessed(state.iterations() * ktriangles);
}

BENCHMARK(BM_EngineFlush2d)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexSubImageAndQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineHookTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArraysFromBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\n2D flush, opengl1 / TexSubImage2D and quad: %.2f (target 1.5)\n",
         reporter.ratio("BM_EngineFlush2d/0", "BM_TexSubImageAndQuad"));
  printf("2D flush, opengl4 / TexSubImage2D and quad: %.2f (target 1.5)\n",
         reporter.ratio("BM_EngineFlush2d/1", "BM_TexSubImageAndQuad"));
  printf("100,000 triangles, hooks / one glDrawArrays: %.2f (target 2)\n",
         reporter.ratio("BM_EngineHookTriangles", "BM_DrawArraysFromBuffer"));
  benchmark::Shutdown();
  return 0;
}
