// Math: cubic splines through keyed values, one value per frame.
#include "core/vk_mem.h"
#include "math/vk_math.h"
#include "math/vk_mathops.h"

namespace {

// Computes a cubic curve through keyed values and stores one value per frame, in fixed or float
// arithmetic. The exported functions check their arguments and call run, which first gets the
// coefficients of the segments and then evaluates each segment's polynomial with t going from -1
// towards 0. The second derivatives come from a tridiagonal system solved in place in a single
// work block, so the steps of coefficients depend on their order. What differs between the two
// number formats is specialized below the template.
template <class O>
struct vk_spline {
  typedef typename O::T T;

  static T six(T v);       // 6 v
  static T three(T v);     // 3 v
  static T sixth(T v);     // v / 6
  static T foursevenths(T v);
  // Keeps zero out of the divisor in the back substitution.
  static T pivot(T v) { return v == 0 ? tiny() : v; }
  static T tiny();
  static T lastdivisor(T c);  // 2 - c / 2
  static T nextfactor(T c);   // 1 / (2 - c / 4)
  static T halfof(T c);       // c / 2 as a factor
  static T shortdivisor();    // 1.7142857
  static T step(int len);     // 1 / len
  static T quarter(T v);
  static T stepped(T dt, int k);  // k steps of dt, as the running sum gives them

  // The coefficients of the segments; entry j belongs to the segment that ends at key j.
  static void coefficients(const T *y, int n, T *b, T *c, T *d) {
    // The right-hand sides, with each segment taken as length 1: the distance between keys does
    // not enter. The values 0, 1, 0 give 6, -6, 6.
    b[0] = six(O::sub(y[1], y[0]));
    for (int j = 1; j <= n - 2; j++) b[j] = three(O::add(O::sub(y[j + 1], O::twice(y[j])), y[j - 1]));
    b[n - 1] = six(O::sub(y[n - 2], y[n - 1]));
    c[0] = O::half(b[0]);
    // Forward elimination, each row using what the row above has left. In the example b[1] becomes
    // -7.5 and c[1] about -4.29.
    b[1] = O::sub(b[1], quarter(b[0]));
    c[1] = foursevenths(b[1]);
    if (n > 3) {
      T f = foursevenths(O::one);
      for (int j = 3; j <= n - 1; j++) {
        b[j - 1] = O::sub(b[j - 1], O::mul(halfof(f), b[j - 2]));
        f = nextfactor(f);
        c[j - 1] = O::mul(f, b[j - 1]);
      }
      b[n - 1] = O::sub(b[n - 1], O::mul(f, b[n - 2]));
      c[n - 1] = O::div(b[n - 1], lastdivisor(f));
    } else {
      b[n - 1] = O::add(b[n - 1], foursevenths(O::neg(b[n - 2])));
      c[n - 1] = O::div(b[n - 1], shortdivisor());
    }
    // Runs downwards because c[j] needs the finished c[j + 1]. The example ends with the second
    // derivatives 6, -6, 6.
    for (int j = n - 2; j >= 1; j--) c[j] = O::mul(c[j], O::sub(O::one, O::half(O::div(c[j + 1], pivot(b[j])))));
    c[0] = O::mul(c[0], O::sub(O::one, O::div(c[1], pivot(b[0]))));
    for (int j = 1; j <= n - 1; j++) {
      b[j] = O::add(O::sub(y[j], y[j - 1]), sixth(O::add(O::twice(c[j]), c[j - 1])));
      d[j] = sixth(O::sub(c[j], c[j - 1]));
    }
    // Halved only now, as the loop above still reads c[j - 1] in full.
    for (int j = 1; j <= n - 1; j++) c[j] = O::half(c[j]);
  }

  // Covers from up to but not including to, cut to the array; an empty or reversed range writes
  // nothing.
  static void fill(T *dest, int nbframe, int from, int to, T value) {
    if (from < 0) from = 0;
    if (to > nbframe) to = nbframe;
    for (int f = from; f < to; f++) dest[f] = value;
  }

  static void run(int nbkey, const int *listkey, const T *y, int nbframe, T *dest) {
    if (nbkey == 1) {
      fill(dest, nbframe, 0, nbframe, y[0]);
      return;
    }
    T *work = static_cast<T *>(vk_mem_alloc(3 * nbkey * static_cast<int>(sizeof(T)), VK_HERE));
    // Without the work block dest stays as it was.
    if (!work) return;
    T *b = work, *c = work + nbkey, *d = work + 2 * nbkey;
    coefficients(y, nbkey, b, c, d);
    fill(dest, nbframe, 0, listkey[0], y[0]);
    T last = 0;
    for (int i = 1; i < nbkey; i++) {
      int f0 = listkey[i - 1], len = vk_wrapsub(listkey[i], f0);
      // Keys that repeat or run backwards make no segment. With keys at 0, 10, 10, 20 the value
      // jumps at frame 10 to that of the third key.
      if (len <= 0) continue;
      T dt = step(len);
      // Frames before 0 and from nbframe on are never stored: only the segment's last value
      // matters there, so those stretches are stepped over.
      int first = f0 < 0 ? (len < -f0 ? len - 1 : -f0) : 0;
      T t = O::padd(O::neg(O::one), stepped(dt, first));
      for (int k = first; k < len; k++) {
        int frame = vk_wrapadd(f0, k);
        // Past the end of the array the loop goes straight to the segment's final frame, which is
        // evaluated but not stored.
        if (frame >= nbframe && k < len - 1) {
          k = len - 1;
          frame = vk_wrapadd(f0, k);
          t = O::padd(O::neg(O::one), stepped(dt, k));
        }
        // Gives y[i - 1] at t = -1. The point t = 0, with y[i], is outside the loop: frame
        // listkey[i] starts the next segment.
        last = O::add(O::mul(O::add(O::mul(O::add(O::mul(d[i], t), c[i]), t), b[i]), t), y[i]);
        if (frame >= 0 && frame < nbframe) dest[frame] = last;
        t = O::padd(t, dt);
      }
    }
    // Holds the value of the final frame evaluated above through to the end.
    fill(dest, nbframe, listkey[nbkey - 1], nbframe, last);
    vk_mem_dealloc(work, VK_HERE);
  }
};

// In 4096ths 6 is 24576 and 3 is 12288, while a sixth and four sevenths round to 683 and 2341.
template <> int vk_spline<vk_xops>::six(int v) { return vk_math_fixedmul(24576, v); }
template <> int vk_spline<vk_xops>::three(int v) { return vk_math_fixedmul(12288, v); }
template <> int vk_spline<vk_xops>::sixth(int v) { return vk_math_fixedmul(683, v); }
template <> int vk_spline<vk_xops>::foursevenths(int v) { return vk_math_fixedmul(2341, v); }
template <> int vk_spline<vk_xops>::tiny() { return 1; }
template <> int vk_spline<vk_xops>::lastdivisor(int c) { return vk_math_fixedsub(8192, c >> 1); }
template <> int vk_spline<vk_xops>::nextfactor(int c) { return vk_math_fixeddiv(4096, vk_math_fixedsub(8192, c >> 2)); }
template <> int vk_spline<vk_xops>::halfof(int c) { return c >> 1; }
// 1171 is 2/7 in 4096ths, rounded up; the result 7021 is about 1.714.
template <> int vk_spline<vk_xops>::shortdivisor() { return 8192 - 1171; }
// The quotient is cut: a length of 3 gives 1365, so t runs -4096, -2731, -1366.
template <> int vk_spline<vk_xops>::step(int len) { return 4096 / len; }
template <> int vk_spline<vk_xops>::quarter(int v) { return v >> 2; }
template <> int vk_spline<vk_xops>::stepped(int dt, int k) { return vk_wrapmul(dt, k); }

template <> float vk_spline<vk_fops>::six(float v) { return 6.0f * v; }
template <> float vk_spline<vk_fops>::three(float v) { return 3.0f * v; }
template <> float vk_spline<vk_fops>::sixth(float v) { return v / 6.0f; }
template <> float vk_spline<vk_fops>::foursevenths(float v) { return (4.0f / 7.0f) * v; }
template <> float vk_spline<vk_fops>::tiny() { return 1e-9f; }
template <> float vk_spline<vk_fops>::lastdivisor(float c) { return 2.0f - c / 2.0f; }
template <> float vk_spline<vk_fops>::nextfactor(float c) { return 1.0f / (2.0f - c / 4.0f); }
template <> float vk_spline<vk_fops>::halfof(float c) { return c / 2.0f; }
template <> float vk_spline<vk_fops>::shortdivisor() { return 1.7142857f; }
template <> float vk_spline<vk_fops>::step(int len) { return 1.0f / static_cast<float>(len); }
template <> float vk_spline<vk_fops>::quarter(float v) { return v / 4.0f; }
template <> float vk_spline<vk_fops>::stepped(float dt, int k) { return dt * static_cast<float>(k); }

}  // namespace

// A call without keys, without arrays or with a negative frame count is refused: nothing is written.
int vk_math_getxspline(int nbkey, const int *listkey, const int *listkeyval, int nbframe, int *splinedest) {
  // splinedest may be null only when no frames are asked for.
  if (nbkey < 1 || nbframe < 0 || !listkey || !listkeyval || (nbframe > 0 && !splinedest)) return 0;
  vk_spline<vk_xops>::run(nbkey, listkey, listkeyval, nbframe, splinedest);
  return 1;
}

int vk_math_getspline(int nbkey, const int *listkey, const float *listkeyval, int nbframe, float *splinedest) {
  if (nbkey < 1 || nbframe < 0 || !listkey || !listkeyval || (nbframe > 0 && !splinedest)) return 0;
  vk_spline<vk_fops>::run(nbkey, listkey, listkeyval, nbframe, splinedest);
  return 1;
}
