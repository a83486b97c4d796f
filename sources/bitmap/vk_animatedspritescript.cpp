// Script operations of the animated sprites. A sprite argument counts only when it is a sprite
// that lives now: any other address is taken as null, reported, and the operation gives 0.
#include "bitmap/vk_animatedsprite.h"
#include "script/vk_pimscript.h"

namespace vk_pimscript {

// The liveness test runs once, in the constructor, so get and ok report the state at that moment
// and do not look the sprite up again.
template <>
struct Arg<vk_tanimatedsprite *> {
  vk_tanimatedsprite *p;
  explicit Arg(int n) {
    void *v = P(n);
    // The test looks the address up in the set of live sprites and does not read through it, so a
    // stale or arbitrary word can be tested; the cast follows only on a match.
    p = vk_animatedsprite_isanimatedsprite(v) ? static_cast<vk_tanimatedsprite *>(v) : nullptr;
  }
  vk_tanimatedsprite *get() { return p; }
  bool ok() const { return p != nullptr; }
};

}  // namespace vk_pimscript

namespace {

using namespace vk_pimscript;

// The pointer outlives the temporary Arg, but no reference is added: the caller only borrows the
// sprite.
vk_tanimatedsprite *sprite(int n) { return Arg<vk_tanimatedsprite *>(n).get(); }

int ginstall() { return vk_animatedsprite_importcb(); }

int setparentclass() {
  vk_tanimatedsprite *s = sprite(0);
  VK_PIMSCRIPT_NULL(s, 0);
  // Argument 2 arrives as a data pointer and goes through a word to become a function pointer of
  // the callback's type.
  vk_animatedsprite_setparentclass(s, P(1), vk_fncast<vk_tdeleteparentclass>(vk_wordtofn(vk_ptrtoword(P(2)))));
  return 0;
}

// The savers of this system read their arguments and write nothing.
int save() {
  vk_tanimatedsprite *s = sprite(0);
  S name(1);
  VK_PIMSCRIPT_NULL(s, 0);
  return 0;
}
int savechunck() {
  vk_tanimatedsprite *s = sprite(0);
  I(1);
  VK_PIMSCRIPT_NULL(s, 0);
  return 0;
}

int insertbitmap() {
  vk_tanimatedsprite *s = sprite(0);
  void *bitmap = P(1);
  int crunch = I(2), quantization = I(3);
  VK_PIMSCRIPT_NULL(s, 0);
  // The bitmap is cast without a liveness test, as the callee ignores its parameters. A live
  // sprite therefore gives -1, a null one 0.
  return vk_animatedsprite_insertbitmap(s, static_cast<vk_tbitmap *>(bitmap), crunch, quantization);
}

// The hand-written wrappers above are bound by bindint under their script names; save and
// savechunck exist only here, with no C++ function of that name.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_animatedsprite_ginstall", ginstall),
    VK_PIMAUTO(vk_animatedsprite_getparentclass),
    vk_pim_bindint("vk_animatedsprite_setparentclass", setparentclass),
    VK_PIMAUTO(vk_animatedsprite_new),
    VK_PIMAUTO(vk_animatedsprite_load),
    VK_PIMAUTO(vk_animatedsprite_loadchunck),
    vk_pim_bindint("vk_animatedsprite_save", save),
    vk_pim_bindint("vk_animatedsprite_savechunck", savechunck),
    VK_PIMAUTO(vk_animatedsprite_free),
    VK_PIMAUTO(vk_animatedsprite_addref),
    VK_PIMAUTO(vk_animatedsprite_getref),
    VK_PIMAUTO(vk_animatedsprite_copy),
    VK_PIMAUTO(vk_animatedsprite_getname),
    VK_PIMAUTO(vk_animatedsprite_setname),
    VK_PIMAUTO(vk_animatedsprite_getfreq),
    VK_PIMAUTO(vk_animatedsprite_setfreq),
    VK_PIMAUTO(vk_animatedsprite_isinverseanim),
    VK_PIMAUTO(vk_animatedsprite_setinverseanim),
    VK_PIMAUTO(vk_animatedsprite_initiate),
    VK_PIMAUTO(vk_animatedsprite_manage),
    VK_PIMAUTO(vk_animatedsprite_getcurrentcounter),
    VK_PIMAUTO(vk_animatedsprite_setcurrentcounter),
    VK_PIMAUTO(vk_animatedsprite_getcurrentindex),
    VK_PIMAUTO(vk_animatedsprite_setcurrentindex),
    VK_PIMAUTO(vk_animatedsprite_islooped),
    VK_PIMAUTO(vk_animatedsprite_getcurrentbitmap),
    vk_pim_bindint("vk_animatedsprite_insertbitmap", insertbitmap),
    VK_PIMAUTO(vk_animatedsprite_getnbbitmap),
};

}  // namespace

int vk_animatedsprite_importcb() {
  // The row count comes from the array itself, so a new operation needs only its row in the table.
  return vk_pim_importmodule("vk_animatedsprite", table, static_cast<int>(sizeof table / sizeof table[0]));
}
int vk_animatedsprite_ginstall() { return vk_animatedsprite_importcb(); }
