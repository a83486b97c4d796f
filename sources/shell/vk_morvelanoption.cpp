// Application shell: the options, declared in the global field store with their defaults.
#include <cstring>

#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "core/vk_mem.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "shell/vk_morvelan.h"
#include "shell/vk_morvelanmodules.h"

namespace {

// Keeps the program's options in one global field store and moves them to and from the saved
// option file. A constant table gives each option's key, default and control; updating declares
// the whole table in the store, then applies the debug, profiler and log settings. Loading
// replaces the store with the saved one and ends in an update, so missing keys gain defaults.
// Saving writes the store as it stands, which is why the combined entry point updates first. Both
// directions pass through a temporary memory file, because fields are loaded and saved by file
// name.
struct option {
  const char *key;
  // Text for every type, numbers and colours included. For the executable's name and directory it
  // stays empty here and is replaced during the update.
  const char *value;
  const char *control;
};

// The options in declaration order; an empty key marks a group separator.
const option koptions[] = {
    {"morvelan_startupscreen", "0,0,32,\"\"", "string"},
    // The declaration brings a stored level outside the list to its first item, 0.
    {"morvelan_debug", "1", "list(0,1,2)"},
    {"morvelan_profiler", "0", "bool"},
    {"morvelan_logfile", "0", "bool"},
    {"morvelan_viewmode", "0", "list(0,1,2,3)"},
    {"morvelan_pack", "6", "int1limit(0,6)"},
    {"morvelan_autoloadhelp", "1", "bool"},
    {"morvelan_filename", "", "string"},
    {"morvelan_systemdir", "", "string"},
    // The toolkit's skin themes in its order, then "auto" and "random"; the declaration brings the
    // empty default (and any other name) to the first theme.
    {"morvelan_theme", "", "list(mvk,mvk18,morph,origin,osx,r95,solar,wb3,wb4,auto,random)"},
    {"", "", ""},
    {"render_hardwarerender", "1", "bool"},
    {"render_hardwarestaticgeom", "1", "bool"},
    {"render_hardwaredynamicgeom", "1", "bool"},
    {"render_mode", "zbuffer", "list(zbuffer,xbuffer,wireframe,mixed,notexture)"},
    {"render_texturereduction", "0", "intlimit(0,8)"},
    {"render_texturemipmap", "1", "bool"},
    {"render_texturereduction", "0", "int1limit(0,8)"},
    {"render_multichannel", "1", "bool"},
    {"render_multicore", "1", "bool"},
    {"render_farclipping", "32767", "int1limit(17,8388352)"},
    {"render_fov", "2048", "int1limit(256,3000)"},
    {"render_facebuffer", "4096", "int1limit(100,10000000)"},
    {"render_backgroundcolor", "255,0,0,0", "color"},
    {"render_shadow", "1", "bool"},
    {"", "", ""},
    {"baseeditor_fastrendering", "1", "bool"},
    {"baseeditor_edgedface", "0", "bool"},
    {"baseeditor_displaygrid", "1", "bool"},
    {"baseeditor_displaycollision", "1", "bool"},
    {"baseeditor_displaypath", "1", "bool"},
    {"baseeditor_displaypathfind", "1", "bool"},
    {"baseeditor_displayeventbox", "1", "bool"},
    {"baseeditor_displaylight", "1", "bool"},
    {"baseeditor_animateactor", "0", "bool"},
    {"", "", ""},
    {"importer_optimizationlevel", "2", "int1limit,0,2"},
    {"importer_snap", "1", "bool"},
    {"importer_welding", "1", "bool"},
    {"importer_weldingsize", "32", "int1limit,1,16777216"},
    {"importer_skindepth", "0", "int1"},
    {"importer_ngonify", "2", "int1limit(0,2)"},
    {"importer_octree", "1", "bool"},
    {"importer_center", "xyz", "list(no,xyz,y,pivot)"},
    {"importer_scale", "256", "int1limit(1,99999)"},
    {"importer_texturecompression", "rgb", "list(rgb,dct)"},
    {"importer_lightraytracing", "1", "bool"},
    {"importer_lightradiosity", "0", "bool"},
    {"importer_fastradiosity", "1", "bool"},
    {"importer_radiosityiteration", "1", "int1limit(1,99)"},
    {"importer_radiosityradius", "4", "int1limit(1,99999)"},
    {"importer_radiosityattenuation", "32", "int1limit(1,256)"},
    {"importer_lightmap", "0", "bool"},
    {"importer_lighttesselate", "0", "int1"},
    {"importer_cameraspeed", "256", "int1limit(0,65536)"},
    {"importer_quaternionspeed", "256", "int1limit(0,65536)"},
    {"importer_morphspeed", "256", "int1limit(0,65536)"},
    {"importer_ambientlight", "255,0,0,0", "color"},
    {"importer_releaselight", "1", "bool"},
    {"importer_smoothlight", "1", "bool"},
    {"importer_forcenormal", "0", "bool"},
    {"importer_releasefirstframe", "0", "bool"},
    {"", "", ""},
};

// Declares one option with its default value: the key takes the control, which brings a stored
// value into its range or list.
void declare(vk_tfield *store, const option &o, const char *value) {
  // Receives the text the call hands back and is then dropped; the update reads the settings it
  // needs from the store by key.
  vk_tstring read;
  vk_field_forcegetnamedkeyvalue(store, o.key, -1, value, o.control, read);
}

}  // namespace

// May be called repeatedly: an existing store is kept and its values survive the declarations,
// apart from the two path options rewritten at the end.
void vk_morvelan_updateoption() {
  vk_tfield *store = vk_sys_getfield();
  if (store == nullptr) {
    store = vk_field_new();
    vk_sys_setfield(store);
  }
  vk_tstring executable, directory;
  vk_driver_getexecutablefilename(executable);
  vk_str_getfiledirectory(directory, executable);
  // Opens the grouping before the first key. Each empty key in the table then inserts a header,
  // including the one after the last importer option.
  vk_field_startheader(store);
  for (const option &o : koptions) {
    if (o.key[0] == 0) {
      vk_field_insertheader(store);
      continue;
    }
    // The table is constant, so the two values known only at run time are substituted here, just
    // before the declaration.
    const char *value = o.value;
    if (vk_str_cmp(o.key, "morvelan_filename") == 0) value = executable;
    if (vk_str_cmp(o.key, "morvelan_systemdir") == 0) value = directory;
    declare(store, o, value);
  }
  int debug = vk_field_getnamedkeyint(store, "morvelan_debug", -1);
  // The fallback of -1 fails this test, so without a usable level the current debug mode stays
  // untouched; a stored "2" passes and becomes mode 2.
  if (debug >= 0 && debug <= 2) vk_sys_setdebugmode(debug);
  // Both outcomes act, so switching the option off also stops a profiler enabled by an earlier
  // update.
  if (vk_field_getnamedkeyint(store, "morvelan_profiler", 0))
    vk_profile_enable();
  else
    vk_profile_disable();
  if (vk_field_getnamedkeyint(store, "morvelan_logfile", -1))
    vk_sys_enablelog();
  else
    vk_sys_disablelog();
  // A declaration supplies only a default, so a store saved while the program lay in another
  // directory would keep the old paths. Setting both keys outright makes them match the running
  // executable.
  vk_field_setnamedkeyvalue(store, "morvelan_filename", executable);
  vk_field_setnamedkeyvalue(store, "morvelan_systemdir", directory);
}

// Discards the current store first, so changes not yet saved are lost.
void vk_morvelan_loadoption() {
  vk_morvelan_freeoptions();
  void *buffer = nullptr;
  int size = 0;
  vk_file_memorycardload(vk_morvelan_optionsave, &buffer, &size);
  vk_tfield *store = nullptr;
  // With no saved data the store stays null, and an empty field takes its place below, which the
  // update then fills with defaults.
  if (buffer && size > 0) {
    vk_tstring name;
    vk_sys_getfiletmp(name);
    vk_filememory_directinstall(name, buffer, size, 1);
    store = vk_field_load(name);
    vk_filememory_uninstall(name);
  }
  vk_mem_dealloc(buffer, VK_HERE);
  vk_sys_setfield(store ? store : vk_field_new());
  // Brings old saves up to date: a stored morvelan_pack of 9, for example, is brought into 0 to 6,
  // and the loaded settings take effect.
  vk_morvelan_updateoption();
}

void vk_morvelan_saveoption() {
  vk_tfield *store = vk_sys_getfield();
  // Without a store nothing is written, so an existing save is not replaced by an empty one.
  if (store == nullptr) return;
  vk_tstring name;
  vk_sys_getfiletmp(name);
  vk_filememory_directcreate(name);
  vk_field_save(store, name);
  void *buffer = nullptr;
  int size = 0;
  vk_filememory_getbuffer(name, &buffer, &size);
  // The bytes come from the memory file and are not freed here, so that file is uninstalled only
  // after they have been saved.
  vk_file_memorycardsave(vk_morvelan_optionsave, buffer, size, 6);
  vk_filememory_uninstall(name);
}

// Updating first means the save holds every declared key, with its value in range and the current
// paths.
void vk_morvelan_option() {
  vk_morvelan_updateoption();
  vk_morvelan_saveoption();
}
