// Skins: the object, the SKIN reader, scene import, levels of detail, install, welds and the weld
// file. The clip table, playback and the process step are in vk_skinanim.cpp.
#include "world/vk_skin.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/vk_array.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "world/vk_skinintern.h"
#include "world/vk_world3d.h"
#include "world/vk_worldarray.h"

namespace vk_skinintern {

// Any level other than 0 and 1 gives the third scene, so the caller must have checked the range.
// The result is the skin's own field and can be assigned through.
vk_ref<vk_tscn3d> *levelscene(vk_tskin *skin, int level) {
  return level == 0 ? &skin->scn3d0 : level == 1 ? &skin->scn3d1 : &skin->scn3d2;
}
// The checked way to read a level: null for a null skin, a level outside the range or an empty
// one. Most functions below rely on it for their argument checks.
vk_tscn3d *scene(vk_tskin *skin, int level) {
  return skin && level >= 0 && level < vk_skin_nblod ? levelscene(skin, level)->get() : nullptr;
}
// Gives the addresses of the skin's count and table, not copies, so that inserting and removing
// through them changes the skin. As in levelscene, the level must already be in range.
welds weldsof(vk_tskin *skin, int level) {
  switch (level) {
    case 0: return {&skin->nbweld0, &skin->weld0};
    case 1: return {&skin->nbweld1, &skin->weld1};
    default: return {&skin->nbweld2, &skin->weld2};
  }
}
// The result points into the table, so it goes stale once a weld is inserted into or removed from
// that level.
vk_tskinweld *weldat(vk_tskin *skin, int level, int weld) {
  if (skin == nullptr || level < 0 || level >= vk_skin_nblod) return nullptr;
  welds w = weldsof(skin, level);
  return weld >= 0 && weld < *w.count && w.table->get() ? w.table->get() + weld : nullptr;
}
// A weld without a link array counts as one with zero links.
int nblink(const vk_tskinweld *w) { return w && w->vertexlink ? vk_xarray_getnbcell(w->vertexlink) : 0; }
// The first cell of the link array. Fetch it again after inserting or deleting a link, as
// checkwelds does.
vk_tskinvertexlink *links(const vk_tskinweld *w) {
  return w && w->vertexlink ? static_cast<vk_tskinvertexlink *>(vk_xarray_getptrcell(w->vertexlink)) : nullptr;
}

// The table holds just the addresses of the link arrays, so these are freed first; afterwards
// nothing would lead to them.
void freewelds(vk_tskin *skin, int level) {
  welds w = weldsof(skin, level);
  vk_tskinweld *t = w.table->get();
  for (int i = 0; t && i < *w.count; i++)
    if (t[i].vertexlink) vk_xarray_free(t[i].vertexlink, VK_HERE);
  vk_worldarray::free(w.count, w.table);
}

// Tells whether the first six characters mark the object as one of this level. For level 1,
// "weld1_arm" passes either way, while "mrph1_arm" passes only with morph set. The level must be 0
// to 2, as it indexes the prefix table unchecked.
bool prefixed(const char *name, int level, bool morph) {
  static const char *const kprefix[3][3] = {
      {"lvod0_", "weld0_", "mrph0_"}, {"lvod1_", "weld1_", "mrph1_"}, {"lvod2_", "weld2_", "mrph2_"}};
  // A shorter name has no full prefix, and the copy below would read past its end.
  if (strlen(name) < 6) return false;
  char head[7];
  memcpy(head, name, 6);
  head[6] = 0;
  for (int k = 0; k < (morph ? 3 : 2); k++)
    if (vk_str_cmpcase(head, kprefix[level][k]) == 0) return true;
  return false;
}

// The keys a level-0 object hands to its namesakes of levels 1 and 2 (or of another skin).
bool sharedkeys(vk_tscn3d *owner, const vk_tobj3d *obj) {
  // Compares addresses, not contents: two objects with equal but separate keys do not share them.
  // An object without keys shares nothing.
  if (owner == nullptr || obj->quaternanim.get() == nullptr) return false;
  for (int i = 0; i < owner->nbobj3d; i++)
    if (owner->obj3d[i].quaternanim.get() == obj->quaternanim.get()) return true;
  return false;
}

// Objects of levels 1 and 2 drop the keys they share with level 0 (neither freed nor copied).
void unsharelod(vk_tskin *skin) {
  vk_tscn3d *base = skin->scn3d0.get();
  for (int level = 1; level < vk_skin_nblod; level++) {
    vk_tscn3d *s = scene(skin, level);
    if (s == nullptr) continue;
    for (int i = 0; i < s->nbobj3d; i++) {
      vk_tobj3d &o = s->obj3d[i];
      if (base == nullptr || sharedkeys(base, &o)) {
        o.nbquaternanim = 0;
        o.quaternanim = nullptr;
      }
    }
    // The scene's figure is worked out again from its objects, since some of them may just have
    // lost their keys.
    vk_scn3d_updatenbmaxanim(s);
  }
}

}  // namespace vk_skinintern

using namespace vk_skinintern;

namespace {

// A scene leaves the world: out of its skin-scene list (where material updates would reach it),
// then released with the world's bitmaps kept.
void releasescene(vk_tworld3d *world, vk_tscn3d *s) {
  // Null is accepted, so callers can run through the levels without testing which exist.
  if (s == nullptr) return;
  if (world) {
    if (vk_txarray *list = world->skinscn3d.get()) {
      // From the end, so a deletion does not move the cells still to be visited. The loop goes on
      // after a match, because installing a scene again lists it again.
      for (int k = vk_xarray_getnbcell(list) - 1; k >= 0; k--) {
        vk_ref<vk_tscn3d> *cell = static_cast<vk_ref<vk_tscn3d> *>(vk_xarray_getcell(list, k, 0));
        if (cell->get() == s) vk_xarray_deletecell(list, k, VK_HERE);
      }
    }
    vk_world3d_deletescn3d(world, s);
  } else {
    vk_scn3d_free(s);
  }
}

// The copy of a scene keeping only the objects of a level (its own cells compacted, the hierarchy
// closed over the dropped objects); null when none belongs to it.
vk_tscn3d *levelcopy(vk_tscn3d *source, int level) {
  // Counted before copying, so a level without objects costs no scene copy.
  int kept = 0;
  for (int i = 0; i < source->nbobj3d; i++) kept += prefixed(source->obj3d[i].name, level, true) ? 1 : 0;
  if (kept == 0) return nullptr;
  vk_tscn3d *copy = vk_scn3d_copy(source);
  if (copy == nullptr) return nullptr;
  // The object count before the compaction. The loops below still run over the old indexes after
  // nbobj3d has been lowered.
  const int n = copy->nbobj3d;
  // From old index to new, -1 for a dropped object. With objects 0 and 2 kept out of three, map is
  // 0, -1, 1.
  std::vector<int> map(n, -1);
  std::vector<int> parent(n, -1);
  int next = 0;
  for (int i = 0; i < n; i++) {
    // Parents are saved by old index, since moving the cells overwrites the originals.
    parent[i] = copy->obj3d[i].parent;
    if (prefixed(copy->obj3d[i].name, level, true)) map[i] = next++;
  }
  // The nearest kept ancestor of each kept object (the walk is bounded by n steps).
  std::vector<int> newparent(n, -1);
  // If object 2 hangs from 1, 1 hangs from 0, and 1 is dropped, the walk for 2 goes from 1 to 0
  // and stores the new index of 0. An object with no kept ancestor gets -1 and becomes a root.
  for (int i = 0; i < n; i++) {
    if (map[i] < 0) continue;
    int p = parent[i];
    // Without the step limit, dropped objects that are each other's parents would keep this walk
    // going for ever.
    for (int steps = 0; p >= 0 && p < n && map[p] < 0 && steps < n; steps++) p = parent[p];
    newparent[i] = p >= 0 && p < n && map[p] >= 0 ? map[p] : -1;
  }
  vk_tobj3d *cells = copy->obj3d.get();
  for (int i = 0; i < n; i++) {
    vk_tobj3d &c = cells[i];
    // Child lists hold old indexes, so kept objects lose theirs too; they are rebuilt after the
    // move.
    vk_worldarray::free(&c.nbchild, &c.child);
    if (map[i] < 0) {
      // A dropped object releases what it owns now, before another cell is moved over it.
      if (c.parentclass && c.deleteparentclass) c.deleteparentclass(c.parentclass);
      vk_obj3d_freearrays(&c);
    }
  }
  for (int i = 0; i < n; i++) {
    // New indexes never exceed old ones and the loop goes upward, so a move lands on a cell
    // already moved or dropped.
    if (map[i] < 0 || map[i] == i) continue;
    // A raw move: the arrays an object owns go with its bytes. The old cell must not be freed
    // afterwards.
    memmove(&cells[map[i]], &cells[i], sizeof(vk_tobj3d));
  }
  copy->nbobj3d = kept;
  // The list of roots also holds old indexes and is filled again below.
  vk_worldarray::free(&copy->nbparentobj3d, &copy->parentobj3d);
  for (int i = 0; i < n; i++) {
    if (map[i] < 0) continue;
    int k = map[i];
    cells[k].parent = newparent[i];
    if (newparent[i] < 0) {
      *vk_worldarray::insert(&copy->nbparentobj3d, &copy->parentobj3d, copy->nbparentobj3d) = k;
    } else {
      vk_tobj3d &p = cells[newparent[i]];
      *vk_worldarray::insert(&p.nbchild, &p.child, p.nbchild) = k;
    }
  }
  // The cells now lie at other addresses, so whatever points into them is set up again.
  for (int k = 0; k < kept; k++) vk_obj3d_makepointer(&cells[k], copy);
  return copy;
}

// The stripped names of a level's objects.
void stripnames(vk_tscn3d *s, int level, bool morph) {
  // Turns "weld0_arm" into "arm". Names of the same object then agree between levels, which
  // vk_skin_freelod relies on to match them.
  for (int i = 0; i < s->nbobj3d; i++) {
    vk_tobj3d &o = s->obj3d[i];
    if (prefixed(o.name, level, morph)) {
      char rest[vk_obj3d_namesize];
      // Goes through a local buffer, so the name is not copied onto itself while it is being read.
      vk_str_copy(rest, o.name + 6);
      vk_obj3d_setname(&o, rest);
    }
  }
}

// Welds of a level whose objects or points lie outside its scene are dropped; false when any was.
bool checkwelds(vk_tskin *skin, int level) {
  // Without a scene there is nothing to check against, and without welds nothing to check; both
  // count as clean.
  vk_tscn3d *s = scene(skin, level);
  welds w = weldsof(skin, level);
  if (s == nullptr || w.table->get() == nullptr) return true;
  bool clean = true;
  // Backward, because removing a weld shifts the ones after it.
  for (int i = *w.count - 1; i >= 0; i--) {
    vk_tskinweld &d = w.table->get()[i];
    bool bad = d.srcobj3d < 0 || d.srcobj3d >= s->nbobj3d || d.dstobj3d < 0 || d.dstobj3d >= s->nbobj3d;
    if (!bad) {
      const int ns = s->obj3d[d.srcobj3d].nbpoint, nd = s->obj3d[d.dstobj3d].nbpoint;
      vk_tskinvertexlink *l = links(&d);
      for (int k = nblink(&d) - 1; k >= 0; k--) {
        if (l[k].srcvertex < 0 || l[k].srcvertex >= ns || l[k].dstvertex < 0 || l[k].dstvertex >= nd) {
          vk_xarray_deletecell(d.vertexlink, k, VK_HERE);
          // The array has just changed, so its first cell is fetched again before the next test.
          l = links(&d);
          clean = false;
        }
      }
      // The weld stays even when its last link was dropped.
      continue;
    }
    clean = false;
    if (d.vertexlink) vk_xarray_free(d.vertexlink, VK_HERE);
    vk_worldarray::remove(w.count, w.table, i);
  }
  return clean;
}

// The welds of a WELD chunk (the file's innermost open chunk) into a level; false when damaged.
bool readwelds(vk_tskin *skin, int level, int filenum, int version) {
  // The byte span of the open chunk, which limits the weld count further down.
  const int room = vk_filechunck_getcurrentend(filenum) - vk_filechunck_getcurrentstart(filenum);
  int count = 0;
  if (vk_filechunck_readint(filenum, &count) != 4 || count < 0) return false;
  welds w = weldsof(skin, level);
  freewelds(skin, level);
  // Each weld takes at least three words.
  if (count > room / 12) return false;
  vk_tskinweld *t = vk_worldarray::create(w.count, w.table, count);
  for (int i = 0; i < count; i++) {
    int head[4] = {0, 0, 0, 0};
    // The record changed twice. Up to version 6243 it has four words, from 6244 three.
    int nhead = version > 6243 ? 3 : 4;
    for (int k = 0; k < nhead; k++)
      if (vk_filechunck_readint(filenum, &head[k]) != 4) return false;
    int n;
    // Before 6240 the link count stands between the two objects and the first word is ignored.
    // From 6240 the count comes first, and in versions 6240 to 6243 the fourth word is read but
    // not used.
    if (version < 6240) {
      t[i].srcobj3d = head[1];
      n = head[2];
      t[i].dstobj3d = head[3];
    } else {
      n = head[0];
      t[i].srcobj3d = head[1];
      t[i].dstobj3d = head[2];
    }
    // The limit keeps the byte size 8 * n within an int: 16777216 links make 134217728 bytes.
    if (n < 0 || n > (1 << 24)) return false;
    if (n == 0) continue;
    t[i].vertexlink = vk_xarray_newarray(sizeof(vk_tskinvertexlink), VK_HERE);
    // The links are read aside first, so a short read returns before the array is sized. The
    // caller then frees the level's welds.
    std::vector<int32_t> pairs(static_cast<size_t>(n) * 2);
    if (vk_filechunck_read(filenum, pairs.data(), 8 * n) != 8 * n) return false;
    vk_xarray_setnbcell(t[i].vertexlink, n, VK_HERE);
    memcpy(vk_xarray_getptrcell(t[i].vertexlink), pairs.data(), static_cast<size_t>(8) * n);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

vk_tskin *vk_skin_new() {
  // Cleared memory is a valid empty skin: no scenes, no welds, no clips, and counts of zero.
  return static_cast<vk_tskin *>(vk_mem_clearalloc(sizeof(vk_tskin), VK_HERE));
}

vk_tskin *vk_skin_loadchunck(vk_tworld3d *world, int filenum, int filelen, int offset) {
  if (world == nullptr) return nullptr;
  // The same content may stand under either of two chunk names; the second is tried when the first
  // is not found.
  int start = vk_filechunck_openread(filenum, filelen, "SKIN", offset);
  if (start < 0) start = vk_filechunck_openread(filenum, filelen, "WMDL", offset);
  if (start < 0) return nullptr;
  const int end = vk_filechunck_getcurrentend(filenum);
  if (end - start <= vk_chunk3d::header) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  int version = 0;
  vk_chunk3d::readints(filenum, "VERS", &version);
  // A newer layout is refused before anything is allocated, so closing the chunk is the whole
  // cleanup.
  if (version > vk_skin_lastversion) {
    vk_filechunck_close(filenum);
    vk_winbox_printmessage("vk_skin_loadchunck() warning: newer version found.", vk_chunk3d::colour);
    return nullptr;
  }
  vk_tskin *skin = vk_skin_new();
  // Levels: each SCEN after the end of the previous one.
  int from = 0;
  for (int level = 0; level < vk_skin_nblod; level++) {
    // Opened just to learn where it ends, then closed, because the scene loader opens it again
    // from the same offset.
    int at = vk_filechunck_openread(filenum, filelen, "SCEN", from);
    if (at < 0) break;
    // Search offsets count from the data of the skin's chunk. If that chunk starts at 100 and the
    // scene ends at 500, the next search begins at 400 less the header.
    int next = vk_filechunck_getcurrentend(filenum) - start - vk_chunk3d::header;
    vk_filechunck_close(filenum);
    vk_tscn3d *s = vk_scn3d_loadchunck(filenum, filelen, from);
    // Moves on before the null test, so a scene that failed to load is skipped and not found
    // again.
    from = next;
    if (s == nullptr) continue;
    // Levels stay contiguous: a scene after a missing one takes the first free level.
    int slot = 0;
    while (slot < vk_skin_nblod && levelscene(skin, slot)->get()) slot++;
    *levelscene(skin, slot) = s;
    vk_world3d_insertscn3d(world, s);
  }
  // Welds: each WELD after the end of the previous one.
  from = 0;
  bool clean = true;
  for (int level = 0; level < vk_skin_nblod; level++) {
    // Welds come after the scenes because checkwelds compares them with the objects and points
    // already loaded.
    int at = vk_filechunck_openread(filenum, filelen, "WELD", from);
    if (at < 0) break;
    from = vk_filechunck_getcurrentend(filenum) - start - vk_chunk3d::header;
    // readwelds expects the file position at the first byte after the chunk header.
    vk_filechunck_seek(filenum, at + vk_chunk3d::header, 0);
    if (!readwelds(skin, level, filenum, version)) {
      // A damaged block costs this level its welds, not the whole skin: loading goes on.
      freewelds(skin, level);
      clean = false;
    }
    vk_filechunck_close(filenum);
    if (!checkwelds(skin, level)) clean = false;
  }
  if (!clean) vk_chunk3d::say("vk_skin_loadchunck() warning: welds outside their scene dropped.");
  vk_skinintern::readanim(skin, filenum, filelen, version);
  vk_filechunck_close(filenum);
  return skin;
}

vk_tskin *vk_skin_load(vk_tworld3d *world, const char *filename) {
  // A missing or empty file is turned away before it is opened.
  if (world == nullptr || filename == nullptr || vk_file_getsize(filename) <= 0) return nullptr;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tskin *skin = vk_skin_loadchunck(world, file, vk_file_getsize(filename), 0);
  vk_file_close(file);
  return skin;
}

void vk_skin_free(vk_tworld3d *world, vk_tskin *skin) {
  // Drops one reference. The rest runs only when that was the last one.
  if (skin == nullptr || !vk_object_release(&skin->header)) return;
  if (skin->flag & vk_skin_flagcloneanim) vk_skin_uncloneanim(skin);
  // The clips and welds go before the scenes they refer to.
  vk_worldarray::free(&skin->nbanim, &skin->anim);
  for (int level = 0; level < vk_skin_nblod; level++) freewelds(skin, level);
  // Levels 1 and 2 may share level 0's keys: they give them up before anything is released.
  unsharelod(skin);
  for (int level = 0; level < vk_skin_nblod; level++) {
    vk_tscn3d *s = scene(skin, level);
    // Without a world the scenes are the skin's alone.
    releasescene(world, s);
    *levelscene(skin, level) = nullptr;
  }
  vk_mem_dealloc(skin, VK_HERE);
}

// Each added reference has to be given back with vk_skin_free.
void vk_skin_addref(vk_tskin *skin) {
  if (skin) vk_object_addref(&skin->header);
}
int vk_skin_getref(vk_tskin *skin) { return skin ? vk_object_getref(&skin->header) : 0; }
void *vk_skin_getparentclass(vk_tskin *skin) { return skin ? vk_object_getparentclass(&skin->header) : nullptr; }
void vk_skin_setparentclass(vk_tskin *skin, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (skin) vk_object_setparentclass(&skin->header, parentclass, deleteparentclass);
}

// ---------------------------------------------------------------------------------------------
// Levels of detail

vk_tscn3d *vk_skin_getscn3d(vk_tskin *skin, int level) { return scene(skin, level); }

// Looks for the highest filled level. That equals the count because the loading and freeing code
// keeps the levels contiguous.
int vk_skin_getnblod(vk_tskin *skin) {
  if (skin == nullptr) return 0;
  return skin->scn3d2 ? 3 : skin->scn3d1 ? 2 : skin->scn3d0 ? 1 : 0;
}

// Takes the source over: it becomes level 0 itself, or is split into copies by name prefix and
// then freed. When the skin already has a level 0 nothing happens, and the source stays the
// caller's.
void vk_skin_setscn3d(vk_tworld3d *world, vk_tskin *skin, vk_tscn3d *source) {
  if (world == nullptr || skin == nullptr || source == nullptr || skin->scn3d0) return;
  bool any = false;
  // Only level 0 prefixes decide. A scene with objects of level 1 or 2 alone is taken whole.
  for (int i = 0; i < source->nbobj3d && !any; i++) any = prefixed(source->obj3d[i].name, 0, true);
  if (!any) {
    skin->scn3d0 = source;
    vk_world3d_insertscn3d(world, source);
    vk_scn3d_freeanim(source);
    return;
  }
  vk_tscn3d *copies[vk_skin_nblod] = {levelcopy(source, 0), levelcopy(source, 1), levelcopy(source, 2)};
  // Once a level is missing, the later copies are freed. With objects for levels 0 and 2 but none
  // for 1, only level 0 remains.
  bool previous = true;
  for (int level = 0; level < vk_skin_nblod; level++) {
    if (copies[level] && previous) {
      *levelscene(skin, level) = copies[level];
      vk_world3d_insertscn3d(world, copies[level]);
    } else {
      if (copies[level]) vk_scn3d_free(copies[level]);
      previous = false;
    }
  }
  // Freed once the three copies have been made, since each is taken from the whole source.
  vk_scn3d_free(source);
  for (int level = 0; level < vk_skin_nblod; level++) {
    vk_tscn3d *s = scene(skin, level);
    if (s == nullptr) continue;
    // The prefixes were needed to pick the objects in levelcopy, so they are stripped only now.
    stripnames(s, level, true);
    vk_scn3d_freeanim(s);
  }
}

// Empties the skin but keeps the skin object, so vk_skin_setscn3d can fill it again.
void vk_skin_freescn3d(vk_tworld3d *world, vk_tskin *skin) {
  if (skin == nullptr || skin->scn3d0 == nullptr) return;
  vk_worldarray::free(&skin->nbanim, &skin->anim);
  for (int level = 0; level < vk_skin_nblod; level++) freewelds(skin, level);
  // Shared keys must be given up before the first release, or they would be freed once per level.
  unsharelod(skin);
  for (int level = 0; level < vk_skin_nblod; level++) {
    releasescene(world, scene(skin, level));
    *levelscene(skin, level) = nullptr;
  }
}

void vk_skin_freelod(vk_tworld3d *world, vk_tskin *skin, int level) {
  if (world == nullptr || skin == nullptr || level < 0 || level >= vk_skin_nblod || skin->scn3d0 == nullptr ||
      scene(skin, level) == nullptr)
    return;
  // With no level 1 to move up, freeing level 0 empties the skin.
  if (level == 0 && skin->scn3d1 == nullptr) {
    vk_skin_freescn3d(world, skin);
    return;
  }
  if (level == 0) {
    // Level 1 takes level 0's keys over, object by object.
    vk_tscn3d *s0 = skin->scn3d0.get(), *s1 = skin->scn3d1.get();
    // Matches objects by name. If both levels have an "arm", level 1's takes the keys of level
    // 0's; an object without a namesake loses its keys with level 0.
    for (int i = 0; i < s0->nbobj3d; i++) {
      vk_tobj3d &o = s0->obj3d[i];
      for (int j = 0; j < s1->nbobj3d; j++) {
        vk_tobj3d &t = s1->obj3d[j];
        if (vk_str_cmpcase(t.name, o.name) != 0) continue;
        // Its own keys are freed first, unless they are the very ones being handed over.
        if (t.quaternanim.get() != o.quaternanim.get()) vk_obj3d_freequaternanim(&t);
        t.nbquaternanim = o.nbquaternanim;
        t.quaternanim = o.quaternanim;
        // Level 0 lets go of the keys, or releasing its scene would free what level 1 now uses.
        o.nbquaternanim = 0;
        o.quaternanim = nullptr;
        break;
      }
    }
    vk_scn3d_updatenbmaxanim(s0);
    vk_scn3d_updatenbmaxanim(s1);
  } else {
    // The level's objects give up the keys they share with level 0.
    vk_tscn3d *s = scene(skin, level);
    for (int i = 0; i < s->nbobj3d; i++)
      if (sharedkeys(skin->scn3d0.get(), &s->obj3d[i])) {
        s->obj3d[i].nbquaternanim = 0;
        s->obj3d[i].quaternanim = nullptr;
      }
  }
  freewelds(skin, level);
  releasescene(world, scene(skin, level));
  // Closes the gap. When level 0 of three is freed, level 1 becomes 0, level 2 becomes 1, and the
  // last place is emptied.
  for (int k = level; k < vk_skin_nblod - 1; k++) {
    *levelscene(skin, k) = levelscene(skin, k + 1)->get();
    // The weld tables move by address without being copied. Clearing the last level afterwards
    // leaves each table with one owner.
    welds a = weldsof(skin, k), b = weldsof(skin, k + 1);
    *a.count = *b.count;
    *a.table = b.table->get();
  }
  *levelscene(skin, vk_skin_nblod - 1) = nullptr;
  welds last = weldsof(skin, vk_skin_nblod - 1);
  *last.count = 0;
  *last.table = nullptr;
}

void vk_skin_install(vk_tworld3d *world, vk_tskin *skin) {
  if (skin == nullptr) return;
  // Comes before the scenes are installed, so that the lower levels have their keys by then.
  // vk_skin_uninstall takes the shared ones away again.
  vk_skin_clonelodanim(skin);
  for (int level = 0; level < vk_skin_nblod; level++) vk_world3d_installskin(world, skin, level);
}

void vk_skin_uninstall(vk_tworld3d *world, vk_tskin *skin) {
  if (skin == nullptr) return;
  // Scenes are uninstalled while their objects still hold the keys; the sharing is undone
  // afterwards.
  for (int level = 0; level < vk_skin_nblod; level++)
    if (scene(skin, level)) vk_world3d_uninstallskin(world, skin, level);
  unsharelod(skin);
}

// A level without a scene is passed over, so the caller can loop over the levels. Without a world
// the scene is installed but listed nowhere.
void vk_world3d_installskin(vk_tworld3d *world, vk_tskin *skin, int level) {
  vk_tscn3d *s = scene(skin, level);
  if (s == nullptr) return;
  if (world && world->skinscn3d) {
    vk_ref<vk_tscn3d> *cell = static_cast<vk_ref<vk_tscn3d> *>(vk_xarray_insertcellfirst(world->skinscn3d, VK_HERE));
    *cell = s;
  }
  vk_scn3d_install(s);
}

// The world is not needed: its list keeps the scene until the scene is released.
void vk_world3d_uninstallskin(vk_tworld3d *, vk_tskin *skin, int level) {
  vk_tscn3d *s = scene(skin, level);
  if (s == nullptr) return;
  vk_scn3d_uninstall(s);
  vk_scn3d_setflag(s, 0);
}

// ---------------------------------------------------------------------------------------------
// Welds

int vk_skin_getnbweld(vk_tskin *skin, int level) {
  return skin && level >= 0 && level < vk_skin_nblod ? *weldsof(skin, level).count : 0;
}

// Returns the weld's index, or -1 when an object is outside the scene or welded to itself. A pair
// that exists already gives its old index. Direction counts: 2 to 5 and 5 to 2 are two welds.
int vk_skin_insertweld(vk_tskin *skin, int level, int srcobj3d, int dstobj3d) {
  vk_tscn3d *s = scene(skin, level);
  if (s == nullptr || srcobj3d == dstobj3d || srcobj3d < 0 || dstobj3d < 0 || srcobj3d >= s->nbobj3d ||
      dstobj3d >= s->nbobj3d)
    return -1;
  welds w = weldsof(skin, level);
  for (int i = 0; i < *w.count; i++)
    if (w.table->get()[i].srcobj3d == srcobj3d && w.table->get()[i].dstobj3d == dstobj3d) return i;
  // Added at the end, so indexes handed out earlier stay valid.
  vk_tskinweld *d = vk_worldarray::insert(w.count, w.table, *w.count);
  d->srcobj3d = srcobj3d;
  d->dstobj3d = dstobj3d;
  return *w.count - 1;
}

// A level of -1 means every level and a weld of -1 every weld, so -1 for both clears the skin's
// welds.
void vk_skin_deleteweld(vk_tskin *skin, int level, int weld) {
  if (skin == nullptr) return;
  if (level == -1) {
    for (int k = 0; k < vk_skin_nblod; k++) vk_skin_deleteweld(skin, k, weld);
    return;
  }
  if (level < 0 || level >= vk_skin_nblod) return;
  if (weld == -1) {
    freewelds(skin, level);
    return;
  }
  vk_tskinweld *d = weldat(skin, level, weld);
  if (d == nullptr) return;
  if (d->vertexlink) vk_xarray_free(d->vertexlink, VK_HERE);
  welds w = weldsof(skin, level);
  // The welds after this one move down by one index.
  vk_worldarray::remove(w.count, w.table, weld);
}

// Answers 0 for a missing weld, which is also a valid object index; compare with vk_skin_getnbweld
// first.
int vk_skin_weldgetsrcobj3d(vk_tskin *skin, int level, int weld) {
  const vk_tskinweld *d = weldat(skin, level, weld);
  return d ? d->srcobj3d : 0;
}
int vk_skin_weldgetdstobj3d(vk_tskin *skin, int level, int weld) {
  const vk_tskinweld *d = weldat(skin, level, weld);
  return d ? d->dstobj3d : 0;
}
int vk_skin_weldgetnbvertexlink(vk_tskin *skin, int level, int weld) { return nblink(weldat(skin, level, weld)); }

// Returns the link's index. A link that exists already gives its old index, which keeps the list
// free of duplicates; a point outside its object gives -1.
int vk_skin_insertweldvertexlink(vk_tskin *skin, int level, int weld, int srcvertex, int dstvertex) {
  vk_tskinweld *d = weldat(skin, level, weld);
  vk_tscn3d *s = scene(skin, level);
  if (d == nullptr || s == nullptr) return -1;
  const vk_tskinvertexlink *l = links(d);
  for (int k = 0; k < nblink(d); k++)
    if (l[k].srcvertex == srcvertex && l[k].dstvertex == dstvertex) return k;
  if (d->srcobj3d < 0 || d->srcobj3d >= s->nbobj3d || d->dstobj3d < 0 || d->dstobj3d >= s->nbobj3d) return -1;
  if (srcvertex < 0 || srcvertex >= vk_obj3d_getnbpoint(&s->obj3d[d->srcobj3d]) || dstvertex < 0 ||
      dstvertex >= vk_obj3d_getnbpoint(&s->obj3d[d->dstobj3d]))
    return -1;
  // The array is made with the first link, so a weld without links holds none.
  if (d->vertexlink == nullptr) d->vertexlink = vk_xarray_newarray(sizeof(vk_tskinvertexlink), VK_HERE);
  auto *cell = static_cast<vk_tskinvertexlink *>(vk_xarray_insertcellend(d->vertexlink, VK_HERE));
  cell->srcvertex = srcvertex;
  cell->dstvertex = dstvertex;
  return vk_xarray_getnbcell(d->vertexlink) - 1;
}

void vk_skin_deleteweldvertexlink(vk_tskin *skin, int level, int weld, int index) {
  vk_tskinweld *d = weldat(skin, level, weld);
  if (d == nullptr || index < 0 || index >= nblink(d)) return;
  vk_xarray_deletecell(d->vertexlink, index, VK_HERE);
  // An emptied array is freed, going back to the state of a weld that never had a link.
  if (vk_xarray_getnbcell(d->vertexlink) == 0) {
    vk_xarray_free(d->vertexlink, VK_HERE);
    d->vertexlink = nullptr;
  }
}

int vk_skin_weldgetsrcvertexlink(vk_tskin *skin, int level, int weld, int index) {
  const vk_tskinweld *d = weldat(skin, level, weld);
  return d && index >= 0 && index < nblink(d) ? links(d)[index].srcvertex : 0;
}
int vk_skin_weldgetdstvertexlink(vk_tskin *skin, int level, int weld, int index) {
  const vk_tskinweld *d = weldat(skin, level, weld);
  return d && index >= 0 && index < nblink(d) ? links(d)[index].dstvertex : 0;
}

// ---------------------------------------------------------------------------------------------
// The weld file

namespace {

// A stream string: its length with the terminator, then the bytes; false when it does not fit.
bool readname(vk_tstream *s, char *name) {
  // Emptied first, so a failed read leaves an empty name.
  name[0] = 0;
  const int size = vk_stream_getsize(s), pos = vk_stream_getpos(s);
  if (size - pos < 4) return false;
  int n = vk_stream_readint(s);
  // The length must be positive, within a fixed limit and no more than the bytes left, so the read
  // cannot run past the stream.
  if (n <= 0 || n > vk_obj3d_namesize * 8 || n > size - vk_stream_getpos(s)) return false;
  const char *b = static_cast<const char *>(vk_stream_readbuffer(s, n));
  if (b == nullptr) return false;
  // A name too long for the buffer is cut; the bytes cut off have still been consumed, so the next
  // read starts at the right place.
  int k = n < vk_stringsize ? n : vk_stringmax;
  memcpy(name, b, static_cast<size_t>(k));
  name[k] = 0;
  name[vk_stringmax] = 0;
  return true;
}

void writename(vk_tstream *s, const char *name) {
  // The terminator is counted: "arm" is written as 4 and then four bytes.
  int n = static_cast<int>(strlen(name)) + 1;
  vk_stream_writeint(s, n);
  memcpy(vk_stream_writebuffer(s, n), name, static_cast<size_t>(n));
}

float distance(const vk_tvector3 &a, float x, float y, float z) {
  const float dx = a.x - x, dy = a.y - y, dz = a.z - z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The file names objects and gives point positions, not indexes, so it can be applied to a scene
// whose objects or points are numbered differently. The welds of each level it reaches are
// replaced.
void vk_skin_loadweld(vk_tskin *skin, const char *filename) {
  if (skin == nullptr || filename == nullptr || vk_file_getsize(filename) <= 0) return;
  const int filelen = vk_file_getsize(filename);
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return;
  const char *fault = nullptr;
  if (vk_filechunck_openread(file, filelen, "WELD", 0) < 0) {
    vk_file_close(file);
    vk_winbox_printmessage("vk_skin_loadweld() error: [WELD] not found!", vk_chunk3d::colour);
    return;
  }
  int version = 0, pack = 0;
  vk_chunk3d::readints(file, "VERS", &version);
  if (version > vk_skin_lastversion) fault = "vk_skin_loadweld() error: newer version found.";
  else if (!vk_chunk3d::readints(file, "PACK", &pack)) fault = "vk_skin_loadweld() error: [PACK] not found!";
  if (fault) {
    vk_filechunck_close(file);
    vk_file_close(file);
    vk_winbox_printmessage(fault, vk_chunk3d::colour);
    return;
  }
  vk_tstream *s = nullptr;
  if (vk_filechunck_openread(file, filelen, "SKIN", 0) >= 0) {
    s = vk_stream_loadchunck(file, filelen, 0);
    vk_filechunck_close(file);
  }
  bool damaged = false;
  if (s) {
    vk_stream_setpos(s, 0);
    for (int level = 0; level < vk_skin_nblod && !damaged; level++) {
      vk_tscn3d *sc = scene(skin, level);
      // The stream holds the levels in order, so reading ends at the first one the skin lacks.
      if (sc == nullptr) break;
      freewelds(skin, level);
      if (vk_stream_getsize(s) - vk_stream_getpos(s) < 4) {
        damaged = true;
        break;
      }
      const int count = vk_stream_readint(s);
      if (count < 0) damaged = true;
      for (int i = 0; i < count && !damaged; i++) {
        vk_tstring srcname, dstname;
        if (!readname(s, srcname) || !readname(s, dstname) || vk_stream_getsize(s) - vk_stream_getpos(s) < 4) {
          damaged = true;
          break;
        }
        int src = vk_scn3d_getobj3dindex(sc, vk_scn3d_getnamedobj3d(sc, srcname));
        int dst = vk_scn3d_getobj3dindex(sc, vk_scn3d_getnamedobj3d(sc, dstname));
        // Both objects must exist by name before their indexes are used. Otherwise weld stays -1
        // and the links are read but not applied.
        bool both = vk_scn3d_getnamedobj3d(sc, srcname) && vk_scn3d_getnamedobj3d(sc, dstname);
        int weld = both ? vk_skin_insertweld(skin, level, src, dst) : -1;
        const int n = vk_stream_readint(s);
        // A link takes six floats, 24 bytes. With 1000 bytes left, at most 41 links are believed.
        if (n < 0 || n > (vk_stream_getsize(s) - vk_stream_getpos(s)) / 24) {
          damaged = true;
          break;
        }
        for (int k = 0; k < n; k++) {
          float v[6];
          // Read even for a weld that is skipped, to reach the start of the next one.
          for (float &f : v) f = vk_stream_readfloat(s);
          if (weld < 0) continue;
          vk_tobj3d *a = &sc->obj3d[src], *b = &sc->obj3d[dst];
          for (int pi = 0; pi < a->nbpoint; pi++) {
            // Written as a negated test so that a distance that is not a number is skipped too. A
            // point at 10, 0, 0 accepts a stored 10.5, 0, 0 but not 11.5, 0, 0. Several points may
            // match one stored link, and each matching pair is linked.
            if (!(distance(a->pointsrc3d[pi], v[0], v[1], v[2]) <= 1.0f)) continue;
            for (int pj = 0; pj < b->nbpoint; pj++)
              if (distance(b->pointsrc3d[pj], v[3], v[4], v[5]) <= 1.0f)
                vk_skin_insertweldvertexlink(skin, level, weld, pi, pj);
          }
        }
      }
    }
    vk_stream_free(s);
  }
  // The welds read before the damage stay in the skin.
  if (damaged) vk_winbox_printmessage("vk_skin_loadweld() error: damaged [SKIN] stream!", vk_chunk3d::colour);
  vk_filechunck_close(file);
  vk_file_close(file);
}

void vk_skin_saveweld(vk_tskin *skin, const char *filename) {
  if (skin == nullptr || filename == nullptr) return;
  vk_tstream *s = vk_stream_new();
  for (int level = 0; level < vk_skin_nblod; level++) {
    vk_tscn3d *sc = scene(skin, level);
    if (sc == nullptr) {
      // A missing level is written as a count of 0, so the stream always describes the same number
      // of levels.
      vk_stream_writeint(s, 0);
      continue;
    }
    welds w = weldsof(skin, level);
    // Only welds whose objects lie in the scene can be named.
    int count = 0;
    // Must apply the same test as the writing loop below, or the count would not agree with the
    // records that follow it.
    for (int i = 0; i < *w.count; i++) {
      const vk_tskinweld &d = w.table->get()[i];
      count += d.srcobj3d >= 0 && d.srcobj3d < sc->nbobj3d && d.dstobj3d >= 0 && d.dstobj3d < sc->nbobj3d;
    }
    vk_stream_writeint(s, count);
    for (int i = 0; i < *w.count; i++) {
      const vk_tskinweld &d = w.table->get()[i];
      if (d.srcobj3d < 0 || d.srcobj3d >= sc->nbobj3d || d.dstobj3d < 0 || d.dstobj3d >= sc->nbobj3d) continue;
      vk_tobj3d *a = &sc->obj3d[d.srcobj3d], *b = &sc->obj3d[d.dstobj3d];
      writename(s, a->name);
      writename(s, b->name);
      // Gathered first because the number of links is written ahead of them.
      std::vector<vk_tskinvertexlink> kept;
      for (int k = 0; k < nblink(&d); k++) {
        const vk_tskinvertexlink &l = links(&d)[k];
        if (l.srcvertex >= 0 && l.srcvertex < a->nbpoint && l.dstvertex >= 0 && l.dstvertex < b->nbpoint)
          kept.push_back(l);
      }
      vk_stream_writeint(s, static_cast<int>(kept.size()));
      for (const vk_tskinvertexlink &l : kept) {
        // Source position first, then destination, the order in which vk_skin_loadweld reads the
        // six floats.
        float v[6];
        vk_obj3d_getpointsrc3d(a, l.srcvertex, v, v + 1, v + 2);
        vk_obj3d_getpointsrc3d(b, l.dstvertex, v + 3, v + 4, v + 5);
        for (float f : v) vk_stream_writefloat(s, f);
      }
    }
  }
  // The stream is complete in memory by now, so the old file is removed only when its replacement
  // is ready to write.
  vk_file_kill(filename);
  int file = -1;
  vk_file_open(filename, &file, 0);
  if (file >= 0) {
    // This chunk stays open around the three others; the last of the two closes in a row below
    // ends it.
    vk_filechunck_openwrite(file, "WELD");
    vk_filechunck_openwrite(file, "VERS");
    vk_filechunck_writeint(file, vk_skin_lastversion);
    vk_filechunck_close(file);
    vk_filechunck_openwrite(file, "PACK");
    vk_filechunck_writeint(file, vk_sys_getpack());
    vk_filechunck_close(file);
    vk_filechunck_openwrite(file, "SKIN");
    vk_stream_savechunck(s, file);
    vk_filechunck_close(file);
    vk_filechunck_close(file);
    vk_file_close(file);
  }
  // Freed even when the file could not be opened.
  vk_stream_free(s);
}
