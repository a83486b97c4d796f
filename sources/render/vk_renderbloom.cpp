// The bloom post effect.
#include "render/vk_renderbloom.h"

#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_driverext.h"
#include "render/vk_render.h"
#include "render/vk_rendertexture.h"

namespace {

// The screen copied into the material's texture by the back end that draws the frame.
void screentomaterial(vk_tmaterial3d *material) {
  if (vk_eng3d_state.flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dscreentomaterial(material);
  else
    vk_render_softscreentomaterial(material);
}

}  // namespace

void vk_render_bloom(int materialindex, int render, int blendfactor, int zoomfactor) {
  const vk_teng3dstate &e = vk_eng3d_state;
  if (materialindex < 0 || (e.nbmaterial3d != 0 && materialindex >= e.nbmaterial3d)) {
    vk_sys_interrupt("vk_render_bloom() error, invalid material index!", "../../sources/vk_render", __LINE__);
    return;
  }
  if (blendfactor <= 4) return;
  if ((vk_eng3d_state.flag & vk_eng3d_flaghardwarerender) && vk_driver_extgetint(vk_driver_extishardwarerendertotexture) == 0)
    return;
  if (blendfactor > 255) blendfactor = 255;
  // With no materials uploaded any index is accepted for the shader row, but there is no texture
  // to copy the screen into or to draw: only an existing material is captured and drawn.
  vk_tmaterial3d *material = vk_material3d_arraygetmaterial(e.nbmaterial3d, e.material3d, materialindex);
  if (material) screentomaterial(material);
  bool alpha = render == vk_render_gourmaptrans || render == vk_render_maptrans;
  int a = alpha ? blendfactor : 255, grey = alpha ? 255 : blendfactor;
  vk_render_shader(0, materialindex, a, grey, grey, grey, render);
  float depth = vk_driver_getznearlimit();
  int zoom = zoomfactor < 0 ? 0 : zoomfactor > 256 ? 256 : zoomfactor;
  float size = 256.0f + static_cast<float>(zoom) * 0.0625f;
  if (material) vk_render_sprite(127.5f, 127.5f, depth, size, size);
}
