// Script operations of the window toolkit: install, theme colours, the console and its printing.
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "script/vk_pimscript.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxtexteditor.h"
#include "ui/vk_winboxwidget.h"
#include "ui/vk_winboxwindowscript.h"

namespace {

using namespace vk_pimscript;

// Turns an operation on a text and an int into the argument-less int function that a table row
// takes. The operation is a template argument, so each use makes its own plain function that needs
// no captured state. The result is a fixed 0 because op returns nothing.
template <void (*op)(const char *, int)>
int textcolour() {
  op(S(0), I(1));
  return 0;
}

// An address coming from a script is cast only after vk_bitmap_isbitmap has accepted it. Anything
// else reaches the font operations as null, so those two rows depend on this check and must not
// cast P(0) themselves.
vk_tbitmap *bitmapat(int n) {
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// The line inputs edit the caller's text variable of 512 bytes in place.
template <void (*op)(char *, int, int, int, int, int, int)>
int modalinput() {
  char *text = C(0);
  // The check comes before op because op edits the text in place: a shorter variable would be
  // written past its end. On failure the error is raised, op is not called and the script gets 0.
  if (text == nullptr || !holds(text, vk_stringsize)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  op(text, I(1), I(2), I(3), I(4), I(5), I(6));
  return 0;
}

// Keeps the same guard as modalinput but is written apart, because this operation's int result has
// to reach the script, where modalinput answers 0.
int inputfontdynamic() {
  char *text = C(0);
  if (text == nullptr || !holds(text, vk_stringsize)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  return vk_winbox_inputfontdynamic(text, I(1), I(2), I(3), I(4), I(5), I(6));
}

// Rows made with vk_pim_bindint carry a function that fetches its own arguments. That is where a
// text variable is checked before it is written, an address is turned into a bitmap, or a second
// result goes back through out.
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
                     // The colour is received in a local and handed to argument 2 afterwards.
                     // Starting from 0 gives the script a defined value even if the call leaves it
                     // unset.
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
    vk_pim_bindint("vk_winbox_insertfont", [] { return vk_winbox_insertfont(bitmapat(0), I(1), I(2), I(3)); }),
    vk_pim_bindint("vk_winbox_replacefont",
                   [] {
                     vk_winbox_replacefont(bitmapat(0), I(1), I(2), I(3), I(4));
                     return 0;
                   }),
    VK_PIMAUTO(vk_winbox_freefont),
    VK_PIMAUTO(vk_winbox_getnamedfont),
    VK_PIMAUTO(vk_winbox_getfontname),
    VK_PIMAUTO(vk_winbox_getfontsizex),
    VK_PIMAUTO(vk_winbox_getfontsizey),
    VK_PIMAUTO(vk_winbox_getfonttype),
    VK_PIMAUTO(vk_winbox_getfontcellsize),
    VK_PIMAUTO(vk_winbox_getfonttextsize),
    VK_PIMAUTO(vk_winbox_printfont),
    VK_PIMAUTO(vk_winbox_printfontextended),
    VK_PIMAUTO(vk_winbox_printpasswordfont),
    VK_PIMAUTO(vk_winbox_getsyntaxcolorfont),
    vk_pim_bindint("vk_winbox_inputfont", modalinput<vk_winbox_inputfont>),
    vk_pim_bindint("vk_winbox_inputfontdynamic", inputfontdynamic),
    vk_pim_bindint("vk_winbox_inputpasswordfont", modalinput<vk_winbox_inputpasswordfont>),
    VK_PIMAUTO(vk_winbox_getcurrenttheme),
    VK_PIMAUTO(vk_winbox_setcurrenttheme),
    VK_PIMAUTO(vk_winbox_getglobalprogress),
    VK_PIMAUTO(vk_winbox_setglobalprogress),
    VK_PIMAUTO(vk_winbox_displaywaitcursor),
    VK_PIMAUTO(vk_winbox_createicon),
    VK_PIMAUTO(vk_winbox_windoweditor),
    vk_pim_bindint("vk_winbox_memoryedit",
                   [] {
                     vk_winbox_memoryedit(P(0));
                     return 0;
                   }),
};

// The module's whole table: the operations above, then those of the other toolkit units.
const std::vector<vk_tpimbinding> &moduletable() {
  // Built once, on the first call, and kept until the program ends, so the pointer passed to the
  // import stays valid. Nothing may be added later, as growth would move the rows.
  static const std::vector<vk_tpimbinding> all = [] {
    // The row count comes from the array's own size, so a new row above needs no other change. The
    // other units' arrays are visible only by declaration, so their counts are passed beside them.
    std::vector<vk_tpimbinding> v(table, table + sizeof table / sizeof table[0]);
    v.insert(v.end(), vk_winboxwindow_bindings, vk_winboxwindow_bindings + vk_winboxwindow_nbbinding);
    v.insert(v.end(), vk_winboxwidget_bindings, vk_winboxwidget_bindings + vk_winboxwidget_nbbinding);
    v.insert(v.end(), vk_winboxtexteditor_bindings, vk_winboxtexteditor_bindings + vk_winboxtexteditor_nbbinding);
    v.insert(v.end(), vk_winboxselect_bindings, vk_winboxselect_bindings + vk_winboxselect_nbbinding);
    return v;
  }();
  return all;
}

}  // namespace

// The text editor hook runs before the import on each call, while the joined table is reused.
int vk_winbox_importcb() {
  vk_winbox_texteditorhook();
  const std::vector<vk_tpimbinding> &all = moduletable();
  return vk_pim_importmodule("vk_winbox", all.data(), int(all.size()));
}
// Also the first row of the table, so a script can request the import by name.
int vk_winbox_ginstall() { return vk_winbox_importcb(); }
