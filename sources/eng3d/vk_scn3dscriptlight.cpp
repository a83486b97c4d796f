// The script operations of scene lighting, clips, install, collision and copies. They join the
// scene module's table.
#include "eng3d/vk_scn3dintern.h"
#include "eng3d/vk_scn3dsector.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Argument 0 of the running operation, taken as the scene. It may be null, so each handler below
// tests it before anything else.
vk_tscn3d *scene() { return static_cast<vk_tscn3d *>(P(0)); }

// The static lights take a sector octree that may be null.
template <void (*op)(vk_tscn3d *, vk_toctree *, float, float, float, vk_tmatrix *, int, int, int, float, float, float,
                     float)>
int staticlight() {
  // The scene and the matrix are both required, while the octree in argument 1 goes on untested
  // because null is a valid value for it. The matrix is argument 5, after the three floats, and
  // the order of the reads follows the signature of op.
  VK_PIMSCRIPT_NULL(scene(), 0);
  auto *matrix = static_cast<vk_tmatrix *>(P(5));
  VK_PIMSCRIPT_NULL(matrix, 0);
  op(scene(), static_cast<vk_toctree *>(P(1)), F(2), F(3), F(4), matrix, I(6), I(7), I(8), F(9), F(10), F(11), F(12));
  return 0;
}

// Clip edits whose clip or key array may be null (they then do nothing).
int insertanim() {
  VK_PIMSCRIPT_NULL(scene(), 0);
  // Only the scene is tested here. The clip in argument 2 may be null and is passed on as it is.
  vk_scn3d_insertanim(scene(), I(1), static_cast<vk_tscn3d *>(P(2)));
  return 0;
}
int insertcameraanim() {
  VK_PIMSCRIPT_NULL(scene(), 0);
  vk_scn3d_insertcameraanim(scene(), I(1), static_cast<vk_tscn3d *>(P(2)));
  return 0;
}
int insertcameraanimarray() {
  VK_PIMSCRIPT_NULL(scene(), 0);
  // Arguments 1 and 2 are integers and argument 3 is the key array, which may be null.
  vk_scn3d_insertcameraanimarray(scene(), I(1), I(2), static_cast<vk_tquatern *>(P(3)));
  return 0;
}

// The world may be null (no portal, no octree: the tests then let everything through).
int displaysector() {
  VK_PIMSCRIPT_NULL(scene(), 0);
  // The world stays an untyped pointer, since this module lies below the world module; the sector
  // tests registered from there give it a meaning.
  vk_scn3d_displaysector(scene(), F(1), F(2), F(3), F(4), P(5), I(6));
  return 0;
}

// The rows bound by hand are those whose wrapper above lets one pointer argument be null. A new
// operation with such an argument needs a wrapper too.
const vk_tpimbinding kbindings[] = {
    VK_PIMAUTO(vk_scn3d_setenvlightcolor),
    VK_PIMAUTO(vk_scn3d_clearlight),
    VK_PIMAUTO(vk_scn3d_addambient),
    VK_PIMAUTO(vk_scn3d_mulambient),
    VK_PIMAUTO(vk_scn3d_addambientdst),
    VK_PIMAUTO(vk_scn3d_mulambientdst),
    vk_pim_bindint("vk_scn3d_addambientstatic", staticlight<vk_scn3d_addambientstatic>),
    vk_pim_bindint("vk_scn3d_addomnistatic", staticlight<vk_scn3d_addomnistatic>),
    VK_PIMAUTO(vk_scn3d_addomnidst),
    VK_PIMAUTO(vk_scn3d_addparallelomnidst),
    VK_PIMAUTO(vk_scn3d_updatenbmaxanim),
    vk_pim_bindint("vk_scn3d_insertanim", insertanim),
    VK_PIMAUTO(vk_scn3d_deleteanim),
    VK_PIMAUTO(vk_scn3d_freeanim),
    vk_pim_bindint("vk_scn3d_insertcameraanimarray", insertcameraanimarray),
    vk_pim_bindint("vk_scn3d_insertcameraanim", insertcameraanim),
    VK_PIMAUTO(vk_scn3d_insertcameraanimangle),
    VK_PIMAUTO(vk_scn3d_getcameraanimangle),
    VK_PIMAUTO(vk_scn3d_deletecameraanim),
    VK_PIMAUTO(vk_scn3d_freecameraanim),
    VK_PIMAUTO(vk_scn3d_setcamera),
    VK_PIMAUTO(vk_scn3d_calculatebox),
    VK_PIMAUTO(vk_scn3d_calculatesphere),
    VK_PIMAUTO(vk_scn3d_install),
    VK_PIMAUTO(vk_scn3d_testcol3dcylindersrc),
    VK_PIMAUTO(vk_scn3d_testcol3dcylinderdst),
    VK_PIMAUTO(vk_scn3d_testcol3dspheresrc),
    VK_PIMAUTO(vk_scn3d_testcol3dspheredst),
    VK_PIMAUTO(vk_scn3d_copy),
    VK_PIMAUTO(vk_scn3d_mergeobj3d),
    VK_PIMAUTO(vk_scn3d_insertobj3d),
    VK_PIMAUTO(vk_scn3d_setcustommatrixtype),
    VK_PIMAUTO(vk_scn3d_getnamedmaterial3d),
    VK_PIMAUTO(vk_scn3d_iswelded),
    vk_pim_bindint("vk_scn3d_displaysector", displaysector),
};

}  // namespace

namespace vk_scn3dintern {

// The table has static storage, so the pointer stays valid after the call. The count comes from
// the array itself, and a row added above needs no change here.
const vk_tpimbinding *lightbindings(int *count) {
  *count = static_cast<int>(sizeof kbindings / sizeof kbindings[0]);
  return kbindings;
}

}  // namespace vk_scn3dintern
