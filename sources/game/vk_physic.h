// Physics bodies: a minimal physical behaviour for a hidden actor that no automaton or player
// moves. The body falls when the floor under the actor drops away, lands and follows the floor,
// pushes apart the actors it overlaps and slides along the world with the actor collision. The
// level's frame steps each managed actor's body before its automaton. Every body shares one
// physics world: the level last given to vk_physic_install.
#pragma once

#include "core/vk_types.h"

struct vk_tactor;
struct vk_tbase;

enum {
  vk_physic_flagenabled = 0x1,  // set at creation
  vk_physic_flagfalling = 0x2,
};

// Declared body types: stored for scripts, every body steps the same way.
enum {
  vk_physic_typerigidbodysphere = 0,
  vk_physic_typerigidbodycylinder = 1,
  vk_physic_typerigidbodybox = 2,
  vk_physic_typerigidbodyfull = 3,
};

struct vk_tphysic {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;               // 0 = one holder
  vk_ref<vk_tactor> actor;   // the actor refers back through its physic
  int32_t flags;             // vk_physic_flag*
  int32_t type;              // vk_physic_type*
  float cylinderradius;      // 10.0
  float sphereradius;        // 40.0
  float heightoffset;        // -80.0: the shapes' offset above the position, and the fall threshold
  float constantvelocity[2];  // x, z; added on the ground times the frame's milliseconds
  float wantedvelocity[2];    // x, z; what the current velocity approaches on the ground
  float currentvelocity[2];   // x, z; world units a millisecond
  float gravity;              // 0.002
  float fallstartspeed;
  float fallstartlevel;
  float lastfallheight;  // fall start level - floor at the last landing (negative: came down)
  int32_t fallelapsed;   // milliseconds into the current fall
};
static_assert(sizeof(vk_tphysic) == 20 * 4 && offsetof(vk_tphysic, actor) == 12 &&
                  offsetof(vk_tphysic, gravity) == 60 && offsetof(vk_tphysic, fallelapsed) == 76,
              "a body is an object header and 17 words");

vk_tphysic *vk_physic_new();
// ref - 1; below 0 the actor's physic is cleared, the parent class released and the record freed.
// The operations touch only bodies made by vk_physic_new and not yet released: a second release
// is refused with a line, the others do nothing (and give 0).
void vk_physic_free(vk_tphysic *body);
void vk_physic_addref(vk_tphysic *body);
int vk_physic_getref(vk_tphysic *body);
void *vk_physic_getparentclass(vk_tphysic *body);
void vk_physic_setparentclass(vk_tphysic *body, void *parentclass, vk_tdeleteparentclass deleteparentclass);
vk_tactor *vk_physic_getactor(vk_tphysic *body);
// Detaches the body from its previous actor; a null actor leaves it detached.
void vk_physic_setactor(vk_tphysic *body, vk_tactor *actor);
int vk_physic_gettype(vk_tphysic *body);
void vk_physic_settype(vk_tphysic *body, int type);
float vk_physic_getgravity(vk_tphysic *body);
void vk_physic_setgravity(vk_tphysic *body, float gravity);

// The physics world: the level's install and uninstall call these.
void vk_physic_install(vk_tbase *base);
void vk_physic_uninstall();
vk_tbase *vk_physic_getworld();
// The step of one body (nothing for null, detached, disabled or on a displayed actor).
void vk_physic_manage(vk_tphysic *body);

// Registers the step, install and release with the game base and the actors (the shell calls it
// at start-up).
void vk_physic_connect();

int vk_physic_importcb();
int vk_physic_ginstall();
