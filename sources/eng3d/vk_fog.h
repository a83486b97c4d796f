// Fog drawn as stacks of transparent layers (flat, blended, depth-sorted with the scene's own
// blended faces) through the renderer's immediate mode: screen planes at growing depths, slices
// across a box, nested shells of a sphere. Every operation must run inside a 3D frame.
#pragma once

#include "math/vk_math.h"

struct vk_tfog;
typedef vk_tfog vk_fog;

// Planes over the screen: plane i has alpha densitystart + (i + 1) x density (at most 255, the
// plane that reaches it is the last) at depth start + i x step.
void vk_fog_display(int depth, int densitystart, int density, int start, int step, int red, int green, int blue);
// depth slices of alpha density across the box (centre pos, half sizes) on one axis, placed by
// the matrix (null: no rotation).
void vk_fog_displayboxx(const vk_tmatrix *matrix, float posx, float posy, float posz, float sizex, float sizey,
                        float sizez, int depth, int density, int red, int green, int blue);
void vk_fog_displayboxy(const vk_tmatrix *matrix, float posx, float posy, float posz, float sizex, float sizey,
                        float sizez, int depth, int density, int red, int green, int blue);
void vk_fog_displayboxz(const vk_tmatrix *matrix, float posx, float posy, float posz, float sizex, float sizey,
                        float sizez, int depth, int density, int red, int green, int blue);
// depth nested shells from radius down (those of radius 1 or less are not drawn), nbsegment
// latitudes and longitudes each.
void vk_fog_displaysphere(const vk_tmatrix *matrix, float posx, float posy, float posz, float radius, int depth,
                          int density, int nbsegment, int red, int green, int blue);

// Script binding.
int vk_fog_importcb();
int vk_fog_ginstall();
