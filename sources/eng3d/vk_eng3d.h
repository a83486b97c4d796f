// What the 3D scene engine offers the platform driver's hardware back ends: the engine state
// (flags, field of view, clipping window, background colour), materials and their prepared
// textures, scenes with their objects, and the render geometry of scenes (meshes, face lists,
// vertices). The bodies in vk_eng3d.cpp are the small form the driver is built and tested on.
#pragma once

#include "core/vk_types.h"
#include "eng3d/vk_obj3d.h"
#include "render/vk_renderhook.h"

// ---------------------------------------------------------------------------------------------
// Engine state: its record, flags and limits, the render types, points, faces and render hooks are
// declared in render/vk_renderhook.h, which the renderer reads.


// Full install: flag word and face capacity (at least 90; points 3 per face), pools, buffers,
// buckets and hooks (the driver's with vk_eng3d_flaghardwarerender when the driver offers 3D,
// else the software renderer's). Reports a second install.
int vk_eng3d_install(int flag, int facebuffer);
void vk_eng3d_uninstall();
int vk_eng3d_isinstalled();
int vk_eng3d_isdisplaying();
// Replaces the hook table (a test's recorder, another back end). Null restores the bound ones, the
// software renderer's or the driver's, which come with their back end's squares hook.
void vk_eng3d_setrenderhooks(const vk_teng3drenderhooks *hooks);
// The same with the back end's squares hook: the queued squares then go to it in runs, where
// nothing else is drawn between them. It holds while this table does: once a table is set again
// (or the engine installed again), each square goes through the shader, begin, vertex and end
// hooks, unless the table is the bound one. A null hook sends the squares through those hooks, the
// bound table's too.
void vk_eng3d_setrenderhookswithsquares(const vk_teng3drenderhooks *hooks, vk_teng3dhooksquares squares);
// The squares hook the live table is drawn with, null for none.
vk_teng3dhooksquares vk_eng3d_getsquareshook();
// Fills the software renderer's hooks.
void vk_eng3d_getsoftwarehooks(vk_teng3drenderhooks *hooks);

// The frame pipeline.
void vk_eng3d_begin3d();
void vk_eng3d_end3d();
void vk_eng3d_flush();
void vk_eng3d_clearscreen();
// A square of vk_render_quad3d with the shader row (channel 0) it is drawn with, each of its
// corners' values one after the other: corner k is (x[k], y[k], z[k]) mapped at (u[k], v[k]).
struct vk_teng3dquad {
  float x[4], y[4], z[4];
  float u[4], v[4];
  float alpha, red, green, blue;
  int32_t nummaterial3d, shaderalpha, shaderred, shadergreen, shaderblue, render;
};
static_assert(sizeof(vk_teng3dquad) == 120, "a quad is thirty words");
// For each quad in turn, vk_render_shader(0, ...) with its row then vk_render_quad3d: the same
// faces, hook calls and state, the squares inside the depth range and the window queued in one
// loop.
void vk_eng3d_quad3dbatch(const vk_teng3dquad *quads, int n);
// Draws one channel of a face through the hooks.
void vk_eng3d_drawface(vk_teng3dface *face, int channel);
// Draws and releases the faces of bucket 0.
void vk_eng3d_flushfaces();
// The clipping window in the order of the script operation: edges clamped to the screen, far
// limit to 1..8388352 with its depth shift; centre and projection factor follow.
void vk_eng3d_setclipping(int xmin, int xmax, int ymin, int ymax, int zmax);
float vk_eng3d_getgenericfov();
// Brightness and contrast (-255 to 255), drawn as a grey quad over the window by every frame.
void vk_eng3d_setbrightness(int level);
int vk_eng3d_getbrightness();
void vk_eng3d_setcontrast(int level);
int vk_eng3d_getcontrast();
int vk_eng3d_getnbmaterial3d();
// Script binding of the engine's operations (and of the fog module's, vk_fog.h).
int vk_eng3d_importcb();
int vk_eng3d_ginstall();

// Settings and getters.
void vk_eng3d_switchtowireframe();
void vk_eng3d_switchtozbuffer();
// Welding size 0..256 (not a number gives 0), kept as size x 256 in the field store's
// "importer_weldingsize"; the getter reads the key back through the setter.
void vk_eng3d_setweldingsize(float size);
float vk_eng3d_getweldingsize();
// Screen pixels and render coordinates (0..256 across the screen mode).
float vk_eng3d_convertscreentorenderx(float value);
float vk_eng3d_convertscreentorendery(float value);
float vk_eng3d_convertrendertoscreenx(float value);
float vk_eng3d_convertrendertoscreeny(float value);
vk_tmaterial3d *vk_eng3d_getindexedmaterial3d(int index);
// The first uploaded material whose bitmap name equals name ignoring case.
vk_tmaterial3d *vk_eng3d_getnamedmaterial3d(const char *name);
int vk_eng3d_getmaterial3dindex(vk_tmaterial3d *material);
int vk_eng3d_getvramusage();
// The rendered frame resampled into a 16-bit buffer of sizex x sizey.
void vk_eng3d_screencapture(uint16_t *buffer, int sizex, int sizey);
// A dynamic material's texture replaced from a 16-bit buffer; the frame copied into a texture.
void vk_eng3d_updatematerial(vk_tmaterial3d *material, uint16_t *buffer, int sizex, int sizey);
void vk_eng3d_screentomaterial(vk_tmaterial3d *material);

// ---------------------------------------------------------------------------------------------
// Face submission (objects of a scene, after their transform and lighting)

// Software path with clipping: near and far planes for clipz objects, else the window.
void vk_eng3d_insertobj3dfaces(vk_tobj3d *obj, vk_tobj3dface *face);
// Software path for faces wholly inside the window and the depth range.
void vk_eng3d_insertobj3dfacenoclip(vk_tobj3d *obj, vk_tobj3dface *face);
// Hardware-transform path (camera-space points; the driver clips).
void vk_eng3d_insertobj3dfacehw(vk_tobj3d *obj, vk_tobj3dface *face);
// Hardware-transform path of clipz objects: culled by the clipped projection, sent unclipped.
void vk_eng3d_insertobj3dfacehwclip(vk_tobj3d *obj, vk_tobj3dface *face);
// vk_eng3d_insertobj3dfacenoclip (hardware: vk_eng3d_insertobj3dfacehw) for a face whose corners
// the caller has just found inside the object's points (vk_obj3d_isfacevalid): the scene's
// emission, which tests every face before it submits it.
void vk_eng3d_insertobj3dvalidface(vk_tobj3d *obj, vk_tobj3dface *face, bool hardware);
// vk_eng3d_insertobj3dvalidface(obj, face, false) of a face of three points and one channel of an
// object that has its projected points and is not drawn at once (no fastgeom), the engine
// without hardware transform: the emission's road for the triangles it keeps.
void vk_eng3d_insertobj3dvalidtriangle(vk_tobj3d *obj, vk_tobj3dface *face);
// The submission and the scene's emission have shorter roads for the common face (software
// road, one channel; triangles taken in order). true sends every face down the general roads
// instead, which make the same calls with the same values (for tests that compare the two).
void vk_eng3d_setplainroads(bool plain);
bool vk_eng3d_plainroads();
// The texture animation of one channel of a pipeline face by the material's animation type.
void vk_eng3d_animatetexturecoords(vk_teng3dface *face, vk_tmaterial3d *material, int time, int channel);

// Render type names: long ("gourmaptrans") and short ("gmt"); out of range gives "map" / "m".
const char *vk_eng3d_getrendername(int render);
const char *vk_eng3d_getrendershortname(int render);
void vk_eng3d_getindexedrendername(int render, char *name);
void vk_eng3d_getindexedrendershortname(int render, char *name);
int vk_eng3d_getrendernameindex(const char *name);
int vk_eng3d_getrendershortnameindex(const char *name);

// ---------------------------------------------------------------------------------------------
// Point transforms

// The parameter record of the transforms (filled by the caller).
struct vk_tdrivertransform {
  vk_ref<vk_tvector3> src;
  vk_ref<vk_tvector3> dst;    // camera space
  vk_ref<vk_tvector3> dst2d;  // screen x, screen y, camera depth
  vk_ref<vk_tmatrix> matrix;
  int32_t nbpoint;
  float posx, posy, posz;
  float centerx, centery;
  float spare;
  float factor;  // morph factor
  float blend;   // 0 keeps the old values, 1 takes the new
};
static_assert(sizeof(vk_tdrivertransform) == 52, "a transform record is thirteen words");

void vk_eng3d_rotatepts2d(vk_tdrivertransform *t);
void vk_eng3d_rotateblendpts2d(vk_tdrivertransform *t);
void vk_eng3d_rotatepts2dfix(vk_tdrivertransform *t);
void vk_eng3d_rotateblendpts2dfix(vk_tdrivertransform *t);
void vk_eng3d_rotatepts3d(vk_tdrivertransform *t);
void vk_eng3d_rotatepts3dfix(vk_tdrivertransform *t);
void vk_eng3d_rotateblendpts3d(vk_tdrivertransform *t);
void vk_eng3d_rotateblendpts3dfix(vk_tdrivertransform *t);
void vk_eng3d_rotatenorm3d(vk_tdrivertransform *t);
void vk_eng3d_rotateblendnorm3d(vk_tdrivertransform *t);
void vk_eng3d_morph3d(vk_tdrivertransform *t);

// ---------------------------------------------------------------------------------------------
// Visibility and intersection tests

enum {
  vk_eng3d_intersectionoutside = 0,
  vk_eng3d_intersectionpartial = 1,
  vk_eng3d_intersectioninside = 2,  // the first volume lies inside the second
  vk_eng3d_intersectioncover = 3,   // the first volume covers the second
};

// The camera is a position and an optional matrix (null: no rotation). Sphere projections write
// screen x, screen y, camera depth and the projected radius back into the sphere's values.
void vk_eng3d_getspherevisibilitymin(float posx, float posy, float posz, const vk_tmatrix *matrix, float *spherex,
                                     float *spherey, float *spherez, float *sphereradius);
void vk_eng3d_getspherevisibilitymax(float posx, float posy, float posz, const vk_tmatrix *matrix, float *spherex,
                                     float *spherey, float *spherez, float *sphereradius);
// Visibility flags: 0, or 0x10000 with 0x8000 (depth limits crossed), 0x2000 (left or right
// edge), 0x4000 (top or bottom edge), the object bits that choose the submission path.
int vk_eng3d_checkspherevisibility(float posx, float posy, float posz, const vk_tmatrix *matrix, float spherex,
                                   float spherey, float spherez, float sphereradius);
void vk_eng3d_getboxvisibilitymax(float posx, float posy, float posz, const vk_tmatrix *matrix, float boxposx,
                                  float boxposy, float boxposz, float sizex, float sizey, float sizez, float *posxmin,
                                  float *posxmax, float *posymin, float *posymax, float *poszmin, float *poszmax);
void vk_eng3d_getboxvisibilitymin(float posx, float posy, float posz, const vk_tmatrix *matrix, float boxposx,
                                  float boxposy, float boxposz, float sizex, float sizey, float sizez, float *posxmin,
                                  float *posxmax, float *posymin, float *posymax, float *poszmin, float *poszmax);
int vk_eng3d_checkboxvisibility(float posx, float posy, float posz, const vk_tmatrix *matrix, float boxposx,
                                float boxposy, float boxposz, float sizex, float sizey, float sizez);
int vk_eng3d_checkspheretosphereintersection(float spherex0, float spherey0, float spherez0, float sphereradius0,
                                             float spherex1, float spherey1, float spherez1, float sphereradius1);
int vk_eng3d_checkboxtoboxintersection(float boxx0, float boxy0, float boxz0, float boxsizex0, float boxsizey0,
                                       float boxsizez0, float boxx1, float boxy1, float boxz1, float boxsizex1,
                                       float boxsizey1, float boxsizez1);
int vk_eng3d_checkspheretoboxintersection(float spherex, float spherey, float spherez, float sphereradius, float boxx,
                                          float boxy, float boxz, float boxsizex, float boxsizey, float boxsizez);

// ---------------------------------------------------------------------------------------------
// Collision result registers: what the last collision test hit

enum {
  vk_eng3dcol3dinfo_typenone = 0,
  vk_eng3dcol3dinfo_typeworld = 1,
  vk_eng3dcol3dinfo_typeeventbox = 2,
  vk_eng3dcol3dinfo_typepath = 3,
  vk_eng3dcol3dinfo_typeactor = 4,
  vk_eng3dcol3dinfo_typemodel = 5,
  vk_eng3dcol3dinfo_typescene = 6,
  vk_eng3dcol3dinfo_typefastcol3d = 7,
  vk_eng3dcol3dinfo_nbtype = 8,
};

struct vk_teng3dcol3dinfo {
  int32_t type;
  int32_t actor;
  int32_t eventbox;
  int32_t sector;
  int32_t obj3d;
  int32_t face;
  float posx, posy, posz;
  float normx, normy, normz;
};
static_assert(sizeof(vk_teng3dcol3dinfo) == 48, "the collision registers are twelve words");

extern vk_teng3dcol3dinfo vk_eng3d_col3dinfo;

int vk_eng3d_getcol3dtype();
void vk_eng3d_setcol3dtype(int type);
int vk_eng3d_getcol3dactor();
void vk_eng3d_setcol3dactor(int actor);
int vk_eng3d_getcol3deventbox();
void vk_eng3d_setcol3deventbox(int eventbox);
int vk_eng3d_getcol3dsector();
void vk_eng3d_setcol3dsector(int sector);
int vk_eng3d_getcol3dobj3d();
void vk_eng3d_setcol3dobj3d(int obj3d);
int vk_eng3d_getcol3dface();
void vk_eng3d_setcol3dface(int face);
void vk_eng3d_getcol3dpos(float *posx, float *posy, float *posz);
void vk_eng3d_setcol3dpos(float posx, float posy, float posz);
void vk_eng3d_getcol3dnorm(float *normx, float *normy, float *normz);
void vk_eng3d_setcol3dnorm(float normx, float normy, float normz);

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
// The window alone (corners), keeping the far limit.
void vk_eng3d_setclipping(int xmin, int ymin, int xmax, int ymax);
void vk_eng3d_setclippingzmax(int zmax);

// ---------------------------------------------------------------------------------------------
// Materials

#include "eng3d/vk_material3d.h"

// ---------------------------------------------------------------------------------------------
// Render geometry

#include "eng3d/vk_geom.h"
