// Event boxes: the trigger test, the sphere test and the cylinder sweep.
#include <cmath>

#include "core/vk_profile.h"
#include "eng3d/vk_eng3d.h"
#include "game/vk_eventbox.h"
#include "math/vk_math.h"

namespace {

struct vec {
  float x, y, z;
};

vec sub(const vec &a, const vec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec add(const vec &a, const vec &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec scaled(const vec &a, float k) { return {a.x * k, a.y * k, a.z * k}; }

float dot(const vec &a, const vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float sqrtpositive(float v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }
float length(const vec &a) { return sqrtpositive(dot(a, a)); }

// The frame of a cube box: the box's own axes are the images of the unit axes under
// vk_math_rotatepoint3d with the box's angles (x about x first, then y, then z); into the frame
// through the inverse (transposed) rotation, back through the rotation itself.
struct frame {
  vec pos;
  vec axis[3];
  explicit frame(const vk_teventbox *box) : pos{box->pos[0], box->pos[1], box->pos[2]} {
    const float cx = vk_math_getfcos(box->ang[0]), sx = vk_math_getfsin(box->ang[0]);
    const float cy = vk_math_getfcos(box->ang[1]), sy = vk_math_getfsin(box->ang[1]);
    const float cz = vk_math_getfcos(box->ang[2]), sz = vk_math_getfsin(box->ang[2]);
    const float sxsy = sx * sy, cxsy = cx * sy;
    axis[0] = {cy * cz, -(cy * sz), sy};
    axis[1] = {sxsy * cz + cx * sz, cx * cz - sxsy * sz, -(sx * cy)};
    axis[2] = {sx * sz - cxsy * cz, sx * cz + cxsy * sz, cx * cy};
  }
  vec in(const vec &p) const {
    vec d = sub(p, pos);
    return {pos.x + d.x * axis[0].x + d.y * axis[0].y + d.z * axis[0].z,
            pos.y + d.x * axis[1].x + d.y * axis[1].y + d.z * axis[1].z,
            pos.z + d.x * axis[2].x + d.y * axis[2].y + d.z * axis[2].z};
  }
  vec direction(const vec &n) const {
    return {n.x * axis[0].x + n.y * axis[1].x + n.z * axis[2].x, n.x * axis[0].y + n.y * axis[1].y + n.z * axis[2].y,
            n.x * axis[0].z + n.y * axis[1].z + n.z * axis[2].z};
  }
  vec out(const vec &q) const { return add(pos, direction(sub(q, pos))); }
};

// The point of the segment a b nearest to p (vk_math_projectpointtosegment).
vec nearestonsegment(const vec &p, const vec &a, const vec &b) {
  vec d = sub(b, a);
  float q = dot(d, d), t = 0.5f;
  if (q != 0.0f) {
    t = dot(sub(p, a), d) / q;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  }
  return add(a, scaled(d, t));
}

// The crossing of the line a b with the plane through q of unit normal n, written into b; its
// parameter along a b, 0 for a line parallel to the plane (vk_math_projectlinetoplane).
float crossplane(const vec &a, vec *b, const vec &q, const vec &n) {
  vec d = sub(*b, a);
  float den = dot(n, d);
  if (den == 0.0f) return 0.0f;
  float t = -dot(n, sub(a, q)) / den;
  *b = add(a, scaled(d, t));
  return t;
}

// The orthogonal projection of p onto that plane (vk_math_projectpointtoplane).
vec ontoplane(const vec &p, const vec &q, const vec &n) {
  vec b = p;
  crossplane(add(p, n), &b, q, n);
  return b;
}

float component(const vec &v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// Strictly inside the open rectangle of a face along the two axes other than axis.
bool insideface(const vec &p, const vec &pos, const float *size, int axis) {
  for (int a = 0; a < 3; a++) {
    if (a == axis) continue;
    float v = component(p, a), c = component(pos, a);
    if (!(v > c - size[a] && v < c + size[a])) return false;
  }
  return true;
}

// The six faces in the order the tests visit them: -x, +x, -z, +z, -y, +y.
struct face {
  int axis;
  float sign;
};
const face faces[6] = {{0, -1}, {0, 1}, {2, -1}, {2, 1}, {1, -1}, {1, 1}};

vec facenormal(const face &f) {
  vec n = {0, 0, 0};
  (f.axis == 0 ? n.x : f.axis == 1 ? n.y : n.z) = f.sign;
  return n;
}
vec facepoint(const face &f, const vec &pos, const float *size) {
  vec p = pos;
  (f.axis == 0 ? p.x : f.axis == 1 ? p.y : p.z) += f.sign * size[f.axis];
  return p;
}

// The twelve edges, each from a corner to a corner given by the signs of their offsets.
const signed char edges[12][2][3] = {
    {{-1, -1, -1}, {1, -1, -1}}, {{1, -1, -1}, {1, 1, -1}},  {{1, 1, -1}, {-1, 1, -1}}, {{-1, 1, -1}, {-1, -1, -1}},
    {{-1, -1, 1}, {1, -1, 1}},   {{1, -1, 1}, {1, 1, 1}},    {{1, 1, 1}, {-1, 1, 1}},   {{-1, 1, 1}, {-1, -1, 1}},
    {{-1, -1, -1}, {-1, -1, 1}}, {{1, -1, -1}, {1, -1, 1}}, {{1, 1, -1}, {1, 1, 1}},   {{-1, 1, -1}, {-1, 1, 1}},
};

vec corner(const signed char *s, const vec &pos, const float *size) {
  return {pos.x + s[0] * size[0], pos.y + s[1] * size[1], pos.z + s[2] * size[2]};
}

void writerecord(const vk_teventbox *box, const vec &contact, const vec &normal) {
  vk_eng3d_setcol3dtype(vk_eng3dcol3dinfo_typeeventbox);
  vk_eng3d_setcol3dsector(box->currentsector);
  vk_eng3d_setcol3dpos(contact.x, contact.y, contact.z);
  vk_eng3d_setcol3dnorm(normal.x, normal.y, normal.z);
}

void setout(float *x, float *y, float *z, const vec &v) {
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
}

// Times the work of one test under the profiler's "Collision" element.
struct timed {
  timed() { vk_profile_beginelementtime(vk_profileelementid_collision); }
  ~timed() { vk_profile_endelementtime(vk_profileelementid_collision); }
  timed(const timed &) = delete;
  timed &operator=(const timed &) = delete;
};

void count(int primitives) {
  if (primitives) vk_profile_addelementcount(vk_profileelementid_nbcolprimitive, primitives);
}

// The sphere test on a box already checked for enabled and id: 1 with end, normal and the
// collision record written on a contact.
int sphere(const vk_teventbox *box, const vec &start, float r, vec *end, vec *normal) {
  vk_profile_addelementcount(vk_profileelementid_nbcollision, 1);
  timed t;
  const vec pos = {box->pos[0], box->pos[1], box->pos[2]};
  const float bound = r + box->radius;
  float d = vk_math_getdistpoint(pos.x, pos.y, pos.z, start.x, start.y, start.z);
  if (d >= bound) return 0;
  if (box->type != vk_eventbox_typecube) {
    count(1);
    vec n = d == 0.0f ? vec{1, 0, 0} : scaled(sub(start, pos), 1.0f / d);
    *end = add(pos, scaled(n, bound));
    *normal = n;
    writerecord(box, add(pos, scaled(n, box->radius)), n);
    return 1;
  }
  count(6);
  const frame f(box);
  vec c = f.in(start), n = {0, -1, 0}, contact = {0, 0, 0};
  // A centre clearly farther than r from the box touches no edge and no face: the edges and faces
  // are passed over (the margin stays far above the rounding of the tests below).
  float outside = 0.0f;
  for (int k = 0; k < 3; k++) {
    float excess = std::fabs(component(c, k) - component(pos, k)) - box->size[k];
    if (excess > 0.0f) outside += excess * excess;
  }
  const float margin = r + 1e-3f * (r + box->radius) + 1e-4f * (std::fabs(pos.x) + std::fabs(pos.y) + std::fabs(pos.z));
  if (outside > margin * margin) return 0;
  bool hit = false;
  for (const auto &e : edges) {
    vec p = nearestonsegment(c, corner(e[0], pos, box->size), corner(e[1], pos, box->size));
    vec away = sub(c, p);
    float l = length(away);
    if (!(l < r)) continue;
    n = l == 0.0f ? vec{1, 0, 0} : scaled(away, 1.0f / l);
    c = add(p, scaled(n, r));
    contact = p;
    hit = true;
  }
  for (const face &fc : faces) {
    vec fn = facenormal(fc), p = ontoplane(c, facepoint(fc, pos, box->size), fn);
    if (!(length(sub(c, p)) < r) || !insideface(p, pos, box->size, fc.axis)) continue;
    c = add(p, scaled(fn, r));
    n = fn;
    contact = p;
    hit = true;
  }
  if (!hit) return 0;
  *end = f.out(c);
  *normal = f.direction(n);
  writerecord(box, f.out(contact), *normal);
  return 1;
}

bool answers(const vk_teventbox *box, int id) { return box && (box->flag & vk_eventbox_flagenabled) && (id & box->collisionid); }

}  // namespace

int vk_eventbox_test(vk_teventbox *box, float x0, float y0, float z0, float x1, float y1, float z1, float radius) {
  if (box == nullptr || !(box->flag & vk_eventbox_flagenabled) || box->collisionid != 0) return 0;
  vk_profile_addelementcount(vk_profileelementid_nbcollision, 1);
  timed t;
  const vec pos = {box->pos[0], box->pos[1], box->pos[2]};
  float d = vk_math_getdistpointsegment(pos.x, pos.y, pos.z, x0, y0, z0, x1, y1, z1);
  if (box->type != vk_eventbox_typecube) return d <= radius + box->radius ? 1 : 0;
  if (d > box->radius) return 0;
  const frame f(box);
  vec a = f.in({x0, y0, z0}), b = f.in({x1, y1, z1}), q = pos;
  vk_math_projectpointtosegment(&q.x, &q.y, &q.z, a.x, a.y, a.z, b.x, b.y, b.z);
  for (int k = 0; k < 3; k++) {
    float v = component(q, k), c = component(pos, k);
    if (v < c - box->size[k] - radius || v > c + box->size[k] + radius) return 0;
  }
  return 1;
}

int vk_eventbox_testcol3dsphere(vk_teventbox *box, int id, float startx, float starty, float startz, float radius,
                                float *endx, float *endy, float *endz, float *normx, float *normy, float *normz) {
  const vec start = {startx, starty, startz};
  vec end = start, normal = {0, -1, 0};
  int result = answers(box, id) ? sphere(box, start, radius, &end, &normal) : 0;
  setout(endx, endy, endz, end);
  setout(normx, normy, normz, normal);
  return result;
}

int vk_eventbox_testcol3dcylinder(vk_teventbox *box, int id, float startx, float starty, float startz,
                                  float radius, float *endx, float *endy, float *endz, float *normx, float *normy,
                                  float *normz) {
  setout(normx, normy, normz, {0, -1, 0});
  if (!answers(box, id)) return 0;
  vk_profile_addelementcount(vk_profileelementid_nbcollision, 1);
  const vec pos = {box->pos[0], box->pos[1], box->pos[2]};
  const vec s = {startx, starty, startz};
  vec e = {endx ? *endx : startx, endy ? *endy : starty, endz ? *endz : startz};
  vec normal = {0, -1, 0};
  int result = 0;
  {
    timed t;
    float d = vk_math_getdistpointsegment(pos.x, pos.y, pos.z, s.x, s.y, s.z, e.x, e.y, e.z);
    if (d >= radius + box->radius) return 0;
    if (box->type != vk_eventbox_typecube) {
      count(1);
      vec p = pos;
      vk_math_projectpointtosegment(&p.x, &p.y, &p.z, s.x, s.y, s.z, e.x, e.y, e.z);
      vec away = sub(p, pos);
      float l = length(away);
      // A segment through the centre leaves along +x, as the sphere test does.
      vec n = l == 0.0f ? vec{1, 0, 0} : scaled(away, 1.0f / l);
      e = add(pos, scaled(n, radius + box->radius));
      setout(endx, endy, endz, e);
      setout(normx, normy, normz, n);
      writerecord(box, add(pos, scaled(n, box->radius)), n);
      return 1;
    }
    count(6);
    const frame f(box);
    vec a = f.in(s), b = f.in(e), n = {0, -1, 0};
    for (const face &fc : faces) {
      vec fn = facenormal(fc), x = b;
      float u = crossplane(a, &x, facepoint(fc, pos, box->size), fn);
      if (!(u > 0.0f && u < 1.0f) || !insideface(x, pos, box->size, fc.axis)) continue;
      b = x;
      n = fn;
      result = 1;
    }
    if (result) {
      e = f.out(b);
      normal = f.direction(n);
    }
    writerecord(box, e, normal);
  }
  // The end is then pushed out of the box like a sphere; its normal is not kept.
  vec pushed = e, scratch = normal;
  sphere(box, e, radius, &pushed, &scratch);
  setout(endx, endy, endz, pushed);
  setout(normx, normy, normz, normal);
  return result;
}
