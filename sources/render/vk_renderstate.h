// The render module's state shared by its units: the shader table, the user transform, the render
// camera and the open polygon.
#pragma once

#include "render/vk_render.h"

struct vk_trenderstate {
  vk_trendershader shader[vk_eng3d_nbchannel];
  vk_trenderusertransform usertransform;
  int32_t scripttransform;      // the matrix came from a script: used only while its block lives
  int32_t scripttransformcell;  // and it starts a small block of the allocator
  vk_trendercamera camera;
  int32_t type;       // primitive type of the open polygon
  int32_t nbchannel;  // channels given to the polygon, 0 to 4
  int32_t cursor;     // channel the next mapchannel fills
  int32_t pending;    // a begin inside a frame that no end has closed yet
};

extern vk_trenderstate vk_render_state;

// Sets the user transform from a script: only a matrix with 36 bytes of a live block behind it is
// kept (and dropped again once the block is freed).
void vk_render_setscriptusertransform(float posx, float posy, float posz, vk_tmatrix *matrix, int flag);
// Drops a script's matrix whose block is gone.
void vk_render_checkusertransform();
