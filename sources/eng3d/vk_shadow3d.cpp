// Planar shadows projected from a point light.
#include "eng3d/vk_shadow3d.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdlib>

#include "core/vk_profile.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_render.h"

namespace {

// The values set by the vk_shadow3d_set functions. The precision is read when a light is set up,
// the material, render type and colour when a projection starts.
struct settings {
  float precision;
  int collisionid;
  int material;
  int render;
  int color[4];  // alpha, red, green, blue
};
settings g = {};

struct vec {
  float x, y, z;
};
vec sub(vec a, vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec cross(vec a, vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
vec of(const vk_tvector3 &v) { return {v.x, v.y, v.z}; }

// The shadow's texture base of a plane coordinate: a - (trunc(a) & 255), the low byte taken as
// two's complement of the truncation (also for values beyond 32 bits).
float base(float a) {
  // The range test keeps the cast to int defined. With a = 300.5 the low byte of 300 is 44 and the
  // base 256.5, so the vertex gets coordinate 44. With a = -3.5 the low byte of -3 is 253 and the
  // base -256.5, so it gets 253.
  if (a > -2147483648.0f && a < 2147483648.0f) return a - static_cast<float>(static_cast<int>(a) & 255);
  double t = std::trunc(static_cast<double>(a));
  // fmod keeps the sign of its first operand, hence the 256 added to a negative remainder to get
  // the two's complement byte. An infinite or NaN input gives NaN here, which the self-comparison
  // below turns into 0.
  double low = std::fmod(t, 256.0);
  if (low < 0) low += 256.0;
  if (!(low == low)) low = 0;
  return a - static_cast<float>(low);
}

// Polygons go to the renderer in runs projected beforehand: room for a run.
enum { runvertices = 1024, runpolygons = 512 };
// Shared by all calls and overwritten by each run, so a run must reach the renderer before the
// next one is projected, and two threads must not project at once.
vk_tshadow3dvertex g_vertex[runvertices];
int g_count[runpolygons];

// The camera of one call.
struct camera {
  float x, y, z;
  const vk_tmatrix *matrix;
};

// The points of an object in the space of a projection: pos + source points, or the points the
// last transform left.
struct sourcepoints {
  const vk_tvector3 *p;
  float x, y, z;
  vec operator()(int i) const { return {x + p[i].x, y + p[i].y, z + p[i].z}; }
  // Loads the points of four indices, one a lane, with the same additions as operator(), so that
  // the four-lane path and the one-face path work on equal values.
  void lanes(const int *i, __m128 *lx, __m128 *ly, __m128 *lz) const {
    *lx = _mm_add_ps(_mm_set1_ps(x), _mm_setr_ps(p[i[0]].x, p[i[1]].x, p[i[2]].x, p[i[3]].x));
    *ly = _mm_add_ps(_mm_set1_ps(y), _mm_setr_ps(p[i[0]].y, p[i[1]].y, p[i[2]].y, p[i[3]].y));
    *lz = _mm_add_ps(_mm_set1_ps(z), _mm_setr_ps(p[i[0]].z, p[i[1]].z, p[i[2]].z, p[i[3]].z));
  }
};
struct destinationpoints {
  const vk_tvector3 *p;
  vec operator()(int i) const { return of(p[i]); }
  void lanes(const int *i, __m128 *lx, __m128 *ly, __m128 *lz) const {
    *lx = _mm_setr_ps(p[i[0]].x, p[i[1]].x, p[i[2]].x, p[i[3]].x);
    *ly = _mm_setr_ps(p[i[0]].y, p[i[1]].y, p[i[2]].y, p[i[3]].y);
    *lz = _mm_setr_ps(p[i[0]].z, p[i[1]].z, p[i[2]].z, p[i[3]].z);
  }
};

// Whether four faces from face on are triangles the four-lane path takes: not the last flag, their
// points inside the face points and the points.
bool fourtriangles(const vk_tobj3dface *face, const vk_tobj3dpointface *pointface, int64_t nbpointface, int nbpoint,
                   int *index) {
  // nbpoint > 0: an index is inside the points when it is below their count taken unsigned.
  bool bad = false;
  for (int j = 0; j < 4; j++) {
    const vk_tobj3dface &t = face[j];
    const int64_t first = t.firstpointface;
    // One unsuitable face refuses the whole group; the caller then handles the first face alone
    // and tries a group again from the next. The sum is made in 64 bits, so a large first index
    // cannot wrap past the test.
    if ((t.nbpoint != 3) | ((t.flag & vk_obj3dface_flaglast) != 0) | (first < 0) | (first + 3 > nbpointface)) return false;
    for (int q = 0; q < 3; q++) {
      const int i = pointface[first + q].pointindex;
      bad |= static_cast<unsigned>(i) >= static_cast<unsigned>(nbpoint);
      // Stored corner by corner, so that index + 4 * q holds corner q of all four faces, ready for
      // lanes(). Corner 1 of face 2 goes to index[6].
      index[4 * q + j] = i;
    }
  }
  return !bad;
}

// Four triangles side by side, one a lane: the light test and the projection with the operations
// of one vertex at a time. Writes the polygons of the faces drawn; returns their number.
template <typename Point>
int fourfaces(vk_tshadow3dlight &s, const Point &point, const vk_tobj3dface *face, const int *index,
              vk_tshadow3dvertex *out, int *count, int *used) {
  // The caller has checked the twelve indices and left room for twelve vertices and four counts,
  // so nothing is bounds-checked from here on.
  __m128 px[3], py[3], pz[3];
  for (int q = 0; q < 3; q++) point.lanes(index + 4 * q, &px[q], &py[q], &pz[q]);
  const __m128 lx = _mm_set1_ps(s.lx), ly = _mm_set1_ps(s.ly), lz = _mm_set1_ps(s.lz);
  // ((p1 - p0) x (p2 - p1)) . (L - p0) > 0, or two-sided.
  const __m128 ax = _mm_sub_ps(px[1], px[0]), ay = _mm_sub_ps(py[1], py[0]), az = _mm_sub_ps(pz[1], pz[0]);
  const __m128 bx = _mm_sub_ps(px[2], px[1]), by = _mm_sub_ps(py[2], py[1]), bz = _mm_sub_ps(pz[2], pz[1]);
  const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
  const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
  const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
  const __m128 lit = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, _mm_sub_ps(lx, px[0])), _mm_mul_ps(cy, _mm_sub_ps(ly, py[0]))),
                                _mm_mul_ps(cz, _mm_sub_ps(lz, pz[0])));
  // One bit a face. The comparison is strict, so a face seen edge-on from the light, a degenerate
  // one or one with NaN points counts as unlit unless it is two-sided.
  int drawn = _mm_movemask_ps(_mm_cmpgt_ps(lit, _mm_setzero_ps()));
  for (int j = 0; j < 4; j++) drawn |= ((face[j].flag & vk_obj3dface_flagtwosided) != 0) << j;
  // Leaves before the texture base or the vertex count is touched, as four rejected faces do on
  // the one-face path.
  if (drawn == 0) return 0;
  const __m128 nx = _mm_set1_ps(s.nx), ny = _mm_set1_ps(s.ny), nz = _mm_set1_ps(s.nz), k = _mm_set1_ps(s.k);
  const __m128 liftx = _mm_set1_ps(s.liftx), lifty = _mm_set1_ps(s.lifty), liftz = _mm_set1_ps(s.liftz);
  __m128 a[3], b[3], w[3][3];
  int keep[3];
  for (int q = 0; q < 3; q++) {
    const __m128 dx = _mm_sub_ps(px[q], lx), dy = _mm_sub_ps(py[q], ly), dz = _mm_sub_ps(pz[q], lz);
    const __m128 sd = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz));
    // k / sd scales the ray from the light through the vertex so that it ends on the plane. With
    // the plane z = 0, normal (0, 0, 1) and the light at height 10, k is -10; a vertex at height 4
    // has sd = -6 and ks = 1.67, and 10 - 6 * 1.67 gives 0.
    const __m128 ks = _mm_div_ps(k, sd);
    // Not-less-than instead of greater-or-equal, so that a NaN is kept just as the test ks < 1
    // keeps it on the one-face path. Lanes where sd is 0 have divided by zero and are masked out
    // here.
    keep[q] = _mm_movemask_ps(_mm_and_ps(_mm_cmpneq_ps(sd, _mm_setzero_ps()), _mm_cmpnlt_ps(ks, _mm_set1_ps(1.0f))));
    w[q][0] = _mm_add_ps(_mm_add_ps(lx, _mm_mul_ps(dx, ks)), liftx);
    w[q][1] = _mm_add_ps(_mm_add_ps(ly, _mm_mul_ps(dy, ks)), lifty);
    w[q][2] = _mm_add_ps(_mm_add_ps(lz, _mm_mul_ps(dz, ks)), liftz);
    a[q] = s.axes == 0 ? w[q][2] : w[q][0];
    b[q] = s.axes == 2 ? w[q][2] : w[q][1];
  }
  // The texture base of each face: its first vertex's when kept, else the one in force before.
  __m128 a0, b0;
  const __m128 limit = _mm_set1_ps(2147483648.0f), low = _mm_sub_ps(_mm_setzero_ps(), limit);
  const int inrange = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(a[0], low), _mm_cmplt_ps(a[0], limit)),
                                                 _mm_and_ps(_mm_cmpgt_ps(b[0], low), _mm_cmplt_ps(b[0], limit))));
  // The quick way needs every drawn face to have its first vertex kept and both its coordinates
  // within int range. Lanes of faces not drawn may hold anything, since they are not written out.
  if ((drawn & keep[0] & inrange) == drawn) {
    const __m128i byte = _mm_set1_epi32(255);
    a0 = _mm_sub_ps(a[0], _mm_cvtepi32_ps(_mm_and_si128(_mm_cvttps_epi32(a[0]), byte)));
    b0 = _mm_sub_ps(b[0], _mm_cvtepi32_ps(_mm_and_si128(_mm_cvttps_epi32(b[0]), byte)));
    alignas(16) float la[4], lb[4];
    _mm_store_ps(la, a0);
    _mm_store_ps(lb, b0);
    // The base of the last drawn face stays in force for later faces, as if they had been taken
    // one by one. With drawn = 5, faces 0 and 2 are drawn and lane 2 is kept.
    const int last = drawn & 8 ? 3 : drawn & 4 ? 2 : drawn & 2 ? 1 : 0;
    s.a0 = la[last];
    s.b0 = lb[last];
  } else {
    alignas(16) float first[2][4], la[4], lb[4];
    _mm_store_ps(first[0], a[0]);
    _mm_store_ps(first[1], b[0]);
    // The base passes from face to face here, so the order matters: a drawn face whose first
    // vertex was dropped takes the base left by the face before it, or the one that came in with
    // s.
    for (int j = 0; j < 4; j++) {
      if ((drawn & keep[0]) & (1 << j)) {
        s.a0 = base(first[0][j]);
        s.b0 = base(first[1][j]);
      }
      la[j] = s.a0;
      lb[j] = s.b0;
    }
    a0 = _mm_load_ps(la);
    b0 = _mm_load_ps(lb);
  }
  float *o = &out->x;
  if (drawn == 15 && (keep[0] & keep[1] & keep[2]) == 15) {
    // Every face drawn whole: the vertices go out from the registers, face after face.
    for (int q = 0; q < 3; q++) {
      __m128 x = w[q][0], y = w[q][1], z = w[q][2], u = _mm_sub_ps(a[q], a0);
      const __m128 v = _mm_sub_ps(b[q], b0);
      // Turns four registers of one coordinate each into four of one vertex each: x, y, z and u
      // then hold corner q of faces 0 to 3.
      _MM_TRANSPOSE4_PS(x, y, z, u);
      // A vertex is five floats and a whole triangle fifteen, so corner q of face j starts at
      // float 15 * j + 5 * q: corner 1 of face 2 at 35. The four-float store and the single one
      // fill exactly one vertex.
      float *at = o + 5 * q;
      _mm_storeu_ps(at, x);
      _mm_store_ss(at + 4, v);
      _mm_storeu_ps(at + 15, y);
      _mm_store_ss(at + 19, _mm_shuffle_ps(v, v, 1));
      _mm_storeu_ps(at + 30, z);
      _mm_store_ss(at + 34, _mm_shuffle_ps(v, v, 2));
      _mm_storeu_ps(at + 45, u);
      _mm_store_ss(at + 49, _mm_shuffle_ps(v, v, 3));
    }
    for (int j = 0; j < 4; j++) count[j] = 3;
    *used += 12;
    return 4;
  }
  // Per face point, the four faces' (x, y, z, u) rows and their v.
  alignas(16) float row[3][4][4], v[3][4];
  for (int q = 0; q < 3; q++) {
    __m128 x = w[q][0], y = w[q][1], z = w[q][2], u = _mm_sub_ps(a[q], a0);
    _mm_store_ps(v[q], _mm_sub_ps(b[q], b0));
    _MM_TRANSPOSE4_PS(x, y, z, u);
    _mm_store_ps(row[q][0], x);
    _mm_store_ps(row[q][1], y);
    _mm_store_ps(row[q][2], z);
    _mm_store_ps(row[q][3], u);
  }
  int polygons = 0;
  for (int j = 0; j < 4; j++) {
    if (!(drawn & (1 << j))) continue;
    int n = 0;
    // Only kept corners move o on, so the vertices stay packed. A drawn face with no corner kept
    // still gets its count of 0, so there is one count for each drawn face.
    for (int q = 0; q < 3; q++)
      if (keep[q] & (1 << j)) {
        _mm_storeu_ps(o, _mm_load_ps(row[q][j]));
        o[4] = v[q][j];
        o += 5;
        n++;
      }
    count[polygons++] = n;
    *used += n;
  }
  return polygons;
}

// Takes faces from *cursor on, four at a time where it can and singly otherwise, until the faces
// or the room run out. Both ways must give the same vertices, texture base and element count, so a
// change to one has to be made in the other.
template <typename Point>
int projectfaces(vk_tshadow3dlight &light, const vk_tobj3d *obj, const Point &points, int *cursor, vk_tshadow3dvertex *out,
                 int capacity, int *count, int maxpolygon) {
  // Local copies, which the stores of the vertices cannot change: kept in registers.
  vk_tshadow3dlight s = light;
  const Point point = points;
  const vk_tobj3dface *faces = obj->face.get();
  const vk_tobj3dpointface *pointface = obj->pointface.get();
  const int nbface = faces ? obj->nbface : 0, nbpoint = obj->nbpoint;
  const int64_t nbpointface = obj->nbpointface;
  const vec l = {s.lx, s.ly, s.lz}, n = {s.nx, s.ny, s.nz};
  const float k = s.k;
  int polygons = 0, used = 0, primitives = 0, f = *cursor;
  for (; f < nbface; f++) {
    int index[12];
    // Asks for the most a group can produce, four polygons and twelve vertices, whatever it will
    // draw. Near the end of the room the faces therefore go one by one and can still fill what is
    // left.
    while (f + 4 <= nbface && polygons + 4 <= maxpolygon && used + 12 <= capacity && pointface && nbpoint > 0 &&
           fourtriangles(faces + f, pointface, nbpointface, nbpoint, index)) {
      const int drawn = fourfaces(s, point, faces + f, index, out + used, count + polygons, &used);
      // A face counts once when it is looked at and once more when it is drawn, like the two
      // increments below. Four faces of which three are drawn add 7.
      primitives += 4 + drawn;
      polygons += drawn;
      f += 4;
    }
    if (f >= nbface) break;
    const vk_tobj3dface &face = faces[f];
    const int nb = face.nbpoint;
    // Stops before the face, leaving the cursor on it, so that the caller can empty the buffers
    // and come back to the same face.
    if (polygons == maxpolygon || nb > capacity - used) break;
    if (face.flag & vk_obj3dface_flaglast) continue;
    primitives++;
    const int64_t first = face.firstpointface;
    if (pointface == nullptr || first < 0 || first + nb > nbpointface) continue;
    const vk_tobj3dpointface *pf = pointface + first;
    bool valid = true;
    for (int q = 0; q < nb; q++) valid &= pf[q].pointindex >= 0 && pf[q].pointindex < nbpoint;
    if (!valid) continue;
    if (!(face.flag & vk_obj3dface_flagtwosided)) {
      if (nb < 3) continue;
      vec p0 = point(pf[0].pointindex), lp = sub(l, p0);
      bool lit = false;
      // The polygon is cut into a fan around its first point and is lit as soon as one triangle of
      // the fan faces the light, so degenerate triangles at the start do not hide it.
      for (int j = 1; j + 1 < nb && !lit; j++) {
        vec pj = point(pf[j].pointindex), pk = point(pf[j + 1].pointindex);
        lit = dot(cross(sub(pj, p0), sub(pk, pj)), lp) > 0.0f;
      }
      if (!lit) continue;
    }
    primitives++;
    vk_tshadow3dvertex *v = out + used;
    for (int q = 0; q < nb; q++) {
      const vec d = sub(point(pf[q].pointindex), l);
      const float sd = dot(n, d);
      // The ray to this vertex runs parallel to the plane and never meets it.
      if (sd == 0.0f) continue;
      const float ks = k / sd;
      // Drops a vertex on the far side of the plane (ks between 0 and 1) or on the other side of
      // the light (ks negative). A vertex on the plane has ks = 1 and is kept.
      if (ks < 1.0f) continue;
      const vec w = {l.x + d.x * ks + s.liftx, l.y + d.y * ks + s.lifty, l.z + d.z * ks + s.liftz};
      const float a = s.axes == 0 ? w.z : w.x, b = s.axes == 2 ? w.z : w.y;
      // Reached only if the first vertex was kept; otherwise the face uses the base already in
      // force.
      if (q == 0) {
        s.a0 = base(a);
        s.b0 = base(b);
      }
      *v++ = {w.x, w.y, w.z, a - s.a0, b - s.b0};
    }
    count[polygons++] = static_cast<int>(v - (out + used));
    used = static_cast<int>(v - out);
  }
  *cursor = f;
  // The base is all that changed in the local copy. Writing it back carries it into the next run
  // and the next object drawn with this light.
  light.a0 = s.a0;
  light.b0 = s.b0;
  vk_profile_addelementcount(vk_profileelementid_shadowprimitive, primitives);
  return polygons;
}

int projectfaces(vk_tshadow3dlight &s, const vk_tobj3d *obj, bool source, int *cursor, vk_tshadow3dvertex *out,
                 int capacity, int *count, int maxpolygon) {
  if (source) {
    // Returns with the cursor where it was, so a caller that loops must not take an unmoved cursor
    // for a face too large alone.
    if (obj->pointsrc3d.get() == nullptr) return 0;
    const sourcepoints point = {obj->pointsrc3d.get(), obj->pos.x, obj->pos.y, obj->pos.z};
    return projectfaces(s, obj, point, cursor, out, capacity, count, maxpolygon);
  }
  if (obj->pointdst3d.get() == nullptr) return 0;
  const destinationpoints point = {obj->pointdst3d.get()};
  return projectfaces(s, obj, point, cursor, out, capacity, count, maxpolygon);
}

// Hands projected polygons to the renderer, white, in one go.
void submit(const vk_tshadow3dvertex *v, const int *count, int polygons) {
  vk_render_polygons(vk_render_polygon3d, v, count, polygons, 255.0f, 255.0f, 255.0f, 255.0f);
}

// Projects one object whose sphere is centred on centre: its sphere tests, then its faces in runs.
void object(vk_tshadow3dlight &s, const camera &cam, vk_tobj3d *obj, vec centre, bool source) {
  const float r = obj->sphere;
  const vec l = {s.lx, s.ly, s.lz}, n = {s.nx, s.ny, s.nz}, p = {s.px, s.py, s.pz};
  const vec v = sub(centre, l);
  // Skips the object unless its sphere overlaps that of the light. The negated form also rejects
  // NaN.
  if (!((r + s.radius) * (r + s.radius) > dot(v, v))) return;
  const vec pl = sub(p, l);
  // Measures to the given point of the plane and not to the plane itself: with a radius of 10 and
  // that point 12 away nothing is drawn, even where the plane passes nearer.
  if (!(s.radius * s.radius > dot(pl, pl))) return;
  const float m = dot(n, v);
  if (m == 0.0f) return;
  const float t = s.k / m;
  // t is the factor that carries the sphere's centre onto the plane. At 1 or less the centre lies
  // on or beyond the plane or behind the light, and the whole object is skipped even if some of
  // its points would project.
  if (!(t > 1.0f)) return;
  const vec c = {l.x + t * v.x, l.y + t * v.y, l.z + t * v.z};
  // The shadow is tested as a sphere around the projected centre, its radius twice the scaled one:
  // r = 3 and t = 1.5 give 9. Only bit 0x10000 of the answer counts.
  if (!(vk_eng3d_checkspherevisibility(cam.x, cam.y, cam.z, cam.matrix, c.x, c.y, c.z, 2.0f * r * t) & 0x10000)) return;
  if ((source ? obj->pointsrc3d.get() : obj->pointdst3d.get()) == nullptr) return;
  int f = 0;
  while (f < obj->nbface) {
    const int at = f;
    const int polygons = projectfaces(s, obj, source, &f, g_vertex, runvertices, g_count, runpolygons);
    // A run that moved on is submitted, and the loop goes on from the new face. No movement means
    // that the very first face did not fit an empty buffer, or that there is no face array.
    if (f != at) {
      submit(g_vertex, g_count, polygons);
      continue;
    }
    if (at >= obj->nbface || obj->face.get() == nullptr) break;
    // A face of more points than a run holds, projected on its own.
    const int nb = obj->face[at].nbpoint;
    vk_tshadow3dvertex *big =
        static_cast<vk_tshadow3dvertex *>(std::malloc(static_cast<size_t>(nb) * sizeof(vk_tshadow3dvertex)));
    if (big == nullptr) {
      // Without memory only this face loses its shadow; the faces after it are still projected.
      f = at + 1;
      continue;
    }
    // The room is for this face and one polygon. If the face turns out to give none, the call goes
    // on to later faces that fit, so f may move by more than one.
    const int one = projectfaces(s, obj, source, &f, big, nb, g_count, 1);
    submit(big, g_count, one);
    std::free(big);
    // Guards against looping for ever on a face that is not taken even with room of its own size.
    if (f == at) break;
  }
}

// The common start of both projections.
void start(float posx, float posy, float posz, const vk_tmatrix *matrix) {
  // Camera and shader are set before any polygon is submitted, and also when the projection then
  // draws nothing.
  vk_render_camera(posx, posy, posz, matrix);
  vk_render_shader(0, g.material, g.color[0], g.color[1], g.color[2], g.color[3], g.render);
}

}  // namespace

float vk_shadow3d_getprecision() { return g.precision; }
void vk_shadow3d_setprecision(float precision) {
  // A value outside the range, NaN included, leaves the old precision in place without a report.
  if (precision >= 0.0f && precision < 32768.0f) g.precision = precision;
}
int vk_shadow3d_getcollisionid() { return g.collisionid; }
void vk_shadow3d_setcollisionid(int collisionid) { g.collisionid = collisionid; }
int vk_shadow3d_getmaterial() { return g.material; }
void vk_shadow3d_setmaterial(int material) { g.material = material; }
int vk_shadow3d_getrender() { return g.render; }
void vk_shadow3d_setrender(int render) { g.render = render; }

void vk_shadow3d_getcolor(int *alpha, int *red, int *green, int *blue) {
  *alpha = g.color[0];
  *red = g.color[1];
  *green = g.color[2];
  *blue = g.color[3];
}

void vk_shadow3d_setcolor(int alpha, int red, int green, int blue) {
  const int in[4] = {alpha, red, green, blue};
  for (int k = 0; k < 4; k++) g.color[k] = in[k] < 0 ? 0 : (in[k] > 255 ? 255 : in[k]);
}

void vk_shadow3d_setlight(vk_tshadow3dlight *light, float planeposx, float planeposy, float planeposz,
                          float planenormx, float planenormy, float planenormz, float lightx, float lighty,
                          float lightz, float lightradius) {
  vk_tshadow3dlight &s = *light;
  s = {};
  s.px = planeposx, s.py = planeposy, s.pz = planeposz;
  vec n = {planenormx, planenormy, planenormz};
  const float len = std::sqrt(dot(n, n));
  // A zero normal stays zero, which makes k and each distance along it 0, so that no vertex is
  // kept.
  if (len != 0.0f) n = {planenormx / len, planenormy / len, planenormz / len};
  s.nx = n.x, s.ny = n.y, s.nz = n.z;
  s.lx = lightx, s.ly = lighty, s.lz = lightz;
  s.radius = lightradius;
  s.k = dot(n, sub({s.px, s.py, s.pz}, {s.lx, s.ly, s.lz}));
  // The precision is read here once; a later vk_shadow3d_setprecision does not reach a light
  // already set up.
  s.liftx = n.x * g.precision, s.lifty = n.y * g.precision, s.liftz = n.z * g.precision;
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // Texture coordinates come from the two axes that the normal points along least, so the texture
  // is not squeezed. A normal of (0, 1, 0) gives 2, the axes x and z; a tie for the largest, such
  // as x and y equal, also gives 2.
  s.axes = ax > ay && ax > az ? 0 : (az > ax && az > ay ? 1 : 2);
}

int vk_shadow3d_projectfaces(vk_tshadow3dlight *light, vk_tobj3d *obj, int source, int *face,
                             vk_tshadow3dvertex *vertex, int capacity, int *count, int maxpolygon) {
  if (light == nullptr || obj == nullptr || face == nullptr || vertex == nullptr || count == nullptr || *face < 0 ||
      capacity < 0 || maxpolygon < 0)
    return 0;
  // A result of 0 with *face moved means that the faces passed gave no polygon. With *face unmoved
  // nothing could be taken, and calling again with the same room would not help.
  return projectfaces(*light, obj, source != 0, face, vertex, capacity, count, maxpolygon);
}

void vk_shadow3d_projectsrc(float posx, float posy, float posz, const vk_tmatrix *matrix, int numobj3d,
                            vk_tscn3d *scene, float planeposx, float planeposy, float planeposz, float planenormx,
                            float planenormy, float planenormz, float lightx, float lighty, float lightz,
                            float lightradius) {
  vk_profile_beginelementtime(vk_profileelementid_shadow);
  start(posx, posy, posz, matrix);
  vk_tshadow3dlight s;
  vk_shadow3d_setlight(&s, planeposx, planeposy, planeposz, planenormx, planenormy, planenormz, lightx, lighty, lightz,
                       lightradius);
  if (scene && scene->obj3d && numobj3d >= 0 && numobj3d < scene->nbobj3d) {
    vk_tobj3d *obj = scene->obj3d.get() + numobj3d;
    // The sphere's offset is added to the position alone, matching the space of pos + source
    // points that the faces use.
    vec centre = {obj->pos.x + obj->spherepos.x, obj->pos.y + obj->spherepos.y, obj->pos.z + obj->spherepos.z};
    object(s, {posx, posy, posz, matrix}, obj, centre, true);
  }
  vk_profile_endelementtime(vk_profileelementid_shadow);
}

void vk_shadow3d_projectdst(float posx, float posy, float posz, const vk_tmatrix *matrix, vk_tscn3d *scene,
                            float planeposx, float planeposy, float planeposz, float planenormx, float planenormy,
                            float planenormz, float lightx, float lighty, float lightz, float lightradius) {
  vk_profile_beginelementtime(vk_profileelementid_shadow);
  start(posx, posy, posz, matrix);
  vk_tshadow3dlight s;
  vk_shadow3d_setlight(&s, planeposx, planeposy, planeposz, planenormx, planenormy, planenormz, lightx, lighty, lightz,
                       lightradius);
  for (int i = 0; scene && scene->obj3d && i < scene->nbobj3d; i++) {
    vk_tobj3d *obj = scene->obj3d.get() + i;
    if ((obj->flag & vk_obj3d_flaghidden) || !obj->pointdst3d) continue;
    vec centre = {obj->posdst.x + obj->sphereposdst.x, obj->posdst.y + obj->sphereposdst.y,
                  obj->posdst.z + obj->sphereposdst.z};
    // The same s serves all objects, so the texture base runs on from one object to the next in
    // scene order.
    object(s, {posx, posy, posz, matrix}, obj, centre, false);
  }
  vk_profile_endelementtime(vk_profileelementid_shadow);
}
