// Particles: one global list of particles launched from one global set of launch parameters,
// moved, faded, scaled, turned and aged once a frame, drawn as textured squares (or models) in the
// base's world, or as rotozoomed sprites on the screen without a base. Particle emitters are stored
// descriptions of particle sources (PEMI chunks) that launch on their timers; the emitter manager
// keeps the emitters of the running level, recycles the finished ones and runs them every frame.
#pragma once

#include "core/vk_types.h"
#include "world/vk_particlehooks.h"

// Declares a particle system in three layers that share global state: a launch setup with a live
// particle list, emitter records that hold a full setup of their own, and a manager that runs a
// set of emitters. Setter calls fill the global setup, a launch turns it into particles, and the
// manage and display calls then work on the whole list. Because the setup is global, code that
// launches by hand has to set what it depends on before each launch. Handles are plain pointers,
// with liveness queries for particles and emitters.
struct vk_tbitmap;
struct vk_tactor;
struct vk_txarray;

// Particle flag bits (emitters keep each as an int of its own).
enum {
  // The values are distinct single bits, so one int carries any mix: gravity with random scale is
  // 0x2 | 0x10 = 0x12. A new flag needs the next unused bit, 0x800, and an int of its own in the
  // emitter if emitters are to keep it.
  vk_particle_flagcollision = 0x1,
  vk_particle_flaggravity = 0x2,
  vk_particle_flagrandomdirection = 0x4,
  vk_particle_flagrandomang = 0x8,
  vk_particle_flagrandomscale = 0x10,
  vk_particle_flagrandomvector = 0x20,
  vk_particle_flagrandomrotation = 0x40,
  vk_particle_flaglockangx = 0x80,
  vk_particle_flaglockangy = 0x100,
  vk_particle_flaglockangz = 0x200,
  vk_particle_flaglocktocamera = 0x400,
};

enum {
  // The memory figure follows from the particle size asserted below: 262144 cells of 208 bytes are
  // 54525952 bytes. Growing vk_tparticle raises it in proportion.
  vk_particle_maxparticle = 262144,  // cells of the list at most (54.5 MB)
  // This is the last valid type, not a count: a table indexed by render type needs 26 entries.
  vk_particle_lastrender = 25,       // render types 0 to 25
  vk_particle_version = 13312,       // the version the emitter writer stores
};

// Emitter state bits.
enum {
  // Stopped and disabled are separate bits and can both be set, giving 3. Test them with a mask;
  // comparing the whole state with one value misses the combined case.
  vk_particleemitter_stopped = 0x1,
  vk_particleemitter_disabled = 0x2,
};

// One particle with everything it needs after launch, so particles from different setups can live
// in the list together. Colour and scale are kept as a current value plus a delta; the end values
// given at setup have no field here and cannot be read back from a particle. The z limits have no
// field either, so they are not a per-particle setting.
struct vk_tparticle {
  int32_t flag;
  int32_t sector;
  vk_ref<vk_tmodel> model;
  int32_t material;
  vk_ref<vk_tbitmap> bitmap;
  int32_t render;
  float coordx, coordy, sizemap;
  float size;
  float posx, posy, posz;
  float angx, angy, angz;
  int32_t globalred, globalgreen, globalblue;
  float colorfade, colorfadestep;
  float alphafade, alphafadestep;
  float alpha, red, green, blue;
  float deltaalpha, deltared, deltagreen, deltablue;
  float scale, scalerandom, deltascale;
  float vectx, vecty, vectz;
  float rotx, roty, rotz;
  float rotxrandom, rotyrandom, rotzrandom;
  float ground;
  int32_t lifecount;
  float maxspeed;
  float starty;
  float speedgravity, gravity;
  int32_t gravitycount;
  int32_t count;
  vk_ref<void> userpointer;
};
// Pins the layout to 52 four-byte words: count at 200 is followed by userpointer at 204, which
// makes a vk_ref four bytes wide. A raw pointer in place of a vk_ref would break this on a 64-bit
// build, as would any added or removed field.
static_assert(sizeof(vk_tparticle) == 208 && offsetof(vk_tparticle, count) == 200, "a particle is 52 words");

// A stored launch setup plus the emitter's own timing and state. Fields such as lifecount,
// maxspeed, size and render match arguments of the global launch setters, while period, life and
// pause have no counterpart there and belong to the emitter itself. Both lifecount and life exist,
// so take care which one a change is meant for.
struct vk_tparticleemitter {
  int32_t emitterstate;
  int32_t locktocamera;
  float cameraheight;
  int32_t collision, gravity, randomdirection, randomang, randomscale, randomvector, randomrotation;
  int32_t lockangx, lockangy, lockangz;
  int32_t lifecount;
  float maxspeed;
  // Each resource has a name buffer next to its reference or number. An address is only good
  // within one run, so the name is the part that still means something in a saved file.
  char actorname[vk_stringsize];
  vk_ref<vk_tactor> actor;
  char modelname[vk_stringsize];
  vk_ref<vk_tmodel> model;
  char materialname[vk_stringsize];
  int32_t material;
  vk_ref<vk_tbitmap> bitmap;
  int32_t render;
  float mapx, mapy;
  float sizemap;
  float size;
  // The period and life settings are separate from periodtimer and lifetimer near the end of the
  // struct, which hold running values. Those two timers have no accessor declared here.
  int32_t period;
  float sizex, sizey, sizez;
  int32_t life;
  int32_t pause;
  float vectorx, vectory, vectorz;
  float rotationx, rotationy, rotationz;
  int32_t red, green, blue;
  int32_t colortime, alphatime;
  int32_t startalpha, startred, startgreen, startblue;
  int32_t endalpha, endred, endgreen, endblue;
  float startscale, endscale;
  float gravityspeed, gravityfactor, gravityground;
  int32_t nbparticle;
  float distancemax;
  float posx, posy, posz;
  int32_t emittersector;
  float angx, angy, angz;
  int32_t periodtimer;
  int32_t lifetimer;
  int32_t userid;
  vk_ref<void> userpointer;
};
// The layout is 15 words (60 bytes) before the first name, three 512-byte names, and 52 more
// words, 1804 bytes in all. The last word, userpointer, therefore starts at 1800. Changing
// vk_stringsize or adding a field trips this check.
static_assert(sizeof(vk_tparticleemitter) == 3 * 512 + 67 * 4 && offsetof(vk_tparticleemitter, actorname) == 60 &&
                  offsetof(vk_tparticleemitter, userpointer) == 1800,
              "an emitter is three names and 67 words");

// ---- particles ----------------------------------------------------------------------------
void vk_particle_install();
void vk_particle_uninstall();
int vk_particle_isinstalled();
// A launch takes only a base and a count, so any parameter not set since the last change keeps its
// earlier value. Starting from the defaults keeps one effect's settings from leaking into the
// next.
void vk_particle_setdefaultparam();
// The flag argument is one mask of the vk_particle_flag bits, so a call describes the whole
// combination; to add a bit, pass the old ones along with it.
void vk_particle_setflag(int flag, int lifecount, float maxspeed);
// A render type outside 0-25 is refused (nothing changes).
void vk_particle_setinstance(vk_tmodel *model, int nummaterial, vk_tbitmap *bitmap, int render, float coordx,
                             float coordy, float sizemap, float size);
void vk_particle_setpos(float posx, float posy, float posz, int sector);
void vk_particle_setang(float angx, float angy, float angz);
void vk_particle_setemittersize(float sizex, float sizey, float sizez);
void vk_particle_setvector(float vectx, float vecty, float vectz);
void vk_particle_setrotation(float rotx, float roty, float rotz);
void vk_particle_setglobalcolor(int red, int green, int blue);
void vk_particle_setstartcolor(int alphatime, int colortime);
void vk_particle_setcolor(float startalpha, float startred, float startgreen, float startblue, float endalpha,
                          float endred, float endgreen, float endblue);
void vk_particle_setscale(float startscale, float endscale);
// These are the gravity values only. The gravity bit is passed separately, through
// vk_particle_setflag.
void vk_particle_setgravity(float speed, float gravity, float ground);
void vk_particle_setzlimit(float zmin, float zmax);
void vk_particle_getzlimit(float *zmin, float *zmax);
// n particles at index 0 of the list: 0, or -1 for a negative n. The list holds at most
// vk_particle_maxparticle particles: a launch stops there with one line.
int vk_particle_launch(vk_tbase *base, int nbparticle);
// Call this once per frame: motion, fading and ageing advance by call, so a second call in the
// same frame runs the particles at double speed.
void vk_particle_manage(vk_tbase *base);
// The base selects the drawing path: with one, particles are drawn in its world; without one, they
// are drawn as screen sprites.
void vk_particle_display(vk_tbase *base);
// Whether p is a particle of the list now.
int vk_particle_islive(const void *particle);
// The pointer no longer stands for this particle afterwards, so drop any copies kept elsewhere.
// vk_particle_deleteall does the same to every kept particle pointer.
void vk_particle_delete(vk_tparticle *particle);
void vk_particle_deleteall();
vk_txarray *vk_particle_getxarray(void *any);
// Comparing this before and after a launch shows how many particles were really made. With 262000
// in the list, a launch of 200 adds 144 and stops at the limit, yet the return value is -1 only
// for a negative count. New particles go in at index 0, so a launch also shifts the positions of
// older ones.
int vk_particle_getnbparticle();
// The draw type of the sprite path for a render type, -1 outside 0-25.
int vk_particle_getdrawtype(int render);

int vk_particle_getflag(vk_tparticle *p);
vk_tmodel *vk_particle_getmodel(vk_tparticle *p);
int vk_particle_getmaterial(vk_tparticle *p);
int vk_particle_getrender(vk_tparticle *p);
int vk_particle_getlifecount(vk_tparticle *p);
int vk_particle_getcount(vk_tparticle *p);
void *vk_particle_getuserpointer(vk_tparticle *p);
float vk_particle_getground(vk_tparticle *p);
float vk_particle_getmaxspeed(vk_tparticle *p);
float vk_particle_getstarty(vk_tparticle *p);
void vk_particle_getcoordmap(vk_tparticle *p, float *coordx, float *coordy, float *sizemap);
void vk_particle_getpos(vk_tparticle *p, float *posx, float *posy, float *posz);
void vk_particle_getang(vk_tparticle *p, float *angx, float *angy, float *angz);
void vk_particle_getvector(vk_tparticle *p, float *vectx, float *vecty, float *vectz);
void vk_particle_getscale(vk_tparticle *p, float *scale, float *scalerandom, float *deltascale);
void vk_particle_getrotation(vk_tparticle *p, float *rotx, float *roty, float *rotz, float *rotxrandom,
                             float *rotyrandom, float *rotzrandom);
void vk_particle_getgravity(vk_tparticle *p, float *speedgravity, float *gravity, int *gravitycount);
void vk_particle_getglobalcolor(vk_tparticle *p, int *red, int *green, int *blue);
// Returns the current colour and its deltas as floats, unlike the global colour above, which is
// read as ints.
void vk_particle_getcolor(vk_tparticle *p, float *alpha, float *red, float *green, float *blue, float *deltaalpha,
                          float *deltared, float *deltagreen, float *deltablue);
// Takes no sector, unlike vk_particle_setpos, so a move across sectors cannot be expressed through
// this call.
void vk_particle_changepos(vk_tparticle *p, float posx, float posy, float posz);
void vk_particle_changeang(vk_tparticle *p, float angx, float angy, float angz);
void vk_particle_changescale(vk_tparticle *p, float scale);
void vk_particle_setuserpointer(vk_tparticle *p, void *userpointer);

// ---- emitters -----------------------------------------------------------------------------
vk_tparticleemitter *vk_particle_emitternew();
// Ends the life that vk_particle_emitterislive reports on; every kept copy of the pointer is stale
// from here on.
void vk_particle_emitterfree(vk_tparticleemitter *emitter);
// Whether e is an emitter alive now (made here and not freed).
int vk_particle_emitterislive(const void *emitter);
vk_tparticleemitter *vk_particle_emittercopy(vk_tparticleemitter *emitter);
vk_tparticleemitter *vk_particle_emitterload(const char *filename);
// The chunk variants take a file number instead of a name, and loading also takes a length and an
// offset, so an emitter can be read from inside a larger file.
vk_tparticleemitter *vk_particle_emitterloadchunck(int filenum, int filelen, int offset);
int vk_particle_emittersave(vk_tparticleemitter *emitter, const char *filename);
int vk_particle_emittersavechunck(vk_tparticleemitter *emitter, int filenum);
// Runs one emitter against the base passed in. The manager's own frame call takes no base, since
// that one is given at vk_particle_managerinstall.
void vk_particle_emittermanage(vk_tparticleemitter *emitter, vk_tbase *base);
void vk_particle_emitterrestart(vk_tparticleemitter *emitter);
void vk_particle_emitterstop(vk_tparticleemitter *emitter);
int vk_particle_emitterisrunning(vk_tparticleemitter *emitter);
// Enabling is a separate switch from restart and stop, matching the two state bits: an emitter can
// be enabled and still be stopped.
void vk_particle_emitterenable(vk_tparticleemitter *emitter, int flag);
int vk_particle_emitterisenabled(vk_tparticleemitter *emitter);
vk_tparticleemitter *vk_particle_editor(vk_tparticleemitter *emitter);

void vk_particle_emittergetpos(vk_tparticleemitter *e, float *posx, float *posy, float *posz);
void vk_particle_emittersetpos(vk_tparticleemitter *e, float posx, float posy, float posz);
void vk_particle_emittergetang(vk_tparticleemitter *e, float *angx, float *angy, float *angz);
void vk_particle_emittersetang(vk_tparticleemitter *e, float angx, float angy, float angz);
int vk_particle_emittergetlocktocamera(vk_tparticleemitter *e);
void vk_particle_emittersetlocktocamera(vk_tparticleemitter *e, int flag);
float vk_particle_emittergetcameraheight(vk_tparticleemitter *e);
void vk_particle_emittersetcameraheight(vk_tparticleemitter *e, float height);
// Declares a get and set pair by pasting the flag name, so gravity yields
// vk_particle_emittergetgravity and vk_particle_emittersetgravity. The ten uses below make twenty
// functions whose full names do not appear in this header, so a text search for them finds nothing
// here. The semicolons are inside the macro, and the undef keeps it from reaching files that
// include this one.
#define VK_PARTICLE_EMITTERFLAG(name)                      \
  int vk_particle_emitterget##name(vk_tparticleemitter *e); \
  void vk_particle_emitterset##name(vk_tparticleemitter *e, int flag);
VK_PARTICLE_EMITTERFLAG(collision)
VK_PARTICLE_EMITTERFLAG(gravity)
VK_PARTICLE_EMITTERFLAG(randomdirection)
VK_PARTICLE_EMITTERFLAG(randomang)
VK_PARTICLE_EMITTERFLAG(randomscale)
VK_PARTICLE_EMITTERFLAG(randomvector)
VK_PARTICLE_EMITTERFLAG(randomrotation)
VK_PARTICLE_EMITTERFLAG(lockangx)
VK_PARTICLE_EMITTERFLAG(lockangy)
VK_PARTICLE_EMITTERFLAG(lockangz)
#undef VK_PARTICLE_EMITTERFLAG
int vk_particle_emittergetlifecount(vk_tparticleemitter *e);
void vk_particle_emittersetlifecount(vk_tparticleemitter *e, int lifecount);
float vk_particle_emittergetmaxspeed(vk_tparticleemitter *e);
void vk_particle_emittersetmaxspeed(vk_tparticleemitter *e, float maxspeed);
char *vk_particle_emittergetactorname(vk_tparticleemitter *e);
// The name and the actor reference have separate setters, as do those for the model and the
// material. When changing one, consider whether the other should still agree with it.
void vk_particle_emittersetactorname(vk_tparticleemitter *e, const char *name);
char *vk_particle_emittergetmodelname(vk_tparticleemitter *e);
void vk_particle_emittersetmodelname(vk_tparticleemitter *e, const char *name);
char *vk_particle_emittergetmaterialname(vk_tparticleemitter *e);
void vk_particle_emittersetmaterialname(vk_tparticleemitter *e, const char *name);
vk_tactor *vk_particle_emittergetactor(vk_tparticleemitter *e);
void vk_particle_emittersetactor(vk_tparticleemitter *e, vk_tactor *actor);
vk_tmodel *vk_particle_emittergetmodel(vk_tparticleemitter *e);
void vk_particle_emittersetmodel(vk_tparticleemitter *e, vk_tmodel *model);
int vk_particle_emittergetmaterial(vk_tparticleemitter *e);
void vk_particle_emittersetmaterial(vk_tparticleemitter *e, int nummaterial);
vk_tbitmap *vk_particle_emittergetbitmap(vk_tparticleemitter *e);
void vk_particle_emittersetbitmap(vk_tparticleemitter *e, vk_tbitmap *bitmap);
// The setter below returns nothing, so reading the type back is how a caller learns that a value
// such as 26 was refused.
int vk_particle_emittergetrender(vk_tparticleemitter *e);
// A render type outside 0-25 is refused (nothing changes).
void vk_particle_emittersetrender(vk_tparticleemitter *e, int render);
void vk_particle_emittergetcoordmap(vk_tparticleemitter *e, float *mapx, float *mapy);
void vk_particle_emittersetcoordmap(vk_tparticleemitter *e, float mapx, float mapy);
float vk_particle_emittergetsizemap(vk_tparticleemitter *e);
void vk_particle_emittersetsizemap(vk_tparticleemitter *e, float sizemap);
float vk_particle_emittergetsize(vk_tparticleemitter *e);
void vk_particle_emittersetsize(vk_tparticleemitter *e, float size);
int vk_particle_emittergetperiod(vk_tparticleemitter *e);
void vk_particle_emittersetperiod(vk_tparticleemitter *e, int period);
void vk_particle_emittergetboxsize(vk_tparticleemitter *e, float *sizex, float *sizey, float *sizez);
// This is the emitter's box, stored in sizex, sizey and sizez; the single size field set above is
// a different value.
void vk_particle_emittersetboxsize(vk_tparticleemitter *e, float sizex, float sizey, float sizez);
int vk_particle_emittergetlife(vk_tparticleemitter *e);
void vk_particle_emittersetlife(vk_tparticleemitter *e, int life);
int vk_particle_emittergetpause(vk_tparticleemitter *e);
void vk_particle_emittersetpause(vk_tparticleemitter *e, int pause);
void vk_particle_emittergetvector(vk_tparticleemitter *e, float *x, float *y, float *z);
void vk_particle_emittersetvector(vk_tparticleemitter *e, float x, float y, float z);
void vk_particle_emittergetrotation(vk_tparticleemitter *e, float *x, float *y, float *z);
void vk_particle_emittersetrotation(vk_tparticleemitter *e, float x, float y, float z);
void vk_particle_emittergetglobalcolor(vk_tparticleemitter *e, int *red, int *green, int *blue);
void vk_particle_emittersetglobalcolor(vk_tparticleemitter *e, int red, int green, int blue);
void vk_particle_emittergetstartcolortime(vk_tparticleemitter *e, int *alphatime, int *colortime);
void vk_particle_emittersetstartcolortime(vk_tparticleemitter *e, int alphatime, int colortime);
void vk_particle_emittergetstartcolor(vk_tparticleemitter *e, int *alpha, int *red, int *green, int *blue);
// Emitter colours are whole numbers, while vk_particle_setcolor takes floats, so a fractional
// colour can be used in a direct launch but not stored in an emitter.
void vk_particle_emittersetstartcolor(vk_tparticleemitter *e, int alpha, int red, int green, int blue);
void vk_particle_emittergetendcolor(vk_tparticleemitter *e, int *alpha, int *red, int *green, int *blue);
void vk_particle_emittersetendcolor(vk_tparticleemitter *e, int alpha, int red, int green, int blue);
float vk_particle_emittergetstartscale(vk_tparticleemitter *e);
void vk_particle_emittersetstartscale(vk_tparticleemitter *e, float scale);
float vk_particle_emittergetendscale(vk_tparticleemitter *e);
void vk_particle_emittersetendscale(vk_tparticleemitter *e, float scale);
float vk_particle_emittergetgravityspeed(vk_tparticleemitter *e);
// Speed, factor and ground are independent of the on/off flag set by
// vk_particle_emittersetgravity. Writing a value here does not pass through that flag.
void vk_particle_emittersetgravityspeed(vk_tparticleemitter *e, float value);
float vk_particle_emittergetgravityfactor(vk_tparticleemitter *e);
void vk_particle_emittersetgravityfactor(vk_tparticleemitter *e, float value);
float vk_particle_emittergetgravityground(vk_tparticleemitter *e);
void vk_particle_emittersetgravityground(vk_tparticleemitter *e, float value);
int vk_particle_emittergetnbparticle(vk_tparticleemitter *e);
void vk_particle_emittersetnbparticle(vk_tparticleemitter *e, int nbparticle);
float vk_particle_emittergetdistancemax(vk_tparticleemitter *e);
void vk_particle_emittersetdistancemax(vk_tparticleemitter *e, float distance);
int vk_particle_emittergetuserid(vk_tparticleemitter *e);
void vk_particle_emittersetuserid(vk_tparticleemitter *e, int userid);
void *vk_particle_emittergetuserpointer(vk_tparticleemitter *e);
void vk_particle_emittersetuserpointer(vk_tparticleemitter *e, void *userpointer);

// ---- the emitter manager ------------------------------------------------------------------
void vk_particle_managerinstall(vk_tbase *base);
void vk_particle_manageruninstall();
int vk_particle_managerinsertemitter(vk_tparticleemitter *emitter, int id);
vk_tparticleemitter *vk_particle_managerlaunchfromfile(const char *filename, int id);
// Unlike the file and emitter launches, this one takes no id, only an index.
vk_tparticleemitter *vk_particle_managerlaunchfrombundle(int index);
vk_tparticleemitter *vk_particle_managerlaunchfromemitter(vk_tparticleemitter *emitter, int id);
int vk_particle_managergetnbemitter();
// Valid positions depend on the current count from vk_particle_managergetnbemitter. Finished
// emitters are recycled as the manager runs, so look an emitter up again rather than keeping an
// index or pointer across frames.
vk_tparticleemitter *vk_particle_managergetindexedemitter(int index);
void vk_particle_managermanage();
void vk_particle_managerdisplay();

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_particle_importcb();
int vk_particle_ginstall();
