// Planar shadows: the faces of one object, or of every shown object of a scene, projected from a
// point light onto a plane and drawn through the immediate-mode renderer with one material, render
// type and colour. Call the projections between vk_eng3d_begin3d and vk_eng3d_end3d.
#pragma once

#include "eng3d/vk_obj3d.h"
#include "render/vk_render.h"

// Settings (one set for the program, all 0 at start).
float vk_shadow3d_getprecision();
// Kept only for 0 <= precision < 32768: how far shadow vertices are lifted off the plane.
void vk_shadow3d_setprecision(float precision);
int vk_shadow3d_getcollisionid();
void vk_shadow3d_setcollisionid(int collisionid);
int vk_shadow3d_getmaterial();
void vk_shadow3d_setmaterial(int material);
int vk_shadow3d_getrender();
void vk_shadow3d_setrender(int render);
void vk_shadow3d_getcolor(int *alpha, int *red, int *green, int *blue);
// Each component clamped to 0..255.
void vk_shadow3d_setcolor(int alpha, int red, int green, int blue);

// Object numobj3d of the scene in source space (pos + source points), whatever its flags; a null
// scene or an index outside its objects draws nothing.
void vk_shadow3d_projectsrc(float posx, float posy, float posz, const vk_tmatrix *matrix, int numobj3d,
                            vk_tscn3d *scene, float planeposx, float planeposy, float planeposz, float planenormx,
                            float planenormy, float planenormz, float lightx, float lighty, float lightz,
                            float lightradius);
// Every object of the scene that is not hidden, in camera space as the last transform left it.
void vk_shadow3d_projectdst(float posx, float posy, float posz, const vk_tmatrix *matrix, vk_tscn3d *scene,
                            float planeposx, float planeposy, float planeposz, float planenormx, float planenormy,
                            float planenormz, float lightx, float lighty, float lightz, float lightradius);

// The projection step on its own (the two projections above are this step and the renderer).
// A light and plane worked out once: the plane's normal made unit (when not 0), k = N . (P - L),
// the lift N x precision from the settings, the texture axes (0: (z, y), 1: (x, y), 2: (x, z)),
// and the texture base in force, (0, 0) at the start.
struct vk_tshadow3dlight {
  float px, py, pz;
  float nx, ny, nz;
  float lx, ly, lz;
  float radius;
  float k;
  float liftx, lifty, liftz;
  int32_t axes;
  float a0, b0;
};
static_assert(sizeof(vk_tshadow3dlight) == 68, "a shadow light is seventeen words");

// A shadow polygon's vertex: its place on the plane and its texture coordinates (the render API's
// vertex, so that a run of polygons goes to it as it is).
typedef vk_trendermappedvertex vk_tshadow3dvertex;
static_assert(sizeof(vk_tshadow3dvertex) == 20, "a shadow vertex is five words");

void vk_shadow3d_setlight(vk_tshadow3dlight *light, float planeposx, float planeposy, float planeposz,
                          float planenormx, float planenormy, float planenormz, float lightx, float lighty,
                          float lightz, float lightradius);
// The shadow polygons of the object's faces from *face on, in face order: a face with the last
// flag, an invalid face and a face turned from the light (unless two-sided) give none, every other
// face one polygon of its kept vertices (possibly fewer than three, which the renderer drops).
// Points are pos + pointsrc3d (source not 0) or pointdst3d. Writes the polygons' vertices one
// after the other into vertex and their counts into count, stops before a face whose points do
// not fit in the room left (capacity vertices, maxpolygon polygons), moves *face past the faces
// taken and returns the number of polygons written. Counts the faces on the profile element
// "Shadow primitive". The object's sphere tests are the caller's.
int vk_shadow3d_projectfaces(vk_tshadow3dlight *light, vk_tobj3d *obj, int source, int *face,
                             vk_tshadow3dvertex *vertex, int capacity, int *count, int maxpolygon);

int vk_shadow3d_importcb();
int vk_shadow3d_ginstall();
