// Memory-card saves: the first byte picks the level (one to three actors beside two event boxes
// and two models); the rest is the save, loaded from the memory-card stream into the level. A
// load that is taken is saved again and must take as many bytes; then everything is freed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vk_scratchbuffer.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_eventbox.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), true);
  (void)installed;
  vk_fuzzinput in{data, size};
  int nbactor = in.byte() % 3 + 1;
  int before = vk_fuzz_blocks();
  vk_tbase *base = vk_base_new();
  for (int i = 0; i < 2; i++) {
    vk_teventbox *box = vk_eventbox_new();
    vk_eventbox_setfirstpos(box, 10.0f * i, 1.5f, -2.0f);
    vk_base_inserteventbox(base, box);
  }
  vk_base_insertmodel(base, "m0");
  vk_base_insertmodel(base, "m1");
  for (int i = 0; i < nbactor; i++)
    vk_base_insertactor(base, ("a" + std::to_string(i)).c_str(), 1, 1.0f + i, 2.0f, 3.0f, 100, 200, 300);
  vk_tstream *card = vk_stream_new();
  if (in.size) memcpy(vk_stream_writebuffer(card, static_cast<int>(in.size)), in.data, in.size);
  vk_stream_setpos(card, 0);
  vk_base_setmemorycardstream(card);
  if (vk_base_memorycardload(base) == 0) {
    int used = vk_stream_getpos(card);
    vk_tstream *again = vk_stream_new();
    vk_base_setmemorycardstream(again);
    vk_base_memorycardsave(base);
    if (vk_stream_getsize(again) != used) abort();
    vk_stream_free(again);
  }
  vk_base_setmemorycardstream(nullptr);
  vk_stream_free(card);
  vk_base_free(base);
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "memorycard");
  return 0;
}
