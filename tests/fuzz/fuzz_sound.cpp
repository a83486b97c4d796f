// Sounds: the first byte chooses the reader (bit 0: a SOUN chunk, or a WAVE file through the
// loader by extension and the WAVE header reader, its data chunk read as a program streaming it
// does), bits 1-3 the crunch level the loaded sound is brought to and back from, bit 4 whether it
// is (the packer behind the codecs is slow under the sanitizers); then the file. A sound that
// loads is copied, crunched, uncrunched, and played into the software mixer.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_file.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundmixer.h"
#include "vk_fuzz.h"

namespace {

enum { kvoicememory = 1 << 20, kframes = 256, kcrunchlimit = 1 << 11 };

// One voice of the software mixer playing the sound's plain samples (at most its memory), looped,
// over a few updates; the output read in each form.
void play(vk_tsound *s) {
  int size = vk_sound_getsize(s) & ~3;
  if (size > kvoicememory / 2) size = kvoicememory / 2;
  if (vk_sound_getbuffer(s) == nullptr || size < 4) return;
  int voice = vk_soundmixer_findfreevoice();
  void *samples = vk_soundmixer_allocvoice(voice, vk_sound_getstereo(s), size);
  if (samples == nullptr) return;
  memcpy(samples, vk_sound_getbuffer(s), size);
  vk_soundmixer_playvoice(voice, 0, vk_sound_getfreq(s) % (vk_soundmixer_maxrate + 1), 200, -60, 8);
  static int16_t out[kframes * 2];
  for (int u = 0; u < 4; u++) {
    vk_soundmixer_update(kframes);
    vk_soundmixer_getoutput(out, u & 1 ? 8 : 16, u >> 1);
  }
  vk_soundmixer_stopvoice(voice);
  vk_soundmixer_freevoice(voice);
}

// What a program does with a sound it loaded.
void use(vk_tsound *s, int level, bool crunch) {
  vk_tsound *copy = vk_sound_copy(s);
  // The encoders search every code for every sample and the packer every method: long sounds
  // are only uncrunched.
  if (crunch && vk_sound_getsize(s) <= kcrunchlimit) vk_sound_crunch(s, level);
  vk_sound_crunch(s, 0);
  vk_sound_crunch(copy, 0);
  if (vk_sound_getcrunchsize(s) != vk_sound_getsize(s) || vk_sound_getcrunchsize(copy) != vk_sound_getsize(copy))
    __builtin_trap();
  play(s);
  play(copy);
  vk_sound_free(copy);
  vk_sound_free(s);
}

// The data chunk of a 16-bit PCM WAVE file, as far as the file holds it, as a sound.
vk_tsound *wavedata(const char *name) {
  vk_twavheader *h = vk_sound_readwavheader(name);
  if (h == nullptr) return nullptr;
  vk_tsound *s = nullptr;
  int available = vk_file_getsize(name) - h->dataoffset;
  int bytes = h->datasize < available ? h->datasize : available;
  if (h->formattag == 1 && h->bitspersample == 16 && (h->channels == 1 || h->channels == 2) && bytes > 0) {
    int stereo = h->channels - 1;
    s = vk_sound_create(name, h->samplerate, stereo, bytes >> (stereo + 1));
    int file = -1;
    vk_file_open(name, &file, 1);
    if (s != nullptr && file >= 0) {
      vk_file_seek(file, h->dataoffset, 0);
      if (vk_file_read(file, vk_sound_getbuffer(s), vk_sound_getsize(s)) != vk_sound_getsize(s)) __builtin_trap();
    }
    if (file >= 0) vk_file_close(file);
  }
  vk_mem_dealloc(h, VK_HERE);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool ready = false;
  if (!ready) {
    // The mixer's voice memory and mixing buffer are the module's for good.
    ready = true;
    vk_soundmixer_install();
    vk_soundmixer_setvoicebuffersize(kvoicememory);
    vk_soundmixer_init(kframes * 8, 22050);
  }
  vk_fuzzinput in{data, size};
  int form = in.byte();
  int level = (form >> 1 & 7) % 6;
  bool crunch = form & 16;
  int before = vk_fuzz_blocks();
  const char *name = form & 1 ? "fuzz.wav" : "fuzz.snd";
  vk_fuzz_installfile(name, in.data, in.size);
  if (form & 1) {
    if (vk_tsound *s = vk_sound_loadall(name)) use(s, level, crunch);
    if (vk_tsound *s = wavedata(name)) use(s, level, crunch);
  } else if (vk_tsound *s = vk_sound_load(name)) {
    use(s, level, crunch);
  }
  vk_fuzz_uninstallfile(name);
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "sound");
  return 0;
}
