// Window toolkit: the window form of the machine's debugger: the listing of the shown class around
// the position, the actions, the class and register lists and the console.
#include <cstring>
#include <new>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_mouse.h"
#include "script/vk_pim.h"
#include "script/vk_pimdebugger.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxtexteditor.h"
#include "ui/vk_winboxwidget.h"

namespace {

// Rows and characters fix the size of the listing, while listingcolor marks the one row where the
// machine has stopped.
enum { nbrow = 31, shownchars = 75, listingcolor = 0xc400, listingfont = vk_winboxfont_mini0 };

// The scrollers' variables, kept by the window's widgets: engine memory, below 4 GiB on every build.
struct debuggerview {
  int vmin = 0, vmax = 31, vpos = 0, vinertia = 0;
  int hmin = 0, hmax = 204, hpos = 0, hinertia = 0;
};

// Clearing, adding and picking each try the text editor's dialog entry first and fall back to the
// toolkit's own list. With all three entries set, a list is therefore filled and shown by the same
// side.
void clearlist() {
  const vk_twbtexteditordialogs *d = vk_winbox_texteditorgetdialogs();
  if (d && d->clearselect) d->clearselect();
  else vk_winbox_freeselect();
}
void addlist(int index, const char *text) {
  const vk_twbtexteditordialogs *d = vk_winbox_texteditorgetdialogs();
  if (d && d->addselect) d->addselect(index, text, 0);
  else vk_winbox_addselect(index, text, 0);
}
// The answer is the selection's return value; the local index and text only serve the call and are
// dropped.
int picklist(const char *title) {
  const vk_twbtexteditordialogs *d = vk_winbox_texteditorgetdialogs();
  int index = -1;
  vk_tstring text = "";
  if (d && d->select) return d->select(title, &index, text, -1, -1, 0);
  return vk_winbox_select(title, &index, text, -1, -1, 0);
}

// The 31 rows of 75 characters fill the 300 x 186 box in the small font (cells of 4 by 6): in the
// 8 by 12 font they would run past the box over the buttons and out of the window, the current
// line (the 16th row) falling on the box's lower edge.
void drawlisting(vk_twbwindow *w, vk_tpim *shown, vk_tpim *c, int address, debuggerview &v) {
  int x = vk_winbox_windowgetrealposxressource(w, "Disassembly") + 3;
  int y = vk_winbox_windowgetrealposyressource(w, "Disassembly") + 3;
  int lh = vk_winbox_getfontsizey(listingfont);
  if (lh <= 0) lh = 6;
  for (int i = 0; i < nbrow; i++) {
    int p = v.vpos + i;
    bool inside = shown && p >= 0 && p < shown->nbinstruction;
    // The scroller's range grows as instructions come into view: with vmax 31 and vpos 0, row 24
    // makes it 32 and row 30 makes it 38. Instructions can raise it to nbinstruction + 7 at most,
    // and nothing here lowers it.
    if (inside && p + 7 >= v.vmax) v.vmax = p + 8;
    vk_tstring line, part;
    vk_pim_debuggerlistingline(shown, p, line, false);
    vk_str_middle(part, line, v.hpos, shownchars);
    // The colour needs both the class and the index to match, so the same index in another shown
    // class stays plain.
    vk_winbox_printfont(part, x, y + i * lh, listingfont, shown == c && p == address ? listingcolor : 0);
  }
}

// Entries are added under their class index, so the picked number indexes the class table
// directly. An answer outside the table keeps the shown class, and the scroll position is kept in
// either case.
void changeclass(vk_tpim **shown) {
  clearlist();
  for (int k = 0; k < vk_pimstate.nbclass; k++) addlist(k, vk_pimstate.classes[k]->name);
  int chosen = picklist("Select class");
  if (chosen >= 0 && chosen < vk_pimstate.nbclass && vk_pimstate.classes[chosen] != *shown)
    *shown = vk_pimstate.classes[chosen];
}

// Builds one "name=(type)value" line per variable, the name and the value being found under the
// same index.
void registers() {
  clearlist();
  for (int k = 0; k < vk_pimstate.nbvariable; k++) {
    const vk_tpimvariable &r = vk_pimstate.variables[k];
    vk_tstring line;
    vk_str_copy(line, vk_pim_namesget(vk_pimstate.variablenames, k));
    if (r.type == vk_pim_typefloat) {
      vk_str_append(line, "=(float)");
      vk_str_appendfloat(line, vk_pim_wordfloat(r.value[0]));
    } else if (r.type == vk_pim_typelong) {
      vk_str_append(line, "=(longvoid)");
      // The word is read as signed 32 bits before it is widened: 0xffffffff enters as -1.
      vk_str_appendlonghex(line, vk_long(static_cast<int32_t>(r.value[0])));
    } else {
      vk_str_append(line, "=(int)");
      vk_str_appenddec(line, static_cast<int>(r.value[0]));
    }
    addlist(k, line);
  }
  // The list is only for reading, so the pick is ignored.
  picklist("View registers");
}

// Runs the window for one stop of the machine at address in class c. It returns 0 for trace into,
// -1 for trace over, -2 to run on and -3 to terminate; 1 is the internal value that keeps the loop
// going. Without a window or memory it returns vk_pim_debuggerunusable.
int windowdebugger(vk_tpim *c, int address) {
  if (!vk_winbox_haswindows() || !vk_driver_haswindow()) return vk_pim_debuggerunusable;
  vk_twinboxmenu *menu = vk_winbox_createmenu();
  vk_winbox_addmenu(menu, "Debug", "Change class");
  vk_winbox_addmenu(menu, "Debug", "----------------");
  vk_winbox_addmenu(menu, "Debug", "Quit");
  vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap("Pim debugger", 314, 214, menu);
  vk_twbwindow *w = vk_winbox_windowcreate("Pim debugger", bitmap, menu, 0, -1, -1);
  if (w == nullptr) {
    // No window has taken the menu yet, so it is freed here; the later exits only kill the window.
    vk_winbox_freemenu(menu);
    return vk_pim_debuggerunusable;
  }
  void *held = vk_mem_clearalloc(sizeof(debuggerview), VK_HERE);
  if (held == nullptr) {
    vk_winbox_windowkill(w);
    return vk_pim_debuggerunusable;
  }
  // The placement new writes the member defaults (vmax 31, hmax 204) over the cleared memory.
  debuggerview &v = *new (held) debuggerview;
  // Puts the stopped line in the 16th row: address 40 shows rows 25 to 55. Near the start of a
  // class the position is negative, which drawlisting allows for.
  v.vpos = v.vinertia = address - 15;
  vk_winbox_windowcreatewhiteboxressource(w, "Disassembly", "", 2, 11, 300, 186, 0);
  vk_winbox_windowcreatevscrollerressource(w, "Vscroller_disassembly", "", 306, 11, 25, &v.vmin, &v.vmax, 8, &v.vpos,
                                           &v.vinertia, 0);
  vk_winbox_windowcreatehscrollerressource(w, "Hscroller_disassembly", "", 2, 201, 54, &v.hmin, &v.hmax, 8, &v.hpos,
                                           &v.hinertia, 0);
  // Names and positions pair up by index, and the names are also the keys tested in the loop, so a
  // renamed button must be changed in both places.
  const char *const buttons[] = {"Run", "Trace into", "Trace over", "Terminate", "Memory", "Consol", "Registers"};
  const int buttonx[] = {2, 22, 70, 118, 162, 194, 226};
  for (int b = 0; b < 7; b++) vk_winbox_windowcreatebuttonressource(w, buttons[b], buttons[b], nullptr, buttonx[b], 211, 0, 0, 0);
  vk_tpim *shown = c;
  int event = -1, answer = 1;
  const int quit = vk_winbox_getmenu(menu, "Debug", "Quit"), change = vk_winbox_getmenu(menu, "Debug", "Change class");
  while (answer == 1) {
    vk_winbox_windowdisplay(w);
    // The listing is printed at screen positions over the displayed window, so it has to follow
    // the display call on every turn.
    drawlisting(w, shown, c, address, v);
    // A menu choice comes from the previous turn's pass; the first turn has -1, which is only read
    // as a close right after a pass.
    if (event == quit) answer = -2;
    else if (event == change) changeclass(&shown);
    if (vk_winbox_windowtestressource(w, "Run")) answer = -2;
    if (vk_winbox_windowtestressource(w, "Trace into")) answer = 0;
    if (vk_winbox_windowtestressource(w, "Trace over")) answer = -1;
    if (vk_winbox_windowtestressource(w, "Terminate")) answer = -3;
    vk_winbox_windowtestressource(w, "Memory");
    if (vk_winbox_windowtestressource(w, "Consol")) vk_winbox_consol(-1, -1);
    if (vk_winbox_windowtestressource(w, "Registers")) registers();
    // Leaves before another pass could replace the chosen answer with that of a closed window.
    if (answer != 1) break;
    vk_mouse_displaydynamic();
    int x = -1, y = -1;
    event = vk_winbox_windowtestdynamic(w, &x, &y);
    if (event == -1) answer = -2;
  }
  // The widgets hold the addresses of the scroller variables, so the window goes before their
  // memory.
  vk_winbox_windowkill(w);
  vk_mem_dealloc(&v, VK_HERE);
  return answer;
}

}  // namespace

// Only registers the function; the window is built anew at each call of it.
void vk_winbox_debuggerhook() { vk_pim_setdebuggerwindow(windowdebugger); }
