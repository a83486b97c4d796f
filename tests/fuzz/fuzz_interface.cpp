// Interfaces built from graph documents: the first byte chooses the input mode and whether the
// document is made a 2D interface whatever its field says (bit 0), the next two give the length of
// the GRPH file that follows; what loads becomes an interface that runs 60 frames of the input's
// remaining bytes (keys down, the mouse position, a widget selected by the script) with a display
// each frame, built twice, then is released, and every block must be back.
#include "bitmap/vk_bitmap.h"
#include "core/vk_scratchbuffer.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "driver/vk_mouse.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_path.h"
#include "screen/vk_screen.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"
#include "vk_fuzz.h"

namespace {

const vk_tinterfacegamehooks kGame = {nullptr, vk_path_getnbkey, vk_path_getkey, vk_path_setkey};

void run(vk_tgrapheditor *g, int options, vk_fuzzinput &in) {
  if (options & 1) {
    if (vk_grapheditor_getfield(g) == nullptr) vk_grapheditor_setfield(g, vk_field_new());
    vk_field_setnamedkeyvalue(vk_grapheditor_getfield(g), "interfacetype", "2d");
    if (vk_field_getnamedkeyvalue(vk_grapheditor_getfield(g), "interfacetype") == nullptr)
      vk_field_insertkey(vk_grapheditor_getfield(g), "interfacetype", "2d", "");
  }
  vk_tinterface *itf = vk_interface_new();
  vk_interface_setgrapheditor(itf, g);
  vk_interface_setinputmode(itf, options >> 1 & 3);
  vk_interface_setbackground(itf, options >> 3 & 1 ? 0 : -1, (options >> 4) - 1, 255, 10, 20, 30, 1);
  for (int build = 0; build < 2; build++) {
    vk_interface_preinstall(itf, nullptr);
    vk_interface_install(itf, nullptr);
  }
  for (int frame = 0; frame < 60; frame++) {
    int keys = in.byte();
    for (int k = 0; k < 5; k++) vk_input_setkeyvalue(itf->inputkeys[k], keys >> k & 1);
    vk_mouse_setposx(0, in.byte() + in.byte());
    vk_mouse_setposy(0, in.byte());
    if (keys & 0x80) vk_interface_setselectedwidget(itf, (keys >> 5 & 3) - 1);
    vk_interface_manage(itf);
    vk_interface_display(itf);
  }
  for (int k = 0; k < 5; k++) vk_input_setkeyvalue(itf->inputkeys[k], 0);
  vk_interface_uninstall(itf, nullptr);
  vk_interface_postuninstall(itf, nullptr);
  vk_interface_free(itf);  // the document with it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), vk_grapheditor_install(), vk_path_installgraph(),
                           vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console"),
                           vk_screen_setmode(320, 240, 16, -1, "console"), vk_interface_setgamehooks(&kGame), true);
  (void)installed;
  int before = vk_fuzz_blocks();
  vk_input_install();
  vk_mouse_install();
  vk_fuzzinput in{data, size};
  int options = in.byte();
  size_t length = static_cast<size_t>(in.word16());
  if (length > in.size) length = in.size;
  vk_fuzz_installfile("fuzz.grp", in.data, length);
  in.data += length;
  in.size -= length;
  if (vk_tgrapheditor *g = vk_grapheditor_load("fuzz.grp")) run(g, options, in);
  vk_fuzz_uninstallfile("fuzz.grp");
  vk_mouse_uninstall();
  vk_input_uninstall();
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "interface");
  return 0;
}
