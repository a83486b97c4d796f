// Test support of the software renderer beside Mesa: an OpenGL context (a hidden SDL window)
// drawing into a framebuffer object of W x H RGB565 pixels with a 24-bit depth buffer, read back
// with rows top first as the draw buffer holds them; the distance of a pixel from a polygon's
// outline in units of the edge band; and the difference of two pixels in 565 steps.
#pragma once

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testnomesa.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_rendersoft.h"
#include "screen/vk_screen.h"

namespace vk_mesatest {

enum { W = 160, H = 120 };

// A hidden SDL window's context drawing into a framebuffer object of W x H (or of the size given).
class MesaTarget {
 public:
  bool open(int sx = W, int sy = H) {
    sx_ = sx;
    sy_ = sy;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    video_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window_ = SDL_CreateWindow("mesa", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return false;
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr || SDL_GL_MakeCurrent(window_, context_) != 0) return false;
#define VK_LOAD(name) if (!load(name, "gl" #name)) return false
    VK_LOAD(GenFramebuffers);
    VK_LOAD(BindFramebuffer);
    VK_LOAD(GenRenderbuffers);
    VK_LOAD(BindRenderbuffer);
    VK_LOAD(RenderbufferStorage);
    VK_LOAD(FramebufferRenderbuffer);
    VK_LOAD(CheckFramebufferStatus);
    VK_LOAD(ProvokingVertex);
    VK_LOAD(BlendEquation);
#undef VK_LOAD
    GLuint fb, rb[2];
    GenFramebuffers(1, &fb);
    BindFramebuffer(GL_FRAMEBUFFER, fb);
    GenRenderbuffers(2, rb);
    BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    RenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, sx_, sy_);
    FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, sx_, sy_);
    FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    if (CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, sx_, sy_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DITHER);
    ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
  }
  ~MesaTarget() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void clear() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Rows top first, as the draw buffer holds them.
  std::vector<uint16_t> read() {
    std::vector<uint16_t> up(sx_ * sy_), out(sx_ * sy_);
    glFinish();
    glReadPixels(0, 0, sx_, sy_, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, up.data());
    for (int y = 0; y < sy_; y++)
      for (int x = 0; x < sx_; x++) out[y * sx_ + x] = up[(sy_ - 1 - y) * sx_ + x];
    return out;
  }

  void(APIENTRY *ProvokingVertex)(GLenum) = nullptr;
  void(APIENTRY *BlendEquation)(GLenum) = nullptr;

 private:
  template <typename F>
  bool load(F &f, const char *name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
  }
  int sx_ = W, sy_ = H;
  bool video_ = false;
  SDL_Window *window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  void(APIENTRY *GenFramebuffers)(GLsizei, GLuint *) = nullptr;
  void(APIENTRY *BindFramebuffer)(GLenum, GLuint) = nullptr;
  void(APIENTRY *GenRenderbuffers)(GLsizei, GLuint *) = nullptr;
  void(APIENTRY *BindRenderbuffer)(GLenum, GLuint) = nullptr;
  void(APIENTRY *RenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
  void(APIENTRY *FramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
  GLenum(APIENTRY *CheckFramebufferStatus)(GLenum) = nullptr;
};

// How far, in multiples of the band 1.5 |dx/dy| + 1.5 of the nearest edge, pixel (x, y) lies
// from the polygon's outline (horizontally, at the pixel's centre row); V has members x and y.
template <typename V>
double bandratio(const std::vector<V> &points, int x, int y) {
  double best = 1e9;
  double cx = x + 0.5, cy = y + 0.5;
  for (size_t i = 0; i < points.size(); i++) {
    const V &a = points[i], &b = points[(i + 1) % points.size()];
    double dy = b.y - a.y, dx = b.x - a.x;
    double lo = std::min(a.y, b.y) - 1.5, hi = std::max(a.y, b.y) + 1.5;
    if (cy < lo || cy > hi) continue;
    if (std::fabs(dy) < 1e-6) {
      if (cx >= std::min(a.x, b.x) - 1.5 && cx <= std::max(a.x, b.x) + 1.5 && std::fabs(cy - a.y) <= 1.5) return 0;
      continue;
    }
    double t = std::min(1.0, std::max(0.0, (cy - a.y) / dy));
    double xe = a.x + dx * t;
    double band = 1.5 * std::fabs(dx / dy) + 1.5;
    best = std::min(best, std::fabs(cx - xe) / band);
  }
  return best;
}

// The largest difference of the three channels, in steps of the 565 channels.
inline int stepdiff(uint16_t a, uint16_t b) {
  int dr = std::abs((a >> 11) - (b >> 11)), dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
      db = std::abs((a & 31) - (b & 31));
  return std::max(dr, std::max(dg, db));
}

// A console screen of W x H, the engine's state and the software renderer's buffers, and the one
// OpenGL context of the process (Mesa keeps blocks until the process ends); the test is skipped
// without one.
class MesaTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    vk_screen_insertmode(W, H, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(W, H, 16, -1, "console");
    vk_eng3d_install();
    vk_eng3d_setflag(vk_eng3d_flagdisplay);
    vk_render_softinstall();
    if (!target().opened) GTEST_SKIP() << "no OpenGL context: " << SDL_GetError();
    mesa = &target().context;
  }
  void TearDown() override {
    vk_render_softuninstall();
    VkEngineTest::TearDown();
  }
  struct shared {
    MesaTarget context;
    bool opened = context.open();
  };
  static shared &target() {
    static shared *s = new shared;
    return *s;
  }
  MesaTarget *mesa = nullptr;
};

}  // namespace vk_mesatest
