// Application shell: the options, declared in the global field store with their defaults.
#include <cstdio>
#include <cstdlib>

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "shell/vk_morvelan.h"

namespace {

struct option {
  const char *key;
  const char *value;
  const char *control;
};

// The options in declaration order; an empty key marks a group separator.
const option koptions[] = {
    {"morvelan_startupscreen", "0,0,32,\"\"", "string"},
    {"morvelan_debug", "1", "list(0,1,2)"},
    {"morvelan_profiler", "0", "bool"},
    {"morvelan_logfile", "0", "bool"},
    {"morvelan_viewmode", "0", "list(0,1,2,3)"},
    {"morvelan_pack", "6", "int1limit(0,6)"},
    {"morvelan_autoloadhelp", "1", "bool"},
    {"morvelan_filename", "", "string"},
    {"morvelan_systemdir", "", "string"},
    {"morvelan_theme", "", "list(auto,random)"},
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

// Declares a key: a missing key is added with its default; an existing one keeps its value.
void declare(vk_tfield *store, const char *key, const char *value, const char *control) {
  if (vk_field_getkeyindex(store, key) < 0) vk_field_insertkey(store, key, value, control);
}

int keyint(vk_tfield *store, const char *key, int fallback) {
  const char *value = vk_field_getnamedkeyvalue(store, key);
  if (value == nullptr || value[0] == 0) return fallback;
  char *end = nullptr;
  long v = strtol(value, &end, 10);
  return (end && *end == 0) ? static_cast<int>(v) : fallback;
}

}  // namespace

void vk_morvelan_updateoption() {
  vk_tfield *store = vk_sys_getfield();
  if (store == nullptr) {
    store = vk_field_new();
    vk_sys_setfield(store);
  }
  vk_tstring executable, directory;
  vk_driver_getexecutablefilename(executable);
  vk_str_getfiledirectory(directory, executable);
  int header = 0;
  for (const option &o : koptions) {
    if (o.key[0] == 0) {
      vk_tstring name;
      vk_str_copy(name, "----------");
      char number[16];
      snprintf(number, sizeof number, "%d", header++);
      vk_str_append(name, number);
      vk_str_append(name, "----------");
      declare(store, name, "", "separator");
      continue;
    }
    const char *value = o.value;
    if (vk_str_cmp(o.key, "morvelan_filename") == 0) value = executable;
    if (vk_str_cmp(o.key, "morvelan_systemdir") == 0) value = directory;
    declare(store, o.key, value, o.control);
  }
  int debug = keyint(store, "morvelan_debug", -1);
  if (debug >= 0 && debug <= 2) vk_sys_setdebugmode(debug);
}

void vk_morvelan_loadoption() { vk_morvelan_updateoption(); }
void vk_morvelan_saveoption() {}
void vk_morvelan_option() {
  vk_morvelan_updateoption();
  vk_morvelan_saveoption();
}
