// The frame road of 3D objects: the sphere test's cases (depth, limits, lod, edges, not a number),
// the morph's frames and weights, the transforms against the engine's own projection, the
// mappings' channel and skips, environment light and texture-animated materials.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "eng3d/test_obj3d.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"

namespace {

class Obj3dRoadTest : public VkRenderTest {
 protected:
  vk_tobj3droad road = {};
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  }
  // A sphere of radius r at camera-space (x, y, z): identity matrix, centre at the object's origin.
  static void sphere(vk_tobj3d *obj, float x, float y, float z, float r) {
    vk_math_matrixsetidentity(&obj->matrix);
    obj->posdst = {x, y, z};
    obj->spherepos = {0, 0, 0};
    obj->sphere = r;
  }
};

TEST_F(Obj3dRoadTest, SphereTestCases) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  struct Case {
    float x, y, z, r;
    uint32_t flag;
    int zmin, zmax;
    int result;
    uint32_t clip;
  } cases[] = {
      {0, 0, 0.5f, 0.4f, 0, 0, 0, -1, 0},                         // wholly before the near plane
      {0, 0, 0.5f, 0.6f, 0, 0, 0, 0, vk_obj3d_flagclipz},         // crosses it
      {0, 0, 100.2f, 1, 0, 0, 100, 0, 0},                         // k 100.7 against far limit 100
      {0, 0, 100.7f, 1, 0, 0, 100, -1, 0},                        // k 101.2
      {0, 0, 100.7f, 1, 0, 0, 16, 0, 0},                          // 16 is no limit
      {0, 0, 100.2f, 1, 0, 100, 0, -1, 0},                        // near limit 100 >= 100
      {0, 0, 100.2f, 1, 0, 99, 0, 0, 0},
      {0, 0, 316, 10, vk_obj3d_flaglod, 0, 0, -1, 0},             // k 321 > 320
      {0, 0, 315, 10, vk_obj3d_flaglod, 0, 0, 0, 0},              // k 320
      {0, 0, 32760, 10, 0, 0, 0, 0, vk_obj3d_flagclipz},          // reaches the far limit
      {0, 0, 32780, 10, 0, 0, 0, -1, 0},                          // beyond it
      {1e5f, 0, 10, 1, 0, 0, 0, -1, 0},                           // far right
      {NAN, 0, 10, 1, 0, 0, 0, -1, 0},                            // not a number
      {0, 0, 10, NAN, 0, 0, 0, -1, 0},
  };
  for (const Case &c : cases) {
    sphere(o, c.x, c.y, c.z, c.r);
    o->flag = c.flag | vk_obj3d_flagclipx | vk_obj3d_flagclipy;
    o->zlimitmin = c.zmin;
    o->zlimitmax = c.zmax;
    int result = vk_obj3d_projectsphere(&road, o);
    EXPECT_EQ(result, c.result) << c.x << " " << c.z << " " << c.r;
    if (result == 0) {
      EXPECT_EQ(o->flag & (vk_obj3d_flagclipx | vk_obj3d_flagclipy | vk_obj3d_flagclipz), c.clip) << c.z;
    }
  }
  // A sphere whose projection stays inside but whose near projection touches the right edge.
  const vk_teng3dstate &e = vk_eng3d_state;
  float g = e.genericfov, z = 20, r = 2;
  // Centre projection: x / ((z + r/2) g); near: x / ((z - r) g). Put the near edge past xmax - 1.
  float x = ((e.clippingxmaxf - 1 - e.centerxf) * (z - r) * g) - r + 0.5f;
  sphere(o, x, 0, z, r);
  o->flag = 0;
  EXPECT_EQ(vk_obj3d_projectsphere(&road, o), 0);
  EXPECT_EQ(o->flag & (vk_obj3d_flagclipx | vk_obj3d_flagclipy | vk_obj3d_flagclipz), vk_obj3d_flagclipx);
}

TEST_F(Obj3dRoadTest, MorphFramesAndWeights) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.point(0, 0, 0);
  t.point(0, 0, 0);
  for (int k = 0; k < 5; k++) {
    vk_obj3d_insertmorphanim(o, k);
    vk_obj3d_setindexedmorphanim(o, k, 0, 10.0f * k, 0, 0);
    vk_obj3d_setindexedmorphanim(o, k, 1, 0, 100.0f * k, 0);
  }
  ASSERT_EQ(o->nbmorphanim, 5);
  struct Case {
    uint32_t speed, count;
    float x, y;
  } cases[] = {
      {0x10000, 9, 10, 100},    // 9 mod 4 = 1, weight 0
      {0x8000, 3, 15, 150},     // 0x18000: frames 1 and 2 at 128/256
      {0x10000, 4, 0, 0},       // 4 mod 4 = 0: back to frame 0, the last frame only ends an interval
      {0x4000, 3, 7.5f, 75},    // 0xc000: frame 0, weight 192/256
  };
  for (const Case &c : cases) {
    road.morphspeed = c.speed;
    road.count = c.count;
    o->animcount = static_cast<int>(c.count);
    vk_obj3d_updatemorph(&road, o);
    EXPECT_FLOAT_EQ(o->pointsrc3d[0].x, c.x) << c.speed << " " << c.count;
    EXPECT_FLOAT_EQ(o->pointsrc3d[1].y, c.y) << c.speed << " " << c.count;
  }
  // One frame: that frame whatever the clock says.
  vk_obj3d_deletemorphanim(o, 1, 4);
  ASSERT_EQ(o->nbmorphanim, 1);
  road.count = 77;
  o->animcount = 77;
  vk_obj3d_updatemorph(&road, o);
  EXPECT_FLOAT_EQ(o->pointsrc3d[0].x, 0);
}

// The environment mapping per face shape: triangles, larger and smaller faces, face points on no
// normal (127, 127), a face whose run lies past the face points (left alone) and effect channels.
TEST_F(Obj3dRoadTest, EnvironmentMappingFaceShapes) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  for (int i = 0; i < 6; i++) t.point(static_cast<float>(i), 0, 0);
  t.normals();
  const struct {
    std::initializer_list<int> points;
    int nbchannel, effectchannel;
  } faces[] = {
      {{0, 1, 2}, 1, 3},        // triangle, channel 0
      {{3, 4, 5, 0}, 4, 2},     // quad, channel 2
      {{1}, 2, 3},              // one point, the last channel 1
      {{5, -1, 6}, 3, 1},       // points before and past the normals
      {{2, 3, 4, 5, 0}, 4, 3},  // five points, channel 3
      {{4, 2, 1}, 2, 0},        // triangle, channel 0
  };
  for (const auto &f : faces) {
    const int face = t.face(f.points);
    o->face[face].nbchannel = static_cast<uint8_t>(f.nbchannel);
    o->face[face].effectchannel = static_cast<uint8_t>(f.effectchannel);
  }
  // A last triangle whose run lies past the face points.
  const int last = t.face({0, 1, 2});
  o->face[last].firstpointface = o->nbpointface - 1;
  ASSERT_EQ(o->nbnormal, 6);
  for (int i = 0; i < o->nbnormal; i++) o->normaldst[i] = {0.125f * static_cast<float>(i) - 0.5f, 0.25f - 0.0625f * i, 9};
  for (int k = 0; k < o->nbpointface; k++)
    for (int c = 0; c < 4; c++) o->pointface[k].coordx[c] = o->pointface[k].coordy[c] = -7;
  o->flag = vk_obj3d_flagenvmap;
  vk_obj3d_updateenvmap(&road, o);
  int k = 0;
  for (const auto &f : faces) {
    const int c = std::min(f.effectchannel, f.nbchannel - 1);
    for (int p : f.points) {
      const vk_tobj3dpointface &pf = o->pointface[k++];
      const bool normal = p >= 0 && p < o->nbnormal;
      const float x = normal ? o->normaldst[p].x : 0.0f, y = normal ? o->normaldst[p].y : 0.0f;
      EXPECT_EQ(pf.coordx[c], x * 127.0f + 127.0f) << "face point " << k - 1;
      EXPECT_EQ(pf.coordy[c], y * 127.0f + 127.0f) << "face point " << k - 1;
      for (int other = 0; other < 4; other++)
        if (other != c) {
          EXPECT_EQ(pf.coordx[other], -7.0f) << "face point " << k - 1 << ", channel " << other;
        }
    }
  }
  for (; k < o->nbpointface; k++) EXPECT_EQ(o->pointface[k].coordx[0], -7.0f) << "face point " << k << " of no face";
}

TEST_F(Obj3dRoadTest, MappingsChannelHiddenAndEnvlight) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  t.normals();
  for (int f = 0; f < o->nbface; f++) o->face[f].nbchannel = 2;  // effect channel 3 writes channel 1
  // Normals along z, rotated by the identity.
  for (int i = 0; i < 8; i++) vk_obj3d_setnormalsrc(o, i, 0.6f, -0.8f, i & 4 ? 1.0f : -1.0f);
  vk_math_matrixsetidentity(&o->matrix);
  vk_math_matrixsetidentity(&o->absmatrix);
  vk_obj3d_transformnormals(o);
  vk_obj3d_updateenvmap(&road, o);
  EXPECT_TRUE(o->flag & vk_obj3d_flagdynamicuvset);
  const vk_tobj3dpointface &pf = o->pointface[0];
  EXPECT_FLOAT_EQ(pf.coordx[1], 0.6f * 127 + 127);
  EXPECT_FLOAT_EQ(pf.coordy[1], -0.8f * 127 + 127);
  EXPECT_EQ(pf.coordx[0], 0.0f);
  vk_obj3d_updateabsmap(&road, o);
  EXPECT_FLOAT_EQ(pf.coordy[1], 127 + 0.8f * 127);
  // Hidden: nothing written, bit 20 not set.
  o->flag = vk_obj3d_flaghidden | vk_obj3d_flagenvmap;
  o->pointface[0].coordx[1] = 5;
  vk_obj3d_updateenvmap(&road, o);
  vk_obj3d_updaterefmap(&road, o);
  EXPECT_EQ(o->pointface[0].coordx[1], 5.0f);
  EXPECT_FALSE(o->flag & vk_obj3d_flagdynamicuvset);
  // Environment light replaces the colour by |nz x L| truncated, low 8 bits; alpha stays.
  road.envlightcolor[0] = 200;
  road.envlightcolor[1] = 100.9f;
  road.envlightcolor[2] = 300;
  o->pointface[0].colordst[0] = 77;
  vk_obj3d_updateenvlight(&road, o);
  EXPECT_TRUE(o->flag & vk_obj3d_flagdynamiclightset);
  EXPECT_EQ(o->pointface[0].colordst[0], 77);
  EXPECT_EQ(o->pointface[0].colordst[1], 200);
  EXPECT_EQ(o->pointface[0].colordst[2], 100);
  EXPECT_EQ(o->pointface[0].colordst[3], 300 & 255);
}

TEST_F(Obj3dRoadTest, AnimatedMaterialAdvancesBySpeed) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  t.cube();
  vk_tmaterial3d *m = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(3 * sizeof(vk_tmaterial3d), VK_HERE));
  m[0].animationtype = vk_material3d_animationtexture;
  m[0].animationspeed = 0x8000;
  m[0].animationnext = 1;
  m[1].animationtype = vk_material3d_animationtexture;
  m[1].animationspeed = 0x10000 - 1;  // 0xffff: almost every display
  m[1].animationnext = 0;
  m[2].animationnext = -1;
  road.nbmaterial3d = 3;
  road.material3d = m;
  int changes = 0;
  for (uint32_t count = 1; count <= 8; count++) {
    road.previouscount = count - 1;
    road.count = count;
    int before = o->face[0].material[0];
    o->face[0].material[1] = 2;
    vk_obj3d_updateanimatedmaterial(&road, o);
    EXPECT_EQ(o->face[0].material[1], 2);
    if (o->face[0].material[0] != before) changes++;
  }
  // Material 0 (speed 0x8000) moves on at counts 2, 4, 6, 8; material 1 at each of 3, 5, 7 that
  // follows one of them; every face moved at most one step per display.
  EXPECT_GE(changes, 4);
  vk_mem_dealloc(m, VK_HERE);
}

}  // namespace
