// The scene reader: the first byte chooses how the scene is drawn (display, transform and
// display of the transformed scene, a morph blend, camera-space transform) and on how many cores
// the per-object steps are split; the rest is a SCEN file. What loads gets its geometry marks, is
// drawn for one frame by the software renderer and freed; no engine block may be left.
#include "core/vk_thread.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "file/vk_stream.h"
#include "screen/vk_screen.h"
#include "vk_fuzz.h"
#include "world/vk_octree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool started = false;
  if (!started) {
    vk_stream_install();
    vk_octree_install();
    vk_thread_install();
    vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(320, 240, 16, -1, "console");
    started = true;
  }
  vk_fuzzinput in{data, size};
  int choice = in.byte();
  int before = vk_fuzz_blocks();
  vk_eng3d_install(0, 90);
  vk_scn3dintern::setnbcore(1 << ((choice >> 2) & 3));
  vk_fuzz_installfile("fuzz.scn", in.data, in.size);
  if (vk_tscn3d *scene = vk_scn3d_load("fuzz.scn")) {
    vk_scn3d_checkgeom(scene);
    vk_eng3d_begin3d();
    switch (choice & 3) {
      case 0:
        vk_scn3d_display(scene);
        break;
      case 1:
        vk_scn3d_transform2d(scene);
        vk_scn3d_displaytransform(scene);
        break;
      case 2:
        vk_scn3d_addcount(scene, 7);
        vk_scn3d_blend2d(scene, 3, 0.5f, vk_scn3d_updatematrixblendmorph);
        vk_scn3d_displaytransform(scene);
        break;
      default:
        vk_scn3d_blend3d(scene, 1, 0.25f, vk_scn3d_updatematrixblendquatern);
        break;
    }
    vk_eng3d_end3d();
    vk_scn3d_uninstall(scene);
    vk_scn3d_free(scene);
  }
  vk_fuzz_uninstallfile("fuzz.scn");
  vk_stream_purgeall();  // the octree reader's streams wait on the module's stack for reuse
  vk_scn3dintern::setnbcore(0);
  vk_eng3d_uninstall();
  vk_fuzz_checkblocks(before, "fuzz_scene");
  return 0;
}
