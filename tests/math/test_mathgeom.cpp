// Distances and nearest points of points, lines and segments (parallel and zero-length ones
// included), planes and camera projections, with their fixed twins.
#include <gtest/gtest.h>

#include <cmath>

#include "common/vk_testenv.h"
#include "math/vk_math.h"

namespace {

// Expected distances used by the case tables: r10 is sqrt(3*3 + 1*1), r3 the length of (1, 1, 1)
// and r2 the length of (1, 1, 0).
const float r2 = std::sqrt(2.0f), r3 = std::sqrt(3.0f), r10 = std::sqrt(10.0f);

// Kept a plain aggregate so that the tables can write a point as a brace list.
struct P {
  float x, y, z;
};

// Fixed numbers carry 12 fractional bits, so 1.0 is 4096. Rounding to nearest instead of
// truncating keeps an input within half a unit of its float: 0.3 gives 1228.8 and so 1229. The
// result has to fit an int, which limits v to magnitudes below 524288.
int fx(float v) { return static_cast<int>(std::lround(v * 4096.0f)); }

// Each case runs the float form and the fixed form on the same coordinates.
struct PointLineCase {
  const char *what;
  P p, a, b;
  // The line runs on past a and b while the segment stops there, so the two values differ only
  // when p projects outside a..b. Both are in float units; the fixed checks scale them by 4096.
  float line, segment;
};

TEST(MathGeom, PointToLineAndSegment) {
  // In the first row p projects to x = 5, past the end at x = 2: the line is 1 away, but the
  // segment's nearest point is (2, 0, 0), at sqrt(3*3 + 1*1). In the third it projects to x = -3,
  // so the segment gives sqrt(3*3 + 4*4) = 5. With a equal to b there is no direction, and both
  // forms fall back to the distance to that point.
  const PointLineCase cases[] = {
      {"beyond the end", {5, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f, r10},
      {"above the middle", {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f, 1.0f},
      {"before the start", {-3, 4, 0}, {0, 0, 0}, {2, 0, 0}, 4.0f, 5.0f},
      {"zero length", {3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5.0f, 5.0f},
      {"zero length away from the origin", {1, 2, 2}, {4, 6, 2}, {4, 6, 2}, 5.0f, 5.0f},
      {"on the segment", {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0f, 0.0f},
  };
  for (const PointLineCase &c : cases) {
    EXPECT_NEAR(vk_math_getdistpointline(c.p.x, c.p.y, c.p.z, c.a.x, c.a.y, c.a.z, c.b.x, c.b.y, c.b.z), c.line, 1e-5)
        << c.what;
    EXPECT_NEAR(vk_math_getdistpointsegment(c.p.x, c.p.y, c.p.z, c.a.x, c.a.y, c.a.z, c.b.x, c.b.y, c.b.z),
                c.segment, 1e-5)
        << c.what;
    // The fixed form may be off by 8 units, about 0.002, to leave room for its rounding.
    EXPECT_NEAR(vk_math_getxdistpointline(fx(c.p.x), fx(c.p.y), fx(c.p.z), fx(c.a.x), fx(c.a.y), fx(c.a.z), fx(c.b.x),
                                          fx(c.b.y), fx(c.b.z)),
                c.line * 4096.0f, 8)
        << c.what;
    EXPECT_NEAR(vk_math_getxdistpointsegment(fx(c.p.x), fx(c.p.y), fx(c.p.z), fx(c.a.x), fx(c.a.y), fx(c.a.z),
                                             fx(c.b.x), fx(c.b.y), fx(c.b.z)),
                c.segment * 4096.0f, 8)
        << c.what;
  }
  // 12288, 16384 and 20480 are 3.0, 4.0 and 5.0.
  EXPECT_EQ(vk_math_getxdistpoint(0, 0, 0, 12288, 16384, 0), 20480);
  EXPECT_EQ(vk_math_getdistpoint(1, 2, 3, 1, 2, 3), 0.0f);
}

TEST(MathGeom, ProjectPoint) {
  float x = 5, y = 1, z = 0;
  // The coordinates go in as the point and come back as its projection, so they are set again
  // before the next call. The result is the position along the segment as a fraction of its
  // length: 5 / 2 = 2.5 here, clamped to 1, which lands on the end (2, 0, 0).
  EXPECT_EQ(vk_math_projectpointtosegment(&x, &y, &z, 0, 0, 0, 2, 0, 0), 1.0f);
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(y, 0.0f);
  x = 5, y = 1, z = 0;
  // A line does not clamp, so the same point keeps 2.5 and x = 5.
  EXPECT_EQ(vk_math_projectpointtoline(&x, &y, &z, 0, 0, 0, 2, 0, 0), 2.5f);
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(y, 0.0f);
  x = -5, y = 1, z = 0;
  // On the other side the fraction is -2.5, clamped to 0 and the start point.
  EXPECT_EQ(vk_math_projectpointtosegment(&x, &y, &z, 0, 0, 0, 2, 0, 0), 0.0f);
  EXPECT_EQ(x, 0.0f);
  // A zero-length segment or line gives its point and 0.5.
  x = 9, y = 9, z = 9;
  EXPECT_EQ(vk_math_projectpointtosegment(&x, &y, &z, 1, 2, 3, 1, 2, 3), 0.5f);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(z, 3.0f);
  int ix = 9, iy = 9, iz = 9;
  EXPECT_EQ(vk_math_xprojectpointtoline(&ix, &iy, &iz, 4096, 8192, 0, 4096, 8192, 0), 2048);
  EXPECT_EQ(ix, 4096);
  EXPECT_EQ(iy, 8192);
  ix = 5 * 4096, iy = 4096, iz = 0;
  // 4096 is the fraction 1.0: the fixed form clamps to the end as the float one does.
  EXPECT_EQ(vk_math_xprojectpointtosegment(&ix, &iy, &iz, 0, 0, 0, 8192, 0, 0), 4096);
  EXPECT_EQ(ix, 8192);
  EXPECT_EQ(iy, 0);
}

struct TwoCase {
  const char *what;
  // Ends of the source (s0, s1) and of the destination (d0, d1), passed to the functions in this
  // order.
  P s0, s1, d0, d1;
  float line, segment;
};

TEST(MathGeom, LinesAndSegments) {
  // The parallel row expects the distance from (0, 0, 0) to (1, 1, 0), not the gap of 1 between
  // the lines. In the skew row the lines come closest at (2, 0, 0) and (2, 0, 1), 1 apart, but the
  // segment form measures from (1, 0, 0) to (2, 1, 1), which is r3. The zero-length source at (1,
  // 1, 0) is sqrt(2) from either end of the other segment.
  const TwoCase cases[] = {
      {"parallel: start points", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {3, 1, 0}, r2, r2},
      {"skew, s beyond the source", {0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {2, 1, 1}, 1.0f, r3},
      {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, 0.0f, 0.0f},
      {"both zero length", {0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}, 5.0f, 5.0f},
      {"source zero length", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, std::sqrt(2.0f), std::sqrt(2.0f)},
      // t = -0.5 pins Q to dst0 and snaps P to src1 (s = 0.5 counts as the far half), not to (1, 0, 0).
      {"t below 0", {0, 0, 0}, {2, 0, 0}, {1, 1, 1}, {1, 3, 1}, 1.0f, r3},
  };
  for (const TwoCase &c : cases) {
    EXPECT_NEAR(vk_math_getdistline(c.s0.x, c.s0.y, c.s0.z, c.s1.x, c.s1.y, c.s1.z, c.d0.x, c.d0.y, c.d0.z, c.d1.x,
                                    c.d1.y, c.d1.z),
                c.line, 1e-5)
        << c.what;
    EXPECT_NEAR(vk_math_getdistsegment(c.s0.x, c.s0.y, c.s0.z, c.s1.x, c.s1.y, c.s1.z, c.d0.x, c.d0.y, c.d0.z, c.d1.x,
                                       c.d1.y, c.d1.z),
                c.segment, 1e-5)
        << c.what;
    EXPECT_NEAR(vk_math_getxdistline(fx(c.s0.x), fx(c.s0.y), fx(c.s0.z), fx(c.s1.x), fx(c.s1.y), fx(c.s1.z),
                                     fx(c.d0.x), fx(c.d0.y), fx(c.d0.z), fx(c.d1.x), fx(c.d1.y), fx(c.d1.z)),
                c.line * 4096.0f, 8)
        << c.what;
    EXPECT_NEAR(vk_math_getxdistsegment(fx(c.s0.x), fx(c.s0.y), fx(c.s0.z), fx(c.s1.x), fx(c.s1.y), fx(c.s1.z),
                                        fx(c.d0.x), fx(c.d0.y), fx(c.d0.z), fx(c.d1.x), fx(c.d1.y), fx(c.d1.z)),
                c.segment * 4096.0f, 8)
        << c.what;
  }

  float sx = 1, sy = 0, sz = 0, dx = 2, dy = 1, dz = 1;
  // The second point of each line is passed by address and replaced by the nearest point on that
  // line. The result is the position along the source line: 2.0 means twice its length from the
  // start, so x = 2.
  EXPECT_EQ(vk_math_projectlinetoline(0, 0, 0, &sx, &sy, &sz, 2, -1, 1, &dx, &dy, &dz), 2.0f);
  EXPECT_EQ(sx, 2.0f);
  EXPECT_EQ(sy, 0.0f);
  EXPECT_EQ(dx, 2.0f);
  EXPECT_EQ(dy, 0.0f);
  EXPECT_EQ(dz, 1.0f);
  // Parallel lines: both triples become midpoints and the result is 0.
  sx = 2, sy = 0, sz = 0, dx = 3, dy = 1, dz = 0;
  // The midpoints are (1, 0, 0) for the source and (2, 1, 0) for the destination.
  EXPECT_EQ(vk_math_projectlinetoline(0, 0, 0, &sx, &sy, &sz, 1, 1, 0, &dx, &dy, &dz), 0.0f);
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(dx, 2.0f);
  // Crossing segments meet in (1, 0, 0).
  sx = 2, sy = 0, sz = 0, dx = 1, dy = 1, dz = 0;
  EXPECT_EQ(vk_math_projectsegmenttosegment(0, 0, 0, &sx, &sy, &sz, 1, -1, 0, &dx, &dy, &dz), 0.5f);
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(dx, 1.0f);
  EXPECT_EQ(dy, 0.0f);
  // Parallel segments: midpoints and 0.5 (2048).
  int ix = 8192, iy = 0, iz = 0, jx = 12288, jy = 4096, jz = 0;
  // The source runs from x = 0 to 8192 and the destination from 4096 to 12288, so the midpoints
  // lie at 4096 and 8192.
  EXPECT_EQ(vk_math_xprojectsegmenttosegment(0, 0, 0, &ix, &iy, &iz, 4096, 4096, 0, &jx, &jy, &jz), 2048);
  EXPECT_EQ(ix, 4096);
  EXPECT_EQ(jx, 8192);
  // s beyond the source: P pinned to src1, Q snapped to the end nearer t = 0.5 (dst1).
  ix = 4096, iy = 0, iz = 0, jx = 8192, jy = 4096, jz = 4096;
  EXPECT_EQ(vk_math_xprojectsegmenttosegment(0, 0, 0, &ix, &iy, &iz, 8192, -4096, 4096, &jx, &jy, &jz), 4096);
  EXPECT_EQ(ix, 4096);
  EXPECT_EQ(jy, 4096);
}

TEST(MathGeom, Products) {
  float nx, ny, nz;
  // The edges from the first corner are (1, 0, 0) and (1, 1, 0), so z is 1 * 1 - 0 * 1 = 1.
  // Swapping the last two corners would flip the sign.
  vk_math_getcrossproduct(0, 0, 0, 1, 0, 0, 1, 1, 0, &nx, &ny, &nz);
  EXPECT_EQ(nx, 0.0f);
  EXPECT_EQ(ny, 0.0f);
  EXPECT_EQ(nz, 1.0f);
  int ix, iy, iz;
  vk_math_getxcrossproduct(0, 0, 0, 4096, 0, 0, 4096, 4096, 0, &ix, &iy, &iz);
  EXPECT_EQ(iz, 4096);
  EXPECT_EQ(vk_math_getscalarproduct(1, 2, 3, 4, 5, 6), 32.0f);
  EXPECT_EQ(vk_math_getxscalarproduct(4096, 8192, 12288, 16384, 20480, 24576), 32 * 4096);
  // The true product is twice the largest int; the result has to saturate there instead of
  // wrapping to a negative number.
  EXPECT_EQ(vk_math_getxscalarproduct(2147483647, 0, 0, 8192, 0, 0), 2147483647);
  EXPECT_EQ(vk_math_getvectorsquaresize(1, 2, 2), 9.0f);
}

TEST(MathGeom, Planes) {
  float x = 0, y = 0, z = 4;
  // The plane is given by a point and a normal that need not have unit length. The line drops by 1
  // from z = 5 to z = 4, so it takes 5 such steps to reach z = 0.
  EXPECT_EQ(vk_math_projectlinetoplane(0, 0, 5, &x, &y, &z, 0, 0, 0, 0, 0, 2), 5.0f);
  EXPECT_EQ(z, 0.0f);
  // Parallel, and a zero normal: nothing written, 0.
  x = 7, y = 0, z = 5;
  EXPECT_EQ(vk_math_projectlinetoplane(0, 0, 5, &x, &y, &z, 0, 0, 0, 0, 0, 1), 0.0f);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(vk_math_projectlinetoplane(0, 0, 5, &x, &y, &z, 0, 0, 0, 0, 0, 0), 0.0f);
  EXPECT_EQ(x, 7.0f);

  x = 3, y = 4, z = 7;
  vk_math_projectpointtoplane(&x, &y, &z, 0, 0, 2, 0, 0, 5);
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(y, 4.0f);
  EXPECT_EQ(z, 2.0f);
  EXPECT_EQ(vk_math_getdistpointplane(3, 4, 7, 0, 0, 2, 0, 0, 5), 5.0f);
  // The point is now below the plane at z = 2, and the distance stays positive.
  EXPECT_EQ(vk_math_getdistpointplane(3, 4, -3, 0, 0, 2, 0, 0, 5), 5.0f);
  // A zero normal defines no plane and gives 0.
  EXPECT_EQ(vk_math_getdistpointplane(3, 4, -3, 0, 0, 2, 0, 0, 0), 0.0f);
  EXPECT_EQ(vk_math_getxdistpointplane(3 * 4096, 4 * 4096, 7 * 4096, 0, 0, 8192, 0, 0, 5 * 4096), 5 * 4096);

  // The float form keeps to the segment; the fixed form takes the whole line.
  float x1 = 0, y1 = 0, z1 = 3, px = 0, py = 0, pz = 0;
  // px, py and pz go in as a point of the plane and come back as the projection. The plane would
  // be met at 5 / 2 = 2.5, past the end, so the fraction is 1 and the end at z = 3 is kept.
  EXPECT_EQ(vk_math_projectsegmenttoplane(0, 0, 5, &x1, &y1, &z1, &px, &py, &pz, 0, 0, 1), 1.0f);
  EXPECT_EQ(z1, 3.0f);
  EXPECT_EQ(pz, 0.0f);
  EXPECT_EQ(vk_math_getdistsegmentplane(0, 0, 5, 0, 0, 3, 0, 0, 0, 0, 0, 1), 3.0f);
  int ix1 = 0, iy1 = 0, iz1 = 3 * 4096, ipx = 0, ipy = 0, ipz = 0;
  // 10240 is that same 2.5 left unclamped, so the point found lies on the plane and the distance
  // below is 0.
  EXPECT_EQ(vk_math_xprojectsegmenttoplane(0, 0, 5 * 4096, &ix1, &iy1, &iz1, &ipx, &ipy, &ipz, 0, 0, 4096), 10240);
  EXPECT_EQ(iz1, 0);
  EXPECT_EQ(ipz, 0);
  EXPECT_EQ(vk_math_getxdistsegmentplane(0, 0, 5 * 4096, 0, 0, 3 * 4096, 0, 0, 0, 0, 0, 4096), 0);
  // The float form pins the start when the plane lies before it.
  x1 = 0, y1 = 0, z1 = 8, px = 0, py = 0, pz = 0;
  // From z = 5 up to z = 8 the plane would be met at -5 / 3, which clamps to 0.
  EXPECT_EQ(vk_math_projectsegmenttoplane(0, 0, 5, &x1, &y1, &z1, &px, &py, &pz, 0, 0, 1), 0.0f);
  EXPECT_EQ(z1, 5.0f);
  // Parallel: the midpoint and its projection, 0.5, distance 5.
  x1 = 2, y1 = 0, z1 = 5, px = 0, py = 0, pz = 0;
  EXPECT_EQ(vk_math_projectsegmenttoplane(0, 0, 5, &x1, &y1, &z1, &px, &py, &pz, 0, 0, 1), 0.5f);
  EXPECT_EQ(x1, 1.0f);
  EXPECT_EQ(px, 1.0f);
  EXPECT_EQ(pz, 0.0f);
  EXPECT_EQ(vk_math_getdistsegmentplane(0, 0, 5, 2, 0, 5, 0, 0, 0, 0, 0, 1), 5.0f);
  ix1 = 8192, iy1 = 0, iz1 = 5 * 4096, ipx = 0, ipy = 0, ipz = 0;
  EXPECT_EQ(vk_math_xprojectsegmenttoplane(0, 0, 5 * 4096, &ix1, &iy1, &iz1, &ipx, &ipy, &ipz, 0, 0, 4096), 2048);
  EXPECT_EQ(ix1, 4096);
  EXPECT_EQ(ipx, 4096);
  EXPECT_EQ(ipz, 0);
  EXPECT_EQ(vk_math_getxdistsegmentplane(0, 0, 5 * 4096, 8192, 0, 5 * 4096, 0, 0, 0, 0, 0, 4096), 5 * 4096);
}

TEST(MathGeom, CameraProjections) {
  const vk_tmathprojection *p = vk_math_getprojection();
  vk_tmatrix id;
  vk_math_matrixsetidentity(&id);
  float x = 0, y = 0, z = 10;
  vk_math_projectpointtocamera2d(0, 0, 0, &id, &x, &y, &z);
  // A point on the camera axis lands on the screen centre whatever its depth.
  EXPECT_EQ(x, p->fcenterx);
  EXPECT_EQ(y, p->fcentery);
  EXPECT_EQ(z, 10.0f);
  x = 1, y = 0, z = -3;
  vk_math_projectpointtocamera2d(0, 0, 0, &id, &x, &y, &z);
  // The depth of -3 is divided as if it were 1, yet z comes back as -3.
  EXPECT_FLOAT_EQ(x, p->fcenterx + 1.0f / p->factor);
  EXPECT_EQ(y, p->fcentery);
  EXPECT_EQ(z, -3.0f);
  x = 4, y = 5, z = 6;
  vk_math_projectpointtocamera3d(1, 1, 1, &id, &x, &y, &z);
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(z, 5.0f);
  vk_math_projectpointtocamera3d(1, 1, 1, nullptr, &x, &y, &z);
  // Without a matrix the call leaves the point alone; taking the position off once more would have
  // given 2.
  EXPECT_EQ(x, 3.0f);

  vk_txmatrix xid;
  vk_math_xmatrixsetidentity(&xid);
  int ix = 0, iy = 0, iz = 10 * 4096;
  vk_math_xprojectpointtocamera2d(0, 0, 0, &xid, &ix, &iy, &iz);
  EXPECT_EQ(ix, p->centerx << 12);
  EXPECT_EQ(iy, p->centery << 12);
  EXPECT_EQ(iz, 10 * 4096);
  // Depths below 4096.0 count as 4096.0.
  ix = 4096, iy = 0, iz = 4096;
  vk_math_xprojectpointtocamera2d(0, 0, 0, &xid, &ix, &iy, &iz);
  // 16777216 is 4096.0 in fixed form. The expected value goes through the library's own fixed
  // operations so that it rounds the same way.
  EXPECT_EQ(ix, vk_math_fixeddiv(4096, vk_math_fixedmul(16777216, p->xfactor)) + (p->centerx << 12));
}

}  // namespace

namespace {

// The fixed twins agree with the float forms within the fixed format's precision.
TEST(MathGeom, FixedTwinsAgreeOnRandomInputs) {
  // A constant seed makes a failure repeatable. Both lambdas advance it, so adding, dropping or
  // moving a draw changes the inputs that follow.
  uint32_t seed = 777;
  auto coord = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The top 16 bits modulo 16000 give 0 to 15999, hence coordinates from -8.0 to 7.999 in steps
    // of 0.001.
    return static_cast<float>(static_cast<int>(seed >> 16) % 16000) / 1000.0f - 8.0f;
  };
  auto angle = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The top 13 bits give 0 to 8191, one full turn.
    return static_cast<int>(seed >> 19);
  };
  for (int n = 0; n < 300; n++) {
    float v[9];
    int q[9];
    for (int i = 0; i < 9; i++) v[i] = coord(), q[i] = fx(v[i]);
    float f = vk_math_getdistpointsegment(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    int x = vk_math_getxdistpointsegment(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
    EXPECT_NEAR(x / 4096.0f, f, 0.01f) << n;
    f = vk_math_getdistpointline(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    x = vk_math_getxdistpointline(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
    EXPECT_NEAR(x / 4096.0f, f, 0.01f) << n;
    // The same nine numbers now serve as a point, a point of the plane and its normal.
    f = vk_math_getdistpointplane(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    x = vk_math_getxdistpointplane(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
    EXPECT_NEAR(x / 4096.0f, f, 0.01f) << n;
    int ax = angle(), ay = angle(), az = angle();
    float rx, ry, rz;
    int ix, iy, iz;
    vk_math_rotatepoint3d(v[0], v[1], v[2], ax, ay, az, &rx, &ry, &rz);
    vk_math_xrotatepoint3d(q[0], q[1], q[2], ax, ay, az, &ix, &iy, &iz);
    EXPECT_NEAR(ix / 4096.0f, rx, 0.01f) << n;
    EXPECT_NEAR(iz / 4096.0f, rz, 0.01f) << n;
    int fax, fay, xax, xay;
    vk_math_vectortoangle(v[0], v[1], v[2], v[3], v[4], v[5], &fax, &fay);
    vk_math_xvectortoangle(q[0], q[1], q[2], q[3], q[4], q[5], &xax, &xay);
    EXPECT_NEAR(xax, fax, 12) << n;
    // A heading may come back with a whole turn added, such as 8192 for 0, so both are reduced to
    // one turn before comparing.
    EXPECT_NEAR(xay & 8191, fay & 8191, 12) << n;
  }
}

}  // namespace
