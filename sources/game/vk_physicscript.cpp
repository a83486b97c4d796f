// The physics bodies' script operations and their joins to the game base and the actors.
#include "core/vk_objectscript.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_physic.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// An unchecked cast of script argument n; the caller has to test for null.
vk_tphysic *body(int n) { return static_cast<vk_tphysic *>(P(n)); }

// A null actor detaches the body.
int setactor() {
  // Only the body must be non-null; the actor goes through as it is, since null has a meaning
  // there.
  VK_PIMSCRIPT_NULL(body(0), 0);
  vk_physic_setactor(body(0), static_cast<vk_tactor *>(P(1)));
  return 0;
}

// setactor and the parent-class setter are bound under explicit names, and uninstall goes through
// call0, which wraps a function that takes no arguments.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_physic_ginstall", vk_physic_ginstall),
    VK_PIMAUTO(vk_physic_install),
    vk_pim_bindint("vk_physic_uninstall", call0<vk_physic_uninstall>),
    VK_PIMAUTO(vk_physic_new),
    VK_PIMAUTO(vk_physic_free),
    VK_PIMAUTO(vk_physic_addref),
    VK_PIMAUTO(vk_physic_getref),
    VK_PIMAUTO(vk_physic_getparentclass),
    vk_pim_bindint("vk_physic_setparentclass",
                   vk_objectscript::setparentclass<vk_tphysic, vk_physic_setparentclass>),
    VK_PIMAUTO(vk_physic_getactor),
    vk_pim_bindint("vk_physic_setactor", setactor),
    VK_PIMAUTO(vk_physic_gettype),
    VK_PIMAUTO(vk_physic_settype),
    VK_PIMAUTO(vk_physic_getgravity),
    VK_PIMAUTO(vk_physic_setgravity),
};

// Lets the base step actors without knowing about bodies: an actor with no body is passed over.
void managebody(vk_tactor *actor) {
  if (actor && actor->physic) vk_physic_manage(actor->physic);
}

}  // namespace

int vk_physic_importcb() { return vk_pim_importmodule("vk_physic", table, sizeof table / sizeof table[0]); }
int vk_physic_ginstall() { return vk_physic_importcb(); }

void vk_physic_connect() {
  // Zeroed first, so the entries other than the three physics ones are handed over as null.
  vk_tbaseservices s{};
  s.physicinstall = vk_physic_install;
  s.physicuninstall = vk_physic_uninstall;
  s.physicmanage = managebody;
  vk_base_setservices(&s);
  vk_tactorhooks a = *vk_actor_gethooks();  // an entry left null would go back to its stand-in
  // An actor that lets go of its body thereby drops one reference; a body with other holders lives
  // on.
  a.freephysic = vk_physic_free;
  vk_actor_sethooks(&a);
}
