// The script operations of liquids.
#include "core/vk_objectscript.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_liquid.h"

namespace vk_pimscript {

// A liquid argument must be a liquid alive now: null, a freed one or any other address is an
// execution error.
template <>
struct Arg<vk_tliquid *> {
  // Exposes liquids to scripts and checks that each liquid argument is alive before it is used.
  // Operations bound automatically get that check from this argument type, while the handwritten
  // ones go through a small lookup that turns a dead address into null. Both rest on the live set
  // kept by the liquid code, so no record is read to decide. The import callback hands the
  // finished table to the script system.
  vk_tliquid *l;
  explicit Arg(int n) : l(static_cast<vk_tliquid *>(P(n))) {}
  vk_tliquid *get() { return l; }
  bool ok() const { return vk_liquid_islive(l) != 0; }
};

}  // namespace vk_pimscript

namespace {

using namespace vk_pimscript;

// Gives null for a dead address, so callers need only a null test.
vk_tliquid *liquid(int n) {
  vk_tliquid *l = static_cast<vk_tliquid *>(P(n));
  return vk_liquid_islive(l) ? l : nullptr;
}

int setparentclass() {
  vk_tliquid *l = liquid(0);
  VK_PIMSCRIPT_NULL(l, 0);
  vk_liquid_setparentclass(l, P(1), vk_objectscript::callback(2));
  return 0;
}

// 0 to 256 a side, else an execution error and the grid unchanged.
int setsubdiv() {
  vk_tliquid *l = liquid(0);
  // The liquid is tested first, so a dead one never reaches the grid change; both failures end in
  // the same error.
  if (l == nullptr || !vk_liquid_setsubdiv(l, I(1), I(2))) vk_pim_executionerror(VK_HERE);
  return 0;
}

// The base may be null (the liquid stays invisible).
int manage() {
  vk_tliquid *l = liquid(0);
  VK_PIMSCRIPT_NULL(l, 0);
  vk_liquid_manage(l, static_cast<vk_tbase *>(P(1)));
  return 0;
}
// A null base, or a liquid the last manage call left hidden, draws nothing.
int display() {
  vk_tliquid *l = liquid(0);
  VK_PIMSCRIPT_NULL(l, 0);
  vk_liquid_display(l, static_cast<vk_tbase *>(P(1)));
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_liquid_ginstall", vk_liquid_ginstall),
    VK_PIMAUTO(vk_liquid_new),
    VK_PIMAUTO(vk_liquid_free),
    VK_PIMAUTO(vk_liquid_addref),
    VK_PIMAUTO(vk_liquid_getref),
    VK_PIMAUTO(vk_liquid_getparentclass),
    vk_pim_bindint("vk_liquid_setparentclass", setparentclass),
    vk_pim_bindint("vk_liquid_setsubdiv", setsubdiv),
    VK_PIMAUTO(vk_liquid_getsubdiv),
    VK_PIMAUTO(vk_liquid_setpos),
    VK_PIMAUTO(vk_liquid_getpos),
    VK_PIMAUTO(vk_liquid_setsize),
    VK_PIMAUTO(vk_liquid_getsize),
    VK_PIMAUTO(vk_liquid_setdiffusecolor),
    VK_PIMAUTO(vk_liquid_getdiffusecolor),
    VK_PIMAUTO(vk_liquid_setspecularcolor),
    VK_PIMAUTO(vk_liquid_getspecularcolor),
    VK_PIMAUTO(vk_liquid_setdiffusematerial),
    VK_PIMAUTO(vk_liquid_getdiffusematerial),
    VK_PIMAUTO(vk_liquid_setspecularmaterial),
    VK_PIMAUTO(vk_liquid_getspecularmaterial),
    VK_PIMAUTO(vk_liquid_setwavesize),
    VK_PIMAUTO(vk_liquid_getwavesize),
    VK_PIMAUTO(vk_liquid_setscroll),
    VK_PIMAUTO(vk_liquid_getscroll),
    vk_pim_bindint("vk_liquid_manage", manage),
    vk_pim_bindint("vk_liquid_display", display),
};
// Adding or removing a row means changing this number too.
static_assert(sizeof table / sizeof table[0] == 27, "the liquid module binds 27 operations");

}  // namespace

int vk_liquid_importcb() { return vk_pim_importmodule("vk_liquid", table, sizeof table / sizeof table[0]); }
// Calling it from a script imports the same table again.
int vk_liquid_ginstall() { return vk_liquid_importcb(); }
