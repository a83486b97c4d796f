// Actors: the placed instances of a level's models. An actor has a position, angles, the skin of
// its model posed by its animation, a vertical collision cylinder, an optional automaton, physics
// body and script class with its own copy of the class's variables, a queue of messages (cells of
// the installed level's message pool) and one positioned sound. The level owns its actors; its
// install installs them, its frame runs them.
//
// The level's collision tests (vk_base_testcol3dcylinder, vk_base_testcol3dsphere) live beside the
// actors' own tests: they test the level's event boxes, its world with the plugin callbacks and
// the actors' cylinders or posed skins, in that order, each hit correcting the end of the move.
//
// Game space: y points down; an actor's cylinder runs from pos up to pos.y - colcylindersize (or
// from pos.y - size to pos.y + size when its model mirrors the cylinder).
#pragma once

#include "core/vk_list.h"
#include "core/vk_types.h"

struct vk_tbase;
struct vk_tmodel;
struct vk_tskin;
struct vk_tfield;
struct vk_tphysic;
struct vk_tautomat;
struct vk_tplayer;
struct vk_tmatrix;
struct vk_tpim;
struct vk_teventbox;
struct vk_tworld3d;
struct vk_tfastcol3d;
struct vk_tscn3d;
struct vk_txarray;
struct vk_tplugincallback;

enum {
  vk_actor_flagdisplay = 0x001,
  vk_actor_flagblendanim = 0x004,
  vk_actor_flagforcecollision = 0x008,
  vk_actor_flagnocollision2d = 0x010,
  vk_actor_flagnocollision3d = 0x020,  // vk_actor_testcol2d off
  vk_actor_flagnocollisionactor = 0x040,
  vk_actor_flagshadow = 0x080,
  vk_actor_flaglastcollision = 0x100,
  vk_actor_flagvisible = 0x200,
  vk_actor_flagpauseanim = 0x400,
};

// Collision types of the level tests (their flag argument). Event boxes are always tested.
enum : uint32_t {
  vk_base_coltypenone = 0x0,
  vk_base_coltypestatic = 0x1,           // the world and the level's collision callbacks
  vk_base_coltypedynamiccylinder = 0x2,  // the actors' cylinders
  vk_base_coltypedynamicmesh = 0x4,      // the actors' posed skins
  vk_base_coltypeall = 0xffffffffu,
};

enum {
  vk_actor_checkactorvisible_cone = 0x1,
  vk_actor_checkactorvisible_ray = 0x2,
};

enum {
  vk_actor_nbmessageslot = 16,
  vk_actor_messageguard = 192,   // queued messages above which near or locked actors refuse pushes
  vk_actor_messagewarning = 256, // queued messages above which debug mode warns
  vk_actor_messagecap = 4096,    // no queue grows beyond this
};

// Model flags the actors read.
enum {
  vk_actor_modelmirrorcolcylinder = 0x1,
  vk_actor_modeldynamiccolcylinder = 0x2,
  vk_actor_modeldynamiccollision = 0x4,
};

// One queued message: a cell of the installed level's message pool.
struct vk_tbasemessage {
  int32_t type;
  int32_t priority;  // top bit cleared
  int32_t id;        // channel of its reader, top bit cleared
  uint32_t slot[vk_actor_nbmessageslot][2];  // one 32-bit value in the first word of each
  vk_tlist node;     // pointer = the cell; last = newer, next = older (the queue's head is its newest)
};
static_assert(sizeof(vk_tbasemessage) == 3 * 4 + 16 * 8 + 12, "a message is 3 words, 16 slots and a node");

struct vk_tactor {
  char name[vk_stringsize];       // the object's address is its name
  char classname[vk_stringsize];  // the script class that drives it
  // Object header in this order (not the usual one).
  vk_ref<void> parentclass;
  int32_t ref;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  uint32_t flags;  // vk_actor_flag*
  int32_t modelindex;
  vk_ref<vk_tmodel> model;  // borrowed
  vk_ref<vk_tfield> field;  // owned
  vk_ref<vk_tphysic> physic;
  vk_ref<vk_tautomat> automat;
  int32_t lastcount;  // animation positions, 16.16
  int32_t animcount;
  int32_t activeanim;
  int32_t currentanim;
  int32_t blendanimcount;
  int32_t blendanimnumber;
  float blendanimfactor;
  int32_t timefactor;  // 256 = normal speed
  int32_t animevent;
  vk_ref<void> userpointer;
  vk_ref<vk_tmatrix> custommatrix;  // owned
  int32_t currentsector;            // -1 before the first search
  float colcylindersize;
  float colcylinderradius;
  int32_t colcylinderid;  // a test of id i sees the actor when i & colcylinderid
  float boundingsizex, boundingsizey, boundingsizez, boundingradius;
  float loddistance;  // below 1: always in range
  float firstpos[3];
  int32_t firstang[3];
  float previouspos[3];
  float pos[3];
  float colpos[3];   // after vk_actor_testcol2d: corrected x, z and the ground height in y
  float colnorm[3];  // ground normal, (0, -1, 0) when none
  int32_t ang[3];
  int32_t headang[3];
  int32_t rendersequence;
  int32_t lastresult;
  vk_ref<vk_tpim> pimclass;  // borrowed
  int32_t installlabel, uninstalllabel, managelabel, display3dlabel, display2dlabel, memorycardloadlabel,
      memorycardsavelabel;
  int32_t nbmessage;
  vk_tlisthandle messagelist;        // newest node
  vk_ref<vk_tlist> currentmessage;   // oldest node not yet taken
  int32_t soundstate;                // 0 none, 1 waiting, 2 playing
  char soundname[vk_stringsize];
  int32_t soundvoice;
  int32_t soundflag;
  int32_t soundpitch;
  int32_t soundvolume;
  float sounddistance;
  float cameradistance;
  vk_ref<void> clonedvar;  // owned
  int32_t fastcolhint;
  float col3dnorm[3];
};
static_assert(sizeof(vk_tactor) == 3 * 512 + 78 * 4, "an actor is three texts and 78 words");

// What the actors ask of the game base, the models and skins, the world, the automatons, physics
// bodies and players, and of the actor operations built elsewhere. Every entry has a stand-in
// that answers "nothing there"; vk_actor_sethooks copies the non-null entries.
struct vk_tactorhooks {
  // The game base.
  vk_tbase *(*getinstalledbase)();
  int (*getnbmodel)(vk_tbase *base);
  vk_tmodel *(*getindexedmodel)(vk_tbase *base, int index);
  int (*getnbactor)(vk_tbase *base);
  vk_tactor *(*getindexedactor)(vk_tbase *base, int index);
  int (*getnbeventbox)(vk_tbase *base);
  vk_teventbox *(*getindexedeventbox)(vk_tbase *base, int index);
  vk_tworld3d *(*getworld3d)(vk_tbase *base);
  vk_txarray *(*getmessagepool)(vk_tbase *base);
  int (*islocked)(vk_tbase *base);
  // The level's registry entries, null when not registered: 0 "vk_base_testcol3dcylindercb",
  // 1 "vk_base_testcol3dspherecb", 2 "vk_skin_initanimcb".
  vk_tplugincallback *(*getcallback)(vk_tbase *base, int which);
  // Models.
  char *(*getmodelname)(vk_tmodel *model);
  int (*getmodelflag)(vk_tmodel *model);
  void (*getmodelcolcylinder)(vk_tmodel *model, float *size, float *radius);
  float (*getmodelmass)(vk_tmodel *model);
  vk_tskin *(*getmodelskin)(vk_tmodel *model);
  void *(*getmodelcustomskin)(vk_tmodel *model);
  int (*getnamedgroupanim)(vk_tmodel *model, const char *name);
  int (*getrandomgroupanim)(vk_tmodel *model, int group);
  // Skins.
  int (*skininitanim)(vk_tskin *skin, int anim);
  vk_tscn3d *(*skingetscn3d)(vk_tskin *skin, int level);
  void (*skinprocess)(vk_tskin *skin, vk_tbase *base, int level, float posx, float posy, float posz, int angx,
                      int angy, int angz, vk_tmatrix *matrix, int posanim, int blendanim, float blendfactor,
                      int mode);
  // The world.
  int (*worldtestcol3dcylinder)(vk_tworld3d *world, int id, float startx, float starty, float startz, float radius,
                                float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);
  int (*worldtestcol3dsphere)(vk_tworld3d *world, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);
  vk_tfastcol3d *(*getfastcol3d)(vk_tworld3d *world);
  int (*fastcol3dtest)(vk_tfastcol3d *mesh, int *lastface, float startx, float starty, float startz, float *endx,
                       float *endy, float *endz);
  // Automatons, physics bodies and players.
  vk_tautomat *(*newautomat)(vk_tactor *actor);  // made and bound to the actor (which then holds it)
  void (*freeautomat)(vk_tautomat *automat);
  vk_tplayer *(*getptrplayer)(vk_tautomat *automat);
  vk_tplayer *(*newplayer)(vk_tactor *actor);  // made and bound to the actor's automaton
  void (*freephysic)(vk_tphysic *physic);
  // Animation and sound of the actor.
  void (*setnextanim)(vk_tactor *actor, int anim);
  int (*playsound)(vk_tbase *base, vk_tactor *actor, const char *filename, int volume, int pitch, float distance,
                   int flag);
};
void vk_actor_sethooks(const vk_tactorhooks *hooks);
// The hooks now in use (stand-ins where none was given).
const vk_tactorhooks *vk_actor_gethooks();

// Object and installation.
vk_tactor *vk_actor_new();
// Refused, with a line, while the installed level holds the actor.
void vk_actor_free(vk_tactor *actor);
void vk_actor_addref(vk_tactor *actor);
int vk_actor_getref(vk_tactor *actor);
void *vk_actor_getparentclass(vk_tactor *actor);
void vk_actor_setparentclass(vk_tactor *actor, void *parentclass, vk_tdeleteparentclass deleteparentclass);
void vk_actor_install(vk_tactor *actor);
void vk_actor_uninstall(vk_tactor *actor);
char *vk_actor_getname(vk_tactor *actor);
void vk_actor_setname(vk_tactor *actor, const char *name);
int vk_actor_getmodelindex(vk_tactor *actor);  // -1 for a null actor
void vk_actor_setmodelindex(vk_tbase *base, vk_tactor *actor, int model);
char *vk_actor_getmodelname(vk_tbase *base, vk_tactor *actor);
void vk_actor_setnamedmodel(vk_tbase *base, vk_tactor *actor, const char *modelname);
vk_tpim *vk_actor_getclass(vk_tactor *actor);
void vk_actor_setclass(vk_tactor *actor, vk_tpim *pimclass);
char *vk_actor_getclassname(vk_tactor *actor);
void vk_actor_setclassname(vk_tactor *actor, const char *classname);
vk_tmodel *vk_actor_getmodel(vk_tactor *actor);
vk_tskin *vk_actor_getskin(vk_tactor *actor);
vk_tfield *vk_actor_getfield(vk_tactor *actor);
void vk_actor_setfield(vk_tactor *actor, vk_tfield *field);  // the old one is not freed
vk_tautomat *vk_actor_createautomat(vk_tactor *actor);
vk_tphysic *vk_actor_getphysic(vk_tactor *actor);
vk_tautomat *vk_actor_getptrautomat(vk_tactor *actor);
vk_tplayer *vk_actor_createplayer(vk_tactor *actor);
void *vk_actor_getuserpointer(vk_tactor *actor);
void vk_actor_setuserpointer(vk_tactor *actor, void *pointer);
void vk_actor_insertcustommatrix(vk_tactor *actor);
void vk_actor_deletecustommatrix(vk_tactor *actor);
vk_tmatrix *vk_actor_getcustommatrix(vk_tactor *actor);
void vk_actor_getboundingsize(vk_tactor *actor, float *sizex, float *sizey, float *sizez, float *radius);
void vk_actor_setboundingsize(vk_tactor *actor, float sizex, float sizey, float sizez, float radius);
void vk_actor_clonevar(vk_tactor *actor);
void vk_actor_freeclonedvar(vk_tactor *actor);
void *vk_actor_getclonedvar(vk_tactor *actor);

// Messages.
vk_tbasemessage *vk_actor_pushmessage(vk_tactor *actor, int type, int priority, int id);
int vk_actor_getnbmessage(vk_tactor *actor);  // -1 for a null actor
// id is read (-1: any channel) and written back with the found message's type and priority.
vk_tbasemessage *vk_actor_getnextmessage(vk_tactor *actor, int *type, int *priority, int *id);
int vk_actor_readmessageint(vk_tbasemessage *message, int index);
float vk_actor_readmessagefloat(vk_tbasemessage *message, int index);
vk_long vk_actor_readmessagelong(vk_tbasemessage *message, int index);
void *vk_actor_readmessagevoid(vk_tbasemessage *message, int index);
void vk_actor_writemessageint(vk_tbasemessage *message, int index, int value);
void vk_actor_writemessagefloat(vk_tbasemessage *message, int index, float value);
void vk_actor_writemessagelong(vk_tbasemessage *message, int index, vk_long value);
void vk_actor_writemessagevoid(vk_tbasemessage *message, int index, void *value);
int vk_actor_popmessage(vk_tactor *actor, int id);  // 0 when one was removed, else -1
void vk_actor_freemessage(vk_tactor *actor, int priority);

// Level collision tests: the end is corrected in place, the normal zeroed first and left with the
// normal of the last hit; non-zero on a hit.
int vk_base_testcol3dcylinder(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
                              int flag);
int vk_base_testcol3dsphere(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                            float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
                            int flag);

// Actor collision.
int vk_actor_testcol2d(vk_tactor *actor, int id, float height, float cylinderradius, float sphereradius);
int vk_actor_testcol3d(vk_tactor *actor, int id, float radius);
int vk_actor_recalecol2dactor(vk_tactor *actor, vk_tactor *target);
int vk_actor_testcol2dactor(vk_tactor *actor, vk_tactor *target);
int vk_actor_testeventbox(vk_tactor *actor, vk_teventbox *eventbox, float radius);
int vk_actor_checkactorvisible(vk_tactor *actor, vk_tactor *target, float distancemin, float distancemax,
                               int anglemax, float headheight, float targetheadheight, float collisionradius,
                               int collisionid, int flag);
void vk_actor_forcecollision(vk_tactor *actor);
void vk_actor_enablecollision2d(vk_tactor *actor);
void vk_actor_disablecollision2d(vk_tactor *actor);
int vk_actor_iscollision2d(vk_tactor *actor);
void vk_actor_enablecollision3d(vk_tactor *actor);
void vk_actor_disablecollision3d(vk_tactor *actor);
int vk_actor_iscollision3d(vk_tactor *actor);
void vk_actor_enablecollisionactor(vk_tactor *actor);
void vk_actor_disablecollisionactor(vk_tactor *actor);
int vk_actor_iscollisionactor(vk_tactor *actor);
int vk_actor_getlastcollision(vk_tactor *actor);
void vk_actor_getcolpos(vk_tactor *actor, float *x, float *y, float *z);
void vk_actor_setcolpos(vk_tactor *actor, float x, float y, float z);
void vk_actor_getcolnorm(vk_tactor *actor, float *x, float *y, float *z);
void vk_actor_setcolnorm(vk_tactor *actor, float x, float y, float z);
void vk_actor_getcol3dnorm(vk_tactor *actor, float *x, float *y, float *z);
void vk_actor_getcolcylinder(vk_tactor *actor, float *size, float *radius);
void vk_actor_setcolcylinder(vk_tactor *actor, float size, float radius);
int vk_actor_getcolcylinderid(vk_tactor *actor);
void vk_actor_setcolcylinderid(vk_tactor *actor, int id);

// Placement and orientation. Angles: 8192 units a turn, stored unmasked. The getters leave their
// outputs untouched for a null actor.
void vk_actor_getfirstpos(vk_tactor *actor, float *posx, float *posy, float *posz);
void vk_actor_getpos(vk_tactor *actor, float *posx, float *posy, float *posz);
void vk_actor_setfirstpos(vk_tactor *actor, float posx, float posy, float posz);  // and pos
void vk_actor_setpos(vk_tactor *actor, float posx, float posy, float posz);
void vk_actor_move(vk_tactor *actor, float vectorx, float vectory, float vectorz);
// After a teleport: the next collision test does not sweep from the old place.
void vk_actor_resetpos(vk_tactor *actor);
void vk_actor_getfirstang(vk_tactor *actor, int *angx, int *angy, int *angz);
void vk_actor_getang(vk_tactor *actor, int *angx, int *angy, int *angz);
void vk_actor_getheadang(vk_tactor *actor, int *angx, int *angy, int *angz);
void vk_actor_setfirstang(vk_tactor *actor, int angx, int angy, int angz);  // and ang
void vk_actor_setang(vk_tactor *actor, int angx, int angy, int angz);
void vk_actor_addang(vk_tactor *actor, int angx, int angy, int angz);
void vk_actor_setheadang(vk_tactor *actor, int angx, int angy, int angz);
// Turns each angle by speedrot the short way round; 1 (the angles set exactly) once all are reached.
int vk_actor_interpolang(vk_tactor *actor, int angx, int angy, int angz, int speedrot);
void vk_actor_setcameratarget(vk_tactor *actor, float srcposx, float srcposy, float srcposz, float dstposx,
                              float dstposy, float dstposz, int angz);
void vk_actor_setcamerafollow(vk_tactor *actor, float posx, float posy, float posz, int angx, int angy, int angz,
                              float height, float distance);
int vk_actor_getrendersequence(vk_tactor *actor);
void vk_actor_setrendersequence(vk_tactor *actor, int sequence);

// Directions and distances. Heights are taken at the middle of unmirrored cylinders.
void vk_actor_getvector3d(vk_tactor *actor, float *vectx, float *vecty, float *vectz);
void vk_actor_transformvector2d(vk_tactor *actor, float *vectorx, float *vectorz);
void vk_actor_transformvector3d(vk_tactor *actor, float *vectorx, float *vectory, float *vectorz);
float vk_actor_getcameradistance(vk_tactor *actor);
float vk_actor_getactordistance2d(vk_tactor *actor, vk_tactor *target);  // height difference counted 4 times
float vk_actor_getactordistance3d(vk_tactor *actor, vk_tactor *target);
// The angles toward the target and their differences from the actor's, the short way round; the
// actor's x and y angles are rewritten modulo a turn.
void vk_actor_getactorangdelta(vk_tactor *actor, vk_tactor *target, int *angx, int *deltaangx, int *angy,
                               int *deltaangy);
void vk_actor_getangdelta(vk_tactor *actor, float posx, float posy, float posz, int *angx, int *deltaangx, int *angy,
                          int *deltaangy);

// Visibility, computed by the level's display for each actor before drawing.
int vk_actor_getcurrentsector(vk_tactor *actor);
int vk_actor_getdisplaystate(vk_tactor *actor);
void vk_actor_setdisplayon(vk_tactor *actor);
void vk_actor_setdisplayoff(vk_tactor *actor);
float vk_actor_getloddistance(vk_tactor *actor);
void vk_actor_setloddistance(vk_tactor *actor, float distance);  // below 1: always in range
// Counts the engine's writes of what the level's frame asks of every actor in its walks: LOD
// distances (the setter, the install from the field), camera distances (the level's display), the
// class and its labels (install, uninstall, vk_actor_setclass, the level's install), cloned
// variables given (vk_actor_clonevar). While the count stays the same the frame keeps which actors
// are in range instead of asking each again, and that none has cloned variables.
extern uint32_t vk_actor_walkedits;
// Counts the writes that give an actor a sound: its sound state becoming 1 or 2 (vk_actor_playsound
// waiting or in range, the animation step of the level's frame starting a voice). While it stays
// the same no actor gained a voice the frame would have to stop, nor a sound it would have to
// start. A program that writes an installed actor's sound state itself counts the write.
extern uint32_t vk_actor_voiceedits;
// Counts the engine's writes that can make an actor drawn in display sequence 0, or leave the
// visible flag set on one that is not: render sequences (the setter, the install from the field)
// and the visible flag set on an actor not drawn in sequence 0 (vk_actor_computevisibility, the
// level's display of the other sequences). While it stays the same the frame's display of sequence
// 0 visits only the actors it drew the frame before. A program that writes an installed actor's
// render sequence or visible flag itself counts the write.
extern uint32_t vk_actor_displayedits;
void vk_actor_computevisibility(vk_tbase *base, vk_tactor *actor);
int vk_actor_isvisible(vk_tactor *actor);

// Animation of the model's skin: time positions are 16.16 frame numbers over the scene's step.
// Without a model the operations do nothing and give 0.
int vk_actor_getnbanim(vk_tactor *actor);
// Asks for an animation (brought into the skin's range) from the next frame step on.
void vk_actor_setnextanim(vk_tactor *actor, int numanim);
int vk_actor_getcurrentanim(vk_tactor *actor);
int vk_actor_getanimcount(vk_tactor *actor);
void vk_actor_setanimcount(vk_tactor *actor, int count);
void vk_actor_resetanimcount(vk_tactor *actor);   // restarts the asked-for animation
void vk_actor_randomanimcount(vk_tactor *actor);  // the running animation at a random frame
void vk_actor_pauseanim(vk_tactor *actor);
void vk_actor_resumeanim(vk_tactor *actor);
int vk_actor_isanimpaused(vk_tactor *actor);
int vk_actor_getlastcount(vk_tactor *actor);
int vk_actor_getblendanimcount(vk_tactor *actor);
int vk_actor_getblendanimnumber(vk_tactor *actor);
float vk_actor_getblendanimfactor(vk_tactor *actor);
int vk_actor_gettimefactor(vk_tactor *actor);
void vk_actor_settimefactor(vk_tactor *actor, int factor);  // 256 normal speed, kept in 0..65536
int vk_actor_getanimevent(vk_tactor *actor);  // 0x1 changed, 0x2 event frame crossed, 0x4 wrapped
void vk_actor_resetanimevent(vk_tactor *actor);
void vk_actor_enableblendanim(vk_tactor *actor);
void vk_actor_disableblendanim(vk_tactor *actor);
int vk_actor_isblendanim(vk_tactor *actor);
void vk_actor_enableshadow(vk_tactor *actor);
void vk_actor_disableshadow(vk_tactor *actor);
int vk_actor_isshadowenabled(vk_tactor *actor);

// The actor's sound. With flag 0x2 (lock voice) or 0x4 (loop) it is remembered: state 0 none (or a
// plain sound, distance below 1), 1 waiting for the camera to come within its distance, 2 playing.
int vk_actor_playsound(vk_tbase *base, vk_tactor *actor, const char *filename, int volume, int pitch, float distance,
                       int flag);
void vk_actor_updatesound(vk_tactor *actor, int volume, int pitch, float distance);
void vk_actor_stopsound(vk_tactor *actor);
int vk_actor_getsoundstate(vk_tactor *actor);  // -1 for a null actor

// Script binding.
int vk_actor_importcb();
int vk_actor_ginstall();
