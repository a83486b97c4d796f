// Scene lighting: the environment colour, the bakes on the source colours, the per-frame ambient,
// omni and parallel lights on the destination colours (split over the worker pool by runs of
// cells), and the static positioned ambient and omni lights that walk a sector's octree.
// Every sum is clamped to 0..255, so a negative colour darkens instead of wrapping.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "core/vk_thread.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

// A cell with either flag is passed over by the per-object lights and is not marked as lit.
constexpr uint32_t kskip = vk_obj3d_flaghidden | vk_obj3d_flaggeomnolightning;
// With one of these flags set, omni and parallel scale the light by the angle to the point's
// normal; without them the normal is ignored.
constexpr uint32_t knormallight = vk_obj3d_flagforcenormal | vk_obj3d_flagenvlight | vk_obj3d_flagenvmap |
                                  vk_obj3d_flagrefmap | vk_obj3d_flagabsmap | vk_obj3d_flagembossbumpmap;
constexpr int kprofilelight = 6;

// Saturates to a byte: 250 + 10 = 260 is stored as 255, and 5 - 20 = -15 as 0.
inline uint8_t clampcolor(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
// Adds three colour components to bytes 1 to 3; byte 0 is left as it is, so lighting does not
// change it.
inline void addcolor(uint8_t *argb, const int *c) {
  for (int k = 0; k < 3; k++) argb[k + 1] = clampcolor(argb[k + 1] + c[k]);
}
inline float dist2(const vk_tvector3 &a, const vk_tvector3 &b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// What one light operation hands its per-object step.
struct light {
  // Selects the routine in step, which takes a value it has no case for as parallel.
  int kind;
  int color[3];
  // Filled for the parallel light alone: the attenuated, already truncated colour as floats, to be
  // scaled by the normal's angle.
  float colorf[3];
  vk_tvector3 pos;  // light position
  float radius;
  // Unit length, or zero when the light sits on the reference position; a zero direction leaves
  // normal-lit cells unchanged.
  vk_tvector3 dir;  // parallel light: the direction towards the light
  // Picks the space of points and sphere centres: source points plus the cell's position when
  // true, the transformed copies when false.
  bool staticform;
  // static forms: the camera
  vk_tvector3 camera;
  vk_tmatrix matrix;
};

enum { kaddambientdst, kmulambientdst, komni, kparallel, kaddambientstatic };

// The normal of a point, or null when the object has none there.
inline const vk_tvector3 *normalat(const vk_tobj3d *obj, int index) {
  // Normals are indexed by point, not by face point; omni and parallel skip a face point that gets
  // null here.
  if (!obj->normaldst || index < 0 || index >= obj->nbnormal) return nullptr;
  return obj->normaldst.get() + index;
}

// The point of a face point in the light's space, false when the face point names no point.
inline bool pointat(const vk_tobj3d *obj, int index, bool staticform, vk_tvector3 *p) {
  if (index < 0 || index >= obj->nbpoint) return false;
  if (staticform) {
    if (!obj->pointsrc3d) return false;
    const vk_tvector3 &s = obj->pointsrc3d[index];
    *p = {s.x + obj->pos.x, s.y + obj->pos.y, s.z + obj->pos.z};
  } else {
    if (!obj->pointdst3d) return false;
    *p = obj->pointdst3d[index];
  }
  return true;
}

// Must use the same space as pointat for a given staticform, or the sphere test would reject cells
// whose points the light reaches.
inline vk_tvector3 spherecentre(const vk_tobj3d *obj, bool staticform) {
  if (staticform) return {obj->pos.x + obj->spherepos.x, obj->pos.y + obj->spherepos.y, obj->pos.z + obj->spherepos.z};
  return {obj->posdst.x + obj->sphereposdst.x, obj->posdst.y + obj->sphereposdst.y,
          obj->posdst.z + obj->sphereposdst.z};
}

// Adds the same colour to the whole cell, with no distance test; staticobject does that test first
// for the positioned form.
void ambientdst(vk_tobj3d *obj, const light &l) {
  if (obj->flag & kskip) return;
  // lightreset gives lit cells their source colours back at the end of a display, so a light that
  // writes colordst has to raise this flag.
  obj->flag |= vk_obj3d_flagdynamiclightset;
  for (int i = 0; obj->pointface && i < obj->nbpointface; i++) addcolor(obj->pointface[i].colordst, l.color);
}

// Overwrites colordst from colorsrc, so light added earlier in the frame is lost; apply it before
// the adding lights. The factor is in 256ths: 128 turns a source of 200 into 100, and 256 leaves
// it at 200.
void mulambientdst(vk_tobj3d *obj, const light &l) {
  if (obj->flag & kskip) return;
  obj->flag |= vk_obj3d_flagdynamiclightset;
  for (int i = 0; obj->pointface && i < obj->nbpointface; i++) {
    vk_tobj3dpointface &pf = obj->pointface[i];
    // The 64-bit product holds for a factor of any int size, and after the shift it fits an int
    // again for the clamp.
    for (int k = 0; k < 3; k++)
      pf.colordst[k + 1] = clampcolor(static_cast<int>(static_cast<int64_t>(l.color[k]) * pf.colorsrc[k + 1] >> 8));
  }
}

// Lights the face points within the radius, fading linearly to nothing at its edge. Static lights
// use it too, with source-space positions, and also write colordst.
void omni(vk_tobj3d *obj, const light &l) {
  if (obj->flag & kskip) return;
  float r = obj->sphere;
  // Squared sphere-against-sphere test, which spares a root. Written as a negated comparison, it
  // also rejects the cell when a value is not a number.
  if (!((l.radius + r) * (l.radius + r) > dist2(spherecentre(obj, l.staticform), l.pos))) return;
  obj->flag |= vk_obj3d_flagdynamiclightset;
  bool normal = (obj->flag & knormallight) != 0;
  float r2 = l.radius * l.radius;
  for (int i = 0; obj->pointface && i < obj->nbpointface; i++) {
    vk_tobj3dpointface &pf = obj->pointface[i];
    vk_tvector3 p;
    if (!pointat(obj, pf.pointindex, l.staticform, &p)) continue;
    float e2 = dist2(p, l.pos);
    // Past this test the distance is below the radius, so the falloff term stays in range and the
    // root is taken for lit points only.
    if (!(e2 < r2)) continue;
    float e = vk_driver_sqrt(e2);
    float k;
    if (normal) {
      const vk_tvector3 *n = normalat(obj, pf.pointindex);
      if (n == nullptr) continue;
      vk_tvector3 d = {0, 0, 0};
      // A point exactly on the light has no direction: d stays zero, so a normal-lit cell gets
      // nothing there, while the branch without normals gives full colour.
      if (e != 0) d = {(l.pos.x - p.x) / e, (l.pos.y - p.y) / e, (l.pos.z - p.z) / e};
      k = d.x * n->x + d.y * n->y + d.z * n->z;
      if (!(k > 0)) continue;
      // With a dot product of 0.5, a distance of 25 and a radius of 100, k is 0.5 * 0.75 = 0.375,
      // and a light component of 200 adds 75.
      k = k * (1.0f - e / l.radius);
    } else {
      k = 1.0f - e / l.radius;
    }
    if (!(k > 0)) continue;
    int c[3];
    for (int q = 0; q < 3; q++) c[q] = static_cast<int>(k * static_cast<float>(l.color[q]));
    addcolor(pf.colordst, c);
  }
}

// The radius only decides whether the cell's sphere is reached; after that its points are lit
// whatever their own distance, since the fading is already in the colour.
void parallel(vk_tobj3d *obj, const light &l) {
  if (obj->flag & kskip) return;
  float r = obj->sphere;
  if (!((l.radius + r) * (l.radius + r) > dist2(spherecentre(obj, false), l.pos))) return;
  obj->flag |= vk_obj3d_flagdynamiclightset;
  bool normal = (obj->flag & knormallight) != 0;
  for (int i = 0; obj->pointface && i < obj->nbpointface; i++) {
    vk_tobj3dpointface &pf = obj->pointface[i];
    if (!normal) {
      addcolor(pf.colordst, l.color);
      continue;
    }
    const vk_tvector3 *n = normalat(obj, pf.pointindex);
    if (n == nullptr) continue;
    float k = l.dir.x * n->x + l.dir.y * n->y + l.dir.z * n->z;
    if (!(k > 0)) continue;
    int c[3];
    for (int q = 0; q < 3; q++) c[q] = static_cast<int>(l.colorf[q] * k);
    addcolor(pf.colordst, c);
  }
}

// Runs on pool threads as well as on the caller, and writes nothing outside the cell it is given,
// so runs must not overlap.
void step(vk_tobj3d *obj, const light &l) {
  switch (l.kind) {
    case kaddambientdst:
    case kaddambientstatic:
      ambientdst(obj, l);
      break;
    case kmulambientdst:
      mulambientdst(obj, l);
      break;
    case komni:
      omni(obj, l);
      break;
    default:
      parallel(obj, l);
      break;
  }
}

// A job: pointer 1 its first (highest) cell, int 2 the number of cells, pointer 3 the light.
void job(int slot) {
  // The pointer names the highest cell and the loop walks down from it, so a run of n cells needs
  // n - 1 cells below the first.
  auto *first = static_cast<vk_tobj3d *>(vk_thread_getvoidparameter(slot, 1));
  int n = vk_thread_getintparameter(slot, 2);
  auto *l = static_cast<const light *>(vk_thread_getvoidparameter(slot, 3));
  for (int i = 0; i < n; i++) step(first - i, *l);
}

// Parameters go in before vk_thread_create starts the job. The job casts the light back to const
// and does not read parameter 0.
void post(int slot, vk_tscn3d *scene, vk_tobj3d *first, int count, const light *l) {
  vk_thread_setvoidparameter(slot, 0, scene);
  vk_thread_setvoidparameter(slot, 1, first);
  vk_thread_setintparameter(slot, 2, count);
  vk_thread_setvoidparameter(slot, 3, const_cast<light *>(l));
  vk_thread_create(slot, job);
}

// The per-object step on every cell: on the caller from the last cell down, or in equal runs over
// the pool with the remainder on the caller; returns after every job has ended.
void split(vk_tscn3d *scene, const light &l) {
  int total = scene->nbobj3d, n = vk_scn3dintern::getnbcore();
  if (total <= 0 || !scene->obj3d) return;
  if (n < 2) {
    for (int i = total - 1; i >= 0; i--) step(scene->obj3d.get() + i, l);
    return;
  }
  // Bounds the runs to what the two arrays hold: one per core plus one for a remainder.
  if (n > vk_thread_nbparameter) n = vk_thread_nbparameter;
  int first[vk_thread_nbparameter + 1], count[vk_thread_nbparameter + 1];
  int runs = vk_scn3dintern::plan(total, n, first, count);
  // Ten cells on 4 cores give 10 / 4 = 2, so four runs go to the pool and the remainder keeps slot
  // 0. Three cells on 4 cores give 0, so nothing is posted to the pool.
  int posted = total / n > 0 ? n : 0;
  // The jobs read the light from engine memory (slot parameters hold 32-bit references).
  auto *shared = static_cast<light *>(vk_mem_copyalloc(&l, sizeof l, VK_HERE));
  for (int k = 0; k < runs; k++) {
    int slot = 0;
    if (k < posted) {
      slot = vk_thread_getwaiting();
      vk_thread_release(slot);
    }
    post(slot, scene, scene->obj3d.get() + first[k], count[k], shared);
  }
  // Has to come before the free below: running jobs still read the shared light.
  vk_thread_releaseall();
  vk_mem_dealloc(shared, VK_HERE);
}

// The static lights walk the octree with the parameters of the light being applied.
struct staticwalk {
  vk_tscn3d *scene;
  light l;
  // Set for the static ambient with two or more cores; the static omni light stays on the calling
  // thread.
  bool pooled;
  light *shared;  // the light in engine memory, for the jobs
};

bool cameravisible(const light &l, const vk_tvector3 &c, float r) {
  return (vk_eng3d_checkspherevisibility(l.camera.x, l.camera.y, l.camera.z, &l.matrix, c.x, c.y, c.z, r) &
          vk_obj3d_flagvisible) != 0;
}

// Tests run from cheapest to dearest: flags, camera view, then the light's reach.
void staticobject(staticwalk *w, vk_tobj3d *obj) {
  if (obj->flag & kskip) return;
  vk_tvector3 s = spherecentre(obj, true);
  if (!cameravisible(w->l, s, obj->sphere)) return;
  // omni makes its own sphere test against the light, so the one below serves the ambient case,
  // where ambientdst has none.
  if (w->l.kind == komni) {
    omni(obj, w->l);
    return;
  }
  float rr = w->l.radius + obj->sphere;
  if (!(rr * rr > dist2(s, w->l.pos))) return;
  if (!w->pooled) {
    ambientdst(obj, w->l);
    return;
  }
  // One job per cell, reading the shared copy of the light rather than this walk's own.
  int slot = vk_thread_getwaiting();
  vk_thread_release(slot);
  post(slot, w->scene, obj, 1, w->shared);
}

int staticcallback(float posx, float posy, float posz, float sizex, float sizey, float sizez, float sphere,
                   void *element, void *user) {
  auto *w = static_cast<staticwalk *>(user);
  // The walk reports both cells and nodes here: a non-null element is a cell to light, a null one
  // is a node to accept with 0 or reject with -1.
  if (element) {
    auto *obj = static_cast<vk_tobj3d *>(element);
    // Only cells of this scene are lit.
    if (vk_scn3d_getobj3dindex(w->scene, obj) >= 0) staticobject(w, obj);
    return 0;
  }
  const light &l = w->l;
  if (!(vk_eng3d_checkspherevisibility(l.camera.x, l.camera.y, l.camera.z, &l.matrix, posx, posy, posz, sphere) &
        vk_obj3d_flagvisible))
    return -1;
  if (!(vk_eng3d_checkboxvisibility(l.camera.x, l.camera.y, l.camera.z, &l.matrix, posx, posy, posz, sizex, sizey,
                                    sizez) &
        vk_obj3d_flagvisible))
    return -1;
  float dx = l.pos.x - posx, dy = l.pos.y - posy, dz = l.pos.z - posz;
  float nr = sphere + l.radius;
  if (!(nr * nr > dx * dx + dy * dy + dz * dz)) return -1;
  // Box test per axis, with the sizes taken as half extents from the centre: for a half size of 10
  // and a radius of 5, a distance of 14 passes (10 > 9) and 16 is rejected (10 > 11 fails).
  if (!(sizex > (dx < 0 ? -dx : dx) - l.radius) || !(sizey > (dy < 0 ? -dy : dy) - l.radius) ||
      !(sizez > (dz < 0 ? -dz : dz) - l.radius))
    return -1;
  return 0;
}

// Without a usable octree it tries the scene's cells one by one, with the same tests per cell.
void staticlight(vk_tscn3d *scene, vk_toctree *octree, const light &l, bool pooled) {
  staticwalk w{scene, l, pooled, nullptr};
  if (pooled) w.shared = static_cast<light *>(vk_mem_copyalloc(&l, sizeof l, VK_HERE));
  if (octree && octree->nbnode > 0 && octree->node) {
    vk_eng3d_octree().test(octree, staticcallback, &w);
  } else {
    for (int i = 0; i < scene->nbobj3d; i++) staticobject(&w, scene->obj3d.get() + i);
  }
  if (pooled) {
    vk_thread_releaseall();
    vk_mem_dealloc(w.shared, VK_HERE);
  }
}

// The value initialisation matters: staticform, dir and colorf start false or zero, and callers
// set them only when their light needs them.
light makelight(int kind, int red, int green, int blue, float lightx, float lighty, float lightz, float radius) {
  light l{};
  l.kind = kind;
  l.color[0] = red;
  l.color[1] = green;
  l.color[2] = blue;
  l.pos = {lightx, lighty, lightz};
  l.radius = radius;
  return l;
}

void staticform(int kind, vk_tscn3d *scene, vk_toctree *octree, float camx, float camy, float camz,
                vk_tmatrix *matrix, int red, int green, int blue, float lightx, float lighty, float lightz,
                float radius) {
  if (scene == nullptr) return;
  vk_profile_beginelementtime(kprofilelight);
  // A null matrix or a radius that is not positive lights nothing, but the profile section is
  // still closed below.
  if (radius > 0 && matrix != nullptr) {
    light l = makelight(kind, red, green, blue, lightx, lighty, lightz, radius);
    l.staticform = true;
    l.camera = {camx, camy, camz};
    l.matrix = *matrix;
    staticlight(scene, octree, l, kind == kaddambientstatic && vk_scn3dintern::getnbcore() >= 2);
  }
  vk_profile_endelementtime(kprofilelight);
}

// A value that is not a number fails both comparisons and becomes 0.
inline float clampfloat(float v) { return v > 255.0f ? 255.0f : v >= 0.0f ? v : 0.0f; }

}  // namespace

void vk_scn3d_setenvlightcolor(vk_tscn3d *scene, float red, float green, float blue) {
  if (scene == nullptr) return;
  scene->envlightcolor = {clampfloat(red), clampfloat(green), clampfloat(blue)};
}

// Blackens source and destination colours but keeps byte 0, copying the source's into the
// destination.
void vk_scn3d_clearlight(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &obj = scene->obj3d[i];
    for (int k = 0; obj.pointface && k < obj.nbpointface; k++) {
      vk_tobj3dpointface &pf = obj.pointface[k];
      memset(pf.colorsrc + 1, 0, 3);
      pf.colordst[0] = pf.colorsrc[0];
      memset(pf.colordst + 1, 0, 3);
    }
  }
}

// Bakes into the source colours, so the change outlasts the frame, and clamping cannot be undone:
// 200 plus 100 is stored as 255, and minus 100 then gives 155, not 200.
void vk_scn3d_addambient(vk_tscn3d *scene, int red, int green, int blue) {
  if (scene == nullptr) return;
  int c[3] = {red, green, blue};
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &obj = scene->obj3d[i];
    for (int k = 0; obj.pointface && k < obj.nbpointface; k++) addcolor(obj.pointface[k].colorsrc, c);
  }
}

// Also bakes into the source colours. The factor is a plain float where 1.0 is neutral, unlike the
// 256ths of vk_scn3d_mulambientdst.
void vk_scn3d_mulambient(vk_tscn3d *scene, float red, float green, float blue) {
  if (scene == nullptr) return;
  float f[3] = {red, green, blue};
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &obj = scene->obj3d[i];
    for (int k = 0; obj.pointface && k < obj.nbpointface; k++) {
      uint8_t *c = obj.pointface[k].colorsrc;
      for (int q = 0; q < 3; q++) {
        float v = static_cast<float>(c[q + 1]) * f[q];
        // Out-of-range and non-number products are clamped before the conversion.
        c[q + 1] = v >= 255.0f ? 255 : v > 0.0f ? static_cast<uint8_t>(static_cast<int>(v)) : 0;
      }
    }
  }
}

void vk_scn3d_addambientdst(vk_tscn3d *scene, int red, int green, int blue) {
  if (scene == nullptr) return;
  vk_profile_beginelementtime(kprofilelight);
  split(scene, makelight(kaddambientdst, red, green, blue, 0, 0, 0, 0));
  vk_profile_endelementtime(kprofilelight);
}

void vk_scn3d_mulambientdst(vk_tscn3d *scene, int red, int green, int blue) {
  if (scene == nullptr) return;
  vk_profile_beginelementtime(kprofilelight);
  split(scene, makelight(kmulambientdst, red, green, blue, 0, 0, 0, 0));
  vk_profile_endelementtime(kprofilelight);
}

void vk_scn3d_addambientstatic(vk_tscn3d *scene, vk_toctree *octree, float camx, float camy, float camz,
                               vk_tmatrix *matrix, int red, int green, int blue, float lightx, float lighty,
                               float lightz, float radius) {
  staticform(kaddambientstatic, scene, octree, camx, camy, camz, matrix, red, green, blue, lightx, lighty, lightz,
             radius);
}

void vk_scn3d_addomnistatic(vk_tscn3d *scene, vk_toctree *octree, float camx, float camy, float camz,
                            vk_tmatrix *matrix, int red, int green, int blue, float lightx, float lighty, float lightz,
                            float radius) {
  staticform(komni, scene, octree, camx, camy, camz, matrix, red, green, blue, lightx, lighty, lightz, radius);
}

void vk_scn3d_addomnidst(vk_tscn3d *scene, int red, int green, int blue, float lightx, float lighty, float lightz,
                         float radius) {
  if (scene == nullptr) return;
  vk_profile_beginelementtime(kprofilelight);
  if (radius > 0) split(scene, makelight(komni, red, green, blue, lightx, lighty, lightz, radius));
  vk_profile_endelementtime(kprofilelight);
}

// Treats the light as parallel over the lit cells: direction and fading are measured once, from
// the light to the reference position (pos, posy, posz), and split hands them to the cells. A
// reference position outside the radius means no light at all.
void vk_scn3d_addparallelomnidst(vk_tscn3d *scene, float pos, float posy, float posz, int red, int green, int blue,
                                 float lightx, float lighty, float lightz, float radius) {
  if (scene == nullptr) return;
  vk_profile_beginelementtime(kprofilelight);
  light l = makelight(kparallel, red, green, blue, lightx, lighty, lightz, radius);
  vk_tvector3 v = {pos - lightx, posy - lighty, posz - lightz};
  float v2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (radius > 0 && radius * radius > v2) {
    float e = vk_driver_sqrt(v2);
    l.dir = e != 0 ? vk_tvector3{-v.x / e, -v.y / e, -v.z / e} : v;
    float a = 1.0f - e / radius;
    if (a > 0) {
      for (int k = 0; k < 3; k++) {
        // A reference distance of 25 with a radius of 100 gives a = 0.75, so 200 becomes 150.
        // colorf is taken from the truncated value, so cells with and without normals start from
        // the same strength.
        l.color[k] = static_cast<int>(static_cast<float>(l.color[k]) * a);
        l.colorf[k] = static_cast<float>(l.color[k]);
      }
      split(scene, l);
    }
  }
  vk_profile_endelementtime(kprofilelight);
}
