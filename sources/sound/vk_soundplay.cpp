// Sound module: playback on the driver's voices in 2D and 3D, the sound cache, asynchronous
// loads and the script-side voice records.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "driver/vk_driversound.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "math/vk_math.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"

namespace {

// Plays sounds on the driver's voices, given as objects or by file name through a small cache
// whose cells age with each lookup. The 3D calls work out a volume and a panning and then go the
// same way as the 2D ones. With a stream block size set, a name that is not cached is queued
// instead, and vk_sound_mixer() later moves the finished load into the cache and plays it. All of
// this shares g_sound, which is also handed out by vk_sound_getmodule(). vk_sound_init() must come
// first, and its calls are counted against those of vk_sound_reset().
vk_tsoundmodule g_sound = [] {
  vk_tsoundmodule m{};
  m.musicvoice = -1;
  return m;
}();

bool enabled() { return vk_driver_issoundenabled() != 0; }
// Tells voices that are worth starting even when silent, because a looping or locked voice can be
// made audible later by an update.
bool kept(int flag) { return (flag & (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop)) != 0; }
// A global volume of 256 changes nothing; at 128 a volume of 200 becomes 100.
int scaled(int volume) { return volume * g_sound.globalvolume >> 8; }

// Gives 0 while there is no cache, so the loops over the cells do nothing before vk_sound_init()
// and after vk_sound_reset().
int nbcell() { return g_sound.cache ? vk_xarray_getnbcell(g_sound.cache.get()) : 0; }
vk_tsoundcachecell *cell(int i) {
  return static_cast<vk_tsoundcachecell *>(vk_xarray_getcell(g_sound.cache.get(), i, 0));
}

void emptycell(vk_tsoundcachecell *c) {
  vk_sound_free(c->sound.get());
  c->sound = nullptr;
  c->name[0] = 0;
  c->life = 0;
}

// Ages every cell; the sound of the name when cached (its life renewed), else null.
vk_tsound *agelookup(const char *name) {
  vk_tsound *found = nullptr;
  for (int i = 0; i < nbcell(); i++) {
    vk_tsoundcachecell *c = cell(i);
    // The loop runs on after a match so that the other cells age too. A sound left unused for 16
    // lookups reaches life 0 and its cell may be taken.
    if (c->life > 0) c->life--;
    if (found == nullptr && c->sound && vk_str_cmpcase(c->name, name) == 0) {
      c->life = vk_sound_cachelife;
      found = c->sound.get();
    }
  }
  return found;
}

// The cell a new sound may take: the first empty one, else the first whose life ran out.
vk_tsoundcachecell *freecell() {
  for (int i = 0; i < nbcell(); i++)
    if (!cell(i)->sound) return cell(i);
  // With 16 cells and 16 different names loaded, the lookup for a 17th brings the oldest from 1 to
  // 0, so a cell is found. With 8 cells the ninth name finds the oldest at 8, and the result is
  // null.
  for (int i = 0; i < nbcell(); i++)
    if (cell(i)->life == 0) return cell(i);
  return nullptr;
}

// Loads the sound into a cell: the sound, or null when it does not load (the cell then keeps
// what it held).
vk_tsound *loadintocell(vk_tsoundcachecell *c, const char *name) {
  vk_tsound *sound = vk_sound_loadall(name);
  if (sound == nullptr) return nullptr;
  vk_sound_free(c->sound.get());
  c->sound = sound;
  vk_str_copy(c->name, name);
  c->life = vk_sound_cachelife;
  return sound;
}

vk_tsoundasyncload *load(int i) { return g_sound.loads.get() + i; }

// The request is stopped before the file is closed and the buffer freed, as it was started on
// both. The entry itself stays in the queue until removeload().
void endload(vk_tsoundasyncload *l) {
  vk_file_asyncstop(l->request.get());
  l->request = nullptr;
  if (l->file >= 0) vk_file_close(l->file);
  vk_mem_dealloc(l->buffer.get(), VK_HERE);
  l->buffer = nullptr;
}

// Closes the gap and keeps the order, so entry 0 stays the oldest. It releases nothing: the
// entry's file, request and buffer must already be ended or copied out. With three loads and i =
// 0, two entries move down and slot 2 is zeroed.
void removeload(int i) {
  memmove(load(i), load(i + 1), sizeof(vk_tsoundasyncload) * (g_sound.nbload - i - 1));
  g_sound.nbload--;
  memset(load(g_sound.nbload), 0, sizeof(vk_tsoundasyncload));
}

int findload(const char *name) {
  for (int i = 0; i < g_sound.nbload; i++)
    if (vk_str_cmpcase(load(i)->name, name) == 0) return i;
  return -1;
}

// Queues an asynchronous load: 0 when queued (or already pending), -1 when the queue is full and
// the caller goes on synchronously, -2 when the file cannot be read.
int queueload(const char *name, int volume, int pitch, int panning, int flag) {
  // A repeated request is dropped, and the pending load keeps the volume, pitch, panning and flag
  // of the first one.
  if (findload(name) >= 0) return 0;
  if (g_sound.nbload >= vk_sound_nbasyncload) return -1;
  int size = vk_file_getsize(name);
  if (size <= 0) return -2;
  int file = -1;
  vk_file_open(name, &file, 1);
  if (file < 0) return -2;
  // The count goes up only once the file is open, so a failure above leaves the queue as it was.
  vk_tsoundasyncload *l = load(g_sound.nbload++);
  vk_str_copy(l->name, name);
  l->file = file;
  l->size = size;
  l->buffer = vk_mem_alloc(size, VK_HERE);
  l->request = vk_file_asyncstart(file, size, l->buffer.get(), g_sound.streamblocksize);
  l->volume = volume;
  l->pitch = pitch;
  l->panning = panning;
  l->flag = flag;
  return 0;
}

// The entry must be ended first, because removing it overwrites the pointers that endload() needs.
void cancelload(int i) {
  endload(load(i));
  removeload(i);
}

int voicefield(const vk_tsoundvoice &v, int field) {
  const int values[7] = {v.status, v.frequency, v.volume, v.pitch, v.panning, v.size, v.uservalue};
  return field >= 0 && field < 7 ? values[field] : 0;
}

}  // namespace

vk_tsoundmodule *vk_sound_getmodule() { return &g_sound; }

// Overwrites the pointers without releasing what they refer to, so it must not be called while the
// module holds sounds, loads or buffers. The music voice goes back to -1 because 0 would pass for
// a real voice.
void vk_sound_clearmodule() {
  memset(static_cast<void *>(&g_sound), 0, sizeof g_sound);
  g_sound.musicvoice = -1;
}

void vk_sound_init() {
  // Only the first of several nested calls sets anything up; the others just raise the count.
  if (++g_sound.initcount != 1) return;
  vk_driver_soundinit();
  g_sound.cache = vk_xarray_newarray(sizeof(vk_tsoundcachecell), VK_HERE);
  for (int i = 0; i < vk_sound_nbcache; i++) vk_xarray_insertcellend(g_sound.cache.get(), VK_HERE);
  g_sound.globalvolume = 256;
  g_sound.streamblocksize = 0;
  g_sound.loads = static_cast<vk_tsoundasyncload *>(
      vk_mem_clearalloc(sizeof(vk_tsoundasyncload) * vk_sound_nbasyncload, VK_HERE));
  g_sound.nbload = 0;
  memset(g_sound.voices, 0, sizeof g_sound.voices);
  g_sound.randomlist = nullptr;
  g_sound.randomfrequency = g_sound.randomelapsed = g_sound.randomweight = g_sound.randomdelay = 0;
}

void vk_sound_reset() {
  // A reset too many puts the count back to 0, so that a later vk_sound_init() still counts as the
  // first.
  if (--g_sound.initcount < 0) {
    g_sound.initcount = 0;
    vk_sys_interrupt("Error in vk_sound_reset(), vk_sound_init() was not called", VK_HERE);
    return;
  }
  if (g_sound.initcount > 0) return;
  for (int i = 0; i < nbcell(); i++) emptycell(cell(i));
  vk_xarray_free(g_sound.cache.get(), VK_HERE);
  g_sound.cache = nullptr;
  for (int i = 0; i < g_sound.nbload; i++) endload(load(i));
  g_sound.nbload = 0;
  vk_mem_dealloc(g_sound.loads.get(), VK_HERE);
  g_sound.loads = nullptr;
  vk_driver_soundreset();
  vk_sound_randomfree();
}

int vk_sound_getglobalvolume() { return g_sound.globalvolume; }
// Voices already playing keep their loudness until their next update, since the global volume is
// applied only when a volume is sent to the driver.
void vk_sound_setglobalvolume(int volume) { g_sound.globalvolume = vk_sound_clamp(volume, 0, 256); }
int vk_sound_getstreamblocksize() { return g_sound.streamblocksize; }
// A block size of 0 turns queued loading off, and vk_sound_play2d() then loads within the call.
void vk_sound_setstreamblocksize(int blocksize) { g_sound.streamblocksize = blocksize < 0 ? 0 : blocksize; }

int vk_sound_getcachesize() { return nbcell(); }

void vk_sound_setcachesize(int nbcache) {
  if (nbcache < 0 || !g_sound.cache) return;
  while (nbcell() < nbcache) vk_xarray_insertcellend(g_sound.cache.get(), VK_HERE);
  // Shrinking drops cells from the end whatever life they have left, and frees their sounds first.
  while (nbcell() > nbcache) {
    emptycell(cell(nbcell() - 1));
    vk_xarray_deletecellend(g_sound.cache.get(), VK_HERE);
  }
}

void vk_sound_cache(const char *filename) {
  if (!enabled() || !g_sound.cache || filename == nullptr || filename[0] == 0) return;
  if (agelookup(filename) != nullptr) return;
  vk_tsoundcachecell *c = freecell();
  if (c != nullptr) loadintocell(c, filename);
}

void vk_sound_uncache(const char *filename) {
  if (!enabled() || !g_sound.cache || filename == nullptr || filename[0] == 0) return;
  // A pending load is cancelled too; otherwise vk_sound_mixer() would put the sound back into the
  // cache when it finishes.
  int i = findload(filename);
  if (i >= 0) cancelload(i);
  for (int k = 0; k < nbcell(); k++) {
    vk_tsoundcachecell *c = cell(k);
    if (c->sound && vk_str_cmpcase(c->name, filename) == 0) {
      emptycell(c);
      break;
    }
  }
}

void vk_sound_uncacheall() {
  while (g_sound.nbload > 0) cancelload(g_sound.nbload - 1);
  for (int i = 0; i < nbcell(); i++) emptycell(cell(i));
}

int vk_sound_playvoice2d(vk_tsound *sound, int volume, int pitch, int panning, int flag) {
  if (sound == nullptr || !enabled()) return -1;
  volume = vk_sound_clamp(volume, 0, 255);
  pitch = vk_sound_clamp(pitch, 0, 8192);
  panning = vk_sound_clamp(panning, -255, 255);
  vk_sound_crunch(sound, 0);
  return vk_driver_soundplay(sound, scaled(volume), pitch, panning, flag);
}

int vk_sound_play2d(const char *filename, int volume, int pitch, int panning, int flag) {
  if (!enabled() || filename == nullptr || filename[0] == 0) return -1;
  // A silent sound that is neither looping nor locked is refused before the lookup, so it loads
  // nothing and ages no cell.
  if (volume <= 0 && !kept(flag)) return -1;
  volume = vk_sound_clamp(volume, 0, 255);
  pitch = vk_sound_clamp(pitch, 0, 8192);
  panning = vk_sound_clamp(panning, -255, 255);
  vk_tsound *sound = agelookup(filename);
  if (sound == nullptr && g_sound.streamblocksize != 0) {
    int queued = queueload(filename, volume, pitch, panning, flag);
    // Both a queued load and an unreadable file end here, so -1 can also mean that the sound may
    // start later from vk_sound_mixer(). Only a full queue goes on to load at once.
    if (queued != -1) return -1;
  }
  if (sound == nullptr) {
    vk_tsoundcachecell *c = freecell();
    if (c == nullptr) {
      // No cell can take it: the driver keeps its own copy of the samples.
      vk_tsound *once = vk_sound_loadall(filename);
      if (once == nullptr) return -1;
      int voice = vk_sound_playvoice2d(once, volume, pitch, panning, flag);
      vk_sound_free(once);
      return voice;
    }
    sound = loadintocell(c, filename);
    if (sound == nullptr) return -1;
  }
  return vk_sound_playvoice2d(sound, volume, pitch, panning, flag);
}

// The volume falls in a straight line from the listener to the range. For a distance of 40 in a
// range of 100 and volume 200, a is 255 - 102 = 153 and the result 153 * 200 >> 8 = 119; at
// distance 0 the most is 254. The panning follows the sine of the direction in the x-z plane
// relative to angy, so height affects the volume only.
void vk_sound_get3d(float x0, float y0, float z0, int angy, float x1, float y1, float z1, int volume, float distance,
                    int *outvolume, int *outpanning) {
  float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  float d = vk_driver_sqrt(dx * dx + dy * dy + dz * dz);
  int a = 0;
  // A range of 0 or less hears nothing.
  if (distance > 0 && d <= distance) a = static_cast<int>(255.0f - d * 255.0f / distance);
  *outvolume = (a * vk_sound_clamp(volume, 0, 255)) >> 8;
  *outpanning = static_cast<int>(255.0f * vk_math_getfsin(angy - vk_math_getargument(dx, dz) - 2048));
}

// The two unnamed angles are accepted but not used; only angy turns the panning.
int vk_sound_playvoice3d(vk_tsound *sound, float x0, float y0, float z0, int, int angy, int, float x1, float y1,
                         float z1, int volume, int pitch, float distance, int flag) {
  int v, p;
  vk_sound_get3d(x0, y0, z0, angy, x1, y1, z1, volume, distance, &v, &p);
  return vk_sound_playvoice2d(sound, v, vk_sound_clamp(pitch, 0, 8192), p, flag);
}

int vk_sound_play3d(const char *filename, float x0, float y0, float z0, int, int angy, int, float x1, float y1,
                    float z1, int volume, int pitch, float distance, int flag) {
  float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  // Comparing squares avoids a root, and the negated test also catches a range that is not a
  // number. A source 3 and 4 units off with a range of 5 compares 25 with 25 and is not beyond,
  // though its volume comes out as 0.
  bool beyond = !(distance > 0) || dx * dx + dy * dy + dz * dz > distance * distance;
  if (beyond && !kept(flag)) return -1;
  int v, p;
  vk_sound_get3d(x0, y0, z0, angy, x1, y1, z1, volume, distance, &v, &p);
  // A looping or locked sound starts silent out of range, and vk_sound_update3d() can raise it
  // when the listener comes near.
  if (beyond) v = 0;
  return vk_sound_play2d(filename, v, vk_sound_clamp(pitch, 0, 8192), p, flag);
}

// The global volume is applied here again, so callers pass the plain volume and not one already
// scaled.
void vk_sound_update2d(int voice, int volume, int pitch, int panning) {
  if (!enabled()) return;
  vk_driver_soundupdate(voice, scaled(vk_sound_clamp(volume, 0, 255)), vk_sound_clamp(pitch, 0, 8192),
                        vk_sound_clamp(panning, -255, 255));
}

void vk_sound_update3d(int voice, float x0, float y0, float z0, int, int angy, int, float x1, float y1, float z1,
                       int volume, int pitch, float distance) {
  if (!enabled()) return;
  int v, p;
  vk_sound_get3d(x0, y0, z0, angy, x1, y1, z1, volume, distance, &v, &p);
  vk_driver_soundupdate(voice, scaled(v), vk_sound_clamp(pitch, 0, 8192), p);
}

void vk_sound_stop(int voice) {
  if (enabled()) vk_driver_soundstop(voice);
}
void vk_sound_pause(int voice) {
  if (enabled()) vk_driver_soundpause(voice);
}
void vk_sound_resume(int voice) {
  if (enabled()) vk_driver_soundresume(voice);
}
// Goes by voice number alone, so looping and locked voices are stopped as well.
void vk_sound_stopall() {
  for (int v = 0; v < vk_sound_nbvoice; v++) vk_sound_stop(v);
}
void vk_sound_pauseall() {
  for (int v = 0; v < vk_sound_nbvoice; v++) vk_sound_pause(v);
}
void vk_sound_resumeall() {
  for (int v = 0; v < vk_sound_nbvoice; v++) vk_sound_resume(v);
}
int vk_sound_getstate(int voice) { return enabled() ? vk_driver_soundgetstate(voice) : 0; }
int vk_sound_getpos(int voice) { return enabled() ? vk_driver_soundgetpos(voice) : 0; }
int vk_sound_getvolume(int voice) { return enabled() ? vk_driver_soundgetvolume(voice) : 0; }
int vk_sound_getpitch(int voice) { return enabled() ? vk_driver_soundgetpitch(voice) : 0; }
int vk_sound_getpanning(int voice) { return enabled() ? vk_driver_soundgetpanning(voice) : 0; }

void vk_sound_mixer() {
  if (!enabled()) return;
  // Only the oldest load is read on in each call; the others wait until it has left the queue.
  if (g_sound.nbload > 0 && vk_file_asyncread(load(0)->request.get()) == 0) {
    // The copy is needed because removeload() overwrites the entry, while its name, buffer and
    // play settings are still used below.
    vk_tsoundasyncload done = *load(0);
    vk_file_asyncstop(done.request.get());
    vk_file_close(done.file);
    removeload(0);
    // The loaded bytes stand in under the file's own name while vk_sound_cache() loads it by that
    // name. They are uninstalled before the buffer is freed, so no entry is left pointing at
    // released memory.
    vk_filememory_directinstall(done.name, done.buffer.get(), done.size, vk_filememory_typeconstant);
    vk_sound_cache(done.name);
    vk_filememory_uninstall(done.name);
    vk_mem_dealloc(done.buffer.get(), VK_HERE);
    // The call that queued the sound returned -1, so nobody holds a voice number to stop a looping
    // or locked one. Such a sound is only cached, and the next play call can find it there.
    if (!kept(done.flag)) vk_sound_play2d(done.name, done.volume, done.pitch, done.panning, done.flag);
  }
  vk_driver_soundmixer();
}

// Prefers a record with status 0, then takes the first one in use that is not looping, locked or
// high-level. The record is not marked, so a second call gives the same number until the caller
// sets its status.
int vk_sound_getfreevoice() {
  for (int i = 0; i < vk_sound_nbscriptvoice; i++)
    if (g_sound.voices[i].status == 0) return i;
  for (int i = 0; i < vk_sound_nbscriptvoice; i++)
    if (!(g_sound.voices[i].status &
          (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop | vk_soundvoice_flaghighlevel)))
      return i;
  return -1;
}

int vk_sound_voicegetfield(int voice, int field) {
  if (voice < 0 || voice >= vk_sound_nbscriptvoice) return 0;
  return voicefield(g_sound.voices[voice], field);
}

// Only the record changes; nothing is sent to the driver. Volume, pitch and panning are held to
// the same ranges as in the play calls, and unknown fields are ignored.
void vk_sound_voicesetfield(int voice, int field, int value) {
  if (voice < 0 || voice >= vk_sound_nbscriptvoice) return;
  vk_tsoundvoice &v = g_sound.voices[voice];
  switch (field) {
    case 0: v.status = value; break;
    case 1: v.frequency = value; break;
    case 2: v.volume = vk_sound_clamp(value, 0, 255); break;
    case 3: v.pitch = vk_sound_clamp(value, 0, 8192); break;
    case 4: v.panning = vk_sound_clamp(value, -255, 255); break;
    case 5: v.size = value; break;
    case 6: v.uservalue = value; break;
    default: break;
  }
}

void *vk_sound_voicegetpointer(int voice, int field) {
  if (voice < 0 || voice >= vk_sound_nbscriptvoice) return nullptr;
  return field == 7 ? g_sound.voices[voice].buffer.get() : field == 8 ? g_sound.voices[voice].userpointer.get() : nullptr;
}

// The old pointer is replaced without being freed, so whoever stored it remains in charge of it.
void vk_sound_voicesetpointer(int voice, int field, void *value) {
  if (voice < 0 || voice >= vk_sound_nbscriptvoice) return;
  if (field == 7) g_sound.voices[voice].buffer = value;
  if (field == 8) g_sound.voices[voice].userpointer = value;
}
