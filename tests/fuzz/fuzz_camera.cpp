// The game camera driven by the input's bytes: each byte pair picks an operation and its argument
// (settings with values out of range, not-a-number and infinite floats included, shocks, every
// message kind on a path or an actor, kills, the actor's moves through fixed cameras' event boxes,
// the frame time) with a camera frame between operations; then the camera is uninstalled and every
// block must be back, the path and the actor with no reference left.
#include <cmath>
#include <cstring>
#include <limits>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "game/vk_camera.h"
#include "game/vk_eventbox.h"
#include "game/vk_path.h"
#include "vk_fuzz.h"

namespace {

// Stands in for the engine's actor: the hooks hand out its address cast to vk_tactor and turn it
// back with get(), so its layout matters to this file's hooks alone.
struct actor {
  char name[32];
  vk_tfield *field;
  // previous is the position before the last walk; the event box hook tests the move from it to
  // pos.
  float pos[3], previous[3];
  int ang[3];
  // Counts references taken less those given back, plus a multiple of 200 that operation 37 adds
  // or removes.
  int refs;
};
actor *g_actors = nullptr;  // the player and a fixed camera
vk_teventbox *g_box = nullptr;
float g_campos[3];
int g_camang[3];
int g_frametime = 14;

actor *get(vk_tactor *a) { return reinterpret_cast<actor *>(a); }

// The entries are matched by position, so their order must be that of vk_tcamerahooks, and a null
// entry holds the place of a hook not supplied. The lambdas ignore the base they are given and
// work on the globals above.
const vk_tcamerahooks hooks = {
    nullptr,
    [](vk_tbase *) { return 2; },
    [](vk_tbase *, int i) { return reinterpret_cast<vk_tactor *>(&g_actors[i]); },
    [](vk_tbase *, const char *name) { return vk_str_cmpcase(name, "box") == 0 ? g_box : nullptr; },
    [](vk_tbase *, float *x, float *y, float *z) { *x = g_campos[0], *y = g_campos[1], *z = g_campos[2]; },
    [](vk_tbase *, float x, float y, float z) { g_campos[0] = x, g_campos[1] = y, g_campos[2] = z; },
    [](vk_tbase *, int *x, int *y, int *z) { *x = g_camang[0], *y = g_camang[1], *z = g_camang[2]; },
    [](vk_tbase *, int x, int y, int z) { g_camang[0] = x, g_camang[1] = y, g_camang[2] = z; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](vk_tbase *, int id, float sx, float sy, float sz, float r, float *ex, float *ey, float *ez, float *nx,
       float *ny, float *nz, int) { return vk_eventbox_testcol3dcylinder(g_box, id, sx, sy, sz, r, ex, ey, ez, nx, ny, nz); },
    [](vk_tbase *, int id, float sx, float sy, float sz, float r, float *ex, float *ey, float *ez, float *nx,
       float *ny, float *nz, int) { return vk_eventbox_testcol3dsphere(g_box, id, sx, sy, sz, r, ex, ey, ez, nx, ny, nz); },
    [](vk_tactor *a) { return get(a)->name; },
    [](vk_tactor *a) { return get(a)->field; },
    [](vk_tactor *a) { return get(a)->refs > 100 ? reinterpret_cast<vk_tautomat *>(a) : nullptr; },
    [](vk_tactor *a, float *x, float *y, float *z) { *x = get(a)->pos[0], *y = get(a)->pos[1], *z = get(a)->pos[2]; },
    [](vk_tactor *a, int *x, int *y, int *z) { *x = get(a)->ang[0], *y = get(a)->ang[1], *z = get(a)->ang[2]; },
    [](vk_tactor *a, float *x, float *y, float *z) {
      // Operations 17 and 21 queue a null actor when the argument is even, so this hook answers
      // with the origin; the other actor hooks dereference their argument unchecked.
      if (a == nullptr) {
        *x = *y = *z = 0.0f;
        return;
      }
      *x = get(a)->pos[0], *y = get(a)->pos[1], *z = get(a)->pos[2];
    },
    [](vk_tactor *a, int *x, int *y, int *z) { *x = get(a)->ang[0], *y = get(a)->ang[1], *z = get(a)->ang[2]; },
    [](vk_tactor *a, int *x, int *y, int *z) { *x = get(a)->ang[2], *y = get(a)->ang[1], *z = get(a)->ang[0]; },
    [](vk_tactor *a, vk_teventbox *b, float r) {
      // Tests the whole step rather than the end point, which is why operation 31 must save pos
      // before changing it.
      const actor *p = get(a);
      return vk_eventbox_test(b, p->previous[0], p->previous[1], p->previous[2], p->pos[0], p->pos[1], p->pos[2], r);
    },
    [](vk_tactor *a) { get(a)->refs++; },
    [](vk_tactor *a) { get(a)->refs--; },
    [](vk_tautomat *) { return -10.0f; },
    []() { return g_frametime; },
};

// A float of the argument byte: ordinary values, then zero, huge, infinite and not-a-number ones.
float value(int a) {
  // The low three bits choose the kind: 1 gives infinity, 2 not-a-number, while 4 to 7 fall to the
  // formula, so 4 gives 4 * 37 - 4000 = -3852 and 255 gives 5435.
  switch (a & 7) {
    case 0: return 0.0f;
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return std::numeric_limits<float>::quiet_NaN();
    case 3: return 3e38f;
    default: return static_cast<float>(a * 37 - 4000);
  }
}
// An integer chosen by the low two bits: 4 gives 4 * 131 - 9000 = -8476, 3 stays 3. Callers shift
// the argument to mix kinds in one call: for 6, word(a) is the smallest int and word(a >> 2) the
// largest.
int word(int a) {
  switch (a & 3) {
    case 0: return a * 131 - 9000;
    case 1: return std::numeric_limits<int>::max();
    case 2: return std::numeric_limits<int>::min();
    default: return a;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  // Taken before the first allocation, so that everything allocated below has to be freed before
  // the final check.
  int before = vk_fuzz_blocks();
  g_actors = static_cast<actor *>(vk_driver_lowalloc(2 * sizeof(actor)));
  // Zeroing also leaves the player without a field and both reference counts at 0, which the check
  // at the end relies on.
  std::memset(g_actors, 0, 2 * sizeof(actor));
  vk_str_copy(g_actors[0].name, "player");
  vk_str_copy(g_actors[1].name, "FixedCamera_1");
  g_actors[1].field = vk_field_new();
  // The key carries "box", the one name that the event box hook resolves to g_box.
  vk_field_insertkey(g_actors[1].field, "eventbox0", "box", "");
  g_box = vk_eventbox_new();
  vk_eventbox_setname(g_box, "box");
  vk_eventbox_setsize(g_box, 50, 50, 50);
  vk_eventbox_enable(g_box);
  // These globals outlive a call, so they are reset to make each input start from the same state.
  std::memset(g_campos, 0, sizeof g_campos);
  std::memset(g_camang, 0, sizeof g_camang);
  g_frametime = 14;
  vk_tpath *path = vk_path_new();
  // Needed on every input, since the end of the previous one cleared the hooks.
  vk_camera_sethooks(&hooks);
  void *base = vk_driver_lowalloc(16);
  vk_camera_install(static_cast<vk_tbase *>(base));
  vk_tactor *player = reinterpret_cast<vk_tactor *>(&g_actors[0]);
  vk_fuzzinput in{data, size};
  int angx, angy, angz;
  while (in.size > 0) {
    // The two reads happen in this order, operation first. The remainders 38 and 39 match no case
    // and just run a frame.
    int op = in.byte(), a = in.byte();
    switch (op % 40) {
      case 0: vk_camera_install(static_cast<vk_tbase *>(base)); break;
      case 1: vk_camera_setparentactor(player); break;
      // Gives modes from -1 to 3.
      case 2: vk_camera_setmode(a % 5 - 1); break;
      case 3: vk_camera_setinertiapos(value(a)); break;
      case 4: vk_camera_setinertiaang(value(a)); break;
      case 5: vk_camera_setfov(word(a)); break;
      case 6: vk_camera_setheight(value(a)); break;
      case 7: vk_camera_setdistance(value(a)); break;
      case 8: vk_camera_setcolcylinder(value(a)); break;
      case 9: vk_camera_setcolsphere(value(a)); break;
      case 10: vk_camera_setcurrentang(word(a), word(a >> 2), a); break;
      case 11: vk_camera_setoffsetang(word(a), word(a >> 2), a); break;
      case 12: vk_camera_shock(word(a), value(a >> 1), value(a >> 3)); break;
      case 13: vk_camera_pushmessagesetcurrent(value(a), value(a >> 1), value(a >> 2), word(a), a, -a); break;
      case 14: vk_camera_pushmessagerotate(word(a), a * 100, 0, word(a >> 2)); break;
      case 15: vk_camera_pushmessagefreeinterpolate(value(a), value(a + 3), 0, word(a >> 1)); break;
      case 16: vk_camera_pushmessagetargetinterpolate(value(a), 0, 1, value(a >> 1), 2, 3, word(a >> 2)); break;
      case 17: vk_camera_pushmessageactorinterpolate(value(a), 0, 0, a & 1 ? player : nullptr, word(a >> 1)); break;
      case 18: vk_camera_pushmessagerotateinterpolate(0, value(a), 0, word(a), 1, 2, word(a >> 1)); break;
      case 19: vk_camera_pushmessagefreepath(path); break;
      case 20: vk_camera_pushmessagetargetpath(path, value(a), 0, 0); break;
      case 21: vk_camera_pushmessageactorpath(path, a & 1 ? player : nullptr); break;
      case 22: vk_camera_pushmessagewait(word(a)); break;
      case 23: vk_camera_pushmessageshock(word(a), value(a >> 1), value(a >> 2)); break;
      case 24: vk_camera_pushmessagereturn(word(a)); break;
      case 25: vk_camera_pushmessagelockbase(); break;
      case 26: vk_camera_pushmessageunlockbase(); break;
      case 27: vk_camera_killnextmessage(); break;
      case 28: vk_camera_killallmessage(); break;
      case 29: (a & 1 ? vk_camera_enable : vk_camera_disable)(); break;
      // The value stays for the following frames until another operation 30, and may be negative
      // or the largest int.
      case 30: g_frametime = word(a); break;
      case 31: {  // the player walks, through the fixed camera's box or not
        actor &p = g_actors[0];
        // The old position must be saved before pos changes. An argument of 128 puts the player at
        // x 0 and z 0 and sets ang[2] to 128 * 131 - 9000 = 7768.
        std::memcpy(p.previous, p.pos, sizeof p.pos);
        p.pos[0] = value(a), p.pos[2] = static_cast<float>(a - 128);
        p.ang[a % 3] = word(a);
        break;
      }
      case 32: vk_path_insertkey(path, a % 4); break;
      // Can name a key that operation 32 has not inserted yet.
      case 33: vk_path_setkey(path, a % 4, value(a), value(a >> 1), 0, word(a), 0, 0); break;
      case 34: vk_path_setanimationspeed(path, word(a)); break;
      case 35: vk_camera_getcurrentang(&angx, &angy, &angz); break;
      // The loop goes on after this, so later operations and frames meet an uninstalled camera
      // until operation 0 installs it again.
      case 36: vk_camera_uninstall(); break;
      // Steps of 200 push refs across the limit of 100 in the automaton hook without changing refs
      // % 200: two held references become 202, still 2 at the end.
      case 37: g_actors[0].refs += a & 1 ? 200 : -200; break;  // an automaton or not
      default: break;
    }
    vk_camera_manage();
  }
  // Runs while the hooks are still set, because references to the actor are given back through
  // them. The hooks are cleared before the actors and the box they reach are freed.
  vk_camera_uninstall();
  vk_camera_sethooks(nullptr);
  // Read before the path and the actors are freed; the remainder drops the offset of operation 37,
  // also when it is negative.
  const bool held = vk_path_getref(path) != 0 || (g_actors[0].refs % 200) != 0;
  vk_path_free(path);
  vk_eventbox_free(g_box);
  vk_field_free(g_actors[1].field);
  vk_driver_lowfree(g_actors);
  vk_driver_lowfree(base);
  if (held) __builtin_trap();  // a reference the queue took was not given back
  vk_fuzz_checkblocks(before, "camera");
  return 0;
}
