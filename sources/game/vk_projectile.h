// Projectiles: short-lived actors of the installed level fired by weapons. Each is a cell of the
// level's projectile list (vk_tbase::projectilexarray): an actor record followed by its flight
// state. A projectile flies straight or along a bouncing ballistic arc, damages the living actors
// it touches (directly or in an area), plays its weapon's sounds, launches its weapon's particle
// bundles and ends when it hits or when its life is over. The level's frame releases the cells
// that were marked for deletion (0x2 in the actor flags).
//
// A projectile reads its weapon's fields every frame. Freeing a weapon ends its live projectiles
// and clears their weapon (vk_projectile_forgetweapon); a projectile without a weapon is not
// stepped.
#pragma once

#include "core/vk_types.h"
#include "game/vk_actor.h"

struct vk_tweapon;
struct vk_tpim;
struct vk_tautomat;
struct vk_tparticleemitter;

enum {
  vk_projectile_flagdeleted = 0x2,  // in the actor flags: ended, released by the level's frame
};

struct vk_tprojectile {
  vk_tactor actor;  // every actor operation applies to a projectile
  vk_ref<vk_tweapon> weapon;
  int32_t age;                   // milliseconds since creation
  float directionx, directionz;  // horizontal flight direction of a ballistic projectile
  int32_t spin[3];               // angle units a millisecond, each in [-16, 16]
  float verticalspeed;           // start speed of the current arc
  float speed;                   // horizontal speed of a ballistic projectile
  float arcstartlevel;           // y where the current arc started
  int32_t arcelapsed;            // milliseconds into the current arc
};
static_assert(sizeof(vk_tprojectile) == sizeof(vk_tactor) + 11 * 4 && offsetof(vk_tprojectile, weapon) ==
                  sizeof(vk_tactor),
              "a projectile is an actor and 11 words");

// Null (and nothing runs) for a model index outside the installed level's models, a null weapon
// or no installed level (the last with an execution error).
vk_tprojectile *vk_projectile_create(int nummodel, vk_tweapon *weapon, vk_tpim *pimclass, int labelinstall,
                                     int labeluninstall, int labelmanage, float posx, float posy, float posz,
                                     int angx, int angy, int angz);
// Runs the uninstall function and marks the projectile; a projectile already marked is left alone.
void vk_projectile_delete(vk_tprojectile *projectile);
// The frame step of every projectile of the installed level.
void vk_projectile_manage();
vk_tactor *vk_projectile_getactor(vk_tprojectile *projectile);
vk_tweapon *vk_projectile_getweapon(vk_tprojectile *projectile);
// Ends every live projectile of the weapon and clears their weapon: the weapon module calls it
// when it frees a weapon.
void vk_projectile_forgetweapon(vk_tweapon *weapon);

// What the projectiles ask of the automatons and the particles. Every entry starts as the real
// operation or a stand-in; vk_projectile_sethooks copies the non-null entries (null restores them).
struct vk_tprojectilehooks {
  // Damage: the automaton loses power, from the shooter's automaton (null when none).
  void (*killlife)(vk_tautomat *automat, vk_tautomat *from, float power, int flag);
  // Launches the level's particle bundle index; the emitter or null.
  vk_tparticleemitter *(*launchbundle)(int index);
};
void vk_projectile_sethooks(const vk_tprojectilehooks *hooks);

// Registers the frame step with the game base (the shell calls it at start-up).
void vk_projectile_connect();

int vk_projectile_importcb();
int vk_projectile_ginstall();
