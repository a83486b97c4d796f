// Immediate-mode polygons: begin, vertex and mapchannel fill the engine's polygon buffer; end
// transforms, clips against the depth slab and the clipping window, projects and queues the
// polygon as a face of the scene engine.
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "core/vk_memarray.h"
#include "core/vk_sys.h"
#include "render/vk_render.h"
#include "render/vk_renderquad.h"
#include "render/vk_renderstate.h"

namespace {

// Colour and texture values of a point: alpha, red, green, blue, u[4], v[4].
enum { nbattribute = 12 };

float *attributes(vk_teng3dpoint &p) { return &p.alpha; }
const float *attributes(const vk_teng3dpoint &p) { return &p.alpha; }

// A vertex after the transform of end: camera-space x, y (3D types), depth, screen position and
// the values scaled by 65536.
struct transformed {
  float cx, cy, depth;
  float sx, sy;
  float attr[nbattribute];
};

transformed g_transformed[vk_eng3d_maxpolygonvertex];

vk_teng3dstate &engine() { return vk_eng3d_state; }

// A point record copied as four 16-byte moves (a plain assignment of the 64 bytes became a string
// move, whose start-up cost was most of a small polygon's time).
inline void copypoint(vk_teng3dpoint *to, const vk_teng3dpoint &from) {
  const char *s = reinterpret_cast<const char *>(&from);
  char *d = reinterpret_cast<char *>(to);
  static_assert(sizeof(vk_teng3dpoint) == 64, "four moves a point");
  for (int k = 0; k < 4; k++)
    _mm_storeu_ps(reinterpret_cast<float *>(d + 16 * k), _mm_loadu_ps(reinterpret_cast<const float *>(s + 16 * k)));
}
vk_trenderstate &state() { return vk_render_state; }

using vk_renderquad::truncint;

bool is2d() { return state().type == vk_render_polygon2d; }

// Camera-space position of a polygon-buffer record.
void cameraspace(const vk_teng3dpoint &p, float *x, float *y, float *depth) {
  const vk_trendercamera &c = state().camera;
  const float *m = c.matrix.m;
  if (state().type == vk_render_sprite3d) {
    *x = p.x - (m[0] * c.posx + m[1] * c.posy + m[2] * c.posz);
    *y = p.y - (m[3] * c.posx + m[4] * c.posy + m[5] * c.posz);
    *depth = p.z - (m[6] * c.posx + m[7] * c.posy + m[8] * c.posz);
    return;
  }
  float dx = p.x - c.posx, dy = p.y - c.posy, dz = p.z - c.posz;
  *x = m[0] * dx + m[1] * dy + m[2] * dz;
  *y = m[3] * dx + m[4] * dy + m[5] * dz;
  *depth = m[6] * dx + m[7] * dy + m[8] * dz;
}

// withvalues false: the positions only (the hardware path passes the polygon's own values on).
void transform(const vk_teng3dpoint &p, transformed *t, bool withvalues) {
  const vk_teng3dstate &e = engine();
  if (is2d()) {
    t->sx = e.clippingxminf + (e.clippingxmaxf - e.clippingxminf) * p.x / 256.0f;
    t->sy = e.clippingyminf + (e.clippingymaxf - e.clippingyminf) * p.y / 256.0f;
    t->cx = t->sx;
    t->cy = t->sy;
    t->depth = p.z;
  } else {
    // Worked out in locals and stored once: read back from the record as a pair, two values just
    // stored one by one cost a store-forwarding stall.
    float cx, cy, depth;
    cameraspace(p, &cx, &cy, &depth);
    float w = 1.0f / ((depth > 1.0f ? depth : 1.0f) * e.genericfov);
    t->cx = cx;
    t->cy = cy;
    t->depth = depth;
    t->sx = cx * w + e.centerxf;
    t->sy = cy * w + e.centeryf;
  }
  if (!withvalues) return;
  const float *a = attributes(p);
  for (int i = 0; i < nbattribute; i++) t->attr[i] = a[i] * 65536.0f;
}

// Output of a clipping stage, never more points than the cells checked before the work.
struct pointlist {
  vk_teng3dpoint *points;
  int count;
  int capacity;
  void add(const vk_teng3dpoint &p) {
    if (count < capacity) copypoint(&points[count++], p);
  }
  void inside(const transformed &p);
  void cut(const transformed &a, const transformed &b, float plane);
};

// The depth pass's points without their values: screen x, y and 1 / depth, as the point cells of
// the software path hold them.
struct position {
  float x, y, z;
};
struct positionlist {
  position *points;
  int count;
  int capacity;
  void add(float x, float y, float depth) {
    if (count < capacity) points[count++] = {x, y, 1.0f / depth};
  }
  void inside(const transformed &p) { add(p.sx, p.sy, p.depth); }
  void cut(const transformed &a, const transformed &b, float plane);
};

// A point of the depth pass at a depth: screen position given, values divided by the depth.
vk_teng3dpoint depthpoint(float sx, float sy, float depth, const float *attr) {
  vk_teng3dpoint p;
  float inverse = 1.0f / depth;
  p.x = sx;
  p.y = sy;
  p.z = inverse;
  float *a = attributes(p);
  for (int i = 0; i < nbattribute; i++) a[i] = attr[i] * inverse;
  p.next = nullptr;
  return p;
}

// The point where the edge from a to b meets the depth plane, computed from a's side (in double:
// far planes lie thousands of units away, where a float step is coarse).
double depthcutat(const transformed &a, const transformed &b, float plane) {
  return (static_cast<double>(plane) - a.depth) / (static_cast<double>(b.depth) - a.depth);
}

void depthcutposition(const transformed &a, const transformed &b, float plane, double t, float *x, float *y) {
  const vk_teng3dstate &e = engine();
  double sx, sy;
  if (is2d()) {
    sx = a.sx + (static_cast<double>(b.sx) - a.sx) * t;
    sy = a.sy + (static_cast<double>(b.sy) - a.sy) * t;
  } else {
    double w = 1.0 / (static_cast<double>(plane) * e.genericfov);
    sx = (a.cx + (static_cast<double>(b.cx) - a.cx) * t) * w + e.centerxf;
    sy = (a.cy + (static_cast<double>(b.cy) - a.cy) * t) * w + e.centeryf;
  }
  *x = static_cast<float>(sx);
  *y = static_cast<float>(sy);
}

vk_teng3dpoint depthcut(const transformed &a, const transformed &b, float plane) {
  double t = depthcutat(a, b, plane);
  float attr[nbattribute];
  for (int i = 0; i < nbattribute; i++) attr[i] = static_cast<float>(a.attr[i] + (static_cast<double>(b.attr[i]) - a.attr[i]) * t);
  float x, y;
  depthcutposition(a, b, plane, t, &x, &y);
  return depthpoint(x, y, plane, attr);
}

void pointlist::inside(const transformed &p) { add(depthpoint(p.sx, p.sy, p.depth, p.attr)); }
void pointlist::cut(const transformed &a, const transformed &b, float plane) { add(depthcut(a, b, plane)); }

void positionlist::cut(const transformed &a, const transformed &b, float plane) {
  float x, y;
  depthcutposition(a, b, plane, depthcutat(a, b, plane), &x, &y);
  add(x, y, plane);
}

// Depth pass: the outline cut to near <= depth <= far into out.
template <typename List>
void clipdepth(int n, List *out) {
  float farplane = engine().clippingzmaxf;
  for (int i = 0; i < n; i++) {
    const transformed &p = g_transformed[i], &q = g_transformed[i + 1 == n ? 0 : i + 1];
    bool pinside = p.depth >= 1.0f && p.depth <= farplane;
    bool qinside = q.depth >= 1.0f && q.depth <= farplane;
    bool entered = false;
    if (pinside) {
      out->inside(p);
    } else if (p.depth < 1.0f && q.depth >= 1.0f) {
      out->cut(p, q, 1.0f);
      entered = true;
    } else if (p.depth > farplane && q.depth <= farplane) {
      out->cut(p, q, farplane);
      entered = true;
    }
    if (!qinside && (pinside || entered)) {
      if (q.depth < 1.0f)
        out->cut(q, p, 1.0f);
      else if (q.depth > farplane)
        out->cut(q, p, farplane);
    }
  }
}

// Field of a point that a window pass cuts against: 0 for x, 1 for y.
float &coordinate(vk_teng3dpoint &p, int axis) { return axis == 0 ? p.x : p.y; }

vk_teng3dpoint windowcut(const vk_teng3dpoint &a, const vk_teng3dpoint &b, int axis, float plane) {
  float ca = axis == 0 ? a.x : a.y, cb = axis == 0 ? b.x : b.y;
  float t = (plane - ca) / (cb - ca);
  vk_teng3dpoint p;
  p.x = a.x + (b.x - a.x) * t;
  p.y = a.y + (b.y - a.y) * t;
  p.z = a.z + (b.z - a.z) * t;
  const float *fa = attributes(a), *fb = attributes(b);
  float *f = attributes(p);
  for (int i = 0; i < nbattribute; i++) f[i] = fa[i] + (fb[i] - fa[i]) * t;
  coordinate(p, axis) = plane;
  p.next = nullptr;
  return p;
}

// One window pass: the points of in cut to low <= coordinate <= high into out.
void clipwindow(const vk_teng3dpoint *in, int n, int axis, float low, float high, pointlist *out) {
  out->count = 0;
  for (int i = 0; i < n; i++) {
    const vk_teng3dpoint &p = in[i], &q = in[i + 1 == n ? 0 : i + 1];
    float cp = axis == 0 ? p.x : p.y, cq = axis == 0 ? q.x : q.y;
    bool pinside = cp >= low && cp <= high;
    bool qinside = cq >= low && cq <= high;
    bool entered = false;
    if (pinside) {
      out->add(p);
    } else if (cp < low && cq >= low) {
      out->add(windowcut(p, q, axis, low));
      entered = true;
    } else if (cp > high && cq <= high) {
      out->add(windowcut(p, q, axis, high));
      entered = true;
    }
    if (!qinside && (pinside || entered)) {
      if (cq < low)
        out->add(windowcut(q, p, axis, low));
      else if (cq > high)
        out->add(windowcut(q, p, axis, high));
    }
  }
}

// The depth key of the polygon's vertex depths, or 0 when it lies outside 1 to far - 1.
int depthkey(float mindepth, float maxdepth) { return vk_renderquad::depthkey(engine().clippingzmax, mindepth, maxdepth); }

int sortword(int render) {
  return render >= 0 && render < vk_render_maxrender ? vk_eng3d_rendersorttable[render] : vk_eng3d_rendersorted;
}

// Gives the face cell its channels from the shader table, its points, and queues it.
void queueface(vk_teng3dface *face, vk_teng3dpoint *first, int nbpoint, int depth) {
  int nbchannel = state().nbchannel;
  face->flag = static_cast<uint32_t>(sortword(state().shader[0].render & 0xff));
  face->nbvertex = static_cast<uint16_t>(nbpoint);
  face->nbchannel = static_cast<uint16_t>(nbchannel);
  for (int c = 0; c < nbchannel; c++) {
    const vk_trendershader &row = state().shader[c];
    face->render[c] = static_cast<uint8_t>(row.render);
    face->color[c][0] = static_cast<uint8_t>(row.alpha);
    face->color[c][1] = static_cast<uint8_t>(row.red);
    face->color[c][2] = static_cast<uint8_t>(row.green);
    face->color[c][3] = static_cast<uint8_t>(row.blue);
    face->material3d[c] = vk_renderquad::shadermaterial(engine(), row);
  }
  face->vertex = first;
  face->next = nullptr;
  vk_eng3d_insertface(face, depth);
}

// Copies the points into a chain of point cells (the free count was checked).
vk_teng3dpoint *chainpoints(const vk_teng3dpoint *points, int n) {
  vk_teng3dpoint *first = nullptr, *last = nullptr;
  for (int i = 0; i < n; i++) {
    vk_teng3dpoint *cell = static_cast<vk_teng3dpoint *>(vk_memarray_alloc(engine().pointglobal));
    if (cell == nullptr) break;
    copypoint(cell, points[i]);
    cell->next = nullptr;
    if (last)
      last->next = cell;
    else
      first = cell;
    last = cell;
  }
  return first;
}


// Points whose values are taken as passed (the hardware paths), positions given per vertex.
void hardwarepoint(vk_teng3dpoint *out, const vk_teng3dpoint &in, float x, float y, float z) {
  copypoint(out, in);
  out->x = x;
  out->y = y;
  out->z = z;
  out->next = nullptr;
}

void queuehardware(const vk_teng3dpoint *points, int n, int depth) {
  vk_teng3dface *face = static_cast<vk_teng3dface *>(vk_memarray_alloc(engine().faceglobal));
  if (face == nullptr) return;
  vk_teng3dpoint *first = chainpoints(points, n);
  queueface(face, first, n, depth);
}

// 2D polygons under hardware transform: camera-space points that the driver projects about the
// engine's centre onto the pixels the software path gives them. The 2D space's middle is the
// clipping window's middle, which lies half a pixel or one right of and below the engine's centre
// ((xmin + xmax) >> 1): without that offset every 2D polygon of a hardware kind lay a pixel up and
// left of the software frame's.
void end2dhardware(int n) {
  const vk_teng3dstate &e = engine();
  const vk_teng3dpoint *in = e.clipbuffer2;
  vk_teng3dpoint *out = e.clipbuffer1;
  float width = e.clippingxmaxf - e.clippingxminf, height = e.clippingymaxf - e.clippingyminf;
  float offsetx = 0.5f * (e.clippingxminf + e.clippingxmaxf) - e.centerxf;
  float offsety = 0.5f * (e.clippingyminf + e.clippingymaxf) - e.centeryf;
  float mindepth = in[0].z, maxdepth = in[0].z;
  for (int i = 0; i < n; i++) {
    float z = in[i].z;
    hardwarepoint(&out[i], in[i], (width * (in[i].x - 128.0f) / 256.0f + offsetx) * e.genericfov * z,
                  (height * (in[i].y - 128.0f) / 256.0f + offsety) * e.genericfov * z, z);
    if (z < mindepth) mindepth = z;
    if (z > maxdepth) maxdepth = z;
  }
  int farlimit = e.clippingzmax;
  int d = truncint(maxdepth);
  if (d < 1) d = 1;
  if (d >= farlimit && truncint(mindepth) < farlimit) d = farlimit - 1;
  if (d >= farlimit) return;
  queuehardware(out, n, d);
}

// 3D polygons under hardware transform: the unclipped vertices in camera space, with the values
// the polygon was given. Each point is built in registers and stored whole, into the clip buffer
// (which keeps it as before) and into its point cell, in place of a copy read back from the clip
// buffer just after its position was stored there field by field (a read that waited on them).
void end3dhardware(int n, int depth) {
  vk_teng3dstate &e = engine();
  const vk_teng3dpoint *in = e.clipbuffer2;
  vk_teng3dpoint *out = e.clipbuffer1;
  vk_teng3dface *face = static_cast<vk_teng3dface *>(vk_memarray_alloc(e.faceglobal));
  vk_teng3dpoint *first = nullptr, *last = nullptr;
  bool chained = face != nullptr;
  for (int i = 0; i < n; i++) {
    const transformed &t = g_transformed[i];
    const vk_teng3dpoint &p = in[i];
    const __m128 q0 = _mm_setr_ps(t.cx, t.cy, t.depth, p.alpha);
    const __m128 q1 = _mm_setr_ps(p.red, p.green, p.blue, p.u[0]);
    const __m128 q2 = _mm_setr_ps(p.u[1], p.u[2], p.u[3], p.v[0]);
    const __m128 q3 = _mm_setr_ps(p.v[1], p.v[2], p.v[3], 0.0f);  // and no next point
    float *d = reinterpret_cast<float *>(&out[i]);
    _mm_storeu_ps(d, q0);
    _mm_storeu_ps(d + 4, q1);
    _mm_storeu_ps(d + 8, q2);
    _mm_storeu_ps(d + 12, q3);
    if (!chained) continue;
    vk_teng3dpoint *cell = static_cast<vk_teng3dpoint *>(vk_memarray_alloc(e.pointglobal));
    if (cell == nullptr) {
      chained = false;
      continue;
    }
    float *c = reinterpret_cast<float *>(cell);
    _mm_storeu_ps(c, q0);
    _mm_storeu_ps(c + 4, q1);
    _mm_storeu_ps(c + 8, q2);
    _mm_storeu_ps(c + 12, q3);
    if (last)
      last->next = cell;
    else
      first = cell;
    last = cell;
  }
  if (face) queueface(face, first, n, depth);
}

template <typename Point>
bool finitepoints(const Point *p, int m) {
  for (int i = 0; i < m; i++)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z)) return false;
  return true;
}

// The screen-space front test of the engine's faces on the depth pass's points (the engine's own
// test, written out for points without values).
bool frontfacing(const vk_teng3dpoint *p, int count) { return vk_eng3d_isfrontfacing(p, count); }
bool frontfacing(const position *p, int count) {
  for (int i = 0; i + 2 < count; i++) {
    float cross = (p[i + 1].x - p[0].x) * (p[i + 2].y - p[0].y) - (p[i + 2].x - p[0].x) * (p[i + 1].y - p[0].y);
    if (cross < 0.0f) return true;
  }
  return false;
}

position g_positions[vk_eng3d_maxpolygonvertex + 6];

// Whether the depth pass's outline is queued: inside the depth range, facing the camera (3D
// polygons), finite and not wholly outside the clipping window (clipx, clipy: across its sides).
template <typename Point>
bool queueable(const Point *points, int count, float mindepth, float maxdepth, bool *clipx, bool *clipy) {
  const vk_teng3dstate &e = engine();
  if (count == 0 || depthkey(mindepth, maxdepth) == 0) return false;
  if (state().type == vk_render_polygon3d && (count < 3 || !frontfacing(points, count))) return false;
  if (!finitepoints(points, count)) return false;
  float xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
  for (int i = 1; i < count; i++) {
    const Point &p = points[i];
    if (p.x < xmin) xmin = p.x;
    if (p.x > xmax) xmax = p.x;
    if (p.y < ymin) ymin = p.y;
    if (p.y > ymax) ymax = p.y;
  }
  *clipx = *clipy = false;
  if (xmin < e.clippingxminf) {
    if (xmax < e.clippingxminf) return false;
    *clipx = true;
  }
  if (xmax > e.clippingxmaxf) {
    if (xmin > e.clippingxmaxf) return false;
    *clipx = true;
  }
  if (ymin < e.clippingyminf) {
    if (ymax < e.clippingyminf) return false;
    *clipy = true;
  }
  if (ymax > e.clippingymaxf) {
    if (ymin > e.clippingymaxf) return false;
    *clipy = true;
  }
  return true;
}

}  // namespace

void vk_render_begin(int type) {
  if (vk_eng3d_state.displaying == 0) {
    vk_sys_interrupt("vk_render_begin() error, rendering outsize vk_eng3d_begin3d()!", VK_HERE);
    return;
  }
  vk_render_checkusertransform();
  state().nbchannel = 0;
  state().type = type;
  state().pending = 1;
  engine().nbpolygonvertex = 0;
}

void vk_render_vertex(float x, float y, float z, float alpha, float red, float green, float blue) {
  vk_teng3dstate &e = engine();
  vk_teng3dpoint *buffer = e.clipbuffer2;
  if (buffer == nullptr || e.nbpolygonvertex < 0 || e.nbpolygonvertex >= vk_eng3d_maxpolygonvertex) return;
  state().cursor = 0;
  vk_teng3dpoint &p = buffer[e.nbpolygonvertex++];
  const vk_trenderusertransform &t = state().usertransform;
  if (const vk_tmatrix *matrix = t.matrix) {
    const float *m = matrix->m;
    float tx = m[0] * x + m[1] * y + m[2] * z + t.posx;
    float ty = m[3] * x + m[4] * y + m[5] * z + t.posy;
    float tz = m[6] * x + m[7] * y + m[8] * z + t.posz;
    if (state().type == vk_render_polygon2d && (t.flag & vk_render_transformflagperspective)) {
      float w = 1.0f / ((tz > 1.0f ? tz : 1.0f) * e.genericfov);
      tx = tx * w + 127.5f;
      ty = ty * w + 127.5f;
    }
    x = tx, y = ty, z = tz;
  }
  p.x = x;
  p.y = y;
  p.z = z;
  p.alpha = alpha;
  p.red = red;
  p.green = green;
  p.blue = blue;
}

void vk_render_mapchannel(float u, float v) {
  vk_teng3dstate &e = engine();
  vk_teng3dpoint *buffer = e.clipbuffer2;
  int cursor = state().cursor;
  if (buffer == nullptr || e.nbpolygonvertex < 1 || e.nbpolygonvertex > vk_eng3d_maxpolygonvertex || cursor < 0 ||
      cursor >= vk_eng3d_nbchannel)
    return;
  vk_teng3dpoint &p = buffer[e.nbpolygonvertex - 1];
  p.u[cursor] = u;
  p.v[cursor] = v;
  state().cursor = ++cursor;
  if (cursor > state().nbchannel) state().nbchannel = cursor;
}

namespace {

// End's work on the open polygon, once it is closed.
void closepolygon() {
  vk_teng3dstate &e = engine();
  if (!(e.flag & vk_eng3d_flagdisplay) || e.clipbuffer1.get() == nullptr || e.clipbuffer2.get() == nullptr ||
      e.faceglobal.get() == nullptr || e.pointglobal.get() == nullptr)
    return;
  int n = e.nbpolygonvertex;
  if (n < 0 || n > vk_eng3d_maxpolygonvertex) return;
  if (vk_memarray_getnbfreecell(e.faceglobal) < 1) {
    e.faceoverflow = 1;
    return;
  }
  if (vk_memarray_getnbfreecell(e.pointglobal) <= n + 5) {
    e.pointoverflow = 1;
    return;
  }
  if (n < 3) return;
  if (state().nbchannel == 0) state().nbchannel = 1;
  bool hardware = (e.flag & vk_eng3d_flaghardwaretransform) != 0;
  if (is2d() && hardware) {
    end2dhardware(n);
    return;
  }

  const vk_teng3dpoint *polygon = e.clipbuffer2;
  float mindepth = 0.0f, maxdepth = 0.0f;
  const float farplane = e.clippingzmaxf;
  bool inside = true;
  for (int i = 0; i < n; i++) {
    transform(polygon[i], &g_transformed[i], !hardware);
    float depth = g_transformed[i].depth;
    if (i == 0 || depth < mindepth) mindepth = depth;
    if (i == 0 || depth > maxdepth) maxdepth = depth;
    inside &= depth >= 1.0f && depth <= farplane;
  }
  // Every stage keeps within the point cells checked above (and the 262 records).
  const int capacity = n + 6;
  if (hardware) {
    // The driver clips and projects: the depth pass decides only whether and at which depth the
    // polygon is queued, which its positions alone tell. With every point inside the depth range
    // the pass keeps them all as they are.
    positionlist clipped = {g_positions, 0, capacity};
    if (inside)
      for (int i = 0; i < n; i++) clipped.inside(g_transformed[i]);
    else
      clipdepth(n, &clipped);
    bool clipx, clipy;
    if (queueable(clipped.points, clipped.count, mindepth, maxdepth, &clipx, &clipy)) end3dhardware(n, depthkey(mindepth, maxdepth));
    return;
  }
  pointlist clipped = {e.clipbuffer1, 0, capacity};
  clipdepth(n, &clipped);
  bool clipx = false, clipy = false;
  if (!queueable(clipped.points, clipped.count, mindepth, maxdepth, &clipx, &clipy)) return;
  int depth = depthkey(mindepth, maxdepth);

  pointlist result = clipped;
  if (clipx) {
    pointlist into = {e.clipbuffer2, 0, capacity};
    clipwindow(result.points, result.count, 0, e.clippingxminf, e.clippingxmaxf, &into);
    result = into;
  }
  if (clipy) {
    pointlist into = {result.points == e.clipbuffer1.get() ? e.clipbuffer2.get() : e.clipbuffer1.get(), 0, capacity};
    clipwindow(result.points, result.count, 1, e.clippingyminf, e.clippingymaxf, &into);
    result = into;
  }
  if (result.count < 3) return;
  vk_teng3dface *face = static_cast<vk_teng3dface *>(vk_memarray_alloc(e.faceglobal));
  if (face == nullptr) return;
  vk_teng3dpoint *first = chainpoints(result.points, result.count);
  queueface(face, first, result.count, depth);
}

}  // namespace

void vk_render_end() {
  vk_teng3dstate &e = engine();
  if (!state().pending || e.displaying == 0) return;
  state().pending = 0;
  closepolygon();
}

void vk_render_polygons(int type, const vk_trendermappedvertex *vertex, const int *count, int polygons, float alpha,
                        float red, float green, float blue) {
  vk_teng3dstate &e = engine();
  if (vertex == nullptr || count == nullptr || polygons <= 0) return;
  // The calls of one polygon.
  auto calls = [&](const vk_trendermappedvertex *v, int n) {
    vk_render_begin(type);
    for (int i = 0; i < n; i++) {
      vk_render_vertex(v[i].x, v[i].y, v[i].z, alpha, red, green, blue);
      vk_render_mapchannel(v[i].u, v[i].v);
    }
    vk_render_end();
  };
  // What begin checks for each polygon holds for all of them: inside a frame, and the user
  // transform (the one check that may change it) done once. With a user transform, every vertex
  // goes through it in the calls.
  bool direct = e.displaying != 0 && e.clipbuffer2.get() != nullptr;
  if (direct) {
    vk_render_checkusertransform();
    direct = state().usertransform.matrix.get() == nullptr;
  }
  for (int p = 0; p < polygons; p++) {
    const int n = count[p];
    if (!direct || n > vk_eng3d_maxpolygonvertex) {
      calls(vertex, n);
      if (n > 0) vertex += n;
      continue;
    }
    // begin, the vertices with one channel each, end.
    state().nbchannel = 0;
    state().type = type;
    state().pending = 1;
    vk_teng3dpoint *buffer = e.clipbuffer2;
    for (int i = 0; i < n; i++) {
      vk_teng3dpoint &q = buffer[i];
      q.x = vertex[i].x;
      q.y = vertex[i].y;
      q.z = vertex[i].z;
      q.alpha = alpha;
      q.red = red;
      q.green = green;
      q.blue = blue;
      q.u[0] = vertex[i].u;
      q.v[0] = vertex[i].v;
    }
    if (n > 0) {
      state().cursor = 1;
      state().nbchannel = 1;
      vertex += n;
    }
    e.nbpolygonvertex = n > 0 ? n : 0;
    state().pending = 0;
    closepolygon();
  }
}

namespace {

// The calls vk_render_quad3d stands for.
void quadcalls(const float corner[4][3], float alpha, float red, float green, float blue, const float map[4][2]) {
  vk_render_begin(vk_render_polygon3d);
  for (int i = 0; i < 4; i++) {
    vk_render_vertex(corner[i][0], corner[i][1], corner[i][2], alpha, red, green, blue);
    vk_render_mapchannel(map[i][0], map[i][1]);
  }
  vk_render_end();
}

}  // namespace

void vk_render_quad3d(const float corner[4][3], float alpha, float red, float green, float blue, const float map[4][2]) {
  vk_teng3dstate &e = engine();
  if (e.displaying == 0 || e.clipbuffer2.get() == nullptr) {
    quadcalls(corner, alpha, red, green, blue, map);
    return;
  }
  vk_render_checkusertransform();
  if (state().usertransform.matrix.get() != nullptr || (e.flag & vk_eng3d_flaghardwaretransform)) {
    quadcalls(corner, alpha, red, green, blue, map);
    return;
  }
  // The state the calls leave: a closed polygon of four vertices with one channel.
  state().type = vk_render_polygon3d;
  state().nbchannel = 1;
  state().cursor = 1;
  state().pending = 0;
  e.nbpolygonvertex = 4;
  if (!(e.flag & vk_eng3d_flagdisplay) || e.clipbuffer1.get() == nullptr || e.faceglobal.get() == nullptr ||
      e.pointglobal.get() == nullptr)
    return;
  if (vk_memarray_getnbfreecell(e.faceglobal) < 1) {
    e.faceoverflow = 1;
    return;
  }
  if (vk_memarray_getnbfreecell(e.pointglobal) <= 4 + 5) {
    e.pointoverflow = 1;
    return;
  }
  vk_teng3dsquare local;
  vk_teng3dsquare *slot = vk_eng3d_squareslot();
  vk_teng3dsquare &square = slot ? *slot : local;
  int key = 0;
  using vk_renderquad::lanes;
  const int seen = vk_renderquad::project(lanes{corner[0][0], corner[1][0], corner[2][0], corner[3][0]},
                                          lanes{corner[0][1], corner[1][1], corner[2][1], corner[3][1]},
                                          lanes{corner[0][2], corner[1][2], corner[2][2], corner[3][2]}, alpha, red,
                                          green, blue, lanes{map[0][0], map[1][0], map[2][0], map[3][0]},
                                          lanes{map[0][1], map[1][1], map[2][1], map[3][1]}, state().camera, e, &square, &key);
  if (seen == vk_renderquad::dropped) return;
  if (seen == vk_renderquad::cut) {
    quadcalls(corner, alpha, red, green, blue, map);
    return;
  }
  vk_renderquad::setshader(e, state().shader[0], &square);
  if (vk_eng3d_insertsquare(&square, key)) return;
  vk_teng3dface *face = static_cast<vk_teng3dface *>(vk_memarray_alloc(e.faceglobal));
  if (face == nullptr) return;
  vk_teng3dpoint *first = nullptr, *last = nullptr;
  for (int i = 0; i < 4; i++) {
    vk_teng3dpoint *p = static_cast<vk_teng3dpoint *>(vk_memarray_alloc(e.pointglobal));
    if (p == nullptr) break;
    const float zi = square.z[i];
    *p = vk_teng3dpoint{square.x[i],
                        square.y[i],
                        zi,
                        square.color[0] * zi,
                        square.color[1] * zi,
                        square.color[2] * zi,
                        square.color[3] * zi,
                        {square.u[i] * zi, 0, 0, 0},
                        {square.v[i] * zi, 0, 0, 0},
                        nullptr};
    if (last)
      last->next = p;
    else
      first = p;
    last = p;
  }
  queueface(face, first, 4, key);
}
