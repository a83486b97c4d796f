// The face submission and fog: an object (points, face points, faces, two materials) and a
// transform record are read from the input (any float, not-a-number included; indices, render
// bytes 0-255, animation sizes 0-31 as they come), transformed, and submitted through the path the
// input chooses, then fog layers of sizes from the input; the frame is drawn by the software
// renderer (software paths) or a counting hook table (hardware paths). The pools must be empty
// after the frame and no engine block may be left once the engine is uninstalled.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_memarray.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_fog.h"
#include "screen/vk_screen.h"
#include "vk_fuzz.h"

namespace {

// Adds float readers to the fuzz input; both consume bytes from the same cursor as byte() and
// word16().
struct reader : vk_fuzzinput {
  float real() {
    // The top byte is widened to unsigned before its shift, since 128 or more shifted by 24 does
    // not fit a signed int.
    uint32_t w = static_cast<uint32_t>(byte() | byte() << 8 | byte() << 16) | static_cast<uint32_t>(byte()) << 24;
    float f;
    memcpy(&f, &w, 4);
    return f;
  }
  // A float that is mostly a small number, sometimes raw bits.
  float value() {
    // Kinds below 200 give a signed byte, multiplied by 40 when the low three bits are clear: kind
    // 8 with byte 100 gives 4000, kind 9 gives 100. The other 56 kinds take four raw bytes, which
    // may form NaN or infinity.
    int kind = byte();
    if (kind < 200) return static_cast<float>(static_cast<int8_t>(byte())) * (kind & 7 ? 1.0f : 40.0f);
    return real();
  }
};

// The hooks only count their calls, so the hardware paths run without a graphics driver.
int g_calls;
void counted() { g_calls++; }
void countedshader(vk_tmaterial3d *, int, int) { g_calls++; }
void countedbegin(int) { g_calls++; }
void countedvertex(float, float, float, float, float, float, float, float, float) { g_calls++; }

template <typename T>
T *block(int n) {
  // The four extra bytes keep the request above zero when the input asks for no faces or face
  // points. Clearing matters too, as fields not set below must read as zero.
  return static_cast<T *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(T)) + 4, VK_HERE));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool screen = false;
  if (!screen) {
    vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(320, 240, 16, -1, "console");
    screen = true;
  }
  // The engine is installed for each input: pools that grew stay with it until its uninstall.
  int before = vk_fuzz_blocks();
  vk_eng3d_install(0, 90);
  reader in;
  in.data = data;
  in.size = size;
  // Paths 0 and 1 are the software ones, 2 and 3 the hardware ones; the submit table further down
  // must keep this order.
  int path = in.byte() & 3;
  bool hardware = path >= 2;
  // The table is a local of this function, so the hooks are set back to null before it returns.
  vk_teng3drenderhooks counting;
  counting.render3dstart = counted;
  counting.render3dstop = counted;
  counting.render3dshader = countedshader;
  counting.render3dbegin = countedbegin;
  counting.render3dvertex = countedvertex;
  counting.render3dend = counted;
  counting.screenflush3d = counted;
  counting.render3dclearscreen = counted;
  vk_eng3d_setrenderhooks(hardware ? &counting : nullptr);
  if (hardware) vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform;
  // The edges are independent and may cross: the left one can be 255 while the right one is 64,
  // and the bottom one can be as low as -16.
  vk_eng3d_setclipping(in.byte(), 319 - in.byte(), in.byte(), 239 - in.byte(), in.word16() * 64);

  // The object.
  vk_tscn3d *scene = block<vk_tscn3d>(1);
  vk_tobj3d *obj = block<vk_tobj3d>(1);
  vk_tmaterial3d *materials = block<vk_tmaterial3d>(2);
  for (int m = 0; m < 2; m++) {
    materials[m].animationtype = in.byte() % 6;
    materials[m].animationspeed = in.word16() - 0x8000;
    materials[m].animationsizex = in.byte() % 32;
    materials[m].animationsizey = in.byte() % 32;
  }
  scene->nbmaterial3d = 2;
  scene->material3d = materials;
  obj->scn3d = scene;
  static const uint32_t flags[8] = {0,
                                    vk_obj3d_flagclipz,
                                    vk_obj3d_flagclipx | vk_obj3d_flagclipy,
                                    vk_obj3d_flagclipz | vk_obj3d_flaglod,
                                    vk_obj3d_flagfastgeom,
                                    vk_obj3d_flagclipz | vk_obj3d_flagclipx,
                                    vk_obj3d_flaglod,
                                    vk_obj3d_flagclipz | vk_obj3d_flagfastgeom};
  obj->flag = flags[in.byte() & 7];
  // The product is at most 65535 * 256 = 16776960, which fits an int.
  obj->animcount = in.word16() * (in.byte() + 1);
  // At least one point, because the point indices below are taken modulo this count.
  int nbpoint = 1 + in.byte() % 16;
  obj->nbpoint = nbpoint;
  vk_tvector3 *src = block<vk_tvector3>(nbpoint), *dst = block<vk_tvector3>(nbpoint), *dst2d = block<vk_tvector3>(nbpoint);
  for (int i = 0; i < nbpoint; i++) src[i] = {in.value(), in.value(), in.value()};
  obj->pointsrc3d = src;
  obj->pointdst3d = dst;
  obj->pointdst2d = dst2d;
  // The transform record.
  vk_tdrivertransform *t = block<vk_tdrivertransform>(1);
  vk_tmatrix *matrix = block<vk_tmatrix>(1);
  // Each element has an even chance of keeping its identity value; k % 4 == 0 picks 0, 4 and 8,
  // the diagonal. The rest are input values divided by 8.
  for (int k = 0; k < 9; k++) matrix->m[k] = in.byte() < 128 ? (k % 4 == 0 ? 1.0f : 0.0f) : in.value() / 8.0f;
  // The record points at the object's own arrays, so the points transformed here are the ones the
  // submitted faces refer to.
  t->src = src;
  t->dst = dst;
  t->dst2d = dst2d;
  t->matrix = matrix;
  t->nbpoint = nbpoint;
  t->posx = in.value();
  t->posy = in.value();
  // The offset moves small values forward: -28 becomes 72, while a raw float may still land
  // anywhere.
  t->posz = in.value() + 100.0f;
  t->centerx = vk_eng3d_state.centerxf;
  t->centery = vk_eng3d_state.centeryf;
  vk_eng3d_rotatepts2d(t);
  int nbpointface = in.byte() % 24;
  vk_tobj3dpointface *pointface = block<vk_tobj3dpointface>(nbpointface);
  for (int i = 0; i < nbpointface; i++) {
    vk_tobj3dpointface &p = pointface[i];
    // Mostly a valid index; selector bytes from 240 up give -128 to 127 instead, which may be
    // negative or past the last point.
    p.pointindex = in.byte() < 240 ? in.byte() % nbpoint : in.byte() - 128;
    for (int k = 0; k < 4; k++) p.colordst[k] = static_cast<uint8_t>(in.byte());
    for (int k = 0; k < 4; k++) {
      p.coordx[k] = in.value();
      p.coordy[k] = in.value();
    }
  }
  obj->nbpointface = nbpointface;
  obj->pointface = pointface;
  int nbface = in.byte() % 8;
  vk_tobj3dface *faces = block<vk_tobj3dface>(nbface);
  for (int i = 0; i < nbface; i++) {
    vk_tobj3dface &f = faces[i];
    f.flag = static_cast<uint32_t>(in.byte() & 3);
    // Counts run from 0 to 11, so faces with too few points to form a polygon are submitted as
    // well.
    f.nbpoint = static_cast<uint16_t>(in.byte() % 12);
    // The count can reach 5, though only four channels are filled below.
    f.nbchannel = static_cast<uint8_t>(in.byte() % 6);
    for (int c = 0; c < 4; c++) {
      f.render[c] = static_cast<uint8_t>(in.byte());
      // Gives -1 to 2 against two materials, so both ends fall outside the material table.
      f.material[c] = in.byte() % 4 - 1;
      for (int k = 0; k < 4; k++) f.color[c][k] = static_cast<uint8_t>(in.byte());
    }
    f.depth = in.word16() - 100;
    // Adding one avoids a modulo by zero when there are no face points, and lets a face start just
    // past the last one. Even a valid start can run over the end: start 20 with 11 points, out of
    // 23.
    f.firstpointface = in.byte() < 230 ? in.byte() % (nbpointface + 1) : in.byte() - 128;
  }
  obj->nbface = nbface;
  obj->face = faces;

  void (*const submit[4])(vk_tobj3d *, vk_tobj3dface *) = {vk_eng3d_insertobj3dfaces, vk_eng3d_insertobj3dfacenoclip,
                                                            vk_eng3d_insertobj3dfacehw, vk_eng3d_insertobj3dfacehwclip};
  vk_eng3d_begin3d();
  int repeat = 1 + in.byte() % 40;  // enough to run the pools short
  // At most 40 rounds of 7 faces, 280 submissions in one frame; with no faces the frame holds only
  // the fog.
  for (int r = 0; r < repeat; r++)
    for (int i = 0; i < nbface; i++) submit[path](obj, faces + i);
  int fog = in.byte();
  // The same byte picks the fog shape and the depth scale: 0x85 is 133, so 133 % 5 = 3 selects
  // displayboxz and its high bit scales the depth. The largest product, 65535 * 4096, still fits
  // an int.
  int depth = in.word16() * (fog & 0x80 ? 4096 : 1);
  int density = in.byte() - 16;
  switch (fog % 5) {
    case 0:
      vk_fog_display(depth, in.byte() - 8, density, in.word16() - 0x8000, in.byte() - 128, 1, 2, 3);
      break;
    case 1:
      vk_fog_displayboxx(matrix, 0, 0, -50, in.value(), in.value(), in.value(), depth, density, 1, 2, 3);
      break;
    case 2:
      // This box is given a null matrix, where the other shapes that take one get the input's
      // matrix.
      vk_fog_displayboxy(nullptr, 0, 0, -50, in.value(), in.value(), in.value(), depth, density, 1, 2, 3);
      break;
    case 3:
      vk_fog_displayboxz(matrix, 0, 0, -50, in.value(), in.value(), in.value(), depth, density, 1, 2, 3);
      break;
    default:
      vk_fog_displaysphere(matrix, 0, 0, -50, in.value(), depth, density, in.word16(), 1, 2, 3);
      break;
  }
  vk_eng3d_end3d();
  // Checked only after the frame has ended, and before the uninstall while the pools still exist.
  if (vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal) || vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal))
    __builtin_trap();
  // The flag and hooks are put back on every path; clearing a flag that was not set changes
  // nothing.
  vk_eng3d_state.flag &= ~vk_eng3d_flaghardwaretransform;
  vk_eng3d_setrenderhooks(nullptr);
  // These ten blocks were allocated after the count, so each must be released before the check.
  // They are held until the frame has ended because the submitted faces were built from them.
  for (void *p : {static_cast<void *>(scene), static_cast<void *>(obj), static_cast<void *>(materials),
                  static_cast<void *>(src), static_cast<void *>(dst), static_cast<void *>(dst2d),
                  static_cast<void *>(t), static_cast<void *>(matrix), static_cast<void *>(pointface),
                  static_cast<void *>(faces)})
    vk_mem_dealloc(p, VK_HERE);
  vk_eng3d_uninstall();
  vk_fuzz_checkblocks(before, "submit");
  return 0;
}
