// The automatons joined to the game base and the actors: the hooks answered from the installed
// base and the actor records, the actors' automaton creation and release, and the base frame's
// automaton step. What is not there yet (weapons, players) keeps its stand-ins.
#include "game/vk_actor.h"
#include "game/vk_automatprivate.h"
#include "game/vk_base.h"

namespace {

// The installed base is looked up anew on each use, so the hooks follow whichever base is
// installed at that moment. The result may be null, which is why most callers test it first.
vk_tbase *base() { return vk_base_getinstalledbase(); }

void *installedbase() { return base(); }
// With no base the count is 0 and indexedactor answers null, so a loop from 0 up to the count
// simply does nothing.
int nbactor() { return base() ? vk_base_getnbactor(base()) : 0; }
vk_tactor *indexedactor(int index) { return base() ? vk_base_getindexedactor(base(), index) : nullptr; }

void camerapos(float *x, float *y, float *z) {
  vk_tbase *b = base();
  *x = b ? b->camerapos[0] : 0;
  *y = b ? b->camerapos[1] : 0;
  *z = b ? b->camerapos[2] : 0;
}

int sectorlinked(int sector, int other) {
  vk_tbase *b = base();
  // Without a base there is no world to ask, and the two sectors count as linked, so a missing
  // base alone does not separate them.
  if (b == nullptr) return 1;
  return vk_base_getservices().worldissectorlinked(vk_base_getworld3d(b), sector, other);
}

vk_tpathfind *namedpathfind(const char *name) { return base() ? vk_base_getnamedpathfind(base(), name) : nullptr; }

int namedmodelindex(const char *name) {
  vk_tbase *b = base();
  // A missing base and an unknown name both leave model null, so both end in -1; the index is
  // asked only for a model that was found.
  vk_tmodel *model = b ? vk_base_getnamedmodel(b, name) : nullptr;
  return model ? vk_base_getmodelindex(b, model) : -1;
}

// The end point arrives by value and the normal is local, so whatever the test writes to them is
// dropped: the caller gets the integer answer but no corrected end point.
int testcol3dcylinder(int id, float x, float y, float z, float radius, float endx, float endy, float endz, int flag) {
  float nx, ny, nz;
  return vk_base_testcol3dcylinder(base(), id, x, y, z, radius, &endx, &endy, &endz, &nx, &ny, &nz, flag);
}

vk_tautomat *getautomat(vk_tactor *a) { return a->automat; }
void setautomat(vk_tactor *a, vk_tautomat *automat) { a->automat = automat; }
void three(const float *v, float *x, float *y, float *z) { *x = v[0], *y = v[1], *z = v[2]; }
void getpos(vk_tactor *a, float *x, float *y, float *z) { three(a->pos, x, y, z); }
// Adds an offset to pos alone. The actor's firstpos, previouspos and colpos keep their values, so
// code that compares pos with previouspos sees the step.
void move(vk_tactor *a, float x, float y, float z) { a->pos[0] += x, a->pos[1] += y, a->pos[2] += z; }
void setpos(vk_tactor *a, float x, float y, float z) { a->pos[0] = x, a->pos[1] = y, a->pos[2] = z; }
void getfirstpos(vk_tactor *a, float *x, float *y, float *z) { three(a->firstpos, x, y, z); }
void getcolpos(vk_tactor *a, float *x, float *y, float *z) { three(a->colpos, x, y, z); }
void getcolnormal(vk_tactor *a, float *x, float *y, float *z) { three(a->colnorm, x, y, z); }
void getang(vk_tactor *a, int *x, int *y, int *z) { *x = a->ang[0], *y = a->ang[1], *z = a->ang[2]; }
void setang(vk_tactor *a, int x, int y, int z) { a->ang[0] = x, a->ang[1] = y, a->ang[2] = z; }
int getsector(vk_tactor *a) { return a->currentsector; }
int getcolid(vk_tactor *a) { return a->colcylinderid; }
int isdisplayed(vk_tactor *a) { return (a->flags & vk_actor_flagdisplay) != 0; }
// Only sets bits: a caller can combine several in one call, but cannot clear one through this
// hook.
void addflag(vk_tactor *a, int flag) { a->flags |= static_cast<uint32_t>(flag); }
void testcol2d(vk_tactor *a, int id, float height, float cylinder, float sphere) {
  vk_actor_testcol2d(a, id, height, cylinder, sphere);
}
int namedgroupanim(vk_tactor *a, const char *name) {
  vk_tmodel *model = vk_actor_getmodel(a);
  // An actor without a model answers -1, and the actor hook is not called with a null model.
  return model ? vk_actor_gethooks()->getnamedgroupanim(model, name) : -1;
}
int randomgroupanim(vk_tactor *a, int group) {
  vk_tmodel *model = vk_actor_getmodel(a);
  return model ? vk_actor_gethooks()->getrandomgroupanim(model, group) : -1;
}
void setnextanim(vk_tactor *a, int anim) { vk_actor_gethooks()->setnextanim(a, anim); }
int getanimevent(vk_tactor *a) { return a->animevent; }
void *nextmessage(vk_tactor *a, int *type, int *priority, int *id) {
  return vk_actor_getnextmessage(a, type, priority, id);
}
void *pushmessage(vk_tactor *a, int type, int priority, int id) { return vk_actor_pushmessage(a, type, priority, id); }
// Messages cross the hook table as void pointers and are cast back here, so m must be a message
// that came from nextmessage or pushmessage.
void writeint(void *m, int slot, int value) { vk_actor_writemessageint(static_cast<vk_tbasemessage *>(m), slot, value); }
void writefloat(void *m, int slot, float value) {
  vk_actor_writemessagefloat(static_cast<vk_tbasemessage *>(m), slot, value);
}
void writevoid(void *m, int slot, void *value) {
  vk_actor_writemessagevoid(static_cast<vk_tbasemessage *>(m), slot, value);
}

int readint(void *m, int slot) { return vk_actor_readmessageint(static_cast<vk_tbasemessage *>(m), slot); }
float readfloat(void *m, int slot) { return vk_actor_readmessagefloat(static_cast<vk_tbasemessage *>(m), slot); }
void *readvoid(void *m, int slot) { return vk_actor_readmessagevoid(static_cast<vk_tbasemessage *>(m), slot); }
void getpreviouspos(vk_tactor *a, float *x, float *y, float *z) { three(a->previouspos, x, y, z); }
void interpolang(vk_tactor *a, int x, int y, int z, int step) { vk_actor_interpolang(a, x, y, z, step); }
void playsound(vk_tactor *a, const char *name, int volume, int pitch, float distance, int flag) {
  vk_actor_playsound(base(), a, name, volume, pitch, distance, flag);
}

// The actors' side: an automaton made and bound, its release, its player; the base frame's step.
vk_tautomat *newautomat(vk_tactor *actor) {
  vk_tautomat *a = vk_automat_new();
  // Binding comes second because it needs the automaton; if creation failed, nothing is bound and
  // the actor side receives null.
  if (a) vk_automat_setptractor(a, actor);
  return a;
}
// A null actor is passed on as a null automaton, so the actor pointer is not read in that case.
void automatmanage(vk_tactor *actor) { vk_automat_manage(actor ? actor->automat.get() : nullptr); }

}  // namespace

void vk_automat_install() {
  // Value-initialised, so hooks that are not assigned below, for example getnamedclass, newweapon
  // and hitplayer, do not hold leftover stack values when the table is handed over.
  vk_tautomathooks h{};
  h.getinstalledbase = installedbase;
  h.getnbactor = nbactor;
  h.getindexedactor = indexedactor;
  h.getcamerapos = camerapos;
  h.issectorlinked = sectorlinked;
  h.getnamedpathfind = namedpathfind;
  h.getnamedmodelindex = namedmodelindex;
  h.testcol3dcylinder = testcol3dcylinder;
  h.getautomat = getautomat;
  h.setautomat = setautomat;
  // Functions of the actor module whose signature already fits the hook go in directly. The
  // wrappers above exist where fields are read, a type is cast or the installed base must be
  // added.
  h.getfield = vk_actor_getfield;
  h.getpos = getpos;
  h.setpos = setpos;
  h.getfirstpos = getfirstpos;
  h.getcolpos = getcolpos;
  h.getcolnormal = getcolnormal;
  h.getang = getang;
  h.setang = setang;
  h.getsector = getsector;
  h.getcolid = getcolid;
  h.isdisplayed = isdisplayed;
  h.addflag = addflag;
  h.getlastcollision = vk_actor_getlastcollision;
  h.getmodelindex = vk_actor_getmodelindex;
  h.recalecol2dactor = vk_actor_recalecol2dactor;
  h.move = move;
  h.testcol2d = testcol2d;
  h.checkactorvisible = vk_actor_checkactorvisible;
  h.getnamedgroupanim = namedgroupanim;
  h.getrandomgroupanim = randomgroupanim;
  h.setnextanim = setnextanim;
  h.getanimevent = getanimevent;
  h.getnextmessage = nextmessage;
  h.popmessage = vk_actor_popmessage;
  h.freemessage = vk_actor_freemessage;
  h.pushmessage = pushmessage;
  h.writemessageint = writeint;
  h.writemessagefloat = writefloat;
  h.writemessagevoid = writevoid;
  h.readmessageint = readint;
  h.readmessagefloat = readfloat;
  h.readmessagevoid = readvoid;
  h.getpreviouspos = getpreviouspos;
  h.resetpos = vk_actor_resetpos;
  h.addang = vk_actor_addang;
  h.getangdelta = vk_actor_getangdelta;
  h.setdisplayoff = vk_actor_setdisplayoff;
  h.resetanimevent = vk_actor_resetanimevent;
  h.interpolang = interpolang;
  h.getactordistance2d = vk_actor_getactordistance2d;
  h.getactordistance3d = vk_actor_getactordistance3d;
  h.getactorangdelta = vk_actor_getactorangdelta;
  h.playsound = playsound;
  // The table is handed over in one call, so a hook assigned to h after this line would not be
  // part of what the call was given.
  vk_automat_sethooks(&h);
  // The opposite direction: through these entries the actor side creates, releases and queries
  // automatons. Creation goes through newautomat, so an automaton made this way is already bound
  // to its actor.
  vk_tactorhooks a{};
  a.newautomat = newautomat;
  a.freeautomat = vk_automat_free;
  a.getptrplayer = vk_automat_getptrplayer;
  vk_actor_sethooks(&a);
  // The last link lets the base reach an actor's automaton. Only automatmanage is filled in this
  // table.
  vk_tbaseservices s{};
  s.automatmanage = automatmanage;
  vk_base_setservices(&s);
}
