// The render module's state: the shader table, the user transform and the render camera.
#include "render/vk_render.h"

#include <cstddef>
#include <cstring>

#include "core/vk_xarraycell.h"

#include "render/vk_rendersoft.h"
#include "render/vk_renderstate.h"
#include "script/vk_pimscript.h"

// Keeps one shared record that the setters here fill and the getters read, with range checks where
// a shader row or material is chosen. The user transform holds only a pointer to its matrix, so
// one handed in by a script is marked, and a later check drops it once its memory is gone. The
// camera copies its matrix instead and needs no such check. Install and uninstall pass straight on
// to the software renderer.
vk_trenderstate vk_render_state;

namespace {

vk_trenderstate &state() { return vk_render_state; }

// Bytes a transform matrix needs behind its address.
const int matrixbytes = static_cast<int>(sizeof(vk_tmatrix));

// A small block of the allocator is a cell with a 20-byte header and a class word before its
// address; the header's count is -1 once the cell is given back.
const int cellheaderbytes = static_cast<int>(sizeof(vk_txarraycell)) + 4;

// The room test comes first, so the class word is read only where a whole header fits before p. A
// word from 0 to 3 is taken as the sign of a small block.
bool iscellstart(const void *p) {
  const uint8_t *q = static_cast<const uint8_t *>(p);
  if (vk_pimscript::room(q - cellheaderbytes) < cellheaderbytes) return false;
  int32_t kind;
  memcpy(&kind, q - 4, 4);
  return kind >= 0 && kind < 4;
}

// A header that no longer has room counts as given back, so the caller lets go of the matrix.
bool iscellfree(const void *p) {
  const uint8_t *q = static_cast<const uint8_t *>(p);
  if (vk_pimscript::room(q - cellheaderbytes) < cellheaderbytes) return true;
  int32_t ref;
  memcpy(&ref, q - cellheaderbytes + offsetof(vk_txarraycell, ref), 4);
  return ref == -1;
}

bool matrixalive(const vk_tmatrix *matrix) { return vk_pimscript::room(matrix) >= matrixbytes; }

}  // namespace

void vk_render_shader(int numchannel, int nummaterial3d, int alpha, int red, int green, int blue, int render) {
  if (numchannel < 0 || numchannel >= vk_eng3d_nbchannel || nummaterial3d < 0) return;
  // A count of 0 means no materials are uploaded yet, and then any index from 0 up is accepted.
  int count = vk_eng3d_state.nbmaterial3d;
  if (count != 0 && nummaterial3d >= count) return;
  state().shader[numchannel] = {nummaterial3d, alpha, red, green, blue, render};
}

const vk_trendershader *vk_render_getshader(int numchannel) {
  if (numchannel < 0 || numchannel >= vk_eng3d_nbchannel) return nullptr;
  return &state().shader[numchannel];
}

void vk_render_setusertransform(float posx, float posy, float posz, vk_tmatrix *matrix, int flag) {
  state().usertransform = {posx, posy, posz, matrix, flag};
  // Without the script mark vk_render_checkusertransform passes this matrix by, so its owner must
  // keep it alive while it is set.
  state().scripttransform = 0;
}

void vk_render_setscriptusertransform(float posx, float posy, float posz, vk_tmatrix *matrix, int flag) {
  if (matrix && !matrixalive(matrix)) matrix = nullptr;
  vk_render_setusertransform(posx, posy, posz, matrix, flag);
  // Must follow the call above, which clears the mark.
  state().scripttransform = matrix != nullptr;
  // Decided while the matrix is known to be alive: one lying inside a larger block has no header
  // of its own, and the check must then rely on the room test alone.
  state().scripttransformcell = matrix && iscellstart(matrix);
}

void vk_render_checkusertransform() {
  vk_trenderusertransform &t = state().usertransform;
  if (!state().scripttransform || t.matrix.get() == nullptr) return;
  if (!matrixalive(t.matrix) || (state().scripttransformcell && iscellfree(t.matrix))) {
    // Position and flag keep their values; the null matrix alone turns the transform off.
    t.matrix = nullptr;
    state().scripttransform = 0;
  }
}

void vk_render_getusertransform(float *posx, float *posy, float *posz, vk_tmatrix **matrix, int *flag) {
  const vk_trenderusertransform &t = state().usertransform;
  if (posx) *posx = t.posx;
  if (posy) *posy = t.posy;
  if (posz) *posz = t.posz;
  if (matrix) *matrix = t.matrix;
  if (flag) *flag = t.flag;
}

void vk_render_camera(float posx, float posy, float posz, const vk_tmatrix *matrix) {
  if (matrix == nullptr) return;
  vk_trendercamera &c = state().camera;
  c.posx = posx;
  c.posy = posy;
  c.posz = posz;
  // memmove allows the source to be the camera's own matrix, as reached through
  // vk_render_getcamera.
  memmove(&c.matrix, matrix, sizeof c.matrix);
}

const vk_trendercamera *vk_render_getcamera() { return &state().camera; }

int vk_render_install() { return vk_render_softinstall(); }
void vk_render_uninstall() { vk_render_softuninstall(); }
