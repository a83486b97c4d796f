// Bitmap files (MTRD) in every crunch state: loaded, their picture decoded (stored, lossless
// packed, texture-compressed, block-coded), drawn into a 32-bit copy of themselves, freed.
#include "bitmap/vk_bitmap.h"
#include "core/vk_scratchbuffer.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.mtd", data, size);
  vk_tbitmap *b = vk_bitmap_load("fuzz.mtd");
  if (b != nullptr) {
    vk_bitmap_uncrunch(b);
    // A picture the loader accepted at a size that would take the fuzzer's memory is left packed.
    if (static_cast<int64_t>(vk_bitmap_getsizex(b)) * vk_bitmap_getsizey(b) <= (1 << 20)) {
      vk_tbitmap *copy = vk_bitmap_copy(b);
      vk_bitmap_convertto32(copy);
      vk_bitmap_free(copy);
    }
    vk_bitmap_free(b);
  }
  vk_fuzz_uninstallfile("fuzz.mtd");
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "picture");
  return 0;
}
