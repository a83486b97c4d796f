// Window toolkit: the ready-made windows over the console: the progress window (two bars with
// their percentages and the newest console lines), the console window shown once, and the
// interactive console window with its scroller, "Clear", "Close" and a command line that goes
// to the application shell's terminal.
#include <algorithm>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "math/vk_math.h"
#include "screen/vk_screen.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

enum { kfirstshown = vk_winbox_consolnbline - 27, kprogresslines = 8 };

// One console line in its colour at client (x, y).
void consolline(vk_twbwindow *w, int line, int x, int y) {
  char text[vk_winbox_consolnbchar + 1];
  int colour = 0;
  vk_winbox_getconsolline(line, text, &colour);
  vk_winbox_windowprint(w, text, x, y, vk_winboxfont_medium0, colour);
}

// The scroller's bounds and target live where the widget's 32-bit references reach.
// The toolkit state's first line shown follows the scroller's cursor after every display.
struct consolvariables {
  int32_t min, max, cursor, inertia;
};

// The console window's layout (also the interactive one's); null without the toolkit.
vk_twbwindow *consolwindow(consolvariables *v) {
  vk_twbwindow *w = vk_winbox_windowcreate(
      "Winbox console", vk_winbox_windowcreatebitmap("Winbox console", 294, 195, nullptr), nullptr, 0, -1, -1);
  if (w == nullptr) return nullptr;
  v->min = 0;
  v->max = 474;
  v->cursor = v->inertia = vk_winbox_state.consolfirstline;
  vk_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 2, 280, 170, 0);
  vk_winbox_windowcreatebuttonressource(w, "Clear", "Clear", nullptr, 2, 183, 0, 0, 0);
  vk_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 267, 183, 0, 0, 0);
  vk_winbox_windowcreatevscrollerressource(w, "Scroller", "", 286, 2, 22, &v->min, &v->max, 8,
                                           &v->cursor, &v->inertia, 0);
  vk_winbox_windowcreatelineressource(w, "Line00", "", 2, 178, 290, 0);
  return w;
}

// The lines from the first shown, as many as fit (27).
void consollines(vk_twbwindow *w) {
  const int x = vk_winbox_windowgetposxressource(w, "Consol") + 3, y = vk_winbox_windowgetposyressource(w, "Consol") + 3;
  const int fh = vk_winbox_getfontsizey(vk_winboxfont_medium0);
  const int first = vk_winbox_state.consolfirstline;
  for (int line = first; line < std::min(first + 27, int(vk_winbox_consolnbline)); line++)
    consolline(w, line, x, y + (line - first) * fh);
}

// A progress bar of value c (0..256) in the box named at client (bx, by): 2c pixels.
void bar(vk_twbwindow *w, const char *box, int c) {
  const int bx = vk_winbox_windowgetposxressource(w, box), by = vk_winbox_windowgetposyressource(w, box);
  vk_tbitmap *p = vk_winbox_state.progressbar;
  if (c > 0) vk_winbox_windowdrawbitmapblock(w, bx + 2, by + 2, 0, 0, 1, 16, p, 0, 255, 255, 255, 255);
  for (int x = bx + 3; x <= bx + 2 * c; x++) vk_winbox_windowdrawbitmapblock(w, x, by + 2, 1, 0, 1, 16, p, 0, 255, 255, 255, 255);
  if (c > 1) vk_winbox_windowdrawbitmapblock(w, bx + 2 * c + 1, by + 2, 2, 0, 1, 16, p, 0, 255, 255, 255, 255);
  vk_tstring percent;
  vk_str_inttodec(percent, (c * 100) >> 8);
  vk_str_append(percent, "%");
  vk_winbox_windowprint(w, percent, bx + 240, by + 4, vk_winboxfont_proportional0, vk_winbox_getcolor0());
}

}  // namespace

vk_twbwindow *vk_winbox_installprogress(int, int) {
  if (!vk_winbox_haswindows()) return nullptr;
  vk_twbwindow *w =
      vk_winbox_windowcreate("Progress", vk_winbox_windowcreatebitmap("Progress", 286, 102, nullptr), nullptr, 0, -1, -1);
  if (w == nullptr) return nullptr;
  vk_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 50, 280, 48, 0);
  vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 254, 4, 0, 0, 0);
  vk_winbox_windowcreatewhiteboxressource(w, "Progress", "", 14, 19, 256, 8, 0);
  vk_winbox_windowcreatelineressource(w, "Line", "", 2, 44, 284, 0);
  vk_winbox_windowcreatewhiteboxressource(w, "Globalprogress", "", 14, 32, 256, 8, 0);
  return w;
}

void vk_winbox_progress(vk_twbwindow *w, const char *text, int, int progress) {
  vk_twinbox &s = vk_winbox_state;
  if (vk_driver_isconsolemode()) {
    // The console mode's line keeps the value as given.
    vk_tstring line, number;
    vk_str_inttodec(number, (progress * 100) >> 8);
    vk_str_copy(line, number);
    vk_str_append(line, " per cent, ");
    vk_str_inttodec(number, (s.globalprogress * 100) >> 8);
    vk_str_append(line, number);
    vk_str_append(line, " per cent (global), ");
    vk_str_append(line, text ? text : "");
    vk_winbox_printconsol(line);
    return;
  }
  if (!vk_winbox_haswindows() || w == nullptr) return;
  vk_winbox_windowdisplay(w);
  vk_winbox_windowprint(w, text ? text : "", 8, 8, vk_winboxfont_proportional0, vk_winbox_getcolor4());
  bar(w, "Progress", vk_math_clamp(progress, 0, 256));
  s.globalprogress = vk_math_clamp(s.globalprogress, 0, 256);
  bar(w, "Globalprogress", s.globalprogress);
  s.consolfirstline = vk_winbox_consolnbline - kprogresslines;
  const int x = vk_winbox_windowgetposxressource(w, "Consol") + 3, y = vk_winbox_windowgetposyressource(w, "Consol") + 3;
  const int fh = vk_winbox_getfontsizey(vk_winboxfont_medium0);
  for (int line = s.consolfirstline; line < vk_winbox_consolnbline; line++)
    consolline(w, line, x, y + (line - s.consolfirstline) * fh);
  vk_winbox_displaywaitcursor();
}

void vk_winbox_uninstallprogress(vk_twbwindow *w) { vk_winbox_windowkill(w); }

void vk_winbox_showconsol(int, int) {
  if (!vk_winbox_isusable()) return;
  vk_winbox_state.consolfirstline = kfirstshown;
  // Without a window to show it in (console mode, or no screen mode yet) it is not drawn: every
  // eighth print would build and pack a window for nobody to see.
  if (vk_screen_getbuffer() == nullptr || vk_driver_isconsolemode()) return;
  auto *v = static_cast<consolvariables *>(vk_mem_clearalloc(sizeof(consolvariables), VK_HERE));
  vk_twbwindow *w = v ? consolwindow(v) : nullptr;
  if (w) {
    vk_winbox_windowdisplay(w);
    vk_winbox_state.consolfirstline = kfirstshown;
    consollines(w);
    vk_screen_flush();
    vk_winbox_windowkill(w);
  }
  vk_mem_dealloc(v, VK_HERE);
}

void vk_winbox_consol(int, int) {
  vk_twinbox &s = vk_winbox_state;
  if (!vk_winbox_haswindows() || vk_driver_isconsolemode()) return;
  auto *v = static_cast<consolvariables *>(vk_mem_clearalloc(sizeof(consolvariables), VK_HERE));
  if (v == nullptr) return;
  s.consolfirstline = kfirstshown;
  vk_twbwindow *w = consolwindow(v);
  if (w == nullptr) {
    vk_mem_dealloc(v, VK_HERE);
    return;
  }
  v->cursor = v->inertia = kfirstshown;
  vk_tstring command = "";
  int x = -1, y = -1;
  const int colour0 = vk_winbox_getcolor0(), colour4 = vk_winbox_getcolor4();
  const int fw = vk_winbox_getfontsizex(vk_winboxfont_medium0), fh = vk_winbox_getfontsizey(vk_winboxfont_medium0);
  for (;;) {
    v->cursor = s.consolfirstline;
    vk_winbox_windowdisplay(w);
    s.consolfirstline = v->cursor;
    if (s.consolfirstline < 0) s.consolfirstline = v->cursor = 0;
    consollines(w);
    if (vk_winbox_windowtestressource(w, "Close")) break;
    if (vk_winbox_windowtestressource(w, "Clear")) {
      // The lines are emptied through the console's own operation (the sliding store); their
      // colours and the command being typed stay.
      vk_winbox_clearconsol();
      x = y = -1;
      vk_keyboard_setlastkey(0);
      continue;
    }
    const int sx = vk_winbox_windowgetrealposxressource(w, "Consol"), sy = vk_winbox_windowgetrealposyressource(w, "Consol");
    vk_winbox_printfont(">", sx + 3, sy + 27 * fh + 6, vk_winboxfont_medium0, colour0);
    if (vk_winbox_inputfontdynamic(command, 65, sx + 2 * fw + 3, sy + 27 * fh + 6, colour4, vk_winboxfont_medium0,
                                   colour0) &&
        command[0]) {
      vk_tstring line = "> ";
      vk_str_append(line, command);
      vk_winbox_printconsol(line);
      vk_morvelan_terminalcommand(command);
      command[0] = 0;
    }
    // Without a window no input can come: the loop would never end.
    if (!vk_driver_haswindow()) break;
    vk_mouse_displaydynamic();
    if (vk_winbox_windowtestdynamic(w, &x, &y) == -1) break;
  }
  vk_winbox_windowkill(w);
  vk_mem_dealloc(v, VK_HERE);
}
