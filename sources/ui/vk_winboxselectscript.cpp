// Script operations of the toolkit's lists and dialogs: the select list, tree-select lists, the
// selectors, the request, modify and field boxes, the text-list and tree views, the file selector,
// the square editor and the system dialog.
//
// A result text is the script's own 512-byte variable, written in place: a null one, or one where
// fewer than 512 bytes are known to be held, is refused with an execution error. A tree or a
// window that is not alive counts as null.
#include "core/vk_stringarray.h"
#include "script/vk_pimscript.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"

namespace {

using namespace vk_pimscript;

// Adapts toolkit calls to script operations. Each wrapper takes no parameters: it reads the
// script's arguments by position through I, S, P and C, calls one toolkit function, and answers an
// int or a pointer. Other results go back into the script's own variables, numbers through out()
// after the call and texts directly through the checked pointer. The helpers treeat, windowat and
// textat check an argument first, and when a required one is refused the wrapper returns before
// the toolkit is called. The table at the end ties script names to wrappers, and no state is kept
// here between calls.
vk_twinboxtreeselect *treeat(int n) {
  void *p = P(n);
  return vk_winbox_istreeselect(p) ? static_cast<vk_twinboxtreeselect *>(p) : nullptr;
}
vk_twbwindow *windowat(int n) { return vk_winbox_windowislive(P(n)) ? static_cast<vk_twbwindow *>(P(n)) : nullptr; }

// The script's text variable n, null (reported) when it cannot take 512 bytes.
char *textat(int n) {
  char *p = C(n);
  if (p == nullptr || !holds(p, vk_stringsize)) {
    // Reported here, so callers only return their own failure value and must not report the error
    // a second time.
    vk_pim_executionerror(VK_HERE);
    return nullptr;
  }
  return p;
}

int addselect() {
  vk_winbox_addselect(I(0), S(1), I(2));
  return 0;
}

int getselect() {
  // Checked before anything else because the toolkit writes straight into this pointer. On refusal
  // the script's index and colour variables keep their values.
  char *text = textat(2);
  if (text == nullptr) return 0;
  int index = 0, color = 0;
  vk_winbox_getselect(I(0), &index, text, &color);
  out(1, index);
  out(3, color);
  return 0;
}

// The tree operations: a null (or closed) list is reported and answers 0.
template <int (*op)(vk_twinboxtreeselect *, int)>
int treeread() {
  vk_twinboxtreeselect *tree = treeat(0);
  VK_PIMSCRIPT_NULL(tree, 0);
  return op(tree, I(1));
}
template <void (*op)(vk_twinboxtreeselect *, int, int)>
int treewrite() {
  vk_twinboxtreeselect *tree = treeat(0);
  VK_PIMSCRIPT_NULL(tree, 0);
  op(tree, I(1), I(2));
  return 0;
}

int addtreeselect() {
  vk_twinboxtreeselect *tree = treeat(0);
  VK_PIMSCRIPT_NULL(tree, 0);
  return vk_winbox_addtreeselect(tree, I(1), S(2), I(3));
}
int getnbtreeselect() {
  vk_twinboxtreeselect *tree = treeat(0);
  VK_PIMSCRIPT_NULL(tree, 0);
  return vk_winbox_getnbtreeselect(tree);
}
void *gettreeselecttext() {
  vk_twinboxtreeselect *tree = treeat(0);
  VK_PIMSCRIPT_NULL(tree, nullptr);
  // The text is answered as a pointer, not written into a script variable, so there is no 512-byte
  // check and the table binds this with vk_pim_bindvoid.
  return vk_winbox_gettreeselecttext(tree, I(1));
}
int closetreeselect() {
  vk_twinboxtreeselect *tree = treeat(0);
  VK_PIMSCRIPT_NULL(tree, 0);
  vk_winbox_closetreeselect(tree);
  return 0;
}

int selectcolor() {
  // The call takes addresses, so the values pass through locals. They are in the order alpha, red,
  // green, blue, and all four are written back whatever the dialog did.
  int a = I(0), r = I(1), g = I(2), b = I(3);
  vk_winbox_selectcolor(&a, &r, &g, &b);
  out(0, a);
  out(1, r);
  out(2, g);
  out(3, b);
  return 0;
}

// A dialog ended without a choice leaves the index variable as it was.
int listselect() {
  char *result = textat(1);
  // A refused text answers -1 before the dialog opens, and the index variable is not touched.
  if (result == nullptr) return -1;
  int index = I(0);
  const int chosen = vk_winbox_listselect(&index, result, I(2), I(3), I(4));
  out(0, index);
  return chosen;
}

int select() {
  char *result = textat(2);
  if (result == nullptr) return -1;
  int index = I(1);
  const int chosen = vk_winbox_select(S(0), &index, result, I(3), I(4), I(5));
  out(1, index);
  return chosen;
}

int treeselect() {
  vk_twinboxtreeselect *tree = treeat(0);
  // The second macro argument is the answer on a null list: -1 here, matching the refused text
  // below, where the other tree operations answer 0 or null.
  VK_PIMSCRIPT_NULL(tree, -1);
  char *result = textat(3);
  if (result == nullptr) return -1;
  int index = I(2);
  const int chosen = vk_winbox_treeselect(tree, S(1), &index, result, I(4), I(5));
  out(2, index);
  return chosen;
}

int screenselect() { return vk_winbox_screenselect(I(0), I(1)); }

int request() { return vk_winbox_request(S(0), I(1), I(2)); }

int modify() {
  int value = I(1);
  vk_winbox_modify(S(0), &value, I(2), I(3), I(4), I(5));
  out(1, value);
  // The answer is 0 in all cases; the script finds the edited number in its variable 1.
  return 0;
}

template <void (*op)(const char *, char *, int, int)>
int textbox() {
  char *text = textat(1);
  if (text == nullptr) return 0;
  op(S(0), text, I(2), I(3));
  return 0;
}

// A tree that is not alive is passed on as null without an error report, unlike in treeselect.
void *field() { return vk_winbox_field(static_cast<vk_tfield *>(P(0)), S(1), treeat(2), I(3), I(4)); }

int displaytextlist() {
  vk_twbwindow *w = windowat(0);
  VK_PIMSCRIPT_NULL(w, 0);
  vk_winbox_windowdisplaytextlist(w, S(1), static_cast<vk_tstringarray *>(P(2)), I(3), I(4));
  return 0;
}
int managetextlist() {
  vk_twbwindow *w = windowat(0);
  VK_PIMSCRIPT_NULL(w, 0);
  return vk_winbox_windowmanagetextlist(w, S(1), static_cast<vk_tstringarray *>(P(2)), I(3), I(4));
}
int displaytree() {
  vk_twbwindow *w = windowat(0);
  VK_PIMSCRIPT_NULL(w, 0);
  // Only the window is required here: a tree that is not alive goes on as null, unreported.
  vk_winbox_windowdisplaytree(w, S(1), treeat(2), static_cast<vk_tstringarray *>(P(3)), I(4), I(5));
  return 0;
}
int managetree() {
  vk_twbwindow *w = windowat(0);
  VK_PIMSCRIPT_NULL(w, 0);
  return vk_winbox_windowmanagetree(w, S(1), treeat(2), static_cast<vk_tstringarray *>(P(3)), I(4), I(5));
}

int fileselect() {
  char *filename = textat(2);
  if (filename == nullptr) return 0;
  vk_winbox_fileselect(S(0), S(1), filename, I(3), I(4));
  return 0;
}

int squareeditordisplay() {
  // The first four values are the rectangle that squareeditormanage updates. The fifth is an
  // RGB565 colour here, not the drag flag: 0xF800 draws with red 248, green 0, blue 0.
  vk_winbox_squareeditordisplay(I(0), I(1), I(2), I(3), I(4));
  return 0;
}
int squareeditormanage() {
  // Position x and y, size x and y, then the flag, which holds the grabbed handle (1 to 9, 0 for
  // none) from one frame to the next. The script must therefore pass the same five variables each
  // frame. With 100, 100, 50, 40 and flag 9, a held button and the pointer at (170, 160) give the
  // size 70 by 60.
  int v[5];
  for (int k = 0; k < 5; k++) v[k] = I(k);
  vk_winbox_squareeditormanage(&v[0], &v[1], &v[2], &v[3], &v[4]);
  for (int k = 0; k < 5; k++) out(k, v[k]);
  return 0;
}

int systemdialog() {
  vk_winbox_system();
  return 0;
}

}  // namespace

// The string is the name scripts use. Wrappers that answer an int go through vk_pim_bindint and
// those that answer a pointer through vk_pim_bindvoid; VK_PIMAUTO entries name the toolkit
// function itself, with no wrapper here.
const vk_tpimbinding vk_winboxselect_bindings[] = {
    vk_pim_bindint("vk_winbox_addselect", addselect),
    vk_pim_bindint("vk_winbox_getselect", getselect),
    VK_PIMAUTO(vk_winbox_getnbselect),
    VK_PIMAUTO(vk_winbox_freeselect),
    VK_PIMAUTO(vk_winbox_createtreeselect),
    vk_pim_bindint("vk_winbox_addtreeselect", addtreeselect),
    vk_pim_bindint("vk_winbox_getnbtreeselect", getnbtreeselect),
    vk_pim_bindint("vk_winbox_gettreeselectindex", treeread<vk_winbox_gettreeselectindex>),
    vk_pim_bindint("vk_winbox_gettreeselectlevel", treeread<vk_winbox_gettreeselectlevel>),
    vk_pim_bindint("vk_winbox_gettreeselectstate", treeread<vk_winbox_gettreeselectstate>),
    vk_pim_bindint("vk_winbox_gettreeselectcolor", treeread<vk_winbox_gettreeselectcolor>),
    vk_pim_bindint("vk_winbox_gettreeselectid", treeread<vk_winbox_gettreeselectid>),
    vk_pim_bindvoid("vk_winbox_gettreeselecttext", gettreeselecttext),
    vk_pim_bindint("vk_winbox_settreeselectstate", treewrite<vk_winbox_settreeselectstate>),
    vk_pim_bindint("vk_winbox_settreeselectcolor", treewrite<vk_winbox_settreeselectcolor>),
    vk_pim_bindint("vk_winbox_settreeselectid", treewrite<vk_winbox_settreeselectid>),
    vk_pim_bindint("vk_winbox_closetreeselect", closetreeselect),
    vk_pim_bindint("vk_winbox_selectcolor", selectcolor),
    vk_pim_bindint("vk_winbox_listselect", listselect),
    vk_pim_bindint("vk_winbox_select", select),
    vk_pim_bindint("vk_winbox_treeselect", treeselect),
    vk_pim_bindint("vk_winbox_screenselect", screenselect),
    vk_pim_bindint("vk_winbox_request", request),
    vk_pim_bindint("vk_winbox_modify", modify),
    vk_pim_bindint("vk_winbox_stringmodify", textbox<vk_winbox_stringmodify>),
    vk_pim_bindint("vk_winbox_passwordmodify", textbox<vk_winbox_passwordmodify>),
    vk_pim_bindvoid("vk_winbox_field", field),
    vk_pim_bindint("vk_winbox_windowdisplaytextlist", displaytextlist),
    vk_pim_bindint("vk_winbox_windowmanagetextlist", managetextlist),
    vk_pim_bindint("vk_winbox_windowdisplaytree", displaytree),
    vk_pim_bindint("vk_winbox_windowmanagetree", managetree),
    vk_pim_bindint("vk_winbox_fileselect", fileselect),
    vk_pim_bindint("vk_winbox_squareeditordisplay", squareeditordisplay),
    vk_pim_bindint("vk_winbox_squareeditormanage", squareeditormanage),
    vk_pim_bindint("vk_winbox_system", systemdialog),
};
// Computed from the array, so it follows when entries are added or removed. It must stay below the
// table, whose length comes from its initialisers.
const int vk_winboxselect_nbbinding = sizeof vk_winboxselect_bindings / sizeof vk_winboxselect_bindings[0];
