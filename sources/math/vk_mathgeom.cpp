// Math: distances and nearest points of points, lines and segments; planes; camera projections.
// Every operation takes plain coordinates and exists in a fixed form (saturating arithmetic) and
// a float form.
#include "math/vk_math.h"
#include "math/vk_mathops.h"

namespace {

// All geometry is written once over an operation set O that supplies the number type T, its
// arithmetic and the value O::one. The methods are static and keep no state. Parameters such as s
// and t are in units of O::one, so they are compared with O::one and not with a literal 1. Every
// divisor (q, k, den, len) is tested for zero before it is used, and new code has to keep that
// rule.
template <class O>
struct vk_geom {
  typedef typename O::T T;
  struct V {
    T x, y, z;
  };

  static V sub(const V &a, const V &b) { return {O::sub(a.x, b.x), O::sub(a.y, b.y), O::sub(a.z, b.z)}; }
  // Same difference as sub but with the unsaturated operator. The two are not interchangeable in
  // the fixed form once a coordinate difference leaves the range.
  static V plainsub(const V &a, const V &b) { return {O::psub(a.x, b.x), O::psub(a.y, b.y), O::psub(a.z, b.z)}; }
  static V add(const V &a, const V &b) { return {O::add(a.x, b.x), O::add(a.y, b.y), O::add(a.z, b.z)}; }
  static V scaled(const V &a, T k) { return {O::mul(a.x, k), O::mul(a.y, k), O::mul(a.z, k)}; }
  // p + t * d
  static V along(const V &p, T t, const V &d) { return add(p, scaled(d, t)); }
  // The sum is grouped as (x + y) + z. Saturating addition is not associative, so regrouping the
  // terms can change the fixed result for large inputs.
  static T dot(const V &a, const V &b) { return O::add(O::add(O::mul(a.x, b.x), O::mul(a.y, b.y)), O::mul(a.z, b.z)); }
  static V cross(const V &a, const V &b) {
    return {O::sub(O::mul(a.y, b.z), O::mul(a.z, b.y)), O::sub(O::mul(a.z, b.x), O::mul(a.x, b.z)),
            O::sub(O::mul(a.x, b.y), O::mul(a.y, b.x))};
  }
  // The components are added before they are halved, so the sum of the two coordinates has to fit
  // the range as well as the midpoint itself.
  static V mid(const V &a, const V &b) { return {O::half(O::add(a.x, b.x)), O::half(O::add(a.y, b.y)), O::half(O::add(a.z, b.z))}; }
  static T halfone() { return O::half(O::one); }
  // The difference is squared, so swapping a and b gives the same distance apart from range
  // limits. The squared length is formed on the way, and it reaches the limit of the range long
  // before the distance does.
  static T dist(const V &a, const V &b) {
    V d = sub(b, a);
    return O::sqrt(dot(d, d));
  }

  // t of the foot of p on the line p1 + t d: the offset p - p1 inside the dot product is plain.
  static T foot(const V &p, const V &p1, const V &d, T q) { return O::div(dot(plainsub(p, p1), d), q); }

  // Drops a perpendicular from p and measures to its foot. For p = (3, 4, 0) and a line through
  // (0, 0, 0) and (10, 0, 0), q is 100, the foot parameter is 30 / 100 = 0.3, the foot is (3, 0,
  // 0) and the distance is 4.
  static T distpointline(const V &p, const V &p1, const V &p2) {
    V d = plainsub(p2, p1);
    T q = dot(d, d);
    // Coinciding points give no direction, and foot would divide by zero, so the line is treated
    // as the single point p1.
    if (q == 0) return dist(p, p1);
    return dist(p, along(p1, foot(p, p1, d, q), d));
  }

  static T distpointsegment(const V &p, const V &p1, const V &p2) {
    V d = sub(p2, p1);
    T q = dot(d, d);
    // A squared length of zero leaves no usable direction, so the middle of the two ends stands
    // for the whole segment.
    if (q == 0) return dist(p, mid(p1, p2));
    T t = foot(p, p1, d, q);
    // Outside 0 to O::one the foot lies beyond an end, and that end is the nearest point. With p1
    // = (0, 0, 0), p2 = (10, 0, 0) and p = (12, 0, 0), t is 1.2 and the distance is taken to p2,
    // giving 2.
    if (t < 0) return dist(p, p1);
    if (t > O::one) return dist(p, p2);
    return dist(p, along(p1, t, d));
  }

  // Replaces p by its foot and returns the parameter of that foot. p is both input and output, so
  // foot has to read it before the assignment at the end.
  static T projectpoint(V &p, const V &p1, const V &p2, bool segment) {
    V d = sub(p2, p1);
    T q = dot(d, d);
    // This default survives only when the squared length is zero. p then lands halfway between p1
    // and p2 and one half is returned, in line with distpointsegment, which measures to the
    // midpoint in that case.
    T t = halfone();
    if (q != 0) {
      t = foot(p, p1, d, q);
      // Clamping t before the point is built keeps the returned parameter and the written point in
      // agreement: t = 1.2 becomes O::one and p becomes p2.
      if (segment) t = t < 0 ? T(0) : t > O::one ? O::one : t;
    }
    p = along(p1, t, d);
    return t;
  }

  // det(w, a, n) expanded along w.
  static T det(const V &w, const V &a, const V &n) {
    T t1 = O::mul(w.x, O::sub(O::mul(a.y, n.z), O::mul(a.z, n.y)));
    // The middle cofactor is formed as x z - z x and subtracted below, which gives the sign that
    // the expansion needs. Changing the order here without changing the final sum would flip this
    // term.
    T t2 = O::mul(w.y, O::sub(O::mul(a.x, n.z), O::mul(a.z, n.x)));
    T t3 = O::mul(w.z, O::sub(O::mul(a.x, n.y), O::mul(a.y, n.x)));
    return O::add(O::sub(t1, t2), t3);
  }

  // Parameters s and t of the nearest points of two lines; false when they are parallel.
  static bool nearest(const V &s0, const V &s1, const V &d0, const V &d1, T *s, T *t) {
    // u and v are the directions of the two lines, w leads from the first start to the second, and
    // n is perpendicular to both lines. Example: s0 = (0, 0, 0), s1 = (2, 0, 0), d0 = (1, -1, 3),
    // d1 = (1, 1, 3) give n = (0, 0, 4) and k = 16. Both determinants are 8, so s = t = 0.5 and
    // the points are (1, 0, 0) and (1, 0, 3).
    V u = sub(s1, s0), v = sub(d1, d0), w = sub(d0, s0);
    V n = cross(u, v);
    T k = dot(n, n);
    // k is also zero when either line has coinciding points. s and t are left unwritten then, so a
    // caller must set them beforehand or not read them after false.
    if (k == 0) return false;
    *s = O::div(det(w, v, n), k);
    *t = O::div(det(w, u, n), k);
    return true;
  }

  static T distline(const V &s0, const V &s1, const V &d0, const V &d1) {
    T s, t;
    if (!nearest(s0, s1, d0, d1, &s, &t)) return dist(s0, d0);
    return dist(along(s0, s, sub(s1, s0)), along(d0, t, sub(d1, d0)));
  }

  static T projectline(const V &s0, V &s1, const V &d0, V &d1) {
    T s, t;
    // s and t hold no value on this path, so the outputs are built from the end points alone: each
    // second point becomes the middle of its own pair.
    if (!nearest(s0, s1, d0, d1, &s, &t)) {
      s1 = mid(s0, s1);
      d1 = mid(d0, d1);
      return 0;
    }
    V pp = along(s0, s, sub(s1, s0)), qq = along(d0, t, sub(d1, d0));
    s1 = pp;
    d1 = qq;
    // The parameter is not clamped: a value below 0 or above O::one means the nearest point lies
    // outside the stretch from s0 to the old s1.
    return s;
  }

  // The nearest points of two segments; the result is the parameter of the source point.
  static T segmentpoints(const V &s0, const V &s1, const V &d0, const V &d1, V *pp, V *qq) {
    // The zeros matter because the result of nearest is ignored: for a parallel pair both
    // parameters stay 0 and the first test below picks s0 and d0.
    T s = 0, t = 0;
    nearest(s0, s1, d0, d1, &s, &t);
    const T h = halfone();
    // The source parameter is tested first, so it decides when both are out of range. The other
    // point is then an end chosen by which half t falls in: s = -0.2 and t = 0.4 give s0 and d0,
    // while t = 0.7 gives s0 and d1.
    if (s <= 0) {
      *pp = s0;
      *qq = t >= h ? d1 : d0;
      return 0;
    }
    if (s >= O::one) {
      *pp = s1;
      *qq = t >= h ? d1 : d0;
      return O::one;
    }
    // Here s is known to lie strictly between 0 and O::one. The returned value is rounded to the
    // source end that was chosen, so it still describes *pp: s = 0.7 with t = -0.1 gives d0, s1
    // and O::one.
    if (t <= 0) {
      *qq = d0;
      *pp = s >= h ? s1 : s0;
      return s >= h ? O::one : T(0);
    }
    if (t >= O::one) {
      *qq = d1;
      *pp = s >= h ? s1 : s0;
      return s >= h ? O::one : T(0);
    }
    *pp = along(s0, s, sub(s1, s0));
    *qq = along(d0, t, sub(d1, d0));
    return s;
  }

  // Uses the same cross product and zero test as nearest, so a pair that gets past this check also
  // gets real parameters from nearest. A segment of zero length counts as parallel to everything.
  static bool parallel(const V &s0, const V &s1, const V &d0, const V &d1) {
    V n = cross(sub(s1, s0), sub(d1, d0));
    return dot(n, n) == 0;
  }

  static T distsegment(const V &s0, const V &s1, const V &d0, const V &d1) {
    if (parallel(s0, s1, d0, d1)) return dist(s0, d0);
    V pp, qq;
    segmentpoints(s0, s1, d0, d1, &pp, &qq);
    return dist(pp, qq);
  }

  static T projectsegment(const V &s0, V &s1, const V &d0, V &d1) {
    // Parallel segments have no single nearest pair, so the midpoints are used, and one half is
    // the parameter that belongs to the source midpoint.
    if (parallel(s0, s1, d0, d1)) {
      s1 = mid(s0, s1);
      d1 = mid(d0, d1);
      return halfone();
    }
    V pp, qq;
    T r = segmentpoints(s0, s1, d0, d1, &pp, &qq);
    s1 = pp;
    d1 = qq;
    return r;
  }

  // ---- planes

  static V unitnormal(const V &n) {
    T len = O::sqrt(dot(n, n));
    // A length of O::one needs no scaling, and a zero length cannot be divided by. A zero normal
    // is returned as it is and makes den zero in the plane methods, which handle it as the
    // parallel case.
    if (len == O::one || len == 0) return n;
    return scaledown(n, len);
  }
  static V scaledown(const V &n, T len);

  // Intersection of the line p1 p2 with the plane, written into p2; the result is its t.
  static T lineplane(const V &p1, V &p2, const V &pos, const V &normal) {
    // The normal may have any length. For p1 = (0, 0, 5), p2 = (0, 0, 3), a plane through the
    // origin and normal (0, 0, 2), n is (0, 0, 1), den is -2, t is -5 / -2 = 2.5 and p2 becomes
    // (0, 0, 0). t is not limited to the stretch between the points.
    V n = unitnormal(normal);
    V d = sub(p2, p1);
    T den = dot(n, d);
    // The line runs along the plane, or the direction or the normal is zero. p2 keeps its value,
    // and the returned 0 looks the same as a hit at p1.
    if (den == 0) return 0;
    T t = O::div(O::neg(dot(n, sub(p1, pos))), den);
    p2 = along(p1, t, d);
    return t;
  }

  // Orthogonal projection of p onto the plane, through the line from p + offset to p.
  static void pointplane(V &p, const V &pos, const V &offset, const V &normal) {
    // The start point is a temporary, so lineplane can overwrite p without disturbing its own
    // input. The projection is orthogonal because callers pass an offset along the normal. For p =
    // (1, 2, 7), the plane z = 0 and offset (0, 0, 1), the line starts at (1, 2, 8), t is 8 and p
    // becomes (1, 2, 0).
    lineplane(add(p, offset), p, pos, normal);
  }

  // p1 and pos carry the segment end and the plane point in, and the nearest points on segment and
  // plane out. The result is the parameter of the new p1 along the original segment.
  static T segmentplane(const V &p0, V &p1, V &pos, const V &normal, bool clampsegment) {
    V n = unitnormal(normal);
    V d = sub(p1, p0);
    T den = dot(n, d);
    V plane = pos;
    if (den == 0) {
      V m = mid(p0, p1);
      // p1 has to take the midpoint before pointplane moves m onto the plane; afterwards the two
      // differ by the height above the plane. With a zero normal m does not move, so both outputs
      // are the same point.
      p1 = m;
      pointplane(m, plane, n, normal);
      pos = m;
      return halfone();
    }
    T t = O::div(O::neg(dot(n, sub(p0, plane))), den);
    // A negative t puts the plane behind p0, so p0 is the nearer end. With p0 = (0, 0, 1), p1 =
    // (0, 0, 3) and the plane z = 0, t is -0.5: p1 becomes (0, 0, 1), pos becomes (0, 0, 0) and 0
    // is returned.
    if (clampsegment && t < 0) {
      V q = p0;
      pointplane(q, plane, normal, normal);
      p1 = p0;
      pos = q;
      return 0;
    }
    // The plane lies beyond p1, so p1 already is the nearest end and stays unchanged; only its
    // foot on the plane is written.
    if (clampsegment && t > O::one) {
      V q = p1;
      pointplane(q, plane, normal, normal);
      pos = q;
      return O::one;
    }
    V hit = along(p0, t, d);
    p1 = hit;
    pos = hit;
    return t;
  }
};

// scaledown has no general body, so each operation set needs its own specialization. These must
// stand before the first code that makes the compiler instantiate unitnormal for that set. The
// fixed one divides every component by the length.
template <>
vk_geom<vk_xops>::V vk_geom<vk_xops>::scaledown(const V &n, int len) {
  return {vk_math_fixeddiv(n.x, len), vk_math_fixeddiv(n.y, len), vk_math_fixeddiv(n.z, len)};
}
template <>
vk_geom<vk_fops>::V vk_geom<vk_fops>::scaledown(const V &n, float len) {
  // One division serves three multiplications. len is not zero here because unitnormal returns
  // early in that case.
  float k = 1.0f / len;
  return {n.x * k, n.y * k, n.z * k};
}

typedef vk_geom<vk_xops> xg;
typedef vk_geom<vk_fops> fg;

// G has to be named at the call because it cannot be deduced from G::V; T follows from the
// pointers.
template <class G, typename T>
void writeback(const typename G::V &v, T *x, T *y, T *z) {
  vk_setout(x, v.x);
  vk_setout(y, v.y);
  vk_setout(z, v.z);
}

// A null pointer reads as 0 for that coordinate alone, so a caller that leaves one out still gets
// a defined computation in the remaining ones.
template <class G, typename T>
typename G::V readin(const T *x, const T *y, const T *z) {
  return {x ? *x : T(0), y ? *y : T(0), z ? *z : T(0)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Points, lines and segments.

int vk_math_getxdistpoint(int x1, int y1, int z1, int x2, int y2, int z2) { return xg::dist({x1, y1, z1}, {x2, y2, z2}); }
float vk_math_getdistpoint(float x1, float y1, float z1, float x2, float y2, float z2) {
  return fg::dist({x1, y1, z1}, {x2, y2, z2});
}

int vk_math_getxdistpointline(int x, int y, int z, int x1, int y1, int z1, int x2, int y2, int z2) {
  return xg::distpointline({x, y, z}, {x1, y1, z1}, {x2, y2, z2});
}
float vk_math_getdistpointline(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                               float z2) {
  return fg::distpointline({x, y, z}, {x1, y1, z1}, {x2, y2, z2});
}

int vk_math_getxdistpointsegment(int x, int y, int z, int x1, int y1, int z1, int x2, int y2, int z2) {
  return xg::distpointsegment({x, y, z}, {x1, y1, z1}, {x2, y2, z2});
}
float vk_math_getdistpointsegment(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                                  float z2) {
  return fg::distpointsegment({x, y, z}, {x1, y1, z1}, {x2, y2, z2});
}

namespace {

template <class G, typename T>
T projectpoint(T *x, T *y, T *z, T x1, T y1, T z1, T x2, T y2, T z2, bool segment) {
  typename G::V p = readin<G>(x, y, z);
  T t = G::projectpoint(p, {x1, y1, z1}, {x2, y2, z2}, segment);
  writeback<G>(p, x, y, z);
  return t;
}

// The first point of each pair comes by value and the second is replaced by the result. The work
// is done on local copies, and the outputs are written only after project has returned, source
// before destination.
template <class G, typename T, typename F>
T projectpair(T srcx0, T srcy0, T srcz0, T *srcx1, T *srcy1, T *srcz1, T dstx0, T dsty0, T dstz0, T *dstx1,
              T *dsty1, T *dstz1, F project) {
  typename G::V s1 = readin<G>(srcx1, srcy1, srcz1), d1 = readin<G>(dstx1, dsty1, dstz1);
  T r = project({srcx0, srcy0, srcz0}, s1, {dstx0, dsty0, dstz0}, d1);
  writeback<G>(s1, srcx1, srcy1, srcz1);
  writeback<G>(d1, dstx1, dsty1, dstz1);
  return r;
}

}  // namespace

// x, y and z hold the point on entry and its foot on return. The returned parameter may lie
// outside 0 to one, unlike in the segment form, which clamps it.
int vk_math_xprojectpointtoline(int *x, int *y, int *z, int x1, int y1, int z1, int x2, int y2, int z2) {
  return projectpoint<xg>(x, y, z, x1, y1, z1, x2, y2, z2, false);
}
float vk_math_projectpointtoline(float *x, float *y, float *z, float x1, float y1, float z1, float x2, float y2,
                                 float z2) {
  return projectpoint<fg>(x, y, z, x1, y1, z1, x2, y2, z2, false);
}
int vk_math_xprojectpointtosegment(int *x, int *y, int *z, int x1, int y1, int z1, int x2, int y2, int z2) {
  return projectpoint<xg>(x, y, z, x1, y1, z1, x2, y2, z2, true);
}
float vk_math_projectpointtosegment(float *x, float *y, float *z, float x1, float y1, float z1, float x2,
                                    float y2, float z2) {
  return projectpoint<fg>(x, y, z, x1, y1, z1, x2, y2, z2, true);
}

int vk_math_getxdistline(int srcx0, int srcy0, int srcz0, int srcx1, int srcy1, int srcz1, int dstx0, int dsty0,
                         int dstz0, int dstx1, int dsty1, int dstz1) {
  return xg::distline({srcx0, srcy0, srcz0}, {srcx1, srcy1, srcz1}, {dstx0, dsty0, dstz0}, {dstx1, dsty1, dstz1});
}
float vk_math_getdistline(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                          float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1) {
  return fg::distline({srcx0, srcy0, srcz0}, {srcx1, srcy1, srcz1}, {dstx0, dsty0, dstz0}, {dstx1, dsty1, dstz1});
}
int vk_math_getxdistsegment(int srcx0, int srcy0, int srcz0, int srcx1, int srcy1, int srcz1, int dstx0,
                            int dsty0, int dstz0, int dstx1, int dsty1, int dstz1) {
  return xg::distsegment({srcx0, srcy0, srcz0}, {srcx1, srcy1, srcz1}, {dstx0, dsty0, dstz0}, {dstx1, dsty1, dstz1});
}
float vk_math_getdistsegment(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                             float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1) {
  return fg::distsegment({srcx0, srcy0, srcz0}, {srcx1, srcy1, srcz1}, {dstx0, dsty0, dstz0}, {dstx1, dsty1, dstz1});
}

int vk_math_xprojectlinetoline(int srcx0, int srcy0, int srcz0, int *srcx1, int *srcy1, int *srcz1, int dstx0,
                               int dsty0, int dstz0, int *dstx1, int *dsty1, int *dstz1) {
  return projectpair<xg>(srcx0, srcy0, srcz0, srcx1, srcy1, srcz1, dstx0, dsty0, dstz0, dstx1, dsty1, dstz1,
                         xg::projectline);
}
float vk_math_projectlinetoline(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1, float *srcz1,
                                float dstx0, float dsty0, float dstz0, float *dstx1, float *dsty1, float *dstz1) {
  return projectpair<fg>(srcx0, srcy0, srcz0, srcx1, srcy1, srcz1, dstx0, dsty0, dstz0, dstx1, dsty1, dstz1,
                         fg::projectline);
}
// The returned source parameter stays within 0 to one, and is one half for parallel segments.
int vk_math_xprojectsegmenttosegment(int srcx0, int srcy0, int srcz0, int *srcx1, int *srcy1, int *srcz1,
                                     int dstx0, int dsty0, int dstz0, int *dstx1, int *dsty1, int *dstz1) {
  return projectpair<xg>(srcx0, srcy0, srcz0, srcx1, srcy1, srcz1, dstx0, dsty0, dstz0, dstx1, dsty1, dstz1,
                         xg::projectsegment);
}
float vk_math_projectsegmenttosegment(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1,
                                      float *srcz1, float dstx0, float dsty0, float dstz0, float *dstx1,
                                      float *dsty1, float *dstz1) {
  return projectpair<fg>(srcx0, srcy0, srcz0, srcx1, srcy1, srcz1, dstx0, dsty0, dstz0, dstx1, dsty1, dstz1,
                         fg::projectsegment);
}

int vk_math_getxscalarproduct(int x0, int y0, int z0, int x1, int y1, int z1) { return xg::dot({x0, y0, z0}, {x1, y1, z1}); }
float vk_math_getscalarproduct(float x0, float y0, float z0, float x1, float y1, float z1) {
  return fg::dot({x0, y0, z0}, {x1, y1, z1});
}

// Takes three points, not two vectors, and crosses the edges p0 to p1 and p1 to p2. (0, 0, 0), (1,
// 0, 0), (1, 1, 0) give (0, 0, 1); the reverse order flips the sign. The result is not normalized,
// and points on one line give a zero vector.
void vk_math_getxcrossproduct(int x0, int y0, int z0, int x1, int y1, int z1, int x2, int y2, int z2, int *nx,
                              int *ny, int *nz) {
  xg::V p1 = {x1, y1, z1};
  writeback<xg>(xg::cross(xg::sub(p1, {x0, y0, z0}), xg::sub({x2, y2, z2}, p1)), nx, ny, nz);
}
void vk_math_getcrossproduct(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                             float z2, float *nx, float *ny, float *nz) {
  fg::V p1 = {x1, y1, z1};
  writeback<fg>(fg::cross(fg::sub(p1, {x0, y0, z0}), fg::sub({x2, y2, z2}, p1)), nx, ny, nz);
}

// Without the square root the value has to be compared with a squared limit: (3, 4, 0) gives 25,
// not 5.
float vk_math_getvectorsquaresize(float x, float y, float z) { return x * x + y * y + z * z; }

// ---------------------------------------------------------------------------------------------
// Planes.

int vk_math_xprojectlinetoplane(int x1, int y1, int z1, int *x2, int *y2, int *z2, int planeposx, int planeposy,
                                int planeposz, int planenormx, int planenormy, int planenormz) {
  xg::V p2 = readin<xg>(x2, y2, z2);
  int t = xg::lineplane({x1, y1, z1}, p2, {planeposx, planeposy, planeposz}, {planenormx, planenormy, planenormz});
  writeback<xg>(p2, x2, y2, z2);
  return t;
}
float vk_math_projectlinetoplane(float x1, float y1, float z1, float *x2, float *y2, float *z2, float planeposx,
                                 float planeposy, float planeposz, float planenormx, float planenormy,
                                 float planenormz) {
  fg::V p2 = readin<fg>(x2, y2, z2);
  float t = fg::lineplane({x1, y1, z1}, p2, {planeposx, planeposy, planeposz}, {planenormx, planenormy, planenormz});
  writeback<fg>(p2, x2, y2, z2);
  return t;
}

void vk_math_xprojectpointtoplane(int *x, int *y, int *z, int planeposx, int planeposy, int planeposz,
                                  int planenormx, int planenormy, int planenormz) {
  xg::V p = readin<xg>(x, y, z), n = {planenormx, planenormy, planenormz};
  xg::pointplane(p, {planeposx, planeposy, planeposz}, n, n);
  writeback<xg>(p, x, y, z);
}
void vk_math_projectpointtoplane(float *x, float *y, float *z, float planeposx, float planeposy, float planeposz,
                                 float planenormx, float planenormy, float planenormz) {
  fg::V p = readin<fg>(x, y, z), n = {planenormx, planenormy, planenormz};
  fg::pointplane(p, {planeposx, planeposy, planeposz}, n, n);
  writeback<fg>(p, x, y, z);
}

// Projects a copy and measures how far it moved, so the result does not tell the side of the
// plane. A zero normal moves nothing and gives 0.
int vk_math_getxdistpointplane(int x, int y, int z, int planeposx, int planeposy, int planeposz, int planenormx,
                               int planenormy, int planenormz) {
  xg::V p = {x, y, z}, q = p, n = {planenormx, planenormy, planenormz};
  xg::pointplane(q, {planeposx, planeposy, planeposz}, n, n);
  return xg::dist(p, q);
}
float vk_math_getdistpointplane(float x, float y, float z, float planeposx, float planeposy, float planeposz,
                                float planenormx, float planenormy, float planenormz) {
  fg::V p = {x, y, z}, q = p, n = {planenormx, planenormy, planenormz};
  fg::pointplane(q, {planeposx, planeposy, planeposz}, n, n);
  return fg::dist(p, q);
}

namespace {

template <class G, typename T>
T segmentplane(T x0, T y0, T z0, T *x1, T *y1, T *z1, T *planeposx, T *planeposy, T *planeposz, T planenormx,
               T planenormy, T planenormz, bool clampsegment) {
  typename G::V p1 = readin<G>(x1, y1, z1), pos = readin<G>(planeposx, planeposy, planeposz);
  T t = G::segmentplane({x0, y0, z0}, p1, pos, {planenormx, planenormy, planenormz}, clampsegment);
  writeback<G>(p1, x1, y1, z1);
  writeback<G>(pos, planeposx, planeposy, planeposz);
  return t;
}

// Only the two nearest points matter here; the parameter is dropped. p1 and pos are local copies
// that segmentplane overwrites before they are measured.
template <class G, typename T>
T distsegmentplane(T x0, T y0, T z0, T x1, T y1, T z1, T planeposx, T planeposy, T planeposz, T planenormx,
                   T planenormy, T planenormz, bool clampsegment) {
  typename G::V p1 = {x1, y1, z1}, pos = {planeposx, planeposy, planeposz};
  G::segmentplane({x0, y0, z0}, p1, pos, {planenormx, planenormy, planenormz}, clampsegment);
  return G::dist(p1, pos);
}

}  // namespace

// The fixed form takes the intersection of the segment's whole line; the float form keeps to the
// segment and pins the nearer end.
int vk_math_xprojectsegmenttoplane(int x0, int y0, int z0, int *x1, int *y1, int *z1, int *planeposx,
                                   int *planeposy, int *planeposz, int planenormx, int planenormy, int planenormz) {
  return segmentplane<xg>(x0, y0, z0, x1, y1, z1, planeposx, planeposy, planeposz, planenormx, planenormy,
                          planenormz, false);
}
float vk_math_projectsegmenttoplane(float x0, float y0, float z0, float *x1, float *y1, float *z1,
                                    float *planeposx, float *planeposy, float *planeposz, float planenormx,
                                    float planenormy, float planenormz) {
  return segmentplane<fg>(x0, y0, z0, x1, y1, z1, planeposx, planeposy, planeposz, planenormx, planenormy,
                          planenormz, true);
}
// Without clamping, a segment that is not parallel to the plane yields the same point twice and so
// 0. For z from 1 to 3 and the plane z = 0 this form gives 0 and the float form gives 1.
int vk_math_getxdistsegmentplane(int x0, int y0, int z0, int x1, int y1, int z1, int planeposx, int planeposy,
                                 int planeposz, int planenormx, int planenormy, int planenormz) {
  return distsegmentplane<xg>(x0, y0, z0, x1, y1, z1, planeposx, planeposy, planeposz, planenormx, planenormy,
                              planenormz, false);
}
float vk_math_getdistsegmentplane(float x0, float y0, float z0, float x1, float y1, float z1, float planeposx,
                                  float planeposy, float planeposz, float planenormx, float planenormy,
                                  float planenormz) {
  return distsegmentplane<fg>(x0, y0, z0, x1, y1, z1, planeposx, planeposy, planeposz, planenormx, planenormy,
                              planenormz, true);
}

// ---------------------------------------------------------------------------------------------
// Camera projections.

void vk_math_xprojectpointtocamera3d(int posx, int posy, int posz, const vk_txmatrix *matrix, int *x, int *y,
                                     int *z) {
  // All three coordinates are required, unlike in the projections above, where readin accepts
  // null. On a null argument nothing is written.
  if (!matrix || !x || !y || !z) return;
  // The position is subtracted before the matrix is applied, so the matrix acts on the offset from
  // it. The differences are computed before the call, which lets x, y and z serve as outputs too.
  vk_math_xmatrixtransform3d(matrix, vk_math_fixedsub(*x, posx), vk_math_fixedsub(*y, posy),
                             vk_math_fixedsub(*z, posz), x, y, z);
}
void vk_math_projectpointtocamera3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float *x,
                                    float *y, float *z) {
  if (!matrix || !x || !y || !z) return;
  vk_math_matrixtransform3d(matrix, *x - posx, *y - posy, *z - posz, x, y, z);
}

void vk_math_xprojectpointtocamera2d(int posx, int posy, int posz, const vk_txmatrix *matrix, int *x, int *y,
                                     int *z) {
  if (!matrix || !x || !y || !z) return;
  int sx, sy, depth;
  vk_math_xmatrixtransform3d(matrix, vk_math_fixedsub(*x, posx), vk_math_fixedsub(*y, posy),
                             vk_math_fixedsub(*z, posz), &sx, &sy, &depth);
  const vk_tmathprojection *p = vk_math_getprojection();
  // Only the divisor gets this lower bound; *z receives the unclamped depth, so a caller can still
  // recognize points that are too near or behind. A depth of 5 divides as 16777216, while 20000000
  // is used as it is.
  int zc = depth > 16777215 ? depth : 16777216;
  // One factor scales both axes. The centre is shifted left by 12 bits before it is added to the
  // quotient, so a centerx of 320 contributes 1310720.
  int u = vk_math_fixedmul(zc, p->xfactor);
  *x = vk_wrapadd(vk_math_fixeddiv(sx, u), vk_wrapshl(p->centerx, 12));
  *y = vk_wrapadd(vk_math_fixeddiv(sy, u), vk_wrapshl(p->centery, 12));
  *z = depth;
}
void vk_math_projectpointtocamera2d(float posx, float posy, float posz, const vk_tmatrix *matrix, float *x,
                                    float *y, float *z) {
  if (!matrix || !x || !y || !z) return;
  float sx, sy, depth;
  vk_math_matrixtransform3d(matrix, *x - posx, *y - posy, *z - posz, &sx, &sy, &depth);
  const vk_tmathprojection *p = vk_math_getprojection();
  // Depths below 1 are raised to 1 for the division, and a NaN depth also ends up as 1 because the
  // comparison fails. For depth 4 and factor 0.5, k is 1 / 2 = 0.5, so sx = 10 lands 5 units from
  // the centre. The factor itself must not be zero.
  float zc = depth >= 1.0f ? depth : 1.0f;
  float k = 1.0f / (zc * p->factor);
  *x = p->fcenterx + sx * k;
  *y = p->fcentery + sy * k;
  *z = depth;
}
