// Models: the template of a kind of actor. A name, a skin with its clips, named groups of clips,
// a collision cylinder, a mass, a dynamic light type, collision and geometry flags and a field of
// settings. Models are read from MDEL chunks into a game base's model list or assembled by
// scripts from scenes.
#pragma once

#include "core/vk_types.h"

struct vk_tfield;
struct vk_tscn3d;
struct vk_tskin;
struct vk_tworld3d;

enum {
  vk_model_flagmirrorcolcylinder = 0x1,
  vk_model_flagdynamiccolcylinder = 0x2,
  vk_model_flagdynamiccollision = 0x4,
  vk_model_flagdynamicgeom = 0x8,
  vk_model_flagnostaticgeom = 0x10,
};

enum {
  vk_modeldynamiclighttype_none = 0,
  vk_modeldynamiclighttype_envlight = 1,
  vk_modeldynamiclighttype_mullight = 2,
  vk_modeldynamiclighttype_parallellight = 3,
  vk_modeldynamiclighttype_fulllight = 4,
};

enum { vk_model_lastversion = 0x3400, vk_model_massversion = 6231 };

struct vk_tmodelgroupanim {
  char name[512];
  int32_t nbanim;
  vk_ref<int32_t> anim;  // clip indices of the model's skin
};
static_assert(sizeof(vk_tmodelgroupanim) == 520, "a clip group is its name and two words");

struct vk_tmodel {
  char name[512];  // the object's address is its name
  vk_tobjectheader header;
  int32_t flag;
  vk_ref<vk_tfield> field;
  vk_ref<vk_tskin> skin;
  vk_ref<void> customskin;
  int32_t nbgroupanim;
  vk_ref<vk_tmodelgroupanim> groupanim;
  float colcylindersize, colcylinderradius;
  int32_t mass;
  int32_t dynamiclighttype;
};
static_assert(sizeof(vk_tmodel) == 564 && offsetof(vk_tmodel, header) == 512 && offsetof(vk_tmodel, flag) == 524 &&
                  offsetof(vk_tmodel, colcylindersize) == 548,
              "a model is its name, the header and ten words");

// Life cycle. base: the game base (world/vk_modelbase.h).
vk_tmodel *vk_model_new();
// The MDEL chunk: null for a null base, without NAME or GANI (a line, the base's list as it was),
// or newer than the engine (a line). Groups without clips are dropped and clips past the skin's
// table are taken out of the groups.
vk_tmodel *vk_model_loadchunck(void *base, int filenum, int filelen, int offset);
vk_tmodel *vk_model_load(void *base, const char *filename);
void vk_model_free(vk_tmodel *model, vk_tworld3d *world);
void vk_model_addref(vk_tmodel *model);
int vk_model_getref(vk_tmodel *model);
void *vk_model_getparentclass(vk_tmodel *model);
void vk_model_setparentclass(vk_tmodel *model, void *parentclass, vk_tdeleteparentclass deleteparentclass);
char *vk_model_getname(vk_tmodel *model);
void vk_model_setname(vk_tmodel *model, const char *name);

// Accessors.
vk_tfield *vk_model_getfield(vk_tmodel *model);
void vk_model_setfield(vk_tmodel *model, vk_tfield *field);
vk_tskin *vk_model_getskin(vk_tmodel *model);
void *vk_model_getcustomskin(vk_tmodel *model);
void vk_model_setcustomskin(vk_tmodel *model, void *customskin);
int vk_model_getdynamiclighttype(vk_tmodel *model);
void vk_model_setdynamiclighttype(vk_tmodel *model, int type);
int vk_model_getflagmirrorcolcylinder(vk_tmodel *model);
void vk_model_setflagmirrorcolcylinder(vk_tmodel *model, int flag);
int vk_model_getflagdynamiccolcylinder(vk_tmodel *model);
void vk_model_setflagdynamiccolcylinder(vk_tmodel *model, int flag);
int vk_model_getflagdynamiccollision(vk_tmodel *model);
void vk_model_setflagdynamiccollision(vk_tmodel *model, int flag);
int vk_model_getflagdynamicgeom(vk_tmodel *model);
void vk_model_setflagdynamicgeom(vk_tmodel *model, int flag);
int vk_model_getflagnostaticgeom(vk_tmodel *model);
void vk_model_setflagnostaticgeom(vk_tmodel *model, int flag);
int vk_model_getmass(vk_tmodel *model);
void vk_model_setmass(vk_tmodel *model, int mass);
void vk_model_getcolcylinder(vk_tmodel *model, float *size, float *radius);
void vk_model_setcolcylinder(vk_tmodel *model, float size, float radius);

// Skin and clips.
void vk_model_insertskin(void *base, vk_tmodel *model, vk_tscn3d *scene);
void vk_model_insertskinlod(void *base, vk_tmodel *model, vk_tscn3d *scene);
void vk_model_deleteskin(void *base, vk_tmodel *model);
void vk_model_autocol3dcylinder(vk_tmodel *model, vk_tscn3d *scene);
void vk_model_insertanim(vk_tmodel *model, vk_tscn3d *scene, const char *name);
void vk_model_replaceanim(vk_tmodel *model, vk_tscn3d *scene, int numanim, const char *name);
void vk_model_deleteanim(vk_tmodel *model, int numanim);
void vk_model_cloneanim(vk_tmodel *model, vk_tmodel *target);
void vk_model_uncloneanim(vk_tmodel *model);
void vk_model_deleteweld(vk_tmodel *model);

// Groups of clips.
int vk_model_getnbgroupanim(vk_tmodel *model);
char *vk_model_getindexedgroupanim(vk_tmodel *model, int numgroupanim);
char *vk_model_getgroupanimname(vk_tmodel *model, int index);
int vk_model_getnamedgroupanim(vk_tmodel *model, const char *group);
int vk_model_getgroupanimindex(vk_tmodel *model, const char *group);
int vk_model_getgroupanimnbanim(vk_tmodel *model, int numgroup);
int vk_model_getgroupanimindexanim(vk_tmodel *model, int numgroup, int index);
// A random clip of the group; -1 for a group without clips or outside the table.
int vk_model_getrandomgroupanim(vk_tmodel *model, int numgroup);
void vk_model_insertgroupanim(vk_tmodel *model, const char *group, int numanim);
void vk_model_deletegroupanim(vk_tmodel *model, const char *group, int numanim);
void vk_model_freegroupanim(vk_tmodel *model);
void vk_model_checkgroupanim(vk_tmodel *model);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_model_importcb();
int vk_model_ginstall();
