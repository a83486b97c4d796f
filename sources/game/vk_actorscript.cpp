// The script operations of the actors.
#include "core/vk_objectscript.h"
#include "game/vk_actor.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Exposes the actor functions, and two of the level's collision tests, to scripts through one
// table of names and functions. Most rows bind a function directly; the wrappers here serve those
// needing a particular result for a null actor, arguments written back, or a null that must pass
// through. A wrapper reads its arguments by position, checks the object it works on, then calls
// the game function. Importing the module hands the whole table over.
vk_tactor *actorarg(int n) { return static_cast<vk_tactor *>(P(n)); }

// (actor) -> int, -1 and a report for a null actor.
template <int (*op)(vk_tactor *)>
int orminusone() {
  // The operation is a template argument, so each use in the table is a plain function of its own
  // taking no parameters. The null check comes before the call, so the operation can rely on a
  // real actor.
  vk_tactor *actor = actorarg(0);
  VK_PIMSCRIPT_NULL(actor, -1);
  return op(actor);
}

// Takes only the actor so that it fits orminusone, and fetches the second script argument itself.
int popmessage(vk_tactor *actor) { return vk_actor_popmessage(actor, I(1)); }
int freemessage(vk_tactor *actor) {
  vk_actor_freemessage(actor, I(1));
  // Gives the script 0 for a freed message, distinct from the -1 that orminusone returns for a
  // null actor.
  return 0;
}

// (actor, pointer or null) -> nothing.
template <typename T, void (*op)(vk_tactor *, T *)>
int setnullable() {
  // Only the actor is checked. A null second argument goes on to the operation as a value, without
  // a report.
  vk_tactor *actor = actorarg(0);
  VK_PIMSCRIPT_NULL(actor, 0);
  op(actor, static_cast<T *>(P(1)));
  return 0;
}

// Only the id is read; the type, priority and id of the found message are written back.
void *getnextmessage() {
  vk_tactor *actor = actorarg(0);
  VK_PIMSCRIPT_NULL(actor, nullptr);
  // Type and priority start at 0 so that defined values are written back even if the call sets
  // neither.
  int type = 0, priority = 0, id = I(3);
  vk_tbasemessage *m = vk_actor_getnextmessage(actor, &type, &priority, &id);
  // Written back whether or not a message was found. With a null actor the function has already
  // returned, so the script's variables keep their values.
  out(1, type);
  out(2, priority);
  out(3, id);
  return m;
}

// A null target sees nothing, without a report.
int checkactorvisible() {
  // The actor is checked before the target, so a null actor is reported even when the target is
  // null too.
  vk_tactor *actor = actorarg(0);
  VK_PIMSCRIPT_NULL(actor, 0);
  vk_tactor *target = actorarg(1);
  if (target == nullptr) return 0;
  return vk_actor_checkactorvisible(actor, target, F(2), F(3), I(4), F(5), F(6), F(7), I(8), I(9));
}

// Each row pairs the name scripts use with its function. A wrapper's argument numbers must follow
// the order in which scripts pass them, since they are read by position.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_actor_ginstall", vk_actor_ginstall),
    VK_PIMAUTO(vk_actor_getparentclass),
    vk_pim_bindint("vk_actor_setparentclass",
                   vk_objectscript::setparentclass<vk_tactor, vk_actor_setparentclass>),
    VK_PIMAUTO(vk_actor_new),
    VK_PIMAUTO(vk_actor_free),
    VK_PIMAUTO(vk_actor_addref),
    VK_PIMAUTO(vk_actor_getref),
    VK_PIMAUTO(vk_actor_install),
    VK_PIMAUTO(vk_actor_uninstall),
    VK_PIMAUTO(vk_actor_getname),
    VK_PIMAUTO(vk_actor_setname),
    vk_pim_bindint("vk_actor_getmodelindex", orminusone<vk_actor_getmodelindex>),
    VK_PIMAUTO(vk_actor_setmodelindex),
    VK_PIMAUTO(vk_actor_getmodelname),
    VK_PIMAUTO(vk_actor_setnamedmodel),
    VK_PIMAUTO(vk_actor_getclass),
    vk_pim_bindint("vk_actor_setclass", setnullable<vk_tpim, vk_actor_setclass>),
    VK_PIMAUTO(vk_actor_getclassname),
    VK_PIMAUTO(vk_actor_setclassname),
    VK_PIMAUTO(vk_actor_getmodel),
    VK_PIMAUTO(vk_actor_getskin),
    VK_PIMAUTO(vk_actor_getfield),
    vk_pim_bindint("vk_actor_setfield", setnullable<vk_tfield, vk_actor_setfield>),
    VK_PIMAUTO(vk_actor_createautomat),
    VK_PIMAUTO(vk_actor_getphysic),
    VK_PIMAUTO(vk_actor_getptrautomat),
    VK_PIMAUTO(vk_actor_createplayer),
    VK_PIMAUTO(vk_actor_getuserpointer),
    vk_pim_bindint("vk_actor_setuserpointer", vk_objectscript::setaddress<vk_tactor, vk_actor_setuserpointer>),
    VK_PIMAUTO(vk_actor_insertcustommatrix),
    VK_PIMAUTO(vk_actor_deletecustommatrix),
    VK_PIMAUTO(vk_actor_getcustommatrix),
    // Collision.
    VK_PIMAUTO(vk_actor_getcolcylinder),
    VK_PIMAUTO(vk_actor_setcolcylinder),
    VK_PIMAUTO(vk_actor_getcolcylinderid),
    VK_PIMAUTO(vk_actor_setcolcylinderid),
    VK_PIMAUTO(vk_actor_forcecollision),
    VK_PIMAUTO(vk_actor_enablecollision2d),
    VK_PIMAUTO(vk_actor_disablecollision2d),
    VK_PIMAUTO(vk_actor_iscollision2d),
    VK_PIMAUTO(vk_actor_enablecollision3d),
    VK_PIMAUTO(vk_actor_disablecollision3d),
    VK_PIMAUTO(vk_actor_iscollision3d),
    VK_PIMAUTO(vk_actor_enablecollisionactor),
    VK_PIMAUTO(vk_actor_disablecollisionactor),
    VK_PIMAUTO(vk_actor_iscollisionactor),
    VK_PIMAUTO(vk_actor_testcol2d),
    VK_PIMAUTO(vk_actor_testcol3d),
    VK_PIMAUTO(vk_actor_getcol3dnorm),
    VK_PIMAUTO(vk_actor_getcolnorm),
    VK_PIMAUTO(vk_actor_getlastcollision),
    VK_PIMAUTO(vk_actor_getcolpos),
    VK_PIMAUTO(vk_actor_setcolpos),
    VK_PIMAUTO(vk_actor_setcolnorm),
    VK_PIMAUTO(vk_actor_recalecol2dactor),
    VK_PIMAUTO(vk_actor_testcol2dactor),
    VK_PIMAUTO(vk_actor_testeventbox),
    // Object, continued.
    VK_PIMAUTO(vk_actor_getboundingsize),
    VK_PIMAUTO(vk_actor_setboundingsize),
    VK_PIMAUTO(vk_actor_clonevar),
    VK_PIMAUTO(vk_actor_freeclonedvar),
    VK_PIMAUTO(vk_actor_getclonedvar),
    // Messages.
    VK_PIMAUTO(vk_actor_pushmessage),
    vk_pim_bindint("vk_actor_getnbmessage", orminusone<vk_actor_getnbmessage>),
    vk_pim_bindvoid("vk_actor_getnextmessage", getnextmessage),
    VK_PIMAUTO(vk_actor_readmessageint),
    VK_PIMAUTO(vk_actor_readmessagefloat),
    VK_PIMAUTO(vk_actor_readmessagelong),
    VK_PIMAUTO(vk_actor_readmessagevoid),
    VK_PIMAUTO(vk_actor_writemessageint),
    VK_PIMAUTO(vk_actor_writemessagefloat),
    VK_PIMAUTO(vk_actor_writemessagelong),
    vk_pim_bindint("vk_actor_writemessagevoid", [] {
      // The first argument is a message, not an actor, so the actor wrappers do not fit. A null
      // message is reported and gives 0, while the pointer to store may be null and is passed on
      // unchecked.
      vk_tbasemessage *m = static_cast<vk_tbasemessage *>(P(0));
      VK_PIMSCRIPT_NULL(m, 0);
      vk_actor_writemessagevoid(m, I(1), P(2));
      return 0;
    }),
    vk_pim_bindint("vk_actor_popmessage", orminusone<popmessage>),
    vk_pim_bindint("vk_actor_freemessage", orminusone<freemessage>),
    // Sight.
    vk_pim_bindint("vk_actor_checkactorvisible", checkactorvisible),
    // The level's collision tests, which the actor tests are made of.
    VK_PIMAUTO(vk_base_testcol3dcylinder),
    VK_PIMAUTO(vk_base_testcol3dsphere),
};

}  // namespace

// The count is worked out from the table's size, so a new row needs no other change here.
int vk_actor_importcb() { return vk_pim_importmodule("vk_actor", table, sizeof table / sizeof table[0]); }
// Also the first row of the table, so a script calling it runs the import again.
int vk_actor_ginstall() { return vk_actor_importcb(); }
