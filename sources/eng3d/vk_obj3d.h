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

// The scene record and its accessors.
#include "eng3d/vk_scn3d.h"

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

// ---------------------------------------------------------------------------------------------
// Binding and release of a cell

// Binds the object to its scene and sizes its per-frame buffers for nbpoint points (and nbnormal
// normals, none without normals); re-points its octree at its faces.
void vk_obj3d_makepointer(vk_tobj3d *obj, vk_tscn3d *scene);
// Releases every array and buffer of the cell (keys, morphs, face points, faces, buffers, normals,
// points, children, custom matrix) and empties its octree; the cell itself stays, zeroed lists.
void vk_obj3d_freearrays(vk_tobj3d *obj);

// Empties the object's octree (nothing rebuilds it at run time: the face emission then walks
// every face).
void vk_obj3d_deleteoctree(vk_tobj3d *obj);

// ---------------------------------------------------------------------------------------------
// The frame road: the per-object steps of a scene display

// What the steps read of the scene, gathered by the scene once per display (nothing changes it
// while the steps run on the worker pool).
struct vk_tobj3droad {
  uint32_t count;          // the scene clock
  uint32_t previouscount;  // the clock at the end of the previous display
  uint32_t morphspeed;     // 16.16 frames per clock unit
  vk_tvector3 camerapos;
  float envlightcolor[3];  // red, green, blue, 0 to 255
  int32_t nbmaterial3d;
  vk_ref<vk_tmaterial3d> material3d;
};
static_assert(sizeof(vk_tobj3droad) == 44, "the road record is eleven words");

// The bounding-sphere test: 0 when the object may be visible (clip bits 13 to 15 set for what it
// crosses), -1 when it is not (also for a sphere that is not a number).
int vk_obj3d_projectsphere(const vk_tobj3droad *road, vk_tobj3d *obj);
// Source points (and normals) interpolated from the morph frames by the clock.
void vk_obj3d_updatemorph(const vk_tobj3droad *road, vk_tobj3d *obj);
// Points to camera space and the screen; the scaled forms blend into the last frame's values.
void vk_obj3d_transformpoints(vk_tobj3d *obj);
void vk_obj3d_transformpointsscaled(vk_tobj3d *obj, float blend);
// The same into camera space only (pointdst3d, no projection), for the 3D transform and blend.
void vk_obj3d_transformpoints3d(vk_tobj3d *obj);
void vk_obj3d_transformpoints3dscaled(vk_tobj3d *obj, float blend);
void vk_obj3d_transformnormals(vk_tobj3d *obj);
void vk_obj3d_transformnormalsscaled(vk_tobj3d *obj, float blend);
// The per-frame effects of flag bits 3 to 6 and 12.
void vk_obj3d_updateenvlight(const vk_tobj3droad *road, vk_tobj3d *obj);
void vk_obj3d_updateenvmap(const vk_tobj3droad *road, vk_tobj3d *obj);
void vk_obj3d_updaterefmap(const vk_tobj3droad *road, vk_tobj3d *obj);
void vk_obj3d_updateabsmap(const vk_tobj3droad *road, vk_tobj3d *obj);
void vk_obj3d_updateanimatedmaterial(const vk_tobj3droad *road, vk_tobj3d *obj);
// The display order of one object: the sphere test (bit 16 set or cleared by its result), then,
// unless it failed, the object is hidden, or it is static geometry without this frame's lighting,
// the morph, the transforms of points and normals and the effects of its flags. blend < 0 runs
// the plain transforms, else the blended ones. Returns the sphere test's result.
int vk_obj3d_frameroad(const vk_tobj3droad *road, vk_tobj3d *obj, float blend = -1.0f);
// The road's steps after the sphere test: morph, transform and the per-frame effects.
void vk_obj3d_frameroadsteps(const vk_tobj3droad *road, vk_tobj3d *obj, float blend = -1.0f);

// ---------------------------------------------------------------------------------------------
// Operations of objects (those of scripts; a null object does nothing and reads 0)

char *vk_obj3d_getname(vk_tobj3d *obj);
void vk_obj3d_setname(vk_tobj3d *obj, const char *name);  // cut to 63 characters
void *vk_obj3d_getparentclass(vk_tobj3d *obj);
void vk_obj3d_setparentclass(vk_tobj3d *obj, void *parentclass, vk_tdeleteparentclass deleteparentclass);
// Sets pos and empties the octree.
void vk_obj3d_setpos(vk_tobj3d *obj, float x, float y, float z);
void vk_obj3d_getabspos(vk_tobj3d *obj, float *x, float *y, float *z);
void vk_obj3d_getsphereposdst(vk_tobj3d *obj, float *x, float *y, float *z);
float *vk_obj3d_getabsmatrix(vk_tobj3d *obj);
float *vk_obj3d_getcustommatrix(vk_tobj3d *obj);
// A matrix of nine zeros when there is none; the one there stays.
void vk_obj3d_insertcustommatrix(vk_tobj3d *obj);
void vk_obj3d_deletecustommatrix(vk_tobj3d *obj);
void vk_obj3d_setcollisionid(vk_tobj3d *obj, int collisionid);
// Depth limits: 16 or less is stored as 0 (none).
int vk_obj3d_getzlimitmin(vk_tobj3d *obj);
int vk_obj3d_getzlimitmax(vk_tobj3d *obj);
void vk_obj3d_setzlimitmin(vk_tobj3d *obj, int limit);
void vk_obj3d_setzlimitmax(vk_tobj3d *obj, int limit);

// Flags: set, clear and read (0 or 1) per bit.
void vk_obj3d_setsprite(vk_tobj3d *obj);
void vk_obj3d_resetsprite(vk_tobj3d *obj);
int vk_obj3d_issprite(vk_tobj3d *obj);
void vk_obj3d_setforcenormal(vk_tobj3d *obj, int flag);  // sets the bit whatever flag is
int vk_obj3d_getforcenormal(vk_tobj3d *obj);
void vk_obj3d_setenvlight(vk_tobj3d *obj);
void vk_obj3d_unsetenvlight(vk_tobj3d *obj);
int vk_obj3d_getenvlight(vk_tobj3d *obj);
void vk_obj3d_setenvmap(vk_tobj3d *obj);
void vk_obj3d_unsetenvmap(vk_tobj3d *obj);
int vk_obj3d_getenvmap(vk_tobj3d *obj);
void vk_obj3d_setrefmap(vk_tobj3d *obj);
void vk_obj3d_unsetrefmap(vk_tobj3d *obj);
int vk_obj3d_getrefmap(vk_tobj3d *obj);
void vk_obj3d_setabsmap(vk_tobj3d *obj);
void vk_obj3d_unsetabsmap(vk_tobj3d *obj);
int vk_obj3d_getabsmap(vk_tobj3d *obj);
void vk_obj3d_setsmoothlight(vk_tobj3d *obj);
void vk_obj3d_unsetsmoothlight(vk_tobj3d *obj);
int vk_obj3d_getsmoothlight(vk_tobj3d *obj);
void vk_obj3d_setsimplelight(vk_tobj3d *obj);
void vk_obj3d_unsetsimplelight(vk_tobj3d *obj);
int vk_obj3d_getsimplelight(vk_tobj3d *obj);
void vk_obj3d_setlod(vk_tobj3d *obj, int lod);
int vk_obj3d_getlod(vk_tobj3d *obj);
void vk_obj3d_setdynamic(vk_tobj3d *obj, int dynamic);
int vk_obj3d_getdynamic(vk_tobj3d *obj);
void vk_obj3d_setembossbumpmap(vk_tobj3d *obj);
void vk_obj3d_unsetembossbumpmap(vk_tobj3d *obj);
int vk_obj3d_getembossbumpmap(vk_tobj3d *obj);
void vk_obj3d_setstaticgeom(vk_tobj3d *obj, int flag);
void vk_obj3d_setdynamicgeom(vk_tobj3d *obj, int flag);
void vk_obj3d_setfastgeom(vk_tobj3d *obj, int flag);
void vk_obj3d_setgeomnolightning(vk_tobj3d *obj, int flag);
int vk_obj3d_isgeomnolightning(vk_tobj3d *obj);
void vk_obj3d_setgeomnocoordmap(vk_tobj3d *obj, int flag);
int vk_obj3d_isgeomnocoordmap(vk_tobj3d *obj);

// Quaternion keys. Insert and set keep every key on the side of its predecessor (a key whose
// rotation lies nearer the negation of the one before is negated); a null record does nothing.
void vk_obj3d_insertquaternanim(vk_tobj3d *obj, int numframe, const vk_tquatern *quatern);
void vk_obj3d_deletequaternanim(vk_tobj3d *obj, int numframe);
void vk_obj3d_freequaternanim(vk_tobj3d *obj);
// Key index into the record (seven zeros outside the keys).
void vk_obj3d_getindexedquaternanim(vk_tobj3d *obj, int index, vk_tquatern *quatern);
void vk_obj3d_setindexedquaternanim(vk_tobj3d *obj, int index, const vk_tquatern *quatern);
// Morph frames (runs of nbpoint points, with matching normal runs).
void vk_obj3d_insertmorphanim(vk_tobj3d *obj, int numframe);
// -1 when the second object is null, or either has no points, or their counts differ.
int vk_obj3d_insertmorphanimobj3d(vk_tobj3d *obj, int numframe, vk_tobj3d *obj2);
void vk_obj3d_deletemorphanim(vk_tobj3d *obj, int numframe, int nbframe);
void vk_obj3d_freemorphanim(vk_tobj3d *obj);
void vk_obj3d_getindexedmorphanim(vk_tobj3d *obj, int index, int vertex, float *x, float *y, float *z);
void vk_obj3d_setindexedmorphanim(vk_tobj3d *obj, int index, int vertex, float x, float y, float z);
void vk_obj3d_insertanim(vk_tobj3d *obj, int numframe, vk_tobj3d *obj2);
void vk_obj3d_deleteanim(vk_tobj3d *obj, int numframe, int nbframe);
void vk_obj3d_freeanim(vk_tobj3d *obj);
// Frees the normals (source, per-frame and morph); rebinds a bound object.
void vk_obj3d_dropnormals(vk_tobj3d *obj);
// Bounding sphere, centre and box half sizes (+0.5) over the points and morph points.
void vk_obj3d_computesphere(vk_tobj3d *obj);

// Points and normals. An edit that changes the number of points or normals of a bound object
// sizes its per-frame buffers again.
void vk_obj3d_insertpoint(vk_tobj3d *obj, float x, float y, float z);
void vk_obj3d_deletepoint(vk_tobj3d *obj, int numpoint);
void vk_obj3d_getpointsrc3d(vk_tobj3d *obj, int index, float *x, float *y, float *z);
void vk_obj3d_setpointsrc3d(vk_tobj3d *obj, int index, float x, float y, float z);
void vk_obj3d_getpointdst3d(vk_tobj3d *obj, int index, float *x, float *y, float *z);
void vk_obj3d_setpointdst3d(vk_tobj3d *obj, int index, float x, float y, float z);
void vk_obj3d_getpointdst2d(vk_tobj3d *obj, int index, float *x, float *y, float *z);
void vk_obj3d_setpointdst2d(vk_tobj3d *obj, int index, float x, float y, float z);
void vk_obj3d_getnormalsrc(vk_tobj3d *obj, int index, float *x, float *y, float *z);
void vk_obj3d_setnormalsrc(vk_tobj3d *obj, int index, float x, float y, float z);
void vk_obj3d_getnormaldst(vk_tobj3d *obj, int index, float *x, float *y, float *z);
void vk_obj3d_setnormaldst(vk_tobj3d *obj, int index, float x, float y, float z);

// Faces and face points.
void vk_obj3d_insertface(vk_tobj3d *obj, int index0, int index1, int index2);
void vk_obj3d_deleteface(vk_tobj3d *obj, int numface);
int vk_obj3d_getfacerender(vk_tobj3d *obj, int numface, int channel);
void vk_obj3d_setfacerender(vk_tobj3d *obj, int numface, int channel, int render);
int vk_obj3d_getfacenbchannel(vk_tobj3d *obj, int numface);
void vk_obj3d_setfacenbchannel(vk_tobj3d *obj, int numface, int nbchannel);
int vk_obj3d_getfaceeffectchannel(vk_tobj3d *obj, int numface);
void vk_obj3d_setfaceeffectchannel(vk_tobj3d *obj, int numface, int effectchannel);
int vk_obj3d_getfacesmoothinggroup(vk_tobj3d *obj, int numface);
void vk_obj3d_setfacesmoothinggroup(vk_tobj3d *obj, int numface, int smoothinggroup);
void vk_obj3d_getfacecolor(vk_tobj3d *obj, int numface, int channel, int *alpha, int *red, int *green, int *blue);
void vk_obj3d_setfacecolor(vk_tobj3d *obj, int numface, int channel, int alpha, int red, int green, int blue);
int vk_obj3d_getfacematerial(vk_tobj3d *obj, int numface, int channel);
void vk_obj3d_setfacematerial(vk_tobj3d *obj, int numface, int channel, int material);
int vk_obj3d_getfaceflag(vk_tobj3d *obj, int numface);
void vk_obj3d_setfaceflag(vk_tobj3d *obj, int numface, int flag);
int vk_obj3d_getnbpointface(vk_tobj3d *obj, int numface);
void vk_obj3d_deletefacepoint(vk_tobj3d *obj, int numface, int numpoint);
int vk_obj3d_getpointfaceindex(vk_tobj3d *obj, int numface, int numpoint);
void vk_obj3d_getpointface(vk_tobj3d *obj, int numface, int numpoint, float *x, float *y, float *z);
void vk_obj3d_getpointfacecoordmap(vk_tobj3d *obj, int numface, int numpoint, int channel, float *coordx,
                                   float *coordy);
void vk_obj3d_setpointfacecoordmap(vk_tobj3d *obj, int numface, int numpoint, int channel, float coordx,
                                   float coordy);
void vk_obj3d_getpointfacecolor(vk_tobj3d *obj, int numface, int numpoint, int *alpha, int *red, int *green,
                                int *blue);
void vk_obj3d_setpointfacecolor(vk_tobj3d *obj, int numface, int numpoint, int alpha, int red, int green, int blue);

// Queries (nothing in the object changes).
void vk_obj3d_calculatebox(vk_tobj3d *obj, float *xmin, float *xmax, float *ymin, float *ymax, float *zmin,
                           float *zmax);
void vk_obj3d_getfacecenter(vk_tobj3d *obj, int index, float *x, float *y, float *z);
void vk_obj3d_getnormalface(vk_tobj3d *obj, int numface, float *x, float *y, float *z);
void vk_obj3d_getnormalfacepoint(vk_tobj3d *obj, int numface, int numpoint, float *x, float *y, float *z);
// 1 inside (on the positive side of no fan triangle, within the sphere), 0 outside.
int vk_obj3d_testcol3dinsidesrc(vk_tobj3d *obj, float x, float y, float z);
int vk_obj3d_testcol3dinsidedst(vk_tobj3d *obj, float x, float y, float z);

// Script binding of the module.
int vk_obj3d_importcb();
int vk_obj3d_ginstall();
