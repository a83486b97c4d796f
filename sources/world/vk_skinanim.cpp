// Skin clips: the ANIM reader, the clip table, key sharing between levels and skins, playback
// positions, blend factors and the process step that poses, places, welds and draws a level.
#include <cstring>
#include <vector>

#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_filechunck.h"
#include "world/vk_modelbase.h"
#include "world/vk_skinintern.h"
#include "world/vk_world3d.h"
#include "world/vk_worldarray.h"

using namespace vk_skinintern;

const char vk_skin_initanimcbname[] = "vk_skin_initanimcb";
const char vk_skin_updateanimcbname[] = "vk_skin_updateanimcb";
const char vk_skin_getnbanimcbname[] = "vk_skin_getnbanimcb";

namespace {

enum { kred = 0xf800 };

// Null for a null skin, a skin without a table or an index out of range; the accessors below lean
// on this and answer a default instead of failing.
vk_tskinanim *animat(vk_tskin *skin, int index) {
  return skin && skin->anim && index >= 0 && index < skin->nbanim ? skin->anim.get() + index : nullptr;
}

// Rebuilds the starts as running sums of the sizes, so the clips tile the timeline without gaps:
// sizes 10, 5 and 8 give starts 0, 10 and 15. It must run after a change of size or order, once
// the key edits that still need the old starts are done.
void restart(vk_tskin *skin) {
  int start = 0;
  for (int i = 0; i < skin->nbanim; i++) {
    skin->anim[i].start = start;
    start += skin->anim[i].size;
  }
}

// The level-0 clock's speed: quaternspeed, else morphspeed (0: every position is 0).
uint32_t speedof(vk_tskin *skin) {
  vk_tscn3d *s = skin->scn3d0.get();
  if (s == nullptr) return 0;
  return s->quaternspeed ? s->quaternspeed : s->morphspeed;
}
// Clock position to 1/256ths of a frame, rounded down: position 640 at speed 1024 gives 2560,
// which is frame 10. The result is exact to that unit while the product fits 32 bits.
uint32_t toframes256(uint32_t position, uint32_t speed) { return (position * speed) >> 8; }
// The way back, also rounded down, so a round trip can lose a little: at speed 1000, 2560 becomes
// position 655, which reads back as 2558. A stopped clock gives 0 instead of a division by zero.
uint32_t toposition(uint32_t frames256, uint32_t speed) { return speed ? (frames256 << 8) / speed : 0; }

// Whether levels 1 or 2 share level 0's keys now (the skin is installed).
bool lodshared(vk_tskin *skin) {
  for (int level = 1; level < vk_skin_nblod; level++) {
    vk_tscn3d *s = scene(skin, level);
    for (int i = 0; s && i < s->nbobj3d; i++)
      if (sharedkeys(skin->scn3d0.get(), &s->obj3d[i])) return true;
  }
  return false;
}

// Level 0's keys move while clips change: levels sharing them let go first and share again after.
struct keyedit {
  vk_tskin *skin;
  bool shared;
  // The sharing is noted before it is undone, because afterwards there is nothing left to detect;
  // the destructor relies on this note.
  explicit keyedit(vk_tskin *s) : skin(s), shared(lodshared(s)) {
    if (shared) unsharelod(skin);
  }
  // Runs at the end of the enclosing block, after the key edits, so the levels pick up level 0's
  // new arrays and counts. Levels that did not share before are left alone.
  ~keyedit() {
    if (shared) vk_skin_clonelodanim(skin);
  }
};

// The clip's scene objects lose their level-0 prefixes.
void stripclip(vk_tscn3d *scene, vk_tskin *skin, bool speeds) {
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &o = scene->obj3d[i];
    // The rigid prefix is tried first and wins; an object with neither prefix keeps its name and
    // leaves the speeds untouched.
    const bool rigid = prefixed(o.name, 0, false), morph = !rigid && prefixed(o.name, 0, true);
    if (!rigid && !morph) continue;
    // The name goes through a local buffer because the source text lies inside the very name that
    // is being rewritten.
    char rest[vk_obj3d_namesize];
    vk_str_copy(rest, o.name + 6);
    vk_obj3d_setname(&o, rest);
    // A rigid object stops level 0's morph clock and a morph object its quaternion clock, which
    // leaves speedof the one that fits the clip. Replacing a clip passes false and keeps the clock
    // as it is.
    if (speeds && skin->scn3d0) {
      if (rigid) skin->scn3d0->morphspeed = 0;
      else skin->scn3d0->quaternspeed = 0;
    }
  }
}

// The first object of s with that name, ignoring case.
vk_tobj3d *namesake(vk_tscn3d *s, const char *name) {
  for (int i = 0; s && i < s->nbobj3d; i++)
    if (vk_str_cmpcase(s->obj3d[i].name, name) == 0) return &s->obj3d[i];
  return nullptr;
}

}  // namespace

namespace vk_skinintern {

void readanim(vk_tskin *skin, int filenum, int filelen, int version) {
  int at = vk_filechunck_openread(filenum, filelen, "ANIM", 0);
  if (at < 0) return;
  vk_filechunck_seek(filenum, at + vk_chunk3d::header, 0);
  // Bytes left in the chunk after its header. They bound the clip count before the table is
  // created, so a damaged count cannot ask for a huge one: 140 bytes allow at most 10 clips from
  // version 2052 on.
  const int room = vk_filechunck_getcurrentend(filenum) - at - vk_chunk3d::header;
  int m = 0;
  bool ok = vk_filechunck_readint(filenum, &m) == 4 && m >= 0;
  // A clip takes at least 268 bytes before version 2052 and 14 after (a short packed name).
  if (ok && m > room / (version < 2052 ? 268 : 14)) ok = false;
  if (ok) {
    vk_tskinanim *t = vk_worldarray::create(&skin->nbanim, &skin->anim, m);
    for (int i = 0; i < m && ok; i++) {
      vk_tskinanim &a = t[i];
      if (version < 2052) {
        char name[256];
        ok = vk_filechunck_read(filenum, name, 256) == 256;
        // The old name is a fixed 256-byte field that may fill up without a terminator, so the
        // last byte is forced to zero before the copy.
        name[255] = 0;
        vk_str_copy(a.name, name);
        // Clips this old blend from clip 0; later versions start from -1, the clip that is
        // playing.
        a.blendanim = 0;
      } else {
        // The name has had three encodings, and the reader must match the version or every field
        // after it would be read from the wrong place.
        int r = version < 6227   ? vk_filechunck_readstring(filenum, a.name)
                : version < 8530 ? vk_filechunck_readpackedstringold(filenum, a.name)
                                 : vk_filechunck_readpackedstring(filenum, a.name);
        ok = r >= 0;
        a.name[vk_stringmax] = 0;
        a.blendanim = -1;
        // The blend type is in the file from version 5640 and the clip to blend from only from
        // 5641, so version 5640 has the first without the second. Reading a field that is absent
        // would shift the ones that follow.
        if (ok && version >= 5640) ok = vk_filechunck_readint(filenum, &a.blend) == 4;
        if (ok && version >= 5641) ok = vk_filechunck_readint(filenum, &a.blendanim) == 4;
      }
      if (ok) ok = vk_filechunck_readint(filenum, &a.start) == 4;
      if (ok) ok = vk_filechunck_readint(filenum, &a.size) == 4;
      if (ok) ok = vk_filechunck_readint(filenum, &a.event) == 4;
    }
    // The table must tile frames the clock can count: sizes and starts from 0 up.
    for (int i = 0; i < m && ok; i++) ok = t[i].size >= 0 && t[i].start >= 0 && t[i].size <= (1 << 22) &&
                                           t[i].start <= (1 << 22);
    // A reference outside the table falls back to -1 and does not reject the chunk, so
    // vk_skin_initanimblendanim can hand the value on unchecked.
    for (int i = 0; i < m && ok; i++)
      if (t[i].blendanim < -1 || t[i].blendanim >= m) t[i].blendanim = -1;
  }
  // One bad field drops the whole table: the skin goes on without clips, not with a half-read list
  // whose starts no longer match the timeline.
  if (!ok) {
    vk_worldarray::free(&skin->nbanim, &skin->anim);
    vk_chunk3d::say("vk_skin_loadchunck() error: damaged [ANIM] chunck!");
  }
  vk_filechunck_close(filenum);
}

}  // namespace vk_skinintern

// ---------------------------------------------------------------------------------------------
// The clip table

int vk_skin_getnbanim(vk_tskin *skin) { return skin ? skin->nbanim : 0; }
// The pointer leads into the clip table itself: the caller must not free it, nor keep it across
// calls that insert or delete clips.
char *vk_skin_getanimname(vk_tskin *skin, int index) {
  vk_tskinanim *a = animat(skin, index);
  return a ? a->name : nullptr;
}
void vk_skin_setanimname(vk_tskin *skin, int index, const char *animname) {
  vk_tskinanim *a = animat(skin, index);
  if (a && animname) vk_str_copy(a->name, animname);
}
// Case is ignored and the lowest index wins among duplicate names; -1 when nothing matches.
int vk_skin_getnamedanim(vk_tskin *skin, const char *name) {
  for (int i = 0; skin && name && i < skin->nbanim; i++)
    if (vk_str_cmpcase(skin->anim[i].name, name) == 0) return i;
  return -1;
}
int vk_skin_getanimstart(vk_tskin *skin, int index) {
  vk_tskinanim *a = animat(skin, index);
  return a ? a->start : 0;
}
int vk_skin_getanimsize(vk_tskin *skin, int index) {
  vk_tskinanim *a = animat(skin, index);
  return a ? a->size : 0;
}
int vk_skin_getanimevent(vk_tskin *skin, int index) {
  vk_tskinanim *a = animat(skin, index);
  return a ? a->event : 0;
}
void vk_skin_setanimevent(vk_tskin *skin, int index, int event) {
  vk_tskinanim *a = animat(skin, index);
  // An event outside the clip is ignored and the old one stays: a clip of 10 frames accepts 0 to
  // 9, an empty clip accepts none.
  if (a && event >= 0 && event < a->size) a->event = event;
}
int vk_skin_getanimblend(vk_tskin *skin, int index) {
  vk_tskinanim *a = animat(skin, index);
  return a ? a->blend : 0;
}
void vk_skin_setanimblend(vk_tskin *skin, int index, int type) {
  // The type is stored unchecked; vk_skin_initanimblend treats a value other than half, quarter or
  // none as a full blend.
  if (vk_tskinanim *a = animat(skin, index)) a->blend = type;
}
int vk_skin_getanimblendanim(vk_tskin *skin, int anim) {
  vk_tskinanim *a = animat(skin, anim);
  return a ? a->blendanim : -1;
}
void vk_skin_setanimblendanim(vk_tskin *skin, int anim, int blendanim) {
  vk_tskinanim *a = animat(skin, anim);
  // Unlike a bad event, a bad index is not ignored: it resets the reference to -1.
  if (a) a->blendanim = blendanim < -1 || blendanim >= skin->nbanim ? -1 : blendanim;
}

void vk_skin_insertanim(vk_tskin *skin, vk_tscn3d *scene, const char *name) {
  if (skin == nullptr || scene == nullptr) return;
  // The clip's frames join level 0's timeline: nothing to join without it.
  if (skin->scn3d0 == nullptr) return;
  // This changes the caller's scene: its objects keep the shortened names after the call.
  stripclip(scene, skin, true);
  // Only a warning, the clip is added all the same. With one frame it has no length to play, so
  // vk_skin_updateanim holds it at its start; vk_skin_fixoneframeanim can give it a second frame.
  if (scene->nbmaxanim < 2) vk_winbox_printmessage("vk_skin_insertanim() warning, animation must have two frames or more!", kred);
  {
    keyedit edit(skin);
    // The frames go to the end of the timeline just as the clip goes to the end of the table. With
    // clips of 10 and 5 frames they join at frame 15, the start that restart computes below,
    // provided the clips cover the whole timeline.
    vk_scn3d_insertanim(skin->scn3d0.get(), skin->scn3d0->nbmaxanim, scene);
  }
  vk_tskinanim *a = vk_worldarray::insert(&skin->nbanim, &skin->anim, skin->nbanim);
  vk_str_copy(a->name, name ? name : "");
  a->size = scene->nbmaxanim;
  a->blend = 0;
  a->blendanim = -1;
  // The event defaults to the middle of the clip: frame 5 of 10, frame 0 of a single frame.
  a->event = a->size >> 1;
  restart(skin);
}

// Swaps the frames of a clip in place. The index, blend type and blend source stay, so references
// from other clips remain valid.
void vk_skin_replaceanim(vk_tskin *skin, int numanim, vk_tscn3d *scene, const char *name) {
  vk_tskinanim *a = animat(skin, numanim);
  if (a == nullptr || scene == nullptr || skin->scn3d0 == nullptr) return;
  stripclip(scene, skin, false);
  {
    keyedit edit(skin);
    // The old frames go first, so the new ones can enter at the same start. Both calls use the
    // start from before restart.
    vk_scn3d_deleteanim(skin->scn3d0.get(), a->start, a->size);
    vk_scn3d_insertanim(skin->scn3d0.get(), a->start, scene);
  }
  vk_str_copy(a->name, name ? name : "");
  a->size = scene->nbmaxanim;
  a->event = a->size >> 1;
  // Later clips move by the difference in size: with sizes 10, 5 and 8, a new middle clip of 7
  // frames moves the third start from 15 to 17.
  restart(skin);
}

void vk_skin_deleteanim(vk_tskin *skin, int numanim) {
  vk_tskinanim *a = animat(skin, numanim);
  if (a == nullptr) return;
  // The frames are cut while the entry still tells where they lie; without level 0 only the entry
  // goes.
  if (skin->scn3d0) {
    keyedit edit(skin);
    vk_scn3d_deleteanim(skin->scn3d0.get(), a->start, a->size);
  }
  vk_worldarray::remove(&skin->nbanim, &skin->anim, numanim);
  // Indices above the removed clip slide down by one, so the references follow. After deleting
  // clip 2, a reference to 5 becomes 4, one to 2 becomes -1, and 1 or -1 stays.
  for (int i = 0; i < skin->nbanim; i++) {
    int32_t &b = skin->anim[i].blendanim;
    if (b == numanim) b = -1;
    else if (b > numanim) b--;
  }
  restart(skin);
}

// Gives each one-frame clip a second, identical frame, so that it has a length to play. The table
// is patched clip by clip, because the next clip's start must already be right when its keys are
// looked up.
void vk_skin_fixoneframeanim(vk_tskin *skin) {
  if (skin == nullptr || skin->scn3d0 == nullptr) return;
  keyedit edit(skin);
  vk_tscn3d *s = skin->scn3d0.get();
  for (int c = 0; c < skin->nbanim; c++) {
    vk_tskinanim &a = skin->anim[c];
    if (a.size != 1) continue;
    bool copied = false;
    for (int i = 0; i < s->nbobj3d; i++) {
      vk_tobj3d *o = &s->obj3d[i];
      // An object whose keys end before this frame has nothing to duplicate and is skipped.
      if (a.start < o->nbquaternanim) {
        vk_tquatern q;
        // The key is taken out by value before the insert, which changes the array it comes from.
        vk_obj3d_getindexedquaternanim(o, a.start, &q);
        vk_obj3d_insertquaternanim(o, a.start + 1, &q);
        copied = true;
      }
      if (a.start < o->nbmorphanim) {
        vk_obj3d_insertmorphanim(o, a.start + 1);
        for (int v = 0; v < o->nbpoint; v++) {
          float x, y, z;
          vk_obj3d_getindexedmorphanim(o, a.start, v, &x, &y, &z);
          vk_obj3d_setindexedmorphanim(o, a.start + 1, v, x, y, z);
        }
        copied = true;
      }
    }
    vk_scn3d_updatenbmaxanim(s);
    // When no object had a key here the timeline did not grow, so the clip must stay at one frame
    // or the table would run ahead of the keys.
    if (!copied) continue;
    a.size = 2;
    // Only clips behind this one move: sizes 1 and 5 with starts 0 and 1 become sizes 2 and 5 with
    // starts 0 and 2.
    for (int k = 0; k < skin->nbanim; k++)
      if (k != c && skin->anim[k].start > a.start) skin->anim[k].start++;
  }
}

// Points the rotation keys of levels 1 and 2 at level 0's arrays, matching objects by name; morph
// keys are not shared. The levels only borrow these arrays, so they must let go before level 0's
// keys are edited, which is what keyedit sees to.
void vk_skin_clonelodanim(vk_tskin *skin) {
  if (skin == nullptr || skin->scn3d0 == nullptr) return;
  vk_tscn3d *s0 = skin->scn3d0.get();
  for (int level = 1; level < vk_skin_nblod; level++) {
    vk_tscn3d *s = scene(skin, level);
    if (s == nullptr) continue;
    for (int i = 0; i < s0->nbobj3d; i++) {
      const vk_tobj3d &o = s0->obj3d[i];
      vk_tobj3d *t = namesake(s, o.name);
      // Objects that already point at the same keys are skipped, so a second call changes nothing
      // for them.
      if (t == nullptr || t->quaternanim.get() == o.quaternanim.get()) continue;
      // Keys a level holds of its own are released before it shares level 0's.
      if (!sharedkeys(s0, t)) vk_obj3d_freequaternanim(t);
      t->nbquaternanim = o.nbquaternanim;
      t->quaternanim = o.quaternanim;
    }
    vk_scn3d_updatenbmaxanim(s);
  }
}

// Makes target play skin's clips by borrowing its rotation keys. A skin that is itself a clone is
// refused on either side, so borrowing does not chain.
void vk_skin_cloneanim(vk_tskin *skin, vk_tskin *target) {
  if (skin == nullptr || target == nullptr || skin == target || (skin->flag & vk_skin_flagcloneanim) ||
      (target->flag & vk_skin_flagcloneanim))
    return;
  while (target->nbanim > 0) vk_skin_deleteanim(target, target->nbanim - 1);
  if (vk_tscn3d *s0 = skin->scn3d0.get()) {
    for (int level = 0; level < vk_skin_nblod; level++) {
      vk_tscn3d *s = scene(target, level);
      if (s == nullptr) continue;
      for (int i = 0; i < s0->nbobj3d; i++) {
        const vk_tobj3d &o = s0->obj3d[i];
        vk_tobj3d *t = namesake(s, o.name);
        // The target's object of that name is optional: a miss is reported and the other objects
        // still get their keys.
        if (t == nullptr) {
          vk_winbox_printconsol("vk_skin_cloneanim() warning: object animation not found:");
          vk_winbox_printconsol(o.name);
          continue;
        }
        if (t->quaternanim.get() != o.quaternanim.get() && !sharedkeys(target->scn3d0.get(), t) &&
            !sharedkeys(s0, t))
          vk_obj3d_freequaternanim(t);
        // Pointer and count are taken over without copying the keys, so the source must keep its
        // arrays unchanged for as long as the target is a clone.
        t->nbquaternanim = o.nbquaternanim;
        t->quaternanim = o.quaternanim;
      }
      vk_scn3d_updatenbmaxanim(s);
    }
  }
  vk_worldarray::free(&target->nbanim, &target->anim);
  target->nbanim = skin->nbanim;
  // The table points at the source's clips only until the copy on the next line; after that the
  // target has its own, which vk_skin_uncloneanim frees.
  target->anim = skin->anim.get();
  vk_worldarray::copy(&target->nbanim, &target->anim);
  target->flag |= vk_skin_flagcloneanim;
}

// Ends the borrowing and leaves the skin without clips or rotation keys; the clips it had before
// the cloning do not come back.
void vk_skin_uncloneanim(vk_tskin *skin) {
  if (skin == nullptr || !(skin->flag & vk_skin_flagcloneanim)) return;
  for (int level = 0; level < vk_skin_nblod; level++) {
    vk_tscn3d *s = scene(skin, level);
    for (int i = 0; s && i < s->nbobj3d; i++) {
      // The arrays belong to the source skin, so they are dropped here and not freed.
      s->obj3d[i].nbquaternanim = 0;
      s->obj3d[i].quaternanim = nullptr;
    }
    vk_scn3d_updatenbmaxanim(s);
  }
  vk_worldarray::free(&skin->nbanim, &skin->anim);
  skin->flag &= ~vk_skin_flagcloneanim;
}

// ---------------------------------------------------------------------------------------------
// Playback

int vk_skin_initanim(vk_tskin *skin, int numanim) {
  vk_tskinanim *a = animat(skin, numanim);
  if (a == nullptr || skin->scn3d0 == nullptr) return 0;
  const uint32_t speed = speedof(skin);
  if (speed == 0) return 0;
  return static_cast<int>((static_cast<uint32_t>(a->start) << 16) / speed);
}

// Keeps a moving position inside its clip and tells whether the event was passed or the clip
// looped. The caller advances *newpostrack first and passes the previous position as lastpostrack;
// the value is rewritten only when it has to be moved.
int vk_skin_updateanim(vk_tskin *skin, int numanim, int lastpostrack, int *newpostrack) {
  if (skin == nullptr || skin->nbanim == 0 || newpostrack == nullptr) return 0;
  // Positions count in level 0's clock: without it nothing moves.
  if (skin->scn3d0 == nullptr) return 0;
  vk_tskinanim *a = animat(skin, numanim);
  // An unknown clip plays as clip 0.
  if (a == nullptr) a = animat(skin, 0);
  const uint32_t speed = speedof(skin);
  const int64_t last = toframes256(static_cast<uint32_t>(lastpostrack), speed);
  const int64_t next = toframes256(static_cast<uint32_t>(*newpostrack), speed);
  // All in 1/256ths of a frame. The length is one frame short of the size because reaching the
  // last frame already wraps to the first: start 10, size 11 and event 5 give s 2560, len 2560 and
  // e 3840.
  const int64_t s = int64_t(a->start) * 256, len = (int64_t(a->size) - 1) * 256, e = s + int64_t(a->event) * 256;
  int64_t pos;
  int result;
  // A position before the clip, such as one left from another clip, snaps to the start without
  // raising a flag.
  if (next < s) {
    pos = s;
    result = 0;
  } else if (len <= 0) {
    // A clip of one frame or none stays at its start and reports event and loop on each call; this
    // case also keeps the remainder below from dividing by zero.
    pos = s;
    result = vk_skinanim_flagevent | vk_skinanim_flagloop;
  } else if (next < s + len) {
    // The event counts when it lies after the last position and not after the new one, so a step
    // that jumps over it still reports it, and only once: with e 3840, going from 3700 to 3900
    // does, from 3900 onward does not.
    return last < e && e <= next ? vk_skinanim_flagevent : 0;
  } else {
    // The overshoot is carried into the next round, however many rounds it spans: with s and len
    // 2560, next 5400 lands on 2840. The event at 3840 is not reached there, so only the loop is
    // reported.
    pos = s + (next - s) % len;
    result = e <= pos ? vk_skinanim_flagevent | vk_skinanim_flagloop : vk_skinanim_flagloop;
  }
  *newpostrack = static_cast<int>(toposition(static_cast<uint32_t>(pos), speed));
  return result;
}

// The blend factor to start with, where the more restrictive type of the two clips wins: half
// against quarter gives 0.75. At 1.0 vk_skin_process does not blend at all; a missing clip gives
// 0.
float vk_skin_initanimblend(vk_tskin *skin, int lastanim, int nextanim) {
  vk_tskinanim *last = animat(skin, lastanim), *next = animat(skin, nextanim);
  if (last == nullptr || next == nullptr) return 0.0f;
  const int a = last->blend, b = next->blend;
  if (a == vk_skinanim_blendtypenone || b == vk_skinanim_blendtypenone) return 1.0f;
  if (a == vk_skinanim_blendtypequarter || b == vk_skinanim_blendtypequarter) return 0.75f;
  if (a == vk_skinanim_blendtypehalf || b == vk_skinanim_blendtypehalf) return 0.5f;
  return 0.0f;
}

// Picks the clip to blend from: the one the next clip names, else the one playing. If either clip
// does not exist the answer is nextanim itself.
int vk_skin_initanimblendanim(vk_tskin *skin, int lastanim, int nextanim) {
  if (skin == nullptr || lastanim < 0 || animat(skin, lastanim) == nullptr || animat(skin, nextanim) == nullptr)
    return nextanim;
  const int b = skin->anim[nextanim].blendanim;
  return b == -1 ? lastanim : b;
}

// ---------------------------------------------------------------------------------------------
// The process step

namespace {

// Both ends receive the midpoint, so the pair coincides when this returns.
void average(vk_tvector3 *a, int ia, vk_tvector3 *b, int ib) {
  vk_tvector3 &p = a[ia], &q = b[ib];
  p.x = (p.x + q.x) * 0.5f;
  p.y = (p.y + q.y) * 0.5f;
  p.z = (p.z + q.z) * 0.5f;
  q = p;
}

// The welds of a level: two averaging passes and a copy pass over the links whose points lie in
// both objects' buffers (links outside them are skipped).
void weld(vk_tskin *skin, int level, vk_tscn3d *s, bool twod) {
  welds w = weldsof(skin, level);
  const vk_tskinweld *t = w.table->get();
  // Points in several links need the repeats. With links A-B and B-C at 0, 4 and 8, the first pass
  // leaves 2, 5, 5 and the second 3.5, 4.25, 4.25. The copy then runs in link order and brings all
  // three to 3.5, closing the seam.
  for (int pass = 0; pass < 3; pass++) {
    for (int i = 0; t && i < *w.count; i++) {
      const vk_tskinweld &d = t[i];
      if (d.srcobj3d < 0 || d.srcobj3d >= s->nbobj3d || d.dstobj3d < 0 || d.dstobj3d >= s->nbobj3d) continue;
      vk_tobj3d &a = s->obj3d[d.srcobj3d], &b = s->obj3d[d.dstobj3d];
      const vk_tskinvertexlink *l = links(&d);
      for (int k = 0; k < nblink(&d); k++) {
        const int ia = l[k].srcvertex, ib = l[k].dstvertex;
        if (ia < 0 || ib < 0 || ia >= a.nbpoint || ib >= b.nbpoint) continue;
        // Normals are addressed with the point's index, so they are welded only where both objects
        // hold one under that index.
        const bool normals = a.normaldst && b.normaldst && ia < a.nbnormal && ib < b.nbnormal;
        if (pass < 2) {
          if (a.pointdst3d && b.pointdst3d) average(a.pointdst3d.get(), ia, b.pointdst3d.get(), ib);
          if (twod && a.pointdst2d && b.pointdst2d) average(a.pointdst2d.get(), ia, b.pointdst2d.get(), ib);
          if (normals) average(a.normaldst.get(), ia, b.normaldst.get(), ib);
        } else {
          if (a.pointdst3d && b.pointdst3d) b.pointdst3d[ib] = a.pointdst3d[ia];
          if (twod && a.pointdst2d && b.pointdst2d) b.pointdst2d[ib] = a.pointdst2d[ia];
          if (normals) b.normaldst[ib] = a.normaldst[ia];
        }
      }
    }
  }
}

// The product Y times Z times X of three single-axis turns, written out; with all angles zero it
// is the identity. It fills the nine floats of m.
void rotation(int angx, int angy, int angz, vk_tmatrix *m) {
  const float cx = vk_math_getfcos(angx), sx = vk_math_getfsin(angx);
  const float cy = vk_math_getfcos(angy), sy = vk_math_getfsin(angy);
  const float cz = vk_math_getfcos(angz), sz = vk_math_getfsin(angz);
  const float r[9] = {cz * cy, cx * sz * cy + sx * sy, sx * sz * cy - cx * sy,
                      -sz,     cx * cz,                sx * cz,
                      cz * sy, cx * sz * sy - sx * cy, sx * sz * sy + cx * cy};
  memcpy(m->m, r, sizeof r);
}

}  // namespace

// Runs in a fixed order: place the scene, pose it at one or two clock positions, weld, draw.
// posanim and blendanim are clock positions here, not clip indices. A missing level does nothing
// and is not replaced by another one.
void vk_skin_process(vk_tskin *skin, void *base, int level, float posx, float posy, float posz, int angx, int angy,
                     int angz, vk_tmatrix *matrix, int posanim, int blendanim, float blendfactor, int mode) {
  vk_tscn3d *s = scene(skin, level);
  if (base == nullptr || s == nullptr) return;
  const int blendmode = (vk_modelbase_getflags(base) & vk_modelbase_flagblendquatern) ? vk_scn3d_updatematrixblendquatern
                                                              : vk_scn3d_updatematrixblendmorph;
  // Draws what an earlier transform call left in the scene's buffers, so clock, placement and
  // welds are not touched.
  if (mode == vk_skinprocessmode_displaytransform) {
    vk_scn3d_displaytransform(s);
    return;
  }
  if (mode >= 0 && mode <= vk_skinprocessmode_displaydynamic) {
    vk_scn3d_setcount(s, posanim);
    vk_tworld3d *world = vk_modelbase_getworld3d(base);
    // A plain 3D transform ignores the world's view: the camera is the negated skin position under
    // an identity matrix. The other modes use the world's position relative to the skin, so 100 in
    // the world and 30 for the skin give 70.
    if (mode == vk_skinprocessmode_transform3d || world == nullptr) {
      s->camerapos = {-posx, -posy, -posz};
      vk_math_matrixsetidentity(&s->matrix1);
    } else {
      s->camerapos = {world->posx - posx, world->posy - posy, world->posz - posz};
      s->matrix1 = world->matrix;
    }
    vk_tmatrix r;
    rotation(angx, angy, angz, &r);
    // The caller's matrix is optional and is combined with the skin's own turn; without it the
    // turn stands alone.
    if (matrix) vk_math_matrixmul(matrix, &r, &s->matrix2);
    else s->matrix2 = r;
    // The scene's objects take matrix2 (its place and turn in the world).
    s->flag |= vk_scn3d_flagmatrixmul;
  }
  const bool haswelds = *weldsof(skin, level).count > 0;
  bool draw = false;
  if (blendfactor >= 1.0f) {
    switch (mode) {
      case vk_skinprocessmode_transform3d: vk_scn3d_transform3d(s); break;
      case vk_skinprocessmode_transform2d: vk_scn3d_transform2d(s); break;
      case vk_skinprocessmode_display:
      case vk_skinprocessmode_displaydynamic:
        // The direct draw leaves no step between transform and display, so it is taken only when
        // there is nothing to weld and no extra matrix.
        if (mode == vk_skinprocessmode_display && !haswelds && matrix == nullptr) {
          vk_scn3d_display(s);
          return;
        }
        vk_scn3d_transform2d(s);
        draw = true;
        break;
      default: return;
    }
  } else {
    const int m = mode == vk_skinprocessmode_displaydynamic ? vk_skinprocessmode_display : mode;
    // Modes outside the table stop here, before the clock or the buffers are touched.
    if (m < 0 || m > vk_skinprocessmode_display) return;
    // The pose to blend from is computed first; then the clock moves to posanim and the blend call
    // mixes the two. The order matters, and it leaves the clock at the current position.
    vk_scn3d_setcount(s, blendanim);
    if (m == vk_skinprocessmode_transform3d) vk_scn3d_transform3d(s);
    else vk_scn3d_transform2d(s);
    vk_scn3d_setcount(s, posanim);
    if (m == vk_skinprocessmode_transform3d) vk_scn3d_blend3d(s, blendanim, blendfactor, blendmode);
    else vk_scn3d_blend2d(s, blendanim, blendfactor, blendmode);
    draw = mode == vk_skinprocessmode_display || mode == vk_skinprocessmode_displaydynamic;
  }
  // Welding follows posing, since a transform writes the points anew and would reopen the seams,
  // and precedes the draw, which shows the buffers as they are.
  weld(skin, level, s, mode == vk_skinprocessmode_transform2d || mode == vk_skinprocessmode_display);
  // The transform modes end without drawing; their result waits in the buffers for a later
  // displaytransform call.
  if (draw) vk_scn3d_displaytransform(s);
}
