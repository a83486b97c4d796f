// The game base: one game level. The world it plays in and everything placed in it (models,
// actors, lights, static shadows, bitmap materials, paths, path-finding graphs, event boxes,
// bundles), with the run-time state that exists only while the level is installed (projectiles,
// immediate lights, the message pool, the level's script class and its labels, the extension
// callbacks, camera, fog and shadow settings). A base is read by the level loader (the BASE
// chunk inside a world file's USER chunk) or built by scripts, installed, run one frame at a time
// by the game's script (vk_base_manage) and freed. At most one base is installed at a time: the
// installed base, which every game-world module reaches through vk_base_getinstalledbase.
//
// Edits of the level lists, vk_base_insertworld3d, vk_base_setpez and vk_base_scalelight belong
// to a base that is not installed: on an installed base they report and refuse (inserts give -1).
#pragma once

#include "core/vk_types.h"

struct vk_tworld3d;
struct vk_tfield;
struct vk_tmodel;
struct vk_tactor;
struct vk_tlight;
struct vk_tmaterial3d;
struct vk_tbitmap;
struct vk_tpath;
struct vk_tpathfind;
struct vk_teventbox;
struct vk_txarray;
struct vk_tpim;
struct vk_tplugincallback;
struct vk_tscn3d;
struct vk_tskin;
struct vk_tparticleemitter;
struct vk_tstream;

// Flags of vk_tbase::flags.
enum {
  vk_base_flagquit = 0x001,           // quitvalue is valid; the frame returns it
  vk_base_flaglock = 0x002,           // actors' and projectiles' scripts, automatons, animations pause
  vk_base_flaglockdisplay = 0x004,    // the display draws no world, actors, lights or shadows
  vk_base_flagshadow = 0x008,         // shadows are drawn (option render_shadow at install)
  vk_base_flagautomatsdone = 0x010,   // automatons were stepped in this frame
  vk_base_flagdisplayforced = 0x020,  // vk_base_forcedisplay drew the current sequence
  vk_base_flaginstalled = 0x040,
  vk_base_flagmanaging = 0x080,  // between the start and the end of a frame
  vk_base_flagblendmode = 0x100,
};

enum {
  vk_base_lastversion = 13312,      // the newest BASE chunk this reader takes
  vk_base_noversion = 256,          // the version of a BASE chunk without VERS
  vk_base_maxpass = 256,            // install and manage passes of one call
  vk_base_nbsequence = 32,          // display sequences 0..31
  vk_base_sequencenamesize = 64,    // a sequence record's name: 63 characters
  vk_base_bundlenamesize = 64,      // a bundle's name and type: 63 characters
};

// A static shadow, held by value in the base's shadow list.
struct vk_tbaseshadow {
  char sectorname[vk_stringsize];
  char obj3dname[vk_stringsize];  // empty for a sector shadow
  char materialname[vk_stringsize];
  int32_t sectorindex;       // set at install
  vk_ref<vk_tscn3d> scn3d;   // the sector's scene, set at install; null: the shadow is off
  int32_t obj3dindex;        // -1 for a sector shadow
  float pos[3];
  int32_t ang[3];
  int32_t color[4];  // alpha, red, green, blue
  int32_t render;    // 2 when the level file gives none
  int32_t material;  // world material index, set at install
  float precision;
  float distance;
};
static_assert(sizeof(vk_tbaseshadow) == 3 * 512 + 17 * 4, "a shadow is three names and 17 words");

// A bundle: a named, typed block of bytes carried by the level (a cell of bundlexarray).
struct vk_tbasebundle {
  char name[vk_base_bundlenamesize];
  char type[vk_base_bundlenamesize];  // "particleemitter" is the one the base understands
  vk_ref<uint8_t> data;               // owned; packed when crunch is non-zero
  vk_ref<vk_tfield> field;            // owned, may be null
  int32_t size;                       // unpacked size
  int32_t crunch;                     // 0 not packed, else the crunch method 1..6
  int32_t crunchsize;                 // size of data as stored
  int32_t userid;
  vk_ref<void> userpointer;
};
static_assert(sizeof(vk_tbasebundle) == 128 + 7 * 4, "a bundle is two short names and 7 words");

struct vk_tbase {
  char name[vk_stringsize];  // the object's address is its name
  int32_t flags;             // vk_base_flag*
  int32_t quitvalue;
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;  // 0 = one holder
  vk_ref<vk_tworld3d> world3d;  // never null after vk_base_new or the loader
  vk_ref<vk_tfield> field;      // the level's settings, read at install; may be null
  int32_t time;                 // milliseconds accumulated by the frame
  int32_t camerasector;         // -1 at install
  int32_t world3drendersequence;  // sequences drawing the world; 0: sequence 0 only
  float camerapos[3];
  int32_t cameraang[3];
  int32_t nbmodel;
  vk_ref<vk_ref<vk_tmodel>> model;
  int32_t nbactor;
  vk_ref<vk_ref<vk_tactor>> actor;
  int32_t nblight;
  vk_ref<vk_ref<vk_tlight>> light;
  int32_t nbshadow;
  vk_ref<vk_tbaseshadow> shadow;  // records held by value
  int32_t nbbitmap;
  vk_ref<vk_ref<vk_tmaterial3d>> bitmap;
  int32_t nbpath;
  vk_ref<vk_ref<vk_tpath>> path;
  int32_t nbpathfind;
  vk_ref<vk_ref<vk_tpathfind>> pathfind;
  vk_ref<vk_txarray> eventboxxarray;        // cells of vk_teventbox *; null when none
  vk_ref<vk_txarray> bundlexarray;          // vk_tbasebundle cells; null when none
  vk_ref<vk_txarray> projectilexarray;      // free list of projectile records, made at install
  vk_ref<vk_txarray> clonedvarpool;         // free list of projectiles' saved script variables
  vk_ref<vk_txarray> immediatelightxarray;  // vk_tlight cells, emptied after every display
  int32_t lastresult;                       // the level script's last install or manage result
  vk_ref<vk_tpim> program;                  // the stored program, loaded at install
  vk_ref<vk_tpim> baseclass;                // the loaded class "base", or null
  int32_t installlabel, uninstalllabel, managelabel, display3dlabel, display2dlabel, memorycardloadlabel,
      memorycardsavelabel;  // -1 when absent
  vk_ref<vk_txarray> messagepool;  // free list of vk_tbasemessage, made at install
  int32_t pezsize;
  vk_ref<uint8_t> pezbuffer;  // the level's packed compiled program, owned
  vk_ref<vk_tplugincallback> managecb, display2dcb, display3dbegincb, display3dendcb, display3dactorbegincb,
      display3dactorendcb, initanimcb, updateanimcb, getnbanimcb, testcol3dcylindercb, testcol3dspherecb;
  int32_t globalshadowcolor[4];  // alpha, red, green, blue of actor shadows
  int32_t globalshadowrender;
  int32_t globalshadowmaterial;
  int32_t globalshadowcollisionid;
  float globalshadowprecision;
  float globalshadowdistance;
  int32_t fogstate;  // 0 off, 1 fading, 2 on
  int32_t fogfadefactor;
  int32_t fogcurrent[8];  // depth, density start, density, start, step, red, green, blue
  int32_t fogtarget[8];
};
static_assert(sizeof(vk_tbase) == 512 + 86 * 4 && offsetof(vk_tbase, world3d) == 532 &&
                  offsetof(vk_tbase, nbmodel) == 576 && offsetof(vk_tbase, eventboxxarray) == 632 &&
                  offsetof(vk_tbase, messagepool) == 692 && offsetof(vk_tbase, managecb) == 704 &&
                  offsetof(vk_tbase, globalshadowcolor) == 748 && offsetof(vk_tbase, fogcurrent) == 792,
              "a base is its name and 86 words");

// ---------------------------------------------------------------------------------------------
// Services of modules that land beside the base: models, skins, particles, physics bodies,
// automatons, players and projectiles. Each module registers its operations when it exists
// (null entries keep the current ones; null resets the defaults). The defaults are the actor,
// model, skin and sound modules' own; every other entry does nothing and gives 0 or null until
// its module registers.
struct vk_tbaseservices {
  // Models.
  vk_tmodel *(*modelnew)(const char *name);
  void (*modelfree)(vk_tworld3d *world, vk_tmodel *model);
  // Reads one MDEL chunk from offset and appends the model to the base; 0, or -1 when absent.
  int (*modelloadchunck)(vk_tbase *base, int filenum, int filelen, int offset);
  const char *(*modelgetname)(vk_tmodel *model);
  int (*modelgetflag)(vk_tmodel *model);
  void (*modelsetflag)(vk_tmodel *model, int flag);
  void (*modelsetdynamiclighttype)(vk_tmodel *model, int type);
  int (*modelgetdynamiclighttype)(vk_tmodel *model);
  void (*modelsetcolcylinder)(vk_tmodel *model, float size, float radius);
  vk_tskin *(*modelgetskin)(vk_tmodel *model);
  void (*modelsetskin)(vk_tmodel *model, vk_tskin *skin);
  int (*modelgetcustomskin)(vk_tmodel *model);
  void (*modelsetfield)(vk_tmodel *model, vk_tfield *field);
  // Takes the indexes block (vk_mem_alloc'd) over.
  void (*modeladdgroupanim)(vk_tmodel *model, const char *name, int nbanim, int32_t *anims);
  void (*modelsetindex)(vk_tmodel *model, int index);
  // Skins.
  vk_tskin *(*skinloadchunck)(vk_tworld3d *world, int filenum, int filelen, int offset);
  void (*skinfree)(vk_tworld3d *world, vk_tskin *skin);
  vk_tskin *(*skincopy)(vk_tskin *skin);
  vk_tscn3d *(*skingetscn3d)(vk_tskin *skin, int level);
  int (*skingetnbweld)(vk_tskin *skin, int level);
  void (*skininstall)(vk_tworld3d *world, vk_tskin *skin);
  void (*skinuninstall)(vk_tworld3d *world, vk_tskin *skin);
  int (*skingetnbanim)(vk_tskin *skin);
  int (*skininitanim)(vk_tskin *skin, int anim);
  int (*skinupdateanim)(vk_tskin *skin, int anim, int lastpos, int *pos);
  int (*skininitanimblendanim)(vk_tskin *skin, int lastanim, int nextanim);
  float (*skininitanimblend)(vk_tskin *skin, int lastanim, int nextanim);
  // Particles.
  void (*particlemanagerinstall)(vk_tbase *base);
  void (*particlemanageruninstall)();
  void (*particlemanagerinsertemitter)(vk_tparticleemitter *emitter, int id);
  int (*particlemanagergetnbemitter)();
  vk_tparticleemitter *(*particlemanagergetindexedemitter)(int n);
  void (*particlemanagermanage)();
  vk_tparticleemitter *(*particleemitterload)(const char *filename);
  vk_tactor *(*particleemittergetactor)(vk_tparticleemitter *emitter);
  void (*particleemittersetactor)(vk_tparticleemitter *emitter, vk_tactor *actor);
  void (*particleemitterenable)(vk_tparticleemitter *emitter, int flag);
  void (*particleemittersetpos)(vk_tparticleemitter *emitter, float x, float y, float z);
  void (*particleemittersetang)(vk_tparticleemitter *emitter, int angx, int angy, int angz);
  void (*particleemittermanage)(vk_tparticleemitter *emitter, vk_tbase *base);
  void (*particleemitterrestart)(vk_tparticleemitter *emitter);
  const char *(*particleemittergetmodelname)(vk_tparticleemitter *emitter);
  const char *(*particleemittergetmaterialname)(vk_tparticleemitter *emitter);
  void (*particleemittersetmodel)(vk_tparticleemitter *emitter, vk_tmodel *model);
  void (*particleemittersetmaterial)(vk_tparticleemitter *emitter, int material);
  void (*particleemitterfree)(vk_tparticleemitter *emitter);
  // Physics bodies, automatons, players, projectiles (per actor unless said).
  void (*physicinstall)(vk_tbase *base);
  void (*physicuninstall)();
  void (*physicmanage)(vk_tactor *actor);
  void (*automatmanage)(vk_tactor *actor);  // steps the automaton, then its player when it has one
  void (*projectilemanage)();
  // Actors (the actor module's): a zeroed record, its release, install and uninstall.
  vk_tactor *(*actornew)();
  void (*actorfree)(vk_tactor *actor);
  void (*actorinstall)(vk_tactor *actor);
  void (*actoruninstall)(vk_tactor *actor);
  // The world's material list, sector links, sector search and display.
  void (*worldinsertmaterial3d)(vk_tworld3d *world, vk_tmaterial3d *material);
  void (*worlddeletematerial3d)(vk_tworld3d *world, vk_tmaterial3d *material);
  void (*worldupdatematerial3d)(vk_tworld3d *world, vk_tmaterial3d *material);
  void (*worldinstallmaterial3d)(vk_tworld3d *world);
  void (*worlduninstallmaterial3d)(vk_tworld3d *world);
  int (*worldgetnamedmaterial3dindex)(vk_tworld3d *world, const char *name);  // -1 when none
  int (*worldissectorlinked)(vk_tworld3d *world, int a, int b);
  int (*worldtestsector)(vk_tworld3d *world, int lastsector, float x, float y, float z);
  void (*worldsetcamera)(vk_tworld3d *world, float x, float y, float z, int angx, int angy, int angz);
  void (*worldstartdisplay)(vk_tworld3d *world, int counter);
  void (*worldenddisplay)(vk_tworld3d *world, int flagdisplay);
  // The light colour animation of one level light (the immediate lights' module).
  void (*lightanimate)(vk_tbase *base, vk_tlight *light);
  // The sound module's per-frame step and 3D voices (the sound module's own by default).
  void (*soundmixer)();
  int (*soundplay3d)(const char *filename, float x0, float y0, float z0, int angx, int angy, int angz, float x1,
                     float y1, float z1, int volume, int pitch, float distance, int flag);
  void (*soundupdate3d)(int voice, float x0, float y0, float z0, int angx, int angy, int angz, float x1, float y1,
                        float z1, int volume, int pitch, float distance);
  void (*soundstop)(int voice);
  // The skin's animation frames: the first one and the count (0 by default).
  int (*skingetanimstart)(vk_tskin *skin, int anim);
  int (*skingetanimsize)(vk_tskin *skin, int anim);
};
void vk_base_setservices(const vk_tbaseservices *services);
const vk_tbaseservices &vk_base_getservices();

// ---------------------------------------------------------------------------------------------
// Object protocol.
vk_tbase *vk_base_new();
// Refused (a line) for the installed base: uninstall it first.
void vk_base_free(vk_tbase *base);
// 1 for a base made by vk_base_new or the loader and not yet freed, else 0 (null included).
int vk_base_islive(vk_tbase *base);
void vk_base_addref(vk_tbase *base);
int vk_base_getref(vk_tbase *base);
void *vk_base_getparentclass(vk_tbase *base);
void vk_base_setparentclass(vk_tbase *base, void *parentclass, vk_tdeleteparentclass deleteparentclass);
char *vk_base_getname(vk_tbase *base);
void vk_base_setname(vk_tbase *base, const char *name);
vk_tworld3d *vk_base_getworld3d(vk_tbase *base);
vk_tfield *vk_base_getfield(vk_tbase *base);
void vk_base_setfield(vk_tbase *base, vk_tfield *field);
// Replaces the world; each model's skin moves to the new world, each bitmap material survives.
void vk_base_insertworld3d(vk_tbase *base, vk_tworld3d *world3d);
void vk_base_getpez(vk_tbase *base, int *size, void **buffer);
void vk_base_setpez(vk_tbase *base, int size, void *buffer);  // the base takes the buffer

// State.
vk_tbase *vk_base_getinstalledbase();
int vk_base_isinstalled(vk_tbase *base);
int vk_base_ismanaging(vk_tbase *base);
int vk_base_getflagquit(vk_tbase *base);  // quitvalue when the quit flag is set, else -1
void vk_base_setflagquit(vk_tbase *base, int quitvalue);
void vk_base_lock(vk_tbase *base);
void vk_base_unlock(vk_tbase *base);
int vk_base_getlock(vk_tbase *base);
void vk_base_lockdisplay(vk_tbase *base);
void vk_base_unlockdisplay(vk_tbase *base);
int vk_base_getlockdisplay(vk_tbase *base);
int vk_base_getblendmode(vk_tbase *base);
void vk_base_setblendmode(vk_tbase *base, int blendmode);
int vk_base_getworld3drendersequence(vk_tbase *base);
void vk_base_setworld3drendersequence(vk_tbase *base, int sequence);
void vk_base_setsequence(const char *name, int type, int id);
char *vk_base_getsequencename();
int vk_base_getsequencetype();
int vk_base_getsequenceid();
void vk_base_setnextsequence(const char *name, int type, int id);
char *vk_base_getnextsequencename();
int vk_base_getnextsequencetype();
int vk_base_getnextsequenceid();
vk_txarray *vk_base_getprojectilexarray(vk_tbase *base);
vk_txarray *vk_base_getimmediatelightxarray(vk_tbase *base);
void vk_base_scalelight(vk_tbase *base, float scalefactor);
int vk_base_getcurrentsequence();

// Models.
int vk_base_insertmodel(vk_tbase *base, const char *name);
void vk_base_deletemodel(vk_tbase *base, int nummodel);
int vk_base_getnbmodel(vk_tbase *base);
vk_tmodel *vk_base_getindexedmodel(vk_tbase *base, int nummodel);
vk_tmodel *vk_base_getnamedmodel(vk_tbase *base, const char *name);
int vk_base_getmodelindex(vk_tbase *base, vk_tmodel *model);
// Actors.
int vk_base_insertactor(vk_tbase *base, const char *name, int nummodel, float posx, float posy, float posz,
                        int angx, int angy, int angz);
void vk_base_deleteactor(vk_tbase *base, int numactor);
int vk_base_copyactor(vk_tbase *base, int numactor);
int vk_base_getnbactor(vk_tbase *base);
vk_tactor *vk_base_getindexedactor(vk_tbase *base, int numactor);
vk_tactor *vk_base_getnamedactor(vk_tbase *base, const char *name);
int vk_base_getactorindex(vk_tbase *base, vk_tactor *actor);
// Lights.
int vk_base_insertlight(vk_tbase *base, const char *name);
void vk_base_deletelight(vk_tbase *base, int numlight);
int vk_base_copylight(vk_tbase *base, int numlight);
void vk_base_freelight(vk_tbase *base);
int vk_base_getnblight(vk_tbase *base);
vk_tlight *vk_base_getindexedlight(vk_tbase *base, int numlight);
vk_tlight *vk_base_getnamedlight(vk_tbase *base, const char *name);
int vk_base_getlightindex(vk_tbase *base, vk_tlight *light);
// Bitmap materials.
int vk_base_insertbitmap(vk_tbase *base, vk_tbitmap *bitmap);
void vk_base_deletebitmap(vk_tbase *base, int numbitmap);
void vk_base_freebitmap(vk_tbase *base);
int vk_base_getnbbitmap(vk_tbase *base);
vk_tbitmap *vk_base_getindexedbitmap(vk_tbase *base, int numbitmap);
vk_tbitmap *vk_base_getnamedbitmap(vk_tbase *base, const char *name);
int vk_base_getbitmapindex(vk_tbase *base, vk_tbitmap *bitmap);
vk_tmaterial3d *vk_base_getindexedbitmapmaterial3d(vk_tbase *base, int numbitmap);
vk_tmaterial3d *vk_base_getnamedbitmapmaterial3d(vk_tbase *base, const char *name);
int vk_base_getbitmapmaterial3dindex(vk_tbase *base, vk_tmaterial3d *material);
// Paths (a path named like a stored one replaces it in its cell: that cell's index).
int vk_base_insertpath(vk_tbase *base, vk_tpath *path);
void vk_base_deletepath(vk_tbase *base, int numpath);
int vk_base_copypath(vk_tbase *base, int numpath);
void vk_base_freepath(vk_tbase *base);
int vk_base_getnbpath(vk_tbase *base);
vk_tpath *vk_base_getindexedpath(vk_tbase *base, int numpath);
vk_tpath *vk_base_getnamedpath(vk_tbase *base, const char *name);
int vk_base_getpathindex(vk_tbase *base, vk_tpath *path);
// Path-finding graphs.
int vk_base_insertpathfind(vk_tbase *base, vk_tpathfind *pathfind);
void vk_base_deletepathfind(vk_tbase *base, int numpathfind);
void vk_base_freepathfind(vk_tbase *base);
int vk_base_getnbpathfind(vk_tbase *base);
vk_tpathfind *vk_base_getindexedpathfind(vk_tbase *base, int numpathfind);
vk_tpathfind *vk_base_getnamedpathfind(vk_tbase *base, const char *name);
int vk_base_getpathfindindex(vk_tbase *base, vk_tpathfind *pathfind);
// Event boxes.
int vk_base_inserteventbox(vk_tbase *base, vk_teventbox *eventbox);
void vk_base_deleteeventbox(vk_tbase *base, int numeventbox);
void vk_base_freeeventbox(vk_tbase *base);
int vk_base_getnbeventbox(vk_tbase *base);
vk_teventbox *vk_base_getindexedeventbox(vk_tbase *base, int numeventbox);
vk_teventbox *vk_base_getnamedeventbox(vk_tbase *base, const char *name);
int vk_base_geteventboxindex(vk_tbase *base, vk_teventbox *eventbox);
// Static shadows and bundles: the lists the loader fills and free releases.
int vk_base_insertshadow(vk_tbase *base, const char *sectorname, const char *obj3dname);
void vk_base_deleteshadow(vk_tbase *base, int numshadow);
void vk_base_freeshadow(vk_tbase *base);
int vk_base_getnbshadow(vk_tbase *base);
int vk_base_insertbundle(vk_tbase *base, const char *name);
void vk_base_deletebundle(vk_tbase *base, int index);
void vk_base_freebundle(vk_tbase *base);
int vk_base_getnbbundle(vk_tbase *base);
vk_tbasebundle *vk_base_getindexedbundle(vk_tbase *base, int index);
int vk_base_getnamedbundle(vk_tbase *base, const char *name);
// The bundle's bytes unpacked (its crunch becomes 0); null for a bad index.
void *vk_base_getbundlepointer(vk_tbase *base, int index);
// An emitter made from a "particleemitter" bundle (the caller owns it), or null.
vk_tparticleemitter *vk_base_createparticleemitterfrombundle(vk_tbase *base, int index);

// Bound and doing nothing but read their arguments (no writer or builder in this run-time).
int vk_base_save(vk_tbase *base, const char *filename);
int vk_base_savechunck(vk_tbase *base, int filenum);
int vk_base_check(vk_tbase *base);
void vk_base_merge(vk_tbase *base, vk_tbase *source);
void vk_base_purgeworld3d(vk_tbase *base);
void vk_base_importtexture(vk_tbase *base, const char *filename);
void vk_base_optimizeanim(vk_tbase *base);
void vk_base_optimizetexture(vk_tbase *base);
void vk_base_generategeom(vk_tbase *base);
void vk_base_optimizelight(vk_tbase *base);

// ---------------------------------------------------------------------------------------------
// Loading. The level chunk reader (BASE, or GAME in older files, searched from offset inside the
// innermost open chunk): 0 on success; -1 on failure, when nothing of the base is left and the
// world's user pointer is null. vk_base_load reads a world file with it: the base, or null (the
// world is then freed).
int vk_base_loadchunck(vk_tworld3d *world3d, int filenum, int filelen, int offset);
vk_tbase *vk_base_load(const char *filename);

// ---------------------------------------------------------------------------------------------
// Install, restart, uninstall (refused while managing, or for the wrong state).
void vk_base_install(vk_tbase *base);
void vk_base_restart(vk_tbase *base);
void vk_base_uninstall(vk_tbase *base);
void vk_base_installgame(vk_tbase *base);
void vk_base_uninstallgame(vk_tbase *base);

// ---------------------------------------------------------------------------------------------
// The frame. manage = startmanage, endmanage, multipassdisplay, then flush's result: the quit
// value once the level asked to quit, else -1 (and -1 for a base that is not installed).
int vk_base_manage(vk_tbase *base);
int vk_base_startmanage(vk_tbase *base);
int vk_base_endmanage(vk_tbase *base);
int vk_base_multipassdisplay(vk_tbase *base);
int vk_base_flush(vk_tbase *base);
void vk_base_startdisplay(vk_tbase *base, int sequence);
void vk_base_enddisplay(vk_tbase *base, int sequence);
void vk_base_forcedisplay(vk_tbase *base);
void vk_base_forcemanageautomat(vk_tbase *base);
void vk_base_manageactoranim(vk_tbase *base, vk_tactor *actor);
// The range rule: LOD distance below 1.0 is always in range, else camera distance below 3 LOD.
int vk_base_isinrange(float loddistance, float cameradistance);

// Scripts: the module's import callback and its twin.
int vk_base_importcb();
int vk_base_ginstall();

// ---------------------------------------------------------------------------------------------
// Camera. Angles are 8192 units a turn, stored as given. Getters write zeros for a null base.
void vk_base_getcamerapos(vk_tbase *base, float *posx, float *posy, float *posz);
void vk_base_setcamerapos(vk_tbase *base, float posx, float posy, float posz);
void vk_base_getcameraang(vk_tbase *base, int *angx, int *angy, int *angz);
void vk_base_setcameraang(vk_tbase *base, int angx, int angy, int angz);
int vk_base_getcamerasector(vk_tbase *base);  // -1 for a null base
// Moves the camera by a vector given in the camera's own axes.
void vk_base_movecamera(vk_tbase *base, float vectorx, float vectory, float vectorz);
// The camera at the source, turned toward the destination (the x and y angles also go to angx,
// angy), z angle angz.
void vk_base_setcameratarget(vk_tbase *base, float srcposx, float srcposy, float srcposz, float dstposx,
                             float dstposy, float dstposz, int *angx, int *angy, int angz);
// The camera distance behind and height above the followed position, turned by the angles; the
// camera's position is also written back into posx, posy, posz.
void vk_base_setcamerafollow(vk_tbase *base, float *posx, float *posy, float *posz, int angx, int angy, int angz,
                             float height, float distance);

// ---------------------------------------------------------------------------------------------
// Fog: the values to reach and a fade factor (0: at once; else a fade that shortens when frames
// are slow). disablefog fades to depth 0.
void vk_base_enablefog(vk_tbase *base, int depth, int densitystart, int density, int start, int step, int red,
                       int green, int blue, int fadefactor);
void vk_base_disablefog(vk_tbase *base);
// The fog of one display sequence: one fade step, then 1 when the current values are to be
// drawn (fading or on), else 0.
int vk_base_stepfog(vk_tbase *base);
// stepfog, and the fog drawn with the current values when it gives 1.
void vk_base_displayfog(vk_tbase *base);

// ---------------------------------------------------------------------------------------------
// Memory card: the running level's state (event boxes, then each actor) written to and read back
// from the memory-card stream the script sets. A load checks the whole save against the level
// first: another level's save, a short or damaged one is refused with a line and changes
// nothing. 0, or -1 when refused.
void vk_base_setmemorycardstream(vk_tstream *stream);
vk_tstream *vk_base_getmemorycardstream();
int vk_base_memorycardsave(vk_tbase *base);
int vk_base_memorycardload(vk_tbase *base);
// The "memorycardsave" / "memorycardload" methods of the level script and of the actors.
void vk_base_savesequence(vk_tbase *base);
void vk_base_loadsequence(vk_tbase *base);

// ---------------------------------------------------------------------------------------------
// Static shadow records (an index outside the list does nothing; getters give 0 or empty).
// Setters marked "installed" report on an installed base and make the change all the same.
void vk_base_getshadowname(vk_tbase *base, int numshadow, char *sectorname, char *obj3dname);
void vk_base_setshadowname(vk_tbase *base, int numshadow, const char *sectorname, const char *obj3dname);
int vk_base_getshadowindex(vk_tbase *base, const char *sectorname, const char *obj3dname);  // -1 when none
char *vk_base_getshadowmaterialname(vk_tbase *base, int numshadow);
void vk_base_setshadowmaterialname(vk_tbase *base, int numshadow, const char *name);  // installed
int vk_base_getshadowrender(vk_tbase *base, int numshadow);
void vk_base_setshadowrender(vk_tbase *base, int numshadow, int render);  // installed
void vk_base_getshadowpos(vk_tbase *base, int numshadow, float *posx, float *posy, float *posz);
void vk_base_setshadowpos(vk_tbase *base, int numshadow, float posx, float posy, float posz);
void vk_base_getshadowang(vk_tbase *base, int numshadow, int *angx, int *angy, int *angz);
void vk_base_setshadowang(vk_tbase *base, int numshadow, int angx, int angy, int angz);  // each AND 0x1FFF
void vk_base_getshadowcolor(vk_tbase *base, int numshadow, int *alpha, int *red, int *green, int *blue);
void vk_base_setshadowcolor(vk_tbase *base, int numshadow, int alpha, int red, int green, int blue);  // AND 0xFF
float vk_base_getshadowdistance(vk_tbase *base, int numshadow);
void vk_base_setshadowdistance(vk_tbase *base, int numshadow, float distance);
// The actor shadows' settings.
void vk_base_getglobalshadowcolor(vk_tbase *base, int *alpha, int *red, int *green, int *blue);
void vk_base_setglobalshadowcolor(vk_tbase *base, int alpha, int red, int green, int blue);
int vk_base_getglobalshadowrender(vk_tbase *base);
void vk_base_setglobalshadowrender(vk_tbase *base, int render);
int vk_base_getglobalshadowmaterial(vk_tbase *base);
void vk_base_setglobalshadowmaterial(vk_tbase *base, int material);
int vk_base_getglobalshadowcollisionid(vk_tbase *base);
void vk_base_setglobalshadowcollisionid(vk_tbase *base, int collisionid);
float vk_base_getglobalshadowprecision(vk_tbase *base);
void vk_base_setglobalshadowprecision(vk_tbase *base, float precision);
float vk_base_getglobalshadowdistance(vk_tbase *base);
void vk_base_setglobalshadowdistance(vk_tbase *base, float distance);

// ---------------------------------------------------------------------------------------------
// Bundles (an index outside the list does nothing; getters give 0 or null).
char *vk_base_getbundlename(vk_tbase *base, int index);
void vk_base_setbundlename(vk_tbase *base, int index, const char *name);  // first 63 characters
char *vk_base_getbundletype(vk_tbase *base, int index);
void vk_base_setbundletype(vk_tbase *base, int index, const char *type);  // first 63 characters
int vk_base_getbundlesize(vk_tbase *base, int index);
// The bundle takes the buffer (vk_mem_alloc'd) as its unpacked data; the data it held is freed
// unless it is the same buffer.
void vk_base_setbundledata(vk_tbase *base, int index, void *buffer, int size);
int vk_base_getbundlecrunch(vk_tbase *base, int index);
// Packs the data with a crunch method 1..6, or unpacks it with 0.
void vk_base_crunchbundle(vk_tbase *base, int index, int crunchnumber);
vk_tfield *vk_base_getbundlefield(vk_tbase *base, int index);
void vk_base_setbundlefield(vk_tbase *base, int index, vk_tfield *field);  // the bundle takes it
int vk_base_getbundleuserid(vk_tbase *base, int index);
void vk_base_setbundleuserid(vk_tbase *base, int index, int id);
void *vk_base_getbundleuserpointer(vk_tbase *base, int index);
void vk_base_setbundleuserpointer(vk_tbase *base, int index, void *pointer);

// ---------------------------------------------------------------------------------------------
// Immediate lights: copies of lights valid for one display sequence. With a light the cell is a
// copy of it; without one it gets the sector, position, colour, radius and flags given. Refused
// with a line on a base that is not installed.
void vk_base_launchimmediatelight(vk_tbase *base, vk_tlight *light, int sector, float posx, float posy, float posz,
                                  int red, int green, int blue, float radius, int flag);
// One frame of a level light's colour animation (random, fire, pulse); a disabled light stays.
void vk_base_animatelight(vk_tbase *base, vk_tlight *light);

// The level's size on the console ("No base in memory" for a null base).
void vk_base_printstatus(vk_tbase *base);

// ---------------------------------------------------------------------------------------------
// The memory card's weapon and player blocks: what the card reads and restores of an
// automaton's weapons and of its player: the weapon and player modules' own operations by
// default (non-null entries are copied; null restores those).
struct vk_tweapon;
struct vk_tplayer;
struct vk_tbasecardhooks {
  int (*weapongetnbproj)(vk_tweapon *weapon);
  void (*weaponsetnbproj)(vk_tweapon *weapon, int nbproj);
  int (*weaponisenabled)(vk_tweapon *weapon);
  void (*weaponenable)(vk_tweapon *weapon, int enabled);  // 0: disable
  int (*playerisenabled)(vk_tplayer *player);
  void (*playerenable)(vk_tplayer *player, int enabled);  // 0: disable
};
void vk_base_setcardhooks(const vk_tbasecardhooks *hooks);
