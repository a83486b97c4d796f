// Math: constant tables, arc functions and scalar operations.
#include "math/vk_math.h"

#include <emmintrin.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "math/vk_mathprivate.h"

// ---------------------------------------------------------------------------------------------
// Tables. They are built before main (ahead of other units' static objects) and never change.

vk_tmathtables vk_math_tables;

namespace {

// Rounded to six decimals, stored as the nearest single.
float sixdecimals(double value) { return static_cast<float>(std::round(value * 1e6) / 1e6); }

// Fills vk_math_tables from its constructor; the single static instance below exists only for that
// side effect. Values are computed in double and then cut to the stored type, so the rounding
// chosen for each table (truncation, nearest or six decimals) is part of what the lookups return.
struct vk_tmathtablebuilder {
  vk_tmathtablebuilder() {
    vk_tmathtables &t = vk_math_tables;
    const double pi = 3.14159265358979323846;
    const double k = 8192.0 / (2.0 * pi);  // angle units per radian
    for (int i = 0; i < 8192; i++) {
      double a = 2.0 * pi * i / 8192.0;
      double c = std::cos(a), s = std::sin(a);
      t.fcos[i] = sixdecimals(c);
      t.fsin[i] = sixdecimals(s);
      // The cast truncates towards zero, which keeps the wave symmetric: angle 1024 gives 4096 *
      // 0.70711 = 2896.3, stored as 2896, and angle 3072 gives -2896.
      t.xcos[i] = static_cast<int>(4096.0 * c);
      t.xsin[i] = static_cast<int>(4096.0 * s);
    }
    // Entry 0 is angle -2048, a quarter turn back, where the tangent has no finite value. It is
    // set by hand because the product with 4096 would not fit an int; -2147483647 can still be
    // negated without overflow.
    t.ftan[0] = -1.6331778e16f;
    t.xtan[0] = -2147483647;
    for (int i = 1; i < 4096; i++) {
      // The steepest angles reached here, 2047 units either way, have a tangent near 1303.8, about
      // 5.34 million in fixed form, so the int cast stays in range.
      double v = std::tan(2.0 * pi * (i - 2048) / 8192.0);
      t.ftan[i] = sixdecimals(v);
      t.xtan[i] = static_cast<int>(4096.0 * v);
    }
    for (int i = 0; i <= 4096; i++) {
      double v = (i - 2048) / 2048.0;
      // Entry 3072 stands for 0.5: asin gives 682.67 units, stored as 682, and acos 1365.33,
      // stored as 1365. Both are cut, so a pair can fall short of the quarter turn, 2048.
      t.arcsin[i] = static_cast<int>(std::asin(v) * k);
      t.arccos[i] = static_cast<int>(std::acos(v) * k);
    }
    for (int i = 0; i <= 2048; i++) t.arctana[i] = static_cast<int>(std::floor(std::atan(i / 2048.0) * k + 0.5));
    // These six lie just below a half and are stored one higher.
    static const int raised[] = {114, 939, 1235, 1287, 1597, 2006};
    for (int i : raised) t.arctana[i]++;
    for (int i = 0; i <= 1024; i++) t.arctanb[i] = static_cast<int>(std::atan(i / 64.0) * k);
    // The last entry, for a ratio of 1024, is 2046; the arctangent functions answer anything
    // steeper with 2047 without reading a table.
    for (int i = 0; i <= 256; i++) t.arctanc[i] = static_cast<int>(std::atan(4.0 * i) * k);
    // As i only rises, r carries over from one entry to the next. It ends at 63 (63 * 63 = 3969,
    // 64 * 64 = 4096), which fits the byte.
    for (int r = 0, i = 0; i < 4096; i++) {
      while ((r + 1) * (r + 1) <= i) r++;
      t.isqrt[i] = static_cast<unsigned char>(r);
    }
    for (int g = 0; g < 4; g++) {
      // Row g serves numbers whose highest non-zero byte is byte g: row 2, entry 4 holds the root
      // of 4 * 65536, which is 512.
      double scale = std::ldexp(1.0, 8 * g);
      for (int i = 0; i < 256; i++) t.fastsqrt[g][i] = sixdecimals(std::sqrt(i * scale));
      t.fastsqrt[g][256] = static_cast<float>(std::ldexp(1.0, 4 * (g + 1)));
    }
  }
};

#if defined(__GNUC__)
// The order of static construction between units is otherwise unspecified, and a constructor
// elsewhere may already look up an angle. Objects without this attribute are built later. The
// table itself has no constructor, so nothing clears it after the builder has run.
__attribute__((init_priority(101)))
#endif
vk_tmathtablebuilder vk_math_tablebuilder;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Float to int conversions: truncation, and -2147483648 for what does not fit.

int vk_math_ftoi(float value) { return _mm_cvttss_si32(_mm_set_ss(value)); }
// A plain cast is undefined for values that do not fit; the SSE2 instruction defines them. It
// truncates whatever the current rounding mode: 2.9 gives 2 and -2.9 gives -2.
int vk_math_dtoi(double value) { return _mm_cvttsd_si32(_mm_set_sd(value)); }

// ---------------------------------------------------------------------------------------------
// Arc functions.

namespace {

// Maps -1.0 .. 1.0 to a table position in fixed format, s = (v + 4096) * 2048. So 2048 (0.5) lands
// exactly on entry 3072, and 4001 on entry 4048 with fraction 2048, halfway to the next entry.
int xarcfunction(const int *t, int value) {
  int v = value < -4096 ? -4096 : value > 4096 ? 4096 : value;
  int s = vk_math_fixedadd(vk_math_fixedmul(v, 2048 << 12), 2048 << 12);
  int i = s >> 12, f = s & 4095;
  // In the band 464 .. 3632 the curve moves by about one angle unit or less per entry, so the
  // entry is used as it stands; interpolation is kept for the steep ends. Entry 4096 is the last
  // and has no neighbour to read.
  if (f == 0 || (i >= 464 && i <= 3632) || i == 4096) return t[i];
  return t[i] + (vk_wrapmul(t[i + 1] - t[i], f) >> 12);
}

int arcfunction(const int *t, float x) {
  if (!(x >= -1.0f)) return t[0];  // below -1, and not a number
  if (x > 1.0f) return t[4096];
  float s = x * 2048.0f + 2048.0f;
  int i = vk_math_ftoi(s);
  if ((i >= 464 && i <= 3632) || i == 4096) return t[i];
  // The 16-bit fraction of the position. For x = 1852.5 / 2048, s is 3900.5, i is 3900 and f is
  // 32768, the middle between entries 3900 and 3901. The product stays within 2^28, so it fits an
  // int.
  int f = vk_math_ftoi(s * 65536.0f) - i * 65536;
  if (f == 0) return t[i];
  return t[i] + (vk_wrapmul(t[i + 1] - t[i], f) >> 16);
}

}  // namespace

int vk_math_getxarcsin(int value) { return xarcfunction(vk_math_tables.arcsin, value); }
int vk_math_getxarccos(int value) { return xarcfunction(vk_math_tables.arccos, value); }
int vk_math_getarcsin(float value) { return arcfunction(vk_math_tables.arcsin, value); }
int vk_math_getarccos(float value) { return arcfunction(vk_math_tables.arccos, value); }

int vk_math_getxarctan(int delta) {
  // Negating as unsigned gives the right magnitude even for -2147483648, whose positive twin does
  // not fit an int.
  unsigned m = delta < 0 ? 0u - static_cast<unsigned>(delta) : static_cast<unsigned>(delta);
  int r;
  // Each table has its own step, hence the shifts: a delta of 8192 (2.0) reads arctanb[128] and
  // gives 1443 units, about 63.4 degrees. The upper limits land exactly on the last entries, 2048,
  // 1024 and 256.
  if (m <= 4096u) r = vk_math_tables.arctana[m >> 1];
  else if (m <= 65536u) r = vk_math_tables.arctanb[m >> 6];
  else if (m <= 4194304u) r = vk_math_tables.arctanc[m >> 14];
  else r = 2047;
  return delta < 0 ? -r : r;
}

int vk_math_getarctan(float delta) {
  float m = std::fabs(delta);
  int r;
  // Not a number fails all three comparisons and comes out as 2047.
  if (m <= 1.0f) r = vk_math_tables.arctana[vk_math_ftoi(m * 2048.0f)];
  else if (m <= 16.0f) r = vk_math_tables.arctanb[vk_math_ftoi(m * 64.0f)];
  else if (m <= 1024.0f) r = vk_math_tables.arctanc[vk_math_ftoi(m / 4.0f)];
  else r = 2047;
  return delta < 0.0f ? -r : r;
}

int vk_math_getxarctan2(int y, int x) {
  if (x == 0) return y > 0 ? 2048 : y < 0 ? -2048 : 0;
  int t = y == 0 ? 0 : vk_math_getxarctan(vk_math_fixeddiv(y, x));
  if (x > 0) return t;
  // With x negative the quotient describes the opposite direction, so half a turn is added or
  // taken away: y = 4096, x = -4096 gives -1024 + 4096 = 3072.
  return y >= 0 ? vk_math_fixedadd(t, 4096) : vk_math_fixedsub(t, 4096);
}

int vk_math_getarctan2(float y, float x) {
  if (x == 0.0f && y == 0.0f) return 0;
  float ax = std::fabs(x), ay = std::fabs(y);
  // If taking ax away leaves ay unchanged, x is too small beside y to matter, and the answer is a
  // quarter turn without dividing. The next line does the same the other way round.
  if (x == 0.0f || vk_floatstore(ay - ax) == ay) return y > 0.0f ? 2048 : -2048;
  int t = (y == 0.0f || vk_floatstore(ax - ay) == ax) ? 0 : vk_math_getarctan(y / x);
  if (x > 0.0f) return t;
  return y >= 0.0f ? t + 4096 : t - 4096;
}

int vk_math_getxargument(int dx, int dy) {
  unsigned adx = dx < 0 ? 0u - static_cast<unsigned>(dx) : static_cast<unsigned>(dx);
  unsigned ady = dy < 0 ? 0u - static_cast<unsigned>(dy) : static_cast<unsigned>(dy);
  // The smaller component is divided by the larger, so the ratio stays within 1.0 and reads the
  // finest arctangent table. When dy is the larger, the angle is measured back from the dy axis,
  // hence the subtractions from 2048 and 6144.
  if (adx > ady) {
    int t = vk_math_getxarctan(vk_math_fixeddiv(dy, dx));
    return dx > 0 ? t : vk_math_fixedadd(t, 4096);
  }
  // Only (0, 0) gets here with dy at 0, since otherwise dx would have been the larger.
  if (dy == 0) return 2048;
  int t = vk_math_getxarctan(vk_math_fixeddiv(dx, dy));
  return dy > 0 ? vk_math_fixedsub(2048, t) : vk_math_fixedsub(6144, t);
}

int vk_math_getargument(float dx, float dy) {
  if (std::fabs(dx) > std::fabs(dy)) {
    int t = vk_math_getarctan(dy / dx);
    return dx > 0.0f ? t : t + 4096;
  }
  if (dy == 0.0f) return 2048;
  int t = vk_math_getarctan(dx / dy);
  return dy > 0.0f ? 2048 - t : 6144 - t;
}

// ---------------------------------------------------------------------------------------------
// Conversions.

namespace {

// Keeps the low 16 bits, with the upper 16 bits all ones for a negative value.
int sixteenbits(int w) { return w < 0 ? static_cast<int>(static_cast<unsigned>(w) | 0xffff0000u) : (w & 0xffff); }

uint32_t floatbits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

float bitsfloat(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

}  // namespace

int vk_math_inttofixed(int value) { return vk_wrapshl(value, 12); }
int vk_math_fixedtoint(int fixed) { return fixed >> 12; }
int vk_math_floattofixed(float value) { return vk_math_ftoi(value * 4096.0f); }
float vk_math_fixedtofloat(int fixed) { return static_cast<float>(fixed) * (1.0f / 4096.0f); }
int vk_math_inttofixed16(int value) { return sixteenbits(vk_wrapshl(value, 10)); }
int vk_math_fixed16toint(int fixed) { return fixed >> 10; }
int vk_math_floattofixed16(float value) { return sixteenbits(vk_math_ftoi(value * 1024.0f)); }
float vk_math_fixed16tofloat(int fixed) { return static_cast<float>(fixed) * (1.0f / 1024.0f); }
int vk_math_fixedtofixed16(int value) { return sixteenbits(value >> 2); }
int vk_math_fixed16tofixed(int value) { return vk_wrapshl(value, 2); }

int vk_math_floattofloat16(float value) {
  uint32_t b = floatbits(value);
  uint32_t s = (b >> 16) & 0x8000u;
  // Moves the exponent from a bias of 127 to one of 15. For 1.0 the stored 127 becomes 15.
  int e = static_cast<int>((b >> 23) & 0xffu) - 112;
  uint32_t m = b & 0x7fffffu;
  uint32_t h;
  // Infinity keeps an empty mantissa. A not-a-number whose upper ten mantissa bits are all 0 gets
  // the lowest bit set, otherwise it would turn into infinity.
  if (e > 0 && ((b >> 23) & 0xffu) == 0xffu) {
    if (m == 0) h = s | 0x7c00u;
    else h = (m >> 13) ? (s | 0x7c00u | (m >> 13)) : (s | 0x7c01u);
  } else if (e > 30) {
    h = s | 0x7c00u;
  } else if (e > 0) {
    h = s | (static_cast<uint32_t>(e) << 10) | (m >> 13);
  } else if (e < -10) {
    h = 0;
  } else {
    // Too small for a normal half: the implicit leading bit is made explicit and shifted into
    // place. For 2^-24, e is -9, 0x800000 >> 10 is 0x2000, and >> 13 leaves 1, the smallest half.
    h = s | (((m | 0x800000u) >> (1 - e)) >> 13);
  }
  return static_cast<int>(h);
}

float vk_math_float16tofloat(int value) {
  uint32_t h = static_cast<uint32_t>(value) & 0xffffu;
  uint32_t s = (h & 0x8000u) << 16;
  uint32_t e = (h >> 10) & 31u, m = h & 0x3ffu;
  if (e == 0) {
    if (m == 0) return bitsfloat(s);
    float v = std::ldexp(static_cast<float>(m), -24);
    return s ? -v : v;
  }
  if (e == 31) return bitsfloat(s | 0x7f800000u | (m << 13));
  return bitsfloat(s | ((e + 112u) << 23) | (m << 13));
}

// ---------------------------------------------------------------------------------------------
// Fixed arithmetic.

int vk_math_fixed16add(int fixedvalue1, int fixedvalue2) {
  int r = vk_wrapadd(fixedvalue1, fixedvalue2);
  return r < -32768 ? -32768 : r;
}

int vk_math_fixed16sub(int fixedvalue1, int fixedvalue2) {
  int r = vk_wrapsub(fixedvalue1, fixedvalue2);
  return r < -32768 ? -32768 : r;
}

int vk_math_fixed16mul(int fixedvalue1, int fixedvalue2) {
  int r = vk_wrapmul(fixedvalue1, fixedvalue2) >> 10;
  return r < -32768 ? -32768 : r;
}

int vk_math_fixed16div(int fixedvalue1, int fixedvalue2) {
  if (fixedvalue2 == 0) return fixedvalue1 > 0 ? 32767 : fixedvalue1 < 0 ? -32768 : 0;
  int q = vk_wrapdiv(vk_wrapshl(fixedvalue1, 10), fixedvalue2);
  return q < -32768 ? -32768 : q;
}

namespace {

// The saturation of a product or quotient whose sign bit disagrees with the expected sign.
inline int fixedsaturate(int r, int a, int b) {
  bool negative = (a ^ b) < 0;
  // Zero is let through because it has no sign to compare: 0 * -5 looks negative by the xor, yet 0
  // is right.
  if (r != 0 && (r < 0) != negative) return negative ? -2147483647 - 1 : 2147483647;
  return r;
}

}  // namespace

int vk_math_fixedmul(int fixedvalue1, int fixedvalue2) {
  int a = fixedvalue1, b = fixedvalue2;
  int r;
  if (a >= -32768 && a <= 32767 && b >= -32768 && b <= 32767) {
    r = (a * b) >> 12;
  } else {
    // Splits each factor into whole part and fraction so that the partial products can be summed
    // already scaled. For 10.0 * 1.5, ha is 10, hb is 1 and lb is 2048: 20480 + 40960 = 61440,
    // which is 15.0.
    int ha = a >> 12, la = a & 4095, hb = b >> 12, lb = b & 4095;
    r = ((la * lb) >> 12);
    r = vk_wrapadd(r, vk_wrapmul(la, hb));
    r = vk_wrapadd(r, vk_wrapmul(ha, lb));
    r = vk_wrapadd(r, vk_wrapshl(vk_wrapmul(ha, hb), 12));
  }
  return fixedsaturate(r, a, b);
}

int vk_math_fixeddiv(int fixedvalue1, int fixedvalue2) {
  int a = fixedvalue1, b = fixedvalue2;
  if (b == 0) return a > 0 ? 2147483647 : a < 0 ? -2147483647 - 1 : 0;
  int q;
  // The dividend is shifted before the division as far as 32 bits allow, and the rest of the 12
  // bits is made up afterwards at the cost of low digits. 256.0 / 3.0 takes the second branch:
  // 268435456 / 12288 = 21845, shifted to 349520, where the exact quotient is 349525.
  if (a >= -(1 << 19) && a < (1 << 19)) q = vk_wrapdiv(vk_wrapshl(a, 12), b);
  else if (a >= -(1 << 23) && a < (1 << 23)) q = vk_wrapshl(vk_wrapdiv(vk_wrapshl(a, 8), b), 4);
  else if (a >= -(1 << 27) && a < (1 << 27)) q = vk_wrapshl(vk_wrapdiv(vk_wrapshl(a, 4), b), 8);
  else if (a == -2147483647 - 1 && b == -1) return 2147483647;  // the one quotient beyond 32 bits
  else q = vk_wrapshl(a / b, 12);
  return fixedsaturate(q, a, b);
}

// ---------------------------------------------------------------------------------------------
// Roots, magnitudes, rounding and remainders.

int vk_math_isqrt(int value) {
  if (value < 0) return 0;
  if (value < 4096) return vk_math_tables.isqrt[value];
  uint32_t v = static_cast<uint32_t>(value), root = 0, remainder = 0;
  for (int shift = 30; shift >= 0; shift -= 2) {
    remainder = (remainder << 2) | ((v >> shift) & 3u);
    // Appending a 1 bit to the root raises its square by 4 * root + 1 at the new scale, so the bit
    // is set only if the remainder can pay for it.
    uint32_t trial = (root << 2) | 1u;
    if (remainder >= trial) {
      remainder -= trial;
      root = (root << 1) | 1u;
    } else {
      root <<= 1;
    }
  }
  return static_cast<int>(root);
}

int64_t vk_math_isqrt64(int64_t value) {
  if (value <= INT_MAX) return vk_math_isqrt(static_cast<int>(value));
  int64_t root = 0;
  // Tries the root's bits from 2^31 down, enough for any positive 64-bit value. Dividing instead
  // of squaring the candidate avoids overflow and decides the same.
  for (int64_t bit = int64_t(1) << 31; bit > 0; bit >>= 1)
    if ((root | bit) <= value / (root | bit)) root |= bit;
  return root;
}

int vk_math_xsqrt(int value) {
  int v = value;
  if (v <= 0) return 0;
  if (v == 4096) return 4096;
  bool inverted = false;
  // Below 1.0 the root is taken of the reciprocal and inverted again, which keeps more digits:
  // 1024 (0.25) becomes 16384, its root 8192, and the result 2048 (0.5).
  if (v >= 7 && v <= 4095) {
    v = vk_math_fixeddiv(4096, v);
    inverted = true;
  }
  int n = 12;
  if (v > 4096) {
    n = 0;
    for (int r = v; r != 0; r >>= 2) n++;
  }
  int b = (v >> 1) + 1;
  // Newton's iteration, a fixed number of rounds with no test for convergence. For 16384 (4.0), b
  // starts at 8193, the quotient is 8191, and the mean 8192 (2.0) then stays put for the other
  // rounds.
  for (int i = 0; i < n; i++) b = vk_wrapadd(b, vk_math_fixeddiv(v, b)) >> 1;
  return inverted ? vk_math_fixeddiv(4096, b) : b;
}

float vk_math_fastsqrt(float value) {
  if (value < 0.0f) return 0.0f;
  if (value <= 1.0f) return value;
  if (value < 4294967296.0f) {
    uint32_t a = static_cast<uint32_t>(value);
    const vk_tmathtables &t = vk_math_tables;
    if (a <= 255u) return t.fastsqrt[0][a];
    if (a <= 65535u) return t.fastsqrt[1][a >> 8];
    if (a <= 16777215u) return t.fastsqrt[2][a >> 16];
    return t.fastsqrt[3][a >> 24];
  }
  return vk_sqrt(value);
}

int vk_math_iabsolute(int val) { return val >= 0 ? val : vk_wrapneg(val); }
float vk_math_fabsolute(float val) { return val > 0.0f ? val : -val; }

int vk_math_round(float value) {
  // In double the added half is exact enough; in single, 0.49999997 + 0.5 would already round up
  // to 1.
  double v = value;
  return value > 0.0f ? vk_math_dtoi(v + 0.5) : vk_math_dtoi(v - 0.5);
}

int vk_math_xround(int value) {
  if (value > 0) return vk_wrapadd(value, 2048) >> 12;
  return vk_wrapneg(vk_wrapsub(2048, value) >> 12);
}

int vk_math_clamp(int value, int min, int max) {
  if (value < min) return min;
  if (value >= max) return max;
  return value;
}

float vk_math_fclamp(float value, float min, float max) {
  if (value < min || value != value) return min;
  if (value > max) return max;
  return value;
}

int vk_math_iabsmodulo(int value, int modulo) {
  // A modulus of -1 must leave before the % below, where -2147483648 % -1 overflows.
  if (modulo == 0 || value == modulo || modulo == -1) return 0;
  if (modulo > 0) {
    if (value >= 0 && value < modulo) return value;
    int r = value % modulo;
    return r < 0 ? r + modulo : r;
  }
  if (value <= 0 && value > modulo) return value;
  int r = value % modulo;
  return r > 0 ? r + modulo : r;
}

float vk_math_fastmodulo(float value, float modulo) {
  // Counts in 65536ths of the modulus, so the mask drops whole turns, also for negative values.
  // 370 by 360 gives 67356, masked to 1820, and 9.9976 after scaling back.
  int k = vk_math_ftoi(vk_floatstore(65536.0f / modulo) * value) & 65535;
  return (modulo * (1.0f / 65536.0f)) * static_cast<float>(k);
}

namespace {

// A 32-bit product that wraps, and the truncating remainder (a modulus of -1 leaves 0, where the
// processor's division would trap on -2147483648).
inline int32_t wrapmul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t truncmod(int32_t a, int32_t modulus) { return modulus == -1 ? 0 : a % modulus; }

}  // namespace

// Square-and-multiply from the lowest bit on 32-bit products that wrap: exact while the modulus
// is at most 46341 and the value is not negative. Values enciphered and signed with this
// arithmetic decipher with it, whatever the modulus.
int vk_math_powermod(int value, int power, int modulus) {
  if (power <= 0) return 1;
  if (modulus == 0) return 0;
  int32_t result = 1, base = value;
  // For 3^5 mod 7 the lowest bit sets result to 3, base runs through 2 and 4, and the last bit
  // gives 12 mod 7 = 5.
  while (power != 0) {
    if (power & 1) result = truncmod(wrapmul(result, base), modulus);
    base = truncmod(wrapmul(base, base), modulus);
    power = static_cast<int>(static_cast<unsigned>(power) >> 1);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Angle units, degrees and radians; animation speeds.

namespace {
const float vk_twopi = 6.2831855f;
}

int vk_math_xangtodeg(int ang) { return (ang & vk_math_angmask) * 180; }
float vk_math_angtodeg(int ang) {
  return static_cast<float>(ang & vk_math_angmask) * 360.0f * (1.0f / 8192.0f);
}
int vk_math_xdegtoang(int deg) { return deg / 180; }
int vk_math_degtoang(float deg) { return vk_math_dtoi(static_cast<double>(deg) * 8192.0 / 360.0); }
int vk_math_xangtorad(int ang) { return (ang & vk_math_angmask) * 12868; }
float vk_math_angtorad(int ang) {
  return static_cast<float>(static_cast<double>(ang & vk_math_angmask) * vk_twopi * (1.0 / 8192.0));
}
int vk_math_xradtoang(int rad) { return rad / 12868; }
int vk_math_radtoang(float rad) { return vk_math_dtoi(static_cast<double>(rad) * 8192.0 / vk_twopi); }
int vk_math_xdegtorad(int deg) { return vk_math_fixedmul(deg, 71); }
float vk_math_degtorad(float deg) { return static_cast<float>(static_cast<double>(deg) * vk_twopi / 360.0); }
int vk_math_xradtodeg(int rad) { return vk_wrapmul(rad, 3666) >> 6; }
float vk_math_radtodeg(float rad) { return static_cast<float>(static_cast<double>(rad) * 360.0 / vk_twopi); }

int vk_math_convertanimationtofps(int speed) { return vk_wrapmul(speed, 1000) >> 16; }
int vk_math_convertfpstoanimation(int fps) { return vk_wrapshl(fps, 16) / 1000; }
