// Accessors of 3D objects that the back ends, the face submission and the game world
// call directly.
#include "eng3d/vk_obj3d.h"

namespace {

int hasflag(const vk_tobj3d *obj, uint32_t flag) { return obj && (obj->flag & flag) ? 1 : 0; }

void setflag(vk_tobj3d *obj, uint32_t flag, bool on) {
  if (obj == nullptr) return;
  if (on)
    obj->flag |= flag;
  else
    obj->flag &= ~flag;
}

void getvector(const vk_tvector3 *v, float *x, float *y, float *z) {
  *x = v ? v->x : 0.0f;
  *y = v ? v->y : 0.0f;
  *z = v ? v->z : 0.0f;
}

}  // namespace

void vk_obj3d_getpos(vk_tobj3d *obj, float *x, float *y, float *z) { getvector(obj ? &obj->pos : nullptr, x, y, z); }
void vk_obj3d_getposdst(vk_tobj3d *obj, float *x, float *y, float *z) {
  getvector(obj ? &obj->posdst : nullptr, x, y, z);
}
float *vk_obj3d_getmatrix(vk_tobj3d *obj) { return obj ? obj->matrix.m : nullptr; }
float vk_obj3d_getsphere(vk_tobj3d *obj) { return obj->sphere; }
void vk_obj3d_getspherepos(vk_tobj3d *obj, float *x, float *y, float *z) { getvector(&obj->spherepos, x, y, z); }
void vk_obj3d_getsize(vk_tobj3d *obj, float *x, float *y, float *z) { getvector(&obj->size, x, y, z); }

int vk_obj3d_isdisplay(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdisplay); }
void vk_obj3d_hide(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flaghidden, true); }
void vk_obj3d_unhide(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flaghidden, false); }
int vk_obj3d_ishidden(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flaghidden); }
int vk_obj3d_isstaticgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagstaticgeom); }
int vk_obj3d_isdynamicgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamicgeom); }
int vk_obj3d_isfastgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagfastgeom); }
int vk_obj3d_isdynamiclightset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamiclightset); }
int vk_obj3d_isresetdynamiclightset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagresetdynamiclightset); }
int vk_obj3d_isdynamicuvset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamicuvset); }
void vk_obj3d_setmarker(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagmarker, true); }
void vk_obj3d_resetmarker(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagmarker, false); }
int vk_obj3d_ismarker(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagmarker); }
int vk_obj3d_getcollisionid(vk_tobj3d *obj) { return obj->collisionid; }
int vk_obj3d_getnbpoint(vk_tobj3d *obj) { return obj->nbpoint; }
int vk_obj3d_getnbface(vk_tobj3d *obj) { return obj ? obj->nbface : 0; }
int vk_obj3d_getnbquaternanim(vk_tobj3d *obj) { return obj ? obj->nbquaternanim : 0; }
int vk_obj3d_getnbmorphanim(vk_tobj3d *obj) { return obj ? obj->nbmorphanim : 0; }

int vk_obj3d_getnbtriangle(vk_tobj3d *obj) {
  if (obj == nullptr || obj->face.get() == nullptr) return 0;
  int total = 0;
  for (int i = 0; i < obj->nbface; i++) total += obj->face.get()[i].nbpoint - 2;
  return total;
}

vk_tobj3dface *vk_obj3d_getindexedface(vk_tobj3d *obj, int index) {
  return obj && obj->face.get() && index >= 0 && index < obj->nbface ? obj->face.get() + index : nullptr;
}

vk_tobj3dpointface *vk_obj3d_getindexedpointface(vk_tobj3d *obj, int index) {
  return obj && obj->pointface.get() && index >= 0 && index < obj->nbpointface ? obj->pointface.get() + index
                                                                                : nullptr;
}

int vk_obj3d_isfacevalid(vk_tobj3d *obj, const vk_tobj3dface *face) {
  if (obj == nullptr || face == nullptr || obj->pointface.get() == nullptr) return 0;
  int64_t first = face->firstpointface, count = face->nbpoint;
  if (first < 0 || first + count > obj->nbpointface) return 0;
  const vk_tobj3dpointface *pointface = obj->pointface.get() + first;
  for (int64_t i = 0; i < count; i++)
    if (pointface[i].pointindex < 0 || pointface[i].pointindex >= obj->nbpoint) return 0;
  return 1;
}
