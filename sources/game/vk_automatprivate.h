// What the automaton module's units share: the hooks in force and the list of their names.
#pragma once

#include "game/vk_automat.h"

// The automaton code reaches actors, base and sounds through this one table. Code in the module
// may call an entry directly, as vk_automat_resetjump does with getpos.
extern vk_tautomathooks vk_automatprivate_hooks;

// 1 for an automaton made by vk_automat_new and not yet released.
int vk_automatprivate_islive(vk_tautomat *automat);

// Each use defines X and expands it once per name, so a new hook is added to the list in one
// place. Being listed does not fill a hook; vk_automat_install assigns only some of them.
#define VK_AUTOMAT_HOOKS(X)                                                                                   \
  X(getinstalledbase) X(getnbactor) X(getindexedactor) X(getcamerapos) X(issectorlinked) X(getnamedpathfind)  \
  X(getnamedmodelindex) X(getnamedclass) X(testcol3dcylinder) X(getautomat) X(setautomat) X(getfield)       \
  X(getpos) X(setpos) X(getfirstpos) X(getcolpos) X(getcolnormal) X(getang) X(setang) X(interpolang)         \
  X(getsector) X(getcolid) X(isdisplayed) X(addflag) X(getlastcollision) X(getmodelindex)                    \
  X(recalecol2dactor) X(move) X(testcol2d) X(getactordistance2d) X(getactordistance3d) X(getactorangdelta)  \
  X(checkactorvisible) X(playsound) X(getnamedgroupanim) X(getnbgroupanim) X(getrandomgroupanim)             \
  X(setnextanim) X(getanimevent) X(getnextmessage) X(popmessage) X(freemessage) X(pushmessage)               \
  X(writemessageint) X(writemessagefloat) X(writemessagevoid) X(isplayerenabled) X(freeplayer)              \
  X(createplayer) X(newweapon) X(freeweapon) X(setweaponname) X(getweaponname) X(setweaponautomat)          \
  X(setweaponactor) X(setweaponkeys) X(installweapon) X(manageweapon) X(getweaponnbproj) X(fireweapon)         \
  X(readmessageint) X(readmessagefloat) X(readmessagevoid) X(getpreviouspos) X(resetpos) X(addang)          \
  X(getangdelta) X(setdisplayoff) X(resetanimevent) X(hitplayer)

// The field holds an untyped pointer, so the cast is right only if references of this type were
// stored there. The result still belongs to the automaton.
inline vk_ref<vk_tweapon> *vk_automatprivate_weapons(vk_tautomat *automat) {
  return static_cast<vk_ref<vk_tweapon> *>(automat->weapon.get());
}

// The module's own handler tables, in state and message order.
extern const vk_tautomatstatehandler vk_automatprivate_states[vk_automat_numstate];
// A const object has internal linkage in C++ by default. This declaration must be seen before the
// definition, or other units could not link to the table.
extern const vk_tautomatmessagehandler vk_automatprivate_messages[vk_automatmessage_number];
