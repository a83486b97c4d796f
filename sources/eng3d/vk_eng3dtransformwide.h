// The 256-bit loops of the point transforms and the morph, for processors that run AVX: two blocks
// of four points side by side, one in each 128-bit half, each half taking the steps of the 128-bit
// loop in the same order (the same results to the bit).
#pragma once

#include "eng3d/vk_eng3d.h"

// The parts of a transform (combined as bits).
enum {
  vk_eng3d_transformrotate = 1,
  vk_eng3d_transformtranslate = 2,
  vk_eng3d_transformblend = 4,
  vk_eng3d_transformproject = 8,
};

// Whether the processor runs the 256-bit loops (asked once).
bool vk_eng3d_widetransforms();

// The squares' loops (the particles' step and display, the queueing of squares, their drawing in
// depth order) are compiled twice: as they are, and for processors that run AVX, where the same
// operations in the same order take the three-operand encoding (no fused multiply-add: every
// product is rounded before its sum). The second is taken where the processor runs it; setwide
// chooses (false: the first, true: the second where it runs) and gives the choice it replaced.
bool vk_eng3d_widesquares();
bool vk_eng3d_setwidesquares(bool wide);

// A loop's body, inlined into both of its compilations, and the attribute of the second.
#define VK_SQUARESBODY __attribute__((always_inline)) inline
#define VK_SQUARESWIDE __attribute__((target("avx")))

// dst = m src + (px, py, pz) by the parts of mode (m: nine floats, the rows consecutive; the
// identity and zeros for the parts left out), blended into dst by blend, then projected into
// dst2d with the screen centre and fov. Arrays that either start together or share no byte.
// Returns the points done: a multiple of 8 up to n.
int vk_eng3d_transformwide(int mode, const float *m, float px, float py, float pz, float blend, float cx, float cy,
                           float fov, const vk_tvector3 *src, vk_tvector3 *dst, vk_tvector3 *dst2d, int n);

// o = a + f (b - a) per float over floats values. Returns the floats done: a multiple of 8.
int vk_eng3d_morphwide(float *o, const float *a, const float *b, int floats, float f);
