// Window toolkit: the small modal boxes (request, int, float, text and password boxes), the
// property-set pass-throughs, and the text-list and tree views drawn inside a caller's widget.
#include <algorithm>
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_stringarray.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// The variables the boxes' widgets keep: engine memory, below 4 GiB on every build.
struct boxvariables {
  // The int box edits value, the request box's scroller uses the next four, and the float and text
  // boxes edit text. A new block is all zero, which is why the request box sets max but leaves min
  // at 0.
  int32_t value, min, max, cursor, inertia;
  char text[vk_stringsize];
};

// The caller must test for null and owns the block. The widgets hold pointers into it, so the
// boxes kill their window first and free the block afterwards.
boxvariables *newvariables() { return static_cast<boxvariables *>(vk_mem_clearalloc(sizeof(boxvariables), VK_HERE)); }

// A null src gives an empty string. dst is emptied before src is read, so copying a string onto
// itself would lose it.
void copytext(char *dst, const char *src) {
  dst[0] = 0;
  vk_str_copy(dst, src ? src : "");
}

// The lines of the console from the first shown, as many as fit in the request box.
void requestlines(vk_twbwindow *w) {
  vk_twinbox &s = vk_winbox_state;
  // A negative first line is corrected in the shared state itself, so the scroller's cursor,
  // loaded from there on the next pass, starts from 0 too.
  if (s.consolfirstline < 0) s.consolfirstline = 0;
  const int f = s.consolfirstline, fh = vk_winbox_getfontsizey(vk_winboxfont_medium0);
  const int x = vk_winbox_windowgetposxressource(w, "Consol") + 3, y = vk_winbox_windowgetposyressource(w, "Consol") + 3;
  // Ten lines at most: a first line of 490 shows 490 to 499, and the second test stops earlier at
  // the console's end.
  for (int i = f; i <= f + 9 && i < vk_winbox_consolnbline; i++) {
    char line[vk_winbox_consolnbchar + 1];
    int colour = 0;
    vk_winbox_getconsolline(i, line, &colour);
    vk_winbox_windowprint(w, line, x, y + (i - f) * fh, vk_winboxfont_medium0, colour);
  }
}

// The text box of stringmodify (password false) and passwordmodify.
void textbox(const char *title, char *text, int posx, int posy, bool password) {
  // text is both the start value and the result. The widget edits the copy in v->text, and the
  // caller's buffer is written once, after the loop.
  if (text == nullptr) return;
  boxvariables *v = newvariables();
  if (v == nullptr) return;
  char start[vk_stringsize];
  copytext(start, text);
  copytext(v->text, text);
  vk_twbwindow *w = vk_winbox_windowcreate(title, vk_winbox_windowcreatebitmap(title, 264, 26, nullptr), nullptr, 0,
                                           posx, posy);
  if (w != nullptr) {
    if (password) vk_winbox_windowcreatecharpasswordinputressource(w, "Name", "", 2, 2, 64, v->text, 0);
    else vk_winbox_windowcreatecharinputressource(w, "Name", "", 2, 2, 64, v->text, 0);
    vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 2, 14, 0, 0, 0);
    vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 234, 14, 0, 0, 0);
    for (;;) {
      vk_winbox_windowdisplay(w);
      // The result is not needed here: the widget was given v->text, and that buffer is what gets
      // copied back, whether or not this call reports an edit.
      vk_winbox_windowtestressource(w, "Name");
      if (vk_winbox_windowtestressource(w, "Ok")) break;
      // Cancel ends the box with the text it started with.
      if (vk_winbox_windowtestressource(w, "Cancel")) {
        copytext(v->text, start);
        break;
      }
      int x = 0, y = 0;
      // Closing the window leaves v->text as edited; Cancel is the one exit that puts the start
      // text back.
      if (vk_winbox_windowtest(w, &x, &y) == -1) break;
    }
    vk_winbox_windowkill(w);
  }
  // This also runs when the window could not be created. v->text then still holds the copy made at
  // the start, so the caller gets the same text back.
  copytext(text, v->text);
  vk_mem_dealloc(v, VK_HERE);
}

// A widget's rectangle in the real coordinates that vk_winbox_printfont and the mouse position are
// used with here, unlike the client positions that requestlines passes to vk_winbox_windowprint.
struct viewarea {
  int x, y, w, h;
};
viewarea area(vk_twbwindow *window, const char *name) {
  return {vk_winbox_windowgetrealposxressource(window, name), vk_winbox_windowgetrealposyressource(window, name),
          vk_winbox_windowgetsizexressource(window, name), vk_winbox_windowgetsizeyressource(window, name)};
}

// The tree's rows as the lines of the list (plain, in order, duplicates kept); false for a null
// or empty tree or a null list.
bool filltree(vk_twinboxtreeselect *tree, vk_tstringarray *list) {
  if (tree == nullptr || tree->nbentry <= 0 || list == nullptr) return false;
  // The list is the caller's, but its old lines are dropped on each successful fill, so it must
  // not hold anything worth keeping.
  vk_stringarray_deleteall(list);
  vk_stringarray_usehashlist(list, 0);
  // The lambda captures nothing, so it can serve as a plain callback, and the list travels through
  // the user pointer. Rows are inserted in the order they arrive, so a line's index in the list is
  // the row number that vk_winbox_windowmanagetree later turns back into an entry.
  vk_winbox_treerows(
      tree, [](void *user, int, const char *text) { vk_stringarray_insertstring(static_cast<vk_tstringarray *>(user), text); },
      list);
  return true;
}

}  // namespace

// Returns 0 for "Ok" and -1 for "Cancel", a closed window, or a failure to get memory or a window.
// In console mode nobody is asked: the text is printed and the answer is 0.
int vk_winbox_request(const char *text, int, int) {
  if (text == nullptr) text = "";
  if (vk_driver_isconsolemode()) {
    vk_winbox_printconsol(text);
    vk_winbox_printconsol("Ok.");
    return 0;
  }
  // The question goes to the console before the box opens, because the box has no text of its own:
  // it shows the console's lines.
  vk_winbox_printconsol("");
  vk_winbox_printconsol(text);
  vk_twinbox &s = vk_winbox_state;
  boxvariables *v = newvariables();
  if (v == nullptr) return -1;
  vk_twbwindow *w =
      vk_winbox_windowcreate("Request", vk_winbox_windowcreatebitmap("Request", 295, 86, nullptr), nullptr, 0, -1, -1);
  int answer = -1;
  if (w != nullptr) {
    v->max = 491;
    v->cursor = v->inertia = s.consolfirstline;
    vk_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 2, 280, 64, 0);
    vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 254, 74, 0, 0, 0);
    vk_winbox_windowcreatelineressource(w, "Line", "", 2, 70, 281, 0);
    vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 2, 74, 0, 0, 0);
    vk_winbox_windowcreatevscrollerressource(w, "Vscroller", "", 286, 2, 0, &v->min, &v->max, 8, &v->cursor,
                                             &v->inertia, 0);
    s.consolfirstline = v->cursor = v->inertia = 490;
    for (;;) {
      // The first line shown lives in the shared state and the scroller works on v->cursor. It is
      // loaded before the display and stored after it, so a move made by the scroller reaches
      // requestlines in the same pass.
      v->cursor = s.consolfirstline;
      vk_winbox_windowdisplay(w);
      s.consolfirstline = v->cursor;
      requestlines(w);
      if (vk_winbox_windowtestressource(w, "Ok")) {
        answer = 0;
        break;
      }
      if (vk_winbox_windowtestressource(w, "Cancel")) break;
      // The close box (and no window to click in at all) answers as "Cancel" does.
      int x = 0, y = 0;
      if (vk_winbox_windowtest(w, &x, &y) == -1) break;
    }
    vk_winbox_windowkill(w);
  }
  // The answer is recorded in the console too; a window that could not be created is recorded as
  // "Cancel.".
  vk_winbox_printconsol(answer == 0 ? "Ok." : "Cancel.");
  vk_mem_dealloc(v, VK_HERE);
  return answer;
}

// min and max are handed to the input widget and not applied here, so a start value outside them
// is not corrected by this function. Without memory or a window, *value keeps its value.
void vk_winbox_modify(const char *title, int *value, int min, int max, int posx, int posy) {
  if (value == nullptr) return;
  boxvariables *v = newvariables();
  if (v == nullptr) return;
  const int start = *value;
  v->value = start;
  vk_twbwindow *w = vk_winbox_windowcreate(title, vk_winbox_windowcreatebitmap(title, 136, 26, nullptr), nullptr, 0,
                                           posx, posy);
  if (w != nullptr) {
    vk_winbox_windowcreateintinputressource(w, "Value", "", 2, 2, 32, min, max, &v->value, 0);
    vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 3, 14, 0, 0, 0);
    vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 106, 14, 0, 0, 0);
    for (;;) {
      if (vk_winbox_windowtestressource(w, "Ok")) break;
      if (vk_winbox_windowtestressource(w, "Cancel")) {
        v->value = start;
        // Shows the restored value once more before the window goes.
        vk_winbox_windowdisplay(w);
        break;
      }
      vk_winbox_windowdisplay(w);
      int x = 0, y = 0;
      // Closing the window keeps the value as edited.
      if (vk_winbox_windowtest(w, &x, &y) == -1) break;
    }
    vk_winbox_windowkill(w);
  }
  *value = v->value;
  vk_mem_dealloc(v, VK_HERE);
}

// The widget edits text, while current holds the last accepted number and is what the caller
// receives.
void vk_winbox_floatmodify(const char *title, float *value, float min, float max, int posx, int posy) {
  if (value == nullptr) return;
  boxvariables *v = newvariables();
  if (v == nullptr) return;
  const float start = *value;
  float current = start;
  vk_str_floattodec(v->text, current);
  vk_twbwindow *w = vk_winbox_windowcreate(title, vk_winbox_windowcreatebitmap(title, 136, 26, nullptr), nullptr, 0,
                                           posx, posy);
  if (w != nullptr) {
    vk_winbox_windowcreatecharinputressource(w, "Value", "", 2, 1, 32, v->text, 0);
    vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 3, 14, 0, 0, 0);
    vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 106, 14, 0, 0, 0);
    for (;;) {
      if (vk_winbox_windowtestressource(w, "Value")) {
        // The typed text is parsed, limited, and written back so that the box shows the value
        // really kept. With min 0 and max 10, typing 25 gives min(10, 25) = 10, then max(0, 10) =
        // 10. The limits apply on an edit alone: "Ok" without one returns the start value as it
        // was.
        current = std::max(min, std::min(max, vk_str_dectofloat(v->text)));
        vk_str_floattodec(v->text, current);
      }
      if (vk_winbox_windowtestressource(w, "Ok")) break;
      if (vk_winbox_windowtestressource(w, "Cancel")) {
        // v->text needs no restoring, as the result is taken from current.
        current = start;
        break;
      }
      vk_winbox_windowdisplay(w);
      int x = 0, y = 0;
      if (vk_winbox_windowtest(w, &x, &y) == -1) break;
    }
    vk_winbox_windowkill(w);
  }
  *value = current;
  vk_mem_dealloc(v, VK_HERE);
}

void vk_winbox_stringmodify(const char *title, char *text, int posx, int posy) { textbox(title, text, posx, posy, false); }
void vk_winbox_passwordmodify(const char *title, char *text, int posx, int posy) {
  textbox(title, text, posx, posy, true);
}

// The field comes back unchanged, null included; the other arguments have no effect.
vk_tfield *vk_winbox_field(vk_tfield *field, const char *, vk_twinboxtreeselect *, int, int) { return field; }
vk_tfield *vk_winbox_passthrough(vk_tfield *field, const char *, int, int, int) { return field; }
int vk_field_nop(vk_tfield *, const char *) { return 0; }

// ---------------------------------------------------------------------------------------------
// Views

void vk_winbox_windowdisplaytextlist(vk_twbwindow *window, const char *resourcename, vk_tstringarray *list,
                                     int scrollx, int scrolly) {
  if (window == nullptr || list == nullptr || resourcename == nullptr) return;
  const viewarea a = area(window, resourcename);
  // Columns are 8 pixels wide and rows 12 high. A box of 280 by 170 gives (280 - 16) / 8 + 1 = 34
  // characters and 170 / 12 = 14 rows. A width of 8 or less gives no column, and nothing is drawn.
  const int n = (a.w - 16) / 8 + 1, m = a.h / 12;
  if (n <= 0 || m <= 0) return;
  scrollx = std::max(scrollx, 0);
  scrolly = std::max(scrolly, 0);
  const int count = vk_stringarray_getnbstring(list);
  // scrolly counts lines and scrollx characters. The sum is made in 64 bits so that a very large
  // scrolly cannot overflow int; it simply finds no line.
  for (int k = 0; k < m && int64_t(scrolly) + k < count; k++) {
    const char *line = vk_stringarray_getstring(list, scrolly + k);
    // A line that ends before scrollx leaves its row blank. k still advances, so the lines below
    // keep their places.
    if (line == nullptr || vk_str_getsize(line) <= scrollx) continue;
    char text[vk_stringsize];
    copytext(text, line + scrollx);
    // Cuts the text at the box's last column; the test keeps the write inside the buffer when the
    // box is wider than the buffer is long.
    if (n < vk_stringsize) text[n] = 0;
    vk_winbox_printfont(text, a.x + 8, a.y + 2 + 12 * k, vk_winboxfont_medium0, 0);
  }
}

// Gives the index in the list of the line under the mouse while a button is down, otherwise -1.
// The horizontal scroll is ignored, since it does not change which row a line is on.
int vk_winbox_windowmanagetextlist(vk_twbwindow *window, const char *resourcename, vk_tstringarray *list, int,
                                   int scrolly) {
  if (window == nullptr || list == nullptr || resourcename == nullptr) return -1;
  if (vk_mouse_getleftbutton(0) != 1 && vk_mouse_getmiddlebutton(0) != 1 && vk_mouse_getrightbutton(0) != 1) return -1;
  const viewarea a = area(window, resourcename);
  const int m = a.h / 12, px = vk_mouse_getposx(0), py = vk_mouse_getposy(0);
  scrolly = std::max(scrolly, 0);
  const int count = vk_stringarray_getnbstring(list);
  for (int k = 0; k < m && int64_t(scrolly) + k < count; k++)
    if (a.x + 8 <= px && px < a.x + 8 + a.w && a.y + 2 + 12 * k <= py && py < a.y + 14 + 12 * k) return scrolly + k;
  return -1;
}

void vk_winbox_windowdisplaytree(vk_twbwindow *window, const char *resourcename, vk_twinboxtreeselect *tree,
                                 vk_tstringarray *list, int scrollx, int scrolly) {
  if (window == nullptr || !filltree(tree, list)) return;
  vk_winbox_windowdisplaytextlist(window, resourcename, list, scrollx, scrolly);
}

int vk_winbox_windowmanagetree(vk_twbwindow *window, const char *resourcename, vk_twinboxtreeselect *tree,
                               vk_tstringarray *list, int scrollx, int scrolly) {
  // The rows are rebuilt from the tree before the hit test, so the line found belongs to the tree
  // as it is now, even if the list was changed since it was drawn.
  if (window == nullptr || !filltree(tree, list)) return -1;
  const int line = vk_winbox_windowmanagetextlist(window, resourcename, list, scrollx, scrolly);
  if (line < 0) return -1;
  // The row number is turned into the tree's entry, and the middle button's state goes along as a
  // flag. The list is not refilled after the action; the next display or manage call does that.
  return vk_winbox_treeact(tree, vk_winbox_treerowentry(tree, line), vk_mouse_getmiddlebutton(0) != 0);
}
