// The collision result registers: what the last collision test of the engine or the game hit.
// Each test writes the fields it knows; install clears them all.
#include "eng3d/vk_eng3d.h"

// Keeps one global record that the accessors below read and write, so callers share a single last
// result. A setter changes only its own field or triple, so whatever a test does not set still
// holds an earlier result. Nothing is checked, converted or locked on the way in or out.
vk_teng3dcol3dinfo vk_eng3d_col3dinfo;

int vk_eng3d_getcol3dtype() { return vk_eng3d_col3dinfo.type; }
void vk_eng3d_setcol3dtype(int type) { vk_eng3d_col3dinfo.type = type; }
int vk_eng3d_getcol3dactor() { return vk_eng3d_col3dinfo.actor; }
void vk_eng3d_setcol3dactor(int actor) { vk_eng3d_col3dinfo.actor = actor; }
int vk_eng3d_getcol3deventbox() { return vk_eng3d_col3dinfo.eventbox; }
void vk_eng3d_setcol3deventbox(int eventbox) { vk_eng3d_col3dinfo.eventbox = eventbox; }
int vk_eng3d_getcol3dsector() { return vk_eng3d_col3dinfo.sector; }
void vk_eng3d_setcol3dsector(int sector) { vk_eng3d_col3dinfo.sector = sector; }
int vk_eng3d_getcol3dobj3d() { return vk_eng3d_col3dinfo.obj3d; }
void vk_eng3d_setcol3dobj3d(int obj3d) { vk_eng3d_col3dinfo.obj3d = obj3d; }
int vk_eng3d_getcol3dface() { return vk_eng3d_col3dinfo.face; }
void vk_eng3d_setcol3dface(int face) { vk_eng3d_col3dinfo.face = face; }

// All three pointers are written unconditionally, so none may be null, even when the caller wants
// a single coordinate.
void vk_eng3d_getcol3dpos(float *posx, float *posy, float *posz) {
  *posx = vk_eng3d_col3dinfo.posx;
  *posy = vk_eng3d_col3dinfo.posy;
  *posz = vk_eng3d_col3dinfo.posz;
}

void vk_eng3d_setcol3dpos(float posx, float posy, float posz) {
  vk_eng3d_col3dinfo.posx = posx;
  vk_eng3d_col3dinfo.posy = posy;
  vk_eng3d_col3dinfo.posz = posz;
}

void vk_eng3d_getcol3dnorm(float *normx, float *normy, float *normz) {
  *normx = vk_eng3d_col3dinfo.normx;
  *normy = vk_eng3d_col3dinfo.normy;
  *normz = vk_eng3d_col3dinfo.normz;
}

// The vector is stored exactly as given, without normalising; a caller that needs unit length must
// pass it that way.
void vk_eng3d_setcol3dnorm(float normx, float normy, float normz) {
  vk_eng3d_col3dinfo.normx = normx;
  vk_eng3d_col3dinfo.normy = normy;
  vk_eng3d_col3dinfo.normz = normz;
}
