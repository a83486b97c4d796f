// The weapons' field operations and their script operations.
#include "core/vk_objectscript.h"
#include "core/vk_str.h"
#include "game/vk_weapon.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

// ---------------------------------------------------------------------------------------------
// Fields (a null weapon reads 0 and changes nothing)

#define VK_WEAPON_DEFINEFIELD(f, field, type)                                       \
  type vk_weapon_get##f(vk_tweapon *weapon) { return weapon ? weapon->field : 0; } \
  void vk_weapon_set##f(vk_tweapon *weapon, type value) {                          \
    if (weapon) weapon->field = value;                                              \
  }
// Gives C++ callers the weapon's getters and setters and gives scripts the same operations under
// the same names. Macros generate most accessors, and the field lists of vk_weapon.h drive both
// the definitions and the script table, so a float or sound added to a list appears in both. Most
// setters only store, but those of the magazine size, the frequency and the projectile class also
// update fields that vk_weapon_fire relies on. Script calls enter through the table, which
// vk_weapon_importcb registers.
VK_WEAPON_DEFINEFIELD(id, id, int)
VK_WEAPON_DEFINEFIELD(nbproj, nbproj, int)
VK_WEAPON_DEFINEFIELD(power, power, float)
VK_WEAPON_DEFINEFIELD(lastfiretype, lastfiretype, int)
VK_WEAPON_DEFINEFIELD(sounddistance, sounddistance, float)
VK_WEAPON_DEFINEFIELD(projectilemodel, projectilemodel, int)
VK_WEAPON_DEFINEFIELD(projectilelife, projectilelife, int)
VK_WEAPON_DEFINEFIELD(projectileparticlehit, projectileparticlehit, int)
VK_WEAPON_DEFINEFIELD(projectileparticleimpact, projectileparticleimpact, int)
#define VK_WEAPON_DEFINEFLOAT(f) VK_WEAPON_DEFINEFIELD(f, f, float)
VK_WEAPON_FLOATFIELDS(VK_WEAPON_DEFINEFLOAT)
#undef VK_WEAPON_DEFINEFLOAT
#undef VK_WEAPON_DEFINEFIELD

#define VK_WEAPON_DEFINESOUND(f)                                                            \
  const char *vk_weapon_get##f(vk_tweapon *weapon) { return weapon ? weapon->f : nullptr; } \
  void vk_weapon_set##f(vk_tweapon *weapon, const char *name) {                             \
    if (weapon) vk_str_copy(weapon->f, name ? name : "");                                   \
  }
VK_WEAPON_SOUNDS(VK_WEAPON_DEFINESOUND)
#undef VK_WEAPON_DEFINESOUND

const char *vk_weapon_getname(vk_tweapon *weapon) { return weapon ? weapon->name : nullptr; }
// A null name is stored as an empty text, so the copy always receives a string.
void vk_weapon_setname(vk_tweapon *weapon, const char *name) {
  if (weapon) vk_str_copy(weapon->name, name ? name : "");
}

// Pointer fields have their own macro because the getter must unwrap the stored reference with
// get(). The first argument names the functions and the second the field, which may differ:
// ptractor reads and writes actor.
#define VK_WEAPON_DEFINEPOINTER(f, field, type)                                                \
  type *vk_weapon_get##f(vk_tweapon *weapon) { return weapon ? weapon->field.get() : nullptr; } \
  void vk_weapon_set##f(vk_tweapon *weapon, type *value) {                                      \
    if (weapon) weapon->field = value;                                                          \
  }
// These setters only store the address. After a new actor is set, vk_weapon_install must run again
// to refresh the labels of fire, enable and disable.
VK_WEAPON_DEFINEPOINTER(userpointer, userpointer, void)
VK_WEAPON_DEFINEPOINTER(ptractor, actor, vk_tactor)
VK_WEAPON_DEFINEPOINTER(ptrautomat, automat, vk_tautomat)
VK_WEAPON_DEFINEPOINTER(actorlink, actorlink, vk_tactor)
#undef VK_WEAPON_DEFINEPOINTER

int vk_weapon_getnbfirstproj(vk_tweapon *weapon) { return weapon ? weapon->nbfirstproj : 0; }
// Both counts are set together: 12 gives twelve shots before the weapon is empty, and 0 makes it
// unlimited, since vk_weapon_fire then skips the magazine. To change only what is left, use
// vk_weapon_setnbproj.
void vk_weapon_setnbfirstproj(vk_tweapon *weapon, int nbfirstproj) {
  if (weapon) weapon->nbfirstproj = weapon->nbproj = nbfirstproj;
}
int vk_weapon_getfrequency(vk_tweapon *weapon) { return weapon ? weapon->frequency : 0; }
// Setting the same value again restarts the wait too: after a call with 250, vk_weapon_manage must
// add up 250 milliseconds before a shot passes.
void vk_weapon_setfrequency(vk_tweapon *weapon, int frequency) {
  if (weapon == nullptr) return;
  weapon->frequency = frequency;
  weapon->firecounter = 0;
}

vk_tpim *vk_weapon_getprojectileclass(vk_tweapon *weapon) { return weapon ? weapon->projectileclass.get() : nullptr; }
// The three labels are addresses inside the class, so they must change together with it; a label
// kept from an earlier class would point to an unrelated place in the new one. Assigning
// projectileclass directly would skip this.
void vk_weapon_setprojectileclass(vk_tweapon *weapon, vk_tpim *pimclass) {
  if (weapon == nullptr) return;
  weapon->projectileclass = pimclass;
  weapon->projectileinstalllabel = pimclass ? vk_pim_getlabeladdress(pimclass, "install") : 0;
  weapon->projectileuninstalllabel = pimclass ? vk_pim_getlabeladdress(pimclass, "uninstall") : 0;
  weapon->projectilemanagelabel = pimclass ? vk_pim_getlabeladdress(pimclass, "manage") : 0;
}

// Answers 1 or 0, not the bit itself, which is 2.
int vk_weapon_getprojectiledisplay(vk_tweapon *weapon) {
  return weapon && (weapon->flags & vk_weapon_flagdisplayprojectile) ? 1 : 0;
}
// Touches one bit, as the disabled state shares the same word: flags of 0x3 with a flag of 0
// become 0x1, and the weapon stays disabled.
void vk_weapon_setprojectiledisplay(vk_tweapon *weapon, int flag) {
  if (weapon == nullptr) return;
  if (flag) weapon->flags |= vk_weapon_flagdisplayprojectile;
  else weapon->flags &= ~static_cast<uint32_t>(vk_weapon_flagdisplayprojectile);
}

// Each output may be null, to fetch only some coordinates. With a null weapon nothing is written,
// so the caller's variables keep their earlier values.
void vk_weapon_getprojectilepos(vk_tweapon *weapon, float *posx, float *posy, float *posz) {
  if (weapon == nullptr) return;
  if (posx) *posx = weapon->projectilepos[0];
  if (posy) *posy = weapon->projectilepos[1];
  if (posz) *posz = weapon->projectilepos[2];
}
// Stored unturned; vk_weapon_fire applies the shooter's angles at each shot.
void vk_weapon_setprojectilepos(vk_tweapon *weapon, float posx, float posy, float posz) {
  if (weapon == nullptr) return;
  weapon->projectilepos[0] = posx;
  weapon->projectilepos[1] = posy;
  weapon->projectilepos[2] = posz;
}

// ---------------------------------------------------------------------------------------------
// Script operations

namespace {

using namespace vk_pimscript;

// The script's argument is cast with no check of its type, so the script must pass a weapon's
// address here.
vk_tweapon *weapon(int n) { return static_cast<vk_tweapon *>(P(n)); }

// (weapon, address) with an address that may be null.
template <typename T, void (*op)(vk_tweapon *, T *)>
int setaddress() {
  // Only the weapon is tested for null. The second argument goes through as it is, so a script can
  // pass null to clear an owner, a link or a projectile class.
  VK_PIMSCRIPT_NULL(weapon(0), 0);
  op(weapon(0), static_cast<T *>(P(1)));
  return 0;
}

// The expansion ends with its own comma, which is why the rows of the table that use it have none.
// It also lets the field lists expand straight into rows.
#define VK_WEAPON_BINDFIELD(f) VK_PIMAUTO(vk_weapon_get##f), VK_PIMAUTO(vk_weapon_set##f),
// The setter is a template argument, so type must be exactly what it points to, or the row does
// not compile. The name seen by scripts is built from f, as in "vk_weapon_setactorlink".
#define VK_WEAPON_BINDADDRESS(f, type)                                                  \
  VK_PIMAUTO(vk_weapon_get##f),                                                         \
      vk_pim_bindint("vk_weapon_set" #f, setaddress<type, vk_weapon_set##f>),

// An operation is open to scripts only if it has a row here. The hooks, vk_weapon_getcurrent,
// vk_weapon_setkeys, vk_weapon_link and the memory card functions have none and are for C++
// callers.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_weapon_ginstall", vk_weapon_ginstall),
    VK_PIMAUTO(vk_weapon_getparentclass),
    vk_pim_bindint("vk_weapon_setparentclass", vk_objectscript::setparentclass<vk_tweapon, vk_weapon_setparentclass>),
    VK_PIMAUTO(vk_weapon_new),
    VK_PIMAUTO(vk_weapon_free),
    VK_PIMAUTO(vk_weapon_addref),
    VK_PIMAUTO(vk_weapon_getref),
    VK_WEAPON_BINDFIELD(name)
    VK_WEAPON_BINDFIELD(id)
    VK_WEAPON_BINDADDRESS(userpointer, void)
    VK_WEAPON_BINDADDRESS(ptractor, vk_tactor)
    VK_WEAPON_BINDADDRESS(ptrautomat, vk_tautomat)
    VK_WEAPON_BINDADDRESS(actorlink, vk_tactor)
    VK_WEAPON_BINDFIELD(nbfirstproj)
    VK_WEAPON_BINDFIELD(nbproj)
    VK_PIMAUTO(vk_weapon_install),
    VK_PIMAUTO(vk_weapon_uninstall),
    VK_PIMAUTO(vk_weapon_fire),
    VK_PIMAUTO(vk_weapon_enable),
    VK_PIMAUTO(vk_weapon_disable),
    VK_PIMAUTO(vk_weapon_isenabled),
    VK_WEAPON_BINDFIELD(frequency)
    VK_WEAPON_BINDFIELD(power)
    VK_WEAPON_BINDFIELD(lastfiretype)
    VK_WEAPON_BINDFIELD(sounddistance)
    VK_WEAPON_SOUNDS(VK_WEAPON_BINDFIELD)
    VK_WEAPON_BINDFIELD(projectilemodel)
    VK_WEAPON_BINDADDRESS(projectileclass, vk_tpim)
    VK_WEAPON_BINDFIELD(projectiledisplay)
    VK_WEAPON_BINDFIELD(projectilepos)
    VK_WEAPON_BINDFIELD(projectilelife)
    VK_WEAPON_FLOATFIELDS(VK_WEAPON_BINDFIELD)
    VK_WEAPON_BINDFIELD(projectileparticlehit)
    VK_WEAPON_BINDFIELD(projectileparticleimpact)
    VK_PIMAUTO(vk_weapon_manage),
};

#undef VK_WEAPON_BINDFIELD
#undef VK_WEAPON_BINDADDRESS

}  // namespace

// The row count comes from the table's size, so a new row needs no other change.
int vk_weapon_importcb() { return vk_pim_importmodule("vk_weapon", table, sizeof table / sizeof table[0]); }
int vk_weapon_ginstall() { return vk_weapon_importcb(); }
