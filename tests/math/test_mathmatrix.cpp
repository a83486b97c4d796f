// 3x3 fixed and float matrices and 4x4 float matrices: products and inverses against numpy
// (matrices.txt, written by gen_mathfixtures.py), the angle builders and extractions, the
// documented edge cases and missing operands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "common/vk_testenv.h"
#include "math/mathfixture.h"
#include "math/vk_math.h"

namespace {

// Adds nothing of its own; it gives the tests the set-up and tear-down of VkEngineTest.
class MathMatrix : public VkEngineTest {};

// Within 1e-5 of the expected cell, relative to the largest cell of the expected matrix.
template <typename T>
void expectnear(const T *got, const double *expected, int n, double tolerance, const char *what) {
  // Starting at 1.0 keeps the tolerance from shrinking to nothing for small or zero matrices. With
  // 1e-5 and a largest cell of 50, a cell may be off by 5e-4; with a largest cell of 0.2, by 1e-5.
  double scale = 1.0;
  for (int i = 0; i < n; i++) scale = std::fmax(scale, std::fabs(expected[i]));
  for (int i = 0; i < n; i++) EXPECT_NEAR(got[i], expected[i], tolerance * scale) << what << " cell " << i;
}

// The product of a row's first two matrices and the inverse of the first, against the row's next
// two: float matrices within 1e-5 (relative), fixed ones exactly.
template <typename M>
void expectproductandinverse(const double *v, void (*mul)(const M *, const M *, M *), void (*invert)(M *),
                             const char *mulname, const char *invertname) {
  // Subscripting gives a reference type, which has to be stripped before T can serve for casts and
  // for sizeof.
  typedef std::remove_reference_t<decltype(M().m[0])> T;
  // 9 cells for a 3x3 matrix, 16 for a 4x4.
  const int n = static_cast<int>(sizeof(M().m) / sizeof(T));
  auto expect = [=](const T *got, const double *expected, const char *what) {
    // The choice is made at compile time from the cell type: float cells get a tolerance, int
    // cells must match to the unit.
    if constexpr (std::is_floating_point<T>::value) {
      expectnear(got, expected, n, 1e-5, what);
    } else {
      for (int i = 0; i < n; i++) EXPECT_EQ(got[i], static_cast<T>(expected[i])) << what << " cell " << i;
    }
  };
  M a, b, out;
  // A row holds four blocks of n cells: first operand, second operand, product, inverse of the
  // first. For n = 9 they start at 0, 9, 18 and 27.
  for (int i = 0; i < n; i++) a.m[i] = static_cast<T>(v[i]), b.m[i] = static_cast<T>(v[n + i]);
  mul(&a, &b, &out);
  expect(out.m, v + 2 * n, mulname);
  // The inversion works in place and destroys a, so it has to follow the product.
  invert(&a);
  expect(a.m, v + 3 * n, invertname);
}

TEST_F(MathMatrix, ProductsAndInversesAgainstNumpy) {
  std::vector<vk_mathfixturerow> rows = vk_mathfixture_rows("matrices.txt");
  // A fixture that cannot be opened reads as no rows, and the loop below would then pass without
  // checking anything.
  ASSERT_EQ(rows.size(), 100u);
  for (const vk_mathfixturerow &row : rows) {
    const double *v = row.values.data();
    if (row.kind == "m3") {
      // Four blocks of 9 cells. The helper reads through a bare pointer, so the length is checked
      // first.
      ASSERT_EQ(row.values.size(), 36u);
      expectproductandinverse(v, vk_math_matrixmul, vk_math_matrixinvert, "matrixmul", "matrixinvert");
    } else if (row.kind == "m4") {
      // Four blocks of 16 cells.
      ASSERT_EQ(row.values.size(), 64u);
      expectproductandinverse(v, vk_math_matrix4mul, vk_math_matrix4invert, "matrix4mul", "matrix4invert");
    } else {
      // An unknown kind ends the test here; a blank line, whose kind is empty, does so too.
      ASSERT_EQ(row.kind, "x3");
      ASSERT_EQ(row.values.size(), 36u);
      expectproductandinverse(v, vk_math_xmatrixmul, vk_math_xmatrixinvert, "xmatrixmul", "xmatrixinvert");
    }
  }
}

TEST_F(MathMatrix, ObjectsCellsAndCopies) {
  vk_txmatrix *x = vk_math_xmatrixnew();
  vk_tmatrix *f = vk_math_matrixnew();
  vk_tmatrix4 *m4 = vk_math_matrix4new();
  ASSERT_TRUE(x && f && m4);
  for (int i = 0; i < 9; i++) EXPECT_EQ(vk_math_xmatrixgetcell(x, i), 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(vk_math_matrix4getcell(m4, i), 0.0f);
  // 9 is the first index past a 3x3 matrix. Reads outside give 0 and writes outside are dropped,
  // which the loop over the nine cells confirms afterwards.
  const int outside[] = {9, -1, 1000};
  for (int i : outside) {
    EXPECT_EQ(vk_math_xmatrixgetcell(x, i), 0);
    EXPECT_EQ(vk_math_matrixgetcell(f, i), 0.0f);
    vk_math_xmatrixsetcell(x, i, 77);
    vk_math_matrixsetcell(f, i, 77.0f);
  }
  EXPECT_EQ(vk_math_matrix4getcell(m4, 16), 0.0f);
  EXPECT_EQ(vk_math_matrix4getcell(m4, -1), 0.0f);
  for (int i = 0; i < 9; i++) EXPECT_EQ(vk_math_xmatrixgetcell(x, i), 0);
  // A new matrix inverts to the identity (it is singular).
  vk_math_xmatrixinvert(x);
  vk_math_matrixinvert(f);
  for (int i = 0; i < 9; i++) {
    // i % 4 == 0 picks cells 0, 4 and 8, the diagonal of a 3x3 matrix; 4096 is 1.0.
    EXPECT_EQ(x->m[i], i % 4 == 0 ? 4096 : 0);
    EXPECT_EQ(f->m[i], i % 4 == 0 ? 1.0f : 0.0f);
  }
  vk_math_xmatrixsetcell(x, 5, 123);
  vk_txmatrix copy;
  vk_math_xmatrixcopy(x, &copy);
  EXPECT_EQ(copy.m[5], 123);
  vk_math_xmatrixtranspos(&copy);
  // Cell 5 is row 1, column 2, so transposing moves it to row 2, column 1, which is cell 7.
  EXPECT_EQ(copy.m[7], 123);
  EXPECT_EQ(copy.m[5], 0);
  // A missing source or destination makes the copy do nothing, so x keeps its 123.
  vk_math_xmatrixcopy(x, nullptr);
  vk_math_xmatrixcopy(nullptr, x);
  EXPECT_EQ(x->m[5], 123);
  vk_math_xmatrixfree(x);
  vk_math_matrixfree(f);
  vk_math_matrix4free(m4);
}

TEST_F(MathMatrix, ConversionsTruncate) {
  vk_tmatrix f = {{0.99999f, -0.5f, -0.0001f, 1.0f, 2.5f, -3.25f, 0, 0, 0}};
  vk_txmatrix x;
  vk_math_matrixtoxmatrix(&f, &x);
  // 0.99999 * 4096 is 4095.96 and becomes 4095. -0.0001 * 4096 is -0.41 and becomes 0, so the cut
  // is towards zero and not downwards.
  const int expected[9] = {4095, -2048, 0, 4096, 10240, -13312, 0, 0, 0};
  for (int i = 0; i < 9; i++) EXPECT_EQ(x.m[i], expected[i]) << i;
  vk_tmatrix back;
  vk_math_xmatrixtomatrix(&x, &back);
  EXPECT_EQ(back.m[5], -3.25f);
  // The way back is exact, so what the truncation lost stays lost.
  EXPECT_EQ(back.m[0], 4095.0f / 4096.0f);
}

// Expected cells of the builders: the products of the elementary rotations.
struct AngleCase {
  // Angles in units of 8192 to a turn; 2048 is a quarter turn.
  int angx, angy, angz;
};

void elementary(char axis, int ang, double *m) {
  // Taking the library's own cosine and sine makes the comparison test how the rotations are
  // composed, not how accurate the trigonometry is.
  double c = vk_math_getfcos(ang), s = vk_math_getfsin(ang);
  const double rx[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  const double ry[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  const double rz[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  const double *r = axis == 'x' ? rx : axis == 'y' ? ry : rz;
  for (int i = 0; i < 9; i++) m[i] = r[i];
}

// Multiplies from the left, a x b first, with cells stored row by row. out may be a or b, which
// are no longer read once ab is filled, but not c.
void product3(const double *a, const double *b, const double *c, double *out) {
  double ab[9];
  for (int r = 0; r < 3; r++)
    for (int col = 0; col < 3; col++) ab[r * 3 + col] = a[r * 3] * b[col] + a[r * 3 + 1] * b[3 + col] + a[r * 3 + 2] * b[6 + col];
  for (int r = 0; r < 3; r++)
    for (int col = 0; col < 3; col++)
      out[r * 3 + col] = ab[r * 3] * c[col] + ab[r * 3 + 1] * c[3 + col] + ab[r * 3 + 2] * c[6 + col];
}

TEST_F(MathMatrix, AngleBuildersAndExtractions) {
  // Several angles go beyond a quarter turn, so the extraction may return a different triple for
  // the same rotation.
  const AngleCase cases[] = {{300, 700, -400}, {0, 0, 0}, {-1500, 2500, 1000}, {1200, -3000, 500}, {77, 5000, -1800}};
  typedef void (*fbuilder)(vk_tmatrix *, int, int, int);
  typedef void (*xbuilder)(vk_txmatrix *, int, int, int);
  typedef void (*fextract)(const vk_tmatrix *, int *, int *, int *);
  typedef void (*xextract)(const vk_txmatrix *, int *, int *, int *);
  typedef void (*m4builder)(vk_tmatrix4 *, int, int, int);
  typedef void (*m4extract)(const vk_tmatrix4 *, int *, int *, int *);
  // One row per rotation order: the float, fixed and 4x4 builders with their matching extractions,
  // so a single loop body covers them.
  struct Order {
    const char *name;
    fbuilder fb;
    xbuilder xb;
    m4builder m4b;
    fextract fe;
    xextract xe;
    m4extract m4e;
    const char *axes;  // the product of elementary rotations, leftmost first
  };
  // The letters of a name are not a safe guide to the product: the zxy functions are checked
  // against Ry x Rx x Rz.
  const Order orders[] = {
      {"xzy", vk_math_angletomatrixxzy, vk_math_angletoxmatrixxzy, vk_math_angletomatrix4xzy, vk_math_matrixtoanglexzy,
       vk_math_xmatrixtoanglexzy, vk_math_matrix4toanglexzy, "xzy"},
      {"yzx", vk_math_angletomatrixyzx, vk_math_angletoxmatrixyzx, vk_math_angletomatrix4yzx, vk_math_matrixtoangleyzx,
       vk_math_xmatrixtoangleyzx, vk_math_matrix4toangleyzx, "yzx"},
      {"zxy", vk_math_angletomatrixzxy, vk_math_angletoxmatrixzxy, vk_math_angletomatrix4zxy, vk_math_matrixtoanglezxy,
       vk_math_xmatrixtoanglezxy, vk_math_matrix4toanglezxy, "yxz"},
  };
  for (const Order &o : orders) {
    for (const AngleCase &c : cases) {
      auto angle = [&](char axis) {
        if (axis == 'x') return c.angx;
        if (axis == 'z') return c.angz;
        // The xzy builders turn the heading round and add half a turn: 700 becomes 3396, and 0
        // becomes 4096, so zero angles do not give the identity there.
        return o.name[0] == 'x' ? 4096 - c.angy : c.angy;
      };
      double r0[9], r1[9], r2[9], expected[9];
      elementary(o.axes[0], angle(o.axes[0]), r0);
      elementary(o.axes[1], angle(o.axes[1]), r1);
      elementary(o.axes[2], angle(o.axes[2]), r2);
      product3(r0, r1, r2, expected);
      vk_tmatrix f;
      vk_txmatrix x;
      vk_tmatrix4 m4;
      o.fb(&f, c.angx, c.angy, c.angz);
      o.xb(&x, c.angx, c.angy, c.angz);
      o.m4b(&m4, c.angx, c.angy, c.angz);
      std::string what = std::string(o.name) + " " + std::to_string(c.angx) + "," + std::to_string(c.angy) + "," +
                         std::to_string(c.angz);
      expectnear(f.m, expected, 9, 1e-5, what.c_str());
      for (int i = 0; i < 9; i++) {
        // The fixed builder may be 4 units off, about 0.001.
        EXPECT_NEAR(x.m[i] / 4096.0, expected[i], 4.0 / 4096.0) << what << " fixed cell " << i;
        // Skips the fourth column: cell 5 of the 3x3 matrix is row 1, column 2, which is cell 1 *
        // 4 + 2 = 6 here. The match with the float builder must be exact.
        EXPECT_EQ(m4.m[i / 3 * 4 + i % 3], f.m[i]) << what << " 4x4 cell " << i;
      }
      EXPECT_EQ(m4.m[15], 1.0f);
      EXPECT_EQ(m4.m[12], 0.0f);
      // The extraction gives back the angles, modulo a turn, to table resolution.
      int ax = 0, ay = 0, az = 0, xx = 0, xy = 0, xz = 0, qx = 0, qy = 0, qz = 0;
      o.fe(&f, &ax, &ay, &az);
      o.xe(&x, &xx, &xy, &xz);
      o.m4e(&m4, &qx, &qy, &qz);
      EXPECT_EQ(qx, ax);
      EXPECT_EQ(qy, ay);
      EXPECT_EQ(qz, az);
      // The angles found are judged by building the matrix again, because different triples can
      // describe one rotation.
      vk_tmatrix again;
      o.fb(&again, ax, ay, az);
      // The arctangent tables step by up to ten units where the ratio lies between 1 and 16.
      expectnear(again.m, expected, 9, 1e-2, (what + " float extraction").c_str());
      // The fixed extraction goes through the float builder too, so this error comes from its
      // angles alone.
      o.fb(&again, xx, xy, xz);
      expectnear(again.m, expected, 9, 1e-2, (what + " fixed extraction").c_str());
    }
  }
  // Away from the poles the float extraction of the xzy builder returns its own angles.
  vk_tmatrix f;
  vk_math_angletomatrixxzy(&f, 300, 700, -400);
  int ax, ay, az;
  vk_math_matrixtoanglexzy(&f, &ax, &ay, &az);
  EXPECT_NEAR(ax, 300, 2);
  // The heading may differ by a whole turn, so it is reduced to 0..8191 first.
  EXPECT_NEAR(ay & 8191, 700, 2);
  EXPECT_NEAR(az, -400, 2);
}

TEST_F(MathMatrix, DocumentedBuilderAndExtractionCases) {
  vk_txmatrix x;
  vk_math_angletoxmatrixxzy(&x, 0, 0, 0);
  // Half a turn about y: x and z change sign and y stays.
  const int halfturn[9] = {-4096, 0, 0, 0, 4096, 0, 0, 0, -4096};
  for (int i = 0; i < 9; i++) EXPECT_EQ(x.m[i], halfturn[i]) << i;
  vk_math_angletoxmatrixyzx(&x, 0, 0, 0);
  for (int i = 0; i < 9; i++) EXPECT_EQ(x.m[i], i % 4 == 0 ? 4096 : 0) << i;
  vk_math_angletoxmatrixzxy(&x, 0, 0, 0);
  for (int i = 0; i < 9; i++) EXPECT_EQ(x.m[i], i % 4 == 0 ? 4096 : 0) << i;

  vk_tmatrix f;
  // Starting at 1 shows that a zero found later was really written.
  int ax = 1, ay = 1, az = 1;
  // With z at a quarter turn the x and y rotations share one axis, so only their combination can
  // be recovered. The extraction puts it all in x, 300 - 700 = -400, and sets y to 0.
  vk_math_angletomatrixyzx(&f, 300, 700, 2048);
  vk_math_matrixtoangleyzx(&f, &ax, &ay, &az);
  EXPECT_EQ(az, 2048);
  EXPECT_EQ(ay, 0);
  EXPECT_NEAR(ax, -400, 2);
  // At the opposite quarter turn the roles change: x is set to 0 and y takes the combined angle,
  // read from cells 7 and 8.
  vk_math_angletomatrixyzx(&f, 300, 700, -2048);
  vk_math_matrixtoangleyzx(&f, &ax, &ay, &az);
  EXPECT_EQ(az, -2048);
  EXPECT_EQ(ax, 0);
  EXPECT_EQ(ay, vk_math_getarctan2(f.m[7], f.m[8]));
  // A missing matrix gives three zero angles.
  vk_math_xmatrixtoanglezxy(nullptr, &ax, &ay, &az);
  // The bitwise or is 0 only if the three angles are.
  EXPECT_EQ(ax | ay | az, 0);
}

TEST_F(MathMatrix, RotationsProductsAndTransforms) {
  vk_txmatrix id, rz;
  vk_math_xmatrixsetidentity(&id);
  vk_math_xmatrixrotatez(&id, &rz, 2048);
  // At a quarter turn the cosine is 0 and the sine 1, which leaves these cells exact.
  const int expected[9] = {0, 4096, 0, -4096, 0, 0, 0, 0, 4096};
  for (int i = 0; i < 9; i++) EXPECT_EQ(rz.m[i], expected[i]) << i;
  int x, y, z;
  // A result is the dot product of a row with the vector. Row 1 is (-1, 0, 0), so (1, 0, 0) goes
  // to (0, -1, 0).
  vk_math_xmatrixtransform3d(&rz, 4096, 0, 0, &x, &y, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -4096);
  EXPECT_EQ(z, 0);

  // mul(A, B) applies A, then B.
  vk_tmatrix fid, a, b, out;
  vk_math_matrixsetidentity(&fid);
  vk_math_matrixrotatez(&fid, &a, 2048);
  vk_math_matrixrotatex(&fid, &b, 2048);
  vk_math_matrixmul(&a, &b, &out);
  const float rows[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 9; i++) EXPECT_EQ(std::fabs(out.m[i]), rows[i]) << i;
  float fx, fy, fz;
  // The turn about z takes (1, 0, 0) to (0, -1, 0), and the turn about x takes that to (0, 0, 1).
  // In the other order the result would be (0, -1, 0), so this call tells the two apart.
  vk_math_matrixtransform3d(&out, 1, 0, 0, &fx, &fy, &fz);
  EXPECT_EQ(fx, 0.0f);
  EXPECT_EQ(fy, 0.0f);
  EXPECT_EQ(fz, 1.0f);
  // The destination may be an operand.
  vk_tmatrix alias = a;
  // The result must not depend on operand cells already overwritten, so it is compared with the
  // product written to a separate matrix.
  vk_math_matrixmul(&alias, &b, &alias);
  for (int i = 0; i < 9; i++) EXPECT_EQ(alias.m[i], out.m[i]) << i;

  // Missing operands change nothing.
  vk_tmatrix keep = out;
  vk_math_matrixmul(&a, nullptr, &out);
  vk_math_matrixmul(nullptr, &b, &out);
  vk_math_matrixrotatey(nullptr, &out, 100);
  vk_math_matrixinterpol(&a, nullptr, &out, 0.5f);
  for (int i = 0; i < 9; i++) EXPECT_EQ(out.m[i], keep.m[i]) << i;
  vk_txmatrix xkeep = rz;
  vk_math_xmatrixmul(&id, nullptr, &rz);
  for (int i = 0; i < 9; i++) EXPECT_EQ(rz.m[i], xkeep.m[i]) << i;

  // Interpolation half way, cell by cell.
  vk_txmatrix half;
  vk_math_xmatrixinterpol(&id, &xkeep, &half, 2048);
  // Cell 0 lies half way between 4096 and 0. The blend is linear, so the first row becomes (0.5,
  // 0.5, 0) and the matrix is no longer a rotation.
  EXPECT_EQ(half.m[0], 2048);
  EXPECT_EQ(half.m[1], 2048);
  EXPECT_EQ(half.m[3], -2048);

  // Scale replaces the whole matrix.
  vk_math_matrixsetscale(&out, 2, 4, 8);
  // out still held a rotation, so the zeros expected off the diagonal show that the scale cleared
  // it. Powers of two invert exactly, which allows the equality check.
  vk_math_matrixinvert(&out);
  const float inv[9] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f};
  for (int i = 0; i < 9; i++) EXPECT_EQ(out.m[i], inv[i]) << i;
  // Two equal rows: singular, so the identity.
  vk_tmatrix twin = {{1, 2, 3, 1, 2, 3, 4, 5, 7}};
  vk_math_matrixinvert(&twin);
  for (int i = 0; i < 9; i++) EXPECT_EQ(twin.m[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(MathMatrix, NormalizeGivesOrthonormalColumns) {
  vk_tmatrix f;
  vk_math_angletomatrixzxy(&f, 500, 1300, -700);
  vk_txmatrix x;
  // The fixed copy is taken before f is distorted, so the two matrices get separate disturbances.
  vk_math_matrixtoxmatrix(&f, &x);
  // i % 3 is the column: the columns are stretched by 1, 1.05 and 1.1.
  for (int i = 0; i < 9; i++) f.m[i] *= 1.0f + 0.05f * static_cast<float>(i % 3);
  // Adds between -45 and 44 units to a cell, at most about 0.011, which upsets both the lengths
  // and the right angles.
  for (int i = 0; i < 9; i++) x.m[i] += (i * 37) % 90 - 45;
  vk_math_matrixnormalize(&f);
  vk_math_xmatrixnormalize(&x);
  for (int a = 0; a < 3; a++) {
    // The dot product of columns a and b must be 1 for a column with itself and 0 for two
    // different ones.
    for (int b = 0; b < 3; b++) {
      double fd = 0, xd = 0;
      for (int r = 0; r < 3; r++) {
        fd += static_cast<double>(f.m[r * 3 + a]) * f.m[r * 3 + b];
        xd += (x.m[r * 3 + a] / 4096.0) * (x.m[r * 3 + b] / 4096.0);
      }
      EXPECT_NEAR(fd, a == b ? 1.0 : 0.0, 1e-5) << a << "," << b;
      // The fixed result is allowed 4e-3, about 16 units.
      EXPECT_NEAR(xd, a == b ? 1.0 : 0.0, 4e-3) << a << "," << b;
    }
  }
}

TEST_F(MathMatrix, PerspectiveAndScreenProjection) {
  // A copy, not a pointer: the next call changes the projection this would point to, and the old
  // bounds are needed at the end of the test.
  const vk_tmathprojection saved = *vk_math_getprojection();
  vk_math_setprojection(0, 639, 0, 479, 2048);
  const vk_tmathprojection *p = vk_math_getprojection();
  EXPECT_FLOAT_EQ(p->factor, 2.0f / 480.0f);
  // 2 / 480 * 4096 is 17.07, kept as 17.
  EXPECT_EQ(p->xfactor, 17);
  // The integer centre is 639 / 2 cut to 319; the float checks below use 319.5.
  EXPECT_EQ(p->centerx, 319);

  vk_tmatrix id;
  vk_math_matrixsetidentity(&id);
  float x, y, z, w;
  // A point at depth 0.5 divides by 1 x factor but reports 0.5.
  vk_math_matrixtransform2d(&id, 2.0f, 4.0f, 0.5f, &x, &y, &z, &w);
  EXPECT_EQ(z, 0.5f);
  EXPECT_FLOAT_EQ(w, p->factor);
  // 2 / (2 / 480) is 480.
  EXPECT_FLOAT_EQ(x, 2.0f / p->factor);
  vk_txmatrix xid;
  vk_math_xmatrixsetidentity(&xid);
  int ix, iy, iz, iw;
  vk_math_xmatrixtransform2d(&xid, 8192, 4096, 8192, &ix, &iy, &iz, &iw);
  EXPECT_EQ(iz, 8192);
  // Depth 2.0 times the factor of 17 units gives 34.
  EXPECT_EQ(iw, 34);
  // Follows the order of the fixed arithmetic, reciprocal first and then the product, since
  // another order could round differently.
  EXPECT_EQ(ix, vk_math_fixedmul(8192, vk_math_fixeddiv(4096, 34)));

  // Behind the camera the screen position is not centred.
  float sx = 2.0f, sy = 4.0f, sz = 0.5f;
  vk_math_convert3dtoscreen2d(0, 0, 0, &id, &sx, &sy, &sz);
  EXPECT_FLOAT_EQ(sx, 2.0f / p->factor);
  sx = 2.0f, sy = 4.0f, sz = 10.0f;
  vk_math_convert3dtoscreen2d(0, 0, 5.0f, &id, &sx, &sy, &sz);
  // The point is 10 - 5 = 5 in front of the camera, so x is 2 * 480 / (5 * 2) = 192 / 2 = 96 from
  // the centre, at 415.5.
  EXPECT_FLOAT_EQ(sx, 2.0f / (5.0f * p->factor) + 319.5f);
  EXPECT_FLOAT_EQ(sy, 4.0f / (5.0f * p->factor) + 239.5f);
  EXPECT_EQ(sz, 5.0f);
  int qx = 8192, qy = 0, qz = 8192 + 4096;
  vk_math_xconvert3dtoscreen2d(0, 0, 4096, &xid, &qx, &qy, &qz);
  EXPECT_EQ(qz, 8192);
  EXPECT_EQ(qx, vk_math_fixedmul(8192, vk_math_fixeddiv(4096, 34)) + 319);
  EXPECT_EQ(qy, 239);
  // Without a matrix the point is left as it was, so qz keeps the 8192 of the previous call.
  vk_math_xconvert3dtoscreen2d(0, 0, 0, nullptr, &qx, &qy, &qz);
  EXPECT_EQ(qz, 8192);
  // Puts the screen bounds back, because the projection is shared by later callers. A failed
  // ASSERT added above would return before this line.
  vk_math_setprojection(saved.xmin, saved.xmax, saved.ymin, saved.ymax, 2048);
}

TEST_F(MathMatrix, Matrix4Operations) {
  vk_tmatrix4 id, t, m;
  vk_math_matrix4setidentity(&id);
  vk_math_translatematrix4(&id, &t, 1, 2, 3);
  // A translation touches only cells 12 to 14, the position row.
  for (int i = 0; i < 12; i++) EXPECT_EQ(t.m[i], id.m[i]) << i;
  EXPECT_EQ(t.m[12], 1.0f);
  EXPECT_EQ(t.m[13], 2.0f);
  EXPECT_EQ(t.m[14], 3.0f);
  float x, y, z, w;
  vk_math_matrix4transform3d(&t, 0, 0, 0, &x, &y, &z);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(z, 3.0f);
  m = t;
  vk_math_matrix4invert(&m);
  // Without a rotation the inverse only negates the position.
  for (int i = 0; i < 12; i++) EXPECT_EQ(m.m[i], id.m[i]) << i;
  EXPECT_EQ(m.m[12], -1.0f);
  EXPECT_EQ(m.m[13], -2.0f);
  EXPECT_EQ(m.m[14], -3.0f);

  // A zero orientation gets the identity orientation and keeps its position.
  vk_tmatrix4 zero = {};
  // Cell 3 is set so that the check against the identity also proves the fourth column is cleared.
  zero.m[12] = 5, zero.m[13] = 6, zero.m[14] = 7, zero.m[3] = 9;
  vk_math_matrix4invert(&zero);
  for (int i = 0; i < 12; i++) EXPECT_EQ(zero.m[i], id.m[i]) << i;
  EXPECT_EQ(zero.m[12], 5.0f);
  EXPECT_EQ(zero.m[15], 1.0f);

  // The position turns with a rotation.
  vk_tmatrix4 tx, r;
  vk_math_translatematrix4(&id, &tx, 1, 0, 0);
  vk_math_matrix4rotatez(&tx, &r, 2048);
  EXPECT_EQ(std::fabs(r.m[12]), 0.0f);
  // A quarter turn about z moves the position from (1, 0, 0) to (0, 1, 0).
  EXPECT_EQ(r.m[13], 1.0f);
  EXPECT_EQ(r.m[14], 0.0f);

  // Scale clears the position.
  vk_math_matrix4setscale(&t, 2, 3, 4);
  EXPECT_EQ(t.m[12], 0.0f);
  EXPECT_EQ(t.m[10], 4.0f);
  EXPECT_EQ(t.m[15], 1.0f);

  // The perspective transform uses the same depth row as the point transform.
  vk_tmatrix4 deep = id;
  deep.m[14] = 5.0f;
  vk_math_matrix4transform2d(&deep, 2, 4, 0, &x, &y, &z, &w);
  EXPECT_EQ(z, 5.0f);
  // The position row brings the depth from 0 to 5, and x is divided by 5 times the factor.
  EXPECT_FLOAT_EQ(x, 2.0f / (5.0f * vk_math_getprojection()->factor));

  // Transpose swaps across the diagonal, position row included.
  vk_tmatrix4 tr;
  for (int i = 0; i < 16; i++) tr.m[i] = static_cast<float>(i);
  vk_math_matrix4transpos(&tr);
  // Cells hold their own index, so after the swap cell 1 must hold 4 and cell 12 must hold 3.
  for (int i = 0; i < 16; i++) EXPECT_EQ(tr.m[i], static_cast<float>((i % 4) * 4 + i / 4)) << i;

  // Conversions with a 3x3 matrix and a position.
  vk_tmatrix f, back;
  vk_math_angletomatrixzxy(&f, 100, 200, 300);
  vk_tmatrix4 packed;
  vk_math_matrixtomatrix4(7, 8, 9, &f, &packed);
  float px = 0, py = 0, pz = 0;
  vk_math_matrix4tomatrix(&packed, &px, &py, &pz, &back);
  for (int i = 0; i < 9; i++) EXPECT_EQ(back.m[i], f.m[i]) << i;
  EXPECT_EQ(px, 7.0f);
  EXPECT_EQ(py, 8.0f);
  EXPECT_EQ(pz, 9.0f);
  vk_math_getmatrix4pos(&packed, &px, &py, &pz);
  EXPECT_EQ(pz, 9.0f);
  // A missing 3x3 matrix is refused: the position outputs are not written.
  px = py = pz = -1.0f;
  vk_math_matrix4tomatrix(&packed, &px, &py, &pz, nullptr);
  EXPECT_EQ(px, -1.0f);
  EXPECT_EQ(pz, -1.0f);

  // Normalize keeps the position and makes the orientation orthonormal.
  vk_tmatrix4 n = packed;
  // Only single cells are scaled, not whole columns, so both the lengths and the right angles are
  // spoilt.
  n.m[0] *= 2.0f;
  n.m[5] *= 0.5f;
  vk_math_matrix4normalize(&n);
  EXPECT_EQ(n.m[12], 7.0f);
  for (int a = 0; a < 3; a++) {
    for (int b = 0; b < 3; b++) {
      double d = 0;
      // The step of 4 between rows leaves the fourth column and the position out of the product.
      for (int r = 0; r < 3; r++) d += static_cast<double>(n.m[r * 4 + a]) * n.m[r * 4 + b];
      EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-5) << a << "," << b;
    }
  }

  vk_tmatrix4 half;
  vk_math_matrix4interpol(&id, &packed, &half, 0.5f);
  // Half way from 0 to 7; cell 15 is 1 in both matrices and stays 1.
  EXPECT_EQ(half.m[12], 3.5f);
  EXPECT_EQ(half.m[15], 1.0f);
}

}  // namespace
