// Worlds: the static level geometry of a game: sectors (each a 3D scene with an octree of its
// objects, its portals to other sectors and its occluders), one material list shared by the
// sector scenes, a fast collision mesh, a camera and user data. Worlds are read from WRLD chunk
// files, whose USER chunk holds the game's level (read through the loader's level callback).
#pragma once

#include "core/vk_types.h"
#include "eng3d/vk_octreerecord.h"
#include "math/vk_math.h"

struct vk_tscn3d;
struct vk_tmaterial3d;
struct vk_txarray;
struct vk_tfastcol3d;

// World flag bits.
enum {
  vk_world3d_flagnostaticgeom = 0x1,
  vk_world3d_flagnodynamicgeom = 0x2,
  vk_world3d_flagmaterialinstalled = 0x4,
  vk_world3d_flaginstalled = 0x8,
  vk_world3d_flagnosubsector = 0x10,
  vk_world3d_flagnomaterialsort = 0x20,
};

// Sector flag bits, portal flag bits, occluder types.
enum {
  vk_world3dsector_flagconsidered = 0x1,
  vk_world3dsector_flagrendered = 0x2,
  vk_world3dsector_flagantisector = 0x4,
  vk_world3dportal_flaglocked = 0x1,
  vk_world3dportal_flagpassed = 0x2,
  vk_world3doccludertype_sphere = 0,
  vk_world3doccludertype_antiportal = 1,
};

enum { vk_world3d_lastversion = 0x3400, vk_world3d_octreeversion = 5968 };

struct vk_tworld3dportal {
  int32_t flag;
  int32_t sector;  // the sector it leads to
  int32_t obj3d;   // its object in this sector's scene (place, sphere and name of the portal)
};
static_assert(sizeof(vk_tworld3dportal) == 12, "a portal is three words");

struct vk_tworld3doccluder {
  int32_t type;
  float posx, posy, posz;
  float radius;
  float sizex, sizey, sizez;
  // Filled by the display each frame.
  int32_t active;
  float screenx, screeny, screenz;
  float screenradius;
  float screenxmin, screenxmax, screenymin, screenymax, screenzmin, screenzmax;
};
static_assert(sizeof(vk_tworld3doccluder) == 76, "an occluder is nineteen words");

struct vk_tworld3dsector {
  int32_t flag;
  vk_ref<vk_tscn3d> scn3d;  // the sector's name is the scene's
  vk_toctree octree;        // index of the scene's objects; all zero when none
  int32_t nbportal;
  vk_ref<vk_tworld3dportal> portal;
  vk_ref<vk_txarray> occluder;  // vk_tworld3doccluder cells, or null
  float lastportalposx, lastportalposy, lastportalposz, lastportalradius;
};
static_assert(sizeof(vk_tworld3dsector) == 68 && offsetof(vk_tworld3dsector, octree) == 8,
              "a sector is seventeen words");

struct vk_tworld3d {
  char name[vk_stringsize];  // the object's address is its name
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;  // 0 = one holder
  int32_t flag;
  int32_t nbmaterial3d;
  vk_ref<vk_tmaterial3d> material3d;
  int32_t currentsector;
  int32_t nbsector;
  vk_ref<vk_tworld3dsector> sector;
  vk_ref<vk_tfastcol3d> fastcol3d;
  int32_t displaycounter;
  float posx, posy, posz;
  int32_t angx, angy, angz;
  vk_tmatrix matrix;
  vk_ref<void> userptr;
  int32_t userdatasize;
  vk_ref<void> userdata;
  int32_t displaying;
  vk_ref<vk_txarray> skinscn3d;
  vk_ref<vk_txarray> antisector;
};
static_assert(sizeof(vk_tworld3d) == 512 + 32 * 4 && offsetof(vk_tworld3d, flag) == 524 &&
                  offsetof(vk_tworld3d, matrix) == 580 && offsetof(vk_tworld3d, antisector) == 636,
              "a world is its name and 32 words");

// The level callback of the loader, called with USER as the innermost open chunk (offset 0).
typedef void (*vk_tworld3duserload)(vk_tworld3d *world, int filenum, int filelen, int offset);

// What the world asks of the scenes and of the fast collision meshes: the scene module's
// operations by default; without a mesh reader FCOL is skipped and no mesh is released.
struct vk_tworld3dservices {
  vk_tscn3d *(*scn3dloadchunck)(int filenum, int filelen, int offset);
  void (*scn3dfree)(vk_tscn3d *scene);
  void (*scn3dinstall)(vk_tscn3d *scene);
  void (*scn3duninstall)(vk_tscn3d *scene);
  void (*scn3dsetflag)(vk_tscn3d *scene, int flag);
  const char *(*scn3dgetname)(vk_tscn3d *scene);
  // A new scene of that name with one object of that name at the origin (the empty world's).
  vk_tscn3d *(*scn3dnewsingle)(const char *name);
  vk_tfastcol3d *(*fastcol3dloadchunck)(int filenum, int filelen, int offset);
  void (*fastcol3dfree)(vk_tfastcol3d *mesh);
  void (*fastcol3daddref)(vk_tfastcol3d *mesh);
};
// Null entries keep the current ones; null resets the defaults.
void vk_world3d_setservices(const vk_tworld3dservices *services);
const vk_tworld3dservices &vk_world3d_getservices();

// Life cycle.
vk_tworld3d *vk_world3d_new(const char *name);
vk_tworld3d *vk_world3d_loadchunck(int filenum, int filelen, int offset, vk_tworld3duserload userload);
vk_tworld3d *vk_world3d_load(const char *filename, vk_tworld3duserload userload);
vk_tworld3d *vk_world3d_createemptyworld3d();
void vk_world3d_free(vk_tworld3d *world);
// Whether world is a world of this module not yet freed (null, a freed world or any other address: 0).
int vk_world3d_islive(const void *world);
void vk_world3d_install(vk_tworld3d *world);
void vk_world3d_uninstall(vk_tworld3d *world);
void vk_world3d_addref(vk_tworld3d *world);
int vk_world3d_getref(vk_tworld3d *world);
void *vk_world3d_getparentclass(vk_tworld3d *world);
void vk_world3d_setparentclass(vk_tworld3d *world, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Sectors.
void vk_world3d_insertsector(vk_tworld3d *world, vk_tscn3d *scene);
// Removes the sector, the portals that lead to it, and renumbers the portals, antisectors and the
// current sector above it.
void vk_world3d_deletesector(vk_tworld3d *world, int numsector);
void vk_world3d_deletescn3d(vk_tworld3d *world, vk_tscn3d *scene);
int vk_world3d_getnbsector(vk_tworld3d *world);
vk_tworld3dsector *vk_world3d_getindexedsector(vk_tworld3d *world, int numsector);
vk_tscn3d *vk_world3d_getindexedsectorscn3d(vk_tworld3d *world, int index);
vk_tworld3dsector *vk_world3d_getnamedsector(vk_tworld3d *world, const char *sectorname);
int vk_world3d_getsectorindex(vk_tworld3d *world, vk_tworld3dsector *sector);
vk_tscn3d *vk_world3d_getsectorscn3d(vk_tworld3dsector *sector);
int vk_world3d_getcurrentsector(vk_tworld3d *world);

// Portals (sector and portal indices outside their arrays: 0, -1, null or nothing).
void vk_world3d_linksector(vk_tworld3dsector *sector, int numsector, int numobj3d);
void vk_world3d_unlinksector(vk_tworld3dsector *sector, int numsector);
int vk_world3d_getnbportal(vk_tworld3d *world, int numsector);
int vk_world3d_getportallink(vk_tworld3d *world, int numsector, int numportal);
int vk_world3d_getnamedportal(vk_tworld3d *world, int numsector, const char *portalname);
char *vk_world3d_getportalname(vk_tworld3d *world, int numsector, int numportal);
void vk_world3d_lockportal(vk_tworld3d *world, int numsector, int numportal);
void vk_world3d_unlockportal(vk_tworld3d *world, int numsector, int numportal);
int vk_world3d_isportallocked(vk_tworld3d *world, int numsector, int numportal);
void vk_world3d_getsectorlastportalparam(vk_tworld3d *world, int numsector, float *posx, float *posy, float *posz,
                                        float *radius);

// Occluders.
int vk_world3d_getnboccluder(vk_tworld3d *world, int numsector);
int vk_world3d_getoccludertype(vk_tworld3d *world, int numsector, int numoccluder);
void vk_world3d_getoccluderpos(vk_tworld3d *world, int numsector, int numoccluder, float *posx, float *posy,
                               float *posz);
float vk_world3d_getoccluderradius(vk_tworld3d *world, int numsector, int numoccluder);
void vk_world3d_getoccludersize(vk_tworld3d *world, int numsector, int numoccluder, float *sizex, float *sizey,
                                float *sizez);

// The fast collision mesh: the world holds one reference (released at free and when replaced).
vk_tfastcol3d *vk_world3d_getfastcol3d(vk_tworld3d *world);
void vk_world3d_setfastcol3d(vk_tworld3d *world, vk_tfastcol3d *mesh);

// User pointer and user data.
void vk_world3d_setuserptr(vk_tworld3d *world, void *userptr);
void *vk_world3d_getuserptr(vk_tworld3d *world);
// Takes the block over (released with vk_mem_dealloc).
void vk_world3d_setuserdata(vk_tworld3d *world, int size, void *buffer);
void vk_world3d_getuserdata(vk_tworld3d *world, int *size, void **buffer);
void vk_world3d_freeuserdata(vk_tworld3d *world);

// Name and flags.
char *vk_world3d_getname(vk_tworld3d *world);
void vk_world3d_setname(vk_tworld3d *world, const char *name);
int vk_world3d_getflagstaticgeom(vk_tworld3d *world);
void vk_world3d_setflagstaticgeom(vk_tworld3d *world, int flag);
int vk_world3d_getflagdynamicgeom(vk_tworld3d *world);
void vk_world3d_setflagdynamicgeom(vk_tworld3d *world, int flag);
int vk_world3d_getflagnosubsector(vk_tworld3d *world);
void vk_world3d_setflagnosubsector(vk_tworld3d *world, int flag);
int vk_world3d_ismaterial3dinstalled(vk_tworld3d *world);
int vk_world3d_isinstalled(vk_tworld3d *world);
void vk_world3d_printstatus(vk_tworld3d *world);

// The material list: a scene's materials merged in by bitmap name.
void vk_world3d_insertscn3d(vk_tworld3d *world, vk_tscn3d *scene);
int vk_world3d_getnbmaterial3d(vk_tworld3d *world);
vk_tmaterial3d *vk_world3d_getindexedmaterial3d(vk_tworld3d *world, int nummaterial3d);

// The rest of the material list. insertmaterial3d gives the index of the record the material now
// uses (its bitmap becomes the record's); a new name grows the list, which moves the records:
// addresses from getindexedmaterial3d hold until the next insert.
void vk_world3d_updatescn3d(vk_tworld3d *world, vk_tscn3d *scene);
int vk_world3d_insertmaterial3d(vk_tworld3d *world, vk_tmaterial3d *material);
void vk_world3d_updatematerial3d(vk_tworld3d *world, vk_tmaterial3d *material);
void vk_world3d_deletematerial3d(vk_tworld3d *world, vk_tmaterial3d *material);
vk_tmaterial3d *vk_world3d_getnamedmaterial3d(vk_tworld3d *world, const char *material3dname);
int vk_world3d_getnamedmaterial3dindex(vk_tworld3d *world, const char *material3dname);
int vk_world3d_getmaterial3dindex(vk_tworld3d *world, vk_tmaterial3d *material);
void vk_world3d_sortmaterial3d(vk_tworld3d *world);
void vk_world3d_enablematerialsort(vk_tworld3d *world, int flag);
int vk_world3d_ismaterialsortenabled(vk_tworld3d *world);
// Uploads the list and hands its handles to the sector and skin scenes' materials.
void vk_world3d_installmaterial3d(vk_tworld3d *world);
void vk_world3d_uninstallmaterial3d(vk_tworld3d *world);
namespace vk_world3dmaterial {
// Releases the records' owner links (before the list grows and the records move).
void releaseparents(vk_tworld3d *world);
}  // namespace vk_world3dmaterial

// Display. The camera's matrix rows are built from the masked angles; row 2 is the view
// direction. enddisplay of the outermost display draws the world: the camera's sector, the
// sectors seen through its portals, then the antisectors not drawn yet (each sector at most once
// a frame), and ends the engine frame (also with flagdisplay 0).
void vk_world3d_setcamera(vk_tworld3d *world, float posx, float posy, float posz, int angx, int angy, int angz);
void vk_world3d_getcamera(vk_tworld3d *world, float *posx, float *posy, float *posz, int *angx, int *angy, int *angz);
vk_tmatrix *vk_world3d_getmatrix(vk_tworld3d *world);
void vk_world3d_startdisplay(vk_tworld3d *world, int counter);
void vk_world3d_enddisplay(vk_tworld3d *world, int flagdisplay);
int vk_world3d_isdisplaying(vk_tworld3d *world);
// 2 for -1, else 2 when the sector was drawn this frame; 0 for any other index.
int vk_world3d_issectorrendered(vk_tworld3d *world, int numsector);
// Visibility of a sphere and a box of the same centre in a sector: 0 hidden, 1 partly, 2 visible.
int vk_world3d_issphereboxsectorvisible(vk_tworld3d *world, int numsector, float x, float y, float z, float radius,
                                        float sizex, float sizey, float sizez);
int vk_world3d_issphereboxoccludervisible(vk_tworld3d *world, int numsector, float x, float y, float z, float radius,
                                          float sizex, float sizey, float sizez);
int vk_world3d_issphereboxvisible(vk_tworld3d *world, int numsector, float x, float y, float z, float radius,
                                  float sizex, float sizey, float sizez);
// Static lights on the sectors drawn this frame.
void vk_world3d_addambient(vk_tworld3d *world, int red, int green, int blue, float lightx, float lighty, float lightz,
                           float radius);
void vk_world3d_addomni(vk_tworld3d *world, int red, int green, int blue, float lightx, float lighty, float lightz,
                        float radius);

// Sector queries and collision. testsector: the sector holding the point (lastsector tried first),
// -1 when none. The tests write the collision registers (type world, the sector) on a contact.
int vk_world3d_testsector(vk_tworld3d *world, int lastsector, float posx, float posy, float posz);
int vk_world3d_issectorlinked(vk_tworld3d *world, int sectorsrc, int sectordst);
int vk_world3d_testcol3dcylinder(vk_tworld3d *world, int id, float startx, float starty, float startz, float radius,
                                 float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);
int vk_world3d_testcol3dsphere(vk_tworld3d *world, int id, float startx, float starty, float startz, float radius,
                               float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);

// Writers and builders: not in this run-time (each reads its arguments and gives 0 or null).
int vk_world3d_save(vk_tworld3d *world, const char *filename, void *usersave);
int vk_world3d_savechunck(vk_tworld3d *world, int filenum, void *usersave);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_world3d_importcb();
int vk_world3d_ginstall();
