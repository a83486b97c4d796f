// Weapons: what an automaton's actor fires. A weapon turns a request to fire into a projectile of
// the installed level, a fire sound and a call of its owner actor's script ("weapon_fire"); it
// limits the fire rate (a frequency in milliseconds against a counter the frame advances) and,
// when it has a magazine, the number of shots. It holds the whole description of its projectiles
// (model, class, where they leave the shooter, speed, life, gravity, bounce losses, damage, area,
// particles and sounds), which the projectile module reads every frame.
//
// The owner actor's class may define "weapon_install", "weapon_uninstall", "weapon_fire",
// "weapon_enable" and "weapon_disable"; each runs with the actor's own variable set restored
// into the class and saved back afterwards. Until vk_weapon_install has looked them up, the
// labels of the three called by fire, enable and disable are -1 (nothing runs).
//
// A weapon holds no reference on its owner, automaton, class or model. Freeing a weapon ends the
// projectiles it fired that still fly and clears their weapon.
//
// Angles are 8192 units a turn; the y axis points down (a head height above the feet is negative).
#pragma once

#include <cstddef>

#include "core/vk_types.h"

struct vk_tactor;
struct vk_tautomat;
struct vk_tpim;
struct vk_tstream;
struct vk_tautomatweaponkeys;

// Outcome of the last vk_weapon_fire.
enum {
  vk_weapon_firetypenone = 0,   // disabled, no shooter, or a projectile model outside the level
  vk_weapon_firetypewait = 1,   // the frequency interval is not over
  vk_weapon_firetypeempty = 2,  // the magazine is empty
  vk_weapon_firetypeproj = 3,   // fired
};

// Bits of flags.
enum {
  vk_weapon_flagdisabled = 0x1,
  vk_weapon_flagdisplayprojectile = 0x2,
};

struct vk_tweapon {
  char name[vk_stringsize];
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  uint32_t flags;                // vk_weapon_flag*
  vk_ref<vk_tactor> actor;       // the owner: its class receives the script calls
  int32_t id;                    // free for scripts
  vk_ref<vk_tautomat> automat;   // its actor is the shooter
  vk_ref<vk_tactor> actorlink;   // free for scripts
  int32_t projectilemodel;       // index in the installed level's models
  int32_t frequency;             // milliseconds between two shots
  int32_t firecounter;           // milliseconds since the last shot or empty click, 31 bits
  float power;                   // damage of a direct hit, maximum of an area hit
  float projectilepos[3];        // where projectiles leave, in the shooter's axes from its head
  int32_t nbfirstproj;           // 0: unlimited; else the magazine size
  int32_t nbproj;                // projectiles left
  vk_ref<vk_tpim> projectileclass;
  int32_t projectileinstalllabel, projectileuninstalllabel, projectilemanagelabel;  // 0 with no class
  int32_t projectilelife;        // milliseconds
  float projectilespeed;         // units per millisecond
  float projectilespeedenergylost;    // bounce: speed -= speed / this
  float projectilegravityspeed;       // at or below 0.01: straight flight
  float projectilegravityfactor;
  float projectilegravityenergylost;  // floor bounce: vertical speed -= vertical speed / this
  float projectiledamagedistance;     // below 1: only the actor touched is damaged
  int32_t projectileparticlehit;      // particle bundle, -1 none
  int32_t projectileparticleimpact;   // particle bundle, -1 none
  float sounddistance;
  vk_tstring soundfire, soundempty, soundrebound, soundimpact, soundhit;  // empty: no sound
  int32_t firelabel, enablelabel, disablelabel;  // the owner class's functions, -1 absent
  int32_t lastfiretype;                          // vk_weapon_firetype*
  vk_ref<void> userpointer;
};
static_assert(sizeof(vk_tweapon) == 6 * vk_stringsize + 36 * 4, "a weapon is six texts and 36 words");
static_assert(offsetof(vk_tweapon, parentclass) == vk_stringsize, "the object header follows the name");
static_assert(offsetof(vk_tweapon, projectileclass) == vk_stringsize + 17 * 4, "the class follows the magazine");
static_assert(offsetof(vk_tweapon, soundfire) == vk_stringsize + 31 * 4, "the sound names follow the particles");
static_assert(offsetof(vk_tweapon, userpointer) == 6 * vk_stringsize + 35 * 4, "the user pointer closes it");

// What the weapons ask of the projectiles, the sound module and the installed level. Every entry
// starts as the module's own (for the projectiles, until their module is joined, a stand-in that
// makes none).
struct vk_tweaponhooks {
  // Creates one projectile; null when none was made.
  void *(*createprojectile)(int nummodel, vk_tweapon *weapon, vk_tpim *pimclass, int labelinstall,
                            int labeluninstall, int labelmanage, float posx, float posy, float posz, int angx,
                            int angy, int angz);
  // Ends every live projectile the weapon fired and clears their weapon (the weapon is freed).
  void (*endprojectiles)(vk_tweapon *weapon);
  int (*playsound3d)(const char *name, float listenerx, float listenery, float listenerz, int listenerangx,
                     int listenerangy, int listenerangz, float sourcex, float sourcey, float sourcez, int volume,
                     int pitch, float distance, int flag);
  // The installed level's number of models, -1 when no level is installed.
  int (*getnbmodel)();
  // The listener of the weapons' sounds: the level's camera position and angles.
  void (*getcamera)(float *pos, int *ang);
};
// Copies the hooks; a null entry, or null hooks, restores the module's own.
void vk_weapon_sethooks(const vk_tweaponhooks *hooks);

// Object protocol.
vk_tweapon *vk_weapon_new();
void vk_weapon_free(vk_tweapon *weapon);
void vk_weapon_addref(vk_tweapon *weapon);
int vk_weapon_getref(vk_tweapon *weapon);
void *vk_weapon_getparentclass(vk_tweapon *weapon);
void vk_weapon_setparentclass(vk_tweapon *weapon, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// The owner's script and firing.
void vk_weapon_install(vk_tweapon *weapon);
void vk_weapon_uninstall(vk_tweapon *weapon);
void vk_weapon_fire(vk_tweapon *weapon, float posx, float posy, float posz, int angx, int angy, int angz);
void vk_weapon_enable(vk_tweapon *weapon);
void vk_weapon_disable(vk_tweapon *weapon);
int vk_weapon_isenabled(vk_tweapon *weapon);
// Advances the fire counter by the frame's milliseconds.
void vk_weapon_manage(vk_tweapon *weapon);

// Fields.
const char *vk_weapon_getname(vk_tweapon *weapon);
void vk_weapon_setname(vk_tweapon *weapon, const char *name);
int vk_weapon_getid(vk_tweapon *weapon);
void vk_weapon_setid(vk_tweapon *weapon, int id);
void *vk_weapon_getuserpointer(vk_tweapon *weapon);
void vk_weapon_setuserpointer(vk_tweapon *weapon, void *pointer);
vk_tactor *vk_weapon_getptractor(vk_tweapon *weapon);
void vk_weapon_setptractor(vk_tweapon *weapon, vk_tactor *actor);
vk_tautomat *vk_weapon_getptrautomat(vk_tweapon *weapon);
void vk_weapon_setptrautomat(vk_tweapon *weapon, vk_tautomat *automat);
vk_tactor *vk_weapon_getactorlink(vk_tweapon *weapon);
void vk_weapon_setactorlink(vk_tweapon *weapon, vk_tactor *actor);
int vk_weapon_getnbfirstproj(vk_tweapon *weapon);
void vk_weapon_setnbfirstproj(vk_tweapon *weapon, int nbfirstproj);  // also reloads
int vk_weapon_getnbproj(vk_tweapon *weapon);
void vk_weapon_setnbproj(vk_tweapon *weapon, int nbproj);
int vk_weapon_getfrequency(vk_tweapon *weapon);
void vk_weapon_setfrequency(vk_tweapon *weapon, int frequency);  // also restarts the counter
float vk_weapon_getpower(vk_tweapon *weapon);
void vk_weapon_setpower(vk_tweapon *weapon, float power);
int vk_weapon_getlastfiretype(vk_tweapon *weapon);
void vk_weapon_setlastfiretype(vk_tweapon *weapon, int lastfiretype);
float vk_weapon_getsounddistance(vk_tweapon *weapon);
void vk_weapon_setsounddistance(vk_tweapon *weapon, float distance);
int vk_weapon_getprojectilemodel(vk_tweapon *weapon);
void vk_weapon_setprojectilemodel(vk_tweapon *weapon, int nummodel);
vk_tpim *vk_weapon_getprojectileclass(vk_tweapon *weapon);
// Also looks up the class's "install", "uninstall" and "manage" (0 each with no class).
void vk_weapon_setprojectileclass(vk_tweapon *weapon, vk_tpim *pimclass);
int vk_weapon_getprojectiledisplay(vk_tweapon *weapon);
void vk_weapon_setprojectiledisplay(vk_tweapon *weapon, int flag);
void vk_weapon_getprojectilepos(vk_tweapon *weapon, float *posx, float *posy, float *posz);
void vk_weapon_setprojectilepos(vk_tweapon *weapon, float posx, float posy, float posz);
int vk_weapon_getprojectilelife(vk_tweapon *weapon);
void vk_weapon_setprojectilelife(vk_tweapon *weapon, int life);
int vk_weapon_getprojectileparticlehit(vk_tweapon *weapon);
void vk_weapon_setprojectileparticlehit(vk_tweapon *weapon, int bundle);
int vk_weapon_getprojectileparticleimpact(vk_tweapon *weapon);
void vk_weapon_setprojectileparticleimpact(vk_tweapon *weapon, int bundle);
#define VK_WEAPON_FLOATFIELDS(X)                                                                   \
  X(projectilespeed) X(projectilespeedenergylost) X(projectilegravityspeed) X(projectilegravityfactor) \
  X(projectilegravityenergylost) X(projectiledamagedistance)
#define VK_WEAPON_SOUNDS(X) X(soundfire) X(soundempty) X(soundrebound) X(soundimpact) X(soundhit)
#define VK_WEAPON_DECLAREFLOAT(f)              \
  float vk_weapon_get##f(vk_tweapon *weapon); \
  void vk_weapon_set##f(vk_tweapon *weapon, float value);
#define VK_WEAPON_DECLARESOUND(f)                    \
  const char *vk_weapon_get##f(vk_tweapon *weapon); \
  void vk_weapon_set##f(vk_tweapon *weapon, const char *name);
VK_WEAPON_FLOATFIELDS(VK_WEAPON_DECLAREFLOAT)
VK_WEAPON_SOUNDS(VK_WEAPON_DECLARESOUND)
#undef VK_WEAPON_DECLAREFLOAT
#undef VK_WEAPON_DECLARESOUND

// The automaton's current weapon; null when its index lies outside the automaton's list (-1, or
// past the end after a deletion), which counts as no weapon: what its states fire with.
vk_tweapon *vk_weapon_getcurrent(vk_tautomat *automat);

// Fills a weapon from an automaton's "autoweapon" keys (the magazine through setnbfirstproj).
void vk_weapon_setkeys(vk_tweapon *weapon, const vk_tautomatweaponkeys *keys);

// The memory card's block of one weapon: "WEAP", int32 projectiles left, int32 enabled (1/0),
// "weap" (big-endian words). A load stores the projectiles left, then enables or disables the
// weapon (its owner's script runs on a change only). vk_weapon_memorycardload reads from the
// stream and answers 1, or 0 with one line when the block is not there (nothing changed).
enum { vk_weapon_memorycardsize = 16 };
struct vk_tweaponcard {
  int32_t nbproj;
  int32_t enabled;
};
void vk_weapon_memorycardsave(vk_tweapon *weapon, vk_tstream *stream);
int vk_weapon_memorycardload(vk_tweapon *weapon, vk_tstream *stream);
// For a reader that checks a whole save before it changes anything: the block's values from its
// 16 bytes (0 when they are not a block), and their application to a weapon.
int vk_weapon_memorycardparse(const uint8_t *bytes, int size, vk_tweaponcard *card);
void vk_weapon_memorycardapply(vk_tweapon *weapon, const vk_tweaponcard *card);

// Joins the weapons to the automatons (the weapon hooks of their module).
void vk_weapon_link();

// Script binding.
int vk_weapon_importcb();
int vk_weapon_ginstall();
