// Application shell: module lists, the application archive, the option store's release.
#include "shell/vk_morvelanmodules.h"

#include "bitmap/vk_animatedsprite.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "core/vk_cachedmem.h"
#include "core/vk_fifo.h"
#include "core/vk_hashtable.h"
#include "core/vk_memarray.h"
#include "core/vk_memsecure.h"
#include "core/vk_treenode.h"
#include "core/vk_virtualmem.h"
#include "core/vk_profile.h"
#include "driver/vk_driver.h"
#include "driver/vk_input.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_fog.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_shadow3d.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "file/vk_stream.h"
#include "network/vk_network.h"
#include "render/vk_render.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"
#include "file/vk_crypt.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_packfile.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "shell/vk_megalib.h"
#include "shell/vk_morvelan.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundmixer.h"
#include "sound/vk_localizer.h"
#include "sound/vk_videostream.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"
#include "ui/vk_scrolltext.h"
#include "ui/vk_interface.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_winbox.h"
#include "world/vk_liquid.h"
#include "world/vk_particle.h"
#include "world/vk_octree.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_model.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

// Carries the application shell through start-up and shutdown: it registers the script import
// callbacks, brings modules up and down in fixed orders, and mounts the archive the application
// runs from. The install and uninstall lists are written out separately, so a module added to one
// has to be considered for the other. Mounting leaves the archive's file name in the caller's
// buffer, and unmounting finds the archive again by that name, so the same buffer must reach both
// calls. The option store is reached through the global field reference, not through state kept
// here.
void vk_morvelan_registerimports() {
  // In the shell's module order (the worker-thread module is not among them).
  const vk_tpluginfunction callbacks[] = {
      // One callback a line, so that modules join the list without touching their neighbours.
      vk_morvelan_importcb,
      vk_animatedsprite_importcb,
      vk_array_importcb,
      vk_bitmap_importcb,
      vk_cachedmem_importcb,
      vk_crunch_importcb,
      vk_crypt_importcb,
      vk_driver_importcb,
      vk_dsp_importcb,
      vk_eng3d_importcb,
      vk_fog_importcb,
      vk_material3d_importcb,
      vk_light_importcb,
      vk_geom_importcb,
      vk_scn3d_importcb,
      vk_obj3d_importcb,
      vk_shadow3d_importcb,
      vk_field_importcb,
      vk_fifo_importcb,
      vk_file_importcb,
      vk_filechunck_importcb,
      vk_filememory_importcb,
      vk_filevirtual_importcb,
      vk_font_importcb,
      vk_pim_importcb,
      vk_hashtable_importcb,
      vk_input_importcb,
      vk_joystick_importcb,
      vk_keyboard_importcb,
      vk_list_importcb,
      vk_macroscript_importcb,
      vk_lowmem_importcb,
      vk_math_importcb,
      vk_megalib_importcb,
      vk_mem_importcb,
      vk_memarray_importcb,
      vk_memsecure_importcb,
      vk_mouse_importcb,
      vk_network_importcb,
      vk_octree_importcb,
      vk_packfile_importcb,
      vk_plugin_importcb,
      vk_profile_importcb,
      vk_render_importcb,
      vk_scratchbuffer_importcb,
      vk_sound_importcb,
      vk_soundmixer_importcb,
      vk_videostream_importcb,
      vk_localizer_importcb,
      vk_screen_importcb,
      vk_str_importcb,
      vk_stream_importcb,
      vk_stringarray_importcb,
      vk_sys_importcb,
      vk_treenode_importcb,
      vk_unicode_importcb,
      vk_virtualmem_importcb,
      vk_winbox_importcb,
      vk_world3d_importcb,
      vk_cursor_importcb,
      vk_menu_importcb,
      vk_scrolltext_importcb,
      vk_grapheditor_importcb,
      vk_xarray_importcb,
      vk_eventbox_importcb,
      vk_dialog_importcb,
      vk_path_importcb,
      vk_pathfind_importcb,
      vk_camera_importcb,
      vk_interface_importcb,
      vk_automat_importcb,
      vk_actor_importcb,
      vk_base_importcb,
      vk_fastcol3d_importcb,
      vk_skin_importcb,
      vk_model_importcb,
      vk_particle_importcb,
      vk_liquid_importcb,
      vk_weapon_importcb,
      vk_player_importcb,
  };
  // Only the function pointer is handed over, so the local array may go out of scope afterwards.
  // Insertion follows the array from top to bottom; moving a line above moves that module's
  // registration.
  for (vk_tpluginfunction callback : callbacks) vk_plugin_callbackinsert("vk_pim_importcb", callback, 1);
}

// Runs strictly from top to bottom, with sys first. New modules belong after whatever they build
// on, as the automaton, weapon and player steps at the end show.
void vk_morvelan_installmodules() {
  vk_sys_install();
  vk_stream_install();
  vk_scratchbuffer_install();
  vk_filevirtual_install();
  vk_mouse_install();
  vk_profile_install();
  vk_pim_install();
  vk_bitmap_install();
  vk_font_install();
  vk_soundmixer_install();
  vk_localizer_install();
  vk_octree_install();
  vk_fastcol3d_install();
  // Graph documents: carried by fields, their paths reached through the game's path module.
  vk_grapheditor_install();
  // Follows the graph editor's own install, as the paths are an addition to its graph documents.
  vk_path_installgraph();
  // Automatons: made for the actors of installed levels and stepped by the base frame.
  vk_automat_install();
  // Weapons: made for automatons by their settings and fired by them.
  vk_weapon_link();
  // Players: stepped after their automatons.
  vk_player_install();
}

// Takes the dependent modules down first: players go before the automatons they are stepped after,
// and sys goes last because it came first.
void vk_morvelan_uninstallmodules() {
  vk_player_uninstall();
  vk_automat_uninstall();
  vk_localizer_uninstall();
  vk_soundmixer_uninstall();
  vk_profile_uninstall();
  vk_pim_uninstall();
  vk_winbox_uninstall();
  vk_font_uninstall();
  vk_mouse_uninstall();
  vk_pim_uninstall();
  vk_filevirtual_uninstall();
  vk_scratchbuffer_uninstall();
  vk_stream_uninstall();
  vk_sys_uninstall();
}

// Tries the candidates in order and stops at the first success. The buffer is emptied before
// anything else, so a caller sees "" when nothing mounts. It must have room for a full vk_tstring,
// since the executable's path may be what is copied into it.
void vk_morvelan_mountapplication(char *archive, const char *field, const char *extension) {
  archive[0] = 0;
  vk_tstring executable;
  vk_driver_getexecutablefilename(executable);
  // One place to look for the archive. The executable is tried at offset -1 with the appended
  // password, while the separate archive files use offset 0 and the file password, as
  // vk_morvelan_runmvk does.
  struct candidate {
    const char *name;
    int offset;
    const char *password;
  } candidates[] = {
      {executable, -1, vk_filevirtual_passwordappended},
      {"morvelanvk.dsc", 0, vk_filevirtual_passwordfile},
      {"morvelanvk.mvk", 0, vk_filevirtual_passwordfile},
      {vk_str_cmpcase(extension, "mvk") == 0 ? field : "", 0, vk_filevirtual_passwordfile},
  };
  for (const candidate &c : candidates) {
    // An empty name marks a candidate that does not apply, such as the last one when the extension
    // is not "mvk". A file without content is passed over too, before any attempt to mount it.
    if (c.name[0] == 0 || vk_file_getsize(c.name) <= 0) continue;
    // A refused mount is not an error here; the loop goes on to the next candidate.
    if (vk_filevirtual_insert(c.name, c.offset, c.password, 1)) {
      vk_str_copy(archive, c.name);
      return;
    }
  }
}

// Does nothing for "", the value left by a failed mount. Emptying the name afterwards makes a
// second call harmless.
void vk_morvelan_unmountapplication(char *archive) {
  if (archive[0]) vk_filevirtual_delete(vk_filevirtual_getnamedfilevirtual(archive));
  archive[0] = 0;
}

// Options have to be saved before this call: with the reference cleared, vk_morvelan_saveoption
// returns without writing. A later vk_morvelan_updateoption starts a new store from the defaults.
void vk_morvelan_freeoptions() {
  vk_field_free(vk_sys_getfield());
  vk_sys_setfield(nullptr);
}
