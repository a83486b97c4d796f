// The graph document reader: the first byte chooses a GRPH chunk alone or a property set that may
// carry one (bit 0); the rest is the file. What loads is used as a program would: copied, merged
// into a new document and into itself through a copy, every pair of its first nodes asked for
// reachability, its lists walked, drawn in the 2D view (also with tiny nodes and a scroll), and
// everything freed.
#include "core/vk_scratchbuffer.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_path.h"
#include "screen/vk_screen.h"
#include "ui/vk_grapheditor.h"
#include "vk_fuzz.h"

namespace {

void usegraph(vk_tgrapheditor *g) {
  vk_tgrapheditor *copy = vk_grapheditor_copy(g);
  vk_tgrapheditor *merged = vk_grapheditor_new();
  vk_grapheditor_merge(merged, g);
  vk_grapheditor_merge(merged, copy);
  int n = vk_grapheditor_getnbnode(merged);
  for (int a = 0; a < n && a < 16; a++)
    for (int b = 0; b < n && b < 16; b++)
      vk_grapheditor_nodeisparent(merged, vk_grapheditor_getindexednode(merged, a), vk_grapheditor_getindexednode(merged, b));
  for (int i = 0; i < vk_grapheditor_getnbevent(merged); i++) vk_grapheditor_getindexedevent(merged, i);
  vk_grapheditor_applyrefs(merged);
  vk_grapheditor_draw(g);
  vk_grapheditor_settinynode(merged, !vk_grapheditor_istinynode(merged));
  vk_grapheditor_getview()->scrollx = -100, vk_grapheditor_getview()->scrolly = 50;
  vk_grapheditor_draw(merged);
  vk_grapheditor_getview()->scrollx = vk_grapheditor_getview()->scrolly = 0;
  if (n > 0) vk_grapheditor_deletenode(merged, 0);
  if (vk_grapheditor_getnbbitmap(merged) > 0) vk_grapheditor_deletebitmap(merged, 0);
  vk_grapheditor_free(merged);
  vk_grapheditor_free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), vk_grapheditor_install(), vk_path_installgraph(),
                           vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console"),
                           vk_screen_setmode(320, 240, 16, -1, "console"), true);
  (void)installed;
  vk_fuzzinput in{data, size};
  int kind = in.byte() & 1;
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.grp", in.data, in.size);
  if (kind == 0) {
    if (vk_tgrapheditor *g = vk_grapheditor_load("fuzz.grp")) {
      usegraph(g);
      vk_grapheditor_free(g);
    }
  } else if (vk_tfield *f = vk_field_load("fuzz.grp")) {
    if (vk_tgrapheditor *g = vk_field_getgrapheditor(f)) usegraph(g);
    vk_field_free(vk_field_copy(f));
    vk_field_free(f);
  }
  vk_fuzz_uninstallfile("fuzz.grp");
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "graph");
  return 0;
}
