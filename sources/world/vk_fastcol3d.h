// Fast collision meshes: the walkable surface of a world, a table of points and a table of
// triangular faces each linked to the faces across its three edges. The sweep test moves an end
// point over the mesh from face to face, keeps it on the surface and stops it at a border or a
// locked edge. Meshes are read from FCOL chunks (a world's file holds one); the run-time builds
// none and writes none.
#pragma once

#include "core/vk_types.h"

struct vk_txarray;

struct vk_tfastcol3dpoint {
  float x, y, z;  // world units, y up
};
static_assert(sizeof(vk_tfastcol3dpoint) == 12, "a mesh point is three words");

// Lock bits of a face's flag: edge 0 is point0-point1, edge 1 point1-point2, edge 2 point2-point0.
enum {
  vk_fastcol3dface_flaglock0 = 0x1,
  vk_fastcol3dface_flaglock1 = 0x2,
  vk_fastcol3dface_flaglock2 = 0x4,
};

struct vk_tfastcol3dface {
  int32_t point0, point1, point2;  // corners, indices into the points
  int32_t link0, link1, link2;     // the face across each edge, -1 at a border
  int32_t sector;                  // the world sector the face lies in
  int32_t flag;                    // lock bits
  int32_t userid;
  vk_ref<void> userpointer;  // never stored; 0 after loading
};
static_assert(sizeof(vk_tfastcol3dface) == 40 && offsetof(vk_tfastcol3dface, link0) == 12 &&
                  offsetof(vk_tfastcol3dface, sector) == 24 && offsetof(vk_tfastcol3dface, userpointer) == 36,
              "a mesh face is ten words");

struct vk_tfastcol3d {
  vk_tobjectheader header;
  vk_ref<vk_txarray> points;  // vk_tfastcol3dpoint cells
  vk_ref<vk_txarray> faces;   // vk_tfastcol3dface cells
};
static_assert(sizeof(vk_tfastcol3d) == 20 && offsetof(vk_tfastcol3d, points) == 12,
              "a mesh is the header and two words");

enum { vk_fastcol3d_lastversion = 0x3400, vk_fastcol3d_firstversion = 13138, vk_fastcol3d_maxmoves = 64 };

// Registers the reader and the release with the worlds (a world's FCOL is read from then on).
void vk_fastcol3d_install();

// Life cycle. The reader refuses (null, a line) a mesh whose corners or links lie outside its
// tables; a missing FCOL, POIN or FACE gives null quietly.
vk_tfastcol3d *vk_fastcol3d_new();
vk_tfastcol3d *vk_fastcol3d_load(const char *filename);
vk_tfastcol3d *vk_fastcol3d_loadchunck(int filenum, int filelen, int offset);
void vk_fastcol3d_free(vk_tfastcol3d *mesh);
void vk_fastcol3d_addref(vk_tfastcol3d *mesh);
int vk_fastcol3d_getref(vk_tfastcol3d *mesh);
void *vk_fastcol3d_getparentclass(vk_tfastcol3d *mesh);
void vk_fastcol3d_setparentclass(vk_tfastcol3d *mesh, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Getters (outside the tables: 0s, -1s, or the first corner 0 and the others left as they were).
int vk_fastcol3d_getnbpoint(vk_tfastcol3d *mesh);
int vk_fastcol3d_getnbface(vk_tfastcol3d *mesh);
void vk_fastcol3d_getpoint(vk_tfastcol3d *mesh, int index, float *x, float *y, float *z);
void vk_fastcol3d_getfacepoint(vk_tfastcol3d *mesh, int index, int *point0, int *point1, int *point2);
void vk_fastcol3d_getfacepos(vk_tfastcol3d *mesh, int numface, float *x0, float *y0, float *z0, float *x1,
                             float *y1, float *z1, float *x2, float *y2, float *z2);
// The face itself, null outside the table.
vk_tfastcol3dface *vk_fastcol3d_getface(vk_tfastcol3d *mesh, int numface);

// 1 when the face contains (x, z) seen from above; a degenerate face (corners on a line) and a
// missing face contain nothing.
int vk_fastcol3d_testface(vk_tfastcol3d *mesh, int numface, float x, float z);
// The height of the face's plane at (x, z); 0 for a vertical or degenerate face or a missing one.
float vk_fastcol3d_projectpointtoface(vk_tfastcol3d *mesh, int numface, float x, float z);

// The sweep: moves the end point from the face under the start (lastface, -1 when unknown) over
// the mesh, at most 64 moves; 1 when a border or locked edge stopped it (the collision result
// registers are written), else 0. lastface holds the face the walk ended on. An empty mesh gives
// 0 and changes nothing; a lastface outside the faces counts as -1.
void vk_fastcol3d_resettest(int *lastface);
int vk_fastcol3d_test(vk_tfastcol3d *mesh, int *lastface, float startx, float starty, float startz, float *endx,
                      float *endy, float *endz);

// Edge locks, sectors and user fields of faces (setters ignore a missing face).
int vk_fastcol3d_isfacelocked(vk_tfastcol3d *mesh, int numface, int numedge);
void vk_fastcol3d_lockface(vk_tfastcol3d *mesh, int numface, int numedge, int flag);
int vk_fastcol3d_getfacesector(vk_tfastcol3d *mesh, int numface);
void vk_fastcol3d_setfacesector(vk_tfastcol3d *mesh, int numface, int sector);
int vk_fastcol3d_getfaceuserid(vk_tfastcol3d *mesh, int numface);
void vk_fastcol3d_setfaceuserid(vk_tfastcol3d *mesh, int numface, int id);
void *vk_fastcol3d_getfaceuserpointer(vk_tfastcol3d *mesh, int numface);
void vk_fastcol3d_setfaceuserpointer(vk_tfastcol3d *mesh, int numface, void *pointer);

// Writers and builders: not in this run-time (each reads its arguments; -1 for the inserts).
void vk_fastcol3d_save(vk_tfastcol3d *mesh, const char *filename);
int vk_fastcol3d_savechunck(vk_tfastcol3d *mesh, int filenum);
int vk_fastcol3d_insertpoint(vk_tfastcol3d *mesh, float x, float y, float z);
int vk_fastcol3d_insertface(vk_tfastcol3d *mesh, int point0, int point1, int point2);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_fastcol3d_importcb();
int vk_fastcol3d_ginstall();
