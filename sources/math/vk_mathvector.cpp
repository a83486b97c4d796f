// Math: vector objects of two to four float or int components, and the transform object
// (a float position followed by a float 3x3 matrix).
#include <cmath>
#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "math/vk_math.h"
#include "math/vk_mathprivate.h"

namespace {

// Float components: one reciprocal for a scalar division, true division component by component.
struct vk_fvecops {
  typedef float T;
  // The forms ending in s take the component first and the value shared by the whole vector
  // second; those ending in v combine the matching components of two vectors.
  static float adds(float c, float v) { return c + v; }
  static float subs(float c, float v) { return c - v; }
  static float muls(float c, float v) { return c * v; }
  // r is the reciprocal left by prepdivide, not the divisor itself.
  static float divs(float c, float r) { return c * r; }
  static float addv(float a, float b) { return a + b; }
  static float subv(float a, float b) { return a - b; }
  static float mulv(float a, float b) { return a * b; }
  // Each component has its own divisor, so there is no reciprocal to share. A zero divisor gives
  // an infinity or NaN.
  static float divv(float a, float b) { return a / b; }
  // Replaces the divisor by its reciprocal in place: 4 becomes 0.25, and divs then makes 2.5 of
  // 10. Zero is not refused; its reciprocal is infinite.
  static bool prepdivide(float &value) {
    value = 1.0f / value;
    return true;
  }
  static float diff(float a, float b) { return a - b; }
  static float square(float a) { return a * a; }
  static float sum(float a, float b) { return a + b; }
  // 0 and 1 are their own roots, so they skip vk_sqrt.
  static float size(float squares) { return (squares == 0.0f || squares == 1.0f) ? squares : vk_sqrt(squares); }
  // Used for distances, without the shortcut that size takes.
  static float root(float squares) { return vk_sqrt(squares); }
  // squares is the sum the caller has already formed. 0 would lead to a division by zero and 1
  // means unit length already, so both leave the vector alone. (3, 4) has the sum 25 and is scaled
  // by 0.2 to (0.6, 0.8).
  static void normalize(float *c, int n, float squares) {
    if (squares == 0.0f || squares == 1.0f) return;
    float r = 1.0f / vk_sqrt(squares);
    for (int i = 0; i < n; i++) c[i] *= r;
  }
};

// Int components: wrapping arithmetic; a division by 0 leaves the component as it is.
struct vk_ivecops {
  typedef int T;
  // Plain signed overflow is undefined in C++, which is why the int operations go through the
  // vk_wrap functions.
  static int adds(int c, int v) { return vk_wrapadd(c, v); }
  static int subs(int c, int v) { return vk_wrapsub(c, v); }
  static int muls(int c, int v) { return vk_wrapmul(c, v); }
  // Has no test for zero, as prepdivide has already turned such a call away.
  static int divs(int c, int v) { return vk_wrapdiv(c, v); }
  static int addv(int a, int b) { return vk_wrapadd(a, b); }
  static int subv(int a, int b) { return vk_wrapsub(a, b); }
  static int mulv(int a, int b) { return vk_wrapmul(a, b); }
  // Tested for each component, because one divisor may be zero and another not: (10, 20) by (0, 5)
  // gives (10, 4).
  static int divv(int a, int b) { return b == 0 ? a : vk_wrapdiv(a, b); }
  // Unlike the float version, leaves the value as it is and just reports whether it can be divided
  // by.
  static bool prepdivide(int value) { return value != 0; }
  static int diff(int a, int b) { return vk_wrapsub(a, b); }
  // Leaves the int range beyond 46340: 50000 squared wraps to -1794967296.
  static int square(int a) { return vk_wrapmul(a, a); }
  static int sum(int a, int b) { return vk_wrapadd(a, b); }
  // Works on the wrapped sum, so the length is right only while the sum of the squares fits an
  // int.
  static int size(int squares) { return vk_math_isqrt(squares); }
  // The same as size; both names must exist because vecobj calls size for lengths and root for
  // distances.
  static int root(int squares) { return vk_math_isqrt(squares); }
  // The unit vector in the fixed format (4096 = 1.0): an integer quotient by the integer length
  // would leave only -1, 0 or 1. The length is taken exactly, without wrapping.
  static void normalize(int *c, int n, int) {
    // Summed afresh in double: the int sum that arrives as the unnamed third argument may have
    // wrapped and is not used.
    double squares = 0.0;
    // The cast comes before the multiplication, so the product is made in double and cannot
    // overflow an int.
    for (int i = 0; i < n; i++) squares += static_cast<double>(c[i]) * c[i];
    if (squares == 0.0) return;
    // For (3, 4) the sum is 25 and k is 819.2, which gives (2457, 3276).
    double k = 4096.0 / std::sqrt(squares);
    // The cast cuts towards zero, so the stored vector tends to be slightly short of 4096 rather
    // than over it.
    for (int i = 0; i < n; i++) c[i] = static_cast<int>(c[i] * k);
  }
};

// Gives the vector types one common set of operations by viewing each struct as an array of N
// components of type T. It holds no state: the vector comes in with the call, and O supplies the
// arithmetic, true float or wrapping int. Null vectors are tested here, so the exported functions
// below pass their pointers straight on. A member is compiled only for the types that call it,
// which lets shift exist although it would not build for float.
template <class V, class T, int N, class O>
struct vecobj {
  // Padding or an additional field would make the array view reach the wrong memory, so such a
  // change to the struct stops the build here.
  static_assert(sizeof(V) == N * sizeof(T), "a vector is its components and nothing else");
  static T *c(V *v) { return reinterpret_cast<T *>(v); }
  static const T *c(const V *v) { return reinterpret_cast<const T *>(v); }

  static V *create() { return static_cast<V *>(vk_mem_clearalloc(sizeof(V), VK_HERE)); }
  // Takes the destination first, whereas vk_dsp_move wants the source first.
  static void copy(V *dst, const V *src) {
    if (dst && src) vk_dsp_move(src, dst, sizeof(V));
  }
  // Reading through null gives 0. The index is not checked; the callers pass constants below N.
  static T get(const V *v, int i) { return v ? c(v)[i] : T(0); }
  static void set(V *v, int i, T value) {
    if (v) c(v)[i] = value;
  }
  // out holds N pointers, and a null entry means that the component is not wanted. Without a
  // vector the targets keep their values.
  static void getall(const V *v, T *const *out) {
    if (!v) return;
    for (int i = 0; i < N; i++)
      if (out[i]) *out[i] = c(v)[i];
  }
  // in must hold N components, as sizeof(V) bytes are read from it.
  static void setall(V *v, const T *in) {
    if (v) std::memcpy(c(v), in, sizeof(V));
  }
  // Starts from the first component instead of zero, so N must be at least 1. With ints both the
  // squares and the running sum wrap.
  static T squares(const T *a) {
    T s = O::square(a[0]);
    for (int i = 1; i < N; i++) s = O::sum(s, O::square(a[i]));
    return s;
  }
  static T squaresize(const V *v) { return v ? squares(c(v)) : T(0); }
  static T size(const V *v) { return v ? O::size(squares(c(v))) : T(0); }
  // The sum of squares is worked out here and passed along, so that the float version need not
  // form it itself.
  static void normalize(V *v) {
    if (v) O::normalize(c(v), N, squares(c(v)));
  }
  // Applies one value to each component. value is this function's own copy, so prepdivide may
  // rewrite it without the caller seeing it.
  static void scalar(V *v, T value, T (*op)(T, T)) {
    if (!v) return;
    // A division is recognized by its function pointer, so it must come in as O::divs. The float
    // divisor is turned into a reciprocal here, once for the whole vector, and an int 0 ends the
    // call with the vector unchanged.
    if (op == O::divs && !O::prepdivide(value)) return;
    for (int i = 0; i < N; i++) c(v)[i] = op(c(v)[i], value);
  }
  static void shift(V *v, int count, bool left) {
    // A negative count does nothing; it does not become a shift the other way.
    if (!v || count <= 0) return;
    // Keeps the count below the width of an int, since larger shifts are undefined: 33 shifts by 1
    // and 32 by 0.
    int n = count & 31;
    // The right shift keeps the sign, so -5 by one place gives -3, where a division by 2 would
    // give -2.
    for (int i = 0; i < N; i++) c(v)[i] = left ? vk_wrapshl(c(v)[i], n) : (c(v)[i] >> n);
  }
  // dst is both the left operand and the result. Each component is finished before the next is
  // read, so src may be the same vector.
  static void pairwise(V *dst, const V *src, T (*op)(T, T)) {
    if (!dst || !src) return;
    for (int i = 0; i < N; i++) c(dst)[i] = op(c(dst)[i], c(src)[i]);
  }
  // A missing vector gives 0, the same answer as for two equal vectors, so the caller cannot tell
  // the two cases apart.
  static T squareddistance(const V *a, const V *b) {
    if (!a || !b) return T(0);
    // The differences go into a local array, so that neither vector is altered and squares can be
    // used on them.
    T d[N];
    for (int i = 0; i < N; i++) d[i] = O::diff(c(a)[i], c(b)[i]);
    return squares(d);
  }
  // squareddistance would give 0 for null as well; testing here also spares the root.
  static T distance(const V *a, const V *b) { return (a && b) ? O::root(squareddistance(a, b)) : T(0); }
};

}  // namespace

// Two float components. From here on the functions are the exported names of vecobj. The template
// arguments must match the struct: a wrong count fails the size assertion, but float and int have
// the same size here, so a wrong component type would not.
vk_tvector2 *vk_math_vector2new() { return vecobj<vk_tvector2, float, 2, vk_fvecops>::create(); }
// Goes to the allocator directly, as freeing does not depend on the components.
void vk_math_vector2free(vk_tvector2 *vector) { vk_mem_dealloc(vector, VK_HERE); }
void vk_math_vector2copy(vk_tvector2 *dst, const vk_tvector2 *src) { vecobj<vk_tvector2, float, 2, vk_fvecops>::copy(dst, src); }
// x is component 0 and y component 1 in the array view.
float vk_math_vector2getx(const vk_tvector2 *vector) { return vecobj<vk_tvector2, float, 2, vk_fvecops>::get(vector, 0); }
void vk_math_vector2setx(vk_tvector2 *vector, float value) { vecobj<vk_tvector2, float, 2, vk_fvecops>::set(vector, 0, value); }
float vk_math_vector2gety(const vk_tvector2 *vector) { return vecobj<vk_tvector2, float, 2, vk_fvecops>::get(vector, 1); }
void vk_math_vector2sety(vk_tvector2 *vector, float value) { vecobj<vk_tvector2, float, 2, vk_fvecops>::set(vector, 1, value); }
void vk_math_vector2get(const vk_tvector2 *vector, float *x, float *y) {
  // The order matters: entry i receives component i, and a null x or y is passed over.
  float *out[2] = {x, y};
  vecobj<vk_tvector2, float, 2, vk_fvecops>::getall(vector, out);
}
void vk_math_vector2set(vk_tvector2 *vector, float x, float y) {
  // Packed in component order, so that setall can copy it as one block.
  const float in[2] = {x, y};
  vecobj<vk_tvector2, float, 2, vk_fvecops>::setall(vector, in);
}
// Saves the root and is enough for comparing lengths: (3, 4) gives 25.
float vk_math_vector2getsquaresize(const vk_tvector2 *vector) { return vecobj<vk_tvector2, float, 2, vk_fvecops>::squaresize(vector); }
float vk_math_vector2getsize(const vk_tvector2 *vector) { return vecobj<vk_tvector2, float, 2, vk_fvecops>::size(vector); }
// A zero vector comes back unchanged, so the result is not certain to have length 1.
void vk_math_vector2normalize(vk_tvector2 *vector) { vecobj<vk_tvector2, float, 2, vk_fvecops>::normalize(vector); }
// Adds the same value to both components, so (1, 2) and 3 give (4, 5); vk_math_vector2addvector
// adds two vectors.
void vk_math_vector2add(vk_tvector2 *vector, float value) { vecobj<vk_tvector2, float, 2, vk_fvecops>::scalar(vector, value, vk_fvecops::adds); }
void vk_math_vector2sub(vk_tvector2 *vector, float value) { vecobj<vk_tvector2, float, 2, vk_fvecops>::scalar(vector, value, vk_fvecops::subs); }
void vk_math_vector2mul(vk_tvector2 *vector, float value) { vecobj<vk_tvector2, float, 2, vk_fvecops>::scalar(vector, value, vk_fvecops::muls); }
// Must pass divs itself, the pointer that scalar compares with to prepare the reciprocal. Dividing
// by zero gives infinities or NaN, not an unchanged vector.
void vk_math_vector2div(vk_tvector2 *vector, float value) { vecobj<vk_tvector2, float, 2, vk_fvecops>::scalar(vector, value, vk_fvecops::divs); }
void vk_math_vector2addvector(vk_tvector2 *dst, const vk_tvector2 *src) { vecobj<vk_tvector2, float, 2, vk_fvecops>::pairwise(dst, src, vk_fvecops::addv); }
// dst minus src, left in dst: (5, 7) and (2, 3) give (3, 4).
void vk_math_vector2subvector(vk_tvector2 *dst, const vk_tvector2 *src) { vecobj<vk_tvector2, float, 2, vk_fvecops>::pairwise(dst, src, vk_fvecops::subv); }
// Component by component, neither a dot nor a cross product: (2, 3) and (4, 5) give (8, 15).
void vk_math_vector2mulvector(vk_tvector2 *dst, const vk_tvector2 *src) { vecobj<vk_tvector2, float, 2, vk_fvecops>::pairwise(dst, src, vk_fvecops::mulv); }
// Divides directly instead of by a reciprocal, so the last bit can differ from that of
// vk_math_vector2div with the same divisor.
void vk_math_vector2divvector(vk_tvector2 *dst, const vk_tvector2 *src) { vecobj<vk_tvector2, float, 2, vk_fvecops>::pairwise(dst, src, vk_fvecops::divv); }
// From (1, 1) to (4, 5) the differences are -3 and -4, and the distance is 5.
float vk_math_vector2getvectordistance(const vk_tvector2 *a, const vk_tvector2 *b) { return vecobj<vk_tvector2, float, 2, vk_fvecops>::distance(a, b); }
float vk_math_vector2getvectorsquareddistance(const vk_tvector2 *a, const vk_tvector2 *b) { return vecobj<vk_tvector2, float, 2, vk_fvecops>::squareddistance(a, b); }

// Three float components. It is also the type of the position in a transform, so these functions
// work on the pointer that vk_math_transformgetvector3 returns.
vk_tvector3 *vk_math_vector3new() { return vecobj<vk_tvector3, float, 3, vk_fvecops>::create(); }
void vk_math_vector3free(vk_tvector3 *vector) { vk_mem_dealloc(vector, VK_HERE); }
void vk_math_vector3copy(vk_tvector3 *dst, const vk_tvector3 *src) { vecobj<vk_tvector3, float, 3, vk_fvecops>::copy(dst, src); }
float vk_math_vector3getx(const vk_tvector3 *vector) { return vecobj<vk_tvector3, float, 3, vk_fvecops>::get(vector, 0); }
void vk_math_vector3setx(vk_tvector3 *vector, float value) { vecobj<vk_tvector3, float, 3, vk_fvecops>::set(vector, 0, value); }
float vk_math_vector3gety(const vk_tvector3 *vector) { return vecobj<vk_tvector3, float, 3, vk_fvecops>::get(vector, 1); }
void vk_math_vector3sety(vk_tvector3 *vector, float value) { vecobj<vk_tvector3, float, 3, vk_fvecops>::set(vector, 1, value); }
// z is component 2; a null vector reads as 0 here as well, which looks the same as a stored 0.
float vk_math_vector3getz(const vk_tvector3 *vector) { return vecobj<vk_tvector3, float, 3, vk_fvecops>::get(vector, 2); }
void vk_math_vector3setz(vk_tvector3 *vector, float value) { vecobj<vk_tvector3, float, 3, vk_fvecops>::set(vector, 2, value); }
// A coordinate that is not needed can be left out by passing null for it.
void vk_math_vector3get(const vk_tvector3 *vector, float *x, float *y, float *z) {
  float *out[3] = {x, y, z};
  vecobj<vk_tvector3, float, 3, vk_fvecops>::getall(vector, out);
}
// Replaces the three components at once, where the single setters keep the other two.
void vk_math_vector3set(vk_tvector3 *vector, float x, float y, float z) {
  const float in[3] = {x, y, z};
  vecobj<vk_tvector3, float, 3, vk_fvecops>::setall(vector, in);
}
float vk_math_vector3getsquaresize(const vk_tvector3 *vector) { return vecobj<vk_tvector3, float, 3, vk_fvecops>::squaresize(vector); }
// (1, 2, 2) has the squares 1 + 4 + 4 = 9 and so the length 3.
float vk_math_vector3getsize(const vk_tvector3 *vector) { return vecobj<vk_tvector3, float, 3, vk_fvecops>::size(vector); }
// Brings (1, 2, 2) to about (0.333, 0.667, 0.667).
void vk_math_vector3normalize(vk_tvector3 *vector) { vecobj<vk_tvector3, float, 3, vk_fvecops>::normalize(vector); }
void vk_math_vector3add(vk_tvector3 *vector, float value) { vecobj<vk_tvector3, float, 3, vk_fvecops>::scalar(vector, value, vk_fvecops::adds); }
void vk_math_vector3sub(vk_tvector3 *vector, float value) { vecobj<vk_tvector3, float, 3, vk_fvecops>::scalar(vector, value, vk_fvecops::subs); }
void vk_math_vector3mul(vk_tvector3 *vector, float value) { vecobj<vk_tvector3, float, 3, vk_fvecops>::scalar(vector, value, vk_fvecops::muls); }
// One reciprocal serves the three components, at the price of a rounding that a direct division
// would not have.
void vk_math_vector3div(vk_tvector3 *vector, float value) { vecobj<vk_tvector3, float, 3, vk_fvecops>::scalar(vector, value, vk_fvecops::divs); }
void vk_math_vector3addvector(vk_tvector3 *dst, const vk_tvector3 *src) { vecobj<vk_tvector3, float, 3, vk_fvecops>::pairwise(dst, src, vk_fvecops::addv); }
// The order of the arguments decides the sign, as src is taken away from dst.
void vk_math_vector3subvector(vk_tvector3 *dst, const vk_tvector3 *src) { vecobj<vk_tvector3, float, 3, vk_fvecops>::pairwise(dst, src, vk_fvecops::subv); }
void vk_math_vector3mulvector(vk_tvector3 *dst, const vk_tvector3 *src) { vecobj<vk_tvector3, float, 3, vk_fvecops>::pairwise(dst, src, vk_fvecops::mulv); }
void vk_math_vector3divvector(vk_tvector3 *dst, const vk_tvector3 *src) { vecobj<vk_tvector3, float, 3, vk_fvecops>::pairwise(dst, src, vk_fvecops::divv); }
float vk_math_vector3getvectordistance(const vk_tvector3 *a, const vk_tvector3 *b) { return vecobj<vk_tvector3, float, 3, vk_fvecops>::distance(a, b); }
// Comparing this with a squared radius answers a range test without the root.
float vk_math_vector3getvectorsquareddistance(const vk_tvector3 *a, const vk_tvector3 *b) { return vecobj<vk_tvector3, float, 3, vk_fvecops>::squareddistance(a, b); }

// Four float components. w is treated as one more coordinate, so it counts in lengths and
// distances and is changed by the scalar operations.
vk_tvector4 *vk_math_vector4new() { return vecobj<vk_tvector4, float, 4, vk_fvecops>::create(); }
void vk_math_vector4free(vk_tvector4 *vector) { vk_mem_dealloc(vector, VK_HERE); }
void vk_math_vector4copy(vk_tvector4 *dst, const vk_tvector4 *src) { vecobj<vk_tvector4, float, 4, vk_fvecops>::copy(dst, src); }
float vk_math_vector4getx(const vk_tvector4 *vector) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::get(vector, 0); }
void vk_math_vector4setx(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::set(vector, 0, value); }
float vk_math_vector4gety(const vk_tvector4 *vector) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::get(vector, 1); }
void vk_math_vector4sety(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::set(vector, 1, value); }
float vk_math_vector4getz(const vk_tvector4 *vector) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::get(vector, 2); }
void vk_math_vector4setz(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::set(vector, 2, value); }
// w is component 3, the last one in the array view.
float vk_math_vector4getw(const vk_tvector4 *vector) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::get(vector, 3); }
void vk_math_vector4setw(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::set(vector, 3, value); }
void vk_math_vector4get(const vk_tvector4 *vector, float *x, float *y, float *z, float *w) {
  // The four pointers stand in component order, with w last.
  float *out[4] = {x, y, z, w};
  vecobj<vk_tvector4, float, 4, vk_fvecops>::getall(vector, out);
}
void vk_math_vector4set(vk_tvector4 *vector, float x, float y, float z, float w) {
  const float in[4] = {x, y, z, w};
  vecobj<vk_tvector4, float, 4, vk_fvecops>::setall(vector, in);
}
float vk_math_vector4getsquaresize(const vk_tvector4 *vector) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::squaresize(vector); }
// (1, 1, 1, 1) has the squares 4 and so the length 2, w included.
float vk_math_vector4getsize(const vk_tvector4 *vector) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::size(vector); }
// Scales by the length over the four components and does not divide by w: (1, 1, 1, 1) becomes
// (0.5, 0.5, 0.5, 0.5).
void vk_math_vector4normalize(vk_tvector4 *vector) { vecobj<vk_tvector4, float, 4, vk_fvecops>::normalize(vector); }
void vk_math_vector4add(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::scalar(vector, value, vk_fvecops::adds); }
void vk_math_vector4sub(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::scalar(vector, value, vk_fvecops::subs); }
// Multiplies w too; a caller that keeps something other than a coordinate there has to restore it.
void vk_math_vector4mul(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::scalar(vector, value, vk_fvecops::muls); }
void vk_math_vector4div(vk_tvector4 *vector, float value) { vecobj<vk_tvector4, float, 4, vk_fvecops>::scalar(vector, value, vk_fvecops::divs); }
void vk_math_vector4addvector(vk_tvector4 *dst, const vk_tvector4 *src) { vecobj<vk_tvector4, float, 4, vk_fvecops>::pairwise(dst, src, vk_fvecops::addv); }
void vk_math_vector4subvector(vk_tvector4 *dst, const vk_tvector4 *src) { vecobj<vk_tvector4, float, 4, vk_fvecops>::pairwise(dst, src, vk_fvecops::subv); }
void vk_math_vector4mulvector(vk_tvector4 *dst, const vk_tvector4 *src) { vecobj<vk_tvector4, float, 4, vk_fvecops>::pairwise(dst, src, vk_fvecops::mulv); }
void vk_math_vector4divvector(vk_tvector4 *dst, const vk_tvector4 *src) { vecobj<vk_tvector4, float, 4, vk_fvecops>::pairwise(dst, src, vk_fvecops::divv); }
// The difference in w counts: (0, 0, 0, 0) and (1, 1, 1, 1) are 2 apart.
float vk_math_vector4getvectordistance(const vk_tvector4 *a, const vk_tvector4 *b) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::distance(a, b); }
float vk_math_vector4getvectorsquareddistance(const vk_tvector4 *a, const vk_tvector4 *b) { return vecobj<vk_tvector4, float, 4, vk_fvecops>::squareddistance(a, b); }

// Two int components, with wrapping arithmetic and, unlike the float types, shifts.
vk_tivector2 *vk_math_ivector2new() { return vecobj<vk_tivector2, int, 2, vk_ivecops>::create(); }
void vk_math_ivector2free(vk_tivector2 *vector) { vk_mem_dealloc(vector, VK_HERE); }
void vk_math_ivector2copy(vk_tivector2 *dst, const vk_tivector2 *src) { vecobj<vk_tivector2, int, 2, vk_ivecops>::copy(dst, src); }
int vk_math_ivector2getx(const vk_tivector2 *vector) { return vecobj<vk_tivector2, int, 2, vk_ivecops>::get(vector, 0); }
void vk_math_ivector2setx(vk_tivector2 *vector, int value) { vecobj<vk_tivector2, int, 2, vk_ivecops>::set(vector, 0, value); }
int vk_math_ivector2gety(const vk_tivector2 *vector) { return vecobj<vk_tivector2, int, 2, vk_ivecops>::get(vector, 1); }
void vk_math_ivector2sety(vk_tivector2 *vector, int value) { vecobj<vk_tivector2, int, 2, vk_ivecops>::set(vector, 1, value); }
void vk_math_ivector2get(const vk_tivector2 *vector, int *x, int *y) {
  int *out[2] = {x, y};
  vecobj<vk_tivector2, int, 2, vk_ivecops>::getall(vector, out);
}
void vk_math_ivector2set(vk_tivector2 *vector, int x, int y) {
  const int in[2] = {x, y};
  vecobj<vk_tivector2, int, 2, vk_ivecops>::setall(vector, in);
}
// Can come out negative once the squares pass the int range: (40000, 40000) gives -1094967296.
int vk_math_ivector2getsquaresize(const vk_tivector2 *vector) { return vecobj<vk_tivector2, int, 2, vk_ivecops>::squaresize(vector); }
int vk_math_ivector2getsize(const vk_tivector2 *vector) { return vecobj<vk_tivector2, int, 2, vk_ivecops>::size(vector); }
// The result is in 4096ths, so the components change scale: (0, 8) becomes (0, 4096).
void vk_math_ivector2normalize(vk_tivector2 *vector) { vecobj<vk_tivector2, int, 2, vk_ivecops>::normalize(vector); }
void vk_math_ivector2add(vk_tivector2 *vector, int value) { vecobj<vk_tivector2, int, 2, vk_ivecops>::scalar(vector, value, vk_ivecops::adds); }
void vk_math_ivector2sub(vk_tivector2 *vector, int value) { vecobj<vk_tivector2, int, 2, vk_ivecops>::scalar(vector, value, vk_ivecops::subs); }
void vk_math_ivector2mul(vk_tivector2 *vector, int value) { vecobj<vk_tivector2, int, 2, vk_ivecops>::scalar(vector, value, vk_ivecops::muls); }
// Dividing by 0 changes nothing, where the float types give infinities or NaN.
void vk_math_ivector2div(vk_tivector2 *vector, int value) { vecobj<vk_tivector2, int, 2, vk_ivecops>::scalar(vector, value, vk_ivecops::divs); }
// (3, 5) by 2 places gives (12, 20); bits pushed out at the top are lost.
void vk_math_ivector2leftshift(vk_tivector2 *vector, int count) { vecobj<vk_tivector2, int, 2, vk_ivecops>::shift(vector, count, true); }
// Rounds down for negative components too: (-5, 5) by 1 place gives (-3, 2).
void vk_math_ivector2rightshift(vk_tivector2 *vector, int count) { vecobj<vk_tivector2, int, 2, vk_ivecops>::shift(vector, count, false); }
void vk_math_ivector2addvector(vk_tivector2 *dst, const vk_tivector2 *src) { vecobj<vk_tivector2, int, 2, vk_ivecops>::pairwise(dst, src, vk_ivecops::addv); }
void vk_math_ivector2subvector(vk_tivector2 *dst, const vk_tivector2 *src) { vecobj<vk_tivector2, int, 2, vk_ivecops>::pairwise(dst, src, vk_ivecops::subv); }
void vk_math_ivector2mulvector(vk_tivector2 *dst, const vk_tivector2 *src) { vecobj<vk_tivector2, int, 2, vk_ivecops>::pairwise(dst, src, vk_ivecops::mulv); }
// A zero in src leaves just the matching component of dst unchanged.
void vk_math_ivector2divvector(vk_tivector2 *dst, const vk_tivector2 *src) { vecobj<vk_tivector2, int, 2, vk_ivecops>::pairwise(dst, src, vk_ivecops::divv); }
// The exported name says vector, while the versions for three and four ints say ivector; callers
// depend on the exact spelling.
int vk_math_ivector2getvectordistance(const vk_tivector2 *a, const vk_tivector2 *b) { return vecobj<vk_tivector2, int, 2, vk_ivecops>::distance(a, b); }
int vk_math_ivector2getivectorsquareddistance(const vk_tivector2 *a, const vk_tivector2 *b) { return vecobj<vk_tivector2, int, 2, vk_ivecops>::squareddistance(a, b); }

// Three int components, with the same rules for wrapping, zero divisors and shifts as the
// two-component type.
vk_tivector3 *vk_math_ivector3new() { return vecobj<vk_tivector3, int, 3, vk_ivecops>::create(); }
void vk_math_ivector3free(vk_tivector3 *vector) { vk_mem_dealloc(vector, VK_HERE); }
void vk_math_ivector3copy(vk_tivector3 *dst, const vk_tivector3 *src) { vecobj<vk_tivector3, int, 3, vk_ivecops>::copy(dst, src); }
int vk_math_ivector3getx(const vk_tivector3 *vector) { return vecobj<vk_tivector3, int, 3, vk_ivecops>::get(vector, 0); }
void vk_math_ivector3setx(vk_tivector3 *vector, int value) { vecobj<vk_tivector3, int, 3, vk_ivecops>::set(vector, 0, value); }
int vk_math_ivector3gety(const vk_tivector3 *vector) { return vecobj<vk_tivector3, int, 3, vk_ivecops>::get(vector, 1); }
void vk_math_ivector3sety(vk_tivector3 *vector, int value) { vecobj<vk_tivector3, int, 3, vk_ivecops>::set(vector, 1, value); }
int vk_math_ivector3getz(const vk_tivector3 *vector) { return vecobj<vk_tivector3, int, 3, vk_ivecops>::get(vector, 2); }
void vk_math_ivector3setz(vk_tivector3 *vector, int value) { vecobj<vk_tivector3, int, 3, vk_ivecops>::set(vector, 2, value); }
void vk_math_ivector3get(const vk_tivector3 *vector, int *x, int *y, int *z) {
  // A null entry skips its component, as in the float version.
  int *out[3] = {x, y, z};
  vecobj<vk_tivector3, int, 3, vk_ivecops>::getall(vector, out);
}
void vk_math_ivector3set(vk_tivector3 *vector, int x, int y, int z) {
  const int in[3] = {x, y, z};
  vecobj<vk_tivector3, int, 3, vk_ivecops>::setall(vector, in);
}
int vk_math_ivector3getsquaresize(const vk_tivector3 *vector) { return vecobj<vk_tivector3, int, 3, vk_ivecops>::squaresize(vector); }
// (2, 3, 6) has the squares 4 + 9 + 36 = 49 and so the length 7.
int vk_math_ivector3getsize(const vk_tivector3 *vector) { return vecobj<vk_tivector3, int, 3, vk_ivecops>::size(vector); }
// The sign is kept: (0, 0, -2) becomes (0, 0, -4096).
void vk_math_ivector3normalize(vk_tivector3 *vector) { vecobj<vk_tivector3, int, 3, vk_ivecops>::normalize(vector); }
void vk_math_ivector3add(vk_tivector3 *vector, int value) { vecobj<vk_tivector3, int, 3, vk_ivecops>::scalar(vector, value, vk_ivecops::adds); }
void vk_math_ivector3sub(vk_tivector3 *vector, int value) { vecobj<vk_tivector3, int, 3, vk_ivecops>::scalar(vector, value, vk_ivecops::subs); }
void vk_math_ivector3mul(vk_tivector3 *vector, int value) { vecobj<vk_tivector3, int, 3, vk_ivecops>::scalar(vector, value, vk_ivecops::muls); }
// Gives whole quotients and drops the remainders: (7, 8, 9) by 2 is (3, 4, 4).
void vk_math_ivector3div(vk_tivector3 *vector, int value) { vecobj<vk_tivector3, int, 3, vk_ivecops>::scalar(vector, value, vk_ivecops::divs); }
void vk_math_ivector3leftshift(vk_tivector3 *vector, int count) { vecobj<vk_tivector3, int, 3, vk_ivecops>::shift(vector, count, true); }
// A count of 0 or below leaves the vector as it is.
void vk_math_ivector3rightshift(vk_tivector3 *vector, int count) { vecobj<vk_tivector3, int, 3, vk_ivecops>::shift(vector, count, false); }
void vk_math_ivector3addvector(vk_tivector3 *dst, const vk_tivector3 *src) { vecobj<vk_tivector3, int, 3, vk_ivecops>::pairwise(dst, src, vk_ivecops::addv); }
void vk_math_ivector3subvector(vk_tivector3 *dst, const vk_tivector3 *src) { vecobj<vk_tivector3, int, 3, vk_ivecops>::pairwise(dst, src, vk_ivecops::subv); }
void vk_math_ivector3mulvector(vk_tivector3 *dst, const vk_tivector3 *src) { vecobj<vk_tivector3, int, 3, vk_ivecops>::pairwise(dst, src, vk_ivecops::mulv); }
void vk_math_ivector3divvector(vk_tivector3 *dst, const vk_tivector3 *src) { vecobj<vk_tivector3, int, 3, vk_ivecops>::pairwise(dst, src, vk_ivecops::divv); }
// The differences and their squares wrap, so the distance is right only while the squared distance
// fits an int.
int vk_math_ivector3getivectordistance(const vk_tivector3 *a, const vk_tivector3 *b) { return vecobj<vk_tivector3, int, 3, vk_ivecops>::distance(a, b); }
int vk_math_ivector3getivectorsquareddistance(const vk_tivector3 *a, const vk_tivector3 *b) { return vecobj<vk_tivector3, int, 3, vk_ivecops>::squareddistance(a, b); }

// Four int components, with w handled like the other three.
vk_tivector4 *vk_math_ivector4new() { return vecobj<vk_tivector4, int, 4, vk_ivecops>::create(); }
void vk_math_ivector4free(vk_tivector4 *vector) { vk_mem_dealloc(vector, VK_HERE); }
void vk_math_ivector4copy(vk_tivector4 *dst, const vk_tivector4 *src) { vecobj<vk_tivector4, int, 4, vk_ivecops>::copy(dst, src); }
int vk_math_ivector4getx(const vk_tivector4 *vector) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::get(vector, 0); }
void vk_math_ivector4setx(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::set(vector, 0, value); }
int vk_math_ivector4gety(const vk_tivector4 *vector) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::get(vector, 1); }
void vk_math_ivector4sety(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::set(vector, 1, value); }
int vk_math_ivector4getz(const vk_tivector4 *vector) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::get(vector, 2); }
void vk_math_ivector4setz(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::set(vector, 2, value); }
int vk_math_ivector4getw(const vk_tivector4 *vector) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::get(vector, 3); }
void vk_math_ivector4setw(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::set(vector, 3, value); }
void vk_math_ivector4get(const vk_tivector4 *vector, int *x, int *y, int *z, int *w) {
  int *out[4] = {x, y, z, w};
  vecobj<vk_tivector4, int, 4, vk_ivecops>::getall(vector, out);
}
void vk_math_ivector4set(vk_tivector4 *vector, int x, int y, int z, int w) {
  // In component order, as the block copy in setall takes it over unchanged.
  const int in[4] = {x, y, z, w};
  vecobj<vk_tivector4, int, 4, vk_ivecops>::setall(vector, in);
}
int vk_math_ivector4getsquaresize(const vk_tivector4 *vector) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::squaresize(vector); }
int vk_math_ivector4getsize(const vk_tivector4 *vector) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::size(vector); }
// (1, 1, 1, 1) becomes 2048 in each component, a half in the fixed format.
void vk_math_ivector4normalize(vk_tivector4 *vector) { vecobj<vk_tivector4, int, 4, vk_ivecops>::normalize(vector); }
void vk_math_ivector4add(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::scalar(vector, value, vk_ivecops::adds); }
void vk_math_ivector4sub(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::scalar(vector, value, vk_ivecops::subs); }
void vk_math_ivector4mul(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::scalar(vector, value, vk_ivecops::muls); }
void vk_math_ivector4div(vk_tivector4 *vector, int value) { vecobj<vk_tivector4, int, 4, vk_ivecops>::scalar(vector, value, vk_ivecops::divs); }
// The count is taken modulo 32, so 36 moves the bits by 4.
void vk_math_ivector4leftshift(vk_tivector4 *vector, int count) { vecobj<vk_tivector4, int, 4, vk_ivecops>::shift(vector, count, true); }
void vk_math_ivector4rightshift(vk_tivector4 *vector, int count) { vecobj<vk_tivector4, int, 4, vk_ivecops>::shift(vector, count, false); }
void vk_math_ivector4addvector(vk_tivector4 *dst, const vk_tivector4 *src) { vecobj<vk_tivector4, int, 4, vk_ivecops>::pairwise(dst, src, vk_ivecops::addv); }
void vk_math_ivector4subvector(vk_tivector4 *dst, const vk_tivector4 *src) { vecobj<vk_tivector4, int, 4, vk_ivecops>::pairwise(dst, src, vk_ivecops::subv); }
void vk_math_ivector4mulvector(vk_tivector4 *dst, const vk_tivector4 *src) { vecobj<vk_tivector4, int, 4, vk_ivecops>::pairwise(dst, src, vk_ivecops::mulv); }
// Each of the four divisors is tested by itself, so a single zero does not stop the other
// divisions.
void vk_math_ivector4divvector(vk_tivector4 *dst, const vk_tivector4 *src) { vecobj<vk_tivector4, int, 4, vk_ivecops>::pairwise(dst, src, vk_ivecops::divv); }
int vk_math_ivector4getivectordistance(const vk_tivector4 *a, const vk_tivector4 *b) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::distance(a, b); }
// Wraps like the squared length, so a large distance can come out negative.
int vk_math_ivector4getivectorsquareddistance(const vk_tivector4 *a, const vk_tivector4 *b) { return vecobj<vk_tivector4, int, 4, vk_ivecops>::squareddistance(a, b); }
// ---------------------------------------------------------------------------------------------
// Transforms: the handle is also that of the position; the matrix follows it.

vk_ttransform *vk_math_transformnew() {
  // Position and matrix lie in one block, so a single free releases both.
  return static_cast<vk_ttransform *>(vk_mem_clearalloc(sizeof(vk_ttransform), VK_HERE));
}
void vk_math_transformfree(vk_ttransform *transform) { vk_mem_dealloc(transform, VK_HERE); }
void vk_math_transformcopy(vk_ttransform *dst, const vk_ttransform *src) {
  // Position and matrix go over together, as one block.
  if (dst && src) vk_dsp_move(src, dst, sizeof(vk_ttransform));
}
// The pointer leads into the transform: writing through it changes the transform, it is valid only
// as long as the transform is, and it must not be freed on its own.
vk_tvector3 *vk_math_transformgetvector3(vk_ttransform *transform) {
  return transform ? &transform->position : nullptr;
}
// The coordinates are copied in, so the vector stays the caller's and later changes to it do not
// reach the transform.
void vk_math_transformsetvector3(vk_ttransform *transform, const vk_tvector3 *vector) {
  if (transform && vector) vk_dsp_move(vector, &transform->position, sizeof(vk_tvector3));
}
// Points into the transform under the same rules as the position pointer, and is null for a null
// transform.
vk_tmatrix *vk_math_transformgetmatrix(vk_ttransform *transform) { return transform ? &transform->matrix : nullptr; }
void vk_math_transformsetmatrix(const vk_ttransform *transform, vk_tmatrix *matrix) {
  if (transform) vk_math_matrixcopy(&transform->matrix, matrix);
}
