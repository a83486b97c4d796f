// Face submission: an object face, after the object's transform and lighting, becomes one or
// more pipeline faces. The software paths project, clip (near and far planes, then the window),
// cull and pre-divide the values by depth; the hardware paths hand camera-space points to the
// driver. Channels take their render type, material, colour and animated texture coordinates.
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/vk_memarray.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_eng3dsubmitroad.h"
#include "math/vk_math.h"

namespace {

using vk_eng3dsubmit::fillonechannel;
using vk_eng3dsubmit::scenematerial;

vk_teng3dstate &engine() { return vk_eng3d_state; }

bool g_plainroads = false;  // every face down the general roads (vk_eng3d_setplainroads)

enum { profilefacefan = 4, profiletriangle = 5 };
// Corners a triangle can have after the two depth planes and the four window edges.
enum { maxtrianglecorner = 9 };
// Floats of a point that clipping interpolates (x, y, z, a, r, g, b, four u, four v).
enum { nbpointvalue = 15 };

bool isgouraud(int render) {
  return (render >= vk_render_gour && render <= vk_render_gourmul) ||
         (render >= vk_render_gourmap && render <= vk_render_gourmapalpha);
}

// A float as an int, truncated toward zero; not-a-number gives 0 and values beyond the int range
// stop at its ends (file and script values reach the animations).
int32_t toint(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int clampsize(int size, int high) { return size < 0 ? 0 : (size > high ? high : size); }

float *values(vk_teng3dpoint *p) { return &p->x; }

int channelcount(const vk_tobj3dface *face) {
  int n = face->nbchannel;
  return n < 1 ? 1 : (n > vk_eng3d_nbchannel ? vk_eng3d_nbchannel : n);
}

// The software values of a corner: screen x and y, 1 / z, the colour and texture values times
// 65536 / z.
void softcorner(vk_tobj3d *obj, const vk_tobj3dpointface *pf, int nbchannel, vk_teng3dpoint *p) {
  const vk_tvector3 &s = obj->pointdst2d.get()[pf->pointindex];
  float iz = 1.0f / s.z, k = 65536.0f * iz;
  p->x = s.x;
  p->y = s.y;
  p->z = iz;
  p->alpha = pf->colordst[0] * k;
  p->red = pf->colordst[1] * k;
  p->green = pf->colordst[2] * k;
  p->blue = pf->colordst[3] * k;
  for (int c = 0; c < vk_eng3d_nbchannel; c++) {
    p->u[c] = c < nbchannel ? pf->coordx[c] * k : 0.0f;
    p->v[c] = c < nbchannel ? pf->coordy[c] * k : 0.0f;
  }
}

// The hardware values: camera-space position, colour bytes 0..255, plain texture values.
void hwcorner(vk_tobj3d *obj, const vk_tobj3dpointface *pf, int nbchannel, vk_teng3dpoint *p) {
  const vk_tvector3 &s = obj->pointdst3d.get()[pf->pointindex];
  p->x = s.x;
  p->y = s.y;
  p->z = s.z;
  p->alpha = pf->colordst[0];
  p->red = pf->colordst[1];
  p->green = pf->colordst[2];
  p->blue = pf->colordst[3];
  for (int c = 0; c < vk_eng3d_nbchannel; c++) {
    p->u[c] = c < nbchannel ? pf->coordx[c] : 0.0f;
    p->v[c] = c < nbchannel ? pf->coordy[c] : 0.0f;
  }
}

// Whether the object has the buffers its faces are read from, and the face's corners lie in them.
bool readable(vk_tobj3d *obj, vk_tobj3dface *face, bool hardware) {
  if (obj == nullptr || face == nullptr) return false;
  if ((hardware ? obj->pointdst3d.get() : obj->pointdst2d.get()) == nullptr) return false;
  return vk_obj3d_isfacevalid(obj, face) != 0;
}

// Gives a face cell its channels and hands it to the pipeline.
void fillchannels(vk_tobj3d *obj, vk_tobj3dface *oface, vk_teng3dface *face, vk_teng3dpoint *first, int n) {
  int nbchannel = channelcount(oface);
  face->flag = oface->flag;
  face->nbchannel = static_cast<uint16_t>(nbchannel);
  face->nbvertex = static_cast<uint16_t>(n);
  face->vertex = first;
  face->next = nullptr;
  for (int c = vk_eng3d_nbchannel - 1; c >= 0; c--) {
    face->render[c] = c < nbchannel ? oface->render[c] : 0;
    memcpy(face->color[c], oface->color[c], 4);
    face->material3d[c] = nullptr;
  }
  for (int c = nbchannel - 1; c >= 0; c--) {
    vk_tmaterial3d *material = scenematerial(obj, oface->material[c]);
    face->material3d[c] = material;
    // With several channels the last one (a light map or a detail pass) keeps still.
    if (material && material->animationtype != 0 && (nbchannel == 1 || c != nbchannel - 1))
      vk_eng3d_animatetexturecoords(face, material, obj->animcount, c);
  }
  obj->flag |= vk_obj3d_flagdisplay;
  vk_eng3d_insertface(face, oface->depth);
}

// Takes n point cells (the caller checked the free count), fills each with fill(i, point) and
// links them in order; the first.
template <typename Fill>
vk_teng3dpoint *chain(int n, Fill fill) {
  vk_teng3dpoint *first = nullptr, *last = nullptr;
  for (int i = 0; i < n; i++) {
    vk_teng3dpoint *p = static_cast<vk_teng3dpoint *>(vk_memarray_alloc(engine().pointglobal));
    fill(i, p);
    p->next = nullptr;
    if (last)
      last->next = p;
    else
      first = p;
    last = p;
  }
  return first;
}

// The n (at least 1) cells just taken off the top of the point pool's stack (stack points past
// them), filled with fill(i, point) and linked in the order they were taken; the first.
template <typename Fill>
vk_teng3dpoint *linktaken(const vk_ref<void> *stack, int n, Fill fill) {
  vk_teng3dpoint *first = static_cast<vk_teng3dpoint *>(stack[-1].get()), *p = first;
  for (int i = 0;; i++) {
    fill(i, p);
    if (i + 1 == n) break;
    vk_teng3dpoint *next = static_cast<vk_teng3dpoint *>(stack[-2 - i].get());
    p->next = next;
    p = next;
  }
  p->next = nullptr;
  return first;
}

// Copies the corners into point cells and submits the face; nothing when a pool is short.
void submitcorners(vk_tobj3d *obj, vk_tobj3dface *oface, const vk_teng3dpoint *corners, int n) {
  vk_teng3dstate &e = engine();
  if (vk_memarray_getnbfreecell(e.pointglobal) < n) {
    e.pointoverflow = 1;
    return;
  }
  vk_teng3dface *face = static_cast<vk_teng3dface *>(vk_memarray_alloc(e.faceglobal));
  if (face == nullptr) {
    e.faceoverflow = 1;
    return;
  }
  vk_teng3dpoint *first = chain(n, [&](int i, vk_teng3dpoint *p) { *p = corners[i]; });
  fillchannels(obj, oface, face, first, n);
}

// Draws the face at once through the hooks, channel 0 only (objects with fastgeom).
void drawnow(vk_tobj3d *obj, vk_tobj3dface *oface, bool hardware) {
  vk_teng3drenderhooks &hooks = engine().renderhooks;
  int n = oface->nbpoint;
  int render = oface->render[0];
  vk_profile_addelementcount(profiletriangle, n - 2);
  vk_profile_addelementcount(profilefacefan, 1);
  if (hooks.render3dshader.get()) hooks.render3dshader(scenematerial(obj, oface->material[0]), render, 0);
  if (hooks.render3dbegin.get()) hooks.render3dbegin(n & 0xffff);
  const uint8_t *fc = oface->color[0];
  bool gouraud = isgouraud(render);
  const float inv255 = 1.0f / 255.0f;
  for (int i = 0; i < n; i++) {
    const vk_tobj3dpointface *pf = obj->pointface.get() + oface->firstpointface + i;
    vk_teng3dpoint p;
    if (hardware)
      hwcorner(obj, pf, 1, &p);
    else
      softcorner(obj, pf, 1, &p);
    float scale = hardware ? 1.0f : 65536.0f * p.z;
    float colour[4];
    for (int k = 0; k < 4; k++) {
      if (gouraud)
        colour[k] = fc[k] * inv255 * (&p.alpha)[k];
      else
        colour[k] = fc[k] * scale;
    }
    if (hooks.render3dvertex.get())
      hooks.render3dvertex(p.x, p.y, p.z, colour[0], colour[1], colour[2], colour[3], p.u[0], p.v[0]);
  }
  if (hooks.render3dend.get()) hooks.render3dend();
  obj->flag |= vk_obj3d_flagdisplay;
}

// The unclipped paths: one point per corner in face order, the polygon kept whole. checked: the
// caller found the face's corners inside the object's points.
void submitwhole(vk_tobj3d *obj, vk_tobj3dface *oface, bool hardware, bool checked = false) {
  vk_teng3dstate &e = engine();
  if (checked ? (hardware ? obj->pointdst3d.get() : obj->pointdst2d.get()) == nullptr : !readable(obj, oface, hardware))
    return;
  if (oface->nbpoint < 1) return;
  if (obj->flag & vk_obj3d_flagfastgeom) {
    drawnow(obj, oface, hardware);
    return;
  }
  int n = oface->nbpoint;
  // The pools' free counts (vk_memarray_getnbfreecell), read here.
  if ((e.faceglobal ? e.faceglobal->top : 0) < 1) {
    e.faceoverflow = 1;
    return;
  }
  if ((e.pointglobal ? e.pointglobal->top : 0) <= n + 5) {
    e.pointoverflow = 1;
    return;
  }
  int nbchannel = channelcount(oface);
  // Both pools have the cells (checked above): taken straight off their stacks, as
  // vk_memarray_alloc takes them, the points linked in corner order.
  vk_tmemarray *faces = e.faceglobal, *points = e.pointglobal;
  vk_teng3dface *face = static_cast<vk_teng3dface *>(faces->stack[--faces->top].get());
  const vk_ref<void> *stack = points->stack.get() + points->top;
  points->top -= n;
  // The next face's cells, about to be written.
  if (points->top >= 4) __builtin_prefetch(stack[-n - 4].get(), 1);
  if (faces->top >= 1) __builtin_prefetch(faces->stack[faces->top - 1].get(), 1);
  const vk_tobj3dpointface *pf = obj->pointface.get() + oface->firstpointface;
  if (!hardware && nbchannel == 1 && !g_plainroads) {
    const vk_tvector3 *projected = obj->pointdst2d.get();
    vk_teng3dpoint *first = linktaken(stack, n, [&](int i, vk_teng3dpoint *p) {
      vk_eng3dsubmit::softcorner1(projected[pf[i].pointindex], pf + i, p);
    });
    fillonechannel(obj, oface, face, first, n);
    return;
  }
  vk_teng3dpoint *first = linktaken(stack, n, [&](int i, vk_teng3dpoint *p) {
    if (hardware)
      hwcorner(obj, pf + i, nbchannel, p);
    else
      softcorner(obj, pf + i, nbchannel, p);
  });
  fillchannels(obj, oface, face, first, n);
}

// Where a value lies against a slab [low, high]: -1 before, 0 inside, 1 beyond. Not-a-number
// counts as before, so every corner has one place and the walks below stay bounded.
int place(float value, float low, float high) {
  if (value >= low && value <= high) return 0;
  return value > high ? 1 : -1;
}

// A corner in camera space with its values times 65536 (a, r, g, b, the u, the v), before the
// division by depth.
struct cameracorner {
  float x, y, z;
  float value[4 + 2 * vk_eng3d_nbchannel];
};

// The projected corner at depth z (the plane's depth for a new corner).
void project(const cameracorner &c, float sx, float sy, float depth, vk_teng3dpoint *p) {
  float iz = 1.0f / depth;
  p->x = sx;
  p->y = sy;
  p->z = iz;
  float *out = &p->alpha;
  for (int k = 0; k < 4 + 2 * vk_eng3d_nbchannel; k++) out[k] = c.value[k] * iz;
}

// Clips the triangle in camera space against z = 1 and z = clippingzmaxf, walking its edges;
// corners that stay keep their projected point, new corners are projected at their plane.
int clipdepth(vk_tobj3d *obj, vk_tobj3dface *oface, const int pf[3], vk_teng3dpoint *out) {
  const vk_teng3dstate &e = engine();
  int nbchannel = channelcount(oface);
  cameracorner c[3];
  float sx[3], sy[3];
  for (int i = 0; i < 3; i++) {
    const vk_tobj3dpointface *f = obj->pointface.get() + pf[i];
    const vk_tvector3 &p = obj->pointdst3d.get()[f->pointindex];
    const vk_tvector3 &s = obj->pointdst2d.get()[f->pointindex];
    c[i].x = p.x;
    c[i].y = p.y;
    c[i].z = p.z;
    sx[i] = s.x;
    sy[i] = s.y;
    for (int k = 0; k < 4; k++) c[i].value[k] = f->colordst[k] * 65536.0f;
    for (int k = 0; k < vk_eng3d_nbchannel; k++) {
      c[i].value[4 + k] = k < nbchannel ? f->coordx[k] * 65536.0f : 0.0f;
      c[i].value[8 + k] = k < nbchannel ? f->coordy[k] * 65536.0f : 0.0f;
    }
  }
  const float zmax = e.clippingzmaxf;
  int m = 0;
  for (int i = 0; i < 3; i++) {
    const cameracorner &a = c[i], &b = c[(i + 1) % 3];
    int pa = place(a.z, 1.0f, zmax), pb = place(b.z, 1.0f, zmax);
    if (pa == 0) project(a, sx[i], sy[i], a.z, &out[m++]);
    if (pa == pb) continue;
    // The planes the edge crosses, nearest to a first.
    float planes[2];
    int nbplane = 0;
    if (pa < 0 || pb < 0) planes[nbplane++] = 1.0f;
    if (pa > 0 || pb > 0) planes[nbplane++] = zmax;
    if (nbplane == 2 && pa > 0) {
      planes[0] = zmax;
      planes[1] = 1.0f;
    }
    for (int k = 0; k < nbplane; k++) {
      float plane = planes[k];
      float t = (plane - a.z) / (b.z - a.z);
      cameracorner n;
      n.x = a.x + t * (b.x - a.x);
      n.y = a.y + t * (b.y - a.y);
      n.z = plane;
      for (int v = 0; v < 4 + 2 * vk_eng3d_nbchannel; v++) n.value[v] = a.value[v] + t * (b.value[v] - a.value[v]);
      float k2 = 1.0f / (plane * e.genericfov);
      project(n, e.centerxf + n.x * k2, e.centeryf + n.y * k2, plane, &out[m++]);
    }
  }
  return m;
}

// One Sutherland-Hodgman walk against both edges of one screen axis (0 x, 1 y): every value is
// interpolated linearly in screen space. At most capacity corners are written.
int clipaxis(const vk_teng3dpoint *in, int n, vk_teng3dpoint *out, int axis, float low, float high, int capacity) {
  int m = 0;
  for (int i = 0; i < n && m < capacity; i++) {
    const vk_teng3dpoint &a = in[i], &b = in[(i + 1) % n];
    float va = values(const_cast<vk_teng3dpoint *>(&a))[axis], vb = values(const_cast<vk_teng3dpoint *>(&b))[axis];
    int pa = place(va, low, high), pb = place(vb, low, high);
    if (pa == 0) out[m++] = a;
    if (pa == pb) continue;
    float edges[2];
    int nbedge = 0;
    if (pa < 0 || pb < 0) edges[nbedge++] = low;
    if (pa > 0 || pb > 0) edges[nbedge++] = high;
    if (nbedge == 2 && pa > 0) {
      edges[0] = high;
      edges[1] = low;
    }
    for (int k = 0; k < nbedge && m < capacity; k++) {
      float t = (edges[k] - va) / (vb - va);
      const float *fa = &a.x, *fb = &b.x;
      float *fo = &out[m].x;
      for (int v = 0; v < nbpointvalue; v++) fo[v] = fa[v] + t * (fb[v] - fa[v]);
      fo[axis] = edges[k];
      out[m].next = nullptr;
      m++;
    }
  }
  return m;
}

// One fan triangle of the software clipping path.
void submittriangle(vk_tobj3d *obj, vk_tobj3dface *oface, const int pf[3]) {
  vk_teng3dstate &e = engine();
  vk_teng3dpoint *buffer1 = e.clipbuffer1, *buffer2 = e.clipbuffer2;
  if (buffer1 == nullptr || buffer2 == nullptr) return;
  int m;
  if (obj->flag & vk_obj3d_flagclipz) {
    m = clipdepth(obj, oface, pf, buffer1);
  } else {
    m = 3;
    for (int i = 0; i < 3; i++) softcorner(obj, obj->pointface.get() + pf[i], channelcount(oface), &buffer1[i]);
  }
  if (m == 0) return;
  float xmin = buffer1[0].x, xmax = xmin, ymin = buffer1[0].y, ymax = ymin;
  for (int i = 1; i < m; i++) {
    xmin = fminf(xmin, buffer1[i].x);
    xmax = fmaxf(xmax, buffer1[i].x);
    ymin = fminf(ymin, buffer1[i].y);
    ymax = fmaxf(ymax, buffer1[i].y);
  }
  if (obj->flag & vk_obj3d_flagclipz) {
    if ((obj->flag & vk_obj3d_flaglod) && (xmax - xmin < 1.0f || ymax - ymin < 1.0f)) return;
    if (!(oface->flag & vk_obj3dface_flagtwosided) && !vk_eng3d_isfrontfacing(buffer1, m)) return;
  }
  if (xmax < e.clippingxminf || xmin > e.clippingxmaxf || ymax < e.clippingyminf || ymin > e.clippingymaxf) return;
  bool clipx = xmin < e.clippingxminf || xmax > e.clippingxmaxf;
  bool clipy = ymin < e.clippingyminf || ymax > e.clippingymaxf;
  vk_teng3dpoint *corners = buffer1;
  if (clipx) {
    m = clipaxis(corners, m, buffer2, 0, e.clippingxminf, e.clippingxmaxf, maxtrianglecorner);
    corners = buffer2;
  }
  if (clipy) {
    vk_teng3dpoint *target = corners == buffer1 ? buffer2 : buffer1;
    m = clipaxis(corners, m, target, 1, e.clippingyminf, e.clippingymaxf, maxtrianglecorner);
    corners = target;
  }
  if (m > 2) submitcorners(obj, oface, corners, m);
}

bool depthinside(const vk_tobj3dface *face) { return face->depth > 0 && face->depth < engine().clippingzmax; }

}  // namespace

void vk_eng3d_setplainroads(bool plain) { g_plainroads = plain; }
bool vk_eng3d_plainroads() { return g_plainroads; }

void vk_eng3d_insertobj3dfacenoclip(vk_tobj3d *obj, vk_tobj3dface *face) { submitwhole(obj, face, false); }

void vk_eng3d_insertobj3dfacehw(vk_tobj3d *obj, vk_tobj3dface *face) { submitwhole(obj, face, true); }

void vk_eng3d_insertobj3dvalidface(vk_tobj3d *obj, vk_tobj3dface *face, bool hardware) {
  if (obj != nullptr && face != nullptr) submitwhole(obj, face, hardware, true);
}

void vk_eng3d_insertobj3dvalidtriangle(vk_tobj3d *obj, vk_tobj3dface *oface) {
  const vk_tobj3dpointface *pf = obj->pointface.get() + oface->firstpointface;
  const vk_tvector3 *projected = obj->pointdst2d.get();
  vk_eng3dsubmit::insertvalidtriangle(obj, oface, projected[pf[0].pointindex], projected[pf[1].pointindex],
                                      projected[pf[2].pointindex]);
}

void vk_eng3d_insertobj3dfaces(vk_tobj3d *obj, vk_tobj3dface *face) {
  vk_teng3dstate &e = engine();
  if (obj == nullptr || face == nullptr) return;
  int n = face->nbpoint;
  if (vk_memarray_getnbfreecell(e.faceglobal) < n - 2) {
    e.faceoverflow = 1;
    return;
  }
  if (vk_memarray_getnbfreecell(e.pointglobal) < 9 * n - 18) {
    e.pointoverflow = 1;
    return;
  }
  if (!depthinside(face) || n < 3) return;
  if (!readable(obj, face, false)) return;
  if ((obj->flag & vk_obj3d_flagclipz) && obj->pointdst3d.get() == nullptr) return;
  int first = face->firstpointface;
  for (int k = n - 3; k >= 0; k--) {
    const int pf[3] = {first, first + k + 1, first + k + 2};
    submittriangle(obj, face, pf);
  }
}

void vk_eng3d_insertobj3dfacehwclip(vk_tobj3d *obj, vk_tobj3dface *face) {
  if (obj == nullptr || face == nullptr || !depthinside(face)) return;
  if (face->flag & vk_obj3dface_flagtwosided) {
    vk_eng3d_insertobj3dfacehw(obj, face);
    return;
  }
  int n = face->nbpoint;
  if (n < 3 || !readable(obj, face, true) || obj->pointdst2d.get() == nullptr) return;
  vk_teng3dpoint *buffer = engine().clipbuffer1;
  if (buffer == nullptr) return;
  int first = face->firstpointface;
  for (int k = 0; k + 2 < n; k++) {
    const int pf[3] = {first, first + k + 1, first + k + 2};
    int m = clipdepth(obj, face, pf, buffer);
    if (vk_eng3d_isfrontfacing(buffer, m)) {
      vk_eng3d_insertobj3dfacehw(obj, face);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Texture animations

namespace {

// The coordinates of one channel of every point, as 16.16 values (u x 65536).
struct coordaccess {
  bool hardware;
  vk_teng3dpoint *p;
  int c;
  double getu() const { return hardware ? p->u[c] * 65536.0 : p->u[c] / p->z; }
  double getv() const { return hardware ? p->v[c] * 65536.0 : p->v[c] / p->z; }
  void setu(double value) const { p->u[c] = static_cast<float>(hardware ? value / 65536.0 : value * p->z); }
  void setv(double value) const { p->v[c] = static_cast<float>(hardware ? value / 65536.0 : value * p->z); }
};

int32_t product(int time, int speed) {
  return static_cast<int32_t>(static_cast<uint32_t>(time) * static_cast<uint32_t>(speed));
}

int positivemod(int32_t value, int32_t modulo) {
  int32_t r = value % modulo;
  return r < 0 ? r + modulo : r;
}

uint32_t blockvalue(uint32_t value, int column, int size) {
  uint32_t mask = (1u << (size + 16)) - 1;
  return ((value & mask) + (static_cast<uint32_t>(column) << (size + 16))) & 0xff0000u;
}

// The scroll offset in 1/65536 units: (time x speed) << (size - 1), wrapped after 256 units.
double scrolloffset(int32_t timespeed, int size) {
  int shift = size - 1;
  if (shift >= 32) return 0.0;
  return static_cast<double>((static_cast<uint32_t>(timespeed) << shift) & 0xffffffu);
}

// Table angles of a sum, wrapped as the table's 8192 units are.
int angle(uint32_t a, uint32_t b = 0, uint32_t c = 0) { return static_cast<int>((a + b + c) & 0x1fff); }

void wave(const coordaccess &a, int phase, double ampu, double ampv) {
  const uint32_t ph = static_cast<uint32_t>(phase);
  if (a.hardware) {
    float u = a.p->u[a.c], v = a.p->v[a.c];
    uint32_t iu = static_cast<uint32_t>(toint(u)) * 16u, iv = static_cast<uint32_t>(toint(v)) * 16u;
    a.p->u[a.c] = u + vk_math_getfcos(angle(iu)) * vk_math_getfcos(angle(ph, iu, iv)) * static_cast<float>(ampu);
    a.p->v[a.c] = v + vk_math_getfcos(angle(iv)) * vk_math_getfsin(angle(ph, iu, iv)) * static_cast<float>(ampv);
    return;
  }
  int32_t U = toint(a.getu()), V = toint(a.getv());
  uint32_t iu = static_cast<uint32_t>(U >> 12), iv = static_cast<uint32_t>(V >> 12);
  U = static_cast<int32_t>(static_cast<uint32_t>(U) +
                           static_cast<uint32_t>(toint(vk_math_getfcos(angle(iu)) * vk_math_getfcos(angle(ph, iu, iv)) *
                                                       65536.0 * ampu)));
  iu = static_cast<uint32_t>(U >> 12);
  V = static_cast<int32_t>(static_cast<uint32_t>(V) +
                           static_cast<uint32_t>(toint(vk_math_getfcos(angle(iv)) * vk_math_getfsin(angle(ph, iu, iv)) *
                                                       65536.0 * ampv)));
  a.setu(U);
  a.setv(V);
}

}  // namespace

void vk_eng3d_animatetexturecoords(vk_teng3dface *face, vk_tmaterial3d *material, int time, int channel) {
  if (face == nullptr || material == nullptr || channel < 0 || channel >= vk_eng3d_nbchannel) return;
  bool hardware = (engine().flag & vk_eng3d_flaghardwaretransform) != 0;
  int speed = material->animationspeed;
  int sizex = material->animationsizex, sizey = material->animationsizey;
  int32_t timespeed = product(time, speed);
  int type = material->animationtype;
  if (type == 1) {
    // Block: an atlas of 256 >> sizex columns and 256 >> sizey rows; sizes above 7 would leave
    // no column, so they are taken as 7.
    sizex = clampsize(sizex, 7);
    sizey = clampsize(sizey, 7);
    if (sizex == 0) return;
    int nbx = 256 >> sizex, nby = 256 >> sizey;
    int32_t frame = timespeed >> 16;
    int column, row = 0;
    if (sizey == 0) {
      column = positivemod(frame, nbx);
    } else {
      frame = positivemod(frame, nbx * nby);
      column = frame % nbx;
      row = frame / nbx;
    }
    vk_teng3dpoint *p = face->vertex;
    for (int i = 0; i < face->nbvertex && p; i++, p = p->next) {
      coordaccess a{hardware, p, channel};
      uint32_t U = hardware ? static_cast<uint32_t>(toint(p->u[channel])) << 16 : static_cast<uint32_t>(toint(a.getu()));
      a.setu(blockvalue(U, column, sizex));
      if (sizey != 0) {
        uint32_t V = hardware ? static_cast<uint32_t>(toint(p->v[channel])) << 16 : static_cast<uint32_t>(toint(a.getv()));
        a.setv(blockvalue(V, row, sizey));
      }
    }
    return;
  }
  if (type == 2 || type == 4) {
    bool still = sizex <= 0 && sizey <= 0;
    if (still && type == 4) return;
    vk_teng3dpoint *p = face->vertex;
    for (int i = 0; i < face->nbvertex && p; i++, p = p->next) {
      coordaccess a{hardware, p, channel};
      if (still) {
        // Both sizes 0: a wobble of 32 units.
        wave(a, (timespeed >> 13), 32.0, 32.0);
        continue;
      }
      if (sizex > 0) a.setu(a.getu() + scrolloffset(timespeed, sizex));
      if (sizey > 0) a.setv(a.getv() + scrolloffset(timespeed, sizey));
    }
    return;
  }
  if (type == 3) {
    double ampu = std::ldexp(1.0, clampsize(sizex, 31)), ampv = std::ldexp(1.0, clampsize(sizey, 31));
    vk_teng3dpoint *p = face->vertex;
    for (int i = 0; i < face->nbvertex && p; i++, p = p->next) wave(coordaccess{hardware, p, channel}, timespeed >> 12, ampu, ampv);
  }
}

// ---------------------------------------------------------------------------------------------
// Render type names

namespace {

const char *const longnames[vk_render_maxrender] = {
    "null",    "wire",      "flat",     "flattrans", "flatadd",      "flatsub",      "flatmul",
    "gour",    "gourtrans", "gouradd",  "goursub",   "gourmul",      "map",          "maptrans",
    "mapadd",  "mapsub",    "mapmul",   "mapbinary", "mapalpha",     "gourmap",      "gourmaptrans",
    "gourmapadd", "gourmapsub", "gourmapmul", "gourmapbinary", "gourmapalpha"};
const char *const shortnames[vk_render_maxrender] = {"nl", "wr", "f",  "ft", "fa",  "fs",  "fu",  "g",  "gt",
                                                     "ga", "gs", "gu", "m",  "mt",  "ma",  "ms",  "mu", "mb",
                                                     "mh", "gm", "gmt", "gma", "gms", "gmu", "gmb", "gmh"};

int findname(const char *const *names, const char *name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < vk_render_maxrender; i++)
    if (vk_str_cmpcase(names[i], name) == 0) return i;
  return -1;
}

}  // namespace

const char *vk_eng3d_getrendername(int render) {
  return render >= 0 && render < vk_render_maxrender ? longnames[render] : longnames[vk_render_map];
}

const char *vk_eng3d_getrendershortname(int render) {
  return render >= 0 && render < vk_render_maxrender ? shortnames[render] : shortnames[vk_render_map];
}

void vk_eng3d_getindexedrendername(int render, char *name) {
  if (name) vk_str_copy(name, vk_eng3d_getrendername(render));
}

void vk_eng3d_getindexedrendershortname(int render, char *name) {
  if (name) vk_str_copy(name, vk_eng3d_getrendershortname(render));
}

int vk_eng3d_getrendernameindex(const char *name) { return findname(longnames, name); }
int vk_eng3d_getrendershortnameindex(const char *name) { return findname(shortnames, name); }

bool vk_eng3d_isfrontfacing(const vk_teng3dpoint *points, int count) {
  const vk_teng3dpoint *p = points;
  for (int i = 0; i + 2 < count; i++) {
    float cross = (p[i + 1].x - p[0].x) * (p[i + 2].y - p[0].y) - (p[i + 2].x - p[0].x) * (p[i + 1].y - p[0].y);
    if (cross < 0.0f) return true;
  }
  return false;
}
