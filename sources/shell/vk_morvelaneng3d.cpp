// The 3D engine's install for applications: the render options of the global field store turned
// into the engine's install flags and settings.
#include <cstdlib>

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_thread.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"

namespace {

// Whether the install started the worker pool.
bool g_pool = false;

// A missing key is never equal.
bool optionis(const char *name, const char *text) {
  const char *value = vk_field_getnamedkeyvalue(vk_sys_getfield(), name);
  return value != nullptr && vk_str_cmpcase(value, text) == 0;
}

// A missing key reads 0.
int optionint(const char *name, int component = -1) { return vk_field_getnamedkeyint(vk_sys_getfield(), name, component); }

}  // namespace

void vk_morvelan_installeng3d(int flags) {
  if (optionis("render_mode", "wireframe")) flags |= vk_eng3d_flagwireframe;
  if (optionis("render_mode", "xbuffer")) flags |= vk_eng3d_flagfixedpoint;
  if (optionis("render_mode", "notexture")) flags |= vk_eng3d_flagnotexture;
  if (optionis("render_multichannel", "0")) flags |= vk_eng3d_flagmonochannel;
  // The pool is stopped by the uninstall that matches this install, whatever the option says
  // by then.
  if (optionis("render_multicore", "1") && !g_pool) {
    vk_thread_install();
    g_pool = true;
  }
  if (optionis("render_texturemipmap", "0")) flags |= vk_eng3d_flagtexturenomipmap;
  if ((flags & vk_eng3d_flaghardwarerender) && optionint("render_hardwarerender") == 0) flags &= ~vk_eng3d_flaghardwarerender;
  if (optionint("render_hardwarestaticgeom") != 0) flags |= vk_eng3d_flaghardwarestaticgeom;
  if (optionint("render_hardwaredynamicgeom") != 0) flags |= vk_eng3d_flaghardwaredynamicgeom;
  vk_eng3d_install(flags, optionint("render_facebuffer"));
  vk_eng3d_setclipping(0, vk_screen_getsizex() - 1, 0, vk_screen_getsizey() - 1, optionint("render_farclipping"));
  vk_eng3d_setfov(optionint("render_fov"));
  vk_eng3d_setbackgroundcolor(optionint("render_backgroundcolor", 1), optionint("render_backgroundcolor", 2),
                              optionint("render_backgroundcolor", 3));
}

void vk_morvelan_uninstalleng3d() {
  vk_eng3d_uninstall();
  if (g_pool) vk_thread_uninstall();
  g_pool = false;
}
