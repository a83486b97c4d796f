// Lights: the named point lights of a game level (position, radius, colour, a colour animation,
// a halo and a lens flare, the sector they stand in and a property set of their own), their LIGH
// chunk reader and their accessors. The game world animates and draws them; this module computes
// nothing per frame.
#pragma once

#include "core/vk_types.h"

struct vk_tfield;

enum {
  vk_light_flagdisabled = 0x1,
  vk_light_flagworld = 0x2,  // the game world adds it to its world's lighting
  vk_light_flagactor = 0x4,
  vk_light_flagshadow = 0x8,
  vk_light_flagambient = 0x10,  // a world light added as ambient rather than omni
};

enum {
  vk_light_animnone = 0,
  vk_light_animrandom = 1,
  vk_light_animfire = 2,
  vk_light_animpulse = 3,
};

enum {
  vk_light_materialnamesize = 64,
  vk_light_lastversion = 13312,
};

struct vk_tlight {
  char name[vk_stringsize];  // the object's address is its name
  int32_t flags;
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  vk_ref<vk_tfield> field;  // owned, may be null
  float firstpos[3];        // as stored in the level file
  float pos[3];
  float radius;
  int32_t color[3];
  int32_t currentsector;
  int32_t animtype;
  int32_t animlowcolor[3];
  int32_t animhighcolor[3];
  int32_t animfrequency;
  char halomaterialname[vk_light_materialnamesize];
  int32_t halomaterial;
  float haloradius;
  float halodistance;
  int32_t animstate;
  char lensflarematerialname[vk_light_materialnamesize];
  int32_t lensflarematerial;
  float lensflareradius;
  int32_t lensflareangx;
  int32_t lensflareangy;
};
static_assert(sizeof(vk_tlight) == 768, "a light is its name and 64 words");

// Object protocol.
vk_tlight *vk_light_new();
void vk_light_free(vk_tlight *light);
vk_tlight *vk_light_copy(vk_tlight *light);
// Whether a script may use the address as a light: 0 for null and for a light this module freed
// (until a light is made there again, or a list claims that place with vk_light_claim).
int vk_light_islive(const void *light);
// Tells the module that a record of a list (the game's immediate lights) holds a light.
void vk_light_claim(vk_tlight *light);
// Name, flags, positions, radius, colour, sector and a copy of the property set of the source.
void vk_light_merge(vk_tlight *light, vk_tlight *source);
vk_tlight *vk_light_load(const char *filename);
vk_tlight *vk_light_loadchunck(int filenum, int filelen, int offset);
int vk_light_save(vk_tlight *light, const char *filename);
int vk_light_savechunck(vk_tlight *light, int filenum);
void vk_light_addref(vk_tlight *light);
int vk_light_getref(vk_tlight *light);
void *vk_light_getparentclass(vk_tlight *light);
void vk_light_setparentclass(vk_tlight *light, void *parentclass, vk_tdeleteparentclass deleteparentclass);
char *vk_light_getname(vk_tlight *light);
void vk_light_setname(vk_tlight *light, const char *name);
vk_tfield *vk_light_getfield(vk_tlight *light);
// A non-null field replaces (and releases) the light's own; null is ignored.
void vk_light_setfield(vk_tlight *light, vk_tfield *field);
int vk_light_getcurrentsector(vk_tlight *light);  // -1 for a null light

// Flags.
void vk_light_enable(vk_tlight *light);
void vk_light_disable(vk_tlight *light);
int vk_light_isenabled(vk_tlight *light);
void vk_light_setworld(vk_tlight *light);
void vk_light_unsetworld(vk_tlight *light);
int vk_light_isworld(vk_tlight *light);
void vk_light_setactor(vk_tlight *light);
void vk_light_unsetactor(vk_tlight *light);
int vk_light_isactor(vk_tlight *light);
void vk_light_setshadow(vk_tlight *light);
void vk_light_unsetshadow(vk_tlight *light);
int vk_light_isshadow(vk_tlight *light);
void vk_light_setambient(vk_tlight *light);
void vk_light_unsetambient(vk_tlight *light);
int vk_light_isambient(vk_tlight *light);

// Values.
void vk_light_getfirstpos(vk_tlight *light, float *x, float *y, float *z);
void vk_light_setfirstpos(vk_tlight *light, float x, float y, float z);  // both positions
void vk_light_getpos(vk_tlight *light, float *x, float *y, float *z);
void vk_light_setpos(vk_tlight *light, float x, float y, float z);
float vk_light_getradius(vk_tlight *light);
void vk_light_setradius(vk_tlight *light, float radius);
void vk_light_getcolor(vk_tlight *light, int *red, int *green, int *blue);
void vk_light_setcolor(vk_tlight *light, int red, int green, int blue);
int vk_light_getanimtype(vk_tlight *light);
void vk_light_setanimtype(vk_tlight *light, int type);
void vk_light_getanimlowcolor(vk_tlight *light, int *red, int *green, int *blue);
void vk_light_setanimlowcolor(vk_tlight *light, int red, int green, int blue);
void vk_light_getanimhighcolor(vk_tlight *light, int *red, int *green, int *blue);
void vk_light_setanimhighcolor(vk_tlight *light, int red, int green, int blue);
int vk_light_getanimfrequency(vk_tlight *light);
void vk_light_setanimfrequency(vk_tlight *light, int frequency);
char *vk_light_gethalomaterialname(vk_tlight *light);
void vk_light_sethalomaterialname(vk_tlight *light, const char *name);  // 63 characters at most
int vk_light_gethalomaterial(vk_tlight *light);
void vk_light_sethalomaterial(vk_tlight *light, int materialindex);
float vk_light_gethaloradius(vk_tlight *light);
void vk_light_sethaloradius(vk_tlight *light, float radius);
float vk_light_gethalodistance(vk_tlight *light);
void vk_light_sethalodistance(vk_tlight *light, float distance);
char *vk_light_getlensflarematerialname(vk_tlight *light);
void vk_light_setlensflarematerialname(vk_tlight *light, const char *name);
int vk_light_getlensflarematerial(vk_tlight *light);
void vk_light_setlensflarematerial(vk_tlight *light, int materialindex);
float vk_light_getlensflareradius(vk_tlight *light);
void vk_light_setlensflareradius(vk_tlight *light, float radius);
void vk_light_getlensflareangle(vk_tlight *light, int *angx, int *angy);
void vk_light_setlensflareangle(vk_tlight *light, int angx, int angy);

// Script binding.
int vk_light_importcb();
int vk_light_ginstall();
