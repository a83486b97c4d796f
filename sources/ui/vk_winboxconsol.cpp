// Window toolkit: the console road (standard output, log file, console buffer), the print family
// and line access.
#include <algorithm>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"

namespace {

enum { knbline = vk_winbox_consolnbline, knbchar = vk_winbox_consolnbchar, kshowevery = 7, kshown = 27 };

// A line printed while the log file is being written (a file operation's own report) is kept
// out of the file, so the log never writes into itself.
bool g_inlog = false;

// The log file stays open between lines under the name it was opened with. Every line is
// written at the file's end as it is then and flushed at once, so the file is complete up to the
// last line even when the process dies, as if it had been opened and closed for the line. The
// stream is closed, and the name opened again for the line, when the name (its variables
// expanded) changes or no longer leads to the open file (deleted, renamed or replaced, a relative
// name after a change of directory); also before the engine kills a file or changes a directory,
// when the log switch or name is set and at the toolkit's uninstall.
struct heldlog {
  void *stream;
  vk_tstring name;
};
heldlog g_log = {nullptr, ""};

void closelog() {
  if (g_log.stream == nullptr) return;
  vk_driver_fileclose(g_log.stream);
  g_log.stream = nullptr;
  g_log.name[0] = 0;
}

// Appends through a file handle opened and closed for the line (files held in memory).
void logthroughfile(const char *name, const char *text, int n) {
  int handle = -1;
  vk_file_open(name, &handle, 0);
  vk_file_seek(handle, 0, 2);
  vk_file_write(handle, text, n);
  vk_file_write(handle, "\n", 1);
  vk_file_close(handle);
}

// Appends the text and a line feed to the held stream, opened first when needed (a name that
// cannot be opened loses the line).
void logtostream(const char *name, const char *text, int n) {
  if (g_log.stream && strcmp(g_log.name, name) != 0) closelog();
  for (int attempt = 0; attempt < 2; attempt++) {
    if (g_log.stream == nullptr) {
      g_log.stream = vk_driver_fileopen(name, 0, nullptr);
      if (g_log.stream == nullptr) return;
      vk_str_copy(g_log.name, name);
      vk_driver_setfilenamehook(closelog);
      vk_sys_setloghook(closelog);
    }
    char line[1024];
    int written;
    if (n < static_cast<int>(sizeof line)) {
      memcpy(line, text, static_cast<size_t>(n));
      line[n] = '\n';
      written = vk_driver_fileappend(g_log.stream, name, line, n + 1);
    } else {
      written = vk_driver_fileappend(g_log.stream, name, text, n);
      if (written >= 0) vk_driver_fileappend(g_log.stream, name, "\n", 1);
    }
    if (written >= 0) return;
    // The name leads elsewhere now: it is opened again (made when missing), as for a new line.
    closelog();
  }
}

// Appends the line and a line feed to the log file.
void logline(const char *text) {
  if (g_inlog) return;
  g_inlog = true;
  const char *logname = vk_sys_getlogfilename();
  vk_tstring name;
  vk_str_copy(name, logname);
  vk_file_convertenvvarname(name);
  const int n = static_cast<int>(strlen(text));
  if (name[0] != 0 && vk_filememory_find(name) < 0) {
    logtostream(name, text, n);
  } else {
    closelog();
    logthroughfile(logname, text, n);
  }
  g_inlog = false;
}

// Moves every line up by one, the oldest lost, and starts an empty newest line in the colour.
void newline(int colour) {
  vk_twinbox &s = vk_winbox_state;
  char *text = s.consoltext;
  uint16_t *colours = s.consolcolor;
  if (text + vk_winbox_consoltextsize + knbchar > vk_winbox_consolstore.text + 2 * vk_winbox_consoltextsize) {
    // The window reached the end of the stores: its newest 499 lines go back to their start.
    memmove(vk_winbox_consolstore.text, text + knbchar, (knbline - 1) * knbchar);
    memmove(vk_winbox_consolstore.colour, colours + 1, (knbline - 1) * sizeof *colours);
    text = vk_winbox_consolstore.text;
    colours = vk_winbox_consolstore.colour;
  } else {
    text += knbchar;
    colours++;
  }
  memset(text + (knbline - 1) * knbchar, 0, knbchar);
  colours[knbline - 1] = static_cast<uint16_t>(colour);
  s.consoltext = text;
  s.consolcolor = colours;
}

void addtext(const char *text, int colour) {
  if (*text == 0) newline(colour);
  int column = 0;
  char *last = nullptr;
  for (const char *p = text; *p; p++) {
    if (column == 0) {
      newline(colour);
      last = vk_winbox_state.consoltext + (knbline - 1) * knbchar;
    }
    if (*p == '\n') {
      column = 0;
    } else if (*p != '\r') {
      last[column++] = *p;
      if (column == knbchar) column = 0;
    }
  }
}

}  // namespace

void vk_winboxprivate_consolline(const char *text, int colour) {
  if (!vk_winbox_isusable()) return;
  if (vk_sys_islogenabled()) logline(text);
  addtext(text, colour);
}

void vk_winboxprivate_consolclose() { closelog(); }

// Every eighth call of the print family shows the console window once.
void vk_winboxprivate_consolcounted() {
  if (++vk_winbox_state.consolprintcount > kshowevery) {
    vk_winbox_state.consolprintcount = 0;
    vk_winbox_showconsol(-1, -1);
  }
}

int vk_winbox_getconsolprintcount() { return vk_winbox_state.consolprintcount; }

int vk_winbox_getconsolnbline() { return knbline; }

void vk_winbox_getconsolline(int line, char *linestring, int *colour) {
  bool inside = vk_winbox_isusable() && line >= 0 && line < knbline;
  if (linestring) {
    if (inside) memcpy(linestring, vk_winbox_state.consoltext + line * knbchar, knbchar);
    linestring[inside ? knbchar : 0] = 0;
  }
  if (colour) *colour = inside ? vk_winbox_state.consolcolor[line] : 0;
}

void vk_winbox_setconsolline(int line, const char *linestring, int colour) {
  if (!vk_winbox_isusable() || line < 0 || line >= knbline) return;
  char *d = vk_winbox_state.consoltext + line * knbchar;
  size_t n = linestring ? strnlen(linestring, knbchar) : 0;
  memset(d, 0, knbchar);
  if (n) memcpy(d, linestring, n);
  vk_winbox_state.consolcolor[line] = static_cast<uint16_t>(colour);
}

void vk_winbox_clearconsol() {
  if (vk_winbox_isusable()) memset(vk_winbox_state.consoltext, 0, vk_winbox_consoltextsize);
}

void vk_winbox_showdirectconsol() {
  uint16_t *buffer = static_cast<uint16_t *>(vk_screen_getbuffer());
  const int sizex = vk_screen_getsizex(), sizey = vk_screen_getsizey();
  if (buffer == nullptr || sizex <= 0 || sizey <= 0) return;
  for (int64_t i = 0, n = int64_t(sizex) * sizey; i < n; i++) buffer[i] = 0x0008;
  const int font = sizex > 639 ? 1 : 0, margin = sizex > 639 ? 4 : 2;
  // Without the fonts the frame keeps the built-in fonts' cell sizes.
  const int fw = vk_winbox_getfont(font) ? vk_winbox_getfontsizex(font) : 4 << font;
  const int fh = vk_winbox_getfont(font) ? vk_winbox_getfontsizey(font) : 6 << font;
  const int tx = std::max((sizex - knbchar * fw) >> 1, margin), ty = std::max((sizey - 28 * fh) >> 1, margin);
  const int x0 = tx - margin, y0 = ty - margin, width = knbchar * fw + 2 * margin, height = 28 * fh + 2 * margin;
  const int boxes[4][4] = {{x0, y0, 1, height}, {x0 + width, y0, 1, height}, {x0, y0, width, 1}, {x0, y0 + height, width, 1}};
  for (const auto &b : boxes) vk_screen_drawbox(b[0], b[1], b[2], b[3], 255, 255, 255, 255, 0, 255, 255, 255, 255);
  // Before install and after uninstall the console text does not exist: the frame alone.
  if (vk_winbox_isusable()) {
    vk_winbox_state.consolfirstline = knbline - kshown;
    const int colour = vk_winbox_getthemecolor(4)->color;
    char line[knbchar + 1];
    for (int k = 0; k < kshown; k++) {
      vk_winbox_getconsolline(knbline - kshown + k, line, nullptr);
      vk_winbox_printfont(line, tx, ty + k * fh, font, colour);
    }
  }
  vk_screen_flush();
}

void vk_winbox_directconsol() {
  vk_winbox_showdirectconsol();
  vk_mouse_display();
}
