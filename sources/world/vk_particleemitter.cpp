// Particle emitters: records, the PEMI reader and writer, the step and the field accessors.
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "eng3d/vk_chunk3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "world/vk_particle.h"
#include "world/vk_world3d.h"

namespace {

// knamesize is both the size of each text field in the record and the largest text count the
// readers accept, so a kept text has at most knamesize - 1 bytes before its zero.
enum { kwarning = 0x8000, kheader = 8, knamesize = vk_stringsize };

// The emitters alive now, by address: scripts hand back words, and only these are emitters.
std::unordered_set<uint32_t> &liveemitters() {
  // Built on the first call, so the set exists however early an emitter is made.
  static std::unordered_set<uint32_t> live;
  return live;
}

// The single way a record comes into being here: new, copy and load all pass through it, so each
// one is registered and the free function will accept it. No constructor runs; the record starts
// as cleared memory.
vk_tparticleemitter *allocate() {
  vk_tparticleemitter *e =
      static_cast<vk_tparticleemitter *>(vk_mem_clearalloc(sizeof(vk_tparticleemitter), VK_HERE));
  if (e) liveemitters().insert(vk_ptrtoword(e));
  return e;
}

void say(const char *text) { vk_consolsink_print(text, kwarning); }

// A null text becomes an empty one. Longer texts are cut: 600 characters in a 512-byte field keep
// 511, and the zero goes into the last byte.
void setname(char *field, const char *text) {
  if (text == nullptr) text = "";
  size_t n = strnlen(text, knamesize - 1);
  memcpy(field, text, n);
  field[n] = 0;
}

// ---- the stored sequence --------------------------------------------------------------------

// One pass over the stored fields, in their order, for the reader and the writer alike.
template <class V>
void sequence(vk_tparticleemitter *e, V &v, bool actorname) {
  // The order of these calls is the file layout, so moving, adding or removing one changes what
  // existing files mean. V supplies i, f and t, taking references so that a reader can fill the
  // same fields a writer reads. Timers, emitterstate, material, userid and the actor, model,
  // bitmap and user pointers are not visited, and so do not survive a save and load.
  v.i(e->locktocamera);
  v.f(e->cameraheight);
  for (int32_t *w : {&e->collision, &e->gravity, &e->randomdirection, &e->randomang, &e->randomscale,
                     &e->randomvector, &e->randomrotation, &e->lockangx, &e->lockangy, &e->lockangz, &e->lifecount})
    v.i(*w);
  v.f(e->maxspeed);
  // When the flag is false no bytes are consumed for this field, and the model name is taken from
  // the place where the actor name would be.
  if (actorname) v.t(e->actorname);
  v.t(e->modelname);
  v.t(e->materialname);
  v.i(e->render);
  for (float *w : {&e->mapx, &e->mapy, &e->sizemap, &e->size}) v.f(*w);
  v.i(e->period);
  for (float *w : {&e->sizex, &e->sizey, &e->sizez}) v.f(*w);
  v.i(e->life);
  v.i(e->pause);
  for (float *w : {&e->vectorx, &e->vectory, &e->vectorz, &e->rotationx, &e->rotationy, &e->rotationz}) v.f(*w);
  for (int32_t *w : {&e->red, &e->green, &e->blue, &e->colortime, &e->alphatime, &e->startalpha, &e->startred,
                     &e->startgreen, &e->startblue, &e->endalpha, &e->endred, &e->endgreen, &e->endblue})
    v.i(*w);
  for (float *w : {&e->startscale, &e->endscale, &e->gravityspeed, &e->gravityfactor, &e->gravityground}) v.f(*w);
  v.i(e->nbparticle);
  for (float *w : {&e->distancemax, &e->posx, &e->posy, &e->posz}) v.f(*w);
  v.i(e->emittersector);
  for (float *w : {&e->angx, &e->angy, &e->angz}) v.f(*w);
}

// The stream form: big-endian words from a byte block, texts as a count (length + 1) then the
// bytes. A count of 0, above 512 or past the block refuses the emitter; short data reads zeros.
struct streamreader {
  // The block is borrowed, so its stream must outlive the reader. pos never passes size, which
  // keeps size - pos from going negative.
  const uint8_t *data;
  int size;
  int pos = 0;
  bool shortdata = false;
  bool badtext = false;
  // Bytes 00 00 21 34 give 0x2134, or 8500. On a shortage the result is 0 and the caller need not
  // test it unless, as t does, it must tell a missing count from a stored one.
  bool word(uint32_t *w) {
    *w = 0;
    // With a null block the size is 0, so this test also keeps data from being touched.
    if (size - pos < 4) {
      shortdata = true;
      // One to three leftover bytes are dropped, so that every later read fails the same way
      // instead of picking up a misaligned piece.
      pos = size;
      return false;
    }
    *w = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) | (uint32_t(data[pos + 2]) << 8) | data[pos + 3];
    pos += 4;
    return true;
  }
  void i(int32_t &v) {
    uint32_t w;
    word(&w);
    v = static_cast<int32_t>(w);
  }
  void f(float &v) {
    uint32_t w;
    word(&w);
    // Moves the bit pattern rather than converting the number: 0x3F800000 becomes 1.0, not
    // 1065353216.
    memcpy(&v, &w, 4);
  }
  void t(char *text) {
    // Emptied first, so that both early returns leave a valid string.
    text[0] = 0;
    uint32_t n;
    // A missing count is merely short data: the text stays empty and the emitter is kept, unlike a
    // count that is present but wrong.
    if (!word(&n)) return;
    // A count of 6 with 5 bytes left is refused here, before any byte of the text is read.
    if (n == 0 || n > knamesize || static_cast<int64_t>(n) > size - pos) {
      badtext = true;
      // Reading cannot be stopped from inside the sequence, so the rest of the block is skipped
      // and the remaining fields come out as zeros.
      pos = size;
      return;
    }
    // The text ends at its first zero even when the count goes further. A count of 6 holding
    // "actor" and its zero gives 5; a count of 512 with no zero gives 512, which the next line
    // lowers to 511 to leave room for the terminator.
    const int copy = static_cast<int>(strnlen(reinterpret_cast<const char *>(data + pos), n));
    const int kept = copy < knamesize - 1 ? copy : knamesize - 1;
    memcpy(text, data + pos, kept);
    text[kept] = 0;
    // Advances by the stored count, not by what was kept, so the next field starts in the right
    // place after a cut or early-ended text.
    pos += static_cast<int>(n);
  }
};

// The old form: little-endian words and 512-byte text fields, straight from the open chunk.
struct chunkreader {
  // Works on the file's own read position, so its calls must follow the stored order. shortdata is
  // sticky: after the first failed read nothing more is read, and all later fields become zero or
  // empty.
  int file;
  bool shortdata = false;
  void i(int32_t &v) {
    // Only a full 4-byte read counts; anything less falls through and replaces the value with 0.
    if (!shortdata && vk_filechunck_readint(file, &v) == 4) return;
    v = 0;
    shortdata = true;
  }
  void f(float &v) {
    if (!shortdata && vk_filechunck_readfloat(file, &v) == 4) return;
    v = 0;
    shortdata = true;
  }
  void t(char *text) {
    // A partly read field is wiped as a whole, so no fragment of a name remains.
    if (shortdata || vk_filechunck_read(file, text, knamesize) != knamesize) {
      memset(text, 0, knamesize);
      shortdata = true;
    }
    // A stored field may use all 512 bytes without a zero, so the last byte is given up for one.
    text[knamesize - 1] = 0;
  }
};

// The references are non-const only because the sequence is shared with the readers; writing
// leaves the emitter unchanged. What these calls produce has to match what streamreader expects.
struct streamwriter {
  vk_tstream *s;
  void i(int32_t &v) { vk_stream_writeint(s, v); }
  void f(float &v) { vk_stream_writefloat(s, v); }
  void t(char *text) { vk_stream_writestring(s, text); }
};

// Reads the stream form from the STRM chunk of the open EMIT; false when the emitter is refused.
bool readstream(int filenum, vk_tparticleemitter *e) {
  vk_tstream *s = vk_stream_loadchunck(filenum, 0x7fffffff, 0);
  // Without a stream the reader gets an empty block: every field reads as zero, the short data
  // message is printed and the emitter is still accepted.
  streamreader r{s ? static_cast<const uint8_t *>(vk_stream_getbuffer(s)) : nullptr, s ? vk_stream_getsize(s) : 0};
  // Must finish before the stream is freed, since the reader points into its buffer.
  sequence(e, r, true);
  if (s) vk_stream_free(s);
  // Tested before shortdata, because a bad text moves the reader to the end and so makes the
  // following fields count as short too. Only the real cause is reported.
  if (r.badtext) {
    say("vk_particle_emitterloadchunck() error: damaged text in [PEMI] chunck!");
    return false;
  }
  if (r.shortdata) say("vk_particle_emitterloadchunck() error: [PEMI] stream data too short!");
  return true;
}

// Every text of the record ends inside its field.
void terminate(vk_tparticleemitter *e) {
  // Also covers the actor name, which the oldest form does not read at all.
  e->actorname[knamesize - 1] = 0;
  e->modelname[knamesize - 1] = 0;
  e->materialname[knamesize - 1] = 0;
}

}  // namespace

// ---- life cycle ---------------------------------------------------------------------------------

int vk_particle_emitterislive(const void *emitter) {
  // Looks up the address without following it, so an arbitrary word can be tested. A freed address
  // stops counting, but counts again if a later emitter is allocated there.
  return emitter != nullptr && liveemitters().count(vk_ptrtoword(emitter)) != 0;
}

// Only the non-zero defaults are set; the rest relies on the cleared record. In particular life
// stays 0, which the step takes as no limit on the emitter's life.
vk_tparticleemitter *vk_particle_emitternew() {
  vk_tparticleemitter *e = allocate();
  if (e == nullptr) return nullptr;
  e->gravity = 1;
  e->randomang = 1;
  e->randomscale = 1;
  e->randomrotation = 1;
  e->lockangx = 1;
  e->lockangy = 1;
  e->lifecount = 600;
  e->maxspeed = 10;
  e->render = 25;
  e->sizemap = 255;
  e->size = 50;
  e->period = 100;
  e->sizex = e->sizey = e->sizez = 10;
  e->red = e->green = e->blue = 255;
  e->startalpha = e->startred = e->startgreen = e->startblue = 255;
  e->endalpha = e->endred = e->endgreen = e->endblue = 255;
  e->startscale = e->endscale = 1;
  e->gravityspeed = 0.1f;
  e->gravityfactor = -0.0001f;
  e->nbparticle = 10;
  e->distancemax = 4096;
  return e;
}

void vk_particle_emitterfree(vk_tparticleemitter *emitter) {
  // Null, an unknown address and a second free of the same emitter all end here without effect.
  if (!vk_particle_emitterislive(emitter)) return;
  liveemitters().erase(vk_ptrtoword(emitter));
  vk_mem_dealloc(emitter, VK_HERE);
}

// A byte copy, so the timers and the stopped and disabled bits come along, and both records refer
// to the same actor, model, bitmap and user pointer. The copy is registered under its own address
// and must be freed separately.
vk_tparticleemitter *vk_particle_emittercopy(vk_tparticleemitter *emitter) {
  if (emitter == nullptr) return nullptr;
  vk_tparticleemitter *e = allocate();
  if (e) memcpy(e, emitter, sizeof *e);
  return e;
}

vk_tparticleemitter *vk_particle_emitterloadchunck(int filenum, int filelen, int offset) {
  // PTCL is accepted as another name for the outer chunk; both lead to the same reading below.
  if (!vk_chunk3d::open(filenum, filelen, "PEMI", offset) && !vk_chunk3d::open(filenum, filelen, "PTCL", offset))
    return nullptr;
  // Starting from 0 sends a chunk without a version to the old form without an actor name.
  int version = 0;
  vk_chunk3d::readints(filenum, "VERS", &version);
  // Refused before anything is allocated, so only the outer chunk has to be closed.
  if (version > vk_particle_version) {
    vk_filechunck_close(filenum);
    say("vk_particle_emitterloadchunck() warning: newer version found.");
    return nullptr;
  }
  vk_tparticleemitter *e = allocate();
  if (e == nullptr) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  // With neither inner chunk the caller gets a cleared emitter, not the defaults of
  // vk_particle_emitternew, and only the outer chunk is open to be closed.
  if (!vk_chunk3d::open(filenum, 0x7fffffff, "EMIT", 0) && !vk_chunk3d::open(filenum, 0x7fffffff, "TRAN", 0)) {
    vk_filechunck_close(filenum);
    return e;
  }
  bool ok = true;
  // The version selects the layout: 8530 and up use the stream, 8289 to 8529 the old form with an
  // actor name, and lower ones the old form without it. For example, 8300 reads fixed text fields
  // including the actor name.
  if (version >= 8530) {
    ok = readstream(filenum, e);
  } else {
    chunkreader r{filenum};
    sequence(e, r, version >= 8289);
    if (r.shortdata) say("vk_particle_emitterloadchunck() error: [PEMI] data too short!");
  }
  // Inner chunk first, then the outer one. Both are closed before the result is examined, so a
  // refused emitter leaves the file as balanced as an accepted one.
  vk_filechunck_close(filenum);
  vk_filechunck_close(filenum);
  if (!ok) {
    // Goes through the free function so that the address also leaves the live set.
    vk_particle_emitterfree(e);
    return nullptr;
  }
  terminate(e);
  // A stored 30 or -1 becomes 25; the rest of the emitter is kept.
  if (e->render < 0 || e->render > vk_particle_lastrender) {
    say("vk_particle_emitterloadchunck() error: render type outside 0-25, 25 taken.");
    e->render = vk_particle_lastrender;
  }
  return e;
}

vk_tparticleemitter *vk_particle_emitterload(const char *filename) {
  // The callback returns an untyped pointer, so the cast back is right only while the lambda
  // returns an emitter and nothing else.
  return static_cast<vk_tparticleemitter *>(vk_chunk3d::loadfile(
      filename, [](int file, int size, int offset) -> void * { return vk_particle_emitterloadchunck(file, size, offset); }));
}

// Returns -1 when the outer chunk cannot be opened, otherwise the result of closing it. A null
// emitter still writes a PEMI chunk, with nothing inside.
int vk_particle_emittersavechunck(vk_tparticleemitter *emitter, int filenum) {
  if (vk_filechunck_openwrite(filenum, "PEMI") < 0) return -1;
  if (emitter) {
    vk_filechunck_openwrite(filenum, "VERS");
    // The loader picks the stream form from this number, so vk_particle_version must stay at 8530
    // or above as long as a stream is written below.
    vk_filechunck_writeint(filenum, vk_particle_version);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "EMIT");
    vk_tstream *s = vk_stream_new();
    streamwriter w{s};
    // Always includes the actor name, matching the reader of the stream form.
    sequence(emitter, w, true);
    vk_stream_savechunck(s, filenum);
    vk_stream_free(s);
    vk_filechunck_close(filenum);
  }
  return vk_filechunck_close(filenum);
}

int vk_particle_emittersave(vk_tparticleemitter *emitter, const char *filename) {
  if (emitter == nullptr || filename == nullptr) return 0;
  vk_file_kill(filename);
  // Preset to -1 so that an open which leaves the handle alone is caught by the test below.
  int file = -1;
  vk_file_open(filename, &file, 0);
  if (vk_file_error != 0 || file < 0) return 0;
  // The file is closed whatever this gives, and a -1 from it is passed on to the caller.
  int size = vk_particle_emittersavechunck(emitter, file);
  vk_file_close(file);
  return size;
}

// ---- the step -----------------------------------------------------------------------------------

void vk_particle_emittermanage(vk_tparticleemitter *e, vk_tbase *base) {
  if (e == nullptr || (e->emitterstate & (vk_particleemitter_stopped | vk_particleemitter_disabled))) return;
  const int dt = vk_sys_gettimer();
  const vk_tparticlehooks &h = vk_particle_gethooks();
  if (e->life != 0) {
    // The timer stops growing at 0x70000000, leaving room for a step of up to 0x0fffffff before a
    // signed overflow; the mask keeps it from being negative.
    if (e->lifetimer < 0x70000000) e->lifetimer = (e->lifetimer + dt) & 0x7fffffff;
    // With life 1000 and pause 500, the emitter is silent from 1000 to 1499; a timer reaching 1520
    // wraps to 20. With no pause it stops until it is restarted.
    if (e->lifetimer >= e->life) {
      if (e->pause == 0) {
        e->emitterstate |= vk_particleemitter_stopped;
      } else {
        // A cycle of no length (a negative life against its pause, read from a file) stays at
        // its start instead of dividing by it.
        const int64_t cycle = static_cast<int64_t>(e->life) + e->pause;
        // The sum is held in 64 bits because two large 32-bit values could overflow.
        if (cycle <= 0)
          e->lifetimer = 0;
        else if (e->lifetimer >= cycle)
          e->lifetimer = static_cast<int32_t>(e->lifetimer % cycle);
      }
      // The step that wraps the timer launches nothing either; emission resumes with the next one.
      return;
    }
  }
  // Without a base there is no camera, distance or sector test, and the launch uses the stored
  // position and sector.
  vk_tworld3d *world = nullptr;
  if (base) {
    float cx, cy, cz;
    h.getcamerapos(base, &cx, &cy, &cz);
    // Written into the record, so the position getter reports it too. It must precede the distance
    // test, which then measures only the height offset: 300 above the camera gives a distance of
    // 300.
    if (e->locktocamera) {
      e->posx = cx;
      e->posy = cy + e->cameraheight;
      e->posz = cz;
    }
    const float dx = cx - e->posx, dy = cy - e->posy, dz = cz - e->posz;
    // Out of range, the period timer stands still although the life timer has already moved. A
    // distancemax of 0 is reached at any distance, so nothing is launched.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= e->distancemax) return;
    world = h.getworld3d(base);
  }
  // Read before the step is added, which would hide the -1 left by a restart. With a step of 20
  // the timer becomes 19, below a period of 100, yet the batch is launched at once.
  const bool restarted = e->periodtimer == -1;
  e->periodtimer = static_cast<int32_t>(static_cast<int64_t>(e->periodtimer) + dt);
  if (e->periodtimer < e->period && !restarted) return;
  // The remainder is carried over to keep the rhythm: 90 plus 30 with a period of 100 leaves 20. A
  // period of 0 or less, possible from a file, resets to 0 and avoids a division by zero.
  e->periodtimer = e->period > 0 ? e->periodtimer % e->period : 0;
  if (base) {
    // The previous sector is passed in and replaced by the result, so it follows a moving emitter.
    // If that sector is not rendered the batch is lost, not postponed, as the period has already
    // been consumed.
    e->emittersector = h.testsector(world, e->emittersector, e->posx, e->posy, e->posz);
    if (!h.issectorrendered(world, e->emittersector)) return;
  }
  int flag = 0;
  // The position in this array is the bit number in the flag, so the order must not change. Any
  // non-zero value sets its bit. A new emitter has bits 1, 3, 4, 6, 7 and 8 set: 2 + 8 + 16 + 64 +
  // 128 + 256 = 474.
  const int32_t bits[11] = {e->collision,    e->gravity,        e->randomdirection, e->randomang,
                            e->randomscale,  e->randomvector,   e->randomrotation,  e->lockangx,
                            e->lockangy,     e->lockangz,       e->locktocamera};
  for (int k = 0; k < 11; k++)
    if (bits[k]) flag |= 1 << k;
  vk_particle_setflag(flag, e->lifecount, e->maxspeed);
  // Checked again because the record can also be filled without the setter; the stored value is
  // left as it is.
  const int render = e->render >= 0 && e->render <= vk_particle_lastrender ? e->render : vk_particle_lastrender;
  vk_particle_setinstance(e->model, e->material, e->bitmap, render, e->mapx, e->mapy, e->sizemap, e->size);
  vk_particle_setpos(e->posx, e->posy, e->posz, e->emittersector);
  vk_particle_setang(e->angx, e->angy, e->angz);
  vk_particle_setemittersize(e->sizex, e->sizey, e->sizez);
  vk_particle_setvector(e->vectorx, e->vectory, e->vectorz);
  vk_particle_setrotation(e->rotationx, e->rotationy, e->rotationz);
  vk_particle_setglobalcolor(e->red, e->green, e->blue);
  // Alpha time comes first here, while the stored sequence has colour time first; both are
  // integers, so a swap would compile unnoticed.
  vk_particle_setstartcolor(e->alphatime, e->colortime);
  vk_particle_setcolor(static_cast<float>(e->startalpha), static_cast<float>(e->startred),
                       static_cast<float>(e->startgreen), static_cast<float>(e->startblue),
                       static_cast<float>(e->endalpha), static_cast<float>(e->endred), static_cast<float>(e->endgreen),
                       static_cast<float>(e->endblue));
  vk_particle_setscale(e->startscale, e->endscale);
  vk_particle_setgravity(e->gravityspeed, e->gravityfactor, e->gravityground);
  // Takes only the base and the count; everything else reaches it through the calls above, which
  // therefore have to come first.
  vk_particle_launch(base, e->nbparticle);
}

// The -1 makes the next step that gets as far as the period test launch without waiting. It
// survives steps ended earlier, for instance by distance. The disabled bit is kept, so a disabled
// emitter remains silent.
void vk_particle_emitterrestart(vk_tparticleemitter *e) {
  if (e == nullptr) return;
  e->periodtimer = -1;
  e->lifetimer = 0;
  e->emitterstate &= ~vk_particleemitter_stopped;
}
// Leaves the timers alone; vk_particle_emitterrestart is what clears this bit.
void vk_particle_emitterstop(vk_tparticleemitter *e) {
  if (e) e->emitterstate |= vk_particleemitter_stopped;
}
// Looks at the stopped bit only: an emitter that is disabled or in its pause still counts as
// running.
int vk_particle_emitterisrunning(vk_tparticleemitter *e) {
  return e && !(e->emitterstate & vk_particleemitter_stopped) ? 1 : 0;
}
// Independent of stopping. Both timers freeze while disabled, since the step returns before
// touching them, and continue from there once enabled.
void vk_particle_emitterenable(vk_tparticleemitter *e, int flag) {
  if (e == nullptr) return;
  if (flag)
    e->emitterstate &= ~vk_particleemitter_disabled;
  else
    e->emitterstate |= vk_particleemitter_disabled;
}
int vk_particle_emitterisenabled(vk_tparticleemitter *e) {
  return e && !(e->emitterstate & vk_particleemitter_disabled) ? 1 : 0;
}
vk_tparticleemitter *vk_particle_editor(vk_tparticleemitter *e) { return e; }

// ---- field accessors ------------------------------------------------------------------------------

namespace {
template <class T>
void get3(const vk_tparticleemitter *e, const T *a, const T *b, const T *c, T *x, T *y, T *z) {
  // Each output may be null when the caller does not want it. The source pointers are followed
  // only for a real emitter; otherwise the outputs get zero.
  if (x) *x = e ? *a : T();
  if (y) *y = e ? *b : T();
  if (z) *z = e ? *c : T();
}
}  // namespace

// The empty local record only provides valid field addresses when e is null; get3 still receives
// the original e and answers zeros. The type must be exactly that of the fields, since their
// addresses are passed as pointers to it.
#define VK_GET3(op, type, a, b, c)                                              \
  void op(vk_tparticleemitter *e, type *x, type *y, type *z) {                  \
    vk_tparticleemitter none{};                                                 \
    const vk_tparticleemitter *s = e ? e : &none;                               \
    get3<type>(e, &s->a, &s->b, &s->c, x, y, z);                                \
  }
#define VK_SET3(op, type, a, b, c)                            \
  void op(vk_tparticleemitter *e, type x, type y, type z) {   \
    if (e == nullptr) return;                                 \
    e->a = x;                                                 \
    e->b = y;                                                 \
    e->c = z;                                                 \
  }
// The setter stores any value unchecked. Fields with a restricted range, such as render and
// period, therefore have handwritten functions further down instead.
#define VK_FIELD(get, set, type, field)                                  \
  type get(vk_tparticleemitter *e) { return e ? e->field : type(); }    \
  void set(vk_tparticleemitter *e, type value) {                         \
    if (e) e->field = value;                                             \
  }

VK_GET3(vk_particle_emittergetpos, float, posx, posy, posz)
VK_SET3(vk_particle_emittersetpos, float, posx, posy, posz)
VK_GET3(vk_particle_emittergetang, float, angx, angy, angz)
VK_SET3(vk_particle_emittersetang, float, angx, angy, angz)
VK_GET3(vk_particle_emittergetboxsize, float, sizex, sizey, sizez)
VK_SET3(vk_particle_emittersetboxsize, float, sizex, sizey, sizez)
VK_GET3(vk_particle_emittergetvector, float, vectorx, vectory, vectorz)
VK_SET3(vk_particle_emittersetvector, float, vectorx, vectory, vectorz)
VK_GET3(vk_particle_emittergetrotation, float, rotationx, rotationy, rotationz)
VK_SET3(vk_particle_emittersetrotation, float, rotationx, rotationy, rotationz)
VK_GET3(vk_particle_emittergetglobalcolor, int, red, green, blue)
VK_SET3(vk_particle_emittersetglobalcolor, int, red, green, blue)

VK_FIELD(vk_particle_emittergetlocktocamera, vk_particle_emittersetlocktocamera, int, locktocamera)
VK_FIELD(vk_particle_emittergetcameraheight, vk_particle_emittersetcameraheight, float, cameraheight)
VK_FIELD(vk_particle_emittergetcollision, vk_particle_emittersetcollision, int, collision)
VK_FIELD(vk_particle_emittergetgravity, vk_particle_emittersetgravity, int, gravity)
VK_FIELD(vk_particle_emittergetrandomdirection, vk_particle_emittersetrandomdirection, int, randomdirection)
VK_FIELD(vk_particle_emittergetrandomang, vk_particle_emittersetrandomang, int, randomang)
VK_FIELD(vk_particle_emittergetrandomscale, vk_particle_emittersetrandomscale, int, randomscale)
VK_FIELD(vk_particle_emittergetrandomvector, vk_particle_emittersetrandomvector, int, randomvector)
VK_FIELD(vk_particle_emittergetrandomrotation, vk_particle_emittersetrandomrotation, int, randomrotation)
VK_FIELD(vk_particle_emittergetlockangx, vk_particle_emittersetlockangx, int, lockangx)
VK_FIELD(vk_particle_emittergetlockangy, vk_particle_emittersetlockangy, int, lockangy)
VK_FIELD(vk_particle_emittergetlockangz, vk_particle_emittersetlockangz, int, lockangz)
VK_FIELD(vk_particle_emittergetlifecount, vk_particle_emittersetlifecount, int, lifecount)
VK_FIELD(vk_particle_emittergetmaxspeed, vk_particle_emittersetmaxspeed, float, maxspeed)
VK_FIELD(vk_particle_emittergetmaterial, vk_particle_emittersetmaterial, int, material)
VK_FIELD(vk_particle_emittergetsizemap, vk_particle_emittersetsizemap, float, sizemap)
VK_FIELD(vk_particle_emittergetsize, vk_particle_emittersetsize, float, size)
VK_FIELD(vk_particle_emittergetlife, vk_particle_emittersetlife, int, life)
VK_FIELD(vk_particle_emittergetpause, vk_particle_emittersetpause, int, pause)
VK_FIELD(vk_particle_emittergetstartscale, vk_particle_emittersetstartscale, float, startscale)
VK_FIELD(vk_particle_emittergetendscale, vk_particle_emittersetendscale, float, endscale)
VK_FIELD(vk_particle_emittergetgravityspeed, vk_particle_emittersetgravityspeed, float, gravityspeed)
VK_FIELD(vk_particle_emittergetgravityfactor, vk_particle_emittersetgravityfactor, float, gravityfactor)
VK_FIELD(vk_particle_emittergetgravityground, vk_particle_emittersetgravityground, float, gravityground)
VK_FIELD(vk_particle_emittergetnbparticle, vk_particle_emittersetnbparticle, int, nbparticle)
VK_FIELD(vk_particle_emittergetdistancemax, vk_particle_emittersetdistancemax, float, distancemax)
VK_FIELD(vk_particle_emittergetuserid, vk_particle_emittersetuserid, int, userid)
#undef VK_GET3
#undef VK_SET3
#undef VK_FIELD

char *vk_particle_emittergetactorname(vk_tparticleemitter *e) { return e ? e->actorname : nullptr; }
void vk_particle_emittersetactorname(vk_tparticleemitter *e, const char *name) {
  if (e) setname(e->actorname, name);
}
// Like the other name getters, this returns the field itself, not a copy: it changes with the next
// set and is gone once the emitter is freed.
char *vk_particle_emittergetmodelname(vk_tparticleemitter *e) { return e ? e->modelname : nullptr; }
void vk_particle_emittersetmodelname(vk_tparticleemitter *e, const char *name) {
  if (e) setname(e->modelname, name);
}
char *vk_particle_emittergetmaterialname(vk_tparticleemitter *e) { return e ? e->materialname : nullptr; }
void vk_particle_emittersetmaterialname(vk_tparticleemitter *e, const char *name) {
  if (e) setname(e->materialname, name);
}
vk_tactor *vk_particle_emittergetactor(vk_tparticleemitter *e) { return e ? e->actor.get() : nullptr; }
// The actor is just stored and handed back; the step does not use it.
void vk_particle_emittersetactor(vk_tparticleemitter *e, vk_tactor *actor) {
  if (e) e->actor = actor;
}
vk_tmodel *vk_particle_emittergetmodel(vk_tparticleemitter *e) { return e ? e->model.get() : nullptr; }
// Loading fills in only the model name, so the model used by the step has to be set here
// afterwards.
void vk_particle_emittersetmodel(vk_tparticleemitter *e, vk_tmodel *model) {
  if (e) e->model = model;
}
vk_tbitmap *vk_particle_emittergetbitmap(vk_tparticleemitter *e) { return e ? e->bitmap.get() : nullptr; }
void vk_particle_emittersetbitmap(vk_tparticleemitter *e, vk_tbitmap *bitmap) {
  if (e) e->bitmap = bitmap;
}
int vk_particle_emittergetrender(vk_tparticleemitter *e) { return e ? e->render : 0; }
// A mode out of range is ignored and the old one stays, unlike loading, which replaces it with 25.
void vk_particle_emittersetrender(vk_tparticleemitter *e, int render) {
  if (e && render >= 0 && render <= vk_particle_lastrender) e->render = render;
}
void vk_particle_emittergetcoordmap(vk_tparticleemitter *e, float *mapx, float *mapy) {
  if (mapx) *mapx = e ? e->mapx : 0;
  if (mapy) *mapy = e ? e->mapy : 0;
}
void vk_particle_emittersetcoordmap(vk_tparticleemitter *e, float mapx, float mapy) {
  if (e == nullptr) return;
  e->mapx = mapx;
  e->mapy = mapy;
}
int vk_particle_emittergetperiod(vk_tparticleemitter *e) { return e ? e->period : 0; }
// Zero and negative periods become 1, so the step's remainder always has a usable divisor for
// values set this way.
void vk_particle_emittersetperiod(vk_tparticleemitter *e, int period) {
  if (e) e->period = period > 0 ? period : 1;
}
void vk_particle_emittergetstartcolortime(vk_tparticleemitter *e, int *alphatime, int *colortime) {
  if (alphatime) *alphatime = e ? e->alphatime : 0;
  if (colortime) *colortime = e ? e->colortime : 0;
}
void vk_particle_emittersetstartcolortime(vk_tparticleemitter *e, int alphatime, int colortime) {
  if (e == nullptr) return;
  e->alphatime = alphatime;
  e->colortime = colortime;
}
void vk_particle_emittergetstartcolor(vk_tparticleemitter *e, int *alpha, int *red, int *green, int *blue) {
  if (alpha) *alpha = e ? e->startalpha : 0;
  if (red) *red = e ? e->startred : 0;
  if (green) *green = e ? e->startgreen : 0;
  if (blue) *blue = e ? e->startblue : 0;
}
// The components are stored as given, without limiting them to 255; the step converts them to
// float.
void vk_particle_emittersetstartcolor(vk_tparticleemitter *e, int alpha, int red, int green, int blue) {
  if (e == nullptr) return;
  e->startalpha = alpha;
  e->startred = red;
  e->startgreen = green;
  e->startblue = blue;
}
void vk_particle_emittergetendcolor(vk_tparticleemitter *e, int *alpha, int *red, int *green, int *blue) {
  if (alpha) *alpha = e ? e->endalpha : 0;
  if (red) *red = e ? e->endred : 0;
  if (green) *green = e ? e->endgreen : 0;
  if (blue) *blue = e ? e->endblue : 0;
}
void vk_particle_emittersetendcolor(vk_tparticleemitter *e, int alpha, int red, int green, int blue) {
  if (e == nullptr) return;
  e->endalpha = alpha;
  e->endred = red;
  e->endgreen = green;
  e->endblue = blue;
}
void *vk_particle_emittergetuserpointer(vk_tparticleemitter *e) { return e ? e->userpointer.get() : nullptr; }
// Not written to files, but carried over by vk_particle_emittercopy. Freeing the emitter does not
// free what it points to.
void vk_particle_emittersetuserpointer(vk_tparticleemitter *e, void *userpointer) {
  if (e) e->userpointer = userpointer;
}
