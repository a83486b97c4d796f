// Script operations of the keyboard, mouse, joystick and input mapping modules.
#include "bitmap/vk_bitmap.h"
#include "driver/vk_input.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Lists the input functions that scripts can call, one binding table for each of the keyboard,
// mouse, joystick and input mapping modules. An importcb function hands its table, with the
// module's name and the number of rows, to vk_pim_importmodule and returns that call's result. The
// matching ginstall only forwards to importcb, and is itself a row of the table, so scripts can
// call it as well. Nothing here keeps state; the work is done by the bound functions.
const vk_tpimbinding keyboardtable[] = {
    VK_PIMAUTO(vk_keyboard_ginstall),
    VK_PIMAUTO(vk_keyboard_install),
    VK_PIMAUTO(vk_keyboard_uninstall),
    VK_PIMAUTO(vk_keyboard_isinstalled),
    VK_PIMAUTO(vk_keyboard_gettable),
    VK_PIMAUTO(vk_keyboard_cleartable),
    VK_PIMAUTO(vk_keyboard_gettablevalue),
    VK_PIMAUTO(vk_keyboard_settablevalue),
    VK_PIMAUTO(vk_keyboard_gettranslation),
    VK_PIMAUTO(vk_keyboard_getinverttranslation),
    VK_PIMAUTO(vk_keyboard_settranslation),
    VK_PIMAUTO(vk_keyboard_getkey),
    VK_PIMAUTO(vk_keyboard_setkey),
    VK_PIMAUTO(vk_keyboard_virtualkeytokey),
    VK_PIMAUTO(vk_keyboard_inkey),
    VK_PIMAUTO(vk_keyboard_outkey),
    VK_PIMAUTO(vk_keyboard_getlastkey),
    VK_PIMAUTO(vk_keyboard_setlastkey),
};

// All rows but one go through VK_PIMAUTO. The cursor bitmap is bound by hand, with its name
// spelled out as a string, so a rename of that function has to be repeated in the string.
const vk_tpimbinding mousetable[] = {
    VK_PIMAUTO(vk_mouse_ginstall),
    VK_PIMAUTO(vk_mouse_install),
    VK_PIMAUTO(vk_mouse_uninstall),
    VK_PIMAUTO(vk_mouse_setclipping),
    VK_PIMAUTO(vk_mouse_resetclipping),
    VK_PIMAUTO(vk_mouse_getclippingxmin),
    VK_PIMAUTO(vk_mouse_getclippingxmax),
    VK_PIMAUTO(vk_mouse_getclippingymin),
    VK_PIMAUTO(vk_mouse_getclippingymax),
    VK_PIMAUTO(vk_mouse_getclippingzmin),
    VK_PIMAUTO(vk_mouse_getclippingzmax),
    VK_PIMAUTO(vk_mouse_getposx),
    VK_PIMAUTO(vk_mouse_getposy),
    VK_PIMAUTO(vk_mouse_getposz),
    VK_PIMAUTO(vk_mouse_setposx),
    VK_PIMAUTO(vk_mouse_setposy),
    VK_PIMAUTO(vk_mouse_setposz),
    VK_PIMAUTO(vk_mouse_getdeltax),
    VK_PIMAUTO(vk_mouse_getdeltay),
    VK_PIMAUTO(vk_mouse_getdeltaz),
    VK_PIMAUTO(vk_mouse_setdeltax),
    VK_PIMAUTO(vk_mouse_setdeltay),
    VK_PIMAUTO(vk_mouse_setdeltaz),
    VK_PIMAUTO(vk_mouse_getleftbutton),
    VK_PIMAUTO(vk_mouse_getmiddlebutton),
    VK_PIMAUTO(vk_mouse_getrightbutton),
    VK_PIMAUTO(vk_mouse_setleftbutton),
    VK_PIMAUTO(vk_mouse_setmiddlebutton),
    VK_PIMAUTO(vk_mouse_setrightbutton),
    VK_PIMAUTO(vk_mouse_getbutton),
    VK_PIMAUTO(vk_mouse_setbutton),
    VK_PIMAUTO(vk_mouse_resetpower),
    // A null bitmap is allowed: it takes the program's cursor away.
    vk_pim_bindint("vk_mouse_setcursorbitmap",
                   [] {
                     // The cast is unchecked and passes a null on as it is, which is what lets a
                     // script remove the cursor.
                     vk_mouse_setcursorbitmap(static_cast<vk_tbitmap *>(P(0)), I(1));
                     // The script gets 0 whatever the call did, since nothing is passed back from
                     // it.
                     return 0;
                   }),
    VK_PIMAUTO(vk_mouse_getcursorbitmap),
    VK_PIMAUTO(vk_mouse_getcursordrawtype),
    VK_PIMAUTO(vk_mouse_setcursoroffset),
    VK_PIMAUTO(vk_mouse_getcursoroffset),
    VK_PIMAUTO(vk_mouse_display),
    VK_PIMAUTO(vk_mouse_displaydynamic),
    VK_PIMAUTO(vk_mouse_deviceemulation),
};

const vk_tpimbinding joysticktable[] = {
    VK_PIMAUTO(vk_joystick_ginstall),
    VK_PIMAUTO(vk_joystick_getdeltax),
    VK_PIMAUTO(vk_joystick_getdeltay),
    VK_PIMAUTO(vk_joystick_getdeltaz),
    VK_PIMAUTO(vk_joystick_setdeltax),
    VK_PIMAUTO(vk_joystick_setdeltay),
    VK_PIMAUTO(vk_joystick_setdeltaz),
    VK_PIMAUTO(vk_joystick_getbutton),
    VK_PIMAUTO(vk_joystick_setbutton),
};

// vk_input_iskeydown has no row in this table. A script that tests vk_input_getkeyvalue for
// non-zero therefore still sees a key as down on the poll in which its button is let go, when the
// value reads 3.
const vk_tpimbinding inputtable[] = {
    VK_PIMAUTO(vk_input_ginstall),
    VK_PIMAUTO(vk_input_install),
    VK_PIMAUTO(vk_input_uninstall),
    VK_PIMAUTO(vk_input_configkey),
    VK_PIMAUTO(vk_input_getkeytype),
    VK_PIMAUTO(vk_input_getkeykeyboard),
    VK_PIMAUTO(vk_input_getkeyjoystick),
    VK_PIMAUTO(vk_input_getkeymouse),
    VK_PIMAUTO(vk_input_getkeyvalue),
    VK_PIMAUTO(vk_input_getkeystate),
    VK_PIMAUTO(vk_input_getkeyswitch),
    VK_PIMAUTO(vk_input_setkeyvalue),
    VK_PIMAUTO(vk_input_setkeystate),
    VK_PIMAUTO(vk_input_usekey),
    VK_PIMAUTO(vk_input_manage),
};

}  // namespace

// The row count comes from the array's size, so a row added to the table is registered without
// further change. This holds only while the table is a true array; through a pointer the division
// would give a wrong count.
int vk_keyboard_importcb() { return vk_pim_importmodule("vk_keyboard", keyboardtable, sizeof keyboardtable / sizeof keyboardtable[0]); }
// No guard against a second call: each one runs the import again.
int vk_keyboard_ginstall() { return vk_keyboard_importcb(); }
int vk_mouse_importcb() { return vk_pim_importmodule("vk_mouse", mousetable, sizeof mousetable / sizeof mousetable[0]); }
int vk_mouse_ginstall() { return vk_mouse_importcb(); }
// With the nine rows of the joystick table, the division passes 9.
int vk_joystick_importcb() { return vk_pim_importmodule("vk_joystick", joysticktable, sizeof joysticktable / sizeof joysticktable[0]); }
int vk_joystick_ginstall() { return vk_joystick_importcb(); }
// The module name is a separate string from the vk_input prefix of the bound functions, so
// changing one does not change the other.
int vk_input_importcb() { return vk_pim_importmodule("vk_input", inputtable, sizeof inputtable / sizeof inputtable[0]); }
int vk_input_ginstall() { return vk_input_importcb(); }
