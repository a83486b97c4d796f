// Video streams: the first byte chooses the source by the file's name: a VKVD video (".vid"), an
// AVI file (".avi"), the first picture of an image sequence (".mtd" or ".txc", a sequence of one
// frame) or a WAV file alone (".wav"); the second byte the stream's byte budget per frame (the
// WAV source's samples per frame, x64) and the frame rate asked of a sequence. Then the file,
// opened from memory: every frame read (at most kreads, once round to the first again), each
// frame's picture drawn into a scratch bitmap and its samples summed, the stream closed and freed.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_scratchbuffer.h"
#include "sound/vk_sound.h"
#include "sound/vk_videostream.h"
#include "vk_fuzz.h"

namespace {

enum { kreads = 48 };

const char *const names[] = {"fuzz.vid", "fuzz.avi", "seq/fuzz0.mtd", "seq/fuzz0.txc", "fuzz.wav"};

// What a player does with the current frame: the picture shown, the samples mixed.
void use(vk_tvideostream *s, vk_tbitmap *scratch) {
  if (vk_tbitmap *b = vk_videostream_getbitmap(s)) vk_bitmap_drawbitmap(scratch, 0, 0, b, 0, 255, 255, 255, 255);
  if (vk_tsound *sound = vk_videostream_getsound(s)) {
    const uint8_t *p = static_cast<const uint8_t *>(vk_sound_getbuffer(sound));
    int n = p ? vk_sound_getsize(sound) : 0, sum = 0;
    for (int k = 0; k < n; k++) sum += p[k];
    (void)sum;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool ready = false;
  if (!ready) {
    ready = true;
    vk_bitmap_install();
  }
  vk_fuzzinput in{data, size};
  const char *name = names[in.byte() % 5];
  int budget = in.byte();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile(name, in.data, in.size);
  vk_tbitmap *scratch = vk_bitmap_create("scratch", 64, 64, 32);
  vk_tvideostream *s = vk_videostream_new();
  s->maxsizeperframe = budget * 64;
  s->framepersecond = budget & 31;
  if (vk_videostream_open(s, name, "", 1)) {
    int reads = s->nbframe < kreads ? s->nbframe + 1 : kreads;
    for (int i = 0; i < reads; i++) {
      vk_videostream_read(s);
      use(s, scratch);
    }
    vk_videostream_close(s);
  }
  vk_videostream_free(s);
  vk_bitmap_free(scratch);
  vk_fuzz_uninstallfile(name);
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "video");
  return 0;
}
