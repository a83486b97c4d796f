// Planar shadows projected from a point light.
#include "eng3d/vk_shadow3d.h"

#include <cmath>

#include "core/vk_profile.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_render.h"

namespace {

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
  if (a > -2147483648.0f && a < 2147483648.0f) return a - static_cast<float>(static_cast<int>(a) & 255);
  double t = std::trunc(static_cast<double>(a));
  double low = std::fmod(t, 256.0);
  if (low < 0) low += 256.0;
  if (!(low == low)) low = 0;
  return a - static_cast<float>(low);
}

// One projection's fixed values.
struct projection {
  float camx, camy, camz;
  const vk_tmatrix *camera;
  vec p, n, l;
  float radius;
  int axes;  // 0: (z, y), 1: (x, y), 2: (x, z)
  float a0, b0;  // the texture base of the current polygon
};

void coords(const projection &s, vec w, float *a, float *b) {
  if (s.axes == 0) {
    *a = w.z;
    *b = w.y;
  } else if (s.axes == 1) {
    *a = w.x;
    *b = w.y;
  } else {
    *a = w.x;
    *b = w.z;
  }
}

// Projects one object; point(i) gives its point i in the space of the projection.
template <typename Point>
void object(projection &s, vk_tobj3d *obj, vec centre, Point point) {
  const float r = obj->sphere;
  const vec v = sub(centre, s.l);
  if (!((r + s.radius) * (r + s.radius) > dot(v, v))) return;
  const vec pl = sub(s.p, s.l);
  if (!(s.radius * s.radius > dot(pl, pl))) return;
  const float m = dot(s.n, v);
  if (m == 0.0f) return;
  const float k = dot(s.n, pl);
  const float t = k / m;
  if (!(t > 1.0f)) return;
  const vec c = {s.l.x + t * v.x, s.l.y + t * v.y, s.l.z + t * v.z};
  if (!(vk_eng3d_checkspherevisibility(s.camx, s.camy, s.camz, s.camera, c.x, c.y, c.z, 2.0f * r * t) & 0x10000))
    return;
  for (int f = 0; f < obj->nbface; f++) {
    const vk_tobj3dface &face = obj->face[f];
    if (face.flag & vk_obj3dface_flaglast) continue;
    vk_profile_addelementcount(vk_profileelementid_shadowprimitive, 1);
    if (!vk_obj3d_isfacevalid(obj, &face)) continue;
    const vk_tobj3dpointface *pf = obj->pointface.get() + face.firstpointface;
    if (!(face.flag & vk_obj3dface_flagtwosided)) {
      if (face.nbpoint < 3) continue;
      vec p0 = point(pf[0].pointindex), lp = sub(s.l, p0);
      bool lit = false;
      for (int j = 1; j + 1 < face.nbpoint && !lit; j++) {
        vec pj = point(pf[j].pointindex), pk = point(pf[j + 1].pointindex);
        lit = dot(cross(sub(pj, p0), sub(pk, pj)), lp) > 0.0f;
      }
      if (!lit) continue;
    }
    vk_profile_addelementcount(vk_profileelementid_shadowprimitive, 1);
    vk_render_begin(vk_render_polygon3d);
    for (int q = 0; q < face.nbpoint; q++) {
      const vec d = sub(point(pf[q].pointindex), s.l);
      const float sd = dot(s.n, d);
      if (sd == 0.0f) continue;
      const float ks = k / sd;
      if (ks < 1.0f) continue;
      const vec w = {s.l.x + d.x * ks + s.n.x * g.precision, s.l.y + d.y * ks + s.n.y * g.precision,
                     s.l.z + d.z * ks + s.n.z * g.precision};
      float a, b;
      coords(s, w, &a, &b);
      if (q == 0) {
        s.a0 = base(a);
        s.b0 = base(b);
      }
      vk_render_vertex(w.x, w.y, w.z, 255.0f, 255.0f, 255.0f, 255.0f);
      vk_render_mapchannel(a - s.a0, b - s.b0);
    }
    vk_render_end();
  }
}

// The common start of both projections; false when nothing is to be drawn.
projection start(float posx, float posy, float posz, const vk_tmatrix *matrix, float px, float py, float pz, float nx,
                 float ny, float nz, float lx, float ly, float lz, float radius) {
  projection s = {};
  s.camx = posx;
  s.camy = posy;
  s.camz = posz;
  s.camera = matrix;
  s.p = {px, py, pz};
  s.n = {nx, ny, nz};
  float len = std::sqrt(dot(s.n, s.n));
  if (len != 0.0f) s.n = {nx / len, ny / len, nz / len};
  s.l = {lx, ly, lz};
  s.radius = radius;
  float ax = std::fabs(s.n.x), ay = std::fabs(s.n.y), az = std::fabs(s.n.z);
  s.axes = ax > ay && ax > az ? 0 : (az > ax && az > ay ? 1 : 2);
  vk_render_camera(posx, posy, posz, matrix);
  vk_render_shader(0, g.material, g.color[0], g.color[1], g.color[2], g.color[3], g.render);
  return s;
}

}  // namespace

float vk_shadow3d_getprecision() { return g.precision; }
void vk_shadow3d_setprecision(float precision) {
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

void vk_shadow3d_projectsrc(float posx, float posy, float posz, const vk_tmatrix *matrix, int numobj3d,
                            vk_tscn3d *scene, float planeposx, float planeposy, float planeposz, float planenormx,
                            float planenormy, float planenormz, float lightx, float lighty, float lightz,
                            float lightradius) {
  vk_profile_beginelementtime(vk_profileelementid_shadow);
  projection s = start(posx, posy, posz, matrix, planeposx, planeposy, planeposz, planenormx, planenormy, planenormz,
                       lightx, lighty, lightz, lightradius);
  if (scene && scene->obj3d && numobj3d >= 0 && numobj3d < scene->nbobj3d) {
    vk_tobj3d *obj = scene->obj3d.get() + numobj3d;
    vec centre = {obj->pos.x + obj->spherepos.x, obj->pos.y + obj->spherepos.y, obj->pos.z + obj->spherepos.z};
    object(s, obj, centre, [obj](int i) {
      const vk_tvector3 &p = obj->pointsrc3d[i];
      return vec{obj->pos.x + p.x, obj->pos.y + p.y, obj->pos.z + p.z};
    });
  }
  vk_profile_endelementtime(vk_profileelementid_shadow);
}

void vk_shadow3d_projectdst(float posx, float posy, float posz, const vk_tmatrix *matrix, vk_tscn3d *scene,
                            float planeposx, float planeposy, float planeposz, float planenormx, float planenormy,
                            float planenormz, float lightx, float lighty, float lightz, float lightradius) {
  vk_profile_beginelementtime(vk_profileelementid_shadow);
  projection s = start(posx, posy, posz, matrix, planeposx, planeposy, planeposz, planenormx, planenormy, planenormz,
                       lightx, lighty, lightz, lightradius);
  for (int i = 0; scene && scene->obj3d && i < scene->nbobj3d; i++) {
    vk_tobj3d *obj = scene->obj3d.get() + i;
    if ((obj->flag & vk_obj3d_flaghidden) || !obj->pointdst3d) continue;
    vec centre = {obj->posdst.x + obj->sphereposdst.x, obj->posdst.y + obj->sphereposdst.y,
                  obj->posdst.z + obj->sphereposdst.z};
    object(s, obj, centre, [obj](int i) { return of(obj->pointdst3d[i]); });
  }
  vk_profile_endelementtime(vk_profileelementid_shadow);
}
