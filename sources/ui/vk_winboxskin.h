// Window toolkit: the skin pictures, loaded by name at install, and the built-in ones drawn when
// no file holds them.
#pragma once

struct vk_tbitmap;

// The 28 skin pictures in the order install loads them; each is "winbox/" + its name + ".mtd".
enum {
  vk_winboxskin_cursor,
  vk_winboxskin_waitcursor,
  vk_winboxskin_logo,
  vk_winboxskin_mainmenu,
  vk_winboxskin_submenuselect,
  vk_winboxskin_iconbar,
  vk_winboxskin_icons,
  vk_winboxskin_winbutton,
  vk_winboxskin_winborderleft,
  vk_winboxskin_winborderright,
  vk_winboxskin_winborderbottom,
  vk_winboxskin_checkbox,
  vk_winboxskin_togglecheckbox,
  vk_winboxskin_button,
  vk_winboxskin_togglebutton,
  vk_winboxskin_hscroller,
  vk_winboxskin_hcursor,
  vk_winboxskin_vscroller,
  vk_winboxskin_vcursor,
  vk_winboxskin_colorpck,
  vk_winboxskin_progressbar,
  vk_winboxskin_slider,
  vk_winboxskin_spinner,
  vk_winboxskin_droplist,
  vk_winboxskin_buttonup,
  vk_winboxskin_buttondown,
  vk_winboxskin_buttonleft,
  vk_winboxskin_buttonright,
  vk_winboxskin_count
};
extern const char *const vk_winboxskin_names[vk_winboxskin_count];

// Picture index loaded from its file, or the built-in one when no file holds it (and the built-in
// skin is on); null outside the table.
vk_tbitmap *vk_winboxskin_load(int index);
// The built-in picture alone (a new bitmap; the tools that write the skin archive use it).
vk_tbitmap *vk_winboxskin_draw(int index);
// Whether missing pictures come from the built-in skin (on by default); off, install finds only
// files, and without the logo file it fails.
void vk_winboxskin_setbuiltin(int on);

// The three font pictures, fonts 0, 1 and 2 ("winbox/" + name + ".mtd"): loaded from their files,
// or drawn from the glyph sheets when no file holds them (and the built-in skin is on).
enum { vk_winboxskin_nbfont = 3 };
extern const char *const vk_winboxskin_fontnames[vk_winboxskin_nbfont];
vk_tbitmap *vk_winboxskin_loadfont(int index);
// The font picture drawn from its glyph sheet alone (a new bitmap, for the tools).
vk_tbitmap *vk_winboxskin_drawfont(int index);
