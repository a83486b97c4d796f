// 3D object edits: a scene of two objects (points, triangles, normals and morph frames from the
// input) is edited by a stream of operations chosen by the input (points, faces, face points,
// channels, colours, keys, morph frames, whole animations, with indices and values as they come),
// queried, run through the frame road with every effect, and casts its shadows. Nothing may read
// or write outside the object's arrays, the pools must be empty after the frame, and no engine
// block may be left once the objects are freed.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_memarray.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_shadow3d.h"
#include "screen/vk_screen.h"
#include "vk_fuzz.h"

namespace {

constexpr int kmaxframes = 1 << 12;

struct reader : vk_fuzzinput {
  float real() {
    uint32_t w = static_cast<uint32_t>(byte() | byte() << 8 | byte() << 16) | static_cast<uint32_t>(byte()) << 24;
    float f;
    memcpy(&f, &w, 4);
    return f;
  }
  // Mostly a small number, sometimes raw bits (not-a-number and infinities included).
  float value() {
    int kind = byte();
    if (kind < 220) return static_cast<float>(static_cast<int8_t>(byte())) * (kind & 7 ? 0.5f : 40.0f);
    return real();
  }
  // An index near the list's bounds: -1, inside, at or just past the end.
  int index(int count) { return byte() % (count + 3) - 1; }
};

void run(reader &in, vk_tscn3d *scene) {
  vk_tobj3d *objs = scene->obj3d;
  int rounds = in.byte() + 1;
  for (int r = 0; r < rounds && in.size > 0; r++) {
    vk_tobj3d *o = objs + (in.byte() & 1), *other = objs + (in.byte() & 1);
    float x, y, z, u, v, box[6];
    int a, b, c, d;
    vk_tquatern q;
    switch (in.byte() % 40) {
      case 0: vk_obj3d_insertpoint(o, in.value(), in.value(), in.value()); break;
      case 1: vk_obj3d_deletepoint(o, in.index(o->nbpoint)); break;
      case 2: vk_obj3d_setpointsrc3d(o, in.index(o->nbpoint), in.value(), in.value(), in.value()); break;
      case 3: vk_obj3d_insertface(o, in.index(o->nbpoint), in.index(o->nbpoint), in.index(o->nbpoint)); break;
      case 4: vk_obj3d_deleteface(o, in.index(o->nbface)); break;
      case 5: vk_obj3d_deletefacepoint(o, in.index(o->nbface), in.index(4)); break;
      case 6: vk_obj3d_setfacerender(o, in.index(o->nbface), in.index(4), in.byte() - 2); break;
      case 7: vk_obj3d_setfacenbchannel(o, in.index(o->nbface), in.index(5)); break;
      case 8: vk_obj3d_setfaceeffectchannel(o, in.index(o->nbface), in.index(5)); break;
      case 9: vk_obj3d_setfacecolor(o, in.index(o->nbface), in.index(4), in.byte(), in.byte(), in.byte(), in.word16()); break;
      case 10: vk_obj3d_setfacematerial(o, in.index(o->nbface), in.index(4), in.index(3)); break;
      case 11: vk_obj3d_setpointfacecoordmap(o, in.index(o->nbface), in.index(4), in.index(4), in.value(), in.value()); break;
      case 12: vk_obj3d_setpointfacecolor(o, in.index(o->nbface), in.index(4), in.byte(), in.byte(), in.byte(), in.byte()); break;
      case 13:
        q = {in.value(), in.value(), in.value(), in.value(), in.value(), in.value(), in.value()};
        vk_obj3d_insertquaternanim(o, in.index(o->nbquaternanim), &q);
        break;
      case 14:
        q = {in.value(), in.value(), in.value(), in.value(), in.value(), in.value(), in.value()};
        vk_obj3d_setindexedquaternanim(o, in.index(o->nbquaternanim), &q);
        break;
      case 15: vk_obj3d_deletequaternanim(o, in.index(o->nbquaternanim)); break;
      case 16: vk_obj3d_insertmorphanim(o, in.index(o->nbmorphanim)); break;
      case 17: vk_obj3d_insertmorphanimobj3d(o, in.index(o->nbmorphanim), in.byte() < 20 ? nullptr : other); break;
      case 18: vk_obj3d_setindexedmorphanim(o, in.index(o->nbmorphanim), in.index(o->nbpoint), in.value(), in.value(), in.value()); break;
      case 19: vk_obj3d_deletemorphanim(o, in.index(o->nbmorphanim), in.byte() % 4); break;
      case 20:
        // An object inserted into itself doubles its frames: a few hundred rounds would ask for more
        // memory than there is, which the memory manager treats as fatal. Kept to a size a real
        // animation has.
        if (o->nbquaternanim + other->nbquaternanim <= kmaxframes && o->nbmorphpoint + other->nbmorphpoint <= kmaxframes * 12)
          vk_obj3d_insertanim(o, in.index(o->nbquaternanim), other);
        break;
      case 21: vk_obj3d_deleteanim(o, in.index(o->nbquaternanim), in.byte() % 4); break;
      case 22: vk_obj3d_freeanim(o); break;
      case 23: vk_obj3d_freemorphanim(o); break;
      case 24: vk_obj3d_makepointer(o, scene); break;
      case 25: vk_obj3d_setnormalsrc(o, in.index(o->nbnormal), in.value(), in.value(), in.value()); break;
      case 26: vk_obj3d_getnormalface(o, in.index(o->nbface), &x, &y, &z); break;
      case 27: vk_obj3d_getnormalfacepoint(o, in.index(o->nbface), in.index(4), &x, &y, &z); break;
      case 28: vk_obj3d_testcol3dinsidesrc(o, in.value(), in.value(), in.value()); break;
      case 29: vk_obj3d_testcol3dinsidedst(o, in.value(), in.value(), in.value()); break;
      case 30: vk_obj3d_calculatebox(o, &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]); break;
      case 31: vk_obj3d_getfacecenter(o, in.index(o->nbface), &x, &y, &z); break;
      case 32: vk_obj3d_getpointface(o, in.index(o->nbface), in.index(4), &x, &y, &z); break;
      case 33: vk_obj3d_getpointfacecoordmap(o, in.index(o->nbface), in.index(4), in.index(4), &u, &v); break;
      case 34: vk_obj3d_getfacecolor(o, in.index(o->nbface), in.index(4), &a, &b, &c, &d); break;
      case 35: vk_obj3d_getindexedmorphanim(o, in.index(o->nbmorphanim), in.index(o->nbpoint), &x, &y, &z); break;
      case 36: vk_obj3d_getindexedquaternanim(o, in.index(o->nbquaternanim), &q); break;
      case 37: vk_obj3d_setpointdst3d(o, in.index(o->nbpoint), in.value(), in.value(), in.value()); break;
      case 38: vk_obj3d_setfaceflag(o, in.index(o->nbface), in.byte() & 3); break;
      default: o->flag ^= 1u << (in.byte() % 26); break;
    }
  }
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
  int before = vk_fuzz_blocks();
  vk_eng3d_install(0, 90);
  reader in;
  in.data = data;
  in.size = size;
  vk_tscn3d *scene = static_cast<vk_tscn3d *>(vk_mem_clearalloc(sizeof(vk_tscn3d), VK_HERE));
  vk_tobj3d *objs = static_cast<vk_tobj3d *>(vk_mem_clearalloc(2 * sizeof(vk_tobj3d), VK_HERE));
  vk_tmaterial3d *materials = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(3 * sizeof(vk_tmaterial3d), VK_HERE));
  for (int m = 0; m < 3; m++) {
    materials[m].animationtype = in.byte() % 6;
    materials[m].animationspeed = in.word16();
    materials[m].animationnext = in.byte() % 6 - 2;
  }
  scene->nbobj3d = 2;
  scene->obj3d = objs;
  scene->nbmaterial3d = 3;
  scene->material3d = materials;
  // The objects: points, triangles, sometimes normals, then bound to the scene.
  for (int k = 0; k < 2; k++) {
    vk_tobj3d *o = objs + k;
    o->parent = -1;
    int n = in.byte() % 12;
    for (int i = 0; i < n; i++) vk_obj3d_insertpoint(o, in.value(), in.value(), in.value() + 40.0f);
    int faces = in.byte() % 10;
    for (int f = 0; f < faces; f++) vk_obj3d_insertface(o, in.index(n), in.index(n), in.index(n));
    if (in.byte() & 1 && n > 0) {
      vk_ref<void> p = nullptr;
      o->normalsrc = static_cast<vk_tvector3 *>(vk_array_insertblock(&o->nbnormal, &p, sizeof(vk_tvector3), 0, n, VK_HERE));
      for (int i = 0; i < n; i++) o->normalsrc[i] = {in.value(), in.value(), in.value()};
    }
    vk_obj3d_computesphere(o);
    vk_obj3d_makepointer(o, scene);
  }
  reader *input = &in;
  run(*input, scene);
  // A frame: the road with every effect, then both shadows.
  vk_tobj3droad road = {};
  road.count = static_cast<uint32_t>(in.word16()) * 977u;
  road.previouscount = road.count - static_cast<uint32_t>(in.byte());
  road.morphspeed = static_cast<uint32_t>(in.word16()) << (in.byte() % 16);
  road.camerapos = {in.value(), in.value(), in.value()};
  road.envlightcolor[0] = in.value();
  road.nbmaterial3d = 3;
  road.material3d = materials;
  vk_eng3d_begin3d();
  for (int k = 0; k < 2; k++) {
    vk_tobj3d *o = objs + k;
    o->flag |= vk_obj3d_flagenvlight | vk_obj3d_flagenvmap | vk_obj3d_flagrefmap | vk_obj3d_flagabsmap |
               vk_obj3d_flaganimatedmaterial;
    vk_math_matrixsetidentity(&o->matrix);
    vk_math_matrixsetidentity(&o->absmatrix);
    o->posdst = {in.value(), in.value(), in.value() + 50.0f};
    o->sphereposdst = o->spherepos;
    o->animcount = in.word16();
    vk_obj3d_frameroad(&road, o, in.byte() < 128 ? -1.0f : 0.5f);
  }
  vk_shadow3d_setprecision(in.value());
  vk_shadow3d_projectsrc(0, 0, 0, nullptr, in.index(2), scene, 0, 10, 0, in.value(), -1, in.value(), 0, -40, 50, 1000);
  vk_shadow3d_projectdst(0, 0, 0, nullptr, scene, 0, 10, 0, in.value(), -1, in.value(), in.value(), -40, 50, 1000);
  vk_eng3d_end3d();
  if (vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal) || vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal))
    __builtin_trap();
  for (int k = 0; k < 2; k++) vk_obj3d_freearrays(objs + k);
  for (void *p : {static_cast<void *>(scene), static_cast<void *>(objs), static_cast<void *>(materials)})
    vk_mem_dealloc(p, VK_HERE);
  vk_eng3d_uninstall();
  vk_fuzz_checkblocks(before, "obj3dedit");
  return 0;
}
