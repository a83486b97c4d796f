// The game base: globals, the object protocol, state operations and the level lists.
#include "game/vk_base.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_crunch.h"
#include "file/vk_field.h"
#include "file/vk_filememory.h"
#include "game/vk_actor.h"
#include "game/vk_baseintern.h"
#include "game/vk_eventbox.h"
#include "game/vk_path.h"
#include "game/vk_pathfind.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldarray.h"

namespace vk_baseintern {

// Null while no base is installed. vk_base_free tests this pointer as well as the installed flag
// and treats a match on either as an installed base.
vk_tbase *installed = nullptr;
// A plain number handed out by vk_base_getcurrentsequence; it is separate from the named sequence
// record that vk_base_setsequence fills.
int currentsequence = 0;

namespace {
// Addresses of the bases made by vk_base_new and not yet released. The vector only records them
// and owns none: vk_base_free takes a base out before its memory goes.
std::vector<vk_tbase *> live;
}

void addlive(vk_tbase *base) { live.push_back(base); }

// Only reports. Callers go on after it and must still leave or return their own error value.
void misuse(const char *text) { vk_sys_interrupt(text, VK_HERE); }

// Returns true when the caller must stop because the base is installed, and reports it. A null
// base is not refused here, so callers test for null first and only then ask this.
bool refuseinstalled(vk_tbase *base) {
  if (base == nullptr || !(base->flags & vk_base_flaginstalled)) return false;
  misuse("Error, base is allready installed!");
  return true;
}

// The mirror of refuseinstalled, except that a null base counts as not installed and is refused
// and reported.
bool refusenotinstalled(vk_tbase *base) {
  if (base != nullptr && (base->flags & vk_base_flaginstalled)) return false;
  misuse("Error, base is not installed!");
  return true;
}

// Hands the base and two integers to a script callback as parameters 0, 1 and 2, which must be set
// before the run. A null entry gives 0, which the caller cannot tell from a callback that returned
// 0.
int runcallback(vk_tplugincallback *entry, vk_tbase *base, int slot1, int slot2) {
  if (entry == nullptr) return 0;
  vk_plugin_callbacksetvoidparameter(0, base);
  vk_plugin_callbacksetintparameter(1, slot1);
  vk_plugin_callbacksetintparameter(2, slot2);
  return vk_plugin_callbackrunintfunction(entry);
}

}  // namespace vk_baseintern

using namespace vk_baseintern;
namespace wa = vk_worldarray;

namespace {

// A sequence name held in place with its type and id, so a record needs no allocation and no
// release.
struct sequencerecord {
  char name[vk_base_sequencenamesize];
  int32_t type;
  int32_t id;
};
// Both records are shared by the whole program rather than kept per base, so they outlive the
// release of any level.
sequencerecord sequence, nextsequence;

// A null name leaves an empty name, while type and id are stored in either case.
void setsequencerecord(sequencerecord *r, const char *name, int type, int id) {
  r->name[0] = 0;
  if (name) {
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand
    // below. Longer names are cut to vk_base_sequencenamesize - 1 characters.
    strncpy(r->name, name, vk_base_sequencenamesize - 1);
    r->name[vk_base_sequencenamesize - 1] = 0;
  }
  r->type = type;
  r->id = id;
}

// The typed cell n of a list of references, null outside 0..count-1.
template <class T>
T *cell(int32_t count, const vk_ref<vk_ref<T>> &array, int n) {
  if (n < 0 || n >= count || !array) return nullptr;
  return array.get()[n];
}

template <class T>
int indexof(int32_t count, const vk_ref<vk_ref<T>> &array, const T *object) {
  // Without this test a null object would match the first empty cell and return its index instead
  // of -1.
  if (object == nullptr) return -1;
  for (int i = 0; i < count; i++)
    if (array.get()[i].get() == object) return i;
  return -1;
}

// Adds the object as the last cell and returns its index, or -1 when no cell could be made. The
// cell stores the pointer, so the object itself does not move when the list changes.
template <class T>
int append(int32_t *count, vk_ref<vk_ref<T>> *array, T *object) {
  // The old count is the index of the new cell. It is read first because the insertion changes the
  // count: with 3 cells the object lands in cell 3 and the list then has 4.
  int n = *count;
  vk_ref<T> *c = wa::insert(count, array, n);
  if (c == nullptr) return -1;
  *c = object;
  return n;
}

const char *modelname(vk_tmodel *m) { return m ? S().modelgetname(m) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Object protocol.

vk_tbase *vk_base_new() {
  hookmodels();
  // Cleared memory makes the counts, flags and reference count start at 0 and the list pointers at
  // null, which the insertion of the world below relies on.
  vk_tbase *base = static_cast<vk_tbase *>(vk_mem_clearalloc(sizeof(vk_tbase), VK_HERE));
  vk_str_copy(base->name, "No_name");
  // These fields need -1 rather than the 0 left by the cleared memory, so they are set one by one.
  base->camerasector = -1;
  base->installlabel = base->uninstalllabel = base->managelabel = base->display3dlabel = base->display2dlabel =
      base->memorycardloadlabel = base->memorycardsavelabel = -1;
  // With no old world, no models and no bitmaps yet, this call comes down to storing the pointer.
  vk_base_insertworld3d(base, vk_world3d_createemptyworld3d());
  addlive(base);
  return base;
}

// Compares addresses without reading the base, so it can be asked about a pointer whose base has
// already been released. An address used again by a newer base counts as live.
int vk_base_islive(vk_tbase *base) {
  return base && std::find(live.begin(), live.end(), base) != live.end() ? 1 : 0;
}

// Drops one reference and, with the last one, takes the whole base apart. Order matters:
// uninstall, leave the live list, free the contents, call the parent's deleter, then free the
// base's own memory.
void vk_base_free(vk_tbase *base) {
  if (base == nullptr) return;
  const bool wasinstalled = base == installed || (base->flags & vk_base_flaginstalled);
  if (wasinstalled) {
    // A frame managing the base keeps it; otherwise the release goes on after the report, and
    // the base is uninstalled before it goes, so that no game-world module keeps a dangling level.
    if (base->flags & vk_base_flagmanaging) {
      // This way out comes before the reference count is touched, so the caller's reference still
      // stands and the base can be freed later.
      misuse("Error, base is managing!");
      return;
    }
    misuse("Error, base is allready installed!");
  }
  // The count holds the extra references: a new base has 0, so its first free brings it to -1 and
  // releases it. With a count of 1 the first free stops at 0 and the second one releases.
  if (--base->ref >= 0) return;
  // Has to come before freeall, because the list release functions refuse a base whose installed
  // flag is set and would leave their lists in place.
  if (wasinstalled) vk_base_uninstall(base);
  live.erase(std::remove(live.begin(), live.end(), base), live.end());
  vk_baseintern::freeall(base, true);
  // The deleter is read from the base, so it must run before the base's memory is given back. It
  // runs after freeall, so it finds the lists and the world already gone.
  if (base->parentclass && base->deleteparentclass) base->deleteparentclass(base->parentclass);
  vk_mem_dealloc(base, VK_HERE);
  vk_sys_purgeall();
}

// Empties the base but keeps its structure, name and flags. The base must not be installed, or
// most list releases below would refuse. The world is dealt with last because freeing the bitmap
// materials and the models still needs it. With freeworld false the world lives on and the caller
// must hold its own pointer to it.
void vk_baseintern::freeall(vk_tbase *base, bool freeworld) {
  vk_mem_dealloc(base->pezbuffer, VK_HERE);
  base->pezbuffer = nullptr;
  base->pezsize = 0;
  vk_base_freeeventbox(base);
  vk_base_freepathfind(base);
  vk_base_freepath(base);
  vk_base_freebitmap(base);
  vk_base_freeshadow(base);
  vk_base_freebundle(base);
  vk_base_freelight(base);
  // Actors go before the models, since each actor keeps a pointer to its model.
  for (int i = 0; i < base->nbactor; i++) S().actorfree(base->actor.get()[i]);
  wa::free(&base->nbactor, &base->actor);
  for (int i = 0; i < base->nbmodel; i++) S().modelfree(base->world3d, base->model.get()[i]);
  wa::free(&base->nbmodel, &base->model);
  vk_field_free(base->field);
  base->field = nullptr;
  if (base->world3d) {
    // The user pointer is cleared even when the world is kept, so a world that outlives this call
    // holds no pointer back to the base.
    vk_world3d_setuserptr(base->world3d, nullptr);
    if (freeworld) vk_world3d_free(base->world3d);
  }
  base->world3d = nullptr;
}

void vk_base_addref(vk_tbase *base) { vk_object_addref(base); }
int vk_base_getref(vk_tbase *base) { return vk_object_getref(base); }
void *vk_base_getparentclass(vk_tbase *base) { return vk_object_getparentclass(base); }
// The deleter set here is called by vk_base_free with the parent pointer when the last reference
// goes; it needs both to be non-null.
void vk_base_setparentclass(vk_tbase *base, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(base, parentclass, deleteparentclass);
}
char *vk_base_getname(vk_tbase *base) { return base ? base->name : nullptr; }
void vk_base_setname(vk_tbase *base, const char *name) {
  if (base) vk_str_copy(base->name, name);
}
vk_tworld3d *vk_base_getworld3d(vk_tbase *base) { return base ? base->world3d.get() : nullptr; }
vk_tfield *vk_base_getfield(vk_tbase *base) { return base ? base->field.get() : nullptr; }
// The base takes the field over, and freeall frees it. A field set earlier is only replaced, not
// freed, so its owner must deal with it beforehand.
void vk_base_setfield(vk_tbase *base, vk_tfield *field) {
  if (base) base->field = field;
}

// Swaps the base's world and moves models and bitmap materials over to the new one. What they
// share with the old world is copied first, then the old world is freed, then they are inserted in
// the new one. The base owns the world from then on. A null world is ignored, so the base keeps
// the one it has.
void vk_base_insertworld3d(vk_tbase *base, vk_tworld3d *world3d) {
  if (base == nullptr || world3d == nullptr || refuseinstalled(base)) return;
  vk_tworld3d *old = base->world3d;
  // Inserting the current world again must change nothing; going on would free the very world that
  // is being inserted.
  if (old == world3d) return;
  // Each model keeps its skin and the skin its scenes (a copy of a skin gives none, so models
  // would be left without): the scenes' materials share the old world's bitmaps, so each takes a
  // copy of its own, which the new world's material list then takes or merges by name.
  for (int i = 0; i < base->nbmodel; i++) {
    vk_tmodel *model = base->model.get()[i];
    vk_tskin *skin = model ? S().modelgetskin(model) : nullptr;
    // A skin has up to three scenes, levels 0 to 2. A null skin ends the loop at once, and a null
    // scene is passed over by the loop below.
    for (int level = 0; skin && level < 3; level++) {
      vk_tscn3d *scene = S().skingetscn3d(skin, level);
      for (int m = 0; scene && m < vk_scn3d_getnbmaterial3d(scene); m++) {
        vk_tmaterial3d *material = vk_scn3d_getindexedmaterial3d(scene, m);
        if (material && material->bitmap) material->bitmap = vk_bitmap_copy(material->bitmap);
      }
    }
  }
  // The bitmap materials hold their bitmaps by their own copies, free of the old world.
  for (int i = 0; i < base->nbbitmap; i++) {
    vk_tmaterial3d *material = base->bitmap.get()[i];
    vk_tbitmap *bitmap = material ? vk_material3d_getbitmap(material) : nullptr;
    if (bitmap) vk_material3d_setbitmap(material, vk_bitmap_copy(bitmap));
    // The material stays in the base's own list, so it must leave the old world before that world
    // is freed.
    if (old) S().worlddeletematerial3d(old, material);
  }
  if (old) {
    vk_world3d_setuserptr(old, nullptr);
    vk_world3d_free(old);
  }
  base->world3d = world3d;
  for (int i = 0; i < base->nbmodel; i++) {
    vk_tmodel *model = base->model.get()[i];
    vk_tskin *skin = model ? S().modelgetskin(model) : nullptr;
    // Scenes enter the new world only now, after their materials have received bitmaps of their
    // own and the old world is gone.
    for (int level = 0; skin && level < 3; level++) vk_world3d_insertscn3d(world3d, S().skingetscn3d(skin, level));
  }
  for (int i = 0; i < base->nbbitmap; i++) S().worldinsertmaterial3d(world3d, base->bitmap.get()[i]);
}

// Either output may be null if it is not wanted. The buffer stays the base's property and is valid
// until vk_base_setpez replaces it or the base is freed.
void vk_base_getpez(vk_tbase *base, int *size, void **buffer) {
  if (size) *size = base ? base->pezsize : 0;
  if (buffer) *buffer = base ? base->pezbuffer.get() : nullptr;
}

// The base takes the buffer over and later frees it with vk_mem_dealloc, so it must come from the
// matching allocator. Null clears the buffer and forces the size to 0.
void vk_base_setpez(vk_tbase *base, int size, void *buffer) {
  if (base == nullptr || refuseinstalled(base)) return;
  // Passing the current buffer again, for instance to change only its size, must not free it.
  if (buffer != base->pezbuffer.get()) vk_mem_dealloc(base->pezbuffer, VK_HERE);
  // A negative size is stored as 0: a buffer given with size -5 is kept with size 0.
  base->pezsize = buffer ? (size > 0 ? size : 0) : 0;
  base->pezbuffer = static_cast<uint8_t *>(buffer);
}

// ---------------------------------------------------------------------------------------------
// State.

vk_tbase *vk_base_getinstalledbase() { return installed; }
int vk_base_isinstalled(vk_tbase *base) { return base && (base->flags & vk_base_flaginstalled) ? 1 : 0; }
int vk_base_ismanaging(vk_tbase *base) { return base && (base->flags & vk_base_flagmanaging) ? 1 : 0; }
// Returns the quit value only once the flag is set, and -1 before that. A quit value of -1
// therefore reads the same as no quit request.
int vk_base_getflagquit(vk_tbase *base) { return base && (base->flags & vk_base_flagquit) ? base->quitvalue : -1; }
void vk_base_setflagquit(vk_tbase *base, int quitvalue) {
  if (base == nullptr) return;
  base->flags |= vk_base_flagquit;
  base->quitvalue = quitvalue;
}

namespace {
void setflag(vk_tbase *base, int flag, bool on) {
  if (base == nullptr) return;
  if (on)
    base->flags |= flag;
  else
    base->flags &= ~flag;
}
// Turns the masked bit into exactly 0 or 1, whatever position the flag has in the word. A null
// base reads as 0.
int getflag(vk_tbase *base, int flag) { return base && (base->flags & flag) ? 1 : 0; }
}  // namespace

// The lock is one bit and not a counter: two locks are undone by a single unlock.
void vk_base_lock(vk_tbase *base) { setflag(base, vk_base_flaglock, true); }
void vk_base_unlock(vk_tbase *base) { setflag(base, vk_base_flaglock, false); }
int vk_base_getlock(vk_tbase *base) { return getflag(base, vk_base_flaglock); }
void vk_base_lockdisplay(vk_tbase *base) { setflag(base, vk_base_flaglockdisplay, true); }
void vk_base_unlockdisplay(vk_tbase *base) { setflag(base, vk_base_flaglockdisplay, false); }
int vk_base_getlockdisplay(vk_tbase *base) { return getflag(base, vk_base_flaglockdisplay); }
int vk_base_getblendmode(vk_tbase *base) { return getflag(base, vk_base_flagblendmode); }
// Any non-zero mode sets the same bit, so storing 2 reads back as 1.
void vk_base_setblendmode(vk_tbase *base, int blendmode) { setflag(base, vk_base_flagblendmode, blendmode != 0); }
int vk_base_getworld3drendersequence(vk_tbase *base) { return base ? base->world3drendersequence : 0; }
void vk_base_setworld3drendersequence(vk_tbase *base, int sequence) {
  if (base) base->world3drendersequence = sequence;
}
void vk_base_setsequence(const char *name, int type, int id) { setsequencerecord(&sequence, name, type, id); }
// Points into the shared record, so the text changes with the next vk_base_setsequence. Copy it if
// it must last.
char *vk_base_getsequencename() { return sequence.name; }
int vk_base_getsequencetype() { return sequence.type; }
int vk_base_getsequenceid() { return sequence.id; }
void vk_base_setnextsequence(const char *name, int type, int id) { setsequencerecord(&nextsequence, name, type, id); }
char *vk_base_getnextsequencename() { return nextsequence.name; }
int vk_base_getnextsequencetype() { return nextsequence.type; }
int vk_base_getnextsequenceid() { return nextsequence.id; }
vk_txarray *vk_base_getprojectilexarray(vk_tbase *base) { return base ? base->projectilexarray.get() : nullptr; }
vk_txarray *vk_base_getimmediatelightxarray(vk_tbase *base) {
  return base ? base->immediatelightxarray.get() : nullptr;
}
int vk_base_getcurrentsequence() { return currentsequence; }

// Scales in place, so calls add up: a radius of 10 scaled twice by 2 ends at 40. Going back takes
// the inverse factor.
void vk_base_scalelight(vk_tbase *base, float scalefactor) {
  if (base == nullptr || refuseinstalled(base)) return;
  for (int i = 0; i < base->nblight; i++) {
    vk_tlight *light = base->light.get()[i];
    if (light) light->radius *= scalefactor;
  }
}

// ---------------------------------------------------------------------------------------------
// Models.

int vk_base_insertmodel(vk_tbase *base, const char *name) {
  if (base == nullptr || refuseinstalled(base)) return -1;
  return append(&base->nbmodel, &base->model, S().modelnew(name));
}

void vk_base_deletemodel(vk_tbase *base, int nummodel) {
  // refuseinstalled stands last in these conditions, so a bad index returns quietly and the report
  // appears only for a call that would otherwise go ahead.
  if (base == nullptr || nummodel < 0 || nummodel >= base->nbmodel || refuseinstalled(base)) return;
  // Actors of the model go with it, and those of later models have their index lowered. Deleting
  // model 2 removes the actors with index 2 and turns index 5 into 4. The loop runs backwards
  // because each deletion shifts the following actors down by one cell. Their model pointers stay
  // valid, as only cells move.
  for (int i = base->nbactor - 1; i >= 0; i--) {
    vk_tactor *actor = base->actor.get()[i];
    if (actor == nullptr) continue;
    if (actor->modelindex == nummodel)
      vk_base_deleteactor(base, i);
    else if (actor->modelindex > nummodel)
      actor->modelindex--;
  }
  S().modelfree(base->world3d, base->model.get()[nummodel]);
  wa::remove(&base->nbmodel, &base->model, nummodel);
}

int vk_base_getnbmodel(vk_tbase *base) { return base ? base->nbmodel : 0; }
vk_tmodel *vk_base_getindexedmodel(vk_tbase *base, int nummodel) {
  return base ? cell(base->nbmodel, base->model, nummodel) : nullptr;
}
vk_tmodel *vk_base_getnamedmodel(vk_tbase *base, const char *name) {
  // The base is tested in the loop condition, so a null base makes no round and falls through to
  // the null result. Of several equal names, the first in the list is found.
  for (int i = 0; base && i < base->nbmodel; i++) {
    vk_tmodel *m = base->model.get()[i];
    if (m && vk_str_cmpcase(modelname(m), name) == 0) return m;
  }
  return nullptr;
}
int vk_base_getmodelindex(vk_tbase *base, vk_tmodel *model) {
  return base ? indexof(base->nbmodel, base->model, model) : -1;
}

// ---------------------------------------------------------------------------------------------
// Actors.

int vk_base_insertactor(vk_tbase *base, const char *name, int nummodel, float posx, float posy, float posz,
                        int angx, int angy, int angz) {
  // The model must exist before its actors: an index outside the model list gives -1 and nothing
  // is created.
  if (base == nullptr || nummodel < 0 || nummodel >= base->nbmodel || refuseinstalled(base)) return -1;
  vk_tactor *actor = S().actornew();
  if (actor == nullptr) return -1;
  vk_str_copy(actor->name, name);
  // The actor keeps its model both as an index and as a pointer, and the two must agree.
  // vk_base_deletemodel corrects the index when cells shift.
  actor->modelindex = nummodel;
  actor->model = base->model.get()[nummodel];
  actor->firstpos[0] = posx;
  actor->firstpos[1] = posy;
  actor->firstpos[2] = posz;
  actor->firstang[0] = angx;
  actor->firstang[1] = angy;
  actor->firstang[2] = angz;
  return append(&base->nbactor, &base->actor, actor);
}

void vk_base_deleteactor(vk_tbase *base, int numactor) {
  if (base == nullptr || numactor < 0 || numactor >= base->nbactor || refuseinstalled(base)) return;
  // The actor is freed while its cell still holds the pointer; the removal then closes the gap, so
  // indexes above numactor drop by one.
  S().actorfree(base->actor.get()[numactor]);
  wa::remove(&base->nbactor, &base->actor, numactor);
}

int vk_base_copyactor(vk_tbase *base, int numactor) {
  if (base == nullptr || numactor < 0 || numactor >= base->nbactor || refuseinstalled(base)) return -1;
  vk_tactor *source = base->actor.get()[numactor];
  if (source == nullptr) return -1;
  vk_tactor *copy = S().actornew();
  if (copy == nullptr) return -1;
  // Takes over every plain value at once, including name, model and first position. Everything the
  // source owns alone must then be replaced or cleared below.
  memcpy(static_cast<void *>(copy), source, sizeof(vk_tactor));
  // With the parent and its deleter cleared, freeing the copy cannot delete the source's parent
  // object.
  copy->parentclass = nullptr;
  copy->deleteparentclass = nullptr;
  // The copy starts its own life without extra references, however many the source has.
  copy->ref = 0;
  // Each actor gets its own field, so that freeing one leaves the other's intact.
  copy->field = source->field ? vk_field_copy(source->field) : nullptr;
  // A copy owns nothing of its source's run-time parts: the list is not installed, so they are
  // normally null; the copy never shares them.
  copy->physic = nullptr;
  copy->automat = nullptr;
  copy->custommatrix = nullptr;
  copy->clonedvar = nullptr;
  copy->nbmessage = 0;
  copy->messagelist = nullptr;
  copy->currentmessage = nullptr;
  // The copy lands behind the source under the same name, so vk_base_getnamedactor stops at the
  // source or earlier and never reaches the copy. Use the returned index.
  return append(&base->nbactor, &base->actor, copy);
}

int vk_base_getnbactor(vk_tbase *base) { return base ? base->nbactor : 0; }
vk_tactor *vk_base_getindexedactor(vk_tbase *base, int numactor) {
  return base ? cell(base->nbactor, base->actor, numactor) : nullptr;
}
vk_tactor *vk_base_getnamedactor(vk_tbase *base, const char *name) {
  for (int i = 0; base && i < base->nbactor; i++) {
    vk_tactor *a = base->actor.get()[i];
    if (a && vk_str_cmpcase(a->name, name) == 0) return a;
  }
  return nullptr;
}
int vk_base_getactorindex(vk_tbase *base, vk_tactor *actor) {
  return base ? indexof(base->nbactor, base->actor, actor) : -1;
}

// ---------------------------------------------------------------------------------------------
// Lights.

int vk_base_insertlight(vk_tbase *base, const char *name) {
  if (base == nullptr || refuseinstalled(base)) return -1;
  vk_tlight *light = vk_light_new();
  vk_light_setname(light, name);
  return append(&base->nblight, &base->light, light);
}
void vk_base_deletelight(vk_tbase *base, int numlight) {
  if (base == nullptr || numlight < 0 || numlight >= base->nblight || refuseinstalled(base)) return;
  vk_light_free(base->light.get()[numlight]);
  wa::remove(&base->nblight, &base->light, numlight);
}
int vk_base_copylight(vk_tbase *base, int numlight) {
  if (base == nullptr || numlight < 0 || numlight >= base->nblight || refuseinstalled(base)) return -1;
  vk_tlight *copy = vk_light_copy(base->light.get()[numlight]);
  return copy ? append(&base->nblight, &base->light, copy) : -1;
}
// Also called by freeall, which is why an installed base has to be uninstalled first: here it
// would be refused.
void vk_base_freelight(vk_tbase *base) {
  if (base == nullptr || refuseinstalled(base)) return;
  for (int i = 0; i < base->nblight; i++) vk_light_free(base->light.get()[i]);
  wa::free(&base->nblight, &base->light);
}
int vk_base_getnblight(vk_tbase *base) { return base ? base->nblight : 0; }
vk_tlight *vk_base_getindexedlight(vk_tbase *base, int numlight) {
  return base ? cell(base->nblight, base->light, numlight) : nullptr;
}
vk_tlight *vk_base_getnamedlight(vk_tbase *base, const char *name) {
  for (int i = 0; base && i < base->nblight; i++) {
    vk_tlight *l = base->light.get()[i];
    if (l && vk_str_cmpcase(l->name, name) == 0) return l;
  }
  return nullptr;
}
int vk_base_getlightindex(vk_tbase *base, vk_tlight *light) {
  return base ? indexof(base->nblight, base->light, light) : -1;
}

// ---------------------------------------------------------------------------------------------
// Bitmap materials.

namespace {
vk_tbitmap *materialbitmap(vk_tbase *base, int n) {
  vk_tmaterial3d *m = cell(base->nbbitmap, base->bitmap, n);
  return m ? vk_material3d_getbitmap(m) : nullptr;
}
}  // namespace

// Bitmaps are kept one per name. If a material already holds a bitmap of that name, it takes the
// new bitmap and keeps its cell, so indexes and material pointers held elsewhere stay good.
// Otherwise a new material is made and appended. Both ways the material is also inserted in the
// world.
int vk_base_insertbitmap(vk_tbase *base, vk_tbitmap *bitmap) {
  if (base == nullptr || bitmap == nullptr || refuseinstalled(base)) return -1;
  for (int i = 0; i < base->nbbitmap; i++) {
    vk_tbitmap *b = materialbitmap(base, i);
    if (b && vk_str_cmpcase(vk_bitmap_getname(b), vk_bitmap_getname(bitmap)) == 0) {
      vk_tmaterial3d *material = base->bitmap.get()[i];
      vk_material3d_setbitmap(material, bitmap);
      vk_material3d_setmipmap(material, 0);
      S().worldinsertmaterial3d(base->world3d, material);
      return i;
    }
  }
  vk_tmaterial3d *material = vk_material3d_new();
  vk_material3d_setbitmap(material, bitmap);
  vk_material3d_setmipmap(material, 0);
  S().worldinsertmaterial3d(base->world3d, material);
  return append(&base->nbbitmap, &base->bitmap, material);
}
void vk_base_deletebitmap(vk_tbase *base, int numbitmap) {
  if (base == nullptr || numbitmap < 0 || numbitmap >= base->nbbitmap || refuseinstalled(base)) return;
  vk_tmaterial3d *material = base->bitmap.get()[numbitmap];
  // The material leaves the world before it is freed, so the world does not go on listing freed
  // memory.
  S().worlddeletematerial3d(base->world3d, material);
  vk_material3d_free(material);
  wa::remove(&base->nbbitmap, &base->bitmap, numbitmap);
}
void vk_base_freebitmap(vk_tbase *base) {
  if (base == nullptr || refuseinstalled(base)) return;
  for (int i = 0; i < base->nbbitmap; i++) {
    vk_tmaterial3d *material = base->bitmap.get()[i];
    S().worlddeletematerial3d(base->world3d, material);
    vk_material3d_free(material);
  }
  wa::free(&base->nbbitmap, &base->bitmap);
}
int vk_base_getnbbitmap(vk_tbase *base) { return base ? base->nbbitmap : 0; }
vk_tbitmap *vk_base_getindexedbitmap(vk_tbase *base, int numbitmap) {
  return base ? materialbitmap(base, numbitmap) : nullptr;
}
vk_tbitmap *vk_base_getnamedbitmap(vk_tbase *base, const char *name) {
  for (int i = 0; base && i < base->nbbitmap; i++) {
    vk_tbitmap *b = materialbitmap(base, i);
    if (b && vk_str_cmpcase(vk_bitmap_getname(b), name) == 0) return b;
  }
  return nullptr;
}
// Looks through the materials for the one holding this very bitmap, by address and not by name. A
// different bitmap of the same name gives -1.
int vk_base_getbitmapindex(vk_tbase *base, vk_tbitmap *bitmap) {
  for (int i = 0; base && bitmap && i < base->nbbitmap; i++)
    if (materialbitmap(base, i) == bitmap) return i;
  return -1;
}
vk_tmaterial3d *vk_base_getindexedbitmapmaterial3d(vk_tbase *base, int numbitmap) {
  return base ? cell(base->nbbitmap, base->bitmap, numbitmap) : nullptr;
}
vk_tmaterial3d *vk_base_getnamedbitmapmaterial3d(vk_tbase *base, const char *name) {
  for (int i = 0; base && i < base->nbbitmap; i++) {
    vk_tbitmap *b = materialbitmap(base, i);
    if (b && vk_str_cmpcase(vk_bitmap_getname(b), name) == 0) return base->bitmap.get()[i];
  }
  return nullptr;
}
int vk_base_getbitmapmaterial3dindex(vk_tbase *base, vk_tmaterial3d *material) {
  return base ? indexof(base->nbbitmap, base->bitmap, material) : -1;
}

// ---------------------------------------------------------------------------------------------
// Paths.

int vk_base_insertpath(vk_tbase *base, vk_tpath *path) {
  if (base == nullptr || path == nullptr || refuseinstalled(base)) return -1;
  for (int i = 0; i < base->nbpath; i++) {
    vk_tpath *p = base->path.get()[i];
    if (p && p != path && vk_str_cmpcase(vk_path_getname(p), vk_path_getname(path)) == 0) {
      vk_path_free(p);
      base->path.get()[i] = path;
      return i;  // the cell it took (not the count less one)
    }
    // A path that is already in the list is left alone and its index returned; a second cell would
    // lead to a second free.
    if (p == path) return i;
  }
  return append(&base->nbpath, &base->path, path);
}
void vk_base_deletepath(vk_tbase *base, int numpath) {
  if (base == nullptr || numpath < 0 || numpath >= base->nbpath || refuseinstalled(base)) return;
  vk_path_free(base->path.get()[numpath]);
  wa::remove(&base->nbpath, &base->path, numpath);
}
int vk_base_copypath(vk_tbase *base, int numpath) {
  if (base == nullptr || numpath < 0 || numpath >= base->nbpath || refuseinstalled(base)) return -1;
  vk_tpath *copy = vk_path_copy(base->path.get()[numpath]);
  // Appended directly and not through vk_base_insertpath, whose name check would free the source
  // and replace it if the copy carries the same name.
  return copy ? append(&base->nbpath, &base->path, copy) : -1;
}
void vk_base_freepath(vk_tbase *base) {
  if (base == nullptr || refuseinstalled(base)) return;
  for (int i = 0; i < base->nbpath; i++) vk_path_free(base->path.get()[i]);
  wa::free(&base->nbpath, &base->path);
}
int vk_base_getnbpath(vk_tbase *base) { return base ? base->nbpath : 0; }
vk_tpath *vk_base_getindexedpath(vk_tbase *base, int numpath) {
  return base ? cell(base->nbpath, base->path, numpath) : nullptr;
}
vk_tpath *vk_base_getnamedpath(vk_tbase *base, const char *name) {
  for (int i = 0; base && i < base->nbpath; i++) {
    vk_tpath *p = base->path.get()[i];
    if (p && vk_str_cmpcase(vk_path_getname(p), name) == 0) return p;
  }
  return nullptr;
}
int vk_base_getpathindex(vk_tbase *base, vk_tpath *path) { return base ? indexof(base->nbpath, base->path, path) : -1; }

// ---------------------------------------------------------------------------------------------
// Path-finding graphs.

int vk_base_insertpathfind(vk_tbase *base, vk_tpathfind *pathfind) {
  if (base == nullptr || pathfind == nullptr || refuseinstalled(base)) return -1;
  return append(&base->nbpathfind, &base->pathfind, pathfind);
}
void vk_base_deletepathfind(vk_tbase *base, int numpathfind) {
  if (base == nullptr || numpathfind < 0 || numpathfind >= base->nbpathfind || refuseinstalled(base)) return;
  vk_pathfind_free(base->pathfind.get()[numpathfind]);
  wa::remove(&base->nbpathfind, &base->pathfind, numpathfind);
}
void vk_base_freepathfind(vk_tbase *base) {
  if (base == nullptr || refuseinstalled(base)) return;
  for (int i = 0; i < base->nbpathfind; i++) vk_pathfind_free(base->pathfind.get()[i]);
  wa::free(&base->nbpathfind, &base->pathfind);
}
int vk_base_getnbpathfind(vk_tbase *base) { return base ? base->nbpathfind : 0; }
vk_tpathfind *vk_base_getindexedpathfind(vk_tbase *base, int numpathfind) {
  return base ? cell(base->nbpathfind, base->pathfind, numpathfind) : nullptr;
}
vk_tpathfind *vk_base_getnamedpathfind(vk_tbase *base, const char *name) {
  for (int i = 0; base && i < base->nbpathfind; i++) {
    vk_tpathfind *p = base->pathfind.get()[i];
    if (p && vk_str_cmpcase(vk_pathfind_getname(p), name) == 0) return p;
  }
  return nullptr;
}
int vk_base_getpathfindindex(vk_tbase *base, vk_tpathfind *pathfind) {
  return base ? indexof(base->nbpathfind, base->pathfind, pathfind) : -1;
}

// ---------------------------------------------------------------------------------------------
// Event boxes: cells of vk_teventbox *.

namespace {
// Does no range check of its own; callers keep n between 0 and the cell count less one.
vk_teventbox *boxcell(vk_tbase *base, int n) {
  return static_cast<vk_teventbox *>(vk_xarray_getcellvoid(base->eventboxxarray, n, 0));
}
}  // namespace

int vk_base_inserteventbox(vk_tbase *base, vk_teventbox *eventbox) {
  if (base == nullptr || eventbox == nullptr || refuseinstalled(base)) return -1;
  // The array is made at the first insertion. A cell has the size of one reference, since it
  // stores a pointer to the box and not the box itself.
  if (!base->eventboxxarray) base->eventboxxarray = vk_xarray_newarray(sizeof(vk_ref<vk_teventbox>), VK_HERE);
  // Read before the insertion, so n is the index of the cell about to be added.
  int n = vk_xarray_getnbcell(base->eventboxxarray);
  if (vk_xarray_insertcellend(base->eventboxxarray, VK_HERE) == nullptr) return -1;
  vk_xarray_setcellvoid(base->eventboxxarray, n, 0, eventbox);
  return n;
}
void vk_base_deleteeventbox(vk_tbase *base, int numeventbox) {
  if (base == nullptr || numeventbox < 0 || numeventbox >= vk_base_getnbeventbox(base) || refuseinstalled(base))
    return;
  // The cell holds only a pointer, so the box is freed first; deleting the cell would lose the
  // last way to reach it.
  vk_eventbox_free(boxcell(base, numeventbox));
  vk_xarray_deletecell(base->eventboxxarray, numeventbox, VK_HERE);
}
void vk_base_freeeventbox(vk_tbase *base) {
  if (base == nullptr || refuseinstalled(base) || !base->eventboxxarray) return;
  int n = vk_xarray_getnbcell(base->eventboxxarray);
  for (int i = 0; i < n; i++) vk_eventbox_free(boxcell(base, i));
  vk_xarray_free(base->eventboxxarray, VK_HERE);
  // Null tells a later vk_base_inserteventbox to make a new array.
  base->eventboxxarray = nullptr;
}
int vk_base_getnbeventbox(vk_tbase *base) { return base ? vk_xarray_getnbcell(base->eventboxxarray) : 0; }
vk_teventbox *vk_base_getindexedeventbox(vk_tbase *base, int numeventbox) {
  if (base == nullptr || numeventbox < 0 || numeventbox >= vk_base_getnbeventbox(base)) return nullptr;
  return boxcell(base, numeventbox);
}
vk_teventbox *vk_base_getnamedeventbox(vk_tbase *base, const char *name) {
  int n = vk_base_getnbeventbox(base);
  for (int i = 0; i < n; i++) {
    vk_teventbox *b = boxcell(base, i);
    if (b && vk_str_cmpcase(b->name, name) == 0) return b;
  }
  return nullptr;
}
int vk_base_geteventboxindex(vk_tbase *base, vk_teventbox *eventbox) {
  int n = vk_base_getnbeventbox(base);
  for (int i = 0; eventbox && i < n; i++)
    if (boxcell(base, i) == eventbox) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Static shadows.

// The first of records with equal sector and object names stays.
void vk_baseintern::removeduplicateshadows(vk_tbase *base) {
  for (int i = 0; i < base->nbshadow; i++) {
    // j moves on only when nothing was removed, because a removal brings the next record into cell
    // j. For A, B, A, A the record in cell 2 is removed twice in a row and A, B remains.
    for (int j = i + 1; j < base->nbshadow;) {
      // The cells hold the records themselves, and a removal may move them, so both pointers are
      // taken afresh in each round.
      vk_tbaseshadow *a = base->shadow.get() + i, *b = base->shadow.get() + j;
      if (vk_str_cmpcase(a->sectorname, b->sectorname) == 0 && vk_str_cmpcase(a->obj3dname, b->obj3dname) == 0)
        wa::remove(&base->nbshadow, &base->shadow, j);
      else
        j++;
    }
  }
}

int vk_base_insertshadow(vk_tbase *base, const char *sectorname, const char *obj3dname) {
  if (base == nullptr || refuseinstalled(base)) return -1;
  vk_tbaseshadow *s = wa::insert(&base->nbshadow, &base->shadow, base->nbshadow);
  if (s == nullptr) return -1;
  vk_str_copy(s->sectorname, sectorname);
  vk_str_copy(s->obj3dname, obj3dname);
  s->precision = 3.0f;
  s->distance = 1024.0f;
  // The new record is the last one, so if the same sector and object pair is already listed, the
  // older record stays with its own precision and distance and the new one goes. The pointer s
  // must not be used after this.
  removeduplicateshadows(base);
  return base->nbshadow - 1;
}
void vk_base_deleteshadow(vk_tbase *base, int numshadow) {
  if (base == nullptr || numshadow < 0 || numshadow >= base->nbshadow || refuseinstalled(base)) return;
  wa::remove(&base->nbshadow, &base->shadow, numshadow);
}
void vk_base_freeshadow(vk_tbase *base) {
  if (base == nullptr || refuseinstalled(base)) return;
  wa::free(&base->nbshadow, &base->shadow);
}
int vk_base_getnbshadow(vk_tbase *base) { return base ? base->nbshadow : 0; }

// ---------------------------------------------------------------------------------------------
// Bundles.

vk_tbasebundle *vk_base_getindexedbundle(vk_tbase *base, int index) {
  if (base == nullptr || index < 0 || index >= vk_xarray_getnbcell(base->bundlexarray)) return nullptr;
  return static_cast<vk_tbasebundle *>(vk_xarray_getcell(base->bundlexarray, index, 0));
}
// Bundles can be added and removed while the base is installed: unlike the other lists, these
// functions do not call refuseinstalled.
int vk_base_insertbundle(vk_tbase *base, const char *name) {
  if (base == nullptr) return -1;
  if (!base->bundlexarray) base->bundlexarray = vk_xarray_newarray(sizeof(vk_tbasebundle), VK_HERE);
  int n = vk_xarray_getnbcell(base->bundlexarray);
  vk_tbasebundle *b = static_cast<vk_tbasebundle *>(vk_xarray_insertcellend(base->bundlexarray, VK_HERE));
  if (b == nullptr) return -1;
  if (name) strncpy(b->name, name, vk_base_bundlenamesize - 1);
  return n;
}
namespace {
// Frees what the record points to, not the record, which lives in the array cell. Clearing both
// pointers keeps a record that stays around from pointing at freed memory.
void releasebundle(vk_tbasebundle *b) {
  vk_mem_dealloc(b->data, VK_HERE);
  vk_field_free(b->field);
  b->data = nullptr;
  b->field = nullptr;
}
}  // namespace
void vk_base_deletebundle(vk_tbase *base, int index) {
  // The lookup also does the checking: a null base or an index out of range gives null, and
  // nothing is deleted.
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  if (b == nullptr) return;
  releasebundle(b);
  vk_xarray_deletecell(base->bundlexarray, index, VK_HERE);
  // The array goes with its last bundle, so an empty list is a null pointer again, and
  // vk_base_insertbundle makes a new array when needed.
  if (vk_xarray_getnbcell(base->bundlexarray) == 0) {
    vk_xarray_free(base->bundlexarray, VK_HERE);
    base->bundlexarray = nullptr;
  }
}
void vk_base_freebundle(vk_tbase *base) {
  if (base == nullptr || !base->bundlexarray) return;
  int n = vk_xarray_getnbcell(base->bundlexarray);
  for (int i = 0; i < n; i++) releasebundle(vk_base_getindexedbundle(base, i));
  vk_xarray_free(base->bundlexarray, VK_HERE);
  base->bundlexarray = nullptr;
}
int vk_base_getnbbundle(vk_tbase *base) { return base ? vk_xarray_getnbcell(base->bundlexarray) : 0; }
// Returns an index and not a pointer, unlike the other lookups by name; -1 means no bundle has
// that name.
int vk_base_getnamedbundle(vk_tbase *base, const char *name) {
  int n = vk_base_getnbbundle(base);
  for (int i = 0; i < n; i++)
    if (vk_str_cmpcase(vk_base_getindexedbundle(base, i)->name, name) == 0) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// No writer or builder in this run-time.

int vk_base_save(vk_tbase *, const char *) { return 0; }
// Always 0 with nothing written, the same answer as vk_base_save.
int vk_base_savechunck(vk_tbase *, int) { return 0; }
int vk_base_check(vk_tbase *) { return 0; }
// Leaves both bases as they are, so the caller still has to free each of them.
void vk_base_merge(vk_tbase *, vk_tbase *) {}
void vk_base_purgeworld3d(vk_tbase *) {}
void vk_base_importtexture(vk_tbase *, const char *) {}
void vk_base_optimizeanim(vk_tbase *) {}
void vk_base_optimizetexture(vk_tbase *) {}
void vk_base_generategeom(vk_tbase *) {}
void vk_base_optimizelight(vk_tbase *) {}
