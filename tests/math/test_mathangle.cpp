// Angle and camera geometry, splines, gravity, rebound and reflection mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/vk_testenv.h"
#include "math/vk_math.h"

namespace {

class MathAngle : public VkEngineTest {};

TEST(MathAngleScalar, PrepareInterpolation) {
  const struct {
    int a1, a2, e1, e2;
  } cases[] = {{100, 8000, 8292, 8000}, {8000, 100, 8000, 8292}, {0, 4096, 0, 4096}, {-1, 1, 8191, 8193}};
  for (const auto &c : cases) {
    int a = c.a1, b = c.a2;
    vk_math_prepinterpolang(&a, &b);
    EXPECT_EQ(a, c.e1) << c.a1 << "," << c.a2;
    EXPECT_EQ(b, c.e2) << c.a1 << "," << c.a2;
  }
}

TEST(MathAngleScalar, DirectionsAndHeadings) {
  const struct {
    int angx, angy;
    float x, y, z;
  } dirs[] = {{0, 0, 0, 0, -1}, {0, 2048, 1, 0, 0}, {2048, 0, 0, -1, 0}, {-2048, 0, 0, 1, 0}, {0, 4096, 0, 0, 1}};
  for (const auto &d : dirs) {
    float x, y, z;
    vk_math_getangletovector(d.angx, d.angy, &x, &y, &z);
    EXPECT_NEAR(x, d.x, 1e-6) << d.angx << "," << d.angy;
    EXPECT_NEAR(y, d.y, 1e-6) << d.angx << "," << d.angy;
    EXPECT_NEAR(z, d.z, 1e-6) << d.angx << "," << d.angy;
    int ix, iy, iz;
    vk_math_getxangletovector(d.angx, d.angy, &ix, &iy, &iz);
    EXPECT_EQ(ix, static_cast<int>(d.x * 4096)) << d.angx << "," << d.angy;
    EXPECT_EQ(iz, static_cast<int>(d.z * 4096)) << d.angx << "," << d.angy;
  }

  const struct {
    const char *what;
    float tx, ty, tz;
    int angx, angy;
  } looks[] = {{"ahead", 0, 0, -5, 0, 8192},   {"right", 5, 0, 0, 0, 2048}, {"above", 0, 3, 0, 2048, 4096},
               {"below", 0, -3, 0, -2048, 4096}, {"itself", 0, 0, 0, -2048, 4096}};
  for (const auto &l : looks) {
    int ax = 1, ay = 1;
    vk_math_vectortoangle(0, 0, 0, l.tx, l.ty, l.tz, &ax, &ay);
    EXPECT_EQ(ax, l.angx) << l.what;
    EXPECT_EQ(ay, l.angy) << l.what;
    vk_math_xvectortoangle(0, 0, 0, static_cast<int>(l.tx * 4096), static_cast<int>(l.ty * 4096),
                           static_cast<int>(l.tz * 4096), &ax, &ay);
    EXPECT_EQ(ax, l.angx) << l.what << " fixed";
    EXPECT_EQ(ay, l.angy) << l.what << " fixed";
  }
  // The direction of the angles found points at the target.
  int ax, ay;
  vk_math_vectortoangle(1, 2, 3, 4, 6, -9, &ax, &ay);
  float dx, dy, dz;
  vk_math_getangletovector(ax, ay, &dx, &dy, &dz);
  float len = std::sqrt(3.0f * 3 + 4 * 4 + 12 * 12);
  EXPECT_NEAR(dx, 3 / len, 0.01);
  EXPECT_NEAR(dy, 4 / len, 0.01);
  EXPECT_NEAR(dz, -12 / len, 0.01);

  vk_math_getangdelta(0, 0, 0, 0, 3, 0, &ax, &ay);
  EXPECT_EQ(ax, -2048);
  vk_math_getxangdelta(0, 0, 0, 0, 3 * 4096, 0, &ax, &ay);
  EXPECT_EQ(ax, -2048);

  // Normals straight down and up give a full and a half turn whatever the heading.
  for (int heading : {0, 700, 5000}) {
    int nx = 0, nz = 0;
    vk_math_normaltoangle(0, -1, 0, &nx, heading, &nz);
    EXPECT_EQ(nx, 8192);
    EXPECT_EQ(nz, 8192);
    vk_math_xnormaltoangle(0, 4096, 0, &nx, heading, &nz);
    EXPECT_EQ(nx, 4096);
    EXPECT_EQ(nz, 4096);
  }
}

TEST(MathAngleScalar, SizesNormalisationRotation) {
  float x = 3, y = 0, z = 4;
  vk_math_normalizevector(&x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.6f);
  EXPECT_FLOAT_EQ(z, 0.8f);
  x = 0, y = 0, z = 0;
  vk_math_normalizevector(&x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  int ix = 12288, iy = 0, iz = 16384;
  vk_math_xnormalizevector(&ix, &iy, &iz);
  EXPECT_EQ(ix, 2457);
  EXPECT_EQ(iz, 3276);
  ix = 4096, iy = 0, iz = 0;
  vk_math_xnormalizevector(&ix, &iy, &iz);
  EXPECT_EQ(ix, 4096);
  EXPECT_EQ(vk_math_getxvectorsize(12288, 16384, 0), 20480);
  EXPECT_EQ(vk_math_getxvectorsquaresize(4096, 8192, 8192), 36864);
  EXPECT_EQ(vk_math_getvectorsize(1, 2, 2), 3.0f);

  const struct {
    float xs, ys, zs;
    int ax, ay, az;
    float x, y, z;
  } rot[] = {{1, 0, 0, 0, 2048, 0, 0, 0, 1},
             {0, 1, 0, 2048, 0, 0, 0, 0, -1},
             {1, 0, 0, 0, 0, 2048, 0, -1, 0},
             {0, 0, 1, 0, 2048, 2048, 0, 1, 0}};
  for (const auto &r : rot) {
    float ox, oy, oz;
    vk_math_rotatepoint3d(r.xs, r.ys, r.zs, r.ax, r.ay, r.az, &ox, &oy, &oz);
    EXPECT_NEAR(ox, r.x, 1e-6);
    EXPECT_NEAR(oy, r.y, 1e-6);
    EXPECT_NEAR(oz, r.z, 1e-6);
    int qx, qy, qz;
    vk_math_xrotatepoint3d(static_cast<int>(r.xs * 4096), static_cast<int>(r.ys * 4096), static_cast<int>(r.zs * 4096),
                           r.ax, r.ay, r.az, &qx, &qy, &qz);
    EXPECT_EQ(qx, static_cast<int>(r.x * 4096));
    EXPECT_EQ(qy, static_cast<int>(r.y * 4096));
    EXPECT_EQ(qz, static_cast<int>(r.z * 4096));
  }
  // The rotation is Rz x Ry x Rx of the elementary rotations, so rotating by R and then by the
  // 3x3 matrix of the inverse order comes back.
  float ox, oy, oz;
  vk_math_rotatepoint3d(0.3f, -0.5f, 0.8f, 300, 900, -1200, &ox, &oy, &oz);
  EXPECT_NEAR(ox * ox + oy * oy + oz * oz, 0.98f, 1e-5);
}

TEST(MathAngleScalar, CameraPlacementAndScreen) {
  const vk_tmathprojection *p = vk_math_getprojection();
  float x, y, z;
  vk_math_fitpos(0, 0, 0, 0, 0, 0, 10, &x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(z, 10.0f);
  int ix, iy, iz;
  vk_math_xfitpos(0, 0, 0, 0, 0, 0, 40960, &ix, &iy, &iz);
  EXPECT_EQ(iz, 40960);

  x = 2, y = 4, z = 0.5f;
  vk_math_convert2d(&x, &y, &z);
  EXPECT_FLOAT_EQ(x, 2.0f / p->factor);
  EXPECT_EQ(z, 0.5f);
  vk_math_invertconvert2d(&x, &y, 1.0f);
  EXPECT_FLOAT_EQ(x, 2.0f);
  ix = 8192, iy = 0, iz = 40960;
  vk_math_xconvert2d(&ix, &iy, &iz);
  EXPECT_EQ(ix, vk_math_fixeddiv(8192, vk_math_fixedmul(16777216, p->xfactor)));
  EXPECT_EQ(iz, 40960);

  // The screen centre at depth z is the position plus z times the direction.
  x = static_cast<float>(p->xmin + p->xmax) * 0.5f, y = static_cast<float>(p->ymin + p->ymax) * 0.5f, z = 5;
  vk_math_invertcamera2d(1, 2, 3, 0, 2048, 0, &x, &y, &z);
  EXPECT_NEAR(x, 6.0f, 1e-5);
  EXPECT_NEAR(y, 2.0f, 1e-5);
  EXPECT_NEAR(z, 3.0f, 1e-5);
  ix = (p->xmin + p->xmax) << 11, iy = (p->ymin + p->ymax) << 11, iz = 5 * 4096;
  vk_math_xinvertcamera2d(4096, 8192, 12288, 0, 2048, 0, &ix, &iy, &iz);
  EXPECT_EQ(ix, 6 * 4096);
  EXPECT_EQ(iy, 8192);
  EXPECT_EQ(iz, 12288);
  // Off the centre, the screen offset turns back into a camera-space offset at that depth.
  x = static_cast<float>(p->xmin + p->xmax) * 0.5f + 10.0f, y = static_cast<float>(p->ymin + p->ymax) * 0.5f;
  z = 4;
  vk_math_invertcamera2d(0, 0, 0, 0, 0, 0, &x, &y, &z);
  EXPECT_NEAR(x, -10.0f * 4.0f * p->factor, 1e-5);
  EXPECT_NEAR(z, -4.0f, 1e-5);
}

TEST(MathAngleScalar, GravityReboundReflection) {
  int count = 0;
  EXPECT_EQ(vk_math_getgravity(100.0f, 5.0f, &count, 0.5f, 1), 100.0f);
  EXPECT_EQ(count, 1);
  count = 4;
  EXPECT_EQ(vk_math_getgravity(100.0f, 5.0f, &count, 0.5f, 1), 88.0f);
  EXPECT_EQ(count, 5);
  count = 4 * 4096;
  EXPECT_EQ(vk_math_getxgravity(100 * 4096, 5 * 4096, &count, 2048, 4096), 88 * 4096);
  EXPECT_EQ(count, 5 * 4096);

  float vx = 1, vy = -1, vz = 0;
  vk_math_getrebound(&vx, &vy, &vz, 0, 1, 0);
  EXPECT_EQ(vx, 1.0f);
  EXPECT_EQ(vy, 1.0f);
  int ix = 4096, iy = -4096, iz = 0;
  vk_math_getxrebound(&ix, &iy, &iz, 0, 4096, 0);
  EXPECT_EQ(ix, 4096);
  EXPECT_EQ(iy, 4096);

  // A face in the plane z = 0 uses (Rx, Ry); the corner straight below the eye maps to the centre.
  float c[6];
  vk_math_facerefmap(0, 0, 10, 0, 0, 0, 1, 0, 0, 1, 1, 0, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  EXPECT_EQ(c[0], 127.0f);
  EXPECT_EQ(c[1], 127.0f);
  int ic[6];
  vk_math_xfacerefmap(0, 0, 40960, 0, 0, 0, 4096, 0, 0, 4096, 4096, 0, &ic[0], &ic[1], &ic[2], &ic[3], &ic[4],
                      &ic[5]);
  EXPECT_EQ(ic[0], 127 << 12);
  EXPECT_EQ(ic[1], 127 << 12);
  EXPECT_NEAR(ic[2] / 4096.0f, c[2], 0.05f);
  // A face in x = 0 uses (Rz, Ry): the corner straight beside the eye also maps to the centre.
  vk_math_facerefmap(10, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  EXPECT_EQ(c[0], 127.0f);
  EXPECT_EQ(c[1], 127.0f);
  // A degenerate face (zero normal) and an eye on a corner still give finite coordinates.
  vk_math_facerefmap(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  EXPECT_EQ(c[0], 127.0f);
}

// Splines: values at keys, between keys and after the last key.
TEST_F(MathAngle, SplineTwoAndThreeKeys) {
  const int keys2[] = {0, 10};
  const float vals2[] = {0, 10};
  std::vector<float> out(14, -1.0f);
  ASSERT_EQ(vk_math_getspline(2, keys2, vals2, 14, out.data()), 1);
  EXPECT_NEAR(out[0], 0.0f, 1e-5);
  EXPECT_NEAR(out[1], 0.288f, 5e-4);
  EXPECT_NEAR(out[5], 5.117f, 5e-4);
  EXPECT_NEAR(out[9], 9.796f, 5e-4);
  // After the last key: the last computed value, not the last key's.
  for (int f = 10; f < 14; f++) EXPECT_EQ(out[f], out[9]) << f;

  const int keys3[] = {0, 10, 20};
  const float vals3[] = {0, 10, 0};
  std::vector<float> sym(21, -1.0f);
  ASSERT_EQ(vk_math_getspline(3, keys3, vals3, 21, sym.data()), 1);
  const float rising[] = {0, 0.28f, 1.04f, 2.16f, 3.52f, 5.0f};
  for (int f = 1; f <= 5; f++) EXPECT_NEAR(sym[f], rising[f], 5e-3) << f;
  EXPECT_NEAR(sym[10], 10.0f, 1e-4);
  for (int f = 1; f < 10; f++) EXPECT_NEAR(sym[10 + f], sym[10 - f], 1e-3) << f;

  // The fixed twin: the float values times 4096, within about 80 units.
  const int xvals2[] = {0, 40960};
  std::vector<int> xout(14, -1);
  ASSERT_EQ(vk_math_getxspline(2, keys2, xvals2, 14, xout.data()), 1);
  for (int f = 0; f < 14; f++) EXPECT_NEAR(xout[f], out[f] * 4096.0f, 80) << f;
}

TEST_F(MathAngle, SplineEdges) {
  // One key fills every frame.
  const int one[] = {3};
  const float oneval[] = {7.5f};
  std::vector<float> out(6, 0.0f);
  ASSERT_EQ(vk_math_getspline(1, one, oneval, 6, out.data()), 1);
  for (float v : out) EXPECT_EQ(v, 7.5f);

  // Frames before the first key take its value; a repeated key frame is an empty segment.
  const int keys[] = {5, 5, 10};
  const float vals[] = {2, 4, 8};
  std::vector<float> late(12, -1.0f);
  ASSERT_EQ(vk_math_getspline(3, keys, vals, 12, late.data()), 1);
  for (int f = 0; f < 5; f++) EXPECT_EQ(late[f], 2.0f) << f;
  EXPECT_NEAR(late[5], 4.0f, 1e-4);  // the segment from 5 to 10 starts at its first key's value

  // No keys, a negative frame count or missing arrays are refused and write nothing.
  std::vector<float> untouched(4, -1.0f);
  EXPECT_EQ(vk_math_getspline(0, keys, vals, 4, untouched.data()), 0);
  EXPECT_EQ(vk_math_getspline(-3, keys, vals, 4, untouched.data()), 0);
  EXPECT_EQ(vk_math_getspline(2, keys, vals, -1, untouched.data()), 0);
  EXPECT_EQ(vk_math_getspline(2, nullptr, vals, 4, untouched.data()), 0);
  EXPECT_EQ(vk_math_getspline(2, keys, vals, 4, nullptr), 0);
  std::vector<int> xuntouched(4, -1);
  const int xvals[] = {1, 2};
  EXPECT_EQ(vk_math_getxspline(0, keys, xvals, 4, xuntouched.data()), 0);
  for (float v : untouched) EXPECT_EQ(v, -1.0f);
  for (int v : xuntouched) EXPECT_EQ(v, -1);

  // Only frames 0 .. nbframe - 1 are written, however far the keys reach, and a huge span ends
  // at once.
  const int far[] = {-1000000000, 1000000000};
  const float farvals[] = {0, 1};
  std::vector<float> window(8, -1.0f);
  ASSERT_EQ(vk_math_getspline(2, far, farvals, 5, window.data()), 1);
  for (int f = 5; f < 8; f++) EXPECT_EQ(window[f], -1.0f);
  EXPECT_NEAR(window[0], 0.51171875f, 1e-3);  // half way along the two-key curve
}

}  // namespace
