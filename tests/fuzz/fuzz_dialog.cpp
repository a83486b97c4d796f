// Dialogs: the first byte picks a dialog file (0) or a DLOG block (1); the rest is the input.
// Both go over a fixed table (two dialogs with keys, two actions) and fixed localized texts; a
// file's dialogs are then checked, activated and run for a few frames, a block is loaded into the
// table, saved again and read once more. The table is rebuilt for every input.
#include <cstring>

#include "core/vk_scratchbuffer.h"
#include "core/vk_xarray.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/vk_dialog.h"
#include "sound/vk_localizer.h"
#include "vk_fuzz.h"

namespace {

vk_tstream *g_stream = nullptr;

void fixedtable() {
  vk_dialog_install();
  int a = vk_dialog_insertactor("guard", vk_dialog_flagenabled);
  int b = vk_dialog_insertactor("merchant", vk_dialog_flagenabled | vk_dialog_flagautomatsleep);
  vk_dialog_insertkey(a, 0, 0, vk_dialog_keyflagenabled);
  vk_dialog_insertkey(a, 1, 1, vk_dialog_keyflagenabled | vk_dialog_keyflagonceonly);
  vk_dialog_insertkey(b, 2, 0, vk_dialog_keyflagenabled);
  vk_dialog_insertaction(vk_dialog_actionsetgroupifkeyused, a, 0, a, 1, vk_dialog_actionflagenabled);
  vk_dialog_insertaction(vk_dialog_actionenablekeyifgroupactived, a, 1, b, 0, vk_dialog_actionflagenabled);
}

void run() {
  for (int i = 0; i < vk_dialog_getnbactor(); i++) {
    vk_dialog_checkcurrentkey(i);
    vk_dialog_isdialogready(i);
    vk_dialog_skipcurrentkey(i);
    vk_dialog_activate(i, i & 1 ? -1 : -2);
    for (int f = 0; f < 3; f++) vk_dialog_manage();
  }
  vk_dialog_isonedialogready();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = [] {
    vk_stream_install();
    vk_localizer_install();
    static const char texts[] = "\xff\xfehello \"\" \"Hi\" 300\r\nbye \"\" \"Bye\" 20\r\nsecret \"\" \"S\" 0\r\n";
    static uint8_t wide[sizeof texts * 2];
    int n = 0;
    for (size_t i = 0; i + 1 < sizeof texts; i++) {
      wide[n++] = static_cast<uint8_t>(texts[i]);
      if (i >= 2) wide[n++] = 0;
    }
    vk_fuzz_installfile("fuzz.loc", wide, static_cast<size_t>(n));
    vk_localizer_load("fuzz.loc");
    vk_fuzz_uninstallfile("fuzz.loc");
    vk_filechunck_uninstall();
    g_stream = vk_stream_new();
    static vk_tdialoghooks hooks = {};
    hooks.getmemorycardstream = [] { return g_stream; };
    vk_dialog_sethooks(&hooks);
    return true;
  }();
  (void)installed;
  vk_fuzzinput in{data, size};
  int kind = in.byte() & 1;
  int before = vk_fuzz_blocks();
  fixedtable();
  if (kind == 0) {
    vk_fuzz_installfile("fuzz.dlg", in.data, in.size);
    vk_dialog_load("fuzz.dlg");
    vk_fuzz_uninstallfile("fuzz.dlg");
    run();
  } else {
    vk_stream_deleteall(g_stream);
    if (in.size) memcpy(vk_stream_writebuffer(g_stream, static_cast<int>(in.size)), in.data, in.size);
    vk_stream_start(g_stream);
    vk_dialog_memorycardload();
    run();
    vk_stream_deleteall(g_stream);
    vk_dialog_memorycardsave();
    vk_stream_start(g_stream);
    vk_dialog_memorycardload();
  }
  vk_dialog_uninstall();
  vk_localizer_deleteallactivesubtitle();
  vk_stream_deleteall(g_stream);
  vk_xarray_purge(vk_stream_getxarray(g_stream), VK_HERE);
  vk_filechunck_uninstall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "dialog");
  return 0;
}
