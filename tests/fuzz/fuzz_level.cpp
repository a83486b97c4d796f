// Game levels: the input is a world file whose USER chunk holds a BASE chunk. A level that loads
// is installed, runs three frames (the first byte sets the frame time and the lock) and is
// uninstalled and freed; every block must come back. Levels run as the engine runs them by
// default (option baseeditor_fastrendering 1): a level's own program is not loaded. A program is
// code, whose pointer words the machine reads and writes unchecked, so a damaged one may read
// unmapped memory; the program loader's own checks are fuzzed by the program targets.
#include "core/vk_profile.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/vk_base.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "vk_fuzz.h"

namespace {
// The engine's option store with the level options at their defaults.
void defaultoptions() {
  vk_tfield *options = vk_field_new();
  vk_field_insertkey(options, "baseeditor_fastrendering", "1", "");
  vk_sys_setfield(options);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), vk_profile_install(), vk_pim_install(), defaultoptions(),
                           vk_plugin_callbackinsert("vk_pim_importcb", vk_base_importcb, 1),
                           vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1), true);
  (void)installed;
  vk_fuzzinput in{data, size};
  int control = in.byte();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.wld", in.data, in.size);
  if (vk_tbase *base = vk_base_load("fuzz.wld")) {
    vk_base_install(base);
    vk_sys_forcetimer(7 + (control & 0x7f) * 15);
    if (control & 0x80) vk_base_lock(base);
    for (int frame = 0; frame < 3; frame++) vk_base_manage(base);
    vk_sys_forcetimer(0);
    vk_base_uninstall(base);
    vk_base_free(base);
  }
  vk_fuzz_uninstallfile("fuzz.wld");
  vk_filechunck_uninstall();
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  // The names of unbound operations a level's program called are kept (each is reported once)
  // until the script engine is uninstalled: forgotten here, between inputs.
  vk_pim_namesfree(vk_pimstate.unbound);
  vk_pimstate.unbound = nullptr;
  vk_fuzz_checkblocks(before, "level");
  return 0;
}
