// The players' script operations. The frame step and the dispatch are the base frame's, not bound.
#include "core/vk_objectscript.h"
#include "game/vk_actor.h"
#include "game/vk_player.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The cast checks nothing at run time, so argument n has to be a player already.
vk_tplayer *playerarg(int n) { return static_cast<vk_tplayer *>(P(n)); }

// A null actor links nothing (an actor without an automaton neither).
int setactor() {
  VK_PIMSCRIPT_NULL(playerarg(0), 0);
  // Argument 0 is the player and argument 1 the actor, the order a script must pass them in.
  vk_player_setactor(playerarg(0), static_cast<vk_tactor *>(P(1)));
  return 0;
}

// Expanded once per name in VK_PLAYER_KEYS, so up gives vk_player_getkeyup; the trailing comma
// lets the rows follow one another in the table, and a name added to that list is bound with no
// edit here.
#define VK_PLAYER_BINDKEY(k) VK_PIMAUTO(vk_player_getkey##k),
#define VK_PLAYER_BINDSETKEY(k) VK_PIMAUTO(vk_player_setkey##k),

// Holds 35 rows: 17 written out and 9 getters plus 9 setters from the key list.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_player_ginstall", vk_player_ginstall),
    VK_PIMAUTO(vk_player_new),
    VK_PIMAUTO(vk_player_free),
    VK_PIMAUTO(vk_player_addref),
    VK_PIMAUTO(vk_player_getref),
    VK_PIMAUTO(vk_player_getparentclass),
    vk_pim_bindint("vk_player_setparentclass",
                   vk_objectscript::setparentclass<vk_tplayer, vk_player_setparentclass>),
    VK_PIMAUTO(vk_player_getactor),
    vk_pim_bindint("vk_player_setactor", setactor),
    VK_PIMAUTO(vk_player_getflag),
    VK_PIMAUTO(vk_player_getstate),
    VK_PIMAUTO(vk_player_setstate),
    VK_PIMAUTO(vk_player_enable),
    VK_PIMAUTO(vk_player_disable),
    VK_PIMAUTO(vk_player_isenabled),
    VK_PIMAUTO(vk_player_setheadangxlimit),
    VK_PLAYER_KEYS(VK_PLAYER_BINDKEY)
    VK_PLAYER_KEYS(VK_PLAYER_BINDSETKEY)
    VK_PIMAUTO(vk_player_ressurect),
};

}  // namespace

// The row count comes from the array's size, so it follows the table when rows change.
int vk_player_importcb() { return vk_pim_importmodule("vk_player", table, sizeof table / sizeof table[0]); }
// Also a row of the table it imports, so a script can call it by name.
int vk_player_ginstall() { return vk_player_importcb(); }
