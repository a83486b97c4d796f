// The script operations of the fast collision meshes.
#include "core/vk_objectscript.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_worldscript.h"

namespace {

using namespace vk_pimscript;

// Gives scripts the fast collision mesh operations. The table pairs each script name with the
// function that answers it, and the import callback installs the mesh support before handing the
// table to the script system. Entries for building and writing answer a constant without touching
// a mesh: -1 for the two inserts, 0 for the others. The install operation bound here runs the same
// import callback again.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_fastcol3d_ginstall", vk_fastcol3d_ginstall),
    VK_PIMAUTO(vk_fastcol3d_new),
    VK_PIMAUTO(vk_fastcol3d_load),
    VK_PIMAUTO(vk_fastcol3d_loadchunck),
    VK_PIMAUTO(vk_fastcol3d_free),
    VK_PIMAUTO(vk_fastcol3d_addref),
    VK_PIMAUTO(vk_fastcol3d_getref),
    VK_PIMAUTO(vk_fastcol3d_getparentclass),
    vk_pim_bindint("vk_fastcol3d_setparentclass",
                   vk_objectscript::setparentclass<vk_tfastcol3d, vk_fastcol3d_setparentclass>),
    VK_PIMAUTO(vk_fastcol3d_getnbpoint),
    VK_PIMAUTO(vk_fastcol3d_getnbface),
    VK_PIMAUTO(vk_fastcol3d_getpoint),
    VK_PIMAUTO(vk_fastcol3d_getfacepoint),
    VK_PIMAUTO(vk_fastcol3d_getfacepos),
    VK_PIMAUTO(vk_fastcol3d_testface),
    VK_PIMAUTO(vk_fastcol3d_projectpointtoface),
    VK_PIMAUTO(vk_fastcol3d_resettest),
    VK_PIMAUTO(vk_fastcol3d_test),
    VK_PIMAUTO(vk_fastcol3d_isfacelocked),
    VK_PIMAUTO(vk_fastcol3d_lockface),
    VK_PIMAUTO(vk_fastcol3d_getfacesector),
    VK_PIMAUTO(vk_fastcol3d_setfacesector),
    VK_PIMAUTO(vk_fastcol3d_getfaceuserid),
    VK_PIMAUTO(vk_fastcol3d_setfaceuserid),
    VK_PIMAUTO(vk_fastcol3d_getfaceuserpointer),
    vk_pim_bindint("vk_fastcol3d_setfaceuserpointer", [] {
      vk_tfastcol3d *m = static_cast<vk_tfastcol3d *>(P(0));
      VK_PIMSCRIPT_NULL(m, 0);
      // Arguments 1 and 2 are the face number and the pointer to store; a missing face is ignored
      // by the setter.
      vk_fastcol3d_setfaceuserpointer(m, I(1), P(2));
      return 0;
    }),
    vk_pim_bindint("vk_fastcol3d_save", vk_worldscript::checkedanswer<0>),
    vk_pim_bindint("vk_fastcol3d_savechunck", answer<0>),
    vk_pim_bindint("vk_fastcol3d_insertobj3d", answer<0>),
    vk_pim_bindint("vk_fastcol3d_insertpoint", answer<-1>),
    vk_pim_bindint("vk_fastcol3d_setpoint", answer<0>),
    vk_pim_bindint("vk_fastcol3d_insertface", answer<-1>),
    vk_pim_bindint("vk_fastcol3d_setfacepoint", answer<0>),
    vk_pim_bindint("vk_fastcol3d_build", answer<0>),
};

}  // namespace

// The install comes first, so worlds can already read their meshes when the first script operation
// runs. The entry count is taken from the table itself and follows added rows.
int vk_fastcol3d_importcb() {
  vk_fastcol3d_install();
  return vk_pim_importmodule("vk_fastcol3d", table, sizeof table / sizeof table[0]);
}
int vk_fastcol3d_ginstall() { return vk_fastcol3d_importcb(); }
