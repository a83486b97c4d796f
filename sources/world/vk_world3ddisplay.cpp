// World display: the camera, the frame's start and end, the portal walk from the camera's sector
// with the occluders of each drawn sector and the antisectors, the portal, occluder and combined
// visibility tests, and the lights on the drawn sectors.
#include <cmath>
#include <cstring>

#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_scn3dsector.h"
#include "world/vk_world3d.h"

namespace {

// The walk's state for one display: the world, the scene being drawn and the portal object by
// which the walk last left the camera's sector.
vk_tworld3d *g_world = nullptr;
vk_tscn3d *g_scene = nullptr;
// Null until the camera's sector meets a portal in view, then replaced by each such portal in
// turn. All sectors reached through it are tested against its circle, so it has to be set before
// the recursive call.
vk_tobj3d *g_firstportal = nullptr;

// Answers null for a null world, a world with no sector array or a number outside 0 to nbsector -
// 1, so -1 needs no test of its own. Callers rely on this for portal targets and antisector
// numbers.
vk_tworld3dsector *sectorat(vk_tworld3d *world, int numsector) {
  return world && world->sector && numsector >= 0 && numsector < world->nbsector ? world->sector + numsector
                                                                                   : nullptr;
}
vk_tobj3d *objectat(vk_tscn3d *scene, int index) {
  return scene && scene->obj3d && index >= 0 && index < scene->nbobj3d ? scene->obj3d + index : nullptr;
}
// A missing list counts as empty. The accessor below checks neither the list nor k, so loops over
// it must be bounded by this count.
int nboccluder(const vk_tworld3dsector &s) { return s.occluder ? vk_xarray_getnbcell(s.occluder) : 0; }
vk_tworld3doccluder *occluder(const vk_tworld3dsector &s, int k) {
  return static_cast<vk_tworld3doccluder *>(vk_xarray_getcell(s.occluder, k, 0));
}

bool hidden(const vk_tobj3d *obj) { return (obj->flag & vk_obj3d_flaghidden) != 0; }

// The centre of an object's bounding sphere in world space.
vk_tvector3 spherecentre(const vk_tobj3d *obj) {
  return {obj->pos.x + obj->spherepos.x, obj->pos.y + obj->spherepos.y, obj->pos.z + obj->spherepos.z};
}
float cameradistance(const vk_tworld3d *world, const vk_tvector3 &c) {
  return vk_math_getdistpoint(world->posx, world->posy, world->posz, c.x, c.y, c.z);
}

// The screen circle of a portal object (its camera-space sphere centre projected).
struct circle {
  float x, y, r;
};
// Takes the sphere's centre through the object's matrix and posdst, then scales it by 1 /
// (genericfov * Z). With genericfov 0.002 and Z 100 the scale is 5, so a radius of 20 becomes 100
// on screen. Below Z 1 the scale is that of Z 1, which avoids a division by zero and a mirrored
// circle behind the camera.
circle screencircle(const vk_tobj3d *obj) {
  const vk_teng3dstate &e = vk_eng3d_state;
  const float *m = obj->matrix.m;
  const vk_tvector3 &p = obj->spherepos;
  const float X = m[0] * p.x + m[1] * p.y + m[2] * p.z + obj->posdst.x;
  const float Y = m[3] * p.x + m[4] * p.y + m[5] * p.z + obj->posdst.y;
  const float Z = m[6] * p.x + m[7] * p.y + m[8] * p.z + obj->posdst.z;
  const float k = Z >= 1.0f ? 1.0f / (e.genericfov * Z) : 1.0f / e.genericfov;
  return {e.centerxf + X * k, e.centeryf + Y * k, obj->sphere * k};
}
// Compares squares to spare the root, and touching circles count as overlapping. Radii 3 and 4
// with centres 5 apart on both axes give 50 against 49, so they do not overlap.
bool overlap(const circle &a, const circle &b) {
  const float dx = a.x - b.x, dy = a.y - b.y, r = a.r + b.r;
  return dx * dx + dy * dy <= r * r;
}

// A sector's scene takes the world's camera and clock before it is drawn.
void prepare(vk_tworld3d *world, vk_tscn3d *scene) {
  g_scene = scene;
  if (scene == nullptr) return;
  scene->camerapos = {world->posx, world->posy, world->posz};
  scene->matrix1 = world->matrix;
  scene->count = static_cast<uint32_t>(world->displaycounter);
}

// The occluders of sector numsector projected for this frame's tests.
void prepareoccluders(vk_tworld3d *world, int numsector) {
  const vk_tworld3dsector &s = world->sector[numsector];
  const vk_teng3dstate &e = vk_eng3d_state;
  for (int k = 0; k < nboccluder(s); k++) {
    vk_tworld3doccluder &o = *occluder(s, k);
    // Cleared before any rejection below, so an occluder that fails a test this time does not keep
    // the projection and active bit of an earlier frame.
    o.active = 0;
    const bool sphere = o.type == vk_world3doccludertype_sphere;
    if (!sphere && o.type != vk_world3doccludertype_antiportal) continue;
    const float sx = sphere ? o.radius : o.sizex, sy = sphere ? o.radius : o.sizey, sz = sphere ? o.radius : o.sizez;
    // This test reads the sector's rendered flag and its last portal values. Both must be set
    // before this function runs, or occluders would be judged against old values or all be
    // refused.
    if (vk_world3d_issphereboxsectorvisible(world, numsector, o.posx, o.posy, o.posz, o.radius, sx, sy, sz) == 0)
      continue;
    const float *m = world->matrix.m;
    const float depth = m[6] * (o.posx - world->posx) + m[7] * (o.posy - world->posy) + m[8] * (o.posz - world->posz);
    // Depth is the distance along the third row of the camera matrix. The centre must lie strictly
    // between 1 and the far clipping distance. Written as a negation, the test also drops a depth
    // that is not a number.
    if (!(depth > 1.0f && depth < static_cast<float>(e.clippingzmax))) continue;
    // The projection call below works in place: these fields go in as world position and radius
    // and come out as screen values. They must be refilled from the occluder each frame.
    o.screenx = o.posx;
    o.screeny = o.posy;
    o.screenz = o.posz;
    o.screenradius = o.radius;
    o.active |= 1;
    vk_eng3d_getspherevisibilitymin(world->posx, world->posy, world->posz, &world->matrix, &o.screenx, &o.screeny,
                                    &o.screenz, &o.screenradius);
    if (!sphere)
      vk_eng3d_getboxvisibilitymin(world->posx, world->posy, world->posz, &world->matrix, o.posx, o.posy, o.posz, o.sizex,
                                   o.sizey, o.sizez, &o.screenxmin, &o.screenxmax, &o.screenymin, &o.screenymax,
                                   &o.screenzmin, &o.screenzmax);
  }
}

// Draws the sector without a portal: through its octree and occluders when it has them.
void drawwhole(vk_tworld3d *world, int numsector) {
  // Callers have already set the last portal radius to 0 and prepared the occluders. The four
  // zeros take the place of the portal centre and radius that walk passes for a sector seen
  // through a portal.
  const vk_tworld3dsector &s = world->sector[numsector];
  if (s.occluder || s.octree.nbnode > 0)
    vk_scn3d_displaysector(s.scn3d, 0.0f, 0.0f, 0.0f, 0.0f, world, numsector);
  else
    vk_scn3d_display(s.scn3d);
}

// Draws one sector, then recurses depth first through its portals. from is the sector just left,
// or -1 for the camera's own, and entry is the portal object in that sector, null only with -1.
// The recursion ends because a portal in view never leads into a sector already rendered, and a
// sector entered by a hidden portal object returns before its own portals.
void walk(vk_tworld3d *world, int numsector, int from, vk_tobj3d *entry) {
  vk_tworld3dsector &s = world->sector[numsector];
  prepare(world, s.scn3d);
  // Set before the portals are followed, so that a loop of sectors leading back here finds this
  // one already rendered.
  s.flag |= vk_world3dsector_flagconsidered | vk_world3dsector_flagrendered;
  // The order of the two tests matters: entry is null when from is -1, and hidden reads through
  // it.
  if (from == -1 || hidden(entry)) {
    s.lastportalradius = 0.0f;
    prepareoccluders(world, numsector);
    drawwhole(world, numsector);
    if (from != -1) return;  // not followed beyond a hidden portal object
  } else {
    // The portal's sphere is stored before prepareoccluders runs, because the visibility test used
    // there compares each occluder with it.
    const vk_tvector3 c = spherecentre(entry);
    const float r = entry->sphere;
    s.lastportalposx = c.x;
    s.lastportalposy = c.y;
    s.lastportalposz = c.z;
    s.lastportalradius = r;
    prepareoccluders(world, numsector);
    // A camera inside the portal's sphere (in the doorway) sees the sector whole.
    if (r > cameradistance(world, c)) {
      s.lastportalradius = 0.0f;
      drawwhole(world, numsector);
    } else {
      vk_scn3d_displaysector(s.scn3d, c.x, c.y, c.z, r, world, numsector);
    }
    // With this flag the walk stops one portal deep: the camera's sector and those directly behind
    // its portals are drawn. The camera's sector itself does not come through here, so its portals
    // are still followed.
    if (world->flag & vk_world3d_flagnosubsector) return;
  }
  // Portals are looked at after the sector has been drawn, since the choice below depends on the
  // display flags of their objects in this scene.
  for (int k = 0; k < s.nbportal; k++) {
    vk_tworld3dportal &P = s.portal[k];
    vk_tobj3d *p = objectat(s.scn3d, P.obj3d);
    vk_tworld3dsector *T = sectorat(world, P.sector);
    if (p == nullptr || T == nullptr) continue;  // checked by the loader and by linksector
    if (hidden(p)) {
      // Either of the two low flag bits bars the way. A barred hidden portal leaves its target
      // unmarked, while a barred portal in view marks it as considered further down.
      if ((P.flag & 3) == 0) {
        P.flag |= vk_world3dportal_flagpassed;
        if (P.sector != from) walk(world, P.sector, numsector, p);
      }
      continue;
    }
    // A second portal into a drawn sector adds nothing to it: the last portal values stay those of
    // the first entry, and this portal is not marked as passed.
    if (T->flag & vk_world3dsector_flagrendered) {
      T->flag |= vk_world3dsector_flagconsidered;
      continue;
    }
    // A portal in view is seen, also when its sphere holds the camera and none of its faces was
    // drawn: a camera nearer the door than the near clipping distance sees the sector behind it
    // past the clipped walls, though the door itself lies wholly before the near plane.
    const bool seen = (p->flag & (vk_obj3d_flagdisplay | vk_obj3d_flagvisible)) != 0;
    if (!seen) {
      T->flag |= vk_world3dsector_flagconsidered;
      continue;
    }
    // Each portal in view of the camera's sector heads its own branch, and the branch below it is
    // finished before the next portal takes its place.
    if (from == -1) {
      g_firstportal = p;
    } else {
      // Deeper in, a portal counts only if its circle meets that of the portal the walk came in
      // by. Otherwise it could not be seen through that opening.
      const circle pc = screencircle(p);
      if (!overlap(pc, screencircle(entry))) {
        T->flag |= vk_world3dsector_flagconsidered;
        continue;
      }
      // The circle must also meet that of the first portal, since a chain of overlapping
      // neighbours can drift away from the opening nearest the camera. Unlike the rejection above,
      // this one leaves the target's considered flag as it is.
      if (g_firstportal && p != g_firstportal && !overlap(pc, screencircle(g_firstportal))) continue;
    }
    if (P.flag & 3) {
      T->flag |= vk_world3dsector_flagconsidered;
    } else {
      // The passed flag is set even when the portal leads back to the sector just left; only the
      // recursion is skipped then.
      P.flag |= vk_world3dportal_flagpassed;
      if (P.sector != from) walk(world, P.sector, numsector, p);
    }
  }
}

// Used outside the walk, for a camera in no sector and for antisectors. It draws the plain scene
// without octree or occluder tests, and leaves the last portal values and the occluders untouched.
void drawsector(vk_tworld3d *world, int numsector) {
  vk_tworld3dsector &s = world->sector[numsector];
  s.flag |= vk_world3dsector_flagconsidered | vk_world3dsector_flagrendered;
  prepare(world, s.scn3d);
  vk_scn3d_display(s.scn3d);
}

// The tests the scene module asks while it draws a sector.
int portaltest(void *w, int sector, float x, float y, float z, float r, float sx, float sy, float sz) {
  // w is cast straight to a world, so it must be the pointer handed to vk_scn3d_displaysector. A
  // null one answers 2, wholly visible, and nothing is culled.
  return w ? vk_world3d_issphereboxsectorvisible(static_cast<vk_tworld3d *>(w), sector, x, y, z, r, sx, sy, sz) : 2;
}
int occludertest(void *w, int sector, float x, float y, float z, float r, float sx, float sy, float sz) {
  return w ? vk_world3d_issphereboxoccludervisible(static_cast<vk_tworld3d *>(w), sector, x, y, z, r, sx, sy, sz) : 2;
}
int combinedtest(void *w, int sector, float x, float y, float z, float r, float sx, float sy, float sz) {
  return w ? vk_world3d_issphereboxvisible(static_cast<vk_tworld3d *>(w), sector, x, y, z, r, sx, sy, sz) : 2;
}
vk_toctree *sectoroctree(void *w, int sector) {
  vk_tworld3dsector *s = sectorat(static_cast<vk_tworld3d *>(w), sector);
  return s ? &s->octree : nullptr;
}
// The first three functions share one signature, so the compiler would accept them in the wrong
// order. They have to follow the member order of the struct.
const vk_tscn3dsectortests ktests = {portaltest, occludertest, combinedtest, sectoroctree};

// The object's projections of the two tests: the sphere (screen centre, depth, larger radius)
// and the box's screen extent.
struct projection {
  float x, y, z, r;
  float xmin, xmax, ymin, ymax, zmin, zmax;
};
// The sphere is projected in place inside p, while the box is projected from the untouched
// arguments. Passing p.x, p.y and p.z to the second call would project screen values again.
projection project(const vk_tworld3d *world, float x, float y, float z, float radius, float sx, float sy, float sz) {
  projection p{x, y, z, radius, 0, 0, 0, 0, 0, 0};
  vk_eng3d_getspherevisibilitymax(world->posx, world->posy, world->posz, &world->matrix, &p.x, &p.y, &p.z, &p.r);
  vk_eng3d_getboxvisibilitymax(world->posx, world->posy, world->posz, &world->matrix, x, y, z, sx, sy, sz, &p.xmin,
                               &p.xmax, &p.ymin, &p.ymax, &p.zmin, &p.zmax);
  return p;
}

// Whether sector numsector of the world was drawn this frame (-1 counts as drawn); null outside.
bool drawn(vk_tworld3d *world, int numsector, vk_tworld3dsector **s) {
  *s = sectorat(world, numsector);
  // For -1 this gives false, because sectorat finds no such sector. Both callers therefore answer
  // -1 before they ask, and after a true result s is not null.
  return *s && ((*s)->flag & vk_world3dsector_flagrendered);
}

}  // namespace

void vk_world3d_setcamera(vk_tworld3d *world, float posx, float posy, float posz, int angx, int angy, int angz) {
  if (world == nullptr) return;
  world->posx = posx;
  world->posy = posy;
  world->posz = posz;
  world->angx = angx;
  world->angy = angy;
  world->angz = angz;
  // The previous sector goes in as the starting point and is replaced by the result. A result
  // outside the sector array makes vk_world3d_enddisplay draw all sectors whole.
  world->currentsector = vk_world3d_testsector(world, world->currentsector, posx, posy, posz);
  vk_profile_setelementcount(17, world->currentsector);
  // Keeps the low 13 bits, so angles wrap into 0 to 8191: 8200 becomes 8 and -1 becomes 8191. The
  // matrix is built from these wrapped values, while the driver call and the profile text below
  // use the angles as given.
  const int x = angx & 0x1fff, y = angy & 0x1fff, z = angz & 0x1fff;
  world->angx = x;
  world->angy = y;
  world->angz = z;
  vk_scn3d_cameramatrix(x, y, z, &world->matrix);
  if (vk_eng3d_state.flag & vk_eng3d_flaghardwarestaticgeom)
    vk_driver_render3dsetstaticcamera(posx, posy, posz, angx, angy, angz);
  // Truncated toward zero; a position no int holds (or not a number) reads 0.
  auto truncated = [](float v) { return std::fabs(v) < 2147483520.0f ? static_cast<int>(v) : 0; };
  // Converting a float outside the range of int is undefined in C++, hence the guard: 12.9 gives
  // 12, -12.9 gives -12 and 3e9 gives 0.
  const int values[6] = {truncated(posx), truncated(posy), truncated(posz), angx, angy, angz};
  const char *labels[6] = {"px=", " py=", " pz=", " ax=", " ay=", " az="};
  vk_tstring text;
  text[0] = 0;
  for (int i = 0; i < 6; i++) {
    vk_str_append(text, labels[i]);
    vk_str_appenddec(text, values[i]);
  }
  vk_profile_setelementstring(22, text);
}

// The angles come back wrapped, so a camera set with -1 reads 8191. Each output pointer may be
// null, and a null world leaves them all unwritten.
void vk_world3d_getcamera(vk_tworld3d *world, float *posx, float *posy, float *posz, int *angx, int *angy, int *angz) {
  if (world == nullptr) return;
  if (posx) *posx = world->posx;
  if (posy) *posy = world->posy;
  if (posz) *posz = world->posz;
  if (angx) *angx = world->angx;
  if (angy) *angy = world->angy;
  if (angz) *angz = world->angz;
}

vk_tmatrix *vk_world3d_getmatrix(vk_tworld3d *world) { return world ? &world->matrix : nullptr; }

void vk_world3d_startdisplay(vk_tworld3d *world, int counter) {
  if (world == nullptr) return;
  world->displaycounter = counter;
  // Calls may nest, and only the outermost one opens the 3D frame. The counter above is replaced
  // by nested calls too, so the scenes get the latest one when the drawing happens in
  // vk_world3d_enddisplay.
  if (world->displaying++ == 0) vk_eng3d_begin3d();
}

void vk_world3d_enddisplay(vk_tworld3d *world, int flagdisplay) {
  if (world == nullptr) return;
  world->displaying--;
  // An end without a start puts the depth back to 0, so that the next start opens a frame again,
  // and returns before closing one that was never begun.
  if (world->displaying < 0) {
    world->displaying = 0;
    vk_sys_interrupt("Error, vk_world3d::startdisplay() was not called!", VK_HERE);
    return;
  }
  // Only the outermost end goes on, and its flagdisplay alone decides. After start, start, end(1),
  // end(0) nothing is drawn.
  if (world->displaying > 0) return;
  // When nothing is drawn, the flags of the last drawn frame stay, and the visibility tests and
  // the lights go on using them.
  if (flagdisplay) {
    vk_scn3d_setsectortests(&ktests);
    g_world = world;
    g_firstportal = nullptr;
    const int n = world->sector ? world->nbsector : 0;
    // A current sector outside the array (the camera in no sector) draws every sector whole.
    if (world->currentsector < 0 || world->currentsector >= n) {
      for (int i = 0; i < n; i++) drawsector(world, i);
    } else {
      for (int i = 0; i < n; i++) {
        vk_tworld3dsector &s = world->sector[i];
        // All flags are cleared before the walk starts, because a rendered flag left from the last
        // frame would stop the walk at that sector's portals. The branch above needs no clearing,
        // as it marks every sector rendered.
        s.flag &= ~(vk_world3dsector_flagconsidered | vk_world3dsector_flagrendered);
        for (int k = 0; s.portal && k < s.nbportal; k++) s.portal[k].flag &= ~vk_world3dportal_flagpassed;
      }
      walk(world, world->currentsector, -1, nullptr);
      // The antisectors the walk did not reach: each sector is drawn once a frame.
      for (int k = 0; world->antisector && k < vk_xarray_getnbcell(world->antisector); k++) {
        int a = *static_cast<int32_t *>(vk_xarray_getcell(world->antisector, k, 0));
        vk_tworld3dsector *s = sectorat(world, a);
        // A number outside the array is skipped, and one listed twice is drawn once because
        // drawsector sets the flag tested here.
        if (s && !(s->flag & vk_world3dsector_flagrendered)) drawsector(world, a);
      }
    }
    g_world = nullptr;
    g_scene = nullptr;
  }
  vk_eng3d_end3d();
}

int vk_world3d_isdisplaying(vk_tworld3d *world) { return world ? world->displaying : 0; }

int vk_world3d_issectorrendered(vk_tworld3d *world, int numsector) {
  if (numsector == -1) return 2;
  vk_tworld3dsector *s = sectorat(world, numsector);
  // The result is the masked flag bit itself, not a plain 1, so only zero or nonzero tells
  // anything.
  return s ? s->flag & vk_world3dsector_flagrendered : 0;
}

// Answers 0 when the object lies outside the portal by which its sector was entered, 1 when it may
// be partly inside and 2 when wholly inside or when no portal limits the view.
int vk_world3d_issphereboxsectorvisible(vk_tworld3d *world, int numsector, float x, float y, float z, float radius,
                                        float sx, float sy, float sz) {
  if (numsector == -1) return 2;
  vk_tworld3dsector *s;
  if (!drawn(world, numsector, &s)) return 0;
  // The comparison with exactly 0 works because walk stores a literal 0 for a sector drawn whole.
  if (world->currentsector == -1 || numsector == world->currentsector || s->lastportalradius == 0.0f) return 2;
  float px = s->lastportalposx, py = s->lastportalposy, pz = s->lastportalposz, rp = s->lastportalradius;
  vk_eng3d_getspherevisibilitymin(world->posx, world->posy, world->posz, &world->matrix, &px, &py, &pz, &rp);
  float ox = x, oy = y, oz = z, ro = radius;
  vk_eng3d_getspherevisibilitymax(world->posx, world->posy, world->posz, &world->matrix, &ox, &oy, &oz, &ro);
  const float d2 = (ox - px) * (ox - px) + (oy - py) * (oy - py);
  // With a portal radius of 50 and an object radius of 10, a distance of 70 is outside (4900
  // against 3600), 30 is wholly inside (30 + 10 <= 50), and 45 goes on to the box test.
  if (d2 > (ro + rp) * (ro + rp)) return 0;
  if (std::sqrt(d2) + ro <= rp) return 2;
  float xmin, xmax, ymin, ymax, zmin, zmax;
  vk_eng3d_getboxvisibilitymax(world->posx, world->posy, world->posz, &world->matrix, x, y, z, sx, sy, sz, &xmin, &xmax,
                               &ymin, &ymax, &zmin, &zmax);
  // The box's screen extent, as centre and half size, is tested against the square around the
  // portal's circle. Depth is flattened to 0 on both sides, so only the screen overlap counts.
  return vk_eng3d_checkboxtoboxintersection((xmin + xmax) * 0.5f, (ymin + ymax) * 0.5f, 0.0f, (xmax - xmin) * 0.5f,
                                            (ymax - ymin) * 0.5f, 0.0f, px, py, 0.0f, rp, rp, 0.0f) != 0
             ? 1
             : 0;
}

int vk_world3d_issphereboxoccludervisible(vk_tworld3d *world, int numsector, float x, float y, float z, float radius,
                                          float sx, float sy, float sz) {
  if (numsector == -1) return 2;
  vk_tworld3dsector *s;
  if (!drawn(world, numsector, &s)) return 0;
  if (nboccluder(*s) == 0) return 2;
  const projection p = project(world, x, y, z, radius, sx, sy, sz);
  // Half sizes of the projected box, as the intersection calls below take a centre and half
  // extents.
  const float hx = (p.xmax - p.xmin) * 0.5f, hy = (p.ymax - p.ymin) * 0.5f, hz = (p.zmax - p.zmin) * 0.5f;
  int result = 2;
  for (int k = 0; k < nboccluder(*s); k++) {
    const vk_tworld3doccluder &o = *occluder(*s, k);
    if (!(o.active & 1)) continue;
    if (o.type == vk_world3doccludertype_sphere) {
      // Kept as it is: the object's radius argument, not its projected radius, is subtracted.
      if (!(o.screenz - o.radius >= 1.0f && p.z - radius >= o.screenz + o.radius)) continue;
      const float d = std::sqrt((p.x - o.screenx) * (p.x - o.screenx) + (p.y - o.screeny) * (p.y - o.screeny));
      // The object's circle lies wholly within the occluder's, as with radius 80 against a
      // distance of 30 plus 10.
      if (o.screenradius > d + p.r) return 0;
      if (p.r + o.screenradius > d) {
        int v = vk_eng3d_checkspheretoboxintersection(o.screenx, o.screeny, 0.0f, o.screenradius, p.x, p.y, 0.0f, hx, hy,
                                                      hz);
        // Partial cover only lowers the result to 1 and the loop goes on, since a later occluder
        // may still hide the object completely.
        if (v == 1 || v == 2) result = 1;
        else if (v == 3) return 0;
      }
    } else if (o.type == vk_world3doccludertype_antiportal) {
      if (!(o.screenzmin >= 1.0f && p.z - p.r >= o.screenzmax)) continue;
      if (p.x - p.r > o.screenxmin && p.x + p.r < o.screenxmax && p.y - p.r > o.screenymin && p.y + p.r < o.screenymax)
        return 0;
      // A circle that reaches across the occluder's full width or height cannot be covered by it,
      // so the result stays as it was.
      if ((p.x - p.r <= o.screenxmin && p.x + p.r >= o.screenxmax) ||
          (p.y - p.r <= o.screenymin && p.y + p.r >= o.screenymax))
        continue;
      int v = vk_eng3d_checkboxtoboxintersection((o.screenxmin + o.screenxmax) * 0.5f, (o.screenymin + o.screenymax) * 0.5f,
                                                 0.0f, (o.screenxmax - o.screenxmin) * 0.5f,
                                                 (o.screenymax - o.screenymin) * 0.5f, 0.0f, p.x, p.y, 0.0f, hx, hy, 0.0f);
      if (v == 1 || v == 2) result = 1;
      else if (v == 3) return 0;
    }
  }
  return result;
}

int vk_world3d_issphereboxvisible(vk_tworld3d *world, int numsector, float x, float y, float z, float radius, float sx,
                                  float sy, float sz) {
  if (world == nullptr) return 0;
  // The camera's view is tested first, then the portal, then the occluders. Any 0 ends the test,
  // and a 1 from any stage keeps the final answer from being 2.
  const int v = vk_eng3d_checkspherevisibility(world->posx, world->posy, world->posz, &world->matrix, x, y, z, radius);
  if (v == 0) return 0;
  int result = 2;
  constexpr int kclip = 0xe000;
  // The box is tested only when the sphere's answer carries one of these bits, and the result
  // drops to 1 only when the box's answer carries one too.
  if ((v & kclip) &&
      (vk_eng3d_checkboxvisibility(world->posx, world->posy, world->posz, &world->matrix, x, y, z, sx, sy, sz) & kclip))
    result = 1;
  const int portal = vk_world3d_issphereboxsectorvisible(world, numsector, x, y, z, radius, sx, sy, sz);
  if (portal == 0) return 0;
  if (portal == 1) result = 1;
  const int occluded = vk_world3d_issphereboxoccludervisible(world, numsector, x, y, z, radius, sx, sy, sz);
  if (occluded == 0) return 0;
  if (occluded == 1) result = 1;
  return result;
}

namespace {
// The light function is a template argument, so ambient and omni lights share this loop. Any
// function passed here must have exactly this signature.
template <void (*light)(vk_tscn3d *, vk_toctree *, float, float, float, vk_tmatrix *, int, int, int, float, float,
                        float, float)>
void lightdrawn(vk_tworld3d *world, int r, int g, int b, float lx, float ly, float lz, float radius) {
  if (world == nullptr || world->sector == nullptr) return;
  for (int i = world->nbsector - 1; i >= 0; i--) {
    vk_tworld3dsector &s = world->sector[i];
    // The flag comes from the last display that drew something, so lights reach those sectors and
    // none before a first one. A light added before vk_world3d_enddisplay goes by the sectors of
    // the previous frame.
    if (s.flag & vk_world3dsector_flagrendered)
      light(s.scn3d, &s.octree, world->posx, world->posy, world->posz, &world->matrix, r, g, b, lx, ly, lz, radius);
  }
}
}  // namespace

void vk_world3d_addambient(vk_tworld3d *world, int r, int g, int b, float lx, float ly, float lz, float radius) {
  lightdrawn<vk_scn3d_addambientstatic>(world, r, g, b, lx, ly, lz, radius);
}
void vk_world3d_addomni(vk_tworld3d *world, int r, int g, int b, float lx, float ly, float lz, float radius) {
  lightdrawn<vk_scn3d_addomnistatic>(world, r, g, b, lx, ly, lz, radius);
}
