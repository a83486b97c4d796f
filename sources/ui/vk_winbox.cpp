// Window toolkit: the toolkit state, install and uninstall, and the theme colours (their
// defaults are the console sink's table).
#include "ui/vk_winbox.h"

#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_mouse.h"
#include "file/vk_file.h"
#include "screen/vk_screen.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxskin.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxtexteditor.h"

// Sets up and tears down the window toolkit around one shared state. Install first releases what
// an earlier install holds, then allocates the console stores, hooks the toolkit into the console
// sink, and loads the skin pictures and the built-in fonts. Uninstall unhooks the sink before it
// frees those stores, and puts back the volume and directory that install saved. The colour
// getters stand apart and read the sink's theme table.
vk_twinbox vk_winbox_state;

void vk_winboxprivate_drawhighlight(int x, int y, int width, int drawtype) {
  vk_tbitmap *select = vk_winbox_state.submenuselect;
  if (select == nullptr) return;
  // Stretches the picture by repeating its first pixel column: a width of 50 draws 50 blocks, each
  // one pixel wide and as high as the picture. A width of 0 draws nothing.
  for (int j = 0; j < width; j++)
    vk_screen_drawbitmapblock(x + j, y, 0, 0, 1, select->sizey, select, drawtype, 255, 255, 255, 255);
}
// Holds the two console blocks that freeconsol releases; consoltext and consolcolor in the state
// point to the same memory.
vk_twinboxconsolstore vk_winbox_consolstore;

namespace {
// Both callers unhook the console sink first, so that no printed line reaches the toolkit's
// buffers once they are gone.
void freeconsol() {
  vk_twinbox &s = vk_winbox_state;
  vk_mem_dealloc(vk_winbox_consolstore.text, VK_HERE);
  vk_mem_dealloc(vk_winbox_consolstore.colour, VK_HERE);
  vk_winbox_consolstore = {nullptr, nullptr};
  s.consoltext = nullptr;
  s.consolcolor = nullptr;
}

// Frees the skin pictures (the themes' among them).
void freeskin() {
  vk_twinbox &s = vk_winbox_state;
  // The same pictures as in install's list, though the order does not matter here. A picture added
  // there has to be added here too, or it is never freed.
  vk_ref<vk_tbitmap> *fields[] = {&s.cursor,       &s.waitcursor,   &s.logo,           &s.mainmenu,
                                  &s.submenuselect, &s.iconbar,      &s.icons,          &s.winbutton,
                                  &s.winborderleft, &s.winborderright, &s.winborderbottom, &s.button,
                                  &s.togglebutton,  &s.hscroller,    &s.hcursor,        &s.vscroller,
                                  &s.vcursor,       &s.colorpck,     &s.progressbar,    &s.checkbox,
                                  &s.togglecheckbox, &s.slider,      &s.spinner,        &s.droplist,
                                  &s.buttonup,      &s.buttondown,   &s.buttonleft,     &s.buttonright};
  // The mouse may still be using this bitmap, so it is taken away before the loop frees it.
  if (s.cursor) vk_mouse_setcursorbitmap(nullptr, 10);
  for (vk_ref<vk_tbitmap> *f : fields) {
    vk_bitmap_free(*f);
    *f = nullptr;
  }
}

}  // namespace

int vk_winbox_install() {
  vk_twinbox &s = vk_winbox_state;
  // Fields and programs keep text documents from now on.
  vk_winbox_texteditorhook();
  // A second install starts fresh, without losing what the first one holds.
  if (s.consoltext) {
    vk_consolsink_install(nullptr, nullptr, nullptr);
    vk_consolsink_installfonts(nullptr, nullptr);
    freeconsol();
  }
  // Fonts and pictures have to go before the memset, which would wipe the only pointers to the
  // pictures.
  vk_winbox_freefont();
  freeskin();
  memset(&s, 0, sizeof s);
  vk_winboxprivate_installdialogs();
  vk_file_getcurrentvolume(s.savedvolume);
  vk_file_getcurrentdirectory(s.saveddirectory);
  s.installed = 1;
  s.menubarvisible = 2;
  char *text = static_cast<char *>(vk_mem_clearalloc(2 * vk_winbox_consoltextsize, VK_HERE));
  // For 500 lines this is 2000 bytes, room for 1000 colours of 16 bits.
  uint16_t *colour = static_cast<uint16_t *>(vk_mem_clearalloc(2 * vk_winbox_consolnbline * 2, VK_HERE));
  // If either block is missing, both are given up and install fails before the sink is hooked.
  if (text == nullptr || colour == nullptr) {
    vk_mem_dealloc(text, VK_HERE);
    vk_mem_dealloc(colour, VK_HERE);
    return -1;
  }
  vk_winbox_consolstore = {text, colour};
  s.consoltext = text;
  s.consolcolor = colour;
  memcpy(s.color, vk_winbox_getthemecolor(0), sizeof s.color);
  // Hooked only once the stores and colours are in place, since the next printed line may already
  // use them.
  vk_consolsink_install(vk_winboxprivate_consolline, vk_winbox_directconsol, vk_winboxprivate_consolcounted);
  vk_consolsink_installfonts(vk_winbox_getfont, vk_winbox_printfont);
  // The skin, in its order; the cursor becomes the mouse's at once. Without the logo the toolkit
  // draws no windows, menus or lists, and the console goes on working.
  vk_ref<vk_tbitmap> *fields[vk_winboxskin_count] = {
      &s.cursor,         &s.waitcursor, &s.logo,      &s.mainmenu,      &s.submenuselect, &s.iconbar,
      &s.icons,          &s.winbutton,  &s.winborderleft, &s.winborderright, &s.winborderbottom, &s.checkbox,
      &s.togglecheckbox, &s.button,     &s.togglebutton, &s.hscroller,   &s.hcursor,       &s.vscroller,
      &s.vcursor,        &s.colorpck,   &s.progressbar, &s.slider,       &s.spinner,       &s.droplist,
      &s.buttonup,       &s.buttondown, &s.buttonleft, &s.buttonright};
  *fields[vk_winboxskin_cursor] = vk_winboxskin_load(vk_winboxskin_cursor);
  if (s.cursor) vk_mouse_setcursorbitmap(s.cursor, 10);
  *fields[vk_winboxskin_waitcursor] = vk_winboxskin_load(vk_winboxskin_waitcursor);
  s.logo = vk_winboxskin_load(vk_winboxskin_logo);
  // Leaving here also skips the remaining pictures, the theme name, the title sizes and the
  // built-in fonts, while the sink stays hooked.
  if (!s.logo) return -1;
  vk_bitmap_crunch(s.logo, 0);
  // Relies on the picture numbers following on from mainmenu and on the list above having the same
  // order; a picture out of place would land in the wrong field.
  for (int k = vk_winboxskin_mainmenu; k < vk_winboxskin_count; k++) {
    *fields[k] = vk_winboxskin_load(k);
    if (k == vk_winboxskin_winbutton || k == vk_winboxskin_winborderleft || k == vk_winboxskin_winborderright ||
        k == vk_winboxskin_winborderbottom)
      vk_bitmap_crunch(*fields[k], 0);
  }
  vk_str_copy(s.currenttheme, "mvk");
  s.titlecapwidth = 23;
  s.titletextoffset = 3;
  s.scrollerbuttonsize = 30;
  vk_winboxprivate_insertbuiltinfonts();
  return 0;
}

void vk_winbox_uninstall() {
  vk_twinbox &s = vk_winbox_state;
  // Only a usable toolkit has hooks, saved paths and pictures to undo; the calls after this block
  // run in either case.
  if (vk_winbox_isusable()) {
    vk_consolsink_install(nullptr, nullptr, nullptr);
    vk_consolsink_installfonts(nullptr, nullptr);
    vk_file_setcurrentvolume(s.savedvolume);
    vk_file_setcurrentdirectory(s.saveddirectory);
    vk_winbox_freefont();
    freeskin();
    freeconsol();
  }
  vk_winboxprivate_consolclose();
  vk_winbox_texteditorreleaseclipboard();
  vk_winbox_freeselect();
  s.installed = 0;
}

// Reads the sink's table itself, not the copy that install put into the state.
int vk_winbox_getcolor0() { return vk_winbox_getthemecolor(0)->color; }
int vk_winbox_getcolor1() { return vk_winbox_getthemecolor(1)->color; }
int vk_winbox_getcolor2() { return vk_winbox_getthemecolor(2)->color; }
int vk_winbox_getcolor3() { return vk_winbox_getthemecolor(3)->color; }
int vk_winbox_getcolor4() { return vk_winbox_getthemecolor(4)->color; }
