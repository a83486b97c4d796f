// Quaterns: products, matrices, angles, axes and interpolation against scipy's rotations
// (quaterns.txt, written by gen_mathfixtures.py), documented cases, and the fixed twins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "math/mathfixture.h"
#include "math/vk_math.h"

namespace {

class MathQuat : public VkEngineTest {};

vk_tquatern rotation(const double *q) {
  vk_tquatern r = {};
  r.x = static_cast<float>(q[0]), r.y = static_cast<float>(q[1]), r.z = static_cast<float>(q[2]);
  r.w = static_cast<float>(q[3]);
  return r;
}

// Equal up to the sign of the whole quaternion (q and -q are the same rotation).
void expectsamerotation(const vk_tquatern &q, const double *e, double tolerance, const std::string &what) {
  double sign = (q.x * e[0] + q.y * e[1] + q.z * e[2] + q.w * e[3]) < 0 ? -1.0 : 1.0;
  EXPECT_NEAR(q.x, sign * e[0], tolerance) << what;
  EXPECT_NEAR(q.y, sign * e[1], tolerance) << what;
  EXPECT_NEAR(q.z, sign * e[2], tolerance) << what;
  EXPECT_NEAR(q.w, sign * e[3], tolerance) << what;
}

int angledistance(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 8192.0);
  return static_cast<int>(std::ceil(std::fmin(d, 8192.0 - d)));
}

TEST_F(MathQuat, AgainstScipyRotations) {
  std::vector<vk_mathfixturerow> rows = vk_mathfixture_rows("quaterns.txt");
  ASSERT_EQ(rows.size(), 90u);
  int line = 0;
  for (const vk_mathfixturerow &r : rows) {
    std::string what = r.kind + " line " + std::to_string(++line);
    const double *v = r.values.data();
    if (r.kind == "q") {
      ASSERT_EQ(r.values.size(), 29u);
      vk_tquatern a = rotation(v), b = rotation(v + 4), out = {};
      out.posx = 9.0f;
      vk_math_quaternmul(&a, &b, &out);
      expectsamerotation(out, v + 8, 1e-6, what + " product");
      EXPECT_EQ(out.posx, 9.0f);
      vk_tmatrix m;
      vk_math_quaterntomatrix(&a, &m);
      for (int i = 0; i < 9; i++) EXPECT_NEAR(m.m[i], v[12 + i], 1e-6) << what << " matrix cell " << i;
      vk_tquatern back = {};
      vk_math_matrixtoquatern(&m, &back);
      expectsamerotation(back, v + 21, 1e-5, what + " from matrix (the conjugate)");
      // The linear interpolation half way, normalised, is the spherical one.
      vk_tquatern half = {};
      vk_math_quaterninterpol(&a, &b, &half, 0.5f);
      vk_math_quaternnormalize(&half);
      expectsamerotation(half, v + 25, 1e-6, what + " half way");
      // The 4x4 conversions carry the same rotation and the position.
      vk_tmatrix4 m4 = {};
      a.posx = 1.0f, a.posy = 2.0f, a.posz = 3.0f;
      vk_math_quaterntomatrix4(&a, &m4);
      EXPECT_EQ(m4.m[5], m.m[4]);
      EXPECT_EQ(m4.m[14], 3.0f);
      EXPECT_EQ(m4.m[15], 1.0f);
      vk_tquatern q4 = {};
      vk_math_matrix4toquatern(&m4, &q4);
      EXPECT_EQ(q4.w, back.w);
      EXPECT_EQ(q4.posy, 2.0f);
    } else if (r.kind == "e") {
      ASSERT_EQ(r.values.size(), 10u);
      int ax = static_cast<int>(v[0]), ay = static_cast<int>(v[1]), az = static_cast<int>(v[2]);
      vk_tquatern q = {};
      vk_math_angletoquatern(&q, ax, ay, az);
      expectsamerotation(q, v + 3, 4e-6, what + " from angles");
      // The extraction reads the rotation as z, then y, then x; arctangent tables step coarsely.
      int ex, ey, ez;
      vk_math_quaterntoangle(&q, &ex, &ey, &ez);
      EXPECT_LE(angledistance(ex, v[7]), 12) << what << " angx " << ex << " vs " << v[7];
      EXPECT_LE(angledistance(ey, v[8]), 12) << what << " angy " << ey << " vs " << v[8];
      EXPECT_LE(angledistance(ez, v[9]), 12) << what << " angz " << ez << " vs " << v[9];
    } else {
      ASSERT_EQ(r.kind, "v");
      ASSERT_EQ(r.values.size(), 8u);
      int angw = static_cast<int>(v[3]);
      vk_tquatern q = {};
      vk_math_vectortoquatern(&q, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), angw);
      expectsamerotation(q, v + 4, 4e-6, what + " from axis");
      float x, y, z;
      int a;
      vk_math_quaterntovector(&q, &x, &y, &z, &a);
      EXPECT_NEAR(x, v[0], 1e-5) << what;
      EXPECT_NEAR(y, v[1], 1e-5) << what;
      EXPECT_NEAR(z, v[2], 1e-5) << what;
      EXPECT_LE(angledistance(a, angw), 4) << what << " angle " << a << " vs " << angw;
    }
  }
}

TEST_F(MathQuat, DocumentedCases) {
  vk_tquatern *q = vk_math_quaternnew();
  vk_txquatern *xq = vk_math_xquaternnew();
  float f[4];
  int i[4];
  vk_math_quaterngetang(q, &f[0], &f[1], &f[2], &f[3]);
  EXPECT_EQ(f[0] + f[1] + f[2] + f[3], 0.0f);
  vk_math_angletoquatern(q, 0, 0, 0);
  EXPECT_EQ(q->w, 1.0f);
  vk_math_xangletoquatern(xq, 0, 0, 0);
  vk_math_xquaterngetang(xq, &i[0], &i[1], &i[2], &i[3]);
  EXPECT_EQ(i[3], 4096);
  EXPECT_EQ(i[0] | i[1] | i[2], 0);

  // A half turn about x.
  vk_math_angletoquatern(q, 4096, 0, 0);
  EXPECT_NEAR(q->x, 1.0f, 1e-6);
  EXPECT_NEAR(q->w, 0.0f, 1e-6);
  vk_tmatrix m;
  vk_math_quaterntomatrix(q, &m);
  const float rows[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  for (int k = 0; k < 9; k++) EXPECT_NEAR(m.m[k], rows[k], 1e-5) << k;

  // Rx(a) from the quaternion equals the yzx builder's Rx(a).
  vk_tquatern rx = {0, 0, 0, vk_math_getfsin(300), 0, 0, vk_math_getfcos(300)};
  vk_tmatrix built;
  vk_math_quaterntomatrix(&rx, &m);
  vk_math_angletomatrixyzx(&built, 600, 0, 0);
  for (int k = 0; k < 9; k++) EXPECT_NEAR(m.m[k], built.m[k], 1e-5) << k;

  // Products of the unit quaternions j k = i and k k = -1; the out position stays.
  vk_txquatern j = {0, 0, 0, 0, 4096, 0, 0}, kq = {0, 0, 0, 0, 0, 4096, 0}, out = {5, 6, 7, 1, 1, 1, 1};
  vk_math_xquaternmul(&j, &kq, &out);
  EXPECT_EQ(out.x, 4096);
  EXPECT_EQ(out.y | out.z | out.w, 0);
  EXPECT_EQ(out.posx, 5);
  vk_math_xquaternmul(&kq, &kq, &out);
  EXPECT_EQ(out.w, -4096);
  EXPECT_EQ(out.x | out.y | out.z, 0);

  // Interpolation takes the shorter way: (0,0,0,1) and (0,0,0,-1) do not cancel.
  vk_tquatern one = {0, 0, 0, 0, 0, 0, 1}, minus = {0, 0, 0, 0, 0, 0, -1}, mid;
  vk_math_quaterninterpol(&one, &minus, &mid, 0.5f);
  EXPECT_EQ(mid.w, 1.0f);

  // Angle interpolation rewrites the first input by a turn.
  vk_tquatern a1 = {}, a2 = {}, ao = {};
  a1.x = 100, a2.x = 8000;
  vk_math_quaterninterpolposang(&a1, &a2, &ao, 0.5f);
  EXPECT_EQ(a1.x, 8292.0f);
  EXPECT_EQ(a2.x, 8000.0f);
  EXPECT_EQ(ao.x, 8146.0f);
  vk_txquatern x1 = {}, x2 = {}, xo = {};
  x1.x = 100 << 12, x2.x = 8000 << 12;
  vk_math_xquaterninterpolposang(&x1, &x2, &xo, 2048);
  EXPECT_EQ(x1.x, 8292 << 12);
  EXPECT_EQ(xo.x, 8146 << 12);

  // Normalisation.
  vk_tquatern two = {0, 0, 0, 0, 0, 0, 2};
  vk_math_quaternnormalize(&two);
  EXPECT_EQ(two.w, 1.0f);
  vk_tquatern zero = {};
  vk_math_quaternnormalize(&zero);
  EXPECT_EQ(zero.w, 0.0f);
  vk_txquatern xtwo = {0, 0, 0, 0, 0, 0, 8192};
  vk_math_xquaternnormalize(&xtwo);
  EXPECT_EQ(xtwo.w, 4096);

  // From the identity matrix, and the conjugate back from a quarter turn.
  vk_tmatrix id;
  vk_math_matrixsetidentity(&id);
  vk_math_matrixtoquatern(&id, q);
  EXPECT_EQ(q->w, 1.0f);
  EXPECT_EQ(q->x, 0.0f);
  vk_txmatrix xid;
  vk_math_xmatrixsetidentity(&xid);
  vk_math_xmatrixtoquatern(&xid, xq);
  EXPECT_EQ(xq->w, 4096);
  vk_tquatern quarter = {0, 0, 0, vk_math_getfsin(1024), 0, 0, vk_math_getfcos(1024)};
  vk_math_quaterntomatrix(&quarter, &m);
  vk_math_matrixtoquatern(&m, q);
  EXPECT_NEAR(q->x, -0.7071f, 1e-4);
  EXPECT_NEAR(q->w, 0.7071f, 1e-4);

  // Axis and angle.
  float vx, vy, vz;
  int angw = 5;
  vk_math_quaterntovector(&one, &vx, &vy, &vz, &angw);
  EXPECT_EQ(vy, 1.0f);
  EXPECT_EQ(angw, 0);
  vk_math_quaterntovector(nullptr, &vx, &vy, &vz, &angw);
  EXPECT_EQ(vy, 1.0f);
  vk_math_vectortoquatern(q, 0, 0, 1, 4096);
  EXPECT_EQ(q->z, 1.0f);
  EXPECT_EQ(std::fabs(q->w), 0.0f);
  int ix, iy, iz;
  vk_math_xquaterntovector(nullptr, &ix, &iy, &iz, &angw);
  EXPECT_EQ(iy, 4096);

  // Angles round trip for one axis only.
  int ax, ay, az;
  vk_math_angletoquatern(q, 0, 0, 512);
  vk_math_quaterntoangle(q, &ax, &ay, &az);
  EXPECT_EQ(ax, 0);
  EXPECT_EQ(ay, 0);
  EXPECT_NEAR(az, 512, 1);
  vk_math_xangletoquatern(xq, 0, 1024, 0);
  vk_math_xquaterntoangle(xq, &ax, &ay, &az);
  EXPECT_NEAR(ay, 1024, 4);
  vk_math_xquaterntoangle(nullptr, &ax, &ay, &az);
  EXPECT_EQ(ax | ay | az, 0);

  vk_math_quaternfree(q);
  vk_math_xquaternfree(xq);
}

// The fixed twins agree with the float forms within the fixed format's precision.
TEST_F(MathQuat, FixedTwinsAgreeWithFloat) {
  uint32_t seed = 4242;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range)) - range / 2;
  };
  for (int n = 0; n < 200; n++) {
    int ax = next(8192), ay = next(8192), az = next(8192);
    vk_tquatern f = {}, g = {}, fp = {};
    vk_txquatern x = {}, y = {}, xp = {};
    vk_math_angletoquatern(&f, ax, ay, az);
    vk_math_xangletoquatern(&x, ax, ay, az);
    vk_math_angletoquatern(&g, az, ax, ay);
    vk_math_xangletoquatern(&y, az, ax, ay);
    // Each fixed product truncates; the chains below add up a few dozen units at most.
    const float tol = 16.0f / 4096.0f;
    EXPECT_NEAR(x.w / 4096.0f, f.w, tol);
    EXPECT_NEAR(x.y / 4096.0f, f.y, tol);
    vk_math_quaternmul(&f, &g, &fp);
    vk_math_xquaternmul(&x, &y, &xp);
    EXPECT_NEAR(xp.x / 4096.0f, fp.x, tol);
    EXPECT_NEAR(xp.w / 4096.0f, fp.w, tol);
    vk_tmatrix fm;
    vk_txmatrix xm;
    vk_math_quaterntomatrix(&fp, &fm);
    vk_math_xquaterntomatrix(&xp, &xm);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(xm.m[i] / 4096.0f, fm.m[i], 3 * tol) << i;
    vk_math_matrixtoquatern(&fm, &fp);
    vk_math_xmatrixtoquatern(&xm, &xp);
    // Both give the conjugate; compare up to the overall sign.
    float sign = (xp.w * fp.w + xp.x * fp.x + xp.y * fp.y + xp.z * fp.z) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * xp.z / 4096.0f, fp.z, 6 * tol);
    vk_math_quaterninterpol(&f, &g, &fp, 0.25f);
    vk_math_xquaterninterpol(&x, &y, &xp, 1024);
    EXPECT_NEAR(xp.y / 4096.0f, fp.y, tol);
    vk_math_quaternnormalize(&fp);
    vk_math_xquaternnormalize(&xp);
    EXPECT_NEAR(xp.x / 4096.0f, fp.x, 2 * tol);
  }
}

}  // namespace
