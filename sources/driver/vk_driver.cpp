// Driver start and stop, and the leak report.
#include "driver/vk_driver.h"

#include <cstdio>
#include <cstring>

#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#ifdef _WIN32
#include "driver/windows/vk_driver_windows.h"
// Pastes a hook name onto the platform's prefix: VK_PLATFORMHOOK(install) becomes
// vk_driver_windowsinstall here and vk_driver_linuxinstall in the other branch, so start and stop
// need no platform tests.
#define VK_PLATFORMHOOK(hook) vk_driver_windows##hook
#else
#include "driver/linux/vk_driver_linux.h"
#define VK_PLATFORMHOOK(hook) vk_driver_linux##hook
#endif
#include "core/vk_consolsink.h"
#include "script/vk_pim.h"
#include "script/vk_plugintable.h"

namespace {

enum { kmaxdumpedblocks = 32, kmaxdumpbytes = 1024, kbytesperline = 80 };

// Gives every byte three columns in both lines, so that a character stands right under its hex
// digits. With 1024 bytes it prints 12 full lines, then a last one of 64.
void dumpblock(const uint8_t *block, int size) {
  char hex[kbytesperline * 3 + 1];
  char chars[kbytesperline * 3 + 1];
  int n = 0;
  for (int i = 0; i < size; i++) {
    uint8_t b = block[i];
    // The limit of 4 counts the terminator, which the next byte overwrites. At n = 79 it lands on
    // index 240, the last of the 241.
    snprintf(hex + n * 3, 4, "%02x ", b);
    chars[n * 3] = ' ';
    chars[n * 3 + 1] = (b >= 32 && b <= 126) ? static_cast<char>(b) : '?';
    chars[n * 3 + 2] = ' ';
    chars[n * 3 + 3] = 0;
    if (++n == kbytesperline) {
      vk_driver_printconsol(hex);
      vk_driver_printconsol(chars);
      n = 0;
    }
  }
  // Prints the unfinished last line; a size that is a multiple of 80 leaves nothing here.
  if (n) {
    vk_driver_printconsol(hex);
    vk_driver_printconsol(chars);
  }
}

// Needs n of at least 1, because the closing summary reads block 0. The full count is printed even
// when only the first 32 blocks are dumped.
void leakreport(int n) {
  char text[600];
  snprintf(text, sizeof text, "Memory block still allocated found: %d", n);
  vk_driver_printconsol(text);
  vk_driver_printconsol("Dumping blocks...");
  for (int i = 0; i < n && i < kmaxdumpedblocks; i++) {
    const char *file = vk_lowmem_getblockfile(i);
    snprintf(text, sizeof text, "Id:%d File:%.15s Line:%d", vk_lowmem_getblockid(i), file ? file : "",
             vk_lowmem_getblockline(i));
    vk_driver_printconsol(text);
    int size = vk_lowmem_getblocksize(i);
    snprintf(text, sizeof text, "Size:%d", size);
    vk_driver_printconsol(text);
    vk_driver_printconsol("Binary dump:");
    const uint8_t *header = static_cast<const uint8_t *>(vk_lowmem_getblock(i)) - vk_lowmem_blockheadersize;
    // The dump covers the block from its header on, never past its end.
    dumpblock(header, size < kmaxdumpbytes ? size : kmaxdumpbytes);
  }
  const char *file = vk_lowmem_getblockfile(0);
  snprintf(text, sizeof text, "Memory block still allocated found: %d id:%d File:%.15s Line:%d", n,
           vk_lowmem_getblockid(0), file ? file : "", vk_lowmem_getblockline(0));
  if (vk_sys_getdebugmode())
    vk_driver_messagebox(text);
  else
    vk_winbox_printconsol(text);
}

}  // namespace

vk_texternplugin *vk_driver_start(const char *cmdline, int maxmem, vk_tdriverplatformextension *platformextension) {
  VK_PLATFORMHOOK(preinstall)();
  vk_plugin_install();
  vk_lowmem_init(maxmem);
  vk_sys_setcommandline(cmdline ? cmdline : "");
  vk_texternplugin *t = static_cast<vk_texternplugin *>(vk_mem_alloc(sizeof(vk_texternplugin), VK_HERE));
  t->handle = nullptr;
  // The common entries go in first, so the assignments below have the last word on the fields they
  // set.
  vk_plugin_fillcommonentries(t);
  t->setargumentvoid = vk_pim_setargumentvoid;
  t->callbackgetintparameter = vk_plugin_callbackgetintparameter;
  t->callbacksetintparameter = vk_plugin_callbacksetintparameter;
  t->callbackgetfloatparameter = vk_plugin_callbackgetfloatparameter;
  t->callbacksetfloatparameter = vk_plugin_callbacksetfloatparameter;
  t->callbackgetvoidparameter = vk_plugin_callbackgetvoidparameter;
  t->callbacksetvoidparameter = vk_plugin_callbacksetvoidparameter;
  // On Linux this hook clears the registered plugin table, so vk_driver_setexternplugin has an
  // effect only when called after it.
  VK_PLATFORMHOOK(install)(platformextension);
  return t;
}

int vk_driver_stop(vk_texternplugin *table) {
  VK_PLATFORMHOOK(uninstall)();
  // The table is itself a heap block: it is freed before the blocks are counted, or each stop
  // would report it as a leak.
  vk_mem_dealloc(table, VK_HERE);
  vk_plugin_uninstall();
  vk_mem_uninstall();
  int n = vk_lowmem_getnbusedblock();
  if (n > 0) leakreport(n);
  // Comes after the report, which still reads the records and bytes of the leaked blocks.
  vk_lowmem_reset();
  VK_PLATFORMHOOK(postuninstall)();
  return 0;
}
