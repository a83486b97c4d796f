// The paths' and path-finding graphs' chunk readers: the first byte chooses PT3D or PATH (bit 0);
// the rest is the file. What loads is used as a program would: a path's keys read, travelled
// along, measured and tested against; a graph copied, its nodes, links and ways walked (every
// chain of ways followed a bounded number of steps) and both nearest-node searches run on the
// copy, which is then edited; then everything is freed.
#include "core/vk_scratchbuffer.h"
#include "file/vk_stream.h"
#include "game/vk_path.h"
#include "game/vk_pathfind.h"
#include "vk_fuzz.h"

namespace {

void usepath(vk_tpath *p) {
  float x, y, z, nx, ny, nz;
  int ax, ay, az, segment;
  // A few bytes may ask for up to a million zero keys (a count without its key chunk): such a path
  // is loaded, copied and freed, but not walked (every query is a pass over the keys).
  if (vk_path_getnbkey(p) > 1 << 12) {
    vk_path_free(vk_path_copy(p));
    return;
  }
  for (int k = 0; k < vk_path_getnbkey(p); k++) vk_path_getkey(p, k, &x, &y, &z, &ax, &ay, &az);
  for (float count : {0.0f, 100.0f, -3.5f, 1e9f, vk_path_getmaxcount(p, 1)}) {
    vk_path_setcount(p, count);
    vk_path_getcurrentkey(p, &x, &y, &z, &ax, &ay, &az);
  }
  x = 1, y = 2, z = 3;
  vk_path_getdistancefrompoint(p, &x, &y, &z, &segment);
  x = 10, y = 0, z = 10;
  vk_path_testcol3dcylinder(p, -1, 0, 0, 0, 5, &x, &y, &z, &nx, &ny, &nz);
  vk_path_testcol3dsphere(p, -1, 0, 0, 0, 5, &x, &y, &z, &nx, &ny, &nz);
  vk_path_free(vk_path_copy(p));
}

void usegraph(vk_tpathfind *g) {
  int n = vk_pathfind_getnbnode(g);
  float radius, distance, x, y, z;
  for (int i = 0; i < n; i++) {
    vk_pathfind_getnodepos(g, i, &x, &y, &z);
    for (int k = 0; k < vk_pathfind_getnodenblink(g, i); k++) vk_pathfind_getnodelinkradius(g, i, k);
  }
  for (int from = 0; from < n && from < 16; from++)
    for (int to = 0; to < n && to < 16; to++) {
      int at = from, next = -1;
      for (int step = 0; step < 64 && vk_pathfind_getnodeway(g, at, to, &next, &radius, &distance) == 0; step++)
        at = next;
    }
  vk_pathfind_findnode3d(g, nullptr, 0, 0, 0, 1, &radius, &distance);
  vk_pathfind_findnode2d(g, nullptr, 100, -50, 20, 1, &radius, &distance);
  vk_pathfind_insertnode(g);
  vk_pathfind_linknode(g, 0, n, 1);
  vk_pathfind_deletenode(g, 0);
  vk_pathfind_findnode3d(g, nullptr, 0, 0, 0, 1, &radius, &distance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool streams = (vk_stream_install(), true);  // the octree chunk is read through a stream
  (void)streams;
  vk_fuzzinput in{data, size};
  int kind = in.byte() & 1;
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.pth", in.data, in.size);
  if (kind == 0) {
    if (vk_tpath *p = vk_path_load("fuzz.pth")) {
      usepath(p);
      vk_path_free(p);
    }
  } else if (vk_tpathfind *g = vk_pathfind_load("fuzz.pth")) {
    vk_tpathfind *copy = vk_pathfind_copy(g);
    vk_pathfind_free(g);
    usegraph(copy);
    vk_pathfind_free(copy);
  }
  vk_fuzz_uninstallfile("fuzz.pth");
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "path");
  return 0;
}
