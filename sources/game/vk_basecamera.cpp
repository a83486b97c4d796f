// The level's camera: position, angles and sector, moved in its own axes, aimed at a point or
// placed behind a followed position.
#include "game/vk_base.h"
#include "math/vk_math.h"

// Keeps the viewpoint in three fields of the level, camerapos, cameraang and camerasector. The
// getters start from zeros, so a null base yields zeros, and a null output is skipped. Aiming and
// following work out a position and angles and store them through the two plain setters, while
// moving changes the position directly from the stored angles, so the angles must be set before a
// move.
void vk_base_getcamerapos(vk_tbase *base, float *posx, float *posy, float *posz) {
  float p[3] = {0, 0, 0};
  if (base) {
    p[0] = base->camerapos[0];
    p[1] = base->camerapos[1];
    p[2] = base->camerapos[2];
  }
  if (posx) *posx = p[0];
  if (posy) *posy = p[1];
  if (posz) *posz = p[2];
}

void vk_base_setcamerapos(vk_tbase *base, float posx, float posy, float posz) {
  if (base == nullptr) return;
  base->camerapos[0] = posx;
  base->camerapos[1] = posy;
  base->camerapos[2] = posz;
}

void vk_base_getcameraang(vk_tbase *base, int *angx, int *angy, int *angz) {
  int a[3] = {0, 0, 0};
  if (base) {
    a[0] = base->cameraang[0];
    a[1] = base->cameraang[1];
    a[2] = base->cameraang[2];
  }
  if (angx) *angx = a[0];
  if (angy) *angy = a[1];
  if (angz) *angz = a[2];
}

void vk_base_setcameraang(vk_tbase *base, int angx, int angy, int angz) {
  if (base == nullptr) return;
  base->cameraang[0] = angx;
  base->cameraang[1] = angy;
  base->cameraang[2] = angz;
}

int vk_base_getcamerasector(vk_tbase *base) { return base ? base->camerasector : -1; }

// Turns the vector by the stored angles and subtracts the result: with all angles 0, a move of (0,
// 0, 10) lowers the z position by 10.
void vk_base_movecamera(vk_tbase *base, float vx, float vy, float vz) {
  if (base == nullptr) return;
  const int *a = base->cameraang;
  float cx = vk_math_getfcos(a[0]), sx = vk_math_getfsin(a[0]);
  float cy = vk_math_getfcos(a[1]), sy = vk_math_getfsin(a[1]);
  float cz = vk_math_getfcos(a[2]), sz = vk_math_getfsin(a[2]);
  float dx = cy * cz * vx + (sz * cx + cz * sy * sx) * vy + (sz * sx - cz * sy * cx) * vz;
  float dy = -sz * cy * vx + (cz * cx - sz * sy * sx) * vy + (sz * sy * cx + cz * sx) * vz;
  float dz = sy * vx - cy * sx * vy + cy * cx * vz;
  base->camerapos[0] -= dx;
  base->camerapos[1] -= dy;
  base->camerapos[2] -= dz;
}

void vk_base_setcameratarget(vk_tbase *base, float srcposx, float srcposy, float srcposz, float dstposx,
                             float dstposy, float dstposz, int *angx, int *angy, int angz) {
  if (base == nullptr) return;
  int ax = 0, ay = 0;
  vk_math_vectortoangle(srcposx, srcposy, srcposz, dstposx, dstposy, dstposz, &ax, &ay);
  vk_base_setcamerapos(base, srcposx, srcposy, srcposz);
  vk_base_setcameraang(base, ax, ay, angz);
  if (angx) *angx = ax;
  if (angy) *angy = ay;
}

// The offset equals a vk_base_movecamera of (0, 0, -distance) with angz 0, plus height on y: from
// (0, 0, 0) with angles 0, height -50 and distance 100, the camera lands at (0, -50, 100). The
// three pointers are also outputs and end up holding the camera's position, so pass copies of the
// followed position.
void vk_base_setcamerafollow(vk_tbase *base, float *posx, float *posy, float *posz, int angx, int angy, int angz,
                             float height, float distance) {
  if (base == nullptr || posx == nullptr || posy == nullptr || posz == nullptr) return;
  vk_base_setcameraang(base, angx, angy, angz);
  float cx = vk_math_getfcos(angx), sx = vk_math_getfsin(angx);
  float cy = vk_math_getfcos(angy), sy = vk_math_getfsin(angy);
  float x = *posx - cx * (sy * distance);
  float y = *posy + height + sx * distance;
  float z = *posz + cx * cy * distance;
  vk_base_setcamerapos(base, x, y, z);
  *posx = x;
  *posy = y;
  *posz = z;
}
