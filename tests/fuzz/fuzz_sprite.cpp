// Animated sprites (ASPR): the first byte is the frame timer (1-256 ms), the second picks the frame
// indices selected and the draw type; then the file. A sprite that loads is played as a game
// does: managed over several frames with the timer forced, played backward, sent to chosen
// frames (any index), and its current bitmap drawn into a scratch bitmap after every step.
#include <cstdint>

#include "bitmap/vk_animatedsprite.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "vk_fuzz.h"

namespace {

// The current frame drawn into the scratch bitmap, over its corner. A picture the loader accepted
// at a size that would take the fuzzer's memory is not decoded.
void draw(vk_tanimatedsprite *s, vk_tbitmap *scratch, int type) {
  vk_tbitmap *b = vk_animatedsprite_getcurrentbitmap(s);
  if (b == nullptr || static_cast<int64_t>(vk_bitmap_getsizex(b)) * vk_bitmap_getsizey(b) > (1 << 20)) return;
  vk_bitmap_drawbitmap(scratch, -3, -2, b, type, 200, 255, 128, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  int timer = 1 + in.byte(), pick = in.byte();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.asp", in.data, in.size);
  if (vk_tanimatedsprite *s = vk_animatedsprite_load("fuzz.asp")) {
    vk_tbitmap *scratch = vk_bitmap_create("scratch", 24, 20, 32);
    int type = pick % 12;
    draw(s, scratch, type);
    vk_sys_forcetimer(timer);
    for (int k = 0; k < 6; k++) {
      if (k == 3) vk_animatedsprite_setinverseanim(s, 1);
      vk_animatedsprite_manage(s);
      draw(s, scratch, type);
    }
    vk_sys_forcetimer(0);
    const int indices[4] = {pick >> 4, -1 - (pick & 15), pick * 1000003, 0};
    for (int index : indices) {
      vk_animatedsprite_setcurrentindex(s, index);
      draw(s, scratch, type);
    }
    vk_tanimatedsprite *copy = vk_animatedsprite_copy(s);
    vk_animatedsprite_free(s);
    vk_animatedsprite_setcurrentindex(copy, 1);
    draw(copy, scratch, type);
    vk_animatedsprite_free(copy);
    vk_bitmap_free(scratch);
  }
  vk_fuzz_uninstallfile("fuzz.asp");
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "sprite");
  return 0;
}
