// Constant tables against the committed fixture (computed independently by gen_mathfixtures.py),
// the table lookups and the arc functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/vk_testenv.h"
#include "math/mathfixture.h"
#include "math/vk_math.h"

namespace {

// Reads consecutive little-endian arrays out of the fixture.
struct FixtureReader {
  const std::vector<char> &data;
  size_t at = 0;
  template <typename T>
  std::vector<T> take(size_t n) {
    std::vector<T> v(n);
    // Copies raw bytes, so the host must be little-endian too. If fewer bytes are left than asked
    // for, nothing is copied and v keeps its zeros.
    if (at + n * sizeof(T) <= data.size()) std::memcpy(v.data(), data.data() + at, n * sizeof(T));
    // Advances even when the copy was skipped, so a short read leaves at beyond data.size().
    at += n * sizeof(T);
    return v;
  }
};

// T is deduced from both arguments, so table and fixture must agree on the element type. The
// expected vector sets the loop length, and the table must hold at least that many entries.
template <typename T>
int countintdiffs(const char *name, const T *table, const std::vector<T> &expected) {
  int diffs = 0;
  for (size_t i = 0; i < expected.size(); i++) {
    if (table[i] != expected[i]) {
      // The post-increment counts every mismatch but reports just the first five. Unary plus
      // promotes unsigned char entries to int, so they print as numbers, not characters.
      if (diffs++ < 5) ADD_FAILURE() << name << "[" << i << "] = " << +table[i] << ", expected " << +expected[i];
    }
  }
  return diffs;
}

// Float entries are six-decimal values: equal, or one unit of the sixth decimal apart at most.
int countfloatdiffs(const char *name, const float *table, const std::vector<float> &expected) {
  int diffs = 0;
  for (size_t i = 0; i < expected.size(); i++) {
    // From 16 upward neighbouring floats lie at least 1.9e-6 apart, more than this limit, so large
    // tangents must match exactly.
    if (table[i] != expected[i] && std::fabs(table[i] - expected[i]) > 1.0001e-6) {
      if (diffs++ < 5) ADD_FAILURE() << name << "[" << i << "] = " << table[i] << ", expected " << expected[i];
    }
  }
  return diffs;
}

// The take calls follow the order of the arrays in the fixture. Moving one, or giving it a wrong
// count or type, shifts each array read after it.
TEST(MathTables, EveryEntryMatchesTheIndependentComputation) {
  std::vector<char> data = vk_mathfixture_bytes("tables.bin");
  // The int and float arrays up to arctanc make 209940 bytes; 4096 single bytes for isqrt and 4 *
  // 257 floats for fastsqrt bring that to 218148.
  ASSERT_EQ(data.size(), 218148u);
  FixtureReader r{data};
  const vk_tmathtables &t = vk_math_tables;
  EXPECT_EQ(countfloatdiffs("fcos", t.fcos, r.take<float>(8192)), 0);
  EXPECT_EQ(countfloatdiffs("fsin", t.fsin, r.take<float>(8192)), 0);
  EXPECT_EQ(countintdiffs("xcos", t.xcos, r.take<int>(8192)), 0);
  EXPECT_EQ(countintdiffs("xsin", t.xsin, r.take<int>(8192)), 0);
  EXPECT_EQ(countfloatdiffs("ftan", t.ftan, r.take<float>(4096)), 0);
  EXPECT_EQ(countintdiffs("xtan", t.xtan, r.take<int>(4096)), 0);
  EXPECT_EQ(countintdiffs("arcsin", t.arcsin, r.take<int>(4097)), 0);
  EXPECT_EQ(countintdiffs("arccos", t.arccos, r.take<int>(4097)), 0);
  EXPECT_EQ(countintdiffs("arctana", t.arctana, r.take<int>(2049)), 0);
  EXPECT_EQ(countintdiffs("arctanb", t.arctanb, r.take<int>(1025)), 0);
  EXPECT_EQ(countintdiffs("arctanc", t.arctanc, r.take<int>(257)), 0);
  EXPECT_EQ(countintdiffs("isqrt", t.isqrt, r.take<unsigned char>(4096)), 0);
  for (int k = 0; k < 4; k++) EXPECT_EQ(countfloatdiffs("fastsqrt", t.fastsqrt[k], r.take<float>(257)), 0) << k;
  EXPECT_EQ(r.at, data.size());
}

TEST(MathTables, DocumentedExceptionsAndEnds) {
  const vk_tmathtables &t = vk_math_tables;
  // The six arctangent entries just below a half are one higher than rounding gives.
  for (int i : {114, 939, 1235, 1287, 1597, 2006}) {
    // Angle in units of 8192 to the turn. For i = 114 it is about 72.4998, which rounds to 72, and
    // the table holds 73.
    double exact = std::atan(i / 2048.0) * 8192.0 / (2.0 * M_PI);
    EXPECT_EQ(t.arctana[i], static_cast<int>(std::floor(exact + 0.5)) + 1) << i;
  }
  EXPECT_EQ(t.arctana[2048], 1024);
  EXPECT_EQ(t.arctanb[1024], 1966);
  EXPECT_EQ(t.arctanc[256], 2046);
  EXPECT_EQ(t.arcsin[0], -2048);
  EXPECT_EQ(t.arcsin[4096], 2048);
  EXPECT_EQ(t.arccos[0], 4096);
  EXPECT_EQ(t.arccos[4096], 0);
  // Entry 0 is the pole at a quarter turn; the tangent lookups at 2048 and -2048 expect this same
  // value.
  EXPECT_EQ(t.xtan[0], -2147483647);
  EXPECT_FLOAT_EQ(t.ftan[0], -1.6331778e16f);
  for (int k = 0; k < 4; k++) EXPECT_EQ(t.fastsqrt[k][256], std::ldexp(1.0f, 4 * (k + 1))) << k;
}

struct IntCase {
  const char *what;
  int got, expected;
};

TEST(MathTables, LookupsAndArcFunctions) {
  // A full turn is 8192 and fixed-point 1.0 is 4096. Angles wrap: 8192 reads like 0, and -2048
  // like 6144. Arc sine arguments beyond 1.0 are clamped, so 5000 gives the same 2048 as 4096. The
  // argument calls do not keep to 0..8191: (1, -1) gives 7168, but (1, -0.5) gives -605, the same
  // direction as 7587.
  const IntCase cases[] = {
      {"xcos 0", vk_math_getxcos(0), 4096},
      {"xcos 1", vk_math_getxcos(1), 4095},
      {"xsin 2048", vk_math_getxsin(2048), 4096},
      {"xsin 6144", vk_math_getxsin(6144), -4096},
      {"xcos 8192", vk_math_getxcos(8192), 4096},
      {"xsin -2048", vk_math_getxsin(-2048), -4096},
      {"xcos 4096", vk_math_getxcos(4096), -4096},
      {"xtan 0", vk_math_getxtan(0), 0},
      {"xtan 1024", vk_math_getxtan(1024), 4095},
      {"xtan 2048", vk_math_getxtan(2048), -2147483647},
      {"xtan -2048", vk_math_getxtan(-2048), -2147483647},
      {"xarcsin 4096", vk_math_getxarcsin(4096), 2048},
      {"xarcsin -4096", vk_math_getxarcsin(-4096), -2048},
      {"xarcsin 5000", vk_math_getxarcsin(5000), 2048},
      {"xarcsin min", vk_math_getxarcsin(-2147483647 - 1), -2048},
      {"xarcsin 0", vk_math_getxarcsin(0), 0},
      {"xarccos 4096", vk_math_getxarccos(4096), 0},
      {"xarccos -4096", vk_math_getxarccos(-4096), 4096},
      // Odd values near the ends interpolate half way between two entries.
      {"xarcsin 4095", vk_math_getxarcsin(4095),
       vk_math_tables.arcsin[4095] + ((vk_math_tables.arcsin[4096] - vk_math_tables.arcsin[4095]) * 2048 >> 12)},
      // Inside the middle window the bare entry is returned even for odd values.
      {"xarcsin 1", vk_math_getxarcsin(1), vk_math_tables.arcsin[2048]},
      {"arcsin 1.5", vk_math_getarcsin(1.5f), 2048},
      {"arccos -2", vk_math_getarccos(-2.0f), 4096},
      {"arcsin 0.3", vk_math_getarcsin(0.3f), vk_math_tables.arcsin[static_cast<int>(0.3f * 2048.0f + 2048.0f)]},
      {"arcsin NaN", vk_math_getarcsin(NAN), -2048},
      {"xarctan 4096", vk_math_getxarctan(4096), 1024},
      {"xarctan -4096", vk_math_getxarctan(-4096), -1024},
      {"xarctan big", vk_math_getxarctan(4194305), 2047},
      {"xarctan min", vk_math_getxarctan(-2147483647 - 1), -2047},
      {"arctan 1", vk_math_getarctan(1.0f), 1024},
      {"arctan 2000", vk_math_getarctan(2000.0f), 2047},
      {"arctan -1", vk_math_getarctan(-1.0f), -1024},
      {"arctan 10 (table B)", vk_math_getarctan(10.0f), vk_math_tables.arctanb[640]},
      {"xarctan 10.0 (table B)", vk_math_getxarctan(40960), vk_math_tables.arctanb[640]},
      {"xarctan2 0 0", vk_math_getxarctan2(0, 0), 0},
      {"xarctan2 5 0", vk_math_getxarctan2(5, 0), 2048},
      {"xarctan2 -5 0", vk_math_getxarctan2(-5, 0), -2048},
      {"xarctan2 0 -3", vk_math_getxarctan2(0, -3), 4096},
      {"xarctan2 -1 -1", vk_math_getxarctan2(-4096, -4096), 1024 - 4096},
      {"arctan2 0 0", vk_math_getarctan2(0.0f, 0.0f), 0},
      {"arctan2 -0.0001 -1", vk_math_getarctan2(-0.0001f, -1.0f), -4096},
      {"arctan2 negligible x", vk_math_getarctan2(1.0f, 1e-9f), 2048},
      {"arctan2 1 -1", vk_math_getarctan2(1.0f, -1.0f), 4096 - 1024},
      {"argument 0 0", vk_math_getargument(0.0f, 0.0f), 2048},
      {"argument 1 0", vk_math_getargument(1.0f, 0.0f), 0},
      {"argument -1 0", vk_math_getargument(-1.0f, 0.0f), 4096},
      {"argument 0 -1", vk_math_getargument(0.0f, -1.0f), 6144},
      {"argument 1 1", vk_math_getargument(1.0f, 1.0f), 1024},
      {"argument 1 -1", vk_math_getargument(1.0f, -1.0f), 7168},
      {"argument 1 -0.5", vk_math_getargument(1.0f, -0.5f), -605},
      {"xargument 0 0", vk_math_getxargument(0, 0), 2048},
      {"xargument 1 0", vk_math_getxargument(4096, 0), 0},
      {"xargument -1 0", vk_math_getxargument(-4096, 0), 4096},
      {"xargument 0 -1", vk_math_getxargument(0, -4096), 6144},
      {"xargument 1 1", vk_math_getxargument(4096, 4096), 1024},
      {"xargument 1 -1", vk_math_getxargument(4096, -4096), 7168},
      {"xargument 1 -0.5", vk_math_getxargument(4096, -2048), -605},
  };
  for (const IntCase &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(MathTables, FloatLookups) {
  EXPECT_EQ(vk_math_getfcos(2048), 0.0f);
  EXPECT_EQ(vk_math_getfsin(2048), 1.0f);
  // Entries carry six decimals, so this compares with 0.707107f and not with the float nearest to
  // the square root of a half.
  EXPECT_EQ(vk_math_getfcos(1024), 0.707107f);
  EXPECT_EQ(vk_math_getftan(2048), -1.6331778e16f);
  // One step before the pole the tangent is about 8192 / (2 * pi), or 1303.797.
  EXPECT_EQ(vk_math_getftan(2047), 1303.797f);
  EXPECT_EQ(vk_math_getftan(-2047), -1303.797f);
  EXPECT_EQ(vk_math_getfsin(-1), vk_math_getfsin(8191));
}

// The fixed and float arc functions agree wherever both see the same value.
TEST(MathTables, FixedAndFloatArcFunctionsAgree) {
  // Even values only: v / 2 + 2048 is then a whole index, so both forms land on the same entry.
  // Near the ends the fixed form interpolates odd values.
  for (int v = -4096; v <= 4096; v += 2) {
    float x = v / 4096.0f;
    ASSERT_EQ(vk_math_getxarcsin(v), vk_math_getarcsin(x)) << v;
    ASSERT_EQ(vk_math_getxarccos(v), vk_math_getarccos(x)) << v;
  }
  // 100000 / 4096 is about 24.4, so the range passes well beyond 1 on both sides of zero. Dividing
  // these integers by a power of two is exact in a float.
  for (int v = -100000; v <= 100000; v += 37) ASSERT_EQ(vk_math_getxarctan(v), vk_math_getarctan(v / 4096.0f)) << v;
}

}  // namespace
