// Dialogs: the player talks to the actors of the installed level. Each dialog belongs to one
// actor of the base (its dialog actor) and holds an ordered list of keys, each a localized
// subtitle id in a group. A dialog is ready when the player and its actor face each other within
// the actor's dialog radius and view angle and the dialog has an enabled key in its current
// group; activating it shows that key's subtitle, sets the actor talking for the subtitle's
// display time and moves on to the next key. Actions, checked once per frame by
// vk_dialog_manage, enable or disable keys and switch groups when a key has been used or a group
// has become current. One global table serves the whole program; dialog files fill it
// (vk_dialog_load) and the DLOG block of the memory-card stream saves its state.
//
// The dialogs reach the game base, its actors and their automatons only through the hooks below,
// which those modules fill when they install (vk_dialog_sethooks). Until then every hook is a
// stand-in: no base (so no actor is found, every dialog stays unbound and is never ready), no
// automaton, no field, nothing seen, no message queue, no animation, no memory-card stream (the
// DLOG operations then read and write nothing).
#pragma once

#include "core/vk_types.h"

struct vk_tactor;
struct vk_tautomat;
struct vk_tfield;
struct vk_tstream;
struct vk_txarray;

enum {
  vk_dialog_flagnone = 0x0,
  vk_dialog_flagenabled = 0x1,
  vk_dialog_flagused = 0x2,
  vk_dialog_flagautomatsleep = 0x4,
};

enum {
  vk_dialog_keyflagnone = 0x0,
  vk_dialog_keyflagenabled = 0x1,
  vk_dialog_keyflagonceonly = 0x2,
  vk_dialog_keyflagused = 0x4,
  vk_dialog_keyflagautoexecute = 0x8,  // stored and saved; the module never reads it
};

enum {
  vk_dialog_actionflagnone = 0x0,
  vk_dialog_actionflagenabled = 0x1,
  vk_dialog_actionflagused = 0x2,
  vk_dialog_actionflagonceonly = 0x4,
};

enum {
  vk_dialog_actionenablekeyifkeyused = 0,
  vk_dialog_actiondisablekeyifkeyused = 1,
  vk_dialog_actionenablekeyifgroupactived = 2,
  vk_dialog_actiondisablekeyifgroupactived = 3,
  vk_dialog_actionsetgroupifkeyused = 4,
  vk_dialog_actionsetgroupifgroupactived = 5,
};

enum {
  vk_dialog_statewait = 0,
  vk_dialog_statetalk = 1,
};

// The automaton messages a dialog queues on its actor (their meaning belongs to the automatons),
// and the sight test's cone flag.
enum {
  vk_dialog_messagesleep = 1,  // slot 0: 1 sleep
  vk_dialog_messagewait = 2,   // slot 0: duration in ms
  vk_dialog_messageanim = 3,   // slots 0 group animation, 1 -1 (for a duration), 2 duration, 3 0
  vk_dialog_visiblecone = 0x1,
};

struct vk_tdialogkey {
  int32_t subtitleid;
  int32_t flag;  // vk_dialog_keyflag*
  int32_t group;
};
static_assert(sizeof(vk_tdialogkey) == 12, "a dialog key is three words");

struct vk_tdialogaction {
  int32_t flag;  // vk_dialog_actionflag*
  int32_t type;  // vk_dialog_action*
  int32_t dialogindex;
  int32_t sourceindex;
  int32_t targetdialogindex;
  int32_t targetindex;
};
static_assert(sizeof(vk_tdialogaction) == 24, "a dialog action is six words");

struct vk_tdialogactor {
  char name[vk_stringsize];  // the actor's name in the base
  vk_ref<vk_tactor> actor;   // null when the base has no actor of that name
  vk_ref<vk_tautomat> automat;
  int32_t state;  // vk_dialog_state*
  float radius;   // dialog distance
  int32_t anglemax;
  vk_ref<vk_txarray> keys;  // vk_tdialogkey cells
  int32_t flag;             // vk_dialog_flag*
  int32_t currentgroup;
  int32_t currentkey;  // -1 when the current group has no enabled key
  int32_t groupanimwait;
  int32_t groupanimtalk;
  int32_t elapsedtime;  // ms
  int32_t talktime;     // ms
};
static_assert(sizeof(vk_tdialogactor) == 512 + 13 * 4, "a dialog is its name and 13 words");

struct vk_tdialog {
  vk_ref<vk_txarray> actors;   // vk_tdialogactor cells
  vk_ref<vk_txarray> actions;  // vk_tdialogaction cells
  int32_t currentplayer;       // index of the player's actor in the base
  int32_t running;             // the talking dialog, -1 none
};
static_assert(sizeof(vk_tdialog) == 16, "the dialog table is four words");

// What the dialogs ask of the game base, its actors and their automatons.
struct vk_tdialoghooks {
  // The installed base's actor of that name (case-insensitive) or index; null without a base.
  vk_tactor *(*getnamedactor)(const char *name);
  vk_tactor *(*getindexedactor)(int index);
  vk_tautomat *(*getautomat)(vk_tactor *actor);
  vk_tfield *(*getfield)(vk_tactor *actor);
  int (*getlife)(vk_tautomat *automat);
  int (*isautomatenabled)(vk_tautomat *automat);
  // 1 when actor sees target within the distances and the angle.
  int (*checkactorvisible)(vk_tactor *actor, vk_tactor *target, float distancemin, float distancemax, int anglemax,
                           float headheight, float targetheadheight, float collisionradius, int collisionid, int flag);
  void (*getpos)(vk_tactor *actor, float *x, float *y, float *z);
  void (*getang)(vk_tactor *actor, int *angx, int *angy, int *angz);
  float (*getactordistance3d)(vk_tactor *actor, vk_tactor *target);
  // Drops the actor's queued messages of that priority and above.
  void (*freemessage)(vk_tactor *actor, int priority);
  // A new message on the actor's queue, or null when the queue refuses it.
  void *(*pushmessage)(vk_tactor *actor, int type, int priority, int id);
  void (*writemessageint)(void *message, int slot, int value);
  void (*setnextanim)(vk_tactor *actor, int anim);
  // A random animation of that group of the actor's model.
  int (*getrandomgroupanim)(vk_tactor *actor, int group);
  vk_tstream *(*getmemorycardstream)();
};
// Copies the hooks (a null entry, or null hooks, keeps the stand-in).
void vk_dialog_sethooks(const vk_tdialoghooks *hooks);
// The hooks in use.
const vk_tdialoghooks *vk_dialog_gethooks();

// The module.
void vk_dialog_install();
void vk_dialog_free();
void vk_dialog_uninstall();
vk_tdialog *vk_dialog_gettable();  // null outside install
// Reads a dialog file (or a pack of one), inserting its dialogs, keys and actions.
void vk_dialog_load(const char *filename);
void vk_dialog_update();
void vk_dialog_manage();

// Dialogs.
int vk_dialog_insertactor(const char *name, int flag);
char *vk_dialog_getactorname(int index);
void vk_dialog_setactorname(int index, const char *name);
int vk_dialog_getactorindex(const char *name);
void vk_dialog_setgroupanim(int index, int groupanimwait, int groupanimtalk);
int vk_dialog_insertkey(int index, int subtitleid, int group, int flag);
int vk_dialog_getnbactor();
vk_tactor *vk_dialog_getactor(int index);
void vk_dialog_setactor(int index, vk_tactor *actor);
int vk_dialog_getflag(int index);
void vk_dialog_setflag(int index, int flag);
float vk_dialog_getradius(int index);
void vk_dialog_setradius(int index, float radius);
int vk_dialog_getanglemax(int index);
void vk_dialog_setanglemax(int index, int anglemax);
void vk_dialog_setcurrentplayer(int actorindex);
int vk_dialog_getcurrentgroup(int index);
void vk_dialog_setcurrentgroup(int index, int group);
int vk_dialog_getcurrentkey(int index);
void vk_dialog_setcurrentkey(int index, int keyindex);
// 0: no valid key (current key -1); 1: the current key is valid; 2: the current key moved.
int vk_dialog_checkcurrentkey(int index);
int vk_dialog_skipcurrentkey(int index);
// A score of 0 (close, straight ahead) to about 512, -1 when not ready.
int vk_dialog_isdialogready(int index);
int vk_dialog_isonedialogready();
int vk_dialog_isdialogrunning(int index);
int vk_dialog_isonedialogrunning();
// anim -1: the dialog's talk animation; -2: no message and no animation at all.
void vk_dialog_activate(int index, int anim);

// Keys and actions.
int vk_dialog_getactornbkey(int index);
int vk_dialog_getkeysubtitleid(int index, int keyindex);
void vk_dialog_setkeysubtitleid(int index, int keyindex, int subtitleid);
int vk_dialog_getkeyindex(int index, int subtitleid);
int vk_dialog_getkeygroup(int index, int keyindex);
void vk_dialog_setkeygroup(int index, int keyindex, int group);
int vk_dialog_getkeyflag(int index, int keyindex);
void vk_dialog_setkeyflag(int index, int keyindex, int flag);
int vk_dialog_insertaction(int actiontype, int dialogindex, int sourceindex, int targetdialogindex, int targetindex,
                           int flag);
int vk_dialog_getactionflag(int actionindex);
void vk_dialog_setactionflag(int actionindex, int flag);

// The DLOG block on the base's memory-card stream.
void vk_dialog_memorycardsave();
void vk_dialog_memorycardload();

// Script binding.
int vk_dialog_importcb();
int vk_dialog_ginstall();
