// Math: fixed-point (4096 = 1.0, and 1024 = 1.0 for fixed16) and float arithmetic, angle tables
// of 8192 units per turn, scalar operations, 3x3 and 4x4 matrices.
//
// Every operation is a plain function of its arguments and the constant tables; nothing keeps
// state between calls, so any thread may call them. Fixed-point operations carry an x (or the
// word fixed) in their name; the float twin has the same parameters without it.
#pragma once

#include "core/vk_types.h"

// ---------------------------------------------------------------------------------------------
// Constant tables, built once before main. Angle-valued entries are in units of 8192 per turn.

enum {
  // One less than vk_math_nbangle, which must stay a power of two for the mask to act as a modulo.
  // It also folds negative angles: -1 becomes 8191.
  vk_math_angmask = 8191,
  vk_math_nbangle = 8192,
  vk_math_fixedone = 4096,
  // Two bits fewer than vk_math_fixedone, which is why the conversions between the two formats
  // shift by 2.
  vk_math_fixed16one = 1024,
};

// The lookups below index these arrays directly, so each length goes with a mask or a clamp in the
// code that reads it. Changing a size or a step means changing the index arithmetic with it.
struct vk_tmathtables {
  float fcos[8192];       // cos(angle i), six decimals
  float fsin[8192];       // sin(angle i), six decimals
  int xcos[8192];         // 4096 * cos(angle i), truncated
  int xsin[8192];         // 4096 * sin(angle i), truncated
  float ftan[4096];       // tan(angle i - 2048), six decimals; entry 0 holds -1.6331778e16
  int xtan[4096];         // 4096 * tan(angle i - 2048), truncated; entry 0 holds -2147483647
  // One entry more than 4096, so that -1, 0 and 1 all have an entry of their own, at 0, 2048 and
  // 4096.
  int arcsin[4097];       // asin((i - 2048) / 2048) in angle units, truncated
  int arccos[4097];       // acos((i - 2048) / 2048) in angle units, truncated
  // The three arctangent tables trade precision for reach: steps of 1/2048 up to a ratio of 1, of
  // 1/64 up to 16, and of 4 up to 1024. A lookup takes the finest one that covers its ratio.
  int arctana[2049];      // atan(i / 2048) in angle units, rounded (six entries one higher)
  int arctanb[1025];      // atan(i / 64) in angle units, truncated
  int arctanc[257];       // atan(4 * i) in angle units, truncated
  unsigned char isqrt[4096];   // largest integer whose square is at most i
  // The first index k is the position of the argument's highest non-zero byte, the second is the
  // value of that byte.
  float fastsqrt[4][257];      // sqrt(i * 256^k), six decimals
};

// Not const because it is filled at startup; all other code must treat it as read-only, since
// threads share it without a lock.
extern vk_tmathtables vk_math_tables;

// ---------------------------------------------------------------------------------------------
// Table lookups, arc functions and arctangents.

inline int vk_math_getxcos(int ang) { return vk_math_tables.xcos[ang & vk_math_angmask]; }
// Any int is a valid angle: the mask reduces it to one turn, so callers can add and subtract
// angles without normalising them first.
inline int vk_math_getxsin(int ang) { return vk_math_tables.xsin[ang & vk_math_angmask]; }
inline float vk_math_getfcos(int ang) { return vk_math_tables.fcos[ang & vk_math_angmask]; }
inline float vk_math_getfsin(int ang) { return vk_math_tables.fsin[ang & vk_math_angmask]; }
// The tangent repeats every half turn, so 4096 entries are enough. Adding 2048 puts angle 0 on the
// middle entry, and doing so in unsigned avoids overflow near the int limit. Angles 2048 and -2048
// both reach entry 0, so a quarter turn gives the large negative value from either side.
inline int vk_math_getxtan(int angle) {
  return vk_math_tables.xtan[static_cast<int>((static_cast<unsigned>(angle) + 2048u) & 4095u)];
}
inline float vk_math_getftan(int angle) {
  return vk_math_tables.ftan[static_cast<int>((static_cast<unsigned>(angle) + 2048u) & 4095u)];
}

// The argument is fixed-point (4096 = 1.0) but the result is in angle units, ready for the sine
// and cosine lookups. Arguments beyond 1.0 either way give the value of the nearer end, so small
// overshoots from rounding do no harm.
int vk_math_getxarcsin(int value);
int vk_math_getxarccos(int value);
// Not a number gives the same result as -1.
int vk_math_getarcsin(float value);
int vk_math_getarccos(float value);
// Takes a slope in fixed format, not an angle. The result stays within -2047 .. 2047, so a steep
// slope never quite reaches a quarter turn.
int vk_math_getxarctan(int delta);
int vk_math_getarctan(float delta);
// The full direction from two components, y first, in -4096 .. 4096. Only their ratio counts, so
// both may be in any common scale. (0, 0) gives 0.
int vk_math_getxarctan2(int y, int x);
int vk_math_getarctan2(float y, float x);
// Like the arctangent of two components but with dx first and another range, -1024 .. 7168:
// straight down, (0, -1), gives 6144 here and -2048 there. (0, 0) gives 2048. Mask the result
// before comparing it with an angle from elsewhere.
int vk_math_getxargument(int dx, int dy);
int vk_math_getargument(float dx, float dy);

// ---------------------------------------------------------------------------------------------
// Scalar operations.

// Float to int, truncated; a value out of the int range (or not a number) gives -2147483648.
int vk_math_ftoi(float value);
int vk_math_dtoi(double value);

// Whole numbers fit from -524288 to 524287; beyond that the upper bits are lost.
int vk_math_inttofixed(int value);
// The shift rounds down, not towards zero: -1 gives -1 and -4097 gives -2. Use vk_math_xround for
// the nearest whole number.
int vk_math_fixedtoint(int fixed);
// Truncates towards zero, unlike the shift in vk_math_fixedtoint. Values from 524288.0 up do not
// fit and give -2147483648.
int vk_math_floattofixed(float value);
// Exact as long as the fixed value fits the 24 bits of a single; larger ones are rounded to the
// nearest single.
float vk_math_fixedtofloat(int fixed);
// Keeps 16 bits of the result, so whole numbers from -32 to 31 survive: 31 gives 31744, while 64
// gives 0.
int vk_math_inttofixed16(int value);
int vk_math_fixed16toint(int fixed);
int vk_math_floattofixed16(float value);
float vk_math_fixed16tofloat(int fixed);
// Drops the two lowest fraction bits, rounding down: 4099 gives 1024, and converting back gives
// 4096.
int vk_math_fixedtofixed16(int value);
int vk_math_fixed16tofixed(int value);
// Returns the half-precision pattern in the low 16 bits of the int; 1.0 gives 0x3c00. Surplus
// mantissa bits are cut, not rounded. Magnitudes from 65536 up become infinity and those below
// 2^-24 become zero.
int vk_math_floattofloat16(float value);
// Reads only the low 16 bits, so a sign-extended pattern works too. Subnormal halves, infinities
// and not-a-number are all carried over; widening loses nothing.
float vk_math_float16tofloat(int value);

// The sum is held at -32768 from below; there is no matching limit above, so 30000 + 10000 gives
// 40000.
int vk_math_fixed16add(int fixedvalue1, int fixedvalue2);
int vk_math_fixed16sub(int fixedvalue1, int fixedvalue2);
int vk_math_fixed16mul(int fixedvalue1, int fixedvalue2);
// Dividing by 0 is allowed and gives 32767, -32768 or 0 by the sign of the dividend. Otherwise the
// dividend is shifted up first to keep the fraction: 1024 / 2048 gives 512 (0.5).
int vk_math_fixed16div(int fixedvalue1, int fixedvalue2);

// Saturating fixed arithmetic: the sum, difference, product and quotient of the whole module.
inline int vk_math_fixedadd(int fixedvalue1, int fixedvalue2) {
  // One operand is widened before the addition; adding first and widening after would overflow in
  // 32 bits. The lower limit is spelled as a subtraction because 2147483648 is not an int literal.
  int64_t r = static_cast<int64_t>(fixedvalue1) + fixedvalue2;
  return r > 2147483647 ? 2147483647 : r < -2147483647 - 1 ? -2147483647 - 1 : static_cast<int>(r);
}
inline int vk_math_fixedsub(int fixedvalue1, int fixedvalue2) {
  int64_t r = static_cast<int64_t>(fixedvalue1) - fixedvalue2;
  return r > 2147483647 ? 2147483647 : r < -2147483647 - 1 ? -2147483647 - 1 : static_cast<int>(r);
}
// A small product is rounded down by the shift, so -1 * 1 gives -1, not 0. The saturation goes by
// the sign alone: it acts when a wrapped product comes out with the wrong one.
int vk_math_fixedmul(int fixedvalue1, int fixedvalue2);
// A divisor of 0 gives the int limit with the dividend's sign, or 0 for 0 / 0, so callers need no
// test of their own. Large dividends lose low digits of the quotient.
int vk_math_fixeddiv(int fixedvalue1, int fixedvalue2);

// Takes a plain integer, not a fixed-point one, and rounds down: 4095 gives 63. Negative values
// give 0. For fixed-point input use vk_math_xsqrt.
int vk_math_isqrt(int value);
// The same for 64-bit values (0 for negative ones): exactly vk_math_isqrt up to INT_MAX.
int64_t vk_math_isqrt64(int64_t value);
// Root in fixed format: 16384 (4.0) gives 8192 (2.0). Zero and negative values give 0. It runs up
// to 16 divisions, so it costs far more than a table lookup.
int vk_math_xsqrt(int value);
float vk_math_fastsqrt(float value);
int vk_math_iabsolute(int val);
// Positive zero comes back as negative zero, which still compares equal to 0.
float vk_math_fabsolute(float val);
// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int vk_math_round(float value);
// Gives a whole number, not a fixed one, with halves away from zero: -6144 (-1.5) becomes -(8192
// >> 12) = -2.
int vk_math_xround(int value);
// Both bounds are inclusive. The lower one is tested first, so with min above max a value below
// min gives min and every other value max.
int vk_math_clamp(int value, int min, int max);
// Not a number gives min, so the result is a usable number whenever the bounds are.
float vk_math_fclamp(float value, float min, float max);
// The result takes the sign of the modulus, unlike the % operator: -1 by 8192 gives 8191, and 5 by
// -3 gives -1. A modulus of 0 gives 0.
int vk_math_iabsmodulo(int value, int modulo);
// An approximation in steps of modulo / 65536, with the result on the modulus's side of zero: -10
// by 360 gives about 350.002. If value / modulo exceeds about 32767 turns, the count no longer
// fits an int and the result is 0.
float vk_math_fastmodulo(float value, float modulo);
// A power of 0 or less gives 1, and this is tested before the modulus, so even a modulus of 0 or 1
// then gives 1. Otherwise a modulus of 0 gives 0.
int vk_math_powermod(int value, int power, int modulus);

// The result is in fixed-point degrees: 360 * 4096 / 8192 makes exactly 180 per unit, so a quarter
// turn, 2048, gives 368640 (90.0). The angle is reduced to one turn first.
int vk_math_xangtodeg(int ang);
float vk_math_angtodeg(int ang);
// The division truncates towards zero and the result is not reduced to one turn: 450.0 degrees
// gives 10240.
int vk_math_xdegtoang(int deg);
int vk_math_degtoang(float deg);
// The factor 12868 is pi * 4096 rounded, so the result has 24 fraction bits instead of 12: a
// quarter turn gives 26353664, which is 1.5708 * 2^24. vk_math_xradtoang divides by the same
// factor and takes that scale.
int vk_math_xangtorad(int ang);
float vk_math_angtorad(int ang);
int vk_math_xradtoang(int rad);
// Negative radians give negative angles and more than one turn stays so; the lookups mask the
// result anyway.
int vk_math_radtoang(float rad);
// Multiplies by 71 / 4096, a rough pi / 180: 180.0 degrees gives 12780, about 3.12. Use the float
// form where the error matters.
int vk_math_xdegtorad(int deg);
float vk_math_degtorad(float deg);
// Multiplies by 3666 / 64 = 57.28 and keeps the scale of its argument, so 4096 (1.0) gives 234624.
// The product wraps in 32 bits once the argument passes 585784, about 143 radians.
int vk_math_xradtodeg(int rad);
float vk_math_radtodeg(float rad);

// An animation speed counts 65536ths of a frame per millisecond, hence the 1000 and the shift by
// 16. The result is rounded down to whole frames per second.
int vk_math_convertanimationtofps(int speed);
// Truncates, so a round trip can lose a frame: 25 gives 1638, and converting that back gives 24.
// Rates above 32767 do not survive the shift.
int vk_math_convertfpstoanimation(int fps);

// ---------------------------------------------------------------------------------------------
// Projection values of the 3D engine that the screen projections read. The 3D engine hands
// them over whenever its clipping window or field of view changes.

struct vk_tmathprojection {
  // Both ends belong to the window: rows 0 .. 479 make a height of ymax + 1 - ymin = 480.
  int xmin, xmax, ymin, ymax;   // clipping window in screen pixels
  // The shift rounds down, so a window of rows 0 .. 479 has its centre at 239.
  int centerx, centery;         // (xmin + xmax) >> 1, (ymin + ymax) >> 1
  float fcenterx, fcentery;     // the same as floats
  // The tangent covered by one pixel of height. With a field of view of 2048 (90 degrees) and 480
  // rows it is 2 / 480 = 0.0041667, and 240 pixels from the centre make a tangent of 1.
  float factor;                 // 2 * tan(fov / 2) / (ymax + 1 - ymin)
  // Few digits are left after truncation: the 0.0041667 of a 480-row window at 90 degrees becomes
  // 17 instead of 17.07.
  int xfactor;                  // factor * 4096, truncated
};

// Sets the window and the field of view (angle units, kept within 256 .. 3000) and derives the
// centre and the focal factor from them.
void vk_math_setprojection(int xmin, int xmax, int ymin, int ymax, int fov);
// The pointer is const, so the values are changed through vk_math_setprojection, which keeps the
// centre and the factors in step with the window.
const vk_tmathprojection *vk_math_getprojection();

// ---------------------------------------------------------------------------------------------
// 3x3 matrices, stored row by row: a point maps to (row0 . p, row1 . p, row2 . p).
// A product (matrix1, matrix2, out) gives out = matrix2 x matrix1: matrix1 applies first.

struct vk_txmatrix {
  // Cell 3 * row + column, in fixed format, so the identity has 4096 in cells 0, 4 and 8.
  int m[9];
};
// The float twin has the same cell order, with 1.0 where the fixed matrix has 4096. Converting
// takes the tomatrix functions; copying the bytes would mix up the two formats.
struct vk_tmatrix {
  float m[9];
};
// Padding or a further member would break code that treats a matrix as nine consecutive cells.
static_assert(sizeof(vk_txmatrix) == 36 && sizeof(vk_tmatrix) == 36, "3x3 matrices are nine cells");

vk_txmatrix *vk_math_xmatrixnew();
void vk_math_xmatrixfree(vk_txmatrix *matrix);
// Source first, destination second, the reverse of the vector copies. Swapping two non-const
// matrices compiles without a warning.
void vk_math_xmatrixcopy(const vk_txmatrix *src, vk_txmatrix *dst);
void vk_math_xmatrixsetidentity(vk_txmatrix *matrix);
int vk_math_xmatrixgetcell(const vk_txmatrix *matrix, int index);
void vk_math_xmatrixsetcell(vk_txmatrix *matrix, int index, int value);
void vk_math_xmatrixsetscale(vk_txmatrix *matrix, int scalex, int scaley, int scalez);
// Works in place. For a pure rotation the transpose is also the inverse.
void vk_math_xmatrixtranspos(vk_txmatrix *matrix);
void vk_math_xmatrixtomatrix(const vk_txmatrix *xmatrix, vk_tmatrix *matrix);
void vk_math_matrixtoxmatrix(const vk_tmatrix *matrix, vk_txmatrix *xmatrix);
// The three suffixes name different orders of the axes. Rotations do not commute, so angles taken
// from a matrix only rebuild it through the function with the same suffix.
void vk_math_angletoxmatrixxzy(vk_txmatrix *matrix, int angx, int angy, int angz);
void vk_math_angletoxmatrixyzx(vk_txmatrix *matrix, int angx, int angy, int angz);
void vk_math_angletoxmatrixzxy(vk_txmatrix *matrix, int angx, int angy, int angz);
void vk_math_xmatrixtoanglexzy(const vk_txmatrix *matrix, int *angx, int *angy, int *angz);
void vk_math_xmatrixtoangleyzx(const vk_txmatrix *matrix, int *angx, int *angy, int *angz);
void vk_math_xmatrixtoanglezxy(const vk_txmatrix *matrix, int *angx, int *angy, int *angz);
// By the row layout, cell 0 of the result is matrix2[0] * matrix1[0] + matrix2[1] * matrix1[3] +
// matrix2[2] * matrix1[6]. Swapping the inputs gives another rotation unless the two commute.
void vk_math_xmatrixmul(const vk_txmatrix *matrix1, const vk_txmatrix *matrix2, vk_txmatrix *matrix);
// The source is const and the result goes to dst; the angle is in units of 8192 per turn.
void vk_math_xmatrixrotatex(const vk_txmatrix *matrix, vk_txmatrix *dst, int ang);
void vk_math_xmatrixrotatey(const vk_txmatrix *matrix, vk_txmatrix *dst, int ang);
void vk_math_xmatrixrotatez(const vk_txmatrix *matrix, vk_txmatrix *dst, int ang);
// Replaces its argument, so keep a copy if the original is still needed.
void vk_math_xmatrixinvert(vk_txmatrix *matrix);
void vk_math_xmatrixnormalize(vk_txmatrix *matrix);
// The factor is an int here and a float in the twin, in keeping with the cells of each.
void vk_math_xmatrixinterpol(const vk_txmatrix *matrix1, const vk_txmatrix *matrix2, vk_txmatrix *matrix,
                             int factor);
void vk_math_xmatrixtransform3d(const vk_txmatrix *matrix, int sx, int sy, int sz, int *x, int *y, int *z);
void vk_math_xmatrixtransform2d(const vk_txmatrix *matrix, int sx, int sy, int sz, int *x, int *y, int *z,
                                int *w);
void vk_math_xconvert3dtoscreen2d(int posx, int posy, int posz, const vk_txmatrix *matrix, int *x, int *y,
                                  int *z);

vk_tmatrix *vk_math_matrixnew();
void vk_math_matrixfree(vk_tmatrix *matrix);
// Source first here as well.
void vk_math_matrixcopy(const vk_tmatrix *src, vk_tmatrix *dst);
void vk_math_matrixsetidentity(vk_tmatrix *matrix);
float vk_math_matrixgetcell(const vk_tmatrix *matrix, int index);
void vk_math_matrixsetcell(vk_tmatrix *matrix, int index, float value);
void vk_math_matrixsetscale(vk_tmatrix *matrix, float scalex, float scaley, float scalez);
void vk_math_matrixtranspos(vk_tmatrix *matrix);
// The angles remain ints in 8192 units per turn even for a float matrix, so one set of angles
// serves both formats.
void vk_math_angletomatrixxzy(vk_tmatrix *matrix, int angx, int angy, int angz);
void vk_math_angletomatrixyzx(vk_tmatrix *matrix, int angx, int angy, int angz);
void vk_math_angletomatrixzxy(vk_tmatrix *matrix, int angx, int angy, int angz);
void vk_math_matrixtoanglexzy(const vk_tmatrix *matrix, int *angx, int *angy, int *angz);
void vk_math_matrixtoangleyzx(const vk_tmatrix *matrix, int *angx, int *angy, int *angz);
void vk_math_matrixtoanglezxy(const vk_tmatrix *matrix, int *angx, int *angy, int *angz);
// Same order as the fixed form: to rotate an object and then move to camera space, pass the
// object's matrix first and the camera's second.
void vk_math_matrixmul(const vk_tmatrix *matrix1, const vk_tmatrix *matrix2, vk_tmatrix *matrix);
void vk_math_matrixrotatex(const vk_tmatrix *matrix, vk_tmatrix *dst, int ang);
void vk_math_matrixrotatey(const vk_tmatrix *matrix, vk_tmatrix *dst, int ang);
void vk_math_matrixrotatez(const vk_tmatrix *matrix, vk_tmatrix *dst, int ang);
void vk_math_matrixinvert(vk_tmatrix *matrix);
void vk_math_matrixnormalize(vk_tmatrix *matrix);
void vk_math_matrixinterpol(const vk_tmatrix *matrix1, const vk_tmatrix *matrix2, vk_tmatrix *matrix,
                            float factor);
void vk_math_matrixtransform3d(const vk_tmatrix *matrix, float sx, float sy, float sz, float *x, float *y,
                               float *z);
void vk_math_matrixtransform2d(const vk_tmatrix *matrix, float sx, float sy, float sz, float *x, float *y,
                               float *z, float *w);
void vk_math_convert3dtoscreen2d(float posx, float posy, float posz, const vk_tmatrix *matrix, float *x,
                                 float *y, float *z);

// ---------------------------------------------------------------------------------------------
// 4x4 float matrices: the orientation in cells 0-2, 4-6, 8-10, the position in cells 12-14.

struct vk_tmatrix4 {
  // Cell 4 * row + column. Each orientation row is followed by one further cell, so the nine cells
  // of a 3x3 matrix cannot be copied over as one block: its cell 3 belongs in cell 4 here, and its
  // cell 6 in cell 8.
  float m[16];
};
static_assert(sizeof(vk_tmatrix4) == 64, "4x4 matrices are sixteen cells");

vk_tmatrix4 *vk_math_matrix4new();
void vk_math_matrix4free(vk_tmatrix4 *matrix4);
void vk_math_matrix4copy(const vk_tmatrix4 *src, vk_tmatrix4 *dst);
void vk_math_matrix4setidentity(vk_tmatrix4 *matrix4);
float vk_math_matrix4getcell(const vk_tmatrix4 *matrix4, int index);
void vk_math_matrix4setcell(vk_tmatrix4 *matrix4, int index, float value);
// The position occupies cells 12, 13 and 14, apart from the orientation, so the one can be changed
// without the other.
void vk_math_setmatrix4pos(vk_tmatrix4 *matrix4, float posx, float posy, float posz);
void vk_math_getmatrix4pos(const vk_tmatrix4 *matrix4, float *posx, float *posy, float *posz);
void vk_math_matrix4setscale(vk_tmatrix4 *matrix4, float scalex, float scaley, float scalez);
void vk_math_matrix4transpos(vk_tmatrix4 *matrix4);
void vk_math_angletomatrix4xzy(vk_tmatrix4 *matrix4, int angx, int angy, int angz);
void vk_math_angletomatrix4yzx(vk_tmatrix4 *matrix4, int angx, int angy, int angz);
void vk_math_angletomatrix4zxy(vk_tmatrix4 *matrix4, int angx, int angy, int angz);
void vk_math_matrix4toanglexzy(const vk_tmatrix4 *matrix4, int *angx, int *angy, int *angz);
void vk_math_matrix4toangleyzx(const vk_tmatrix4 *matrix4, int *angx, int *angy, int *angz);
void vk_math_matrix4toanglezxy(const vk_tmatrix4 *matrix4, int *angx, int *angy, int *angz);
void vk_math_matrix4mul(const vk_tmatrix4 *matrix4_1, const vk_tmatrix4 *matrix4_2, vk_tmatrix4 *matrix4);
void vk_math_translatematrix4(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, float posx, float posy, float posz);
void vk_math_matrix4rotatex(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, int ang);
void vk_math_matrix4rotatey(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, int ang);
void vk_math_matrix4rotatez(const vk_tmatrix4 *matrix4, vk_tmatrix4 *dst, int ang);
void vk_math_matrix4invert(vk_tmatrix4 *matrix4);
void vk_math_matrix4normalize(vk_tmatrix4 *matrix4);
void vk_math_matrix4interpol(const vk_tmatrix4 *matrix4_1, const vk_tmatrix4 *matrix4_2, vk_tmatrix4 *matrix4,
                             float factor);
void vk_math_matrix4transform3d(const vk_tmatrix4 *matrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z);
void vk_math_matrix4transform2d(const vk_tmatrix4 *matrix4, float sx, float sy, float sz, float *x, float *y,
                                float *z, float *w);
// A 3x3 matrix has no room for a position, so it is passed separately here and returned separately
// by vk_math_matrix4tomatrix.
void vk_math_matrixtomatrix4(float posx, float posy, float posz, const vk_tmatrix *matrix, vk_tmatrix4 *matrix4);
void vk_math_matrix4tomatrix(const vk_tmatrix4 *matrix4, float *posx, float *posy, float *posz,
                             vk_tmatrix *matrix);

// ---------------------------------------------------------------------------------------------
// Vector objects: plain blocks of their components. Float vectors compute in floats; int vectors
// wrap in 32 bits and skip a division by 0, and their normalize gives the unit vector in the
// fixed format (4096 = 1.0). Copies take the destination first.

struct vk_tvector2 {
  float x, y;
};
struct vk_tvector3 {
  float x, y, z;
};
struct vk_tvector4 {
  float x, y, z, w;
};
struct vk_tivector2 {
  int x, y;
};
struct vk_tivector3 {
  int x, y, z;
};
struct vk_tivector4 {
  int x, y, z, w;
};
// Without padding, a vector can be read as a run of its components; these checks stop the build if
// that changes.
static_assert(sizeof(vk_tvector3) == 12 && sizeof(vk_tivector4) == 16, "vectors are their components");

// vk_tvector2
vk_tvector2 *vk_math_vector2new();
void vk_math_vector2free(vk_tvector2 *vector);
// Destination first, unlike the matrix and quatern copies; const on the source catches a swap only
// when the real source is itself const.
void vk_math_vector2copy(vk_tvector2 *dst, const vk_tvector2 *src);
float vk_math_vector2getx(const vk_tvector2 *vector);
void vk_math_vector2setx(vk_tvector2 *vector, float value);
float vk_math_vector2gety(const vk_tvector2 *vector);
void vk_math_vector2sety(vk_tvector2 *vector, float value);
void vk_math_vector2get(const vk_tvector2 *vector, float *x, float *y);
void vk_math_vector2set(vk_tvector2 *vector, float x, float y);
float vk_math_vector2getsquaresize(const vk_tvector2 *vector);
float vk_math_vector2getsize(const vk_tvector2 *vector);
void vk_math_vector2normalize(vk_tvector2 *vector);
void vk_math_vector2add(vk_tvector2 *vector, float value);
void vk_math_vector2sub(vk_tvector2 *vector, float value);
void vk_math_vector2mul(vk_tvector2 *vector, float value);
void vk_math_vector2div(vk_tvector2 *vector, float value);
// The destination is also the left operand; pass a copy if its old value is still needed.
void vk_math_vector2addvector(vk_tvector2 *dst, const vk_tvector2 *src);
void vk_math_vector2subvector(vk_tvector2 *dst, const vk_tvector2 *src);
void vk_math_vector2mulvector(vk_tvector2 *dst, const vk_tvector2 *src);
void vk_math_vector2divvector(vk_tvector2 *dst, const vk_tvector2 *src);
float vk_math_vector2getvectordistance(const vk_tvector2 *a, const vk_tvector2 *b);
float vk_math_vector2getvectorsquareddistance(const vk_tvector2 *a, const vk_tvector2 *b);

// vk_tvector3
vk_tvector3 *vk_math_vector3new();
void vk_math_vector3free(vk_tvector3 *vector);
void vk_math_vector3copy(vk_tvector3 *dst, const vk_tvector3 *src);
float vk_math_vector3getx(const vk_tvector3 *vector);
void vk_math_vector3setx(vk_tvector3 *vector, float value);
float vk_math_vector3gety(const vk_tvector3 *vector);
void vk_math_vector3sety(vk_tvector3 *vector, float value);
float vk_math_vector3getz(const vk_tvector3 *vector);
void vk_math_vector3setz(vk_tvector3 *vector, float value);
void vk_math_vector3get(const vk_tvector3 *vector, float *x, float *y, float *z);
void vk_math_vector3set(vk_tvector3 *vector, float x, float y, float z);
float vk_math_vector3getsquaresize(const vk_tvector3 *vector);
float vk_math_vector3getsize(const vk_tvector3 *vector);
void vk_math_vector3normalize(vk_tvector3 *vector);
void vk_math_vector3add(vk_tvector3 *vector, float value);
void vk_math_vector3sub(vk_tvector3 *vector, float value);
void vk_math_vector3mul(vk_tvector3 *vector, float value);
void vk_math_vector3div(vk_tvector3 *vector, float value);
void vk_math_vector3addvector(vk_tvector3 *dst, const vk_tvector3 *src);
void vk_math_vector3subvector(vk_tvector3 *dst, const vk_tvector3 *src);
void vk_math_vector3mulvector(vk_tvector3 *dst, const vk_tvector3 *src);
void vk_math_vector3divvector(vk_tvector3 *dst, const vk_tvector3 *src);
float vk_math_vector3getvectordistance(const vk_tvector3 *a, const vk_tvector3 *b);
float vk_math_vector3getvectorsquareddistance(const vk_tvector3 *a, const vk_tvector3 *b);

// vk_tvector4
vk_tvector4 *vk_math_vector4new();
void vk_math_vector4free(vk_tvector4 *vector);
void vk_math_vector4copy(vk_tvector4 *dst, const vk_tvector4 *src);
float vk_math_vector4getx(const vk_tvector4 *vector);
void vk_math_vector4setx(vk_tvector4 *vector, float value);
float vk_math_vector4gety(const vk_tvector4 *vector);
void vk_math_vector4sety(vk_tvector4 *vector, float value);
float vk_math_vector4getz(const vk_tvector4 *vector);
void vk_math_vector4setz(vk_tvector4 *vector, float value);
float vk_math_vector4getw(const vk_tvector4 *vector);
void vk_math_vector4setw(vk_tvector4 *vector, float value);
void vk_math_vector4get(const vk_tvector4 *vector, float *x, float *y, float *z, float *w);
void vk_math_vector4set(vk_tvector4 *vector, float x, float y, float z, float w);
float vk_math_vector4getsquaresize(const vk_tvector4 *vector);
float vk_math_vector4getsize(const vk_tvector4 *vector);
void vk_math_vector4normalize(vk_tvector4 *vector);
void vk_math_vector4add(vk_tvector4 *vector, float value);
void vk_math_vector4sub(vk_tvector4 *vector, float value);
void vk_math_vector4mul(vk_tvector4 *vector, float value);
void vk_math_vector4div(vk_tvector4 *vector, float value);
void vk_math_vector4addvector(vk_tvector4 *dst, const vk_tvector4 *src);
void vk_math_vector4subvector(vk_tvector4 *dst, const vk_tvector4 *src);
void vk_math_vector4mulvector(vk_tvector4 *dst, const vk_tvector4 *src);
void vk_math_vector4divvector(vk_tvector4 *dst, const vk_tvector4 *src);
float vk_math_vector4getvectordistance(const vk_tvector4 *a, const vk_tvector4 *b);
float vk_math_vector4getvectorsquareddistance(const vk_tvector4 *a, const vk_tvector4 *b);

// vk_tivector2
vk_tivector2 *vk_math_ivector2new();
void vk_math_ivector2free(vk_tivector2 *vector);
void vk_math_ivector2copy(vk_tivector2 *dst, const vk_tivector2 *src);
int vk_math_ivector2getx(const vk_tivector2 *vector);
void vk_math_ivector2setx(vk_tivector2 *vector, int value);
int vk_math_ivector2gety(const vk_tivector2 *vector);
void vk_math_ivector2sety(vk_tivector2 *vector, int value);
void vk_math_ivector2get(const vk_tivector2 *vector, int *x, int *y);
void vk_math_ivector2set(vk_tivector2 *vector, int x, int y);
int vk_math_ivector2getsquaresize(const vk_tivector2 *vector);
int vk_math_ivector2getsize(const vk_tivector2 *vector);
// Normalised int components lie within -4096 .. 4096, so a vector set in plain whole units changes
// scale here.
void vk_math_ivector2normalize(vk_tivector2 *vector);
void vk_math_ivector2add(vk_tivector2 *vector, int value);
void vk_math_ivector2sub(vk_tivector2 *vector, int value);
void vk_math_ivector2mul(vk_tivector2 *vector, int value);
void vk_math_ivector2div(vk_tivector2 *vector, int value);
void vk_math_ivector2leftshift(vk_tivector2 *vector, int count);
void vk_math_ivector2rightshift(vk_tivector2 *vector, int count);
void vk_math_ivector2addvector(vk_tivector2 *dst, const vk_tivector2 *src);
void vk_math_ivector2subvector(vk_tivector2 *dst, const vk_tivector2 *src);
void vk_math_ivector2mulvector(vk_tivector2 *dst, const vk_tivector2 *src);
void vk_math_ivector2divvector(vk_tivector2 *dst, const vk_tivector2 *src);
int vk_math_ivector2getvectordistance(const vk_tivector2 *a, const vk_tivector2 *b);
int vk_math_ivector2getivectorsquareddistance(const vk_tivector2 *a, const vk_tivector2 *b);

// vk_tivector3
vk_tivector3 *vk_math_ivector3new();
void vk_math_ivector3free(vk_tivector3 *vector);
void vk_math_ivector3copy(vk_tivector3 *dst, const vk_tivector3 *src);
int vk_math_ivector3getx(const vk_tivector3 *vector);
void vk_math_ivector3setx(vk_tivector3 *vector, int value);
int vk_math_ivector3gety(const vk_tivector3 *vector);
void vk_math_ivector3sety(vk_tivector3 *vector, int value);
int vk_math_ivector3getz(const vk_tivector3 *vector);
void vk_math_ivector3setz(vk_tivector3 *vector, int value);
void vk_math_ivector3get(const vk_tivector3 *vector, int *x, int *y, int *z);
void vk_math_ivector3set(vk_tivector3 *vector, int x, int y, int z);
int vk_math_ivector3getsquaresize(const vk_tivector3 *vector);
int vk_math_ivector3getsize(const vk_tivector3 *vector);
void vk_math_ivector3normalize(vk_tivector3 *vector);
void vk_math_ivector3add(vk_tivector3 *vector, int value);
void vk_math_ivector3sub(vk_tivector3 *vector, int value);
void vk_math_ivector3mul(vk_tivector3 *vector, int value);
void vk_math_ivector3div(vk_tivector3 *vector, int value);
void vk_math_ivector3leftshift(vk_tivector3 *vector, int count);
void vk_math_ivector3rightshift(vk_tivector3 *vector, int count);
void vk_math_ivector3addvector(vk_tivector3 *dst, const vk_tivector3 *src);
void vk_math_ivector3subvector(vk_tivector3 *dst, const vk_tivector3 *src);
void vk_math_ivector3mulvector(vk_tivector3 *dst, const vk_tivector3 *src);
void vk_math_ivector3divvector(vk_tivector3 *dst, const vk_tivector3 *src);
int vk_math_ivector3getivectordistance(const vk_tivector3 *a, const vk_tivector3 *b);
int vk_math_ivector3getivectorsquareddistance(const vk_tivector3 *a, const vk_tivector3 *b);

// vk_tivector4
vk_tivector4 *vk_math_ivector4new();
void vk_math_ivector4free(vk_tivector4 *vector);
void vk_math_ivector4copy(vk_tivector4 *dst, const vk_tivector4 *src);
int vk_math_ivector4getx(const vk_tivector4 *vector);
void vk_math_ivector4setx(vk_tivector4 *vector, int value);
int vk_math_ivector4gety(const vk_tivector4 *vector);
void vk_math_ivector4sety(vk_tivector4 *vector, int value);
int vk_math_ivector4getz(const vk_tivector4 *vector);
void vk_math_ivector4setz(vk_tivector4 *vector, int value);
int vk_math_ivector4getw(const vk_tivector4 *vector);
void vk_math_ivector4setw(vk_tivector4 *vector, int value);
void vk_math_ivector4get(const vk_tivector4 *vector, int *x, int *y, int *z, int *w);
void vk_math_ivector4set(vk_tivector4 *vector, int x, int y, int z, int w);
int vk_math_ivector4getsquaresize(const vk_tivector4 *vector);
int vk_math_ivector4getsize(const vk_tivector4 *vector);
void vk_math_ivector4normalize(vk_tivector4 *vector);
void vk_math_ivector4add(vk_tivector4 *vector, int value);
void vk_math_ivector4sub(vk_tivector4 *vector, int value);
void vk_math_ivector4mul(vk_tivector4 *vector, int value);
void vk_math_ivector4div(vk_tivector4 *vector, int value);
void vk_math_ivector4leftshift(vk_tivector4 *vector, int count);
void vk_math_ivector4rightshift(vk_tivector4 *vector, int count);
void vk_math_ivector4addvector(vk_tivector4 *dst, const vk_tivector4 *src);
void vk_math_ivector4subvector(vk_tivector4 *dst, const vk_tivector4 *src);
void vk_math_ivector4mulvector(vk_tivector4 *dst, const vk_tivector4 *src);
void vk_math_ivector4divvector(vk_tivector4 *dst, const vk_tivector4 *src);
int vk_math_ivector4getivectordistance(const vk_tivector4 *a, const vk_tivector4 *b);
int vk_math_ivector4getivectorsquareddistance(const vk_tivector4 *a, const vk_tivector4 *b);

// ---------------------------------------------------------------------------------------------
// Transforms: a float position followed by a float 3x3 matrix. The handle of the transform is
// that of its position; the matrix handle points inside it.

struct vk_ttransform {
  // Must stay the first member: a pointer to the transform is then also a pointer to its position,
  // which the shared handle relies on.
  vk_tvector3 position;
  // Starts 12 bytes in, right after the position. A pointer to it is valid only as long as the
  // transform and must not be freed on its own.
  vk_tmatrix matrix;
};
static_assert(sizeof(vk_ttransform) == 48, "a transform is twelve floats");

vk_ttransform *vk_math_transformnew();
void vk_math_transformfree(vk_ttransform *transform);
// Destination first, as for the vectors.
void vk_math_transformcopy(vk_ttransform *dst, const vk_ttransform *src);
vk_tvector3 *vk_math_transformgetvector3(vk_ttransform *transform);
// Copies the vector into the transform's position.
void vk_math_transformsetvector3(vk_ttransform *transform, const vk_tvector3 *vector);
vk_tmatrix *vk_math_transformgetmatrix(vk_ttransform *transform);
// Copies the transform's matrix into the given matrix (the transform is the source).
void vk_math_transformsetmatrix(const vk_ttransform *transform, vk_tmatrix *matrix);

// ---------------------------------------------------------------------------------------------
// Quaterns: a position and a rotation quaternion (x, y, z, w), w the scalar part. The rotation's
// matrix has the rows m0 = 1 - 2(y2 + z2), m1 = 2(xy + wz), m2 = 2(xz - wy), ...; the product
// q1 (x) q2 is the Hamilton product, whose matrix applies q1's rotation first.

struct vk_txquatern {
  int posx, posy, posz;
  // In fixed format no rotation is (0, 0, 0, 4096). Each product in the matrix formula has two of
  // these members, so flipping all four signs describes the same rotation.
  int x, y, z, w;
};
// With x = y = 0 and z = w = 0.7071, a quarter turn about z, the formula gives m0 = 0, m1 = 1 and
// m2 = 0: the new x is the old y.
struct vk_tquatern {
  float posx, posy, posz;
  float x, y, z, w;
};
static_assert(sizeof(vk_txquatern) == 28 && sizeof(vk_tquatern) == 28, "a quatern is seven members");

vk_txquatern *vk_math_xquaternnew();
void vk_math_xquaternfree(vk_txquatern *quatern);
// Source first, as for the matrices.
void vk_math_xquaterncopy(const vk_txquatern *src, vk_txquatern *dst);
void vk_math_xquaterngetpos(const vk_txquatern *quatern, int *posx, int *posy, int *posz);
void vk_math_xquaternsetpos(vk_txquatern *quatern, int posx, int posy, int posz);
void vk_math_xquaterngetang(const vk_txquatern *quatern, int *angx, int *angy, int *angz, int *angw);
void vk_math_xquaternsetang(vk_txquatern *quatern, int angx, int angy, int angz, int angw);
void vk_math_xquaterninvert(vk_txquatern *quatern);
// quatern1 applies first, the same order as in the matrix products, so code can move between the
// two forms without swapping arguments.
void vk_math_xquaternmul(const vk_txquatern *quatern1, const vk_txquatern *quatern2, vk_txquatern *quatern);
void vk_math_xquaterninterpol(const vk_txquatern *quatern_1, const vk_txquatern *quatern_2, vk_txquatern *quatern,
                              int interpol);
// The rotation members hold three angles (times 4096); both inputs are brought within half a
// turn of each other and written back.
void vk_math_xquaterninterpolposang(vk_txquatern *quatern_1, vk_txquatern *quatern_2, vk_txquatern *quatern,
                                    int interpol);
void vk_math_xquaternnormalize(vk_txquatern *quatern);
void vk_math_xquaterntomatrix(const vk_txquatern *quatern, vk_txmatrix *matrix);
void vk_math_xmatrixtoquatern(const vk_txmatrix *matrix, vk_txquatern *quatern);
void vk_math_xangletoquatern(vk_txquatern *quatern, int angx, int angy, int angz);
void vk_math_xquaterntoangle(const vk_txquatern *quatern, int *angx, int *angy, int *angz);
void vk_math_xvectortoquatern(vk_txquatern *quatern, int vectx, int vecty, int vectz, int angw);
void vk_math_xquaterntovector(const vk_txquatern *quatern, int *vectx, int *vecty, int *vectz, int *angw);

vk_tquatern *vk_math_quaternnew();
void vk_math_quaternfree(vk_tquatern *quatern);
void vk_math_quaterncopy(const vk_tquatern *src, vk_tquatern *dst);
void vk_math_quaterngetpos(const vk_tquatern *quatern, float *posx, float *posy, float *posz);
void vk_math_quaternsetpos(vk_tquatern *quatern, float posx, float posy, float posz);
void vk_math_quaterngetang(const vk_tquatern *quatern, float *angx, float *angy, float *angz, float *angw);
void vk_math_quaternsetang(vk_tquatern *quatern, float angx, float angy, float angz, float angw);
void vk_math_quaterninvert(vk_tquatern *quatern);
void vk_math_quaternmul(const vk_tquatern *quatern1, const vk_tquatern *quatern2, vk_tquatern *quatern);
void vk_math_quaterninterpol(const vk_tquatern *quatern_1, const vk_tquatern *quatern_2, vk_tquatern *quatern,
                             float interpol);
// Neither input is const: both may be changed by the call, so do not pass keys that must keep
// their values.
void vk_math_quaterninterpolposang(vk_tquatern *quatern_1, vk_tquatern *quatern_2, vk_tquatern *quatern,
                                   float interpol);
void vk_math_quaternnormalize(vk_tquatern *quatern);
void vk_math_quaterntomatrix(const vk_tquatern *quatern, vk_tmatrix *matrix);
void vk_math_matrixtoquatern(const vk_tmatrix *matrix, vk_tquatern *quatern);
// Angles are ints in 8192 units per turn here too, although the members are floats.
void vk_math_angletoquatern(vk_tquatern *quatern, int angx, int angy, int angz);
void vk_math_quaterntoangle(const vk_tquatern *quatern, int *angx, int *angy, int *angz);
void vk_math_vectortoquatern(vk_tquatern *quatern, float vectx, float vecty, float vectz, int angw);
void vk_math_quaterntovector(const vk_tquatern *quatern, float *vectx, float *vecty, float *vectz, int *angw);
void vk_math_quaterntomatrix4(const vk_tquatern *quatern, vk_tmatrix4 *matrix4);
void vk_math_matrix4toquatern(const vk_tmatrix4 *matrix4, vk_tquatern *quatern);

// ---------------------------------------------------------------------------------------------
// Distances and nearest points of points, lines and segments, on plain coordinates. A line or
// segment runs from p1 to p2 (t = 0 at p1, t = 1 at p2; 4096 in the fixed forms). In/out
// coordinates are read, then replaced by the result.

int vk_math_getxdistpoint(int x1, int y1, int z1, int x2, int y2, int z2);
float vk_math_getdistpoint(float x1, float y1, float z1, float x2, float y2, float z2);
int vk_math_getxdistpointline(int x, int y, int z, int x1, int y1, int z1, int x2, int y2, int z2);
float vk_math_getdistpointline(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                               float z2);
int vk_math_getxdistpointsegment(int x, int y, int z, int x1, int y1, int z1, int x2, int y2, int z2);
float vk_math_getdistpointsegment(float x, float y, float z, float x1, float y1, float z1, float x2, float y2,
                                  float z2);
// The point is passed by address and replaced by its projection; distances that need the original
// must be taken from a copy.
int vk_math_xprojectpointtoline(int *x, int *y, int *z, int x1, int y1, int z1, int x2, int y2, int z2);
float vk_math_projectpointtoline(float *x, float *y, float *z, float x1, float y1, float z1, float x2, float y2,
                                 float z2);
int vk_math_xprojectpointtosegment(int *x, int *y, int *z, int x1, int y1, int z1, int x2, int y2, int z2);
float vk_math_projectpointtosegment(float *x, float *y, float *z, float x1, float y1, float z1, float x2,
                                    float y2, float z2);
int vk_math_getxdistline(int srcx0, int srcy0, int srcz0, int srcx1, int srcy1, int srcz1, int dstx0, int dsty0,
                         int dstz0, int dstx1, int dsty1, int dstz1);
float vk_math_getdistline(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                          float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1);
int vk_math_getxdistsegment(int srcx0, int srcy0, int srcz0, int srcx1, int srcy1, int srcz1, int dstx0,
                            int dsty0, int dstz0, int dstx1, int dsty1, int dstz1);
float vk_math_getdistsegment(float srcx0, float srcy0, float srcz0, float srcx1, float srcy1, float srcz1,
                             float dstx0, float dsty0, float dstz0, float dstx1, float dsty1, float dstz1);
// The start of each line is passed by value and its second point by address, so only the second
// points are replaced. Save them if the lines are used again.
int vk_math_xprojectlinetoline(int srcx0, int srcy0, int srcz0, int *srcx1, int *srcy1, int *srcz1, int dstx0,
                               int dsty0, int dstz0, int *dstx1, int *dsty1, int *dstz1);
float vk_math_projectlinetoline(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1, float *srcz1,
                                float dstx0, float dsty0, float dstz0, float *dstx1, float *dsty1, float *dstz1);
int vk_math_xprojectsegmenttosegment(int srcx0, int srcy0, int srcz0, int *srcx1, int *srcy1, int *srcz1,
                                     int dstx0, int dsty0, int dstz0, int *dstx1, int *dsty1, int *dstz1);
float vk_math_projectsegmenttosegment(float srcx0, float srcy0, float srcz0, float *srcx1, float *srcy1,
                                      float *srcz1, float dstx0, float dsty0, float dstz0, float *dstx1,
                                      float *dsty1, float *dstz1);
int vk_math_getxscalarproduct(int x0, int y0, int z0, int x1, int y1, int z1);
// Positive when the vectors point less than a quarter turn apart, 0 when they are perpendicular,
// negative beyond that.
float vk_math_getscalarproduct(float x0, float y0, float z0, float x1, float y1, float z1);
// (nx, ny, nz) = (p1 - p0) x (p2 - p1), not normalised.
void vk_math_getxcrossproduct(int x0, int y0, int z0, int x1, int y1, int z1, int x2, int y2, int z2, int *nx,
                              int *ny, int *nz);
// The order of the points picks the side: (0, 0, 0), (1, 0, 0), (1, 1, 0) gives (0, 0, 1), and the
// reverse order (0, 0, -1).
void vk_math_getcrossproduct(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                             float z2, float *nx, float *ny, float *nz);
float vk_math_getvectorsquaresize(float x, float y, float z);

// ---------------------------------------------------------------------------------------------
// Planes (a point on the plane and a normal of any length) and camera projections.

int vk_math_xprojectlinetoplane(int x1, int y1, int z1, int *x2, int *y2, int *z2, int planeposx, int planeposy,
                                int planeposz, int planenormx, int planenormy, int planenormz);
float vk_math_projectlinetoplane(float x1, float y1, float z1, float *x2, float *y2, float *z2, float planeposx,
                                 float planeposy, float planeposz, float planenormx, float planenormy,
                                 float planenormz);
// The point is passed by address and can be overwritten; the plane is passed by value and stays as
// it is.
void vk_math_xprojectpointtoplane(int *x, int *y, int *z, int planeposx, int planeposy, int planeposz,
                                  int planenormx, int planenormy, int planenormz);
void vk_math_projectpointtoplane(float *x, float *y, float *z, float planeposx, float planeposy, float planeposz,
                                 float planenormx, float planenormy, float planenormz);
int vk_math_getxdistpointplane(int x, int y, int z, int planeposx, int planeposy, int planeposz, int planenormx,
                               int planenormy, int planenormz);
float vk_math_getdistpointplane(float x, float y, float z, float planeposx, float planeposy, float planeposz,
                                float planenormx, float planenormy, float planenormz);
// The plane's position is passed by address as well, so the caller's plane can be changed too;
// pass copies if it has to stay in place.
int vk_math_xprojectsegmenttoplane(int x0, int y0, int z0, int *x1, int *y1, int *z1, int *planeposx,
                                   int *planeposy, int *planeposz, int planenormx, int planenormy, int planenormz);
float vk_math_projectsegmenttoplane(float x0, float y0, float z0, float *x1, float *y1, float *z1,
                                    float *planeposx, float *planeposy, float *planeposz, float planenormx,
                                    float planenormy, float planenormz);
int vk_math_getxdistsegmentplane(int x0, int y0, int z0, int x1, int y1, int z1, int planeposx, int planeposy,
                                 int planeposz, int planenormx, int planenormy, int planenormz);
float vk_math_getdistsegmentplane(float x0, float y0, float z0, float x1, float y1, float z1, float planeposx,
                                  float planeposy, float planeposz, float planenormx, float planenormy,
                                  float planenormz);
void vk_math_xprojectpointtocamera3d(int posx, int posy, int posz, const vk_txmatrix *matrix, int *x, int *y,
                                     int *z);
void vk_math_projectpointtocamera3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float *x,
                                    float *y, float *z);
void vk_math_xprojectpointtocamera2d(int posx, int posy, int posz, const vk_txmatrix *matrix, int *x, int *y,
                                     int *z);
void vk_math_projectpointtocamera2d(float posx, float posy, float posz, const vk_tmatrix *matrix, float *x,
                                    float *y, float *z);

// ---------------------------------------------------------------------------------------------
// Angle and camera geometry. The direction of (angx, angy) is (sin angy cos angx, -sin angx,
// -cos angy cos angx): angy 0 looks along -z, 2048 along +x.

// Both angles reduced to one turn and one raised by a turn, so that they differ by at most 4096.
void vk_math_prepinterpolang(int *ang_1, int *ang_2);
void vk_math_getxangdelta(int x0, int y0, int z0, int x1, int y1, int z1, int *angx, int *angy);
void vk_math_getangdelta(float x0, float y0, float z0, float x1, float y1, float z1, int *angx, int *angy);
void vk_math_xvectortoangle(int camera_posx, int camera_posy, int camera_posz, int target_posx, int target_posy,
                            int target_posz, int *angx, int *angy);
void vk_math_vectortoangle(float camera_posx, float camera_posy, float camera_posz, float target_posx,
                           float target_posy, float target_posz, int *angx, int *angy);
// angy is an input passed by value; only angx and angz are returned.
void vk_math_xnormaltoangle(int normx, int normy, int normz, int *angx, int angy, int *angz);
void vk_math_normaltoangle(float normx, float normy, float normz, int *angx, int angy, int *angz);
// By the direction formula above, angx 2048 gives (0, -1, 0), straight along -y, whatever angy is.
// In that position angy cannot be recovered from the vector.
void vk_math_getxangletovector(int angx, int angy, int *x, int *y, int *z);
void vk_math_getangletovector(int angx, int angy, float *x, float *y, float *z);
// The three components are replaced in place.
void vk_math_xnormalizevector(int *vectx, int *vecty, int *vectz);
void vk_math_normalizevector(float *vectx, float *vecty, float *vectz);
int vk_math_getxvectorsquaresize(int x, int y, int z);
int vk_math_getxvectorsize(int x, int y, int z);
float vk_math_getvectorsize(float x, float y, float z);
void vk_math_xrotatepoint3d(int xsrc, int ysrc, int zsrc, int angx, int angy, int angz, int *xdst, int *ydst,
                            int *zdst);
void vk_math_rotatepoint3d(float xsrc, float ysrc, float zsrc, int angx, int angy, int angz, float *xdst,
                           float *ydst, float *zdst);
void vk_math_xinvertcamera2d(int posx, int posy, int posz, int angx, int angy, int angz, int *x, int *y, int *z);
void vk_math_invertcamera2d(float posx, float posy, float posz, int angx, int angy, int angz, float *x, float *y,
                            float *z);
void vk_math_xfitpos(int posx, int posy, int posz, int angx, int angy, int angz, int radius, int *x, int *y,
                     int *z);
void vk_math_fitpos(float posx, float posy, float posz, int angx, int angy, int angz, float radius, float *x,
                    float *y, float *z);
void vk_math_xconvert2d(int *x, int *y, int *z);
void vk_math_convert2d(float *x, float *y, float *z);
// z is passed by value: the depth has to be known, since x and y alone fix only a line of sight.
void vk_math_xinvertconvert2d(int *x, int *y, int z);
void vk_math_invertconvert2d(float *x, float *y, float z);

// ---------------------------------------------------------------------------------------------
// Splines, motion and reflection mapping.

// Fills splinedest[0 .. nbframe - 1] from nbkey keys (frame numbers in listkey, values in
// listkeyval, in ascending frame order). listkey and listkeyval hold nbkey entries, splinedest
// nbframe; the caller checks script arrays against these counts. Returns 0, writing nothing, when
// nbkey is below 1, nbframe negative or an array missing; 1 otherwise.
int vk_math_getxspline(int nbkey, const int *listkey, const int *listkeyval, int nbframe, int *splinedest);
// The frame numbers stay ints; only the values and the results are floats.
int vk_math_getspline(int nbkey, const int *listkey, const float *listkeyval, int nbframe, float *splinedest);
// startposition + count * (gravity * count - startspeed); the count advances by timer.
int vk_math_getxgravity(int startposition, int startspeed, int *count, int gravity, int timer);
// The count belongs to the caller, one per moving object, and must survive between calls. With
// start 100, speed 10 and gravity 1, count 5 gives 100 + 5 * (5 - 10) = 75, and count 10 is back
// at 100: a positive speed first moves towards smaller values.
float vk_math_getgravity(float startposition, float startspeed, int *count, float gravity, int timer);
// The vector is passed by address and can be replaced; the plane's components are only read.
void vk_math_getxrebound(int *vectorx, int *vectory, int *vectorz, int planex, int planey, int planez);
void vk_math_getrebound(float *vectorx, float *vectory, float *vectorz, float planex, float planey, float planez);
void vk_math_xfacerefmap(int posx, int posy, int posz, int x0, int y0, int z0, int x1, int y1, int z1, int x2,
                         int y2, int z2, int *coordx0, int *coordy0, int *coordx1, int *coordy1, int *coordx2,
                         int *coordy2);
void vk_math_facerefmap(float posx, float posy, float posz, float x0, float y0, float z0, float x1, float y1,
                        float z1, float x2, float y2, float z2, float *coordx0, float *coordy0, float *coordx1,
                        float *coordy1, float *coordx2, float *coordy2);
