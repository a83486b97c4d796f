// The 3D scene engine's services to the platform driver: engine state, material flags and
// prepared-texture descriptions, object flags, scenes and the navigation of render geometry.
#include "eng3d/vk_eng3d.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_memarray.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3dtransformwide.h"
#include "eng3d/vk_material3d.h"
#include "file/vk_field.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "render/vk_renderquad.h"
#include "render/vk_renderstate.h"
#include "render/vk_rendersoft.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

vk_teng3dstate vk_eng3d_state;

const int vk_eng3d_rendersorttable[vk_render_maxrender] = {
    2, 2, 0, 2, 2, 2, 2,     // null, wire, flat, flattrans .. flatmul
    0, 2, 2, 2, 2,           // gour .. gourmul
    0, 2, 2, 2, 2, 0, 2,     // map .. mapmul, mapbinary, mapalpha
    0, 2, 2, 2, 2, 0, 2,     // gourmap .. gourmapmul, gourmapbinary, gourmapalpha
};

namespace {

int inrange(int index, int count) { return index >= 0 && index < count; }

const char *const weldingkey = "importer_weldingsize";

// The name materials are looked up by: that of the picture their textures are made from; a
// material without a picture has none.
const char *materialname(vk_tmaterial3d *material) {
  vk_tbitmap *bitmap = vk_material3d_getbitmap(material);
  return bitmap ? vk_bitmap_getname(bitmap) : nullptr;
}

vk_teng3dstate &engine() { return vk_eng3d_state; }

// The hook table bound at install; setrenderhooks may replace the live one.
vk_teng3drenderhooks g_boundhooks;

// The back end's squares hook and the table it came with: it stands for that table's square calls
// while that table is the live one. The table bound at install comes with its back end's own.
vk_teng3dhooksquares g_squareshook = nullptr;
vk_teng3drenderhooks g_squarestable;
vk_teng3dhooksquares g_boundsquares = nullptr;

vk_teng3dhooksquares squareshook() {
  if (g_squareshook == nullptr) return nullptr;
  return memcmp(&vk_eng3d_state.renderhooks, &g_squarestable, sizeof g_squarestable) == 0 ? g_squareshook : nullptr;
}

// Profile elements counted by the pipeline.
enum { profilefacefan = 4, profiletriangle = 5, profilerender = 7, profileflush = 9, profileprofile = 10, profilevram = 21 };

void hardwarehooks(vk_teng3drenderhooks *hooks) {
  hooks->render3dstart = vk_driver_render3dstart;
  hooks->render3dstop = vk_driver_render3dstop;
  hooks->render3dshader = vk_driver_render3dshader;
  hooks->render3dbegin = vk_driver_render3dbegin;
  hooks->render3dvertex = vk_driver_render3dvertex;
  hooks->render3dend = vk_driver_render3dend;
  hooks->screenflush3d = vk_driver_screenflush3d;
  hooks->render3dclearscreen = vk_driver_render3dclearscreen;
}

// The projection factor of the window height and the half angle.
void setgenericfov(int halfangle) {
  vk_teng3dstate &e = engine();
  float height = e.clippingymaxf - e.clippingyminf;
  e.genericfov = height > 0.0f ? 2.0f * vk_math_getftan(halfangle) / height : 0.0f;
  e.genericfovfix = static_cast<int>(e.genericfov * 4096.0f);
}

// The window over the whole screen, centre at half the screen, far limit 32767.
void setscreenwindow() {
  vk_teng3dstate &e = engine();
  int width = vk_screen_getsizex(), height = vk_screen_getsizey();
  e.clippingxmin = 0;
  e.clippingxminf = 0.0f;
  e.clippingxmax = width - 1;
  e.clippingxmaxf = static_cast<float>(width);
  e.clippingymin = 0;
  e.clippingyminf = 0.0f;
  e.clippingymax = height - 1;
  e.clippingymaxf = static_cast<float>(height);
  e.clippingzmax = 0x7fff;
  e.clippingzmaxf = 32767.0f;
  e.screensizex = width;
  e.screenpitch = 2 * width;
  e.centerx = width >> 1;
  e.centery = height >> 1;
  e.centerxf = static_cast<float>(e.centerx);
  e.centeryf = static_cast<float>(e.centery);
  e.screenbuffer = static_cast<uint16_t *>(vk_screen_getbuffer());
  e.fov = 2048;
  setgenericfov(1024);
}

int clampint(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

void resetbuckets() {
  vk_teng3dstate &e = engine();
  vk_ref<vk_teng3dface> *bucket = e.depthbucket;
  if (bucket) {
    bucket[0] = nullptr;
    if (e.depthbucketmax >= e.depthbucketmin)
      for (int b = e.depthbucketmin; b <= e.depthbucketmax; b++) bucket[b] = nullptr;
  }
  e.depthbucketmin = 0x3fffffff;
  e.depthbucketmax = static_cast<int>(0xc0000000u);
}

void freepools() {
  vk_teng3dstate &e = engine();
  vk_memarray_free(e.pointglobal);
  vk_memarray_free(e.faceglobal);
  e.pointglobal = nullptr;
  e.faceglobal = nullptr;
  e.pointoverflow = e.faceoverflow = 0;
}

// Whether faces of a render type wait in the depth buckets (types beyond the table do).
bool issorted(int render) {
  return render >= vk_render_maxrender || (vk_eng3d_rendersorttable[render] & vk_eng3d_rendersorted) != 0;
}

// Gives back the face's points, then the face (vk_memarray_dealloc's pushes, its full-stack check
// kept, without a call per cell).
void releaseface(vk_teng3dface *face) {
  vk_teng3dstate &e = engine();
  vk_tmemarray *points = e.pointglobal;
  vk_teng3dpoint *point = face->vertex;
  for (int i = 0; i < face->nbvertex && point; i++) {
    vk_teng3dpoint *next = point->next;
    if (points == nullptr || points->top >= points->nbcell) {
      vk_memarray_dealloc(points, point);
    } else {
      points->stack[points->top++] = point;
    }
    point = next;
  }
  vk_tmemarray *faces = e.faceglobal;
  if (faces == nullptr || faces->top >= faces->nbcell)
    vk_memarray_dealloc(faces, face);
  else
    faces->stack[faces->top++] = face;
}

// Every channel of the face, then its release.
void drawallchannels(vk_teng3dface *face) {
  for (int c = 0; c < face->nbchannel && c < vk_eng3d_nbchannel; c++) {
    vk_eng3d_drawface(face, c);
    vk_profile_addelementcount(profiletriangle, face->nbvertex - 2);
  }
  vk_profile_addelementcount(profilefacefan, 1);
  releaseface(face);
}

// The sorted faces and squares of the frame in the order they were queued, with their buckets.
// end3d draws them far bucket first and, within a bucket, the last queued first (the order of a
// list each queued face is pushed onto), from an array: each one's cells are asked for well before
// it is drawn, where a walk along linked faces waits on every face in turn.
struct squarecell {
  vk_teng3dsquare square;
  vk_ref<vk_teng3dface> face;  // the pool cells the square holds
  vk_ref<vk_teng3dpoint> point[4];
};
static_assert(sizeof(squarecell) == 128, "a queued square is two cache lines");
static_assert(sizeof(vk_ref<vk_teng3dpoint>) == 4 && sizeof(vk_ref<void>) == 4, "a cell's reference is a word");


struct sortedframe {
  uint32_t *item = nullptr;  // the word of a face, or a square cell's index x 2 + 1
  uint16_t *bucket = nullptr;
  int count = 0, capacity = 0;
  uint32_t *order = nullptr;
  int ordercapacity = 0;
  squarecell *square = nullptr;
  int nbsquare = 0, squarecapacity = 0;
  int *bucketstart = nullptr;  // one per depth bucket
};
sortedframe g_sorted;

// The frame's arrays live outside the engine's heaps, which a restart of the platform replaces.
template <class T>
bool growto(T *&array, int &capacity, int count, int wanted) {
  if (wanted <= capacity) return true;
  if (wanted > 0x7fffffff / static_cast<int>(sizeof(T))) return false;
  T *grown = static_cast<T *>(std::malloc(static_cast<size_t>(wanted) * sizeof(T)));
  if (grown == nullptr) return false;
  if (count > 0) memcpy(grown, array, static_cast<size_t>(count) * sizeof(T));
  std::free(array);
  array = grown;
  capacity = wanted;
  return true;
}

bool growlog(int wanted) {
  int itemcapacity = g_sorted.capacity, bucketcapacity = g_sorted.capacity;
  bool ok = growto(g_sorted.item, itemcapacity, g_sorted.count, wanted) &&
            growto(g_sorted.bucket, bucketcapacity, g_sorted.count, wanted);
  if (ok) g_sorted.capacity = wanted;
  return ok;
}

void freesorted() {
  std::free(g_sorted.item);
  std::free(g_sorted.bucket);
  std::free(g_sorted.order);
  std::free(g_sorted.square);
  std::free(g_sorted.bucketstart);
  g_sorted = sortedframe{};
}

// Room for as many sorted faces and squares as the face pool has cells.
void preparesorted() {
  vk_teng3dstate &e = engine();
  g_sorted.count = 0;
  g_sorted.nbsquare = 0;
  const int cells = vk_memarray_getnbcell(e.faceglobal);
  if (g_sorted.bucketstart == nullptr)
    g_sorted.bucketstart = static_cast<int *>(std::malloc(vk_eng3d_nbdepthbucket * sizeof(int)));
  growlog(cells);
  growto(g_sorted.square, g_sorted.squarecapacity, 0, cells);
}

// Logs a sorted face or square with its bucket.
void logsorted(uint32_t item, int b) {
  if (g_sorted.count >= g_sorted.capacity && !growlog(g_sorted.capacity < 64 ? 64 : 2 * g_sorted.capacity)) {
    // No room to remember it: drawn now, out of its depth order, rather than lost.
    drawallchannels(static_cast<vk_teng3dface *>(vk_wordtoptr(item)));
    return;
  }
  g_sorted.item[g_sorted.count] = item;
  g_sorted.bucket[g_sorted.count] = static_cast<uint16_t>(b);
  g_sorted.count++;
}

// The corners' colour rule of a render type: gouraud, the face's colour as it is (hardware
// transform) or times 65536 x 1 / depth.
enum cornercolour { gouraudcolour, hardwarecolour, softwarecolour };
inline cornercolour cornercolourof(int render, bool hardware) {
  const bool gouraud = (render >= vk_render_gour && render <= vk_render_gourmul) ||
                       (render >= vk_render_gourmap && render <= vk_render_gourmapalpha);
  return gouraud ? gouraudcolour : hardware ? hardwarecolour : softwarecolour;
}

// A face's corner colour (alpha, red, green, blue) by rule from the face's colour bytes as floats
// and the corner's point: the point's colour times the face's / 255, the face's as it is, or the
// face's times 65536 x the point's 1 / depth.
inline void cornercolourat(cornercolour rule, float a, float r, float g, float b, const vk_teng3dpoint *p, float *out) {
  const float inv255 = 1.0f / 255.0f;
  if (rule == gouraudcolour) {
    out[0] = a * inv255 * p->alpha;
    out[1] = r * inv255 * p->red;
    out[2] = g * inv255 * p->green;
    out[3] = b * inv255 * p->blue;
  } else if (rule == hardwarecolour) {
    out[0] = a, out[1] = r, out[2] = g, out[3] = b;
  } else {
    const float scale = 65536.0f * p->z;
    out[0] = a * scale, out[1] = r * scale, out[2] = g * scale, out[3] = b * scale;
  }
}

// A square's corners as the vertex hook is given them: the values vk_eng3d_drawface gives for the
// square's face of four points, computed alike, by rule (its render type's).
inline void squarecorners(const vk_teng3dsquare &s, cornercolour rule, vk_teng3dcorner *corner) {
  static_assert(sizeof(vk_teng3dcorner) == 9 * sizeof(float) && offsetof(vk_teng3dcorner, alpha) == 3 * sizeof(float) &&
                    offsetof(vk_teng3dcorner, u) == 7 * sizeof(float),
                "a corner is nine floats in a row: place, colour, map");
  const float inv255 = 1.0f / 255.0f;
  // The face's alpha, red, green and blue bytes side by side as floats.
  uint32_t bytes;
  memcpy(&bytes, s.shadercolor, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  const __m128 shade = _mm_cvtepi32_ps(
      _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero));
  const __m128 z = _mm_loadu_ps(s.z);
  float *out = &corner[0].x;
  // Lanes to corners: x, y and z of each corner, its fourth word written over by its colour.
  {
    __m128 x = _mm_loadu_ps(s.x), y = _mm_loadu_ps(s.y), zz = z, spare = z;
    _MM_TRANSPOSE4_PS(x, y, zz, spare);
    _mm_storeu_ps(out, x);
    _mm_storeu_ps(out + 9, y);
    _mm_storeu_ps(out + 18, zz);
    _mm_storeu_ps(out + 27, spare);
  }
  // Each corner's alpha, red, green and blue side by side: the scalar rule's arithmetic for each
  // channel, operands in its order.
#define VK_CORNERZ(i) _mm_shuffle_ps(z, z, _MM_SHUFFLE(i, i, i, i))
  if (rule == gouraudcolour) {
    const __m128 factor = _mm_mul_ps(shade, _mm_set1_ps(inv255));
    const __m128 colour = _mm_loadu_ps(s.color);
    _mm_storeu_ps(out + 3, _mm_mul_ps(factor, _mm_mul_ps(colour, VK_CORNERZ(0))));
    _mm_storeu_ps(out + 12, _mm_mul_ps(factor, _mm_mul_ps(colour, VK_CORNERZ(1))));
    _mm_storeu_ps(out + 21, _mm_mul_ps(factor, _mm_mul_ps(colour, VK_CORNERZ(2))));
    _mm_storeu_ps(out + 30, _mm_mul_ps(factor, _mm_mul_ps(colour, VK_CORNERZ(3))));
  } else if (rule == hardwarecolour) {
    _mm_storeu_ps(out + 3, shade);
    _mm_storeu_ps(out + 12, shade);
    _mm_storeu_ps(out + 21, shade);
    _mm_storeu_ps(out + 30, shade);
  } else {
    const __m128 scale = _mm_mul_ps(_mm_set1_ps(65536.0f), z);
    _mm_storeu_ps(out + 3, _mm_mul_ps(shade, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(0, 0, 0, 0))));
    _mm_storeu_ps(out + 12, _mm_mul_ps(shade, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(1, 1, 1, 1))));
    _mm_storeu_ps(out + 21, _mm_mul_ps(shade, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(2, 2, 2, 2))));
    _mm_storeu_ps(out + 30, _mm_mul_ps(shade, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(3, 3, 3, 3))));
  }
#undef VK_CORNERZ
  // u and v of each corner, in pairs.
  const __m128 u = _mm_mul_ps(_mm_loadu_ps(s.u), z), v = _mm_mul_ps(_mm_loadu_ps(s.v), z);
  const __m128 uv01 = _mm_unpacklo_ps(u, v), uv23 = _mm_unpackhi_ps(u, v);
  _mm_storel_pi(reinterpret_cast<__m64 *>(out + 7), uv01);
  _mm_storeh_pi(reinterpret_cast<__m64 *>(out + 16), uv01);
  _mm_storel_pi(reinterpret_cast<__m64 *>(out + 25), uv23);
  _mm_storeh_pi(reinterpret_cast<__m64 *>(out + 34), uv23);
}

// A square drawn as its face of four points would be, through the hooks.
void drawsquare(const squarecell &c) {
  const vk_teng3dstate &e = engine();
  const vk_teng3dsquare &s = c.square;
  const vk_teng3drenderhooks &hooks = e.renderhooks;
  if (vk_teng3dhookshader shader = hooks.render3dshader.get()) shader(s.material3d, s.render, 0);
  if (vk_teng3dhookbegin begin = hooks.render3dbegin.get()) begin(4);
  if (vk_teng3dhookvertex vertex = hooks.render3dvertex.get()) {
    vk_teng3dcorner corner[4];
    squarecorners(s, cornercolourof(s.render, (e.flag & vk_eng3d_flaghardwaretransform) != 0), corner);
    for (const vk_teng3dcorner &k : corner) vertex(k.x, k.y, k.z, k.alpha, k.red, k.green, k.blue, k.u, k.v);
  }
  if (vk_teng3dhook end = hooks.render3dend.get()) end();
}

// Squares on their way to the back end's squares hook, gathered while they follow one another in
// the drawing order with one material and render type.
struct squarerun {
  enum { most = 64 };
  vk_teng3dhooksquares hook;
  bool hardware;
  vk_tmaterial3d *material;
  int render;
  cornercolour rule;  // render's
  int n;
  vk_teng3dcorner *corner;  // room for most squares' corners (kept apart: only they are handed on)

  void flush() {
    if (n > 0) hook(material, render, corner, n);
    n = 0;
  }
  // Whether s ends the run gathered: the run is flushed before s is added.
  bool ends(const vk_teng3dsquare &s) const {
    return n > 0 && (n == most || s.material3d.get() != material || s.render != render);
  }
  // Adds s to a run it does not end.
  void add(const vk_teng3dsquare &s) {
    if (n == 0) material = s.material3d, render = s.render, rule = cornercolourof(render, hardware);
    squarecorners(s, rule, corner + 4 * n);
    n++;
  }
};

// The cells pushed back as vk_memarray_dealloc pushes them (each was taken off its stack, which has
// room for it).
void releasesquare(const squarecell &c) {
  vk_teng3dstate &e = engine();
  vk_tmemarray *points = e.pointglobal, *faces = e.faceglobal;
  if (points->top + 4 > points->nbcell || faces->top + 1 > faces->nbcell) {
    for (int i = 0; i < 4; i++) vk_memarray_dealloc(points, c.point[i]);
    vk_memarray_dealloc(faces, c.face);
    return;
  }
  vk_ref<void> *stack = points->stack.get() + points->top;
  for (int i = 0; i < 4; i++) stack[i] = vk_ref<void>::fromword(c.point[i].word());
  points->top += 4;
  faces->stack[faces->top++] = vk_ref<void>::fromword(c.face.word());
}

// The pools' stacks as the squares drawn in order give their cells back, kept in locals between
// the calls that may use the pools themselves (faces drawn, the back end's hooks): store() before
// such a call, load() after it.
struct giveback {
  vk_tmemarray *points, *faces;
  vk_ref<void> *pointstack, *facestack;
  int pointtop, facetop, pointcells, facecells;

  void load() {
    pointstack = points->stack.get(), facestack = faces->stack.get();
    pointtop = points->top, facetop = faces->top;
    pointcells = points->nbcell, facecells = faces->nbcell;
  }
  void store() {
    points->top = pointtop;
    faces->top = facetop;
  }
  // releasesquare's pushes.
  void release(const squarecell &c) {
    if (pointtop + 4 > pointcells || facetop + 1 > facecells) {
      store();
      releasesquare(c);
      load();
      return;
    }
    vk_ref<void> *stack = pointstack + pointtop;
    for (int i = 0; i < 4; i++) stack[i] = vk_ref<void>::fromword(c.point[i].word());
    pointtop += 4;
    facestack[facetop++] = vk_ref<void>::fromword(c.face.word());
  }
  // releaseface's pushes of a face whose points, walked as releaseface walks them, are the words
  // walked[0] to walked[n - 1].
  void release(vk_teng3dface *face, const uint32_t *walked, int n) {
    if (pointtop + face->nbvertex > pointcells || facetop + 1 > facecells) {
      store();
      releaseface(face);
      load();
      return;
    }
    vk_ref<void> *stack = pointstack + pointtop;
    if (n == 3) {  // a triangle's three points in three stores
      stack[0] = vk_ref<void>::fromword(walked[0]);
      stack[1] = vk_ref<void>::fromword(walked[1]);
      stack[2] = vk_ref<void>::fromword(walked[2]);
    } else {
      for (int i = 0; i < n; i++) stack[i] = vk_ref<void>::fromword(walked[i]);
    }
    pointtop += n;
    facestack[facetop++] = face;
  }
  // releaseface's pushes.
  void release(vk_teng3dface *face) {
    if (pointtop + face->nbvertex > pointcells || facetop + 1 > facecells) {
      store();
      releaseface(face);
      load();
      return;
    }
    vk_teng3dpoint *point = face->vertex;
    for (int i = 0; i < face->nbvertex && point; i++) {
      vk_teng3dpoint *next = point->next;
      pointstack[pointtop++] = point;
      point = next;
    }
    facestack[facetop++] = face;
  }
};

// The profile counts of the squares and of the faces of one channel drawn from the frame's sorted
// faces, added once they are all drawn (a sum of counts that are never negative, as the adds one
// by one leave it).
struct facecount {
  int64_t triangles = 0, faces = 0;
  void add(const vk_teng3dface *face) {
    faces++;
    if (face->nbvertex >= 2) triangles += face->nbvertex - 2;
  }
  // A square: a face of two triangles.
  void addsquare() {
    faces++;
    triangles += 2;
  }
  static void addto(int element, int64_t value) {
    for (; value > INT32_MAX; value -= INT32_MAX) vk_profile_addelementcount(element, INT32_MAX);
    if (value > 0) vk_profile_addelementcount(element, static_cast<int>(value));
  }
  void flush() {
    addto(profiletriangle, triangles);
    addto(profilefacefan, faces);
    triangles = faces = 0;
  }
};

// The profile counts of a square drawn at once, added now.
void countsquare() {
  facecount one;
  one.addsquare();
  one.flush();
}

// The face's colour bytes (alpha, red, green, blue) as four float lanes, and a corner's colour by
// rule from them as cornercolourat gives it: each lane the scalar arithmetic on the same operands
// in the same order.
inline __m128 facecolourlanes(const uint8_t *color) {
  uint32_t bytes;
  memcpy(&bytes, color, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero));
}
template <cornercolour rule>
inline __m128 cornercolourlanes(__m128 colour, const vk_teng3dpoint *p) {
  static_assert(offsetof(vk_teng3dpoint, blue) == offsetof(vk_teng3dpoint, alpha) + 3 * sizeof(float),
                "a point's colour values lie side by side");
  if (rule == gouraudcolour) return _mm_mul_ps(_mm_mul_ps(colour, _mm_set1_ps(1.0f / 255.0f)), _mm_loadu_ps(&p->alpha));
  if (rule == hardwarecolour) return colour;
  return _mm_mul_ps(colour, _mm_set1_ps(65536.0f * p->z));
}

// The vertex hook's call for a point, its colour lanes c given as four arguments.
inline void vertexcall(vk_teng3dhookvertex vertex, const vk_teng3dpoint *p, __m128 c) {
  vertex(p->x, p->y, p->z, _mm_cvtss_f32(c), _mm_cvtss_f32(_mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1))),
         _mm_cvtss_f32(_mm_movehl_ps(c, c)), _mm_cvtss_f32(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3))), p->u[0], p->v[0]);
}

// One point of drawchannel0 at word (not 0): its word kept in walked[i], word moved to the next
// point's, the vertex call made. Returns whether there is a next point.
template <cornercolour rule>
VK_SQUARESBODY bool drawcorner(const vk_teng3drenderhooks &hooks, __m128 colour, uint32_t &word, uint32_t *walked, int i) {
  const vk_teng3dpoint *p = static_cast<const vk_teng3dpoint *>(vk_wordtoptr(word));
  walked[i] = word;
  word = p->next.word();
  const __m128 c = cornercolourlanes<rule>(colour, p);
  if (vk_teng3dhookvertex vertex = hooks.render3dvertex.get()) vertexcall(vertex, p, c);
  return word != 0;
}

// The vertex calls of drawchannel0 by one colour rule from the point of word first: n corners at
// most, each point's word kept in walked. Returns the points walked.
template <cornercolour rule>
VK_SQUARESBODY int drawcorners(const vk_teng3drenderhooks &hooks, uint32_t first, int n, const uint8_t *color,
                               uint32_t *walked) {
  const __m128 colour = facecolourlanes(color);
  uint32_t word = first;
  if (n == 3 && word) {  // a triangle's three points without the loop
    if (!drawcorner<rule>(hooks, colour, word, walked, 0)) return 1;
    if (!drawcorner<rule>(hooks, colour, word, walked, 1)) return 2;
    drawcorner<rule>(hooks, colour, word, walked, 2);
    return 3;
  }
  int i = 0;
  for (; i < n && word; i++) drawcorner<rule>(hooks, colour, word, walked, i);
  return i;
}

// vk_eng3d_drawface(face, 0), the face's points walked once: they are kept in walked (room for the
// face's nbvertex words), in the order releaseface walks them. Returns how many were walked.
VK_SQUARESBODY int drawchannel0(vk_teng3dface *face, uint32_t *walked) {
  const vk_teng3dstate &e = engine();
  const vk_teng3drenderhooks &hooks = e.renderhooks;
  const int render = face->render[0];
  if (vk_teng3dhookshader shader = hooks.render3dshader.get()) shader(face->material3d[0], render, 0);
  const int n = face->nbvertex;
  if (vk_teng3dhookbegin begin = hooks.render3dbegin.get()) begin(n);
  int walkedcount;
  switch (cornercolourof(render, (e.flag & vk_eng3d_flaghardwaretransform) != 0)) {
    case gouraudcolour:
      walkedcount = drawcorners<gouraudcolour>(hooks, face->vertex.word(), n, face->color[0], walked);
      break;
    case hardwarecolour:
      walkedcount = drawcorners<hardwarecolour>(hooks, face->vertex.word(), n, face->color[0], walked);
      break;
    default:
      walkedcount = drawcorners<softwarecolour>(hooks, face->vertex.word(), n, face->color[0], walked);
      break;
  }
  if (vk_teng3dhook end = hooks.render3dend.get()) end();
  return walkedcount;
}

// How far ahead of the entry drawn the sorted order's loop asks for a face's or a square's cell,
// and for a face's points. The order ends with as many entries of a square (the first).
enum { sortedcellahead = 16, sortedpointahead = 8 };

// The next entries' cells asked for while the k-th is drawn: the cell of the entry cellahead on,
// the points of a face pointahead on.
VK_SQUARESBODY void prefetchsorted(const uint32_t *order, int k) {
  {
    const uint32_t ahead = order[k + sortedcellahead];
    const char *cell = ahead & 1 ? reinterpret_cast<const char *>(&g_sorted.square[ahead >> 1])
                                 : static_cast<const char *>(vk_wordtoptr(ahead));
    __builtin_prefetch(cell);
    __builtin_prefetch(cell + 64);
  }
  if (!(order[k + sortedpointahead] & 1)) {
    const vk_teng3dface *face = static_cast<const vk_teng3dface *>(vk_wordtoptr(order[k + sortedpointahead]));
    // A face's points were taken one after the other: mostly neighbours. A prefetch never
    // faults, so a triangle's three are asked for without a loop (as numbers: the cells after
    // a face's last point need not be the pool's).
    const uintptr_t point = reinterpret_cast<uintptr_t>(face->vertex.get());
    if (point) {
      __builtin_prefetch(reinterpret_cast<const void *>(point));
      __builtin_prefetch(reinterpret_cast<const void *>(point + sizeof(vk_teng3dpoint)));
      __builtin_prefetch(reinterpret_cast<const void *>(point + 2 * sizeof(vk_teng3dpoint)));
      if (face->nbvertex > 3) __builtin_prefetch(reinterpret_cast<const void *>(point + 3 * sizeof(vk_teng3dpoint)));
    }
  }
}

// The squares of the sorted order from its k-th entry on, up to its first face or its end n, for a
// back end with a squares hook: each one added to the run (flushed first when the square ends it),
// counted and given back, as the order's loop takes a square. The run, the pools' stacks and the
// counts are kept in locals meanwhile. Returns the index of the entry after the last square.
VK_SQUARESBODY int drawsquaresbody(const uint32_t *order, int k, int n, squarerun &run, giveback &back, facecount &counted) {
  squarerun r = run;
  giveback b = back;
  const squarecell *square = g_sorted.square;
  const int first = k;
  for (; k < n; k++) {
    const uint32_t item = order[k];
    if (!(item & 1)) break;
    prefetchsorted(order, k);
    const squarecell &c = square[item >> 1];
    if (r.ends(c.square)) {
      b.store();
      r.flush();
      b.load();
    }
    r.add(c.square);
    b.release(c);
  }
  // facecount::addsquare for each.
  counted.faces += k - first;
  counted.triangles += 2 * static_cast<int64_t>(k - first);
  run = r;
  back = b;
  return k;
}
__attribute__((noinline)) int drawsquaresplain(const uint32_t *order, int k, int n, squarerun &run, giveback &back,
                                               facecount &counted) {
  return drawsquaresbody(order, k, n, run, back, counted);
}
__attribute__((noinline)) VK_SQUARESWIDE int drawsquareswide(const uint32_t *order, int k, int n, squarerun &run,
                                                             giveback &back, facecount &counted) {
  return drawsquaresbody(order, k, n, run, back, counted);
}

// The logged faces and squares in drawing order, drawn and released.
VK_SQUARESBODY void drawsortedbody() {
  vk_teng3dstate &e = engine();
  const int n = g_sorted.count;
  g_sorted.count = 0;
  if (n <= 0) return;
  enum { cellahead = sortedcellahead };
  if (!growto(g_sorted.order, g_sorted.ordercapacity, 0, n + cellahead)) {
    // No room to order them: drawn as queued.
    for (int k = 0; k < n; k++) {
      const uint32_t item = g_sorted.item[k];
      if (item & 1) {
        drawsquare(g_sorted.square[item >> 1]);
        countsquare();
        releasesquare(g_sorted.square[item >> 1]);
      } else {
        drawallchannels(static_cast<vk_teng3dface *>(vk_wordtoptr(item)));
      }
    }
    return;
  }
  const int lo = e.depthbucketmin, hi = e.depthbucketmax;
  int *start = g_sorted.bucketstart;
  const uint16_t *bucket = g_sorted.bucket;
  for (int b = lo; b <= hi; b++) start[b] = 0;
  for (int k = 0; k < n; k++) start[bucket[k]]++;
  for (int b = hi, at = 0; b >= lo; b--) {
    const int count = start[b];
    start[b] = at;
    at += count;
  }
  uint32_t *order = g_sorted.order;
  for (int k = n - 1; k >= 0; k--) order[start[bucket[k]]++] = g_sorted.item[k];
  for (int k = n; k < n + cellahead; k++) order[k] = 1;
  squarerun run;
  vk_teng3dcorner corners[4 * squarerun::most];
  run.hook = squareshook();
  run.hardware = (e.flag & vk_eng3d_flaghardwaretransform) != 0;
  run.material = nullptr;
  run.render = 0;
  run.rule = softwarecolour;
  run.n = 0;
  run.corner = corners;
  giveback back;
  back.points = e.pointglobal, back.faces = e.faceglobal;
  back.load();
  // A face of one channel: drawn, counted and given back without the general loop over channels.
  const bool onechannelroad = !vk_eng3d_plainroads();
  facecount counted;
  // Squares in a row, for a back end with a squares hook, go through a loop of their own.
  const bool wide = vk_eng3d_widesquares();
  for (int k = 0; k < n; k++) {
    if ((order[k] & 1) && run.hook) {
      k = (wide ? drawsquareswide : drawsquaresplain)(order, k, n, run, back, counted);
      if (k == n) break;
    }
    prefetchsorted(order, k);
    const uint32_t item = order[k];
    if (item & 1) {
      const squarecell &c = g_sorted.square[item >> 1];
      if (run.hook == nullptr) {
        back.store();
        drawsquare(c);
        back.load();
      } else {
        if (run.ends(c.square)) {
          back.store();
          run.flush();
          back.load();
        }
        run.add(c.square);
      }
      counted.addsquare();
      back.release(c);
    } else {
      back.store();
      if (run.hook) run.flush();
      vk_teng3dface *face = static_cast<vk_teng3dface *>(vk_wordtoptr(item));
      if (onechannelroad && face->nbchannel == 1) {
        enum { most = 8 };
        if (face->nbvertex <= most) {
          uint32_t walked[most];
          const int nbwalked = drawchannel0(face, walked);
          back.load();
          counted.add(face);
          back.release(face, walked, nbwalked);
        } else {
          vk_eng3d_drawface(face, 0);
          back.load();
          counted.add(face);
          back.release(face);
        }
      } else {
        drawallchannels(face);
        back.load();
      }
    }
  }
  back.store();
  if (run.hook) run.flush();
  counted.flush();
}

void drawsortedplain() { drawsortedbody(); }
VK_SQUARESWIDE void drawsortedwide() { drawsortedbody(); }

void drawsorted() {
  if (vk_eng3d_widesquares())
    drawsortedwide();
  else
    drawsortedplain();
}

// A pool of n + n / 4 cells after a frame that ran short.
void growpool(vk_ref<vk_tmemarray> &pool, int cellsize) {
  int n = vk_memarray_getnbcell(pool);
  vk_tmemarray *grown = vk_memarray_new(cellsize, n + (n >> 2));
  if (grown == nullptr) return;
  vk_memarray_free(pool);
  pool = grown;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine state

void vk_eng3d_install() {
  vk_teng3dstate &e = engine();
  e.flag = vk_eng3d_flagdisplay;
  setscreenwindow();
  e.depthshift = 0;
  e.backgroundred = e.backgroundgreen = e.backgroundblue = 0;
}

int vk_eng3d_install(int flag, int facebuffer) {
  vk_teng3dstate &e = engine();
  if (e.installed) {
    vk_sys_interrupt("Error, eng3d is allready installed!", VK_HERE);
    return 0;
  }
  e.flag = flag;
  vk_eng3d_col3dinfo = vk_teng3dcol3dinfo{};
  e.installed = 1;
  e.flag |= vk_eng3d_flagdisplay;
  setscreenwindow();
  e.backgroundred = e.backgroundgreen = e.backgroundblue = 0;
  e.brightness = e.contrast = 0;
  int hardware = vk_driver_extgetint(2);
  if (hardware == 0) e.flag &= ~vk_eng3d_flaghardwarerender;
  e.depthbucket = static_cast<vk_ref<vk_teng3dface> *>(
      vk_mem_clearalloc(vk_eng3d_nbdepthbucket * static_cast<int>(sizeof(vk_ref<vk_teng3dface>)), VK_HERE));
  e.depthbucketmin = 0x3fffffff;
  e.depthbucketmax = static_cast<int>(0xc0000000u);
  vk_render_install();
  const int hardwarebits = vk_eng3d_flaghardwaretransform | vk_eng3d_flaghardwarestaticgeom | vk_eng3d_flaghardwaredynamicgeom;
  if (!(e.flag & vk_eng3d_flaghardwarerender)) e.flag &= ~hardwarebits;
  if (e.flag & (vk_eng3d_flagwireframe | vk_eng3d_flagnotexture)) {
    e.flag |= vk_eng3d_flagmonochannel;
    e.flag &= ~(vk_eng3d_flaghardwarestaticgeom | vk_eng3d_flaghardwaredynamicgeom);
  }
  if (e.flag & vk_eng3d_flaghardwarerender) {
    if (vk_driver_extgetint(3))
      e.flag |= vk_eng3d_flaghardwaretransform;
    else
      e.flag &= ~hardwarebits;
    if (vk_driver_extgetint(4) == 0) e.flag &= ~vk_eng3d_flaghardwarestaticgeom;
    if (vk_driver_extgetint(6) == 0) e.flag &= ~vk_eng3d_flaghardwaredynamicgeom;
    hardwarehooks(&g_boundhooks);
    g_boundsquares = vk_driver_render3dsquares;
  } else {
    vk_eng3d_getsoftwarehooks(&g_boundhooks);
    g_boundsquares = vk_render_softrender3dsquares;
  }
  vk_eng3d_setrenderhooks(nullptr);
  e.nbface = facebuffer < vk_eng3d_minface ? vk_eng3d_minface : facebuffer;
  e.pointglobal = vk_memarray_new(static_cast<int>(sizeof(vk_teng3dpoint)), 3 * e.nbface);
  e.faceglobal = vk_memarray_new(static_cast<int>(sizeof(vk_teng3dface)), e.nbface);
  e.pointoverflow = e.faceoverflow = 0;
  int buffersize = vk_eng3d_nbpolygonpoint * static_cast<int>(sizeof(vk_teng3dpoint));
  e.clipbuffer1 = static_cast<vk_teng3dpoint *>(vk_mem_clearalloc(buffersize, VK_HERE));
  e.clipbuffer2 = static_cast<vk_teng3dpoint *>(vk_mem_clearalloc(buffersize, VK_HERE));
  e.nbpolygonvertex = 0;
  e.nbqueuedface = 0;
  e.printline = 0;
  // The driver's install reports its own failures; a hardware frame is then ready.
  if (hardware && (e.flag & vk_eng3d_flaghardwarerender)) {
    vk_driver_render3dinstall();
    return 1;
  }
  return hardware;
}

void vk_eng3d_uninstall() {
  vk_teng3dstate &e = engine();
  if (!e.installed) {
    vk_sys_interrupt("Error, eng3d is not installed!", VK_HERE);
    return;
  }
  if (vk_driver_extgetint(2) && (e.flag & vk_eng3d_flaghardwarerender)) vk_driver_render3duninstall();
  vk_mem_dealloc(e.depthbucket, VK_HERE);
  e.depthbucket = nullptr;
  freesorted();
  vk_render_uninstall();
  freepools();
  vk_mem_dealloc(e.clipbuffer1, VK_HERE);
  vk_mem_dealloc(e.clipbuffer2, VK_HERE);
  e.clipbuffer1 = e.clipbuffer2 = nullptr;
  e.nbpolygonvertex = 0;
  e.installed = 0;
  e.flag = 0;
  e.displaying = 0;
}

int vk_eng3d_isinstalled() { return engine().installed ? 1 : 0; }
int vk_eng3d_isdisplaying() { return engine().displaying; }

void vk_eng3d_setrenderhooks(const vk_teng3drenderhooks *hooks) {
  engine().renderhooks = hooks ? *hooks : g_boundhooks;
  const bool bound = memcmp(&engine().renderhooks, &g_boundhooks, sizeof g_boundhooks) == 0;
  g_squareshook = bound ? g_boundsquares : nullptr;
  g_squarestable = engine().renderhooks;
}

void vk_eng3d_setrenderhookswithsquares(const vk_teng3drenderhooks *hooks, vk_teng3dhooksquares squares) {
  vk_eng3d_setrenderhooks(hooks);
  g_squareshook = squares;
  g_squarestable = engine().renderhooks;
}

vk_teng3dhooksquares vk_eng3d_getsquareshook() { return squareshook(); }

void vk_eng3d_getsoftwarehooks(vk_teng3drenderhooks *hooks) {
  hooks->render3dstart = vk_render_softrender3dstart;
  hooks->render3dstop = vk_render_softrender3dstop;
  hooks->render3dshader = vk_render_softrender3dshader;
  hooks->render3dbegin = vk_render_softrender3dbegin;
  hooks->render3dvertex = vk_render_softrender3dvertex;
  hooks->render3dend = vk_render_softrender3dend;
  hooks->screenflush3d = vk_render_softscreenflush3d;
  hooks->render3dclearscreen = vk_render_softrender3dclearscreen;
}

int vk_eng3d_getflag() { return engine().flag; }
void vk_eng3d_setflag(int flag) { engine().flag = flag; }

void vk_eng3d_getbackgroundcolor(int *red, int *green, int *blue) {
  *red = engine().backgroundred;
  *green = engine().backgroundgreen;
  *blue = engine().backgroundblue;
}

void vk_eng3d_setbackgroundcolor(int red, int green, int blue) {
  engine().backgroundred = clampint(red, 0, 255);
  engine().backgroundgreen = clampint(green, 0, 255);
  engine().backgroundblue = clampint(blue, 0, 255);
}

int vk_eng3d_getfov() { return engine().fov; }

void vk_eng3d_setfov(int fov) {
  if (engine().displaying) {
    vk_sys_interrupt("Error, eng3d is allready started!", VK_HERE);
    return;
  }
  fov = clampint(fov, 256, 3000);
  engine().fov = fov;
  setgenericfov((fov + 1) >> 1);
}

float vk_eng3d_getgenericfov() { return engine().genericfov; }
int vk_eng3d_getnbmaterial3d() { return engine().nbmaterial3d; }
int vk_eng3d_getclippingxmin() { return engine().clippingxmin; }
int vk_eng3d_getclippingxmax() { return engine().clippingxmax; }
int vk_eng3d_getclippingymin() { return engine().clippingymin; }
int vk_eng3d_getclippingymax() { return engine().clippingymax; }
int vk_eng3d_getclippingzmax() { return engine().clippingzmax; }

void vk_eng3d_switchtowireframe() {
  vk_teng3dstate &e = engine();
  if (e.installed && !(e.flag & (vk_eng3d_flaghardwarerender | vk_eng3d_flagwireframe))) e.flag |= vk_eng3d_flagwireframe;
}

void vk_eng3d_switchtozbuffer() {
  vk_teng3dstate &e = engine();
  if (e.installed && !(e.flag & vk_eng3d_flaghardwarerender) &&
      (e.flag & (vk_eng3d_flagwireframe | vk_eng3d_flagnotexture)))
    e.flag &= ~(vk_eng3d_flagwireframe | vk_eng3d_flagnotexture);
}

void vk_eng3d_setweldingsize(float size) {
  if (!(size >= 0.0f)) size = 0.0f;
  if (size > 256.0f) size = 256.0f;
  engine().weldingsize = size;
  char text[32];
  snprintf(text, sizeof text, "%d", static_cast<int>(size * 256.0f));
  vk_field_setnamedkeyvalue(vk_sys_getfield(), weldingkey, text);
}

float vk_eng3d_getweldingsize() {
  // The key is written back through the setter, clamped.
  vk_eng3d_setweldingsize(static_cast<float>(vk_field_getnamedkeyint(vk_sys_getfield(), weldingkey, -1)) *
                          (1.0f / 256.0f));
  return engine().weldingsize;
}

float vk_eng3d_convertscreentorenderx(float value) { return value * 256.0f / static_cast<float>(vk_screen_getsizex()); }
float vk_eng3d_convertscreentorendery(float value) { return value * 256.0f / static_cast<float>(vk_screen_getsizey()); }
float vk_eng3d_convertrendertoscreenx(float value) { return static_cast<float>(vk_screen_getsizex()) * value / 256.0f; }
float vk_eng3d_convertrendertoscreeny(float value) { return static_cast<float>(vk_screen_getsizey()) * value / 256.0f; }

vk_tmaterial3d *vk_eng3d_getindexedmaterial3d(int index) {
  vk_teng3dstate &e = engine();
  return e.material3d.get() && inrange(index, e.nbmaterial3d) ? e.material3d.get() + index : nullptr;
}

vk_tmaterial3d *vk_eng3d_getnamedmaterial3d(const char *name) {
  vk_teng3dstate &e = engine();
  if (name == nullptr) return nullptr;
  for (int i = 0; i < e.nbmaterial3d && e.material3d.get(); i++) {
    const char *own = materialname(e.material3d.get() + i);
    if (own && vk_str_cmpcase(own, name) == 0) return e.material3d.get() + i;
  }
  return nullptr;
}

int vk_eng3d_getmaterial3dindex(vk_tmaterial3d *material) {
  vk_teng3dstate &e = engine();
  vk_tmaterial3d *first = e.material3d.get();
  if (material == nullptr || first == nullptr) return -1;
  for (int i = 0; i < e.nbmaterial3d; i++)
    if (first + i == material) return i;
  return -1;
}

int vk_eng3d_getvramusage() {
  vk_teng3dstate &e = engine();
  if (!e.installed) return 0;
  if (e.flag & vk_eng3d_flaghardwarerender) return vk_driver_extgetint(12);
  return vk_render_softgetmemoryestimate();
}

void vk_eng3d_screencapture(uint16_t *buffer, int sizex, int sizey) {
  if (buffer == nullptr || sizex < 1 || sizey < 1) return;
  if (engine().flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dscreencapture(buffer, sizex, sizey);
  else
    vk_render_softscreencapture(buffer, sizex, sizey);
}

void vk_eng3d_updatematerial(vk_tmaterial3d *material, uint16_t *buffer, int sizex, int sizey) {
  if (material == nullptr || buffer == nullptr || sizex < 1 || sizey < 1) return;
  if (engine().flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dupdatematerial(material, buffer, sizex, sizey);
  else if (vk_material3d_isdynamic(material))
    vk_render_softupdatematerial(material, buffer, sizex, sizey);
}

void vk_eng3d_screentomaterial(vk_tmaterial3d *material) {
  if (material == nullptr) return;
  if (engine().flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dscreentomaterial(material);
  else if (vk_material3d_isdynamic(material))
    vk_render_softscreentomaterial(material);
}

void vk_eng3d_setclipping(int xmin, int xmax, int ymin, int ymax, int zmax) {
  vk_teng3dstate &e = engine();
  int width = vk_screen_getsizex(), height = vk_screen_getsizey();
  xmin = clampint(xmin, 0, width - 1);
  xmax = clampint(xmax, 0, width - 1);
  ymin = clampint(ymin, 0, height - 1);
  ymax = clampint(ymax, 0, height - 1);
  if (ymin > ymax || xmin > xmax)
    e.flag &= ~vk_eng3d_flagdisplay;
  else
    e.flag |= vk_eng3d_flagdisplay;
  e.clippingxmin = xmin;
  e.clippingxminf = static_cast<float>(xmin);
  e.clippingxmax = xmax;
  e.clippingxmaxf = static_cast<float>(xmax) + 1.0f;
  e.clippingymin = ymin;
  e.clippingyminf = static_cast<float>(ymin);
  e.clippingymax = ymax;
  e.clippingymaxf = static_cast<float>(ymax) + 1.0f;
  e.centerx = (xmin + xmax) >> 1;
  e.centery = (ymin + ymax) >> 1;
  e.centerxf = static_cast<float>(e.centerx);
  e.centeryf = static_cast<float>(e.centery);
  setgenericfov((e.fov + 1) >> 1);
  vk_eng3d_setclippingzmax(zmax);
}

void vk_eng3d_setclipping(int xmin, int ymin, int xmax, int ymax) {
  vk_eng3d_setclipping(xmin, xmax, ymin, ymax, engine().clippingzmax);
}

void vk_eng3d_setclippingzmax(int zmax) {
  vk_teng3dstate &e = engine();
  zmax = clampint(zmax, 1, vk_eng3d_maxclippingzmax);
  int shift = 0;
  while (shift < 8 && zmax > (0x7fff << shift)) shift++;
  e.depthshift = shift;
  e.clippingzmax = zmax;
  e.clippingzmaxf = static_cast<float>(zmax);
}

// ---------------------------------------------------------------------------------------------
// Frame pipeline

void vk_eng3d_begin3d() {
  vk_teng3dstate &e = engine();
  if (e.displaying++ != 0) return;
  vk_profile_beginelementtime(profileflush);
  resetbuckets();
  if (e.pointglobal && vk_memarray_getnbusedcell(e.pointglobal)) {
    vk_memarray_reinit(e.pointglobal);
    vk_sys_interrupt("Error detected, eng3d pointglobal not empty!", VK_HERE);
  }
  if (e.faceglobal && vk_memarray_getnbusedcell(e.faceglobal)) {
    vk_memarray_reinit(e.faceglobal);
    vk_sys_interrupt("Error detected, eng3d faceglobal not empty!", VK_HERE);
  }
  e.nbqueuedface = 0;
  if (e.pointoverflow) {
    growpool(e.pointglobal, static_cast<int>(sizeof(vk_teng3dpoint)));
    e.pointoverflow = 0;
  }
  if (e.faceoverflow) {
    growpool(e.faceglobal, static_cast<int>(sizeof(vk_teng3dface)));
    e.faceoverflow = 0;
  }
  preparesorted();
  vk_profile_endelementtime(profileflush);
  vk_profile_beginelementtime(profilerender);
  if (e.renderhooks.render3dstart.get()) e.renderhooks.render3dstart();
  // Contrast and brightness: a grey quad over the whole window, multiplied, added or subtracted.
  if (e.contrast < -15 || e.contrast > 15) {
    int v = (e.contrast + 255) >> 1;
    vk_render_shader(0, 0, 255, v, v, v, vk_render_flatmul);
    vk_render_sprite(128.0f, 128.0f, vk_driver_getznearlimit(), 256.0f, 256.0f);
  }
  if (e.brightness < -15 || e.brightness > 15) {
    int v = e.brightness < 0 ? -e.brightness : e.brightness;
    vk_render_shader(0, 0, 255, v, v, v, e.brightness < 0 ? vk_render_flatsub : vk_render_flatadd);
    vk_render_sprite(128.0f, 128.0f, vk_driver_getznearlimit(), 256.0f, 256.0f);
  }
}

void vk_eng3d_setbrightness(int level) { engine().brightness = clampint(level, -255, 255); }
int vk_eng3d_getbrightness() { return engine().brightness; }
void vk_eng3d_setcontrast(int level) { engine().contrast = clampint(level, -255, 255); }
int vk_eng3d_getcontrast() { return engine().contrast; }

void vk_eng3d_end3d() {
  vk_teng3dstate &e = engine();
  e.displaying--;
  if (e.displaying < 0) {
    e.displaying = 0;
    vk_sys_interrupt("Error, vk_eng3d::start3d() was not called!", VK_HERE);
    return;
  }
  if (e.displaying > 0) return;
  // The cells in use now were taken from the top of the pools' stacks: put back in address order
  // once drawn, the next frame's faces and points are neighbours in memory again, which is what
  // the drawing of many small faces waits on.
  const int freepoints = vk_memarray_getnbfreecell(e.pointglobal), freefaces = vk_memarray_getnbfreecell(e.faceglobal);
  vk_eng3d_flushfaces();
  drawsorted();
  if (e.renderhooks.render3dstop.get()) e.renderhooks.render3dstop();
  vk_memarray_restack(e.pointglobal, freepoints);
  vk_memarray_restack(e.faceglobal, freefaces);
  vk_profile_endelementtime(profilerender);
}

void vk_eng3d_flush() {
  vk_teng3dstate &e = engine();
  if (e.displaying) vk_sys_interrupt("vk_eng3d::flush() error, vk_eng3d::end3d() was not called!", VK_HERE);
  if (vk_profile_isenabled()) {
    vk_profile_setelementcount(profilevram, vk_eng3d_getvramusage());
    vk_profile_beginelementtime(profileprofile);
    vk_profile_lock();
    if (e.flag & vk_eng3d_flaghardwarerender) {
      vk_eng3d_begin3d();
      vk_profile_display3d();
      vk_eng3d_end3d();
    } else {
      vk_profile_fastdisplay3d();
    }
    vk_profile_unlock();
    vk_profile_endelementtime(profileprofile);
  }
  vk_profile_clear();
  vk_profile_beginelementtime(profileflush);
  vk_profile_lock();
  if (e.renderhooks.screenflush3d.get()) e.renderhooks.screenflush3d();
  vk_profile_unlock();
  vk_profile_endelementtime(profileflush);
  e.printline = 0;
}

void vk_eng3d_clearscreen() {
  vk_teng3dstate &e = engine();
  vk_profile_beginelementtime(profileflush);
  if (!(e.flag & vk_eng3d_flaghardwarerender)) vk_render_softclearzbuffer();
  if (e.renderhooks.render3dclearscreen.get()) e.renderhooks.render3dclearscreen();
  vk_profile_endelementtime(profileflush);
}

void vk_eng3d_insertface(vk_teng3dface *face, int depth) {
  vk_teng3dstate &e = engine();
  if (face == nullptr) return;
  int b = (depth < 1 ? 1 : depth) >> e.depthshift;
  if (b >= vk_eng3d_nbdepthbucket) b = vk_eng3d_nbdepthbucket - 1;
  vk_ref<vk_teng3dface> *bucket = e.depthbucket;
  if (bucket && issorted(face->render[0])) {
    // Bucket 0 is the queue of opaque faces, drawn before every bucket: a blended face there
    // would be drawn before the farther blended faces it lies in front of.
    if (b < 1) b = 1;
    if (b > e.depthbucketmax) e.depthbucketmax = b;
    if (b < e.depthbucketmin) e.depthbucketmin = b;
    face->next = nullptr;
    logsorted(vk_ptrtoword(face), b);
    return;
  }
  if (bucket && (e.flag & vk_eng3d_flaghardwaretransform) && face->nbchannel >= 2) {
    face->next = bucket[0];
    bucket[0] = face;
    if (++e.nbqueuedface >= e.nbface) {
      vk_eng3d_flushfaces();
      e.nbqueuedface = 0;
    }
    return;
  }
  if (e.flag & vk_eng3d_flaghardwaretransform) {
    vk_eng3d_drawface(face, 0);
    vk_profile_addelementcount(profiletriangle, face->nbvertex - 2);
    vk_profile_addelementcount(profilefacefan, 1);
    releaseface(face);
    return;
  }
  drawallchannels(face);
}

vk_teng3dsquare *vk_eng3d_squareslot() {
  return g_sorted.nbsquare < g_sorted.squarecapacity ? &g_sorted.square[g_sorted.nbsquare].square : nullptr;
}

int vk_eng3d_insertsquare(const vk_teng3dsquare *square, int depth) {
  vk_teng3dstate &e = engine();
  vk_tmemarray *faces = e.faceglobal, *points = e.pointglobal;
  if (square == nullptr || e.depthbucket.get() == nullptr || faces == nullptr || points == nullptr ||
      vk_memarray_getnbfreecell(faces) < 1 || vk_memarray_getnbfreecell(points) < 4)
    return 0;
  if (!issorted(square->render)) {
    // Drawn at once: its cells would be taken and given back, the points' in the reverse order.
    squarecell c;
    c.square = *square;
    drawsquare(c);
    countsquare();
    vk_ref<void> *stack = points->stack.get() + points->top - 4;
    std::swap(stack[0], stack[3]);
    std::swap(stack[1], stack[2]);
    return 1;
  }
  if (g_sorted.nbsquare >= g_sorted.squarecapacity || (g_sorted.count >= g_sorted.capacity && !growlog(2 * g_sorted.capacity + 64)))
    return 0;
  squarecell &c = g_sorted.square[g_sorted.nbsquare++];
  if (&c.square != square) c.square = *square;
  c.face = static_cast<vk_teng3dface *>(vk_memarray_alloc(faces));
  for (int i = 0; i < 4; i++) c.point[i] = static_cast<vk_teng3dpoint *>(vk_memarray_alloc(points));
  int b = (depth < 1 ? 1 : depth) >> e.depthshift;
  if (b >= vk_eng3d_nbdepthbucket) b = vk_eng3d_nbdepthbucket - 1;
  if (b < 1) b = 1;
  if (b > e.depthbucketmax) e.depthbucketmax = b;
  if (b < e.depthbucketmin) e.depthbucketmin = b;
  logsorted((static_cast<uint32_t>(&c - g_sorted.square) << 1) | 1u, b);
  return 1;
}

namespace {

// What project gives each of n quads (seen[k], key[k]), the quads taken eight or two at a time, with the
// square's values at out + k x stride bytes (whatever the result: read only for a square inside).
__attribute__((noinline)) VK_SQUARESWIDE void projectrun(const vk_teng3dquad *quads, int n, const vk_renderquad::view &view,
                                                         char *out, ptrdiff_t stride, int *seen, int *key) {
  using vk_renderquad::pair;
  const vk_renderquad::wideview wideview = vk_renderquad::wideviewof(view);
  int k = 0;
  // Eight at a time, one in each lane, where the depths convert to ints as they are and the far
  // limit is a float's whole number.
  if (view.intdepths && view.farlimit <= 1 << 24) {
    for (; k + 8 <= n; k += 8) {
      float *to[8];
      for (int j = 0; j < 8; j++) to[j] = reinterpret_cast<float *>(out + (k + j) * stride);
      vk_renderquad::projecteight(quads + k, wideview, to, seen + k, key + k);
    }
  }
  for (; k + 2 <= n; k += 2) {
    const vk_teng3dquad &a = quads[k], &b = quads[k + 1];
    float *const to[2] = {reinterpret_cast<float *>(out + k * stride), reinterpret_cast<float *>(out + (k + 1) * stride)};
    vk_renderquad::projecttwo(pair(a.x, b.x), pair(a.y, b.y), pair(a.z, b.z), pair(&a.alpha, &b.alpha), pair(a.u, b.u),
                              pair(a.v, b.v), view, wideview, to, seen + k, key + k);
  }
  if (k < n) {
    // The last one twice: both halves' values go to its place, the second's result to a spare entry.
    int spareseen[2], sparekey[2];
    const vk_teng3dquad &a = quads[k];
    float *const to[2] = {reinterpret_cast<float *>(out + k * stride), reinterpret_cast<float *>(out + k * stride)};
    vk_renderquad::projecttwo(pair(a.x, a.x), pair(a.y, a.y), pair(a.z, a.z), pair(&a.alpha, &a.alpha), pair(a.u, a.u),
                              pair(a.v, a.v), view, wideview, to, spareseen, sparekey);
    seen[k] = spareseen[0], key[k] = sparekey[0];
  }
}

// The queue's arrays and the pools' stacks as quadbatch keeps them.
struct queuedsquares {
  squarecell *square;
  uint32_t *item;
  uint16_t *bucket;
  const vk_ref<void> *facestack, *pointstack;
  int facetop, pointtop, count, nbsquare;
};

// quadbatch's queueing of the first of n quads while each one is inside (seen), its values in the
// queue's next cell already, and its six shader words equal to last: each takes the square values
// of shader, a face and four points off the pools' stacks and the depth bucket of its key, as
// quadbatch's loop queues it (the caller made sure the queue and the pools have room for n).
// Returns how many were queued.
// plainbuckets: the depth shift is 0 and the far limit at most the buckets' count, so that every key
// of a square inside (1 to the far limit - 1) is its bucket as it is.
template <bool plainbuckets>
__attribute__((noinline)) int queueinside(const vk_teng3dquad *quads, int n, const int *seen, const int *key,
                                          const char *last, const vk_teng3dsquare &shader, int depthshift,
                                          queuedsquares &q) {
  enum { shaderat = offsetof(vk_teng3dsquare, material3d) };
  static_assert(offsetof(vk_teng3dquad, render) + 4 - offsetof(vk_teng3dquad, nummaterial3d) == 24,
                "a quad's shader values are 24 bytes");
  __m128i last16;
  uint64_t last8;
  memcpy(&last16, last, sizeof last16);
  memcpy(&last8, last + sizeof last16, sizeof last8);
  // The square's 12 shader bytes and 4 more, stored as one: the 4 are the place of the cell's face,
  // written after them.
  static_assert(offsetof(squarecell, face) == offsetof(squarecell, square) + shaderat + 12,
                "a queued square's face follows its shader values");
  __m128i shader16;
  {
    char bytes[16] = {};
    memcpy(bytes, reinterpret_cast<const char *>(&shader) + shaderat, 12);
    memcpy(&shader16, bytes, sizeof shader16);
  }
  squarecell *__restrict cell = q.square + q.nbsquare;
  uint32_t *__restrict item = q.item + q.count;
  uint16_t *__restrict bucket = q.bucket + q.count;
  const vk_ref<void> *facetop = q.facestack + q.facetop, *pointtop = q.pointstack + q.pointtop;
  const uint32_t firstitem = (static_cast<uint32_t>(q.nbsquare) << 1) | 1u;
  int i = 0;
  for (; i < n; i++) {
    if (seen[i] != vk_renderquad::inside) break;
    __m128i now16;
    uint64_t now8;
    memcpy(&now16, &quads[i].nummaterial3d, sizeof now16);
    memcpy(&now8, reinterpret_cast<const char *>(&quads[i].nummaterial3d) + sizeof now16, sizeof now8);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(now16, last16)) != 0xffff || now8 != last8) break;
    char *values = reinterpret_cast<char *>(&cell[i].square) + shaderat;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(values), shader16);
    // The stack's words are the cells' own (below 4 GiB): copied as they are.
    cell[i].face = vk_ref<vk_teng3dface>::fromword(facetop[-1 - i].word());
    // The four points off the top of the stack, the last one first: the stack's four words
    // reversed by one shuffle.
    const __m128i points = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pointtop - 4 * i - 4));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cell[i].point), _mm_shuffle_epi32(points, _MM_SHUFFLE(0, 1, 2, 3)));
    int b = key[i];
    if (!plainbuckets) {
      b >>= depthshift;
      if (b >= vk_eng3d_nbdepthbucket) b = vk_eng3d_nbdepthbucket - 1;
      if (b < 1) b = 1;
    }
    item[i] = firstitem + 2 * static_cast<uint32_t>(i);
    bucket[i] = static_cast<uint16_t>(b);
  }
  q.facetop -= i, q.pointtop -= 4 * i, q.count += i, q.nbsquare += i;
  return i;
}

template <bool wide>
VK_SQUARESBODY void quadbatch(const vk_teng3dquad *quads, int n) {
  vk_teng3dstate &e = engine();
  vk_trenderstate &st = vk_render_state;
  vk_tmemarray *faces = e.faceglobal, *points = e.pointglobal;
  bool fast = e.displaying && e.clipbuffer2.get() && e.clipbuffer1.get() && (e.flag & vk_eng3d_flagdisplay) &&
              !(e.flag & vk_eng3d_flaghardwaretransform) && faces && points && e.depthbucket.get();
  if (fast) {
    vk_render_checkusertransform();
    fast = st.usertransform.matrix.get() == nullptr;
  }
  if (fast) {
    // The state each square's calls leave: a closed polygon of four vertices with one channel.
    st.type = vk_render_polygon3d;
    st.nbchannel = 1;
    st.cursor = 1;
    st.pending = 0;
    e.nbpolygonvertex = 4;
  }
  // The camera and the window hold for the whole batch: neither a square queued nor one drawn
  // through the polygon path changes them.
  const vk_renderquad::view view = vk_renderquad::viewof(st.camera, e);
  const bool plainbuckets = e.depthshift == 0 && view.farlimit <= vk_eng3d_nbdepthbucket;
  using vk_renderquad::lanes;
  // The polygon path of one quad.
  auto polygon = [](const vk_teng3dquad &q) {
    const float corner[4][3] = {{q.x[0], q.y[0], q.z[0]}, {q.x[1], q.y[1], q.z[1]}, {q.x[2], q.y[2], q.z[2]}, {q.x[3], q.y[3], q.z[3]}};
    const float map[4][2] = {{q.u[0], q.v[0]}, {q.u[1], q.v[1]}, {q.u[2], q.v[2]}, {q.u[3], q.v[3]}};
    vk_render_quad3d(corner, q.alpha, q.red, q.green, q.blue, map);
  };
  auto load4 = [](const float *f) {
    lanes l;
    memcpy(&l, f, sizeof l);
    return l;
  };
  vk_trendershader &row = st.shader[0];
  // The shader values of the squares (material, render type, colour), made again only when the
  // row they were made from changes, and whether that render type is drawn in depth order.
  static_assert(offsetof(vk_teng3dsquare, material3d) + 12 == sizeof(vk_teng3dsquare), "the shader values end a square");
  vk_teng3dsquare shader;
  vk_trendershader shaded{};
  bool haveshader = false, sortedshader = false;
  // A quad whose shader values are those of the quad before it leaves the row as that one left
  // it; the row then still matches the shader values made from it when it did so since. Both are
  // forgotten across a call that may set the row itself (the polygon path, a square drawn at once).
  static_assert(offsetof(vk_teng3dquad, render) - offsetof(vk_teng3dquad, nummaterial3d) == 5 * sizeof(int32_t),
                "a quad's shader values are six words in a row");
  enum { shadervalues = 6 * sizeof(int32_t) };
  char lastvalues[shadervalues];
  bool havelast = false, rowshaded = false;
  // The pools' stack tops and the queue's counts, kept here while only the squares queued below
  // change them: put back before a call that may use them (the polygon path, a square drawn at
  // once) and read again after it. room: how many more squares pass the checks of pool and queue
  // room before one of them could fail.
  struct counts {
    vk_ref<void> *facestack, *pointstack;
    squarecell *square;
    uint32_t *item;
    uint16_t *bucket;
    int facetop, pointtop, nbsquare, count, loaded, room;
  } t{};
  auto load = [&] {
    t.facestack = faces->stack.get(), t.pointstack = points->stack.get();
    t.square = g_sorted.square, t.item = g_sorted.item, t.bucket = g_sorted.bucket;
    t.facetop = faces->top, t.pointtop = points->top;
    t.nbsquare = g_sorted.nbsquare, t.count = t.loaded = g_sorted.count;
    // The j-th square from here (from 0) passes while facetop - j >= 1, pointtop - 4j > 4 + 5 and
    // the queue has room for one more.
    int room = t.pointtop > 4 + 5 ? (t.pointtop - 6) / 4 : 0;
    room = t.facetop < room ? t.facetop : room;
    room = g_sorted.squarecapacity - t.nbsquare < room ? g_sorted.squarecapacity - t.nbsquare : room;
    room = g_sorted.capacity - t.count < room ? g_sorted.capacity - t.count : room;
    t.room = room > 0 ? room : 0;
  };
  auto store = [&] {
    faces->top = t.facetop, points->top = t.pointtop;
    g_sorted.nbsquare = t.nbsquare, g_sorted.count = t.count;
    // The depth range of the buckets queued since load().
    int lo = e.depthbucketmin, hi = e.depthbucketmax;
    for (int i = t.loaded; i < t.count; i++) {
      const int b = t.bucket[i];
      lo = b < lo ? b : lo;
      hi = b > hi ? b : hi;
    }
    e.depthbucketmin = lo, e.depthbucketmax = hi;
    t.loaded = t.count;
  };
  if (!fast) {
    for (int k = 0; k < n; k++) {
      const vk_teng3dquad &q = quads[k];
      vk_render_shader(0, q.nummaterial3d, q.shaderalpha, q.shaderred, q.shadergreen, q.shaderblue, q.render);
      polygon(q);
    }
    return;
  }
  load();
  // wide: the quads are projected first, two at a time, a run of them at once (the projection only
  // reads the quads and the view, which hold for the batch), then queued one after another. When
  // every quad of the run would pass the checks of pool and queue room (direct), the values of the
  // run's i-th quad go to the i-th of the queue's cells from the next one on, else to values[i]; a
  // square is queued in the next cell, its values copied there when they lie elsewhere (after a
  // quad of the run that queued no square). Each quad queues one square at most, in the next cell,
  // whichever way it takes (the polygon path's too): that cell never lies after the current quad's,
  // and the values of the quads after it are still there when they are read.
  enum { run = 64 };
  vk_renderquad::squarevalues values[wide ? run : 1];
  int seens[wide ? run : 1], keys[wide ? run : 1];
  char *out = nullptr;
  ptrdiff_t stride = 0;
  // The first quad of the projected run and the queue's square count then.
  int runstart = 0, runsquares = 0;
  enum { shaderat = offsetof(vk_teng3dsquare, material3d) };
  for (int k = 0; k < n; k++) {
    if constexpr (wide) {
      if (k % run == 0) {
        const int m = n - k < run ? n - k : run;
        const bool direct = t.room >= m;
        out = direct ? reinterpret_cast<char *>(&t.square[t.nbsquare].square) : reinterpret_cast<char *>(values);
        stride = direct ? sizeof(squarecell) : sizeof(values[0]);
        projectrun(quads + k, m, view, out, stride, seens, keys);
        runstart = k, runsquares = t.nbsquare;
      }
      // The run's quads that take the loop's common way one after another, queued by a loop of
      // their own: their shader values are the last quad's (the row shaded, in depth order), the
      // queue and the pools have room, and they are inside with their values in their cells
      // already (a direct run whose quads before them each queued a square).
      if (rowshaded && sortedshader && havelast && out != reinterpret_cast<char *>(values) &&
          t.nbsquare - runsquares == k - runstart) {
        const int runend = runstart + (n - runstart < run ? n - runstart : run);
        const int end = runend - k < t.room ? runend : k + t.room;
        queuedsquares q{t.square, t.item, t.bucket, t.facestack, t.pointstack, t.facetop, t.pointtop, t.count, t.nbsquare};
        const int taken = (plainbuckets ? queueinside<true> : queueinside<false>)(quads + k, end - k, seens + (k - runstart), keys + (k - runstart), lastvalues, shader,
                                      e.depthshift, q);
        if (taken > 0) {
          t.facetop = q.facetop, t.pointtop = q.pointtop, t.count = q.count, t.nbsquare = q.nbsquare;
          t.room -= taken;
          k += taken - 1;
          continue;
        }
      }
    }
    const vk_teng3dquad &q = quads[k];
    if (!havelast || memcmp(lastvalues, &q.nummaterial3d, shadervalues) != 0) {
      // vk_render_shader's rule: a refused material leaves the row as it was.
      if (q.nummaterial3d >= 0 && (e.nbmaterial3d == 0 || q.nummaterial3d < e.nbmaterial3d))
        row = {q.nummaterial3d, q.shaderalpha, q.shaderred, q.shadergreen, q.shaderblue, q.render};
      memcpy(lastvalues, &q.nummaterial3d, shadervalues);
      havelast = true;
      rowshaded = false;
    }
    if (t.room == 0) {
      if (t.facetop < 1) {
        e.faceoverflow = 1;
        continue;
      }
      if (t.pointtop <= 4 + 5) {
        e.pointoverflow = 1;
        continue;
      }
      // Only the queue can be full here.
      store();
      polygon(q);
      load();
      havelast = rowshaded = false;
      continue;
    }
    squarecell &c = t.square[t.nbsquare];
    int key = 0, seen;
    if constexpr (wide) {
      seen = seens[k % run], key = keys[k % run];
      const char *mine = out + (k % run) * stride;
      if (seen == vk_renderquad::inside && mine != reinterpret_cast<const char *>(&c.square))
        memcpy(static_cast<void *>(&c.square), mine, sizeof values[0]);
    } else {
      seen = vk_renderquad::project(load4(q.x), load4(q.y), load4(q.z), q.alpha, q.red, q.green, q.blue, load4(q.u),
                                    load4(q.v), view, &c.square, &key);
    }
    if (seen == vk_renderquad::dropped) continue;
    if (seen == vk_renderquad::cut) {
      store();
      polygon(q);
      load();
      havelast = rowshaded = false;
      continue;
    }
    if (!rowshaded) {
      if (!haveshader || memcmp(&row, &shaded, sizeof row) != 0) {
        vk_renderquad::setshader(e, row, &shader);
        shaded = row;
        haveshader = true;
        sortedshader = issorted(shader.render);
      }
      rowshaded = true;
    }
    memcpy(reinterpret_cast<char *>(&c.square) + shaderat, reinterpret_cast<const char *>(&shader) + shaderat, 12);
    if (!sortedshader) {
      store();
      vk_eng3d_insertsquare(&c.square, key);
      load();
      havelast = rowshaded = false;
      continue;
    }
    // vk_eng3d_insertsquare's queueing, the cells taken straight off the pools' stacks.
    // The stack's words are the cells' own (below 4 GiB): copied as they are.
    c.face = vk_ref<vk_teng3dface>::fromword(t.facestack[--t.facetop].word());
    const vk_ref<void> *pointstack = t.pointstack + t.pointtop;
    for (int i = 0; i < 4; i++) c.point[i] = vk_ref<vk_teng3dpoint>::fromword(pointstack[-1 - i].word());
    t.pointtop -= 4;
    int b = key >> e.depthshift;
    if (b >= vk_eng3d_nbdepthbucket) b = vk_eng3d_nbdepthbucket - 1;
    if (b < 1) b = 1;
    t.item[t.count] = (static_cast<uint32_t>(t.nbsquare) << 1) | 1u;
    t.bucket[t.count] = static_cast<uint16_t>(b);
    t.count++;
    t.nbsquare++;
    t.room--;
  }
  store();
}

void quadbatchplain(const vk_teng3dquad *quads, int n) { quadbatch<false>(quads, n); }
VK_SQUARESWIDE void quadbatchwide(const vk_teng3dquad *quads, int n) { quadbatch<true>(quads, n); }

}  // namespace

void vk_eng3d_quad3dbatch(const vk_teng3dquad *quads, int n) {
  if (quads == nullptr || n <= 0) return;
  if (vk_eng3d_widesquares())
    quadbatchwide(quads, n);
  else
    quadbatchplain(quads, n);
}

void vk_eng3d_drawface(vk_teng3dface *face, int channel) {
  vk_teng3dstate &e = engine();
  if (face == nullptr || channel < 0 || channel >= vk_eng3d_nbchannel) return;
  const vk_teng3drenderhooks &hooks = e.renderhooks;
  int render = face->render[channel];
  const uint8_t *color = face->color[channel];
  float a = color[0], r = color[1], g = color[2], b = color[3];
  if (hooks.render3dshader.get()) hooks.render3dshader(face->material3d[channel], render, 0);
  if (hooks.render3dbegin.get()) hooks.render3dbegin(face->nbvertex);
  const cornercolour rule = cornercolourof(render, (e.flag & vk_eng3d_flaghardwaretransform) != 0);
  vk_teng3dpoint *p = face->vertex;
  for (int i = 0; i < face->nbvertex && p; i++, p = p->next) {
    float c[4];
    cornercolourat(rule, a, r, g, b, p, c);
    if (hooks.render3dvertex.get()) hooks.render3dvertex(p->x, p->y, p->z, c[0], c[1], c[2], c[3], p->u[channel], p->v[channel]);
  }
  if (hooks.render3dend.get()) hooks.render3dend();
}

void vk_eng3d_flushfaces() {
  vk_teng3dstate &e = engine();
  vk_ref<vk_teng3dface> *bucket = e.depthbucket;
  if (bucket == nullptr) return;
  vk_teng3dface *list = bucket[0];
  bucket[0] = nullptr;
  if (!(e.flag & vk_eng3d_flaghardwarerender)) {
    while (list) {
      vk_teng3dface *next = list->next;
      drawallchannels(list);
      list = next;
    }
    return;
  }
  for (int c = 0; c < vk_eng3d_nbchannel && list; c++) {
    vk_teng3dface *nextpass = nullptr;
    while (list) {
      vk_teng3dface *next = list->next;
      vk_eng3d_drawface(list, c);
      vk_profile_addelementcount(profiletriangle, list->nbvertex - 2);
      vk_profile_addelementcount(profilefacefan, 1);
      if (list->nbchannel > c + 1 && c + 1 < vk_eng3d_nbchannel) {
        list->next = nextpass;
        nextpass = list;
      } else {
        releaseface(list);
      }
      list = next;
    }
    list = nextpass;
  }
}

