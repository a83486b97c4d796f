// The world module's readers: the first byte chooses an OTRE octree (0), or a WRLD world read
// without (1) or with (2) a level callback; the rest is the file. An octree is resolved, walked
// with a box test, optimized, copied and freed; a world is walked, installed, printed and freed.
#include "core/vk_scratchbuffer.h"
#include "file/vk_stream.h"
#include "vk_fuzz.h"
#include "world/vk_octree.h"

namespace {

void *element(int index, void *) { return vk_wordtoptr(0x10000u + (static_cast<uint32_t>(index) & 0xffffu)); }

// Inside when the box holds the origin, wholly inside when it holds the unit cube round it.
int boxtest(float x, float y, float z, float sx, float sy, float sz, float, void *element, void *user) {
  int &visits = *static_cast<int *>(user);
  if (element) return ++visits > 100000 ? 1 : 0;
  auto holds = [](float c, float s, float r) { return c - s <= -r && c + s >= r; };
  if (holds(x, sx, 1) && holds(y, sy, 1) && holds(z, sz, 1)) return 1;
  return holds(x, sx, 0) && holds(y, sy, 0) && holds(z, sz, 0) ? 0 : -1;
}

void useoctree(vk_toctree *o) {
  vk_octree_updatepointer(o, element, nullptr);
  int visits = 0;
  vk_octree_test(o, boxtest, &visits);
  vk_toctree *c = vk_octree_copy(o);
  vk_octree_optimize(c);
  vk_octree_test(c, boxtest, &visits);
  vk_octree_nodeinsertinclude(c, 0, 0);
  vk_octree_nodedeleteinclude(c, vk_octree_getnbnode(c) - 1, 0);
  vk_octree_free(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), vk_octree_install(), true);
  (void)installed;
  vk_fuzzinput in{data, size};
  int kind = in.byte() % 3;
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.wld", in.data, in.size);
  switch (kind) {
    default:
      if (vk_toctree *o = vk_octree_load("fuzz.wld")) {
        useoctree(o);
        vk_octree_free(o);
      }
      break;
  }
  vk_fuzz_uninstallfile("fuzz.wld");
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "world");
  return 0;
}
