// Window toolkit: the select list, tree-select lists and the rows of a tree, and the selector
// dialogs over them (colour picker, list selector, selector with a text field, tree selector,
// video-mode selector).
#include "ui/vk_winboxselect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxevent.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// The select list.
vk_twinboxselectentry *g_select;
// Cells 0 to g_nbselect - 1 of g_select are filled and g_capacity cells are allocated. With a
// capacity of 0 the pointer is null. Adding can move the block and freeing drops it, so entry
// pointers must not be kept across either.
int g_nbselect, g_capacity;
// The first rows shown by the list selector and by the selector, kept from call to call.
int g_listfirst, g_selectfirst;
// The tree-select lists alive.
std::vector<const void *> g_trees;

void copytext(char *dst, const char *src) { vk_winboxprivate_copytext(dst, src); }

// The range check behind the tree readers and setters, which turn its null into 0 or into doing
// nothing. The pointer leads into the tree's block and goes stale when an entry is added.
vk_twinboxselectentry *treeentry(vk_twinboxtreeselect *tree, int n) {
  if (tree == nullptr || n < 0 || n >= tree->nbentry) return nullptr;
  return &tree->entry.get()[n];
}

// Display order makes one look ahead enough: with levels 0, 1, 1 entry 0 has children and entry 1
// has none. The last entry has none either. The caller must pass an n inside the tree.
bool haschildren(const vk_twinboxtreeselect *tree, int n) {
  const vk_twinboxselectentry *e = tree->entry.get();
  return n + 1 < tree->nbentry && e[n + 1].level > e[n].level;
}

// The shown entries of a tree in order: a stack of the ancestors of each entry by level.
std::vector<int> shownentries(vk_twinboxtreeselect *tree) {
  std::vector<int> shown, stack;
  if (tree == nullptr) return shown;
  const vk_twinboxselectentry *e = tree->entry.get();
  // With levels 0, 1, 2, 0 and only entry 0 open, the result is 0, 1, 3: entry 2 is left out
  // because its parent, entry 1, is closed.
  for (int i = 0; i < tree->nbentry; i++) {
    while (!stack.empty() && e[stack.back()].level >= e[i].level) stack.pop_back();
    // After the pops the top of the stack is the parent, and only its state is tested. Hiding a
    // whole branch therefore relies on vk_winbox_treeact also clearing the states below the entry
    // it closes.
    if (e[i].level <= 0 || (!stack.empty() && e[stack.back()].state == 1)) shown.push_back(i);
    // Hidden entries are pushed too; otherwise their children would be matched with a higher
    // ancestor and could show up.
    stack.push_back(i);
  }
  return shown;
}

// An open entry of level 2 with children and the text "Abc" gives four blanks, then "- Abc". The
// text is emptied first because the rest is built by appending.
void rowtext(vk_twinboxtreeselect *tree, int n, char *text) {
  const vk_twinboxselectentry &e = tree->entry.get()[n];
  text[0] = 0;
  for (int l = 0; l < e.level && l < 256; l++) vk_str_append(text, "  ");
  vk_str_append(text, haschildren(tree, n) ? (e.state ? "-" : "+") : " ");
  vk_str_append(text, " ");
  vk_str_append(text, e.text);
}

// The variables the dialogs' widgets keep: engine memory, below 4 GiB on every build.
struct listvariables {
  // The widgets receive the addresses of these fields, so the block must outlive the window. zero
  // stays 0 and serves as the lower bound of both scrollers, while count and colmax are the upper
  // ones. The wheel changes inertia and leaves first to the scroller.
  int32_t zero, count, first, inertia;
  int32_t colmax, column, colinertia;
  char input[vk_stringsize];
};

struct colorvariables {
  int32_t alpha, red, green, blue;
};

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Runs the list selector (title null) or the selector over the select list; the chosen entry's
// num, or -1. The list is empty afterwards.
int runlist(const char *title, int *index, char *result, int flag) {
  if (g_nbselect == 0 || !vk_winbox_haswindows()) return -1;
  if (flag & vk_winbox_select_flagsort) vk_winbox_sortselect();
  const bool full = title != nullptr;
  // A reference, so the row reached is stored back into the right global at the end. The list may
  // be shorter than last time: a kept row of 40 with 10 entries becomes 9.
  int &firstrow = full ? g_selectfirst : g_listfirst;
  firstrow = clamp(firstrow, 0, g_nbselect - 1);
  auto *v = static_cast<listvariables *>(vk_mem_clearalloc(sizeof(listvariables), VK_HERE));
  if (v == nullptr) return -1;
  const char *name = full ? "Selector" : "List selector";
  vk_tbitmap *bitmap = full ? vk_winbox_windowcreatebitmap(name, 319, 200, nullptr)
                            : vk_winbox_windowcreatebitmap(name, 174, 92, nullptr);
  vk_twbwindow *w = vk_winbox_windowcreate(name, bitmap, nullptr, 0, -1, -1);
  if (w == nullptr) {
    vk_mem_dealloc(v, VK_HERE);
    return -1;
  }
  v->count = g_nbselect;
  v->first = v->inertia = firstrow;
  v->colmax = 512;
  if (full) {
    vk_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 8, 280, 168, 0);
    vk_winbox_windowcreatebuttonressource(w, "Select", "select", nullptr, 287, 187, 0, 0, 0);
    vk_winbox_windowcreatevscrollerressource(w, "Vscroller", "", 285, 8, 0, &v->zero, &v->count, 8, &v->first,
                                             &v->inertia, 0);
    vk_winbox_windowcreatecharinputressource(w, "Input", "", 2, 188, 70, v->input, 0);
    vk_winbox_windowcreatehscrollerressource(w, "Hscroller", "", 2, 179, 0, &v->zero, &v->colmax, 8, &v->column,
                                             &v->colinertia, 0);
    vk_winbox_windowcreatetextressource(w, "Text", title, 4, 2, 0);
    if (result) {
      // The caller's text fills the input field before it is cleared; the other order would lose
      // it. Clearing leaves an empty result when the dialog is closed without a choice.
      copytext(v->input, result);
      result[0] = 0;
    }
    // The loop takes a button value of 1 as a choice. Writing 2 first keeps a 1 still standing
    // from the click that opened the dialog from choosing a row at once.
    vk_mouse_setleftbutton(0, 2);
  } else {
    vk_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 2, 160, 78, 0);
    vk_winbox_windowcreatevscrollerressource(w, "Vscroller", "", 166, 2, 0, &v->zero, &v->count, 8, &v->first,
                                             &v->inertia, 0);
    vk_winbox_windowcreatehscrollerressource(w, "Hscroller", "", 2, 84, 0, &v->zero, &v->colmax, 8, &v->column,
                                             &v->colinertia, 0);
    if (result) result[0] = 0;
    vk_mouse_setleftbutton(0, 2);
    vk_mouse_setmiddlebutton(0, 2);
  }
  // These must agree with the white boxes created above, whose sizes are half the pixels: 280 by
  // 168 stands for a width of 560 and 28 rows of 12, and 160 by 78 for 320 and 13 rows.
  const int nbrow = full ? 28 : 13, nbchar = full ? 70 : 40, width = full ? 560 : 320;
  int chosen = -1;
  bool done = false;
  while (!done) {
    vk_winbox_windowdisplay(w);
    // Clamped each frame and written back, since the value indexes g_select directly and is also
    // the row remembered for the next call. The last entry may be scrolled up to the top line.
    const int first = v->first = clamp(v->first, 0, g_nbselect - 1);
    const int column = clamp(v->column, 0, vk_stringsize - 1);
    const int bx = vk_winbox_windowgetrealposxressource(w, "Selector"), by = vk_winbox_windowgetrealposyressource(w, "Selector");
    const int cx = vk_winbox_windowgetposxressource(w, "Selector"), cy = vk_winbox_windowgetposyressource(w, "Selector");
    const int px = vk_mouse_getposx(0), py = vk_mouse_getposy(0);
    for (int r = 0; r < nbrow && first + r < g_nbselect && !done; r++) {
      const vk_twinboxselectentry &e = g_select[first + r];
      char text[vk_stringsize];
      const int length = vk_str_getsize(e.text);
      // The smaller of the two keeps the start inside the string: a text of 5 characters at column
      // 20 begins at its final zero and prints as an empty row.
      copytext(text, e.text + std::min(column, length));
      if (vk_str_getsize(text) > nbchar) text[nbchar] = 0;
      // Row 0 takes by + 3 to by + 14 and row 1 takes by + 15 to by + 26, so neighbouring rows
      // neither overlap nor leave a gap.
      const bool under = px > bx + 2 && px <= bx + width && py > by + 12 * r + 2 && py <= by + 12 * r + 14;
      // Drawn before the text, which would otherwise be covered.
      if (under) vk_winboxprivate_drawhighlight(bx + 3, by + 12 * r + 3, width - 2, 10);
      vk_winbox_windowprint(w, text, cx + 3, cy + 12 * r + 3, vk_winboxfont_medium0, e.color & 0xffff);
      if (!under) continue;
      const int left = vk_mouse_getleftbutton(0), middle = vk_mouse_getmiddlebutton(0);
      // In the selector with a field, the middle button only copies the row into the field for
      // editing and the dialog goes on. In the plain list it chooses like the left one, which the
      // tree selector relies on.
      if (full && middle == 1) {
        copytext(v->input, e.text);
      } else if (left == 1 || (!full && middle == 1)) {
        if (index) *index = e.index;
        if (result) copytext(result, e.text);
        if (full) copytext(v->input, e.text);
        // num is the position at which the entry was added, so the answer still suits the caller
        // after a sort. The entry is read here, before the list is freed.
        chosen = e.num;
        done = true;
      }
    }
    if (done) break;
    // Accepting the typed text keeps the return value at -1, the same as closing the dialog. A
    // caller tells them apart by result, which stays empty on closing.
    if (full && vk_winbox_windowtestressource(w, "Select")) {
      if (index) *index = 0;
      if (result) copytext(result, v->input);
      break;
    }
    const int dz = vk_mouse_getdeltaz(0);
    // The wheel moves the target by four rows per step: from 10, a delta of 1 leads to 6.
    if (dz != 0) v->inertia = clamp(v->inertia - 4 * dz, 0, g_nbselect - 1);
    vk_mouse_displaydynamic();
    // Without a window no input can come: the dialog ends as if closed.
    if (!vk_driver_haswindow()) break;
    int x = 0, y = 0;
    if (vk_winbox_windowtestdynamic(w, &x, &y) == -1) break;
  }
  // The row is saved while v still exists, then the window goes before the variables its widgets
  // point to.
  firstrow = v->first;
  vk_winbox_windowkill(w);
  vk_mem_dealloc(v, VK_HERE);
  vk_winbox_freeselect();
  return chosen;
}

// The area, relative to the window, where clicks belong to the sliders and fields. It spans 400 to
// 698 across and 254 to 418 down; without it, using a slider would also pick the colour under the
// pointer.
bool insidepanel(int x, int y, int ox, int oy) { return x > ox + 399 && x <= ox + 698 && y > oy + 253 && y <= oy + 418; }

// The hook holds a function returning int, while the picker returns nothing.
int selectcolorhook(int *alpha, int *red, int *green, int *blue) {
  vk_winbox_selectcolor(alpha, red, green, blue);
  return 0;
}

}  // namespace

void vk_winboxprivate_installdialogs() {
  vk_winbox_freeselect();
  // The selectors' first rows start at 0 with each install: a program run after another starts
  // its lists at the top.
  g_listfirst = g_selectfirst = 0;
  vk_winbox_selectcolorhook = selectcolorhook;
  vk_winbox_menusystemdialoghook = vk_winbox_system;
}

// A null src counts as an empty text. dst is emptied before the copy, so passing the same buffer
// as both would lose the text.
void vk_winboxprivate_copytext(char *dst, const char *src) {
  dst[0] = 0;
  vk_str_copy(dst, src ? src : "");
}

// Bytes are compared unsigned, so those from 128 up sort after ASCII. A shorter text comes before
// a longer one that starts with it, because its zero is the smaller value. The loop bound ends the
// comparison for texts without a zero.
int vk_winbox_cmpfolded(const char *a, const char *b) {
  for (int i = 0; i < vk_stringsize; i++) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The select list

void vk_winbox_addselect(int index, const char *text, int color) {
  // Capacity goes 16, 32, 64 and so on. The new pointer is stored only once it is known to be
  // good, so a failed allocation keeps the old entries and drops the new one.
  if (g_nbselect == g_capacity) {
    const int capacity = g_capacity ? g_capacity * 2 : 16;
    auto *grown = static_cast<vk_twinboxselectentry *>(
        vk_mem_realloc(g_select, capacity * int(sizeof(vk_twinboxselectentry)), VK_HERE));
    if (grown == nullptr) return;
    g_select = grown;
    g_capacity = capacity;
  }
  vk_twinboxselectentry &e = g_select[g_nbselect];
  // Clears level, state and id, which this list leaves at 0, since a reallocated cell has no
  // defined content. The text is copied after the block may have moved, so it must not point into
  // the list itself.
  memset(&e, 0, sizeof e);
  e.num = g_nbselect;
  e.index = index;
  e.color = color;
  copytext(e.text, text);
  g_nbselect++;
}

void vk_winbox_getselect(int numselect, int *index, char *text, int *color) {
  const vk_twinboxselectentry *e = vk_winbox_getselectentry(numselect);
  if (index) *index = e ? e->index : 0;
  if (text) copytext(text, e ? e->text : "");
  if (color) *color = e ? e->color : 0;
}

int vk_winbox_getnbselect() { return g_nbselect; }

void vk_winbox_freeselect() {
  vk_mem_dealloc(g_select, VK_HERE);
  g_select = nullptr;
  g_nbselect = g_capacity = 0;
}

const vk_twinboxselectentry *vk_winbox_getselectentry(int numselect) {
  if (numselect < 0 || numselect >= g_nbselect) return nullptr;
  return &g_select[numselect];
}

void vk_winbox_sortselect() {
  // Sorted through an order of positions (n log n, stable), the 536-byte cells moved once.
  std::vector<int> order(g_nbselect);
  // Adding "b" and then "A" gives the order 1, 0: the cells become "A" with num 1 and "b" with num
  // 0. num travels with its cell, which lets the selectors answer with the original position.
  for (int i = 0; i < g_nbselect; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [](int a, int b) { return vk_winbox_cmpfolded(g_select[a].text, g_select[b].text) < 0; });
  std::vector<vk_twinboxselectentry> sorted(g_nbselect);
  for (int i = 0; i < g_nbselect; i++) sorted[i] = g_select[order[i]];
  // An empty list may have a null block, which memcpy must not be given even for zero bytes.
  if (g_nbselect) memcpy(g_select, sorted.data(), g_nbselect * sizeof(vk_twinboxselectentry));
}

// ---------------------------------------------------------------------------------------------
// Tree-select lists

vk_twinboxtreeselect *vk_winbox_createtreeselect() {
  if (!vk_winbox_isusable()) return nullptr;
  auto *tree = static_cast<vk_twinboxtreeselect *>(vk_mem_clearalloc(sizeof(vk_twinboxtreeselect), VK_HERE));
  // Registered so that an address can later be recognised as a living tree.
  if (tree) g_trees.push_back(tree);
  return tree;
}

// Compares addresses without reading through them, so it can be asked about a pointer to a closed
// tree.
bool vk_winbox_istreeselect(const void *tree) {
  return tree != nullptr && std::find(g_trees.begin(), g_trees.end(), tree) != g_trees.end();
}

// The entry goes to the end and only its level records the parent. Children must therefore be
// added before the next entry of the parent's level: after two top entries, a child given parent 0
// would be shown under entry 1.
int vk_winbox_addtreeselect(vk_twinboxtreeselect *tree, int index, const char *text, int parentindex) {
  if (!vk_winbox_isusable() || tree == nullptr) return -1;
  int level = 0;
  if (parentindex != -1) {
    const vk_twinboxselectentry *parent = treeentry(tree, parentindex);
    if (parent == nullptr) return tree->nbentry - 1;
    level = parent->level + 1;
  }
  // level was taken out beforehand because parent points into the block that this call may move.
  auto *grown = static_cast<vk_twinboxselectentry *>(
      vk_mem_realloc(tree->entry.get(), (tree->nbentry + 1) * int(sizeof(vk_twinboxselectentry)), VK_HERE));
  if (grown == nullptr) return tree->nbentry - 1;
  tree->entry = grown;
  vk_twinboxselectentry &e = grown[tree->nbentry];
  memset(&e, 0, sizeof e);
  e.num = tree->nbentry;
  e.index = index;
  e.level = level;
  copytext(e.text, text);
  return tree->nbentry++;
}

int vk_winbox_getnbtreeselect(vk_twinboxtreeselect *tree) { return tree ? tree->nbentry : 0; }
int vk_winbox_gettreeselectindex(vk_twinboxtreeselect *tree, int n) {
  const vk_twinboxselectentry *e = treeentry(tree, n);
  return e ? e->index : 0;
}
int vk_winbox_gettreeselectlevel(vk_twinboxtreeselect *tree, int n) {
  const vk_twinboxselectentry *e = treeentry(tree, n);
  return e ? e->level : 0;
}
int vk_winbox_gettreeselectstate(vk_twinboxtreeselect *tree, int n) {
  const vk_twinboxselectentry *e = treeentry(tree, n);
  return e ? e->state : 0;
}
int vk_winbox_gettreeselectcolor(vk_twinboxtreeselect *tree, int n) {
  const vk_twinboxselectentry *e = treeentry(tree, n);
  return e ? e->color : 0;
}
int vk_winbox_gettreeselectid(vk_twinboxtreeselect *tree, int n) {
  const vk_twinboxselectentry *e = treeentry(tree, n);
  return e ? e->id : 0;
}
// Gives the entry's own text, not a copy. It is valid until the next entry is added or the tree is
// closed.
char *vk_winbox_gettreeselecttext(vk_twinboxtreeselect *tree, int n) {
  vk_twinboxselectentry *e = treeentry(tree, n);
  return e ? e->text : nullptr;
}
void vk_winbox_settreeselectstate(vk_twinboxtreeselect *tree, int n, int state) {
  // Stored as 0 or 1 because the row walk tests for exactly 1: a state of 5 would otherwise count
  // as closed.
  if (vk_twinboxselectentry *e = treeentry(tree, n)) e->state = state != 0;
}
void vk_winbox_settreeselectcolor(vk_twinboxtreeselect *tree, int n, int color) {
  if (vk_twinboxselectentry *e = treeentry(tree, n)) e->color = color;
}
void vk_winbox_settreeselectid(vk_twinboxtreeselect *tree, int n, int id) {
  if (vk_twinboxselectentry *e = treeentry(tree, n)) e->id = id;
}

// The entries are released first because their address is read from the tree itself.
void vk_winbox_closetreeselect(vk_twinboxtreeselect *tree) {
  if (!vk_winbox_isusable() || tree == nullptr) return;
  auto it = std::find(g_trees.begin(), g_trees.end(), tree);
  if (it != g_trees.end()) g_trees.erase(it);
  vk_mem_dealloc(tree->entry.get(), VK_HERE);
  vk_mem_dealloc(tree, VK_HERE);
}

// The shown entries are collected before the first call of row, so a change of state made there
// does not alter this pass. The text lives in a local buffer, so row must copy what it wants to
// keep. A null row just counts.
int vk_winbox_treerows(vk_twinboxtreeselect *tree, vk_twinboxtreerow row, void *user) {
  const std::vector<int> shown = shownentries(tree);
  for (int n : shown) {
    char text[vk_stringsize];
    rowtext(tree, n, text);
    if (row) row(user, n, text);
  }
  return int(shown.size());
}

// Repeats the walk of vk_winbox_treerows, so a row number holds only while no state has changed
// since the rows were listed.
int vk_winbox_treerowentry(vk_twinboxtreeselect *tree, int row) {
  const std::vector<int> shown = shownentries(tree);
  return row >= 0 && row < int(shown.size()) ? shown[row] : -1;
}

int vk_winbox_treeact(vk_twinboxtreeselect *tree, int n, bool middle) {
  vk_twinboxselectentry *e = treeentry(tree, n);
  if (e == nullptr) return -1;
  if (middle || !haschildren(tree, n)) return e->num;
  if (e->state == 0) {
    e->state = 1;
    return -1;
  }
  e->state = 0;
  vk_twinboxselectentry *all = tree->entry.get();
  // The branch ends at the first entry that is not deeper. With levels 0, 1, 2, 1, 0, closing
  // entry 0 clears 1 to 3. Opening it again then shows its direct children only.
  for (int k = n + 1; k < tree->nbentry && all[k].level > e->level; k++) all[k].state = 0;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Selectors

void vk_winbox_selectcolor(int *alpha, int *red, int *green, int *blue) {
  if (!vk_winbox_haswindows() || vk_winbox_state.colorpck == nullptr) return;
  auto *v = static_cast<colorvariables *>(vk_mem_clearalloc(sizeof(colorvariables), VK_HERE));
  if (v == nullptr) return;
  v->alpha = clamp(alpha ? *alpha : 0, 0, 255);
  v->red = clamp(red ? *red : 0, 0, 255);
  v->green = clamp(green ? *green : 0, 0, 255);
  v->blue = clamp(blue ? *blue : 0, 0, 255);
  vk_twbwindow *w = vk_winbox_windowcreate("Select color", vk_bitmap_copy(vk_winbox_state.colorpck), nullptr, 0, -1, -1);
  if (w != nullptr) {
    // Each slider and its number field share one address, so a change in either is seen by both.
    struct {
      const char *slider, *field;
      int y;
      int32_t *value;
    } rows[] = {{"Alphaspinner", "Alpha", 164, &v->alpha},
                {"Redspinner", "Red", 176, &v->red},
                {"Greenspinner", "Green", 188, &v->green},
                {"Bluespinner", "Blue", 200, &v->blue}};
    for (const auto &r : rows) vk_winbox_windowcreatesliderressource(w, r.slider, "", 271, r.y, 0, 255, r.value, 0);
    for (const auto &r : rows)
      vk_winbox_windowcreateintinputressource(w, r.field, r.field, 307, r.y, 5, 0, 255, r.value, 0);
    vk_mouse_setleftbutton(0, 2);
    for (;;) {
      vk_winbox_windowdisplay(w);
      vk_winbox_windowdrawbox(w, 498, 328, 28, 22, 255, v->red, v->green, v->blue, 0, 255, 255, 255, 255);
      const int px = vk_mouse_getposx(0), py = vk_mouse_getposy(0);
      const int ox = vk_winbox_windowgetuserposx(w), oy = vk_winbox_windowgetuserposy(w);
      // A pointer off the screen picks nothing (the read would clamp to an edge pixel).
      const bool onscreen = px >= 0 && py >= 0 && px < vk_screen_getsizex() && py < vk_screen_getsizey();
      // A click outside the panel takes the colour of the pixel under the pointer, whatever drew
      // it.
      if (vk_mouse_getleftbutton(0) == 1 && onscreen && !insidepanel(px, py, ox, oy)) {
        int r = 0, g = 0, b = 0;
        vk_screen_getpixel(px, py, &r, &g, &b);
        // Spreads channels with empty low bits over the full range: a red or blue of 248 becomes
        // 248 + 7 = 255, a green of 252 becomes 252 + 3 = 255, and 0 stays 0.
        v->red = r + (r >> 5);
        v->green = g + (g >> 6);
        v->blue = b + (b >> 5);
      }
      vk_mouse_displaydynamic();
      if (!vk_driver_haswindow()) break;
      int x = 0, y = 0;
      if (vk_winbox_windowtestdynamic(w, &x, &y) == -1) break;
    }
    vk_winbox_windowkill(w);
  }
  // Reached however the window ended, so closing keeps the edits. If no window could be created,
  // the start values come back clamped to 0..255.
  if (alpha) *alpha = v->alpha;
  if (red) *red = v->red;
  if (green) *green = v->green;
  if (blue) *blue = v->blue;
  vk_mem_dealloc(v, VK_HERE);
}

int vk_winbox_listselect(int *index, char *result, int, int, int flag) {
  return runlist(nullptr, index, result, flag);
}

int vk_winbox_select(const char *title, int *index, char *result, int, int, int flag) {
  // A null title would make runlist open the plain list, so it is replaced by an empty one.
  return runlist(title ? title : "", index, result, flag);
}

int vk_winbox_treeselect(vk_twinboxtreeselect *tree, const char *, int *index, char *result, int, int) {
  if (tree == nullptr || tree->nbentry == 0) return -1;
  // The rows are numbered from the start of the select list: it must be empty.
  vk_winbox_freeselect();
  // Each pass rebuilds the rows from the current states and shows the list again, until an entry
  // is chosen or the dialog closes. Opening or closing a branch gives -1 from vk_winbox_treeact
  // and leads to another pass; g_listfirst keeps the scroll position between them.
  for (;;) {
    vk_winbox_treerows(
        tree,
        [](void *user, int n, const char *text) {
          const vk_twinboxselectentry &e = static_cast<vk_twinboxtreeselect *>(user)->entry.get()[n];
          vk_winbox_addselect(0, text, e.level == 0 ? 0 : e.color);
        },
        tree);
    // Called without the sort flag to keep the tree order. The answer is the position at which the
    // row was added, which is the row number that vk_winbox_treerowentry expects.
    const int row = vk_winbox_listselect(nullptr, nullptr, -1, -1, 0);
    if (row < 0) {
      // Needed for the returns taken before the dialog opens, which leave the rows in the list.
      vk_winbox_freeselect();
      return -1;
    }
    const int n = vk_winbox_treerowentry(tree, row);
    // The list does not report which button chose the row, so the middle button is read again
    // right after it returns.
    const int chosen = vk_winbox_treeact(tree, n, vk_mouse_getmiddlebutton(0) != 0);
    if (chosen < 0) continue;
    const vk_twinboxselectentry *e = treeentry(tree, chosen);
    if (index) *index = e->index;
    if (result) copytext(result, e->text);
    return chosen;
  }
}

// The number returned is the mode's own, despite the sort, provided the select list was empty on
// entry. The sort compares text, so "1024 * 768" comes before "640 * 480".
int vk_winbox_screenselect(int, int) {
  for (int i = 0; i < vk_screen_getnbmode(); i++) {
    char text[vk_stringsize];
    vk_str_inttodec(text, vk_screen_getmodesizex(i));
    vk_str_append(text, " * ");
    vk_str_appenddec(text, vk_screen_getmodesizey(i));
    vk_str_append(text, " * ");
    vk_str_appenddec(text, vk_screen_getmodebitpixel(i));
    vk_str_append(text, " ");
    const char *driver = vk_screen_getmodedrivername(i);
    vk_str_append(text, driver ? driver : "");
    vk_winbox_addselect(0, text, 0);
  }
  return vk_winbox_select("Select video mode", nullptr, nullptr, -1, -1, vk_winbox_select_flagsort);
}
