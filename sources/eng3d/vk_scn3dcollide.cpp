// Moving cylinder and sphere collision against a scene's faces. The cylinder sweeps a segment
// with a radius from a start towards an end and stops at the nearest face found (then backs off
// the radius along its normal); the sphere is pushed out of every face it overlaps. Each comes in
// a source form (points at each object's position, object octrees), a destination form (the last
// transform, no octree) and a sector form (objects found through a sector's octree). The source
// form of an object with an octree reads its triangles from a copy kept beside the octree: one
// compact record per triangle with its corners placed at the object's position and its face's
// flags, made at the first query and dropped with the octree (or when a face's flags change), and
// the corners as stored beside them for an object that moved since, so that a query does not
// chase a face record, its run of face points and three points per face; beside them the octree
// is laid out as the walk meets its nodes (boxes and elements in one array each), so that the
// walk reads memory forward instead of following links; the cylinder walks it through blocks of
// each node's children side by side, whose slab tests run as one vector test, enters a leaf whose
// faces lie one after the other in the copy as one run of triangles, and leaves out the exact test
// of a well-shaped triangle whose box lies clearly apart from the segment's (apart says why that
// drops no contact; the triangle counts as the miss it is). A child's distance test first
// accepts, without a division, a centre clearly within its bound (close says why that accepts
// nothing the test refuses); once a contact moves the end within the segment's box, the children
// left are tested again one by one as they are reached (and when it moves it out of that box, the
// children left of every node above are tested again at once, found from each node's parent). The
// first child of a node that passes the slab tests is entered at once, the others kept to come
// back to (nothing when it is the only one). A cylinder of radius 0 walks and tests its triangles
// through a copy of that code made for it, which leaves out what only a radius asks for. What it
// computes is the same to the bit, the counted tests too.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/vk_profile.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_octreewalk.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

constexpr int kprofilecount = 11, kprofileprimitive = 12, kprofiletime = 13;

struct v3 {
  float x, y, z;
};
inline v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline v3 operator*(v3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline v3 of(const vk_tvector3 &v) { return {v.x, v.y, v.z}; }
// A triangle's normal: divided by its length, or unchanged when its length is zero.
inline v3 unit(v3 a) {
  float l = vk_driver_sqrt(dot(a, a));
  return l > 0 ? v3{a.x / l, a.y / l, a.z / l} : a;
}
// The direction of the move, a two-sided face's normal and a push: the math module's
// normalising, made here with its operations in its order (the length the root of the squares
// summed x, y then z, 0 when that sum is not above 0; times the reciprocal of the length;
// unchanged at length 0 or exactly 1), so that a query calls out for none of them.
inline v3 normalised(v3 a) {
  const float square = (a.x * a.x + a.y * a.y) + a.z * a.z;
  const float l = square > 0.0f ? std::sqrt(square) : 0.0f;
  if (l == 0.0f || l == 1.0f) return a;
  const float k = 1.0f / l;
  return {a.x * k, a.y * k, a.z * k};
}
inline int sign(float v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
inline float distsegment(v3 p, v3 a, v3 b) { return vk_math_getdistpointsegment(p.x, p.y, p.z, a.x, a.y, a.z, b.x, b.y, b.z); }

enum form { ksource, kdestination };

// A triangle of the fan of a face: its corners with the object's position where it was when the
// copy was made (its corners relative to the position plus that position, as the tests sum them),
// and its normal unnormalised and normalised as the tests make them from those corners. One cache
// line each. While the object stays there the tests read the corners as they are; once it moved,
// they sum its corners relative to the position, kept beside the copy, with the position.
struct alignas(64) triangle {
  float p[9];
  v3 nn, n;
  uint32_t bits;
};
static_assert(sizeof(triangle) == 64, "a triangle of the copy is one cache line");
enum : uint32_t {
  kfirst = 1,     // the fan's first triangle: its first edge is tested too
  ktwosided = 2,  // the face's flags
  klast = 4,
  kwhole = 8,  // the face's last triangle, and every corner of the face was found
  kplain = 16,  // well shaped: no angle below about 14 degrees, its normal of length 1 (see apart)
  kcounted = 32,  // the face's tests are counted (its last triangle is kwhole)
};
// The face's index, in the bits above kfaceshift, when the object has fewer than kfacelimit faces.
constexpr int kfaceshift = 8;
constexpr int32_t kfacelimit = 1 << 23;

// The triangles of a face in the copy: tris[begin] up to tris[end].
struct span {
  int32_t begin, end;
};

// The object's octree laid out for the walk: its nodes in the order the walk meets them (a node,
// then its children's subtrees in link order), each with the entry past its subtree, and the
// elements of each node in their order as face indices (kignored: not a face of the object;
// kempty: a link without an element). A node reached by two links is laid out twice, as the walk
// meets it twice. Entry 0 is the root, whose box the walk never tests.
struct flatnode {
  float m[3], h[3], sphere;
  int32_t next;   // the entry after this node's subtree
  int32_t first;  // its elements: elements[first] up to elements[end]
  int32_t end;
  int32_t skip;    // the node's skip flag is set: neither it nor its subtree is walked
  int32_t parent;  // the entry of the node it is a child of (-1 for the root)
};
static_assert(sizeof(flatnode) == 48, "a laid-out node is twelve words");
enum : int32_t { kignored = -1, kempty = -2 };

// The children of a laid-out node, four a block, side by side: their boxes' corners as the node
// test sums them (m + h, and m - h negated: each slab test then asks whether a corner of the block
// lies below a side of the segment's box, kept in a register) so that the slab tests of a node's
// children run as one vector test, their centres and spheres for the distance test, and what
// entering one reads (its elements and its own children's first block), so that the walk reads no
// node record. A node of more children continues in the next block: a node's blocks lie one after
// the other, and its first block holds how many they are (`chain`) and the live bits of the first
// two (`pair`), beside the first corners the slab tests read. One empty block follows the last, so
// that the block after a node's first may always be read.
constexpr int kblock = 4;  // four lanes a vector (SSE2)
typedef float lanes __attribute__((vector_size(4 * kblock)));
typedef int32_t masks __attribute__((vector_size(4 * kblock)));
struct alignas(64) childblock {
  uint32_t live;  // a bit per child, its skip flag clear
  int32_t count;
  // In a node's first block: the live bits of its first two blocks, the second's four above the
  // first's (none of them when the node has one block).
  uint32_t pair;
  int32_t chain;
  lanes nlo[3], hi[3];  // -(m - h) and m + h
  float sphere[kblock], m[3][kblock];
  // The child's run of triangles (from first up to end), or its elements as ~first and ~end: the
  // sign tells them apart, and first == end either way when it has neither.
  int32_t first[kblock], end[kblock];
  int32_t block[kblock];  // the child's first block, or -1
  int32_t at[kblock];     // the child's entry in the layout
  int32_t spare[4];
};
static_assert(sizeof(childblock) == 256, "a block is four cache lines");
// The deepest walk the blocks are walked with, and the most blocks of a node (a child a bit of a
// word); a deeper or wider layout is walked entry by entry.
constexpr int kdepth = 64, kchain = 8;
// The lines asked for ahead of the walk as it enters a child: its first block's four and the
// slab tests' two of the block after it, or six triangles from the start of its run; and for the
// first child left for later, its first block's slab lines or its first two triangles.
constexpr int kahead = 6, kaheadlater = 2;

// An element of the layout with its face's triangles, so that the walk reads them in place.
struct item {
  int32_t face;  // as the element (kignored, kempty or a face)
  span tris;
  // On a node's first element: when its elements are all faces whose triangles lie one after the
  // other (from tris.begin on), the end of them; else -1.
  int32_t run;
};
static_assert(sizeof(item) == 16, "an element of the walk is four words");

// An object's triangles: those of face f are spans[f]. The faces lie in the order the octree's
// nodes list them (each once, then those of no node), so that a leaf's triangles are read one
// after the other. The arrays and counts it was made from are kept to check that it is still the
// object's.
struct colcache {
  const void *face, *pointface, *points;
  v3 pos;  // the object's position the normals were made at
  int32_t nbface, nbpointface, nbpoint;
  std::vector<span> spans;
  std::vector<triangle> tris;
  std::vector<std::array<float, 9>> relative;  // relative[k]: the corners of tris[k] relative to pos
  float extent;  // the largest size of a corner's coordinate, relative to the position
  // The octree as laid out for the walk, made from the node array octreenodes of nbnode nodes;
  // exclude holds the excluded elements. Empty when the layout would grow past a bound.
  const void *octreenodes;
  int32_t nbnode;
  bool laidout;
  std::vector<flatnode> nodes;
  std::vector<int32_t> elements, exclude;
  // The children's blocks: firstblock[entry] (-1 for a leaf), and the layout's depth.
  std::vector<childblock> blocks;
  std::vector<int32_t> firstblock;
  int32_t depth, chain;  // and the most blocks of a node
  float reach;           // the largest size of a coordinate of the children's centres
  // The elements again with their faces' triangles: items[k] for elements[k].
  std::vector<item> items;
};

// The copies by octree node array, and the one used last.
std::unordered_map<const void *, colcache> &colcaches() {
  static std::unordered_map<const void *, colcache> all;
  return all;
}
const void *g_lastkey = nullptr;
colcache *g_last = nullptr;

bool current(const colcache &c, const vk_tobj3d *o) {
  return c.face == o->face.get() && c.pointface == o->pointface.get() && c.points == o->pointsrc3d.get() &&
         c.nbface == o->nbface && c.nbpointface == o->nbpointface && c.nbpoint == o->nbpoint;
}

// The face an element of an object's octree names, else -1.
inline int faceof(const vk_tobj3d *o, const void *element) {
  if (o->face.get() == nullptr || element == nullptr) return -1;
  uint32_t delta =
      static_cast<uint32_t>(static_cast<const char *>(element) - reinterpret_cast<const char *>(o->face.get()));
  uint32_t index = delta / static_cast<uint32_t>(sizeof(vk_tobj3dface));
  if (static_cast<int32_t>(index) < 0 || o->nbface <= 0 || index >= static_cast<uint32_t>(o->nbface)) return -1;
  return static_cast<int>(index);
}

// The faces in the order the octree's links list them (excluded ones, then the nodes in their
// array's order), each once, then those no link names.
std::vector<int32_t> faceorder(const vk_tobj3d *o) {
  std::vector<int32_t> order;
  std::vector<char> seen(static_cast<size_t>(o->nbface), 0);
  auto add = [&](const vk_toctreelink *links, int n) {
    for (int k = 0; links && k < n; k++) {
      int f = faceof(o, links[k].pointer.get());
      if (f >= 0 && !seen[static_cast<size_t>(f)]) seen[static_cast<size_t>(f)] = 1, order.push_back(f);
    }
  };
  const vk_toctree &t = o->octree;
  add(t.exclude.get(), t.nbexclude);
  for (int n = 0; t.node && n < t.nbnode; n++) add(t.node[n].include.get(), t.node[n].nbinclude);
  for (int f = 0; f < o->nbface; f++)
    if (!seen[static_cast<size_t>(f)]) order.push_back(f);
  return order;
}

// Whether a triangle of edges a and b, normal nn and unit normal n is well shaped: the normal's
// length at least a quarter of the product of the edges' (so that its direction is known to a few
// millionths of a radian) and n of length 1 to a thousandth. Worked in double.
bool plain(v3 a, v3 b, v3 nn, v3 n) {
  auto length = [](v3 v) {
    return std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z);
  };
  const double l = length(nn), u = length(n);
  return l >= 1e-15 && l >= 0.25 * length(a) * length(b) && u >= 0.9995 && u <= 1.0005;
}

// The fans of the faces as the source form reads them: a face whose run of face points leaves the
// object's has none, and a fan stops before the first triangle with a corner outside the points.
void fill(colcache &c, const vk_tobj3d *o) {
  c.face = o->face.get();
  c.pointface = o->pointface.get();
  c.points = o->pointsrc3d.get();
  c.nbface = o->nbface;
  c.nbpointface = o->nbpointface;
  c.nbpoint = o->nbpoint;
  c.pos = of(o->pos);
  c.spans.assign(static_cast<size_t>(o->nbface), span{0, 0});
  c.tris.clear();
  c.relative.clear();
  c.extent = 0;
  const vk_tvector3 *pt = o->pointsrc3d.get();
  auto corner = [&](int index, float *to) {
    if (index < 0 || index >= o->nbpoint || !pt) return false;
    to[0] = pt[index].x, to[1] = pt[index].y, to[2] = pt[index].z;
    return true;
  };
  for (int f : faceorder(o)) {
    span &sp = c.spans[static_cast<size_t>(f)];
    sp.begin = sp.end = static_cast<int32_t>(c.tris.size());
    const vk_tobj3dface &face = o->face[f];
    if (face.nbpoint < 3 || !o->pointface || face.firstpointface < 0 ||
        face.firstpointface > o->nbpointface - face.nbpoint)
      continue;
    const vk_tobj3dpointface *pf = o->pointface.get() + face.firstpointface;
    uint32_t flags =
        ((face.flag & vk_obj3dface_flagtwosided) ? ktwosided : 0u) | ((face.flag & vk_obj3dface_flaglast) ? klast : 0u);
    triangle t = {};
    if (!corner(pf[0].pointindex, t.p)) continue;
    bool whole = true;
    for (int k = 0; k < face.nbpoint - 2 && whole; k++) {
      whole = corner(pf[k + 1].pointindex, t.p + 3) && corner(pf[k + 2].pointindex, t.p + 6);
      if (!whole) break;
      t.bits = flags | (k == 0 ? kfirst : 0u);
      v3 p0 = v3{t.p[0], t.p[1], t.p[2]} + c.pos, p1 = v3{t.p[3], t.p[4], t.p[5]} + c.pos;
      const v3 p2 = v3{t.p[6], t.p[7], t.p[8]} + c.pos;
      t.nn = cross(p1 - p0, p2 - p1);
      t.n = unit(t.nn);
      if (plain(p1 - p0, p2 - p1, t.nn, t.n)) t.bits |= kplain;
      for (float v : t.p) c.extent = std::max(c.extent, std::fabs(v));
      std::array<float, 9> relative;
      std::memcpy(relative.data(), t.p, sizeof t.p);
      c.relative.push_back(relative);
      triangle placed = t;
      const v3 corners[3] = {p0, p1, p2};
      for (int k = 0; k < 3; k++)
        placed.p[3 * k] = corners[k].x, placed.p[3 * k + 1] = corners[k].y, placed.p[3 * k + 2] = corners[k].z;
      c.tris.push_back(placed);
    }
    if (whole && !c.tris.empty() && static_cast<int32_t>(c.tris.size()) > sp.begin) c.tris.back().bits |= kwhole;
    sp.end = static_cast<int32_t>(c.tris.size());
    for (int32_t k = sp.begin; k < sp.end; k++) {
      triangle &u = c.tris[static_cast<size_t>(k)];
      if (o->nbface < kfacelimit) u.bits |= static_cast<uint32_t>(f) << kfaceshift;
      if (whole) u.bits |= kcounted;
    }
  }
}

// The children's blocks of a layout: the children of entry i are the entries from i + 1 on, each
// followed by its subtree, up to the entry past i's subtree.
void blocks(colcache &c) {
  const int32_t count = static_cast<int32_t>(c.nodes.size());
  c.blocks.clear();
  c.firstblock.assign(c.nodes.size(), -1);
  c.depth = 0;
  std::vector<int32_t> open;  // the entries whose subtree holds the current one
  for (int32_t i = 0; i < count; i++) {
    while (!open.empty() && c.nodes[static_cast<size_t>(open.back())].next <= i) open.pop_back();
    open.push_back(i);
    c.depth = std::max(c.depth, static_cast<int32_t>(open.size()));
    int32_t last = -1;
    if (i == 0) c.nodes[0].parent = -1;
    for (int32_t j = i + 1; j < c.nodes[static_cast<size_t>(i)].next; j = c.nodes[static_cast<size_t>(j)].next) {
      c.nodes[static_cast<size_t>(j)].parent = i;
      if (last < 0 || c.blocks[static_cast<size_t>(last)].count == kblock) {
        const int32_t at = static_cast<int32_t>(c.blocks.size());
        c.blocks.push_back(childblock{});
        if (last < 0) c.firstblock[static_cast<size_t>(i)] = at;
        last = at;
        c.blocks[static_cast<size_t>(c.firstblock[static_cast<size_t>(i)])].chain++;
      }
      childblock &b = c.blocks[static_cast<size_t>(last)];
      const flatnode &f = c.nodes[static_cast<size_t>(j)];
      const int k = b.count++;
      for (int a = 0; a < 3; a++) {
        b.nlo[a][k] = -(f.m[a] - f.h[a]);
        b.hi[a][k] = f.m[a] + f.h[a];
        b.m[a][k] = f.m[a];
      }
      b.sphere[k] = f.sphere;
      b.first[k] = ~f.first;
      b.end[k] = ~f.end;
      // A node without elements, or whose elements are a run of triangles, is entered by its run.
      if (f.first >= f.end) {
        b.first[k] = b.end[k] = 0;
      } else if (c.items[static_cast<size_t>(f.first)].run >= 0) {
        b.first[k] = c.items[static_cast<size_t>(f.first)].tris.begin;
        b.end[k] = c.items[static_cast<size_t>(f.first)].run;
      }
      b.at[k] = j;
      if (!f.skip) b.live |= 1u << k;
    }
  }
  // A child's own first block is known once every node's blocks are made.
  for (childblock &b : c.blocks)
    for (int k = 0; k < b.count; k++) b.block[k] = c.firstblock[static_cast<size_t>(b.at[k])];
  for (int32_t first : c.firstblock) {
    if (first < 0) continue;
    childblock &b = c.blocks[static_cast<size_t>(first)];
    b.pair = b.live | (b.chain > 1 ? c.blocks[static_cast<size_t>(first) + 1].live << kblock : 0u);
  }
  c.chain = 0;
  c.reach = 0;
  for (const childblock &b : c.blocks) {
    c.chain = std::max(c.chain, b.chain);
    for (int k = 0; k < b.count; k++)
      for (int a = 0; a < 3; a++) c.reach = std::max(c.reach, std::fabs(b.m[a][k]));
  }
  // Not a number among the centres: no bound.
  for (const childblock &b : c.blocks)
    for (int k = 0; k < b.count; k++)
      for (int a = 0; a < 3; a++)
        if (!(b.m[a][k] == b.m[a][k])) c.reach = std::numeric_limits<float>::infinity();
  c.blocks.push_back(childblock{});
}

// The object's octree laid out for the walk; false (and nothing laid out) when a node reached
// twice too often would make the layout more than four times the nodes.
bool layout(colcache &c, const vk_tobj3d *o) {
  const vk_toctree &t = o->octree;
  c.octreenodes = t.node.get();
  c.nbnode = t.nbnode;
  c.nodes.clear();
  c.elements.clear();
  c.exclude.clear();
  c.blocks.clear();
  c.firstblock.clear();
  c.items.clear();
  c.depth = 0;
  c.chain = 0;
  auto element = [o](const vk_toctreelink &l) {
    const void *e = l.pointer.get();
    return e == nullptr ? kempty : faceof(o, e);
  };
  for (int k = 0; t.exclude && k < t.nbexclude; k++) c.exclude.push_back(element(t.exclude[k]));
  if (t.node == nullptr || t.nbnode <= 0) return true;
  const size_t bound = 4 * static_cast<size_t>(t.nbnode) + 64;
  struct maker {
    colcache &c;
    const vk_toctree &t;
    const decltype(element) &of;
    size_t bound;
    bool add(int n) {
      if (c.nodes.size() >= bound) return false;
      const vk_toctreenode &d = t.node[n];
      const size_t at = c.nodes.size();
      flatnode f = {{d.posx, d.posy, d.posz}, {d.sizex, d.sizey, d.sizez}, d.sphere, 0, 0, 0, 0, 0};
      f.skip = (d.flag & vk_octreenode_flagskip) != 0;
      f.first = static_cast<int32_t>(c.elements.size());
      for (int k = 0; d.include && k < d.nbinclude; k++) c.elements.push_back(of(d.include[k]));
      f.end = static_cast<int32_t>(c.elements.size());
      c.nodes.push_back(f);
      for (int k = 0; d.child && k < d.nbchild; k++) {
        const int index = d.child[k].index;
        if (index >= 0 && index < t.nbnode && !add(index)) return false;
      }
      c.nodes[at].next = static_cast<int32_t>(c.nodes.size());
      return true;
    }
  };
  if (maker{c, t, element, bound}.add(0)) {
    c.items.clear();
    for (int32_t e : c.elements) c.items.push_back({e, e >= 0 ? c.spans[static_cast<size_t>(e)] : span{0, 0}, -1});
    // The runs of the nodes' triangles.
    for (const flatnode &f : c.nodes) {
      if (f.first >= f.end || o->nbface >= kfacelimit) continue;
      item *first = c.items.data() + f.first;
      int32_t end = first->tris.begin;
      bool run = true;
      for (int32_t k = f.first; k < f.end && run; k++) {
        const item &e = c.items[static_cast<size_t>(k)];
        run = e.face >= 0 && e.tris.begin == end;
        end = e.tris.end;
      }
      if (run) first->run = end;
    }
    blocks(c);
    return true;
  }
  c.nodes.clear();
  c.elements.clear();
  return false;
}

// The object's triangles, made or made again when its arrays changed.
const colcache *makecache(const vk_tobj3d *o) {
  const void *key = o->octree.node.get();
  if (key != g_lastkey || !g_last) {
    g_last = &colcaches()[key];
    g_lastkey = key;
  }
  bool faces = !current(*g_last, o) || g_last->spans.size() != static_cast<size_t>(o->nbface);
  if (faces) fill(*g_last, o);
  if (faces || g_last->octreenodes != o->octree.node.get() || g_last->nbnode != o->octree.nbnode)
    g_last->laidout = layout(*g_last, o);
  return g_last;
}
// The same, first taking the copy used last when it is still the object's as it stands, as it
// is for every query after the first against an unchanged object.
inline __attribute__((always_inline)) const colcache *cacheof(const vk_tobj3d *o) {
  const void *key = o->octree.node.get();
  const colcache *c = g_last;
  if (key == g_lastkey && c && current(*c, o) && c->spans.size() == static_cast<size_t>(o->nbface) &&
      c->octreenodes == key && c->nbnode == o->octree.nbnode)
    return c;
  return makecache(o);
}

// A bit per lane whose mask is set.
inline uint32_t bitsof(masks m) {
#if defined(__SSE__)
  return static_cast<uint32_t>(__builtin_ia32_movmskps(reinterpret_cast<lanes>(m)));
#else
  const masks bit = {1, 2, 4, 8}, in = m & bit;
  return static_cast<uint32_t>(in[0] | in[1] | in[2] | in[3]);
#endif
}
// The lanes of two masks as eight bits, the second's above the first's.
inline uint32_t bitsof(masks a, masks b) {
#if defined(__SSE2__)
  // Each lane is 0 or all ones: narrowed to bytes (saturating), they keep their top bits.
  const auto words = __builtin_ia32_packssdw128(a, b);
  return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(__builtin_ia32_packsswb128(words, words))) & 0xffu;
#else
  return bitsof(a) | bitsof(b) << kblock;
#endif
}
// The lesser and the greater of two lanes each (of two equal values either).
inline lanes least(lanes a, lanes b) {
#if defined(__SSE__)
  return __builtin_ia32_minps(a, b);
#else
  return a < b ? a : b;
#endif
}
inline lanes greatest(lanes a, lanes b) {
#if defined(__SSE__)
  return __builtin_ia32_maxps(a, b);
#else
  return a > b ? a : b;
#endif
}

// A query's state. Only what may be read before it is made starts cleared (the hint's use, the
// contact's normal, whether any was found, the moves, the counts and the quick tests' switches);
// the rest is made before it is read (the query's arguments by begin and its caller, the end and
// the segment by setend, the object's by testobject, least and most by setlanes, the grown box by
// grow, the quick acceptance by quickset), so that a query starts without clearing it.
struct query {
  vk_tscn3d *scene;
  int id;
  form where;
  bool sphere;
  vk_tobj3d *obj;
  v3 start;   // the cylinder's start
  float startsize;  // the largest size of its coordinates (largest(start))
  v3 end;     // the cylinder's current end
  v3 centre;  // the sphere's current centre
  float radius;
  int hintface;           // -1, or the only face tested
  const colcache *cache;  // the current object's triangles, when it has them
  // With the triangles: the object's position, and whether it is the one their normals were made
  // at (the object has not moved since).
  v3 pos;
  bool still;
  bool usehint{};
  int face;   // face index output
  int obj3d;  // object index output
  v3 normal{};
  bool contact;  // the current object produced a contact
  bool any{};
  // The segment from start to end as the node test's distance measures it, made again whenever
  // the end moves: its direction and that direction's squared length.
  v3 segment;
  float segmentsquare;
  uint32_t moves{};  // counts the moves of the end
  // The lesser and the greater of the start's and the end's x, y and z, each in every lane (not a
  // number when either is not one: no comparison holds, as with the ends themselves), the greater
  // negated; made by the walk through the blocks as it starts and kept up as the end moves within
  // it. Negating is exact: -a < -b holds exactly when b < a does.
  lanes least[3], nmost[3];
  // The triangle tests counted (a contact counts one, a miss two), added to the profile once.
  int64_t primitives{};
  // The cylinder's quick rejection of the copy's triangles (see apart): on with an object whose
  // copy holds its triangles where they are; the segment's box grown by the margin, half the
  // segment's length and the least distance of the start from a triangle's plane it asks for.
  bool prefilter{};
  float margin, numfloor, halflength;
  v3 grownlo, grownhi;
  lanes grownlo4, grownhi4;  // the same, a coordinate a lane
  // The quick acceptance of the walk's distance test (see close): on with a segment whose length
  // is neither tiny nor huge; the reciprocal of its squared length, the largest size of a
  // coordinate of the current object's node centres (infinite until known) and the slack.
  bool quick;
  float inverse, reach, slack;
  // With the quick acceptance on: whether the segment runs along one axis (its start and end of
  // finite coordinates, equal on the other two), and its box, the lesser and the greater of the
  // start's and the end's x, y and z (see close).
  bool along;
  float lo[3], hi[3];
  bool walking{};  // within the walk, the only user of the quick acceptance: kept up as the end moves
};

// A value in every lane.
inline lanes spread(float v) { return lanes{v, v, v, v}; }

inline float largest(v3 v) { return std::max(std::max(std::fabs(v.x), std::fabs(v.y)), std::fabs(v.z)); }

// The segment's box grown by the margin, and half its length.
inline __attribute__((always_inline)) void grow(query &q) {
  const v3 s = q.start, e = q.end;
  const float m = q.margin;
  q.grownlo = {std::min(s.x, e.x) - m, std::min(s.y, e.y) - m, std::min(s.z, e.z) - m};
  q.grownhi = {std::max(s.x, e.x) + m, std::max(s.y, e.y) + m, std::max(s.z, e.z) + m};
  q.halflength = 0.5f * std::sqrt(q.segmentsquare);
  q.grownlo4 = lanes{q.grownlo.x, q.grownlo.y, q.grownlo.z, 0.0f};
  q.grownhi4 = lanes{q.grownhi.x, q.grownhi.y, q.grownhi.z, 0.0f};
}

// The slack of the quick acceptance: a bound, well above it, of how far the distance it measures
// lies from the one segmentsquare measures, from the sizes of the coordinates they meet.
inline __attribute__((always_inline)) void quickset(query &q) {
  const float ss = q.segmentsquare;
  q.quick = ss >= 1e-20f && ss <= 1e30f;
  q.inverse = q.quick ? 1.0f / ss : 0.0f;
  q.slack = 4e-6f * (q.startsize + largest(q.segment) + largest(q.end) + q.reach) + 1e-30f;
  if (!(q.slack < 1e30f)) q.quick = false;
  const float s[3] = {q.start.x, q.start.y, q.start.z}, e[3] = {q.end.x, q.end.y, q.end.z};
  const float inf = std::numeric_limits<float>::infinity();
  int still = 0;
  bool finite = true;
  for (int a = 0; a < 3; a++) {
    q.lo[a] = std::min(s[a], e[a]);
    q.hi[a] = std::max(s[a], e[a]);
    finite = finite && std::fabs(s[a]) < inf && std::fabs(e[a]) < inf;
    still += s[a] == e[a];
  }
  q.along = q.quick && finite && still >= 2;
}

// The lesser and the greater of the start's and the end's coordinates, each in every lane.
inline __attribute__((always_inline)) void setlanes(query &q) {
  const v3 end = q.end;
  const lanes s = {q.start.x, q.start.y, q.start.z, 0.0f}, e = {end.x, end.y, end.z, 0.0f};
  const lanes nan = spread(std::numeric_limits<float>::quiet_NaN());
  const masks number = (s == s) & (e == e);
  const lanes lo = number ? least(s, e) : nan, hi = number ? greatest(s, e) : nan;
  for (int k = 0; k < 3; k++) {
    q.least[k] = spread(lo[k]);
    q.nmost[k] = spread(-hi[k]);
  }
}

// The end and the segment, all a query's first end asks for (neither the quick rejection nor the
// walk is on yet).
inline __attribute__((always_inline)) void placeend(query &q, v3 end) {
  q.end = end;
  q.segment = end - q.start;
  q.segmentsquare = dot(q.segment, q.segment);
  q.moves++;
}

void setend(query &q, v3 end) {
  placeend(q, end);
  // The grown box serves the quick rejection only: made when it is on (prefilter makes it then).
  if (q.prefilter) grow(q);
  // The quick acceptance and the lanes serve the walk only: made when within it (the walk makes
  // them as it starts).
  if (q.walking) {
    quickset(q);
    setlanes(q);
  }
}

// Sign agreement of the inside test: 1 inside, 0 outside, -1 rejected at once (cylinder only).
inline __attribute__((always_inline)) int inside(v3 s, v3 p0, v3 p1, v3 p2, v3 i, bool early) {
  v3 d = i - s;
  int s1 = sign(dot(cross(p0 - s, p1 - p0), d));
  int s2 = sign(dot(cross(p1 - s, p2 - p1), d));
  if (s1 != 0 && s2 != 0 && s1 != s2) return early ? -1 : 0;
  int s3 = sign(dot(cross(p2 - s, p0 - p2), d));
  int ref = s1 != 0 ? s1 : s2;
  if (ref == 0) return s3 != 0 ? 1 : 0;
  return s3 == 0 || s3 == ref ? 1 : 0;
}

// Whether p lies further than r from the box of the three corners on some axis, by a margin well
// above rounding: distsegment then measures at least r from p to any of their edges.
inline bool beyond(v3 p, v3 a, v3 b, v3 c, float r) {
  const float pk[3] = {p.x, p.y, p.z}, ak[3] = {a.x, a.y, a.z}, bk[3] = {b.x, b.y, b.z}, ck[3] = {c.x, c.y, c.z};
  for (int k = 0; k < 3; k++) {
    float lo = ak[k] < bk[k] ? ak[k] : bk[k], hi = ak[k] < bk[k] ? bk[k] : ak[k];
    lo = ck[k] < lo ? ck[k] : lo;
    hi = ck[k] > hi ? ck[k] : hi;
    const float margin = r + 1e-4f * (std::fabs(pk[k]) + std::fabs(lo) + std::fabs(hi) + r) + 1e-18f;
    if (pk[k] - hi > margin || lo - pk[k] > margin) return true;
  }
  return false;
}

bool pointof(const query &q, int index, v3 *p) {
  const vk_tobj3d *o = q.obj;
  if (index < 0 || index >= o->nbpoint) return false;
  if (q.where == ksource) {
    if (!o->pointsrc3d) return false;
    *p = of(o->pointsrc3d[index]) + of(o->pos);
  } else {
    if (!o->pointdst3d) return false;
    *p = of(o->pointdst3d[index]);
  }
  return true;
}

v3 spherecentre(const query &q, const vk_tobj3d *o) {
  if (q.where == ksource) return of(o->pos) + of(o->spherepos);
  return of(o->posdst) + of(o->sphereposdst);
}

// One triangle of the cylinder: true on contact. zero: the radius is known to be 0 (of either
// sign), so that the edges' distances are never asked for.
inline __attribute__((always_inline)) bool cylindertriangle(query &q, v3 p0, v3 p1, v3 p2, v3 nn, v3 n, bool first,
                                                            bool twosided, int faceindex, bool zero = false) {
  v3 s = q.start;
  if (q.id != 0 && !twosided && !(dot(nn, s - p0) > 0)) return false;
  v3 x = q.segment;  // q.end - s
  float nx = dot(n, x);
  if (nx == 0) return false;
  float t = -dot(n, s - p0) / nx;
  if (!(t >= 0 && t <= 1)) return false;
  v3 i = s + x * t;
  int in = inside(s, p0, p1, p2, i, true);
  if (in < 0) return false;
  bool hit = in == 1;
  if (!zero && !hit && q.radius > 0 && !beyond(i, p0, p1, p2, q.radius)) {
    hit = (first && distsegment(i, p0, p1) < q.radius) || distsegment(i, p1, p2) < q.radius ||
          distsegment(i, p2, p0) < q.radius;
  }
  if (!hit) return false;
  setend(q, i);
  q.normal = twosided ? normalised(s - i) : n;
  q.face = faceindex;
  q.contact = true;
  return true;
}

void push(query &q, v3 c, v3 m, int faceindex) {
  q.centre = c;
  q.normal = m;
  q.face = faceindex;
  q.contact = true;
}

// One triangle of the sphere: true when it pushed the centre.
bool spheretriangle(query &q, v3 p0, v3 p1, v3 p2, v3 nn, v3 n, bool first, bool twosided, int faceindex) {
  float r = q.radius;
  v3 c = q.centre;
  if (!twosided && !(dot(nn, c - p0) > 0)) return false;
  v3 probe = n * -r;
  float np = dot(n, probe);
  if (np == 0) return false;
  float t = -dot(n, c - p0) / np;
  if (!(t >= -1 && t <= 1)) return false;
  v3 foot = c + probe * t;
  if (inside(c, p0, p1, p2, foot, false) == 1) {
    v3 m = normalised(c - foot);
    push(q, foot + m * r, m, faceindex);
    return true;
  }
  bool hit = false;
  if (beyond(c, p0, p1, p2, r)) return false;
  const v3 edges[3][2] = {{p0, p1}, {p1, p2}, {p2, p0}};
  for (int e = first ? 0 : 1; e < 3; e++) {
    v3 a = edges[e][0], b = edges[e][1];
    if (!(distsegment(q.centre, a, b) < r)) continue;
    v3 k = q.centre;
    vk_math_projectpointtosegment(&k.x, &k.y, &k.z, a.x, a.y, a.z, b.x, b.y, b.z);
    v3 m = normalised(q.centre - k);
    push(q, k + m * r, m, faceindex);
    hit = true;
  }
  return hit;
}

// Whether the cylinder surely misses a well-shaped triangle of the copy (kplain, its normal n the
// copy's): its box and the segment's lie apart by more than the margin, the segment crosses the
// triangle's plane at no less than 30 degrees (|n.x| at least half its length) and its start lies
// off that plane by no less than the floor. Then a contact of cylindertriangle lies in both
// boxes: its point i lies in the segment's box to a rounding, and either within the radius of an
// edge or where the line from the start through i meets the triangle. That line is the segment's
// to a few ten-thousandths of a radian (the start is far enough off the plane for the rounding
// of i - s), i lies off the triangle's plane by a few millionths of the scale (the rounding of t
// and the error of the normal's direction, which the shape bounds), and at 30 degrees the line
// meets the plane within twice that of i; the signs of the inside test err by as little. The
// margin, two ten-thousandths of the scale, is ten times all of it: what the tests compute is
// unchanged, and the rejected triangle counts as the miss it is.
inline bool apart(const query &q, const triangle *t) {
  // The corners, a coordinate a lane (the fourth lane is left out): the least and the greatest of
  // each are the box's sides, whichever of two equal values they keep. The quick rejection is on
  // only while the object stays where the copy was made: the corners are read as they are.
  lanes a, b, c;
  std::memcpy(&a, t->p, sizeof a);
  std::memcpy(&b, t->p + 3, sizeof b);
  std::memcpy(&c, t->p + 6, sizeof c);
  const lanes lo = least(least(a, b), c), hi = greatest(greatest(a, b), c);
  if ((bitsof((lo > q.grownhi4) | (hi < q.grownlo4)) & 7u) == 0) return false;
  // Not a number anywhere fails a comparison and leaves the triangle to the test.
  const v3 n = t->n, p0 = {t->p[0], t->p[1], t->p[2]};
  return std::fabs(dot(n, q.segment)) >= q.halflength && std::fabs(dot(n, q.start - p0)) >= q.numfloor;
}

// Corner k of a triangle of the copy with the object where it is now: as the copy holds it while
// the object stays where the copy was made, else its corner relative to the position plus the
// position.
inline v3 cornerof(const query &q, const triangle *t, int k) {
  if (q.still) return {t->p[3 * k], t->p[3 * k + 1], t->p[3 * k + 2]};
  const float *r = q.cache->relative[static_cast<size_t>(t - q.cache->tris.data())].data() + 3 * k;
  return v3{r[0], r[1], r[2]} + q.pos;
}

// The exact test of a triangle of the copy (the cylinder's or the sphere's): true on contact.
inline __attribute__((always_inline)) bool testtriangle(query &q, const triangle *t, v3 p0, int faceindex) {
  const v3 p1 = cornerof(q, t, 1), p2 = cornerof(q, t, 2);
  const v3 nn = q.still ? t->nn : cross(p1 - p0, p2 - p1);
  const v3 n = q.still ? t->n : unit(nn);
  const bool first = (t->bits & kfirst) != 0, twosided = (t->bits & ktwosided) != 0;
  return q.sphere ? spheretriangle(q, p0, p1, p2, nn, n, first, twosided, faceindex)
                  : cylindertriangle(q, p0, p1, p2, nn, n, first, twosided, faceindex);
}

// A face as its fan of triangles, from the object's triangle copy (sp: its triangles there).
void testcached(query &q, int faceindex, span sp) {
  const colcache &c = *q.cache;
  const triangle *t = c.tris.data() + sp.begin, *end = c.tris.data() + sp.end;
  if (t == end || (q.id == 0 && (t->bits & klast))) return;
  const bool prefilter = q.prefilter;
  const v3 p0 = cornerof(q, t, 0);
  int triangles = static_cast<int>(end - t), misses = 0;
  for (; t < end; t++) {
    if (prefilter && (t->bits & kplain) && apart(q, t)) {
      misses++;
      continue;
    }
    if (!testtriangle(q, t, p0, faceindex)) misses++;
  }
  if (end[-1].bits & kwhole) q.primitives += triangles + misses;
}

// The cylinder's exact test of a triangle of a run, its face's index in its bits (as testtriangle
// makes it; zero: the radius is 0; still: the object is known to be where the copy was made).
template <bool zero, bool still>
__attribute__((noinline)) bool testruntriangle(query &q, const triangle *t) {
  const bool here = still || q.still;
  const v3 p0 = here ? v3{t->p[0], t->p[1], t->p[2]} : cornerof(q, t, 0);
  const v3 p1 = here ? v3{t->p[3], t->p[4], t->p[5]} : cornerof(q, t, 1);
  const v3 p2 = here ? v3{t->p[6], t->p[7], t->p[8]} : cornerof(q, t, 2);
  const v3 nn = here ? t->nn : cross(p1 - p0, p2 - p1);
  const v3 n = here ? t->n : unit(nn);
  const bool first = (t->bits & kfirst) != 0, twosided = (t->bits & ktwosided) != 0;
  return cylindertriangle(q, p0, p1, p2, nn, n, first, twosided, static_cast<int>(t->bits >> kfaceshift), zero);
}

// Whether the segment meets the plane of a triangle of the copy (held where the object stands)
// within its length, worked out as cylindertriangle works it out: where it does not (or does not
// cross the plane at all), cylindertriangle finds no contact.
inline bool crossing(const query &q, const triangle *t) {
  const v3 n = t->n, p0 = {t->p[0], t->p[1], t->p[2]};
  const float along = -dot(n, q.start - p0) / dot(n, q.segment);
  return along >= 0 && along <= 1;
}

// The cylinder on a run of the copy's triangles, faces one after the other (tris[from] up to
// tris[to]): as testcached on each of their faces in turn. The quick rejection, the test of most
// of them, is made in a loop of its own; the exact test is called out.
template <bool zero>
void testrun(query &q, int32_t from, int32_t to) {
  const triangle *t = q.cache->tris.data() + from, *end = q.cache->tris.data() + to;
  // A face flagged last is left out when the query's id is 0.
  const uint32_t skip = q.id != 0 ? 0u : uint32_t{klast};
  int64_t primitives = 0;
  // A counted triangle counts two when missed, one on contact; twice: 2 when it is counted.
  static_assert(kcounted == 32, "twice reads the bit of kcounted");
  if (q.prefilter) {
    // On only while the object stays where the copy was made (see prefilter).
    for (; t < end; t++) {
      const uint32_t bits = t->bits;
      if (bits & skip) continue;
      const int32_t twice = static_cast<int32_t>((bits >> 4) & 2u);
      // (With a radius the crossing comes first: it parts most of the triangles the walk reaches.)
      if (!zero && !crossing(q, t)) {
        primitives += twice;
        continue;
      }
      if ((bits & kplain) && apart(q, t)) {
        primitives += twice;
        continue;
      }
      primitives += testruntriangle<zero, true>(q, t) ? twice >> 1 : twice;
    }
  } else {
    for (; t < end; t++) {
      const uint32_t bits = t->bits;
      if (bits & skip) continue;
      const int32_t twice = static_cast<int32_t>((bits >> 4) & 2u);
      primitives += testruntriangle<zero, false>(q, t) ? twice >> 1 : twice;
    }
  }
  q.primitives += primitives;
}
void testcached(query &q, int faceindex) { testcached(q, faceindex, q.cache->spans[static_cast<size_t>(faceindex)]); }

// A face as its fan of triangles.
void testface(query &q, vk_tobj3dface *face) {
  vk_tobj3d *o = q.obj;
  int faceindex = static_cast<int>(face - o->face.get());
  if (q.cache) {
    testcached(q, faceindex);
    return;
  }
  if (q.id == 0 && (face->flag & vk_obj3dface_flaglast)) return;
  // The face's run of face points must lie in the object's; each point index is checked as read.
  if (face->nbpoint < 3 || !o->pointface || face->firstpointface < 0 ||
      face->firstpointface > o->nbpointface - face->nbpoint)
    return;
  const vk_tobj3dpointface *pf = o->pointface.get() + face->firstpointface;
  v3 p0;
  if (!pointof(q, pf[0].pointindex, &p0)) return;
  int triangles = face->nbpoint - 2, misses = 0;
  bool twosided = (face->flag & vk_obj3dface_flagtwosided) != 0;
  for (int k = 0; k < triangles; k++) {
    v3 p1, p2;
    if (!pointof(q, pf[k + 1].pointindex, &p1) || !pointof(q, pf[k + 2].pointindex, &p2)) return;
    v3 nn = cross(p1 - p0, p2 - p1);
    v3 n = unit(nn);
    bool hit = q.sphere ? spheretriangle(q, p0, p1, p2, nn, n, k == 0, twosided, faceindex)
                        : cylindertriangle(q, p0, p1, p2, nn, n, k == 0, twosided, faceindex);
    if (!hit) misses++;
  }
  q.primitives += triangles + misses;
}

// The square of the distance from p to the query's segment as vk_math_getdistpointsegment
// measures it (the same operations in the same order, so the same float before its root).
inline float segmentsquare(const query &q, v3 p) {
  const v3 a = q.start, d = q.segment;
  v3 to;
  if (q.segmentsquare == 0) {
    to = {(a.x + q.end.x) * 0.5f, (a.y + q.end.y) * 0.5f, (a.z + q.end.z) * 0.5f};
  } else {
    float t = dot(p - a, d) / q.segmentsquare;
    to = t < 0 ? a : t > 1.0f ? q.end : a + d * t;
  }
  v3 w = to - p;
  return dot(w, w);
}

// Whether the root of a square (0 for one not above 0, as the distance takes it) lies below a
// bound, or not above it. The square settles the clear cases; the root is taken only near the
// bound.
inline float root(float square) { return square > 0.0f ? std::sqrt(square) : 0.0f; }
inline bool rootbelow(float square, float bound) {
  if (bound >= 1e-15f) {
    const float b2 = bound * bound;
    if (square < b2 * 0.99999f) return true;
    if (square > b2 * 1.00001f) return false;
  }
  return root(square) < bound;
}
inline bool rootnotabove(float square, float bound) {
  if (bound >= 1e-15f) {
    const float b2 = bound * bound;
    if (square < b2 * 0.99999f) return true;
    if (square > b2 * 1.00001f) return false;
  }
  return !(root(square) > bound);
}
inline bool nearsegment(const query &q, v3 p, float bound) { return rootbelow(segmentsquare(q, p), bound); }

// nearsegment, first accepting without a division what lies clearly near: the closest point
// found through the reciprocal of the squared length in place of the quotient. Its parameter
// lies within a few roundings of segmentsquare's (clamped alike, or both beside a clamp), so the
// point and the distance lie within ten roundings of the coordinates' sizes of segmentsquare's;
// the slack is four times that and the bound is taken a hundred-thousandth short, well inside
// the band rootbelow settles by the square alone: what it accepts nearsegment accepts.
//
// A segment along one axis is its own box: the distance of p from it is that of p from its nearest
// point in the box, each coordinate p's clamped to the box's sides, found without the quotient.
// Worked in float it lies within a few roundings of itself (each difference of a clamped
// coordinate and p's rounded once, then the squares and their sum), far inside the margin the
// bound is taken short by; nearsegment measures the same distance within ten roundings of the
// coordinates' sizes, a quarter of the slack: what it accepts nearsegment accepts too.
inline bool close(const query &q, v3 p, float bound) {
  if (q.along) {
    const float c[3] = {p.x, p.y, p.z};
    float square = 0.0f;
    for (int a = 0; a < 3; a++) {
      const float w = std::min(std::max(c[a], q.lo[a]), q.hi[a]) - c[a];
      square += w * w;
    }
    const float lim = bound * 0.99999f - q.slack;
    if (lim > 0.0f && square < lim * lim * 0.99999f) return true;
  } else if (q.quick) {
    const v3 a = q.start, d = q.segment;
    const float t = dot(p - a, d) * q.inverse;
    const v3 to = t < 0 ? a : t > 1.0f ? q.end : a + d * t;
    const v3 w = to - p;
    const float lim = bound * 0.99999f - q.slack;
    if (lim > 0.0f && dot(w, w) < lim * lim * 0.99999f) return true;
  }
  return nearsegment(q, p, bound);
}

// The node test of both octree walks.
inline int nodetest(const query &q, float px, float py, float pz, float hx, float hy, float hz, float nr) {
  v3 c = {px, py, pz};
  float r = q.radius;
  if (q.sphere) {
    float dx = std::fabs(q.centre.x - px), dy = std::fabs(q.centre.y - py), dz = std::fabs(q.centre.z - pz);
    if ((r + nr) * (r + nr) > dx * dx + dy * dy + dz * dz && hx > dx - r && hy > dy - r && hz > dz - r) return 0;
    return -1;
  }
  // The box's slabs first: they are cheaper than the distance and either failing skips the node.
  const float s[3] = {q.start.x, q.start.y, q.start.z}, e[3] = {q.end.x, q.end.y, q.end.z};
  const float m[3] = {px, py, pz}, h[3] = {hx, hy, hz};
  for (int a = 0; a < 3; a++) {
    float hi = m[a] + h[a] + r, lo = m[a] - h[a] - r;
    if ((s[a] > hi && e[a] > hi) || (s[a] < lo && e[a] < lo)) return -1;
  }
  return nearsegment(q, c, r + nr) ? 0 : -1;
}

// An octree walked with the node test and the element visit inlined, when the registered
// octree module walks as eng3d/vk_octreewalk.h does; else through its test and the callback.
template <class Visit>
void walk(query &q, vk_toctree *octree, vk_toctreecallback callback, Visit visit) {
  if (!vk_eng3d_octreeregistered()) {
    vk_eng3d_octree().test(octree, callback, &q);
    return;
  }
  auto test = [&q, &visit](float px, float py, float pz, float hx, float hy, float hz, float nr, void *element) {
    if (element == nullptr) return nodetest(q, px, py, pz, hx, hy, hz, nr);
    visit(element);
    return 0;
  };
  vk_octreewalk::walk(octree, test);
}

// An object's octree walked as vk_octreewalk::walk walks it, from its laid-out copy: the
// excluded faces, then from the root each node's faces and its children in order. An element
// link without an element runs the node test on its node's box (on an empty box for an excluded
// one) and ends the walk when that test fails.
void flatwalk(query &q, const colcache &c) {
  auto visit = [&q](int32_t face) {
    if (face >= 0) testcached(q, face);
  };
  for (int32_t e : c.exclude) {
    if (e == kempty && nodetest(q, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f) != 0) return;
    visit(e);
  }
  const flatnode *nodes = c.nodes.data();
  const int32_t *elements = c.elements.data();
  const int32_t count = static_cast<int32_t>(c.nodes.size());
  for (int32_t i = 0; i < count;) {
    const flatnode &f = nodes[i];
    if (i > 0) {
      bool pass;
      if (q.sphere) {
        pass = !f.skip && nodetest(q, f.m[0], f.m[1], f.m[2], f.h[0], f.h[1], f.h[2], f.sphere) == 0;
      } else {
        // The node test of the cylinder: the box's slabs, then the distance to the centre.
        const float r = q.radius;
        const float hx = f.m[0] + f.h[0] + r, lx = f.m[0] - f.h[0] - r, hy = f.m[1] + f.h[1] + r;
        const float ly = f.m[1] - f.h[1] - r, hz = f.m[2] + f.h[2] + r, lz = f.m[2] - f.h[2] - r;
        const v3 s = q.start, e = q.end;
        const int out = ((s.x > hx) & (e.x > hx)) | ((s.x < lx) & (e.x < lx)) | ((s.y > hy) & (e.y > hy)) |
                        ((s.y < ly) & (e.y < ly)) | ((s.z > hz) & (e.z > hz)) | ((s.z < lz) & (e.z < lz)) | f.skip;
        pass = out == 0 && nearsegment(q, {f.m[0], f.m[1], f.m[2]}, r + f.sphere);
      }
      if (!pass) {
        i = f.next;
        continue;
      }
    }
    for (int32_t k = f.first; k < f.end; k++) {
      const int32_t e = elements[k];
      if (e == kempty && nodetest(q, f.m[0], f.m[1], f.m[2], f.h[0], f.h[1], f.h[2], f.sphere) != 0) return;
      visit(e);
    }
    i++;
  }
}

// The children of a block the cylinder's slab tests pass (a bit each), as the node test makes
// them: the box grown by the radius on each axis, neither end of the segment past one side.
// Both ends past a side is the lesser of them past it (or the greater, below it): the upper
// corner below the lesser, or the lower corner negated below the greater negated (-(lo - r) is
// -lo + r to the bit, a rounding being symmetric). zero: the radius is 0 (of either sign), which
// leaves the corners as they are (a zero's sign does not change a comparison).
template <bool zero>
inline masks outside(const query &from, const childblock &b) {
  // The segment's box is read from the query by each compare, as its memory operand, rather than
  // loaded into six registers ahead of a node's two blocks: the query's address passes through an
  // empty statement, so the compiler cannot take the box read for one block as the other's.
  const query *at = &from;
  asm("" : "+r"(at));
  const query &q = *at;
  const lanes *least = q.least, *nmost = q.nmost;
  masks out;
  if (zero) {
    out = (b.hi[0] < least[0]) | (b.nlo[0] < nmost[0]);
    out |= (b.hi[1] < least[1]) | (b.nlo[1] < nmost[1]);
    out |= (b.hi[2] < least[2]) | (b.nlo[2] < nmost[2]);
  } else {
    const lanes r = spread(q.radius);
    out = (b.hi[0] + r < least[0]) | (b.nlo[0] + r < nmost[0]);
    out |= (b.hi[1] + r < least[1]) | (b.nlo[1] + r < nmost[1]);
    out |= (b.hi[2] + r < least[2]) | (b.nlo[2] + r < nmost[2]);
  }
  return out;
}
template <bool zero>
inline uint32_t slabs(const query &q, const childblock &b) {
  return ~bitsof(outside<zero>(q, b)) & b.live;
}

// The slab test of one child of a block, as slabs makes it.
template <bool zero>
inline bool slab(const query &q, const childblock &b, int k) {
  bool out = false;
  if (zero) {
    for (int a = 0; a < 3; a++) out = out || b.hi[a][k] < q.least[a][0] || b.nlo[a][k] < q.nmost[a][0];
  } else {
    const float r = q.radius;
    for (int a = 0; a < 3; a++) out = out || b.hi[a][k] + r < q.least[a][0] || b.nlo[a][k] + r < q.nmost[a][0];
  }
  return !out;
}

// The children of a node whose slab tests pass, a bit each in their order, from its run of
// blocks (chain of them from the first): the first two always, together (the second masked off
// when the run is one block), any further ones one by one.
template <bool zero>
inline uint64_t passing(const query &q, const childblock *first) {
  const int chain = first->chain;
  uint64_t pass = ~bitsof(outside<zero>(q, first[0]), outside<zero>(q, first[1])) & first->pair;
  for (int k = 2; k < chain; k++) pass |= static_cast<uint64_t>(slabs<zero>(q, first[k])) << (kblock * k);
  return pass;
}

// A node entered with children left to walk: its first block and those children that passed
// (a bit each, never none: a frame is let go as its last child is taken).
struct frame {
  int32_t block;
  uint64_t pass;
};

// The frames of the nodes above entry at, from the root down, each made again with the segment
// as it stands: the children of each after the one on the way to at that pass the slab tests
// (a node with none left has no frame). Their count.
template <bool zero>
int ancestors(const query &q, const colcache &c, int32_t at, frame *stack) {
  const flatnode *nodes = c.nodes.data();
  const childblock *blocks = c.blocks.data();
  int32_t way[kdepth];
  int count = 0, depth = 0;
  for (int32_t e = at; e >= 0 && nodes[e].parent >= 0 && count < kdepth; e = nodes[e].parent) way[count++] = e;
  for (int d = count - 1; d >= 0; d--) {
    const int32_t child = way[d], block = c.firstblock[static_cast<size_t>(nodes[child].parent)];
    int next = 0;
    for (int b = 0; b < blocks[block].chain; b++)
      for (int k = 0; k < blocks[block + b].count; k++)
        if (blocks[block + b].at[k] == child) next = b * kblock + k + 1;
    const uint64_t pass = passing<zero>(q, blocks + block) & (~uint64_t{0} << next);
    if (pass != 0) stack[depth++] = frame{block, pass};
  }
  return depth;
}

// flatwalk for the cylinder through the children's blocks: the same nodes in the same order with
// the same tests, the slab tests of a node's children made together (and again for those left
// once a contact moved the end). false when the layout is too deep or a node too wide for it
// (nothing walked). zero: the radius is 0 (of either sign), as the caller found it.
template <bool zero>
bool blockwalk(query &q, const colcache &c) {
  if (c.depth > kdepth || c.chain > kchain || c.nodes.empty()) return c.depth <= kdepth && c.chain <= kchain;
  const flatnode *nodes = c.nodes.data();
  const item *items = c.items.data();
  const childblock *blocks = c.blocks.data();
  // The frames are stack[1] up to stack[depth], the top one stack[depth]; stack[0] stands below
  // them, read (and its value unused) when a node's own children are taken with no frame left.
  frame stack[kdepth + 1];
  stack[0] = frame{0, 0};
  int depth = 0;
  for (int32_t e : c.exclude) {
    if (e == kempty && nodetest(q, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f) != 0) return true;
    if (e >= 0) testcached(q, e);
  }
  // The node entered: its entry, its run of triangles or its elements (as the blocks hold them),
  // its first block. The end moves only while a node's triangles are tested: then the children
  // left of the nodes above are tested again with it.
  int32_t at = 0, first = ~nodes[0].first, end = ~nodes[0].end, block = c.firstblock[0];
  // What the walk reads next of a child it enters, asked for as it enters it (kahead lines): its
  // first block, with the slab tests' lines of the block after it (read with the first, see
  // passing), or else the first of its run of triangles. The first child a node leaves for later
  // (the second that passes its slab tests) has its first two lines asked for as they are found
  // (kaheadlater): the walk reaches it after the subtree of the one it enters, most often a few
  // nodes, so that they arrive before they are read rather than the walk waiting for them. (Asked
  // for every child left for later, the lines cost more instructions than they save waiting.)
  const triangle *tris = q.cache->tris.data();
  auto askahead = [tris, blocks](const childblock &cb, int k, int lines) {
    // The same lines either way, from an address chosen without a branch: asking for a line past
    // a short run, or past the copy, or for one of no use (the elements of a node that are no run,
    // their first negated) reads nothing. The address is worked as a number, as it may lie
    // outside both arrays.
    const int32_t g = cb.block[k];
    const uintptr_t run = static_cast<uint32_t>(cb.first[k]);
    const uintptr_t ahead = g >= 0
                                ? reinterpret_cast<uintptr_t>(blocks) + static_cast<uintptr_t>(g) * sizeof(childblock)
                                : reinterpret_cast<uintptr_t>(tris) + run * sizeof(triangle);
    for (int line = 0; line < lines; line++) __builtin_prefetch(reinterpret_cast<const void *>(ahead + 64 * line));
  };
  auto enter = [&](const childblock &cb, int k) {
    at = cb.at[k];
    first = cb.first[k];
    end = cb.end[k];
    block = cb.block[k];
    askahead(cb, k, kahead);
  };
  // The bound of a child's distance test: the radius plus its sphere. With a radius of 0 the sum
  // is the sphere but for a zero of another sign, which close and its fallback answer alike.
  auto bound = [&q](const childblock &cb, int k) { return zero ? cb.sphere[k] : q.radius + cb.sphere[k]; };
  uint32_t seen = q.moves;
  // The box of the segment the children left on the stack were last tested with (each box since
  // within the one before), and whether the end moved since within it.
  float least[3], most[3];
  for (int a = 0; a < 3; a++) least[a] = q.least[a][0], most[a] = -q.nmost[a][0];
  bool recheck = false;
  for (;;) {
    // The node's triangles (the end moves only while they are tested).
    if (first != end) {
      if (first >= 0) {
        testrun<zero>(q, first, end);
      } else if (items[~first].run >= 0) {
        testrun<zero>(q, items[~first].tris.begin, items[~first].run);
      } else {
        for (int32_t k = ~first; k < ~end; k++) {
          const int32_t e = items[k].face;
          if (e >= 0) {
            testcached(q, e, items[k].tris);
          } else if (e == kempty) {
            const flatnode &f = nodes[at];
            if (nodetest(q, f.m[0], f.m[1], f.m[2], f.h[0], f.h[1], f.h[2], f.sphere) != 0) return true;
          }
        }
      }
      if (q.moves != seen) {
        // The segment's new box within the one every frame's children were tested with: no child
        // failing then passes now, and each child left is tested again alone as it is reached.
        bool within = true;
        for (int a = 0; a < 3; a++) {
          within = within && q.least[a][0] >= least[a] && -q.nmost[a][0] <= most[a];
          least[a] = q.least[a][0];
          most[a] = -q.nmost[a][0];
        }
        if (within) {
          recheck = true;
        } else {
          depth = ancestors<zero>(q, c, at, stack + 1);
          recheck = false;
        }
        seen = q.moves;
      }
    }
    // The next child is the first of the node's children that pass the slab tests, taken at once
    // as the walk would take it from a frame of the node (its slab test just made with the segment
    // as it is, it is not made again), else the next one left in the frame on top of the stack.
    // The node's others are left in a frame of its own (none when there are none); a frame is let
    // go with its last child. Either way the walk takes the same steps, on values chosen without a
    // branch: whether a node has children that pass is for their boxes to say, which no
    // prediction knows ahead.
    uint64_t own = block >= 0 ? passing<zero>(q, blocks + block) : 0;
    if (const uint64_t later = own & (own - 1)) {
      const int j = __builtin_ctzll(later);
      askahead(blocks[block + j / kblock], j % kblock, kaheadlater);
    }
    for (;;) {
      const bool mine = own != 0;
      if (!mine && depth == 0) return true;
      const frame top = stack[depth];
      const int32_t from = mine ? block : top.block;
      const uint64_t pass = mine ? own : top.pass, rest = pass & (pass - 1);
      const int j = __builtin_ctzll(pass);
      stack[mine ? depth + 1 : depth] = frame{from, rest};
      depth = mine ? depth + (rest != 0) : depth - (rest == 0);
      own = 0;
      const childblock &cb = blocks[from + j / kblock];
      const int k = j % kblock;
      if (recheck && !mine && !slab<zero>(q, cb, k)) continue;
      if (close(q, {cb.m[0][k], cb.m[1][k], cb.m[2][k]}, bound(cb, k))) {
        enter(cb, k);
        break;
      }
    }
  }
}

int facecallback(float px, float py, float pz, float hx, float hy, float hz, float nr, void *element, void *user) {
  auto *q = static_cast<query *>(user);
  if (element == nullptr) return nodetest(*q, px, py, pz, hx, hy, hz, nr);
  // Only faces of the current object are tested.
  auto *face = static_cast<vk_tobj3dface *>(element);
  if (faceof(q->obj, face) >= 0) testface(*q, face);
  return 0;
}

bool passes(const query &q, const vk_tobj3d *o) {
  if (q.id == 0) return !(o->flag & vk_obj3d_flaghidden);
  return (o->collisionid & q.id) != 0;
}

bool reaches(const query &q, const vk_tobj3d *o) {
  v3 c = spherecentre(q, o);
  if (q.sphere) {
    v3 d = c - q.centre;
    float rr = o->sphere + q.radius;
    return !(dot(d, d) > rr * rr);
  }
  return rootnotabove(segmentsquare(q, c), q.radius + o->sphere);
}

// The cylinder's quick rejection set up for the current object: the scale (twice the largest
// sizes of a coordinate of the segment, of a corner and of the position, summed; it bounds every
// coordinate and length the tests meet) gives the margin and the floor.
inline __attribute__((always_inline)) void prefilter(query &q) {
  const float scale = 2.0f * (std::max(q.startsize, largest(q.end)) + q.cache->extent + largest(q.pos));
  q.margin = (q.radius > 0.0f ? q.radius * 1.0001f : 0.0f) + 2e-4f * scale;
  q.numfloor = 1e-3f * scale;
  q.prefilter = q.margin >= 0.0f && q.numfloor > 0.0f && q.margin < 1e30f;
  grow(q);
}

void testobject(query &q, vk_tobj3d *o, int index) {
  if (!passes(q, o) || !reaches(q, o)) return;
  q.contact = false;
  q.obj = o;
  bool octree = q.where == ksource && o->octree.nbnode > 0 && o->octree.node;
  q.cache = octree && o->face ? cacheof(o) : nullptr;
  q.prefilter = false;
  if (q.cache) {
    q.pos = of(o->pos);
    q.still = std::memcmp(&q.pos, &q.cache->pos, sizeof q.pos) == 0;
    q.reach = q.cache->reach;
    if (q.still && !q.sphere) prefilter(q);
  }
  if (q.usehint) {
    testface(q, o->face.get() + q.hintface);
  } else if (octree && q.cache && q.cache->laidout && vk_eng3d_octreeregistered()) {
    bool walked = false;
    if (!q.sphere) {
      quickset(q);
      setlanes(q);
      q.walking = true;
      walked = q.radius == 0.0f ? blockwalk<true>(q, *q.cache) : blockwalk<false>(q, *q.cache);
      q.walking = false;
    }
    if (!walked) flatwalk(q, *q.cache);
  } else if (octree) {
    walk(q, &o->octree, facecallback, [&q](void *face) {
      if (faceof(q.obj, face) >= 0) testface(q, static_cast<vk_tobj3dface *>(face));
    });
  } else {
    for (int f = 0; o->face && f < o->nbface; f++) testface(q, o->face.get() + f);
  }
  if (q.contact) {
    q.obj3d = index;
    q.any = true;
  }
}

void sectorobject(query &q, void *element);

int sectorcallback(float px, float py, float pz, float hx, float hy, float hz, float nr, void *element, void *user) {
  auto *q = static_cast<query *>(user);
  if (element == nullptr) return nodetest(*q, px, py, pz, hx, hy, hz, nr);
  sectorobject(*q, element);
  return 0;
}

void sectorobject(query &q, void *element) {
  auto *o = static_cast<vk_tobj3d *>(element);
  int index = vk_scn3d_getobj3dindex(q.scene, o);
  if (index >= 0) testobject(q, o, index);
}

struct outputs {
  float *endx, *endy, *endz;
  int *numobj3d, *numface;
  float *normx, *normy, *normz;
};

// Sets up a query just made: reads the hint (a hint naming no object or face of the scene is
// dropped) and the outputs.
void begin(query &q, vk_tscn3d *scene, int id, form where, bool sphere, float radius, const outputs &out) {
  q.scene = scene;
  q.id = id;
  q.where = where;
  q.sphere = sphere;
  q.radius = radius;
  q.obj3d = out.numobj3d ? *out.numobj3d : -1;
  q.face = out.numface ? *out.numface : -1;
  q.hintface = -1;
  q.reach = std::numeric_limits<float>::infinity();
  if (q.obj3d != -1) {
    vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, q.obj3d);
    if (o && o->face && q.face >= 0 && q.face < o->nbface) {
      q.usehint = true;
      q.hintface = q.face;
    } else {
      q.obj3d = -1;
      q.face = -1;
    }
  }
  vk_profile_addelementcount(kprofilecount, 1);
  vk_profile_beginelementtime(kprofiletime);
}

int finish(query &q, v3 end, v3 contactpos, const outputs &out) {
  if (q.any) {
    vk_eng3d_col3dinfo.type = vk_eng3dcol3dinfo_typescene;
    vk_eng3d_col3dinfo.obj3d = q.obj3d;
    vk_eng3d_col3dinfo.face = q.face;
    vk_eng3d_col3dinfo.posx = contactpos.x;
    vk_eng3d_col3dinfo.posy = contactpos.y;
    vk_eng3d_col3dinfo.posz = contactpos.z;
    vk_eng3d_col3dinfo.normx = q.normal.x;
    vk_eng3d_col3dinfo.normy = q.normal.y;
    vk_eng3d_col3dinfo.normz = q.normal.z;
    if (out.numobj3d) *out.numobj3d = q.obj3d;
    if (out.numface) *out.numface = q.face;
  }
  for (int64_t left = q.primitives; left > 0; left -= INT32_MAX)
    vk_profile_addelementcount(kprofileprimitive, static_cast<int>(left < INT32_MAX ? left : INT32_MAX));
  if (out.endx) *out.endx = end.x;
  if (out.endy) *out.endy = end.y;
  if (out.endz) *out.endz = end.z;
  v3 n = q.any ? q.normal : v3{0, 0, 0};
  if (out.normx) *out.normx = n.x;
  if (out.normy) *out.normy = n.y;
  if (out.normz) *out.normz = n.z;
  vk_profile_endelementtime(kprofiletime);
  return q.any ? 1 : 0;
}

v3 endof(const outputs &out) {
  return {out.endx ? *out.endx : 0.0f, out.endy ? *out.endy : 0.0f, out.endz ? *out.endz : 0.0f};
}

int cylinder(vk_tscn3d *scene, vk_toctree *octree, int id, form where, v3 start, float radius, const outputs &out) {
  if (scene == nullptr) return 0;
  query q;
  begin(q, scene, id, where, false, radius, out);
  v3 e0 = endof(out);
  q.start = start;
  q.startsize = largest(start);
  placeend(q, radius > 0 ? e0 + normalised(e0 - start) * radius : e0);
  if (octree && octree->nbnode > 0 && octree->node && !q.usehint) {
    walk(q, octree, sectorcallback, [&q](void *object) { sectorobject(q, object); });
  } else if (q.usehint) {
    testobject(q, scene->obj3d.get() + q.obj3d, q.obj3d);
  } else {
    for (int i = 0; scene->obj3d && i < scene->nbobj3d; i++) testobject(q, scene->obj3d.get() + i, i);
  }
  v3 end = q.end;
  if (q.any && radius > 0) end = q.end + q.normal * radius;
  if (!q.any && radius > 0) end = e0;
  return finish(q, end, q.end, out);
}

int sphere(vk_tscn3d *scene, vk_toctree *octree, int id, form where, v3 pos, float radius, const outputs &out) {
  if (scene == nullptr) return 0;
  query q;
  if (where == ksource && !(radius >= 1.0f)) radius = 1.0f;
  // A negative radius would push centres through the faces: it tests nothing.
  if (!(radius >= 0.0f)) radius = 0.0f;
  begin(q, scene, id, where, true, radius, out);
  q.centre = pos;
  if (octree && octree->nbnode > 0 && octree->node && !q.usehint) {
    walk(q, octree, sectorcallback, [&q](void *object) { sectorobject(q, object); });
  } else if (q.usehint) {
    testobject(q, scene->obj3d.get() + q.obj3d, q.obj3d);
  } else {
    for (int i = 0; scene->obj3d && i < scene->nbobj3d; i++) testobject(q, scene->obj3d.get() + i, i);
  }
  return finish(q, q.centre, q.centre - q.normal * q.radius, out);
}

}  // namespace

void vk_scn3dintern::dropcolcache(const vk_toctree *octree) {
  const void *key = octree ? octree->node.get() : nullptr;
  if (key == nullptr) return;
  if (key == g_lastkey) {
    g_lastkey = nullptr;
    g_last = nullptr;
  }
  colcaches().erase(key);
}

#define VK_COL3DARGS                                                                                              \
  float startx, float starty, float startz, float radius, float *endx, float *endy, float *endz, int *numobj3d, \
      int *numface, float *normx, float *normy, float *normz
#define VK_COL3DOUT \
  outputs { endx, endy, endz, numobj3d, numface, normx, normy, normz }

int vk_scn3d_testcol3dcylindersrc(vk_tscn3d *scene, int id, VK_COL3DARGS) {
  return cylinder(scene, nullptr, id, ksource, {startx, starty, startz}, radius, VK_COL3DOUT);
}
int vk_scn3d_testcol3dcylinderdst(vk_tscn3d *scene, int id, VK_COL3DARGS) {
  return cylinder(scene, nullptr, id, kdestination, {startx, starty, startz}, radius, VK_COL3DOUT);
}
int vk_scn3d_testcol3dcylinderoctree(vk_tscn3d *scene, vk_toctree *octree, int id, VK_COL3DARGS) {
  return cylinder(scene, octree, id, ksource, {startx, starty, startz}, radius, VK_COL3DOUT);
}
int vk_scn3d_testcol3dspheresrc(vk_tscn3d *scene, int id, VK_COL3DARGS) {
  return sphere(scene, nullptr, id, ksource, {startx, starty, startz}, radius, VK_COL3DOUT);
}
int vk_scn3d_testcol3dspheredst(vk_tscn3d *scene, int id, VK_COL3DARGS) {
  return sphere(scene, nullptr, id, kdestination, {startx, starty, startz}, radius, VK_COL3DOUT);
}
int vk_scn3d_testcol3dsphereoctree(vk_tscn3d *scene, vk_toctree *octree, int id, VK_COL3DARGS) {
  return sphere(scene, octree, id, ksource, {startx, starty, startz}, radius, VK_COL3DOUT);
}
