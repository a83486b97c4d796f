// Memory-card saves: the first byte picks the level: one to three actors beside two event boxes
// and two models (the byte modulo 3), and what the first actor carries (the byte divided by 3:
// bit 0 an automaton, bit 1 one weapon, bit 2 a second weapon, bit 3 a player), so that the
// automaton's, the weapons' and the player's blocks are read too (the weapons and the player are
// small records reached through the memory card's hooks). The rest is the save, loaded from the
// memory-card stream into the level. A load that is taken is saved again and must take as many
// bytes; then everything is freed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vk_scratchbuffer.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_eventbox.h"
#include "vk_fuzz.h"

namespace {

struct standin {
  int nbproj, enabled;
};
standin weapons[2], player;
int nbweapon = 0;
vk_tbase *current = nullptr;

void hooks() {
  vk_tautomathooks h = {};
  h.getinstalledbase = [] { return static_cast<void *>(current); };
  h.newweapon = [] { return reinterpret_cast<vk_tweapon *>(&weapons[nbweapon++ % 2]); };
  h.freeweapon = [](vk_tweapon *) {};
  vk_automat_sethooks(&h);
  vk_tbasecardhooks c = {};
  c.weapongetnbproj = [](vk_tweapon *w) { return reinterpret_cast<standin *>(w)->nbproj; };
  c.weaponsetnbproj = [](vk_tweapon *w, int n) { reinterpret_cast<standin *>(w)->nbproj = n; };
  c.weaponisenabled = [](vk_tweapon *w) { return reinterpret_cast<standin *>(w)->enabled; };
  c.weaponenable = [](vk_tweapon *w, int on) { reinterpret_cast<standin *>(w)->enabled = on; };
  c.playerisenabled = [](vk_tplayer *p) { return reinterpret_cast<standin *>(p)->enabled; };
  c.playerenable = [](vk_tplayer *p, int on) { reinterpret_cast<standin *>(p)->enabled = on; };
  vk_base_setcardhooks(&c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), hooks(), true);
  (void)installed;
  vk_fuzzinput in{data, size};
  int shape = in.byte();
  int nbactor = shape % 3 + 1, kit = shape / 3;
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
  vk_tactor *first = vk_base_getindexedactor(base, 0);
  vk_tautomat *automat = nullptr;
  current = base;
  nbweapon = 0;
  weapons[0] = weapons[1] = player = {3, 1};
  if (kit & 1) {
    automat = vk_automat_new();
    first->automat = automat;
    vk_automat_setptractor(automat, first);
    if (kit & 2) vk_automat_insertweapon(automat, "gun");
    if (kit & 4) vk_automat_insertweapon(automat, "bow");
    if (kit & 8) vk_automat_setptrplayer(automat, reinterpret_cast<vk_tplayer *>(&player));
  }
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
  if (automat) {
    first->automat = nullptr;
    vk_automat_setptrplayer(automat, nullptr);
    vk_automat_free(automat);
  }
  vk_base_free(base);
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "memorycard");
  return 0;
}
