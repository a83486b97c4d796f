// Transforms, visibility and intersection tests, collision registers and the engine's settings:
// tables of the edge cases, and the bad input a script can hand in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "eng3d/vk_eng3d.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"

namespace {

class Eng3dVolumeTest : public VkRenderTest {};

const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

TEST_F(Eng3dVolumeTest, TransformsBlendsAndMorphs) {
  vk_tvector3 *buffer = static_cast<vk_tvector3 *>(vk_mem_clearalloc(9 * sizeof(vk_tvector3), VK_HERE));
  vk_tvector3 *src = buffer, *dst = buffer + 3, *dst2d = buffer + 6;
  vk_tmatrix *rotation = static_cast<vk_tmatrix *>(vk_mem_clearalloc(sizeof(vk_tmatrix), VK_HERE));
  *rotation = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};  // a quarter turn about z
  vk_tdrivertransform *t = static_cast<vk_tdrivertransform *>(vk_mem_clearalloc(sizeof(vk_tdrivertransform), VK_HERE));
  t->src = src;
  t->dst = dst;
  t->dst2d = dst2d;
  t->matrix = rotation;
  t->nbpoint = 3;
  t->posx = 1;
  t->posy = 2;
  t->posz = 3;
  t->centerx = 160;
  t->centery = 120;
  src[0] = {1, 0, 10};
  src[1] = {0, 2, 0.5f - 3};  // camera z 0.5: projected as if at 1, keeps 0.5
  src[2] = {4, 4, 97};
  vk_eng3d_rotatepts2d(t);
  EXPECT_FLOAT_EQ(dst[0].x, 1);
  EXPECT_FLOAT_EQ(dst[0].y, 3);
  EXPECT_FLOAT_EQ(dst[0].z, 13);
  float fov = vk_eng3d_getgenericfov();
  EXPECT_FLOAT_EQ(dst2d[0].x, 160 + 1 / (13 * fov));
  EXPECT_FLOAT_EQ(dst2d[1].x, 160 + -1 / fov);
  EXPECT_FLOAT_EQ(dst2d[1].z, 0.5f);
  // Blend 0 keeps dst (but reprojects), 1 is the plain form.
  vk_tvector3 before = dst[2];
  src[2] = {100, 100, 100};
  t->blend = 0;
  vk_eng3d_rotateblendpts2d(t);
  EXPECT_EQ(dst[2].x, before.x);
  t->blend = 1;
  vk_eng3d_rotateblendpts3dfix(t);
  EXPECT_FLOAT_EQ(dst[2].x, 101);
  vk_eng3d_rotatenorm3d(t);
  EXPECT_FLOAT_EQ(dst[0].x, 0);
  EXPECT_FLOAT_EQ(dst[0].y, 1);
  // nbpoint 0 or negative touches nothing.
  vk_tvector3 copy[9];
  memcpy(copy, buffer, sizeof copy);
  for (int n : {0, -4}) {
    t->nbpoint = n;
    vk_eng3d_rotatepts2d(t);
    vk_eng3d_morph3d(t);
    EXPECT_EQ(memcmp(copy, buffer, sizeof copy), 0);
  }
  // Morph: factor 0 copies dst into src, 1 copies dst2d.
  t->nbpoint = 3;
  t->factor = 0;
  vk_eng3d_morph3d(t);
  EXPECT_EQ(memcmp(src, dst, 3 * sizeof(vk_tvector3)), 0);
  t->factor = 1;
  vk_eng3d_morph3d(t);
  EXPECT_EQ(memcmp(src, dst2d, 3 * sizeof(vk_tvector3)), 0);
  vk_mem_dealloc(t, VK_HERE);
  vk_mem_dealloc(rotation, VK_HERE);
  vk_mem_dealloc(buffer, VK_HERE);
}

// What one point of a transform gives, taken one point after another in the same memory: the
// arithmetic in the order the engine writes it (rotation rows, then the position; the blend from the
// old value; the projection at max(depth, 1)).
struct transformform {
  const char *name;
  void (*call)(vk_tdrivertransform *);
  bool rotate, translate, blend, project;
};

void onepointatatime(const transformform &f, const vk_tdrivertransform &t, vk_tvector3 *src, vk_tvector3 *dst,
                     vk_tvector3 *dst2d, const vk_tmatrix &matrix) {
  const float fov = vk_eng3d_getgenericfov();
  for (int i = 0; i < t.nbpoint; i++) {
    const vk_tvector3 s = src[i];
    const float *m = matrix.m;
    const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!f.rotate) m = one;
    const float px = f.translate ? t.posx : 0, py = f.translate ? t.posy : 0, pz = f.translate ? t.posz : 0;
    float x = m[0] * s.x + m[1] * s.y + m[2] * s.z + px;
    float y = m[3] * s.x + m[4] * s.y + m[5] * s.z + py;
    float z = m[6] * s.x + m[7] * s.y + m[8] * s.z + pz;
    vk_tvector3 &d = dst[i];
    if (f.blend) {
      d.x += t.blend * (x - d.x);
      d.y += t.blend * (y - d.y);
      d.z += t.blend * (z - d.z);
    } else {
      d = {x, y, z};
    }
    if (f.project) {
      const float k = 1.0f / ((d.z < 1.0f ? 1.0f : d.z) * fov);
      dst2d[i].x = d.x * k + t.centerx;
      dst2d[i].y = d.y * k + t.centery;
      dst2d[i].z = d.z;
    }
  }
}

// Whether two runs of vectors hold the same floats bit for bit (any two values that are not numbers
// count as equal: which one an operation passes on is not part of the result).
bool samebits(const vk_tvector3 *a, const vk_tvector3 *b, int count) {
  const float *x = &a->x, *y = &b->x;
  for (int i = 0; i < 3 * count; i++)
    if (memcmp(&x[i], &y[i], 4) != 0 && !(std::isnan(x[i]) && std::isnan(y[i]))) return false;
  return true;
}

TEST_F(Eng3dVolumeTest, EveryTransformEqualsOnePointAtATimeToTheBit) {
  const transformform forms[] = {
      {"rotatepts2d", vk_eng3d_rotatepts2d, true, true, false, true},
      {"rotateblendpts2d", vk_eng3d_rotateblendpts2d, true, true, true, true},
      {"rotatepts2dfix", vk_eng3d_rotatepts2dfix, false, true, false, true},
      {"rotateblendpts2dfix", vk_eng3d_rotateblendpts2dfix, false, true, true, true},
      {"rotatepts3d", vk_eng3d_rotatepts3d, true, true, false, false},
      {"rotatepts3dfix", vk_eng3d_rotatepts3dfix, false, true, false, false},
      {"rotateblendpts3d", vk_eng3d_rotateblendpts3d, true, true, true, false},
      {"rotateblendpts3dfix", vk_eng3d_rotateblendpts3dfix, false, true, true, false},
      {"rotatenorm3d", vk_eng3d_rotatenorm3d, true, false, false, false},
      {"rotateblendnorm3d", vk_eng3d_rotateblendnorm3d, true, false, true, false},
  };
  // Where the three arrays lie in one buffer of 3 x 1100 vectors (offsets in vectors): apart,
  // in place, output over output, and overlapping by one or a few vectors (one point at a time
  // then reads what the previous point wrote).
  const struct {
    const char *name;
    int src, dst, dst2d;
  } layouts[] = {
      {"apart", 0, 1100, 2200}, {"dst over src", 0, 0, 2200}, {"dst2d over dst", 0, 1100, 1100},
      {"dst2d over src", 0, 1100, 0}, {"dst one past src", 0, 1, 2200}, {"dst2d two before dst", 0, 1102, 1100},
  };
  const float special[] = {0.0f, -0.0f, 1.0f, 0.5f, -3.0f, NAN, INFINITY, -INFINITY, 1e-40f, 3e38f};
  std::mt19937 random(1141);
  std::uniform_real_distribution<float> value(-50, 150);
  const int total = 3 * 1100;
  std::vector<vk_tvector3> start(total);
  for (int i = 0; i < total; i++) {
    float *c = &start[i].x;
    for (int k = 0; k < 3; k++) c[k] = random() % 7 == 0 ? special[random() % 10] : value(random);
  }
  vk_tvector3 *engine = static_cast<vk_tvector3 *>(vk_mem_clearalloc(total * sizeof(vk_tvector3), VK_HERE));
  std::vector<vk_tvector3> model(total);
  vk_tmatrix *matrix = static_cast<vk_tmatrix *>(vk_mem_clearalloc(sizeof(vk_tmatrix), VK_HERE));
  *matrix = {{0.8f, -0.6f, 0.0f, 0.36f, 0.48f, -0.8f, 0.48f, 0.64f, 0.6f}};
  vk_tdrivertransform *t = static_cast<vk_tdrivertransform *>(vk_mem_clearalloc(sizeof(vk_tdrivertransform), VK_HERE));
  for (const auto &f : forms)
    for (const auto &l : layouts)
      for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 17, 1003}) {
        memcpy(engine, start.data(), total * sizeof(vk_tvector3));
        model = start;
        t->src = engine + l.src;
        t->dst = engine + l.dst;
        t->dst2d = engine + l.dst2d;
        t->matrix = matrix;
        t->nbpoint = n;
        t->posx = 1.5f;
        t->posy = -2.25f;
        t->posz = 30;
        t->centerx = 160;
        t->centery = 120;
        t->blend = 0.375f;
        f.call(t);
        onepointatatime(f, *t, model.data() + l.src, model.data() + l.dst, model.data() + l.dst2d, *matrix);
        EXPECT_TRUE(samebits(engine, model.data(), total)) << f.name << ", " << l.name << ", " << n << " points";
      }
  // The morph: src = a + factor (b - a) per coordinate, in the same layouts (src, a, b).
  for (const auto &l : layouts)
    for (int n : {1, 3, 4, 5, 8, 11, 16, 1003}) {
      memcpy(engine, start.data(), total * sizeof(vk_tvector3));
      model = start;
      t->src = engine + l.src;
      t->dst = engine + l.dst;
      t->dst2d = engine + l.dst2d;
      t->nbpoint = n;
      t->factor = 0.3f;
      vk_eng3d_morph3d(t);
      vk_tvector3 *src = model.data() + l.src, *a = model.data() + l.dst, *b = model.data() + l.dst2d;
      for (int i = 0; i < n; i++) {
        src[i].x = a[i].x + 0.3f * (b[i].x - a[i].x);
        src[i].y = a[i].y + 0.3f * (b[i].y - a[i].y);
        src[i].z = a[i].z + 0.3f * (b[i].z - a[i].z);
      }
      EXPECT_TRUE(samebits(engine, model.data(), total)) << "morph, " << l.name << ", " << n << " points";
    }
  vk_mem_dealloc(t, VK_HERE);
  vk_mem_dealloc(matrix, VK_HERE);
  vk_mem_dealloc(engine, VK_HERE);
}

TEST_F(Eng3dVolumeTest, SphereAndBoxVisibility) {
  const vk_teng3dstate &e = vk_eng3d_state;
  const struct {
    float x, y, z, r;
    int flags;
  } spheres[] = {
      {0, 0, 100, 5, 0x10000},           // inside
      {0, 0, -10, 5, 0},                 // behind
      {0, 0, 0.5f, 0.4f, 0},             // c.z + r < 1 even though it would project on screen
      {0, 0, 2, 5, 0x18000 | 0x6000},    // across the near plane, and over every edge up close
      {0, 0, 40000, 5, 0},               // beyond the far limit
      {0, 0, 32765, 5, 0x18000},         // across the far limit
      {-170, 0, 100, 5, 0},              // left of the window
      {-130, 0, 100, 30, 0x12000},       // across the left edge
      {0, 100, 100, 30, 0x14000},        // across the bottom edge
  };
  for (const auto &s : spheres)
    EXPECT_EQ(vk_eng3d_checkspherevisibility(0, 0, 0, nullptr, s.x, s.y, s.z, s.r), s.flags) << s.x << " " << s.y << " " << s.z;
  // With the camera matrix and position: the same sphere seen from a turned camera.
  const vk_tmatrix turned = {{-1, 0, 0, 0, 1, 0, 0, 0, -1}};
  EXPECT_EQ(vk_eng3d_checkspherevisibility(0, 0, 50, &turned, 0, 0, 0, 5), 0x10000);
  EXPECT_EQ(vk_eng3d_checkspherevisibility(0, 0, 50, &identity, 0, 0, 0, 5), 0);
  // Projections: a null matrix projects the plain offset.
  float x = 10, y = 20, z = 110, r = 5;
  vk_eng3d_getspherevisibilitymin(0, 0, 10, nullptr, &x, &y, &z, &r);
  EXPECT_FLOAT_EQ(x, e.centerxf + 10 / (100 * e.genericfov));
  EXPECT_FLOAT_EQ(z, 100);
  EXPECT_FLOAT_EQ(r, 5 / (100 * e.genericfov));
  x = 0, y = 0, z = 100, r = 10;
  vk_eng3d_getspherevisibilitymax(0, 0, 0, nullptr, &x, &y, &z, &r);
  EXPECT_FLOAT_EQ(r, 10 / (90 * e.genericfov));
  // Boxes.
  const struct {
    float x, y, z, sx, sy, sz;
    int flags;
  } boxes[] = {
      {0, 0, 100, 5, 5, 5, 0x10000},  {0, 0, -100, 5, 5, 5, 0},           {0, 0, 3, 5, 5, 5, 0x18000 | 0x6000},
      {-130, 0, 100, 30, 5, 5, 0x12000}, {0, 0, 40000, 5, 5, 5, 0},     {0, -100, 100, 5, 30, 5, 0x14000},
  };
  for (const auto &b : boxes)
    EXPECT_EQ(vk_eng3d_checkboxvisibility(0, 0, 0, &identity, b.x, b.y, b.z, b.sx, b.sy, b.sz), b.flags) << b.x << " " << b.z;
  float xmin, xmax, ymin, ymax, zmin, zmax;
  vk_eng3d_getboxvisibilitymax(0, 0, 0, nullptr, 0, 0, 100, 5, 6, 7, &xmin, &xmax, &ymin, &ymax, &zmin, &zmax);
  EXPECT_FLOAT_EQ(xmin, e.centerxf - 5);  // not projected without a matrix
  EXPECT_FLOAT_EQ(ymax, e.centeryf + 6);
  EXPECT_FLOAT_EQ(zmin, 93);
  // The inner extent: the corners nearest the centre; collapsed when a corner is behind; a null
  // matrix is no rotation.
  vk_eng3d_getboxvisibilitymin(0, 0, 0, nullptr, 0, 0, 100, 5, 6, 7, &xmin, &xmax, &ymin, &ymax, &zmin, &zmax);
  EXPECT_FLOAT_EQ(xmin, e.centerxf - 5 / (107 * e.genericfov));
  EXPECT_FLOAT_EQ(xmax, e.centerxf + 5 / (107 * e.genericfov));
  EXPECT_FLOAT_EQ(zmin, 93);
  EXPECT_FLOAT_EQ(zmax, 107);
  vk_eng3d_getboxvisibilitymin(0, 0, 0, &identity, 0, 0, 5, 5, 6, 7, &xmin, &xmax, &ymin, &ymax, &zmin, &zmax);
  EXPECT_FLOAT_EQ(xmin, xmax);
  EXPECT_FLOAT_EQ(zmin, -2);
  EXPECT_FLOAT_EQ(zmax, -2);
}

TEST_F(Eng3dVolumeTest, Intersections) {
  enum { out = vk_eng3d_intersectionoutside, part = vk_eng3d_intersectionpartial };
  enum { in = vk_eng3d_intersectioninside, cover = vk_eng3d_intersectioncover };
  const struct {
    float a[4], b[4];
    int result;
  } spheres[] = {{{0, 0, 0, 1}, {0, 0, 0, 2}, in},  {{0, 0, 0, 2}, {0, 0, 0, 1}, cover}, {{0, 0, 0, 1}, {0, 0, 0, 1}, part},
                 {{0, 0, 0, 1}, {3, 0, 0, 1}, out}, {{0, 0, 0, 1}, {2, 0, 0, 1}, part}};
  for (const auto &s : spheres)
    EXPECT_EQ(vk_eng3d_checkspheretosphereintersection(s.a[0], s.a[1], s.a[2], s.a[3], s.b[0], s.b[1], s.b[2], s.b[3]), s.result);
  const struct {
    float a[6], b[6];
    int result;
  } boxes[] = {
      {{0, 0, 0, 1, 1, 1}, {2, 0, 0, 1, 1, 1}, part},   // touching: partial, not outside
      {{0, 0, 0, 1, 1, 1}, {2.5f, 0, 0, 1, 1, 1}, out},
      {{0, 0, 5, 1, 1, 0}, {0, 0, -9, 4, 4, 0}, in},    // flat boxes: z ignored
      {{0, 0, -9, 4, 4, 0}, {0, 0, 5, 1, 1, 0}, cover},
      {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, part},
  };
  for (const auto &b : boxes)
    EXPECT_EQ(vk_eng3d_checkboxtoboxintersection(b.a[0], b.a[1], b.a[2], b.a[3], b.a[4], b.a[5], b.b[0], b.b[1], b.b[2],
                                                 b.b[3], b.b[4], b.b[5]),
              b.result);
  EXPECT_EQ(vk_eng3d_checkspheretoboxintersection(0, 0, 0, 1, 0, 0, 0, 10, 10, 10), in);
  EXPECT_EQ(vk_eng3d_checkspheretoboxintersection(10, 10, 10, 1, 0, 0, 0, 10, 10, 10), part);
  EXPECT_EQ(vk_eng3d_checkspheretoboxintersection(30, 30, 30, 1, 0, 0, 0, 10, 10, 10), out);
  // A sphere around the whole box passes near its edges: partial.
  EXPECT_EQ(vk_eng3d_checkspheretoboxintersection(0, 0, 0, 50, 0, 0, 0, 10, 10, 10), part);
}

TEST_F(Eng3dVolumeTest, RegistersAndSettings) {
  vk_eng3d_setcol3dtype(99);
  vk_eng3d_setcol3dsector(4);
  vk_eng3d_setcol3dpos(1, 2, 3);
  vk_eng3d_setcol3dnorm(0, 1, 0);
  EXPECT_EQ(vk_eng3d_getcol3dtype(), 99);  // no range check
  float x, y, z;
  vk_eng3d_getcol3dnorm(&x, &y, &z);
  EXPECT_EQ(y, 1.0f);
  // A reinstall clears every register.
  vk_eng3d_uninstall();
  vk_eng3d_install(0, 10);
  EXPECT_EQ(vk_eng3d_getcol3dtype(), 0);
  EXPECT_EQ(vk_eng3d_getcol3dsector(), 0);
  vk_eng3d_getcol3dpos(&x, &y, &z);
  EXPECT_EQ(x + y + z, 0.0f);
  // Welding size through the field store (the shell declares the key); conversions; wireframe
  // switches.
  EXPECT_EQ(vk_eng3d_getweldingsize(), 0.0f);  // no key
  vk_tfield *saved = vk_sys_getfield(), *field = vk_field_new();
  vk_sys_setfield(field);
  vk_field_insertkey(field, "importer_weldingsize", "32", "");
  vk_eng3d_setweldingsize(1.5f);
  EXPECT_EQ(vk_field_getnamedkeyint(vk_sys_getfield(), "importer_weldingsize", -1), 384);
  EXPECT_EQ(vk_eng3d_getweldingsize(), 1.5f);
  vk_eng3d_setweldingsize(NAN);
  EXPECT_EQ(vk_eng3d_getweldingsize(), 0.0f);
  vk_eng3d_setweldingsize(1000);
  EXPECT_EQ(vk_eng3d_getweldingsize(), 256.0f);
  // A get passes a stored key through the setter: a value out of range is clamped and the key
  // holds the clamped value afterwards (kept).
  const struct {
    const char *stored;
    float size;
    int key;
  } keys[] = {{"100000", 256.0f, 65536}, {"-512", 0.0f, 0}, {"385", 385.0f / 256.0f, 385}, {"65537", 256.0f, 65536}};
  for (const auto &k : keys) {
    vk_field_setnamedkeyvalue(field, "importer_weldingsize", k.stored);
    EXPECT_EQ(vk_eng3d_getweldingsize(), k.size) << k.stored;
    EXPECT_EQ(vk_field_getnamedkeyint(field, "importer_weldingsize", -1), k.key) << k.stored;
  }
  vk_sys_setfield(saved);
  vk_field_free(field);
  EXPECT_FLOAT_EQ(vk_eng3d_convertscreentorenderx(160), 128);
  EXPECT_FLOAT_EQ(vk_eng3d_convertrendertoscreeny(128), 120);
  vk_eng3d_switchtowireframe();
  EXPECT_TRUE(vk_eng3d_getflag() & vk_eng3d_flagwireframe);
  vk_eng3d_switchtozbuffer();
  EXPECT_FALSE(vk_eng3d_getflag() & vk_eng3d_flagwireframe);
  vk_eng3d_state.flag |= vk_eng3d_flaghardwarerender;
  vk_eng3d_switchtowireframe();
  EXPECT_FALSE(vk_eng3d_getflag() & vk_eng3d_flagwireframe);
  vk_eng3d_state.flag &= ~vk_eng3d_flaghardwarerender;
  EXPECT_EQ(vk_eng3d_getindexedmaterial3d(vk_eng3d_getnbmaterial3d()), nullptr);
  vk_tmaterial3d stranger{};
  EXPECT_EQ(vk_eng3d_getmaterial3dindex(&stranger), -1);
  // The install's centre lies a pixel right of setclipping's for an even width (kept).
  EXPECT_EQ(vk_eng3d_state.centerx, 160);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  EXPECT_EQ(vk_eng3d_state.centerx, 159);
}

}  // namespace
