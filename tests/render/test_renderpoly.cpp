// Immediate-mode polygons against the recorder's log: transform, depth and window clipping,
// projection, culling, the channels and colours of the passes, the queue order and the pools.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/vk_memarray.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"
#include "render/vk_renderstate.h"

namespace {

struct vertexin {
  float x, y, z;
};

// Far clipping depth of the edge cases. A vertex exactly at this depth counts as inside, and its
// stored 1 / depth is about 3.05e-5, so the 1e-6 tolerance used for that value still tells it from
// zero.
const float farlimit = 32767.0f;

// The tests share the engine's global state, so a test that sets the hardware flag, the material
// array or a user transform puts it back before it ends.
class RenderPolyTest : public VkRenderTest {
 protected:
  // One polygon of the type through begin, vertex (colour 255) and end.
  static void polygon(int type, std::initializer_list<vertexin> vertices) {
    // End is what submits the polygon, so the passes of an opaque type can be read from the log as
    // soon as this helper returns, while the frame is still open.
    vk_render_begin(type);
    for (const vertexin &v : vertices) vk_render_vertex(v.x, v.y, v.z, 255, 255, 255, 255);
    vk_render_end();
  }
  // The projection factor of the 240-row window at the default field of view.
  static float k() { return vk_eng3d_state.genericfov; }
};

// The 10.102 cases of one flat face in the software path: each row submits polygons inside a
// frame and gives the expected vertices (x, y, 1 / depth) of the one pass drawn, or none.
struct polycase {
  const char *name;
  std::function<void()> submit;
  std::vector<std::vector<float>> expected;  // x, y, z per vertex; empty: nothing drawn
};

TEST_F(RenderPolyTest, EdgeCasesOfTheSoftwarePath) {
  const float q = 1.0f / farlimit;
  // Screen point of camera-space (x, y) at a depth.
  auto screen = [](float x, float y, float depth) {
    // A larger genericfov or depth moves the point closer to the centre (160, 120) of the 320 x
    // 240 window. The third value is 1 / depth because that is what the software path hands to the
    // driver.
    float w = 1.0f / (depth * vk_eng3d_state.genericfov);
    return std::vector<float>{x * w + 160.0f, y * w + 120.0f, 1.0f / depth};
  };
  // Fraction of the edge from depth 0.999 to depth 2 at which depth 1 is reached: 0.001 / 1.001,
  // about 0.000999. Over 320 pixels that is 0.32 pixel, well above the 1e-3 tolerance, so an uncut
  // vertex would fail.
  const float entry = (1.0f - 0.999f) / (2.0f - 0.999f);
  // 2D coordinates run from 0 to 256 over the window, so 128 lands on x 160 and y 120. In the row
  // from 0.5 to past the far plane, the first edge is cut at 0.5 / 65534 and at 32766.5 / 65534,
  // the second at 32767.5 / 65532.5 (x about 160), and the third reaches depth 1 two thirds along,
  // at y 80. Three vertices so become five, and the expected order is the order in which clipping
  // emits them.
  const std::vector<polycase> cases = {
      {"quad2d covers the window", [] { polygon(vk_render_polygon2d, {{0, 0, 1}, {256, 0, 1}, {256, 256, 1}, {0, 256, 1}}); },
       {{0, 0, 1}, {320, 0, 1}, {320, 240, 1}, {0, 240, 1}}},
      {"depths 1 and far are inside", [] { polygon(vk_render_polygon2d, {{0, 0, 1}, {128, 0, farlimit}, {0, 128, 1}}); },
       {{0, 0, 1}, {160, 0, q}, {0, 120, 1}}},
      {"depth 0.999 is cut at 1",
       [] { polygon(vk_render_polygon2d, {{0, 0, 0.999f}, {256, 0, 2}, {0, 256, 2}}); },
       {{320 * entry, 0, 1}, {320, 0, 0.5f}, {0, 240, 0.5f}, {0, 240 * entry, 1}}},
      {"0.5 to past the far plane",
       [] { polygon(vk_render_polygon2d, {{0, 0, 0.5f}, {256, 0, 65534.5f}, {0, 256, 2}}); },
       {{320 * (0.5f / 65534.0f), 0, 1},
        {320 * ((farlimit - 0.5f) / 65534.0f), 0, q},
        {320 - 320 * ((farlimit - 65534.5f) / (2 - 65534.5f)), 240 * ((farlimit - 65534.5f) / (2 - 65534.5f)), q},
        {0, 240, 0.5f},
        {0, 240 * (1 - 1.0f / 1.5f), 1}}},
      {"every depth at the far limit gives no depth key",
       [] { polygon(vk_render_polygon2d, {{0, 0, farlimit}, {128, 0, farlimit}, {0, 128, farlimit}}); },
       {}},
      {"counter-clockwise polygon3d stays", [] { polygon(vk_render_polygon3d, {{0, 0, 10}, {0, 1, 10}, {1, 0, 10}}); },
       {screen(0, 0, 10), screen(0, 1, 10), screen(1, 0, 10)}},
      {"clockwise polygon3d is dropped", [] { polygon(vk_render_polygon3d, {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}); }, {}},
      {"clockwise twosided3d stays", [] { polygon(vk_render_twosided3d, {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}); },
       {screen(0, 0, 10), screen(1, 0, 10), screen(0, 1, 10)}},
      {"polygon3d with one fan triangle facing stays",
       [] { polygon(vk_render_polygon3d, {{0, 0, 10}, {1, 0, 10}, {1, 1, 10}, {2, 1, 10}}); },
       {screen(0, 0, 10), screen(1, 0, 10), screen(1, 1, 10), screen(2, 1, 10)}},
      {"sprite3d is only moved",
       [] {
         // The matrix swaps x and y. The camera offset (-2, 0, 5) is turned to (0, -2, 5) and then
         // added to the vertices as they are: (0, 1, 5) becomes (0, -1, 10). Turning the vertices
         // as well would give (1, -2, 10) for that one.
         static const vk_tmatrix turn = {{0, 1, 0, 1, 0, 0, 0, 0, 1}};
         vk_render_camera(2, 0, -5, &turn);
         polygon(vk_render_sprite3d, {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}});
       },
       {screen(0, -2, 10), screen(0, -1, 10), screen(1, -2, 10)}},
      {"world polygon through the camera",
       [] {
         // Here the whole vertex goes through the camera: (3, 0, 5) less (2, 0, -5) is (1, 0, 10),
         // and the swap of x and y makes it (0, 1, 10). The swap also mirrors the winding, which a
         // two-sided polygon does not mind.
         static const vk_tmatrix turn = {{0, 1, 0, 1, 0, 0, 0, 0, 1}};
         vk_render_camera(2, 0, -5, &turn);
         polygon(vk_render_twosided3d, {{2, 0, 5}, {3, 0, 5}, {2, 1, 5}});
       },
       {screen(0, 0, 10), screen(0, 1, 10), screen(1, 0, 10)}},
      {"triangle with a vertex in front of the near plane",
       [] { polygon(vk_render_twosided3d, {{0, 0, 0.5f}, {0, 2, 4}, {2, 0, 4}}); },
       {screen(0, 2 * (0.5f / 3.5f), 1), screen(0, 2, 4), screen(2, 0, 4), screen(2 * (0.5f / 3.5f), 0, 1)}},
      {"entirely left of the window", [] { polygon(vk_render_polygon2d, {{-30, 0, 1}, {-1, 0, 1}, {-10, 50, 1}}); }, {}},
      {"entirely below the window", [] { polygon(vk_render_polygon2d, {{0, 257, 1}, {50, 300, 1}, {10, 400, 1}}); }, {}},
      {"two vertices", [] { polygon(vk_render_polygon2d, {{0, 0, 1}, {10, 10, 1}}); }, {}},
      {"a vertex with no depth", [] { polygon(vk_render_twosided3d, {{0, 0, NAN}, {0, 1, NAN}, {1, 0, NAN}}); }, {}},
  };
  for (const polycase &c : cases) {
    SCOPED_TRACE(c.name);
    static const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    // Two rows of the table install their own camera, so it is reset before each case; otherwise
    // the rows after them would be seen from (2, 0, -5).
    vk_render_camera(0, 0, 0, &identity);
    vk_render_shader(0, 0, 255, 10, 20, 30, vk_render_flat);
    vk_eng3d_begin3d();
    // Drops what the setup and the start of the frame have logged, so that the passes read below
    // come from the submission alone.
    clearlog();
    c.submit();
    std::vector<vk_trecordedpass> drawn = passes();
    // The frame is closed before the checks, because both the continue and a failing ASSERT leave
    // this code early and would otherwise leave it open.
    vk_eng3d_end3d();
    if (c.expected.empty()) {
      EXPECT_TRUE(drawn.empty());
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].render, vk_render_flat);
    EXPECT_EQ(drawn[0].nbvertex, static_cast<int>(c.expected.size()));
    ASSERT_EQ(drawn[0].vertices.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); i++) {
      const std::vector<float> &v = drawn[0].vertices[i];
      EXPECT_NEAR(v[0], c.expected[i][0], 1e-3) << "x of vertex " << i;
      EXPECT_NEAR(v[1], c.expected[i][1], 1e-3) << "y of vertex " << i;
      EXPECT_NEAR(v[2], c.expected[i][2], 1e-6) << "1/depth of vertex " << i;
      // Colours reach the driver multiplied by 65536 / depth. At depth 10 the value 10 becomes
      // 65536. The recorded 1 / depth is used rather than the expected one, so the tolerance on
      // depth does not leak into the colour check.
      float scale = 65536.0f * v[2];
      EXPECT_FLOAT_EQ(v[3], 255 * scale);
      EXPECT_FLOAT_EQ(v[4], 10 * scale);
      EXPECT_FLOAT_EQ(v[5], 20 * scale);
      EXPECT_FLOAT_EQ(v[6], 30 * scale);
    }
  }
}

TEST_F(RenderPolyTest, WindowClippingPutsPointsOnTheEdgesAndLeavesThemInTheBuffer) {
  // The limits are inclusive pixels, so the edges that clipped points may touch are one past the
  // last pixel: 220 on the right and 110 at the bottom.
  vk_eng3d_setclipping(20, 219, 10, 109, 32767);  // 200 x 100 pixels from (20, 10)
  vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_flat);
  vk_eng3d_begin3d();
  clearlog();
  // Straddles the left edge (x 20) and the bottom edge (y 110).
  polygon(vk_render_polygon2d, {{-64, 64, 2}, {128, 64, 2}, {128, 320, 2}});
  std::vector<vk_trecordedpass> drawn = passes();
  ASSERT_EQ(drawn.size(), 1u);
  bool onleft = false, onbottom = false;
  for (const std::vector<float> &v : drawn[0].vertices) {
    EXPECT_GE(v[0], 20.0f);
    EXPECT_LE(v[0], 220.0f);
    EXPECT_GE(v[1], 10.0f);
    EXPECT_LE(v[1], 110.0f);
    // Exact comparison is intended: a clipped point has to be set to the edge value itself. An
    // interpolated 19.99999 would fail this as well as the lower bound above.
    onleft |= v[0] == 20.0f;
    onbottom |= v[1] == 110.0f;
    // The three vertices share depth 2, so the points added by clipping must also carry 1 / 2.
    EXPECT_FLOAT_EQ(v[2], 0.5f);
  }
  EXPECT_TRUE(onleft);
  EXPECT_TRUE(onbottom);
  // The y pass wrote into the clip buffer, the x pass into the polygon buffer: the polygon
  // buffer holds the x-clipped points, not the vertices passed.
  EXPECT_EQ(vk_eng3d_state.clipbuffer2.get()[0].x, 20.0f);
  vk_eng3d_end3d();
}

TEST_F(RenderPolyTest, ChannelsTakeTheirShaderRowsAndColourRulePerRenderType) {
  // Point colours 10, 20, 30, 40; row colours 255, 128, 64, 32.
  struct typecase {
    int render;
    // True where the first pass multiplies the point colours by the row colours / 255; false where
    // the row colours are taken alone and the point colours have no effect.
    bool gouraud;
  } types[] = {{vk_render_flat, false},    {vk_render_flatadd, false}, {vk_render_gour, true},
               {vk_render_gourmul, true},  {vk_render_map, false},     {vk_render_mapalpha, false},
               {vk_render_gourmap, true},  {vk_render_gourmapalpha, true}, {vk_render_wire, false}};
  for (const typecase &t : types) {
    SCOPED_TRACE(t.render);
    vk_render_shader(0, 0, 255, 128, 64, 32, t.render);
    // The second row has its own small colours and stays flat for each tested type, so a pass that
    // read the wrong row or inherited the first row's colour rule would show up.
    vk_render_shader(1, 0, 1, 2, 3, 4, vk_render_flat);
    vk_eng3d_begin3d();
    clearlog();
    vk_render_begin(vk_render_polygon2d);
    const float uv[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    const vertexin at[3] = {{10, 10, 2}, {100, 10, 2}, {10, 100, 2}};
    for (int i = 0; i < 3; i++) {
      vk_render_vertex(at[i].x, at[i].y, at[i].z, 10, 20, 30, 40);
      vk_render_mapchannel(uv[i][0], uv[i][1]);
      // The n-th mapchannel call after a vertex fills channel n of that vertex. The offset of 100
      // lets the check tell from the coordinates which channel a pass has used.
      vk_render_mapchannel(uv[i][0] + 100, uv[i][1] + 100);
    }
    vk_render_end();
    vk_eng3d_end3d();
    // Read after the end of the frame, so passes that are queued until then are in the log too.
    // Two channels per vertex must give two passes.
    std::vector<vk_trecordedpass> drawn = passes();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].render, t.render);
    EXPECT_EQ(drawn[1].render, vk_render_flat);
    for (int c = 0; c < 2; c++)
      for (int i = 0; i < 3; i++) {
        const std::vector<float> &v = drawn[c].vertices[i];
        // Scale at depth 2: 65536 / 2 = 32768. It applies to colours and map coordinates alike.
        // For a gouraud row the second colour is 128 / 255 * 20, about 10.04, before this scale.
        float s = 65536.0f * 0.5f;
        if (c == 0 && t.gouraud) {
          EXPECT_FLOAT_EQ(v[3], 255.0f / 255.0f * 10 * s);
          EXPECT_FLOAT_EQ(v[4], 128.0f / 255.0f * 20 * s);
          EXPECT_FLOAT_EQ(v[5], 64.0f / 255.0f * 30 * s);
          EXPECT_FLOAT_EQ(v[6], 32.0f / 255.0f * 40 * s);
        } else {
          const float row[2][4] = {{255, 128, 64, 32}, {1, 2, 3, 4}};
          for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(v[3 + k], row[c][k] * s);
        }
        // Channel 0 expects the coordinates as passed and channel 1 the same plus 100, so vertex 1
        // has u 3 in the first pass and 103 in the second.
        EXPECT_FLOAT_EQ(v[7], (uv[i][0] + 100 * c) * s);
        EXPECT_FLOAT_EQ(v[8], (uv[i][1] + 100 * c) * s);
      }
  }
}

TEST_F(RenderPolyTest, NoMapchannelGivesOneChannelAndExtraOnesAreIgnored) {
  vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_flat);
  vk_render_shader(1, 0, 255, 255, 255, 255, vk_render_flat);
  vk_eng3d_begin3d();
  clearlog();
  vk_render_begin(vk_render_polygon2d);
  vk_render_mapchannel(7, 7);  // before the first vertex: ignored
  // The triangle (10, 10), (100, 10), (10, 100). Two shader rows are set up, yet one pass is
  // expected: the number of passes follows the channels given with the vertices, with a minimum of
  // one.
  for (int i = 0; i < 3; i++) vk_render_vertex(i == 1 ? 100.0f : 10.0f, i == 2 ? 100.0f : 10.0f, 1, 0, 0, 0, 0);
  vk_render_end();
  EXPECT_EQ(passes().size(), 1u);
  clearlog();
  vk_render_begin(vk_render_polygon2d);
  for (int i = 0; i < 3; i++) {
    vk_render_vertex(i == 1 ? 100.0f : 10.0f, i == 2 ? 100.0f : 10.0f, 1, 0, 0, 0, 0);
    for (int c = 0; c < 6; c++) vk_render_mapchannel(static_cast<float>(c), 0);  // fifth and sixth ignored
  }
  vk_render_end();
  std::vector<vk_trecordedpass> drawn = passes();
  ASSERT_EQ(drawn.size(), 4u);
  // The depth is 1, so the first coordinate of pass c is c * 65536: 0, 65536, 131072 and 196608.
  // This also proves that the two surplus calls did not overwrite one of the four kept channels.
  for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(drawn[c].vertices[0][7], c * 65536.0f);
  vk_eng3d_end3d();
}

TEST_F(RenderPolyTest, The257thVertexIsIgnored) {
  vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_flat);
  vk_eng3d_begin3d();
  clearlog();
  vk_render_begin(vk_render_polygon2d);
  for (int i = 0; i < 257; i++) {
    int a = i * 32;
    // The points lie within 100 of (128, 128), well inside the 0 to 256 space, so window clipping
    // neither adds nor removes a vertex and the recorded count is the stored count.
    vk_render_vertex(128 + 100 * vk_math_getfcos(a), 128 + 100 * vk_math_getfsin(a), 1, 255, 255, 255, 255);
  }
  // Checked before the end call, while the polygon is still being built: the counter must stop at
  // 256 and not merely be cut down later.
  EXPECT_EQ(vk_eng3d_state.nbpolygonvertex, 256);
  vk_render_end();
  std::vector<vk_trecordedpass> drawn = passes();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].vertices.size(), 256u);
  vk_eng3d_end3d();
}

TEST_F(RenderPolyTest, OpaqueFacesAtOnceSortedOnesFarToNearNewestFirst) {
  vk_eng3d_begin3d();
  clearlog();
  // The marker is the x of the first vertex. It has no effect on the order and serves to recognise
  // the face in the log.
  auto face = [](int render, float depth, float marker) {
    vk_render_shader(0, 0, 255, 255, 255, 255, render);
    vk_render_begin(vk_render_polygon2d);
    vk_render_vertex(marker, 10, depth, 255, 255, 255, 255);
    vk_render_vertex(100, 10, depth, 255, 255, 255, 255);
    vk_render_vertex(10, 100, depth, 255, 255, 255, 255);
    vk_render_end();
  };
  face(vk_render_flattrans, 10, 1);
  face(vk_render_flattrans, 100, 2);
  face(vk_render_flat, 50, 3);  // opaque: drawn now
  face(vk_render_flattrans, 50, 4);
  face(vk_render_flattrans, 100, 5);
  // At this point only the flat face has been drawn; the four flattrans faces wait for the end of
  // the frame.
  ASSERT_EQ(passes().size(), 1u);
  vk_eng3d_end3d();
  std::vector<vk_trecordedpass> drawn = passes();
  ASSERT_EQ(drawn.size(), 5u);
  // The opaque face 3 comes first, having been drawn on submission. Then depth 100 gives 5 before
  // 2, since the newer of two equally deep faces goes first, followed by 4 at depth 50 and 1 at
  // depth 10.
  const float order[] = {3, 5, 2, 4, 1};
  // Markers are 2D coordinates, so they appear scaled by 320 / 256: marker 3 is found at x 3.75.
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(drawn[i].vertices[0][0], order[i] * 320 / 256.0f);
  // Drawing the queue has to give its face and point cells back, or the pools would run dry over
  // the following frames.
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal), 0);
  EXPECT_EQ(vk_renderrecorder::sequence().back(), 'T');
}

TEST_F(RenderPolyTest, OverflowFlagsAndThePoolsGrowAtTheNextFrame) {
  vk_eng3d_begin3d();
  // An empty face pool flags even a polygon of 2 vertices.
  std::vector<void *> taken;
  while (void *cell = vk_memarray_alloc(vk_eng3d_state.faceglobal)) taken.push_back(cell);
  EXPECT_EQ(taken.size(), 90u);
  polygon(vk_render_polygon2d, {{0, 0, 1}, {10, 10, 1}});
  EXPECT_EQ(vk_eng3d_state.faceoverflow, 1);
  for (void *cell : taken) vk_memarray_dealloc(vk_eng3d_state.faceglobal, cell);
  // 270 point cells: a polygon of 265 would need 271.
  taken.clear();
  // With 10 cells taken, 260 remain. That is more than the 256 vertices submitted below, yet the
  // flag is expected, so the check asks for some room beyond the vertex count, for the points that
  // clipping can add.
  for (int i = 0; i < 10; i++) taken.push_back(vk_memarray_alloc(vk_eng3d_state.pointglobal));
  vk_render_begin(vk_render_polygon2d);
  for (int i = 0; i < 256; i++) vk_render_vertex(10, 10, 1, 0, 0, 0, 0);
  vk_render_end();
  EXPECT_EQ(vk_eng3d_state.pointoverflow, 1);
  for (void *cell : taken) vk_memarray_dealloc(vk_eng3d_state.pointglobal, cell);
  vk_eng3d_end3d();
  vk_eng3d_begin3d();
  // Both pools have grown by a quarter with the fraction dropped: 90 + 22 = 112 faces and 270 + 67
  // = 337 points. The flags are cleared at the same time, so one overflow causes one growth.
  EXPECT_EQ(vk_memarray_getnbcell(vk_eng3d_state.faceglobal), 112);
  EXPECT_EQ(vk_memarray_getnbcell(vk_eng3d_state.pointglobal), 337);
  EXPECT_EQ(vk_eng3d_state.faceoverflow, 0);
  EXPECT_EQ(vk_eng3d_state.pointoverflow, 0);
  vk_eng3d_end3d();
}

TEST_F(RenderPolyTest, EndActsOncePerBeginInsideAFrame) {
  vk_render_shader(0, 0, 255, 255, 255, 255, vk_render_flat);
  vk_eng3d_begin3d();
  clearlog();
  polygon(vk_render_polygon2d, {{0, 0, 1}, {100, 0, 1}, {0, 100, 1}});
  // A second end without a new begin must not submit the same polygon again, so the log still
  // holds one pass.
  vk_render_end();
  EXPECT_EQ(passes().size(), 1u);
  vk_eng3d_end3d();
  clearlog();
  vk_render_end();
  // Outside a frame, begin prints an error and opens nothing, so the end call after it has nothing
  // to draw. The message is compared as text, so rewording it breaks this test.
  std::string printed = vk_test_capture([] { vk_render_begin(vk_render_polygon2d); });
  EXPECT_NE(printed.find("vk_render_begin() error, rendering outsize vk_eng3d_begin3d()!"), std::string::npos);
  vk_render_end();
  EXPECT_TRUE(passes().empty());
}

TEST_F(RenderPolyTest, MaterialsOfTheRowsAndIndicesOutsideTheArray) {
  static vk_tmaterial3d *materials = static_cast<vk_tmaterial3d *>(vk_driver_lowalloc(3 * sizeof(vk_tmaterial3d)));
  vk_render_shader(0, 7, 255, 255, 255, 255, vk_render_flat);  // accepted: nothing uploaded
  vk_render_shader(1, 1, 255, 255, 255, 255, vk_render_map);
  // From here the valid material indices are 0 to 2. The array is installed after the first two
  // rows were set, so those rows were accepted while the count was still zero.
  vk_eng3d_state.nbmaterial3d = 3;
  vk_eng3d_state.material3d = materials;
  vk_render_shader(2, 3, 255, 255, 255, 255, vk_render_map);  // refused: 3 uploaded
  vk_render_shader(2, -1, 255, 255, 255, 255, vk_render_map);  // refused
  // A refused call leaves the row as it was, here the null render type that row 2 had before.
  EXPECT_EQ(vk_render_getshader(2)->render, vk_render_null);
  vk_eng3d_begin3d();
  clearlog();
  vk_render_begin(vk_render_polygon2d);
  const vertexin at[3] = {{10, 10, 2}, {100, 10, 2}, {10, 100, 2}};
  for (const vertexin &v : at) {
    vk_render_vertex(v.x, v.y, v.z, 255, 255, 255, 255);
    vk_render_mapchannel(0, 0);
    vk_render_mapchannel(0, 0);
  }
  vk_render_end();
  vk_eng3d_end3d();
  std::vector<vk_trecordedpass> drawn = passes();
  ASSERT_EQ(drawn.size(), 2u);
  // Row 0 still holds index 7, which is past the three materials present at drawing time. The pass
  // then gets a null material, not a pointer beyond the array.
  EXPECT_EQ(drawn[0].material, nullptr);
  EXPECT_EQ(drawn[1].material, materials + 1);
  // The count and the pointer are cleared before the memory is released, so the engine state never
  // refers to freed materials.
  vk_eng3d_state.nbmaterial3d = 0;
  vk_eng3d_state.material3d = nullptr;
  vk_driver_lowfree(materials);
}

TEST_F(RenderPolyTest, HardwareTransformPaths) {
  vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform;
  vk_render_shader(0, 0, 255, 10, 20, 30, vk_render_flat);
  vk_eng3d_begin3d();
  clearlog();
  // A polygon3d triangle partly in front of the near plane: its 3 vertices in camera space.
  vk_render_begin(vk_render_polygon3d);
  // This vertex is nearer than depth 1. The software path would cut the triangle there and produce
  // four points; with hardware transform it goes out unclipped.
  vk_render_vertex(0, 0, 0.5f, 1, 2, 3, 4);
  vk_render_mapchannel(5, 6);
  vk_render_vertex(0, 10, 4, 1, 2, 3, 4);
  vk_render_mapchannel(7, 8);
  vk_render_vertex(10, 0, 4, 1, 2, 3, 4);
  vk_render_mapchannel(9, 10);
  vk_render_end();
  std::vector<vk_trecordedpass> drawn = passes();
  ASSERT_EQ(drawn.size(), 1u);
  const std::vector<std::vector<float>> expected = {{0, 0, 0.5f, 255, 10, 20, 30, 5, 6},
                                                    {0, 10, 4, 255, 10, 20, 30, 7, 8},
                                                    {10, 0, 4, 255, 10, 20, 30, 9, 10}};
  // Nothing is projected or scaled by depth: position, row colours and map coordinates are the
  // plain values, with the depth itself in third place instead of 1 / depth. That is why the
  // vectors can be compared exactly.
  EXPECT_EQ(drawn[0].vertices, expected);
  // A 2D quad: camera space around the 2D centre, no clipping, the depth as given.
  clearlog();
  polygon(vk_render_polygon2d, {{0, 0, 128}, {256, 0, 128}, {256, 256, 128}, {0, 256, 128}});
  drawn = passes();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].vertices.size(), 4u);
  // The driver will divide x by z * genericfov, so the engine multiplies by it beforehand. For x 0
  // the division leaves 320 * -128 / 256 = -160, the left edge counted from the centre.
  float kz = vk_eng3d_state.genericfov * 128;
  EXPECT_FLOAT_EQ(drawn[0].vertices[0][0], 320 * -128 * kz / 256);
  EXPECT_FLOAT_EQ(drawn[0].vertices[2][0], 320 * 128 * kz / 256);
  EXPECT_FLOAT_EQ(drawn[0].vertices[2][1], 240 * 128 * kz / 256);
  EXPECT_FLOAT_EQ(drawn[0].vertices[2][2], 128);
  vk_eng3d_end3d();
  vk_eng3d_state.flag &= ~vk_eng3d_flaghardwaretransform;
}

// The driver projects a hardware 2D point about the engine's centre: x / (z genericfov) + centre.
// Every vertex lands where the software path puts the same vertex, in the whole screen after the
// install, and in clipping windows of even and odd sizes whose middle lies half a pixel or one right
// of and below the centre (xmin + xmax) >> 1 (drawn about the centre alone, they lay that far up
// and left).
TEST_F(RenderPolyTest, Hardware2dPointsLandOnTheSoftwarePixels) {
  struct window {
    int xmin, xmax, ymin, ymax;  // -1: the screen window of the install
    // Example: for x from 21 to 219 the middle is (21 + 220) / 2 = 120.5 and the centre (21 + 219)
    // >> 1 = 120, so the offset is 0.5. For 0 to 319 it is 160 less 159, so 1.
    float offsetx, offsety;      // the window's middle less the engine's centre
  };
  const window windows[] = {{-1, -1, -1, -1, 0, 0},   {0, 319, 0, 239, 1, 1},  {20, 219, 10, 109, 1, 1},
                            {21, 219, 10, 110, 0.5f, 0.5f}, {3, 301, 7, 200, 0.5f, 1}};
  vk_render_shader(0, 0, 255, 10, 20, 30, vk_render_flat);
  for (const window &w : windows) {
    SCOPED_TRACE(w.xmin);
    // The row that keeps the install's window has to stay first in the table, because the clipping
    // set by a later row remains in force for the rows after it.
    if (w.xmin >= 0) vk_eng3d_setclipping(w.xmin, w.xmax, w.ymin, w.ymax, 32767);
    const vk_teng3dstate &e = vk_eng3d_state;
    EXPECT_FLOAT_EQ(0.5f * (e.clippingxminf + e.clippingxmaxf) - e.centerxf, w.offsetx);
    EXPECT_FLOAT_EQ(0.5f * (e.clippingyminf + e.clippingymaxf) - e.centeryf, w.offsety);
    // The corners lie within 0 to 256, so the software path clips nothing and both paths give four
    // vertices that can be compared one by one.
    const std::initializer_list<vertexin> quad = {{10, 20, 50}, {200, 30, 50}, {250, 250, 50}, {128, 128, 50}};
    vk_eng3d_begin3d();
    clearlog();
    polygon(vk_render_polygon2d, quad);
    std::vector<vk_trecordedpass> software = passes();
    // The flag is switched between two submissions in one frame, so both share the same window,
    // centre and shader.
    vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform;
    clearlog();
    polygon(vk_render_polygon2d, quad);
    std::vector<vk_trecordedpass> hardware = passes();
    vk_eng3d_state.flag &= ~vk_eng3d_flaghardwaretransform;
    vk_eng3d_end3d();
    ASSERT_EQ(software.size(), 1u);
    ASSERT_EQ(hardware.size(), 1u);
    ASSERT_EQ(software[0].vertices.size(), 4u);
    ASSERT_EQ(hardware[0].vertices.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
      const std::vector<float> &h = hardware[0].vertices[i], &s = software[0].vertices[i];
      // Repeats the driver's projection on the hardware vertex. It adds the centre and not the
      // window's middle, so the offset between them must already be contained in the camera-space
      // x and y.
      const float k = 1.0f / (h[2] * e.genericfov);
      EXPECT_NEAR(h[0] * k + e.centerxf, s[0], 1e-3f) << "vertex " << i;
      EXPECT_NEAR(h[1] * k + e.centeryf, s[1], 1e-3f) << "vertex " << i;
      EXPECT_FLOAT_EQ(h[2], 50);
    }
  }
}

TEST_F(RenderPolyTest, UserTransformFollowsTheMatrixCells) {
  static vk_tmatrix *m = static_cast<vk_tmatrix *>(vk_driver_lowalloc(sizeof(vk_tmatrix)));
  *m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // With the identity matrix the transform only adds the position: (1, 2, 3) becomes (6, 8, 10).
  vk_render_setusertransform(5, 6, 7, m, 0);
  float x, y, z;
  vk_tmatrix *got;
  int flag;
  vk_render_getusertransform(&x, &y, &z, &got, &flag);
  EXPECT_EQ(got, m);
  vk_eng3d_begin3d();
  vk_render_begin(vk_render_polygon2d);
  vk_render_vertex(1, 2, 3, 0, 0, 0, 0);
  // The engine keeps the pointer and reads the cells for each vertex: x is now 2 * 1 + 5 = 7. The
  // matrix must therefore stay allocated for as long as the transform is set.
  m->m[0] = 2;  // takes effect without another call
  vk_render_vertex(1, 2, 3, 0, 0, 0, 0);
  vk_render_setusertransform(5, 6, 7, nullptr, 0);  // off, position and all
  vk_render_vertex(1, 2, 3, 0, 0, 0, 0);
  // Vertices are stored here with the user transform already applied, before the polygon is ended,
  // so the effect can be read without drawing.
  const vk_teng3dpoint *b = vk_eng3d_state.clipbuffer2;
  EXPECT_EQ(b[0].x, 6);
  EXPECT_EQ(b[0].y, 8);
  EXPECT_EQ(b[0].z, 10);
  EXPECT_EQ(b[1].x, 7);
  EXPECT_EQ(b[2].x, 1);
  EXPECT_EQ(b[2].z, 3);
  // Perspective into the 2D space.
  *m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  vk_render_setusertransform(0, 0, 0, m, vk_render_transformflagperspective);
  // A new begin discards the three vertices that were never ended and starts again at index 0,
  // which is why the next vertex is read from b[0].
  vk_render_begin(vk_render_polygon2d);
  vk_render_vertex(10, 20, 4, 0, 0, 0, 0);
  // The perspective flag divides x and y by depth * genericfov and adds 127.5, the middle of the
  // 2D space; the depth passes through unchanged.
  float w = 1.0f / (4 * vk_eng3d_state.genericfov);
  EXPECT_FLOAT_EQ(b[0].x, 10 * w + 127.5f);
  EXPECT_FLOAT_EQ(b[0].y, 20 * w + 127.5f);
  EXPECT_FLOAT_EQ(b[0].z, 4);
  vk_render_end();
  vk_eng3d_end3d();
  // Turned off before the matrix is freed, because the transform reads the matrix through the
  // stored pointer.
  vk_render_setusertransform(0, 0, 0, nullptr, 0);
  vk_driver_lowfree(m);
}

TEST_F(RenderPolyTest, NullMatricesAndChannelsOutsideTheTableDoNothing) {
  const vk_trendercamera before = *vk_render_getcamera();
  // Without a matrix the whole call is ignored, the position included; the comparison would catch
  // a camera that was moved but not turned.
  vk_render_camera(9, 9, 9, nullptr);
  EXPECT_EQ(memcmp(&before, vk_render_getcamera(), sizeof before), 0);
  vk_render_shader(0, 0, 1, 2, 3, 4, vk_render_gour);
  for (int c : {-1, 4, 9}) vk_render_shader(c, 0, 9, 9, 9, 9, vk_render_map);
  for (int c = 0; c < 4; c++) EXPECT_NE(vk_render_getshader(c)->render, vk_render_map);
  EXPECT_EQ(vk_render_getshader(4), nullptr);
  // A negative index is refused even with no materials uploaded, so the row keeps gour. The upper
  // bound is a different matter: index 5 below is accepted because the array is empty.
  vk_render_shader(0, -1, 0, 0, 0, 0, vk_render_flat);
  EXPECT_EQ(vk_render_getshader(0)->render, vk_render_gour);
  vk_render_shader(0, 5, 0, 0, 0, 0, vk_render_flat);  // no materials: accepted
  EXPECT_EQ(vk_render_getshader(0)->nummaterial3d, 5);
}

// Random polygons, types, channels, matrices and values of every kind: nothing is written
// outside the buffers, every point reaching the hooks lies in the window, and the pools are empty
// after every frame.
TEST_F(RenderPolyTest, FuzzedPolygonsStayInsideTheBuffersAndTheWindow) {
  static vk_tmatrix *m = static_cast<vk_tmatrix *>(vk_driver_lowalloc(sizeof(vk_tmatrix)));
  uint32_t seed = 41;
  // A linear congruential generator with a fixed start, so a failing round can be repeated. The
  // low 8 bits are dropped because they have short periods in such a generator, and the callers
  // take small remainders.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto value = [&]() -> float {
    switch (next() % 12) {
      case 0: return NAN;
      case 1: return INFINITY;
      case 2: return -INFINITY;
      case 3: return 1e30f;
      case 4: return -1e30f;
      case 5: return 0.0f;
      case 6: return 1.0f;
      // Ordinary values from about -333 to 1000 in thirds. The cast to int comes before the
      // subtraction; in unsigned arithmetic a draw below 1000 would wrap to a huge number.
      default: return static_cast<float>(static_cast<int>(next() % 4000) - 1000) / 3.0f;
    }
  };
  vk_eng3d_setclipping(10, 309, 5, 234, 1000);
  size_t drawn = 0;
  vk_eng3d_begin3d();
  int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    switch (next() % 16) {
      case 0:
        // About one round in 16 closes the frame. The checks sit here because queued faces are
        // drawn and their cells released at that moment.
        vk_eng3d_end3d();
        EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
        EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal), 0);
        drawn += passes().size();
        for (const vk_trecordedpass &p : passes())
          for (const std::vector<float> &v : p.vertices) {
            // The inclusive window 10 to 309 by 5 to 234 has its edges at 310 and 235. Written as
            // a positive condition, the test also fails for a NaN coordinate, since comparisons
            // with NaN are false.
            ASSERT_TRUE(v[0] >= 10 && v[0] <= 310 && v[1] >= 5 && v[1] <= 235) << v[0] << " " << v[1];
          }
        clearlog();
        vk_eng3d_begin3d();
        break;
      case 1:
        // Two cells in three are small whole numbers from -2 to 2, so a fair share of matrices
        // stay usable. Writing the cells in place also changes a user transform that is already
        // active.
        for (float &c : m->m) c = next() % 3 ? static_cast<float>(static_cast<int>(next() % 5) - 2) : value();
        vk_render_camera(value(), value(), value(), next() % 8 ? m : nullptr);
        break;
      case 2:
        vk_render_setusertransform(value(), value(), value(), next() % 2 ? m : nullptr, next() % 2);
        break;
      case 3:
        // The ranges overshoot on purpose: channels run from -1 to 9 where rows 0 to 3 exist, so
        // refused calls are mixed in with accepted ones.
        vk_render_shader(static_cast<int>(next() % 11) - 1, static_cast<int>(next() % 4) - 1, static_cast<int>(next()),
                         static_cast<int>(next()), 0, 0, static_cast<int>(next() % 30) - 2);
        break;
      default: {
        vk_render_begin(static_cast<int>(next() % 6) - 1);
        // One polygon in eight has up to 299 vertices and so may pass the limit of 256; the rest
        // have 0 to 6, which includes counts too small to draw.
        int n = next() % 8 == 0 ? static_cast<int>(next() % 300) : static_cast<int>(next() % 7);
        for (int i = 0; i < n; i++) {
          // Half of the depths are drawn from 1 to 2000. Purely wild depths would let too few
          // polygons survive the planes at 1 and 1000 for the checks to mean much.
          vk_render_vertex(value(), value(), next() % 2 ? value() : 1 + static_cast<float>(next() % 2000), value(), 1, 1, 1);
          int channels = static_cast<int>(next() % 11) - 1;
          for (int c = 0; c < channels; c++) vk_render_mapchannel(value(), value());
        }
        // A quarter of the polygons are left without an end and are abandoned by the next begin or
        // the end of the frame; some others get one end too many.
        if (next() % 4) vk_render_end();
        if (next() % 8 == 0) vk_render_end();
      }
    }
  }
  vk_eng3d_end3d();
  // Guards against a run that passes because nothing was drawn: 100000 rounds must give more than
  // 200 passes.
  EXPECT_GT(drawn, static_cast<size_t>(rounds / 500));
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal), 0);
  vk_render_setusertransform(0, 0, 0, nullptr, 0);
  vk_driver_lowfree(m);
}

}  // namespace

namespace {

// What a frame of polygons leaves: the hook log, the render state and polygon count after the last
// polygon, both clip buffers, the pools' free cells and their overflow flags.
struct polygonframe {
  std::string log;
  std::vector<uint8_t> state, buffers;
  int polygonvertex = 0, freefaces = 0, freepoints = 0, faceoverflow = 0, pointoverflow = 0;
};

}  // namespace

// vk_render_polygons against the begin, vertex, mapchannel and end calls it stands for, for every
// primitive type (and one outside the list), both transform paths and a user transform: polygons
// in front, across the near and far planes, off the window, with a vertex that is not a number,
// of 0 to 257 vertices and of a negative count, enough to run the small pools over.
TEST_F(RenderPolyTest, PolygonRunsEqualTheirCalls) {
  vk_tmatrix *m = static_cast<vk_tmatrix *>(vk_driver_lowalloc(sizeof(vk_tmatrix)));
  *m = {{0.8f, -0.6f, 0, 0.6f, 0.8f, 0, 0, 0, 1}};
  const vk_tmatrix camera = {{0, 0.6f, -0.8f, 1, 0, 0, 0, -0.8f, -0.6f}};
  struct Case {
    const char *what;
    bool hardware;
    int type;
    bool usertransform;
  } cases[] = {
      {"software polygon3d", false, vk_render_polygon3d, false},
      {"software two-sided", false, vk_render_twosided3d, false},
      {"software sprite3d", false, vk_render_sprite3d, false},
      {"software polygon2d", false, vk_render_polygon2d, false},
      {"software type 7", false, 7, false},
      {"software polygon3d, user transform", false, vk_render_polygon3d, true},
      {"hardware polygon3d", true, vk_render_polygon3d, false},
      {"hardware two-sided", true, vk_render_twosided3d, false},
      {"hardware sprite3d", true, vk_render_sprite3d, false},
      {"hardware polygon2d", true, vk_render_polygon2d, false},
      {"hardware polygon3d, user transform", true, vk_render_polygon3d, true},
  };
  // Sizes of the consecutive polygons in the vertex array. The 0 and the -2 use up no vertices,
  // while 257 uses up 257 although the last one is ignored, so a run that advanced by the stored
  // count would read the later polygons shifted by one.
  const std::vector<int> counts = {3, 4, 0, -2, 1, 2, 5, 3, 257, 3, 256, 6, 3, 3, 4, 3, 3, 8, 3, 3, 3, 3, 5, 3, 3, 3};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(-60, 60), z(2, 120), c(-300, 300);
  std::vector<vk_trendermappedvertex> vertex;
  for (int n : counts)
    for (int i = 0; i < n; i++) {
      vk_trendermappedvertex v = {x(random), x(random), z(random), c(random), c(random)};
      // Four of the 16 values spoil the vertex in one way each, so about three quarters of the
      // vertices stay ordinary.
      const int kind = static_cast<int>(random() % 16);
      if (kind == 0) v.z = 0.25f;       // before the near plane
      if (kind == 1) v.z = 40000.0f;    // past the far one
      if (kind == 2) v.x = 5000.0f;     // off the window
      if (kind == 3) v.y = NAN;
      vertex.push_back(v);
    }
  vk_teng3dstate &e = vk_eng3d_state;
  // Covers more than the 256 vertices a polygon keeps, so points written beyond them during
  // clipping are compared too.
  const size_t bufferbytes = 262 * sizeof(vk_teng3dpoint);
  for (const Case &k : cases) {
    // Plays the same polygons once through the run call and once through the single calls, from an
    // identical starting state, and returns what they left behind.
    auto frame = [&](bool runs) {
      if (k.hardware)
        e.flag |= vk_eng3d_flaghardwaretransform;
      else
        e.flag &= ~vk_eng3d_flaghardwaretransform;
      vk_render_shader(0, 0, 255, 10, 20, 30, vk_render_flat);
      vk_render_camera(3, -2, -40, &camera);
      vk_render_setusertransform(1, 2, 3, k.usertransform ? m : nullptr, 0);
      // Both buffers start from the same byte pattern, so what an earlier frame left there cannot
      // hide a missing write or pass for a difference.
      for (vk_teng3dpoint *b : {e.clipbuffer1.get(), e.clipbuffer2.get()}) memset(b, 0x3c, bufferbytes);
      clearlog();
      vk_eng3d_begin3d();
      if (runs) {
        vk_render_polygons(k.type, vertex.data(), counts.data(), static_cast<int>(counts.size()), 255, 1, 2, 3);
      } else {
        const vk_trendermappedvertex *v = vertex.data();
        for (int n : counts) {
          vk_render_begin(k.type);
          // The vertex pointer moves on across polygons, so the array is read as one packed
          // sequence, just as the run call has to read it.
          for (int i = 0; i < n; i++, v++) {
            vk_render_vertex(v->x, v->y, v->z, 255, 1, 2, 3);
            vk_render_mapchannel(v->u, v->v);
          }
          vk_render_end();
        }
      }
      polygonframe f;
      // State, buffers and overflow flags are captured before the frame ends, so they show the
      // last polygon itself and not what drawing the queue leaves.
      const uint8_t *state = reinterpret_cast<const uint8_t *>(&vk_render_state);
      f.state.assign(state, state + sizeof vk_render_state);
      for (const vk_teng3dpoint *b : {e.clipbuffer1.get(), e.clipbuffer2.get()}) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(b);
        f.buffers.insert(f.buffers.end(), bytes, bytes + bufferbytes);
      }
      f.polygonvertex = e.nbpolygonvertex;
      f.faceoverflow = e.faceoverflow;
      f.pointoverflow = e.pointoverflow;
      vk_eng3d_end3d();
      // The log is taken after the end of the frame so that queued faces are included, and the
      // free cells after it so that a leaked cell would show.
      f.log = vk_renderrecorder::text();
      f.freefaces = vk_memarray_getnbfreecell(e.faceglobal);
      f.freepoints = vk_memarray_getnbfreecell(e.pointglobal);
      // With a flag left set, the next frame would begin by growing its pool. The second of the
      // two frames would then run with more cells than the first and overflow at a different
      // polygon.
      e.faceoverflow = e.pointoverflow = 0;
      return f;
    };
    const polygonframe calls = frame(false), runs = frame(true);
    // Two empty logs would be equal as well, so the reference must have recorded something.
    EXPECT_FALSE(calls.log.empty()) << k.what;
    EXPECT_EQ(runs.log, calls.log) << k.what;
    // Compared inside EXPECT_TRUE so that a mismatch does not print the complete byte arrays.
    EXPECT_TRUE(runs.state == calls.state) << k.what;
    EXPECT_TRUE(runs.buffers == calls.buffers) << k.what;
    EXPECT_EQ(runs.polygonvertex, calls.polygonvertex) << k.what;
    EXPECT_EQ(runs.freefaces, calls.freefaces) << k.what;
    EXPECT_EQ(runs.freepoints, calls.freepoints) << k.what;
    EXPECT_EQ(runs.faceoverflow, calls.faceoverflow) << k.what;
    EXPECT_EQ(runs.pointoverflow, calls.pointoverflow) << k.what;
  }
  e.flag &= ~vk_eng3d_flaghardwaretransform;
  // The transform is switched off before its matrix is freed; the flag above is cleared because
  // the last cases ran with hardware transform.
  vk_render_setusertransform(0, 0, 0, nullptr, 0);
  vk_driver_lowfree(m);
}
