// Octrees: the OTRE reader (four forms by version), release, copy, optimize, element pointer
// resolution, the traversal with a node callback, and the node, include and exclude accessors.
// The records are in eng3d/vk_octreerecord.h; the 3D engine reaches the reader, the release, the
// copy, the resolution and the traversal through the operations table that vk_octree_install
// registers.
#pragma once

#include "core/vk_types.h"
#include "eng3d/vk_octreerecord.h"

enum {
  vk_octree_callbackparamnode = 0,
  vk_octree_callbackparamposition = 1,
  vk_octree_callbackparamsize = 2,
};

// Registers the module's operations with the 3D engine (the shell does at start; idempotent).
void vk_octree_install();

// No tree is built in this run-time: new gives null, the writers do nothing.
vk_toctree *vk_octree_new(float posx, float posy, float posz, float sizex, float sizey, float sizez, float sizemin,
                          void *callback);
int vk_octree_save(vk_toctree *octree, const char *filename);
int vk_octree_savechunck(vk_toctree *octree, int filenum);

// The OTRE chunk at or after offset: null when absent (a line), without or with an obsolete
// version, newer than the engine (a line), without LEVL, NODE or EXCL, or damaged (counts past
// the chunk, child links outside the nodes, cycles, a tree too deep or too shared to walk: a
// line). Every pointer of the result is 0.
vk_toctree *vk_octree_loadchunck(int filenum, int filelen, int offset);
vk_toctree *vk_octree_load(const char *filename);
void vk_octree_free(vk_toctree *octree);
// Whether octree is a record read or copied by this module and not yet freed (0 for null, a freed
// one, and any other address: the octrees held by value in sectors, objects and graphs among them).
int vk_octree_islive(const void *octree);
// Frees the arrays and zeroes the whole record (for octrees held by value).
void vk_octree_deleteall(vk_toctree *octree);
void vk_octree_optimize(vk_toctree *octree);
// A copy with its own arrays; its pointers are the source's until updatepointer runs on it.
vk_toctree *vk_octree_copy(vk_toctree *octree);
void vk_octree_updatepointer(vk_toctree *octree, vk_toctreeresolve resolve, void *user);
// The traversal: 0 when complete, the stopping result of an exclude, -1 when an include stopped it.
int vk_octree_test(vk_toctree *octree, vk_toctreecallback callback, void *user);

int vk_octree_getnblevel(vk_toctree *octree);
int vk_octree_getnbnode(vk_toctree *octree);
int vk_octree_getnbexclude(vk_toctree *octree);
int vk_octree_nodegetlevel(vk_toctree *octree, int numnode);
void vk_octree_nodegetpos(vk_toctree *octree, int numnode, float *posx, float *posy, float *posz);
void vk_octree_nodegetsize(vk_toctree *octree, int numnode, float *sizex, float *sizey, float *sizez);
float vk_octree_nodegetsphere(vk_toctree *octree, int numnode);
int vk_octree_nodegetnbinclude(vk_toctree *octree, int numnode);
// Outside the node or include range: 0 and null.
void vk_octree_nodegetinclude(vk_toctree *octree, int numnode, int numinclude, int *index, void **pointer);
void vk_octree_nodesetinclude(vk_toctree *octree, int numnode, int numinclude, int index, void *pointer);
void vk_octree_nodeinsertinclude(vk_toctree *octree, int numnode, int numinclude);
void vk_octree_nodedeleteinclude(vk_toctree *octree, int numnode, int numinclude);
void vk_octree_getexclude(vk_toctree *octree, int numexclude, int *index, void **pointer);
void vk_octree_setexclude(vk_toctree *octree, int numexclude, int index, void *pointer);
void vk_octree_insertexclude(vk_toctree *octree, int numexclude);
void vk_octree_deleteexclude(vk_toctree *octree, int numexclude);

void vk_octree_addref(vk_toctree *octree);
int vk_octree_getref(vk_toctree *octree);
void *vk_octree_getparentclass(vk_toctree *octree);
void vk_octree_setparentclass(vk_toctree *octree, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_octree_importcb();
int vk_octree_ginstall();
