// Particle emitters: the input is a PEMI (or PTCL) chunk of any version. What loads is written
// back, read again and compared field for field (the stored ones), then restarted and stepped for
// 30 frames of 16 ms with the particles, without a base, and freed.
#include <cstring>

#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "file/vk_file.h"
#include "file/vk_stream.h"
#include "world/vk_particle.h"
#include "vk_fuzz.h"

namespace {

// The stored part of an emitter: the unstored fields cleared, each text up to its terminator.
vk_tparticleemitter stored(const vk_tparticleemitter *e) {
  vk_tparticleemitter s;
  std::memcpy(&s, e, sizeof s);
  s.emitterstate = s.material = s.periodtimer = s.lifetimer = s.userid = 0;
  s.actor = nullptr;
  s.model = nullptr;
  s.bitmap = nullptr;
  s.userpointer = nullptr;
  for (char *text : {s.actorname, s.modelname, s.materialname}) {
    size_t n = strnlen(text, vk_stringsize);
    std::memset(text + n, 0, vk_stringsize - n);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool streams = (vk_stream_install(), true);
  (void)streams;
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.pem", data, size);
  if (vk_tparticleemitter *e = vk_particle_emitterload("fuzz.pem")) {
    vk_tstring path;
    vk_sys_getfiletmp(path);
    vk_particle_emittersave(e, path);
    vk_tparticleemitter *back = vk_particle_emitterload(path);
    vk_file_kill(path);
    if (back == nullptr) __builtin_trap();
    vk_tparticleemitter a = stored(e), b = stored(back);
    if (std::memcmp(&a, &b, sizeof a) != 0) __builtin_trap();
    vk_particle_emitterfree(back);
    vk_particle_install();
    vk_particle_setzlimit(0, 0);
    vk_sys_forcetimer(16);
    if (e->nbparticle > 64) e->nbparticle = 64;
    vk_particle_emitterrestart(e);
    for (int frame = 0; frame < 30; frame++) {
      vk_particle_emittermanage(e, nullptr);
      vk_particle_manage(nullptr);
      vk_particle_display(nullptr);
    }
    vk_sys_forcetimer(0);
    vk_particle_uninstall();
    vk_particle_emitterfree(e);
  }
  vk_fuzz_uninstallfile("fuzz.pem");
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "emitter");
  return 0;
}
