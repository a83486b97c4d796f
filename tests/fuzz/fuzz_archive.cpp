// Archives: the first byte chooses the form (bit 0 enciphered, bit 1 appended to a program, its
// start in the last 4 bytes); the rest is the file. A mounted archive has every member read whole.
#include "file/vk_file.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  int form = in.byte();
  int crypttype = form & 1, appended = form & 2;
  int before = vk_fuzz_blocks();
  vk_filevirtual_install();
  vk_fuzz_installfile("fuzz.mvk", in.data, in.size);
  vk_tfilevirtual *v =
      vk_filevirtual_insert("fuzz.mvk", appended ? -1 : 0,
                            appended ? vk_filevirtual_passwordappended : vk_filevirtual_passwordfile, crypttype);
  if (v) {
    static uint8_t buffer[4096];
    for (int i = 0; i < vk_filevirtual_getnbfile(v); i++) {
      int h = -1;
      vk_file_open(vk_filevirtual_getfilename(v, i), &h, 1);
      if (h < 0) continue;
      while (vk_file_read(h, buffer, sizeof buffer) > 0) {
      }
      vk_file_close(h);
    }
    vk_filevirtual_delete(v);
  }
  vk_fuzz_uninstallfile("fuzz.mvk");
  vk_filevirtual_uninstall();
  vk_fuzz_checkblocks(before, "archive");
  return 0;
}
