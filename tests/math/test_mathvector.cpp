// Vector objects and transforms: arithmetic with scalars and vectors, sizes, normalisation,
// distances, shifts, and the two views into a transform.
#include <gtest/gtest.h>

#include <cmath>

#include "common/vk_testenv.h"
#include "math/vk_math.h"

namespace {

// Runs the math module's float and integer vector calls on small hand-computed values, mostly on
// stack objects passed by address. Objects from the new calls are used where creation or the
// layout of a transform matters, and the tests free them at the end. The integer cases fix the
// behaviour at the edges of int: wrapping, skipped zero divisors and shift counts beyond the word
// size. Engine setup comes from the base fixture, as this class adds nothing.
class MathVector : public VkEngineTest {};

TEST_F(MathVector, NewVectorsAndTransformsAreZero) {
  vk_tvector4 *v = vk_math_vector4new();
  vk_tivector3 *iv = vk_math_ivector3new();
  vk_ttransform *t = vk_math_transformnew();
  ASSERT_TRUE(v && iv && t);
  EXPECT_EQ(vk_math_vector4getw(v), 0.0f);
  EXPECT_EQ(vk_math_ivector3getz(iv), 0);
  // Points into t, so it is not freed on its own and must not be used after t is freed.
  vk_tmatrix *m = vk_math_transformgetmatrix(t);
  for (int i = 0; i < 9; i++) EXPECT_EQ(vk_math_matrixgetcell(m, i), 0.0f);
  // The two views lie three floats apart.
  EXPECT_EQ(reinterpret_cast<char *>(m) - reinterpret_cast<char *>(vk_math_transformgetvector3(t)), 12);
  vk_math_vector4free(v);
  vk_math_ivector3free(iv);
  vk_math_transformfree(t);
}

TEST_F(MathVector, FloatArithmetic) {
  vk_tvector2 v = {3, 4};
  EXPECT_EQ(vk_math_vector2getsize(&v), 5.0f);
  EXPECT_EQ(vk_math_vector2getsquaresize(&v), 25.0f);
  vk_math_vector2normalize(&v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  vk_tvector3 zero = {0, 0, 0}, unit = {1, 0, 0};
  // A zero vector has no direction; it must stay zero instead of turning into NaN.
  vk_math_vector3normalize(&zero);
  vk_math_vector3normalize(&unit);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(unit.x, 1.0f);
  vk_tvector4 ones = {1, 1, 1, 1};
  EXPECT_EQ(vk_math_vector4getsize(&ones), 2.0f);
  EXPECT_EQ(vk_math_vector4getsquaresize(&ones), 4.0f);
  // Division by a scalar multiplies by its reciprocal, unguarded.
  vk_tvector2 a = {1, 2}, b = {0, -2};
  // The reciprocal of 0 is infinity, so 1 and 2 become infinity, -2 becomes -infinity, and 0 times
  // infinity is NaN.
  vk_math_vector2div(&a, 0.0f);
  vk_math_vector2div(&b, 0.0f);
  EXPECT_EQ(a.x, INFINITY);
  EXPECT_EQ(a.y, INFINITY);
  EXPECT_TRUE(std::isnan(b.x));
  EXPECT_EQ(b.y, -INFINITY);
  vk_tvector3 p = {1, 2, 3}, q = {4, 6, 3};
  EXPECT_EQ(vk_math_vector3getvectordistance(&p, &q), 5.0f);
  EXPECT_EQ(vk_math_vector3getvectorsquareddistance(&p, &q), 25.0f);
  // p goes from (1, 2, 3) to (5, 8, 6), then (10, 16, 12), then (9, 15, 11). Dividing by q
  // afterwards gives x = 9 / 4 = 2.25.
  vk_math_vector3addvector(&p, &q);
  vk_math_vector3mul(&p, 2.0f);
  vk_math_vector3sub(&p, 1.0f);
  EXPECT_EQ(p.x, 9.0f);
  EXPECT_EQ(p.z, 11.0f);
  vk_math_vector3divvector(&p, &q);
  EXPECT_EQ(p.x, 2.25f);
  float x, y, z, w;
  vk_math_vector4set(&ones, 1, 2, 3, 4);
  vk_math_vector4get(&ones, &x, &y, &z, &w);
  EXPECT_EQ(x + y + z + w, 10.0f);
  vk_tvector2 c;
  // Relies on the infinity that the division by zero left in a.
  vk_math_vector2copy(&c, &a);
  EXPECT_EQ(c.x, INFINITY);
}

TEST_F(MathVector, IntArithmetic) {
  struct Case {
    const char *what;
    int x, y;
    int ex, ey;
  };
  vk_tivector2 v;
  // Captures v by reference and overwrites both components first, so no case sees the result of
  // the one before.
  auto run = [&](int x, int y, void (*op)(vk_tivector2 *, int), int value) {
    v = {x, y};
    op(&v, value);
  };
  // Shift counts are taken modulo 32, so 33 shifts by 1, while counts of 0 or below change
  // nothing. Division truncates toward zero (-7 / 2 is -3), but a right shift rounds down (-5 >> 1
  // is -3). Products keep the low 32 bits: 65536 * 65536 gives 0.
  const struct {
    const char *what;
    int x, y;
    void (*op)(vk_tivector2 *, int);
    int value, ex, ey;
  } cases[] = {
      {"div 2", 7, -7, vk_math_ivector2div, 2, 3, -3},
      {"div 0 skipped", 7, -7, vk_math_ivector2div, 0, 7, -7},
      {"div min by -1 wraps", -2147483647 - 1, 4, vk_math_ivector2div, -1, -2147483647 - 1, -4},
      {"left 33 shifts by 1", 1, -8, vk_math_ivector2leftshift, 33, 2, -16},
      {"left 32 shifts by 0", 1, -8, vk_math_ivector2leftshift, 32, 1, -8},
      {"right 2 arithmetic", 1, -8, vk_math_ivector2rightshift, 2, 0, -2},
      {"right 1 of -5", -5, 5, vk_math_ivector2rightshift, 1, -3, 2},
      {"shift 0 stays", 1, -8, vk_math_ivector2leftshift, 0, 1, -8},
      {"shift -1 stays", 1, -8, vk_math_ivector2rightshift, -1, 1, -8},
      {"mul wraps", 65536, 3, vk_math_ivector2mul, 65536, 0, 196608},
      {"add wraps", 2147483647, 0, vk_math_ivector2add, 1, -2147483647 - 1, 1},
  };
  for (const auto &c : cases) {
    run(c.x, c.y, c.op, c.value);
    EXPECT_EQ(v.x, c.ex) << c.what;
    EXPECT_EQ(v.y, c.ey) << c.what;
  }
  vk_tivector2 d = {8, 8}, s = {0, 2};
  // The zero divisor is skipped for its own component only: x stays 8 while y becomes 8 / 2 = 4.
  vk_math_ivector2divvector(&d, &s);
  EXPECT_EQ(d.x, 8);
  EXPECT_EQ(d.y, 4);

  // Integer normalisation gives the unit vector in the fixed format, truncated toward zero.
  const Case norms[] = {{"(3,4)", 3, 4, 2457, 3276},        {"(10,1)", 10, 1, 4075, 407},
                        {"(0,-7)", 0, -7, 0, -4096},         {"(0,0)", 0, 0, 0, 0},
                        {"(min,0)", -2147483647 - 1, 0, -4096, 0}, {"(65536,0)", 65536, 0, 4096, 0}};
  // For (3,4) the length is 5, so 3 * 4096 / 5 = 2457.6 becomes 2457 and 3276.8 becomes 3276.
  // (65536,0) must still give 4096, although its squared size wraps to 0 in an int.
  for (const Case &c : norms) {
    v = {c.x, c.y};
    vk_math_ivector2normalize(&v);
    EXPECT_EQ(v.x, c.ex) << c.what;
    EXPECT_EQ(v.y, c.ey) << c.what;
  }
  v = {3, 4};
  EXPECT_EQ(vk_math_ivector2getsize(&v), 5);
  EXPECT_EQ(vk_math_ivector2getsquaresize(&v), 25);
  v = {65536, 0};
  EXPECT_EQ(vk_math_ivector2getsquaresize(&v), 0);
  EXPECT_EQ(vk_math_ivector2getsize(&v), 0);
  vk_tivector3 a = {1, 2, 3}, b = {4, 6, 3};
  EXPECT_EQ(vk_math_ivector3getivectordistance(&a, &b), 5);
  EXPECT_EQ(vk_math_ivector3getivectorsquareddistance(&a, &b), 25);
  // 900000000 + 1600000000 = 2500000000 wraps to -1794967296, and the distance is then 0.
  vk_tivector2 p = {0, 0}, q = {30000, 40000};
  EXPECT_EQ(vk_math_ivector2getvectordistance(&p, &q), 0);  // the squares wrap negative
  vk_tivector4 five = {5, 0, 0, 0};
  vk_math_ivector4normalize(&five);
  EXPECT_EQ(five.x, 4096);
}

TEST_F(MathVector, MissingObjectsChangeNothing) {
  vk_tvector3 v = {1, 2, 3};
  vk_math_vector3addvector(&v, nullptr);
  vk_math_vector3copy(&v, nullptr);
  vk_math_vector3add(nullptr, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(vk_math_vector3getx(nullptr), 0.0f);
  EXPECT_EQ(vk_math_ivector4getivectordistance(nullptr, nullptr), 0);
}

TEST_F(MathVector, TransformViews) {
  vk_ttransform *t = vk_math_transformnew();
  vk_ttransform *u = vk_math_transformnew();
  vk_math_vector3setx(vk_math_transformgetvector3(t), 5.0f);
  EXPECT_EQ(t->position.x, 5.0f);
  vk_math_matrixsetidentity(vk_math_transformgetmatrix(t));
  vk_math_transformcopy(u, t);
  // Cell 8 is the last diagonal cell of the 3x3 matrix, so a 1 here shows that the copy reached
  // its end.
  EXPECT_EQ(vk_math_matrixgetcell(vk_math_transformgetmatrix(u), 8), 1.0f);
  EXPECT_EQ(u->position.x, 5.0f);
  // setmatrix copies out of the transform.
  vk_tmatrix m;
  // Filled with 7 so that the zeros checked below can only have come from the fresh transform.
  for (float &c : m.m) c = 7.0f;
  vk_ttransform *fresh = vk_math_transformnew();
  vk_math_transformsetmatrix(fresh, &m);
  for (float c : m.m) EXPECT_EQ(c, 0.0f);
  vk_math_transformsetmatrix(t, nullptr);
  vk_tvector3 p = {1, 2, 3};
  // Copies the other way from setmatrix: p is the source and the transform is written.
  vk_math_transformsetvector3(u, &p);
  EXPECT_EQ(u->position.z, 3.0f);
  EXPECT_EQ(vk_math_transformgetmatrix(nullptr), nullptr);
  vk_math_transformfree(t);
  vk_math_transformfree(u);
  vk_math_transformfree(fresh);
}

}  // namespace
