// Shadows: the static and sector shadow records' settings, the actor shadows' global settings,
// and the projections the display runs: the static shadows of the level's objects and each drawn
// actor's shadow on the plane under it or on its sector's shadow records.
#include <cstring>

#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "game/vk_actor.h"
#include "game/vk_baseintern.h"
#include "math/vk_math.h"

using namespace vk_baseintern;

namespace {

// Reads and edits the shadow records of a base by index, keeps the global settings of the actor
// shadows, and turns both into projection calls on the display services. The accessors share one
// bounds-checked lookup that gives null for a null base or an index outside 0 to nbshadow - 1;
// getters then answer empty, zero or null and setters change nothing. The static pass projects the
// records tied to an object and returns whether it met records without one. That result has the
// meaning the actor pass expects in sectorshadows, where it chooses between the global settings
// and the sector records.
vk_tbaseshadow *record(vk_tbase *base, int n) {
  return base && n >= 0 && n < base->nbshadow ? base->shadow.get() + n : nullptr;
}

// Enabled lights that cast shadows, in list order.
template <class F>
void eachshadowlight(vk_tbase *base, F f) {
  // A base without an immediate light list has no light to visit, so f is not called and no shadow
  // is projected.
  if (!base->immediatelightxarray) return;
  for (void *c = vk_xarray_getptrcell(base->immediatelightxarray); c;
       c = vk_xarray_getnextcell(base->immediatelightxarray, c)) {
    // The list cell is the light record itself, not a pointer to one, hence the direct cast.
    const vk_tlight *l = static_cast<const vk_tlight *>(c);
    if (!(l->flags & vk_light_flagdisabled) && (l->flags & vk_light_flagshadow)) f(l);
  }
}

// These four values are not arguments of the projection calls, so they have to be set before
// shadowprojectsrc or shadowprojectdst runs. The colour array is in the order alpha, red, green,
// blue.
void setprojector(const int32_t *color, int render, int material, float precision) {
  D().shadowsetcolor(color[0], color[1], color[2], color[3]);
  D().shadowsetrender(render);
  D().shadowsetmaterial(material);
  D().shadowsetprecision(precision);
}

// Turns the vector (0, -1, 0) by the record's angles, so a record with all angles 0 keeps (0, -1,
// 0). The projections take the result in the argument place where an actor's colnorm goes
// otherwise.
void direction(const vk_tbaseshadow *s, float *d) {
  vk_math_rotatepoint3d(0.0f, -1.0f, 0.0f, s->ang[0], s->ang[1], s->ang[2], &d[0], &d[1], &d[2]);
}

}  // namespace

// Either output may be null. No size is passed to the copy, so the caller's buffers must be large
// enough for the record's names.
void vk_base_getshadowname(vk_tbase *base, int numshadow, char *sectorname, char *obj3dname) {
  vk_tbaseshadow *s = record(base, numshadow);
  if (sectorname) vk_str_copy(sectorname, s ? s->sectorname : "");
  if (obj3dname) vk_str_copy(obj3dname, s ? s->obj3dname : "");
}
void vk_base_setshadowname(vk_tbase *base, int numshadow, const char *sectorname, const char *obj3dname) {
  vk_tbaseshadow *s = record(base, numshadow);
  if (s == nullptr) return;
  vk_str_copy(s->sectorname, sectorname ? sectorname : "");
  vk_str_copy(s->obj3dname, obj3dname ? obj3dname : "");
  // The new pair of names may equal that of another record, so the duplicate pass runs once both
  // are stored. Look the record up by name afterwards instead of relying on the old index.
  vk_baseintern::removeduplicateshadows(base);
}
// Both names must match, and a null name is compared as an empty one. The lowest matching index
// wins; a null base or no match gives -1.
int vk_base_getshadowindex(vk_tbase *base, const char *sectorname, const char *obj3dname) {
  for (int i = 0; base && i < base->nbshadow; i++) {
    const vk_tbaseshadow *s = base->shadow.get() + i;
    if (vk_str_cmpcase(s->sectorname, sectorname ? sectorname : "") == 0 &&
        vk_str_cmpcase(s->obj3dname, obj3dname ? obj3dname : "") == 0)
      return i;
  }
  return -1;
}
// The pointer leads into the record and is not a copy, so it is valid only as long as the record
// stays in place.
char *vk_base_getshadowmaterialname(vk_tbase *base, int numshadow) {
  vk_tbaseshadow *s = record(base, numshadow);
  return s ? s->materialname : nullptr;
}
void vk_base_setshadowmaterialname(vk_tbase *base, int numshadow, const char *name) {
  vk_tbaseshadow *s = record(base, numshadow);
  if (s == nullptr) return;
  refuseinstalled(base);  // reported; the change is made all the same
  vk_str_copy(s->materialname, name ? name : "");
}
int vk_base_getshadowrender(vk_tbase *base, int numshadow) {
  vk_tbaseshadow *s = record(base, numshadow);
  return s ? s->render : 0;
}
void vk_base_setshadowrender(vk_tbase *base, int numshadow, int render) {
  vk_tbaseshadow *s = record(base, numshadow);
  if (s == nullptr) return;
  // The result is ignored as for the material name: the render value is stored on an installed
  // base too.
  refuseinstalled(base);
  s->render = render;
}
void vk_base_getshadowpos(vk_tbase *base, int numshadow, float *posx, float *posy, float *posz) {
  vk_tbaseshadow *s = record(base, numshadow);
  float *out[3] = {posx, posy, posz};
  for (int c = 0; c < 3; c++)
    if (out[c]) *out[c] = s ? s->pos[c] : 0.0f;
}
void vk_base_setshadowpos(vk_tbase *base, int numshadow, float posx, float posy, float posz) {
  if (vk_tbaseshadow *s = record(base, numshadow)) {
    s->pos[0] = posx;
    s->pos[1] = posy;
    s->pos[2] = posz;
  }
}
void vk_base_getshadowang(vk_tbase *base, int numshadow, int *angx, int *angy, int *angz) {
  vk_tbaseshadow *s = record(base, numshadow);
  int *out[3] = {angx, angy, angz};
  for (int c = 0; c < 3; c++)
    if (out[c]) *out[c] = s ? s->ang[c] : 0;
}
void vk_base_setshadowang(vk_tbase *base, int numshadow, int angx, int angy, int angz) {
  if (vk_tbaseshadow *s = record(base, numshadow)) {
    // The mask keeps the low 13 bits, so angles are stored as 0 to 8191: 8192 becomes 0 and -1
    // becomes 8191.
    s->ang[0] = angx & 0x1FFF;
    s->ang[1] = angy & 0x1FFF;
    s->ang[2] = angz & 0x1FFF;
  }
}
void vk_base_getshadowcolor(vk_tbase *base, int numshadow, int *alpha, int *red, int *green, int *blue) {
  vk_tbaseshadow *s = record(base, numshadow);
  int *out[4] = {alpha, red, green, blue};
  for (int c = 0; c < 4; c++)
    if (out[c]) *out[c] = s ? s->color[c] : 0;
}
void vk_base_setshadowcolor(vk_tbase *base, int numshadow, int alpha, int red, int green, int blue) {
  if (vk_tbaseshadow *s = record(base, numshadow)) {
    const int in[4] = {alpha, red, green, blue};
    // Components are masked, not clamped: 256 is stored as 0 and -1 as 255.
    for (int c = 0; c < 4; c++) s->color[c] = in[c] & 0xFF;
  }
}
float vk_base_getshadowdistance(vk_tbase *base, int numshadow) {
  vk_tbaseshadow *s = record(base, numshadow);
  return s ? s->distance : 0.0f;
}
void vk_base_setshadowdistance(vk_tbase *base, int numshadow, float distance) {
  if (vk_tbaseshadow *s = record(base, numshadow)) s->distance = distance;
}

void vk_base_getglobalshadowcolor(vk_tbase *base, int *alpha, int *red, int *green, int *blue) {
  int *out[4] = {alpha, red, green, blue};
  for (int c = 0; c < 4; c++)
    if (out[c]) *out[c] = base ? base->globalshadowcolor[c] : 0;
}
// Unlike a record's colour, the four values are stored exactly as given, without a mask.
void vk_base_setglobalshadowcolor(vk_tbase *base, int alpha, int red, int green, int blue) {
  if (base == nullptr) return;
  base->globalshadowcolor[0] = alpha;
  base->globalshadowcolor[1] = red;
  base->globalshadowcolor[2] = green;
  base->globalshadowcolor[3] = blue;
}
int vk_base_getglobalshadowrender(vk_tbase *base) { return base ? base->globalshadowrender : 0; }
void vk_base_setglobalshadowrender(vk_tbase *base, int render) {
  if (base) base->globalshadowrender = render;
}
int vk_base_getglobalshadowmaterial(vk_tbase *base) { return base ? base->globalshadowmaterial : 0; }
void vk_base_setglobalshadowmaterial(vk_tbase *base, int material) {
  if (base) base->globalshadowmaterial = material;
}
int vk_base_getglobalshadowcollisionid(vk_tbase *base) { return base ? base->globalshadowcollisionid : 0; }
void vk_base_setglobalshadowcollisionid(vk_tbase *base, int collisionid) {
  if (base) base->globalshadowcollisionid = collisionid;
}
float vk_base_getglobalshadowprecision(vk_tbase *base) { return base ? base->globalshadowprecision : 0.0f; }
void vk_base_setglobalshadowprecision(vk_tbase *base, float precision) {
  if (base) base->globalshadowprecision = precision;
}
float vk_base_getglobalshadowdistance(vk_tbase *base) { return base ? base->globalshadowdistance : 0.0f; }
void vk_base_setglobalshadowdistance(vk_tbase *base, float distance) {
  if (base) base->globalshadowdistance = distance;
}

// Expects a valid base. Each record passes the cheap tests first, then distance and visibility,
// and only then is projected once for each shadow light.
bool vk_baseintern::projectstaticshadows(vk_tbase *base, vk_tmatrix *matrix) {
  bool sectorshadows = false;
  const float *cam = base->camerapos;
  for (int i = 0; i < base->nbshadow; i++) {
    vk_tbaseshadow *s = base->shadow.get() + i;
    // A record without a scene is dropped before the index test, so it does not count as a sector
    // shadow in the result.
    if (!s->scn3d) continue;
    // Index -1 marks a record tied to no object; it is only reported here and projected by
    // projectactorshadow.
    if (s->obj3dindex == -1) {
      sectorshadows = true;
      continue;
    }
    if (!D().worldissectorrendered(base->world3d, s->sectorindex)) continue;
    vk_tobj3d *obj = vk_scn3d_getindexedobj3d(s->scn3d, s->obj3dindex);
    if (obj == nullptr) continue;
    float p[3], c[3], size[3];
    vk_obj3d_getpos(obj, &p[0], &p[1], &p[2]);
    vk_obj3d_getspherepos(obj, &c[0], &c[1], &c[2]);
    // The sphere centre is added to the object's position to get the point used by the distance
    // and visibility tests.
    for (int k = 0; k < 3; k++) c[k] += p[k];
    // The limit itself is excluded: with a distance of 500, an object at 499 is projected and one
    // at 500 is not.
    if (!(vk_math_getdistpoint(cam[0], cam[1], cam[2], c[0], c[1], c[2]) < s->distance)) continue;
    vk_obj3d_getsize(obj, &size[0], &size[1], &size[2]);
    // Radius and size are enlarged four times, so a shadow can still be projected when its object
    // is just out of view: a radius of 50 is tested as 200.
    if (!D().worldissphereboxvisible(base->world3d, s->sectorindex, c[0], c[1], c[2], 4.0f * vk_obj3d_getsphere(obj),
                                     4.0f * size[0], 4.0f * size[1], 4.0f * size[2]))
      continue;
    // One call serves all the lights below, since the settings depend on the record alone.
    setprojector(s->color, s->render, s->material, s->precision);
    float d[3];
    direction(s, d);
    eachshadowlight(base, [&](const vk_tlight *l) {
      D().shadowprojectsrc(cam[0], cam[1], cam[2], matrix, s->obj3dindex, s->scn3d, s->pos[0], s->pos[1], s->pos[2],
                           d[0], d[1], d[2], l->pos[0], l->pos[1], l->pos[2], l->radius);
    });
  }
  return sectorshadows;
}

void vk_baseintern::projectactorshadow(vk_tbase *base, vk_tactor *a, vk_tmatrix *matrix, bool sectorshadows) {
  vk_tmodel *model = a->model;
  vk_tskin *skin = model ? S().modelgetskin(model) : nullptr;
  if (skin == nullptr) return;
  // Takes the highest level from 2 down that has a scene: a skin with scenes at levels 0 and 1
  // uses 1. Level 0 is the fallback and may still give null, which is tested next.
  int level = S().skingetscn3d(skin, 2) ? 2 : S().skingetscn3d(skin, 1) ? 1 : 0;
  vk_tscn3d *scene = S().skingetscn3d(skin, level);
  if (scene == nullptr || a->currentsector == -1 || !D().worldissectorrendered(base->world3d, a->currentsector))
    return;
  // The skin is processed at the chosen level with the actor's position, angles and animation
  // state before any projection uses that level's scene.
  D().skinprocess(skin, base, level, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2],
                  a->custommatrix, a->lastcount, a->blendanimcount, a->blendanimfactor, 0);
  const float *cam = base->camerapos;
  float plane[3] = {a->pos[0], a->pos[1], a->pos[2]};
  // With flag bit 0x1 the plane point moves by half of colcylindersize along y: a size of 180 adds
  // 90. Without it the plane goes through the actor's position.
  if (S().modelgetflag(model) & 0x1) plane[1] += 0.5f * a->colcylindersize;
  int nbsector = D().worldgetnbsector(base->world3d);
  for (int sector = nbsector - 1; sector >= 0; sector--) {
    if (!D().worldissectorrendered(base->world3d, sector)) continue;
    eachshadowlight(base, [&](const vk_tlight *l) {
      // Strictly nearer than the global distance, so a distance of 0 turns actor shadows off. The
      // test holds for sector records too; their own distance is not used here.
      if (!(a->cameradistance < base->globalshadowdistance)) return;
      if (!sectorshadows) {
        setprojector(base->globalshadowcolor, base->globalshadowrender, base->globalshadowmaterial,
                     base->globalshadowprecision);
        D().shadowprojectdst(cam[0], cam[1], cam[2], matrix, scene, plane[0], plane[1], plane[2], a->colnorm[0],
                             a->colnorm[1], a->colnorm[2], l->pos[0], l->pos[1], l->pos[2], l->radius);
        return;
      }
      for (int i = 0; i < base->nbshadow; i++) {
        const vk_tbaseshadow *s = base->shadow.get() + i;
        // Only object-less records of the actor's own sector apply. Once sectorshadows is true
        // there is no return to the global settings, so an actor in a sector without such a record
        // gets no shadow.
        if (s->obj3dindex != -1 || !s->scn3d || s->sectorindex != a->currentsector) continue;
        setprojector(s->color, s->render, s->material, s->precision);
        float d[3];
        direction(s, d);
        D().shadowprojectdst(cam[0], cam[1], cam[2], matrix, scene, s->pos[0], s->pos[1], s->pos[2], d[0], d[1], d[2],
                             l->pos[0], l->pos[1], l->pos[2], l->radius);
      }
    });
  }
}
