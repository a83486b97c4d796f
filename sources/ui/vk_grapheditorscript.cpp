// The script operations of graph documents.
#include "core/vk_objectscript.h"
#include "script/vk_pimscript.h"
#include "ui/vk_grapheditor.h"

namespace {

using namespace vk_pimscript;

// Makes the operations on graph documents callable from scripts. A static table pairs script names
// with functions, the import at the end hands that table to the script engine, and a script call
// then runs the bound function. Most entries bind a document function directly. The others go
// through small wrappers that fetch their own arguments with P(n), counted from 0, and settle
// which null arguments are reported and which are passed on. The wrappers keep no state, so what
// has to stay in step is the table and the count asserted below it.
vk_tgrapheditor *graph(int n) { return static_cast<vk_tgrapheditor *>(P(n)); }

// Index-of operations: -1 after the report of a null document or element list.
template <typename E, int (*op)(vk_tgrapheditor *, E *)>
int indexof() {
  vk_tgrapheditor *g = graph(0);
  // The macro leaves the function with its second argument when the pointer is null. Here that is
  // -1, because 0 is a valid index; the setters below use 0 instead.
  VK_PIMSCRIPT_NULL(g, -1);
  // The element itself is not tested: a null one reaches op, which decides the result.
  return op(g, static_cast<E *>(P(1)));
}
// Links are listed per node and not per document, so the first argument is a node and the indexof
// template, whose op takes a document, does not fit.
int linkindex() {
  auto *node = static_cast<vk_tgrapheditornode *>(P(0));
  VK_PIMSCRIPT_NULL(node, -1);
  return vk_grapheditor_nodegetlinkindex(node, static_cast<vk_tgrapheditorlink *>(P(1)));
}

// (object, value) where the value may be null: only the object is checked.
template <typename T, typename V, int (*op)(T *, V *)>
int setvalue() {
  // op is a template argument, so each use in the table becomes a separate function without
  // parameters, the same shape as merge or linkindex. T and V have to match the parameter types of
  // op exactly, or the entry does not compile.
  T *object = static_cast<T *>(P(0));
  VK_PIMSCRIPT_NULL(object, 0);
  // A null value goes through unreported; only the operation knows what it means for the object.
  return op(object, static_cast<V *>(P(1)));
}

// Only the receiving document is tested. The second one is passed on as it came, null included.
int merge() {
  vk_tgrapheditor *g = graph(0);
  VK_PIMSCRIPT_NULL(g, 0);
  return vk_grapheditor_merge(g, graph(1));
}

// Operations that report nothing.
int nodeisparent() {
  // All three pointers go on untested, so a null from the script produces whatever the document
  // function returns for it, without a report.
  return vk_grapheditor_nodeisparent(graph(0), static_cast<vk_tgrapheditornode *>(P(1)),
                                     static_cast<vk_tgrapheditornode *>(P(2)));
}
// The result is a pointer and not a number, which is why the table binds this one with
// vk_pim_bindvoid while the int wrappers use vk_pim_bindint.
void *launch() { return vk_grapheditor_launch(graph(0)); }
int save() { return 0; }

// VK_PIMAUTO is given the function alone. An entry that goes through a wrapper has to spell out
// its script name, because the wrapper is called something else: merge is bound as
// "vk_grapheditor_merge". Scripts find operations by these strings, so changing one breaks the
// scripts that call it.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_grapheditor_ginstall", vk_grapheditor_ginstall),
    VK_PIMAUTO(vk_grapheditor_getparentclass),
    vk_pim_bindint("vk_grapheditor_setparentclass",
                   vk_objectscript::setparentclass<vk_tgrapheditor, vk_grapheditor_setparentclass>),
    VK_PIMAUTO(vk_grapheditor_new),
    VK_PIMAUTO(vk_grapheditor_load),
    VK_PIMAUTO(vk_grapheditor_loadchunck),
    vk_pim_bindint("vk_grapheditor_save", save),
    VK_PIMAUTO(vk_grapheditor_savechunck),
    VK_PIMAUTO(vk_grapheditor_savehtm),
    VK_PIMAUTO(vk_grapheditor_free),
    VK_PIMAUTO(vk_grapheditor_addref),
    VK_PIMAUTO(vk_grapheditor_getref),
    VK_PIMAUTO(vk_grapheditor_copy),
    vk_pim_bindint("vk_grapheditor_merge", merge),
    VK_PIMAUTO(vk_grapheditor_getname),
    VK_PIMAUTO(vk_grapheditor_setname),
    VK_PIMAUTO(vk_grapheditor_getfield),
    vk_pim_bindint("vk_grapheditor_setfield", setvalue<vk_tgrapheditor, vk_tfield, vk_grapheditor_setfield>),
    VK_PIMAUTO(vk_grapheditor_istinynode),
    VK_PIMAUTO(vk_grapheditor_settinynode),
    vk_pim_bindvoid("vk_grapheditor_launch", launch),
    VK_PIMAUTO(vk_grapheditor_getcurrentgrapheditor),
    VK_PIMAUTO(vk_grapheditor_editorload),
    VK_PIMAUTO(vk_grapheditor_editorsave),
    VK_PIMAUTO(vk_grapheditor_editorsaveas),
    VK_PIMAUTO(vk_grapheditor_editorsaveascompressed),
    VK_PIMAUTO(vk_grapheditor_getbackgroundcolor),
    VK_PIMAUTO(vk_grapheditor_setbackgroundcolor),
    VK_PIMAUTO(vk_grapheditor_getbackgroundbitmap),
    VK_PIMAUTO(vk_grapheditor_setbackgroundbitmap),
    VK_PIMAUTO(vk_grapheditor_getbase),
    vk_pim_bindint("vk_grapheditor_setbase", setvalue<vk_tgrapheditor, vk_tbase, vk_grapheditor_setbase>),
    VK_PIMAUTO(vk_grapheditor_insertref),
    VK_PIMAUTO(vk_grapheditor_deleteref),
    VK_PIMAUTO(vk_grapheditor_freeref),
    VK_PIMAUTO(vk_grapheditor_getnbref),
    VK_PIMAUTO(vk_grapheditor_getindexedref),
    VK_PIMAUTO(vk_grapheditor_getnamedref),
    vk_pim_bindint("vk_grapheditor_getrefindex", indexof<vk_tgrapheditorref, vk_grapheditor_getrefindex>),
    VK_PIMAUTO(vk_grapheditor_refgettype),
    VK_PIMAUTO(vk_grapheditor_refsettype),
    VK_PIMAUTO(vk_grapheditor_refgetcolor),
    VK_PIMAUTO(vk_grapheditor_refsetcolor),
    VK_PIMAUTO(vk_grapheditor_refgetbitmap),
    VK_PIMAUTO(vk_grapheditor_refsetbitmap),
    VK_PIMAUTO(vk_grapheditor_refgetfield),
    vk_pim_bindint("vk_grapheditor_refsetfield",
                   setvalue<vk_tgrapheditorref, vk_tfield, vk_grapheditor_refsetfield>),
    VK_PIMAUTO(vk_grapheditor_insertnode),
    VK_PIMAUTO(vk_grapheditor_deletenode),
    VK_PIMAUTO(vk_grapheditor_freenode),
    VK_PIMAUTO(vk_grapheditor_nodeproperty),
    VK_PIMAUTO(vk_grapheditor_getnbnode),
    VK_PIMAUTO(vk_grapheditor_getindexednode),
    VK_PIMAUTO(vk_grapheditor_getnamednode),
    vk_pim_bindint("vk_grapheditor_getnodeindex", indexof<vk_tgrapheditornode, vk_grapheditor_getnodeindex>),
    VK_PIMAUTO(vk_grapheditor_nodegetname),
    VK_PIMAUTO(vk_grapheditor_nodesetname),
    VK_PIMAUTO(vk_grapheditor_nodegettype),
    VK_PIMAUTO(vk_grapheditor_nodesettype),
    VK_PIMAUTO(vk_grapheditor_nodegetpos),
    VK_PIMAUTO(vk_grapheditor_nodesetpos),
    VK_PIMAUTO(vk_grapheditor_nodegetcolor),
    VK_PIMAUTO(vk_grapheditor_nodesetcolor),
    VK_PIMAUTO(vk_grapheditor_nodegetbitmap),
    VK_PIMAUTO(vk_grapheditor_nodesetbitmap),
    VK_PIMAUTO(vk_grapheditor_nodegetfield),
    vk_pim_bindint("vk_grapheditor_nodesetfield",
                   setvalue<vk_tgrapheditornode, vk_tfield, vk_grapheditor_nodesetfield>),
    VK_PIMAUTO(vk_grapheditor_nodeinsertlink),
    VK_PIMAUTO(vk_grapheditor_nodedeletelink),
    VK_PIMAUTO(vk_grapheditor_nodefreelink),
    VK_PIMAUTO(vk_grapheditor_nodegetnblink),
    VK_PIMAUTO(vk_grapheditor_nodegetindexedlink),
    VK_PIMAUTO(vk_grapheditor_nodegetnamedlink),
    vk_pim_bindint("vk_grapheditor_nodegetlinkindex", linkindex),
    vk_pim_bindint("vk_grapheditor_nodeisparent", nodeisparent),
    VK_PIMAUTO(vk_grapheditor_linkgetname),
    VK_PIMAUTO(vk_grapheditor_linksetname),
    VK_PIMAUTO(vk_grapheditor_linkgettype),
    VK_PIMAUTO(vk_grapheditor_linksettype),
    VK_PIMAUTO(vk_grapheditor_linkgetcolor),
    VK_PIMAUTO(vk_grapheditor_linksetcolor),
    VK_PIMAUTO(vk_grapheditor_linkgetfield),
    vk_pim_bindint("vk_grapheditor_linksetfield",
                   setvalue<vk_tgrapheditorlink, vk_tfield, vk_grapheditor_linksetfield>),
    VK_PIMAUTO(vk_grapheditor_linkgettargetnode),
    VK_PIMAUTO(vk_grapheditor_linksettargetnode),
    vk_pim_bindint("vk_grapheditor_insertbitmap",
                   setvalue<vk_tgrapheditor, vk_tbitmap, vk_grapheditor_insertbitmap>),
    VK_PIMAUTO(vk_grapheditor_deletebitmap),
    VK_PIMAUTO(vk_grapheditor_freebitmap),
    VK_PIMAUTO(vk_grapheditor_getnbbitmap),
    VK_PIMAUTO(vk_grapheditor_getindexedbitmap),
    VK_PIMAUTO(vk_grapheditor_getnamedbitmap),
    vk_pim_bindint("vk_grapheditor_getbitmapindex", indexof<vk_tbitmap, vk_grapheditor_getbitmapindex>),
    VK_PIMAUTO(vk_grapheditor_insertevent),
    VK_PIMAUTO(vk_grapheditor_deleteevent),
    VK_PIMAUTO(vk_grapheditor_freeevent),
    VK_PIMAUTO(vk_grapheditor_eventproperty),
    VK_PIMAUTO(vk_grapheditor_getnbevent),
    VK_PIMAUTO(vk_grapheditor_getindexedevent),
    VK_PIMAUTO(vk_grapheditor_getnamedevent),
    vk_pim_bindint("vk_grapheditor_geteventindex", indexof<vk_tgrapheditorevent, vk_grapheditor_geteventindex>),
    VK_PIMAUTO(vk_grapheditor_eventmovetopos),
    VK_PIMAUTO(vk_grapheditor_eventgetname),
    VK_PIMAUTO(vk_grapheditor_eventsetname),
    VK_PIMAUTO(vk_grapheditor_eventgetpos),
    VK_PIMAUTO(vk_grapheditor_eventsetpos),
    VK_PIMAUTO(vk_grapheditor_eventgetsize),
    VK_PIMAUTO(vk_grapheditor_eventsetsize),
    VK_PIMAUTO(vk_grapheditor_eventgetcolor),
    VK_PIMAUTO(vk_grapheditor_eventsetcolor),
    VK_PIMAUTO(vk_grapheditor_eventgetbitmap),
    VK_PIMAUTO(vk_grapheditor_eventsetbitmap),
    VK_PIMAUTO(vk_grapheditor_eventgetfield),
    vk_pim_bindint("vk_grapheditor_eventsetfield",
                   setvalue<vk_tgrapheditorevent, vk_tfield, vk_grapheditor_eventsetfield>),
    vk_pim_bindint("vk_grapheditor_insertpath", setvalue<vk_tgrapheditor, vk_tpath, vk_grapheditor_insertpath>),
    VK_PIMAUTO(vk_grapheditor_deletepath),
    VK_PIMAUTO(vk_grapheditor_getnbpath),
    VK_PIMAUTO(vk_grapheditor_getindexedpath),
    VK_PIMAUTO(vk_grapheditor_getnamedpath),
    vk_pim_bindint("vk_grapheditor_getpathindex", indexof<vk_tpath, vk_grapheditor_getpathindex>),
};
// The division gives the number of entries. Adding or removing one without changing the number
// here stops the build, so an entry cannot be dropped unnoticed.
static_assert(sizeof table / sizeof table[0] == 119, "119 operations are bound");

}  // namespace

// The count travels with the table because the array decays to a plain pointer in the call. The
// import's own result is returned unchanged.
int vk_grapheditor_importcb() { return vk_pim_importmodule("vk_grapheditor", table, sizeof table / sizeof table[0]); }
// This function is also the first entry of the table, so a script that calls it runs the import of
// the same table again.
int vk_grapheditor_ginstall() { return vk_grapheditor_importcb(); }
