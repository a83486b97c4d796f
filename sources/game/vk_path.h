// Paths: named sequences of keys (a position and three angles each) that cameras and actors travel
// along, read from PT3D chunks of a level. Travel is driven by the path's count: the key position
// is speed x count in 16.16 fixed point, counts past the last key running on around the closed
// loop. A path is also an obstacle: its consecutive keys make vertical walls that cylinders and
// spheres are tested against.
#pragma once

#include "core/vk_types.h"
#include "math/vk_math.h"

struct vk_tpath {
  char name[vk_stringsize];  // the object's address is its name
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  int32_t collisionid;      // the wall tests run for ids sharing a bit with it
  int32_t sector;           // kept for scripts
  uint32_t animationspeed;  // keys per count unit, 16.16
  float count;
  int32_t nbkey;
  vk_ref<void> keys;  // nbkey vk_tquatern: position, angles x y z (8192 a turn), a spare float
};
static_assert(sizeof(vk_tpath) == vk_stringsize + 36, "a path is its name and nine words");

enum {
  vk_path_lastversion = 0x3400,
  vk_path_maxkey = 1 << 20,  // keys one chunk may ask for
};

// Object protocol.
vk_tpath *vk_path_new();
vk_tpath *vk_path_load(const char *filename);
vk_tpath *vk_path_loadchunck(int filenum, int filelen, int offset);
int vk_path_save(vk_tpath *path, const char *filename);
int vk_path_savechunck(vk_tpath *path, int filenum);
int vk_path_free(vk_tpath *path);
int vk_path_addref(vk_tpath *path);
int vk_path_getref(vk_tpath *path);
void *vk_path_getparentclass(vk_tpath *path);
void vk_path_setparentclass(vk_tpath *path, void *parentclass, vk_tdeleteparentclass deleteparentclass);
vk_tpath *vk_path_copy(vk_tpath *path);
char *vk_path_getname(vk_tpath *path);
int vk_path_setname(vk_tpath *path, const char *name);

// Keys.
int vk_path_deleteall(vk_tpath *path);
int vk_path_getnbkey(vk_tpath *path);
int vk_path_insertkey(vk_tpath *path, int numkey);
int vk_path_deletekey(vk_tpath *path, int numkey);
vk_tquatern *vk_path_getindexedkey(vk_tpath *path, int numkey);  // null out of range
int vk_path_getkey(vk_tpath *path, int numkey, float *posx, float *posy, float *posz, int *angx, int *angy,
                   int *angz);
int vk_path_setkey(vk_tpath *path, int numkey, float posx, float posy, float posz, int angx, int angy, int angz);
int vk_path_move(vk_tpath *path, float deltax, float deltay, float deltaz);

// Travel.
int vk_path_getanimationspeed(vk_tpath *path);
int vk_path_setanimationspeed(vk_tpath *path, int animationspeed);
float vk_path_getcount(vk_tpath *path);
int vk_path_setcount(vk_tpath *path, float count);
float vk_path_getmaxcount(vk_tpath *path, int flagloop);
// The key interpolated at the count; zeros for a path without keys. The two keys' angles are left
// within half a turn of each other.
int vk_path_getcurrentkey(vk_tpath *path, float *posx, float *posy, float *posz, int *angx, int *angy, int *angz);
// The nearest point of the path to the point (written back), its segment and its distance.
float vk_path_getdistancefrompoint(vk_tpath *path, float *posx, float *posy, float *posz, int *keysegment);

// Walls.
int vk_path_getcollisionid(vk_tpath *path);
int vk_path_setcollisionid(vk_tpath *path, int collisionid);
int vk_path_getsector(vk_tpath *path);
int vk_path_setsector(vk_tpath *path, int sector);
int vk_path_testcol3dcylinder(vk_tpath *path, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);
int vk_path_testcol3dsphere(vk_tpath *path, int id, float startx, float starty, float startz, float radius,
                            float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);

// Editing operations this run-time does not perform.
int vk_path_importscn3d(vk_tpath *path, void *scene);
int vk_path_tessellate(vk_tpath *path, float distancemax);
int vk_path_recaletofloor(vk_tpath *path, void *world, float radius, int collisionid);
int vk_path_property(vk_tpath *path);

// Lets graph documents read, write, copy and release their paths through this module.
void vk_path_installgraph();

// Script binding.
int vk_path_importcb();
int vk_path_ginstall();
