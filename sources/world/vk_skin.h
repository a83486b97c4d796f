// Skins: the animated body of a model. Up to three 3D scenes hold the same character at three
// levels of detail; welds stitch separately animated objects of a level together at their seams;
// a table of named clips cuts the frames of the level-0 scene into animations. Skins are read from
// SKIN (or WMDL) chunks or imported from a scene, installed into a world, and posed, welded and
// drawn by the process step.
#pragma once

#include "core/vk_types.h"
#include "math/vk_math.h"

struct vk_tscn3d;
struct vk_tworld3d;
struct vk_txarray;

enum { vk_skin_nblod = 3, vk_skin_lastversion = 0x3400 };

// Flag bits of a skin.
enum { vk_skin_flagcloneanim = 0x1 };

struct vk_tskinvertexlink {
  int32_t srcvertex;  // point of the source object
  int32_t dstvertex;  // point of the destination object
};
static_assert(sizeof(vk_tskinvertexlink) == 8, "a vertex link is two words");

struct vk_tskinweld {
  int32_t srcobj3d;  // object indices in the level's scene
  int32_t dstobj3d;
  vk_ref<vk_txarray> vertexlink;  // vk_tskinvertexlink cells, null while empty
};
static_assert(sizeof(vk_tskinweld) == 12, "a weld is three words");

enum {
  vk_skinanim_blendtypefull = 0,
  vk_skinanim_blendtypehalf = 1,
  vk_skinanim_blendtypequarter = 2,
  vk_skinanim_blendtypenone = 3,
};

// The bits vk_skin_updateanim returns (start is never returned).
enum { vk_skinanim_flagstart = 0x1, vk_skinanim_flagevent = 0x2, vk_skinanim_flagloop = 0x4 };

// Modes of vk_skin_process.
enum {
  vk_skinprocessmode_transform3d = 0,
  vk_skinprocessmode_transform2d = 1,
  vk_skinprocessmode_display = 2,
  vk_skinprocessmode_displaydynamic = 3,
  vk_skinprocessmode_displaytransform = 4,
};

struct vk_tskinanim {
  char name[512];
  int32_t blend;      // vk_skinanim_blendtype*
  int32_t blendanim;  // the clip to blend from when this one starts, -1: the one playing
  int32_t start;      // first frame in the level-0 timeline (the sum of the sizes before)
  int32_t size;       // frame count
  int32_t event;      // frame offset of the event
};
static_assert(sizeof(vk_tskinanim) == 532 && offsetof(vk_tskinanim, start) == 520, "a clip is its name and five words");

struct vk_tskin {
  vk_tobjectheader header;
  int32_t flag;
  vk_ref<vk_tscn3d> scn3d0, scn3d1, scn3d2;  // levels of detail; n present only when every lower is
  int32_t nbweld0, nbweld1, nbweld2;
  vk_ref<vk_tskinweld> weld0, weld1, weld2;
  int32_t nbanim;
  vk_ref<vk_tskinanim> anim;
};
static_assert(sizeof(vk_tskin) == 60 && offsetof(vk_tskin, scn3d0) == 16 && offsetof(vk_tskin, nbweld0) == 28 &&
                  offsetof(vk_tskin, weld0) == 40 && offsetof(vk_tskin, nbanim) == 52,
              "a skin is the header and twelve words");

// Life cycle.
vk_tskin *vk_skin_new();
// The SKIN (else WMDL) chunk: null for a null world, a missing or empty chunk, or a newer version
// (a line). Welds whose objects or points lie outside the level's scene are dropped (a line).
vk_tskin *vk_skin_loadchunck(vk_tworld3d *world, int filenum, int filelen, int offset);
vk_tskin *vk_skin_load(vk_tworld3d *world, const char *filename);
void vk_skin_free(vk_tworld3d *world, vk_tskin *skin);
void vk_skin_addref(vk_tskin *skin);
int vk_skin_getref(vk_tskin *skin);
void *vk_skin_getparentclass(vk_tskin *skin);
void vk_skin_setparentclass(vk_tskin *skin, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Levels of detail.
vk_tscn3d *vk_skin_getscn3d(vk_tskin *skin, int level);
int vk_skin_getnblod(vk_tskin *skin);
void vk_skin_setscn3d(vk_tworld3d *world, vk_tskin *skin, vk_tscn3d *scene);
void vk_skin_freescn3d(vk_tworld3d *world, vk_tskin *skin);
void vk_skin_freelod(vk_tworld3d *world, vk_tskin *skin, int level);
void vk_skin_install(vk_tworld3d *world, vk_tskin *skin);
void vk_skin_uninstall(vk_tworld3d *world, vk_tskin *skin);

// The world's side of the install: the level's scene enters the world's skin-scene list (when the
// world is installed) and is installed; the uninstall uninstalls it and clears its flags.
void vk_world3d_installskin(vk_tworld3d *world, vk_tskin *skin, int level);
void vk_world3d_uninstallskin(vk_tworld3d *world, vk_tskin *skin, int level);

// Welds.
int vk_skin_getnbweld(vk_tskin *skin, int level);
int vk_skin_insertweld(vk_tskin *skin, int level, int srcobj3d, int dstobj3d);
void vk_skin_deleteweld(vk_tskin *skin, int level, int weld);
int vk_skin_weldgetsrcobj3d(vk_tskin *skin, int level, int weld);
int vk_skin_weldgetdstobj3d(vk_tskin *skin, int level, int weld);
int vk_skin_weldgetnbvertexlink(vk_tskin *skin, int level, int weld);
int vk_skin_insertweldvertexlink(vk_tskin *skin, int level, int weld, int srcvertex, int dstvertex);
void vk_skin_deleteweldvertexlink(vk_tskin *skin, int level, int weld, int index);
int vk_skin_weldgetsrcvertexlink(vk_tskin *skin, int level, int weld, int index);
int vk_skin_weldgetdstvertexlink(vk_tskin *skin, int level, int weld, int index);
void vk_skin_loadweld(vk_tskin *skin, const char *filename);
void vk_skin_saveweld(vk_tskin *skin, const char *filename);

// The clip table.
int vk_skin_getnbanim(vk_tskin *skin);
char *vk_skin_getanimname(vk_tskin *skin, int index);
void vk_skin_setanimname(vk_tskin *skin, int index, const char *animname);
int vk_skin_getnamedanim(vk_tskin *skin, const char *name);
int vk_skin_getanimstart(vk_tskin *skin, int index);
int vk_skin_getanimsize(vk_tskin *skin, int index);
int vk_skin_getanimevent(vk_tskin *skin, int index);
void vk_skin_setanimevent(vk_tskin *skin, int index, int event);
int vk_skin_getanimblend(vk_tskin *skin, int index);
void vk_skin_setanimblend(vk_tskin *skin, int index, int type);
int vk_skin_getanimblendanim(vk_tskin *skin, int anim);
void vk_skin_setanimblendanim(vk_tskin *skin, int anim, int blendanim);
// Without level 0 the clip operations that need its timeline do nothing.
void vk_skin_insertanim(vk_tskin *skin, vk_tscn3d *scene, const char *name);
void vk_skin_replaceanim(vk_tskin *skin, int numanim, vk_tscn3d *scene, const char *name);
void vk_skin_deleteanim(vk_tskin *skin, int numanim);
void vk_skin_fixoneframeanim(vk_tskin *skin);
void vk_skin_clonelodanim(vk_tskin *skin);
void vk_skin_cloneanim(vk_tskin *skin, vk_tskin *target);
void vk_skin_uncloneanim(vk_tskin *skin);

// Playback: positions are values of the level-0 scene's clock.
int vk_skin_initanim(vk_tskin *skin, int numanim);
int vk_skin_updateanim(vk_tskin *skin, int numanim, int lastpostrack, int *newpostrack);
float vk_skin_initanimblend(vk_tskin *skin, int lastanim, int nextanim);
int vk_skin_initanimblendanim(vk_tskin *skin, int lastanim, int nextanim);
// base: the game base (see world/vk_modelbase.h).
void vk_skin_process(vk_tskin *skin, void *base, int level, float posx, float posy, float posz, int angx, int angy,
                     int angz, vk_tmatrix *matrix, int posanim, int blendanim, float blendfactor, int mode);

// The registry names of a plugin's stand-ins for the playback of a custom skin.
extern const char vk_skin_initanimcbname[];
extern const char vk_skin_updateanimcbname[];
extern const char vk_skin_getnbanimcbname[];

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_skin_importcb();
int vk_skin_ginstall();
