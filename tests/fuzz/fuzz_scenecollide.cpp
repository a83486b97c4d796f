// Scene queries and edits on a read scene: the first 48 bytes give the arguments (collision id,
// positions, radii, hints, light values, clip and merge indices; float bytes may be any value,
// NaN and infinities included), the rest is a SCEN file. What loads is installed, lit, moved
// through by cylinders and spheres, edited as a clip, merged, extended, copied and freed; no
// engine block may be left.
#include <cstring>

#include "core/vk_thread.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "file/vk_stream.h"
#include "screen/vk_screen.h"
#include "vk_fuzz.h"
#include "world/vk_octree.h"

namespace {

// Twelve four-byte floats exactly fill the header, so the index wraps in the accessors below keep
// each read inside it.
enum { kheader = 48 };

struct arguments {
  uint8_t b[kheader];
  // Float and integer arguments overlap: f(10) is made of bytes 40 to 43, which i(40) to i(43)
  // return one at a time. The bytes are copied with memcpy because the array has no float
  // alignment.
  float f(int i) const {
    float v;
    memcpy(&v, b + 4 * (i % 12), 4);
    return v;
  }
  // The cast makes bytes signed, giving -128 to 127, so negative indices and hints are reached as
  // well as ones too large.
  int i(int k) const { return static_cast<int8_t>(b[k % kheader]); }
};

// Runs on the read scene and again on its edited copy, so the same arguments meet both states.
void queries(vk_tscn3d *s, const arguments &a) {
  typedef int (*query)(vk_tscn3d *, int, float, float, float, float, float *, float *, float *, int *, int *,
                       float *, float *, float *);
  const query all[] = {vk_scn3d_testcol3dcylindersrc, vk_scn3d_testcol3dcylinderdst, vk_scn3d_testcol3dspheresrc,
                       vk_scn3d_testcol3dspheredst};
  // The end position and the object and face hints are passed by pointer, so they are set afresh
  // for each query and one result cannot steer the next.
  for (int k = 0; k < 4; k++) {
    float ex = a.f(4), ey = a.f(5), ez = a.f(6), nx, ny, nz;
    int obj = a.i(40 + k), face = a.i(44 + k);
    all[k](s, a.i(1 + k), a.f(1), a.f(2), a.f(3), a.f(0), &ex, &ey, &ez, &obj, &face, &nx, &ny, &nz);
  }
  // The two octree queries share these variables: the sphere test starts from whatever the
  // cylinder test left in the position, object and face.
  float ex = a.f(7), ey = a.f(8), ez = a.f(9), nx, ny, nz;
  int obj = -1, face = -1;
  vk_scn3d_testcol3dcylinderoctree(s, nullptr, 0, a.f(1), a.f(2), a.f(3), a.f(10), &ex, &ey, &ez, &obj, &face, &nx,
                                   &ny, &nz);
  vk_scn3d_testcol3dsphereoctree(s, nullptr, 0, a.f(4), a.f(5), a.f(6), a.f(11), &ex, &ey, &ez, &obj, &face, &nx,
                                 &ny, &nz);
}

// The factors widen the signed bytes beyond one byte's range: times 3 gives -384 to 381, times 5
// gives -640 to 635.
void lights(vk_tscn3d *s, const arguments &a) {
  vk_tmatrix m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  vk_scn3d_addambientdst(s, a.i(0) * 3, a.i(1) * 3, a.i(2) * 3);
  vk_scn3d_mulambientdst(s, a.i(3) * 5, a.i(4) * 5, a.i(5) * 5);
  vk_scn3d_addomnidst(s, a.i(6) * 4, a.i(7) * 4, a.i(8) * 4, a.f(1), a.f(2), a.f(3), a.f(0));
  vk_scn3d_addparallelomnidst(s, a.f(4), a.f(5), a.f(6), a.i(9), a.i(10), a.i(11), a.f(7), a.f(8), a.f(9), a.f(10));
  vk_scn3d_addomnistatic(s, nullptr, a.f(4), a.f(5), a.f(6), &m, a.i(12), a.i(13), a.i(14), a.f(1), a.f(2), a.f(3),
                         a.f(11));
  vk_scn3d_addambientstatic(s, nullptr, a.f(4), a.f(5), a.f(6), &m, a.i(15), a.i(16), a.i(17), a.f(7), a.f(8),
                            a.f(9), a.f(0));
  vk_scn3d_addambient(s, a.i(18), a.i(19), a.i(20));
  vk_scn3d_mulambient(s, a.f(2), a.f(5), a.f(8));
}

void edits(vk_tscn3d *s, const arguments &a) {
  vk_scn3d_insertcameraanimangle(s, a.i(21), a.f(1), a.f(2), a.f(3), a.i(22), a.i(23), a.i(24));
  vk_scn3d_deletecameraanim(s, a.i(25), a.i(26));
  // The scene is its own source here, so the insertion reads from the scene it is changing.
  vk_scn3d_insertanim(s, a.i(27), s);
  vk_scn3d_deleteanim(s, a.i(28), a.i(29));
  vk_scn3d_mergeobj3d(s, a.i(30), a.i(31));
  vk_scn3d_insertobj3d(s, "fuzz", a.f(4), a.f(5), a.f(6));
  vk_scn3d_setcustommatrixtype(s, a.i(32));
  vk_scn3d_setcamera(s, a.f(7), a.f(8), a.f(9), a.i(33) * 97, a.i(34) * 89, a.i(35) * 83);
  float box[6];
  vk_scn3d_calculatebox(s, box, box + 1, box + 2, box + 3, box + 4, box + 5);
  vk_scn3d_iswelded(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool started = false;
  // Done once per process and ahead of the block count, so what these modules keep between inputs
  // is not taken for a leak.
  if (!started) {
    vk_stream_install();
    vk_octree_install();
    vk_thread_install();
    vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(320, 240, 16, -1, "console");
    started = true;
  }
  arguments a{};
  vk_fuzzinput in{data, size};
  for (int k = 0; k < kheader; k++) a.b[k] = static_cast<uint8_t>(in.byte());
  int before = vk_fuzz_blocks();
  vk_eng3d_install(0, 90);
  // One, two, four or eight cores. The same byte is also part of f(0) and is i(0), so the core
  // count is tied to those arguments.
  vk_scn3dintern::setnbcore(1 << (a.b[0] & 3));
  vk_fuzz_installfile("fuzz.scn", in.data, in.size);
  if (vk_tscn3d *scene = vk_scn3d_load("fuzz.scn")) {
    vk_scn3d_install(scene);
    vk_eng3d_begin3d();
    vk_scn3d_transform3d(scene);
    lights(scene, a);
    queries(scene, a);
    vk_eng3d_end3d();
    // Edits go to a copy, which is queried again, then both scenes are installed together. The
    // copy is uninstalled and freed first, so the original's own release is exercised after its
    // copy has gone.
    vk_tscn3d *copy = vk_scn3d_copy(scene);
    edits(copy, a);
    queries(copy, a);
    vk_scn3d_install(copy);
    vk_scn3d_install(scene);
    vk_scn3d_uninstall(copy);
    vk_scn3d_free(copy);
    vk_scn3d_uninstall(scene);
    vk_scn3d_free(scene);
  }
  vk_fuzz_uninstallfile("fuzz.scn");
  vk_stream_purgeall();
  vk_scn3dintern::setnbcore(0);
  // The engine was installed after the count was taken, so it has to be uninstalled before the
  // check.
  vk_eng3d_uninstall();
  vk_fuzz_checkblocks(before, "fuzz_scenecollide");
  return 0;
}
