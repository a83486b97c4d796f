// Script operations of the window toolkit: install, theme colours, the console and its printing.
#include "script/vk_pimscript.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"

namespace {

using namespace vk_pimscript;

template <void (*op)(const char *, int)>
int textcolour() {
  op(S(0), I(1));
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_winbox_ginstall", vk_winbox_ginstall),
    VK_PIMAUTO(vk_winbox_install),
    VK_PIMAUTO(vk_winbox_uninstall),
    VK_PIMAUTO(vk_winbox_getcolor0),
    VK_PIMAUTO(vk_winbox_getcolor1),
    VK_PIMAUTO(vk_winbox_getcolor2),
    VK_PIMAUTO(vk_winbox_getcolor3),
    VK_PIMAUTO(vk_winbox_getcolor4),
    VK_PIMAUTO(vk_winbox_printconsol),
    vk_pim_bindint("vk_winbox_printcolorconsol", textcolour<vk_winbox_printcolorconsol>),
    vk_pim_bindint("vk_winbox_printdirectconsol", textcolour<vk_winbox_printdirectconsol>),
    VK_PIMAUTO(vk_winbox_print),
    VK_PIMAUTO(vk_winbox_printint),
    VK_PIMAUTO(vk_winbox_printhex),
    VK_PIMAUTO(vk_winbox_printfloat),
    vk_pim_bindint("vk_winbox_printvoid",
                   [] {
                     vk_winbox_printvoid(S(0), P(1));
                     return 0;
                   }),
    VK_PIMAUTO(vk_winbox_getconsolnbline),
    vk_pim_bindint("vk_winbox_getconsolline",
                   [] {
                     // The line's 70 characters and a zero go into the caller's text variable.
                     char *line = C(1);
                     if (line == nullptr || !holds(line, vk_winbox_consolnbchar + 1)) {
                       vk_pim_executionerror(VK_HERE);
                       return 0;
                     }
                     int colour = 0;
                     vk_winbox_getconsolline(I(0), line, &colour);
                     out(2, colour);
                     return 0;
                   }),
    vk_pim_bindint("vk_winbox_setconsolline",
                   [] {
                     vk_winbox_setconsolline(I(0), S(1), I(2));
                     return 0;
                   }),
    VK_PIMAUTO(vk_winbox_clearconsol),
    VK_PIMAUTO(vk_winbox_showconsol),
    VK_PIMAUTO(vk_winbox_showdirectconsol),
    VK_PIMAUTO(vk_winbox_directconsol),
};

}  // namespace

int vk_winbox_importcb() { return vk_pim_importmodule("vk_winbox", table, sizeof table / sizeof table[0]); }
int vk_winbox_ginstall() { return vk_winbox_importcb(); }
