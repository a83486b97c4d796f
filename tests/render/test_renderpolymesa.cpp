// Polygons against Mesa's clipping: the same world polygons go through glFrustum (near 1, far at
// the far limit) with the viewport on the clipping window and culling set for y down, read back in
// GL_FEEDBACK mode. The points that reach the hooks equal GL's clipped polygons (fan triangles
// merged, y flipped), and the same polygons are culled.
#include <SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/vk_testnomesa.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"

namespace {

// A hidden window's context: feedback mode needs no framebuffer of its own. It is made once and
// kept for the process's life: Mesa keeps the feedback stage's blocks until the driver library
// goes, and a library unloaded before the leak check leaves blocks no suppression can name.
class FeedbackContext {
 public:
  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window_ = SDL_CreateWindow("feedback", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return false;
    context_ = SDL_GL_CreateContext(window_);
    return context_ != nullptr && SDL_GL_MakeCurrent(window_, context_) == 0;
  }
 private:
  SDL_Window *window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

// A vertex as both sides give it: screen x, y (y down), 1 / depth, alpha, red, green, blue (0-255)
// and u, v.
typedef std::vector<float> point;

struct worldvertex {
  float x, y, z, a, r, g, b, u[4], v[4];
};

const int screenheight = 240;
const int left = 20, right = 299, top = 10, bottom = 229;
const float farlimit = 300.0f;

class RenderPolyMesaTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_eng3d_setclipping(left, right, top, bottom, static_cast<int>(farlimit));
  }

  // GL's projection of the engine's: frustum and viewport on the clipping window.
  static void glsetup(bool cull) {
    const vk_teng3dstate &e = vk_eng3d_state;
    float k = e.genericfov;
    double vw = right + 1 - left, vh = bottom + 1 - top;
    // r - l and (r + l) / (r - l), which moves the window's points by minus itself.
    double rl = vw * k, lr = -(e.centerxf - left - vw / 2) * 2 / vw;
    double tb = vh * k, bt = -((bottom + 1) - vh / 2 - e.centeryf) * 2 / vh;
    double l = (lr * rl - rl) / 2, r = l + rl;
    double b = (bt * tb - tb) / 2, t = b + tb;
    glViewport(left, screenheight - (bottom + 1), static_cast<GLsizei>(vw), static_cast<GLsizei>(vh));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(l, r, b, t, 1.0, farlimit);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    if (cull) {
      // Kept polygons run counter-clockwise with y down: clockwise in GL's window.
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glFrontFace(GL_CCW);
    } else {
      glDisable(GL_CULL_FACE);
    }
  }

  // GL's clipped polygon of channel c (its triangles merged back into a fan); empty when culled.
  static std::vector<point> glpolygon(const std::vector<worldvertex> &vertices, int c, bool cull, bool yflip) {
    static GLfloat buffer[65536];
    glsetup(cull);
    glFeedbackBuffer(65536, GL_4D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_POLYGON);
    for (const worldvertex &v : vertices) {
      glColor4f(v.r / 255, v.g / 255, v.b / 255, v.a / 255);
      glTexCoord2f(v.u[c], v.v[c]);
      glVertex3f(v.x, -v.y, -v.z);  // camera space has y down and depth forwards
    }
    glEnd();
    int n = glRenderMode(GL_RENDER);
    std::vector<std::vector<point>> triangles;
    for (int i = 0; i < n;) {
      int token = static_cast<int>(buffer[i++]);
      if (token != GL_POLYGON_TOKEN) break;
      int count = static_cast<int>(buffer[i++]);
      std::vector<point> polygon;
      for (int j = 0; j < count; j++, i += 12) {
        const GLfloat *f = buffer + i;
        float y = yflip ? screenheight - f[1] : f[1];
        polygon.push_back({f[0], y, 1.0f / f[3], f[7] * 255, f[4] * 255, f[5] * 255, f[6] * 255, f[8], f[9]});
      }
      triangles.push_back(polygon);
    }
    std::vector<point> merged;
    for (const std::vector<point> &t : triangles)
      for (const point &p : t) merged.push_back(p);
    return aroundcentre(merged);
  }

  // The distinct points of a convex polygon in turning order around their centre.
  static std::vector<point> aroundcentre(const std::vector<point> &points) {
    std::vector<point> unique;
    for (const point &p : points) {
      bool seen = false;
      for (const point &q : unique) seen |= samepoint(p, q);
      if (!seen) unique.push_back(p);
    }
    double cx = 0, cy = 0;
    for (const point &p : unique) cx += p[0], cy += p[1];
    cx /= std::max<size_t>(1, unique.size());
    cy /= std::max<size_t>(1, unique.size());
    std::sort(unique.begin(), unique.end(), [&](const point &a, const point &b) {
      return std::atan2(a[1] - cy, a[0] - cx) < std::atan2(b[1] - cy, b[0] - cx);
    });
    // GL clips the fan's triangles one by one: their cuts add points along the cut edges.
    for (size_t i = 0; unique.size() > 3 && i < unique.size();) {
      const point &p = unique[(i + unique.size() - 1) % unique.size()], &q = unique[(i + 1) % unique.size()];
      const point &m = unique[i];
      double ex = q[0] - p[0], ey = q[1] - p[1];
      double cross = ex * (m[1] - p[1]) - ey * (m[0] - p[0]);
      if (std::fabs(cross) <= 1e-3 * std::sqrt(ex * ex + ey * ey))
        unique.erase(unique.begin() + static_cast<std::ptrdiff_t>(i));
      else
        i++;
    }
    return unique;
  }

  // The hooks' polygon of channel c in the same form.
  static std::vector<point> ourpolygon(const std::vector<worldvertex> &vertices, int type, int c) {
    vk_eng3d_begin3d();
    clearlog();
    vk_render_begin(type);
    for (const worldvertex &v : vertices) {
      vk_render_vertex(v.x, v.y, v.z, v.a, v.r, v.g, v.b);
      for (int k = 0; k < 4; k++) vk_render_mapchannel(v.u[k], v.v[k]);
    }
    vk_render_end();
    vk_eng3d_end3d();
    std::vector<vk_trecordedpass> p = passes();
    std::vector<point> out;
    if (p.empty()) return out;
    for (const std::vector<float> &v : p[c].vertices) {
      float s = 65536.0f * v[2];
      out.push_back({v[0], v[1], v[2], v[3] / s, v[4] / s, v[5] / s, v[6] / s, v[7] / s, v[8] / s});
    }
    return out;
  }

  // Positions within 1e-3 pixel, the other values within 1e-4 of the largest that value takes
  // on the polygon (GL clips in single-precision clip space).
  static bool samepoint(const point &a, const point &b, const point &scale = point(9, 1.0f)) {
    // GL's cut points (on the far plane, on a window edge) come from single-precision clip space
    // and lie up to a few thousandths of a pixel off; the vertices themselves within 1e-3.
    auto near = [](float v, float edge) { return std::fabs(v - edge) < 2e-3f; };
    bool cut = std::fabs(b[2] * farlimit - 1.0f) < 1e-4f || near(b[0], left) || near(b[0], right + 1) ||
               near(b[1], top) || near(b[1], bottom + 1);
    float position = cut ? 5e-3f : 1e-3f;
    if (std::fabs(a[0] - b[0]) > position || std::fabs(a[1] - b[1]) > position) return false;
    for (int i = 2; i < 9; i++)
      if (std::fabs(a[i] - b[i]) > 1e-4f * std::max({1.0f, std::fabs(b[i]), scale[i]})) return false;
    return true;
  }

  // Equal as cycles: the same distinct points in the same turning order from some start.
  static bool samepolygon(const std::vector<point> &ours, const std::vector<point> &theirs) {
    std::vector<point> unique = aroundcentre(ours);
    if (unique.size() != theirs.size()) return false;
    size_t n = unique.size();
    point scale(9, 0.0f);
    for (const point &p : theirs)
      for (int i = 2; i < 9; i++) scale[i] = std::max(scale[i], std::fabs(p[i]));
    for (size_t start = 0; start < n; start++) {
      bool all = true;
      for (size_t i = 0; i < n && all; i++) all = samepoint(unique[(start + i) % n], theirs[i], scale);
      if (all) return true;
    }
    return false;
  }
};

TEST_F(RenderPolyMesaTest, ClippedPolygonsEqualMesas) {
  if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
  static FeedbackContext *context = new FeedbackContext;
  static bool opened = context->open();
  ASSERT_TRUE(opened) << SDL_GetError();
  for (int c = 0; c < 4; c++) vk_render_shader(c, 0, 255, 255, 255, 255, vk_render_gour);

  // Which way GL's feedback rows run: a triangle in the upper half tells.
  std::vector<worldvertex> probe = {{0, -20, 100, 255, 255, 255, 255, {}, {}},
                                    {10, -20, 100, 255, 255, 255, 255, {}, {}},
                                    {0, -10, 100, 255, 255, 255, 255, {}, {}}};
  std::vector<point> seen = glpolygon(probe, 0, false, false);
  ASSERT_FALSE(seen.empty());
  bool yflip = seen[0][1] > vk_eng3d_state.centeryf;

  uint32_t seed = 12345;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  auto uniform = [&](float low, float high) { return low + (high - low) * static_cast<float>(next() % 100000) / 100000.0f; };

  struct rowset {
    const char *name;
    std::function<std::vector<worldvertex>()> make;
    int type;
    int count;
  };
  // Convex polygons: points on an ellipse in a random plane, crossing every plane of the slab and
  // the window.
  auto randompolygon = [&]() {
    int n = 3 + static_cast<int>(next() % 6);
    float cx = uniform(-100, 100), cy = uniform(-100, 100), cz = uniform(-20, 350);
    float ax = uniform(-150, 150), ay = uniform(-150, 150), az = uniform(-200, 200);
    float bx = uniform(-150, 150), by = uniform(-150, 150), bz = uniform(-200, 200);
    // Values affine over the polygon's plane, so that any way of interpolating them agrees:
    // base + ca cos + cb sin, colours within 28 to 228.
    float base[12], ca[12], cb[12];
    for (int i = 0; i < 12; i++) {
      bool colour = i < 4;
      base[i] = colour ? 128 : uniform(-300, 300);
      ca[i] = colour ? uniform(-50, 50) : uniform(-200, 200);
      cb[i] = colour ? uniform(-50, 50) : uniform(-200, 200);
    }
    std::vector<worldvertex> v;
    for (int i = 0; i < n; i++) {
      int angle = i * 8192 / n;
      float co = vk_math_getfcos(angle), si = vk_math_getfsin(angle);
      float value[12];
      for (int k = 0; k < 12; k++) value[k] = base[k] + ca[k] * co + cb[k] * si;
      worldvertex w = {cx + ax * co + bx * si, cy + ay * co + by * si, cz + az * co + bz * si,
                       value[0], value[1], value[2], value[3], {}, {}};
      for (int k = 0; k < 4; k++) w.u[k] = value[4 + k], w.v[k] = value[8 + k];
      v.push_back(w);
    }
    return v;
  };
  // Faces of spheres with outward windings, in front of the camera and inside the window.
  auto spherefaces = [&](int n, float x, float y, float z, float radius) {
    std::vector<std::vector<worldvertex>> faces;
    auto at = [&](int k, int j) {
      int a = (k * 8192 / n) & 8191, b = (j * 4096 / n) & 8191;
      worldvertex w = {x + radius * vk_math_getfcos(a) * vk_math_getfsin(b), y + radius * vk_math_getfcos(b),
                       z + radius * vk_math_getfsin(a) * vk_math_getfsin(b), 255, 200, 100, 50, {}, {}};
      for (int c = 0; c < 4; c++) w.u[c] = k * 255.0f / n + c, w.v[c] = j * 255.0f / n;
      return w;
    };
    for (int i = 0; i < n - 1; i++)
      for (int k = 0; k < n; k++) {
        std::vector<worldvertex> f = {at(k, i + 1), at(k - 1, i + 1), at(k - 1, i)};
        if (i) f.push_back(at(k, i));
        faces.push_back(f);
      }
    return faces;
  };

  int compared = 0, culled = 0, wrong = 0;
  auto check = [&](const std::vector<worldvertex> &v, int type, int channels) {
    for (int c = 0; c < channels; c++) {
      std::vector<point> ours = ourpolygon(v, type, c);
      std::vector<point> theirs = glpolygon(v, c, type == vk_render_polygon3d, yflip);
      if (ours.empty() || theirs.empty()) {
        // Both drop it, or GL keeps only what our far test would drop with it.
        if (ours.empty() != theirs.empty() && ++wrong <= 5)
          ADD_FAILURE() << (ours.empty() ? "dropped here, kept by GL" : "kept here, dropped by GL") << " type " << type;
        culled += ours.empty() && theirs.empty();
        continue;
      }
      compared++;
      if (!samepolygon(ours, theirs) && ++wrong <= 5) {
        std::string text = "polygon differs:\n ours";
        auto write = [&](const std::vector<point> &poly) {
          for (const point &p : poly) {
            text += " (";
            for (float f : p) text += std::to_string(f) + " ";
            text += ")";
          }
        };
        write(aroundcentre(ours));
        text += "\n GL's";
        write(theirs);
        ADD_FAILURE() << text;
      }
    }
  };
  for (int i = 0; i < 300; i++) check(randompolygon(), i % 2 ? vk_render_polygon3d : vk_render_twosided3d, 1 + i % 4);
  for (int n = 3; n <= 16; n++)
    for (const std::vector<worldvertex> &f : spherefaces(n, uniform(-30, 30), uniform(-30, 30), uniform(150, 250), 40))
      check(f, vk_render_polygon3d, 1);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(compared, 300);
  EXPECT_GT(culled, 50);
}

}  // namespace
