// Lights: the record, its LIGH reader, copy, merge and accessors.
#include "eng3d/vk_light.h"

#include <cstring>
#include <unordered_set>

#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "eng3d/vk_chunk3d.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

namespace {

// A material name cut to the width of its field.
void setmaterialname(char *field, const char *name) {
  // At most vk_light_materialnamesize - 1 characters are counted, which keeps n inside the field
  // and leaves room for the terminator. A null name counts as length 0 and empties the field.
  size_t n = name ? strnlen(name, vk_light_materialnamesize - 1) : 0;
  // The test keeps a null name away from memcpy, which must not be given a null pointer even for
  // zero bytes.
  if (n) memcpy(field, name, n);
  field[n] = 0;
}

// The bit is a mask, not a bit number; the other flags keep their state.
void setflag(vk_tlight *light, int bit, bool on) {
  if (light == nullptr) return;
  if (on)
    light->flags |= bit;
  else
    light->flags &= ~bit;
}
// The masked value can be any power of two, so it is reduced to 1 or 0; a null light gives 0.
int hasflag(vk_tlight *light, int bit) { return light && (light->flags & bit) ? 1 : 0; }

// A null array stands for a null light and gives zeros, so the getters need no test of their own.
// Outputs the caller does not want may be null.
void get3(const int32_t *v, int *a, int *b, int *c) {
  if (a) *a = v ? v[0] : 0;
  if (b) *b = v ? v[1] : 0;
  if (c) *c = v ? v[2] : 0;
}
void get3(const float *v, float *a, float *b, float *c) {
  if (a) *a = v ? v[0] : 0;
  if (b) *b = v ? v[1] : 0;
  if (c) *c = v ? v[2] : 0;
}
// Unlike get3 this has no null test: callers check the light before they form the array's address.
template <typename T>
void set3(T *v, T a, T b, T c) {
  v[0] = a;
  v[1] = b;
  v[2] = c;
}

// A name of the version's form into text (512 bytes); false when it could not be read.
bool readname(int file, int version, char *text) {
  // Terminated before the read, so that a read that stores nothing leaves an empty name.
  text[0] = 0;
  // Three stored forms by version: 6000 reads a plain string, 7000 the old packed form, 8530 and
  // later the current packed form.
  int n = version < 6227   ? vk_filechunck_readstring(file, text)
          : version < 8530 ? vk_filechunck_readpackedstringold(file, text)
                           : vk_filechunck_readpackedstring(file, text);
  // Writes at index vk_stringmax whatever the length read, so each buffer passed in, light->name
  // included, must hold at least vk_stringmax + 1 bytes.
  text[vk_stringmax] = 0;
  // Only a negative count is a failure; an empty name counts as read.
  return n >= 0;
}

}  // namespace

namespace {

// The lights this module freed, by address, until that memory holds a light again: scripts hand
// lights back as plain words, and a freed one must be neither read nor freed again.
std::unordered_set<uint32_t> &freedlights() {
  // Built on first use, so it is ready even when called while other statics are still being
  // initialised.
  static std::unordered_set<uint32_t> freed;
  return freed;
}

// New, copied and loaded lights all pass through here. The allocator may hand out the address of a
// light freed earlier, and without the claim vk_light_islive would report the new one as dead.
vk_tlight *made(void *memory) {
  vk_tlight *light = static_cast<vk_tlight *>(memory);
  vk_light_claim(light);
  return light;
}

}  // namespace

// Looks up the address only and never reads the record, so it can be asked about a light whose
// memory is gone. A 1 means non-null and not recorded as freed, not that the address holds a
// light.
int vk_light_islive(const void *light) { return light && freedlights().count(vk_ptrtoword(light)) == 0; }

void vk_light_claim(vk_tlight *light) {
  if (light && !freedlights().empty()) freedlights().erase(vk_ptrtoword(light));
}

vk_tlight *vk_light_new() {
  // Cleared memory supplies the other defaults: ref 0, no parent, no field and no flags, which
  // means enabled.
  vk_tlight *light = made(vk_mem_clearalloc(sizeof(vk_tlight), VK_HERE));
  // T is named because deduction from an int32_t array and int values would clash wherever int32_t
  // is not plain int.
  set3<int32_t>(light->color, 255, 255, 255);
  light->radius = 1000.0f;
  return light;
}

void vk_light_free(vk_tlight *light) {
  // Ref counts the holders beyond the first. At ref 0 one call reaches -1 and releases the light;
  // at ref 1 the first call only lowers it to 0.
  if (light == nullptr || --light->ref >= 0) return;
  // The field and the parent go first, since their pointers are read from the record that is
  // deallocated next.
  vk_field_free(light->field);
  if (light->parentclass && light->deleteparentclass) light->deleteparentclass(light->parentclass);
  vk_mem_dealloc(light, VK_HERE);
  // Only the address value is used here, no longer the memory.
  freedlights().insert(vk_ptrtoword(light));
}

vk_tlight *vk_light_copy(vk_tlight *light) {
  if (light == nullptr) return nullptr;
  // The byte copy also duplicates the ownership data, so the lines below reset it. Otherwise
  // freeing both lights would delete one parent twice and release one field twice, and the copy
  // would inherit holders it does not have.
  vk_tlight *copy = made(vk_mem_copyalloc(light, sizeof(vk_tlight), VK_HERE));
  copy->parentclass = nullptr;
  copy->deleteparentclass = nullptr;
  copy->ref = 0;
  copy->field = light->field ? vk_field_copy(light->field) : nullptr;
  return copy;
}

void vk_light_merge(vk_tlight *light, vk_tlight *source) {
  // Merging a light into itself must stop here: its field would be freed below before it could be
  // copied.
  if (light == nullptr || source == nullptr || light == source) return;
  memcpy(light->name, source->name, sizeof light->name);
  light->flags = source->flags;
  memcpy(light->firstpos, source->firstpos, sizeof light->firstpos);
  memcpy(light->pos, source->pos, sizeof light->pos);
  light->radius = source->radius;
  memcpy(light->color, source->color, sizeof light->color);
  // Animation, halo and lens flare values are not merged, and the target keeps its own ref and
  // parent.
  light->currentsector = source->currentsector;
  vk_field_free(light->field);
  // A source without a field leaves the target without one too.
  light->field = source->field ? vk_field_copy(source->field) : nullptr;
}

vk_tlight *vk_light_load(const char *filename) { return vk_chunk3d::load<vk_tlight, vk_light_loadchunck>(filename); }

vk_tlight *vk_light_loadchunck(int filenum, int filelen, int offset) {
  using namespace vk_chunk3d;
  if (!open(filenum, filelen, "LIGH", offset)) {
    say("vk_light_loadchunck() error: [LIGH] not found!");
    return nullptr;
  }
  int version = 0;
  readints(filenum, "VERS", &version);
  // Checked before the light is allocated, so this exit has only the chunk to close.
  if (version > vk_light_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_light_loadchunck() warning: newer version found.");
    return nullptr;
  }
  // Starts from cleared memory rather than vk_light_new, so the white colour and the radius of
  // 1000 are not preset for loaded lights.
  vk_tlight *light = made(vk_mem_clearalloc(sizeof(vk_tlight), VK_HERE));
  if (open(filenum, filelen, "NAME", 0)) {
    readname(filenum, version, light->name);
    vk_filechunck_close(filenum);
  }
  readints(filenum, "FLAG", &light->flags);
  readfloats(filenum, "POS_", light->firstpos, 3);
  readfloats(filenum, "RADS", &light->radius);
  readints(filenum, "COLO", light->color, 3);
  // Read into a local array first, so the record changes only when the read succeeds. The values
  // 2, 10, 20, 30, 200, 210, 220, 5 give type 2, low colour 10 20 30, high colour 200 210 220 and
  // frequency 5.
  int anim[8];
  if (readints(filenum, "ANIM", anim, 8)) {
    light->animtype = anim[0];
    memcpy(light->animlowcolor, anim + 1, sizeof light->animlowcolor);
    memcpy(light->animhighcolor, anim + 4, sizeof light->animhighcolor);
    light->animfrequency = anim[7];
  }
  // The halo and the lens flare: a material name (packed from 8530, the older form below), then
  // their values.
  const int nameversion = version < 8530 ? 8529 : version;
  // Names are read at full string width here and then cut by setmaterialname, as the material
  // fields have their own size.
  vk_tstring text;
  if (open(filenum, filelen, "HALO", 0)) {
    // With nameversion the plain string form is never chosen: version 6000 becomes 8529 and reads
    // the old packed form. The numbers follow the name in the stream, so they are read only if the
    // name was; the chunk is closed either way.
    if (readname(filenum, nameversion, text)) {
      setmaterialname(light->halomaterialname, text);
      vk_filechunck_readfloat(filenum, &light->haloradius);
      vk_filechunck_readfloat(filenum, &light->halodistance);
    }
    vk_filechunck_close(filenum);
  }
  if (open(filenum, filelen, "FLAR", 0)) {
    if (readname(filenum, nameversion, text)) {
      setmaterialname(light->lensflarematerialname, text);
      vk_filechunck_readfloat(filenum, &light->lensflareradius);
      vk_filechunck_readint(filenum, &light->lensflareangx);
      vk_filechunck_readint(filenum, &light->lensflareangy);
    }
    vk_filechunck_close(filenum);
  }
  // Opened only to see whether a field exists, then closed, because the field loader is given the
  // file and an offset rather than an open chunk. The light owns the result.
  if (vk_filechunck_openread(filenum, filelen, "FIEL", 0) >= 0) {
    vk_filechunck_close(filenum);
    light->field = vk_field_loadchunck(filenum, filelen, 0);
  }
  vk_filechunck_close(filenum);
  return light;
}

int vk_light_save(vk_tlight *, const char *) { return 0; }
int vk_light_savechunck(vk_tlight *, int) { return 0; }

void vk_light_addref(vk_tlight *light) { vk_object_addref(light); }
int vk_light_getref(vk_tlight *light) { return vk_object_getref(light); }
void *vk_light_getparentclass(vk_tlight *light) { return vk_object_getparentclass(light); }
void vk_light_setparentclass(vk_tlight *light, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(light, parentclass, deleteparentclass);
}

// Points into the record itself, so it is valid only as long as the light.
char *vk_light_getname(vk_tlight *light) { return light ? light->name : nullptr; }
void vk_light_setname(vk_tlight *light, const char *name) {
  if (light) vk_str_copy(light->name, name ? name : "");
}
vk_tfield *vk_light_getfield(vk_tlight *light) { return light ? light->field.get() : nullptr; }
void vk_light_setfield(vk_tlight *light, vk_tfield *field) {
  // The light takes over the pointer without copying, so the caller must not free it afterwards.
  // Null is ignored and cannot remove a field; the equality test avoids freeing the very field
  // being set.
  if (light == nullptr || field == nullptr || light->field == field) return;
  vk_field_free(light->field);
  light->field = field;
}
// A null light gives -1 here, where the other integer getters give 0.
int vk_light_getcurrentsector(vk_tlight *light) { return light ? light->currentsector : -1; }

// The flag is stored inverted: enabling clears the disabled bit.
void vk_light_enable(vk_tlight *light) { setflag(light, vk_light_flagdisabled, false); }
void vk_light_disable(vk_tlight *light) { setflag(light, vk_light_flagdisabled, true); }
// Not written as the negation of hasflag, which would report a null light as enabled.
int vk_light_isenabled(vk_tlight *light) { return light && !(light->flags & vk_light_flagdisabled) ? 1 : 0; }
void vk_light_setworld(vk_tlight *light) { setflag(light, vk_light_flagworld, true); }
void vk_light_unsetworld(vk_tlight *light) { setflag(light, vk_light_flagworld, false); }
int vk_light_isworld(vk_tlight *light) { return hasflag(light, vk_light_flagworld); }
void vk_light_setactor(vk_tlight *light) { setflag(light, vk_light_flagactor, true); }
void vk_light_unsetactor(vk_tlight *light) { setflag(light, vk_light_flagactor, false); }
int vk_light_isactor(vk_tlight *light) { return hasflag(light, vk_light_flagactor); }
void vk_light_setshadow(vk_tlight *light) { setflag(light, vk_light_flagshadow, true); }
void vk_light_unsetshadow(vk_tlight *light) { setflag(light, vk_light_flagshadow, false); }
int vk_light_isshadow(vk_tlight *light) { return hasflag(light, vk_light_flagshadow); }
void vk_light_setambient(vk_tlight *light) { setflag(light, vk_light_flagambient, true); }
void vk_light_unsetambient(vk_tlight *light) { setflag(light, vk_light_flagambient, false); }
int vk_light_isambient(vk_tlight *light) { return hasflag(light, vk_light_flagambient); }

void vk_light_getfirstpos(vk_tlight *light, float *x, float *y, float *z) {
  get3(light ? light->firstpos : nullptr, x, y, z);
}
// Moves both the first and the current position, while vk_light_setpos leaves the first one
// untouched.
void vk_light_setfirstpos(vk_tlight *light, float x, float y, float z) {
  if (light == nullptr) return;
  set3(light->firstpos, x, y, z);
  set3(light->pos, x, y, z);
}
void vk_light_getpos(vk_tlight *light, float *x, float *y, float *z) { get3(light ? light->pos : nullptr, x, y, z); }
void vk_light_setpos(vk_tlight *light, float x, float y, float z) {
  if (light) set3(light->pos, x, y, z);
}
float vk_light_getradius(vk_tlight *light) { return light ? light->radius : 0; }
void vk_light_setradius(vk_tlight *light, float radius) {
  if (light) light->radius = radius;
}
void vk_light_getcolor(vk_tlight *light, int *red, int *green, int *blue) {
  get3(light ? light->color : nullptr, red, green, blue);
}
// Components are stored as given, without clamping.
void vk_light_setcolor(vk_tlight *light, int red, int green, int blue) {
  if (light) set3<int32_t>(light->color, red, green, blue);
}
int vk_light_getanimtype(vk_tlight *light) { return light ? light->animtype : 0; }
void vk_light_setanimtype(vk_tlight *light, int type) {
  if (light) light->animtype = type;
}
void vk_light_getanimlowcolor(vk_tlight *light, int *red, int *green, int *blue) {
  get3(light ? light->animlowcolor : nullptr, red, green, blue);
}
void vk_light_setanimlowcolor(vk_tlight *light, int red, int green, int blue) {
  if (light) set3<int32_t>(light->animlowcolor, red, green, blue);
}
void vk_light_getanimhighcolor(vk_tlight *light, int *red, int *green, int *blue) {
  get3(light ? light->animhighcolor : nullptr, red, green, blue);
}
void vk_light_setanimhighcolor(vk_tlight *light, int red, int green, int blue) {
  if (light) set3<int32_t>(light->animhighcolor, red, green, blue);
}
int vk_light_getanimfrequency(vk_tlight *light) { return light ? light->animfrequency : 0; }
void vk_light_setanimfrequency(vk_tlight *light, int frequency) {
  if (light) light->animfrequency = frequency;
}
char *vk_light_gethalomaterialname(vk_tlight *light) { return light ? light->halomaterialname : nullptr; }
void vk_light_sethalomaterialname(vk_tlight *light, const char *name) {
  if (light) setmaterialname(light->halomaterialname, name);
}
// Index and name are separate values: setting either one leaves the other as it was. The lens
// flare pair works the same way.
int vk_light_gethalomaterial(vk_tlight *light) { return light ? light->halomaterial : 0; }
void vk_light_sethalomaterial(vk_tlight *light, int materialindex) {
  if (light) light->halomaterial = materialindex;
}
float vk_light_gethaloradius(vk_tlight *light) { return light ? light->haloradius : 0; }
void vk_light_sethaloradius(vk_tlight *light, float radius) {
  if (light) light->haloradius = radius;
}
float vk_light_gethalodistance(vk_tlight *light) { return light ? light->halodistance : 0; }
void vk_light_sethalodistance(vk_tlight *light, float distance) {
  if (light) light->halodistance = distance;
}
char *vk_light_getlensflarematerialname(vk_tlight *light) { return light ? light->lensflarematerialname : nullptr; }
void vk_light_setlensflarematerialname(vk_tlight *light, const char *name) {
  if (light) setmaterialname(light->lensflarematerialname, name);
}
int vk_light_getlensflarematerial(vk_tlight *light) { return light ? light->lensflarematerial : 0; }
void vk_light_setlensflarematerial(vk_tlight *light, int materialindex) {
  if (light) light->lensflarematerial = materialindex;
}
float vk_light_getlensflareradius(vk_tlight *light) { return light ? light->lensflareradius : 0; }
void vk_light_setlensflareradius(vk_tlight *light, float radius) {
  if (light) light->lensflareradius = radius;
}
// Either output may be null, and a null light gives 0 for both angles.
void vk_light_getlensflareangle(vk_tlight *light, int *angx, int *angy) {
  if (angx) *angx = light ? light->lensflareangx : 0;
  if (angy) *angy = light ? light->lensflareangy : 0;
}
void vk_light_setlensflareangle(vk_tlight *light, int angx, int angy) {
  if (light == nullptr) return;
  light->lensflareangx = angx;
  light->lensflareangy = angy;
}
