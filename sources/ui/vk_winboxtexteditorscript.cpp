// Script operations of the text editor document.
#include "bitmap/vk_bitmap.h"
#include "script/vk_pimscript.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxtexteditor.h"

namespace {

using namespace vk_pimscript;

// Casts argument n without testing it. A caller either guards against null itself or hands the
// pointer to a function that accepts null.
vk_twbtexteditor *document(int n) { return static_cast<vk_twbtexteditor *>(P(n)); }

// Argument 1 comes from the script as a bare pointer, so vk_bitmap_isbitmap has to confirm it
// before the cast. Anything else goes on as a null bitmap.
int insertbitmap() {
  vk_twbtexteditor *doc = document(0);
  VK_PIMSCRIPT_NULL(doc, 0);
  void *b = P(1);
  return vk_winbox_texteditorinsertbitmap(doc, vk_bitmap_isbitmap(b) ? static_cast<vk_tbitmap *>(b) : nullptr);
}

// The text out-argument receives the address of the line's own cell.
int getline() {
  vk_twbtexteditor *doc = document(0);
  VK_PIMSCRIPT_NULL(doc, 0);
  char *text = nullptr;
  int color = 0, numbitmap = 0;
  // The three results sit at arguments 1 to 3 and the line number follows them at 4. The locals
  // start at null and 0, so out() has defined values to store even if the call sets none of them.
  vk_winbox_texteditorgetline(doc, &text, &color, &numbitmap, I(4));
  out(1, static_cast<void *>(text));
  out(2, color);
  out(3, numbitmap);
  return 0;
}

// Address and size come back through two out-arguments, which a plain binding does not write. Both
// start empty, so the script receives null and 0 if the conversion sets nothing.
int converttobuffer() {
  vk_twbtexteditor *doc = document(0);
  VK_PIMSCRIPT_NULL(doc, 0);
  void *buffer = nullptr;
  int size = 0;
  vk_winbox_texteditorconverttobuffer(doc, &buffer, &size);
  out(1, buffer);
  out(2, size);
  return 0;
}

void *createfrombuffer() { return vk_winbox_texteditorcreatefrombuffer(P(0), I(1)); }

void *createtreeselect() { return vk_winbox_texteditorcreatetreeselect(document(0)); }

int getstartupcursor() {
  int x = 0, y = 0;
  vk_winbox_texteditorgetstartupcursor(&x, &y);
  out(0, x);
  out(1, y);
  return 0;
}

// The editor's wrappers write the document variable back: a variable holding null receives the
// new document.
template <int (*op)(const char *, vk_twbtexteditor **, int, int, int, int, int, int)>
int openeditor() {
  // A null document is let through here on purpose: op gets the address of the local copy, may put
  // a new document there, and the out() below hands it to the script. Without that write the
  // script would lose the document it now has to free.
  vk_twbtexteditor *doc = document(1);
  int result = op(S(0), &doc, I(2), I(3), I(4), I(5), I(6), I(7));
  out(1, static_cast<void *>(doc));
  return result;
}

// Adapter that gives the void creator the int signature openeditor expects of its op, so that one
// template serves both the modeless and the modal call. The result is a constant 0.
int create(const char *title, vk_twbtexteditor **doc, int posx, int posy, int nbcharx, int nbchary, int flag,
           int windowflag) {
  vk_winbox_texteditorcreate(title, doc, posx, posy, nbcharx, nbchary, flag, windowflag);
  return 0;
}

// Refuses null, unlike openeditor, because there must already be an editor to work. The variable
// is written back since the call takes the document by address and may change it.
int manage() {
  vk_twbtexteditor *doc = document(0);
  VK_PIMSCRIPT_NULL(doc, 0);
  int result = vk_winbox_texteditormanage(&doc);
  out(0, static_cast<void *>(doc));
  return result;
}

int windowdisplay() {
  // The window is proved live before the cast, and a stale one raises an execution error at this
  // place. The document needs no such guard: the function called below returns at once on null or
  // on a document with no open editor.
  void *window = P(0);
  if (!vk_winbox_windowislive(window)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  vk_winbox_windowdisplaytexteditor(static_cast<vk_twbwindow *>(window), S(1), document(2));
  return 0;
}

}  // namespace

// Functions whose arguments and result pass straight through are listed by name alone. Those with
// out-arguments, or with pointers to be checked first, go through a wrapper from above under the
// same script name: bindint for wrappers returning int, bindvoid for those returning a pointer. A
// new function that writes through pointers needs a wrapper too.
const vk_tpimbinding vk_winboxtexteditor_bindings[] = {
    VK_PIMAUTO(vk_winbox_texteditornew),
    VK_PIMAUTO(vk_winbox_texteditorload),
    VK_PIMAUTO(vk_winbox_texteditorloadchunck),
    VK_PIMAUTO(vk_winbox_texteditorsave),
    VK_PIMAUTO(vk_winbox_texteditorsavechunck),
    VK_PIMAUTO(vk_winbox_texteditorloadtxt),
    VK_PIMAUTO(vk_winbox_texteditorsavetxt),
    VK_PIMAUTO(vk_winbox_texteditorfree),
    VK_PIMAUTO(vk_winbox_texteditoraddref),
    VK_PIMAUTO(vk_winbox_texteditorgetref),
    vk_pim_bindvoid("vk_winbox_texteditorcreatefrombuffer", createfrombuffer),
    VK_PIMAUTO(vk_winbox_texteditorcrunch),
    VK_PIMAUTO(vk_winbox_texteditorencrypt),
    VK_PIMAUTO(vk_winbox_texteditordecrypt),
    VK_PIMAUTO(vk_winbox_texteditorcopy),
    VK_PIMAUTO(vk_winbox_texteditorcmp),
    VK_PIMAUTO(vk_winbox_texteditorcmpcase),
    VK_PIMAUTO(vk_winbox_texteditorgetcrc),
    VK_PIMAUTO(vk_winbox_texteditorgetname),
    VK_PIMAUTO(vk_winbox_texteditorsetname),
    VK_PIMAUTO(vk_winbox_texteditorinsertline),
    VK_PIMAUTO(vk_winbox_texteditordeleteline),
    VK_PIMAUTO(vk_winbox_texteditorinsertblock),
    VK_PIMAUTO(vk_winbox_texteditordeleteblock),
    vk_pim_bindint("vk_winbox_texteditorinsertbitmap", insertbitmap),
    VK_PIMAUTO(vk_winbox_texteditordeletebitmap),
    VK_PIMAUTO(vk_winbox_texteditorgetnbbitmap),
    VK_PIMAUTO(vk_winbox_texteditorgetptrbitmap),
    vk_pim_bindint("vk_winbox_texteditorgetline", getline),
    VK_PIMAUTO(vk_winbox_texteditorsetline),
    VK_PIMAUTO(vk_winbox_texteditorgetnbline),
    VK_PIMAUTO(vk_winbox_texteditordeleteallline),
    vk_pim_bindint("vk_winbox_texteditorconverttobuffer", converttobuffer),
    vk_pim_bindvoid("vk_winbox_texteditorcreatetreeselect", createtreeselect),
    vk_pim_bindint("vk_winbox_texteditorgetstartupcursor", getstartupcursor),
    VK_PIMAUTO(vk_winbox_texteditorsetstartupcursor),
    vk_pim_bindint("vk_winbox_texteditorcreate", openeditor<create>),
    vk_pim_bindint("vk_winbox_texteditor", openeditor<vk_winbox_texteditor>),
    VK_PIMAUTO(vk_winbox_texteditordisplay),
    vk_pim_bindint("vk_winbox_texteditormanage", manage),
    VK_PIMAUTO(vk_winbox_texteditorrelease),
    vk_pim_bindint("vk_winbox_windowdisplaytexteditor", windowdisplay),
};
// Computed from the table, so adding or removing an entry needs no change here.
const int vk_winboxtexteditor_nbbinding = sizeof vk_winboxtexteditor_bindings / sizeof vk_winboxtexteditor_bindings[0];
