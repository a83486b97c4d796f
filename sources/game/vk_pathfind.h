// Path-finding graphs: named way points (a position and a radius each) joined by one-way links,
// with an optional table of ways read from the level (for every pair of nodes, the next node on
// the way from one to the other) and an octree over the nodes for the nearest-node searches.
// Nothing here computes ways: every change of the graph's structure discards the table and the
// octree, and the lookups then report that no way exists.
#pragma once

#include "core/vk_types.h"
#include "eng3d/vk_octreerecord.h"

struct vk_tpathfindlink {
  int32_t node;  // the target node's index
  float radius;  // width of the passage
};
static_assert(sizeof(vk_tpathfindlink) == 8, "a link is two words");

struct vk_tpathfindway {
  int32_t nextnode;  // -1: no way
  float radius;
  float distance;
};
static_assert(sizeof(vk_tpathfindway) == 12, "a way is three words");

struct vk_tpathfindnode {
  char name[vk_stringsize];
  int32_t id;
  int32_t index;  // the node's own index, renumbered after every structural change
  float pos[3];
  float radius;  // the nearest-node searches stop at a node closer to the point than this
  int32_t sector;
  int32_t nblink;
  vk_ref<vk_tpathfindlink> links;
  int32_t nbway;
  vk_ref<vk_tpathfindway> ways;  // cell d: the way toward node d
};
static_assert(sizeof(vk_tpathfindnode) == vk_stringsize + 44, "a node is its name and eleven words");

struct vk_tpathfind {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  char name[vk_stringsize];
  int32_t flags;  // bit 0: the way table is present
  int32_t nbnode;
  vk_ref<vk_tpathfindnode> nodes;
  vk_toctree octree;  // held by value; its items are the nodes
};
static_assert(sizeof(vk_tpathfind) == vk_stringsize + 56, "a graph is three words, its name, three more and an octree");

enum {
  vk_pathfind_flagway = 0x1,
  vk_pathfind_lastversion = 0x3400,
};

// The line of sight of the nearest-node searches through a world: non-zero when a cylinder of
// radius 0 swept from start to end with the id meets the world. The world module registers it;
// until then every node is in sight.
typedef int (*vk_tpathfindsight)(void *world, int id, float startx, float starty, float startz, float endx,
                                 float endy, float endz);
void vk_pathfind_setsight(vk_tpathfindsight sight);
vk_tpathfindsight vk_pathfind_getsight();  // null when none

// Object protocol.
vk_tpathfind *vk_pathfind_new();
vk_tpathfind *vk_pathfind_load(const char *filename);
vk_tpathfind *vk_pathfind_loadchunck(int filenum, int filelen, int offset);
int vk_pathfind_save(vk_tpathfind *graph, const char *filename);
int vk_pathfind_savechunck(vk_tpathfind *graph, int filenum);
int vk_pathfind_free(vk_tpathfind *graph);
int vk_pathfind_addref(vk_tpathfind *graph);
int vk_pathfind_getref(vk_tpathfind *graph);
void *vk_pathfind_getparentclass(vk_tpathfind *graph);
void vk_pathfind_setparentclass(vk_tpathfind *graph, void *parentclass, vk_tdeleteparentclass deleteparentclass);
vk_tpathfind *vk_pathfind_copy(vk_tpathfind *graph);
char *vk_pathfind_getname(vk_tpathfind *graph);
int vk_pathfind_setname(vk_tpathfind *graph, const char *name);

// Nodes and links (numbers out of range read 0, 0.0, null or -1 and write nothing).
int vk_pathfind_getnbnode(vk_tpathfind *graph);
vk_tpathfindnode *vk_pathfind_getindexednode(vk_tpathfind *graph, int numnode);
int vk_pathfind_getnamednode(vk_tpathfind *graph, const char *nodename);
char *vk_pathfind_getnodename(vk_tpathfind *graph, int numnode);
int vk_pathfind_setnodename(vk_tpathfind *graph, int numnode, const char *name);
int vk_pathfind_getnodeid(vk_tpathfind *graph, int numnode);
int vk_pathfind_setnodeid(vk_tpathfind *graph, int numnode, int id);
float vk_pathfind_getnoderadius(vk_tpathfind *graph, int numnode);
int vk_pathfind_setnoderadius(vk_tpathfind *graph, int numnode, float radius);
int vk_pathfind_getnodepos(vk_tpathfind *graph, int numnode, float *posx, float *posy, float *posz);
int vk_pathfind_setnodepos(vk_tpathfind *graph, int numnode, float posx, float posy, float posz);
int vk_pathfind_getnodesector(vk_tpathfind *graph, int numnode);
int vk_pathfind_setnodesector(vk_tpathfind *graph, int numnode, int sector);
int vk_pathfind_getnodenblink(vk_tpathfind *graph, int numnode);
int vk_pathfind_getnodelink(vk_tpathfind *graph, int numnode, int numlink);
float vk_pathfind_getnodelinkradius(vk_tpathfind *graph, int numnode, int numlink);

// Structural changes: each discards the ways and the octree and renumbers the nodes.
int vk_pathfind_insertnode(vk_tpathfind *graph);
int vk_pathfind_deletenode(vk_tpathfind *graph, int numnode);
int vk_pathfind_linknode(vk_tpathfind *graph, int numnode, int numtargetnode, float radius);
int vk_pathfind_unlinknode(vk_tpathfind *graph, int numnode, int numtargetnode);
int vk_pathfind_unlinkall(vk_tpathfind *graph);
int vk_pathfind_move(vk_tpathfind *graph, float deltax, float deltay, float deltaz);

// Ways.
int vk_pathfind_deleteway(vk_tpathfind *graph);
int vk_pathfind_getwaypresent(vk_tpathfind *graph);
// 0 with the next node, its radius and distance toward numdstnode; -1 (and -1, 0, 0) when none.
int vk_pathfind_getnodeway(vk_tpathfind *graph, int numsrcnode, int numdstnode, int *nextnode, float *radius,
                           float *distance);

// The node nearest to the point that the world (may be null) lets the point see: its index, radius
// and distance, or -1, 0, 0. findnode2d weighs a vertical difference twice a horizontal one.
int vk_pathfind_findnode3d(vk_tpathfind *graph, void *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance);
int vk_pathfind_findnode2d(vk_tpathfind *graph, void *world, float posx, float posy, float posz, int id,
                           float *radius, float *distance);

// Editing operations this run-time does not perform.
int vk_pathfind_autolink(vk_tpathfind *graph, void *world, float radius, int collisionid);
int vk_pathfind_tessellate(vk_tpathfind *graph, void *world, int collisionid);
int vk_pathfind_recaletofloor(vk_tpathfind *graph, void *world, float radius, int collisionid);
int vk_pathfind_cleanup(vk_tpathfind *graph);
int vk_pathfind_buildway(vk_tpathfind *graph);

// Script binding.
int vk_pathfind_importcb();
int vk_pathfind_ginstall();
