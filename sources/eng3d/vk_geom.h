// Render geometry: a scene's faces regrouped for hardware drawing. Per object of the scene one
// mesh, per mesh face lists that share a render type and a material, and per face list three
// arrays of vertices laid out as triangles, fans and strips (a primitive is a run of vertices that
// starts with flag 0 and goes on while the flags are non-zero). A vertex carries the indices of
// its face, face point, point and channel in its object; the pointer operations hand the driver
// the addresses of those per-frame values. Geometry is loaded from a GEOM chunk, bound to its
// scene, filled with the driver's buffers and ids while the driver uploads it, and freed by its
// holder.
#pragma once

#include "core/vk_types.h"

struct vk_tobj3d;
struct vk_tscn3d;
struct vk_tmaterial3d;

enum {
  vk_geom_typenone = 0,
  vk_geom_typetrianglelist = 1,
  vk_geom_typetrianglefan = 2,
  vk_geom_typetrianglelistindexed = 3,
  vk_geom_typetrianglefanindexed = 4,
  vk_geom_typetrianglestrip = 5,
  vk_geom_typetrianglefanstrip = 6,
};

struct vk_tgeomvertex {
  int32_t flag;  // 0: first vertex of a fan or strip
  int32_t faceindex;
  int32_t pointfaceindex;
  int32_t pointindex;
  int32_t bufferindex;  // place in the mesh's shared vertices (indexed types)
  int32_t channel;      // mapping and colour channel 0-3
  float x, y, z;
  float a, r, g, b;  // 0-255 each
  float u, v;        // 256 per texture width
};
static_assert(sizeof(vk_tgeomvertex) == 60, "a geometry vertex is 15 words");

struct vk_tgeomfacelist {
  int32_t render;
  int32_t nummaterial3d;
  vk_ref<vk_tmaterial3d> material3d;
  int32_t nbtriangle;
  vk_ref<vk_tgeomvertex> triangle;
  int32_t nbfan;
  vk_ref<vk_tgeomvertex> fan;
  int32_t nbstrip;
  vk_ref<vk_tgeomvertex> strip;
  int32_t triangleid;
  int32_t fanid;
  int32_t stripid;
  vk_ref<void> trianglepointer;
  vk_ref<void> fanpointer;
  vk_ref<void> strippointer;
};
static_assert(sizeof(vk_tgeomfacelist) == 60, "a face list is 15 words");

struct vk_tgeommesh {
  int32_t numobj3d;
  vk_ref<vk_tobj3d> obj3d;
  int32_t nbface;
  int32_t nbtriangle;
  int32_t nbfacelist;
  vk_ref<vk_tgeomfacelist> facelist;
  vk_ref<void> staticpointer;
  vk_ref<void> dynamicpointer;
};
static_assert(sizeof(vk_tgeommesh) == 32, "a mesh is 8 words");

// A scene's render geometry: one mesh per object, its face lists (a render type and a material
// each) with their triangles, fans and strips.
struct vk_tgeom {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  int32_t type;
  vk_ref<vk_tscn3d> scn3d;
  int32_t nbmesh;
  vk_ref<vk_tgeommesh> mesh;
};
static_assert(sizeof(vk_tgeom) == 28, "a geometry is 7 words");

enum {
  vk_geom_lastversion = 13312,
  vk_geom_firstversion = 8529,    // older ones are obsolete
  vk_geom_bufferversion = 13138,  // the first that stores buffer indices
};

// Object protocol and loading.
void vk_geom_free(vk_tgeom *geom);
void vk_geom_addref(vk_tgeom *geom);
int vk_geom_getref(vk_tgeom *geom);
void *vk_geom_getparentclass(vk_tgeom *geom);
void vk_geom_setparentclass(vk_tgeom *geom, void *parentclass, vk_tdeleteparentclass deleteparentclass);
vk_tgeom *vk_geom_load(const char *filename);
// The GEOM chunk at or after offset: VERS, PACK, TYPE (2 when absent), MESH with its stream.
// Counts that run past the stream, or are negative, refuse the chunk.
vk_tgeom *vk_geom_loadchunck(int filenum, int filelen, int offset);
// Building geometry from a scene is not part of this run-time: always null.
vk_tgeom *vk_geom_new(vk_tscn3d *scene, int type);
int vk_geom_save(vk_tgeom *geom, const char *filename);
int vk_geom_savechunck(vk_tgeom *geom, int filenum);

// Binds every mesh to its object and every face list to its material in the scene, checking
// every vertex's face, face point, point and channel against its object: 1 when all resolve, 0
// after the error lines otherwise (what was bound before stays).
int vk_geom_updatescn3d(vk_tgeom *geom, vk_tscn3d *scene);
// The driver's pointers cleared; the vertex arrays freed (of every mesh, or of one).
void vk_geom_clearpointer(vk_tgeom *geom);
void vk_geom_freevertex(vk_tgeom *geom);
void vk_geom_meshfreevertex(vk_tgeommesh *mesh);

// Totals and navigation (null objects give 0 or null).
int vk_geom_gettype(vk_tgeom *geom);
vk_tscn3d *vk_geom_getscn3d(vk_tgeom *geom);
int vk_geom_getnbface(vk_tgeom *geom);
int vk_geom_getnbtriangle(vk_tgeom *geom);
int vk_geom_getnbmesh(vk_tgeom *geom);
vk_tgeommesh *vk_geom_getindexedmesh(vk_tgeom *geom, int index);
int vk_geom_meshgetnumobj3d(vk_tgeommesh *mesh);
vk_tobj3d *vk_geom_meshgetobj3d(vk_tgeommesh *mesh);
int vk_geom_meshgetnbface(vk_tgeommesh *mesh);
int vk_geom_meshgetnbtriangle(vk_tgeommesh *mesh);
int vk_geom_meshgetnbfacelist(vk_tgeommesh *mesh);
vk_tgeomfacelist *vk_geom_meshgetindexedfacelist(vk_tgeommesh *mesh, int index);
void *vk_geom_meshgetstaticpointer(vk_tgeommesh *mesh);
void vk_geom_meshsetstaticpointer(vk_tgeommesh *mesh, void *pointer);
void *vk_geom_meshgetdynamicpointer(vk_tgeommesh *mesh);
void vk_geom_meshsetdynamicpointer(vk_tgeommesh *mesh, void *pointer);
// The record after the face list (the caller counts).
vk_tgeomfacelist *vk_geom_getnextfacelist(vk_tgeomfacelist *facelist);
int vk_geom_facelistgetrender(vk_tgeomfacelist *facelist);
int vk_geom_facelistgetnummaterial3d(vk_tgeomfacelist *facelist);
vk_tmaterial3d *vk_geom_facelistgetmaterial3d(vk_tgeomfacelist *facelist);
int vk_geom_facelistgetnbtriangle(vk_tgeomfacelist *facelist);
vk_tgeomvertex *vk_geom_facelistgetindexedtriangle(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgetnbfan(vk_tgeomfacelist *facelist);
vk_tgeomvertex *vk_geom_facelistgetindexedfan(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgetnbstrip(vk_tgeomfacelist *facelist);
vk_tgeomvertex *vk_geom_facelistgetindexedstrip(vk_tgeomfacelist *facelist, int index);
// Length of the primitive that starts at vertex index: 0 unless its flag is 0.
int vk_geom_facelistgettriangleprimitivecount(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgetfanprimitivecount(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgetstripprimitivecount(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgettriangleid(vk_tgeomfacelist *facelist);
void vk_geom_facelistsettriangleid(vk_tgeomfacelist *facelist, int id);
int vk_geom_facelistgetfanid(vk_tgeomfacelist *facelist);
void vk_geom_facelistsetfanid(vk_tgeomfacelist *facelist, int id);
int vk_geom_facelistgetstripid(vk_tgeomfacelist *facelist);
void vk_geom_facelistsetstripid(vk_tgeomfacelist *facelist, int id);
void *vk_geom_facelistgettrianglepointer(vk_tgeomfacelist *facelist);
void vk_geom_facelistsettrianglepointer(vk_tgeomfacelist *facelist, void *pointer);
void *vk_geom_facelistgetfanpointer(vk_tgeomfacelist *facelist);
void vk_geom_facelistsetfanpointer(vk_tgeomfacelist *facelist, void *pointer);
void *vk_geom_facelistgetstrippointer(vk_tgeomfacelist *facelist);
void vk_geom_facelistsetstrippointer(vk_tgeomfacelist *facelist, void *pointer);
// Calls the driver's shader hook with the face list's material, render type and mode.
void vk_geom_facelistshader(vk_tgeomfacelist *facelist, int mode);

// Vertices.
int vk_geom_vertexgetflag(vk_tgeomvertex *vertex);
int vk_geom_vertexgetfaceindex(vk_tgeomvertex *vertex);
int vk_geom_vertexgetpointfaceindex(vk_tgeomvertex *vertex);
int vk_geom_vertexgetpointindex(vk_tgeomvertex *vertex);
int vk_geom_vertexgetbufferindex(vk_tgeomvertex *vertex);
int vk_geom_vertexgetchannel(vk_tgeomvertex *vertex);
void vk_geom_vertexgetpos(vk_tgeomvertex *vertex, float *x, float *y, float *z);
void vk_geom_vertexgetcolor(vk_tgeomvertex *vertex, float *a, float *r, float *g, float *b);
// Each value clamped to 0..255 (not a number gives 0).
void vk_geom_vertexsetcolor(vk_tgeomvertex *vertex, float a, float r, float g, float b);
void vk_geom_vertexgetcoordmap(vk_tgeomvertex *vertex, float *u, float *v);
void vk_geom_vertexsetcoordmap(vk_tgeomvertex *vertex, float u, float v);
// Values of the vertex's object (0 when its indices lie outside the object's arrays).
void vk_geom_vertexgetfacecolor(vk_tgeommesh *mesh, vk_tgeomvertex *vertex, float *a, float *r, float *g, float *b);
void vk_geom_vertexgetpointcolor(vk_tgeommesh *mesh, vk_tgeomvertex *vertex, float *a, float *r, float *g, float *b);
void vk_geom_vertexgetnormal(vk_tgeommesh *mesh, vk_tgeomvertex *vertex, float *x, float *y, float *z);
// Addresses of the vertex's live values in its object (null when its indices lie outside the
// object's arrays).
void *vk_geom_vertexgetpospointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
void *vk_geom_vertexgetfacecolorpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
void *vk_geom_vertexgetcolorpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
void *vk_geom_vertexgetcoordmappointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
void *vk_geom_vertexgetnormalpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);

// Script binding.
int vk_geom_importcb();
int vk_geom_ginstall();
