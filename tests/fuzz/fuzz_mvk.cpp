// Packaged applications: the input is an mvk archive handed to the runner in console mode (its
// signature checked, its init program, information field and icon loaded, the launch information
// printed; an unsigned archive is refused there, so only a signed seed runs its program).
#include "core/vk_sys.h"
#include "shell/vk_morvelan.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = false;
  vk_fuzz_start();
  if (!installed) {
    vk_sys_setcommandline("console");
    vk_morvelan_install(0);
    installed = true;
  }
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.mvk", data, size);
  vk_morvelan_runmvk("fuzz.mvk");
  vk_fuzz_uninstallfile("fuzz.mvk");
  vk_fuzz_checkblocks(before, "mvk");
  return 0;
}
