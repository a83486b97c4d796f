// Path-finding graphs: the record, its PATH reader, copy and release, the node and link
// accessors, the structural changes and the way table.
#include "game/vk_pathfind.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "eng3d/vk_chunk3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "world/vk_octree.h"

namespace {

enum { nodesize = sizeof(vk_tpathfindnode), linksize = sizeof(vk_tpathfindlink), waysize = sizeof(vk_tpathfindway) };

vk_ref<void> *asarray(vk_ref<vk_tpathfindlink> *p) { return reinterpret_cast<vk_ref<void> *>(p); }
vk_ref<void> *asarray(vk_ref<vk_tpathfindway> *p) { return reinterpret_cast<vk_ref<void> *>(p); }
vk_ref<void> *asarray(vk_ref<vk_tpathfindnode> *p) { return reinterpret_cast<vk_ref<void> *>(p); }

void freenode(vk_tpathfindnode *node) {
  vk_array_free(&node->nblink, asarray(&node->links), VK_HERE);
  vk_array_free(&node->nbway, asarray(&node->ways), VK_HERE);
}

void renumber(vk_tpathfind *graph) {
  for (int i = 0; i < graph->nbnode; i++) graph->nodes.get()[i].index = i;
}

// ---------------------------------------------------------------------------------------------
// Reading: every value is checked against the bytes left in NODE, so that no count asks for more
// than the chunk holds.

struct reader {
  int file;
  int end;  // end of NODE in the file
  bool ok = true;
  int left() const { return end - vk_file_getpos(file); }
  int integer() {
    int v = 0;
    if (ok && vk_filechunck_readint(file, &v) != 4) ok = false;
    return ok ? v : 0;
  }
  float real() {
    float v = 0;
    if (ok && vk_filechunck_readfloat(file, &v) != 4) ok = false;
    return ok ? v : 0.0f;
  }
  // A count of cells of at least size bytes each that the rest of the chunk can hold.
  int count(int size) {
    int n = integer();
    if (ok && (n < 0 || static_cast<int64_t>(n) * size > left())) ok = false;
    return ok ? n : 0;
  }
  void name(int version, char *text) {
    text[0] = 0;
    if (!ok) return;
    int n;
    if (version < 2052) {
      n = vk_filechunck_read(file, text, 256) == 256 ? 0 : -1;
      text[255] = 0;
    } else if (version < 6227) {
      n = vk_filechunck_readstring(file, text) == vk_stringsize ? 0 : -1;
    } else if (version < 8530) {
      n = vk_filechunck_readpackedstringold(file, text);
    } else {
      n = vk_filechunck_readpackedstring(file, text);
    }
    text[vk_stringmax] = 0;
    if (n < 0) ok = false;
  }
};

// The fewest bytes a node takes in the file: its name, then the index (later versions), id,
// position, radius, sector and the two counts.
int smallestnode(int version) {
  int name = version < 2052 ? 256 : version < 6227 ? vk_stringsize : version < 8530 ? 4 : 2;
  return name + (version > 257 ? 4 : 0) + 8 * 4;
}

bool readnodes(vk_tpathfind *graph, int file, int version) {
  reader in{file, vk_filechunck_getcurrentend(file)};
  int n = in.count(smallestnode(version));
  if (in.ok && n > 0) vk_array_create(&graph->nbnode, asarray(&graph->nodes), nodesize, n, VK_HERE);
  for (int i = 0; in.ok && i < n; i++) {
    vk_tpathfindnode *node = graph->nodes.get() + i;
    in.name(version, node->name);
    if (version > 257) node->index = in.integer();
    node->id = in.integer();
    for (float &p : node->pos) p = in.real();
    node->radius = in.real();
    if (node->radius < 0) node->radius = 200.0f;
    node->sector = in.integer();
    int links = in.count(linksize);
    if (links > 0) vk_array_create(&node->nblink, asarray(&node->links), linksize, links, VK_HERE);
    for (int k = 0; in.ok && k < links; k++) {
      node->links.get()[k].node = in.integer();
      node->links.get()[k].radius = in.real();
    }
    int ways = in.count(waysize);
    if (ways > 0) vk_array_create(&node->nbway, asarray(&node->ways), waysize, ways, VK_HERE);
    for (int k = 0; in.ok && k < ways; k++) {
      vk_tpathfindway &w = node->ways.get()[k];
      w.nextnode = in.integer();
      w.radius = in.real();
      w.distance = in.real();
    }
  }
  return in.ok;
}

// The octree's items are node indices: each becomes the node's address; one outside the nodes
// marks the whole octree as unusable.
struct resolving {
  vk_tpathfind *graph;
  bool outside;
};
void *resolvenode(int index, void *user) {
  resolving *r = static_cast<resolving *>(user);
  if (index < 0 || index >= r->graph->nbnode) {
    r->outside = true;
    return nullptr;
  }
  return r->graph->nodes.get() + index;
}
// True when every item was one of the graph's nodes.
bool pointoctree(vk_tpathfind *graph) {
  resolving r{graph, false};
  vk_octree_updatepointer(&graph->octree, resolvenode, &r);
  return !r.outside;
}

void readoctree(vk_tpathfind *graph, int file, int filelen) {
  vk_toctree *octree = vk_octree_loadchunck(file, filelen, 0);
  if (octree == nullptr) return;
  memcpy(&graph->octree, octree, sizeof(vk_toctree));
  // The arrays now belong to the graph's own record: the emptied record goes back to its module.
  memset(octree, 0, sizeof(vk_toctree));
  vk_octree_free(octree);
  bool inside = pointoctree(graph);
  if (!inside) vk_chunk3d::say("vk_pathfind_loadchunck() error: [OTRE] item outside the nodes!");
  if (!inside || !(graph->flags & vk_pathfind_flagway)) vk_octree_deleteall(&graph->octree);
}

vk_tpathfindlink *linkat(vk_tpathfind *graph, int numnode, int numlink) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  return node && numlink >= 0 && numlink < node->nblink ? node->links.get() + numlink : nullptr;
}

// The number of node's first link to target, or -1.
int findlink(const vk_tpathfindnode *node, int target) {
  for (int k = 0; k < node->nblink; k++)
    if (node->links.get()[k].node == target) return k;
  return -1;
}

// A compact copy of the next nodes of a graph's way table, laid out by destination: the cells of
// every source toward one goal lie together (two bytes each), so the hops of a route stay in one
// small block where the table's own cells lie one per row, each row a separate block. The copy
// only tells the next node early: every answer still reads the record's cell (through the row
// address the copy noted, so that the read waits on nothing) and is given only when the record
// holds that very next node, in the row the node still points to and within its count. A cell
// changed behind the module's back thus fails the check and the answer comes from the records, as
// without the copy. Taken when a graph with ways is read or copied, dropped with the ways.
struct waycopy {
  const vk_tpathfind *graph;
  const vk_tpathfindnode *nodes;
  int nbnode;
  std::vector<const vk_tpathfindway *> rows;  // each node's row of ways when copied
  std::vector<int16_t> next;                  // next[destination * nbnode + source]
};
std::vector<std::unique_ptr<waycopy>> g_waycopies;

// The copy of the graph's ways, or null.
const waycopy *findwaycopy(const vk_tpathfind *graph) {
  for (const auto &c : g_waycopies)
    if (c->graph == graph) return c.get();
  return nullptr;
}

void dropwaycopy(const vk_tpathfind *graph) {
  for (size_t i = 0; i < g_waycopies.size(); i++)
    if (g_waycopies[i]->graph == graph) {
      g_waycopies.erase(g_waycopies.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Copies the ways of a graph whose table is present, when the copy is no larger than the table.
void takewaycopy(const vk_tpathfind *graph) {
  dropwaycopy(graph);
  const int n = graph->nbnode;
  if (!(graph->flags & vk_pathfind_flagway) || n <= 0 || n > INT16_MAX) return;
  const vk_tpathfindnode *nodes = graph->nodes.get();
  int64_t cells = 0;
  for (int s = 0; s < n; s++) cells += nodes[s].nbway;
  if (cells * waysize < static_cast<int64_t>(n) * n * static_cast<int64_t>(sizeof(int16_t))) return;
  std::unique_ptr<waycopy> c(new waycopy{graph, nodes, n, {}, {}});
  const size_t nb = static_cast<size_t>(n);
  c->rows.resize(nb);
  c->next.assign(nb * nb, -1);
  for (int s = 0; s < n; s++) {
    const vk_tpathfindway *row = nodes[s].ways.get();
    c->rows[static_cast<size_t>(s)] = row;
    const int cellsofrow = nodes[s].nbway < n ? nodes[s].nbway : n;
    for (int d = 0; d < cellsofrow; d++) {
      // A next node that two bytes cannot hold is noted as 0, which the record's cell does not
      // hold: such answers come from the records.
      const int32_t v = row[d].nextnode;
      c->next[static_cast<size_t>(d) * nb + static_cast<size_t>(s)] =
          static_cast<int16_t>(v >= INT16_MIN && v <= INT16_MAX ? v : 0);
    }
  }
  g_waycopies.push_back(std::move(c));
}

// Hides from the compiler that a value equals another it was compared with, so that the code
// after the comparison keeps using this one (read early) and not the other (read late).
template <typename T>
inline T opaque(T value) {
#if defined(__GNUC__)
  __asm__("" : "+r"(value));
#endif
  return value;
}

}  // namespace

vk_tpathfind *vk_pathfind_new() {
  vk_tpathfind *graph = static_cast<vk_tpathfind *>(vk_mem_clearalloc(sizeof(vk_tpathfind), VK_HERE));
  vk_str_copy(graph->name, "Pathfind");
  return graph;
}

vk_tpathfind *vk_pathfind_load(const char *filename) {
  return vk_chunk3d::load<vk_tpathfind, vk_pathfind_loadchunck>(filename);
}

vk_tpathfind *vk_pathfind_loadchunck(int filenum, int filelen, int offset) {
  using namespace vk_chunk3d;
  if (!open(filenum, filelen, "PATH", offset)) {
    say("vk_pathfind_loadchunck() error: [PATH] not found!");
    return nullptr;
  }
  int version = 0;
  if (!readints(filenum, "VERS", &version)) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  if (version > vk_pathfind_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_pathfind_loadchunck() warning: newer version found.");
    return nullptr;
  }
  vk_tpathfind *graph = static_cast<vk_tpathfind *>(vk_mem_clearalloc(sizeof(vk_tpathfind), VK_HERE));
  if (!open(filenum, filelen, "NAME", 0)) {
    vk_pathfind_free(graph);
    vk_filechunck_close(filenum);
    return nullptr;
  }
  reader name{filenum, 0};
  name.name(version < 2052 ? 2052 : version, graph->name);
  vk_filechunck_close(filenum);
  readints(filenum, "FLAG", &graph->flags);
  if (!open(filenum, filelen, "NODE", 0)) {
    vk_filechunck_close(filenum);
    say("vk_pathfind_loadchunck() error: [NODE] not found in [PATH]!");
    vk_pathfind_free(graph);
    return nullptr;
  }
  bool ok = readnodes(graph, filenum, version);
  vk_filechunck_close(filenum);
  if (!ok) {
    vk_filechunck_close(filenum);
    say("vk_pathfind_loadchunck() error: [NODE] count past its chunk!");
    vk_pathfind_free(graph);
    return nullptr;
  }
  if (version > 256)
    readoctree(graph, filenum, filelen);
  else if (graph->flags & vk_pathfind_flagway)
    vk_pathfind_deleteway(graph);
  vk_filechunck_close(filenum);
  if (version <= 257) renumber(graph);
  takewaycopy(graph);
  return graph;
}

int vk_pathfind_save(vk_tpathfind *, const char *) { return 0; }
int vk_pathfind_savechunck(vk_tpathfind *, int) { return 0; }

int vk_pathfind_free(vk_tpathfind *graph) {
  if (graph == nullptr || --graph->ref >= 0) return 0;
  dropwaycopy(graph);
  vk_octree_deleteall(&graph->octree);
  for (int i = 0; i < graph->nbnode; i++) freenode(graph->nodes.get() + i);
  vk_array_free(&graph->nbnode, asarray(&graph->nodes), VK_HERE);
  if (graph->parentclass && graph->deleteparentclass) graph->deleteparentclass(graph->parentclass);
  vk_mem_dealloc(graph, VK_HERE);
  return 0;
}

int vk_pathfind_addref(vk_tpathfind *graph) {
  vk_object_addref(graph);
  return 0;
}
int vk_pathfind_getref(vk_tpathfind *graph) { return vk_object_getref(graph); }
void *vk_pathfind_getparentclass(vk_tpathfind *graph) { return vk_object_getparentclass(graph); }
void vk_pathfind_setparentclass(vk_tpathfind *graph, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(graph, parentclass, deleteparentclass);
}

vk_tpathfind *vk_pathfind_copy(vk_tpathfind *graph) {
  if (graph == nullptr) return nullptr;
  vk_tpathfind *copy = static_cast<vk_tpathfind *>(vk_mem_copyalloc(graph, sizeof(vk_tpathfind), VK_HERE));
  copy->parentclass = nullptr;
  copy->deleteparentclass = nullptr;
  copy->ref = 0;
  copy->nbnode = 0;
  copy->nodes = nullptr;
  memset(&copy->octree, 0, sizeof copy->octree);
  if (graph->nbnode > 0)
    vk_array_copy(&copy->nbnode, asarray(&copy->nodes), nodesize, graph->nbnode, graph->nodes.get(), VK_HERE);
  for (int i = 0; i < copy->nbnode; i++) {
    vk_tpathfindnode *node = copy->nodes.get() + i;
    const vk_tpathfindnode *from = graph->nodes.get() + i;
    node->nblink = node->nbway = 0;
    node->links = nullptr;
    node->ways = nullptr;
    if (from->nblink > 0)
      vk_array_copy(&node->nblink, asarray(&node->links), linksize, from->nblink, from->links.get(), VK_HERE);
    if (from->nbway > 0)
      vk_array_copy(&node->nbway, asarray(&node->ways), waysize, from->nbway, from->ways.get(), VK_HERE);
  }
  if (graph->octree.nbnode > 0) {
    vk_toctree *octree = vk_octree_copy(&graph->octree);
    if (octree) {
      memcpy(&copy->octree, octree, sizeof(vk_toctree));
      memset(&copy->octree.header, 0, sizeof copy->octree.header);
      vk_mem_dealloc(octree, VK_HERE);
      if (!pointoctree(copy)) vk_octree_deleteall(&copy->octree);
    }
  }
  takewaycopy(copy);
  return copy;
}

char *vk_pathfind_getname(vk_tpathfind *graph) { return graph ? graph->name : nullptr; }
int vk_pathfind_setname(vk_tpathfind *graph, const char *name) {
  if (graph) vk_str_copy(graph->name, name);
  return 0;
}

int vk_pathfind_getnbnode(vk_tpathfind *graph) { return graph ? graph->nbnode : 0; }

vk_tpathfindnode *vk_pathfind_getindexednode(vk_tpathfind *graph, int numnode) {
  return graph && numnode >= 0 && numnode < graph->nbnode ? graph->nodes.get() + numnode : nullptr;
}

int vk_pathfind_getnamednode(vk_tpathfind *graph, const char *nodename) {
  for (int i = 0; graph && nodename && i < graph->nbnode; i++)
    if (vk_str_cmpcase(graph->nodes.get()[i].name, nodename) == 0) return i;
  return -1;
}

char *vk_pathfind_getnodename(vk_tpathfind *graph, int numnode) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  return node ? node->name : nullptr;
}
int vk_pathfind_setnodename(vk_tpathfind *graph, int numnode, const char *name) {
  if (vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode)) vk_str_copy(node->name, name);
  return 0;
}
int vk_pathfind_getnodeid(vk_tpathfind *graph, int numnode) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  return node ? node->id : 0;
}
int vk_pathfind_setnodeid(vk_tpathfind *graph, int numnode, int id) {
  if (vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode)) node->id = id;
  return 0;
}
float vk_pathfind_getnoderadius(vk_tpathfind *graph, int numnode) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  return node ? node->radius : 0.0f;
}
int vk_pathfind_setnoderadius(vk_tpathfind *graph, int numnode, float radius) {
  if (vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode)) node->radius = radius;
  return 0;
}
int vk_pathfind_getnodepos(vk_tpathfind *graph, int numnode, float *posx, float *posy, float *posz) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  if (posx) *posx = node ? node->pos[0] : 0.0f;
  if (posy) *posy = node ? node->pos[1] : 0.0f;
  if (posz) *posz = node ? node->pos[2] : 0.0f;
  return 0;
}
int vk_pathfind_setnodepos(vk_tpathfind *graph, int numnode, float posx, float posy, float posz) {
  if (vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode)) {
    node->pos[0] = posx;
    node->pos[1] = posy;
    node->pos[2] = posz;
  }
  return 0;
}
int vk_pathfind_getnodesector(vk_tpathfind *graph, int numnode) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  return node ? node->sector : 0;
}
int vk_pathfind_setnodesector(vk_tpathfind *graph, int numnode, int sector) {
  if (vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode)) node->sector = sector;
  return 0;
}
int vk_pathfind_getnodenblink(vk_tpathfind *graph, int numnode) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  return node ? node->nblink : 0;
}
int vk_pathfind_getnodelink(vk_tpathfind *graph, int numnode, int numlink) {
  vk_tpathfindlink *link = linkat(graph, numnode, numlink);
  return link ? link->node : 0;
}
float vk_pathfind_getnodelinkradius(vk_tpathfind *graph, int numnode, int numlink) {
  vk_tpathfindlink *link = linkat(graph, numnode, numlink);
  return link ? link->radius : 0.0f;
}

int vk_pathfind_deleteway(vk_tpathfind *graph) {
  if (graph == nullptr) return 0;
  dropwaycopy(graph);
  for (int i = 0; i < graph->nbnode; i++) {
    vk_tpathfindnode *node = graph->nodes.get() + i;
    vk_array_free(&node->nbway, asarray(&node->ways), VK_HERE);
  }
  vk_octree_deleteall(&graph->octree);
  graph->flags &= ~vk_pathfind_flagway;
  return 0;
}

int vk_pathfind_insertnode(vk_tpathfind *graph) {
  if (graph == nullptr) return 0;
  vk_pathfind_deleteway(graph);
  // The first of node0, node1, ... that no node is named (at most up to node65535).
  vk_tstring name;
  for (int i = 0; i <= 65535; i++) {
    vk_str_copy(name, "node");
    vk_str_appenddec(name, i);
    if (vk_pathfind_getnamednode(graph, name) < 0) break;
  }
  vk_tpathfindnode *node = static_cast<vk_tpathfindnode *>(
      vk_array_insertcell(&graph->nbnode, asarray(&graph->nodes), nodesize, graph->nbnode, VK_HERE));
  if (node == nullptr) return 0;
  vk_str_copy(node->name, name);
  if (graph->nbnode > 1) {
    node->radius = node[-1].radius;
    node->id = node[-1].id;
  } else {
    node->radius = 256.0f;
    node->id = 1;
  }
  renumber(graph);
  return 0;
}

int vk_pathfind_deletenode(vk_tpathfind *graph, int numnode) {
  vk_tpathfindnode *gone = vk_pathfind_getindexednode(graph, numnode);
  if (gone == nullptr) return 0;
  vk_pathfind_deleteway(graph);
  for (int i = 0; i < graph->nbnode; i++) {
    if (i == numnode) continue;
    vk_tpathfindnode *node = graph->nodes.get() + i;
    for (int k = node->nblink - 1; k >= 0; k--) {
      vk_tpathfindlink &link = node->links.get()[k];
      if (link.node == numnode)
        vk_array_deletecell(&node->nblink, asarray(&node->links), linksize, k, VK_HERE);
      else if (link.node > numnode)
        link.node--;
    }
  }
  freenode(gone);
  vk_array_deletecell(&graph->nbnode, asarray(&graph->nodes), nodesize, numnode, VK_HERE);
  renumber(graph);
  return 0;
}

int vk_pathfind_linknode(vk_tpathfind *graph, int numnode, int numtargetnode, float radius) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  if (node == nullptr) return 0;
  vk_pathfind_deleteway(graph);
  if (findlink(node, numtargetnode) < 0) {
    vk_tpathfindlink *link = static_cast<vk_tpathfindlink *>(
        vk_array_insertcell(&node->nblink, asarray(&node->links), linksize, node->nblink, VK_HERE));
    if (link) {
      link->node = numtargetnode;
      link->radius = radius;
    }
  }
  renumber(graph);
  return 0;
}

int vk_pathfind_unlinknode(vk_tpathfind *graph, int numnode, int numtargetnode) {
  vk_tpathfindnode *node = vk_pathfind_getindexednode(graph, numnode);
  if (node == nullptr) return 0;
  vk_pathfind_deleteway(graph);
  int k = findlink(node, numtargetnode);
  if (k >= 0) vk_array_deletecell(&node->nblink, asarray(&node->links), linksize, k, VK_HERE);
  renumber(graph);
  return 0;
}

int vk_pathfind_unlinkall(vk_tpathfind *graph) {
  if (graph == nullptr) return 0;
  vk_pathfind_deleteway(graph);
  for (int i = 0; i < graph->nbnode; i++) {
    vk_tpathfindnode *node = graph->nodes.get() + i;
    vk_array_free(&node->nblink, asarray(&node->links), VK_HERE);
  }
  renumber(graph);
  return 0;
}

int vk_pathfind_move(vk_tpathfind *graph, float deltax, float deltay, float deltaz) {
  if (graph == nullptr) return 0;
  vk_pathfind_deleteway(graph);
  for (int i = 0; i < graph->nbnode; i++) {
    float *p = graph->nodes.get()[i].pos;
    p[0] += deltax;
    p[1] += deltay;
    p[2] += deltaz;
  }
  renumber(graph);
  return 0;
}

int vk_pathfind_getwaypresent(vk_tpathfind *graph) { return graph ? graph->flags & vk_pathfind_flagway : 0; }

int vk_pathfind_getnodeway(vk_tpathfind *graph, int numsrcnode, int numdstnode, int *nextnode, float *radius,
                           float *distance) {
  if (const waycopy *c = graph ? findwaycopy(graph) : nullptr) {
    const int n = c->nbnode;
    if (graph->nodes.get() == c->nodes && graph->nbnode == n && (graph->flags & vk_pathfind_flagway) &&
        static_cast<unsigned>(numsrcnode) < static_cast<unsigned>(n) &&
        static_cast<unsigned>(numdstnode) < static_cast<unsigned>(n)) {
      const size_t s = static_cast<size_t>(numsrcnode), d = static_cast<size_t>(numdstnode);
      const int next = c->next[d * static_cast<size_t>(n) + s];
      const vk_tpathfindway *row = opaque(c->rows[s]);
      const vk_tpathfindnode &src = c->nodes[s];
      if (src.ways.get() == c->rows[s] && numdstnode < src.nbway && row[d].nextnode == next) {
        const int answer = opaque(next);
        if (answer == -1) {
          if (nextnode) *nextnode = -1;
          if (radius) *radius = 0.0f;
          if (distance) *distance = 0.0f;
          return -1;
        }
        if (nextnode) *nextnode = answer;
        if (radius) *radius = row[d].radius;
        if (distance) *distance = row[d].distance;
        return 0;
      }
    }
  }
  const vk_tpathfindway *way = nullptr;
  vk_tpathfindnode *src = vk_pathfind_getindexednode(graph, numsrcnode);
  if (src && (graph->flags & vk_pathfind_flagway) && numdstnode >= 0 && numdstnode < graph->nbnode &&
      numdstnode < src->nbway && src->ways.get()[numdstnode].nextnode != -1)
    way = src->ways.get() + numdstnode;
  if (nextnode) *nextnode = way ? way->nextnode : -1;
  if (radius) *radius = way ? way->radius : 0.0f;
  if (distance) *distance = way ? way->distance : 0.0f;
  return way ? 0 : -1;
}

int vk_pathfind_autolink(vk_tpathfind *, void *, float, int) { return 0; }
int vk_pathfind_tessellate(vk_tpathfind *, void *, int) { return 0; }
int vk_pathfind_recaletofloor(vk_tpathfind *, void *, float, int) { return 0; }
int vk_pathfind_cleanup(vk_tpathfind *) { return 0; }
int vk_pathfind_buildway(vk_tpathfind *) { return 0; }
