// Scalar operations: conversions, saturating fixed arithmetic, roots, rounding, remainders,
// modular power, angle units, and the half-precision conversions over all 65536 patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/vk_testenv.h"
#include "math/mathfixture.h"
#include "math/vk_math.h"

namespace {

// Spelled as a subtraction because the literal 2147483648 does not fit an int.
const int kmin = -2147483647 - 1;
const int kmax = 2147483647;

// One row of a table of integer results. The got values are computed while the array is
// initialised, so every call in a table has run before check compares its first row.
struct IntCase {
  const char *what;
  int got, expected;
};

// Uses the non-fatal EXPECT_EQ so that one run reports every wrong row. All failures carry the
// source position of this loop, so the what text is the only thing that tells the rows apart.
void check(const IntCase *cases, size_t n) {
  for (size_t i = 0; i < n; i++) EXPECT_EQ(cases[i].got, cases[i].expected) << cases[i].what;
}

// Copies the pattern with memcpy, as a pointer cast would break the aliasing rules. Comparing
// patterns separates -0 from +0 and lets NaNs match, which == on floats cannot do.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

float frombits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// Fixed values have 12 fraction bits (4096 is 1.0) and fixed16 values have 10 (1024 is 1.0). Going
// to fixed, 524288 * 4096 is 2^31 and wraps to kmin. The fixed16 rows wrap on the magnitude and
// then put the sign back: 70 * 1024 = 71680 leaves 6144, and -70000 leaves -4464, while 40960
// passes although it exceeds a signed 16-bit value. Float to fixed truncates towards zero, but
// fixed to int floors, so -1 stays -1.
TEST(MathScalar, Conversions) {
  const IntCase cases[] = {
      {"inttofixed 1", vk_math_inttofixed(1), 4096},
      {"inttofixed wraps", vk_math_inttofixed(524288), kmin},
      {"fixedtoint -1", vk_math_fixedtoint(-1), -1},
      {"floattofixed 1.5", vk_math_floattofixed(1.5f), 6144},
      {"floattofixed -0.0001", vk_math_floattofixed(-0.0001f), 0},
      {"floattofixed out of range", vk_math_floattofixed(1.0e6f), kmin},
      {"floattofixed NaN", vk_math_floattofixed(NAN), kmin},
      {"floattofixed16 0.5", vk_math_floattofixed16(0.5f), 512},
      {"floattofixed16 40", vk_math_floattofixed16(40.0f), 40960},
      {"floattofixed16 -40", vk_math_floattofixed16(-40.0f), -40960},
      {"floattofixed16 70", vk_math_floattofixed16(70.0f), 6144},
      {"inttofixed16 -70000/1024", vk_math_inttofixed16(-1), -1024},
      {"fixedtofixed16 70000<<2", vk_math_fixedtofixed16(70000 * 4), 4464},
      {"fixedtofixed16 -70000<<2", vk_math_fixedtofixed16(-70000 * 4), -4464},
      {"fixedtofixed16 40000<<2", vk_math_fixedtofixed16(40000 * 4), 40000},
      {"fixed16tofixed", vk_math_fixed16tofixed(-1024), -4096},
      {"fixed16toint", vk_math_fixed16toint(-1), -1},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
  // Exact comparison is fine here, since 6144 / 4096 and -512 / 1024 are both representable in a
  // float.
  EXPECT_EQ(vk_math_fixedtofloat(6144), 1.5f);
  EXPECT_EQ(vk_math_fixed16tofloat(-512), -0.5f);
}

// Results are held at -32768 from below but have no upper limit, so callers can receive values
// wider than 16 bits: 1024 * 1024 / 3 gives 349525. Only division by zero yields 32767, for a
// positive dividend. In the last row -2097152 * 1024 is -2^31, whose quotient by -1 wraps back to
// kmin and is then raised to -32768.
TEST(MathScalar, Fixed16Arithmetic) {
  const IntCase cases[] = {
      {"add", vk_math_fixed16add(1024, 1024), 2048},
      {"add floor", vk_math_fixed16add(-30000, -10000), -32768},
      {"add no ceiling", vk_math_fixed16add(30000, 10000), 40000},
      {"sub floor", vk_math_fixed16sub(-30000, 10000), -32768},
      {"mul", vk_math_fixed16mul(1024, 1024), 1024},
      {"mul negative", vk_math_fixed16mul(-2048, 1536), -3072},
      {"mul floor", vk_math_fixed16mul(-32768, 4096), -32768},
      {"div", vk_math_fixed16div(1024, 1024), 1024},
      {"div 2048 512", vk_math_fixed16div(2048, 512), 4096},
      {"div by 0 positive", vk_math_fixed16div(5, 0), 32767},
      {"div by 0 negative", vk_math_fixed16div(-5, 0), -32768},
      {"div 0 by 0", vk_math_fixed16div(0, 0), 0},
      {"div no ceiling", vk_math_fixed16div(1024, 3), 349525},
      {"div wrapping min by -1", vk_math_fixed16div(-2097152, -1), -32768},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

// Division trades fraction bits for range as the dividend grows. 4194304 / 20480 is 204.8, kept to
// 8 bits as 52428 / 256, which gives 52428 * 16 = 838848; with no bits kept, 341.33 becomes 341 *
// 4096 = 1396736. Multiplication saturates in the kmax rows, but 2^23 * 2^23 / 4096 is 2^34, whose
// low 32 bits are zero, and the expected result is 0.
TEST(MathScalar, SaturatingFixedArithmetic) {
  const IntCase cases[] = {
      {"add saturates up", vk_math_fixedadd(kmax, 1), kmax},
      {"add saturates down", vk_math_fixedadd(kmin, kmin), kmin},
      {"sub saturates up", vk_math_fixedsub(0, kmin), kmax},
      {"sub saturates down", vk_math_fixedsub(-2, kmax), kmin},
      {"mul one", vk_math_fixedmul(4096, 4096), 4096},
      {"mul floors", vk_math_fixedmul(-1, 1), -1},
      {"mul saturates", vk_math_fixedmul(kmax, 8192), kmax},
      {"mul saturates negative", vk_math_fixedmul(kmax, -8192), kmin},
      {"mul wrap to zero undetected", vk_math_fixedmul(8388608, 8388608), 0},
      {"mul split 300*300", vk_math_fixedmul(1228800, 1228800), 368640000},
      {"mul split negative", vk_math_fixedmul(-1228800, 1228800), -368640000},
      {"mul zero", vk_math_fixedmul(0, -5), 0},
      {"mul min by one", vk_math_fixedmul(kmin, 4096), kmin},
      {"div third", vk_math_fixeddiv(4096, 3), 5592405},
      {"div 8 fraction bits", vk_math_fixeddiv(524288, 4096), 524288},
      {"div keeps 8 fraction bits", vk_math_fixeddiv(4194304, 20480), 838848},
      {"div keeps 4 fraction bits", vk_math_fixeddiv(67108864, 786432), 349440},
      {"div keeps no fraction bits", vk_math_fixeddiv(268435456, 786432), 1396736},
      {"div by 0 positive", vk_math_fixeddiv(1, 0), kmax},
      {"div by 0 negative", vk_math_fixeddiv(-1, 0), kmin},
      {"div 0 by 0", vk_math_fixeddiv(0, 0), 0},
      {"div min by -1", vk_math_fixeddiv(kmin, -1), kmax},
      {"div -2^19 by -1", vk_math_fixeddiv(-524288, -1), kmax},
      {"div saturates", vk_math_fixeddiv(kmax, 1), kmax},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

// The product is floor(a * b / 4096) wherever that fits.
TEST(MathScalar, FixedProductMatchesWideArithmetic) {
  // A constant seed makes every run test the same pairs, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition.
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 1664525u + 1013904223u;
    // The varying shift spreads the operands over many magnitudes, and shifting the signed value
    // keeps negatives in the mix.
    int a = static_cast<int>(seed) >> (seed & 15);
    seed = seed * 1664525u + 1013904223u;
    // Shifting by at least 8 leaves b no more than 24 bits, which lets more of the products fit
    // the result range.
    int b = static_cast<int>(seed) >> (8 + (seed & 15));
    int64_t exact = static_cast<int64_t>(a) * b;
    // Integer division truncates towards zero, so negative products are rounded up in magnitude to
    // get a floor: -1 becomes -((1 + 4095) / 4096) = -1, not 0.
    int64_t floor = exact >= 0 ? exact / 4096 : -((-exact + 4095) / 4096);
    // Products beyond 32 bits are skipped, because there the result saturates or wraps and no
    // longer equals the floor.
    if (floor > kmax || floor < kmin) continue;
    ASSERT_EQ(vk_math_fixedmul(a, b), floor) << a << " * " << b;
  }
}

// isqrt works on plain integers, xsqrt on fixed values: 16384 is 4.0 and gives 8192, or 2.0. Some
// xsqrt rows pin approximate results, such as 409599 where the exact root is 409600. Halves round
// away from zero. The absolute value of kmin stays kmin, as 2^31 does not fit. Clamp tests the
// lower bound first, so with bounds 20 and 10 the value 15 gives 20 and 25 gives 10.
TEST(MathScalar, RootsMagnitudesRounding) {
  const IntCase cases[] = {
      {"isqrt 4095", vk_math_isqrt(4095), 63},
      {"isqrt 4096", vk_math_isqrt(4096), 64},
      {"isqrt 4098", vk_math_isqrt(4098), 64},
      {"isqrt 10000", vk_math_isqrt(10000), 100},
      {"isqrt max", vk_math_isqrt(kmax), 46340},
      {"isqrt -1", vk_math_isqrt(-1), 0},
      {"xsqrt 16384", vk_math_xsqrt(16384), 8192},
      {"xsqrt 4096", vk_math_xsqrt(4096), 4096},
      {"xsqrt 1024 (reciprocal)", vk_math_xsqrt(1024), 2048},
      {"xsqrt 0", vk_math_xsqrt(0), 0},
      {"xsqrt -5", vk_math_xsqrt(-5), 0},
      {"xsqrt 40960000", vk_math_xsqrt(40960000), 409599},
      {"xsqrt max", vk_math_xsqrt(kmax), 2965494},
      {"iabsolute", vk_math_iabsolute(-5), 5},
      {"iabsolute min", vk_math_iabsolute(kmin), kmin},
      {"round 2.5", vk_math_round(2.5f), 3},
      {"round -2.5", vk_math_round(-2.5f), -3},
      {"round -0.4", vk_math_round(-0.4f), 0},
      {"xround 1.5", vk_math_xround(6144), 2},
      {"xround -1.5", vk_math_xround(-6144), -2},
      {"xround -0.25", vk_math_xround(-1024), 0},
      {"xround 0", vk_math_xround(0), 0},
      {"clamp below", vk_math_clamp(5, 10, 20), 10},
      {"clamp at max", vk_math_clamp(20, 10, 20), 20},
      {"clamp inverted bounds, inside", vk_math_clamp(15, 20, 10), 20},
      {"clamp inverted bounds, above", vk_math_clamp(25, 20, 10), 10},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
  // isqrt agrees with the exact root over a sweep past the table.
  for (int v = 0; v < 3000000; v += 997) {
    int r = vk_math_isqrt(v);
    // These two inequalities hold only for the floor of the root. The 64-bit products keep a badly
    // wrong r from overflowing and passing by accident.
    ASSERT_TRUE(static_cast<int64_t>(r) * r <= v && static_cast<int64_t>(r + 1) * (r + 1) > v) << v;
  }
  // These are the function's stepped results, not true roots: 2.5 gives the root of 2, 300 gives
  // the root of 256, and 0.25 comes back unchanged. Code that needs accuracy at small values
  // cannot rely on it.
  EXPECT_EQ(vk_math_fastsqrt(-4.0f), 0.0f);
  EXPECT_EQ(vk_math_fastsqrt(0.25f), 0.25f);
  EXPECT_EQ(vk_math_fastsqrt(255.9f), 15.968719f);
  EXPECT_EQ(vk_math_fastsqrt(300.0f), 16.0f);
  EXPECT_EQ(vk_math_fastsqrt(2.5f), 1.414214f);
  EXPECT_FLOAT_EQ(vk_math_fastsqrt(5.0e9f), 70710.68f);
  EXPECT_EQ(vk_math_fabsolute(-0.0f), 0.0f);
  // The equality above also holds for -0.0f, so only the sign bit shows that the sign was cleared.
  EXPECT_FALSE(std::signbit(vk_math_fabsolute(-0.0f)));
  EXPECT_EQ(vk_math_fclamp(NAN, 1.0f, 2.0f), 1.0f);
  EXPECT_EQ(vk_math_fclamp(3.0f, 1.0f, 2.0f), 2.0f);
}

// iabsmodulo takes the sign of the divisor, so -7 by 3 gives 2 and 7 by -3 gives -2, and a zero
// divisor gives 0. For powermod, 46341 is the last modulus whose residues multiply without
// overflow: 46340 * 46340 = 2147395600 is still below 2^31. A power of zero or less gives 1 in
// these rows.
TEST(MathScalar, RemaindersAndModularPower) {
  const IntCase cases[] = {
      {"iabsmodulo -7 3", vk_math_iabsmodulo(-7, 3), 2},
      {"iabsmodulo 7 -3", vk_math_iabsmodulo(7, -3), -2},
      {"iabsmodulo -7 -3", vk_math_iabsmodulo(-7, -3), -1},
      {"iabsmodulo 7 0", vk_math_iabsmodulo(7, 0), 0},
      {"iabsmodulo 3 3", vk_math_iabsmodulo(3, 3), 0},
      {"iabsmodulo min -1", vk_math_iabsmodulo(kmin, -1), 0},
      {"iabsmodulo in range", vk_math_iabsmodulo(2, 5), 2},
      {"powermod", vk_math_powermod(4, 13, 497), 445},
      {"powermod power 0", vk_math_powermod(7, 0, 13), 1},
      {"powermod negative power", vk_math_powermod(7, -3, 13), 1},
      {"powermod exact up to modulus 46341", vk_math_powermod(46340, 7, 46341), 46340},
      // Larger moduli: the products wrap in 32 bits (10^10 wraps to 1410065408).
      {"powermod wrapping product", vk_math_powermod(100000, 2, 1000003), 61178},
      {"powermod 2^31-1", vk_math_powermod(2, 31, kmax), -1},
      {"powermod wrapping to negative", vk_math_powermod(65535, 3, 65521), -406},
      // Truncating remainders: the sign is the dividend's.
      {"powermod negative value", vk_math_powermod(-7, 3, 10), -3},
      {"powermod negative modulus", vk_math_powermod(3, 5, -7), 5},
      {"powermod min by -1", vk_math_powermod(kmin, 1, -1), 0},
      {"powermod modulus 0", vk_math_powermod(5, 3, 0), 0},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
  EXPECT_EQ(vk_math_fastmodulo(5.5f, 2.0f), 1.5f);
  EXPECT_EQ(vk_math_fastmodulo(1.0f, 0.0f), 0.0f);
  // The remainder follows the floored quotient, so -1 by 4 gives 3 where fmod would give -1.
  EXPECT_EQ(vk_math_fastmodulo(-1.0f, 4.0f), 3.0f);
  EXPECT_EQ(vk_math_fastmodulo(40000.0f, 1.0f), 0.0f);
}

// A full turn is 8192 units, so 2048 is 90 degrees, or 90 * 4096 = 368640 in fixed form.
// Conversion to degrees wraps into one turn, while degtoang does not: 720 degrees gives 16384.
// xangtorad returns 24 fraction bits (12868 * 4096 = 52707328), unlike xdegtorad with its 12.
// Truncation makes the animation speeds lossy, so 25 becomes 1638 and returns as 24.
TEST(MathScalar, AngleUnitsAndAnimationSpeeds) {
  const IntCase cases[] = {
      {"xangtodeg", vk_math_xangtodeg(2048), 368640},
      {"xangtodeg wraps", vk_math_xangtodeg(8192 + 2048), 368640},
      {"xdegtoang", vk_math_xdegtoang(368640), 2048},
      {"degtoang", vk_math_degtoang(720.0f), 16384},
      {"xangtorad", vk_math_xangtorad(4096), 52707328},
      {"xradtoang", vk_math_xradtoang(52707328), 4096},
      {"xdegtorad", vk_math_xdegtorad(737280), 12780},
      {"xradtodeg", vk_math_xradtodeg(12868), 737095},
      {"radtoang", vk_math_radtoang(3.14159274f), 4096},
      {"fpstoanimation 25", vk_math_convertfpstoanimation(25), 1638},
      {"animationtofps", vk_math_convertanimationtofps(1638), 24},
      {"fpstoanimation 60", vk_math_convertfpstoanimation(60), 3932},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
  EXPECT_EQ(vk_math_angtodeg(2048), 90.0f);
  EXPECT_EQ(vk_math_angtodeg(-2048), 270.0f);
  EXPECT_FLOAT_EQ(vk_math_angtorad(4096), 3.14159274f);
  EXPECT_FLOAT_EQ(vk_math_degtorad(180.0f), 3.14159274f);
  EXPECT_FLOAT_EQ(vk_math_radtodeg(3.14159274f), 180.0f);
}

// Conversion to half truncates: 65520 lies midway between 65504 and the next step, where rounding
// to nearest would give infinity. A tiny negative value becomes plain 0 and loses its sign.
TEST(MathScalar, HalfPrecisionEdges) {
  const IntCase cases[] = {
      {"1.0", vk_math_floattofloat16(1.0f), 0x3c00},
      {"-2.0", vk_math_floattofloat16(-2.0f), 0xc000},
      {"65504", vk_math_floattofloat16(65504.0f), 0x7bff},
      {"65520 truncates", vk_math_floattofloat16(65520.0f), 0x7bff},
      {"1e6", vk_math_floattofloat16(1.0e6f), 0x7c00},
      {"-1e-10", vk_math_floattofloat16(-1.0e-10f), 0},
      {"6e-8", vk_math_floattofloat16(6.0e-8f), 0x0001},
      {"-inf", vk_math_floattofloat16(-INFINITY), 0xfc00},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
  // A NaN whose payload lies below the half's mantissa stays a NaN (the float is copied, not
  // returned, so that it keeps its signalling form).
  uint32_t lowpayload = 0x7f800001u;
  float nan;
  std::memcpy(&nan, &lowpayload, 4);
  // Dropping the low 13 mantissa bits would leave a zero mantissa, 0x7c00, which is infinity; the
  // result must keep a mantissa bit set.
  EXPECT_EQ(vk_math_floattofloat16(nan), 0x7c01);
  EXPECT_EQ(vk_math_float16tofloat(0x0001), 5.9604645e-8f);
  EXPECT_EQ(vk_math_float16tofloat(0xfc00), -INFINITY);
  // Bits above the low 16 are ignored, so 0x13c00 reads as 0x3c00.
  EXPECT_EQ(vk_math_float16tofloat(0x13c00), 1.0f);
}

// Every half pattern against numpy.float16: the exact value back, then truncation (never
// rounding up) from values between two halves. A float returned by value passes through the x87
// stack on this platform, which quietens a signalling NaN: NaNs are compared with the quiet bit set.
TEST(MathScalar, HalfPrecisionAllPatterns) {
  std::vector<char> data = vk_mathfixture_bytes("half.bin");
  // Fatal on purpose: the loop reads four bytes at h * 4 for each pattern, and a short file would
  // be read past its end.
  ASSERT_EQ(data.size(), 65536u * 4u);
  int failures = 0;
  // Stops after about ten failures so that a broken conversion does not flood the log.
  for (int h = 0; h < 65536 && failures < 10; h++) {
    uint32_t expected;
    std::memcpy(&expected, data.data() + h * 4, 4);
    float value = vk_math_float16tofloat(h);
    // Only the i386 branches read this, hence the attribute for other builds.
    [[maybe_unused]] bool nan = (h & 0x7c00) == 0x7c00 && (h & 0x3ff) != 0;
#if defined(__i386__)
    // The i386 calling convention returns a float through the x87 stack, which quiets a
    // signalling NaN; the 64-bit one returns it in an SSE register, bits unchanged.
    if (nan) expected |= 0x00400000u;
#endif
    if (bits(value) != expected) {
      ADD_FAILURE() << std::hex << "half " << h << ": " << bits(value) << ", numpy " << expected;
      failures++;
    }
    // Negative zero converts to positive zero.
#if defined(__i386__)
    int back = nan ? (h | 0x200) : h == 0x8000 ? 0 : h;
#else
    int back = h == 0x8000 ? 0 : h;
#endif
    if (vk_math_floattofloat16(value) != back) {
      ADD_FAILURE() << std::hex << "round trip of " << h << " gives " << vk_math_floattofloat16(value);
      failures++;
    }
    int magnitude = h & 0x7fff;
    // Leaves out 0x7bff, whose successor is infinity, along with infinities and NaNs. Zero is left
    // out because values just beyond 0x8000 would lose their sign and not give h back.
    if (magnitude < 0x7bff && magnitude != 0) {
      // Just below the next half up in magnitude still truncates to h.
      uint32_t next;
      // The sign is the top bit, so h + 1 is the next larger magnitude for negative patterns too.
      std::memcpy(&next, data.data() + (h + 1) * 4, 4);
      // One less in the bit pattern is one float step towards zero. For h = 0x3c00 the next half
      // is 0x3f802000, so this is 0x3f801fff, with all 13 dropped bits set: the hardest case for
      // truncation.
      float between = frombits(next - 1);
      if (vk_math_floattofloat16(between) != h) {
        ADD_FAILURE() << std::hex << "below next of " << h << " gives " << vk_math_floattofloat16(between);
        failures++;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
