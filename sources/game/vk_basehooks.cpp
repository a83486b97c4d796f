// The game layer joined together: every module that reaches the game base, its actors, models and
// automatons through hooks (the camera, dialogs, path-finding sight, particles, 3D interfaces,
// material cursors, graph documents with a level, the models' and skins' view of the base) and
// the base's own services of the world and the skins get their answers here, from the module that
// owns each answer. The shell registers
// them at start-up (vk_base_installhooks) beside the automatons, and takes them back at shutdown.
#include "core/vk_types.h"
#include "file/vk_field.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_automatprivate.h"
#include "game/vk_base.h"
#include "game/vk_baseintern.h"
#include "game/vk_camera.h"
#include "game/vk_dialog.h"
#include "game/vk_path.h"
#include "game/vk_pathfind.h"
#include "script/vk_pim.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_cursor.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"
#include "world/vk_model.h"
#include "world/vk_particlehooks.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

namespace {

// Looked up again at each call and never kept, so the wrappers below follow whichever base is
// installed at that moment. Callers have to allow for null.
vk_tbase *installed() { return vk_base_getinstalledbase(); }
// Null when no base is installed; levelcylinder tests for that before it asks for a collision.
vk_tworld3d *installedworld() { return installed() ? vk_base_getworld3d(installed()) : nullptr; }
vk_tmodel *modelof(vk_tactor *actor) { return actor ? vk_actor_getmodel(actor) : nullptr; }

// ---- the world's answers to the base -------------------------------------------------------

void insertmaterial(vk_tworld3d *world, vk_tmaterial3d *material) { vk_world3d_insertmaterial3d(world, material); }

// The table starts zeroed, so every service not assigned here is handed over as null. Nearly all
// entries are the world's own functions, put in directly because their signatures already fit.
void worldservices() {
  vk_tbaseservices s{};
  s.worldinsertmaterial3d = insertmaterial;
  s.worlddeletematerial3d = vk_world3d_deletematerial3d;
  s.worldupdatematerial3d = vk_world3d_updatematerial3d;
  s.worldinstallmaterial3d = vk_world3d_installmaterial3d;
  s.worlduninstallmaterial3d = vk_world3d_uninstallmaterial3d;
  s.worldgetnamedmaterial3dindex = vk_world3d_getnamedmaterial3dindex;
  // The script passes ask this for actors whose loddistance is 1 or more: if their sector is not
  // linked to the camera's, their manage label does not run in that pass.
  s.worldissectorlinked = vk_world3d_issectorlinked;
  // vk_base_startmanage gives it each event box's last sector with the box's position, and stores
  // the answer as the sector to start from next frame.
  s.worldtestsector = vk_world3d_testsector;
  // vk_base_startdisplay calls this before worldstartdisplay for each sequence, even while the
  // display is locked.
  s.worldsetcamera = vk_world3d_setcamera;
  s.worldstartdisplay = vk_world3d_startdisplay;
  s.worldenddisplay = vk_world3d_enddisplay;
  s.skingetanimstart = vk_skin_getanimstart;
  s.skingetanimsize = vk_skin_getanimsize;
  vk_base_setservices(&s);
}

// ---- the models' answers to the actors -----------------------------------------------------

float modelmass(vk_tmodel *model) { return static_cast<float>(vk_model_getmass(model)); }

// The actor and automaton tables replace a null entry by its stand-in: start from the ones in use
// so that what the automatons registered stays.
void actorhooks() {
  vk_tactorhooks h = *vk_actor_gethooks();
  h.getmodelcolcylinder = vk_model_getcolcylinder;
  h.getmodelmass = modelmass;
  h.getnamedgroupanim = vk_model_getnamedgroupanim;
  h.getrandomgroupanim = vk_model_getrandomgroupanim;
  vk_actor_sethooks(&h);
}

// ---- the actors' answers to the automatons -------------------------------------------------

void interpolang(vk_tactor *actor, int angx, int angy, int angz, int step) {
  vk_actor_interpolang(actor, angx, angy, angz, step);
}
// The hook carries no base, so the sound goes to the base installed when the automaton asks for
// it.
void automatsound(vk_tactor *actor, const char *name, int volume, int pitch, float distance, int flag) {
  vk_actor_playsound(installed(), actor, name, volume, pitch, distance, flag);
}
// An actor without a model passes a null model on, so the count in that case is the model module's
// answer; randomgroupanim below settles the same case itself with -1.
int nbgroupanim(vk_tactor *actor) { return vk_model_getnbgroupanim(modelof(actor)); }
void *namedclass(const char *name) { return vk_pim_getnamedclass(name); }

void automathooks() {
  vk_tautomathooks h = vk_automatprivate_hooks;
  h.interpolang = interpolang;
  h.getactordistance2d = vk_actor_getactordistance2d;
  h.getactordistance3d = vk_actor_getactordistance3d;
  h.getactorangdelta = vk_actor_getactorangdelta;
  h.playsound = automatsound;
  h.getnbgroupanim = nbgroupanim;
  h.getnamedclass = namedclass;
  vk_automat_sethooks(&h);
}

// ---- the base's, actors' and automatons' answers to the camera ------------------------------

void actorpos(vk_tactor *actor, float *x, float *y, float *z) {
  *x = *y = *z = 0.0f;
  // The outputs are zeroed first, so if the call writes nothing the caller reads 0, 0, 0 and not
  // leftover values. All three pointers must be valid, as they are written unconditionally.
  vk_actor_getpos(actor, x, y, z);
}
void actorang(vk_tactor *actor, int *x, int *y, int *z) {
  *x = *y = *z = 0;
  vk_actor_getang(actor, x, y, z);
}

// These entries take the base as an argument, so the base's functions go in as they are. The
// dialog entries further down take none and need wrappers that find the installed base.
void camerahooks() {
  vk_tcamerahooks h{};
  h.getbasefield = vk_base_getfield;
  h.getnbactor = vk_base_getnbactor;
  h.getindexedactor = vk_base_getindexedactor;
  h.getnamedeventbox = vk_base_getnamedeventbox;
  h.getcamerapos = vk_base_getcamerapos;
  h.setcamerapos = vk_base_setcamerapos;
  h.getcameraang = vk_base_getcameraang;
  h.setcameraang = vk_base_setcameraang;
  h.setcamerafollow = vk_base_setcamerafollow;
  h.setcameratarget = vk_base_setcameratarget;
  h.lock = vk_base_lock;
  h.unlock = vk_base_unlock;
  h.testcol3dcylinder = vk_base_testcol3dcylinder;
  h.testcol3dsphere = vk_base_testcol3dsphere;
  h.getactorname = vk_actor_getname;
  h.getactorfield = vk_actor_getfield;
  h.getautomat = vk_actor_getptrautomat;
  h.getfirstpos = vk_actor_getfirstpos;
  h.getfirstang = vk_actor_getfirstang;
  // Position and angles go through the zeroing wrappers, while the first position and angles are
  // the actor module's functions taken directly.
  h.getpos = actorpos;
  h.getang = actorang;
  h.getheadang = vk_actor_getheadang;
  h.testeventbox = vk_actor_testeventbox;
  h.addref = vk_actor_addref;
  h.release = vk_actor_free;
  h.getheadstandardheight = vk_automat_getheadstandardheight;
  vk_camera_sethooks(&h);
}

// ---- the installed base's answers to the dialogs -------------------------------------------

vk_tactor *namedactor(const char *name) { return installed() ? vk_base_getnamedactor(installed(), name) : nullptr; }
// With no base installed the answer is null, the same as namedactor gives.
vk_tactor *indexedactor(int index) { return installed() ? vk_base_getindexedactor(installed(), index) : nullptr; }
// The cast cuts toward zero, so a life of 0.9 would reach the dialogs as 0.
int automatlife(vk_tautomat *automat) { return static_cast<int>(vk_automat_getlife(automat)); }
void *pushmessage(vk_tactor *actor, int type, int priority, int id) {
  return vk_actor_pushmessage(actor, type, priority, id);
}
// The message comes back as the untyped pointer that pushmessage gave out and is cast without a
// check, so only a pointer to a vk_tbasemessage may be passed.
void writemessageint(void *message, int slot, int value) {
  vk_actor_writemessageint(static_cast<vk_tbasemessage *>(message), slot, value);
}
// Gives -1 when the actor is null or has no model, without asking the model module.
int randomgroupanim(vk_tactor *actor, int group) {
  vk_tmodel *model = modelof(actor);
  return model ? vk_model_getrandomgroupanim(model, group) : -1;
}

void dialoghooks() {
  vk_tdialoghooks h{};
  h.getnamedactor = namedactor;
  h.getindexedactor = indexedactor;
  h.getautomat = vk_actor_getptrautomat;
  h.getfield = vk_actor_getfield;
  h.getlife = automatlife;
  h.isautomatenabled = vk_automat_isenabled;
  h.checkactorvisible = vk_actor_checkactorvisible;
  h.getpos = actorpos;
  h.getang = actorang;
  h.getactordistance3d = vk_actor_getactordistance3d;
  h.freemessage = vk_actor_freemessage;
  h.pushmessage = pushmessage;
  h.writemessageint = writemessageint;
  h.setnextanim = vk_actor_setnextanim;
  h.getrandomgroupanim = randomgroupanim;
  h.getmemorycardstream = vk_base_getmemorycardstream;
  vk_dialog_sethooks(&h);
}

// ---- the world's line of sight for path-finding ---------------------------------------------

int sight(void *world, int id, float startx, float starty, float startz, float endx, float endy, float endz) {
  // The test needs somewhere to write the normal; path-finding only wants the result, so it is
  // dropped.
  float nx, ny, nz;
  // A radius of 0 reduces the cylinder to a line. The end point is passed by value, so anything
  // the test writes into it stays in this function and the caller's point is unchanged.
  return vk_world3d_testcol3dcylinder(static_cast<vk_tworld3d *>(world), id, startx, starty, startz, 0.0f, &endx,
                                      &endy, &endz, &nx, &ny, &nz);
}

// ---- the base's and the world's answers to the particles ------------------------------------

const vk_tmatrix *worldmatrix(vk_tworld3d *world) { return vk_world3d_getmatrix(world); }
// Runs the skin's process step in display mode at the given place and angles, with no actor
// involved. A model without a skin draws nothing.
void modeldisplay(vk_tmodel *model, vk_tbase *base, float x, float y, float z, int angx, int angy, int angz) {
  vk_tskin *skin = vk_model_getskin(model);
  if (skin)
    vk_skin_process(skin, base, 0, x, y, z, angx, angy, angz, nullptr, 0, 0, 0.0f, vk_skinprocessmode_display);
}

// The frame hands the base to each emitter's manage step, and the entries about the camera and the
// world take a base as well, so none of them looks up the installed one.
void particlehooks() {
  vk_tparticlehooks h{};
  h.getcamerapos = vk_base_getcamerapos;
  h.getcameraang = vk_base_getcameraang;
  h.getworld3d = vk_base_getworld3d;
  h.createemitterfrombundle = vk_base_createparticleemitterfrombundle;
  h.testsector = vk_world3d_testsector;
  h.issectorrendered = vk_world3d_issectorrendered;
  h.issphereboxvisible = vk_world3d_issphereboxvisible;
  h.getmatrix = worldmatrix;
  h.getcustomskin = vk_model_getcustomskin;
  h.modeldisplay = modeldisplay;
  vk_particle_sethooks(&h);
}

// ---- the level's answers to the toolkit: 3D interfaces, material cursors, graph documents ----

int basematerial(vk_tbase *base, const char *name) {
  // A null base and a base without a world both end in -1, which lets levelmaterial pass
  // installed() on untested.
  vk_tworld3d *world = base ? vk_base_getworld3d(base) : nullptr;
  return world ? vk_world3d_getnamedmaterial3dindex(world, name) : -1;
}

int levelinstalled() { return installed() ? 1 : 0; }
int levelmaterial(const char *name) { return basematerial(installed(), name); }
void levelcamera(float pos[3], int ang[3]) {
  vk_base_getcamerapos(installed(), &pos[0], &pos[1], &pos[2]);
  vk_base_getcameraang(installed(), &ang[0], &ang[1], &ang[2]);
}
// Unlike sight, this passes the caller's own end array, so what the test writes there is seen by
// the caller. Without an installed world it returns 0 and leaves end untouched.
int levelcylinder(const float start[3], float radius, float end[3]) {
  vk_tworld3d *world = installedworld();
  if (world == nullptr) return 0;
  float nx, ny, nz;
  return vk_world3d_testcol3dcylinder(world, -1, start[0], start[1], start[2], radius, &end[0], &end[1], &end[2], &nx,
                                      &ny, &nz);
}

// Loads the world first; the callback then loads the base's part of the data for that world. The
// base is afterwards read from the world's user pointer, the only link used here to find it.
vk_tbase *loadworld(int filenum, int filelen, int offset) {
  vk_tworld3d *world = vk_world3d_loadchunck(filenum, filelen, offset, [](vk_tworld3d *w, int file, int len, int at) {
    vk_base_loadchunck(w, file, len, at);
  });
  if (world == nullptr) return nullptr;
  vk_tbase *base = static_cast<vk_tbase *>(vk_world3d_getuserptr(world));
  // Only the base is returned, so a world that got none would be out of the caller's reach; it is
  // freed here and the result is null.
  if (base == nullptr) vk_world3d_free(world);
  return base;
}
// The result is a constant 0 and does not tell whether anything was freed.
int freebase(vk_tbase *base) {
  vk_base_free(base);
  return 0;
}
void basecamera(vk_tbase *base, float posx, float posy, float posz, int angx, int angy, int angz) {
  vk_base_setcamerapos(base, posx, posy, posz);
  vk_base_setcameraang(base, angx, angy, angz);
}

void toolkithooks() {
  vk_tinterfacegamehooks game{};
  game.getnamedmaterial = basematerial;
  game.getpathnbkey = vk_path_getnbkey;
  game.getpathkey = vk_path_getkey;
  game.setpathkey = vk_path_setkey;
  vk_interface_setgamehooks(&game);
  vk_tcursorlevelhooks level{};
  level.isinstalled = levelinstalled;
  level.getnamedmaterial = levelmaterial;
  level.getcamera = levelcamera;
  level.testcylinder = levelcylinder;
  vk_cursor_setlevelhooks(&level);
  // Filled by position, so the order must match the fields of vk_tgrapheditorbaseops. It is static
  // because its address is handed over and has to outlive this call. The base must be installed
  // before the last two entries are used, else they return -1. vk_base_startmanage leaves display
  // sequence 0 open and vk_base_endmanage closes it, so what is drawn between them falls in that
  // sequence; neither one flushes.
  static const vk_tgrapheditorbaseops baseops = {loadworld,  freebase,           vk_morvelan_installeng3d, vk_base_install,
                                                 basecamera, vk_base_startmanage, vk_base_endmanage};
  vk_grapheditor_setbaseops(&baseops);
}

}  // namespace

// The actor and automaton steps copy the tables in use, so entries registered before this call are
// carried over. The other tables are built from empty, and path-finding takes a single function.
void vk_base_installhooks() {
  vk_baseintern::hookmodels();
  worldservices();
  actorhooks();
  automathooks();
  camerahooks();
  dialoghooks();
  vk_pathfind_setsight(sight);
  particlehooks();
  toolkithooks();
}

// Each module gets null for its whole table, not just for the entries assigned above, so the actor
// and automaton tables are not put back to what they held before vk_base_installhooks.
void vk_base_uninstallhooks() {
  vk_base_setservices(nullptr);
  vk_actor_sethooks(nullptr);
  vk_automat_sethooks(nullptr);
  vk_interface_setgamehooks(nullptr);
  vk_cursor_setlevelhooks(nullptr);
  vk_grapheditor_setbaseops(nullptr);
  vk_particle_sethooks(nullptr);
  vk_pathfind_setsight(nullptr);
  vk_dialog_sethooks(nullptr);
  vk_camera_sethooks(nullptr);
}
