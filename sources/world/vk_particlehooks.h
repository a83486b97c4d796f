// What particles, emitters and liquids ask of the game level, of the world display and of the
// models: the game base's camera, world and bundle emitters, the world's sector search,
// rendered-sector and visibility tests and its matrix, and the model drawing. The modules that
// provide them register themselves here; until then the stand-ins below answer.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "core/vk_types.h"
#include "math/vk_math.h"

struct vk_tbase;
struct vk_tmodel;
struct vk_tworld3d;
struct vk_tparticleemitter;

struct vk_tparticlehooks {
  // The game base (null base: zeros and no world).
  void (*getcamerapos)(vk_tbase *base, float *x, float *y, float *z);
  void (*getcameraang)(vk_tbase *base, int *angx, int *angy, int *angz);
  vk_tworld3d *(*getworld3d)(vk_tbase *base);
  vk_tparticleemitter *(*createemitterfrombundle)(vk_tbase *base, int index);
  // The world: the sector holding a point (searched from the hint), whether a sector was drawn in
  // this frame, the visibility of a sphere and box (0 hidden, 1 partly, 2 visible), its matrix.
  int (*testsector)(vk_tworld3d *world, int hint, float x, float y, float z);
  int (*issectorrendered)(vk_tworld3d *world, int sector);
  int (*issphereboxvisible)(vk_tworld3d *world, int sector, float x, float y, float z, float radius, float sizex,
                            float sizey, float sizez);
  const vk_tmatrix *(*getmatrix)(vk_tworld3d *world);
  // Models: the custom skin (a model that has one is not drawn as a particle), and the drawing of
  // the model's skin at a place (level 0, no animation, display mode).
  void *(*getcustomskin)(vk_tmodel *model);
  void (*modeldisplay)(vk_tmodel *model, vk_tbase *base, float x, float y, float z, int angx, int angy, int angz);
};

// A float truncated toward zero, 0 where no int holds it (NaN, infinities, huge values read from
// files or handed in by scripts): the processor's truncation, whose answer for those (and for
// -2^31 itself, which the rule also maps to 0) is the least int, which no other float gives.
inline int vk_particle_toint(float v) {
  const int r = _mm_cvtt_ss2si(_mm_set_ss(v));
  return r == INT32_MIN ? 0 : r;
}

// Null entries keep the current hooks; a null table brings the stand-ins back.
void vk_particle_sethooks(const vk_tparticlehooks *hooks);
const vk_tparticlehooks &vk_particle_gethooks();
