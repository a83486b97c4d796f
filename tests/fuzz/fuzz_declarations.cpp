// Precompiled headers (the first byte chooses plain PPCH or packed) and macro scripts: the
// declarations are read into the tables, then freed; a macro script is loaded and freed.
#include "script/vk_macroscript.h"
#include "script/vk_pim.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  int form = in.byte() % 3;
  vk_pim_freedeclarations();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.pph", in.data, in.size);
  if (form == 0) {
    vk_pim_loadprecompiledheader("fuzz.pph");
  } else if (form == 1) {
    vk_pim_loadcompressedprecompiledheader("fuzz.pph");
  } else if (vk_tmacroscript *m = vk_macroscript_load("fuzz.pph")) {
    vk_macroscript_free(m);
  }
  vk_pim_freedeclarations();
  vk_fuzz_uninstallfile("fuzz.pph");
  vk_fuzz_checkblocks(before, "declarations");
  return 0;
}
