// Event boxes: the record, its EVTB reader, copies, accessors and the memory-card block.
#include "game/vk_eventbox.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_chunk3d.h"
#include "file/vk_field.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"

namespace {

// A null v stands for a null box and gives zeros, so the getters still write each output the
// caller asked for. Outputs passed as null are skipped.
void get3(const float *v, float *a, float *b, float *c) {
  if (a) *a = v ? v[0] : 0.0f;
  if (b) *b = v ? v[1] : 0.0f;
  if (c) *c = v ? v[2] : 0.0f;
}

// Unlike get3 this checks nothing: callers must test the box before they pass one of its arrays.
void set3(float *v, float a, float b, float c) {
  v[0] = a;
  v[1] = b;
  v[2] = c;
}

// Relies on the memory being cleared: the box starts with ref 0, no property set, disabled, of
// cube type and with collision id 0. The sector is the exception, because its unknown value is -1
// and not 0.
vk_teventbox *allocate() {
  vk_teventbox *box = static_cast<vk_teventbox *>(vk_mem_clearalloc(sizeof(vk_teventbox), VK_HERE));
  box->currentsector = -1;
  return box;
}

// The name in the form of the writer's version: a 512-byte field up to 6226, the older packed
// form up to 8529, the packed form from 8530.
void readname(int file, int version, char *text) {
  // Emptied first, so that the name is a valid empty string if the reader writes nothing.
  text[0] = 0;
  if (version <= 6226)
    vk_filechunck_readstring(file, text);
  else if (version <= 8529)
    vk_filechunck_readpackedstringold(file, text);
  else
    vk_filechunck_readpackedstring(file, text);
  // Bounds the string whatever the file held; text must have room for at least vk_stringmax + 1
  // characters.
  text[vk_stringmax] = 0;
}

}  // namespace

// The box is returned disabled, so the tests ignore it until vk_eventbox_enable. Half sizes of 100
// make it 200 wide along each axis, with a bounding radius of sqrt(30000), about 173.2.
vk_teventbox *vk_eventbox_new() {
  vk_teventbox *box = allocate();
  vk_str_copy(box->name, "No_name");
  vk_eventbox_setsize(box, 100.0f, 100.0f, 100.0f);
  return box;
}

vk_teventbox *vk_eventbox_load(const char *filename) {
  return vk_chunk3d::load<vk_teventbox, vk_eventbox_loadchunck>(filename);
}

vk_teventbox *vk_eventbox_loadchunck(int filenum, int filelen, int offset) {
  using namespace vk_chunk3d;
  if (!open(filenum, filelen, "EVTB", offset)) {
    say("vk_eventbox_loadchunck() error: [EVTB] not found!");
    return nullptr;
  }
  // A version left at 0 selects the oldest name form and skips the angles.
  int version = 0;
  readints(filenum, "VERS", &version);
  // Checked before the box is allocated, so this exit has only the EVTB chunk to close.
  if (version > vk_eventbox_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_eventbox_loadchunck() warning: newer version found.");
    return nullptr;
  }
  vk_teventbox *box = allocate();
  // Each sub-chunk is searched inside the innermost open chunk, so NAME must be closed again
  // before its siblings are looked for.
  if (open(filenum, filelen, "NAME", 0)) {
    readname(filenum, version, box->name);
    vk_filechunck_close(filenum);
  }
  readints(filenum, "FLAG", &box->flag);
  // Only firstpos is filled from the file; pos keeps its zeros here until a position setter is
  // called.
  readfloats(filenum, "POS_", box->firstpos, 3);
  readints(filenum, "TYPE", &box->type);
  readints(filenum, "CLID", &box->collisionid);
  readfloats(filenum, "SIZE", box->size, 3);
  // Taken as stored, not worked out from SIZE. The tests reject by this radius first, even for a
  // cube, so it has to enclose the box.
  readfloats(filenum, "RADS", &box->radius);
  // Version 5713 itself still has no angles read: such a box keeps zeros and stays aligned with
  // the world axes.
  if (version > 5713) readints(filenum, "ANGL", box->ang, 3);
  // The property set is searched from the start of the box's data like every other sub-chunk, so
  // that its place among them does not matter.
  if (vk_filechunck_openread(filenum, filelen, "FIEL", 0) >= 0) {
    // The chunk was opened only to learn that it exists; closing it puts the search back at the
    // box's level for vk_field_loadchunck.
    vk_filechunck_close(filenum);
    box->field = vk_field_loadchunck(filenum, filelen, 0);
  }
  vk_filechunck_close(filenum);
  return box;
}

int vk_eventbox_save(vk_teventbox *, const char *) { return 0; }
int vk_eventbox_savechunck(vk_teventbox *, int) { return 0; }

void vk_eventbox_free(vk_teventbox *box) {
  // ref counts the holders beyond the first. A new box has ref 0, so one free takes it to -1 and
  // releases it; with ref 1 the first free leaves 0 and the box lives on.
  if (box == nullptr || --box->ref >= 0) return;
  vk_field_free(box->field);
  // The callback is stored in the box, so it must run before the memory goes. Without a callback
  // the parent is left alone.
  if (box->parentclass && box->deleteparentclass) box->deleteparentclass(box->parentclass);
  vk_mem_dealloc(box, VK_HERE);
}

void vk_eventbox_addref(vk_teventbox *box) { vk_object_addref(box); }
int vk_eventbox_getref(vk_teventbox *box) { return vk_object_getref(box); }
void *vk_eventbox_getparentclass(vk_teventbox *box) { return vk_object_getparentclass(box); }
void vk_eventbox_setparentclass(vk_teventbox *box, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(box, parentclass, deleteparentclass);
}

vk_teventbox *vk_eventbox_copy(vk_teventbox *box) {
  if (box == nullptr) return nullptr;
  // The byte copy also duplicates pointers and the count. The parent is cleared so that freeing
  // the copy cannot delete the original's parent, ref restarts at 0 for the copy's own holder, and
  // the set is duplicated so that each box frees its own.
  vk_teventbox *copy = static_cast<vk_teventbox *>(vk_mem_copyalloc(box, sizeof(vk_teventbox), VK_HERE));
  copy->parentclass = nullptr;
  copy->deleteparentclass = nullptr;
  copy->ref = 0;
  copy->field = box->field ? vk_field_copy(box->field) : nullptr;
  return copy;
}

char *vk_eventbox_getname(vk_teventbox *box) { return box ? box->name : nullptr; }
void vk_eventbox_setname(vk_teventbox *box, const char *name) {
  if (box) vk_str_copy(box->name, name);
}
vk_tfield *vk_eventbox_getfield(vk_teventbox *box) { return box ? box->field.get() : nullptr; }
void vk_eventbox_setfield(vk_teventbox *box, vk_tfield *field) {
  // vk_eventbox_free later frees whatever set is stored here, so the caller hands over its hold on
  // it.
  if (box) box->field = field;
}
int vk_eventbox_getcurrentsector(vk_teventbox *box) { return box ? box->currentsector : 0; }
void vk_eventbox_setcurrentsector(vk_teventbox *box, int sector) {
  if (box) box->currentsector = sector;
}

void vk_eventbox_enable(vk_teventbox *box) {
  if (box) box->flag |= vk_eventbox_flagenabled;
}
void vk_eventbox_disable(vk_teventbox *box) {
  // Clears bit 0 alone: a flag of 0x7 becomes 0x6, and enabling brings back 0x7.
  if (box) box->flag &= ~vk_eventbox_flagenabled;
}
int vk_eventbox_isenabled(vk_teventbox *box) { return box && (box->flag & vk_eventbox_flagenabled) ? 1 : 0; }

void vk_eventbox_getfirstpos(vk_teventbox *box, float *x, float *y, float *z) {
  get3(box ? box->firstpos : nullptr, x, y, z);
}
void vk_eventbox_setfirstpos(vk_teventbox *box, float x, float y, float z) {
  if (box == nullptr) return;
  set3(box->firstpos, x, y, z);
  // The current position follows, whereas vk_eventbox_setpos leaves firstpos untouched.
  set3(box->pos, x, y, z);
}
void vk_eventbox_getpos(vk_teventbox *box, float *x, float *y, float *z) { get3(box ? box->pos : nullptr, x, y, z); }
void vk_eventbox_setpos(vk_teventbox *box, float x, float y, float z) {
  if (box) set3(box->pos, x, y, z);
}
int vk_eventbox_gettype(vk_teventbox *box) { return box ? box->type : 0; }
void vk_eventbox_settype(vk_teventbox *box, int type) {
  if (box) box->type = type;
}

float vk_eventbox_getradius(vk_teventbox *box) { return box ? box->radius : 0.0f; }
void vk_eventbox_setradius(vk_teventbox *box, float radius) {
  if (box == nullptr) return;
  if (radius < 0.0f) radius = 0.0f;
  box->radius = radius;
  // The half size h solves 3 * h * h = radius * radius, so a radius of 3 gives about 1.732 on each
  // axis. The former proportions of the box are lost.
  float half = vk_driver_sqrt(radius * radius / 3.0f);
  set3(box->size, half, half, half);
}
void vk_eventbox_getsize(vk_teventbox *box, float *sizex, float *sizey, float *sizez) {
  get3(box ? box->size : nullptr, sizex, sizey, sizez);
}
void vk_eventbox_setsize(vk_teventbox *box, float sizex, float sizey, float sizez) {
  if (box == nullptr) return;
  if (sizex < 0.0f) sizex = 0.0f;
  if (sizey < 0.0f) sizey = 0.0f;
  if (sizez < 0.0f) sizez = 0.0f;
  set3(box->size, sizex, sizey, sizez);
  // Computed after the clamping, so a negative size adds nothing. Half sizes 3, 4 and 12 give 13.
  // A box of sphere type has its radius replaced too.
  box->radius = vk_driver_sqrt(sizex * sizex + sizey * sizey + sizez * sizez);
}

void vk_eventbox_getang(vk_teventbox *box, int *angx, int *angy, int *angz) {
  if (angx) *angx = box ? box->ang[0] : 0;
  if (angy) *angy = box ? box->ang[1] : 0;
  if (angz) *angz = box ? box->ang[2] : 0;
}
void vk_eventbox_setang(vk_teventbox *box, int angx, int angy, int angz) {
  if (box == nullptr) return;
  box->ang[0] = angx;
  box->ang[1] = angy;
  box->ang[2] = angz;
}
int vk_eventbox_getcollisionid(vk_teventbox *box) { return box ? box->collisionid : 0; }
void vk_eventbox_setcollisionid(vk_teventbox *box, int collisionid) {
  if (box) box->collisionid = collisionid;
}

// Only the enabled state and the current position are saved. A null box writes no block, so
// loading must meet a null at the same place or the stream falls out of step.
void vk_eventbox_memorycardsave(vk_teventbox *box, vk_tstream *stream) {
  if (box == nullptr) return;
  vk_stream_writechunck(stream, "EVEN");
  vk_stream_writeint(stream, vk_eventbox_isenabled(box));
  for (float v : box->pos) vk_stream_writefloat(stream, v);
  vk_stream_writechunck(stream, "even");
}

void vk_eventbox_memorycardload(vk_teventbox *box, vk_tstream *stream) {
  if (box == nullptr) return;
  vk_stream_readchunck(stream, "EVEN");
  if (vk_stream_readint(stream))
    vk_eventbox_enable(box);
  else
    vk_eventbox_disable(box);
  // Read in separate statements because C++ does not fix the order in which call arguments are
  // evaluated; reads placed inside the call could swap the coordinates.
  float x = vk_stream_readfloat(stream);
  float y = vk_stream_readfloat(stream);
  float z = vk_stream_readfloat(stream);
  // Sets pos alone, so the position given by the level file survives a load.
  vk_eventbox_setpos(box, x, y, z);
  vk_stream_readchunck(stream, "even");
}
