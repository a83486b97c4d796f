// The game camera: one global state that places the installed base's camera every frame. It
// follows one actor of the level, the parent actor, in first person (the eye at the actor's head),
// third person (behind the actor at a set distance and height, kept out of walls by a cylinder
// sweep and a sphere test) or isometric (a fixed direction). Fixed cameras, the level's actors
// named "fixedcamera_...", take over while the parent actor is inside one of their event boxes.
// A queue of camera messages runs scripted shots over the following behaviour (cuts, timed moves
// and rotations, flights along paths, waits, shocks, a return to the following camera, base
// locks); a shock shakes the camera with a damped spring integrated in 14 ms steps.
//
// Angles are 8192 units a turn, positions world units with y down, times milliseconds: the frame
// time is the driver's last frame (vk_driver_gettimer).
//
// The camera reaches the game base, its actors and their automatons only through the hooks below,
// which those modules fill when they install (vk_camera_sethooks). Until then every hook is a
// stand-in: the base has no field, actors, event boxes or collision and its camera reads zeros and
// ignores writes; an actor has no name, field or automaton and stands at the origin. The follow
// and target placements of the stand-ins are built on the camera get and set hooks, so a base that
// gives only those four gets the standard follow and target placements.
#pragma once

#include "core/vk_types.h"

struct vk_tbase;
struct vk_tactor;
struct vk_tautomat;
struct vk_teventbox;
struct vk_tfield;
struct vk_tpath;
struct vk_txarray;

enum {
  vk_camera_modefirst = 0,
  vk_camera_modethird = 1,
  vk_camera_modeiso = 2,
};

enum {
  vk_camera_messagetypesetcurrent = 0,
  vk_camera_messagetyperotate = 1,
  vk_camera_messagetypefreeinterpolate = 2,
  vk_camera_messagetypetargetinterpolate = 3,
  vk_camera_messagetypeactorinterpolate = 4,
  vk_camera_messagetyperotateinterpolate = 5,
  vk_camera_messagetypefreepath = 6,
  vk_camera_messagetypetargetpath = 7,
  vk_camera_messagetypeactorpath = 8,
  vk_camera_messagetypewait = 9,
  vk_camera_messagetypeshock = 10,
  vk_camera_messagetypereturn = 11,
  vk_camera_messagetypelockbase = 12,
  vk_camera_messagetypeunlockbase = 13,
};

enum {
  vk_camera_shockstep = 14,      // ms of frame time a shock step stands for
  vk_camera_maxshockstep = 100,  // shock steps at most in one frame
  vk_camera_maxeventbox = 256,   // event boxes of one fixed camera at most
};

// One queued camera message; the fields a kind does not use stay 0. A queued message holds a
// reference to its path and its actor until it leaves the queue.
struct vk_tcameramessage {
  int32_t type;  // vk_camera_messagetype*
  float posx, posy, posz;
  int32_t angx, angy, angz;
  float targetx, targety, targetz;  // actor and path kinds write their look-at point here
  vk_ref<vk_tactor> ptr_tactor;
  int32_t time;  // ms
  vk_ref<vk_tpath> ptr_tpath;
  int32_t power;
  float attenuation;
  float correction;
};
static_assert(sizeof(vk_tcameramessage) == 64, "a camera message is sixteen words");

// A fixed camera: the pose of its actor at install, and the event boxes that wake it.
struct vk_tfixedcamera {
  int32_t locked;  // 1: holds its angles; 0: looks at the parent actor
  float pos[3];
  int32_t ang[3];
  vk_ref<vk_txarray> eventboxes;  // array of vk_teventbox pointers (not owned)
};
static_assert(sizeof(vk_tfixedcamera) == 32, "a fixed camera is eight words");

struct vk_tcamera {
  vk_ref<vk_tbase> base;
  int32_t enabled;
  int32_t mode;  // vk_camera_mode*
  vk_ref<vk_tactor> parentactor;
  int32_t currentang[3];  // smoothed angles
  float height;           // added to the actor's y for the look-at point; the follow height
  float distance;
  int32_t collisionid;
  float colcylinder;
  float colsphere;
  float inertiapos;  // 0..256: 256ths of the new position taken per frame
  float inertiaang;  // 0..256, the same for the angles
  int32_t fov;       // 512..3000
  int32_t offsetang[3];
  int32_t shock;  // 1 while a shock runs
  float shockimpulse[3];
  float shockattenuation;
  float shockcorrection;
  float shockoffset[3];              // added to every camera position
  vk_ref<vk_txarray> fixedcameras;   // vk_tfixedcamera cells, in actor order
  vk_ref<vk_txarray> messages;       // free list of vk_tcameramessage cells, in push order
  vk_ref<vk_tcameramessage> currentmessage;  // the first queued message, null when none
  float startpos[3];                 // the pose when the current message began
  int32_t startang[3];
  float messagepos[3];  // the pose the current message asks for this frame
  int32_t messageang[3];
  float messagetime;  // ms spent in the current message (path kinds: the path's count)
};
static_assert(sizeof(vk_tcamera) == 43 * 4, "the camera state is 43 words");

// What the camera asks of the game base, its actors and their automatons.
struct vk_tcamerahooks {
  // The base.
  vk_tfield *(*getbasefield)(vk_tbase *base);
  int (*getnbactor)(vk_tbase *base);
  vk_tactor *(*getindexedactor)(vk_tbase *base, int index);
  vk_teventbox *(*getnamedeventbox)(vk_tbase *base, const char *name);
  void (*getcamerapos)(vk_tbase *base, float *x, float *y, float *z);
  void (*setcamerapos)(vk_tbase *base, float x, float y, float z);
  void (*getcameraang)(vk_tbase *base, int *angx, int *angy, int *angz);
  void (*setcameraang)(vk_tbase *base, int angx, int angy, int angz);
  // Camera at distance behind and height above the point for the angles; the point receives it.
  void (*setcamerafollow)(vk_tbase *base, float *x, float *y, float *z, int angx, int angy, int angz, float height,
                          float distance);
  // Camera at the source looking at the destination (angle z as given); angles x, y written back.
  void (*setcameratarget)(vk_tbase *base, float srcx, float srcy, float srcz, float dstx, float dsty, float dstz,
                          int *angx, int *angy, int angz);
  void (*lock)(vk_tbase *base);
  void (*unlock)(vk_tbase *base);
  // The level's sweeps: the end corrected in place, the normal written, non-zero on contact.
  int (*testcol3dcylinder)(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                           float *endx, float *endy, float *endz, float *normx, float *normy, float *normz, int flag);
  int (*testcol3dsphere)(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                         float *endx, float *endy, float *endz, float *normx, float *normy, float *normz, int flag);
  // The actors.
  char *(*getactorname)(vk_tactor *actor);
  vk_tfield *(*getactorfield)(vk_tactor *actor);
  vk_tautomat *(*getautomat)(vk_tactor *actor);
  void (*getfirstpos)(vk_tactor *actor, float *x, float *y, float *z);
  void (*getfirstang)(vk_tactor *actor, int *angx, int *angy, int *angz);
  void (*getpos)(vk_tactor *actor, float *x, float *y, float *z);  // zeros for a null actor
  void (*getang)(vk_tactor *actor, int *angx, int *angy, int *angz);
  void (*getheadang)(vk_tactor *actor, int *angx, int *angy, int *angz);
  // The actor's last movement against the event box, with that radius.
  int (*testeventbox)(vk_tactor *actor, vk_teventbox *box, float radius);
  void (*addref)(vk_tactor *actor);
  void (*release)(vk_tactor *actor);  // the actor's free: lowers its count
  float (*getheadstandardheight)(vk_tautomat *automat);
  // The frame time in ms (the driver's).
  int (*gettimer)();
};
// Copies the hooks (a null entry, or null hooks, keeps the stand-in).
void vk_camera_sethooks(const vk_tcamerahooks *hooks);
// The hooks in use.
const vk_tcamerahooks *vk_camera_gethooks();

// The module. Every operation but install acts on the installed state; without one they do
// nothing and answer 0 (getcurrentmessage -1).
int vk_camera_install(vk_tbase *base);  // a second install frees the first state
int vk_camera_uninstall();
vk_tcamera *vk_camera_getcamera();  // null when none is installed
int vk_camera_manage();
int vk_camera_enable();
int vk_camera_disable();
int vk_camera_isenabled();
int vk_camera_getmode();
int vk_camera_setmode(int mode);
vk_tactor *vk_camera_getparentactor();
int vk_camera_setparentactor(vk_tactor *actor);
float vk_camera_getheight();
int vk_camera_setheight(float height);
float vk_camera_getdistance();
int vk_camera_setdistance(float distance);
float vk_camera_getinertiapos();
int vk_camera_setinertiapos(float value);
float vk_camera_getinertiaang();
int vk_camera_setinertiaang(float value);
int vk_camera_getfov();
int vk_camera_setfov(int value);
float vk_camera_getcolcylinder();
int vk_camera_setcolcylinder(float radius);
float vk_camera_getcolsphere();
int vk_camera_setcolsphere(float radius);
int vk_camera_getcurrentang(int *angx, int *angy, int *angz);
int vk_camera_setcurrentang(int angx, int angy, int angz);
int vk_camera_getoffsetang(int *angx, int *angy, int *angz);
int vk_camera_setoffsetang(int angx, int angy, int angz);
int vk_camera_shock(int power, float attenuation, float correction);

// Camera messages.
int vk_camera_pushmessagesetcurrent(float posx, float posy, float posz, int angx, int angy, int angz);
int vk_camera_pushmessagerotate(int angx, int angy, int angz, int time);
int vk_camera_pushmessagefreeinterpolate(float posx, float posy, float posz, int time);
int vk_camera_pushmessagetargetinterpolate(float posx, float posy, float posz, float targetx, float targety,
                                           float targetz, int time);
int vk_camera_pushmessageactorinterpolate(float posx, float posy, float posz, vk_tactor *actor, int time);
int vk_camera_pushmessagerotateinterpolate(float posx, float posy, float posz, int angx, int angy, int angz,
                                           int time);
int vk_camera_pushmessagefreepath(vk_tpath *path);
int vk_camera_pushmessagetargetpath(vk_tpath *path, float targetx, float targety, float targetz);
int vk_camera_pushmessageactorpath(vk_tpath *path, vk_tactor *actor);
int vk_camera_pushmessagewait(int time);
int vk_camera_pushmessageshock(int power, float attenuation, float correction);
int vk_camera_pushmessagereturn(int time);
int vk_camera_pushmessagelockbase();
int vk_camera_pushmessageunlockbase();
int vk_camera_getnbmessage();
int vk_camera_killnextmessage();
int vk_camera_killallmessage();
int vk_camera_getcurrentmessage();  // the current message's type, -1 when none

// Script binding.
int vk_camera_importcb();
int vk_camera_ginstall();
