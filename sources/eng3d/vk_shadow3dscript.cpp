// The script operations of planar shadows.
#include "eng3d/vk_shadow3d.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The camera matrix of a script: null (no rotation) or nine floats of its memory.
bool cameramatrix(int n, const vk_tmatrix **matrix) {
  *matrix = static_cast<const vk_tmatrix *>(P(n));
  // A matrix that is not null must lie wholly inside the script's memory, all of its bytes, before
  // native code may read it. On failure the error is raised and the caller returns without
  // drawing.
  if (*matrix && !holds(*matrix, sizeof(vk_tmatrix))) {
    vk_pim_executionerror(VK_HERE);
    return false;
  }
  return true;
}

int projectsrc() {
  const vk_tmatrix *matrix;
  if (!cameramatrix(3, &matrix)) return 0;
  vk_tscn3d *scene = static_cast<vk_tscn3d *>(P(5));
  VK_PIMSCRIPT_NULL(scene, 0);
  // Argument 4 is the object's number and 5 the scene; the plane's point, its normal, the light
  // and its radius follow from 6 to 15.
  vk_shadow3d_projectsrc(F(0), F(1), F(2), matrix, I(4), scene, F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13),
                         F(14), F(15));
  return 0;
}

int projectdst() {
  const vk_tmatrix *matrix;
  if (!cameramatrix(3, &matrix)) return 0;
  // With no object number, the scene is argument 4 and the rest sits one place lower than in
  // projectsrc.
  vk_tscn3d *scene = static_cast<vk_tscn3d *>(P(4));
  VK_PIMSCRIPT_NULL(scene, 0);
  vk_shadow3d_projectdst(F(0), F(1), F(2), matrix, scene, F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13),
                         F(14));
  return 0;
}

// The two projections go through the wrappers above, which check the matrix and the scene first.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_shadow3d_ginstall", vk_shadow3d_ginstall),
    VK_PIMAUTO(vk_shadow3d_getprecision),
    VK_PIMAUTO(vk_shadow3d_setprecision),
    VK_PIMAUTO(vk_shadow3d_getcollisionid),
    VK_PIMAUTO(vk_shadow3d_setcollisionid),
    VK_PIMAUTO(vk_shadow3d_getmaterial),
    VK_PIMAUTO(vk_shadow3d_setmaterial),
    VK_PIMAUTO(vk_shadow3d_getrender),
    VK_PIMAUTO(vk_shadow3d_setrender),
    VK_PIMAUTO(vk_shadow3d_getcolor),
    VK_PIMAUTO(vk_shadow3d_setcolor),
    vk_pim_bindint("vk_shadow3d_projectsrc", projectsrc),
    vk_pim_bindint("vk_shadow3d_projectdst", projectdst),
};
static_assert(sizeof table / sizeof table[0] == 13, "the module binds 13 operations");

}  // namespace

int vk_shadow3d_importcb() { return vk_pim_importmodule("vk_shadow3d", table, sizeof table / sizeof table[0]); }
// Also a row of the table it registers, so a script can call it by name.
int vk_shadow3d_ginstall() { return vk_shadow3d_importcb(); }
