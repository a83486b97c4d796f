// Material upload for applications and its script operations: a material array handed to the
// back end that draws the frames (the software renderer, or the platform's 3D renderer) becomes
// the engine's material array, which the shader table's material numbers index.
#include "driver/vk_drivergl.h"
#include "eng3d/vk_material3d.h"
#include "render/vk_rendertexture.h"
#include "script/vk_pimscript.h"

namespace {

typedef void (*materialop)(int, vk_tmaterial3d *);

// Hands the materials to the platform's renderer or to the software one; false when there are none.
bool handover(int count, vk_tmaterial3d *materials, materialop platform, materialop software) {
  if (materials == nullptr || count < 1) return false;
  (vk_eng3d_state.flag & vk_eng3d_flaghardwarerender ? platform : software)(count, materials);
  return true;
}

}  // namespace

void vk_material3d_render3dloadmaterial(int count, vk_tmaterial3d *materials) {
  if (!handover(count, materials, vk_driver_render3dloadmaterial, vk_render_softrender3dloadmaterial)) return;
  vk_eng3d_state.material3d = materials;
  vk_eng3d_state.nbmaterial3d = count;
}

void vk_material3d_render3dunloadmaterial(int count, vk_tmaterial3d *materials) {
  if (!handover(count, materials, vk_driver_render3dunloadmaterial, vk_render_softrender3dunloadmaterial)) return;
  if (vk_eng3d_state.material3d.get() == materials) {
    vk_eng3d_state.material3d = nullptr;
    vk_eng3d_state.nbmaterial3d = 0;
  }
}

namespace {

using namespace vk_pimscript;

// A material array of a script: count records that lie whole in its memory, or null.
vk_tmaterial3d *materials(int n, int count) {
  void *p = P(n);
  return p && count > 0 && holds(p, static_cast<int64_t>(count) * sizeof(vk_tmaterial3d))
             ? static_cast<vk_tmaterial3d *>(p)
             : nullptr;
}

template <void (*op)(int, vk_tmaterial3d *)>
int callmaterials() {
  vk_tmaterial3d *m = materials(1, I(0));
  VK_PIMSCRIPT_NULL(m, -1);
  op(I(0), m);
  return 0;
}

// (material, texture description, picture, edge, size, flags): every record and the picture of
// edge x edge texels must lie in the script's memory, the size be a power of two of 1 to 1024.
int setpicture() {
  vk_tmaterial3d *material = static_cast<vk_tmaterial3d *>(P(0));
  vk_tmaterial3dtexture *texture = static_cast<vk_tmaterial3dtexture *>(P(1));
  uint32_t *picture = static_cast<uint32_t *>(P(2));
  int edge = I(3), size = I(4);
  if (material == nullptr || texture == nullptr || picture == nullptr || edge < 1 || edge > 4096 || size < 1 ||
      size > 1024 || (size & (size - 1)) != 0 || !holds(material, sizeof *material) ||
      !holds(texture, sizeof *texture) || !holds(picture, static_cast<int64_t>(edge) * edge * 4))
    return -1;
  vk_material3d_setpicture(material, texture, picture, edge, size, I(5));
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_material3d_ginstall", vk_material3d_ginstall),
    vk_pim_bindint("vk_material3d_setpicture", setpicture),
    vk_pim_bindint("vk_material3d_render3dloadmaterial", callmaterials<vk_material3d_render3dloadmaterial>),
    vk_pim_bindint("vk_material3d_render3dunloadmaterial", callmaterials<vk_material3d_render3dunloadmaterial>),
};

}  // namespace

int vk_material3d_importcb() { return vk_pim_importmodule("vk_material3d", table, sizeof table / sizeof table[0]); }
int vk_material3d_ginstall() { return vk_material3d_importcb(); }
