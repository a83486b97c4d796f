// World collision and sector queries: the sector that holds a point (inside tests of the sector
// scenes' root objects, then their bounding spheres), the portal links, and the moving cylinder
// and sphere tests chained over the sectors near the path, which write the collision registers.
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "world/vk_world3d.h"

namespace {

// False for a null world, a missing sector array, and the index -1 that stands for "no sector", so
// callers can pass a search result straight in.
bool insector(vk_tworld3d *world, int i) { return world && world->sector && i >= 0 && i < world->nbsector; }

// The root objects of a sector's scene from the last to the first; visit returns true to stop.
template <class F>
bool eachroot(vk_tworld3d *world, int numsector, F visit) {
  // The sector index is used unchecked here, so callers must have validated it first.
  vk_tscn3d *scene = world->sector[numsector].scn3d;
  if (scene == nullptr || scene->obj3d == nullptr || scene->parentobj3d == nullptr) return false;
  for (int k = scene->nbparentobj3d - 1; k >= 0; k--) {
    const int at = scene->parentobj3d[k];
    // A root index outside the scene's object array is skipped instead of ending the walk.
    if (at < 0 || at >= scene->nbobj3d) continue;
    if (visit(scene->obj3d.get() + at)) return true;
  }
  return false;
}

// Only a result of exactly 1 from the object test counts as inside; the walk stops at the first
// root that gives it.
bool inside(vk_tworld3d *world, int numsector, float x, float y, float z) {
  return eachroot(world, numsector, [&](vk_tobj3d *o) { return vk_obj3d_testcol3dinsidesrc(o, x, y, z) == 1; });
}

// The sphere's centre is the object's position plus its sphere offset, with no rotation applied.
float spheredistance(const vk_tobj3d *o, float x, float y, float z) {
  return vk_math_getdistpoint(x, y, z, o->pos.x + o->spherepos.x, o->pos.y + o->spherepos.y, o->pos.z + o->spherepos.z);
}

void setnormal(float *nx, float *ny, float *nz, float x, float y, float z) {
  if (nx) *nx = x;
  if (ny) *ny = y;
  if (nz) *nz = z;
}

// A contact of the scene test in sector i: the registers name the world and the sector.
void contact(int i, float nx, float ny, float nz, float *normx, float *normy, float *normz) {
  vk_eng3d_setcol3dtype(vk_eng3dcol3dinfo_typeworld);
  vk_eng3d_setcol3dsector(i);
  setnormal(normx, normy, normz, nx, ny, nz);
}

}  // namespace

// Exact inside tests come first, the hint sector before the others from last to first. Bounding
// spheres are consulted only when no root object contains the point.
int vk_world3d_testsector(vk_tworld3d *world, int lastsector, float posx, float posy, float posz) {
  if (world == nullptr || world->sector == nullptr) return -1;
  const int hint = insector(world, lastsector) ? lastsector : -1;
  if (hint != -1 && inside(world, hint, posx, posy, posz)) return hint;
  for (int i = world->nbsector - 1; i >= 0; i--)
    if (i != hint && inside(world, i, posx, posy, posz)) return i;
  // In the sphere pass the hint wins outright, even if another sector's sphere centre is nearer,
  // so a point between sectors tends to stay where it was.
  if (hint != -1 &&
      eachroot(world, hint, [&](vk_tobj3d *o) { return spheredistance(o, posx, posy, posz) <= o->sphere; }))
    return hint;
  int chosen = -1;
  float best = 0.0f;
  for (int i = world->nbsector - 1; i >= 0; i--) {
    eachroot(world, i, [&](vk_tobj3d *o) {
      const float d = spheredistance(o, posx, posy, posz);
      // Strictly nearer is required, so the first one found keeps a tie: with distance 4 in both
      // sector 3 and sector 1, the downward loop returns 3.
      if (d <= o->sphere && (chosen == -1 || d < best)) {
        chosen = i;
        best = d;
      }
      // Returning false keeps the walk going, since all roots must be compared to find the
      // nearest.
      return false;
    });
  }
  return chosen;
}

// An invalid index counts as linked, so a point in no sector (-1) makes the collision tests try
// every sector. Links are one-way: only the source's portals are searched.
int vk_world3d_issectorlinked(vk_tworld3d *world, int sectorsrc, int sectordst) {
  if (!insector(world, sectorsrc) || !insector(world, sectordst) || sectorsrc == sectordst) return 1;
  const vk_tworld3dsector &s = world->sector[sectorsrc];
  for (int k = 0; s.portal && k < s.nbportal; k++)
    if (s.portal[k].sector == sectordst) return 1;
  return 0;
}

int vk_world3d_testcol3dcylinder(vk_tworld3d *world, int id, float startx, float starty, float startz, float radius,
                                 float *endx, float *endy, float *endz, float *normx, float *normy, float *normz) {
  if (world == nullptr || endx == nullptr || endy == nullptr || endz == nullptr) return 0;
  setnormal(normx, normy, normz, 0.0f, 0.0f, 0.0f);
  const int f = vk_world3d_testsector(world, -1, startx, starty, startz);
  // Both end sectors are found before the loop, because the sector tests receive the end point by
  // address. With f = 0, g = 2 and a single portal from 0 to 1, sectors 0, 1 and 2 are tested.
  const int g = vk_world3d_testsector(world, f, *endx, *endy, *endz);
  int result = 0;
  for (int i = 0; world->sector && i < world->nbsector; i++) {
    if (!vk_world3d_issectorlinked(world, f, i) && !vk_world3d_issectorlinked(world, g, i)) continue;
    vk_tworld3dsector &s = world->sector[i];
    int obj = -1, face = -1;
    float nx = 0, ny = 0, nz = 0;
    // The start stays fixed while each sector gets the end point as the previous one left it. The
    // last contact supplies the normal and registers.
    if (vk_scn3d_testcol3dcylinderoctree(s.scn3d, &s.octree, id, startx, starty, startz, radius, endx, endy, endz, &obj,
                                         &face, &nx, &ny, &nz)) {
      contact(i, nx, ny, nz, normx, normy, normz);
      result = 1;
    }
  }
  return result;
}

int vk_world3d_testcol3dsphere(vk_tworld3d *world, int id, float startx, float starty, float startz, float radius,
                               float *endx, float *endy, float *endz, float *normx, float *normy, float *normz) {
  // The end point is output only here: it begins at the start position, and is returned so when no
  // sector is tested.
  if (endx) *endx = startx;
  if (endy) *endy = starty;
  if (endz) *endz = startz;
  setnormal(normx, normy, normz, 0.0f, 0.0f, 0.0f);
  if (world == nullptr || endx == nullptr || endy == nullptr || endz == nullptr) return 0;
  const int f = vk_world3d_testsector(world, -1, startx, starty, startz);
  float x = startx, y = starty, z = startz;
  int result = 0;
  for (int i = 0; world->sector && i < world->nbsector; i++) {
    if (!vk_world3d_issectorlinked(world, f, i)) continue;
    vk_tworld3dsector &s = world->sector[i];
    int obj = -1, face = -1;
    float nx = 0, ny = 0, nz = 0;
    if (vk_scn3d_testcol3dsphereoctree(s.scn3d, &s.octree, id, x, y, z, radius, endx, endy, endz, &obj, &face, &nx, &ny,
                                       &nz)) {
      contact(i, nx, ny, nz, normx, normy, normz);
      result = 1;
    }
    // The next sector starts from the position this one left, so results accumulate in index
    // order; f is still the sector of the original start.
    x = *endx;
    y = *endy;
    z = *endz;
  }
  return result;
}
