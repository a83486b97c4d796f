// The script operations of particles, particle emitters and the emitter manager.
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_particle.h"

namespace vk_pimscript {

// A particle argument must be a particle of the list now, an emitter argument an emitter alive
// now: anything else (null, a freed one, any other address) is an execution error.
template <>
struct Arg<vk_tparticle *> {
  // The raw address as the script gave it. Nothing may be read through it until ok() has answered
  // true.
  vk_tparticle *p;
  // n is the position of the argument in the script call, counted from 0.
  explicit Arg(int n) : p(static_cast<vk_tparticle *>(P(n))) {}
  vk_tparticle *get() { return p; }
  // Asks about the address itself and reads no field here, since the particle may have been
  // deleted after the script stored its address.
  bool ok() const { return vk_particle_islive(p) != 0; }
};
// The same check for emitters. With it a directly bound function that takes an emitter needs no
// liveness test of its own.
template <>
struct Arg<vk_tparticleemitter *> {
  vk_tparticleemitter *e;
  explicit Arg(int n) : e(static_cast<vk_tparticleemitter *>(P(n))) {}
  vk_tparticleemitter *get() { return e; }
  // A null, freed or unrelated address fails here, before the bound function is called with it.
  bool ok() const { return vk_particle_emitterislive(e) != 0; }
};

}  // namespace vk_pimscript

namespace {

using namespace vk_pimscript;

// Argument n for the wrappers written by hand, which do not go through Arg. A dead or unknown
// address becomes null, so one null test covers both cases, and the caller chooses between an
// execution error and a plain failure value.
vk_tparticleemitter *emitter(int n) {
  vk_tparticleemitter *e = static_cast<vk_tparticleemitter *>(P(n));
  return vk_particle_emitterislive(e) ? e : nullptr;
}

// Both ends are included: 0 and vk_particle_lastrender are accepted, -1 and vk_particle_lastrender
// + 1 are refused. A new render mode placed after the last one needs that constant raised, or
// scripts cannot select it.
bool renderok(int render) { return render >= 0 && render <= vk_particle_lastrender; }

// Bound by hand because the render mode comes from the script as a plain number and has to be in
// range. It is tested before the particle module is called, so a refused call changes nothing.
int setinstance() {
  const int render = I(3);
  if (!renderok(render)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  // The order is that of the script call: model, integer, bitmap, render mode, then four floats,
  // at positions 0 to 7. The model and the bitmap are handed on as they come, null included.
  vk_particle_setinstance(static_cast<vk_tmodel *>(P(0)), I(1), static_cast<vk_tbitmap *>(P(2)), render, F(4), F(5),
                          F(6), F(7));
  return 0;
}

// Bound by hand because its two addresses follow different rules: the particle must be live, while
// the user pointer may hold any value, null included.
int setuserpointer() {
  vk_tparticle *p = static_cast<vk_tparticle *>(P(0));
  if (!vk_particle_islive(p)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  // P(1) is stored for the script and never followed here.
  vk_particle_setuserpointer(p, P(1));
  return 0;
}

// Bound by hand so that the emitter is checked while the base is not: a script may run an emitter
// with a null base.
int emittermanage() {
  vk_tparticleemitter *e = emitter(0);
  VK_PIMSCRIPT_NULL(e, 0);
  // The base goes through as given. The default hooks answer a null base with zeros and no world.
  vk_particle_emittermanage(e, static_cast<vk_tbase *>(P(1)));
  return 0;
}

// Two conditions share one error: the emitter must be alive and the render mode in range.
int emittersetrender() {
  vk_tparticleemitter *e = emitter(0);
  // Read before the test, so a bad mode is reported even when the emitter is good, and the emitter
  // is left as it was.
  const int render = I(1);
  if (e == nullptr || !renderok(render)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  vk_particle_emittersetrender(e, render);
  return 0;
}

// (emitter, address) setters: the address may be null.
template <typename T, void (*op)(vk_tparticleemitter *, T *)>
int setaddress() {
  // The setter is a template argument and not a parameter, so each instance is a plain function
  // without arguments, the form the table binds. emitter() has already turned a freed address into
  // null, and the test below covers it.
  vk_tparticleemitter *e = emitter(0);
  VK_PIMSCRIPT_NULL(e, 0);
  // Null is a legal value here and reaches the setter. With T as void, as for the user pointer,
  // the cast changes nothing.
  op(e, static_cast<T *>(P(1)));
  return 0;
}

// The manager function returns nothing, while the binding needs an int, hence the constant 0. The
// base is not checked: a null one is stored as it is.
int managerinstall() {
  vk_particle_managerinstall(static_cast<vk_tbase *>(P(0)));
  return 0;
}
// A null or unknown emitter: -1, or null, as the manager answers a null one.
int managerinsertemitter() { return vk_particle_managerinsertemitter(emitter(0), I(1)); }
// The manager launches a copy, so the script still owns the emitter it passed. That differs from
// the insertion above, where the emitter itself enters the list and is freed when the manager is
// uninstalled.
void *managerlaunchfromemitter() { return vk_particle_managerlaunchfromemitter(emitter(0), I(1)); }

// Ties the names scripts use to the functions. VK_PIMAUTO rows bind the function directly, with
// the Arg types above checking particles and emitters. The bindint and bindvoid rows name a
// wrapper, for calls with a range to test or an address that may be null; the wrapper must read
// its arguments in the order of the script call. bindvoid is for the wrapper that returns an
// address.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_particle_ginstall", vk_particle_ginstall),
    VK_PIMAUTO(vk_particle_install),
    VK_PIMAUTO(vk_particle_uninstall),
    VK_PIMAUTO(vk_particle_setdefaultparam),
    VK_PIMAUTO(vk_particle_setflag),
    vk_pim_bindint("vk_particle_setinstance", setinstance),
    VK_PIMAUTO(vk_particle_setpos),
    VK_PIMAUTO(vk_particle_setang),
    VK_PIMAUTO(vk_particle_setemittersize),
    VK_PIMAUTO(vk_particle_setvector),
    VK_PIMAUTO(vk_particle_setrotation),
    VK_PIMAUTO(vk_particle_setglobalcolor),
    VK_PIMAUTO(vk_particle_setstartcolor),
    VK_PIMAUTO(vk_particle_setcolor),
    VK_PIMAUTO(vk_particle_setscale),
    VK_PIMAUTO(vk_particle_setgravity),
    VK_PIMAUTO(vk_particle_setzlimit),
    VK_PIMAUTO(vk_particle_getzlimit),
    VK_PIMAUTO(vk_particle_launch),
    VK_PIMAUTO(vk_particle_delete),
    VK_PIMAUTO(vk_particle_deleteall),
    VK_PIMAUTO(vk_particle_manage),
    VK_PIMAUTO(vk_particle_display),
    VK_PIMAUTO(vk_particle_getxarray),
    VK_PIMAUTO(vk_particle_getflag),
    VK_PIMAUTO(vk_particle_getmodel),
    VK_PIMAUTO(vk_particle_getmaterial),
    VK_PIMAUTO(vk_particle_getrender),
    VK_PIMAUTO(vk_particle_getlifecount),
    VK_PIMAUTO(vk_particle_getcount),
    VK_PIMAUTO(vk_particle_getuserpointer),
    VK_PIMAUTO(vk_particle_getground),
    VK_PIMAUTO(vk_particle_getmaxspeed),
    VK_PIMAUTO(vk_particle_getstarty),
    VK_PIMAUTO(vk_particle_getcoordmap),
    VK_PIMAUTO(vk_particle_getpos),
    VK_PIMAUTO(vk_particle_getang),
    VK_PIMAUTO(vk_particle_getvector),
    VK_PIMAUTO(vk_particle_getscale),
    VK_PIMAUTO(vk_particle_getrotation),
    VK_PIMAUTO(vk_particle_getgravity),
    VK_PIMAUTO(vk_particle_getglobalcolor),
    VK_PIMAUTO(vk_particle_getcolor),
    VK_PIMAUTO(vk_particle_changepos),
    VK_PIMAUTO(vk_particle_changeang),
    VK_PIMAUTO(vk_particle_changescale),
    vk_pim_bindint("vk_particle_setuserpointer", setuserpointer),
    // Emitters.
    VK_PIMAUTO(vk_particle_emitternew),
    VK_PIMAUTO(vk_particle_emitterfree),
    VK_PIMAUTO(vk_particle_emittercopy),
    VK_PIMAUTO(vk_particle_emitterload),
    VK_PIMAUTO(vk_particle_emitterloadchunck),
    VK_PIMAUTO(vk_particle_emittersave),
    VK_PIMAUTO(vk_particle_emittersavechunck),
    vk_pim_bindint("vk_particle_emittermanage", emittermanage),
    VK_PIMAUTO(vk_particle_emitterrestart),
    VK_PIMAUTO(vk_particle_emitterstop),
    VK_PIMAUTO(vk_particle_emitterisrunning),
    VK_PIMAUTO(vk_particle_emitterenable),
    VK_PIMAUTO(vk_particle_emitterisenabled),
    VK_PIMAUTO(vk_particle_editor),
    VK_PIMAUTO(vk_particle_emittergetpos),
    VK_PIMAUTO(vk_particle_emittersetpos),
    VK_PIMAUTO(vk_particle_emittergetang),
    VK_PIMAUTO(vk_particle_emittersetang),
    VK_PIMAUTO(vk_particle_emittergetlocktocamera),
    VK_PIMAUTO(vk_particle_emittersetlocktocamera),
    VK_PIMAUTO(vk_particle_emittergetcameraheight),
    VK_PIMAUTO(vk_particle_emittersetcameraheight),
    VK_PIMAUTO(vk_particle_emittergetcollision),
    VK_PIMAUTO(vk_particle_emittersetcollision),
    VK_PIMAUTO(vk_particle_emittergetgravity),
    VK_PIMAUTO(vk_particle_emittersetgravity),
    VK_PIMAUTO(vk_particle_emittergetrandomdirection),
    VK_PIMAUTO(vk_particle_emittersetrandomdirection),
    VK_PIMAUTO(vk_particle_emittergetrandomang),
    VK_PIMAUTO(vk_particle_emittersetrandomang),
    VK_PIMAUTO(vk_particle_emittergetrandomscale),
    VK_PIMAUTO(vk_particle_emittersetrandomscale),
    VK_PIMAUTO(vk_particle_emittergetrandomvector),
    VK_PIMAUTO(vk_particle_emittersetrandomvector),
    VK_PIMAUTO(vk_particle_emittergetrandomrotation),
    VK_PIMAUTO(vk_particle_emittersetrandomrotation),
    VK_PIMAUTO(vk_particle_emittergetlockangx),
    VK_PIMAUTO(vk_particle_emittersetlockangx),
    VK_PIMAUTO(vk_particle_emittergetlockangy),
    VK_PIMAUTO(vk_particle_emittersetlockangy),
    VK_PIMAUTO(vk_particle_emittergetlockangz),
    VK_PIMAUTO(vk_particle_emittersetlockangz),
    VK_PIMAUTO(vk_particle_emittergetlifecount),
    VK_PIMAUTO(vk_particle_emittersetlifecount),
    VK_PIMAUTO(vk_particle_emittergetmaxspeed),
    VK_PIMAUTO(vk_particle_emittersetmaxspeed),
    VK_PIMAUTO(vk_particle_emittergetactorname),
    VK_PIMAUTO(vk_particle_emittersetactorname),
    VK_PIMAUTO(vk_particle_emittergetmodelname),
    VK_PIMAUTO(vk_particle_emittersetmodelname),
    VK_PIMAUTO(vk_particle_emittergetmaterialname),
    VK_PIMAUTO(vk_particle_emittersetmaterialname),
    VK_PIMAUTO(vk_particle_emittergetactor),
    vk_pim_bindint("vk_particle_emittersetactor", setaddress<vk_tactor, vk_particle_emittersetactor>),
    VK_PIMAUTO(vk_particle_emittergetmodel),
    vk_pim_bindint("vk_particle_emittersetmodel", setaddress<vk_tmodel, vk_particle_emittersetmodel>),
    VK_PIMAUTO(vk_particle_emittergetmaterial),
    VK_PIMAUTO(vk_particle_emittersetmaterial),
    VK_PIMAUTO(vk_particle_emittergetbitmap),
    vk_pim_bindint("vk_particle_emittersetbitmap", setaddress<vk_tbitmap, vk_particle_emittersetbitmap>),
    VK_PIMAUTO(vk_particle_emittergetrender),
    vk_pim_bindint("vk_particle_emittersetrender", emittersetrender),
    VK_PIMAUTO(vk_particle_emittergetcoordmap),
    VK_PIMAUTO(vk_particle_emittersetcoordmap),
    VK_PIMAUTO(vk_particle_emittergetsizemap),
    VK_PIMAUTO(vk_particle_emittersetsizemap),
    VK_PIMAUTO(vk_particle_emittergetsize),
    VK_PIMAUTO(vk_particle_emittersetsize),
    VK_PIMAUTO(vk_particle_emittergetperiod),
    VK_PIMAUTO(vk_particle_emittersetperiod),
    VK_PIMAUTO(vk_particle_emittergetboxsize),
    VK_PIMAUTO(vk_particle_emittersetboxsize),
    VK_PIMAUTO(vk_particle_emittergetlife),
    VK_PIMAUTO(vk_particle_emittersetlife),
    VK_PIMAUTO(vk_particle_emittergetpause),
    VK_PIMAUTO(vk_particle_emittersetpause),
    VK_PIMAUTO(vk_particle_emittergetvector),
    VK_PIMAUTO(vk_particle_emittersetvector),
    VK_PIMAUTO(vk_particle_emittergetrotation),
    VK_PIMAUTO(vk_particle_emittersetrotation),
    VK_PIMAUTO(vk_particle_emittergetglobalcolor),
    VK_PIMAUTO(vk_particle_emittersetglobalcolor),
    VK_PIMAUTO(vk_particle_emittergetstartcolortime),
    VK_PIMAUTO(vk_particle_emittersetstartcolortime),
    VK_PIMAUTO(vk_particle_emittergetstartcolor),
    VK_PIMAUTO(vk_particle_emittersetstartcolor),
    VK_PIMAUTO(vk_particle_emittergetendcolor),
    VK_PIMAUTO(vk_particle_emittersetendcolor),
    VK_PIMAUTO(vk_particle_emittergetstartscale),
    VK_PIMAUTO(vk_particle_emittersetstartscale),
    VK_PIMAUTO(vk_particle_emittergetendscale),
    VK_PIMAUTO(vk_particle_emittersetendscale),
    VK_PIMAUTO(vk_particle_emittergetgravityspeed),
    VK_PIMAUTO(vk_particle_emittersetgravityspeed),
    VK_PIMAUTO(vk_particle_emittergetgravityfactor),
    VK_PIMAUTO(vk_particle_emittersetgravityfactor),
    VK_PIMAUTO(vk_particle_emittergetgravityground),
    VK_PIMAUTO(vk_particle_emittersetgravityground),
    VK_PIMAUTO(vk_particle_emittergetnbparticle),
    VK_PIMAUTO(vk_particle_emittersetnbparticle),
    VK_PIMAUTO(vk_particle_emittergetdistancemax),
    VK_PIMAUTO(vk_particle_emittersetdistancemax),
    VK_PIMAUTO(vk_particle_emittergetuserid),
    VK_PIMAUTO(vk_particle_emittersetuserid),
    VK_PIMAUTO(vk_particle_emittergetuserpointer),
    vk_pim_bindint("vk_particle_emittersetuserpointer", setaddress<void, vk_particle_emittersetuserpointer>),
    // The manager.
    vk_pim_bindint("vk_particle_managerinstall", managerinstall),
    VK_PIMAUTO(vk_particle_manageruninstall),
    vk_pim_bindint("vk_particle_managerinsertemitter", managerinsertemitter),
    VK_PIMAUTO(vk_particle_managerlaunchfromfile),
    VK_PIMAUTO(vk_particle_managerlaunchfrombundle),
    vk_pim_bindvoid("vk_particle_managerlaunchfromemitter", managerlaunchfromemitter),
    VK_PIMAUTO(vk_particle_managergetnbemitter),
    VK_PIMAUTO(vk_particle_managergetindexedemitter),
    VK_PIMAUTO(vk_particle_managermanage),
    VK_PIMAUTO(vk_particle_managerdisplay),
};
// Adding or removing a row means changing this number too, so a row lost in an edit stops the
// build. It checks the count alone: a row repeated in place of another still passes.
static_assert(sizeof table / sizeof table[0] == 163, "the particle module binds 163 operations");

}  // namespace

// The row count comes from the table itself, so a new row is registered without a change here.
int vk_particle_importcb() { return vk_pim_importmodule("vk_particle", table, sizeof table / sizeof table[0]); }
// Registers the script names and nothing more; the particles themselves are set up by
// vk_particle_install. It is a row of the table as well, so a script can call it.
int vk_particle_ginstall() { return vk_particle_importcb(); }
