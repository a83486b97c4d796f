// What the 3D scene engine offers the platform driver's hardware back ends: the engine state
// (flags, field of view, clipping window, background colour), materials and their prepared
// textures, scenes with their objects, and the render geometry of scenes (meshes, face lists,
// vertices). The bodies in vk_eng3d.cpp are the small form the driver is built and tested on.
#pragma once

#include "core/vk_types.h"

// ---------------------------------------------------------------------------------------------
// Engine state

enum {
  vk_eng3d_flagdisplay = 0x1,
  vk_eng3d_flagwireframe = 0x2,
  vk_eng3d_flagnotexture = 0x8,
  vk_eng3d_flagtexturenomipmap = 0x40,
};

// Render types of faces.
enum {
  vk_render_null = 0,
  vk_render_wire,
  vk_render_flat,
  vk_render_flattrans,
  vk_render_flatadd,
  vk_render_flatsub,
  vk_render_flatmul,
  vk_render_gour,
  vk_render_gourtrans,
  vk_render_gouradd,
  vk_render_goursub,
  vk_render_gourmul,
  vk_render_map,
  vk_render_maptrans,
  vk_render_mapadd,
  vk_render_mapsub,
  vk_render_mapmul,
  vk_render_mapbinary,
  vk_render_mapalpha,
  vk_render_gourmap,
  vk_render_gourmaptrans,
  vk_render_gourmapadd,
  vk_render_gourmapsub,
  vk_render_gourmapmul,
  vk_render_gourmapbinary,
  vk_render_gourmapalpha,
  vk_render_nbtype,
};

// Sets the defaults: flag display, field of view 2048, far limit 0x7fff, the clipping window over
// the current screen mode, a black background.
void vk_eng3d_install();
int vk_eng3d_getflag();
void vk_eng3d_setflag(int flag);
// The background (clear) colour, 0-255 each.
void vk_eng3d_getbackgroundcolor(int *red, int *green, int *blue);
void vk_eng3d_setbackgroundcolor(int red, int green, int blue);
// The field of view in angle units (8192 per turn).
int vk_eng3d_getfov();
void vk_eng3d_setfov(int fov);
// The clipping window: inclusive pixel bounds in the mode's pixels; and the far distance.
int vk_eng3d_getclippingxmin();
int vk_eng3d_getclippingxmax();
int vk_eng3d_getclippingymin();
int vk_eng3d_getclippingymax();
int vk_eng3d_getclippingzmax();
void vk_eng3d_setclipping(int xmin, int ymin, int xmax, int ymax);
void vk_eng3d_setclippingzmax(int zmax);

// ---------------------------------------------------------------------------------------------
// Materials

// Texture types of prepared textures.
enum {
  vk_material3d_texturetypes3t1 = 2,
  vk_material3d_texturetypes3t5 = 3,
  vk_material3d_texturetype16bit = 4,
  vk_material3d_texturetype12bit = 5,
  vk_material3d_texturetype15bit = 6,
  vk_material3d_texturetype24bit = 7,
  vk_material3d_texturetype32bit = 8,
  vk_material3d_texturetype12bitrgba = 12,
  vk_material3d_texturetype15bitrgba = 15,
  vk_material3d_texturetype32bitrgba = 18,
  vk_material3d_nbqualitytype = 11,  // quality values exist for the base types 0 to 10
};

// Material flags.
enum {
  vk_material3d_flagnomipmap = 0x1,
  vk_material3d_flagdynamic = 0x2,
  vk_material3d_flagnocompression = 0x4,
  vk_material3d_flagnofiltering = 0x8,
};

// The quality value of a type a picture cannot take.
enum { vk_bitmap_qualitylimit = 0x7fffffff };

// A material's prepared texture as the texture cache describes it: the edge in texels, whether
// it has alpha, the quality of each base type (smaller is better), and the picture every prepared
// form is scaled from (pictureedge x pictureedge texels 0xAARRGGBB, top row first).
struct vk_tmaterial3dtexture {
  int32_t size;
  int32_t alpha;
  int32_t quality[vk_material3d_nbqualitytype];
  int32_t pictureedge;
  vk_ref<uint32_t> picture;
};
static_assert(sizeof(vk_tmaterial3dtexture) == 60, "a prepared texture description is 15 words");

// The material record, 48 bytes; scenes hold arrays of them.
struct vk_tmaterial3d {
  vk_ref<void> parentclass;
  uint32_t deleteparentclass;
  int32_t ref;
  int32_t animationtype;
  int32_t flags;
  int32_t handle3dindex;
  vk_ref<void> handle3d;                 // the driver's texture record; null when not uploaded
  vk_ref<vk_tmaterial3dtexture> bitmap;  // the source of its prepared textures
  int32_t animationspeed;
  int32_t animationsizex;
  int32_t animationsizey;
  int32_t animationnext;
};
static_assert(sizeof(vk_tmaterial3d) == 48, "a material is 48 bytes");

// A picture of the texture cache: one level of a prepared texture.
struct vk_tbitmap;

vk_tmaterial3d *vk_material3d_arraygetmaterial(int count, vk_tmaterial3d *array, int index);
void *vk_material3d_gethandle3d(vk_tmaterial3d *material);
void vk_material3d_sethandle3d(vk_tmaterial3d *material, void *handle);
int vk_material3d_getmipmap(vk_tmaterial3d *material);
int vk_material3d_getfiltering(vk_tmaterial3d *material);
int vk_material3d_getcompression(vk_tmaterial3d *material);
int vk_material3d_isdynamic(vk_tmaterial3d *material);
void vk_material3d_getcachedtextureinfo(vk_tmaterial3d *material, int *alpha, int *size);
void *vk_material3d_opencachedtexturequality(vk_tmaterial3d *material);
int vk_material3d_readtexturequality(void *record, int type);
void vk_material3d_closetexturequality(void *record);
// A new bitmap of the material's texture in the texture type (vk_material3d_texturetype*) at size
// x size texels: DXT blocks for the compressed types, else rows of texels as the type's upload
// takes them; null when the material has no picture or the type is none of these. The caller
// frees it with vk_bitmap_free.
vk_tbitmap *vk_material3d_getcachedtexture(vk_tmaterial3d *material, int type, int size);

// ---------------------------------------------------------------------------------------------
// Objects and scenes

// Object flag bits.
enum {
  vk_obj3d_flaghidden = 1 << 1,
  vk_obj3d_flagdisplay = 1 << 17,
  vk_obj3d_flagdynamiclightset = 1 << 18,
  vk_obj3d_flagresetdynamiclightset = 1 << 19,
  vk_obj3d_flagdynamicuvset = 1 << 20,
  vk_obj3d_flagstaticgeom = 1 << 21,
  vk_obj3d_flagdynamicgeom = 1 << 22,
};

// A face: its colour per channel (bytes a, r, g, b) and its first corner in the face points.
struct vk_tobj3dface {
  uint8_t color[4][4];
  int32_t firstpointface;
};
static_assert(sizeof(vk_tobj3dface) == 20, "a face is five words");

// A corner of a face: its lit colour (bytes a, r, g, b) and its mapping per channel (the four u,
// then the four v).
struct vk_tobj3dpointface {
  uint8_t colordst[4];
  float coordx[4];
  float coordy[4];
};
static_assert(sizeof(vk_tobj3dpointface) == 36, "a face point is nine words");

struct vk_tobj3d {
  int32_t flags;
  float posdst[3];  // camera-space position
  float matrix[9];  // 3 x 3, row by row
  int32_t nbpoint;
  vk_ref<float> pointdst3d;  // transformed points, 3 floats each
  int32_t nbface;
  vk_ref<vk_tobj3dface> face;
  int32_t nbpointface;
  vk_ref<vk_tobj3dpointface> pointface;
};
static_assert(sizeof(vk_tobj3d) == 76, "an object is 19 words");

struct vk_tgeom;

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

void vk_obj3d_getposdst(vk_tobj3d *obj, float *x, float *y, float *z);
float *vk_obj3d_getmatrix(vk_tobj3d *obj);
int vk_obj3d_isdisplay(vk_tobj3d *obj);
int vk_obj3d_ishidden(vk_tobj3d *obj);
int vk_obj3d_isstaticgeom(vk_tobj3d *obj);
int vk_obj3d_isdynamicgeom(vk_tobj3d *obj);
int vk_obj3d_isdynamiclightset(vk_tobj3d *obj);
int vk_obj3d_isresetdynamiclightset(vk_tobj3d *obj);
int vk_obj3d_isdynamicuvset(vk_tobj3d *obj);

// ---------------------------------------------------------------------------------------------
// Render geometry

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

struct vk_tgeom {
  vk_ref<void> parentclass;
  uint32_t deleteparentclass;
  int32_t ref;
  int32_t type;
  vk_ref<vk_tscn3d> scn3d;
  int32_t nbmesh;
  vk_ref<vk_tgeommesh> mesh;
};
static_assert(sizeof(vk_tgeom) == 28, "a geometry is 7 words");

int vk_geom_updatescn3d(vk_tgeom *geom, vk_tscn3d *scene);
int vk_geom_gettype(vk_tgeom *geom);
int vk_geom_getnbmesh(vk_tgeom *geom);
vk_tgeommesh *vk_geom_getindexedmesh(vk_tgeom *geom, int index);
vk_tobj3d *vk_geom_meshgetobj3d(vk_tgeommesh *mesh);
int vk_geom_meshgetnbface(vk_tgeommesh *mesh);
int vk_geom_meshgetnbtriangle(vk_tgeommesh *mesh);
int vk_geom_meshgetnbfacelist(vk_tgeommesh *mesh);
vk_tgeomfacelist *vk_geom_meshgetindexedfacelist(vk_tgeommesh *mesh, int index);
void *vk_geom_meshgetstaticpointer(vk_tgeommesh *mesh);
void vk_geom_meshsetstaticpointer(vk_tgeommesh *mesh, void *pointer);
void *vk_geom_meshgetdynamicpointer(vk_tgeommesh *mesh);
void vk_geom_meshsetdynamicpointer(vk_tgeommesh *mesh, void *pointer);
int vk_geom_facelistgetrender(vk_tgeomfacelist *facelist);
int vk_geom_facelistgetnbtriangle(vk_tgeomfacelist *facelist);
vk_tgeomvertex *vk_geom_facelistgetindexedtriangle(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgetnbfan(vk_tgeomfacelist *facelist);
vk_tgeomvertex *vk_geom_facelistgetindexedfan(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgetnbstrip(vk_tgeomfacelist *facelist);
vk_tgeomvertex *vk_geom_facelistgetindexedstrip(vk_tgeomfacelist *facelist, int index);
int vk_geom_facelistgettriangleid(vk_tgeomfacelist *facelist);
void vk_geom_facelistsettriangleid(vk_tgeomfacelist *facelist, int id);
void *vk_geom_facelistgettrianglepointer(vk_tgeomfacelist *facelist);
void vk_geom_facelistsettrianglepointer(vk_tgeomfacelist *facelist, void *pointer);
void *vk_geom_facelistgetfanpointer(vk_tgeomfacelist *facelist);
void vk_geom_facelistsetfanpointer(vk_tgeomfacelist *facelist, void *pointer);
void *vk_geom_facelistgetstrippointer(vk_tgeomfacelist *facelist);
void vk_geom_facelistsetstrippointer(vk_tgeomfacelist *facelist, void *pointer);
// Calls the driver's shader hook with the face list's material, render type and mode.
void vk_geom_facelistshader(vk_tgeomfacelist *facelist, int mode);
int vk_geom_vertexgetflag(vk_tgeomvertex *vertex);
int vk_geom_vertexgetbufferindex(vk_tgeomvertex *vertex);
int vk_geom_vertexgetchannel(vk_tgeomvertex *vertex);
void vk_geom_vertexgetpos(vk_tgeomvertex *vertex, float *x, float *y, float *z);
void vk_geom_vertexgetcolor(vk_tgeomvertex *vertex, float *a, float *r, float *g, float *b);
void vk_geom_vertexgetcoordmap(vk_tgeomvertex *vertex, float *u, float *v);
// Addresses of the vertex's live values in its object (null when its indices lie outside the
// object's arrays).
void *vk_geom_vertexgetpospointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
void *vk_geom_vertexgetfacecolorpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
void *vk_geom_vertexgetcolorpointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
void *vk_geom_vertexgetcoordmappointer(vk_tgeommesh *mesh, vk_tgeomvertex *vertex);
