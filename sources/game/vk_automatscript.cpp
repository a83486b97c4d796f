// The automatons' field and flag operations and their script operations.
#include "core/vk_objectscript.h"
#include "core/vk_str.h"
#include "game/vk_automatprivate.h"
#include "script/vk_pimconstants.h"
#include "script/vk_pimscript.h"

// ---------------------------------------------------------------------------------------------
// Fields

#define VK_AUTOMAT_DEFINEFIELD(f, type)                                               \
  type vk_automat_get##f(vk_tautomat *automat) { return automat ? automat->f : 0; } \
  void vk_automat_set##f(vk_tautomat *automat, type value) {                        \
    if (automat) automat->f = value;                                                \
  }
// The field lists call their macro with a name alone, so this and the next macro add the type that
// the two-argument form needs.
#define VK_AUTOMAT_DEFINEFLOAT(f) VK_AUTOMAT_DEFINEFIELD(f, float)
#define VK_AUTOMAT_DEFINEINT(f) VK_AUTOMAT_DEFINEFIELD(f, int)
// Sounds are copied as text into the automaton's own field, so the caller's string need not
// outlive the call. No getter is made, and the script table accordingly binds only the setter.
#define VK_AUTOMAT_DEFINESOUND(f)                                    \
  void vk_automat_set##f(vk_tautomat *automat, const char *name) { \
    if (automat) vk_str_copy(automat->f, name);                     \
  }
// Each list expands into function definitions here and into script bindings further down, so a
// name added to a list gets both without other edits. For a null automaton the getters answer 0
// and the setters do nothing.
VK_AUTOMAT_FLOATFIELDS(VK_AUTOMAT_DEFINEFLOAT)
VK_AUTOMAT_INTFIELDS(VK_AUTOMAT_DEFINEINT)
VK_AUTOMAT_SOUNDS(VK_AUTOMAT_DEFINESOUND)

void *vk_automat_getuserpointer(vk_tautomat *automat) { return automat ? automat->userpointer.get() : nullptr; }
void vk_automat_setuserpointer(vk_tautomat *automat, void *pointer) {
  if (automat) automat->userpointer = pointer;
}
// Null means either that there is no automaton or that it has no target; a caller that must tell
// them apart has to test the automaton first.
vk_tautomat *vk_automat_gettarget(vk_tautomat *automat) { return automat ? automat->target.get() : nullptr; }
// Stores the target and leaves the state alone, unlike the settarget message, which also switches
// the automaton to run.
void vk_automat_settarget(vk_tautomat *automat, vk_tautomat *target) {
  if (automat) automat->target = target;
}
vk_tpathfind *vk_automat_getpathfind(vk_tautomat *automat) { return automat ? automat->pathfind.get() : nullptr; }
// This graph is the fallback for move messages: one that carries its own graph uses that, and with
// neither the automaton heads straight for the goal.
void vk_automat_setpathfind(vk_tautomat *automat, vk_tpathfind *pathfind) {
  if (automat) automat->pathfind = pathfind;
}
// Written by hand because firstlife is not in the generated lists. Adding it there would define
// this getter a second time and break the build; the same holds for the next three fields.
float vk_automat_getfirstlife(vk_tautomat *automat) { return automat ? automat->firstlife : 0; }
int vk_automat_getfamily(vk_tautomat *automat) { return automat ? automat->family : 0; }
int vk_automat_getcurrentgroupanim(vk_tautomat *automat) { return automat ? automat->currentgroupanim : 0; }
float vk_automat_getlastjumplevel(vk_tautomat *automat) { return automat ? automat->lastjumplevel : 0; }
void vk_automat_resetlastjumplevel(vk_tautomat *automat) {
  if (automat) automat->lastjumplevel = 0;
}
// Clears the horizontal drift only. The vertical side is kept in the jump fields, which
// vk_automat_resetjump handles.
void vk_automat_resetinertiapos(vk_tautomat *automat) {
  if (automat) automat->inertiax = automat->inertiaz = 0;
}
// Makes the present height the start of a new jump: an actor at height 120 gets a start level of
// 120, with speed and count back at 0. lastjumplevel is not touched and has its own reset.
void vk_automat_resetjump(vk_tautomat *automat) {
  if (automat == nullptr) return;
  // The zeros matter for an automaton that has no actor: the hook is then skipped and the start
  // level becomes 0. The hook fills all three coordinates, though only y is used.
  float x = 0, y = 0, z = 0;
  if (automat->actor) vk_automatprivate_hooks.getpos(automat->actor, &x, &y, &z);
  automat->jumpstartlevel = y;
  automat->jumpstartspeed = 0;
  automat->jumpcount = 0;
}
// Both results are written in every case, as zeros for a null automaton, so callers need not
// preset them. The two pointers themselves must be valid.
void vk_automat_gettargetang(vk_tautomat *automat, int *angx, int *angy) {
  *angx = automat ? automat->targetangx : 0;
  *angy = automat ? automat->targetangy : 0;
}
void vk_automat_gettargetdeltaang(vk_tautomat *automat, int *deltaangx, int *deltaangy) {
  *deltaangx = automat ? automat->targetdeltaangx : 0;
  *deltaangy = automat ? automat->targetdeltaangy : 0;
}

// ---------------------------------------------------------------------------------------------
// Flags

namespace {

// Answers exactly 1 or 0 whatever the position of the bit, so callers may compare or store the
// result. A null automaton reads as a cleared flag.
int getbit(vk_tautomat *automat, uint32_t bit) { return automat && (automat->flags & bit) ? 1 : 0; }
// Treats on as a truth value and leaves the other bits as they are. Clearing bit 4 in flags 5
// gives 1, and setting it again gives 5.
void setbit(vk_tautomat *automat, uint32_t bit, int on) {
  if (automat == nullptr) return;
  if (on) automat->flags |= bit;
  else automat->flags &= ~bit;
}

}  // namespace

int vk_automat_isenabled(vk_tautomat *automat) { return getbit(automat, vk_automat_flagenabled); }
void vk_automat_enable(vk_tautomat *automat) { setbit(automat, vk_automat_flagenabled, 1); }
// Clears the same flag as the disable message but removes nothing from the message queue, so
// waiting messages stay there. vk_automat_enable sets the flag again.
void vk_automat_disable(vk_tautomat *automat) { setbit(automat, vk_automat_flagenabled, 0); }
// The one flag getter here that answers 2 instead of 1 when set. Callers must test for nonzero or
// for 2; a comparison with 1 would never hold.
int vk_automat_getflagagressive(vk_tautomat *automat) { return getbit(automat, vk_automat_flagagressive) * 2; }
void vk_automat_setflagagressive(vk_tautomat *automat) { setbit(automat, vk_automat_flagagressive, 1); }
void vk_automat_resetflagagressive(vk_tautomat *automat) { setbit(automat, vk_automat_flagagressive, 0); }
int vk_automat_islookingtarget(vk_tautomat *automat) { return getbit(automat, vk_automat_flaglooktarget); }
void vk_automat_looktarget(vk_tautomat *automat) { setbit(automat, vk_automat_flaglooktarget, 1); }
void vk_automat_dontlooktarget(vk_tautomat *automat) { setbit(automat, vk_automat_flaglooktarget, 0); }
int vk_automat_getwaitturntarget(vk_tautomat *automat) { return getbit(automat, vk_automat_flagwaitturntarget); }
// The flag argument is a truth value, not a mask: passing 2 sets the flag, and the getter then
// answers 1. The setters for perpendicular angles and for hiding when dead work the same way.
void vk_automat_setwaitturntarget(vk_tautomat *automat, int flag) {
  setbit(automat, vk_automat_flagwaitturntarget, flag);
}
int vk_automat_isfirewhenrun(vk_tautomat *automat) { return getbit(automat, vk_automat_flagfirewhenrun); }
void vk_automat_firewhenrun(vk_tautomat *automat) { setbit(automat, vk_automat_flagfirewhenrun, 1); }
void vk_automat_dontfirewhenrun(vk_tautomat *automat) { setbit(automat, vk_automat_flagfirewhenrun, 0); }
int vk_automat_getperpendicularangx(vk_tautomat *automat) {
  return getbit(automat, vk_automat_flagperpendicularangx);
}
// The x and z angles have separate bits, so setting one says nothing about the other and a caller
// that wants both must make two calls.
void vk_automat_setperpendicularangx(vk_tautomat *automat, int flag) {
  setbit(automat, vk_automat_flagperpendicularangx, flag);
}
int vk_automat_getperpendicularangz(vk_tautomat *automat) {
  return getbit(automat, vk_automat_flagperpendicularangz);
}
void vk_automat_setperpendicularangz(vk_tautomat *automat, int flag) {
  setbit(automat, vk_automat_flagperpendicularangz, flag);
}
int vk_automat_gethiddenwhendead(vk_tautomat *automat) { return getbit(automat, vk_automat_flaghiddenwhendead); }
void vk_automat_sethiddenwhendead(vk_tautomat *automat, int flag) {
  setbit(automat, vk_automat_flaghiddenwhendead, flag);
}

// ---------------------------------------------------------------------------------------------
// Script operations

namespace {

using namespace vk_pimscript;

// Recasts script argument n, counted from 0. The operations below take the automaton as argument 0
// and their own values from 1 on.
vk_tautomat *automat(int n) { return static_cast<vk_tautomat *>(P(n)); }

// Pointer fields that may be set to null.
int setuserpointer() {
  // Only the automaton is checked. A null in argument 1 passes through to the setter and clears
  // the field, which is the reason for a wrapper written by hand.
  VK_PIMSCRIPT_NULL(automat(0), 0);
  vk_automat_setuserpointer(automat(0), P(1));
  return 0;
}
int settarget() {
  VK_PIMSCRIPT_NULL(automat(0), 0);
  // The second automaton may be null, and the target is then cleared. The handlers test the target
  // before they aim or strike, so an automaton without one simply does not attack there.
  vk_automat_settarget(automat(0), automat(1));
  return 0;
}
int setpathfind() {
  VK_PIMSCRIPT_NULL(automat(0), 0);
  // A null graph takes away the fallback for move messages. A walk already under way in a node
  // phase then drops to going straight, unless its message names a graph.
  vk_automat_setpathfind(automat(0), static_cast<vk_tpathfind *>(P(1)));
  return 0;
}
// A null weapon is no weapon of the list (-1); a null automaton answers 0 as every operation.
int getweaponindex() {
  VK_PIMSCRIPT_NULL(automat(0), 0);
  return vk_automat_getweaponindex(automat(0), static_cast<vk_tweapon *>(P(1)));
}
// A null actor unbinds.
int setptractor() {
  VK_PIMSCRIPT_NULL(automat(0), 0);
  vk_automat_setptractor(automat(0), static_cast<vk_tactor *>(P(1)));
  return 0;
}
// A script's free of something that is not a live automaton is refused with a line.
int freeautomat() {
  VK_PIMSCRIPT_NULL(automat(0), 0);
  vk_automat_free(automat(0));
  return 0;
}

// The vector turns answer zeros for a null automaton.
int transformvector2d() {
  vk_tautomat *a = automat(0);
  float x = F(1), z = F(2);
  // Reports the error but does not return: the null goes on to the transform, so that both results
  // are still written back to the script.
  if (a == nullptr) vk_pim_executionerror(VK_HERE);
  vk_automat_transformvector2d(a, &x, &z);
  // The out numbers match the F numbers read above, so the script's own arguments 1 and 2 are
  // replaced by the turned vector. Both are read before either is written.
  out(1, x);
  out(2, z);
  return 0;
}
int transformvector3d() {
  vk_tautomat *a = automat(0);
  float x = F(1), y = F(2), z = F(3);
  // As in the 2d form, the error does not end the operation; leaving early would skip the three
  // writes and the script would keep its old values.
  if (a == nullptr) vk_pim_executionerror(VK_HERE);
  vk_automat_transformvector3d(a, &x, &y, &z);
  out(1, x);
  out(2, y);
  out(3, z);
  return 0;
}

// Gives two entries per field and ends with a comma, so the lists can stand in the table without
// separators. Names are pasted together, so both functions must follow the get and set pattern.
#define VK_AUTOMAT_BINDFIELD(f) VK_PIMAUTO(vk_automat_get##f), VK_PIMAUTO(vk_automat_set##f),
#define VK_AUTOMAT_BINDSOUND(f) VK_PIMAUTO(vk_automat_set##f),

// Entries made from a function alone take their script name and arguments from it. Those with a
// written name point to a wrapper, needed where null is allowed for an argument or values go back
// by hand; the name must be the one scripts call.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_automat_ginstall", vk_automat_ginstall),
    VK_PIMAUTO(vk_automat_new),
    vk_pim_bindint("vk_automat_free", freeautomat),
    VK_PIMAUTO(vk_automat_addref),
    vk_pim_bindint("vk_automat_setparentclass",
                   vk_objectscript::setparentclass<vk_tautomat, vk_automat_setparentclass>),
    vk_pim_bindint("vk_automat_setptractor", setptractor),
    VK_PIMAUTO(vk_automat_getmessageid),
    VK_PIMAUTO(vk_automat_setmessageid),
    VK_AUTOMAT_FLOATFIELDS(VK_AUTOMAT_BINDFIELD)
    VK_AUTOMAT_INTFIELDS(VK_AUTOMAT_BINDFIELD)
    VK_AUTOMAT_SOUNDS(VK_AUTOMAT_BINDSOUND)
    VK_PIMAUTO(vk_automat_getuserpointer),
    vk_pim_bindint("vk_automat_setuserpointer", setuserpointer),
    VK_PIMAUTO(vk_automat_gettarget),
    vk_pim_bindint("vk_automat_settarget", settarget),
    VK_PIMAUTO(vk_automat_getpathfind),
    vk_pim_bindint("vk_automat_setpathfind", setpathfind),
    VK_PIMAUTO(vk_automat_getptractor),
    VK_PIMAUTO(vk_automat_getptrplayer),
    VK_PIMAUTO(vk_automat_getfirstlife),
    VK_PIMAUTO(vk_automat_getfamily),
    VK_PIMAUTO(vk_automat_getcurrentgroupanim),
    VK_PIMAUTO(vk_automat_getlastjumplevel),
    VK_PIMAUTO(vk_automat_getref),
    VK_PIMAUTO(vk_automat_getparentclass),
    VK_PIMAUTO(vk_automat_isenabled),
    VK_PIMAUTO(vk_automat_enable),
    VK_PIMAUTO(vk_automat_disable),
    VK_PIMAUTO(vk_automat_getflagagressive),
    VK_PIMAUTO(vk_automat_setflagagressive),
    VK_PIMAUTO(vk_automat_resetflagagressive),
    VK_PIMAUTO(vk_automat_islookingtarget),
    VK_PIMAUTO(vk_automat_looktarget),
    VK_PIMAUTO(vk_automat_dontlooktarget),
    VK_PIMAUTO(vk_automat_getwaitturntarget),
    VK_PIMAUTO(vk_automat_setwaitturntarget),
    VK_PIMAUTO(vk_automat_isfirewhenrun),
    VK_PIMAUTO(vk_automat_firewhenrun),
    VK_PIMAUTO(vk_automat_dontfirewhenrun),
    VK_PIMAUTO(vk_automat_getperpendicularangx),
    VK_PIMAUTO(vk_automat_setperpendicularangx),
    VK_PIMAUTO(vk_automat_getperpendicularangz),
    VK_PIMAUTO(vk_automat_setperpendicularangz),
    VK_PIMAUTO(vk_automat_gethiddenwhendead),
    VK_PIMAUTO(vk_automat_sethiddenwhendead),
    VK_PIMAUTO(vk_automat_sleep),
    VK_PIMAUTO(vk_automat_unsleep),
    VK_PIMAUTO(vk_automat_issleeping),
    VK_PIMAUTO(vk_automat_getang),
    VK_PIMAUTO(vk_automat_setang),
    VK_PIMAUTO(vk_automat_gettargetang),
    VK_PIMAUTO(vk_automat_gettargetdeltaang),
    VK_PIMAUTO(vk_automat_setfirstlife),
    VK_PIMAUTO(vk_automat_setfamily),
    VK_PIMAUTO(vk_automat_setarearadius),
    VK_PIMAUTO(vk_automat_setautosleepdistance),
    VK_PIMAUTO(vk_automat_resetlastjumplevel),
    VK_PIMAUTO(vk_automat_getgroupanim),
    VK_PIMAUTO(vk_automat_setgroupanim),
    VK_PIMAUTO(vk_automat_updategroupanim),
    VK_PIMAUTO(vk_automat_checktarget),
    VK_PIMAUTO(vk_automat_resetinertiapos),
    VK_PIMAUTO(vk_automat_resetjump),
    VK_PIMAUTO(vk_automat_insertfamily),
    VK_PIMAUTO(vk_automat_freefamily),
    VK_PIMAUTO(vk_automat_getfamilyflag),
    VK_PIMAUTO(vk_automat_setfamilyflag),
    VK_PIMAUTO(vk_automat_insertweapon),
    VK_PIMAUTO(vk_automat_deleteweapon),
    VK_PIMAUTO(vk_automat_freeweapon),
    VK_PIMAUTO(vk_automat_getnbweapon),
    VK_PIMAUTO(vk_automat_getindexedweapon),
    VK_PIMAUTO(vk_automat_getnamedweapon),
    vk_pim_bindint("vk_automat_getweaponindex", getweaponindex),
    VK_PIMAUTO(vk_automat_getcurrentweapon),
    VK_PIMAUTO(vk_automat_setcurrentweapon),
    VK_PIMAUTO(vk_automat_getdeltaanglook),
    vk_pim_bindint("vk_automat_transformvector2d", transformvector2d),
    vk_pim_bindint("vk_automat_transformvector3d", transformvector3d),
    VK_PIMAUTO(vk_automat_interpolang),
    VK_PIMAUTO(vk_automat_killlife),
    VK_PIMAUTO(vk_automat_project),
};

// The script name is made from the identifier itself, so name and value cannot drift apart, and a
// constant that is renamed elsewhere stops the build here.
#define VK_AUTOMAT_CONSTANT(name) {#name, name}
// Kept by hand, so a new state, message or animation group is unknown to scripts until it is
// added. The two totals, vk_automat_numstate and vk_automatgroupanim_number, are included, so
// scripts can use them as loop bounds.
const vk_tpimconstant constants[] = {
    VK_AUTOMAT_CONSTANT(vk_automat_statesleep),
    VK_AUTOMAT_CONSTANT(vk_automat_statewait),
    VK_AUTOMAT_CONSTANT(vk_automat_statewalk),
    VK_AUTOMAT_CONSTANT(vk_automat_stateturnwalk),
    VK_AUTOMAT_CONSTANT(vk_automat_statejump),
    VK_AUTOMAT_CONSTANT(vk_automat_staterun),
    VK_AUTOMAT_CONSTANT(vk_automat_stateturnrun),
    VK_AUTOMAT_CONSTANT(vk_automat_staterunpathfind),
    VK_AUTOMAT_CONSTANT(vk_automat_stateturnrunpathfind),
    VK_AUTOMAT_CONSTANT(vk_automat_statefight),
    VK_AUTOMAT_CONSTANT(vk_automat_statefire),
    VK_AUTOMAT_CONSTANT(vk_automat_stateprotect),
    VK_AUTOMAT_CONSTANT(vk_automat_statehit),
    VK_AUTOMAT_CONSTANT(vk_automat_statedeath),
    VK_AUTOMAT_CONSTANT(vk_automat_statedead),
    VK_AUTOMAT_CONSTANT(vk_automat_numstate),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_disable),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_sleep),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_wait),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_anim),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_killlife),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_settarget),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_movetoactor),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_movetopos),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_followpath),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_turntoang),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_turntoactor),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_turntopos),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_fire),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_flagrun),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_flagfire),
    VK_AUTOMAT_CONSTANT(vk_automatmessage_flagfollowfloor),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_wait),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_waitweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walk),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkdown),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkleft),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkright),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkupleft),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkdownleft),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkupright),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkdownright),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkdownweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkleftweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkrightweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkupleftweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkdownleftweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkuprightweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_walkdownrightweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_jumpstart),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_jump),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_jumpend),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_run),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_rundown),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runleft),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runright),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runupleft),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_rundownleft),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runupright),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_rundownright),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_rundownweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runleftweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runrightweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runupleftweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_rundownleftweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_runuprightweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_rundownrightweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_turnleft),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_turnright),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_turnleftweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_turnrightweapon),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_fight),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_protect),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_hit),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_death),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_dead),
    VK_AUTOMAT_CONSTANT(vk_automatgroupanim_number),
    VK_AUTOMAT_CONSTANT(vk_automatfamily_flagenemi),
    VK_AUTOMAT_CONSTANT(vk_automatfamily_flagsearch),
};
#undef VK_AUTOMAT_CONSTANT

}  // namespace

// Hands over the constants first and then the operations. Both counts are computed from the
// arrays, so entries can be added without changing a number. The answer is that of the module
// import alone.
int vk_automat_importcb() {
  vk_pim_listconstants("vk_automat", constants, sizeof constants / sizeof constants[0]);
  return vk_pim_importmodule("vk_automat", table, sizeof table / sizeof table[0]);
}
// Also stands in the operation table, so a script can ask for the installation itself; it then
// runs the same import as the callback.
int vk_automat_ginstall() { return vk_automat_importcb(); }
