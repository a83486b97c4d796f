// Script operations of the localizer and its import callback.
#include "script/vk_pimscript.h"
#include "sound/vk_localizer.h"

namespace {

using namespace vk_pimscript;

// Lists the localizer operations a script can call, each pairing a script-visible name with the
// code that runs for it. Entries made with VK_PIMAUTO bind an operation directly, while the
// lambdas fetch their own parameters through I, U and P and adapt the result to what the binding
// expects. The import callback below hands the whole table to the script module.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_localizer_ginstall", vk_localizer_ginstall),
    VK_PIMAUTO(vk_localizer_install),
    VK_PIMAUTO(vk_localizer_uninstall),
    VK_PIMAUTO(vk_localizer_load),
    VK_PIMAUTO(vk_localizer_free),
    VK_PIMAUTO(vk_localizer_getnbid),
    VK_PIMAUTO(vk_localizer_getidname),
    VK_PIMAUTO(vk_localizer_setidname),
    VK_PIMAUTO(vk_localizer_getnamedid),
    VK_PIMAUTO(vk_localizer_getsound),
    VK_PIMAUTO(vk_localizer_setsound),
    vk_pim_bindvoid("vk_localizer_getunicode", [] { return static_cast<void *>(vk_localizer_getunicode(I(0))); }),
    vk_pim_bindint("vk_localizer_setunicode",
                   [] {
                     // The slots follow the script call's argument order: slot 0 is an integer and
                     // slot 1 the unicode text. The wrapper supplies the integer result that an
                     // int binding needs.
                     vk_localizer_setunicode(I(0), U(1));
                     return 0;
                   }),
    VK_PIMAUTO(vk_localizer_gettime),
    VK_PIMAUTO(vk_localizer_settime),
    // The script form requires an actor.
    vk_pim_bindint("vk_localizer_newsubtitle",
                   [] {
                     // The actor is fetched into a local so that it can be checked before the
                     // localizer receives it; keep the check ahead of the call.
                     void *actor = P(0);
                     VK_PIMSCRIPT_NULL(actor, 0);
                     vk_localizer_newsubtitle(actor, I(1), I(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_localizer_newunicodesubtitle",
                   [] {
                     // This form takes no actor, so the text is in slot 0 and the integer in slot
                     // 1, not in slots 1 and 2 as above.
                     vk_localizer_newunicodesubtitle(U(0), I(1));
                     return 0;
                   }),
    VK_PIMAUTO(vk_localizer_displaysubtitle),
    VK_PIMAUTO(vk_localizer_getcurrentsubtitle),
    vk_pim_bindvoid("vk_localizer_getcurrentunicodesubtitle",
                    [] { return static_cast<void *>(vk_localizer_getcurrentunicodesubtitle()); }),
    VK_PIMAUTO(vk_localizer_deletecurrentsubtitle),
    VK_PIMAUTO(vk_localizer_deleteallactivesubtitle),
    VK_PIMAUTO(vk_localizer_getprefix),
    VK_PIMAUTO(vk_localizer_setprefix),
    VK_PIMAUTO(vk_localizer_getflag),
    VK_PIMAUTO(vk_localizer_setflag),
    VK_PIMAUTO(vk_localizer_getsubtitlefont),
    vk_pim_bindint("vk_localizer_setsubtitlefont",
                   [] {
                     vk_localizer_setsubtitlefont(static_cast<vk_tfont *>(P(0)));
                     return 0;
                   }),
    VK_PIMAUTO(vk_localizer_getsubtitlecolor),
    VK_PIMAUTO(vk_localizer_setsubtitlecolor),
    VK_PIMAUTO(vk_localizer_getsubtitlepos),
    VK_PIMAUTO(vk_localizer_setsubtitlepos),
    VK_PIMAUTO(vk_localizer_getsubtitlealign),
    VK_PIMAUTO(vk_localizer_setsubtitlealign),
    VK_PIMAUTO(vk_localizer_getsubtitlemaxsize),
    VK_PIMAUTO(vk_localizer_setsubtitlemaxsize),
};

}  // namespace

// The count is derived from the array itself, so a new entry needs no other edit. This works
// because table is a true array here; through a pointer the division would give a wrong count.
int vk_localizer_importcb() { return vk_pim_importmodule("vk_localizer", table, sizeof table / sizeof table[0]); }
int vk_localizer_ginstall() { return vk_localizer_importcb(); }
