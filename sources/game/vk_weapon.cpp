// Weapons: the record, the owner's script calls, firing, the fire counter, the automaton's own
// weapon and the memory card's block.
#include "game/vk_weapon.h"

#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automatprivate.h"
#include "game/vk_base.h"
#include "script/vk_pim.h"
#include "sound/vk_sound.h"

// ---------------------------------------------------------------------------------------------
// Hooks

namespace {

// Turns a fire request into a script call, a rate and magazine check, a muzzle position and a
// projectile, and keeps the weapon's lifetime and saved state. Projectiles, sounds, the model
// count and the camera are reached through one shared hook table, which starts with the defaults
// below and is replaced by vk_weapon_sethooks. Owner scripts run through runowner, which needs the
// labels that vk_weapon_install stores for fire, enable and disable. vk_weapon_manage must run
// each frame, because vk_weapon_fire compares the counter it advances with the weapon's frequency.
// vk_weapon_link hands these functions to the automatons.
void *nocreate(int, vk_tweapon *, vk_tpim *, int, int, int, float, float, float, int, int, int) { return nullptr; }
void noend(vk_tweapon *) {}

// The models of the installed level: -1 when none is installed.
int levelmodels() {
  // With no level the answer -1 makes the range test in vk_weapon_fire refuse every model index,
  // so that case needs no test of its own there.
  vk_tbase *base = vk_base_getinstalledbase();
  return base ? vk_base_getnbmodel(base) : -1;
}

void levelcamera(float *pos, int *ang) {
  vk_tbase *base = vk_base_getinstalledbase();
  vk_base_getcamerapos(base, &pos[0], &pos[1], &pos[2]);
  vk_base_getcameraang(base, &ang[0], &ang[1], &ang[2]);
}

const vk_tweaponhooks own = {nocreate, noend, vk_sound_play3d, levelmodels, levelcamera};
// No entry here is ever null: the table starts as a copy of own, and vk_weapon_sethooks puts own's
// entry wherever it is given null. That is why the callers below use the hooks without testing
// them.
vk_tweaponhooks g_hooks = own;

template <typename F>
void take(F &slot, F given, F standin) {
  slot = given ? given : standin;
}

}  // namespace

// Each call replaces the whole table. A caller that fills only createprojectile and
// endprojectiles, for example, puts the sound, model count and camera hooks back to own's.
void vk_weapon_sethooks(const vk_tweaponhooks *hooks) {
  const vk_tweaponhooks none = {};
  const vk_tweaponhooks &h = hooks ? *hooks : none;
  take(g_hooks.createprojectile, h.createprojectile, own.createprojectile);
  take(g_hooks.endprojectiles, h.endprojectiles, own.endprojectiles);
  take(g_hooks.playsound3d, h.playsound3d, own.playsound3d);
  take(g_hooks.getnbmodel, h.getnbmodel, own.getnbmodel);
  take(g_hooks.getcamera, h.getcamera, own.getcamera);
}

// ---------------------------------------------------------------------------------------------
// Object protocol

vk_tweapon *vk_weapon_new() {
  // The cleared block already gives a usable state: ref 0 (one free destroys it), flags 0
  // (enabled) and nbfirstproj 0 (unlimited shots). Only the fields whose "none" is -1 need setting
  // by hand.
  vk_tweapon *w = static_cast<vk_tweapon *>(vk_mem_clearalloc(sizeof(vk_tweapon), VK_HERE));
  w->projectileparticlehit = -1;
  w->projectileparticleimpact = -1;
  // Until the owner's functions are looked up, none runs (0 would start its class from the top).
  w->firelabel = w->enablelabel = w->disablelabel = -1;
  return w;
}

// The count starts at 0, so it holds the extra references: after one addref the first free brings
// 1 to 0 and returns, and the second brings 0 to -1 and destroys the weapon.
void vk_weapon_free(vk_tweapon *weapon) {
  if (weapon == nullptr) return;
  if (--weapon->ref >= 0) return;
  if (weapon->parentclass) {
    // The callback and its argument are copied out and the fields cleared first, so while release
    // runs the weapon no longer reports a parent.
    vk_tdeleteparentclass release = weapon->deleteparentclass;
    void *parent = weapon->parentclass;
    weapon->parentclass = nullptr;
    weapon->deleteparentclass = nullptr;
    if (release) release(parent);
  }
  // Its projectiles read it every frame: those still flying end with it.
  g_hooks.endprojectiles(weapon);
  vk_mem_dealloc(weapon, VK_HERE);
}

void vk_weapon_addref(vk_tweapon *weapon) {
  if (weapon) weapon->ref++;
}
int vk_weapon_getref(vk_tweapon *weapon) { return weapon ? weapon->ref : 0; }
void *vk_weapon_getparentclass(vk_tweapon *weapon) { return weapon ? weapon->parentclass.get() : nullptr; }
void vk_weapon_setparentclass(vk_tweapon *weapon, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (weapon == nullptr) return;
  weapon->parentclass = parentclass;
  weapon->deleteparentclass = deleteparentclass;
}

// ---------------------------------------------------------------------------------------------
// The owner's script

namespace {

// The class is read from the owner at each call, so a change of actor takes effect at once here,
// while the stored labels stay those of the last install. The weapon must not be null: callers
// test it first.
vk_tpim *ownerclass(vk_tweapon *weapon) {
  vk_tactor *owner = weapon->actor;
  return owner ? owner->pimclass.get() : nullptr;
}

// Runs a label of the owner's class inside its own variable set; push puts the arguments on the
// data stack (only when the label runs).
template <typename P>
void runowner(vk_tweapon *weapon, int label, P push) {
  vk_tpim *c = ownerclass(weapon);
  // Leaving before push matters: arguments pushed for a label that does not run would stay on the
  // data stack.
  if (c == nullptr || label < 0) return;
  vk_tactor *owner = weapon->actor;
  // The variable set and the class are kept in locals, so the save after the script goes to the
  // set that was restored, even if the script gives the weapon another owner.
  void *vars = owner->clonedvar;
  if (vars) vk_pim_restoreclonedvar(c, vars);
  push();
  vk_pim_execute(c, label, 0, 0.0f, nullptr);
  // Without this save, whatever the script changed in its variables would be lost at the next
  // restore.
  if (vars) vk_pim_clonevar(c, vars);
}

void nothing() {}

}  // namespace

// Must be called again after the owner or its class changes, since the labels are addresses inside
// that class. With no class the labels keep their earlier values.
void vk_weapon_install(vk_tweapon *weapon) {
  if (weapon == nullptr) return;
  vk_tpim *c = ownerclass(weapon);
  if (c) {
    weapon->firelabel = vk_pim_getlabeladdress(c, "weapon_fire");
    weapon->enablelabel = vk_pim_getlabeladdress(c, "weapon_enable");
    weapon->disablelabel = vk_pim_getlabeladdress(c, "weapon_disable");
    // Runs after the three labels are stored, so a "weapon_install" that enables or disables the
    // weapon already reaches the matching functions. The weapon's address is its one argument.
    runowner(weapon, vk_pim_getlabeladdress(c, "weapon_install"), [&] { vk_pim_pushvoid(weapon); });
  }
  weapon->lastfiretype = vk_weapon_firetypenone;
}

void vk_weapon_uninstall(vk_tweapon *weapon) {
  if (weapon == nullptr) return;
  vk_tpim *c = ownerclass(weapon);
  if (c) runowner(weapon, vk_pim_getlabeladdress(c, "weapon_uninstall"), nothing);
}

void vk_weapon_enable(vk_tweapon *weapon) {
  if (weapon == nullptr || !(weapon->flags & vk_weapon_flagdisabled)) return;
  // The flag changes before the script runs, so "weapon_enable" already sees the weapon enabled.
  // The test above makes a repeated call do nothing. vk_weapon_disable follows the same order.
  weapon->flags &= ~static_cast<uint32_t>(vk_weapon_flagdisabled);
  runowner(weapon, weapon->enablelabel, nothing);
}

void vk_weapon_disable(vk_tweapon *weapon) {
  if (weapon == nullptr || (weapon->flags & vk_weapon_flagdisabled)) return;
  weapon->flags |= vk_weapon_flagdisabled;
  runowner(weapon, weapon->disablelabel, nothing);
}

int vk_weapon_isenabled(vk_tweapon *weapon) {
  return weapon && !(weapon->flags & vk_weapon_flagdisabled) ? 1 : 0;
}

void vk_weapon_manage(vk_tweapon *weapon) {
  if (weapon == nullptr) return;
  // The sum is unsigned and loses its top bit, so the counter wraps to a small value and never
  // turns negative: 0x7fffffff plus 16 ms gives 0x8000000f, stored as 15.
  uint32_t counter = static_cast<uint32_t>(weapon->firecounter) + static_cast<uint32_t>(vk_sys_gettimer());
  weapon->firecounter = static_cast<int32_t>(counter & 0x7fffffffu);
}

// ---------------------------------------------------------------------------------------------
// Firing

namespace {

// A sound of the weapon at the shooter, heard from the level's camera.
void playsound(vk_tweapon *weapon, vk_tactor *shooter, const char *name) {
  // The zeros stand as the listener's position and angles if the camera hook writes nothing.
  float listener[3] = {0, 0, 0};
  int ang[3] = {0, 0, 0};
  g_hooks.getcamera(listener, ang);
  float x = 0, y = 0, z = 0;
  vk_actor_getpos(shooter, &x, &y, &z);
  g_hooks.playsound3d(name, listener[0], listener[1], listener[2], ang[0], ang[1], ang[2], x, y, z, 255, 256,
                      weapon->sounddistance, 0);
}

}  // namespace

void vk_weapon_fire(vk_tweapon *weapon, float posx, float posy, float posz, int angx, int angy, int angz) {
  if (weapon == nullptr) return;
  weapon->lastfiretype = vk_weapon_firetypenone;
  if (weapon->flags & vk_weapon_flagdisabled) return;
  // The script runs for each request to an enabled weapon, before the model, rate and magazine
  // tests, so it also runs when the shot then waits or finds the magazine empty. What it changes
  // in the weapon counts for this same shot. The position, angy and angz serve the script alone;
  // only angx also bends the shot.
  runowner(weapon, weapon->firelabel, [&] {
    vk_pim_pushfloat(posx);
    vk_pim_pushfloat(posy);
    vk_pim_pushfloat(posz);
    vk_pim_pushint(angx);
    vk_pim_pushint(angy);
    vk_pim_pushint(angz);
  });
  vk_tautomat *automat = weapon->automat;
  vk_tactor *shooter = vk_automat_getptractor(automat);
  if (shooter == nullptr) return;
  // A projectile model outside the installed level's fires nothing and changes nothing.
  int nbmodel = g_hooks.getnbmodel();
  if (weapon->projectilemodel < 0 || weapon->projectilemodel >= nbmodel) {
    vk_pim_executionerror(VK_HERE);
    return;
  }
  // With a frequency of 500, a counter of 499 waits and 500 fires. A refused request leaves the
  // counter running, so holding fire down does not delay the next shot.
  if (weapon->firecounter < weapon->frequency) {
    weapon->lastfiretype = vk_weapon_firetypewait;
    return;
  }
  // Reset before the magazine test, so the empty sound is held to the same rate as real shots.
  weapon->firecounter = 0;
  if (weapon->nbfirstproj != 0) {
    if (weapon->nbproj == 0) {
      if (weapon->soundempty[0]) playsound(weapon, shooter, weapon->soundempty);
      weapon->lastfiretype = vk_weapon_firetypeempty;
      return;
    }
    weapon->nbproj--;
  }
  // The muzzle: the projectile position from the head, turned by the shooter's angles with its
  // pitch raised by its head's and by angx.
  float headheight = vk_automat_getheadheight(automat);
  // Taking the head height off makes the offset relative to the head, so the turn pivots there; it
  // is added back when the projectile is placed. With a head height of -170 and a stored y of
  // -150, vy is 20, and with no rotation the projectile leaves at y + 20 - 170, that is y - 150.
  float vx = weapon->projectilepos[0], vy = weapon->projectilepos[1] - headheight, vz = weapon->projectilepos[2];
  int ax, ay, az, hx, hy, hz;
  vk_actor_getang(shooter, &ax, &ay, &az);
  vk_actor_getheadang(shooter, &hx, &hy, &hz);
  int pitch = ax + hx + angx;
  // The shooter takes the aiming pitch only while the vector is transformed. Without the second
  // setang its body would stay tilted, and each shot would add to the pitch. With ax 0, hx 512 and
  // angx 100, the pitch is 612.
  vk_actor_setang(shooter, pitch, ay, az);
  vk_actor_transformvector3d(shooter, &vx, &vy, &vz);
  vk_actor_setang(shooter, ax, ay, az);
  float x, y, z;
  vk_actor_getpos(shooter, &x, &y, &z);
  // The projectile gets the same pitch that turned the muzzle, so its direction and its starting
  // point agree.
  g_hooks.createprojectile(weapon->projectilemodel, weapon, weapon->projectileclass, weapon->projectileinstalllabel,
                           weapon->projectileuninstalllabel, weapon->projectilemanagelabel, x + vx,
                           y + vy + headheight, z + vz, pitch, ay, az);
  playsound(weapon, shooter, weapon->soundfire);
  weapon->lastfiretype = vk_weapon_firetypeproj;
}

// ---------------------------------------------------------------------------------------------
// The automaton's own weapon

void vk_weapon_setkeys(vk_tweapon *weapon, const vk_tautomatweaponkeys *keys) {
  // Fields with side effects go through their setters, the others are stored directly. The
  // particle bundles are not among the keys and keep their values.
  if (weapon == nullptr || keys == nullptr) return;
  weapon->projectilemodel = keys->projectilemodel;
  // Also sets the fire counter to 0, so the first shot waits one full interval.
  vk_weapon_setfrequency(weapon, keys->frequency);
  vk_weapon_setprojectilepos(weapon, keys->projectileposx, keys->projectileposy, keys->projectileposz);
  vk_weapon_setprojectileclass(weapon, static_cast<vk_tpim *>(keys->projectileclass.get()));
  weapon->power = keys->power;
  vk_weapon_setprojectiledisplay(weapon, keys->displayproj);
  weapon->projectilelife = keys->projlife;
  weapon->projectilespeed = keys->projspeed;
  weapon->projectilespeedenergylost = keys->projspeedenergylost;
  weapon->projectilegravityspeed = keys->projgravityspeed;
  weapon->projectilegravityfactor = keys->projgravityfactor;
  weapon->projectilegravityenergylost = keys->projgravityenergylost;
  weapon->projectiledamagedistance = keys->projdamagedistance;
  weapon->sounddistance = keys->sounddistance;
  vk_str_copy(weapon->soundfire, keys->soundfire);
  vk_str_copy(weapon->soundempty, keys->soundempty);
  vk_str_copy(weapon->soundrebound, keys->soundrebound);
  vk_str_copy(weapon->soundimpact, keys->soundimpact);
  vk_str_copy(weapon->soundhit, keys->soundhit);
  vk_weapon_setnbfirstproj(weapon, keys->nbproj);
}

vk_tweapon *vk_weapon_getcurrent(vk_tautomat *automat) {
  return vk_automat_getindexedweapon(automat, vk_automat_getcurrentweapon(automat));
}

namespace {

void setname(vk_tweapon *weapon, const char *name) { vk_weapon_setname(weapon, name); }
const char *getname(vk_tweapon *weapon) { return vk_weapon_getname(weapon); }
int getnbproj(vk_tweapon *weapon) { return vk_weapon_getnbproj(weapon); }

}  // namespace

void vk_weapon_link() {
  // Starts from the automatons' present table, so the entries not set below are handed back as
  // they were.
  vk_tautomathooks h = vk_automatprivate_hooks;
  h.newweapon = vk_weapon_new;
  h.freeweapon = vk_weapon_free;
  h.setweaponname = setname;
  h.getweaponname = getname;
  h.setweaponautomat = vk_weapon_setptrautomat;
  h.setweaponactor = vk_weapon_setptractor;
  h.setweaponkeys = vk_weapon_setkeys;
  h.installweapon = vk_weapon_install;
  h.manageweapon = vk_weapon_manage;
  h.getweaponnbproj = getnbproj;
  h.fireweapon = vk_weapon_fire;
  vk_automat_sethooks(&h);
}

// ---------------------------------------------------------------------------------------------
// Memory card

namespace {

// Built byte by byte, so the host's byte order and the buffer's alignment do not matter. Each byte
// is widened to unsigned before its shift, as a high first byte would not fit a signed int. 00 00
// 01 2C gives 300, FF FF FF FF gives -1.
int32_t bigendian(const uint8_t *b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                              static_cast<uint32_t>(b[2]) << 8 | b[3]);
}

}  // namespace

// Tag, two words and tag must match the offsets 0, 4, 8 and 12 read by vk_weapon_memorycardparse.
// Nothing else of the weapon is saved, so a load needs one already set up.
void vk_weapon_memorycardsave(vk_tweapon *weapon, vk_tstream *stream) {
  if (weapon == nullptr || stream == nullptr) return;
  vk_stream_writechunck(stream, "WEAP");
  vk_stream_writeint(stream, weapon->nbproj);
  vk_stream_writeint(stream, vk_weapon_isenabled(weapon));
  vk_stream_writechunck(stream, "weap");
}

// Every check comes before the first write, so a refused block leaves card untouched. A null card
// only asks whether the block is valid.
int vk_weapon_memorycardparse(const uint8_t *bytes, int size, vk_tweaponcard *card) {
  if (bytes == nullptr || size < vk_weapon_memorycardsize) return 0;
  if (memcmp(bytes, "WEAP", 4) != 0 || memcmp(bytes + 12, "weap", 4) != 0) return 0;
  int32_t enabled = bigendian(bytes + 8);
  if (enabled != 0 && enabled != 1) return 0;
  if (card) {
    card->nbproj = bigendian(bytes + 4);
    card->enabled = enabled;
  }
  return 1;
}

void vk_weapon_memorycardapply(vk_tweapon *weapon, const vk_tweaponcard *card) {
  if (weapon == nullptr || card == nullptr) return;
  // Stored directly, since vk_weapon_setnbfirstproj would also change the magazine size, and
  // before the enable or disable, so that the owner's script sees the loaded count.
  weapon->nbproj = card->nbproj;
  if (card->enabled) vk_weapon_enable(weapon);
  else vk_weapon_disable(weapon);
}

int vk_weapon_memorycardload(vk_tweapon *weapon, vk_tstream *stream) {
  if (weapon == nullptr || stream == nullptr) return 0;
  int size = vk_stream_getsize(stream), pos = vk_stream_getpos(stream);
  const uint8_t *bytes = static_cast<const uint8_t *>(vk_stream_getbuffer(stream));
  vk_tweaponcard card{};
  // The position is checked before it is used, which keeps bytes + pos inside the buffer and size
  // - pos from going negative. In a stream of 40 bytes, position 24 leaves the 16 needed, while 25
  // leaves 15 and is refused.
  if (bytes == nullptr || pos < 0 || pos > size || !vk_weapon_memorycardparse(bytes + pos, size - pos, &card)) {
    vk_winbox_printconsol("vk_weapon_memorycardload() error: no weapon block at the stream's position!");
    return 0;
  }
  // Moves past the block only on success; after an error the stream stays where it was.
  vk_stream_setpos(stream, pos + vk_weapon_memorycardsize);
  vk_weapon_memorycardapply(weapon, &card);
  return 1;
}
