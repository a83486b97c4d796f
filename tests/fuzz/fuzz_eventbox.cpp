// Event boxes: the first byte picks the query (its radius and the id of the sweeps); the rest is
// an EVTB file. A box that loads is copied, tested as a trigger, a sphere and a sweep from
// points around it, turned into each type, saved to a memory-card stream and read back; then
// everything is freed.
#include "core/vk_scratchbuffer.h"
#include "core/vk_profile.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/vk_eventbox.h"
#include "vk_fuzz.h"

namespace {

void exercise(vk_teventbox *box, int query) {
  const float radius = static_cast<float>(query & 15) * 8.0f;
  const int id = query >> 4 ? query >> 4 : 1;
  float x, y, z;
  vk_eventbox_getfirstpos(box, &x, &y, &z);
  vk_eventbox_setpos(box, x, y, z);
  vk_eventbox_enable(box);
  const float offsets[][3] = {{0, 0, 0}, {150, 0, 0}, {0, -150, 20}, {90, 90, -90}, {1e4f, 0, 0}};
  const int types[] = {vk_eventbox_gettype(box), vk_eventbox_typecube, vk_eventbox_typesphere};
  for (int type : types) {
    vk_eventbox_settype(box, type);
    for (const float *a : offsets) {
      for (const float *b : offsets) {
        vk_eventbox_test(box, x + a[0], y + a[1], z + a[2], x - b[0], y - b[1], z - b[2], radius);
        float ex = x - b[0], ey = y - b[1], ez = z - b[2], nx, ny, nz;
        vk_eventbox_testcol3dcylinder(box, id, x + a[0], y + a[1], z + a[2], radius, &ex, &ey, &ez, &nx, &ny, &nz);
      }
      float ex, ey, ez, nx, ny, nz;
      vk_eventbox_testcol3dsphere(box, id, x + a[0], y + a[1], z + a[2], radius, &ex, &ey, &ez, &nx, &ny, &nz);
    }
  }
  vk_tstream *stream = vk_stream_new();
  vk_eventbox_memorycardsave(box, stream);
  vk_stream_start(stream);
  vk_eventbox_memorycardload(box, stream);
  vk_stream_free(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), vk_profile_install(), vk_profile_enable(), true);
  (void)installed;
  vk_fuzzinput in{data, size};
  int query = in.byte();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.evb", in.data, in.size);
  if (vk_teventbox *box = vk_eventbox_load("fuzz.evb")) {
    vk_teventbox *copy = vk_eventbox_copy(box);
    exercise(copy, query);
    vk_eventbox_free(copy);
    vk_eventbox_free(box);
  }
  vk_fuzz_uninstallfile("fuzz.evb");
  vk_filechunck_uninstall();
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "eventbox");
  return 0;
}
