// 3D scenes: a named, reference-counted container of materials and 3D objects arranged in a
// hierarchy, with an animation clock, camera keys, the camera's place and rotation, and the render
// geometry and driver handles that let the platform driver draw parts of it. Scenes are loaded from
// SCEN chunks, installed, brought to the current time and drawn once per frame (on the worker pool
// when the machine has several cores), and reached by the game world through the lookups below.
#pragma once

#include "core/vk_types.h"
#include "math/vk_math.h"

struct vk_tobj3d;
struct vk_tobj3dface;
struct vk_tmaterial3d;
struct vk_tgeom;
struct vk_toctree;

// Scene flags. Bit 0 (the animation is hierarchised) comes from the file and stays as loaded.
enum : uint32_t {
  vk_scn3d_flagnone = 0x0,
  vk_scn3d_flaghierarchised = 0x1,
  vk_scn3d_flagmatrixmul = 0x2,
  vk_scn3d_flagnoloadmat = 0x4,
  vk_scn3d_flagnoloadstaticgeom = 0x8,
  vk_scn3d_flagnoloaddynamicgeom = 0x10,
  vk_scn3d_flagcustommatrixreplace = 0x20,
  vk_scn3d_flagcustommatrixmultiply = 0x40,
};

// Modes of vk_scn3d_updatematrix.
enum {
  vk_scn3d_updatematrixcamera = 0,
  vk_scn3d_updatematrixcamerablend = 1,
  vk_scn3d_updatematrixblendnone = 2,
  vk_scn3d_updatematrixblendquatern = 3,
  vk_scn3d_updatematrixblendmorph = 4,
};

// Versions of the SCEN chunk the reader accepts.
enum { vk_scn3d_firstversion = 4096, vk_scn3d_lastversion = 13312 };

struct vk_tscn3d {
  char name[512];
  uint32_t flag;
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;  // 0 = one holder
  int32_t nbmaxanim;
  uint32_t cameraspeed;  // 16.16 animation frames per clock unit
  uint32_t quaternspeed;
  uint32_t morphspeed;
  int32_t nbmaterial3d;
  vk_ref<vk_tmaterial3d> material3d;
  int32_t nbobj3d;
  vk_ref<vk_tobj3d> obj3d;
  int32_t nbparentobj3d;  // the root list
  vk_ref<int32_t> parentobj3d;
  int32_t nbcameraanim;
  vk_ref<vk_tquatern> cameraanim;
  uint32_t previouscount;  // the clock at the end of the last display
  uint32_t count;
  vk_tvector3 camerapos;
  vk_tmatrix matrix1;  // camera rotation
  vk_tmatrix matrix2;  // scene matrix
  vk_tvector3 envlightcolor;
  vk_ref<vk_tgeom> geom;
  vk_ref<void> staticgeomhandle;
  vk_ref<void> dynamicgeomhandle;
};
static_assert(sizeof(vk_tscn3d) == 692, "a scene is its name and 45 words");
static_assert(offsetof(vk_tscn3d, flag) == 512 && offsetof(vk_tscn3d, nbobj3d) == 552 &&
                  offsetof(vk_tscn3d, count) == 580 && offsetof(vk_tscn3d, matrix1) == 596 &&
                  offsetof(vk_tscn3d, geom) == 680,
              "scene fields keep their offsets");

// ---------------------------------------------------------------------------------------------
// Life cycle
vk_tscn3d *vk_scn3d_new();
// Drops a reference; the last frees the materials (and their bitmaps), the cells and everything
// they own, the camera keys and the geometry. Uploaded textures and driver geometry are released
// by vk_scn3d_uninstall first.
void vk_scn3d_free(vk_tscn3d *scene);
void vk_scn3d_addref(vk_tscn3d *scene);
int vk_scn3d_getref(vk_tscn3d *scene);
void *vk_scn3d_getparentclass(vk_tscn3d *scene);
void vk_scn3d_setparentclass(vk_tscn3d *scene, void *parentclass, vk_tdeleteparentclass deleteparentclass);
void vk_scn3d_uninstall(vk_tscn3d *scene);

// The SCEN chunk found from offset within the first filelen bytes of the open file, or null.
vk_tscn3d *vk_scn3d_loadchunck(int filenum, int filelen, int offset);
vk_tscn3d *vk_scn3d_load(const char *filename);

// ---------------------------------------------------------------------------------------------
// Lookups (a null scene gives null, 0 or -1)
int vk_scn3d_getnbobj3d(vk_tscn3d *scene);
vk_tobj3d *vk_scn3d_getindexedobj3d(vk_tscn3d *scene, int numobj3d);
vk_tobj3d *vk_scn3d_getnamedobj3d(vk_tscn3d *scene, const char *obj3dname);
int vk_scn3d_getobj3dindex(vk_tscn3d *scene, vk_tobj3d *obj3d);
int vk_scn3d_getnbmaterial3d(vk_tscn3d *scene);
vk_tmaterial3d *vk_scn3d_getindexedmaterial3d(vk_tscn3d *scene, int nummaterial3d);
int vk_scn3d_getmaterial3dindex(vk_tscn3d *scene, vk_tmaterial3d *material3d);

// ---------------------------------------------------------------------------------------------
// Hierarchy: cell indices; the root list is addressed as the children of -1.
int vk_scn3d_getnbparentobj3d(vk_tscn3d *scene);
int vk_scn3d_getindexedparentobj3d(vk_tscn3d *scene, int index);
int vk_scn3d_getobj3dparent(vk_tscn3d *scene, int numobj3d);
int vk_scn3d_getobj3dnbchild(vk_tscn3d *scene, int numobj3d);
int vk_scn3d_getobj3dchild(vk_tscn3d *scene, int numobj3d, int index);
int vk_scn3d_isparentobj3d(vk_tscn3d *scene, int numchildobj3d, int numparentobj3d);
void vk_scn3d_unlinkobj3d(vk_tscn3d *scene, int numobj3d);
void vk_scn3d_linkobj3d(vk_tscn3d *scene, int numchildobj3d, int numparentobj3d);
int vk_scn3d_isanimhierarchised(vk_tscn3d *scene);

// ---------------------------------------------------------------------------------------------
// Geometry marks, octrees, faces
void vk_scn3d_checkgeom(vk_tscn3d *scene);
void vk_scn3d_deleteoctree(vk_tscn3d *scene);
int vk_scn3d_isngonifyed(vk_tscn3d *scene, int index);

// ---------------------------------------------------------------------------------------------
// Accessors
char *vk_scn3d_getname(vk_tscn3d *scene);
void vk_scn3d_setname(vk_tscn3d *scene, const char *name);
int vk_scn3d_getflag(vk_tscn3d *scene);
void vk_scn3d_setflag(vk_tscn3d *scene, int flag);
vk_tmatrix *vk_scn3d_getmatrix1(vk_tscn3d *scene);
vk_tmatrix *vk_scn3d_getmatrix2(vk_tscn3d *scene);
int vk_scn3d_getcameraspeed(vk_tscn3d *scene);
void vk_scn3d_setcameraspeed(vk_tscn3d *scene, int speed);
int vk_scn3d_getquaternspeed(vk_tscn3d *scene);
void vk_scn3d_setquaternspeed(vk_tscn3d *scene, int speed);
int vk_scn3d_getmorphspeed(vk_tscn3d *scene);
void vk_scn3d_setmorphspeed(vk_tscn3d *scene, int speed);
int vk_scn3d_getnbmaxanim(vk_tscn3d *scene);
int vk_scn3d_getcount(vk_tscn3d *scene);
void vk_scn3d_setcount(vk_tscn3d *scene, int numframe);
void vk_scn3d_addcount(vk_tscn3d *scene, int numframe);
int vk_scn3d_getcameracount(vk_tscn3d *scene);
void vk_scn3d_setcameracount(vk_tscn3d *scene, int numframe);
int vk_scn3d_getquaterncount(vk_tscn3d *scene);
void vk_scn3d_setquaterncount(vk_tscn3d *scene, int numframe);
int vk_scn3d_getmorphcount(vk_tscn3d *scene);
void vk_scn3d_setmorphcount(vk_tscn3d *scene, int numframe);
void vk_scn3d_getcamera(vk_tscn3d *scene, float *x, float *y, float *z);
void vk_scn3d_getenvlightcolor(vk_tscn3d *scene, float *red, float *green, float *blue);
vk_tgeom *vk_scn3d_getgeom(vk_tscn3d *scene);
// Replaces the geometry, freeing the old one unless it is the same.
void vk_scn3d_setgeom(vk_tscn3d *scene, vk_tgeom *geom);
void *vk_scn3d_getstaticgeomhandle(vk_tscn3d *scene);
void vk_scn3d_setstaticgeomhandle(vk_tscn3d *scene, void *handle);
void *vk_scn3d_getdynamicgeomhandle(vk_tscn3d *scene);
void vk_scn3d_setdynamicgeomhandle(vk_tscn3d *scene, void *handle);
int vk_scn3d_getnbcameraanim(vk_tscn3d *scene);

// ---------------------------------------------------------------------------------------------
// Transform, blend and display (between vk_eng3d_begin3d and vk_eng3d_end3d)
void vk_scn3d_updatematrix(vk_tscn3d *scene, int oldcount, float factor, int mode);
void vk_scn3d_transform2d(vk_tscn3d *scene);
void vk_scn3d_blend2d(vk_tscn3d *scene, int oldcount, float factor, int mode);
void vk_scn3d_transform3d(vk_tscn3d *scene);
void vk_scn3d_blend3d(vk_tscn3d *scene, int oldcount, float factor, int mode);
void vk_scn3d_display(vk_tscn3d *scene);
void vk_scn3d_displaytransform(vk_tscn3d *scene);

// The animation clock: for time t, speed (16.16) and n keys, the key index, the next key and the
// weight 0..255/256.
void vk_scn3d_getanimkeys(uint32_t time, uint32_t speed, int nbkey, int *key, int *next, float *weight);

// ---------------------------------------------------------------------------------------------
// Lighting. Colours are 0..255 per component and every sum is clamped to 0..255. The dst and
// static forms skip hidden and unlit objects and mark the ones they touch (the display's light
// reset gives them their source colours back); the bakes change the source colours of every
// object. The dst forms work in camera space on the last transform and split over the pool.
void vk_scn3d_setenvlightcolor(vk_tscn3d *scene, float red, float green, float blue);
void vk_scn3d_clearlight(vk_tscn3d *scene);
void vk_scn3d_addambient(vk_tscn3d *scene, int red, int green, int blue);
void vk_scn3d_mulambient(vk_tscn3d *scene, float red, float green, float blue);
void vk_scn3d_addambientdst(vk_tscn3d *scene, int red, int green, int blue);
// Destination = source x factor / 256.
void vk_scn3d_mulambientdst(vk_tscn3d *scene, int red, int green, int blue);
// Static forms: scene coordinates, objects culled against the camera, found through the sector's
// octree when one with nodes is given (its elements are this scene's cells).
void vk_scn3d_addambientstatic(vk_tscn3d *scene, vk_toctree *octree, float camx, float camy, float camz,
                               vk_tmatrix *matrix, int red, int green, int blue, float lightx, float lighty,
                               float lightz, float radius);
void vk_scn3d_addomnistatic(vk_tscn3d *scene, vk_toctree *octree, float camx, float camy, float camz,
                            vk_tmatrix *matrix, int red, int green, int blue, float lightx, float lighty, float lightz,
                            float radius);
void vk_scn3d_addomnidst(vk_tscn3d *scene, int red, int green, int blue, float lightx, float lighty, float lightz,
                         float radius);
// A parallel light whose direction and strength are those seen from (pos, posy, posz).
void vk_scn3d_addparallelomnidst(vk_tscn3d *scene, float pos, float posy, float posz, int red, int green, int blue,
                                 float lightx, float lighty, float lightz, float radius);

// ---------------------------------------------------------------------------------------------
// Clip edits, camera keys, camera and bounds
void vk_scn3d_updatenbmaxanim(vk_tscn3d *scene);
void vk_scn3d_insertanim(vk_tscn3d *scene, int numframe, vk_tscn3d *new_tscn3d);
void vk_scn3d_deleteanim(vk_tscn3d *scene, int numframe, int nbframe);
void vk_scn3d_freeanim(vk_tscn3d *scene);
void vk_scn3d_insertcameraanimarray(vk_tscn3d *scene, int numframe, int nb_tquatern, vk_tquatern *ptr_tquatern);
void vk_scn3d_insertcameraanim(vk_tscn3d *scene, int numframe, vk_tscn3d *new_tscn3d);
void vk_scn3d_insertcameraanimangle(vk_tscn3d *scene, int numframe, float posx, float posy, float posz, int angx,
                                    int angy, int angz);
void vk_scn3d_getcameraanimangle(vk_tscn3d *scene, int numframe, float *posx, float *posy, float *posz, int *angx,
                                 int *angy, int *angz);
// Refuses frame 0: the first key stays.
void vk_scn3d_deletecameraanim(vk_tscn3d *scene, int numframe, int nbframe);
void vk_scn3d_freecameraanim(vk_tscn3d *scene);
void vk_scn3d_setcamera(vk_tscn3d *scene, float posx, float posy, float posz, int angx, int angy, int angz);
// The box of the visible objects' source points at their positions; it always holds the origin.
void vk_scn3d_calculatebox(vk_tscn3d *scene, float *xmin, float *xmax, float *ymin, float *ymax, float *zmin,
                           float *zmax);
void vk_scn3d_calculatesphere(vk_tscn3d *scene, float *posx, float *posy, float *posz, float *radius);

// ---------------------------------------------------------------------------------------------
// Install: light reset, marks, driver geometry, materials and texture-animation chains. What an
// earlier install uploaded is released first.
void vk_scn3d_install(vk_tscn3d *scene);

// ---------------------------------------------------------------------------------------------
// Moving cylinder and sphere collision. In/out: end (the corrected end), the object and face
// indices (-1, -1 test everything; otherwise a hint, which is run as -1, -1 when it names no
// object or face of the scene); out: the normal ((0, 0, 0) without contact). 1 on contact, which
// also writes the collision registers.
int vk_scn3d_testcol3dcylindersrc(vk_tscn3d *scene, int id, float startx, float starty, float startz, float radius,
                                  float *endx, float *endy, float *endz, int *numobj3d, int *numface, float *normx,
                                  float *normy, float *normz);
int vk_scn3d_testcol3dcylinderdst(vk_tscn3d *scene, int id, float startx, float starty, float startz, float radius,
                                  float *endx, float *endy, float *endz, int *numobj3d, int *numface, float *normx,
                                  float *normy, float *normz);
int vk_scn3d_testcol3dcylinderoctree(vk_tscn3d *scene, vk_toctree *octree, int id, float startx, float starty,
                                     float startz, float radius, float *endx, float *endy, float *endz, int *numobj3d,
                                     int *numface, float *normx, float *normy, float *normz);
int vk_scn3d_testcol3dspheresrc(vk_tscn3d *scene, int id, float startx, float starty, float startz, float radius,
                                float *endx, float *endy, float *endz, int *numobj3d, int *numface, float *normx,
                                float *normy, float *normz);
int vk_scn3d_testcol3dspheredst(vk_tscn3d *scene, int id, float startx, float starty, float startz, float radius,
                                float *endx, float *endy, float *endz, int *numobj3d, int *numface, float *normx,
                                float *normy, float *normz);
int vk_scn3d_testcol3dsphereoctree(vk_tscn3d *scene, vk_toctree *octree, int id, float startx, float starty,
                                   float startz, float radius, float *endx, float *endy, float *endz, int *numobj3d,
                                   int *numface, float *normx, float *normy, float *normz);

// ---------------------------------------------------------------------------------------------
// Copy, merge, insertion
// A deep copy with its own arrays, bitmaps and octrees; it starts uninstalled (no driver
// geometry, no uploaded textures of its own).
vk_tscn3d *vk_scn3d_copy(vk_tscn3d *scene);
// Appends the mesh of cell source to cell target (points kept in place); the hierarchy stays.
void vk_scn3d_mergeobj3d(vk_tscn3d *scene, int target, int source);
void vk_scn3d_insertobj3d(vk_tscn3d *scene, const char *name, float posx, float posy, float posz);
void vk_scn3d_setcustommatrixtype(vk_tscn3d *scene, int type);
vk_tmaterial3d *vk_scn3d_getnamedmaterial3d(vk_tscn3d *scene, const char *material3dname);
int vk_scn3d_iswelded(vk_tscn3d *scene);

// Script binding.
int vk_scn3d_importcb();
int vk_scn3d_ginstall();
