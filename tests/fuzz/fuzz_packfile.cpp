// Packed files (PAKF): the information read, then the whole pack loaded and unpacked, enciphered
// ones with the program key.
#include "core/vk_mem.h"
#include "file/vk_packfile.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.pak", data, size);
  char name[vk_stringsize];
  int crunch, crypttype, unpacked;
  vk_packfile_getinfo("fuzz.pak", name, &crunch, &crypttype, &unpacked);
  uint8_t *buffer = nullptr;
  vk_packfile_load("fuzz.pak", name, &buffer, &unpacked, nullptr);
  if (buffer) vk_mem_dealloc(buffer, VK_HERE);
  vk_fuzz_uninstallfile("fuzz.pak");
  vk_fuzz_checkblocks(before, "packfile");
  return 0;
}
