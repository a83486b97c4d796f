// The extension calls every platform answers alike: capability queries, the slot texts, the
// graphics name and the address opener's checks. The registry, the shortcuts and the machine
// names are each layer's.
#include <cstring>
#include <initializer_list>

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_screenmode.h"

namespace {

// Answers the engine's extension calls from one shared record and the current screen driver. Texts
// set through vk_driver_extsetvoid are copied into the record's slots, and vk_driver_extshared
// hands out the same record by reference, so the slots have to be filled before a command uses
// them. Capability queries ask for the driver kind at each call and keep nothing, so their answers
// follow a change of driver. Opening an address takes its text from extension variable 0 instead.
vk_driver_extstate g_ext;

// True when text starts with prefix, ASCII case folded.
bool startswithcase(const char *text, const char *prefix) {
  for (; *prefix; text++, prefix++) {
    char a = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
    char b = *prefix >= 'A' && *prefix <= 'Z' ? static_cast<char>(*prefix - 'A' + 'a') : *prefix;
    // A text shorter than the prefix fails here, because its terminating zero differs from the
    // prefix character, so the loop never reads past its end.
    if (a != b) return false;
  }
  return true;
}

}  // namespace

vk_driver_extstate &vk_driver_extshared() { return g_ext; }

bool vk_driver_haslineend(const char *text) { return strchr(text, '\n') != nullptr || strchr(text, '\r') != nullptr; }

// Joins vendor, renderer and version with " - ". A null vendor string leaves "Unknown"; a null
// renderer or version is dropped together with its separator.
void vk_driver_extgpuname(char *out) {
  vk_str_copy(out, "Unknown");
  const unsigned int vendor = 0x1F00, renderer = 0x1F01, version = 0x1F02;
  const char *v = vk_driver_platformglstring(vendor);
  if (v == nullptr) return;
  vk_str_copy(out, v);
  for (unsigned int name : {renderer, version})
    if (const char *t = vk_driver_platformglstring(name)) {
      vk_str_append(out, " - ");
      vk_str_append(out, t);
    }
}

void vk_driver_extopenaddress() {
  const char *text = static_cast<const char *>(vk_sys_extgetvarvoid(0));
  if (text == nullptr) return;
  vk_tstring address;
  vk_str_copy(address, text);
  bool ok =
      startswithcase(address, "http://") || startswithcase(address, "https://") || startswithcase(address, "mailto:");
  // Text without one of the three schemes must pass the platform's document check; a line end in
  // the address stops the opening in either case.
  if (!ok) ok = vk_driver_platformisdocument(address, text);
  if (ok && !vk_driver_haslineend(address)) vk_driver_platformopen(address);
}

int vk_driver_extgetint(int type) {
  int kind = vk_screen_getdriverid();
  bool gl = vk_driver_isopenglkind(kind), d3d = kind == vk_driver_screentyped3d9;
  switch (type) {
    case vk_driver_extishardwarerender:
      return 1;
    case vk_driver_extishardwaresoundstreaming:
    case vk_driver_extishardwaretransform:
    case vk_driver_extishardwarescreencapture:
    case vk_driver_extishardwaredynamictexture:
    case vk_driver_extishardwarerendertotexture:
      return gl || d3d ? 1 : 0;
    case vk_driver_extishardwarestaticgeom:
    case vk_driver_extishardwareanimatedgeom:
    case vk_driver_extishardwaredynamicgeom:
      return gl ? 1 : 0;
    case vk_driver_extfullscreenmode:
      return vk_driver_platformisfullscreen();
    case vk_driver_extgetvramusage:
      // The OpenGL and Direct3D 9 back ends keep their own estimates.
      return gl    ? vk_driver_openglgetmemory()
             : d3d ? vk_driver_platformd3d9memory()
                   : vk_screen_getsizex() * vk_screen_getsizey() * 3;
    default:
      return 0;
  }
}

float vk_driver_extgetfloat(int) { return 0.0f; }
vk_long vk_driver_extgetlong(int) { return vk_long(0); }
void vk_driver_extsetfloat(int, float) {}
void vk_driver_extsetlong(int, vk_long) {}

void vk_driver_extsetvoid(int type, void *value) {
  const char *text = static_cast<const char *>(value);
  if (type == vk_driver_extsetwindowname) {
    vk_tstring title;
    vk_str_copy(title, text ? text : "");
    vk_driver_platformsettitle(title);
    return;
  }
  // Both ranges count from 1, so 0 marks a type that matches neither, and a link text overwrites
  // the registry text of the same position.
  int slot = 0;
  if (type >= vk_driver_extwindowssetcurrentregkey && type <= vk_driver_extwindowssetcurrentregkeytargetbuffer)
    slot = type - vk_driver_extwindowssetcurrentregkey + 1;
  else if (type >= vk_driver_extwindowssetlinksourcefile && type <= vk_driver_extwindowssetlinktargetfile)
    slot = type - vk_driver_extwindowssetlinksourcefile + 1;
  if (slot == 0) return;
  // The texts are copied: the caller's may be gone when the command runs.
  vk_str_copy(g_ext.slots[slot], text ? text : "");
  // Unlike the slot's copy, target is the caller's own pointer, so that buffer has to outlive its
  // use; a null text clears target.
  if (type == vk_driver_extwindowssetcurrentregkeytargetbuffer) g_ext.target = const_cast<char *>(text);
}
