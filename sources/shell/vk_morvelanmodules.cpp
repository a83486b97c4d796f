// Application shell: module lists, the application archive, the option store's release.
#include "shell/vk_morvelanmodules.h"

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_crypt.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

void vk_morvelan_registerimports() {
  // In the shell's module order (the worker-thread module is not among them).
  const vk_tpluginfunction callbacks[] = {
      vk_crypt_importcb, vk_file_importcb, vk_filememory_importcb, vk_pim_importcb, vk_str_importcb,
  };
  for (vk_tpluginfunction callback : callbacks) vk_plugin_callbackinsert("vk_pim_importcb", callback, 1);
}

void vk_morvelan_installmodules() {
  vk_sys_install();
  vk_pim_install();
}

void vk_morvelan_uninstallmodules() {
  vk_pim_uninstall();
  vk_pim_uninstall();
  vk_sys_uninstall();
}

void vk_morvelan_mountapplication(char *archive, const char *field, const char *extension) {
  (void)field;
  (void)extension;
  archive[0] = 0;
}

void vk_morvelan_unmountapplication(char *archive) { archive[0] = 0; }

void vk_morvelan_freeoptions() {
  vk_field_free(vk_sys_getfield());
  vk_sys_setfield(nullptr);
}
