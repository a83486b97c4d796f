// The script operations of the in-game interfaces.
#include <cstring>

#include "core/vk_objectscript.h"
#include "script/vk_pimscript.h"
#include "ui/vk_interface.h"

namespace {

using namespace vk_pimscript;

// Exposes the interface operations to scripts as one module. Most table rows bind an operation
// directly, while the hand-written wrappers fetch their arguments by position, deal with a null
// interface before anything else and then call the matching vk_interface function. Importing hands
// the whole table to the script engine, and the install entry point does nothing beyond that
// import.
vk_tinterface *object(int n) { return static_cast<vk_tinterface *>(P(n)); }

// (interface, base): the base may be null (a 2D interface needs none).
template <typename R, R (*op)(vk_tinterface *, vk_tbase *)>
int stage() {
  // The operation is a template argument, so each instantiation is a function without parameters,
  // the shape a table row needs. One body serves all four install and uninstall stages.
  vk_tinterface *itf = object(0);
  VK_PIMSCRIPT_NULL(itf, 0);
  // A void operation has no result to pass on, so the script gets 0: stage<void,
  // vk_interface_preinstall> answers 0, stage<int, vk_interface_install> answers what the
  // operation returned. The choice is made at compile time because returning a void call from an
  // int function would not compile.
  if constexpr (std::is_void<R>::value) {
    op(itf, static_cast<vk_tbase *>(P(1)));
    return 0;
  } else {
    return op(itf, static_cast<vk_tbase *>(P(1)));
  }
}

// A null document is allowed: the interface then has no widgets.
int setgrapheditor() {
  vk_tinterface *itf = object(0);
  VK_PIMSCRIPT_NULL(itf, 0);
  vk_interface_setgrapheditor(itf, static_cast<vk_tgrapheditor *>(P(1)));
  return 0;
}

int getnamedwidget() {
  vk_tinterface *itf = object(0);
  // The null case passes -1 here, where the other wrappers pass 0.
  VK_PIMSCRIPT_NULL(itf, -1);
  S name(1);
  return vk_interface_getnamedwidget(itf, name);
}

int widgetsetunicodetext() {
  vk_tinterface *itf = object(0);
  VK_PIMSCRIPT_NULL(itf, 0);
  vk_interface_widgetsetunicodetext(itf, I(1), U(2));
  return 0;
}

// The label's text goes into the script's string only when the string can hold it.
int widgetgettext() {
  vk_tinterface *itf = object(0);
  VK_PIMSCRIPT_NULL(itf, 0);
  vk_tstring text;
  if (!vk_interface_widgetgettext(itf, I(1), text)) return 0;
  char *d = C(2);
  // The size leaves out the terminator, so n + 1 bytes are needed: "Play" gives n = 4 and copies
  // 5. A text that does not fit is not shortened; the script's string stays as it was, and the
  // result is 0 either way.
  int n = vk_str_getsize(text);
  if (d == nullptr || !holds(d, n + 1)) return 0;
  memcpy(d, text, static_cast<size_t>(n) + 1);
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_interface_ginstall", vk_interface_ginstall),
    VK_PIMAUTO(vk_interface_new),
    VK_PIMAUTO(vk_interface_free),
    VK_PIMAUTO(vk_interface_addref),
    VK_PIMAUTO(vk_interface_getref),
    VK_PIMAUTO(vk_interface_getparentclass),
    vk_pim_bindint("vk_interface_setparentclass",
                   vk_objectscript::setparentclass<vk_tinterface, vk_interface_setparentclass>),
    VK_PIMAUTO(vk_interface_getname),
    VK_PIMAUTO(vk_interface_setname),
    VK_PIMAUTO(vk_interface_getgrapheditor),
    vk_pim_bindint("vk_interface_setgrapheditor", setgrapheditor),
    VK_PIMAUTO(vk_interface_getinputmode),
    VK_PIMAUTO(vk_interface_setinputmode),
    VK_PIMAUTO(vk_interface_setbackground),
    VK_PIMAUTO(vk_interface_setanim),
    VK_PIMAUTO(vk_interface_getselectedwidget),
    VK_PIMAUTO(vk_interface_setselectedwidget),
    VK_PIMAUTO(vk_interface_getactivatedwidget),
    VK_PIMAUTO(vk_interface_setactivatedwidget),
    vk_pim_bindint("vk_interface_preinstall", stage<void, vk_interface_preinstall>),
    vk_pim_bindint("vk_interface_install", stage<int, vk_interface_install>),
    vk_pim_bindint("vk_interface_uninstall", stage<void, vk_interface_uninstall>),
    vk_pim_bindint("vk_interface_postuninstall", stage<void, vk_interface_postuninstall>),
    VK_PIMAUTO(vk_interface_manage),
    VK_PIMAUTO(vk_interface_display),
    VK_PIMAUTO(vk_interface_getnbwidget),
    vk_pim_bindint("vk_interface_getnamedwidget", getnamedwidget),
    VK_PIMAUTO(vk_interface_widgetgetattribute),
    VK_PIMAUTO(vk_interface_widgetsetattribute),
    VK_PIMAUTO(vk_interface_widgetgetcolor),
    VK_PIMAUTO(vk_interface_widgetsetcolor),
    VK_PIMAUTO(vk_interface_widgetenable),
    VK_PIMAUTO(vk_interface_widgetisenabled),
    VK_PIMAUTO(vk_interface_widgethide),
    VK_PIMAUTO(vk_interface_widgetishidden),
    VK_PIMAUTO(vk_interface_widgetgetname),
    VK_PIMAUTO(vk_interface_widgetgettype),
    VK_PIMAUTO(vk_interface_widgetgetunicodetext),
    vk_pim_bindint("vk_interface_widgetsetunicodetext", widgetsetunicodetext),
    vk_pim_bindint("vk_interface_widgetgettext", widgetgettext),
    VK_PIMAUTO(vk_interface_widgetsettext),
    VK_PIMAUTO(vk_interface_widgetgetvalue),
    VK_PIMAUTO(vk_interface_widgetsetvalue),
    VK_PIMAUTO(vk_interface_widgetgetmaterial),
    VK_PIMAUTO(vk_interface_widgetsetmaterial),
};
// Adding or dropping a row stops the build until this count is changed with it.
static_assert(sizeof table / sizeof table[0] == 45, "the interface module binds 45 operations");

}  // namespace

// The row count is computed from the array, so a new row is registered without a change here.
int vk_interface_importcb() { return vk_pim_importmodule("vk_interface", table, sizeof table / sizeof table[0]); }
int vk_interface_ginstall() { return vk_interface_importcb(); }
