// Scrolling texts: one module-wide list of title and text lines that rolls up the 256 by 256
// layout space from the bottom edge, as credits do, and starts over once the last line has left.
#pragma once

#include "bitmap/vk_font.h"
#include "core/vk_types.h"
#include "core/vk_xarray.h"

enum { vk_scrolltext_typehorizontal = 0, vk_scrolltext_typevertical = 1 };
enum { vk_scrolltext_flagenable = 1, vk_scrolltext_flaglooped = 2 };
enum { vk_scrolltext_linetitle = 0, vk_scrolltext_linetext = 1 };

struct vk_tscrolltextline {
  int kind;  // 0 title, 1 text
  uint16_t text[vk_stringsize];
};
static_assert(sizeof(vk_tscrolltextline) == 4 + 1024, "a line is its kind and its text");

struct vk_tscrolltextmodule {
  int installcount;
  vk_ref<vk_tfont> titlefont, textfont;
  float viewportposx, viewportposy, viewportsizex, viewportsizey;
  float screensizex, screensizey;  // set by install, read by nothing
  float centerx;
  int type;
  int flags;
  int elapsed;  // ms since the start of the pass
  vk_ref<vk_txarray> lines;
};
static_assert(sizeof(vk_tscrolltextmodule) == 4 * 14, "the scroll-text module is fourteen words");

int vk_scrolltext_importcb();
int vk_scrolltext_ginstall();
void vk_scrolltext_install();
void vk_scrolltext_uninstall();
void vk_scrolltext_settype(int type);
void vk_scrolltext_setfont(vk_tfont *titlefont, vk_tfont *textfont);
void vk_scrolltext_setviewport(float posx, float posy, float sizex, float sizey);
void vk_scrolltext_inserttitlelocaleid(int localeid);
void vk_scrolltext_inserttitlestr(const char *text);
void vk_scrolltext_inserttitleunicode(const uint16_t *text);
void vk_scrolltext_inserttextlocaleid(int localeid);
void vk_scrolltext_inserttextstr(const char *text);
void vk_scrolltext_inserttextunicode(const uint16_t *text);
void vk_scrolltext_enable();
void vk_scrolltext_disable();
int vk_scrolltext_isenabled();
void vk_scrolltext_restart();
int vk_scrolltext_haslooped();
void vk_scrolltext_display();
// The state, null while not installed (for tests).
vk_tscrolltextmodule *vk_scrolltext_getmodule();
