// Scrolling texts: install count, settings, lines and the rolling display.
#include "ui/vk_scrolltext.h"

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_unicode.h"
#include "driver/vk_drivergl.h"
#include "script/vk_pim.h"
#include "sound/vk_localizer.h"

namespace {

// Keeps one shared list of lines and rolls it up the screen. Install creates the state, the insert
// functions append lines to it, and each display call draws the lines now in view and then moves
// the clock on. The position is worked out afresh from that clock, so restarting or looping only
// has to zero it and the lines stay. While nothing is installed the pointer is null and the
// operations do nothing, except that uninstall reports an error.
vk_tscrolltextmodule *g_state = nullptr;

// Appends a line; a missing text gives an empty line.
void insert(int kind, const uint16_t *text) {
  if (g_state == nullptr) return;
  vk_tscrolltextline *l = static_cast<vk_tscrolltextline *>(vk_xarray_insertcellend(g_state->lines.get(), VK_HERE));
  // When no cell can be added the line is dropped without a report.
  if (l == nullptr) return;
  l->kind = kind;
  // Emptied first so that a null text still leaves a valid line, which takes up one step of height
  // like the others.
  l->text[0] = 0;
  if (text) vk_unicode_copy(l->text, text);
}

void insertstr(int kind, const char *text) {
  uint16_t wide[vk_stringsize] = {0};
  if (text) vk_str_convertunicode(wide, text);
  insert(kind, wide);
}

}  // namespace

vk_tscrolltextmodule *vk_scrolltext_getmodule() { return g_state; }

void vk_scrolltext_install() {
  if (g_state) {
    // Counts only the installs after the first, which leaves the cleared count at 0.
    g_state->installcount++;
    return;
  }
  g_state = static_cast<vk_tscrolltextmodule *>(vk_mem_clearalloc(sizeof(vk_tscrolltextmodule), VK_HERE));
  g_state->viewportsizex = g_state->viewportsizey = 256;
  g_state->screensizex = g_state->screensizey = 256;
  g_state->centerx = 128;
  g_state->type = vk_scrolltext_typevertical;
  g_state->flags = vk_scrolltext_flagenable;
  g_state->lines = vk_xarray_newarray(sizeof(vk_tscrolltextline), VK_HERE);
}

void vk_scrolltext_uninstall() {
  if (g_state == nullptr) {
    // Reported to the running script, which goes on: this must not end the process.
    vk_winbox_printcolorconsol("vk_scrolltext::uninstall() error: vk_scrolltext::install() missing.", 0xf800);
    vk_pim_executionerror(VK_HERE);
    return;
  }
  // Two installs leave the count at 1: the first uninstall brings it to 0 and keeps the state, the
  // second to -1 and frees it.
  if (--g_state->installcount >= 0) return;
  vk_xarray_free(g_state->lines.get(), VK_HERE);
  vk_mem_dealloc(g_state, VK_HERE);
  // Back to null so that the other operations do nothing and a later install builds a new state.
  g_state = nullptr;
}

void vk_scrolltext_settype(int type) {
  if (g_state) g_state->type = type;
}

void vk_scrolltext_setfont(vk_tfont *titlefont, vk_tfont *textfont) {
  if (g_state == nullptr) return;
  // The title font is required because display takes the line spacing from it. A null one leaves
  // both fonts as they were, the text font included.
  if (titlefont == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return;
  }
  g_state->titlefont = titlefont;
  g_state->textfont = textfont;
}

void vk_scrolltext_setviewport(float posx, float posy, float sizex, float sizey) {
  if (g_state == nullptr) return;
  g_state->viewportposx = posx;
  g_state->viewportposy = posy;
  g_state->viewportsizex = sizex;
  g_state->viewportsizey = sizey;
  // The x position that display prints at. For example, posx 64 and sizex 128 give 128.
  g_state->centerx = posx + sizex * 0.5f;
}

// Whatever form the text comes in, these six end in insert; the kind they pass decides which font
// display uses.
void vk_scrolltext_inserttitlelocaleid(int localeid) { insert(vk_scrolltext_linetitle, vk_localizer_getunicode(localeid)); }
void vk_scrolltext_inserttextlocaleid(int localeid) { insert(vk_scrolltext_linetext, vk_localizer_getunicode(localeid)); }
void vk_scrolltext_inserttitlestr(const char *text) { insertstr(vk_scrolltext_linetitle, text); }
void vk_scrolltext_inserttextstr(const char *text) { insertstr(vk_scrolltext_linetext, text); }
void vk_scrolltext_inserttitleunicode(const uint16_t *text) { insert(vk_scrolltext_linetitle, text); }
void vk_scrolltext_inserttextunicode(const uint16_t *text) { insert(vk_scrolltext_linetext, text); }

void vk_scrolltext_enable() {
  if (g_state) g_state->flags |= vk_scrolltext_flagenable;
}
void vk_scrolltext_disable() {
  if (g_state) g_state->flags &= ~vk_scrolltext_flagenable;
}
int vk_scrolltext_isenabled() { return g_state && (g_state->flags & vk_scrolltext_flagenable) ? 1 : 0; }

void vk_scrolltext_restart() {
  if (g_state == nullptr) return;
  g_state->elapsed = 0;
  g_state->flags &= ~vk_scrolltext_flaglooped;
}

int vk_scrolltext_haslooped() { return g_state && (g_state->flags & vk_scrolltext_flaglooped) ? 1 : 0; }

void vk_scrolltext_display() {
  // Leaving before the clock is advanced freezes the roll while disabled, so enabling it again
  // continues from the same place.
  if (g_state == nullptr || !(g_state->flags & vk_scrolltext_flagenable)) return;
  vk_font_setdepth(vk_driver_getznearlimit());
  vk_tfont *title = g_state->titlefont.get();
  // Titles and texts share this spacing, twice the title font's height. Without a title font it is
  // 0 and the lines do not move apart.
  float step = title ? 2.0f * vk_font_getscreensizey(title) : 0.0f;
  // One unit per 64 ms, starting at the bottom edge: after 6400 ms the first line is at 256 - 100
  // = 156.
  float y = 256.0f - static_cast<float>(g_state->elapsed) * 0.015625f;
  vk_txarray *lines = g_state->lines.get();
  // Only the lines on the screen are read; the others just move the position on.
  const int n = vk_xarray_getnbcell(lines);
  for (int i = 0; i < n; i++) {
    // The extra step above the top edge keeps a line drawn while it is still sliding out.
    if (y >= -step && y <= 256.0f) {
      const vk_tscrolltextline *l = static_cast<const vk_tscrolltextline *>(vk_xarray_getcell(lines, i, 0));
      vk_tfont *font = l->kind == vk_scrolltext_linetitle ? title : g_state->textfont.get();
      if (font) vk_font_unicodeprintwrap(font, l->text, g_state->centerx, y, 255, 255, 255, 255, 0, 1);
    }
    y += step;
  }
  g_state->elapsed += vk_sys_gettimer();
  // Here y is the position just past the last line. Ten lines with a step of 20 start it at 456,
  // so the pass ends after 456 * 64 = 29184 ms; an empty list takes 16384 ms.
  if (y <= 0.0f) {
    g_state->flags |= vk_scrolltext_flaglooped;
    g_state->elapsed = 0;
  } else {
    // The flag thus lasts from the display that ends a pass to the next one, so a caller has to
    // ask for it between the two.
    g_state->flags &= ~vk_scrolltext_flaglooped;
  }
}
