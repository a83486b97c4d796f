// Fast primitives: points, lines, circle and box outlines and text written at once into the
// RGB565 draw buffer in one raw colour, clipped to the scene engine's clipping window. The 2D forms
// count from the window's top-left pixel; the 3D forms project through their own camera.
#include <cmath>
#include <cstdint>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"

namespace {

// The clipping window as far as it lies on the draw buffer, inclusive pixel edges.
struct drawwindow {
  uint16_t *buffer;
  int pitch;  // pixels per row
  int left, right, top, bottom;
};

// Intersects the engine's clipping window with the draw buffer: on a 640-pixel row, edges of -10
// and 700 become 0 and 639. False means there is no buffer or no pixel in common, and the contents
// of w must not be used for drawing.
bool getwindow(drawwindow *w) {
  const vk_teng3dstate &e = vk_eng3d_state;
  w->buffer = static_cast<uint16_t *>(vk_screen_getbuffer());
  w->pitch = vk_screen_getsizex();
  int height = vk_screen_getsizey();
  w->left = e.clippingxmin < 0 ? 0 : e.clippingxmin;
  w->top = e.clippingymin < 0 ? 0 : e.clippingymin;
  w->right = e.clippingxmax < w->pitch ? e.clippingxmax : w->pitch - 1;
  w->bottom = e.clippingymax < height ? e.clippingymax : height - 1;
  return w->buffer && w->left <= w->right && w->top <= w->bottom;
}

// Every point outside the window is dropped here, so callers may pass any int position. The row is
// widened before the multiplication, and only the low 16 bits of the colour are stored.
void plot(const drawwindow &w, int x, int y, int color) {
  if (x >= w.left && x <= w.right && y >= w.top && y <= w.bottom)
    w.buffer[static_cast<intptr_t>(y) * w.pitch + x] = static_cast<uint16_t>(color);
}

// A float truncated toward zero into a range that holds every pixel test (NaN gives a value
// outside any window).
int pixel(float f) {
  // NaN is the one value unequal to itself. It and the two limits below must be caught first,
  // because converting a float that does not fit an int is undefined.
  if (!(f == f)) return -0x40000000;
  if (f >= 1073741824.0f) return 0x40000000;
  if (f <= -1073741824.0f) return -0x40000000;
  // Truncation sends -0.5 to 0, so a point less than one pixel left of or above pixel 0 still
  // lands on it.
  return static_cast<int>(f);
}

// Camera-space position of a world point: row . (point - position).
void camerapoint(const vk_tmatrix *matrix, float posx, float posy, float posz, float x, float y, float z, float *cx,
                 float *cy, float *depth) {
  // The matrix is stored row by row: three factors each for camera x, camera y and depth.
  const float *m = matrix->m;
  float dx = x - posx, dy = y - posy, dz = z - posz;
  *cx = m[0] * dx + m[1] * dy + m[2] * dz;
  *cy = m[3] * dx + m[4] * dy + m[5] * dz;
  *depth = m[6] * dx + m[7] * dy + m[8] * dz;
}

// Unsigned arithmetic makes overflow wrap around, where plain signed arithmetic would be
// undefined.
int wrapsub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int wrapadd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// The same in fixed point (4096 = 1.0).
void xcamerapoint(const vk_txmatrix *matrix, int posx, int posy, int posz, int x, int y, int z, int *cx, int *cy,
                  int *depth) {
  const int *m = matrix->m;
  int dx = wrapsub(x, posx), dy = wrapsub(y, posy), dz = wrapsub(z, posz);
  // r is the index of a row's first factor, hence 0, 3 and 6 below.
  auto row = [&](int r) {
    return wrapadd(wrapadd(vk_math_fixedmul(m[r], dx), vk_math_fixedmul(m[r + 1], dy)), vk_math_fixedmul(m[r + 2], dz));
  };
  *cx = row(0);
  *cy = row(3);
  *depth = row(6);
}

// Screen position of a fixed-point camera-space point at depth z (at least 1.0).
bool xproject(int cx, int cy, int z, int *sx, int *sy) {
  const vk_teng3dstate &e = vk_eng3d_state;
  // Depths under 1.0 count as 1.0, so a point at or behind the camera neither flips its sign nor
  // divides by a tiny number. The product can still be 0 when the field-of-view factor is 0, which
  // the next line catches.
  int t = vk_math_fixedmul(z > 4096 ? z : 4096, e.genericfovfix);
  // The shift drops the twelve fraction bits and rounds down. With cx = 8192 (2.0) and t = 41 the
  // quotient is about 199.8, so the point lies 199 pixels right of the centre.
  if (t == 0) return false;
  *sx = wrapadd(e.centerx, vk_math_fixeddiv(cx, t) >> 12);
  *sy = wrapadd(e.centery, vk_math_fixeddiv(cy, t) >> 12);
  return true;
}

// Clips the line from a to b to the window once: ends ordered by y, cut at the top and bottom,
// then at the left and right edges (products before the truncating division for integers). False
// when nothing of it is left, or when the cut ends are not inside (huge or non-finite floats).
template <typename T>
bool clipline(T &ax, T &ay, T &bx, T &by, T left, T right, T top, T bottom) {
  // With a above b, the cuts at the top and bottom have a positive divisor. The caller's direction
  // is lost, so a may come back as either end.
  if (ay > by) {
    T t = ax;
    ax = bx, bx = t;
    t = ay;
    ay = by, by = t;
  }
  // A horizontal line that passes this test needs neither of the next two cuts, so by - ay is not
  // zero where they divide by it.
  if (by < top || ay > bottom) return false;
  if (ay < top) {
    // x must move before ay is overwritten, since the step uses the old ay. From (0, -10) to (20,
    // 10) with top 0, x gains 10 * 20 / 20 = 10 and the end becomes (10, 0).
    ax += (top - ay) * (bx - ax) / (by - ay);
    ay = top;
  }
  if (by > bottom) {
    bx = ax + (bottom - ay) * (bx - ax) / (by - ay);
    by = bottom;
  }
  // In each branch that divides, one end lies beyond the edge and the other does not, so bx - ax
  // cannot be zero. This holds for the right edge too.
  if (ax < left) {
    if (bx < left) return false;
    ay += (left - ax) * (by - ay) / (bx - ax);
    ax = left;
  } else if (bx < left) {
    by += (left - bx) * (by - ay) / (bx - ax);
    bx = left;
  }
  if (ax > right) {
    if (bx > right) return false;
    // Measured from b, the end that is kept, because a is the one being replaced.
    ay = by + (right - bx) * (by - ay) / (bx - ax);
    ax = right;
  } else if (bx > right) {
    by = ay + (right - ax) * (by - ay) / (bx - ax);
    bx = right;
  }
  // Comparisons with NaN are false, so this test also rejects ends that stopped being numbers
  // during the cuts.
  return ax >= left && ax <= right && bx >= left && bx <= right && ay >= top && ay <= bottom && by >= top &&
         by <= bottom;
}

// The largest far limit the engine accepts, the far test of the 3D points.
const float farthestdepth = 8388352.0f;

}  // namespace

void vk_render_xfastpoint2d(int x, int y, int color) {
  drawwindow w;
  if (!getwindow(&w)) return;
  // The sum is made and tested in 64 bits, so a huge x cannot wrap back into the window. The
  // origin is the unclamped window corner: with clippingxmin at -10, x = 12 lands on buffer column
  // 2.
  int64_t px = static_cast<int64_t>(x) + vk_eng3d_state.clippingxmin;
  int64_t py = static_cast<int64_t>(y) + vk_eng3d_state.clippingymin;
  if (px >= w.left && px <= w.right && py >= w.top && py <= w.bottom) plot(w, static_cast<int>(px), static_cast<int>(py), color);
}

void vk_render_fastpoint2d(float x, float y, int color) {
  drawwindow w;
  if (!getwindow(&w)) return;
  plot(w, pixel(x + vk_eng3d_state.clippingxminf), pixel(y + vk_eng3d_state.clippingyminf), color);
}

void vk_render_fastpoint3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                           int color) {
  drawwindow w;
  if (matrix == nullptr || !getwindow(&w)) return;
  float cx, cy, depth;
  camerapoint(matrix, posx, posy, posz, x, y, z, &cx, &cy, &depth);
  // Written as a negated range so that a NaN depth is rejected as well.
  if (!(depth >= 1.0f && depth <= farthestdepth)) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  float inverse = 1.0f / (depth * e.genericfov);
  plot(w, pixel(cx * inverse + e.centerxf), pixel(cy * inverse + e.centeryf), color);
}

void vk_render_xfastpoint3d(int posx, int posy, int posz, const vk_txmatrix *matrix, int x, int y, int z, int color) {
  drawwindow w;
  if (matrix == nullptr || !getwindow(&w)) return;
  int cx, cy, depth;
  xcamerapoint(matrix, posx, posy, posz, x, y, z, &cx, &cy, &depth);
  if (depth < 1 || depth > static_cast<int>(farthestdepth)) return;
  int sx, sy;
  if (xproject(cx, cy, depth, &sx, &sy)) plot(w, sx, sy, color);
}

// Integer line: clipped once in 64 bits, then stepped in 16.16 fixed point.
void vk_render_xfastline2d(int x1, int y1, int x2, int y2, int color) {
  drawwindow w;
  if (!getwindow(&w)) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  int64_t left = w.left, right = w.right, top = w.top, bottom = w.bottom;
  int64_t ax = static_cast<int64_t>(x1) + e.clippingxmin, ay = static_cast<int64_t>(y1) + e.clippingymin;
  int64_t bx = static_cast<int64_t>(x2) + e.clippingxmin, by = static_cast<int64_t>(y2) + e.clippingymin;
  if (!clipline(ax, ay, bx, by, left, right, top, bottom)) return;
  int64_t dx = bx - ax, dy = by - ay;
  // The longer of the two extents, plus one, is the number of pixels written; it is at least 1, so
  // a line of a single point still draws.
  int64_t n = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
  n += 1;
  // Dividing by n rather than n - 1 keeps every step between the two ends. From x = 0 to 3, n is 4
  // and the step 0.75, giving columns 0, 0, 1, 2.
  int64_t stepx = dx * 65536 / n, stepy = dy * 65536 / n;
  int64_t px = ax * 65536, py = ay * 65536;
  for (int64_t i = 0; i < n; i++) {
    // There is no window test per pixel: both ends were clipped to the window and the steps never
    // pass them. A change to the step or to n must keep that true.
    w.buffer[(py >> 16) * w.pitch + (px >> 16)] = static_cast<uint16_t>(color);
    px += stepx;
    py += stepy;
  }
}

// Float line: clipped once, then stepped by dx / n and dy / n.
void vk_render_fastline2d(float x1, float y1, float x2, float y2, int color) {
  drawwindow w;
  if (!getwindow(&w)) return;
  // Infinite or NaN ends are refused before any arithmetic is done with them.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  float left = static_cast<float>(w.left), right = static_cast<float>(w.right);
  float top = static_cast<float>(w.top), bottom = static_cast<float>(w.bottom);
  float ax = x1 + e.clippingxminf, ay = y1 + e.clippingyminf;
  float bx = x2 + e.clippingxminf, by = y2 + e.clippingyminf;
  // Products of huge ends can leave the clipped ends outside (or not numbers): nothing then.
  if (!clipline(ax, ay, bx, by, left, right, top, bottom)) return;
  float dx = bx - ax, dy = by - ay;
  float length = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
  int n = static_cast<int>(length) + 1;
  float stepx = dx / static_cast<float>(n), stepy = dy / static_cast<float>(n);
  float px = ax, py = ay;
  for (int i = 0; i < n; i++) {
    // Unlike the integer loop this goes through plot, because rounding errors add up in px and py.
    plot(w, static_cast<int>(px), static_cast<int>(py), color);
    px += stepx;
    py += stepy;
  }
}

void vk_render_fastline3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x1, float y1, float z1,
                          float x2, float y2, float z2, int color) {
  if (matrix == nullptr) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  float cx1, cy1, d1, cx2, cy2, d2;
  camerapoint(matrix, posx, posy, posz, x1, y1, z1, &cx1, &cy1, &d1);
  camerapoint(matrix, posx, posy, posz, x2, y2, z2, &cx2, &cy2, &d2);
  // The line is dropped only when both ends are nearer than 1.0. A single near end is not cut at
  // that depth: it keeps its camera x and y and is projected as if at 1.0.
  if (d1 < 1.0f && d2 < 1.0f) return;
  float w1 = 1.0f / ((d1 > 1.0f ? d1 : 1.0f) * e.genericfov);
  float w2 = 1.0f / ((d2 > 1.0f ? d2 : 1.0f) * e.genericfov);
  // The projection gives buffer positions, while the 2D call counts from the window corner and
  // adds it again, so it is subtracted here.
  vk_render_fastline2d(cx1 * w1 + e.centerxf - e.clippingxminf, cy1 * w1 + e.centeryf - e.clippingyminf,
                       cx2 * w2 + e.centerxf - e.clippingxminf, cy2 * w2 + e.centeryf - e.clippingyminf, color);
}

void vk_render_xfastline3d(int posx, int posy, int posz, const vk_txmatrix *matrix, int x1, int y1, int z1, int x2,
                           int y2, int z2, int color) {
  if (matrix == nullptr) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  int cx1, cy1, d1, cx2, cy2, d2;
  xcamerapoint(matrix, posx, posy, posz, x1, y1, z1, &cx1, &cy1, &d1);
  xcamerapoint(matrix, posx, posy, posz, x2, y2, z2, &cx2, &cy2, &d2);
  // 4095 is the last value below 1.0 in fixed point, so this is the same test as in the float
  // version.
  if (d1 <= 4095 && d2 <= 4095) return;
  int sx1, sy1, sx2, sy2;
  if (!xproject(cx1, cy1, d1, &sx1, &sy1) || !xproject(cx2, cy2, d2, &sx2, &sy2)) return;
  vk_render_xfastline2d(wrapsub(sx1, e.clippingxmin), wrapsub(sy1, e.clippingymin), wrapsub(sx2, e.clippingxmin),
                        wrapsub(sy2, e.clippingymin), color);
}

void vk_render_fastsphere2d(float x, float y, float radius, int color) {
  float px = x + radius * vk_math_getfcos(0), py = y + radius * vk_math_getfsin(0);
  for (int i = 1; i <= 32; i++) {
    // The mask turns step 32 back into angle 0, so the last chord ends exactly where the first
    // began.
    int angle = (i & 31) * 256;
    float qx = x + radius * vk_math_getfcos(angle), qy = y + radius * vk_math_getfsin(angle);
    vk_render_fastline2d(px, py, qx, qy, color);
    px = qx, py = qy;
  }
}

void vk_render_fastsphere3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                            float radius, int color) {
  if (matrix == nullptr) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  float cx, cy, depth;
  camerapoint(matrix, posx, posy, posz, x, y, z, &cx, &cy, &depth);
  // The far limit here is the engine's current one, not the fixed limit of the 3D points.
  if (!(depth >= 1.0f && depth <= e.clippingzmaxf)) return;
  float w = 1.0f / (depth * e.genericfov);
  // The radius is scaled by the centre's projection factor alone, so the outline is always a round
  // circle: radius 2 with w = 3 draws 6 pixels.
  vk_render_fastsphere2d(cx * w + e.centerxf - e.clippingxminf, cy * w + e.centeryf - e.clippingyminf, radius * w,
                         color);
}

void vk_render_fastbox2d(float x, float y, float sizex, float sizey, int color) {
  // The sizes are half extents: x = 50 with sizex = 10 spans 40 to 60.
  float x0 = x - sizex, x1 = x + sizex, y0 = y - sizey, y1 = y + sizey;
  vk_render_fastline2d(x0, y0, x1, y0, color);
  vk_render_fastline2d(x1, y0, x1, y1, color);
  vk_render_fastline2d(x1, y1, x0, y1, color);
  vk_render_fastline2d(x0, y1, x0, y0, color);
}

void vk_render_fastbox3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                         float sizex, float sizey, float sizez, int color) {
  if (matrix == nullptr) return;
  float xs[2] = {x - sizex, x + sizex}, ys[2] = {y - sizey, y + sizey}, zs[2] = {z - sizez, z + sizez};
  // The twelve edges: for each axis, the four edges along it.
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 2; b++) {
      // a and b choose the two fixed coordinates, and the third runs from low to high. Each edge
      // is projected and clipped on its own, so a box partly behind the camera still shows some
      // edges.
      vk_render_fastline3d(posx, posy, posz, matrix, xs[0], ys[a], zs[b], xs[1], ys[a], zs[b], color);
      vk_render_fastline3d(posx, posy, posz, matrix, xs[a], ys[0], zs[b], xs[a], ys[1], zs[b], color);
      vk_render_fastline3d(posx, posy, posz, matrix, xs[a], ys[b], zs[0], xs[a], ys[b], zs[1], color);
    }
}

void vk_render_fastprint2d(float x, float y, const char *text, int color) {
  const vk_twinboxfont *font = vk_consolsink_getfont(vk_winboxfont_proportional0);
  if (text == nullptr || font == nullptr) return;
  vk_tbitmap *bitmap = font->bitmap;
  int cellx = font->sizex, celly = font->sizey;
  if (bitmap == nullptr || cellx < 1 || celly < 1) return;
  int width = vk_bitmap_getsizex(bitmap);
  int perrow = width / cellx;
  if (perrow < 1) return;
  // Widens the RGB565 colour to 8-bit channels with the low bits left zero: 0xffff gives 248, 252,
  // 248.
  int red = (color >> 8) & 0xf8, green = (color >> 3) & 0xfc, blue = (color << 3) & 0xff;
  int length = vk_str_getsize(text);
  // The text starts four pixels left of x per character, which centres it as if each were eight
  // pixels wide; with the font's own widths this is approximate.
  int penx = pixel(x) - 4 * length, peny = pixel(y);
  for (int k = 0; k < length; k++) {
    // Read as signed, bytes from 128 up become negative and so turn into a dot, like control
    // characters.
    int code = static_cast<signed char>(text[k]);
    if (code < 32 || code > 127) code = '.';
    int glyph = code - 32;
    // The font picture holds its cells row by row, starting at the space. With 16 cells a row, 'A'
    // (65) is glyph 33, in column 1 of row 2.
    int gx = (glyph % perrow) * cellx, gy = (glyph / perrow) * celly;
    for (int r = 0; r < celly; r++)
      for (int i = 0; i < cellx; i++) {
        int a, pr, pg, pb;
        vk_bitmap_getpixel(bitmap, gx + i, gy + r, &a, &pr, &pg, &pb);
        // Alpha only decides whether a pixel is drawn; nothing is blended with the buffer.
        if (a <= 192) continue;
        // The glyph's own colour is tinted by the text colour. Shifting by 8 rounds down: 255 *
        // 248 gives 247, which packs as 240.
        pr = pr * red >> 8;
        pg = pg * green >> 8;
        pb = pb * blue >> 8;
        int pixelcolor = ((pr & 0xf8) << 8) | ((pg & 0xfc) << 3) | (pb >> 3);
        vk_render_fastpoint2d(static_cast<float>(penx + i), static_cast<float>(peny + r - 6), pixelcolor);
      }
    // The pen advances by the character's own width, not the cell's, so neighbouring cells may
    // overlap.
    penx += font->widths[code & 0xff];
  }
}

void vk_render_fastprint(const char *text, int color) {
  if (text == nullptr) return;
  int length = vk_str_getsize(text);
  // The 4 * length cancels the centring in the 2D call, so the line starts at x = 2 whatever its
  // length; its top row is printline + 2.
  vk_render_fastprint2d(static_cast<float>(4 * length + 2), static_cast<float>(vk_eng3d_state.printline + 8), text,
                        color);
  // The line position is shared engine state, so successive calls stack downwards, 12 pixels
  // apart.
  vk_eng3d_state.printline += 12;
}

void vk_render_fastprint3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                           const char *text, int color) {
  if (matrix == nullptr) return;
  const vk_teng3dstate &e = vk_eng3d_state;
  float cx, cy, depth;
  camerapoint(matrix, posx, posy, posz, x, y, z, &cx, &cy, &depth);
  // Only the near side is tested, so distant text is still drawn. The depth moves the anchor but
  // leaves the glyph size unchanged.
  if (!(depth >= 1.0f)) return;
  float w = 1.0f / (depth * e.genericfov);
  vk_render_fastprint2d(cx * w + e.centerxf - e.clippingxminf, cy * w + e.centeryf - e.clippingyminf, text, color);
}
