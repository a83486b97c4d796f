// The animation an actor plays on its model's skin and the one positioned sound it may remember.
// The level frame advances both (vk_base_manageactoranim); these are the operations that ask for
// animations, move the time positions and start, update and stop the sound.
#include <cstdint>

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "eng3d/vk_scn3d.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "sound/vk_sound.h"

namespace {

// Keeps the animation state of an actor and the one sound it may remember. The animation calls
// edit plain fields: a request goes to currentanim, and vk_actor_resetanimcount makes it the
// active one and restarts its position, with the skin's figures fetched through S(). A sound
// passes through vk_actor_playsound, which stops the remembered one, records the new one and then
// starts it or leaves it waiting. vk_actor_stopsound later decides from those recorded fields what
// there is to stop. A state of 1 or 2 set here is counted in vk_actor_voiceedits, on which the
// level's frame relies.
const vk_tbaseservices &S() { return vk_base_getservices(); }

// The skin of an actor with a model, else null.
vk_tskin *skinof(vk_tactor *actor) { return actor && actor->model.get() ? vk_actor_getskin(actor) : nullptr; }

// Gives 0 for a null actor, an actor without a model and a model without a skin, so callers need
// no checks of their own.
int nbanim(vk_tactor *actor) {
  vk_tskin *skin = skinof(actor);
  return skin ? S().skingetnbanim(skin) : 0;
}

void setflag(vk_tactor *actor, uint32_t flag, bool on) {
  if (!actor) return;
  if (on)
    actor->flags |= flag;
  else
    actor->flags &= ~flag;
}
int hasflag(vk_tactor *actor, uint32_t flag) { return actor && (actor->flags & flag) ? 1 : 0; }

// A sound is remembered (kept for update and stop) with the lock-voice or loop flag.
bool remembered(int flag) { return (flag & 0x6) != 0; }

}  // namespace

// Animation.
int vk_actor_getnbanim(vk_tactor *actor) { return nbanim(actor); }

void vk_actor_setnextanim(vk_tactor *actor, int numanim) {
  if (!actor) return;
  int n = nbanim(actor);
  // The upper bound is applied before the lower one, so a count of 0 gives -1 here and 0 on the
  // next line. With 3 animations, a request for 7 becomes 2 and one for -4 becomes 0.
  actor->currentanim = numanim >= n ? n - 1 : numanim;
  if (actor->currentanim < 0) actor->currentanim = 0;
}

int vk_actor_getcurrentanim(vk_tactor *actor) { return actor ? actor->currentanim : 0; }
int vk_actor_getanimcount(vk_tactor *actor) { return actor ? actor->animcount : 0; }
// Moves animcount alone; lastcount keeps its value, unlike in the reset and random calls, which
// set both.
void vk_actor_setanimcount(vk_tactor *actor, int count) {
  if (actor) actor->animcount = count;
}
int vk_actor_getlastcount(vk_tactor *actor) { return actor ? actor->lastcount : 0; }
int vk_actor_getblendanimcount(vk_tactor *actor) { return actor ? actor->blendanimcount : 0; }
int vk_actor_getblendanimnumber(vk_tactor *actor) { return actor ? actor->blendanimnumber : 0; }
float vk_actor_getblendanimfactor(vk_tactor *actor) { return actor ? actor->blendanimfactor : 0.0f; }
int vk_actor_gettimefactor(vk_tactor *actor) { return actor ? actor->timefactor : 0; }
void vk_actor_settimefactor(vk_tactor *actor, int factor) {
  if (actor) actor->timefactor = factor > 65536 ? 65536 : factor < 0 ? 0 : factor;
}
int vk_actor_getanimevent(vk_tactor *actor) { return actor ? actor->animevent : 0; }
void vk_actor_resetanimevent(vk_tactor *actor) {
  if (actor) actor->animevent = 0;
}
void vk_actor_pauseanim(vk_tactor *actor) { setflag(actor, vk_actor_flagpauseanim, true); }
void vk_actor_resumeanim(vk_tactor *actor) { setflag(actor, vk_actor_flagpauseanim, false); }
int vk_actor_isanimpaused(vk_tactor *actor) { return hasflag(actor, vk_actor_flagpauseanim); }
void vk_actor_enableblendanim(vk_tactor *actor) { setflag(actor, vk_actor_flagblendanim, true); }
void vk_actor_disableblendanim(vk_tactor *actor) { setflag(actor, vk_actor_flagblendanim, false); }
int vk_actor_isblendanim(vk_tactor *actor) { return hasflag(actor, vk_actor_flagblendanim); }
void vk_actor_enableshadow(vk_tactor *actor) { setflag(actor, vk_actor_flagshadow, true); }
void vk_actor_disableshadow(vk_tactor *actor) { setflag(actor, vk_actor_flagshadow, false); }
int vk_actor_isshadowenabled(vk_tactor *actor) { return hasflag(actor, vk_actor_flagshadow); }

void vk_actor_resetanimcount(vk_tactor *actor) {
  vk_tskin *skin = skinof(actor);
  if (!skin) return;
  // The request becomes the running animation at once, without waiting for the frame step. The
  // blend factor of 1 goes with the fresh start.
  actor->activeanim = actor->currentanim;
  actor->lastcount = actor->animcount = S().skininitanim(skin, actor->currentanim);
  actor->blendanimfactor = 1.0f;
}

void vk_actor_randomanimcount(vk_tactor *actor) {
  vk_tskin *skin = skinof(actor);
  vk_tscn3d *scene = skin ? S().skingetscn3d(skin, 0) : nullptr;
  // The check is on activeanim, the running animation, not on the requested one; when it is out of
  // range, nothing changes.
  if (!scene || actor->activeanim < 0 || actor->activeanim >= S().skingetnbanim(skin)) return;
  int speed = vk_scn3d_getquaternspeed(scene);
  // The morph speed stands in when the scene has no quaternion speed. If both are 0 the division
  // is skipped and animcount falls back to lastcount.
  if (speed == 0) speed = vk_scn3d_getmorphspeed(scene);
  int count = actor->lastcount;
  if (speed != 0) {
    int r = vk_sys_getsegmentrandom(0, S().skingetanimsize(skin, actor->activeanim) - 1);
    // In 64 bits: frames past 32767 overflow a 32-bit product.
    int64_t frame = static_cast<int64_t>(S().skingetanimstart(skin, actor->activeanim)) + r;
    // Multiplying before dividing keeps the fraction: frame 5 at speed 2 gives 163840, which is
    // 2.5 in 16.16.
    count = static_cast<int32_t>(frame * 65536 / speed);
  }
  actor->lastcount = actor->animcount = count;
  actor->blendanimfactor = 1.0f;
}

// Sound.
void vk_actor_stopsound(vk_tactor *actor) {
  if (!actor) return;
  if (actor->soundstate == 2) {
    S().soundstop(actor->soundvoice);
    // With the voice number forgotten, a second stop cannot reach a voice this actor no longer
    // holds.
    actor->soundvoice = -1;
  } else if (actor->soundstate == 0 && remembered(actor->soundflag) && actor->sounddistance < 1.0f &&
             actor->soundvoice >= 0) {
    // A remembered plain sound keeps state 0 but can still be stopped.
    S().soundstop(actor->soundvoice);
    actor->soundvoice = -1;
  }
  actor->soundstate = 0;
}

int vk_actor_playsound(vk_tbase *base, vk_tactor *actor, const char *filename, int volume, int pitch, float distance,
                       int flag) {
  if (!base || !actor || !filename || !filename[0]) return 0;
  bool keep = remembered(flag);
  if (keep) {
    // The stop must come before the fields below are overwritten, because it reads the old flag
    // and distance to find the old voice. A sound that is not remembered skips this block and
    // leaves the remembered one running.
    vk_actor_stopsound(actor);
    vk_str_copy(actor->soundname, filename);
    actor->soundvolume = volume;
    actor->soundpitch = pitch;
    actor->sounddistance = distance;
    actor->soundflag = flag;
  }
  // A plain sound has no range to wait for, so the state stays at the 0 left by the stop and no
  // voice edit is counted.
  if (distance < 1.0f) {
    int voice = vk_sound_play2d(filename, volume, pitch, 0, flag);
    if (keep) actor->soundvoice = voice;
    return 0;
  }
  const float *cam = base->camerapos;
  float dx = actor->pos[0] - cam[0], dy = actor->pos[1] - cam[1], dz = actor->pos[2] - cam[2];
  // Waiting is for loops: a lock-voice sound without the loop flag that is out of range, or gets
  // no voice, ends in state 0.
  int waiting = (flag & 0x4) ? 1 : 0;
  // Squares are compared, which saves a root. The test is strict: with distance 10 and offsets 6,
  // 0 and 8, 100 > 100 fails and the sound counts as out of range.
  if (distance * distance > dx * dx + dy * dy + dz * dz) {
    int voice = S().soundplay3d(filename, cam[0], cam[1], cam[2], base->cameraang[0], base->cameraang[1],
                                base->cameraang[2], actor->pos[0], actor->pos[1], actor->pos[2], volume, pitch, distance,
                                flag);
    if (keep) {
      actor->soundvoice = voice;
      actor->soundstate = voice != -1 ? 2 : waiting;
      if (actor->soundstate != 0) vk_actor_voiceedits++;
    }
  } else if (keep) {
    actor->soundstate = waiting;
    if (waiting != 0) vk_actor_voiceedits++;
  }
  return 0;
}

// Changes the stored values and leaves the voice and the state alone.
void vk_actor_updatesound(vk_tactor *actor, int volume, int pitch, float distance) {
  if (!actor) return;
  actor->soundvolume = volume;
  actor->soundpitch = pitch;
  actor->sounddistance = distance;
}

int vk_actor_getsoundstate(vk_tactor *actor) { return actor ? actor->soundstate : -1; }
