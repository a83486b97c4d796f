// Automatons: the artificial intelligence of one actor of the installed level. A state machine of
// 15 states and 13 message handlers makes the actor sleep, wander, chase and flee, jump and fall,
// fight, fire its weapons and follow paths; its settings come from the actor's field keys when it
// is bound (vk_automat_setptractor). Once per frame the base runs vk_automat_manage on every
// automaton in range: collisions between actors, weapon timers, the floor and falls, the target,
// the queued messages of the automatons' channel, walk-back and auto-sleep, one state handler, the
// group animation, the displayed angles and the smoothed motion. One family table (who searches
// and who answers whom) and one message identifier serve every automaton.
//
// Angles are 8192 units a turn. The y axis points down: a height above the feet is negative.
//
// The automatons reach the game base, its actors, their players, weapons and models only through
// the hooks below (vk_automat_sethooks), which those modules fill when they install. Until then
// every hook is a stand-in: no base (new refuses), no actor in the base, nothing seen, nothing
// heard, no message queue, no weapon made, no player.
#pragma once

#include <cstddef>

#include "core/vk_types.h"

struct vk_tactor;
struct vk_tplayer;
struct vk_tweapon;
struct vk_tpathfind;
struct vk_tfield;
struct vk_tautomat;

enum {
  vk_automat_statesleep = 0,
  vk_automat_statewait = 1,
  vk_automat_statewalk = 2,
  vk_automat_stateturnwalk = 3,
  vk_automat_statejump = 4,
  vk_automat_staterun = 5,
  vk_automat_stateturnrun = 6,
  vk_automat_staterunpathfind = 7,
  vk_automat_stateturnrunpathfind = 8,
  vk_automat_statefight = 9,
  vk_automat_statefire = 10,
  vk_automat_stateprotect = 11,
  vk_automat_statehit = 12,
  vk_automat_statedeath = 13,
  vk_automat_statedead = 14,
  vk_automat_numstate = 15,
};

enum {
  vk_automatmessage_disable = 0,
  vk_automatmessage_sleep = 1,
  vk_automatmessage_wait = 2,
  vk_automatmessage_anim = 3,
  vk_automatmessage_killlife = 4,
  vk_automatmessage_settarget = 5,
  vk_automatmessage_movetoactor = 6,
  vk_automatmessage_movetopos = 7,
  vk_automatmessage_followpath = 8,
  vk_automatmessage_turntoang = 9,
  vk_automatmessage_turntoactor = 10,
  vk_automatmessage_turntopos = 11,
  vk_automatmessage_fire = 12,
  vk_automatmessage_number = 13,
  vk_automatmessage_flagrun = 0x1,
  vk_automatmessage_flagfire = 0x2,
  vk_automatmessage_flagfollowfloor = 0x4,
};

enum {
  vk_automatgroupanim_wait,
  vk_automatgroupanim_waitweapon,
  vk_automatgroupanim_walk,
  vk_automatgroupanim_walkdown,
  vk_automatgroupanim_walkleft,
  vk_automatgroupanim_walkright,
  vk_automatgroupanim_walkupleft,
  vk_automatgroupanim_walkdownleft,
  vk_automatgroupanim_walkupright,
  vk_automatgroupanim_walkdownright,
  vk_automatgroupanim_walkweapon,
  vk_automatgroupanim_walkdownweapon,
  vk_automatgroupanim_walkleftweapon,
  vk_automatgroupanim_walkrightweapon,
  vk_automatgroupanim_walkupleftweapon,
  vk_automatgroupanim_walkdownleftweapon,
  vk_automatgroupanim_walkuprightweapon,
  vk_automatgroupanim_walkdownrightweapon,
  vk_automatgroupanim_jumpstart,
  vk_automatgroupanim_jump,
  vk_automatgroupanim_jumpend,
  vk_automatgroupanim_run,
  vk_automatgroupanim_rundown,
  vk_automatgroupanim_runleft,
  vk_automatgroupanim_runright,
  vk_automatgroupanim_runupleft,
  vk_automatgroupanim_rundownleft,
  vk_automatgroupanim_runupright,
  vk_automatgroupanim_rundownright,
  vk_automatgroupanim_runweapon,
  vk_automatgroupanim_rundownweapon,
  vk_automatgroupanim_runleftweapon,
  vk_automatgroupanim_runrightweapon,
  vk_automatgroupanim_runupleftweapon,
  vk_automatgroupanim_rundownleftweapon,
  vk_automatgroupanim_runuprightweapon,
  vk_automatgroupanim_rundownrightweapon,
  vk_automatgroupanim_turnleft,
  vk_automatgroupanim_turnright,
  vk_automatgroupanim_turnleftweapon,
  vk_automatgroupanim_turnrightweapon,
  vk_automatgroupanim_fight,
  vk_automatgroupanim_protect,
  vk_automatgroupanim_hit,
  vk_automatgroupanim_death,
  vk_automatgroupanim_dead,
  vk_automatgroupanim_number,
};

enum {
  vk_automatfamily_flagenemi = 0x1,   // an attack by that family is answered
  vk_automatfamily_flagsearch = 0x2,  // that family's members are searched as targets
};

// Bits of flags.
enum {
  vk_automat_flagenabled = 0x1,
  vk_automat_flagagressive = 0x2,
  vk_automat_flaglooktarget = 0x4,
  vk_automat_flagwaitturntarget = 0x8,
  vk_automat_flagfirewhenrun = 0x10,
  vk_automat_flagnodeleg = 0x20,
  vk_automat_flagperpendicularangx = 0x40,
  vk_automat_flagperpendicularangz = 0x80,
  vk_automat_flaghiddenwhendead = 0x100,
};

// Actor flag set on both actors of an actor-to-actor collision.
enum { vk_automat_actorflagcollision = 0x8 };

struct vk_tautomat {
  vk_ref<vk_tactor> actor;
  vk_ref<vk_tplayer> player;  // set by the player module
  uint32_t flags;
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  int32_t state;
  int32_t currentgroupanim;  // handed to the actor last
  int32_t nextgroupanim;     // wanted this frame
  vk_ref<void> userpointer;
  float firstlife;
  float life;
  int32_t family;
  vk_ref<vk_tautomat> target;
  float targetdistance2d;
  float targetdistance3d;
  int32_t angx, angy, angz;  // the heading; angy is the walking direction
  int32_t targetangx, targetdeltaangx, targetangy, targetdeltaangy;
  int32_t goalangx, goalangy, goalangz;
  float headheight;  // eyes above the position (negative: above)
  float headstandardheight;
  float visibilityradius;
  float speedwalk, speedwalkdown, speedwalkleft, speedwalkright;  // units per millisecond
  float speedrun, speedrundown, speedrunleft, speedrunright;
  float runlimit;
  float power;
  float colsphere;
  float colcylinder;
  float colposition;  // collision height from the position, also the fall threshold
  int32_t nbweapon;
  vk_ref<void> weapon;  // nbweapon vk_tweapon references
  int32_t currentweapon;  // -1: none
  vk_ref<vk_tpathfind> pathfind;
  int32_t currentnode;
  int32_t targetnode;
  float speedrot;  // angle units per millisecond
  float jumpsize;
  float gravity;
  float distancetargetfight;
  float distancetargetdetectmin;
  float distancetargetdetectmax;
  int32_t visionanglemax;
  float distancetargetlost;
  int32_t fireanglemax;
  float wantedspeedx, wantedspeedz;  // asked by the handler this frame
  float inertiax, inertiaz;          // smoothed velocity applied
  float jumpstartlevel, jumpstartspeed;
  float lastjumplevel;
  int32_t jumpcount;  // milliseconds since the fall or jump started
  int32_t groupanim[vk_automatgroupanim_number];
  float arearadius;         // below 1: off
  float autosleepdistance;  // below 1: off
  int32_t soundvolume;
  int32_t soundpitch;
  float sounddistance;
  vk_tstring soundsurprise, soundfight, soundfire, soundtalk, soundruntalk, soundhappy, soundhit, sounddead;
};
static_assert(sizeof(vk_tautomat) == 116 * 4 + 8 * vk_stringsize, "an automaton is 116 words and eight texts");
static_assert(offsetof(vk_tautomat, groupanim) == 65 * 4, "the group animations follow the jump record");
static_assert(offsetof(vk_tautomat, soundsurprise) == 116 * 4, "the sound names close the record");

// Handlers: a state handler runs once a frame; a message handler answers non-zero to keep its
// message queued (it then runs again next frame), 0 once it has removed it.
typedef void (*vk_tautomatstatehandler)(vk_tautomat *automat);
typedef int (*vk_tautomatmessagehandler)(vk_tautomat *automat, void *message);

// What a weapon made by the "autoweapon" key is given, read from the actor's field.
struct vk_tautomatweaponkeys {
  int projectilemodel;  // the base's model index, -1 when absent
  int frequency;
  float projectileposx, projectileposy, projectileposz;
  vk_ref<void> projectileclass;  // the loaded script class, null when absent
  float power;
  int displayproj;
  int projlife;
  float projspeed, projspeedenergylost, projgravityspeed, projgravityfactor, projgravityenergylost;
  float projdamagedistance;
  float sounddistance;
  vk_tstring soundfire, soundempty, soundrebound, soundimpact, soundhit;
  int nbproj;
};

// What the automatons ask of the game base, its actors, players, weapons and models.
struct vk_tautomathooks {
  // The base.
  void *(*getinstalledbase)();
  int (*getnbactor)();
  vk_tactor *(*getindexedactor)(int index);  // base order
  void (*getcamerapos)(float *x, float *y, float *z);
  int (*issectorlinked)(int sector, int othersector);
  vk_tpathfind *(*getnamedpathfind)(const char *name);
  int (*getnamedmodelindex)(const char *name);  // -1 when absent
  void *(*getnamedclass)(const char *name);
  // Tests the line from a point to an end with a cylinder; non-zero when something is hit.
  int (*testcol3dcylinder)(int id, float x, float y, float z, float radius, float endx, float endy, float endz,
                           int flag);
  // The actor.
  vk_tautomat *(*getautomat)(vk_tactor *actor);
  void (*setautomat)(vk_tactor *actor, vk_tautomat *automat);
  vk_tfield *(*getfield)(vk_tactor *actor);
  void (*getpos)(vk_tactor *actor, float *x, float *y, float *z);
  void (*setpos)(vk_tactor *actor, float x, float y, float z);
  void (*getfirstpos)(vk_tactor *actor, float *x, float *y, float *z);
  // The collision position (its y is the floor left by the last 2D collision test) and normal.
  void (*getcolpos)(vk_tactor *actor, float *x, float *y, float *z);
  void (*getcolnormal)(vk_tactor *actor, float *x, float *y, float *z);
  void (*getang)(vk_tactor *actor, int *angx, int *angy, int *angz);
  void (*setang)(vk_tactor *actor, int angx, int angy, int angz);
  void (*interpolang)(vk_tactor *actor, int angx, int angy, int angz, int step);
  int (*getsector)(vk_tactor *actor);
  int (*getcolid)(vk_tactor *actor);
  int (*isdisplayed)(vk_tactor *actor);
  void (*addflag)(vk_tactor *actor, int flag);
  int (*getlastcollision)(vk_tactor *actor);
  int (*getmodelindex)(vk_tactor *actor);
  // Collision of two actors' cylinders, the second pushed out; non-zero when they met.
  int (*recalecol2dactor)(vk_tactor *actor, vk_tactor *other);
  void (*move)(vk_tactor *actor, float dx, float dy, float dz);
  void (*testcol2d)(vk_tactor *actor, int id, float colposition, float colcylinder, float colsphere);
  float (*getactordistance2d)(vk_tactor *actor, vk_tactor *other);
  float (*getactordistance3d)(vk_tactor *actor, vk_tactor *other);
  void (*getactorangdelta)(vk_tactor *actor, vk_tactor *other, int *angx, int *deltaangx, int *angy, int *deltaangy);
  int (*checkactorvisible)(vk_tactor *actor, vk_tactor *other, float distancemin, float distancemax, int anglemax,
                           float headheight, float otherheadheight, float radius, int colid, int flag);
  void (*playsound)(vk_tactor *actor, const char *name, int volume, int pitch, float distance, int flag);
  // The actor's model's group animations.
  int (*getnamedgroupanim)(vk_tactor *actor, const char *name);  // -1 when absent
  int (*getnbgroupanim)(vk_tactor *actor);
  int (*getrandomgroupanim)(vk_tactor *actor, int group);
  void (*setnextanim)(vk_tactor *actor, int anim);
  int (*getanimevent)(vk_tactor *actor);
  // The actor's message queue.
  void *(*getnextmessage)(vk_tactor *actor, int *type, int *priority, int *id);
  int (*popmessage)(vk_tactor *actor, int id);
  void (*freemessage)(vk_tactor *actor, int priority);
  void *(*pushmessage)(vk_tactor *actor, int type, int priority, int id);
  void (*writemessageint)(void *message, int slot, int value);
  void (*writemessagefloat)(void *message, int slot, float value);
  void (*writemessagevoid)(void *message, int slot, void *value);
  // Players.
  int (*isplayerenabled)(vk_tplayer *player);
  void (*freeplayer)(vk_tplayer *player);
  // Makes a player for the actor and attaches it to the actor's automaton.
  void (*createplayer)(vk_tactor *actor);
  // Weapons.
  vk_tweapon *(*newweapon)();
  void (*freeweapon)(vk_tweapon *weapon);
  void (*setweaponname)(vk_tweapon *weapon, const char *name);
  const char *(*getweaponname)(vk_tweapon *weapon);
  void (*setweaponautomat)(vk_tweapon *weapon, vk_tautomat *automat);
  void (*setweaponactor)(vk_tweapon *weapon, vk_tactor *actor);
  void (*setweaponkeys)(vk_tweapon *weapon, const vk_tautomatweaponkeys *keys);
  void (*installweapon)(vk_tweapon *weapon);
  void (*manageweapon)(vk_tweapon *weapon);
  int (*getweaponnbproj)(vk_tweapon *weapon);
  void (*fireweapon)(vk_tweapon *weapon, float x, float y, float z, int angx, int angy, int angz);
  // The slots of a queued message.
  int (*readmessageint)(void *message, int slot);
  float (*readmessagefloat)(void *message, int slot);
  void *(*readmessagevoid)(void *message, int slot);
  // More of the actor: the position before the last move, the position made the collision
  // position and the previous one, a turn of the displayed angles, the angles toward a point,
  // hiding, and clearing the animation event bits.
  void (*getpreviouspos)(vk_tactor *actor, float *x, float *y, float *z);
  void (*resetpos)(vk_tactor *actor);
  void (*addang)(vk_tactor *actor, int angx, int angy, int angz);
  void (*getangdelta)(vk_tactor *actor, float x, float y, float z, int *angx, int *deltaangx, int *angy,
                      int *deltaangy);
  void (*setdisplayoff)(vk_tactor *actor);
  void (*resetanimevent)(vk_tactor *actor);
  // The attached player is hit.
  void (*hitplayer)(vk_tplayer *player);
};
// Copies the hooks (a null entry, or null hooks, keeps the stand-in).
void vk_automat_sethooks(const vk_tautomathooks *hooks);

// Object protocol and binding.
vk_tautomat *vk_automat_new();
void vk_automat_free(vk_tautomat *automat);
void vk_automat_addref(vk_tautomat *automat);
int vk_automat_getref(vk_tautomat *automat);
void *vk_automat_getparentclass(vk_tautomat *automat);
void vk_automat_setparentclass(vk_tautomat *automat, void *parentclass, vk_tdeleteparentclass deleteparentclass);
void vk_automat_setptractor(vk_tautomat *automat, vk_tactor *actor);
vk_tactor *vk_automat_getptractor(vk_tautomat *automat);
vk_tplayer *vk_automat_getptrplayer(vk_tautomat *automat);
// Where the player module attaches its player (not script-visible).
void vk_automat_setptrplayer(vk_tautomat *automat, vk_tplayer *player);
// Joins the automatons to the game base and the actors: the hooks answered by them, the actors'
// automaton creation and release, the base frame's automaton step.
void vk_automat_install();
// The module's uninstall: empties the family table.
void vk_automat_uninstall();

// Handler tables. The test setter replaces what vk_automat_new fills them with (null tables
// restore the module's own handlers).
void vk_automat_sethandlers(const vk_tautomatstatehandler *states, const vk_tautomatmessagehandler *messages);
vk_tautomatstatehandler vk_automat_getstatehandler(int state);        // null outside 0..14
vk_tautomatmessagehandler vk_automat_getmessagehandler(int type);     // null outside 0..12

// The message identifier: the channel of the automatons' messages.
int vk_automat_getmessageid();
void vk_automat_setmessageid(int id);

// The family table.
int vk_automat_insertfamily();
void vk_automat_freefamily();
int vk_automat_getnbfamily();
int vk_automat_getfamilyflag(int family, int targetfamily);
void vk_automat_setfamilyflag(int family, int targetfamily, int flag);

// Weapons.
vk_tweapon *vk_automat_insertweapon(vk_tautomat *automat, const char *name);
void vk_automat_deleteweapon(vk_tautomat *automat, int numweapon);
void vk_automat_freeweapon(vk_tautomat *automat);
int vk_automat_getnbweapon(vk_tautomat *automat);
vk_tweapon *vk_automat_getindexedweapon(vk_tautomat *automat, int numweapon);
vk_tweapon *vk_automat_getnamedweapon(vk_tautomat *automat, const char *name);
int vk_automat_getweaponindex(vk_tautomat *automat, vk_tweapon *weapon);
int vk_automat_getcurrentweapon(vk_tautomat *automat);
void vk_automat_setcurrentweapon(vk_tautomat *automat, int currentweapon);
// At least one weapon, a current one inside the list, and projectiles left in it.
int vk_automat_isarmed(vk_tautomat *automat);

// The frame.
void vk_automat_manage(vk_tautomat *automat);
int vk_automat_managemessage(vk_tautomat *automat);
vk_tautomat *vk_automat_checktarget(vk_tautomat *automat);
void vk_automat_updategroupanim(vk_tautomat *automat);
// The smoothed motion of one frame of t milliseconds (the frame's last step): the actor is moved
// by the sums and tested against the level.
void vk_automat_managemotion(vk_tautomat *automat, int t);

// States and settings used by the frame and the scripts.
void vk_automat_sleep(vk_tautomat *automat);
void vk_automat_unsleep(vk_tautomat *automat);
int vk_automat_issleeping(vk_tautomat *automat);
void vk_automat_setfamily(vk_tautomat *automat, int family);
void vk_automat_setarearadius(vk_tautomat *automat, float radius);
void vk_automat_setautosleepdistance(vk_tautomat *automat, float distance);
void vk_automat_setfirstlife(vk_tautomat *automat, float firstlife);
int vk_automat_getgroupanim(vk_tautomat *automat, int numgroupanim);
void vk_automat_setgroupanim(vk_tautomat *automat, int numgroupanim, int numanim);
void vk_automat_setang(vk_tautomat *automat, int angx, int angy, int angz);
void vk_automat_getang(vk_tautomat *automat, int *angx, int *angy, int *angz);
void vk_automat_playsound(vk_tautomat *automat, const char *name);

// Operations that read or write one field of the record (null: 0, nothing written).
#define VK_AUTOMAT_FLOATFIELDS(X)                                                                              \
  X(life) X(headheight) X(headstandardheight) X(visibilityradius) X(speedwalk) X(speedwalkdown) X(speedwalkleft) \
  X(speedwalkright) X(speedrun) X(speedrundown) X(speedrunleft) X(speedrunright) X(runlimit) X(power)         \
  X(colcylinder) X(colsphere) X(colposition) X(speedrot) X(jumpsize) X(gravity) X(distancetargetfight)       \
  X(distancetargetdetectmin) X(distancetargetdetectmax) X(distancetargetlost) X(sounddistance)
#define VK_AUTOMAT_INTFIELDS(X) \
  X(visionanglemax) X(fireanglemax) X(soundvolume) X(soundpitch) X(state) X(nextgroupanim)
#define VK_AUTOMAT_SOUNDS(X) \
  X(soundsurprise) X(soundfight) X(soundfire) X(soundtalk) X(soundruntalk) X(soundhappy) X(soundhit) X(sounddead)
#define VK_AUTOMAT_DECLAREFLOAT(f)                \
  float vk_automat_get##f(vk_tautomat *automat); \
  void vk_automat_set##f(vk_tautomat *automat, float value);
#define VK_AUTOMAT_DECLAREINT(f)                \
  int vk_automat_get##f(vk_tautomat *automat); \
  void vk_automat_set##f(vk_tautomat *automat, int value);
#define VK_AUTOMAT_DECLARESOUND(f) void vk_automat_set##f(vk_tautomat *automat, const char *name);
VK_AUTOMAT_FLOATFIELDS(VK_AUTOMAT_DECLAREFLOAT)
VK_AUTOMAT_INTFIELDS(VK_AUTOMAT_DECLAREINT)
VK_AUTOMAT_SOUNDS(VK_AUTOMAT_DECLARESOUND)
#undef VK_AUTOMAT_DECLAREFLOAT
#undef VK_AUTOMAT_DECLAREINT
#undef VK_AUTOMAT_DECLARESOUND
void *vk_automat_getuserpointer(vk_tautomat *automat);
void vk_automat_setuserpointer(vk_tautomat *automat, void *pointer);
vk_tautomat *vk_automat_gettarget(vk_tautomat *automat);
void vk_automat_settarget(vk_tautomat *automat, vk_tautomat *target);
vk_tpathfind *vk_automat_getpathfind(vk_tautomat *automat);
void vk_automat_setpathfind(vk_tautomat *automat, vk_tpathfind *pathfind);
float vk_automat_getfirstlife(vk_tautomat *automat);
int vk_automat_getfamily(vk_tautomat *automat);
int vk_automat_getcurrentgroupanim(vk_tautomat *automat);
float vk_automat_getlastjumplevel(vk_tautomat *automat);
void vk_automat_resetlastjumplevel(vk_tautomat *automat);
void vk_automat_resetinertiapos(vk_tautomat *automat);
void vk_automat_resetjump(vk_tautomat *automat);
void vk_automat_gettargetang(vk_tautomat *automat, int *angx, int *angy);
void vk_automat_gettargetdeltaang(vk_tautomat *automat, int *deltaangx, int *deltaangy);

// Flags: the getters answer 0 or 1, but getflagagressive answers 0 or 2.
int vk_automat_isenabled(vk_tautomat *automat);
void vk_automat_enable(vk_tautomat *automat);
void vk_automat_disable(vk_tautomat *automat);
int vk_automat_getflagagressive(vk_tautomat *automat);
void vk_automat_setflagagressive(vk_tautomat *automat);
void vk_automat_resetflagagressive(vk_tautomat *automat);
int vk_automat_islookingtarget(vk_tautomat *automat);
void vk_automat_looktarget(vk_tautomat *automat);
void vk_automat_dontlooktarget(vk_tautomat *automat);
int vk_automat_getwaitturntarget(vk_tautomat *automat);
void vk_automat_setwaitturntarget(vk_tautomat *automat, int flag);
int vk_automat_isfirewhenrun(vk_tautomat *automat);
void vk_automat_firewhenrun(vk_tautomat *automat);
void vk_automat_dontfirewhenrun(vk_tautomat *automat);
int vk_automat_getperpendicularangx(vk_tautomat *automat);
void vk_automat_setperpendicularangx(vk_tautomat *automat, int flag);
int vk_automat_getperpendicularangz(vk_tautomat *automat);
void vk_automat_setperpendicularangz(vk_tautomat *automat, int flag);
int vk_automat_gethiddenwhendead(vk_tautomat *automat);
void vk_automat_sethiddenwhendead(vk_tautomat *automat, int flag);

// Behaviour: the damage rule, the heading's arithmetic and the jump.
// Takes numlife from the automaton's life; the attacker (may be null) may become its target.
void vk_automat_killlife(vk_tautomat *automat, vk_tautomat *attacker, float numlife, int flaghit);
// The heading's y minus the actor's displayed y, both first brought within half a turn of each
// other in place: -4096..4096 (0 without an actor).
int vk_automat_getdeltaanglook(vk_tautomat *automat);
void vk_automat_transformvector2d(vk_tautomat *automat, float *vectorx, float *vectorz);
void vk_automat_transformvector3d(vk_tautomat *automat, float *vectorx, float *vectory, float *vectorz);
// One turning step of the heading toward the angles: 1 when every axis has reached its goal.
int vk_automat_interpolang(vk_tautomat *automat, int angx, int angy, int angz, int speedrot);
void vk_automat_project(vk_tautomat *automat, float speed, float speedgravity, int angy);

// The state handlers (the table's entries, in state order).
void vk_automat_dostatesleep(vk_tautomat *automat);
void vk_automat_dostatewait(vk_tautomat *automat);
void vk_automat_dostatewalk(vk_tautomat *automat);
void vk_automat_dostateturnwalk(vk_tautomat *automat);
void vk_automat_dostatejump(vk_tautomat *automat);
void vk_automat_dostaterun(vk_tautomat *automat);
void vk_automat_dostateturnrun(vk_tautomat *automat);
void vk_automat_dostaterunpathfind(vk_tautomat *automat);
void vk_automat_dostateturnrunpathfind(vk_tautomat *automat);
void vk_automat_dostatefight(vk_tautomat *automat);
void vk_automat_dostatefire(vk_tautomat *automat);
void vk_automat_dostateprotect(vk_tautomat *automat);
void vk_automat_dostatehit(vk_tautomat *automat);
void vk_automat_dostatedeath(vk_tautomat *automat);
void vk_automat_dostatedead(vk_tautomat *automat);
// The message handlers (the table's entries, in message order); the player reuses them.
int vk_automat_domessagedisable(vk_tautomat *automat, void *message);
int vk_automat_domessagesleep(vk_tautomat *automat, void *message);
int vk_automat_domessagewait(vk_tautomat *automat, void *message);
int vk_automat_domessageanim(vk_tautomat *automat, void *message);
int vk_automat_domessagekilllife(vk_tautomat *automat, void *message);
int vk_automat_domessagesettarget(vk_tautomat *automat, void *message);
int vk_automat_domessagemovetoactor(vk_tautomat *automat, void *message);
int vk_automat_domessagemovetopos(vk_tautomat *automat, void *message);
int vk_automat_domessagefollowpath(vk_tautomat *automat, void *message);
int vk_automat_domessageturntoang(vk_tautomat *automat, void *message);
int vk_automat_domessageturntoactor(vk_tautomat *automat, void *message);
int vk_automat_domessageturntopos(vk_tautomat *automat, void *message);
int vk_automat_domessagefire(vk_tautomat *automat, void *message);

// Script binding.
int vk_automat_importcb();
int vk_automat_ginstall();
