// The scene engine's frame pipeline against the recorder's log: install, clipping, frames, depth
// buckets, the hardware-transform queue, brightness and contrast quads and the error lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "core/vk_memarray.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3dtransformwide.h"
#include "render/vk_renderstate.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"

namespace {

class Eng3dPipelineTest : public VkRenderTest {
 protected:
  // A filled face of 3 points with a render type and a marker in its first point's x.
  static vk_teng3dface *face(int render, float marker, int channels = 1) {
    vk_teng3dface *f = static_cast<vk_teng3dface *>(vk_memarray_alloc(vk_eng3d_state.faceglobal));
    vk_teng3dpoint *first = nullptr, *last = nullptr;
    for (int i = 0; i < 3; i++) {
      vk_teng3dpoint *p = static_cast<vk_teng3dpoint *>(vk_memarray_clearalloc(vk_eng3d_state.pointglobal));
      p->x = i == 0 ? marker : 0;
      p->z = 1;
      if (last)
        last->next = p;
      else
        first = p;
      last = p;
    }
    *f = {};
    f->nbvertex = 3;
    f->nbchannel = static_cast<uint16_t>(channels);
    for (int c = 0; c < 4; c++) f->render[c] = static_cast<uint8_t>(render);
    f->vertex = first;
    return f;
  }
  static std::vector<float> markers() {
    std::vector<float> out;
    for (const vk_trecordedpass &p : passes()) out.push_back(p.vertices[0][0]);
    return out;
  }
};

TEST_F(Eng3dPipelineTest, InstallSizesAndClipping) {
  EXPECT_EQ(vk_memarray_getnbcell(vk_eng3d_state.faceglobal), 90);
  EXPECT_EQ(vk_memarray_getnbcell(vk_eng3d_state.pointglobal), 270);
  std::string printed = vk_test_capture([] { vk_eng3d_install(0, 1000); });
  EXPECT_NE(printed.find("Error, eng3d is allready installed!"), std::string::npos);
  EXPECT_EQ(vk_memarray_getnbcell(vk_eng3d_state.faceglobal), 90);
  EXPECT_EQ(vk_eng3d_state.centerx, 160);
  vk_eng3d_setclipping(100, 50, 0, 10, 1000);
  EXPECT_FALSE(vk_eng3d_getflag() & vk_eng3d_flagdisplay);
  EXPECT_EQ(vk_eng3d_getclippingxmin(), 100);
  vk_eng3d_setclipping(-5, 400, 10, 109, 32767);
  EXPECT_TRUE(vk_eng3d_getflag() & vk_eng3d_flagdisplay);
  EXPECT_EQ(vk_eng3d_getclippingxmin(), 0);
  EXPECT_EQ(vk_eng3d_getclippingxmax(), 319);
  EXPECT_EQ(vk_eng3d_state.centerx, 159);
  EXPECT_EQ(vk_eng3d_state.centery, 59);
  EXPECT_FLOAT_EQ(vk_eng3d_getgenericfov(), 2.0f * vk_math_getftan(1024) / 100);
  const struct {
    int zmax, stored, shift;
  } limits[] = {{32767, 32767, 0}, {32768, 32768, 1}, {8388352, 8388352, 8}, {0x7fff01, 0x7fff00, 8}, {0, 1, 0}};
  for (const auto &l : limits) {
    vk_eng3d_setclipping(0, 319, 0, 239, l.zmax);
    EXPECT_EQ(vk_eng3d_getclippingzmax(), l.stored);
    EXPECT_EQ(vk_eng3d_state.depthshift, l.shift);
  }
  vk_eng3d_setfov(100);
  EXPECT_EQ(vk_eng3d_getfov(), 256);
  vk_eng3d_setfov(5000);
  EXPECT_EQ(vk_eng3d_getfov(), 3000);
  vk_eng3d_setbackgroundcolor(300, -5, 128);
  int r, g, b;
  vk_eng3d_getbackgroundcolor(&r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 128);
}

TEST_F(Eng3dPipelineTest, BucketsAndNesting) {
  vk_eng3d_begin3d();
  vk_eng3d_begin3d();  // inner: starts nothing
  vk_eng3d_insertface(face(vk_render_flattrans, 1), 0);
  vk_eng3d_insertface(face(vk_render_flattrans, 2), -7);
  vk_eng3d_insertface(face(vk_render_flattrans, 3), 50);
  vk_eng3d_insertface(face(vk_render_flat, 4), 10);  // opaque: at once
  vk_eng3d_insertface(face(40, 5), 20);               // beyond the types: sorted
  EXPECT_EQ(vk_eng3d_state.depthbucketmin, 1);
  EXPECT_EQ(vk_eng3d_state.depthbucketmax, 50);
  vk_eng3d_end3d();
  EXPECT_EQ(markers(), std::vector<float>({4}));
  vk_eng3d_end3d();
  EXPECT_EQ(markers(), std::vector<float>({4, 3, 5, 2, 1}));
  const std::string sequence = vk_renderrecorder::sequence();
  EXPECT_EQ(sequence.front(), 'S');
  EXPECT_EQ(sequence.back(), 'T');
  EXPECT_EQ(std::count(sequence.begin(), sequence.end(), 'S'), 1);
  // With depth shift 2, depths 8 to 11 share bucket 2.
  vk_eng3d_setclipping(0, 319, 0, 239, 100000);
  EXPECT_EQ(vk_eng3d_state.depthshift, 2);
  clearlog();
  vk_eng3d_begin3d();
  vk_eng3d_insertface(face(vk_render_flattrans, 1), 8);
  vk_eng3d_insertface(face(vk_render_flattrans, 2), 11);
  vk_eng3d_insertface(face(vk_render_flattrans, 3), 12);
  EXPECT_EQ(vk_eng3d_state.depthbucketmin, 2);
  vk_eng3d_end3d();
  EXPECT_EQ(markers(), std::vector<float>({3, 2, 1}));
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal), 0);
}

TEST_F(Eng3dPipelineTest, HardwareTransformQueueDrawsChannelByChannel) {
  vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform | vk_eng3d_flaghardwarerender;
  vk_eng3d_begin3d();
  vk_eng3d_insertface(face(vk_render_flat, 1, 2), 10);
  vk_eng3d_insertface(face(vk_render_flat, 2, 1), 10);  // one channel: at once
  vk_eng3d_insertface(face(vk_render_flat, 3, 3), 10);
  EXPECT_EQ(markers(), std::vector<float>({2}));
  vk_eng3d_end3d();
  // Channel 0 of both queued faces (newest first), then channel 1 in the reverse order, then 2.
  EXPECT_EQ(markers(), std::vector<float>({2, 3, 1, 1, 3, 3}));
  // The 90th queued face draws the queue in the middle of the frame.
  clearlog();
  vk_eng3d_begin3d();
  for (int i = 0; i < 89; i++) vk_eng3d_insertface(face(vk_render_flat, 1, 2), 10);
  EXPECT_TRUE(passes().empty());
  vk_eng3d_insertface(face(vk_render_flat, 1, 2), 10);
  EXPECT_EQ(passes().size(), 180u);
  vk_eng3d_end3d();
  vk_eng3d_state.flag &= ~(vk_eng3d_flaghardwaretransform | vk_eng3d_flaghardwarerender);
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
}

TEST_F(Eng3dPipelineTest, ErrorLinesAndOverlays) {
  std::string printed = vk_test_capture([] { vk_eng3d_end3d(); });
  EXPECT_NE(printed.find("Error, vk_eng3d::start3d() was not called!"), std::string::npos);
  EXPECT_EQ(vk_eng3d_isdisplaying(), 0);
  vk_eng3d_begin3d();
  vk_memarray_alloc(vk_eng3d_state.faceglobal);  // taken and never inserted
  printed = vk_test_capture([] { vk_eng3d_flush(); });
  EXPECT_NE(printed.find("vk_eng3d::flush() error, vk_eng3d::end3d() was not called!"), std::string::npos);
  vk_eng3d_end3d();
  printed = vk_test_capture([] { vk_eng3d_begin3d(); });
  EXPECT_NE(printed.find("Error detected, eng3d faceglobal not empty!"), std::string::npos);
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
  vk_eng3d_end3d();
  // Brightness 15 draws nothing, 16 an additive grey quad; contrast 255 a multiplied one.
  const struct {
    int brightness, contrast;
    std::vector<int> renders;
  } overlays[] = {{15, 0, {}}, {16, 0, {vk_render_flatadd}}, {-16, 0, {vk_render_flatsub}}, {0, 255, {vk_render_flatmul}},
                  {-400, -255, {vk_render_flatsub, vk_render_flatmul}}};
  for (const auto &o : overlays) {
    vk_eng3d_setbrightness(o.brightness);
    vk_eng3d_setcontrast(o.contrast);
    clearlog();
    vk_eng3d_begin3d();
    vk_eng3d_end3d();
    std::vector<int> renders;
    for (const vk_trecordedpass &p : passes()) renders.push_back(p.render);
    std::sort(renders.begin(), renders.end());
    EXPECT_EQ(renders, o.renders) << o.brightness << " " << o.contrast;
  }
  EXPECT_EQ(vk_eng3d_getbrightness(), -255);
  vk_eng3d_setbrightness(0);
  vk_eng3d_setcontrast(0);
  clearlog();
  vk_eng3d_clearscreen();
  vk_eng3d_flush();
  EXPECT_EQ(vk_renderrecorder::sequence(), "CF");
}

// The cells of a pool's stack, free ones and those left above them, in stack order.
std::vector<void *> stackof(vk_tmemarray *pool) {
  std::vector<void *> cells;
  for (int i = 0; i < vk_memarray_getnbcell(pool); i++) cells.push_back(vk_memarray_getcell(pool, i));
  return cells;
}

// Squares queued in batches: every hook call (floats bit for bit), the render state, the overflow
// flags, the depth bucket range and the pools' stacks after each frame equal those of the render
// API's calls, for squares sorted and opaque, cut by the depth planes and the window, turned away,
// not numbers, with refused materials, with polygons queued between them into the same buckets,
// and more than the pools hold; each frame's profile counts of faces and triangles are those of
// the faces its hooks were given.
TEST_F(Eng3dPipelineTest, QuadBatchQueuesWhatItsRenderCallsQueue) {
  struct batchcase {
    const char *name;
    int count;
    float depth, spread, size, tilt;
    int renders[3], materials[3];
    bool polygons, nan;
    bool bent = false;  // the second corner halfway between the first and the third: the fan's
                        // first cross product about 0, its second one telling the side
    bool turned = false;  // a camera moved and turned a little (every term of its matrix counts)
    bool ascending = false;  // each square a little farther than the one before: the batch's
                             // first squares give the nearest bucket
    int group = 1;  // squares in a row with the same shader values (material, colour, render type)
  };
  const batchcase cases[] = {
      {"sorted, in view", 60, 200, 80, 15, 0, {9, 13, 20}, {0, 0, 0}, false, false},
      {"opaque ones drawn at once", 60, 200, 80, 15, 3, {7, 9, 12}, {0, 0, 0}, false, false},
      {"polygons in the same buckets", 60, 100, 2, 10, 1, {9, 21, 14}, {0, 0, 0}, true, false},
      {"cut by the planes and the window", 60, 6, 150, 40, 4, {9, 13, 7}, {0, 0, 0}, true, false},
      {"more than the pools hold", 150, 200, 80, 15, 0, {9, 13, 20}, {0, 0, 0}, true, false},
      {"more squares than the points hold, in one batch", 200, 200, 80, 15, 0, {9, 13, 20}, {0, 0, 0}, false, false},
      {"refused materials keep the row", 40, 200, 80, 15, 0, {9, 13, 20}, {0, -1, 3}, false, false},
      {"not numbers", 40, 200, 80, 15, 0, {9, 13, 20}, {0, 0, 0}, false, true},
      {"first three corners in a line", 60, 200, 80, 15, 2, {9, 13, 20}, {0, 0, 0}, false, false, true},
      {"a moved and turned camera", 60, 200, 80, 15, 2, {9, 13, 20}, {0, 0, 0}, true, false, false, true},
      {"farther and farther", 60, 100, 30, 8, 0, {9, 13, 20}, {0, 0, 0}, false, false, false, false, true},
      // Rows of squares with one shader, some rows longer than the batch's runs of projected quads.
      {"rows of one shader", 300, 200, 30, 10, 0, {9, 13, 20}, {0, 0, 0}, false, false, false, false, false, 70},
      {"short rows of one shader, opaque and sorted", 200, 200, 30, 10, 3, {9, 7, 20}, {0, 0, 0}, false, false, false, false, false, 5},
      {"rows of one shader cut by the planes and the window", 200, 6, 150, 40, 4, {9, 13, 7}, {0, 0, 0}, true, false, false, false, false, 12},
      {"rows of one shader, more than the pools hold", 150, 200, 30, 10, 0, {9, 13, 20}, {0, 0, 0}, true, false, false, false, false, 40},
      {"rows of one shader, more squares than the points hold, in one batch", 200, 200, 30, 10, 0, {9, 13, 20}, {0, 0, 0}, false, false, false, false, false, 33},
      {"rows of one shader, refused materials and not numbers", 200, 200, 30, 10, 0, {9, 13, 20}, {0, -1, 3}, false, true, false, false, false, 9},
      {"rows of one shader, farther and farther", 300, 100, 30, 8, 0, {9, 13, 20}, {0, 0, 0}, false, false, false, false, true, 64},
  };
  vk_tmatrix turn;
  vk_math_angletomatrixzxy(&turn, 100, 200, 50);
  // Each case on both compilations of the batch's loop (the second where the processor runs it).
  const bool saved = vk_eng3d_widesquares();
  vk_profile_install();
  vk_profile_enable();
  const int nbcase = static_cast<int>(sizeof cases / sizeof cases[0]);
  for (int run = 0; run < 2 * nbcase; run++) {
    const int road = run / nbcase;
    const batchcase &c = cases[run % nbcase];
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(road);
    vk_eng3d_setwidesquares(road == 1);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<vk_teng3dquad> quads(static_cast<size_t>(c.count));
    int rowvalues[6] = {};
    for (int k = 0; k < c.count; k++) {
      vk_teng3dquad &q = quads[static_cast<size_t>(k)];
      const float x = c.spread * unit(random), y = c.spread * unit(random);
      const float z = c.ascending ? c.depth + 3.0f * static_cast<float>(k) : c.depth + c.spread * unit(random);
      const float h = c.size / 2, t = c.tilt * unit(random);
      // Every other square is wound the other way round: turned away (in rows of one shader, a
      // few of them).
      const bool away = c.group == 1 ? k % 2 == 1 : k % 61 == 40;
      const float side = away ? 1.0f : -1.0f;
      const float ox[4] = {-h, h, h, -h}, oy[4] = {-h * side, -h * side, h * side, h * side};
      for (int i = 0; i < 4; i++) {
        q.x[i] = x + ox[i];
        q.y[i] = y + oy[i];
        q.z[i] = z + (i < 2 ? t : -t);
        q.u[i] = 0.25f + i * 0.125f;
        q.v[i] = 0.5f - i * 0.0625f;
      }
      if (c.bent) {
        q.x[1] = (q.x[0] + q.x[2]) / 2;
        q.y[1] = (q.y[0] + q.y[2]) / 2;
        q.z[1] = (q.z[0] + q.z[2]) / 2;
      }
      if (c.nan && k % 5 == 0) q.x[k % 4] = NAN;
      q.alpha = 200 + unit(random) * 50, q.red = 128 + unit(random) * 100;
      q.green = 60, q.blue = 255 * (unit(random) + 1) / 2;
      if (c.group == 1) {
        q.nummaterial3d = c.materials[k % 3];
        q.shaderalpha = 100 + k, q.shaderred = 7 * k, q.shadergreen = 255, q.shaderblue = 3;
        q.render = c.renders[k % 3];
      } else {
        // Each row differs from the one before it in one of its six shader values, in turn.
        if (k % c.group == 0 && k > 0) rowvalues[(k / c.group) % 6]++;
        q.nummaterial3d = c.materials[rowvalues[0] % 3];
        q.shaderalpha = 100 + rowvalues[1], q.shaderred = 7 * rowvalues[2], q.shadergreen = 255 - rowvalues[3];
        q.shaderblue = 3 + rowvalues[4];
        q.render = c.renders[rowvalues[5] % 3];
      }
    }
    // A triangle queued through the render API among the squares.
    auto polygon = [&](int k) {
      const vk_teng3dquad &q = quads[static_cast<size_t>(k)];
      vk_render_shader(0, 0, 90, 80, 70, 60, vk_render_gourtrans);
      vk_render_begin(vk_render_twosided3d);
      for (int i = 0; i < 3; i++) {
        vk_render_vertex(q.x[i] + 1, q.y[i], q.z[i], 100, 110, 120, 130);
        vk_render_mapchannel(q.u[i], q.v[i]);
      }
      vk_render_end();
    };
    std::string drawn[2];
    vk_trenderstate after[2];
    int overflow[2][2], buckets[2][2];
    int counted = 0;  // frames whose profile counts were checked
    std::vector<void *> stacks[2][2];
    for (int way = 0; way < 2; way++) {
      vk_test_renderuninstall();
      vk_test_renderinstall();
      if (c.turned) vk_render_camera(20, -10, -30, &turn);
      clearlog();
      for (int frame = 0; frame < 2; frame++) {
        // The frame's profile counts start from 0 here and are latched after it.
        vk_sys_forcetimer(256);
        vk_profile_clear();
        const size_t drawnbefore = passes().size();
        vk_render_shader(0, 0, 1, 2, 3, 4, 8);
        vk_eng3d_begin3d();
        int first = 0;
        for (int k = 0; k <= c.count; k++) {
          const bool between = c.polygons && k % 3 == 2 && k < c.count;
          if (way == 0 && (between || k == c.count)) {
            const int last = between ? k + 1 : k;
            vk_eng3d_quad3dbatch(quads.data() + first, last - first);
            first = last;
          }
          if (way == 1 && k < c.count) {
            const vk_teng3dquad &q = quads[static_cast<size_t>(k)];
            vk_render_shader(0, q.nummaterial3d, q.shaderalpha, q.shaderred, q.shadergreen, q.shaderblue, q.render);
            vk_render_begin(vk_render_polygon3d);
            for (int i = 0; i < 4; i++) {
              vk_render_vertex(q.x[i], q.y[i], q.z[i], q.alpha, q.red, q.green, q.blue);
              vk_render_mapchannel(q.u[i], q.v[i]);
            }
            vk_render_end();
          }
          if (between) polygon(k);
        }
        overflow[way][0] = vk_eng3d_state.faceoverflow;
        overflow[way][1] = vk_eng3d_state.pointoverflow;
        buckets[way][0] = vk_eng3d_state.depthbucketmin;
        buckets[way][1] = vk_eng3d_state.depthbucketmax;
        vk_eng3d_end3d();
        vk_profile_clear();
        const std::vector<vk_trecordedpass> drawn = passes();
        int faces = 0, triangles = 0;
        for (size_t i = drawnbefore; i < drawn.size(); i++) faces++, triangles += drawn[i].nbvertex - 2;
        EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_nbfacefan), faces);
        EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_nbtriangle), triangles);
        counted += faces > 0;
      }
      drawn[way] = vk_renderrecorder::text();
      after[way] = vk_render_state;
      stacks[way][0] = stackof(vk_eng3d_state.faceglobal);
      stacks[way][1] = stackof(vk_eng3d_state.pointglobal);
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(drawn[0].find("\n4 "), std::string::npos);  // some squares drawn
    EXPECT_EQ(memcmp(&after[0], &after[1], sizeof after[0]), 0);
    EXPECT_EQ(overflow[0][0], overflow[1][0]);
    EXPECT_EQ(overflow[0][1], overflow[1][1]);
    EXPECT_EQ(buckets[0][0], buckets[1][0]);
    EXPECT_EQ(buckets[0][1], buckets[1][1]);
    EXPECT_TRUE(stacks[0][0] == stacks[1][0]);
    EXPECT_TRUE(stacks[0][1] == stacks[1][1]);
    EXPECT_GT(counted, 0);
  }
  vk_sys_forcetimer(0);
  vk_profile_disable();
  vk_profile_uninstall();
  vk_eng3d_setwidesquares(saved);
}

}  // namespace
