// The script operations of the scrolling texts.
#include "script/vk_pimscript.h"
#include "ui/vk_scrolltext.h"

namespace {

using namespace vk_pimscript;

// The text font may be null; the operation itself reports a null title font.
int setfont() {
  vk_scrolltext_setfont(static_cast<vk_tfont *>(P(0)), static_cast<vk_tfont *>(P(1)));
  return 0;
}
// The target is a template parameter, so each instance is a function without arguments that the
// table can bind.
template <void (*op)(const uint16_t *)>
int unicode() {
  // No null test is needed: both operations bound this way end in insert, which turns a null text
  // into an empty line.
  op(U(0));
  return 0;
}

// The setters that take fonts or 16-bit text go through the wrappers above; the other entries bind
// the operation directly.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_scrolltext_ginstall", vk_scrolltext_ginstall),
    VK_PIMAUTO(vk_scrolltext_install),
    VK_PIMAUTO(vk_scrolltext_uninstall),
    VK_PIMAUTO(vk_scrolltext_settype),
    vk_pim_bindint("vk_scrolltext_setfont", setfont),
    VK_PIMAUTO(vk_scrolltext_setviewport),
    VK_PIMAUTO(vk_scrolltext_inserttitlelocaleid),
    VK_PIMAUTO(vk_scrolltext_inserttitlestr),
    vk_pim_bindint("vk_scrolltext_inserttitleunicode", unicode<vk_scrolltext_inserttitleunicode>),
    VK_PIMAUTO(vk_scrolltext_inserttextlocaleid),
    VK_PIMAUTO(vk_scrolltext_inserttextstr),
    vk_pim_bindint("vk_scrolltext_inserttextunicode", unicode<vk_scrolltext_inserttextunicode>),
    VK_PIMAUTO(vk_scrolltext_enable),
    VK_PIMAUTO(vk_scrolltext_disable),
    VK_PIMAUTO(vk_scrolltext_isenabled),
    VK_PIMAUTO(vk_scrolltext_restart),
    VK_PIMAUTO(vk_scrolltext_haslooped),
    VK_PIMAUTO(vk_scrolltext_display),
};

}  // namespace

// The count comes from the table itself, so a new entry needs no other change here.
int vk_scrolltext_importcb() { return vk_pim_importmodule("vk_scrolltext", table, sizeof table / sizeof table[0]); }
int vk_scrolltext_ginstall() { return vk_scrolltext_importcb(); }
