// Graph documents: named, counted documents of refs (type templates), nodes with their links,
// bitmaps, events and paths, a property set and a background, read from GRPH chunks, edited
// element by element, copied, merged and drawn.
//
// Element handles are addresses inside their lists: inserting into or deleting from a list moves
// its records, so a handle taken before such a change is not used after it.
#pragma once

#include "core/vk_types.h"

struct vk_tfield;
struct vk_tbitmap;
struct vk_txarray;
struct vk_tbase;
struct vk_tpath;

struct vk_tgrapheditorref {
  char type[vk_stringsize];  // first: the ref's address is its type text
  int32_t alpha, red, green, blue;
  int32_t bitmap;  // index into the document's bitmaps, -1 for none
  vk_ref<vk_tfield> field;
};
static_assert(sizeof(vk_tgrapheditorref) == vk_stringsize + 24, "a ref is its type and six words");

struct vk_tgrapheditorlink {
  char name[vk_stringsize];
  char type[vk_stringsize];
  int32_t alpha, red, green, blue;
  vk_ref<vk_tfield> field;
  int32_t targetnode;  // index into the document's nodes
};
static_assert(sizeof(vk_tgrapheditorlink) == 2 * vk_stringsize + 24, "a link is two texts and six words");

struct vk_tgrapheditornode {
  char name[vk_stringsize];
  char type[vk_stringsize];
  int32_t posx, posy;
  int32_t alpha, red, green, blue;
  int32_t bitmap;
  vk_ref<vk_tfield> field;
  int32_t nblink;
  vk_ref<void> links;  // nblink vk_tgrapheditorlink
};
static_assert(sizeof(vk_tgrapheditornode) == 2 * vk_stringsize + 40, "a node is two texts and ten words");

struct vk_tgrapheditorevent {
  char name[vk_stringsize];
  int32_t posx, posy;
  int32_t sizex, sizey;
  int32_t alpha, red, green, blue;
  int32_t bitmap;
  vk_ref<vk_tfield> field;
};
static_assert(sizeof(vk_tgrapheditorevent) == vk_stringsize + 40, "an event is its name and ten words");

struct vk_tgrapheditor {
  char name[vk_stringsize];  // the document's address is its name
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  uint32_t flags;  // bit 0: tiny nodes
  vk_ref<vk_tfield> field;
  int32_t backgroundcolor[4];  // alpha, red, green, blue
  int32_t backgroundbitmap;
  vk_ref<vk_tbase> base;
  int32_t nbref;
  vk_ref<void> refs;  // vk_tgrapheditorref
  int32_t nbnode;
  vk_ref<void> nodes;  // vk_tgrapheditornode
  int32_t nbbitmap;
  vk_ref<void> bitmaps;  // vk_ref<vk_tbitmap>
  vk_ref<vk_txarray> events;  // one event per cell
  vk_ref<vk_txarray> paths;   // one path reference per cell; null without paths
};
static_assert(sizeof(vk_tgrapheditor) == vk_stringsize + 76, "a document is its name and nineteen words");

enum {
  vk_grapheditor_flagtinynode = 1,
  vk_grapheditor_lastversion = 0x3400,
  vk_grapheditor_colour = 0x8000,  // the colour of the module's console lines
};

// Paths belong to the game, above this module: the game registers what the documents need of them.
struct vk_tgrapheditorpathops {
  char *(*getname)(vk_tpath *path);
  int (*free)(vk_tpath *path);
  vk_tpath *(*copy)(vk_tpath *path);
  vk_tpath *(*loadchunck)(int filenum, int filelen, int offset);
  int (*savechunck)(vk_tpath *path, int filenum);  // 0 when it wrote nothing
  int (*getnbkey)(vk_tpath *path);
  int (*getkeypos)(vk_tpath *path, int numkey, float *posx, float *posy, float *posz);
};
// Null removes them: paths are then neither read, copied nor freed (a line says so when it matters).
void vk_grapheditor_setpathops(const vk_tgrapheditorpathops *ops);
// Game bases live above this module as well: their release and their 3D view.
struct vk_tgrapheditorbaseops {
  vk_tbase *(*loadworld)(int filenum, int filelen, int offset);  // the base of a WRLD chunk, or null
  int (*free)(vk_tbase *base);
  // The 3D view of a document with a base (each may be null: that step is then left out).
  void (*installeng3d)(int flags);
  void (*install)(vk_tbase *base);
  void (*setcamera)(vk_tbase *base, float posx, float posy, float posz, int angx, int angy, int angz);
  int (*startmanage)(vk_tbase *base);
  int (*endmanage)(vk_tbase *base);
};
void vk_grapheditor_setbaseops(const vk_tgrapheditorbaseops *ops);
const vk_tgrapheditorbaseops *vk_grapheditor_getbaseops();  // null when none
// Registers the document reader, writer, copy and release with the field module.
void vk_grapheditor_install();

// Object protocol.
vk_tgrapheditor *vk_grapheditor_new();
int vk_grapheditor_free(vk_tgrapheditor *graph);
int vk_grapheditor_addref(vk_tgrapheditor *graph);
int vk_grapheditor_getref(vk_tgrapheditor *graph);
char *vk_grapheditor_getname(vk_tgrapheditor *graph);
int vk_grapheditor_setname(vk_tgrapheditor *graph, const char *name);
void *vk_grapheditor_getparentclass(vk_tgrapheditor *graph);
void vk_grapheditor_setparentclass(vk_tgrapheditor *graph, void *parentclass, vk_tdeleteparentclass deleteparentclass);
vk_tgrapheditor *vk_grapheditor_load(const char *filename);
vk_tgrapheditor *vk_grapheditor_loadchunck(int filenum, int filelen, int offset);
int vk_grapheditor_savechunck(vk_tgrapheditor *graph, int filenum);
vk_tgrapheditor *vk_grapheditor_copy(vk_tgrapheditor *graph);
int vk_grapheditor_merge(vk_tgrapheditor *graph, vk_tgrapheditor *src);

// Document attributes.
vk_tfield *vk_grapheditor_getfield(vk_tgrapheditor *graph);
int vk_grapheditor_setfield(vk_tgrapheditor *graph, vk_tfield *field);
int vk_grapheditor_istinynode(vk_tgrapheditor *graph);
int vk_grapheditor_settinynode(vk_tgrapheditor *graph, int flag);
int vk_grapheditor_getbackgroundcolor(vk_tgrapheditor *graph, int *alpha, int *red, int *green, int *blue);
int vk_grapheditor_setbackgroundcolor(vk_tgrapheditor *graph, int alpha, int red, int green, int blue);
int vk_grapheditor_getbackgroundbitmap(vk_tgrapheditor *graph);
int vk_grapheditor_setbackgroundbitmap(vk_tgrapheditor *graph, int bitmap);
vk_tbase *vk_grapheditor_getbase(vk_tgrapheditor *graph);
int vk_grapheditor_setbase(vk_tgrapheditor *graph, vk_tbase *base);

// Refs.
int vk_grapheditor_insertref(vk_tgrapheditor *graph);
int vk_grapheditor_deleteref(vk_tgrapheditor *graph, int numref);
int vk_grapheditor_freeref(vk_tgrapheditor *graph);
int vk_grapheditor_getnbref(vk_tgrapheditor *graph);
vk_tgrapheditorref *vk_grapheditor_getindexedref(vk_tgrapheditor *graph, int numref);
vk_tgrapheditorref *vk_grapheditor_getnamedref(vk_tgrapheditor *graph, const char *refname);
int vk_grapheditor_getrefindex(vk_tgrapheditor *graph, vk_tgrapheditorref *ref);
char *vk_grapheditor_refgettype(vk_tgrapheditorref *ref);
int vk_grapheditor_refsettype(vk_tgrapheditorref *ref, const char *type);
int vk_grapheditor_refgetcolor(vk_tgrapheditorref *ref, int *alpha, int *red, int *green, int *blue);
int vk_grapheditor_refsetcolor(vk_tgrapheditorref *ref, int alpha, int red, int green, int blue);
int vk_grapheditor_refgetbitmap(vk_tgrapheditorref *ref);
int vk_grapheditor_refsetbitmap(vk_tgrapheditor *graph, vk_tgrapheditorref *ref, int bitmap);
vk_tfield *vk_grapheditor_refgetfield(vk_tgrapheditorref *ref);
int vk_grapheditor_refsetfield(vk_tgrapheditorref *ref, vk_tfield *field);

// Nodes.
int vk_grapheditor_insertnode(vk_tgrapheditor *graph);
int vk_grapheditor_deletenode(vk_tgrapheditor *graph, int numnode);
int vk_grapheditor_freenode(vk_tgrapheditor *graph);
int vk_grapheditor_getnbnode(vk_tgrapheditor *graph);
vk_tgrapheditornode *vk_grapheditor_getindexednode(vk_tgrapheditor *graph, int numnode);
vk_tgrapheditornode *vk_grapheditor_getnamednode(vk_tgrapheditor *graph, const char *nodename);
int vk_grapheditor_getnodeindex(vk_tgrapheditor *graph, vk_tgrapheditornode *node);
char *vk_grapheditor_nodegetname(vk_tgrapheditornode *node);
int vk_grapheditor_nodesetname(vk_tgrapheditornode *node, const char *name);
char *vk_grapheditor_nodegettype(vk_tgrapheditornode *node);
int vk_grapheditor_nodesettype(vk_tgrapheditornode *node, const char *type);
int vk_grapheditor_nodegetpos(vk_tgrapheditornode *node, int *posx, int *posy);
int vk_grapheditor_nodesetpos(vk_tgrapheditornode *node, int posx, int posy);
int vk_grapheditor_nodegetcolor(vk_tgrapheditornode *node, int *alpha, int *red, int *green, int *blue);
int vk_grapheditor_nodesetcolor(vk_tgrapheditornode *node, int alpha, int red, int green, int blue);
int vk_grapheditor_nodegetbitmap(vk_tgrapheditornode *node);
int vk_grapheditor_nodesetbitmap(vk_tgrapheditor *graph, vk_tgrapheditornode *node, int bitmap);
vk_tfield *vk_grapheditor_nodegetfield(vk_tgrapheditornode *node);
int vk_grapheditor_nodesetfield(vk_tgrapheditornode *node, vk_tfield *field);
// 1 when child is another node reachable from node through links.
int vk_grapheditor_nodeisparent(vk_tgrapheditor *graph, vk_tgrapheditornode *node, vk_tgrapheditornode *child);

// Links of a node.
int vk_grapheditor_nodeinsertlink(vk_tgrapheditor *graph, vk_tgrapheditornode *node, int nodetarget);
int vk_grapheditor_nodedeletelink(vk_tgrapheditornode *node, int numlink);
int vk_grapheditor_nodefreelink(vk_tgrapheditornode *node);
int vk_grapheditor_nodegetnblink(vk_tgrapheditornode *node);
vk_tgrapheditorlink *vk_grapheditor_nodegetindexedlink(vk_tgrapheditornode *node, int numlink);
vk_tgrapheditorlink *vk_grapheditor_nodegetnamedlink(vk_tgrapheditornode *node, const char *linkname);
int vk_grapheditor_nodegetlinkindex(vk_tgrapheditornode *node, vk_tgrapheditorlink *link);
char *vk_grapheditor_linkgetname(vk_tgrapheditorlink *link);
int vk_grapheditor_linksetname(vk_tgrapheditorlink *link, const char *name);
char *vk_grapheditor_linkgettype(vk_tgrapheditorlink *link);
int vk_grapheditor_linksettype(vk_tgrapheditorlink *link, const char *type);
int vk_grapheditor_linkgetcolor(vk_tgrapheditorlink *link, int *alpha, int *red, int *green, int *blue);
int vk_grapheditor_linksetcolor(vk_tgrapheditorlink *link, int alpha, int red, int green, int blue);
vk_tfield *vk_grapheditor_linkgetfield(vk_tgrapheditorlink *link);
int vk_grapheditor_linksetfield(vk_tgrapheditorlink *link, vk_tfield *field);
int vk_grapheditor_linkgettargetnode(vk_tgrapheditorlink *link);
int vk_grapheditor_linksettargetnode(vk_tgrapheditorlink *link, int targetnode);

// Bitmaps.
int vk_grapheditor_insertbitmap(vk_tgrapheditor *graph, vk_tbitmap *bitmap);
int vk_grapheditor_deletebitmap(vk_tgrapheditor *graph, int numbitmap);
int vk_grapheditor_freebitmap(vk_tgrapheditor *graph);
int vk_grapheditor_getnbbitmap(vk_tgrapheditor *graph);
vk_tbitmap *vk_grapheditor_getindexedbitmap(vk_tgrapheditor *graph, int numbitmap);
vk_tbitmap *vk_grapheditor_getnamedbitmap(vk_tgrapheditor *graph, const char *bitmapname);
int vk_grapheditor_getbitmapindex(vk_tgrapheditor *graph, vk_tbitmap *bitmap);

// Events.
int vk_grapheditor_insertevent(vk_tgrapheditor *graph);
int vk_grapheditor_deleteevent(vk_tgrapheditor *graph, int index);
int vk_grapheditor_freeevent(vk_tgrapheditor *graph);
int vk_grapheditor_getnbevent(vk_tgrapheditor *graph);
vk_tgrapheditorevent *vk_grapheditor_getindexedevent(vk_tgrapheditor *graph, int index);
vk_tgrapheditorevent *vk_grapheditor_getnamedevent(vk_tgrapheditor *graph, const char *name);
int vk_grapheditor_geteventindex(vk_tgrapheditor *graph, vk_tgrapheditorevent *event);
int vk_grapheditor_eventmovetopos(vk_tgrapheditor *graph, int index, int targetindex);
char *vk_grapheditor_eventgetname(vk_tgrapheditorevent *event);
int vk_grapheditor_eventsetname(vk_tgrapheditorevent *event, const char *name);
int vk_grapheditor_eventgetpos(vk_tgrapheditorevent *event, int *posx, int *posy);
int vk_grapheditor_eventsetpos(vk_tgrapheditorevent *event, int posx, int posy);
int vk_grapheditor_eventgetsize(vk_tgrapheditorevent *event, int *sizex, int *sizey);
int vk_grapheditor_eventsetsize(vk_tgrapheditorevent *event, int sizex, int sizey);
int vk_grapheditor_eventgetcolor(vk_tgrapheditorevent *event, int *alpha, int *red, int *green, int *blue);
int vk_grapheditor_eventsetcolor(vk_tgrapheditorevent *event, int alpha, int red, int green, int blue);
int vk_grapheditor_eventgetbitmap(vk_tgrapheditorevent *event);
int vk_grapheditor_eventsetbitmap(vk_tgrapheditor *graph, vk_tgrapheditorevent *event, int bitmap);
vk_tfield *vk_grapheditor_eventgetfield(vk_tgrapheditorevent *event);
int vk_grapheditor_eventsetfield(vk_tgrapheditorevent *event, vk_tfield *field);

// Paths.
int vk_grapheditor_insertpath(vk_tgrapheditor *graph, vk_tpath *path);
int vk_grapheditor_deletepath(vk_tgrapheditor *graph, int index);
int vk_grapheditor_getnbpath(vk_tgrapheditor *graph);
vk_tpath *vk_grapheditor_getindexedpath(vk_tgrapheditor *graph, int index);
vk_tpath *vk_grapheditor_getnamedpath(vk_tgrapheditor *graph, const char *name);
int vk_grapheditor_getpathindex(vk_tgrapheditor *graph, vk_tpath *path);

// Operations of the interactive editor, which this run-time does not have: they only read their
// arguments.
vk_tgrapheditor *vk_grapheditor_launch(vk_tgrapheditor *graph);
vk_tgrapheditor *vk_grapheditor_getcurrentgrapheditor();
vk_tgrapheditor *vk_grapheditor_editorload();
int vk_grapheditor_editorsave(vk_tgrapheditor *graph);
int vk_grapheditor_editorsaveas(vk_tgrapheditor *graph);
int vk_grapheditor_editorsaveascompressed(vk_tgrapheditor *graph);
int vk_grapheditor_save(vk_tgrapheditor *graph, const char *filename);
int vk_grapheditor_savehtm(vk_tgrapheditor *graph, const char *filename);
int vk_grapheditor_nodeproperty(vk_tgrapheditor *graph, int index);
int vk_grapheditor_eventproperty(vk_tgrapheditor *graph, int index);

// Copies each ref's colour, bitmap and keys onto the nodes and links of its type.
void vk_grapheditor_applyrefs(vk_tgrapheditor *graph);

// The editor's view, one for the module: the window and tree it shows, the 2D view's scroll and
// the 3D view's camera angles (8192 a turn). Only the tree update writes it.
struct vk_twbwindow;
struct vk_twinboxtreeselect;
struct vk_tstringarray;
struct vk_tgrapheditorview {
  vk_ref<vk_twbwindow> window;
  int32_t scrollx, scrolly;
  int32_t cameraangx, cameraangy;
  vk_ref<vk_twinboxtreeselect> tree;
  vk_ref<vk_tstringarray> treestrings;
  int32_t treescrollx, treescrolly;
  int32_t treecount;
};
static_assert(sizeof(vk_tgrapheditorview) == 40, "the view is ten words");
vk_tgrapheditorview *vk_grapheditor_getview();
// Closes the tree and its strings and puts the view back to its start.
void vk_grapheditor_releaseview();

// Draws a document: without a base its plane in screen pixels (shifted by the scroll) over its
// background; with one, a frame of the base's world seen from the origin, a crosshair and the
// events as outlines on a sphere round the camera. Then paths, links, nodes, the window and tree.
void vk_grapheditor_draw(vk_tgrapheditor *graph);
// Rebuilds the tree list: roots "Node", "Event" and "Path" (ids 1, 2, 3) with one entry per element.
void vk_grapheditor_updatetree(vk_tgrapheditor *graph);
// Prepares the 3D view of a document that has a base: the 3D engine, the clipping window right of
// the tree (x from 262) and below the title strip (y from 17), and the base installed.
void vk_grapheditor_installview(vk_tgrapheditor *graph);

// Script binding.
int vk_grapheditor_importcb();
int vk_grapheditor_ginstall();
