// Graph documents: the object, its attributes, the five lists and their elements, reachability and
// the event order.
#include "ui/vk_grapheditor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "file/vk_field.h"
#include "ui/vk_grapheditorprivate.h"

namespace vk_grapheditorprivate {

const vk_tgrapheditorpathops *pathops = nullptr;
const vk_tgrapheditorbaseops *baseops = nullptr;
uint32_t linkedits = 0;

vk_tgrapheditorref *refs(vk_tgrapheditor *g) { return static_cast<vk_tgrapheditorref *>(g->refs.get()); }
vk_tgrapheditornode *nodes(vk_tgrapheditor *g) { return static_cast<vk_tgrapheditornode *>(g->nodes.get()); }
vk_tgrapheditorlink *links(vk_tgrapheditornode *n) { return static_cast<vk_tgrapheditorlink *>(n->links.get()); }
vk_ref<vk_tbitmap> *bitmaps(vk_tgrapheditor *g) { return static_cast<vk_ref<vk_tbitmap> *>(g->bitmaps.get()); }
vk_tgrapheditorevent *event(vk_tgrapheditor *g, int i) {
  return static_cast<vk_tgrapheditorevent *>(vk_xarray_getcell(g->events, i, 0));
}
int nbevent(vk_tgrapheditor *g) { return g->events ? vk_xarray_getnbcell(g->events) : 0; }
vk_tpath *path(vk_tgrapheditor *g, int i) {
  auto *cell = static_cast<vk_ref<vk_tpath> *>(vk_xarray_getcell(g->paths, i, 0));
  return cell ? cell->get() : nullptr;
}
int nbpath(vk_tgrapheditor *g) { return g->paths ? vk_xarray_getnbcell(g->paths) : 0; }

void freepath(vk_tpath *p) {
  if (p && pathops && pathops->free) pathops->free(p);
}
char *pathname(vk_tpath *p) { return p && pathops && pathops->getname ? pathops->getname(p) : nullptr; }

void freelinks(vk_tgrapheditornode *n) {
  linkedits++;
  for (int i = 0; i < n->nblink; i++) vk_field_free(links(n)[i].field);
  vk_array_free(&n->nblink, &n->links, VK_HERE);
}

void freeall(vk_tgrapheditor *g) {
  vk_field_free(g->field);
  g->field = nullptr;
  vk_grapheditor_freeref(g);
  vk_grapheditor_freenode(g);
  for (int i = 0; i < g->nbbitmap; i++) vk_bitmap_free(bitmaps(g)[i]);
  vk_array_free(&g->nbbitmap, &g->bitmaps, VK_HERE);
  vk_grapheditor_freeevent(g);
  vk_xarray_free(g->events, VK_HERE);
  g->events = nullptr;
  for (int i = 0; i < nbpath(g); i++) freepath(path(g, i));
  vk_xarray_free(g->paths, VK_HERE);
  g->paths = nullptr;
  if (g->base && baseops && baseops->free) baseops->free(g->base);
  g->base = nullptr;
}

bool holdsbitmap(vk_tgrapheditor *g, vk_tbitmap *b) { return vk_grapheditor_getbitmapindex(g, b) >= 0; }

}  // namespace vk_grapheditorprivate

using namespace vk_grapheditorprivate;

namespace {

template <typename T, typename V>
void put(T *p, V v) {
  if (p) *p = static_cast<T>(v);
}

void getcolor(const int32_t *c, int *alpha, int *red, int *green, int *blue) {
  put(alpha, c[0]);
  put(red, c[1]);
  put(green, c[2]);
  put(blue, c[3]);
}
void setcolor(int32_t *c, int alpha, int red, int green, int blue) {
  c[0] = alpha;
  c[1] = red;
  c[2] = green;
  c[3] = blue;
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A setter's field: the one it replaces is released, unless it is the same.
void replacefield(vk_ref<vk_tfield> *slot, vk_tfield *field) {
  if (slot->get() != field) vk_field_free(*slot);
  *slot = field;
}

bool validbitmap(vk_tgrapheditor *g, int bitmap) { return bitmap >= -1 && bitmap < g->nbbitmap; }

// Every bitmap index of the document through f.
template <typename F>
void eachbitmapindex(vk_tgrapheditor *g, F f) {
  f(&g->backgroundbitmap);
  for (int i = 0; i < g->nbref; i++) f(&refs(g)[i].bitmap);
  for (int i = 0; i < g->nbnode; i++) f(&nodes(g)[i].bitmap);
  for (int i = 0; i < nbevent(g); i++) f(&event(g, i)->bitmap);
}

// The position of an element handle in its list, -1 for a handle that is not one of its cells
// (found by its offset, so that a query per node stays linear).
template <typename T>
int indexof(T *base, int n, const void *element) {
  if (element == nullptr || base == nullptr || n <= 0) return -1;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(element) - reinterpret_cast<uintptr_t>(base);
  if (offset % sizeof(T) != 0 || offset / sizeof(T) >= static_cast<uintptr_t>(n)) return -1;
  return static_cast<int>(offset / sizeof(T));
}

// The walk's marks and queue, kept from one query to the next: a query marks with a new stamp
// instead of clearing a mark per node, and allocates nothing once the lists are large enough.
struct walkscratch {
  std::vector<uint32_t> marks;
  std::vector<int32_t> queue;
  uint32_t stamp = 0;
};
thread_local walkscratch scratch;

// A new stamp for a walk over n nodes, the marks and queue grown to hold them.
uint32_t newstamp(int n) {
  walkscratch &w = scratch;
  if (w.marks.size() < static_cast<size_t>(n)) w.marks.resize(static_cast<size_t>(n), 0);
  if (w.queue.size() < static_cast<size_t>(n)) w.queue.resize(static_cast<size_t>(n));
  if (++w.stamp == 0) {
    std::fill(w.marks.begin(), w.marks.end(), 0u);
    w.stamp = 1;
  }
  return w.stamp;
}
// Up to this many bytes of node records the walk finds them in the cache and needs no loads ahead.
constexpr size_t kcachedrecords = 2u << 20;

inline void prefetch(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace

void vk_grapheditor_setpathops(const vk_tgrapheditorpathops *ops) { pathops = ops; }
void vk_grapheditor_setbaseops(const vk_tgrapheditorbaseops *ops) { baseops = ops; }
const vk_tgrapheditorbaseops *vk_grapheditor_getbaseops() { return baseops; }

// ---------------------------------------------------------------------------------------------
// Object

vk_tgrapheditor *vk_grapheditor_new() {
  auto *g = static_cast<vk_tgrapheditor *>(vk_mem_clearalloc(sizeof(vk_tgrapheditor), VK_HERE));
  setcolor(g->backgroundcolor, 255, 255, 255, 255);
  g->backgroundbitmap = -1;
  g->events = vk_xarray_newarray(sizeof(vk_tgrapheditorevent), VK_HERE);
  return g;
}

int vk_grapheditor_free(vk_tgrapheditor *graph) {
  if (graph == nullptr || --graph->ref >= 0) return 0;
  linkedits++;
  freeall(graph);
  if (graph->parentclass && graph->deleteparentclass) graph->deleteparentclass(graph->parentclass);
  vk_mem_dealloc(graph, VK_HERE);
  return 0;
}

int vk_grapheditor_addref(vk_tgrapheditor *graph) {
  vk_object_addref(graph);
  return 0;
}
int vk_grapheditor_getref(vk_tgrapheditor *graph) { return vk_object_getref(graph); }
char *vk_grapheditor_getname(vk_tgrapheditor *graph) { return graph ? graph->name : nullptr; }
int vk_grapheditor_setname(vk_tgrapheditor *graph, const char *name) {
  if (graph) vk_str_copy(graph->name, name);
  return 0;
}
void *vk_grapheditor_getparentclass(vk_tgrapheditor *graph) { return vk_object_getparentclass(graph); }
void vk_grapheditor_setparentclass(vk_tgrapheditor *graph, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(graph, parentclass, deleteparentclass);
}

// ---------------------------------------------------------------------------------------------
// Document attributes

vk_tfield *vk_grapheditor_getfield(vk_tgrapheditor *graph) { return graph ? graph->field.get() : nullptr; }
int vk_grapheditor_setfield(vk_tgrapheditor *graph, vk_tfield *field) {
  if (graph) replacefield(&graph->field, field);
  return 0;
}
int vk_grapheditor_istinynode(vk_tgrapheditor *graph) {
  return graph ? static_cast<int>(graph->flags & vk_grapheditor_flagtinynode) : 0;
}
int vk_grapheditor_settinynode(vk_tgrapheditor *graph, int flag) {
  if (graph == nullptr) return 0;
  if (flag)
    graph->flags |= vk_grapheditor_flagtinynode;
  else
    graph->flags &= ~static_cast<uint32_t>(vk_grapheditor_flagtinynode);
  return 0;
}
int vk_grapheditor_getbackgroundcolor(vk_tgrapheditor *graph, int *alpha, int *red, int *green, int *blue) {
  static const int32_t zero[4] = {};
  getcolor(graph ? graph->backgroundcolor : zero, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_setbackgroundcolor(vk_tgrapheditor *graph, int alpha, int red, int green, int blue) {
  if (graph) setcolor(graph->backgroundcolor, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_getbackgroundbitmap(vk_tgrapheditor *graph) { return graph ? graph->backgroundbitmap : -1; }
int vk_grapheditor_setbackgroundbitmap(vk_tgrapheditor *graph, int bitmap) {
  if (graph && validbitmap(graph, bitmap)) graph->backgroundbitmap = bitmap;
  return 0;
}
vk_tbase *vk_grapheditor_getbase(vk_tgrapheditor *graph) { return graph ? graph->base.get() : nullptr; }
int vk_grapheditor_setbase(vk_tgrapheditor *graph, vk_tbase *base) {
  if (graph == nullptr) return 0;
  if (graph->base && graph->base.get() != base && baseops && baseops->free) baseops->free(graph->base);
  graph->base = base;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Refs

int vk_grapheditor_insertref(vk_tgrapheditor *graph) {
  if (graph == nullptr) return 0;
  auto *r = static_cast<vk_tgrapheditorref *>(
      vk_array_insertcellend(&graph->nbref, &graph->refs, sizeof(vk_tgrapheditorref), VK_HERE));
  r->bitmap = -1;
  return 0;
}
int vk_grapheditor_deleteref(vk_tgrapheditor *graph, int numref) {
  if (graph == nullptr || numref < 0 || numref >= graph->nbref) return 0;
  vk_field_free(refs(graph)[numref].field);
  vk_array_deletecell(&graph->nbref, &graph->refs, sizeof(vk_tgrapheditorref), numref, VK_HERE);
  return 0;
}
int vk_grapheditor_freeref(vk_tgrapheditor *graph) {
  if (graph == nullptr) return 0;
  for (int i = 0; i < graph->nbref; i++) vk_field_free(refs(graph)[i].field);
  vk_array_free(&graph->nbref, &graph->refs, VK_HERE);
  return 0;
}
int vk_grapheditor_getnbref(vk_tgrapheditor *graph) { return graph ? graph->nbref : 0; }
vk_tgrapheditorref *vk_grapheditor_getindexedref(vk_tgrapheditor *graph, int numref) {
  return graph && numref >= 0 && numref < graph->nbref ? &refs(graph)[numref] : nullptr;
}
vk_tgrapheditorref *vk_grapheditor_getnamedref(vk_tgrapheditor *graph, const char *refname) {
  for (int i = 0; graph && refname && i < graph->nbref; i++)
    if (vk_str_cmpcase(refs(graph)[i].type, refname) == 0) return &refs(graph)[i];
  return nullptr;
}
int vk_grapheditor_getrefindex(vk_tgrapheditor *graph, vk_tgrapheditorref *ref) {
  return graph ? indexof(refs(graph), graph->nbref, ref) : -1;
}
char *vk_grapheditor_refgettype(vk_tgrapheditorref *ref) { return ref ? ref->type : nullptr; }
int vk_grapheditor_refsettype(vk_tgrapheditorref *ref, const char *type) {
  if (ref) vk_str_copy(ref->type, type);
  return 0;
}
int vk_grapheditor_refgetcolor(vk_tgrapheditorref *ref, int *alpha, int *red, int *green, int *blue) {
  static const int32_t zero[4] = {};
  getcolor(ref ? &ref->alpha : zero, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_refsetcolor(vk_tgrapheditorref *ref, int alpha, int red, int green, int blue) {
  if (ref) setcolor(&ref->alpha, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_refgetbitmap(vk_tgrapheditorref *ref) { return ref ? ref->bitmap : -1; }
int vk_grapheditor_refsetbitmap(vk_tgrapheditor *graph, vk_tgrapheditorref *ref, int bitmap) {
  if (graph && ref && validbitmap(graph, bitmap)) ref->bitmap = bitmap;
  return 0;
}
vk_tfield *vk_grapheditor_refgetfield(vk_tgrapheditorref *ref) { return ref ? ref->field.get() : nullptr; }
int vk_grapheditor_refsetfield(vk_tgrapheditorref *ref, vk_tfield *field) {
  if (ref) replacefield(&ref->field, field);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Nodes

int vk_grapheditor_insertnode(vk_tgrapheditor *graph) {
  if (graph == nullptr) return 0;
  linkedits++;
  auto *n = static_cast<vk_tgrapheditornode *>(
      vk_array_insertcellend(&graph->nbnode, &graph->nodes, sizeof(vk_tgrapheditornode), VK_HERE));
  n->bitmap = -1;
  return 0;
}

int vk_grapheditor_deletenode(vk_tgrapheditor *graph, int numnode) {
  if (graph == nullptr || numnode < 0 || numnode >= graph->nbnode) return 0;
  for (int i = 0; i < graph->nbnode; i++) {
    vk_tgrapheditornode *n = &nodes(graph)[i];
    for (int k = n->nblink - 1; k >= 0; k--) {
      vk_tgrapheditorlink *l = &links(n)[k];
      if (l->targetnode == numnode)
        vk_grapheditor_nodedeletelink(n, k);
      else if (l->targetnode > numnode)
        l->targetnode--;
    }
  }
  vk_tgrapheditornode *doomed = &nodes(graph)[numnode];
  vk_field_free(doomed->field);
  freelinks(doomed);
  vk_array_deletecell(&graph->nbnode, &graph->nodes, sizeof(vk_tgrapheditornode), numnode, VK_HERE);
  return 0;
}

int vk_grapheditor_freenode(vk_tgrapheditor *graph) {
  if (graph == nullptr) return 0;
  for (int i = 0; i < graph->nbnode; i++) {
    freelinks(&nodes(graph)[i]);
    vk_field_free(nodes(graph)[i].field);
  }
  vk_array_free(&graph->nbnode, &graph->nodes, VK_HERE);
  return 0;
}
int vk_grapheditor_getnbnode(vk_tgrapheditor *graph) { return graph ? graph->nbnode : 0; }
vk_tgrapheditornode *vk_grapheditor_getindexednode(vk_tgrapheditor *graph, int numnode) {
  return graph && numnode >= 0 && numnode < graph->nbnode ? &nodes(graph)[numnode] : nullptr;
}
vk_tgrapheditornode *vk_grapheditor_getnamednode(vk_tgrapheditor *graph, const char *nodename) {
  for (int i = 0; graph && nodename && i < graph->nbnode; i++)
    if (vk_str_cmpcase(nodes(graph)[i].name, nodename) == 0) return &nodes(graph)[i];
  return nullptr;
}
int vk_grapheditor_getnodeindex(vk_tgrapheditor *graph, vk_tgrapheditornode *node) {
  return graph ? indexof(nodes(graph), graph->nbnode, node) : -1;
}
char *vk_grapheditor_nodegetname(vk_tgrapheditornode *node) { return node ? node->name : nullptr; }
int vk_grapheditor_nodesetname(vk_tgrapheditornode *node, const char *name) {
  if (node) vk_str_copy(node->name, name);
  return 0;
}
char *vk_grapheditor_nodegettype(vk_tgrapheditornode *node) { return node ? node->type : nullptr; }
int vk_grapheditor_nodesettype(vk_tgrapheditornode *node, const char *type) {
  if (node) vk_str_copy(node->type, type);
  return 0;
}
int vk_grapheditor_nodegetpos(vk_tgrapheditornode *node, int *posx, int *posy) {
  put(posx, node ? node->posx : 0);
  put(posy, node ? node->posy : 0);
  return 0;
}
int vk_grapheditor_nodesetpos(vk_tgrapheditornode *node, int posx, int posy) {
  if (node) node->posx = posx, node->posy = posy;
  return 0;
}
int vk_grapheditor_nodegetcolor(vk_tgrapheditornode *node, int *alpha, int *red, int *green, int *blue) {
  static const int32_t zero[4] = {};
  getcolor(node ? &node->alpha : zero, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_nodesetcolor(vk_tgrapheditornode *node, int alpha, int red, int green, int blue) {
  if (node) setcolor(&node->alpha, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_nodegetbitmap(vk_tgrapheditornode *node) { return node ? node->bitmap : -1; }
int vk_grapheditor_nodesetbitmap(vk_tgrapheditor *graph, vk_tgrapheditornode *node, int bitmap) {
  if (graph && node && validbitmap(graph, bitmap)) node->bitmap = bitmap;
  return 0;
}
vk_tfield *vk_grapheditor_nodegetfield(vk_tgrapheditornode *node) { return node ? node->field.get() : nullptr; }
int vk_grapheditor_nodesetfield(vk_tgrapheditornode *node, vk_tfield *field) {
  if (node) replacefield(&node->field, field);
  return 0;
}

namespace {

// The plain walk: an explicit queue (a node is queued once, when first marked), so that a long
// chain read from a file cannot exhaust the call stack. Records are large: past what the cache
// holds the walk goes breadth first and asks for a queued node's record as it queues it, and for
// the link records of the node a few places ahead of the one it reads, so that their loads
// overlap. Adds to *read the records it read.
int plainwalk(const vk_tgrapheditornode *all, int n, int start, int target, long long *read) {
  walkscratch &w = scratch;
  const uint32_t stamp = newstamp(n);
  uint32_t *marks = w.marks.data();
  int32_t *queue = w.queue.data();
  marks[start] = stamp;
  // Queues the unmarked targets of a node's links after end; true when one of them is the child.
  const bool ahead = static_cast<size_t>(n) * sizeof(vk_tgrapheditornode) > kcachedrecords;
  auto follow = [&](int from, int *end) {
    const vk_tgrapheditorlink *l = static_cast<const vk_tgrapheditorlink *>(all[from].links.get());
    const int nb = all[from].nblink;
    *read += 1 + nb;
    for (int k = 0; k < nb; k++) {
      const int t = l[k].targetnode;
      if (t < 0 || t >= n || marks[t] == stamp) continue;
      if (t == target) return true;
      marks[t] = stamp;
      queue[(*end)++] = t;
      if (ahead) prefetch(&all[t].nblink);
    }
    return false;
  };
  if (!ahead) {
    // Records that stay in the cache: a plain depth-first walk, the queue used as its stack.
    int top = 0;
    queue[top++] = start;
    while (top > 0)
      if (follow(queue[--top], &top)) return 1;
    return 0;
  }
  constexpr int distance = 8;
  int head = 0, tail = 0;
  queue[tail++] = start;
  while (head < tail) {
    if (head + distance < tail) {
      const vk_tgrapheditornode *next = &all[queue[head + distance]];
      const vk_tgrapheditorlink *l = static_cast<const vk_tgrapheditorlink *>(next->links.get());
      for (int k = 0; k < next->nblink; k++) prefetch(&l[k].targetnode);
    }
    if (follow(queue[head++], &tail)) return 1;
  }
  return 0;
}

// A compact copy of a large document's links (per node its link count, link list address and
// targets, and the links that reach each node), taken once queries on the unchanged document have
// read as many records as the copy costs. A query searches the copy, which stays in the cache,
// from both ends, and then checks the records it relied on: when it found the child, the links of
// the path that leads there (they exist, so the child is reachable); when it did not, every record
// of every node reachable in the copy (their links are then exactly the ones it saw, so nothing
// more is reachable). Those reads do not wait on one another, as the plain walk's do. A record
// changed behind the module's back fails the check, and the query walks the records themselves.
struct linkcopy {
  const vk_tgrapheditor *graph = nullptr;
  const void *nodes = nullptr;
  int nbnode = -1;
  uint32_t edits = 0;
  long long read = 0;  // records read by plain walks since the document was last seen changed
  bool built = false;
  std::vector<int32_t> first;  // nbnode + 1 offsets into targets
  std::vector<int32_t> targets;
  std::vector<const void *> lists;  // each node's link list
  std::vector<int32_t> infirst;     // nbnode + 1 offsets into inlinks
  std::vector<int32_t> inlinks;     // per node the offsets into targets of the links that reach it
  std::vector<int32_t> insource;    // beside inlinks, the node each of those links leaves
  std::vector<int32_t> via;         // per node reached, the offset of the link it was reached by
  std::vector<int32_t> back;        // the other end's queue
};
thread_local linkcopy copied;

void takecopy(linkcopy &c, const vk_tgrapheditornode *all, int n) {
  const size_t nb = static_cast<size_t>(n);
  c.first.resize(nb + 1);
  c.lists.resize(nb);
  c.via.resize(nb);
  c.back.resize(nb);
  c.targets.clear();
  for (int i = 0; i < n; i++) {
    if (i + 4 < n) prefetch(&all[i + 4].nblink);
    c.first[static_cast<size_t>(i)] = static_cast<int32_t>(c.targets.size());
    c.lists[static_cast<size_t>(i)] = all[i].links.get();
    const vk_tgrapheditorlink *l = static_cast<const vk_tgrapheditorlink *>(all[i].links.get());
    for (int k = 0; k < all[i].nblink; k++) c.targets.push_back(l[k].targetnode);
  }
  c.first[nb] = static_cast<int32_t>(c.targets.size());
  // The links reaching each node, by counting (links to no node are left out).
  c.infirst.assign(nb + 1, 0);
  for (int32_t t : c.targets)
    if (t >= 0 && t < n) c.infirst[static_cast<size_t>(t) + 1]++;
  for (size_t i = 0; i < nb; i++) c.infirst[i + 1] += c.infirst[i];
  c.inlinks.resize(static_cast<size_t>(c.infirst[nb]));
  c.insource.resize(static_cast<size_t>(c.infirst[nb]));
  std::vector<int32_t> fill(c.infirst.begin(), c.infirst.end() - 1);
  for (int v = 0; v < n; v++)
    for (int k = c.first[static_cast<size_t>(v)]; k < c.first[static_cast<size_t>(v) + 1]; k++) {
      const int t = c.targets[static_cast<size_t>(k)];
      if (t < 0 || t >= n) continue;
      const size_t at = static_cast<size_t>(fill[static_cast<size_t>(t)]++);
      c.inlinks[at] = k;
      c.insource[at] = v;
    }
  c.built = true;
}

// True when node v's records still hold the copy's link at offset k.
bool linkholds(const linkcopy &c, const vk_tgrapheditornode *all, int v, int k) {
  const int i = k - c.first[static_cast<size_t>(v)];
  if (i < 0 || i >= all[v].nblink) return false;
  return static_cast<const vk_tgrapheditorlink *>(all[v].links.get())[i].targetnode == c.targets[static_cast<size_t>(k)];
}

// The node whose links hold the copy's link at offset k.
int ownerof(const linkcopy &c, int k) {
  return static_cast<int>(std::upper_bound(c.first.begin(), c.first.end(), k) - c.first.begin()) - 1;
}

// True when the records still hold the path the search found: from start to node u by the links
// the forward search came by, the link k from u to w, from w to the child by the links the
// backward search came by.
bool pathholds(const linkcopy &c, const vk_tgrapheditornode *all, int start, int target, int u, int k, int w) {
  if (!linkholds(c, all, u, k)) return false;
  for (int v = u; v != start;) {
    const int j = c.via[static_cast<size_t>(v)];
    v = ownerof(c, j);
    if (!linkholds(c, all, v, j)) return false;
  }
  for (int v = w; v != target;) {
    const int j = c.via[static_cast<size_t>(v)];
    if (!linkholds(c, all, v, j)) return false;
    v = c.targets[static_cast<size_t>(j)];
  }
  return true;
}

// The search of the copy from both ends, a level of the smaller side at a time. Returns 1 when
// the two meet, with the path's records checked, 0 when they agree that the child cannot be
// reached (the nodes reached forward are then the first *reached of the queue in scratch), -1
// when a record of the path it found no longer holds.
int copysearch(linkcopy &c, const vk_tgrapheditornode *all, int n, int start, int target, int *reached) {
  walkscratch &w = scratch;
  const uint32_t forward = newstamp(n), backward = newstamp(n);
  uint32_t *marks = w.marks.data();
  int32_t *queue = w.queue.data(), *back = c.back.data(), *via = c.via.data();
  const int32_t *first = c.first.data(), *targets = c.targets.data();
  const int32_t *infirst = c.infirst.data(), *inlinks = c.inlinks.data(), *insource = c.insource.data();
  marks[start] = forward;
  marks[target] = backward;
  int head = 0, tail = 1, bhead = 0, btail = 1;
  queue[0] = start;
  back[0] = target;
  while (head < tail) {
    if (bhead < btail && btail - bhead < tail - head) {
      for (const int end = btail; bhead < end;) {
        const int v = back[bhead++];
        for (int i = infirst[v]; i < infirst[v + 1]; i++) {
          const int u = insource[i];
          if (marks[u] == forward) return pathholds(c, all, start, target, u, inlinks[i], v) ? 1 : -1;
          if (marks[u] == backward) continue;
          marks[u] = backward;
          via[u] = inlinks[i];
          back[btail++] = u;
        }
      }
      continue;
    }
    for (const int end = tail; head < end;) {
      const int v = queue[head++];
      for (int k = first[v]; k < first[v + 1]; k++) {
        const int t = targets[k];
        if (t < 0 || t >= n || marks[t] == forward) continue;
        if (marks[t] == backward) return pathholds(c, all, start, target, v, k, t) ? 1 : -1;
        marks[t] = forward;
        via[t] = k;
        queue[tail++] = t;
      }
    }
  }
  *reached = tail;
  return 0;
}

// True when the records of the first nb nodes of the queue hold exactly what the copy says.
bool expandedhold(const linkcopy &c, const vk_tgrapheditornode *all, int nb) {
  constexpr int distance = 16;
  const int32_t *queue = scratch.queue.data();
  const int32_t *first = c.first.data(), *targets = c.targets.data();
  for (int i = 0; i < nb; i++) {
    if (i + distance < nb) {
      // The loads ahead take the copy's addresses; the reads below go through the records.
      const int v = queue[i + distance];
      prefetch(&all[v].nblink);
      const auto *l = static_cast<const vk_tgrapheditorlink *>(c.lists[static_cast<size_t>(v)]);
      for (int k = 0; k < first[v + 1] - first[v]; k++) prefetch(&l[k].targetnode);
    }
    const int v = queue[i];
    const vk_tgrapheditornode &node = all[v];
    if (node.nblink != first[v + 1] - first[v] || node.links.get() != c.lists[static_cast<size_t>(v)]) return false;
    const auto *l = static_cast<const vk_tgrapheditorlink *>(node.links.get());
    const int32_t *expect = targets + first[v];
    for (int k = 0; k < node.nblink; k++)
      if (l[k].targetnode != expect[k]) return false;
  }
  return true;
}

}  // namespace

int vk_grapheditor_nodeisparent(vk_tgrapheditor *graph, vk_tgrapheditornode *node, vk_tgrapheditornode *child) {
  if (graph == nullptr || node == nullptr || child == nullptr) return 0;
  const int n = graph->nbnode;
  const int start = vk_grapheditor_getnodeindex(graph, node);
  const int target = vk_grapheditor_getnodeindex(graph, child);
  if (start < 0 || target < 0 || node == child) return 0;
  const vk_tgrapheditornode *all = nodes(graph);
  linkcopy &c = copied;
  if (c.graph != graph || c.nodes != all || c.nbnode != n || c.edits != linkedits) {
    c.graph = graph, c.nodes = all, c.nbnode = n, c.edits = linkedits;
    c.read = 0;
    c.built = false;
  }
  // Documents whose records the cache holds are walked as they are.
  if (static_cast<size_t>(n) * sizeof(vk_tgrapheditornode) <= kcachedrecords) return plainwalk(all, n, start, target, &c.read);
  if (!c.built && c.read >= n) takecopy(c, all, n);
  if (c.built) {
    int reached = 0;
    const int found = copysearch(c, all, n, start, target, &reached);
    if (found == 1 || (found == 0 && expandedhold(c, all, reached))) return found;
    c.built = false;
    c.read = 0;
  }
  return plainwalk(all, n, start, target, &c.read);
}

// ---------------------------------------------------------------------------------------------
// Links

int vk_grapheditor_nodeinsertlink(vk_tgrapheditor *graph, vk_tgrapheditornode *node, int nodetarget) {
  if (graph == nullptr || node == nullptr || nodetarget < 0 || nodetarget >= graph->nbnode) return 0;
  if (&nodes(graph)[nodetarget] == node) return 0;
  linkedits++;
  auto *l = static_cast<vk_tgrapheditorlink *>(
      vk_array_insertcellend(&node->nblink, &node->links, sizeof(vk_tgrapheditorlink), VK_HERE));
  setcolor(&l->alpha, 255, 0, 128, 0);
  l->targetnode = nodetarget;
  return 0;
}
int vk_grapheditor_nodedeletelink(vk_tgrapheditornode *node, int numlink) {
  if (node == nullptr || numlink < 0 || numlink >= node->nblink) return 0;
  linkedits++;
  vk_field_free(links(node)[numlink].field);
  vk_array_deletecell(&node->nblink, &node->links, sizeof(vk_tgrapheditorlink), numlink, VK_HERE);
  return 0;
}
int vk_grapheditor_nodefreelink(vk_tgrapheditornode *node) {
  if (node) freelinks(node);
  return 0;
}
int vk_grapheditor_nodegetnblink(vk_tgrapheditornode *node) { return node ? node->nblink : 0; }
vk_tgrapheditorlink *vk_grapheditor_nodegetindexedlink(vk_tgrapheditornode *node, int numlink) {
  return node && numlink >= 0 && numlink < node->nblink ? &links(node)[numlink] : nullptr;
}
vk_tgrapheditorlink *vk_grapheditor_nodegetnamedlink(vk_tgrapheditornode *node, const char *linkname) {
  for (int i = 0; node && linkname && i < node->nblink; i++)
    if (vk_str_cmpcase(links(node)[i].name, linkname) == 0) return &links(node)[i];
  return nullptr;
}
int vk_grapheditor_nodegetlinkindex(vk_tgrapheditornode *node, vk_tgrapheditorlink *link) {
  return node ? indexof(links(node), node->nblink, link) : -1;
}
char *vk_grapheditor_linkgetname(vk_tgrapheditorlink *link) { return link ? link->name : nullptr; }
int vk_grapheditor_linksetname(vk_tgrapheditorlink *link, const char *name) {
  if (link) vk_str_copy(link->name, name);
  return 0;
}
char *vk_grapheditor_linkgettype(vk_tgrapheditorlink *link) { return link ? link->type : nullptr; }
int vk_grapheditor_linksettype(vk_tgrapheditorlink *link, const char *type) {
  if (link) vk_str_copy(link->type, type);
  return 0;
}
int vk_grapheditor_linkgetcolor(vk_tgrapheditorlink *link, int *alpha, int *red, int *green, int *blue) {
  static const int32_t zero[4] = {};
  getcolor(link ? &link->alpha : zero, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_linksetcolor(vk_tgrapheditorlink *link, int alpha, int red, int green, int blue) {
  if (link) setcolor(&link->alpha, alpha, red, green, blue);
  return 0;
}
vk_tfield *vk_grapheditor_linkgetfield(vk_tgrapheditorlink *link) { return link ? link->field.get() : nullptr; }
int vk_grapheditor_linksetfield(vk_tgrapheditorlink *link, vk_tfield *field) {
  if (link) replacefield(&link->field, field);
  return 0;
}
int vk_grapheditor_linkgettargetnode(vk_tgrapheditorlink *link) { return link ? link->targetnode : -1; }
int vk_grapheditor_linksettargetnode(vk_tgrapheditorlink *link, int targetnode) {
  if (link) link->targetnode = targetnode, linkedits++;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

// A bitmap the document already holds is refused: taking it again would release it.
int vk_grapheditor_insertbitmap(vk_tgrapheditor *graph, vk_tbitmap *bitmap) {
  if (graph == nullptr || bitmap == nullptr || holdsbitmap(graph, bitmap)) return 0;
  for (int i = 0; i < graph->nbbitmap; i++) {
    vk_tbitmap *old = bitmaps(graph)[i];
    if (old && vk_str_cmpcase(vk_bitmap_getname(old), vk_bitmap_getname(bitmap)) == 0) {
      vk_bitmap_free(old);
      bitmaps(graph)[i] = bitmap;
      return 0;
    }
  }
  auto *cell = static_cast<vk_ref<vk_tbitmap> *>(
      vk_array_insertcellend(&graph->nbbitmap, &graph->bitmaps, sizeof(vk_ref<vk_tbitmap>), VK_HERE));
  *cell = bitmap;
  return 0;
}
int vk_grapheditor_deletebitmap(vk_tgrapheditor *graph, int numbitmap) {
  if (graph == nullptr || numbitmap < 0 || numbitmap >= graph->nbbitmap) return 0;
  eachbitmapindex(graph, [numbitmap](int32_t *index) {
    if (*index == numbitmap)
      *index = -1;
    else if (*index > numbitmap)
      (*index)--;
  });
  vk_bitmap_free(bitmaps(graph)[numbitmap]);
  vk_array_deletecell(&graph->nbbitmap, &graph->bitmaps, sizeof(vk_ref<vk_tbitmap>), numbitmap, VK_HERE);
  return 0;
}
int vk_grapheditor_freebitmap(vk_tgrapheditor *graph) {
  if (graph == nullptr) return 0;
  eachbitmapindex(graph, [](int32_t *index) { *index = -1; });
  for (int i = 0; i < graph->nbbitmap; i++) vk_bitmap_free(bitmaps(graph)[i]);
  vk_array_free(&graph->nbbitmap, &graph->bitmaps, VK_HERE);
  return 0;
}
int vk_grapheditor_getnbbitmap(vk_tgrapheditor *graph) { return graph ? graph->nbbitmap : 0; }
vk_tbitmap *vk_grapheditor_getindexedbitmap(vk_tgrapheditor *graph, int numbitmap) {
  return graph && numbitmap >= 0 && numbitmap < graph->nbbitmap ? bitmaps(graph)[numbitmap].get() : nullptr;
}
vk_tbitmap *vk_grapheditor_getnamedbitmap(vk_tgrapheditor *graph, const char *bitmapname) {
  for (int i = 0; graph && bitmapname && i < graph->nbbitmap; i++) {
    vk_tbitmap *b = bitmaps(graph)[i];
    if (b && vk_str_cmpcase(vk_bitmap_getname(b), bitmapname) == 0) return b;
  }
  return nullptr;
}
int vk_grapheditor_getbitmapindex(vk_tgrapheditor *graph, vk_tbitmap *bitmap) {
  for (int i = 0; graph && bitmap && i < graph->nbbitmap; i++)
    if (bitmaps(graph)[i].get() == bitmap) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Events

int vk_grapheditor_insertevent(vk_tgrapheditor *graph) {
  if (graph == nullptr || graph->events == nullptr) return 0;
  auto *e = static_cast<vk_tgrapheditorevent *>(vk_xarray_insertcellend(graph->events, VK_HERE));
  e->sizex = e->sizey = 8;
  setcolor(&e->alpha, 255, 0, 128, 0);
  e->bitmap = -1;
  return 0;
}
int vk_grapheditor_deleteevent(vk_tgrapheditor *graph, int index) {
  if (graph == nullptr || index < 0 || index >= nbevent(graph)) return 0;
  vk_field_free(event(graph, index)->field);
  vk_xarray_deletecell(graph->events, index, VK_HERE);
  return 0;
}
int vk_grapheditor_freeevent(vk_tgrapheditor *graph) {
  if (graph == nullptr || graph->events == nullptr) return 0;
  for (int i = 0; i < nbevent(graph); i++) vk_field_free(event(graph, i)->field);
  vk_xarray_setnbcell(graph->events, 0, VK_HERE);
  return 0;
}
int vk_grapheditor_getnbevent(vk_tgrapheditor *graph) { return graph ? nbevent(graph) : 0; }
vk_tgrapheditorevent *vk_grapheditor_getindexedevent(vk_tgrapheditor *graph, int index) {
  return graph ? event(graph, index) : nullptr;
}
vk_tgrapheditorevent *vk_grapheditor_getnamedevent(vk_tgrapheditor *graph, const char *name) {
  for (int i = 0; graph && name && i < nbevent(graph); i++)
    if (vk_str_cmpcase(event(graph, i)->name, name) == 0) return event(graph, i);
  return nullptr;
}
int vk_grapheditor_geteventindex(vk_tgrapheditor *graph, vk_tgrapheditorevent *event) {
  for (int i = 0; graph && event && i < nbevent(graph); i++)
    if (vk_grapheditorprivate::event(graph, i) == event) return i;
  return -1;
}

int vk_grapheditor_eventmovetopos(vk_tgrapheditor *graph, int index, int targetindex) {
  if (graph == nullptr || graph->events == nullptr || index == targetindex) return 0;
  const int n = nbevent(graph);
  if (index < 0 || index >= n || targetindex < 0 || targetindex > n) return 0;
  vk_xarray_insertcell(graph->events, targetindex, VK_HERE);
  if (index > targetindex) index++;
  memcpy(event(graph, targetindex), event(graph, index), sizeof(vk_tgrapheditorevent));
  vk_xarray_deletecell(graph->events, index, VK_HERE);
  return 0;
}

char *vk_grapheditor_eventgetname(vk_tgrapheditorevent *event) { return event ? event->name : nullptr; }
int vk_grapheditor_eventsetname(vk_tgrapheditorevent *event, const char *name) {
  if (event) vk_str_copy(event->name, name);
  return 0;
}
int vk_grapheditor_eventgetpos(vk_tgrapheditorevent *event, int *posx, int *posy) {
  put(posx, event ? event->posx : 0);
  put(posy, event ? event->posy : 0);
  return 0;
}
int vk_grapheditor_eventsetpos(vk_tgrapheditorevent *event, int posx, int posy) {
  if (event) event->posx = posx, event->posy = posy;
  return 0;
}
int vk_grapheditor_eventgetsize(vk_tgrapheditorevent *event, int *sizex, int *sizey) {
  put(sizex, event ? event->sizex : 0);
  put(sizey, event ? event->sizey : 0);
  return 0;
}
int vk_grapheditor_eventsetsize(vk_tgrapheditorevent *event, int sizex, int sizey) {
  if (event) event->sizex = sizex, event->sizey = sizey;
  return 0;
}
int vk_grapheditor_eventgetcolor(vk_tgrapheditorevent *event, int *alpha, int *red, int *green, int *blue) {
  static const int32_t zero[4] = {};
  getcolor(event ? &event->alpha : zero, alpha, red, green, blue);
  return 0;
}
int vk_grapheditor_eventsetcolor(vk_tgrapheditorevent *event, int alpha, int red, int green, int blue) {
  if (event) setcolor(&event->alpha, clamp255(alpha), clamp255(red), clamp255(green), clamp255(blue));
  return 0;
}
int vk_grapheditor_eventgetbitmap(vk_tgrapheditorevent *event) { return event ? event->bitmap : -1; }
int vk_grapheditor_eventsetbitmap(vk_tgrapheditor *graph, vk_tgrapheditorevent *event, int bitmap) {
  if (graph == nullptr || event == nullptr) return 0;
  if (bitmap >= graph->nbbitmap) bitmap = graph->nbbitmap - 1;
  if (bitmap < -1) bitmap = -1;
  event->bitmap = bitmap;
  return 0;
}
vk_tfield *vk_grapheditor_eventgetfield(vk_tgrapheditorevent *event) { return event ? event->field.get() : nullptr; }
int vk_grapheditor_eventsetfield(vk_tgrapheditorevent *event, vk_tfield *field) {
  if (event) replacefield(&event->field, field);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Paths

// A path the document already holds is refused: deleting one of the two cells would release it.
int vk_grapheditor_insertpath(vk_tgrapheditor *graph, vk_tpath *path) {
  if (graph == nullptr || path == nullptr || vk_grapheditor_getpathindex(graph, path) >= 0) return 0;
  if (graph->paths == nullptr) graph->paths = vk_xarray_newarray(sizeof(vk_ref<vk_tpath>), VK_HERE);
  *static_cast<vk_ref<vk_tpath> *>(vk_xarray_insertcellend(graph->paths, VK_HERE)) = path;
  return 0;
}
int vk_grapheditor_deletepath(vk_tgrapheditor *graph, int index) {
  if (graph == nullptr || index < 0 || index >= nbpath(graph)) return 0;
  freepath(vk_grapheditorprivate::path(graph, index));
  vk_xarray_deletecell(graph->paths, index, VK_HERE);
  if (nbpath(graph) == 0) {
    vk_xarray_free(graph->paths, VK_HERE);
    graph->paths = nullptr;
  }
  return 0;
}
int vk_grapheditor_getnbpath(vk_tgrapheditor *graph) { return graph ? nbpath(graph) : 0; }
vk_tpath *vk_grapheditor_getindexedpath(vk_tgrapheditor *graph, int index) {
  return graph ? vk_grapheditorprivate::path(graph, index) : nullptr;
}
vk_tpath *vk_grapheditor_getnamedpath(vk_tgrapheditor *graph, const char *name) {
  for (int i = 0; graph && name && i < nbpath(graph); i++) {
    char *n = pathname(vk_grapheditorprivate::path(graph, i));
    if (n && vk_str_cmpcase(n, name) == 0) return vk_grapheditorprivate::path(graph, i);
  }
  return nullptr;
}
int vk_grapheditor_getpathindex(vk_tgrapheditor *graph, vk_tpath *path) {
  for (int i = 0; graph && path && i < nbpath(graph); i++)
    if (vk_grapheditorprivate::path(graph, i) == path) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The absent interactive editor

vk_tgrapheditor *vk_grapheditor_launch(vk_tgrapheditor *graph) { return graph; }
vk_tgrapheditor *vk_grapheditor_getcurrentgrapheditor() { return nullptr; }
vk_tgrapheditor *vk_grapheditor_editorload() { return nullptr; }
int vk_grapheditor_editorsave(vk_tgrapheditor *) { return 0; }
int vk_grapheditor_editorsaveas(vk_tgrapheditor *) { return 0; }
int vk_grapheditor_editorsaveascompressed(vk_tgrapheditor *) { return 0; }
int vk_grapheditor_save(vk_tgrapheditor *, const char *) { return 0; }
int vk_grapheditor_savehtm(vk_tgrapheditor *, const char *) { return 0; }
int vk_grapheditor_nodeproperty(vk_tgrapheditor *, int) { return 0; }
int vk_grapheditor_eventproperty(vk_tgrapheditor *, int) { return 0; }
