// Textured triangles of the software renderer against Mesa's llvmpipe on one thread (GL_NEAREST,
// modulate, LEQUAL, a 256-texel RGB565 texture, 640 x 480): large triangles (two per frame, the
// whole screen) and 200-pixel ones (1,200 per frame), drawn through the render hooks on the
// floating-point path beside the same triangles in one glDrawArrays, each run ended by glFinish.
// Reports pixels per second; needs an X display (scripts/with-xvfb.sh).
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_material3d.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "render/vk_rendertexture.h"
#include "render/vk_rendersofttexkernel.h"
#include "screen/vk_screen.h"

namespace {

// Draws two fixed scenes of textured triangles through the engine's render hooks and through
// OpenGL, and compares the times. The benchmark argument picks the scene, 0 for the large
// triangles and 1 for the small ones, and makepicture gives both sides the same texels. Each
// benchmark sets up its own renderer, converts the shared corners to the form that renderer takes,
// times whole frames and tears everything down again. main runs them through a reporter that keeps
// the times and prints engine over llvmpipe for each scene.
const int kwidth = 640, kheight = 480, ksize = 256;

// One triangle: x, y, w (1 / view depth), u, v (texels) per corner.
struct corner {
  // A larger w is nearer. u and v may pass the texture's 256 texels, in which case the picture
  // repeats.
  float x, y, w, u, v;
};
struct scene {
  std::vector<corner> corners;
  double pixels;  // per frame
};

// Two triangles over the screen, receding slightly to the top.
scene largescene() {
  // The top edge has w 0.8, a depth of 1.25, and the bottom edge depth 1. The texture repeats
  // twice across (512 / 256) and one and a half times down (384 / 256). Both triangles share the
  // diagonal from a to c.
  scene s;
  corner a = {0, 0, 0.8f, 0, 0}, b = {kwidth, 0, 0.8f, 512, 0}, c = {kwidth, kheight, 1, 512, 384},
         d = {0, kheight, 1, 0, 384};
  s.corners = {a, b, c, a, c, d};
  s.pixels = double(kwidth) * kheight;
  return s;
}

// 20 x 20 right triangles (200 pixels each) on a grid, 1,200 of them.
scene smallscene() {
  scene s;
  for (int k = 0; k < 1200; k++) {
    // 30 columns by 40 rows; the last triangle starts at 609, 429 and ends at 629, 449, inside the
    // screen. Rows are 11 pixels apart but triangles 20 high, so neighbouring rows overlap at
    // equal depth.
    float x = float((k % 30) * 21), y = float((k / 30) * 11);
    s.corners.push_back({x, y, 1, 0, 0});
    s.corners.push_back({x + 20, y, 1, 20, 0});
    s.corners.push_back({x, y + 20, 1, 0, 20});
  }
  // Counts the area of each triangle in full, overlaps included.
  s.pixels = 1200.0 * 200;
  return s;
}

scene scenes[2] = {largescene(), smallscene()};

uint32_t g_picture[ksize * ksize];
vk_tmaterial3dtexture g_texture;
vk_tmaterial3d g_material;

void makepicture() {
  // The unsigned product wraps at 32 bits and its upper 24 bits become the colour under an opaque
  // alpha: i = 1 gives 0xff9e3779. The result depends on i alone, so each call writes the same
  // picture.
  for (int i = 0; i < ksize * ksize; i++) g_picture[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
}

// The library may call this several times while it settles on an iteration count, so everything
// set up before the loop is undone after it.
void BM_EngineTextured(benchmark::State &state) {
  const scene &sc = scenes[state.range(0)];
  vk_sys_setdebugmode(0);
  vk_texternplugin *table = vk_driver_start("", 32 << 20, nullptr);
  vk_scratchbuffer_install();
  vk_screen_setmode(kwidth, kheight, 16, -1, "console");
  vk_eng3d_install(0, 200);
  makepicture();
  vk_material3d_setpicture(&g_material, &g_texture, g_picture, ksize, ksize, vk_material3d_flagnomipmap);
  vk_render_softrender3dloadmaterial(1, &g_material);
  vk_trendertexframe probe;
  vk_render_softtexframe(&probe);  // the kernels' unit, linked in
  // There is no return here: after an error the timed loop is not entered, and the teardown below
  // still runs.
  if (vk_screen_getsizex() != kwidth || g_material.handle3d.get() == nullptr) state.SkipWithError("no 640x480 screen");
  for (auto _ : state) {
    // Depth is cleared every frame and colour is not, as in the OpenGL loop.
    vk_render_softclearzbuffer();
    vk_render_softrender3dshader(&g_material, vk_render_map, 0);
    for (size_t i = 0; i + 2 < sc.corners.size(); i += 3) {
      vk_render_softrender3dbegin(3);
      for (size_t k = i; k < i + 3; k++) {
        const corner &c = sc.corners[k];
        // Colours and texel coordinates are passed multiplied by w and by 65536. For the top right
        // corner w is 0.8, m is 52428.8 and u goes in as 512 * m; dividing by m gives 512 back.
        float m = 65536.0f * c.w;
        vk_render_softrender3dvertex(c.x, c.y, c.w, 255 * m, 255 * m, 255 * m, 255 * m, c.u * m, c.v * m);
      }
      vk_render_softrender3dend();
    }
  }
  // Items are pixels here, so the reported items per second are pixels per second.
  state.SetItemsProcessed(int64_t(state.iterations() * sc.pixels));
  vk_render_softrender3dunloadmaterial(1, &g_material);
  vk_eng3d_uninstall();
  vk_screen_setmode(320, 200, 16, -1, "console");
  vk_scratchbuffer_uninstall();
  vk_driver_stop(table);
}

// Mesa's entry points, taken from the context.
struct gl {
  void(APIENTRY *Viewport)(GLint, GLint, GLsizei, GLsizei);
  void(APIENTRY *MatrixMode)(GLenum);
  void(APIENTRY *LoadIdentity)();
  void(APIENTRY *Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
  void(APIENTRY *Enable)(GLenum);
  void(APIENTRY *DepthFunc)(GLenum);
  void(APIENTRY *Clear)(GLbitfield);
  void(APIENTRY *GenTextures)(GLsizei, GLuint *);
  void(APIENTRY *BindTexture)(GLenum, GLuint);
  void(APIENTRY *TexParameteri)(GLenum, GLenum, GLint);
  void(APIENTRY *TexEnvi)(GLenum, GLenum, GLint);
  void(APIENTRY *TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
  void(APIENTRY *EnableClientState)(GLenum);
  void(APIENTRY *VertexPointer)(GLint, GLenum, GLsizei, const void *);
  void(APIENTRY *TexCoordPointer)(GLint, GLenum, GLsizei, const void *);
  void(APIENTRY *DrawArrays)(GLenum, GLint, GLsizei);
  void(APIENTRY *Finish)();
  void(APIENTRY *DeleteTextures)(GLsizei, const GLuint *);
};

// F is deduced from the member passed in, so each pointer keeps its own signature. A missing entry
// point gives false, which ends the chain of calls in the benchmark.
template <typename F>
bool load(F *f, const char *name) {
  *f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return *f != nullptr;
}

void BM_LlvmpipeTextured(benchmark::State &state) {
  const scene &sc = scenes[state.range(0)];
  // The variables are set before SDL creates the context, because Mesa reads them while choosing
  // and starting its driver. With zero threads llvmpipe rasterises on the calling thread.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("LP_NUM_THREADS", "0", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  // The window stays hidden and is never swapped; it exists only to carry the context.
  SDL_Window *window =
      SDL_CreateWindow("bench", 0, 0, kwidth, kheight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  gl g = {};
  // The context is tested first, since entry points can be looked up only once one is current.
  // Creating it makes it current.
  bool ok = context && load(&g.Viewport, "glViewport") && load(&g.MatrixMode, "glMatrixMode") &&
            load(&g.LoadIdentity, "glLoadIdentity") && load(&g.Ortho, "glOrtho") && load(&g.Enable, "glEnable") &&
            load(&g.DepthFunc, "glDepthFunc") && load(&g.Clear, "glClear") && load(&g.GenTextures, "glGenTextures") &&
            load(&g.BindTexture, "glBindTexture") && load(&g.TexParameteri, "glTexParameteri") &&
            load(&g.TexEnvi, "glTexEnvi") && load(&g.TexImage2D, "glTexImage2D") &&
            load(&g.EnableClientState, "glEnableClientState") && load(&g.VertexPointer, "glVertexPointer") &&
            load(&g.TexCoordPointer, "glTexCoordPointer") && load(&g.DrawArrays, "glDrawArrays") &&
            load(&g.Finish, "glFinish") && load(&g.DeleteTextures, "glDeleteTextures");
  if (!ok) {
    state.SkipWithError("no OpenGL context");
  } else {
    // The same texture as the engine draws, widened from RGB565 with the low bits zero.
    makepicture();
    std::vector<uint8_t> rgba(ksize * ksize * 4);
    for (int i = 0; i < ksize * ksize; i++) {
      uint32_t c = g_picture[i];
      // Masks keep the 5, 6 and 5 bits of RGB565: 0xff9e3779 becomes 0x98, 0x34, 0x78.
      rgba[4 * i] = uint8_t((c >> 16) & 0xf8);
      rgba[4 * i + 1] = uint8_t((c >> 8) & 0xfc);
      rgba[4 * i + 2] = uint8_t(c & 0xf8);
      rgba[4 * i + 3] = 255;
    }
    GLuint texture;
    g.GenTextures(1, &texture);
    g.BindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps. With only level 0 uploaded, the texture would be
    // incomplete and would not be applied.
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ksize, ksize, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // No colour is set, so modulate uses GL's initial white and leaves the texels unchanged.
    g.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    g.Enable(GL_TEXTURE_2D);
    g.Enable(GL_DEPTH_TEST);
    // All vertices land at the same depth. The default GL_LESS would reject the overlapping parts
    // of later triangles in the small scene.
    g.DepthFunc(GL_LEQUAL);
    g.Viewport(0, 0, kwidth, kheight);
    g.MatrixMode(GL_PROJECTION);
    g.LoadIdentity();
    // Puts the origin at the top left with y downwards, matching the corners' pixel coordinates,
    // and leaves the clip w unchanged.
    g.Ortho(0, kwidth, kheight, 0, -1, 1);
    g.MatrixMode(GL_MODELVIEW);
    g.LoadIdentity();
    // Clip w = the view depth, so that GL interpolates the coordinates as the engine does.
    std::vector<float> xyzw, st;
    for (const corner &c : sc.corners) {
      float depth = 1 / c.w;
      // The divide by w brings the pixel position back: the top right corner has depth 1.25 and is
      // stored as x = 800, which ends up at 640.
      xyzw.insert(xyzw.end(), {c.x * depth, c.y * depth, 0, depth});
      st.insert(st.end(), {c.u / ksize * depth, c.v / ksize * depth, 0, depth});
    }
    g.EnableClientState(GL_VERTEX_ARRAY);
    g.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // GL keeps only the addresses and reads the arrays at each draw, so both vectors must stay
    // alive and unchanged through the loop.
    g.VertexPointer(4, GL_FLOAT, 0, xyzw.data());
    g.TexCoordPointer(4, GL_FLOAT, 0, st.data());
    for (auto _ : state) {
      g.Clear(GL_DEPTH_BUFFER_BIT);
      g.DrawArrays(GL_TRIANGLES, 0, GLsizei(sc.corners.size()));
      // Waits until the frame is really drawn; without it the loop could time little more than
      // queuing the commands.
      g.Finish();
    }
    g.DeleteTextures(1, &texture);
    state.SetItemsProcessed(int64_t(state.iterations() * sc.pixels));
  }
  // Reached on success and on a failed setup alike, hence the null tests. The context goes before
  // the window it was made for.
  if (context) SDL_GL_DeleteContext(context);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The argument becomes part of the reported name, as in BM_EngineTextured/0, and main looks the
// results up by these names.
BENCHMARK(BM_EngineTextured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlvmpipeTextured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The engine's time is on top, so a value below 1 means the engine is faster.
  printf("\nlarge textured triangles, engine / llvmpipe time: %.2f (target 3 or less)\n",
         reporter.ratio("BM_EngineTextured/0", "BM_LlvmpipeTextured/0"));
  printf("200-pixel textured triangles, engine / llvmpipe time: %.2f (target 1 or less)\n",
         reporter.ratio("BM_EngineTextured/1", "BM_LlvmpipeTextured/1"));
  benchmark::Shutdown();
  return 0;
}
