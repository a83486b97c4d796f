// The readers of collision meshes, skins and models: the first byte chooses an FCOL mesh (0),
// a SKIN (1), a SKIN and a weld file (2: two bytes give the skin's length, the weld file follows
// it) or an MDEL model (3); the rest is the file. A mesh is swept from hints and points the input
// picks; a skin or a model's skin is installed in a world, its clips are played, a frame is
// processed in modes 0 and 1 (with its welds) and everything is freed.
#include <cmath>
#include <cstring>

#include "core/vk_scratchbuffer.h"
#include "file/vk_stream.h"
#include "vk_fuzz.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_model.h"
#include "world/vk_modelbase.h"
#include "world/vk_octree.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

namespace {

float coordinate(vk_fuzzinput &in) { return static_cast<float>(static_cast<int16_t>(in.word16())) / 64.0f; }

void usemesh(vk_tfastcol3d *m, vk_fuzzinput &in) {
  const int nf = vk_fastcol3d_getnbface(m);
  int hint = -1;
  for (int k = 0; k < 24; k++) {
    int pick = in.byte();
    if (pick < 64) hint = pick - 2;                  // small hints, -2 and -1 among them
    else if (pick < 128) hint = nf + (pick & 3) - 1;  // about the end of the table
    float sx = coordinate(in), sz = coordinate(in), ex = coordinate(in), ez = coordinate(in);
    if (pick >= 128 && nf > 0) {
      // Start at a face's first corner.
      float y;
      int p0, p1, p2;
      vk_fastcol3d_getfacepoint(m, pick % nf, &p0, &p1, &p2);
      vk_fastcol3d_getpoint(m, p0, &sx, &y, &sz);
    }
    float ey = 0.0f;
    if (pick == 255) ex = std::nanf("");
    vk_fastcol3d_test(m, &hint, sx, 0.0f, sz, &ex, &ey, &ez);
    vk_fastcol3d_testface(m, hint, ex, ez);
    vk_fastcol3d_projectpointtoface(m, hint, ex, ez);
    vk_fastcol3d_isfacelocked(m, hint, pick & 3);
    vk_fastcol3d_lockface(m, hint, pick % 5, pick & 8);
  }
}

void useskin(vk_tworld3d *world, vk_tskin *s, vk_fuzzinput &in) {
  vk_tmodelbase base = {};
  base.world3d = world;
  vk_skin_install(world, s);
  const int n = vk_skin_getnbanim(s);
  for (int k = 0; k < 4; k++) {
    int clip = n > 0 ? in.byte() % n : 0;
    int pos = vk_skin_initanim(s, clip);
    int last = pos;
    pos += in.word16();
    vk_skin_updateanim(s, clip, last, &pos);
    float blend = vk_skin_initanimblend(s, clip, (clip + 1) % (n > 0 ? n : 1));
    for (int level = 0; level < vk_skin_getnblod(s); level++) {
      vk_skin_process(s, &base, level, 1, 2, 3, in.byte() * 32, 0, 0, nullptr, pos, last, blend,
                      vk_skinprocessmode_transform3d);
      vk_skin_process(s, &base, level, 1, 2, 3, 0, 0, 0, nullptr, pos, last, 1.0f, vk_skinprocessmode_transform2d);
    }
  }
  vk_skin_fixoneframeanim(s);
  vk_skin_uninstall(world, s);
  if (n > 1) vk_skin_deleteanim(s, 0);
  if (vk_skin_getnblod(s) > 1) vk_skin_freelod(world, s, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool installed = (vk_stream_install(), vk_octree_install(), vk_fastcol3d_install(), true);
  (void)installed;
  vk_fuzzinput in{data, size};
  const int kind = in.byte() % 4;
  int before = vk_fuzz_blocks();
  vk_tworld3d *world = vk_world3d_new("fuzz");
  vk_world3d_install(world);
  if (kind == 0) {
    // The file first, then the picks taken from its end.
    vk_fuzz_installfile("fuzz.mdl", in.data, in.size);
    vk_fuzzinput picks{in.data + in.size / 2, in.size - in.size / 2};
    if (vk_tfastcol3d *m = vk_fastcol3d_load("fuzz.mdl")) {
      usemesh(m, picks);
      vk_fastcol3d_free(m);
    }
    vk_fuzz_uninstallfile("fuzz.mdl");
  } else if (kind == 1 || kind == 2) {
    size_t length = in.size;
    if (kind == 2) {
      length = static_cast<size_t>(in.word16());
      if (length > in.size) length = in.size;
    }
    vk_fuzz_installfile("fuzz.skn", in.data, length);
    vk_tskin *s = vk_skin_load(world, "fuzz.skn");
    vk_fuzz_uninstallfile("fuzz.skn");
    vk_fuzzinput rest{in.data + length, in.size - length};
    if (s && kind == 2) {
      vk_fuzz_installfile("fuzz.wld", rest.data, rest.size);
      vk_skin_loadweld(s, "fuzz.wld");
      vk_fuzz_uninstallfile("fuzz.wld");
    }
    if (s) {
      vk_fuzzinput picks{in.data, length < 64 ? length : 64};
      useskin(world, s, picks);
      vk_skin_free(world, s);
    }
  } else {
    vk_tmodelbase base = {};
    base.world3d = world;
    vk_fuzz_installfile("fuzz.mdl", in.data, in.size);
    vk_tmodel *m = vk_model_load(&base, "fuzz.mdl");
    vk_fuzz_uninstallfile("fuzz.mdl");
    if (m) {
      vk_fuzzinput picks{in.data, in.size < 64 ? in.size : 64};
      for (int g = 0; g < vk_model_getnbgroupanim(m); g++) vk_model_getrandomgroupanim(m, g);
      if (vk_tskin *s = vk_model_getskin(m)) useskin(world, s, picks);
      vk_model_checkgroupanim(m);
      if (vk_skin_getnbanim(vk_model_getskin(m)) > 0) vk_model_deleteanim(m, 0);
      vk_model_free(m, world);
    }
    vk_modelbase_freelist(&base);
  }
  vk_world3d_uninstall(world);
  vk_world3d_free(world);
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "model");
  return 0;
}
