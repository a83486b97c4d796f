// The machine's interactive debugger: its console form and the listing lines both forms show.
#include "script/vk_pimdebugger.h"

#include <climits>

#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "script/vk_pim.h"

namespace {

// Widths count from the start of the line, so the keyword column ends at 21 whatever the label
// took. A listing covers 20 lines before the address, the address itself and 19 after: 40 lines.
enum { positionwidth = 11, keywordwidth = 21, sourcecolumn = 57, listingbefore = 20, listingafter = 19 };

vk_tpimdebuggerwindow g_window = nullptr;

// Only lengthens: a line already at or past the width stays as it is. The terminator is rewritten
// after each space, so the text is complete at every step.
void padto(char *line, int width) {
  int n = vk_str_getsize(line);
  while (n < width && n < vk_stringmax) {
    line[n++] = ' ';
    line[n] = 0;
  }
}

int console(vk_tpim *c, int address) {
  vk_winbox_printcolorconsol("Breakpoint detected, displaying information:", 0xf800);
  vk_pim_displaystatus();
  if (vk_sys_getdebugmode() == 2 && address <= INT_MAX - listingafter) {
    vk_tstring line;
    for (int p = address - listingbefore; p <= address + listingafter; p++) {
      vk_pim_debuggerlistingline(c, p, line, true);
      if (p == address) vk_winbox_printmessage(line, 0xc400);
      else vk_winbox_printconsol(line);
    }
  }
  // The value debugstop takes as "run": it clears the debug state, so the console form does not
  // wait for an answer.
  return -2;
}

}  // namespace

void vk_pim_debuggerlistingline(vk_tpim *c, int position, char *line, bool consolemode) {
  vk_tstring label, instruction, parameters, source;
  vk_pim_disassemble(c, position, label, instruction, parameters, source);
  vk_str_copy(line, label);
  padto(line, positionwidth);
  vk_str_append(line, " ");
  vk_str_append(line, instruction);
  padto(line, keywordwidth);
  vk_str_append(line, " ");
  vk_str_append(line, parameters);
  // The disassembler leaves the source empty when the previous instruction came from the same
  // source line, so such lines end after the operands.
  if (source[0] == 0) return;
  if (consolemode) padto(line, sourcecolumn);
  vk_str_append(line, " ;");
  vk_str_append(line, source);
}

void vk_pim_setdebuggerwindow(vk_tpimdebuggerwindow window) { g_window = window; }

int vk_pim_debugger(vk_tpim *c, int address) {
  if (vk_driver_isconsolemode() == 1 || g_window == nullptr) return console(c, address);
  vk_winbox_printcolorconsol("Breakpoint detected, calling debugger.", 0xf800);
  int answer = g_window(c, address);
  // A window that cannot be shown would wait for ever: the console form answers instead.
  if (answer == vk_pim_debuggerunusable) return console(c, address);
  return answer;
}
