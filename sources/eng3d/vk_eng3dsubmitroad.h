// The submission's triangle road as inline code: a face of three points and one channel whose
// corners were found inside its object's points becomes a pool face, inlined where the faces are
// tested so that the corners found there are used as they are (vk_eng3d_insertobj3dvalidtriangle
// is the same road, finding them itself).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "core/vk_memarray.h"
#include "eng3d/vk_eng3d.h"

namespace vk_eng3dsubmit {

inline vk_tmaterial3d *scenematerial(vk_tobj3d *obj, int index) {
  vk_tscn3d *scene = obj->scn3d;
  if (scene == nullptr || scene->material3d.get() == nullptr || index < 0 || index >= scene->nbmaterial3d) return nullptr;
  return scene->material3d.get() + index;
}

// The software values of a corner of a face of one channel from its projected point s: screen x
// and y, 1 / z, the four colour bytes widened and scaled side by side (each product the same
// single multiplication), the mapping of channel 0 times 65536 / z, the other channels' cleared.
__attribute__((always_inline)) inline void softcorner1(const vk_tvector3 &s, const vk_tobj3dpointface *pf,
                                                       vk_teng3dpoint *p) {
  static_assert(offsetof(vk_teng3dpoint, blue) == offsetof(vk_teng3dpoint, alpha) + 12 &&
                    offsetof(vk_teng3dpoint, v) == offsetof(vk_teng3dpoint, u) + 16,
                "colour and mapping values lie side by side");
  float iz = 1.0f / s.z, k = 65536.0f * iz;
  p->x = s.x;
  p->y = s.y;
  p->z = iz;
  int32_t bytes;
  memcpy(&bytes, pf->colordst, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
  _mm_storeu_ps(&p->alpha, _mm_mul_ps(_mm_cvtepi32_ps(words), _mm_set1_ps(k)));
  // The mapping of channel 0 times k, the other channels' cleared (a scalar load clears the rest).
  const __m128 kk = _mm_set_ss(k);
  _mm_storeu_ps(p->u, _mm_mul_ss(_mm_load_ss(&pf->coordx[0]), kk));
  _mm_storeu_ps(p->v, _mm_mul_ss(_mm_load_ss(&pf->coordy[0]), kk));
}

// A pool face of one channel from the object face, its n points from first (not yet handed to
// the pipeline).
__attribute__((always_inline)) inline void fillface(vk_tobj3d *obj, const vk_tobj3dface *oface, vk_teng3dface *face,
                                                    vk_teng3dpoint *first, int n) {
  face->flag = oface->flag;
  face->nbchannel = 1;
  face->nbvertex = static_cast<uint16_t>(n);
  face->vertex = first;
  face->next = nullptr;
  face->render[0] = oface->render[0];
  face->render[1] = face->render[2] = face->render[3] = 0;
  memcpy(face->color, oface->color, sizeof face->color);
  vk_tmaterial3d *material = scenematerial(obj, oface->material[0]);
  face->material3d[0] = material;
  face->material3d[1] = face->material3d[2] = face->material3d[3] = nullptr;
  if (material && material->animationtype != 0) vk_eng3d_animatetexturecoords(face, material, obj->animcount, 0);
}

// fillface, then the face handed to the pipeline.
__attribute__((always_inline)) inline void fillonechannel(vk_tobj3d *obj, vk_tobj3dface *oface, vk_teng3dface *face,
                                                          vk_teng3dpoint *first, int n) {
  fillface(obj, oface, face, first, n);
  obj->flag |= vk_obj3d_flagdisplay;
  vk_eng3d_insertface(face, oface->depth);
}

// The cells insertvalidtriangle fills for a face, taken from the pools' stacks read ahead: face
// the face cell, point the stack entry above the face's three point cells (it takes point[-1],
// point[-2] and point[-3], linked in that order). The face is not handed to the pipeline.
__attribute__((always_inline)) inline void filltriangle(vk_tobj3d *obj, const vk_tobj3dface *oface, vk_teng3dface *face,
                                                        const vk_ref<void> *point, const vk_tvector3 &a,
                                                        const vk_tvector3 &b, const vk_tvector3 &c) {
  const vk_tobj3dpointface *pf = obj->pointface.get() + oface->firstpointface;
  vk_teng3dpoint *p0 = static_cast<vk_teng3dpoint *>(point[-1].get()), *p1 = static_cast<vk_teng3dpoint *>(point[-2].get()),
                 *p2 = static_cast<vk_teng3dpoint *>(point[-3].get());
  softcorner1(a, pf, p0);
  p0->next = vk_ref<vk_teng3dpoint>::fromword(point[-2].word());
  softcorner1(b, pf + 1, p1);
  p1->next = vk_ref<vk_teng3dpoint>::fromword(point[-3].word());
  softcorner1(c, pf + 2, p2);
  p2->next = nullptr;
  fillface(obj, oface, face, p0, 3);
}

// vk_eng3d_insertobj3dvalidtriangle of a face whose three face points' projected points are a,
// b and c.
__attribute__((always_inline)) inline void insertvalidtriangle(vk_tobj3d *obj, vk_tobj3dface *oface, const vk_tvector3 &a,
                                                               const vk_tvector3 &b, const vk_tvector3 &c) {
  vk_teng3dstate &e = vk_eng3d_state;
  vk_tmemarray *faces = e.faceglobal, *points = e.pointglobal;
  // The pools' free counts (vk_memarray_getnbfreecell) as the general road checks them, for
  // three points.
  if ((faces ? faces->top : 0) < 1) {
    e.faceoverflow = 1;
    return;
  }
  if ((points ? points->top : 0) <= 3 + 5) {
    e.pointoverflow = 1;
    return;
  }
  // Both pools have the cells: taken straight off their stacks, as vk_memarray_alloc takes them.
  vk_teng3dface *face = static_cast<vk_teng3dface *>(faces->stack[--faces->top].get());
  const vk_ref<void> *stack = points->stack.get() + points->top;
  points->top -= 3;
  // The next face's cells, about to be written.
  if (points->top >= 4) __builtin_prefetch(stack[-3 - 4].get(), 1);
  if (faces->top >= 1) __builtin_prefetch(faces->stack[faces->top - 1].get(), 1);
  filltriangle(obj, oface, face, stack, a, b, c);
  obj->flag |= vk_obj3d_flagdisplay;
  vk_eng3d_insertface(face, oface->depth);
}

}  // namespace vk_eng3dsubmit
