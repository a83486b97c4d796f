// Octrees: the OTRE reader, release, copy, optimize, resolution, traversal and accessors.
#include "world/vk_octree.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_octreewalk.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "world/vk_worldarray.h"

namespace {

enum {
  klastversion = 0x3400,
  kstreamversion = 8529,   // NODE and EXCL hold a big-endian stream from this version
  ksizesversion = 6224,    // three sizes per node from this version, one before
  kmaxdepth = 4096,        // deeper chains are refused: the walk recurses once per level
  kmaxvisits = 1 << 24,    // a tree shared so much that a walk would visit more nodes is refused
};

const char kdamaged[] = "vk_octree_loadchunck() error: damaged [OTRE] chunck!";

// Every octree record this module allocated (read, copied) and has not released, by address:
// scripts hand octrees back as plain words, and one that was freed must not be taken for an octree.
std::unordered_set<uint32_t> &liveoctrees() {
  // Built at the first call, so it is ready even if another static object needs it during
  // start-up.
  static std::unordered_set<uint32_t> live;
  return live;
}

// Every new record must pass through here, or vk_octree_islive will deny it.
vk_toctree *allocated(vk_toctree *o) {
  liveoctrees().insert(vk_ptrtoword(o));
  return o;
}

// The address leaves the set before the memory is returned, since the allocator may give it out
// again for something else.
void release(vk_toctree *o) {
  liveoctrees().erase(vk_ptrtoword(o));
  vk_mem_dealloc(o, VK_HERE);
}

// Each node's lists go before the node table that points to them. The record itself stays, which
// vk_octree_deleteall relies on.
void freearrays(vk_toctree *o) {
  vk_toctreenode *nodes = o->node;
  for (int i = 0; nodes && i < o->nbnode; i++) {
    vk_worldarray::free(&nodes[i].nbchild, &nodes[i].child);
    vk_worldarray::free(&nodes[i].nbinclude, &nodes[i].include);
  }
  vk_worldarray::free(&o->nbnode, &o->node);
  vk_worldarray::free(&o->nbexclude, &o->exclude);
}

// A child link's index is the lasting value; its pointer aims into the node table and goes stale
// when the table moves or is renumbered. This derives the pointers again, with null for an index
// outside the table.
void relink(vk_toctree *o) {
  vk_toctreenode *nodes = o->node;
  for (int i = 0; nodes && i < o->nbnode; i++) {
    vk_toctreelink *links = nodes[i].child;
    for (int k = 0; links && k < nodes[i].nbchild; k++) {
      int index = links[k].index;
      links[k].pointer = index >= 0 && index < o->nbnode ? nodes + index : nullptr;
    }
  }
}

// Null for a missing octree, an empty table or a number out of range; the node accessors below
// build on it.
vk_toctreenode *nodeat(vk_toctree *o, int numnode) {
  return o && o->node && numnode >= 0 && numnode < o->nbnode ? o->node + numnode : nullptr;
}

// The values of NODE or EXCL: little-endian words read straight from the chunk, or big-endian
// words of its stream. Reading past the end fails and keeps failing.
struct Words {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  bool big = false;
  bool ok = true;

  // Whole words only; one to three bytes at the end count as none. at moves only when four bytes
  // remain, so it never passes the size.
  size_t left() const { return (bytes.size() - at) / 4; }
  uint32_t word() {
    // Once ok is false each further read gives 0, so a caller may read several values and test ok
    // once at the end.
    if (!ok || bytes.size() - at < 4) {
      ok = false;
      return 0;
    }
    const uint8_t *b = bytes.data() + at;
    at += 4;
    // The bytes 00 00 00 05 are 5 in big-endian form and 0x05000000 in little-endian form.
    return big ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]
               : (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
  }
  int32_t integer() { return static_cast<int32_t>(word()); }
  float real() {
    uint32_t w = word();
    float f;
    // Copies the bit pattern; a cast would convert the number instead.
    memcpy(&f, &w, 4);
    return f;
  }
  // A count that the words left can hold at per words each.
  int count(size_t per) {
    int32_t n = integer();
    // Divides the words left instead of multiplying n, which could overflow. With 25 words left
    // and 10 per node, a count of 2 passes and 3 fails, before anything is allocated.
    if (!ok || n < 0 || static_cast<size_t>(n) > left() / per) {
      ok = false;
      return 0;
    }
    return n;
  }
};

// Opens tag inside OTRE and takes its values in the form of the version; false when absent.
bool readwords(int filenum, int filelen, const char *tag, int version, Words *w) {
  // False means only that the tag is absent. Damage is reported as true with w->ok cleared, so
  // that the caller can refuse the first quietly and the second with a line.
  int start = vk_filechunck_openread(filenum, filelen, tag, 0);
  if (start < 0) return false;
  if (version >= kstreamversion) {
    w->big = true;
    // A NODE or EXCL without its stream holds a count of 0.
    if (vk_filechunck_openread(filenum, filelen, "STRM", 0) >= 0) {
      // Opened just to see whether it exists; the stream reader then starts from the enclosing
      // chunk.
      vk_filechunck_close(filenum);
      vk_tstream *s = vk_stream_loadchunck(filenum, filelen, 0);
      if (s == nullptr) {
        w->ok = false;
      } else {
        const uint8_t *b = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
        // Copied because the stream's buffer goes with the stream on the next line.
        if (b) w->bytes.assign(b, b + vk_stream_getsize(s));
        vk_stream_free(s);
      }
    }
    // Four zero bytes are one word, which then reads as a count of 0.
    if (w->bytes.empty() && w->ok) w->bytes.assign(4, 0);
  } else {
    // The length of the data without the header, taken while the tag is still the open chunk.
    int n = vk_filechunck_getcurrentend(filenum) - start - vk_chunk3d::header;
    vk_filechunck_seek(filenum, start + vk_chunk3d::header, 0);
    w->bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0 && vk_filechunck_read(filenum, w->bytes.data(), n) != n) w->ok = false;
  }
  // Closes the tag and leaves OTRE open for the next one.
  vk_filechunck_close(filenum);
  return true;
}

// Fills the octree's node table. On false the nodes read so far stay in it, and the caller's
// refusal frees them.
bool readnodes(vk_toctree *o, Words &w, int version) {
  // The fewest words a node takes: level, centre, sizes, sphere and the two counts.
  int n = w.count(version >= ksizesversion ? 10 : 8);
  vk_toctreenode *nodes = vk_worldarray::create(&o->nbnode, &o->node, n);
  for (int i = 0; i < n && w.ok; i++) {
    vk_toctreenode &d = nodes[i];
    d.level = w.integer();
    d.posx = w.real();
    d.posy = w.real();
    d.posz = w.real();
    if (version >= ksizesversion) {
      d.sizex = w.real();
      d.sizey = w.real();
      d.sizez = w.real();
    } else {
      // The older form has one size for all three axes.
      d.sizex = d.sizey = d.sizez = w.real();
    }
    d.sphere = w.real();
    int c = w.integer(), k = w.integer();
    // Added as size_t, so two large counts cannot overflow. Each link takes one word, so both
    // lists together must fit in the words left.
    if (!w.ok || c < 0 || k < 0 || static_cast<size_t>(c) + static_cast<size_t>(k) > w.left()) return false;
    vk_toctreelink *child = vk_worldarray::create(&d.nbchild, &d.child, c);
    vk_toctreelink *include = vk_worldarray::create(&d.nbinclude, &d.include, k);
    for (int j = 0; j < c; j++) {
      child[j].index = w.integer();
      // walkable uses these numbers as array indices without a check, so none outside the table
      // may pass.
      if (child[j].index < 0 || child[j].index >= n) return false;
    }
    // Not compared with the node count: these number outside elements, which
    // vk_octree_updatepointer resolves later.
    for (int j = 0; j < k; j++) include[j].index = w.integer();
  }
  return w.ok;
}

// Every node reachable from the root along child links, without a cycle, not deeper than the walk
// can recurse, and not shared so much that one walk would take more than a bounded number of visits.
bool walkable(const vk_toctree *o) {
  const int n = o->nbnode;
  if (n == 0) return true;
  const vk_toctreenode *nodes = o->node;
  // Depth-first order with colours: 0 new, 1 on the path, 2 done.
  std::vector<uint8_t> colour(n, 0);
  // Holds only nodes that the root reaches; others never enter the path and are not judged.
  std::vector<int> order;
  order.reserve(n);
  struct step {
    int node, next;
  };
  // An explicit stack instead of recursion, so a deep chain in a damaged file cannot exhaust the
  // program's own stack during the check.
  std::vector<step> path;
  path.push_back({0, 0});
  colour[0] = 1;
  while (!path.empty()) {
    step &s = path.back();
    const vk_toctreenode &d = nodes[s.node];
    if (s.next < d.nbchild) {
      // next advances before the push below, which may move the vector and leave s invalid; s is
      // not used after it.
      int c = d.child[s.next++].index;
      // A child still on the path leads back to one of its own ancestors, as in 0 to 1 to 0. A
      // finished child is merely shared, which is allowed.
      if (colour[c] == 1) return false;
      if (colour[c] == 0) {
        // The path holds one entry per level, so its length is the depth a recursive walk would
        // reach.
        if (path.size() >= kmaxdepth) return false;
        colour[c] = 1;
        path.push_back({c, 0});
      }
    } else {
      colour[s.node] = 2;
      order.push_back(s.node);
      path.pop_back();
    }
  }
  // The number of ways each node is reached from the root (each is one visit of the walk),
  // counted in topological order (the reverse of the finishing order).
  std::vector<int64_t> ways(n, 0);
  // Example: root 0 links to 1 and 2, and both link to 3. The ways are 1, 1, 1 and 2, so a walk
  // makes 5 visits to 4 nodes. Chained sharing like this doubles the visits at each stage, which
  // is why the number is bounded.
  ways[0] = 1;
  int64_t total = 0;
  // In this order a node comes after all its parents, so its number of ways is final when it is
  // passed on to its children.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const vk_toctreenode &d = nodes[*it];
    total += ways[*it];
    if (total > kmaxvisits) return false;
    for (int k = 0; k < d.nbchild; k++) {
      // Checked after every addition, so the sums stay far below the range of int64_t.
      int64_t &c = ways[d.child[k].index];
      c += ways[*it];
      if (c > kmaxvisits) return false;
    }
  }
  return true;
}

// Closes OTRE and drops the record directly, without the reference count, because nobody else has
// seen it yet. damaged decides whether a console line appears.
vk_toctree *refuse(vk_toctree *o, int filenum, bool damaged) {
  vk_filechunck_close(filenum);
  if (o) {
    freearrays(o);
    release(o);
  }
  if (damaged) vk_chunk3d::say(kdamaged);
  return nullptr;
}

// The traversal.
const vk_toctreeoperations koperations = {vk_octree_loadchunck, vk_octree_free,          vk_octree_deleteall,
                                          vk_octree_copy,       vk_octree_updatepointer, vk_octree_test};

}  // namespace

// Only compares the address and never reads through it, so it may be asked about a pointer whose
// octree is gone.
int vk_octree_islive(const void *octree) { return octree && liveoctrees().count(vk_ptrtoword(octree)) != 0; }

void vk_octree_install() {
  vk_eng3d_setoctreeoperations(&koperations);
}

vk_toctree *vk_octree_new(float, float, float, float, float, float, float, void *) { return nullptr; }
int vk_octree_save(vk_toctree *, const char *) { return 0; }
int vk_octree_savechunck(vk_toctree *, int) { return 0; }

// Reads version, level count, nodes and excludes in that order, and checks the shape of the tree
// last. VERS, LEVL, NODE and EXCL are all required, and a missing one is refused without a line.
// Links carry only their indices afterwards; vk_octree_updatepointer fills in the pointers.
vk_toctree *vk_octree_loadchunck(int filenum, int filelen, int offset) {
  if (!vk_chunk3d::open(filenum, filelen, "OTRE", offset)) {
    vk_chunk3d::say("vk_octree_loadchunck() error: [OTRE] not found!");
    return nullptr;
  }
  int version = 0, pack = 0;
  if (!vk_chunk3d::readints(filenum, "VERS", &version) || version <= 255) return refuse(nullptr, filenum, false);
  vk_chunk3d::readints(filenum, "PACK", &pack);
  if (version > klastversion) {
    vk_filechunck_close(filenum);
    vk_chunk3d::say("vk_octree_loadchunck() warning: newer version found.");
    return nullptr;
  }
  // The record starts cleared, so a refusal before the nodes are read finds empty tables to free.
  vk_toctree *o = allocated(static_cast<vk_toctree *>(vk_mem_clearalloc(sizeof(vk_toctree), VK_HERE)));
  if (!vk_chunk3d::readints(filenum, "LEVL", &o->nblevel)) return refuse(o, filenum, false);
  Words nodes;
  if (!readwords(filenum, filelen, "NODE", version, &nodes)) return refuse(o, filenum, false);
  if (!readnodes(o, nodes, version)) return refuse(o, filenum, true);
  Words excludes;
  if (!readwords(filenum, filelen, "EXCL", version, &excludes)) return refuse(o, filenum, false);
  // A bad count gives 0 and clears ok, so the loop is skipped and the test below refuses the
  // octree.
  int e = excludes.count(1);
  vk_toctreelink *exclude = vk_worldarray::create(&o->nbexclude, &o->exclude, e);
  for (int k = 0; k < e; k++) exclude[k].index = excludes.integer();
  // walkable relies on child indices already checked by readnodes, so it cannot run earlier.
  if (!excludes.ok || !walkable(o)) return refuse(o, filenum, true);
  vk_filechunck_close(filenum);
  return o;
}

vk_toctree *vk_octree_load(const char *filename) {
  return vk_chunk3d::load<vk_toctree, vk_octree_loadchunck>(filename);
}

void vk_octree_free(vk_toctree *octree) {
  // Reported before anything is freed, while the octree still exists. The other changing functions
  // also report first, even when the call then changes nothing.
  vk_eng3d_octreechanged(octree);
  // The count holds the extra references: a new octree has 0, so its first free brings it to -1
  // and releases it.
  if (octree == nullptr || --octree->header.ref >= 0) return;
  freearrays(octree);
  // The parent is told before the record is released, since both the callback and its argument are
  // read from the header.
  if (octree->header.parentclass && octree->header.deleteparentclass)
    octree->header.deleteparentclass(octree->header.parentclass);
  release(octree);
}

void vk_octree_deleteall(vk_toctree *octree) {
  vk_eng3d_octreechanged(octree);
  if (octree == nullptr) return;
  freearrays(octree);
  // Clears the header too, so the reference count and parent are lost. The record stays allocated
  // and live, now as an empty octree.
  memset(octree, 0, sizeof *octree);
}

// Removes nodes without children and includes until none is left. Each removal can empty a parent,
// so the search starts again: in a chain 0, 1, 2 with no includes, 2 goes first, then 1, then 0.
void vk_octree_optimize(vk_toctree *octree) {
  vk_eng3d_octreechanged(octree);
  if (octree == nullptr) return;
  while (octree->nbnode > 0) {
    vk_toctreenode *nodes = octree->node;
    int found = -1;
    for (int i = 0; i < octree->nbnode && found < 0; i++)
      if (nodes[i].nbchild == 0 && nodes[i].nbinclude == 0) found = i;
    if (found < 0) break;
    vk_worldarray::free(&nodes[found].nbchild, &nodes[found].child);
    vk_worldarray::free(&nodes[found].nbinclude, &nodes[found].include);
    for (int i = 0; i < octree->nbnode; i++) {
      vk_toctreenode &d = nodes[i];
      // Links to the removed node go, and higher numbers drop by one to match the shifted table:
      // with node 2 removed, children 1, 2, 4 become 1, 3.
      for (int k = d.nbchild - 1; k >= 0; k--) {
        if (d.child[k].index == found) vk_worldarray::remove(&d.nbchild, &d.child, k);
        else if (d.child[k].index > found) d.child[k].index--;
      }
    }
    vk_worldarray::remove(&octree->nbnode, &octree->node, found);
  }
  // The nodes have moved and been renumbered, so the old child pointers no longer fit.
  relink(octree);
}

vk_toctree *vk_octree_copy(vk_toctree *octree) {
  if (octree == nullptr) return nullptr;
  vk_toctree *c = allocated(static_cast<vk_toctree *>(vk_mem_copyalloc(octree, sizeof *octree, VK_HERE)));
  // The copy starts with its own reference count and no parent; otherwise the parent's callback
  // would run once for each octree.
  c->header = vk_tobjectheader{};
  // The node table is duplicated before its lists, so the loop below writes into the copy's nodes
  // and not the source's. vk_octree_updatepointer then aims the copy's child links at its own
  // nodes.
  vk_worldarray::copy(&c->nbnode, &c->node);
  vk_toctreenode *nodes = c->node;
  for (int i = 0; nodes && i < c->nbnode; i++) {
    vk_worldarray::copy(&nodes[i].nbchild, &nodes[i].child);
    vk_worldarray::copy(&nodes[i].nbinclude, &nodes[i].include);
  }
  vk_worldarray::copy(&c->nbexclude, &c->exclude);
  return c;
}

// Includes and excludes are resolved by the caller's function from their index, child links from
// the node table. Call it again when the elements behind the indices have moved.
void vk_octree_updatepointer(vk_toctree *octree, vk_toctreeresolve resolve, void *user) {
  vk_eng3d_octreechanged(octree);
  if (octree == nullptr || resolve == nullptr) return;
  vk_toctreenode *nodes = octree->node;
  for (int i = 0; nodes && i < octree->nbnode; i++) {
    vk_toctreenode &d = nodes[i];
    for (int k = 0; k < d.nbinclude; k++) d.include[k].pointer = resolve(d.include[k].index, user);
    for (int k = 0; k < d.nbchild; k++) {
      int index = d.child[k].index;
      d.child[k].pointer = index >= 0 && index < octree->nbnode ? nodes + index : nullptr;
    }
  }
  for (int k = 0; k < octree->nbexclude; k++)
    octree->exclude[k].pointer = resolve(octree->exclude[k].index, user);
}

int vk_octree_test(vk_toctree *octree, vk_toctreecallback callback, void *user) {
  if (callback == nullptr) return 0;
  // Binds user to the callback, as the walk passes on only the box, the sphere and the element.
  auto test = [callback, user](float posx, float posy, float posz, float sizex, float sizey, float sizez, float sphere,
                               void *element) {
    return callback(posx, posy, posz, sizex, sizey, sizez, sphere, element, user);
  };
  return vk_octreewalk::walk(octree, test);
}

int vk_octree_getnblevel(vk_toctree *octree) { return octree ? octree->nblevel : 0; }
int vk_octree_getnbnode(vk_toctree *octree) { return octree ? octree->nbnode : 0; }
int vk_octree_getnbexclude(vk_toctree *octree) { return octree ? octree->nbexclude : 0; }

int vk_octree_nodegetlevel(vk_toctree *octree, int numnode) {
  vk_toctreenode *d = nodeat(octree, numnode);
  return d ? d->level : 0;
}

void vk_octree_nodegetpos(vk_toctree *octree, int numnode, float *posx, float *posy, float *posz) {
  vk_toctreenode *d = nodeat(octree, numnode);
  // Passes the address of the first coordinate only, so posx, posy and posz must stay next to each
  // other in the node; the sizes below need the same.
  vk_worldarray::out3(d ? &d->posx : nullptr, posx, posy, posz);
}

void vk_octree_nodegetsize(vk_toctree *octree, int numnode, float *sizex, float *sizey, float *sizez) {
  vk_toctreenode *d = nodeat(octree, numnode);
  vk_worldarray::out3(d ? &d->sizex : nullptr, sizex, sizey, sizez);
}

float vk_octree_nodegetsphere(vk_toctree *octree, int numnode) {
  vk_toctreenode *d = nodeat(octree, numnode);
  return d ? d->sphere : 0.0f;
}

int vk_octree_nodegetnbinclude(vk_toctree *octree, int numnode) {
  vk_toctreenode *d = nodeat(octree, numnode);
  return d ? d->nbinclude : 0;
}

// Out of range gives index 0 and a null pointer. As 0 can be a real index, compare numinclude with
// the node's count first.
void vk_octree_nodegetinclude(vk_toctree *octree, int numnode, int numinclude, int *index, void **pointer) {
  vk_toctreenode *d = nodeat(octree, numnode);
  bool in = d && d->include && numinclude >= 0 && numinclude < d->nbinclude;
  if (index) *index = in ? d->include[numinclude].index : 0;
  if (pointer) *pointer = in ? d->include[numinclude].pointer.get() : nullptr;
}

void vk_octree_nodesetinclude(vk_toctree *octree, int numnode, int numinclude, int index, void *pointer) {
  vk_eng3d_octreechanged(octree);
  vk_toctreenode *d = nodeat(octree, numnode);
  if (d == nullptr || d->include == nullptr || numinclude < 0 || numinclude >= d->nbinclude) return;
  d->include[numinclude].index = index;
  d->include[numinclude].pointer = pointer;
}

// Makes room at numinclude; vk_octree_nodesetinclude then gives the entry its index and pointer.
void vk_octree_nodeinsertinclude(vk_toctree *octree, int numnode, int numinclude) {
  vk_eng3d_octreechanged(octree);
  vk_toctreenode *d = nodeat(octree, numnode);
  if (d == nullptr) return;
  vk_worldarray::insert(&d->nbinclude, &d->include, numinclude);
  relink(octree);
}

// Later includes move down by one, so delete several from the highest number to the lowest.
void vk_octree_nodedeleteinclude(vk_toctree *octree, int numnode, int numinclude) {
  vk_eng3d_octreechanged(octree);
  vk_toctreenode *d = nodeat(octree, numnode);
  if (d == nullptr) return;
  vk_worldarray::remove(&d->nbinclude, &d->include, numinclude);
  relink(octree);
}

void vk_octree_getexclude(vk_toctree *octree, int numexclude, int *index, void **pointer) {
  bool in = octree && octree->exclude && numexclude >= 0 && numexclude < octree->nbexclude;
  if (index) *index = in ? octree->exclude[numexclude].index : 0;
  if (pointer) *pointer = in ? octree->exclude[numexclude].pointer.get() : nullptr;
}

// Stores index and pointer together; neither is checked against the other.
void vk_octree_setexclude(vk_toctree *octree, int numexclude, int index, void *pointer) {
  vk_eng3d_octreechanged(octree);
  if (octree == nullptr || octree->exclude == nullptr || numexclude < 0 || numexclude >= octree->nbexclude) return;
  octree->exclude[numexclude].index = index;
  octree->exclude[numexclude].pointer = pointer;
}

// The new entry gets its values from vk_octree_setexclude.
void vk_octree_insertexclude(vk_toctree *octree, int numexclude) {
  vk_eng3d_octreechanged(octree);
  if (octree) vk_worldarray::insert(&octree->nbexclude, &octree->exclude, numexclude);
}

void vk_octree_deleteexclude(vk_toctree *octree, int numexclude) {
  vk_eng3d_octreechanged(octree);
  if (octree) vk_worldarray::remove(&octree->nbexclude, &octree->exclude, numexclude);
}

void vk_octree_addref(vk_toctree *octree) { vk_object_addref(octree ? &octree->header : nullptr); }
int vk_octree_getref(vk_toctree *octree) { return vk_object_getref(octree ? &octree->header : nullptr); }
void *vk_octree_getparentclass(vk_toctree *octree) {
  return vk_object_getparentclass(octree ? &octree->header : nullptr);
}
void vk_octree_setparentclass(vk_toctree *octree, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(octree ? &octree->header : nullptr, parentclass, deleteparentclass);
}
