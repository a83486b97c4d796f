// The render module: the immediate-mode render API through which scripts and modules submit 2D and
// 3D primitives inside a 3D frame of the scene engine. Its state is the shader table (material,
// colour and render type per channel), the user transform applied to every vertex and the render
// camera of the 3D primitive types. Polygons go through begin, vertex, mapchannel and end, which
// transform, clip, project and queue them as faces of the scene engine; the fast primitives write
// pixels straight into the draw buffer; the composite primitives are shapes built on polygons.
#pragma once

#include "core/vk_types.h"
#include "math/vk_math.h"
#include "render/vk_renderhook.h"

// Primitive types of vk_render_begin.
enum {
  vk_render_polygon2d = 0,   // 256 x 256 units over the clipping window
  vk_render_polygon3d = 1,   // one-sided: faces turned away are dropped
  vk_render_twosided3d = 2,
  vk_render_sprite3d = 3,    // already turned to the camera, only moved
};

enum {
  vk_render_shadermodedirect = 0,
  vk_render_shadermodestatic = 1,
  vk_render_shadermodedynamic = 2,
};

enum { vk_render_transformflagperspective = 0x1 };

// One row of the shader table, serving one channel of the polygons.
struct vk_trendershader {
  int32_t nummaterial3d;
  int32_t alpha, red, green, blue;  // 0 to 255 for full intensity (the face keeps the low bytes)
  int32_t render;
};
static_assert(sizeof(vk_trendershader) == 24, "a shader row is six words");

// The user transform: each vertex becomes matrix x vertex + position while the matrix is set.
struct vk_trenderusertransform {
  float posx, posy, posz;
  vk_ref<vk_tmatrix> matrix;  // the caller's, not copied; null: off
  int32_t flag;
};
static_assert(sizeof(vk_trenderusertransform) == 20, "a user transform is five words");

// The render camera of the 3D primitive types: row 0 gives camera x, row 1 camera y, row 2 depth.
struct vk_trendercamera {
  float posx, posy, posz;
  vk_tmatrix matrix;
};
static_assert(sizeof(vk_trendercamera) == 48, "a camera is twelve words");

// ---------------------------------------------------------------------------------------------
// State

// Writes row numchannel (0 to 3) unless the material index is negative or, with materials
// uploaded, not below their count.
void vk_render_shader(int numchannel, int nummaterial3d, int alpha, int red, int green, int blue, int render);
// The row of a channel (null outside 0 to 3).
const vk_trendershader *vk_render_getshader(int numchannel);
void vk_render_setusertransform(float posx, float posy, float posz, vk_tmatrix *matrix, int flag);
void vk_render_getusertransform(float *posx, float *posy, float *posz, vk_tmatrix **matrix, int *flag);
// Position and a copy of the matrix; a null matrix leaves the camera as it is.
void vk_render_camera(float posx, float posy, float posz, const vk_tmatrix *matrix);
const vk_trendercamera *vk_render_getcamera();

// ---------------------------------------------------------------------------------------------
// Immediate-mode polygons

void vk_render_begin(int type);
void vk_render_vertex(float x, float y, float z, float alpha, float red, float green, float blue);
void vk_render_mapchannel(float u, float v);
void vk_render_end();
// A vertex of vk_render_polygons: its place and the texture coordinates of channel 0.
struct vk_trendermappedvertex {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(vk_trendermappedvertex) == 20, "a mapped vertex is five words");
// Polygons of one type and colour in one go: polygon p takes the next count[p] vertices. The
// same faces, hook calls and state after it as begin, then vertex (with the colour) and one
// mapchannel per vertex, then end, for each polygon in turn.
void vk_render_polygons(int type, const vk_trendermappedvertex *vertex, const int *count, int polygons, float alpha,
                        float red, float green, float blue);
// A one-channel four-cornered polygon of type vk_render_polygon3d: the face that begin, four
// vertex calls each followed by one mapchannel, and end would queue, and the same state after it.
// Squares wholly inside the depth range and the clipping window go to the face pools directly; the
// others take the path of the calls.
void vk_render_quad3d(const float corner[4][3], float alpha, float red, float green, float blue, const float map[4][2]);

// ---------------------------------------------------------------------------------------------
// Fast primitives: raw RGB565 pixels in the draw buffer, clipped to the 3D clipping window. The 2D
// forms count from the window's top-left pixel; the 3D forms take their own camera.

void vk_render_xfastpoint2d(int x, int y, int color);
void vk_render_fastpoint2d(float x, float y, int color);
void vk_render_xfastpoint3d(int posx, int posy, int posz, const vk_txmatrix *matrix, int x, int y, int z, int color);
void vk_render_fastpoint3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                           int color);
void vk_render_xfastline2d(int x1, int y1, int x2, int y2, int color);
void vk_render_fastline2d(float x1, float y1, float x2, float y2, int color);
void vk_render_xfastline3d(int posx, int posy, int posz, const vk_txmatrix *matrix, int x1, int y1, int z1, int x2,
                           int y2, int z2, int color);
void vk_render_fastline3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x1, float y1, float z1,
                          float x2, float y2, float z2, int color);
void vk_render_fastsphere2d(float x, float y, float radius, int color);
void vk_render_fastsphere3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                            float radius, int color);
void vk_render_fastbox2d(float x, float y, float sizex, float sizey, int color);
void vk_render_fastbox3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                         float sizex, float sizey, float sizez, int color);
void vk_render_fastprint2d(float x, float y, const char *text, int color);
void vk_render_fastprint(const char *text, int color);
void vk_render_fastprint3d(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z,
                           const char *text, int color);

// ---------------------------------------------------------------------------------------------
// Composite primitives (every vertex white, texture coordinates on channel 0)

void vk_render_line2d(float x0, float y0, float z0, float x1, float y1, float z1);
void vk_render_line3d(float x0, float y0, float z0, float x1, float y1, float z1);
void vk_render_sprite(float x, float y, float z, float sizex, float sizey);
void vk_render_point(float x, float y, float z);
void vk_render_spriterotozoom(float x, float y, float z, float sizex, float sizey, float zoom, int angle);
void vk_render_spriteblock(float x, float y, float z, float sx, float sy, float u, float v, float su, float sv,
                           int angle);
void vk_render_circle(float x, float y, float z, float sx, float sy, float u, float v, float su, float sv, int angle);
void vk_render_sphere(float x, float y, float z, float radius, int nbsegment);
void vk_render_box(float x, float y, float z, float sizex, float sizey, float sizez);

// The software renderer's buffers, made at the scene engine's install and freed at its uninstall.
int vk_render_install();
void vk_render_uninstall();

// Script binding.
int vk_render_importcb();
int vk_render_ginstall();
