// Composite primitives: the vertices that reach the hooks equal the shapes' formulas. 3D shapes
// are read in the hardware-transform path (camera-space points, plain texture coordinates) through
// a camera and its mirror, so that every face is seen from its front once.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"

namespace {

// A vertex as position and texture coordinates, rounded for comparison.
std::string key(float x, float y, float z, float u, float v) {
  // Three decimals for positions and two for texture coordinates hide rounding differences. Two
  // vertices count as equal exactly when these texts are equal.
  char text[160];
  snprintf(text, sizeof text, "(%.3f %.3f %.3f | %.2f %.2f)", x, y, z, u, v);
  return text;
}

// A multiset keeps repeats, so a polygon drawn twice no longer equals an expected set that holds
// it once.
typedef std::multiset<std::string> polygonset;

// Shapes are drawn into the recorder and its log is compared with vertices worked out here. 3D
// shapes are compared as sets of text, whatever order their faces come in, and 2D shapes vertex by
// vertex in drawing order.
class RenderCompositeTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_flat);
  }
  // The polygons drawn, each written as its vertices from its smallest one on (rotation aside).
  static polygonset polygons(bool mirrored) {
    // Depends on what the recorder holds at the time of the call, so the log has to be cleared
    // just before the shape is drawn.
    polygonset out;
    for (const vk_trecordedpass &p : vk_renderrecorder::passes()) {
      std::vector<std::string> keys;
      // Negating x undoes the mirrored camera, so both views give the same coordinates for a face.
      // In a recorded vertex, fields 0 to 2 are the position and 7 and 8 the texture coordinates.
      for (const std::vector<float> &v : p.vertices) keys.push_back(key(mirrored ? -v[0] : v[0], v[1], v[2], v[7], v[8]));
      // Starting at the smallest text makes the first vertex irrelevant but keeps the direction: A
      // B C and B C A become equal, A C B stays different.
      std::rotate(keys.begin(), std::min_element(keys.begin(), keys.end()), keys.end());
      std::string text;
      for (const std::string &k : keys) text += k;
      out.insert(text);
    }
    return out;
  }
  // A 3D shape seen from the origin and through the mirrored camera, in camera space.
  template <typename F>
  static polygonset seenfrombothsides(F shape) {
    // The flag switches the recorded vertices to camera space. It is cleared again below because
    // the 2D helpers expect window pixels.
    vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform;
    polygonset all;
    for (bool mirrored : {false, true}) {
      // The -1 flips x only. That reverses the winding of every face on the screen, so a face seen
      // from behind in one pass shows its front in the other.
      const vk_tmatrix camera = {{mirrored ? -1.0f : 1.0f, 0, 0, 0, 1, 0, 0, 0, 1}};
      vk_render_camera(0, 0, 0, &camera);
      vk_eng3d_begin3d();
      // Cleared after vk_eng3d_begin3d(), so that the log holds only what the shape itself adds.
      vk_renderrecorder::log.clear();
      shape();
      vk_eng3d_end3d();
      polygonset seen = polygons(mirrored);
      all.insert(seen.begin(), seen.end());
    }
    vk_eng3d_state.flag &= ~vk_eng3d_flaghardwaretransform;
    return all;
  }
  // The expected side of polygons(): the text must be built in the same way, or nothing matches.
  // The vertices here have five fields, x, y, z, u, v, so the texture coordinates are at 3 and 4
  // instead of 7 and 8.
  static std::string polygon(const std::vector<std::vector<float>> &vertices) {
    std::vector<std::string> keys;
    for (const std::vector<float> &v : vertices) keys.push_back(key(v[0], v[1], v[2], v[3], v[4]));
    std::rotate(keys.begin(), std::min_element(keys.begin(), keys.end()), keys.end());
    std::string text;
    for (const std::string &k : keys) text += k;
    return text;
  }
  // 2D shapes in the software path: the window's pixels of 2D points (x, y) at depth z.
  static std::vector<float> screen2d(float x, float y, float z, float u, float v) {
    // 2D coordinates run from 0 to 256 across the window whatever its pixel size, and texture
    // coordinates are scaled by 65536 and divided by depth. For x = 128, z = 2, u = 255 the pixel
    // is 160, w is 0.5 and u becomes 255 * 65536 * 0.5 = 8355840.
    float w = 1.0f / z;
    return {320 * x / 256, 240 * y / 256, w, u * 65536 * w, v * 65536 * w};
  }
  // Unlike the polygon sets, this compares vertex i with vertex i, so the first corner and the
  // direction both matter.
  static void expectpass(const vk_trecordedpass &p, const std::vector<std::vector<float>> &expected) {
    ASSERT_EQ(p.vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
      const std::vector<float> &v = p.vertices[i];
      const float got[5] = {v[0], v[1], v[2], v[7], v[8]};
      // The tolerance is a thousandth of the expected value, but at least 0.001. A fixed one would
      // be too strict for texture fields in the millions.
      for (int k = 0; k < 5; k++) EXPECT_NEAR(got[k], expected[i][k], 1e-3 * std::max(1.0f, std::fabs(expected[i][k])))
                                         << "vertex " << i << " field " << k;
    }
  }
  template <typename F>
  static std::vector<vk_trecordedpass> drawn2d(F shape) {
    vk_eng3d_begin3d();
    vk_renderrecorder::log.clear();
    shape();
    vk_eng3d_end3d();
    return vk_renderrecorder::passes();
  }
};

TEST_F(RenderCompositeTest, SpritesAndTheirCorners) {
  struct spritecase {
    const char *name;
    std::function<void()> draw;
    std::vector<std::vector<float>> corners;  // 2D x, y, then u, v
  };
  // Corners of a turned sprite, with 8192 steps to a full turn. The offsets are 225, 315, 45 and
  // 135 degrees: bottom left, bottom right, top right, top left. The sine is subtracted because y
  // grows downwards.
  auto turned = [](float x, float y, float rx, float ry, int angle) {
    std::vector<std::vector<float>> c;
    const int offsets[4] = {5120, 7168, 1024, 3072};
    const float uv[4][2] = {{0, 255}, {255, 255}, {255, 0}, {0, 0}};
    for (int i = 0; i < 4; i++) {
      int a = (angle + offsets[i]) & 8191;
      c.push_back({x + rx * vk_math_getfcos(a), y - ry * vk_math_getfsin(a), uv[i][0], uv[i][1]});
    }
    return c;
  };
  // The square root of one half, which turns a full side into a corner radius: 40 * r * cos(45
  // degrees) = 20, half the width of 40.
  const float r = 0.70710677f;
  const std::vector<spritecase> cases = {
      {"sprite covers the window", [] { vk_render_sprite(128, 128, 2, 256, 256); },
       {{0, 256, 0, 255}, {256, 256, 255, 255}, {256, 0, 255, 0}, {0, 0, 0, 0}}},
      {"rotozoom 1.0005 is zoom 1", [] { vk_render_spriterotozoom(100, 100, 2, 40, 20, 1.0005f, 0); },
       {{80, 110, 0, 255}, {120, 110, 255, 255}, {120, 90, 255, 0}, {80, 90, 0, 0}}},
      {"rotozoom at angle 8192 is upright", [] { vk_render_spriterotozoom(100, 100, 2, 40, 20, 2, 8192); },
       {{60, 120, 0, 255}, {140, 120, 255, 255}, {140, 80, 255, 0}, {60, 80, 0, 0}}},
      {"rotozoom turned", [] { vk_render_spriterotozoom(100, 100, 2, 40, 20, 1, 1); }, turned(100, 100, 40 * r, 20 * r, 1)},
      {"spriteblock maps the whole texture", [] { vk_render_spriteblock(100, 100, 2, 40, 20, 128, 128, 256, 256, 0); },
       {{80, 110, 0, 256}, {120, 110, 256, 256}, {120, 90, 256, 0}, {80, 90, 0, 0}}},
      {"spriteblock turned with its block", [] { vk_render_spriteblock(100, 100, 2, 40, 20, 10, 20, 4, 8, 512); },
       [&] {
         // The block is given by centre and size: centre (10, 20) and size 4 x 8 cover u 8 to 12
         // and v 16 to 24. These replace the whole-texture coordinates that turned() fills in.
         std::vector<std::vector<float>> c = turned(100, 100, 40 * r, 20 * r, 512);
         const float uv[4][2] = {{8, 24}, {12, 24}, {12, 16}, {8, 16}};
         for (int i = 0; i < 4; i++) c[i][2] = uv[i][0], c[i][3] = uv[i][1];
         return c;
       }()},
  };
  for (const spritecase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<vk_trecordedpass> p = drawn2d(c.draw);
    ASSERT_EQ(p.size(), 1u);
    std::vector<std::vector<float>> expected;
    // The fixed depth 2 is the one every case passes to its draw call; a case at another depth
    // would need its own value here.
    for (const std::vector<float> &k : c.corners) expected.push_back(screen2d(k[0], k[1], 2, k[2], k[3]));
    expectpass(p[0], expected);
  }
}

TEST_F(RenderCompositeTest, PointLinesAndCircle) {
  // A point at the window's top-left pixel: a sprite of 1.25 pixels centred there, three quarters
  // outside, so clipped to 0.625 pixel from the corner.
  std::vector<vk_trecordedpass> p = drawn2d([] { vk_render_point(0, 0, 1); });
  ASSERT_EQ(p.size(), 1u);
  float xmax = 0, ymax = 0;
  for (const std::vector<float> &v : p[0].vertices) {
    EXPECT_GE(v[0], 0.0f);
    EXPECT_GE(v[1], 0.0f);
    xmax = std::max(xmax, v[0]);
    ymax = std::max(ymax, v[1]);
  }
  EXPECT_NEAR(xmax, 0.625f, 1e-4);
  EXPECT_NEAR(ymax, 0.625f, 1e-4);
  // A 2D line is a triangle of zero area with its second point twice.
  vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_flattrans);
  p = drawn2d([] { vk_render_line2d(10, 20, 2, 100, 200, 4); });
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].vertices.size(), 3u);
  // Fields 0 to 6 only: the texture coordinates at 7 and 8 are left out of the comparison.
  for (int k = 0; k < 7; k++) EXPECT_EQ(p[0].vertices[1][k], p[0].vertices[2][k]);
  EXPECT_NEAR(p[0].vertices[0][0], 320 * 10 / 256.0f, 1e-3);
  vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_flat);
  // The circle: 128 vertices, texture turned by the angle while the outline stays.
  p = drawn2d([] { vk_render_circle(128, 128, 2, 50, 40, 100, 110, 20, 30, 1024); });
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].vertices.size(), 128u);
  for (int n = 0; n < 128; n += 17) {
    // 128 vertices of 64 steps each make the full turn of 8192. Vertex 17 lies at 1088 on the
    // outline and reads the texture at 1088 + 1024 = 2112.
    int i = n * 64, t = (i + 1024) & 8191;
    std::vector<float> expected = screen2d(128 + 50 * vk_math_getfcos(i), 128 + 40 * vk_math_getfsin(i), 2,
                                           100 + 20 * vk_math_getfcos(t), 110 + 30 * vk_math_getfsin(t));
    const std::vector<float> &v = p[0].vertices[n];
    EXPECT_NEAR(v[0], expected[0], 1e-3);
    EXPECT_NEAR(v[1], expected[1], 1e-3);
    EXPECT_NEAR(v[7], expected[3], 1e-3 * std::fabs(expected[3]));
    EXPECT_NEAR(v[8], expected[4], 1e-3 * std::fabs(expected[4]));
  }
}

TEST_F(RenderCompositeTest, BoxFacesFollowTheirList) {
  const float x = 3, y = 2, z = 100, sx = 4, sy = 5, sz = 6;
  // The sizes are half extents: x = 3 with sx = 4 spans -1 to 7.
  float x0 = x - sx, x1 = x + sx, y0 = y - sy, y1 = y + sy, z0 = z - sz, z1 = z + sz;
  const float faces[6][4][3] = {
      {{x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}}, {{x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}},
      {{x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}}, {{x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}},
      {{x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}}, {{x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}}};
  // Each face takes these four in the order of its own vertex list, so reordering a face's
  // vertices also turns its texture.
  const float uv[4][2] = {{0, 255}, {255, 255}, {255, 0}, {0, 0}};
  polygonset expected;
  for (const auto &f : faces) {
    std::vector<std::vector<float>> v;
    for (int i = 0; i < 4; i++) v.push_back({f[i][0], f[i][1], f[i][2], uv[i][0], uv[i][1]});
    expected.insert(polygon(v));
  }
  EXPECT_EQ(seenfrombothsides([&] { vk_render_box(x, y, z, sx, sy, sz); }), expected);
}

TEST_F(RenderCompositeTest, SphereBandsAndPoles) {
  for (int asked : {2, 3, 5}) {
    SCOPED_TRACE(asked);
    // Fewer than three segments count as three, so asking for 2 and for 3 must give the same
    // sphere.
    const int n = std::max(asked, 3);
    const float cx = 3, cy = 2, cz = 200, radius = 10;
    auto at = [&](int k, int j) {
      // k goes round the full turn and j from pole to pole over half a turn. The cast cuts towards
      // zero before the mask wraps: with n = 3, k = -1 gives -2730 and so 5462, while k = 2 gives
      // 5461. The texture coordinate is not wrapped, so k = -1 has u = -85.
      int a = static_cast<int>(static_cast<float>(k) / n * 8192.0f) & 8191;
      int b = static_cast<int>(static_cast<float>(j) / n * 4096.0f) & 8191;
      return std::vector<float>{cx + radius * vk_math_getfcos(a) * vk_math_getfsin(b), cy + radius * vk_math_getfcos(b),
                                cz + radius * vk_math_getfsin(a) * vk_math_getfsin(b), k * 255.0f / n, j * 255.0f / n};
    };
    polygonset expected;
    for (int i = 0; i <= n - 2; i++)
      for (int k = 0; k < n; k++) {
        std::vector<std::vector<float>> v = {at(k, i + 1), at(k - 1, i + 1), at(k - 1, i)};
        // In the first band at(k, 0) and at(k - 1, 0) are both the pole, so its faces are
        // triangles without this fourth vertex.
        if (i != 0) v.push_back(at(k, i));
        expected.insert(polygon(v));
      }
    // The last band closes at the other pole with triangles that run forward to k + 1, where the
    // bands above run back to k - 1.
    for (int k = 0; k < n; k++) expected.insert(polygon({at(k, n - 1), at(k + 1, n - 1), at(k + 1, n)}));
    // n - 1 bands of n faces plus n closing triangles: for n = 3, 6 + 3 = 9.
    EXPECT_EQ(static_cast<int>(expected.size()), n * n);
    EXPECT_EQ(seenfrombothsides([&] { vk_render_sphere(cx, cy, cz, radius, asked); }), expected);
  }
}

TEST_F(RenderCompositeTest, ShapesOutsideAFrameReportAndQueueNothing) {
  vk_renderrecorder::log.clear();
  // No vk_eng3d_begin3d() comes first, which is the condition under test.
  std::string printed = vk_test_capture([] { vk_render_box(0, 0, 10, 1, 1, 1); });
  EXPECT_NE(printed.find("rendering outsize vk_eng3d_begin3d()"), std::string::npos);
  EXPECT_TRUE(vk_renderrecorder::log.empty());
}

}  // namespace
