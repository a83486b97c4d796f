// Actors: the record, its installation from the settings of its field, and its message queue.
#include "game/vk_actor.h"

#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "file/vk_field.h"
#include "game/vk_base.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

namespace {

// The defaults: the game base, what its services give of models and skins, the skins' posing, the
// world's collision tests and its fast mesh. Stand-ins answer "nothing there" for what the
// base's services do not give of models (cylinder, mass, group animations) and for automatons,
// players, physics bodies and sounds.
vk_txarray *messagepool(vk_tbase *base) { return base ? base->messagepool.get() : nullptr; }
// Selector 0 gives the cylinder test, 1 the sphere test, and any other value the animation start
// callback; startofanim asks for it with 2.
vk_tplugincallback *basecallback(vk_tbase *base, int which) {
  if (base == nullptr) return nullptr;
  return which == 0 ? base->testcol3dcylindercb.get() : which == 1 ? base->testcol3dspherecb.get() : base->initanimcb.get();
}
char *modelname(vk_tmodel *model) { return reinterpret_cast<char *>(model); }  // a model's address is its name
// The services are fetched anew on each call rather than kept, so this works with whatever the
// base offers at that moment.
int modelflag(vk_tmodel *model) { return vk_base_getservices().modelgetflag(model); }
// Zero measures also make the default level-of-detail distance zero, since loddefault multiplies
// the larger of the two.
void nocolcylinder(vk_tmodel *, float *size, float *radius) { *size = *radius = 0.0f; }
float nomass(vk_tmodel *) { return 1.0f; }
vk_tskin *modelskin(vk_tmodel *model) { return vk_base_getservices().modelgetskin(model); }
// The result is a yes or no in pointer form: the model's own address stands for "has a custom
// skin". It must not be used as a skin.
void *modelcustomskin(vk_tmodel *model) {
  return vk_base_getservices().modelgetcustomskin(model) ? model : nullptr;
}
// A negative group makes readfield skip the "firstanim" setting.
int nogroupanim(vk_tmodel *, const char *) { return -1; }
int norandomanim(vk_tmodel *, int) { return 0; }
// A null skin gives 0, so an actor without a skin starts its animation count at 0.
int skininitanim(vk_tskin *skin, int anim) { return skin ? vk_base_getservices().skininitanim(skin, anim) : 0; }
vk_tscn3d *skinscene(vk_tskin *skin, int level) { return skin ? vk_base_getservices().skingetscn3d(skin, level) : nullptr; }
void skinprocess(vk_tskin *skin, vk_tbase *base, int level, float x, float y, float z, int angx, int angy, int angz,
                 vk_tmatrix *matrix, int posanim, int blendanim, float blendfactor, int mode) {
  vk_skin_process(skin, base, level, x, y, z, angx, angy, angz, matrix, posanim, blendanim, blendfactor, mode);
}
// With no automaton to be had, vk_actor_createplayer gives up early and returns null.
vk_tautomat *noautomat(vk_tactor *) { return nullptr; }
void nofreeautomat(vk_tautomat *) {}
vk_tplayer *noplayer(vk_tautomat *) { return nullptr; }
vk_tplayer *nonewplayer(vk_tactor *) { return nullptr; }
void nofreephysic(vk_tphysic *) {}

const vk_tactorhooks standins = {
    vk_base_getinstalledbase, vk_base_getnbmodel,    vk_base_getindexedmodel, vk_base_getnbactor,
    vk_base_getindexedactor,  vk_base_getnbeventbox, vk_base_getindexedeventbox, vk_base_getworld3d,
    messagepool,              vk_base_getlock,       basecallback,          modelname,
    modelflag,                nocolcylinder,         nomass,                modelskin,
    modelcustomskin,          nogroupanim,           norandomanim,          skininitanim,
    skinscene,                skinprocess,           vk_world3d_testcol3dcylinder, vk_world3d_testcol3dsphere,
    vk_world3d_getfastcol3d,  vk_fastcol3d_test,     noautomat,             nofreeautomat,
    noplayer,                 nonewplayer,           nofreephysic,          vk_actor_setnextanim,
    vk_actor_playsound,
};

vk_tactorhooks g_hooks = standins;

template <typename F>
void take(F &slot, F given, F standin) {
  slot = given ? given : standin;
}

void say(const char *text, const vk_tactor *actor = nullptr) {
  vk_consolsink_print(text, 0);
  if (actor) vk_consolsink_print(actor->name, 0);
}

// Works because vk_actor_pushmessage stores the cell's own address as the node's pointer.
vk_tbasemessage *cellof(vk_tlist *node) { return static_cast<vk_tbasemessage *>(vk_list_getpointer(node)); }

// Gives the cell back to the installed level's pool (kept out of the queue already).
void release(vk_tbasemessage *cell) {
  // The pool is looked up at release time, so messages have to be freed while the base they were
  // pushed under is still the installed one. With no pool the cell is left alone.
  vk_txarray *pool = g_hooks.getmessagepool(g_hooks.getinstalledbase());
  if (pool) vk_xarray_deletecurrentcell(pool, cell, VK_HERE);
}

// Compares addresses over the base's whole actor list, so the cost grows with the number of
// actors.
bool holds(vk_tbase *base, const vk_tactor *actor) {
  int n = g_hooks.getnbactor(base);
  for (int i = 0; i < n; i++)
    if (g_hooks.getindexedactor(base, i) == actor) return true;
  return false;
}

void setflag(vk_tactor *actor, uint32_t flag, bool on) {
  if (on)
    actor->flags |= flag;
  else
    actor->flags &= ~flag;
}

void copy3(float *dst, const float *src) { std::memcpy(dst, src, 3 * sizeof(float)); }

}  // namespace

void vk_actor_sethooks(const vk_tactorhooks *hooks) {
  const vk_tactorhooks none = {};
  const vk_tactorhooks &h = hooks ? *hooks : none;
  take(g_hooks.getinstalledbase, h.getinstalledbase, standins.getinstalledbase);
  take(g_hooks.getnbmodel, h.getnbmodel, standins.getnbmodel);
  take(g_hooks.getindexedmodel, h.getindexedmodel, standins.getindexedmodel);
  take(g_hooks.getnbactor, h.getnbactor, standins.getnbactor);
  take(g_hooks.getindexedactor, h.getindexedactor, standins.getindexedactor);
  take(g_hooks.getnbeventbox, h.getnbeventbox, standins.getnbeventbox);
  take(g_hooks.getindexedeventbox, h.getindexedeventbox, standins.getindexedeventbox);
  take(g_hooks.getworld3d, h.getworld3d, standins.getworld3d);
  take(g_hooks.getmessagepool, h.getmessagepool, standins.getmessagepool);
  take(g_hooks.islocked, h.islocked, standins.islocked);
  take(g_hooks.getcallback, h.getcallback, standins.getcallback);
  take(g_hooks.getmodelname, h.getmodelname, standins.getmodelname);
  take(g_hooks.getmodelflag, h.getmodelflag, standins.getmodelflag);
  take(g_hooks.getmodelcolcylinder, h.getmodelcolcylinder, standins.getmodelcolcylinder);
  take(g_hooks.getmodelmass, h.getmodelmass, standins.getmodelmass);
  take(g_hooks.getmodelskin, h.getmodelskin, standins.getmodelskin);
  take(g_hooks.getmodelcustomskin, h.getmodelcustomskin, standins.getmodelcustomskin);
  take(g_hooks.getnamedgroupanim, h.getnamedgroupanim, standins.getnamedgroupanim);
  take(g_hooks.getrandomgroupanim, h.getrandomgroupanim, standins.getrandomgroupanim);
  take(g_hooks.skininitanim, h.skininitanim, standins.skininitanim);
  take(g_hooks.skingetscn3d, h.skingetscn3d, standins.skingetscn3d);
  take(g_hooks.skinprocess, h.skinprocess, standins.skinprocess);
  take(g_hooks.worldtestcol3dcylinder, h.worldtestcol3dcylinder, standins.worldtestcol3dcylinder);
  take(g_hooks.worldtestcol3dsphere, h.worldtestcol3dsphere, standins.worldtestcol3dsphere);
  take(g_hooks.getfastcol3d, h.getfastcol3d, standins.getfastcol3d);
  take(g_hooks.fastcol3dtest, h.fastcol3dtest, standins.fastcol3dtest);
  take(g_hooks.newautomat, h.newautomat, standins.newautomat);
  take(g_hooks.freeautomat, h.freeautomat, standins.freeautomat);
  take(g_hooks.getptrplayer, h.getptrplayer, standins.getptrplayer);
  take(g_hooks.newplayer, h.newplayer, standins.newplayer);
  take(g_hooks.freephysic, h.freephysic, standins.freephysic);
  take(g_hooks.setnextanim, h.setnextanim, standins.setnextanim);
  take(g_hooks.playsound, h.playsound, standins.playsound);
}

const vk_tactorhooks *vk_actor_gethooks() { return &g_hooks; }

// ---------------------------------------------------------------------------------------------
// Object

vk_tactor *vk_actor_new() { return static_cast<vk_tactor *>(vk_mem_clearalloc(sizeof(vk_tactor), VK_HERE)); }

// ref counts the owners beyond the first and is 0 in a new actor. After one vk_actor_addref it is
// 1: the first free lowers it to 0 and returns, the second lowers it to -1 and releases the
// record. Messages, cloned variables, automaton, physics body and custom matrix are given up in
// vk_actor_uninstall, not here, so that call has to come first.
void vk_actor_free(vk_tactor *actor) {
  if (actor == nullptr) return;
  // Just the last owner's call is checked against the base. A refused call leaves ref as it was,
  // so the free can be repeated once the base has dropped the actor.
  if (actor->ref <= 0) {
    vk_tbase *base = g_hooks.getinstalledbase();
    if (base && holds(base, actor)) {
      say("vk_actor_free() error: the installed base holds actor: ", actor);
      return;
    }
  }
  if (--actor->ref >= 0) return;
  // The parent's delete callback runs while the actor and its field still exist.
  if (actor->parentclass.get() && actor->deleteparentclass.get()) actor->deleteparentclass(actor->parentclass);
  vk_field_free(actor->field);
  vk_mem_dealloc(actor, VK_HERE);
}

void vk_actor_addref(vk_tactor *actor) {
  if (actor) actor->ref++;
}
int vk_actor_getref(vk_tactor *actor) { return actor ? actor->ref : 0; }
void *vk_actor_getparentclass(vk_tactor *actor) { return actor ? actor->parentclass.get() : nullptr; }
void vk_actor_setparentclass(vk_tactor *actor, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (actor == nullptr) return;
  // The former parent is replaced without its delete callback being run.
  actor->parentclass = parentclass;
  actor->deleteparentclass = deleteparentclass;
}

char *vk_actor_getname(vk_tactor *actor) { return actor ? actor->name : nullptr; }
void vk_actor_setname(vk_tactor *actor, const char *name) {
  if (actor) vk_str_copy(actor->name, name ? name : "");
}
char *vk_actor_getclassname(vk_tactor *actor) { return actor ? actor->classname : nullptr; }
void vk_actor_setclassname(vk_tactor *actor, const char *classname) {
  if (actor) vk_str_copy(actor->classname, classname ? classname : "");
}
vk_tpim *vk_actor_getclass(vk_tactor *actor) { return actor ? actor->pimclass.get() : nullptr; }
void vk_actor_setclass(vk_tactor *actor, vk_tpim *pimclass) {
  if (actor == nullptr) return;
  actor->pimclass = pimclass;
  // The same counter is raised by install, uninstall, vk_actor_clonevar and the reading of the
  // field, so a new path that changes the class should raise it too.
  vk_actor_walkedits++;
}

int vk_actor_getmodelindex(vk_tactor *actor) { return actor ? actor->modelindex : -1; }

// Index and model pointer change together, and an index out of range leaves both as they were. The
// collision cylinder measures copied by vk_actor_install are not refreshed here.
void vk_actor_setmodelindex(vk_tbase *base, vk_tactor *actor, int model) {
  if (base == nullptr || actor == nullptr) return;
  if (model < 0 || model >= g_hooks.getnbmodel(base)) return;
  actor->modelindex = model;
  actor->model = g_hooks.getindexedmodel(base, model);
}

char *vk_actor_getmodelname(vk_tbase *base, vk_tactor *actor) {
  if (base == nullptr || actor == nullptr) return nullptr;
  // The name is looked up through the index in the given base, not through the actor's model
  // pointer, so the range is checked again against that base.
  if (actor->modelindex < 0 || actor->modelindex >= g_hooks.getnbmodel(base)) return nullptr;
  vk_tmodel *model = g_hooks.getindexedmodel(base, actor->modelindex);
  return model ? g_hooks.getmodelname(model) : nullptr;
}

// The first model whose name matches wins. Without a match the actor keeps the model it has; a
// null name is compared as an empty one.
void vk_actor_setnamedmodel(vk_tbase *base, vk_tactor *actor, const char *modelname) {
  if (base == nullptr || actor == nullptr) return;
  int n = g_hooks.getnbmodel(base);
  for (int i = 0; i < n; i++) {
    vk_tmodel *model = g_hooks.getindexedmodel(base, i);
    if (model && vk_str_cmpcase(g_hooks.getmodelname(model), modelname ? modelname : "") == 0) {
      actor->modelindex = i;
      actor->model = model;
      return;
    }
  }
}

vk_tmodel *vk_actor_getmodel(vk_tactor *actor) { return actor ? actor->model.get() : nullptr; }
vk_tskin *vk_actor_getskin(vk_tactor *actor) {
  return actor && actor->model.get() ? g_hooks.getmodelskin(actor->model) : nullptr;
}
vk_tfield *vk_actor_getfield(vk_tactor *actor) { return actor ? actor->field.get() : nullptr; }
void vk_actor_setfield(vk_tactor *actor, vk_tfield *field) {
  // The former field is not freed here. Whatever field the actor holds at the end is the one
  // vk_actor_free frees.
  if (actor) actor->field = field;
}
vk_tphysic *vk_actor_getphysic(vk_tactor *actor) { return actor ? actor->physic.get() : nullptr; }
vk_tautomat *vk_actor_getptrautomat(vk_tactor *actor) { return actor ? actor->automat.get() : nullptr; }
void *vk_actor_getuserpointer(vk_tactor *actor) { return actor ? actor->userpointer.get() : nullptr; }
void vk_actor_setuserpointer(vk_tactor *actor, void *pointer) {
  if (actor) actor->userpointer = pointer;
}

vk_tautomat *vk_actor_createautomat(vk_tactor *actor) {
  if (actor == nullptr) return nullptr;
  if (actor->automat.get() == nullptr) {
    vk_tautomat *automat = g_hooks.newautomat(actor);
    // The hook is handed the actor and may store the automaton itself. The second test keeps that
    // one and does not overwrite it with the returned pointer.
    if (actor->automat.get() == nullptr) actor->automat = automat;
  }
  return actor->automat;
}

vk_tplayer *vk_actor_createplayer(vk_tactor *actor) {
  vk_tautomat *automat = vk_actor_createautomat(actor);
  if (automat == nullptr) return nullptr;
  vk_tplayer *player = g_hooks.getptrplayer(automat);
  // An automaton that already has a player gives that one back, so repeated calls do not ask for a
  // second player.
  return player ? player : g_hooks.newplayer(actor);
}

void vk_actor_insertcustommatrix(vk_tactor *actor) {
  // An existing matrix is kept with its contents; it is not reset to identity.
  if (actor == nullptr || actor->custommatrix.get()) return;
  vk_tmatrix *matrix = vk_math_matrixnew();
  vk_math_matrixsetidentity(matrix);
  actor->custommatrix = matrix;
}
void vk_actor_deletecustommatrix(vk_tactor *actor) {
  if (actor == nullptr || actor->custommatrix.get() == nullptr) return;
  vk_math_matrixfree(actor->custommatrix);
  actor->custommatrix = nullptr;
}
vk_tmatrix *vk_actor_getcustommatrix(vk_tactor *actor) { return actor ? actor->custommatrix.get() : nullptr; }

// Each output may be null when the caller does not want it. With a null actor the outputs are not
// written, so callers should set them beforehand.
void vk_actor_getboundingsize(vk_tactor *actor, float *sizex, float *sizey, float *sizez, float *radius) {
  if (actor == nullptr) return;
  if (sizex) *sizex = actor->boundingsizex;
  if (sizey) *sizey = actor->boundingsizey;
  if (sizez) *sizez = actor->boundingsizez;
  if (radius) *radius = actor->boundingradius;
}
void vk_actor_setboundingsize(vk_tactor *actor, float sizex, float sizey, float sizez, float radius) {
  if (actor == nullptr) return;
  actor->boundingsizex = sizex;
  actor->boundingsizey = sizey;
  actor->boundingsizez = sizez;
  actor->boundingradius = radius;
}

// A second clone frees the first buffer before it takes a new one.
void vk_actor_clonevar(vk_tactor *actor) {
  if (actor == nullptr || actor->pimclass.get() == nullptr) return;
  if (actor->clonedvar.get()) vk_mem_dealloc(actor->clonedvar, VK_HERE);
  actor->clonedvar = nullptr;
  // The size comes from the actor's class, which is why a class is needed first. The new buffer is
  // zeroed; a class with a size of 0 leaves the pointer null.
  int size = vk_pim_getsizeclonedvar(actor->pimclass);
  if (size > 0) {
    actor->clonedvar = vk_mem_clearalloc(size, VK_HERE);
    vk_actor_walkedits++;
  }
}
void vk_actor_freeclonedvar(vk_tactor *actor) {
  // Without a class this does nothing, even if a buffer exists, so it has to be called before the
  // class is cleared.
  if (actor == nullptr || actor->pimclass.get() == nullptr || actor->clonedvar.get() == nullptr) return;
  vk_mem_dealloc(actor->clonedvar, VK_HERE);
  actor->clonedvar = nullptr;
}
void *vk_actor_getclonedvar(vk_tactor *actor) { return actor ? actor->clonedvar.get() : nullptr; }

// ---------------------------------------------------------------------------------------------
// Install

namespace {

// The start of animation 0: the level's callback for models with a custom skin, else the skin's.
int startofanim(vk_tbase *base, vk_tactor *actor) {
  vk_tmodel *model = actor->model;
  if (model == nullptr) return 0;
  vk_tplugincallback *cb = g_hooks.getcallback(base, 2);
  // The callback receives the model as parameter 0 and the animation number as parameter 1.
  // Without a callback, even a model with a custom skin goes through its ordinary skin.
  if (g_hooks.getmodelcustomskin(model) && cb) {
    vk_plugin_callbacksetvoidparameter(0, model);
    vk_plugin_callbacksetintparameter(1, actor->activeanim);
    return vk_plugin_callbackrunintfunction(cb);
  }
  return g_hooks.skininitanim(g_hooks.getmodelskin(model), 0);
}

// The default level-of-detail distance: 32 times the larger cylinder measure.
void loddefault(vk_tmodel *model, char *text) {
  float size = 0.0f, radius = 0.0f;
  if (model) {
    g_hooks.getmodelcolcylinder(model, &size, &radius);
    // For a size of 100 and a radius of 40, the plain result is 32 * 100 = 3200. With the mirror
    // flag the size counts as 200 and the result is 6400. The radius is not doubled. Without a
    // model the result is 0.
    if (g_hooks.getmodelflag(model) & vk_actor_modelmirrorcolcylinder) size *= 2.0f;
  }
  // Written as text because readfield passes it on as the default of a field key.
  vk_str_floattodec(text, 32.0f * (size > radius ? size : radius));
}

// Runs near the end of vk_actor_install and overrides the defaults set there. All key reads lie
// between vk_field_startheader and vk_field_insertheader, so a new setting belongs between the two
// as well.
void readfield(vk_tbase *base, vk_tactor *actor) {
  vk_tfield *field = actor->field;
  vk_field_startheader(field);
  setflag(actor, vk_actor_flagblendanim, vk_field_forcegetnamedkeyint(field, "blendanim", -1, "1", "bool") != 0);
  setflag(actor, vk_actor_flagdisplay, vk_field_forcegetnamedkeyint(field, "display", -1, "1", "bool") != 0);
  actor->colcylinderid = vk_field_forcegetnamedkeyint(field, "collisionid", -1, "0x1", "id");
  // The collision keys say what is allowed while the flags say what is switched off, hence the
  // test against 0: "collision2d" at 1 clears the flag, at 0 sets it.
  setflag(actor, vk_actor_flagnocollision2d, vk_field_forcegetnamedkeyint(field, "collision2d", -1, "1", "bool") == 0);
  setflag(actor, vk_actor_flagnocollision3d, vk_field_forcegetnamedkeyint(field, "collision3d", -1, "1", "bool") == 0);
  setflag(actor, vk_actor_flagnocollisionactor,
          vk_field_forcegetnamedkeyint(field, "collisionactor", -1, "1", "bool") == 0);
  setflag(actor, vk_actor_flagshadow, vk_field_forcegetnamedkeyint(field, "shadow", -1, "0", "bool") != 0);
  actor->rendersequence = vk_field_forcegetnamedkeyint(field, "rendersequence", -1, "0", "id");
  // Raised after the display and shadow flags and the render sequence have their new values.
  vk_actor_displayedits++;
  vk_tstring text;
  vk_field_forcegetnamedkeyvalue(field, "firstanim", -1, "", "string", text);
  if (actor->model.get()) {
    // An unknown group gives a negative number and the actor stays on animation 0. Otherwise one
    // animation of the group is picked.
    int group = g_hooks.getnamedgroupanim(actor->model, text);
    if (group >= 0) g_hooks.setnextanim(actor, g_hooks.getrandomgroupanim(actor->model, group));
  }
  // One key holds four values, read by their index: file 0, volume 1, pitch 2, distance 3. The
  // same default text goes to all four reads, so a missing key yields ".snd", 255, 256 and 2048.0.
  const char *sound = ".snd,255,256,2048.0";
  vk_tstring file;
  vk_field_forcegetnamedkeyvalue(field, "sound3d", 0, sound, "", file);
  int volume = vk_field_forcegetnamedkeyint(field, "sound3d", 1, sound, "");
  int pitch = vk_field_forcegetnamedkeyint(field, "sound3d", 2, sound, "");
  float distance = vk_field_forcegetnamedkeyfloat(field, "sound3d", 3, sound, "");
  // The bare ".snd" of the default means that no sound was named, so nothing is played.
  if (vk_str_cmpcase(file, ".snd") != 0) g_hooks.playsound(base, actor, file, volume, pitch, distance, 4);
  // Reuses the buffer that held the animation name, so it has to stay after the "firstanim"
  // lookup. An explicit "loddistance" takes precedence over this computed value.
  loddefault(actor->model, text);
  actor->loddistance = vk_field_forcegetnamedkeyfloat(field, "loddistance", -1, text, "float1");
  vk_actor_walkedits++;
  int automat = vk_field_forcegetnamedkeyint(field, "createautomat", -1, "0", "bool");
  vk_field_insertheader(field);
  // The key is read with the others, but the automaton is made after the header is closed, so the
  // hook is given an actor whose field settings are already in place.
  if (automat) vk_actor_createautomat(actor);
}

}  // namespace

// Treats the record as fresh: messages, cloned variables, physics body and automaton are set to
// null without being released. An actor that is already installed therefore has to go through
// vk_actor_uninstall first. The custom matrix is not touched.
void vk_actor_install(vk_tactor *actor) {
  if (actor == nullptr) return;
  vk_tbase *base = g_hooks.getinstalledbase();
  if (base == nullptr) {
    vk_sys_interrupt("Error, base is not installed!", VK_HERE);
    return;
  }
  // A level file may name a model the level lacks: such an actor gets none and is left out of
  // display, animation and collision.
  bool modelok = actor->modelindex >= 0 && actor->modelindex < g_hooks.getnbmodel(base);
  actor->model = modelok ? g_hooks.getindexedmodel(base, actor->modelindex) : nullptr;
  if (!modelok) say("vk_actor_install() error: model index out of range in actor: ", actor);
  // Replaces the whole flag word, so flags left from an earlier level are dropped. An actor
  // without a field keeps these two.
  actor->flags = vk_actor_flagdisplay | vk_actor_flagblendanim;
  actor->pimclass = nullptr;
  vk_actor_walkedits++;
  actor->colcylindersize = actor->colcylinderradius = 0.0f;
  if (actor->model.get()) g_hooks.getmodelcolcylinder(actor->model, &actor->colcylindersize, &actor->colcylinderradius);
  actor->colcylinderid = 0;
  actor->physic = nullptr;
  actor->automat = nullptr;
  actor->currentanim = 0;
  actor->blendanimfactor = 1.0f;
  actor->currentsector = -1;
  actor->clonedvar = nullptr;
  actor->nbmessage = 0;
  actor->messagelist = nullptr;
  actor->currentmessage = nullptr;
  actor->soundstate = 0;
  actor->activeanim = 0;
  // Needs activeanim set just above, since startofanim passes it to the level's callback. Both
  // counts start equal, so no animation time has passed yet.
  actor->lastcount = actor->animcount = startofanim(base, actor);
  // colpos, pos and previouspos all start at the first position, so the actor shows no movement
  // before its first real step.
  copy3(actor->colpos, actor->firstpos);
  actor->timefactor = 256;
  actor->fastcolhint = -1;
  copy3(actor->pos, actor->firstpos);
  copy3(actor->previouspos, actor->firstpos);
  std::memcpy(actor->ang, actor->firstang, sizeof actor->ang);
  actor->colnorm[0] = actor->colnorm[2] = 0.0f;
  // Starts as the unit vector (0, -1, 0), so code that reads it before a collision still finds a
  // normal of length 1.
  actor->colnorm[1] = -1.0f;
  actor->installlabel = actor->uninstalllabel = actor->managelabel = actor->display3dlabel = actor->display2dlabel =
      actor->memorycardloadlabel = actor->memorycardsavelabel = 0;
  // Has to follow the resets above: the field may start an animation or a sound or create an
  // automaton, and a later reset would wipe that out.
  if (actor->field.get()) readfield(base, actor);
  // Comes after the field because "display" and "collisionid" may just have switched display and
  // collision on for an actor that has no model.
  if (actor->model.get() == nullptr) {
    actor->flags &= ~uint32_t(vk_actor_flagdisplay);
    actor->colcylinderid = 0;
  }
}

void vk_actor_uninstall(vk_tactor *actor) {
  if (actor == nullptr) return;
  // Without a base nothing is released at all, so actors are uninstalled before the base is taken
  // away; the queued cells also need its message pool.
  if (g_hooks.getinstalledbase() == nullptr) {
    vk_sys_interrupt("Error, base is not installed!", VK_HERE);
    return;
  }
  actor->pimclass = nullptr;
  vk_actor_walkedits++;
  actor->installlabel = actor->uninstalllabel = actor->managelabel = actor->display3dlabel = actor->display2dlabel =
      actor->memorycardloadlabel = actor->memorycardsavelabel = 0;
  // Stored priorities are 0 or more, so none is below -1 and the whole queue is dropped.
  vk_actor_freemessage(actor, -1);
  vk_actor_stopsound(actor);  // a remembered voice would sound on after the level
  // Freed directly because the class is already null here, and vk_actor_freeclonedvar returns
  // early without a class.
  if (actor->clonedvar.get()) vk_mem_dealloc(actor->clonedvar, VK_HERE);
  actor->clonedvar = nullptr;
  if (actor->physic.get()) g_hooks.freephysic(actor->physic);
  actor->physic = nullptr;
  if (actor->automat.get()) g_hooks.freeautomat(actor->automat);
  actor->automat = nullptr;
  vk_actor_deletecustommatrix(actor);
}

// ---------------------------------------------------------------------------------------------
// Messages. The queue's head is its newest node; a node's last neighbour is newer, its next one
// older. currentmessage is the oldest node, where readers start.

vk_tbasemessage *vk_actor_pushmessage(vk_tactor *actor, int type, int priority, int id) {
  if (actor == nullptr) return nullptr;
  vk_tbase *base = g_hooks.getinstalledbase();
  // From the guard count on, a new message is refused if the actor is near the camera or the base
  // is locked. With a loddistance of 1000, near means a camera distance below 3000. A loddistance
  // under 1 counts as not near, and such an actor may fill its queue up to the cap.
  if (actor->nbmessage >= vk_actor_messageguard) {
    bool near = actor->loddistance >= 1.0f && actor->cameradistance < 3.0f * actor->loddistance;
    if (near || (base && g_hooks.islocked(base))) return nullptr;
  }
  // Far actors whose scripts do not drain their queues would otherwise grow them without end.
  if (actor->nbmessage >= vk_actor_messagecap) {
    if (vk_sys_getdebugmode()) say("vk_actor_pushmessage() warning: queue full in actor: ", actor);
    return nullptr;
  }
  vk_txarray *pool = g_hooks.getmessagepool(base);
  if (pool == nullptr) {
    say("vk_actor_pushmessage() error: no installed base with a message pool for actor: ", actor);
    return nullptr;
  }
  // The list links and cellof use the cell's address, so a cell must stay where it is in the pool
  // for as long as it is queued.
  vk_tbasemessage *cell = static_cast<vk_tbasemessage *>(vk_xarray_insertcell(pool, 0, VK_HERE));
  if (cell == nullptr) return nullptr;
  // Clears links and slots, so a slot the sender does not write reads back as 0.
  std::memset(cell, 0, sizeof *cell);
  vk_list_setpointer(&cell->node, cell);
  vk_list_add(&actor->messagelist, &cell->node);
  actor->nbmessage++;
  // The new node goes in at the head, so it has no next neighbour only when the queue was empty.
  // Then it is the oldest as well, and readers start at it; otherwise the oldest stays the same.
  if (cell->node.next.get() == nullptr) actor->currentmessage = &cell->node;
  cell->type = type;
  // Dropping the top bit keeps priority and id at 0 or more, which leaves -1 free as "oldest
  // message" in findmessage and "drop all" in vk_actor_freemessage. An id of -1 passed in is
  // stored as 2147483647.
  cell->priority = priority & 0x7fffffff;
  cell->id = id & 0x7fffffff;
  // Only a debug-mode warning: the message is already queued and is still returned to the caller.
  if (vk_sys_getdebugmode() && actor->nbmessage > vk_actor_messagewarning) {
    int colour = vk_bitmap_color16(128, 0, 0);
    vk_winbox_printmessage("vk_actor_pushmessage() warning: More than 256 messages in actor:", colour);
    vk_winbox_printmessage(actor->name, colour);
    vk_pim_setbreakpoint();
  }
  return cell;
}

int vk_actor_getnbmessage(vk_tactor *actor) { return actor ? actor->nbmessage : -1; }

namespace {

// The first node from the current one toward newer ones that carries id (-1: the current one).
vk_tlist *findmessage(vk_tactor *actor, int id) {
  // With ids 5, 7, 5 pushed in that order, a search for 5 finds the first one pushed. Once it is
  // popped, the same search passes 7 and finds the third.
  vk_tlist *node = actor->currentmessage;
  if (id == -1) return node;
  for (; node; node = node->last)
    if (cellof(node)->id == id) return node;
  return nullptr;
}

// The node lies inside the cell, so the cell goes back to the pool last. currentmessage is not
// adjusted here; each caller moves it off the node itself.
void unlink(vk_tactor *actor, vk_tlist *node) {
  vk_list_delete(&actor->messagelist, node);
  actor->nbmessage--;
  release(cellof(node));
}

}  // namespace

// Looks at a message without removing it. id is both input and output: -1 asks for the oldest, and
// on return it holds the id found, which can be handed to vk_actor_popmessage to remove that same
// message. Set it back to -1 before asking for the oldest again.
vk_tbasemessage *vk_actor_getnextmessage(vk_tactor *actor, int *type, int *priority, int *id) {
  if (actor == nullptr || actor->currentmessage.get() == nullptr || id == nullptr) return nullptr;
  vk_tlist *node = findmessage(actor, *id);
  if (node == nullptr) return nullptr;
  vk_tbasemessage *m = cellof(node);
  if (type) *type = m->type;
  if (priority) *priority = m->priority;
  *id = m->id;
  return m;
}

namespace {

// The one bounds check for all the read and write helpers below. A null message or a bad index
// gives null, which makes reads return zero and writes do nothing.
uint32_t *slot(vk_tbasemessage *message, int index) {
  if (message == nullptr || index < 0 || index >= vk_actor_nbmessageslot) return nullptr;
  return &message->slot[index][0];
}

}  // namespace

int vk_actor_readmessageint(vk_tbasemessage *message, int index) {
  uint32_t *s = slot(message, index);
  return s ? static_cast<int>(*s) : 0;
}
float vk_actor_readmessagefloat(vk_tbasemessage *message, int index) {
  uint32_t *s = slot(message, index);
  float v = 0.0f;
  // Copies the bits and does not convert the number: 1.0 is kept as 0x3f800000. Reading a float
  // slot with vk_actor_readmessageint gives that pattern, not 1, so sender and reader must agree
  // on each slot's type.
  if (s) std::memcpy(&v, s, sizeof v);
  return v;
}
vk_long vk_actor_readmessagelong(vk_tbasemessage *message, int index) {
  uint32_t *s = slot(message, index);
  // The word is taken as signed, so 0xffffffff comes back as -1.
  return vk_long(s ? static_cast<int32_t>(*s) : 0);
}
void *vk_actor_readmessagevoid(vk_tbasemessage *message, int index) {
  uint32_t *s = slot(message, index);
  return s ? vk_wordtoptr(*s) : nullptr;
}
void vk_actor_writemessageint(vk_tbasemessage *message, int index, int value) {
  if (uint32_t *s = slot(message, index)) *s = static_cast<uint32_t>(value);
}
void vk_actor_writemessagefloat(vk_tbasemessage *message, int index, float value) {
  if (uint32_t *s = slot(message, index)) std::memcpy(s, &value, sizeof value);
}
void vk_actor_writemessagelong(vk_tbasemessage *message, int index, vk_long value) {
  // Keeps the low 32 bits; a value outside the signed 32-bit range does not come back the same.
  if (uint32_t *s = slot(message, index)) *s = static_cast<uint32_t>(value);
}
void vk_actor_writemessagevoid(vk_tbasemessage *message, int index, void *value) {
  if (uint32_t *s = slot(message, index)) *s = vk_ptrtoword(value);
}

int vk_actor_popmessage(vk_tactor *actor, int id) {
  if (actor == nullptr || actor->currentmessage.get() == nullptr) return -1;
  vk_tlist *node = findmessage(actor, id);
  if (node == nullptr) return -1;
  // Must come before the unlink, which gives the cell and its links back to the pool. The next
  // newer message becomes current, or null if this was the newest. Removing a message further up
  // the queue leaves the current one in place.
  if (node == actor->currentmessage.get()) actor->currentmessage = node->last;
  unlink(actor, node);
  return 0;
}

// Drops messages whose priority is at or above the given one and keeps the lower ones. Priorities
// 3, 1, 5, 2 from newest to oldest with a limit of 3 leave 1 and 2.
void vk_actor_freemessage(vk_tactor *actor, int priority) {
  if (actor == nullptr) return;
  vk_tlist *node = actor->messagelist;
  actor->currentmessage = nullptr;
  while (node) {
    // Read before the node may be released, since its links go with the cell.
    vk_tlist *older = node->next;
    // The walk runs from newest to oldest, so the last node kept is the oldest survivor, which is
    // where currentmessage has to end up.
    if (cellof(node)->priority < priority)
      actor->currentmessage = node;
    else
      unlink(actor, node);
    node = older;
  }
  if (actor->currentmessage.get() == nullptr) actor->nbmessage = 0;
}
