// Planar shadows: the faces of one object, or of every shown object of a scene, projected from a
// point light onto a plane and drawn through the immediate-mode renderer with one material, render
// type and colour. Call the projections between vk_eng3d_begin3d and vk_eng3d_end3d.
#pragma once

#include "eng3d/vk_obj3d.h"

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

int vk_shadow3d_importcb();
int vk_shadow3d_ginstall();
