// Event boxes: named volumes of a game level, an oriented box (half sizes and three angles) or a
// sphere, with a current position, the position the level file gave, an enabled flag, a collision
// id and a property set of the level designer's. A box raises no event by itself: what moves
// tests itself against it. A box of collision id 0 is a trigger (vk_eventbox_test); a box whose
// collision id shares a bit with a query's id is solid for the sweeps (vk_eventbox_testcol3dsphere,
// vk_eventbox_testcol3dcylinder), which write the 3D engine's collision record.
//
// The frame of a cube box: a box point q stands at pos + rot(q - pos, angx, angy, angz) in the
// world (vk_math_rotatepoint3d); a world point is taken into the box frame by the inverse of that
// rotation, so that the box is the same rigid box whichever way a point goes.
#pragma once

#include "core/vk_types.h"

struct vk_tfield;
struct vk_tstream;

enum {
  vk_eventbox_typecube = 0,
  vk_eventbox_typesphere = 1,  // the tests take every type other than 0 as a sphere
};

enum {
  vk_eventbox_flagenabled = 0x1,
  vk_eventbox_lastversion = 13312,
};

struct vk_teventbox {
  char name[vk_stringsize];  // "No_name" for a new box; the object's address is its name
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  int32_t flag;             // bit 0 enabled; the other bits stay as loaded
  vk_ref<vk_tfield> field;  // owned, may be null
  int32_t type;             // vk_eventbox_type*
  int32_t collisionid;      // 0: a trigger; else matched against the id of a sweep
  float firstpos[3];        // as the level file gave it
  float pos[3];             // the centre now
  float size[3];            // half extents along the box's own axes
  float radius;             // the sphere's radius, or the cube's bounding radius
  int32_t ang[3];           // angle units, stored unmasked
  int32_t currentsector;    // -1 when unknown
};
static_assert(sizeof(vk_teventbox) == 512 + 21 * 4, "an event box is its name and 21 words");

// Object protocol.
vk_teventbox *vk_eventbox_new();
vk_teventbox *vk_eventbox_load(const char *filename);
// One EVTB chunk from offset (inside the innermost open chunk of the file); null when it is absent
// or newer than this reader.
vk_teventbox *vk_eventbox_loadchunck(int filenum, int filelen, int offset);
int vk_eventbox_save(vk_teventbox *box, const char *filename);  // writes nothing
int vk_eventbox_savechunck(vk_teventbox *box, int filenum);     // writes nothing
void vk_eventbox_free(vk_teventbox *box);
void vk_eventbox_addref(vk_teventbox *box);
int vk_eventbox_getref(vk_teventbox *box);
void *vk_eventbox_getparentclass(vk_teventbox *box);
void vk_eventbox_setparentclass(vk_teventbox *box, void *parentclass, vk_tdeleteparentclass deleteparentclass);
// Every field copied, the header cleared and the property set deep-copied.
vk_teventbox *vk_eventbox_copy(vk_teventbox *box);

// Values.
char *vk_eventbox_getname(vk_teventbox *box);
void vk_eventbox_setname(vk_teventbox *box, const char *name);
vk_tfield *vk_eventbox_getfield(vk_teventbox *box);
// Stores the pointer; the previous set is neither freed nor copied.
void vk_eventbox_setfield(vk_teventbox *box, vk_tfield *field);
int vk_eventbox_getcurrentsector(vk_teventbox *box);  // 0 for a null box
void vk_eventbox_setcurrentsector(vk_teventbox *box, int sector);
void vk_eventbox_enable(vk_teventbox *box);
void vk_eventbox_disable(vk_teventbox *box);
int vk_eventbox_isenabled(vk_teventbox *box);
void vk_eventbox_getfirstpos(vk_teventbox *box, float *x, float *y, float *z);
void vk_eventbox_setfirstpos(vk_teventbox *box, float x, float y, float z);  // both positions
void vk_eventbox_getpos(vk_teventbox *box, float *x, float *y, float *z);
void vk_eventbox_setpos(vk_teventbox *box, float x, float y, float z);
int vk_eventbox_gettype(vk_teventbox *box);
void vk_eventbox_settype(vk_teventbox *box, int type);
float vk_eventbox_getradius(vk_teventbox *box);
// A radius below 0 is taken as 0; each half size becomes that of the cube the sphere surrounds.
void vk_eventbox_setradius(vk_teventbox *box, float radius);
void vk_eventbox_getsize(vk_teventbox *box, float *sizex, float *sizey, float *sizez);
// Sizes below 0 are taken as 0; the radius becomes that of the bounding sphere.
void vk_eventbox_setsize(vk_teventbox *box, float sizex, float sizey, float sizez);
void vk_eventbox_getang(vk_teventbox *box, int *angx, int *angy, int *angz);
void vk_eventbox_setang(vk_teventbox *box, int angx, int angy, int angz);
int vk_eventbox_getcollisionid(vk_teventbox *box);
void vk_eventbox_setcollisionid(vk_teventbox *box, int collisionid);

// Tests. The trigger test: 1 when the segment p0 p1 thickened by radius touches an enabled box
// of collision id 0. The sphere test: pushes a sphere at start out of an enabled box whose
// collision id shares a bit with id, writing the corrected centre into end and the contact normal
// (end = start and normal (0, -1, 0) when nothing is touched); 1 on a contact. The cylinder
// sweep: stops the segment start..end (end in and out) on the first face of the box it crosses,
// then pushes the end out like the sphere test; 1 when a face was crossed. The sweeps write the
// collision record's type, sector, position and normal; every test feeds the profiler's
// collision elements.
int vk_eventbox_test(vk_teventbox *box, float x0, float y0, float z0, float x1, float y1, float z1, float radius);
int vk_eventbox_testcol3dsphere(vk_teventbox *box, int id, float startx, float starty, float startz, float radius,
                                float *endx, float *endy, float *endz, float *normx, float *normy, float *normz);
int vk_eventbox_testcol3dcylinder(vk_teventbox *box, int id, float startx, float starty, float startz,
                                  float radius, float *endx, float *endy, float *endz, float *normx, float *normy,
                                  float *normz);

// The memory-card block of one box ("EVEN", int enabled, float x, y, z of the position, "even"),
// written and read by the game base's save in list order. Loading enables or disables the box and
// sets its position.
void vk_eventbox_memorycardsave(vk_teventbox *box, vk_tstream *stream);
void vk_eventbox_memorycardload(vk_teventbox *box, vk_tstream *stream);

// Script binding.
int vk_eventbox_importcb();
int vk_eventbox_ginstall();
