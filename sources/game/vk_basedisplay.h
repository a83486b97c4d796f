// What the display of a sequence asks of the skins, scenes, world, shadow projector and
// renderer. Each entry is the module's own operation by default; vk_base_setdisplayhooks copies
// the non-null entries of another table (a test's recorder, another back end) and null restores
// the defaults.
#pragma once

#include "game/vk_base.h"

struct vk_tmatrix;

struct vk_tbasedisplayhooks {
  // Skins and their scenes.
  void (*skinprocess)(vk_tskin *skin, void *base, int level, float posx, float posy, float posz, int angx, int angy,
                      int angz, vk_tmatrix *matrix, int posanim, int blendanim, float blendfactor, int mode);
  void (*scn3dsetenvlightcolor)(vk_tscn3d *scene, float red, float green, float blue);
  void (*scn3daddambientdst)(vk_tscn3d *scene, int red, int green, int blue);
  void (*scn3dmulambientdst)(vk_tscn3d *scene, int red, int green, int blue);
  void (*scn3daddomnidst)(vk_tscn3d *scene, int red, int green, int blue, float lightx, float lighty, float lightz,
                          float radius);
  void (*scn3daddparallelomnidst)(vk_tscn3d *scene, float posx, float posy, float posz, int red, int green, int blue,
                                  float lightx, float lighty, float lightz, float radius);
  // The world.
  vk_tmatrix *(*worldgetmatrix)(vk_tworld3d *world);
  int (*worldgetnbsector)(vk_tworld3d *world);
  int (*worldissectorrendered)(vk_tworld3d *world, int numsector);
  int (*worldissphereboxvisible)(vk_tworld3d *world, int numsector, float x, float y, float z, float radius,
                                 float sizex, float sizey, float sizez);
  void (*worldaddambient)(vk_tworld3d *world, int red, int green, int blue, float x, float y, float z, float radius);
  void (*worldaddomni)(vk_tworld3d *world, int red, int green, int blue, float x, float y, float z, float radius);
  // The shadow projector.
  void (*shadowsetcolor)(int alpha, int red, int green, int blue);
  void (*shadowsetrender)(int render);
  void (*shadowsetmaterial)(int material);
  void (*shadowsetprecision)(float precision);
  void (*shadowsetcollisionid)(int collisionid);
  void (*shadowprojectsrc)(float posx, float posy, float posz, const vk_tmatrix *matrix, int numobj3d,
                           vk_tscn3d *scene, float planeposx, float planeposy, float planeposz, float planenormx,
                           float planenormy, float planenormz, float lightx, float lighty, float lightz,
                           float lightradius);
  void (*shadowprojectdst)(float posx, float posy, float posz, const vk_tmatrix *matrix, vk_tscn3d *scene,
                           float planeposx, float planeposy, float planeposz, float planenormx, float planenormy,
                           float planenormz, float lightx, float lighty, float lightz, float lightradius);
  // The renderer, halos and flares.
  void (*rendershader)(int numchannel, int nummaterial3d, int alpha, int red, int green, int blue, int render);
  void (*rendersprite)(float x, float y, float z, float sizex, float sizey);
  int (*screensizex)();
  int (*screensizey)();
  float (*znearlimit)();
  // Particles, the actors' visibility, and the light animation's clock (milliseconds of the
  // last frame).
  void (*particlemanagerdisplay)();
  void (*actorcomputevisibility)(vk_tbase *base, vk_tactor *actor);
  int (*lighttimer)();
};
void vk_base_setdisplayhooks(const vk_tbasedisplayhooks *hooks);
const vk_tbasedisplayhooks &vk_base_getdisplayhooks();
