// Math: 3x3 fixed and float matrices and 4x4 float matrices.
#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "math/vk_math.h"
#include "math/vk_mathops.h"

// ---------------------------------------------------------------------------------------------
// Projection values of the 3D engine.

namespace {

// Until the 3D engine sets its own: a 640x480 window with a quarter-turn field of view.
vk_tmathprojection vk_math_projection = {0, 639, 0, 479, 319, 239, 319.0f, 239.0f, 2.0f / 480.0f, 17};

}  // namespace

// Angles count 8192 to a full turn, as the default projection shows, so a quarter turn is 2048.
// The values set here are shared by the fixed and float projections below, so a change affects the
// next projected point of either kind.
void vk_math_setprojection(int xmin, int xmax, int ymin, int ymax, int fov) {
  vk_tmathprojection &p = vk_math_projection;
  // With fov held to 256..3000, the half angle used below stays within 128..1500. That is short of
  // 2048, where the tangent has no finite value, and above 0, where the factor would vanish.
  if (fov < 256) fov = 256;
  if (fov > 3000) fov = 3000;
  p.xmin = xmin;
  p.xmax = xmax;
  p.ymin = ymin;
  p.ymax = ymax;
  p.centerx = (xmin + xmax) >> 1;
  p.centery = (ymin + ymax) >> 1;
  p.fcenterx = static_cast<float>(p.centerx);
  p.fcentery = static_cast<float>(p.centery);
  // Both borders belong to the window, hence the + 1: 0..479 makes 480 rows. An empty or reversed
  // range is raised to one row so that the division below has a positive divisor.
  int height = ymax + 1 - ymin;
  if (height < 1) height = 1;
  // Twice the tangent of the half angle is the height seen at depth 1; divided by the rows it
  // gives view units per pixel at that depth. For fov 2048 and 480 rows: (2048 + 1) >> 1 = 1024,
  // tangent 1, factor 2 / 480 = 0.0041667.
  p.factor = 2.0f * vk_math_getftan((fov + 1) >> 1) / static_cast<float>(height);
  // The same factor with 12 fraction bits for the fixed projection. The default 2 / 480 becomes
  // about 17.07, kept as 17, so the fixed result is slightly coarser than the float one.
  p.xfactor = vk_math_ftoi(p.factor * 4096.0f);
}

// Hands out the live structure, not a copy: a later vk_math_setprojection shows through a pointer
// obtained earlier.
const vk_tmathprojection *vk_math_getprojection() { return &vk_math_projection; }

// ---------------------------------------------------------------------------------------------
// The operations of both 3x3 forms, on nine cells stored row by row.

namespace {

// O supplies the number type and its arithmetic. In the fixed form add, sub and mul saturate while
// padd, psub and pmul wrap, so the two families are not interchangeable; in the float form they
// coincide. The functions here expect valid pointers, and the public wrappers test for null first.
template <class O>
struct vk_mat3 {
  typedef typename O::T T;

  static void identity(T *m) {
    for (int i = 0; i < 9; i++) m[i] = 0;
    m[0] = m[4] = m[8] = O::one;
  }

  static void scale(T *m, T sx, T sy, T sz) {
    for (int i = 0; i < 9; i++) m[i] = 0;
    m[0] = sx;
    m[4] = sy;
    m[8] = sz;
  }

  // Swaps the three pairs across the diagonal; cells 0, 4 and 8 stay. For a pure rotation the
  // result is also the inverse, at far less cost than invert.
  static void transpose(T *m) {
    T t;
    t = m[1], m[1] = m[3], m[3] = t;
    t = m[2], m[2] = m[6], m[6] = t;
    t = m[5], m[5] = m[7], m[7] = t;
  }

  // The transforms below multiply rows by a column vector. With c = 0 and s = 1, a quarter turn,
  // the rows are (1,0,0), (0,0,1), (0,-1,0), and the point (0,0,1) moves to (0,1,0).
  static void rotx(T *m, int ang) {
    T c = O::cos(ang), s = O::sin(ang);
    const T r[9] = {O::one, 0, 0, 0, c, s, 0, O::neg(s), c};
    std::memcpy(m, r, sizeof(r));
  }
  // The sign of the sine sits opposite to rotx and rotz in the row order: with c = 0 and s = 1 the
  // point (1,0,0) moves to (0,0,1).
  static void roty(T *m, int ang) {
    T c = O::cos(ang), s = O::sin(ang);
    const T r[9] = {c, 0, O::neg(s), 0, O::one, 0, s, 0, c};
    std::memcpy(m, r, sizeof(r));
  }
  // With c = 0 and s = 1 the point (0,1,0) moves to (1,0,0).
  static void rotz(T *m, int ang) {
    T c = O::cos(ang), s = O::sin(ang);
    const T r[9] = {c, s, 0, O::neg(s), c, 0, 0, 0, O::one};
    std::memcpy(m, r, sizeof(r));
  }

  // Rx(angx) x Rz(angz) x Ry(4096 - angy).
  static void fromxzy(T *m, int angx, int angy, int angz) {
    // The product is written out in closed form. Sines and cosines do not exceed one in size, so a
    // fixed product reaches at most 4096 * 4096 = 16777216 and the plain, non-saturating
    // operations suffice.
    T cx = O::cos(angx), sx = O::sin(angx), cy = O::cos(angy), sy = O::sin(angy);
    T cz = O::cos(angz), sz = O::sin(angz);
    // Because of the 4096 - angy term, three zero angles give the diagonal -1, 1, -1, not the
    // identity. In the fixed form nmul and neg(pmul) round differently: for a raw product of 1 the
    // first gives -1, the second 0, so exchanging them changes low bits.
    m[0] = O::nmul(cy, cz);
    m[1] = sz;
    m[2] = O::nmul(cz, sy);
    m[3] = O::padd(O::pmul(sy, sx), O::pmul(O::pmul(cy, sz), cx));
    m[4] = O::pmul(cz, cx);
    m[5] = O::psub(O::pmul(O::pmul(sz, sy), cx), O::pmul(cy, sx));
    m[6] = O::psub(O::pmul(sy, cx), O::pmul(O::pmul(cy, sz), sx));
    m[7] = O::nmul(cz, sx);
    m[8] = O::psub(O::neg(O::pmul(cy, cx)), O::pmul(O::pmul(sy, sz), sx));
  }

  // Ry(angy) x Rz(angz) x Rx(angx).
  static void fromyzx(T *m, int angx, int angy, int angz) {
    // Here three zero angles do give the identity, since each off-diagonal cell carries a sine.
    // Cell 3 is the bare -sin(angz), which is what toyzx starts from.
    T cx = O::cos(angx), sx = O::sin(angx), cy = O::cos(angy), sy = O::sin(angy);
    T cz = O::cos(angz), sz = O::sin(angz);
    m[0] = O::pmul(cz, cy);
    m[1] = O::padd(O::pmul(O::pmul(cx, sz), cy), O::pmul(sx, sy));
    m[2] = O::psub(O::pmul(O::pmul(sx, sz), cy), O::pmul(cx, sy));
    m[3] = O::neg(sz);
    m[4] = O::pmul(cx, cz);
    m[5] = O::pmul(sx, cz);
    m[6] = O::pmul(cz, sy);
    m[7] = O::psub(O::pmul(O::pmul(cx, sz), sy), O::pmul(sx, cy));
    m[8] = O::padd(O::pmul(O::pmul(sx, sz), sy), O::pmul(cx, cy));
  }

  // Ry(angy) x Rx(angx) x Rz(angz).
  static void fromzxy(T *m, int angx, int angy, int angz) {
    // Cell 5 is the bare sin(angx), from which tozxy recovers the first angle; cells 2, 3, 4 and 8
    // share the factor cos(angx), which cancels in its arctangents.
    T cx = O::cos(angx), sx = O::sin(angx), cy = O::cos(angy), sy = O::sin(angy);
    T cz = O::cos(angz), sz = O::sin(angz);
    m[0] = O::psub(O::pmul(cz, cy), O::pmul(O::pmul(sz, sx), sy));
    m[1] = O::padd(O::pmul(O::pmul(cz, sx), sy), O::pmul(sz, cy));
    m[2] = O::nmul(cx, sy);
    m[3] = O::nmul(cx, sz);
    m[4] = O::pmul(cx, cz);
    m[5] = sx;
    m[6] = O::padd(O::pmul(O::pmul(sz, sx), cy), O::pmul(cz, sy));
    m[7] = O::psub(O::pmul(sz, sy), O::pmul(O::pmul(cz, sx), cy));
    m[8] = O::pmul(cx, cy);
  }

  // Reads back what fromxzy builds, starting from cell 1, the bare sin(angz). The cells must form
  // a pure rotation: a scaled matrix would feed the arcsine a scaled sine.
  static void toxzy(const T *m, int *angx, int *angy, int *angz) {
    int z = O::arcsin(m[1]);
    *angz = z;
    // At a quarter turn about z, cos(angz) is 0 and cells 0, 2, 4 and 7 vanish with it, so the
    // ordinary branch would have no ratio left to measure. In that branch the + 4096 takes back
    // the half turn that fromxzy puts into angy.
    if (z >= 2048) {
      *angx = -O::arctan2(O::neg(m[6]), m[8]);
      *angy = 0;
    } else if (z <= -2048) {
      *angx = O::arctan2(O::neg(m[6]), m[8]);
      *angy = 0;
    } else {
      *angx = -O::arctan2(m[7], m[4]);
      *angy = O::arctan2(m[2], m[0]) + 4096;
    }
  }

  // The counterpart of fromyzx. Cell 3 holds -sin(angz), hence the negated arcsine. Away from the
  // quarter turn, cos(angz) is positive and cancels in both arctangents, so it need not be divided
  // out.
  static void toyzx(const T *m, int *angx, int *angy, int *angz) {
    int z = -O::arcsin(m[3]);
    *angz = z;
    if (z >= 2048) {
      *angx = -O::arctan2(m[7], m[8]);
      *angy = 0;
    } else if (z <= -2048) {
      *angy = O::arctan2(m[7], m[8]);
      *angx = 0;
    } else {
      *angy = -O::arctan2(O::neg(m[6]), m[0]);
      *angx = -O::arctan2(O::neg(m[5]), m[4]);
    }
  }

  static void tozxy(const T *m, int *angx, int *angy, int *angz) {
    int x = O::arcsin(m[5]);
    *angx = x;
    // When cos(angx) is 0, the turns about y and z act about the same axis and cannot be told
    // apart. The whole turn goes to angy and angz becomes 0: angles 2048, 300, 100 come back as
    // 2048, 400, 0, apart from rounding.
    if (x >= 2048) {
      *angy = -O::arctan2(O::neg(m[1]), m[0]);
      *angz = 0;
    } else if (x <= -2048) {
      *angy = O::arctan2(O::neg(m[1]), m[0]);
      *angz = 0;
    } else {
      *angy = -O::arctan2(m[2], m[8]);
      *angz = -O::arctan2(m[3], m[4]);
    }
  }

  // out = b x a, computed into a temporary so that out may be an operand.
  static void mul(const T *a, const T *b, T *out) {
    // Applied to a point, the product performs a first and then b. Writing straight into out would
    // destroy operand cells that later rows and columns still need.
    T r[9];
    for (int row = 0; row < 3; row++) {
      for (int col = 0; col < 3; col++) {
        T t0 = O::mul(b[row * 3], a[col]);
        T t1 = O::mul(b[row * 3 + 1], a[3 + col]);
        T t2 = O::mul(b[row * 3 + 2], a[6 + col]);
        // The fixed sums saturate after each addition, so the order of the terms can matter for
        // values near the limit.
        r[row * 3 + col] = O::add(O::add(t0, t1), t2);
      }
    }
    std::memcpy(out, r, sizeof(r));
  }

  // Inverts in place; false (and the matrix unchanged) when it is singular.
  static bool invert(T *m) {
    T c[9];
    // The cofactors below read the original cells while m is being overwritten, so they need this
    // copy.
    std::memcpy(c, m, sizeof(c));
    // The six signed products of the determinant, kept apart so that the positive and negative
    // ones can be summed separately for the singularity test.
    const T terms[6] = {O::mul(O::mul(c[0], c[4]), c[8]),         O::mul(O::mul(c[1], c[5]), c[6]),
                        O::mul(O::mul(c[2], c[3]), c[7]),         O::neg(O::mul(O::mul(c[2], c[4]), c[6])),
                        O::neg(O::mul(O::mul(c[1], c[3]), c[8])), O::neg(O::mul(O::mul(c[0], c[5]), c[7]))};
    T positive = 0, negative = 0;
    for (T t : terms) {
      if (t < 0) negative = O::add(negative, t);
      else positive = O::add(positive, t);
    }
    T det = O::add(positive, negative);
    // positive - negative is the sum of the sizes of all terms, so the quotient tells how much of
    // them survived cancellation. In fixed form, sums of 8192 and -8191 leave det 1, and 1 / 16383
    // rounds to 0: singular. Testing det == 0 first keeps an all-zero matrix from dividing 0 by 0.
    if (det == 0 || O::div(det, O::sub(positive, negative)) == 0) return false;
    T inv = O::reciprocal(det);
    // A 2x2 minor divided by the determinant; the callers below negate the odd positions and pick
    // the cells in transposed order. For a fixed scale of 2 on all axes, det is 32768 and inv 512,
    // so a minor of 16384 becomes 2048, which is 0.5.
    auto cof = [&](int a, int b, int d, int e) { return O::mul(O::sub(O::mul(c[a], c[b]), O::mul(c[d], c[e])), inv); };
    m[0] = cof(4, 8, 5, 7);
    m[1] = O::neg(cof(1, 8, 2, 7));
    m[2] = cof(1, 5, 2, 4);
    m[3] = O::neg(cof(3, 8, 5, 6));
    m[4] = cof(0, 8, 2, 6);
    m[5] = O::neg(cof(0, 5, 2, 3));
    m[6] = cof(3, 7, 4, 6);
    m[7] = O::neg(cof(0, 7, 1, 6));
    m[8] = cof(0, 4, 1, 3);
    return true;
  }

  // Classical Gram-Schmidt on the three columns.
  static void normalize(T *m) {
    // Pointers into m, so that the column work writes straight into the matrix although its cells
    // are stored by rows.
    T *col[3][3] = {{&m[0], &m[3], &m[6]}, {&m[1], &m[4], &m[7]}, {&m[2], &m[5], &m[8]}};
    auto dot = [](T *const *u, T *const *v) {
      return O::add(O::add(O::mul(*u[0], *v[0]), O::mul(*u[1], *v[1])), O::mul(*u[2], *v[2]));
    };
    auto unit = [&](T *const *u) {
      T f = O::invlength(dot(u, u));
      for (int i = 0; i < 3; i++) *u[i] = O::mul(*u[i], f);
    };
    // The order decides the result: the first column keeps its direction, the second gives up its
    // part along the first, the third its parts along both. Columns (2,0,0) and (1,1,0) become
    // (1,0,0) and (0,1,0). The three columns must be independent for this to have a meaning.
    unit(col[0]);
    T d = dot(col[1], col[0]);
    for (int i = 0; i < 3; i++) *col[1][i] = O::sub(*col[1][i], O::mul(*col[0][i], d));
    unit(col[1]);
    // Both projections are taken from the untouched third column before either is subtracted. The
    // first two columns must already have unit length, or the dot products would not be the
    // lengths to remove.
    T d0 = dot(col[2], col[0]), d1 = dot(col[2], col[1]);
    for (int i = 0; i < 3; i++) *col[2][i] = O::sub(O::sub(*col[2][i], O::mul(*col[0][i], d0)), O::mul(*col[1][i], d1));
    unit(col[2]);
  }

  // Blends cell by cell: factor 0 gives a, one gives b, and values outside that range extrapolate.
  // Two rotations blended this way are in general no longer a rotation, so normalize is needed if
  // one is wanted. out may be a or b, since a cell is read before it is written.
  static void interpol(const T *a, const T *b, T *out, T factor, int n) {
    for (int i = 0; i < n; i++) out[i] = O::add(a[i], O::mul(O::psub(b[i], a[i]), factor));
  }
};

typedef vk_mat3<vk_xops> xmat;
typedef vk_mat3<vk_fops> fmat;

// Null out-pointers are skipped, so a caller may ask for a single angle.
void setangles(int *angx, int *angy, int *angz, int x, int y, int z) {
  vk_setout(angx, x);
  vk_setout(angy, y);
  vk_setout(angz, z);
}

// The extractors store through all three pointers unconditionally, which is why they get locals
// here. A null matrix yields three zero angles rather than leaving the outputs untouched.
template <class F, class M>
void toangles(F extract, const M *m, int *angx, int *angy, int *angz) {
  int x = 0, y = 0, z = 0;
  if (m) extract(m->m, &x, &y, &z);
  setangles(angx, angy, angz, x, y, z);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fixed 3x3 matrices.

vk_txmatrix *vk_math_xmatrixnew() {
  // The caller owns the matrix and gives it back through vk_math_xmatrixfree.
  return static_cast<vk_txmatrix *>(vk_mem_clearalloc(sizeof(vk_txmatrix), VK_HERE));
}
void vk_math_xmatrixfree(vk_txmatrix *matrix) { vk_mem_dealloc(matrix, VK_HERE); }
void vk_math_xmatrixcopy(const vk_txmatrix *src, vk_txmatrix *dst) {
  if (src && dst) vk_dsp_move(src, dst, sizeof(vk_txmatrix));
}
void vk_math_xmatrixsetidentity(vk_txmatrix *matrix) {
  if (matrix) xmat::identity(matrix->m);
}
int vk_math_xmatrixgetcell(const vk_txmatrix *matrix, int index) {
  // The unsigned cast covers both ends with one comparison: index -1 becomes 4294967295 and fails
  // the test like 9 does. A cell that cannot be read counts as 0.
  return (matrix && static_cast<unsigned>(index) < 9u) ? matrix->m[index] : 0;
}
void vk_math_xmatrixsetcell(vk_txmatrix *matrix, int index, int value) {
  if (matrix && static_cast<unsigned>(index) < 9u) matrix->m[index] = value;
}
void vk_math_xmatrixsetscale(vk_txmatrix *matrix, int scalex, int scaley, int scalez) {
  if (matrix) xmat::scale(matrix->m, scalex, scaley, scalez);
}
void vk_math_xmatrixtranspos(vk_txmatrix *matrix) {
  if (matrix) xmat::transpose(matrix->m);
}
void vk_math_xmatrixtomatrix(const vk_txmatrix *xmatrix, vk_tmatrix *matrix) {
  if (!xmatrix || !matrix) return;
  // The constant is exactly 1 / 4096, so 4096 becomes 1.0. Cells beyond 24 significant bits lose
  // their low bits in the conversion to float.
  for (int i = 0; i < 9; i++) matrix->m[i] = static_cast<float>(xmatrix->m[i]) * 0.000244140625f;
}
void vk_math_matrixtoxmatrix(const vk_tmatrix *matrix, vk_txmatrix *xmatrix) {
  if (!xmatrix || !matrix) return;
  for (int i = 0; i < 9; i++) xmatrix->m[i] = vk_math_ftoi(matrix->m[i] * 4096.0f);
}
void vk_math_angletoxmatrixxzy(vk_txmatrix *matrix, int angx, int angy, int angz) {
  if (matrix) xmat::fromxzy(matrix->m, angx, angy, angz);
}
void vk_math_angletoxmatrixyzx(vk_txmatrix *matrix, int angx, int angy, int angz) {
  if (matrix) xmat::fromyzx(matrix->m, angx, angy, angz);
}
void vk_math_angletoxmatrixzxy(vk_txmatrix *matrix, int angx, int angy, int angz) {
  if (matrix) xmat::fromzxy(matrix->m, angx, angy, angz);
}
void vk_math_xmatrixtoanglexzy(const vk_txmatrix *matrix, int *angx, int *angy, int *angz) {
  toangles(xmat::toxzy, matrix, angx, angy, angz);
}
void vk_math_xmatrixtoangleyzx(const vk_txmatrix *matrix, int *angx, int *angy, int *angz) {
  toangles(xmat::toyzx, matrix, angx, angy, angz);
}
void vk_math_xmatrixtoanglezxy(const vk_txmatrix *matrix, int *angx, int *angy, int *angz) {
  toangles(xmat::tozxy, matrix, angx, angy, angz);
}
// The result is matrix2 x matrix1: matrix1 acts on a point first. The result may be the same
// object as either operand.
void vk_math_xmatrixmul(const vk_txmatrix *matrix1, const vk_txmatrix *matrix2, vk_txmatrix *matrix) {
  if (matrix1 && matrix2 && matrix) xmat::mul(matrix1->m, matrix2->m, matrix->m);
}
// The rotation goes in as the first operand, so the product is matrix x rotation: a point is
// turned first and then goes through matrix. dst may be matrix itself, and null pointers are
// caught in vk_math_xmatrixmul.
void vk_math_xmatrixrotatex(const vk_txmatrix *matrix, vk_txmatrix *dst, int ang) {
  vk_txmatrix r;
  xmat::rotx(r.m, ang);
  vk_math_xmatrixmul(&r, matrix, dst);
}
void vk_math_xmatrixrotatey(const vk_txmatrix *matrix, vk_txmatrix *dst, int ang) {
  vk_txmatrix r;
  xmat::roty(r.m, ang);
  vk_math_xmatrixmul(&r, matrix, dst);
}
void vk_math_xmatrixrotatez(const vk_txmatrix *matrix, vk_txmatrix *dst, int ang) {
  vk_txmatrix r;
  xmat::rotz(r.m, ang);
  vk_math_xmatrixmul(&r, matrix, dst);
}
void vk_math_xmatrixinvert(vk_txmatrix *matrix) {
  // A singular matrix is replaced by the identity, and the caller gets no other sign of it.
  if (matrix && !xmat::invert(matrix->m)) xmat::identity(matrix->m);
}
void vk_math_xmatrixnormalize(vk_txmatrix *matrix) {
  if (matrix) xmat::normalize(matrix->m);
}
// factor has 12 fraction bits: 1024 goes a quarter of the way from matrix1 to matrix2, 4096 the
// whole way.
void vk_math_xmatrixinterpol(const vk_txmatrix *matrix1, const vk_txmatrix *matrix2, vk_txmatrix *matrix,
                             int factor) {
  if (matrix1 && matrix2 && matrix) xmat::interpol(matrix1->m, matrix2->m, matrix->m, factor, 9);
}
// The point is a column vector: result x is the first row times (sx, sy, sz). Without a matrix the
// outputs keep their old values, unlike the angle functions, which store zeros.
void vk_math_xmatrixtransform3d(const vk_txmatrix *matrix, int sx, int sy, int sz, int *x, int *y, int *z) {
  if (!matrix) return;
  const int *m = matrix->m;
  int r[3];
  for (int row = 0; row < 3; row++) {
    r[row] = vk_wrapadd(vk_wrapadd(vk_math_fixedmul(m[row * 3], sx), vk_math_fixedmul(m[row * 3 + 1], sy)),
                        vk_math_fixedmul(m[row * 3 + 2], sz));
  }
  vk_setout(x, r[0]);
  vk_setout(y, r[1]);
  vk_setout(z, r[2]);
}
void vk_math_xmatrixtransform2d(const vk_txmatrix *matrix, int sx, int sy, int sz, int *x, int *y, int *z,
                                int *w) {
  if (!matrix) return;
  const int *m = matrix->m;
  int r[3];
  for (int row = 0; row < 3; row++) {
    // Plain products wrap in 32 bits, where vk_math_xmatrixtransform3d uses vk_math_fixedmul, so
    // the two can differ for large coordinates.
    r[row] = vk_wrapadd(vk_wrapadd(vk_plainmul(m[row * 3], sx), vk_plainmul(m[row * 3 + 1], sy)),
                        vk_plainmul(m[row * 3 + 2], sz));
  }
  // Depths under 4096, that is 1.0, are raised for the division, so points at or behind the eye do
  // not divide by zero or flip sign. z still reports the true depth, which lets the caller
  // recognise them.
  int depth = r[2] < 4096 ? 4096 : r[2];
  // At depth 240 (983040) with the default xfactor 17, ww is 983040 * 17 >> 12 = 4080, and its
  // reciprocal is about 4112, a scale of roughly 1.004.
  int ww = vk_plainmul(depth, vk_math_projection.xfactor);
  int inv = vk_math_fixeddiv(4096, ww);
  vk_setout(x, vk_math_fixedmul(r[0], inv));
  vk_setout(y, vk_math_fixedmul(r[1], inv));
  vk_setout(z, r[2]);
  vk_setout(w, ww);
}
// x, y and z are both input and output: they bring the point in and carry the projected position
// and depth out, which is why all three are required here.
void vk_math_xconvert3dtoscreen2d(int posx, int posy, int posz, const vk_txmatrix *matrix, int *x, int *y,
                                  int *z) {
  if (!matrix || !x || !y || !z) return;
  int sx = 0, sy = 0, sz = 0;
  vk_math_xmatrixtransform2d(matrix, vk_wrapsub(*x, posx), vk_wrapsub(*y, posy), vk_wrapsub(*z, posz), &sx, &sy,
                             &sz, nullptr);
  // Tests the unclamped depth. A nearer point was divided by the clamped depth and gets no window
  // offset; its z, below 4096, marks it for the caller.
  if (sz >= 4096) {
    const vk_tmathprojection &p = vk_math_projection;
    sx = vk_wrapadd(sx, vk_wrapsub(p.xmax, p.xmin) >> 1);
    sy = vk_wrapadd(sy, vk_wrapsub(p.ymax, p.ymin) >> 1);
  }
  *x = sx;
  *y = sy;
  *z = sz;
}

// ---------------------------------------------------------------------------------------------
// Float 3x3 matrices.

vk_tmatrix *vk_math_matrixnew() { return static_cast<vk_tmatrix *>(vk_mem_clearalloc(sizeof(vk_tmatrix), VK_HERE)); }
void vk_math_matrixfree(vk_tmatrix *matrix) { vk_mem_dealloc(matrix, VK_HERE); }
void vk_math_matrixcopy(const vk_tmatrix *src, vk_tmatrix *dst) {
  if (src && dst) vk_dsp_move(src, dst, sizeof(vk_tmatrix));
}
void vk_math_matrixsetidentity(vk_tmatrix *matrix) {
  if (matrix) fmat::identity(matrix->m);
}
float vk_math_matrixgetcell(const vk_tmatrix *matrix, int index) {
  return (matrix && static_cast<unsigned>(index) < 9u) ? matrix->m[index] : 0.0f;
}
void vk_math_matrixsetcell(vk_tmatrix *matrix, int index, float value) {
  if (matrix && static_cast<unsigned>(index) < 9u) matrix->m[index] = value;
}
void vk_math_matrixsetscale(vk_tmatrix *matrix, float scalex, float scaley, float scalez) {
  if (matrix) fmat::scale(matrix->m, scalex, scaley, scalez);
}
void vk_math_matrixtranspos(vk_tmatrix *matrix) {
  if (matrix) fmat::transpose(matrix->m);
}
void vk_math_angletomatrixxzy(vk_tmatrix *matrix, int angx, int angy, int angz) {
  if (matrix) fmat::fromxzy(matrix->m, angx, angy, angz);
}
void vk_math_angletomatrixyzx(vk_tmatrix *matrix, int angx, int angy, int angz) {
  if (matrix) fmat::fromyzx(matrix->m, angx, angy, angz);
}
void vk_math_angletomatrixzxy(vk_tmatrix *matrix, int angx, int angy, int angz) {
  if (matrix) fmat::fromzxy(matrix->m, angx, angy, angz);
}
void vk_math_matrixtoanglexzy(const vk_tmatrix *matrix, int *angx, int *angy, int *angz) {
  toangles(fmat::toxzy, matrix, angx, angy, angz);
}
void vk_math_matrixtoangleyzx(const vk_tmatrix *matrix, int *angx, int *angy, int *angz) {
  toangles(fmat::toyzx, matrix, angx, angy, angz);
}
void vk_math_matrixtoanglezxy(const vk_tmatrix *matrix, int *angx, int *angy, int *angz) {
  toangles(fmat::tozxy, matrix, angx, angy, angz);
}
// Same operand order as the fixed form: matrix1 acts first, then matrix2.
void vk_math_matrixmul(const vk_tmatrix *matrix1, const vk_tmatrix *matrix2, vk_tmatrix *matrix) {
  if (matrix1 && matrix2 && matrix) fmat::mul(matrix1->m, matrix2->m, matrix->m);
}
void vk_math_matrixrotatex(const vk_tmatrix *matrix, vk_tmatrix *dst, int ang) {
  vk_tmatrix r;
  fmat::rotx(r.m, ang);
  vk_math_matrixmul(&r, matrix, dst);
}
void vk_math_matrixrotatey(const vk_tmatrix *matrix, vk_tmatrix *dst, int ang) {
  vk_tmatrix r;
  fmat::roty(r.m, ang);
  vk_math_matrixmul(&r, matrix, dst);
}
void vk_math_matrixrotatez(const vk_tmatrix *matrix, vk_tmatrix *dst, int ang) {
  vk_tmatrix r;
  fmat::rotz(r.m, ang);
  vk_math_matrixmul(&r, matrix, dst);
}
void vk_math_matrixinvert(vk_tmatrix *matrix) {
  if (matrix && !fmat::invert(matrix->m)) fmat::identity(matrix->m);
}
void vk_math_matrixnormalize(vk_tmatrix *matrix) {
  if (matrix) fmat::normalize(matrix->m);
}
void vk_math_matrixinterpol(const vk_tmatrix *matrix1, const vk_tmatrix *matrix2, vk_tmatrix *matrix,
                            float factor) {
  if (matrix1 && matrix2 && matrix) fmat::interpol(matrix1->m, matrix2->m, matrix->m, factor, 9);
}

namespace {

// Serves both matrix sizes: stride 3 without pos for a 3x3 matrix, stride 4 with the cells from 12
// on as pos for a 4x4 one. The callers pass a local r, so writing it cannot disturb the matrix or
// the position.
void ftransform(const float *m, int stride, const float *pos, float sx, float sy, float sz, float *r) {
  for (int row = 0; row < 3; row++) {
    const float *c = m + row * stride;
    r[row] = c[0] * sx + c[1] * sy + c[2] * sz;
    if (pos) r[row] += pos[row];
  }
}

void fproject(const float *r, float *x, float *y, float *z, float *w) {
  // As in the fixed form, depth below 1 is raised for the division alone. With the default factor
  // 2 / 480 a depth of 240 gives ww = 1, so a point at x = 240 lands 240 pixels from the centre,
  // half the window height.
  float depth = r[2] < 1.0f ? 1.0f : r[2];
  float ww = depth * vk_math_projection.factor;
  float inv = 1.0f / ww;
  vk_setout(x, r[0] * inv);
  vk_setout(y, r[1] * inv);
  vk_setout(z, r[2]);
  vk_setout(w, ww);
}

}  // namespace

void vk_math_matrixtransform3d(const vk_tmatrix *matrix, float sx, float sy, float sz, float *x, float *y,
                               float *z) {
  if (!matrix) return;
  float r[3];
  ftransform(matrix->m, 3, nullptr, sx, sy, sz, r);
  vk_setout(x, r[0]);
  vk_setout(y, r[1]);
  vk_setout(z, r[2]);
}
void vk_math_matrixtransform2d(const vk_tmatrix *matrix, float sx, float sy, float sz, float *x, float *y,
                               float *z, float *w) {
  if (!matrix) return;
  float r[3];
  ftransform(matrix->m, 3, nullptr, sx, sy, sz, r);
  fproject(r, x, y, z, w);
}
// The point comes in through x, y and z and is replaced by its projection; posx, posy and posz are
// subtracted before the matrix turns it.
void vk_math_convert3dtoscreen2d(float posx, float posy, float posz, const vk_tmatrix *matrix, float *x,
                                 float *y, float *z) {
  if (!matrix || !x || !y || !z) return;
  float sx = 0, sy = 0, sz = 0;
  vk_math_matrixtransform2d(matrix, *x - posx, *y - posy, *z - posz, &sx, &sy, &sz, nullptr);
  if (sz >= 1.0f) {
    const vk_tmathprojection &p = vk_math_projection;
    // Half the window size moves the origin from the centre to the window's corner; xmin and ymin
    // are not added, so the result is relative to the window. With the default values a point
    // straight ahead lands at 319.5, 239.5.
    sx += static_cast<float>(p.xmax - p.xmin) * 0.5f;
    sy += static_cast<float>(p.ymax - p.ymin) * 0.5f;
  }
  *x = sx;
  *y = sy;
  *z = sz;
}

// ---------------------------------------------------------------------------------------------
// 4x4 float matrices.

vk_tmatrix4 *vk_math_matrix4new() {
  return static_cast<vk_tmatrix4 *>(vk_mem_clearalloc(sizeof(vk_tmatrix4), VK_HERE));
}
void vk_math_matrix4free(vk_tmatrix4 *matrix4) { vk_mem_dealloc(matrix4, VK_HERE); }
void vk_math_matrix4copy(const vk_tmatrix4 *src, vk_tmatrix4 *dst) {
  if (src && dst) vk_dsp_move(src, dst, sizeof(vk_tmatrix4));
}
void vk_math_matrix4setidentity(vk_tmatrix4 *matrix4) {
  if (!matrix4) return;
  for (float &c : matrix4->m) c = 0.0f;
  matrix4->m[0] = matrix4->m[5] = matrix4->m[10] = matrix4->m[15] = 1.0f;
}
float vk_math_matrix4getcell(const vk_tmatrix4 *matrix4, int index) {
  return (matrix4 && static_cast<unsigned>(index) < 16u) ? matrix4->m[index] : 0.0f;
}
void vk_math_matrix4setcell(vk_tmatrix4 *matrix4, int index, float value) {
  if (matrix4 && static_cast<unsigned>(index) < 16u) matrix4->m[index] = value;
}
// The position lives in the last row, cells 12 to 14. Orientation and the remaining cells are left
// as they are.
void vk_math_setmatrix4pos(vk_tmatrix4 *matrix4, float posx, float posy, float posz) {
  if (!matrix4) return;
  matrix4->m[12] = posx;
  matrix4->m[13] = posy;
  matrix4->m[14] = posz;
}
void vk_math_getmatrix4pos(const vk_tmatrix4 *matrix4, float *posx, float *posy, float *posz) {
  if (!matrix4) return;
  vk_setout(posx, matrix4->m[12]);
  vk_setout(posy, matrix4->m[13]);
  vk_setout(posz, matrix4->m[14]);
}
// Replaces the whole matrix, so a position set earlier is lost; set the position after the scale.
void vk_math_matrix4setscale(vk_tmatrix4 *matrix4, float scalex, float scaley, float scalez) {
  if (!matrix4) return;
  for (float &c : matrix4->m) c = 0.0f;
  matrix4->m[0] = scalex;
  matrix4->m[5] = scaley;
  matrix4->m[10] = scalez;
  matrix4->m[15] = 1.0f;
}
void vk_math_matrix4transpos(vk_tmatrix4 *matrix4) {
  if (!matrix4) return;
  float *m = matrix4->m;
  for (int r = 0; r < 4; r++) {
    // Starting right of the diagonal swaps a pair once; a full inner loop would swap it back. The
    // position moves to cells 3, 7 and 11, where vk_math_getmatrix4pos and the transforms do not
    // look.
    for (int c = r + 1; c < 4; c++) {
      float t = m[r * 4 + c];
      m[r * 4 + c] = m[c * 4 + r];
      m[c * 4 + r] = t;
    }
  }
}

namespace {

// The orientation from a 3x3 builder, position 0, cell 15 = 1.
template <class B>
void matrix4fromangles(B build, vk_tmatrix4 *matrix4, int angx, int angy, int angz) {
  if (!matrix4) return;
  float m[9];
  build(m, angx, angy, angz);
  for (float &c : matrix4->m) c = 0.0f;
  vk_setorientation(matrix4, m);
  matrix4->m[15] = 1.0f;
}

// Works on the orientation cells alone, so the position has no influence on the angles. A null
// matrix gives zeros.
template <class E>
void matrix4toangles(E extract, const vk_tmatrix4 *matrix4, int *angx, int *angy, int *angz) {
  int x = 0, y = 0, z = 0;
  if (matrix4) {
    float m[9];
    vk_getorientation(matrix4, m);
    extract(m, &x, &y, &z);
  }
  setangles(angx, angy, angz, x, y, z);
}

// The rotation of an axis as a 4x4 matrix.
template <class R>
void matrix4rotate(R rot, const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, int ang) {
  vk_tmatrix4 r;
  float m[9];
  rot(m, ang);
  for (float &c : r.m) c = 0.0f;
  vk_setorientation(&r, m);
  r.m[15] = 1.0f;
  // The product is matrix4 x rotation and includes the last row, so the position is turned along
  // with the orientation. With rotz at c = 0, s = 1, position (1,0,0) becomes (0,1,0).
  vk_math_matrix4mul(&r, matrix4, dst);
}

}  // namespace

void vk_math_angletomatrix4xzy(vk_tmatrix4 *matrix4, int angx, int angy, int angz) {
  matrix4fromangles(fmat::fromxzy, matrix4, angx, angy, angz);
}
void vk_math_angletomatrix4yzx(vk_tmatrix4 *matrix4, int angx, int angy, int angz) {
  matrix4fromangles(fmat::fromyzx, matrix4, angx, angy, angz);
}
void vk_math_angletomatrix4zxy(vk_tmatrix4 *matrix4, int angx, int angy, int angz) {
  matrix4fromangles(fmat::fromzxy, matrix4, angx, angy, angz);
}
void vk_math_matrix4toanglexzy(const vk_tmatrix4 *matrix4, int *angx, int *angy, int *angz) {
  matrix4toangles(fmat::toxzy, matrix4, angx, angy, angz);
}
void vk_math_matrix4toangleyzx(const vk_tmatrix4 *matrix4, int *angx, int *angy, int *angz) {
  matrix4toangles(fmat::toyzx, matrix4, angx, angy, angz);
}
void vk_math_matrix4toanglezxy(const vk_tmatrix4 *matrix4, int *angx, int *angy, int *angz) {
  matrix4toangles(fmat::tozxy, matrix4, angx, angy, angz);
}

// Computes matrix4_2 x matrix4_1. The sum goes through r and is copied at the end, so the target
// may be one of the operands.
void vk_math_matrix4mul(const vk_tmatrix4 *matrix4_1, const vk_tmatrix4 *matrix4_2, vk_tmatrix4 *matrix4) {
  if (!matrix4_1 || !matrix4_2 || !matrix4) return;
  const float *a = matrix4_1->m, *b = matrix4_2->m;
  float r[16];
  for (int row = 0; row < 4; row++) {
    for (int col = 0; col < 4; col++) {
      r[row * 4 + col] = b[row * 4] * a[col] + b[row * 4 + 1] * a[4 + col] + b[row * 4 + 2] * a[8 + col] +
                         b[row * 4 + 3] * a[12 + col];
    }
  }
  std::memcpy(matrix4->m, r, sizeof(r));
}

// With cells 3, 7, 11 at 0 and cell 15 at 1 this adds to the position and keeps the orientation:
// position (1,2,3) moved by (10,0,0) becomes (11,2,3).
void vk_math_translatematrix4(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, float posx, float posy, float posz) {
  vk_tmatrix4 t;
  vk_math_matrix4setidentity(&t);
  vk_math_setmatrix4pos(&t, posx, posy, posz);
  vk_math_matrix4mul(&t, matrix4, dst);
}
void vk_math_matrix4rotatex(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, int ang) {
  matrix4rotate(fmat::rotx, matrix4, dst, ang);
}
void vk_math_matrix4rotatey(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, int ang) {
  matrix4rotate(fmat::roty, matrix4, dst, ang);
}
void vk_math_matrix4rotatez(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, int ang) {
  matrix4rotate(fmat::rotz, matrix4, dst, ang);
}

// Inverts the orientation and derives the position from it, which relies on the last column being
// 0, 0, 0, 1; that column is not read.
void vk_math_matrix4invert(vk_tmatrix4 *matrix4) {
  if (!matrix4) return;
  float *c = matrix4->m;
  float m[9];
  vk_getorientation(matrix4, m);
  if (!fmat::invert(m)) {
    // For a singular orientation the identity takes its place and the last column is reset, while
    // the position in cells 12 to 14 stays.
    fmat::identity(m);
    vk_setorientation(matrix4, m);
    c[3] = c[7] = c[11] = 0.0f;
    c[15] = 1.0f;
    return;
  }
  vk_setorientation(matrix4, m);
  // The old position is saved because the loop overwrites it while still needing all three values.
  // The new one is the negated old row times the inverted orientation: scale 2 at position (4,0,0)
  // gives scale 0.5 at (-2,0,0).
  float t0 = c[12], t1 = c[13], t2 = c[14];
  for (int col = 0; col < 3; col++) c[12 + col] = -(t0 * m[col] + t1 * m[3 + col] + t2 * m[6 + col]);
}

// Only the orientation is made orthonormal; the position and the last column keep their values.
void vk_math_matrix4normalize(vk_tmatrix4 *matrix4) {
  if (!matrix4) return;
  float m[9];
  vk_getorientation(matrix4, m);
  fmat::normalize(m);
  vk_setorientation(matrix4, m);
}

// All 16 cells are blended, so the position moves in a straight line between the two matrices
// while the orientation may need vk_math_matrix4normalize afterwards.
void vk_math_matrix4interpol(const vk_tmatrix4 *matrix4_1, const vk_tmatrix4 *matrix4_2, vk_tmatrix4 *matrix4,
                             float factor) {
  if (matrix4_1 && matrix4_2 && matrix4) fmat::interpol(matrix4_1->m, matrix4_2->m, matrix4->m, factor, 16);
}

// The position is added after the orientation has been applied. The last column takes no part.
void vk_math_matrix4transform3d(const vk_tmatrix4 *matrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z) {
  if (!matrix4) return;
  float r[3];
  ftransform(matrix4->m, 4, matrix4->m + 12, sx, sy, sz, r);
  vk_setout(x, r[0]);
  vk_setout(y, r[1]);
  vk_setout(z, r[2]);
}

// The position is added before the projection, so it counts towards the depth that fproject clamps
// and divides by.
void vk_math_matrix4transform2d(const vk_tmatrix4 *matrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z, float *w) {
  if (!matrix4) return;
  float r[3];
  ftransform(matrix4->m, 4, matrix4->m + 12, sx, sy, sz, r);
  fproject(r, x, y, z, w);
}

// Writes all 16 cells, so matrix4 needs no preparation. vk_math_matrix4tomatrix takes the same
// position and orientation apart again.
void vk_math_matrixtomatrix4(float posx, float posy, float posz, const vk_tmatrix *matrix, vk_tmatrix4 *matrix4) {
  if (!matrix || !matrix4) return;
  vk_setorientation(matrix4, matrix->m);
  matrix4->m[3] = matrix4->m[7] = matrix4->m[11] = 0.0f;
  matrix4->m[12] = posx;
  matrix4->m[13] = posy;
  matrix4->m[14] = posz;
  matrix4->m[15] = 1.0f;
}

// Refuses a missing 3x3 matrix as well as a missing 4x4 one: nothing is written then.
void vk_math_matrix4tomatrix(const vk_tmatrix4 *matrix4, float *posx, float *posy, float *posz,
                             vk_tmatrix *matrix) {
  // Tested before the first store, so the position outputs stay untouched too. The position
  // pointers themselves may be null one by one.
  if (!matrix4 || !matrix) return;
  vk_getorientation(matrix4, matrix->m);
  vk_setout(posx, matrix4->m[12]);
  vk_setout(posy, matrix4->m[13]);
  vk_setout(posz, matrix4->m[14]);
}
