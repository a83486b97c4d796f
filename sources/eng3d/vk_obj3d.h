// 3D objects: the cell of a scene's object array (a named, flagged mesh with its per-frame
// matrices and buffers), its faces and face points, and the accessors the back ends, the face
// submission and the game world call directly. A scene creates its cells zeroed, the scene loader
// fills them and binds them with vk_obj3d_makepointer; the scene's free releases them.
#pragma once

#include "core/vk_array.h"
#include "core/vk_types.h"
#include "eng3d/vk_octreerecord.h"
#include "math/vk_math.h"

struct vk_tscn3d;
struct vk_tmaterial3d;

// Object flag bits.
enum : uint32_t {
  vk_obj3d_flagsprite = 1u << 0,  // points only translated, never rotated
  vk_obj3d_flaghidden = 1u << 1,
  vk_obj3d_flagforcenormal = 1u << 2,
  vk_obj3d_flagenvlight = 1u << 3,
  vk_obj3d_flagenvmap = 1u << 4,
  vk_obj3d_flagrefmap = 1u << 5,
  vk_obj3d_flagabsmap = 1u << 6,
  vk_obj3d_flagsmoothlight = 1u << 7,
  vk_obj3d_flagsimplelight = 1u << 8,
  vk_obj3d_flaglod = 1u << 9,  // dropped when far, sub-pixel faces skipped
  vk_obj3d_flagdynamic = 1u << 10,
  vk_obj3d_flagembossbumpmap = 1u << 11,
  vk_obj3d_flaganimatedmaterial = 1u << 12,
  vk_obj3d_flagclipx = 1u << 13,  // the sphere crosses the left or right window edge
  vk_obj3d_flagclipy = 1u << 14,  // the top or bottom edge
  vk_obj3d_flagclipz = 1u << 15,  // the near plane or the far limit
  vk_obj3d_flagvisible = 1u << 16,
  vk_obj3d_flagdisplay = 1u << 17,  // a face was submitted this frame (or driver geometry drew it)
  vk_obj3d_flagdynamiclightset = 1u << 18,
  vk_obj3d_flagresetdynamiclightset = 1u << 19,
  vk_obj3d_flagdynamicuvset = 1u << 20,
  vk_obj3d_flagstaticgeom = 1u << 21,
  vk_obj3d_flagdynamicgeom = 1u << 22,
  vk_obj3d_flagfastgeom = 1u << 23,  // faces drawn at once through the hooks, never sorted
  vk_obj3d_flaggeomnolightning = 1u << 24,
  vk_obj3d_flaggeomnocoordmap = 1u << 25,
  vk_obj3d_flagmarker = 1u << 31,
};

// Face flag bits.
enum {
  vk_obj3dface_flagtwosided = 0x1,
  vk_obj3dface_flaglast = 0x2,  // channel 0 has a depth-sorted (blended) render type
};

// The render face flags given to scripts beside the object face flags.
enum {
  vk_eng3d_renderfaceflagtwoside = 0x1,
  vk_eng3d_renderfaceflagsprite = 0x2,
};

enum { vk_obj3d_namesize = 64, vk_obj3d_nbchannel = 4 };

// A face: a fan around its first face point, up to four channels.
struct vk_tobj3dface {
  uint32_t flag;
  uint16_t nbpoint;
  uint8_t nbchannel;      // 1 to 4
  uint8_t effectchannel;  // channel the mappings write (above nbchannel - 1: the last one)
  uint16_t smoothinggroup;
  uint8_t render[4];    // render type per channel, 0-25
  uint8_t color[4][4];  // per channel alpha, red, green, blue
  int32_t depth;        // sort depth of the current frame
  int32_t firstpointface;
  int32_t material[4];  // index per channel into the scene's materials
};
static_assert(sizeof(vk_tobj3dface) == 56 && offsetof(vk_tobj3dface, depth) == 32 &&
                  offsetof(vk_tobj3dface, firstpointface) == 36,
              "a face is the file's record with depth added after the colours");

// A face point: the point it stands on, its static and lit colours, its mapping per channel.
struct vk_tobj3dpointface {
  int32_t pointindex;
  uint8_t colorsrc[4];  // alpha, red, green, blue as loaded or set
  uint8_t colordst[4];  // the colour drawn this frame
  float coordx[4];
  float coordy[4];
};
static_assert(sizeof(vk_tobj3dpointface) == 44, "a face point is eleven words");

struct vk_tobj3d {
  char name[vk_obj3d_namesize];
  uint32_t flag;
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  vk_ref<vk_tscn3d> scn3d;
  int32_t parent;  // index of the parent object, -1 for a root
  int32_t nbchild;
  vk_ref<int32_t> child;
  int32_t collisionid;
  int32_t zlimitmin;  // 0 (any value up to 16) means none
  int32_t zlimitmax;
  vk_tvector3 pos;
  vk_tmatrix matrix;  // object to camera of the current frame
  vk_tvector3 abspos;
  vk_tmatrix absmatrix;
  vk_ref<vk_tmatrix> custommatrix;
  vk_tvector3 posdst;  // camera-space position of the current frame
  vk_tvector3 size;    // half sizes of the bounding box
  vk_tvector3 spherepos;
  float sphere;
  vk_tvector3 sphereposdst;
  int32_t animcount;
  int32_t nbpoint;
  vk_ref<vk_tvector3> pointsrc3d;
  vk_ref<vk_tvector3> pointdst3d;  // camera space, nbpoint
  vk_ref<vk_tvector3> pointdst2d;  // screen x, screen y, camera depth, nbpoint
  int32_t nbnormal;
  vk_ref<vk_tvector3> normalsrc;
  vk_ref<vk_tvector3> normaldst;
  int32_t nbface;
  vk_ref<vk_tobj3dface> face;
  int32_t nbpointface;
  vk_ref<vk_tobj3dpointface> pointface;
  int32_t nbquaternanim;
  vk_ref<vk_tquatern> quaternanim;
  int32_t nbmorphanim;
  int32_t nbmorphpoint;
  vk_ref<vk_tvector3> morphpoint;
  int32_t nbmorphnormal;
  vk_ref<vk_tvector3> morphnormal;
  vk_toctree octree;  // the octree of the object's faces
};
static_assert(sizeof(vk_tobj3d) == 364, "an object cell keeps its layout");
static_assert(offsetof(vk_tobj3d, flag) == 64 && offsetof(vk_tobj3d, pos) == 104 &&
                  offsetof(vk_tobj3d, animcount) == 256 && offsetof(vk_tobj3d, octree) == 332,
              "object fields keep their offsets");

struct vk_tgeom;

// The scene as the engine and the back ends read it: its render geometry and driver handles,
// its objects and its materials.
struct vk_tscn3d {
  vk_ref<vk_tgeom> geom;
  vk_ref<void> staticgeomhandle;
  vk_ref<void> dynamicgeomhandle;
  int32_t nbobj3d;
  vk_ref<vk_tobj3d> obj3d;
  int32_t nbmaterial3d;
  vk_ref<vk_tmaterial3d> material3d;
};
static_assert(sizeof(vk_tscn3d) == 28, "a scene is seven words");

void *vk_scn3d_getstaticgeomhandle(vk_tscn3d *scene);
void vk_scn3d_setstaticgeomhandle(vk_tscn3d *scene, void *handle);
void *vk_scn3d_getdynamicgeomhandle(vk_tscn3d *scene);
void vk_scn3d_setdynamicgeomhandle(vk_tscn3d *scene, void *handle);
vk_tgeom *vk_scn3d_getgeom(vk_tscn3d *scene);

// Accessors of the object. With a null object getpos and getposdst give zeros, getmatrix null,
// the counts and the display, hidden and marker reads 0, and hide, unhide and the marker
// operations do nothing; the other reads need an object.
void vk_obj3d_getpos(vk_tobj3d *obj, float *x, float *y, float *z);
void vk_obj3d_getposdst(vk_tobj3d *obj, float *x, float *y, float *z);
float *vk_obj3d_getmatrix(vk_tobj3d *obj);
float vk_obj3d_getsphere(vk_tobj3d *obj);
void vk_obj3d_getspherepos(vk_tobj3d *obj, float *x, float *y, float *z);
void vk_obj3d_getsize(vk_tobj3d *obj, float *x, float *y, float *z);
int vk_obj3d_isdisplay(vk_tobj3d *obj);
void vk_obj3d_hide(vk_tobj3d *obj);
void vk_obj3d_unhide(vk_tobj3d *obj);
int vk_obj3d_ishidden(vk_tobj3d *obj);
int vk_obj3d_isstaticgeom(vk_tobj3d *obj);
int vk_obj3d_isdynamicgeom(vk_tobj3d *obj);
int vk_obj3d_isfastgeom(vk_tobj3d *obj);
int vk_obj3d_isdynamiclightset(vk_tobj3d *obj);
int vk_obj3d_isresetdynamiclightset(vk_tobj3d *obj);
int vk_obj3d_isdynamicuvset(vk_tobj3d *obj);
void vk_obj3d_setmarker(vk_tobj3d *obj);
void vk_obj3d_resetmarker(vk_tobj3d *obj);
int vk_obj3d_ismarker(vk_tobj3d *obj);
int vk_obj3d_getcollisionid(vk_tobj3d *obj);
int vk_obj3d_getnbpoint(vk_tobj3d *obj);
int vk_obj3d_getnbface(vk_tobj3d *obj);
// The sum over the faces of their corners less two.
int vk_obj3d_getnbtriangle(vk_tobj3d *obj);
int vk_obj3d_getnbquaternanim(vk_tobj3d *obj);
int vk_obj3d_getnbmorphanim(vk_tobj3d *obj);

// Face i and face point i of the object; null outside the arrays.
vk_tobj3dface *vk_obj3d_getindexedface(vk_tobj3d *obj, int index);
vk_tobj3dpointface *vk_obj3d_getindexedpointface(vk_tobj3d *obj, int index);
// Whether the face's corners all lie inside the object's face points and its face points inside
// its points (what the face submission reads); 0 for a null object or face.
int vk_obj3d_isfacevalid(vk_tobj3d *obj, const vk_tobj3dface *face);
