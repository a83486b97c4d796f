// Liquids: animated water surfaces placed in a world, a grid of vertices whose heights follow a
// damped wave with random impulses, drawn as quads with a scrolling, wobbling diffuse texture and a
// specular texture mapped by reflection of the camera.
#pragma once

#include "core/vk_types.h"
#include "world/vk_particlehooks.h"

struct vk_txarray;

enum { vk_liquid_maxsubdiv = 256 };  // a side holds 2 x 256 cells at most

struct vk_tliquidcell {
  float height;  // in [-1, 1]
  float velocity;
  float reflectu, reflectv;
};
static_assert(sizeof(vk_tliquidcell) == 16, "a liquid cell is four words");

struct vk_tliquid {
  vk_tobjectheader header;
  int32_t liquidvisible;
  float posx, posy, posz;
  int32_t liquidsector;
  float sizex, sizez;
  int32_t subdivx, subdivz;
  int32_t diffusealpha, diffusered, diffusegreen, diffuseblue;
  int32_t diffusematerial;
  int32_t specularalpha, specularred, speculargreen, specularblue;
  int32_t specularmaterial;
  vk_ref<vk_txarray> liquidgrid;
  float wavesize;
  int32_t scrollx, scrollz;
  int32_t scrolloffsetx, scrolloffsetz;
  int32_t wavephase;
};
static_assert(sizeof(vk_tliquid) == 116 && offsetof(vk_tliquid, liquidgrid) == 88, "a liquid is 29 words");

vk_tliquid *vk_liquid_new();
void vk_liquid_free(vk_tliquid *liquid);
// Whether l is a liquid alive now.
int vk_liquid_islive(const void *liquid);
int vk_liquid_addref(vk_tliquid *liquid);
int vk_liquid_getref(vk_tliquid *liquid);
void *vk_liquid_getparentclass(vk_tliquid *liquid);
void vk_liquid_setparentclass(vk_tliquid *liquid, void *parentclass, vk_tdeleteparentclass deleteparentclass);
// 0 to 256 a side; other counts are refused (nothing changes): 0, else 1.
int vk_liquid_setsubdiv(vk_tliquid *liquid, int subdivx, int subdivz);
void vk_liquid_getsubdiv(vk_tliquid *liquid, int *subdivx, int *subdivz);
void vk_liquid_setpos(vk_tliquid *liquid, float posx, float posy, float posz);
void vk_liquid_getpos(vk_tliquid *liquid, float *posx, float *posy, float *posz);
void vk_liquid_setsize(vk_tliquid *liquid, float sizex, float sizez);
void vk_liquid_getsize(vk_tliquid *liquid, float *sizex, float *sizez);
void vk_liquid_setdiffusecolor(vk_tliquid *liquid, int alpha, int red, int green, int blue);
void vk_liquid_getdiffusecolor(vk_tliquid *liquid, int *alpha, int *red, int *green, int *blue);
void vk_liquid_setspecularcolor(vk_tliquid *liquid, int alpha, int red, int green, int blue);
void vk_liquid_getspecularcolor(vk_tliquid *liquid, int *alpha, int *red, int *green, int *blue);
void vk_liquid_setdiffusematerial(vk_tliquid *liquid, int material);
int vk_liquid_getdiffusematerial(vk_tliquid *liquid);
void vk_liquid_setspecularmaterial(vk_tliquid *liquid, int material);
int vk_liquid_getspecularmaterial(vk_tliquid *liquid);
void vk_liquid_setwavesize(vk_tliquid *liquid, float size);
float vk_liquid_getwavesize(vk_tliquid *liquid);
void vk_liquid_setscroll(vk_tliquid *liquid, int scrollx, int scrollz);
void vk_liquid_getscroll(vk_tliquid *liquid, int *scrollx, int *scrollz);
void vk_liquid_manage(vk_tliquid *liquid, vk_tbase *base);
// The wave step alone, with the coupling factor t (capped at 0.4).
void vk_liquid_wavestep(vk_tliquid *liquid, float t);
void vk_liquid_display(vk_tliquid *liquid, vk_tbase *base);
// The vertex cell at column c and row r of the grid, or null.
vk_tliquidcell *vk_liquid_getcell(vk_tliquid *liquid, int c, int r);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_liquid_importcb();
int vk_liquid_ginstall();
