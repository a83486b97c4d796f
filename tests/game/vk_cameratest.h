// Test support of the game camera: a small level behind the camera's hooks (the base's camera
// pose, its field, fake actors in low memory with positions, angles, head angles, automatons and
// fields, real event boxes for the fixed cameras and the walls of the third-person sweeps), the
// driver's frame time pinned to a value the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "game/vk_camera.h"
#include "game/vk_eventbox.h"

namespace cameratest {

// One actor of the fake base. The camera holds 32-bit references to actors, so they lie in low
// memory.
struct actor {
  char name[64];
  vk_tfield *field;
  float firstpos[3], pos[3], previous[3];
  int firstang[3], ang[3], headang[3];
  int hasautomat;
  float headheight;
  int refs;  // references taken by queued messages
};

struct level {
  float campos[3] = {0, 0, 0};
  int camang[3] = {0, 0, 0};
  vk_tfield *field = nullptr;
  actor *actors = nullptr;
  int nbactor = 0;
  std::vector<vk_teventbox *> boxes;  // the base's event boxes (triggers and walls)
  int locked = 0;
  int frametime = 14;
  void *base = nullptr;  // the base's address: a low block of its own
};
inline level g;

inline actor *get(vk_tactor *a) { return reinterpret_cast<actor *>(a); }
inline vk_tactor *as(actor *a) { return reinterpret_cast<vk_tactor *>(a); }
inline vk_tbase *base() { return static_cast<vk_tbase *>(g.base); }

inline void copy3(float *d, const float *s) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; }
inline void copy3(int *d, const int *s) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; }

// The level's sweeps: every solid event box in turn corrects the end.
template <int (*test)(vk_teventbox *, int, float, float, float, float, float *, float *, float *, float *, float *,
                      float *)>
int sweep(vk_tbase *, int id, float sx, float sy, float sz, float r, float *ex, float *ey, float *ez, float *nx,
          float *ny, float *nz, int) {
  int hit = 0;
  *nx = *ny = *nz = 0.0f;
  for (vk_teventbox *b : g.boxes) {
    if (vk_eventbox_getcollisionid(b) == 0) continue;
    float n[3];
    float e[3] = {*ex, *ey, *ez};
    if (test(b, id, sx, sy, sz, r, &e[0], &e[1], &e[2], &n[0], &n[1], &n[2])) {
      hit = 1;
      *ex = e[0], *ey = e[1], *ez = e[2];
      *nx = n[0], *ny = n[1], *nz = n[2];
    }
  }
  return hit;
}

inline const vk_tcamerahooks hooks = {
    [](vk_tbase *) { return g.field; },
    [](vk_tbase *) { return g.nbactor; },
    [](vk_tbase *, int i) -> vk_tactor * { return i >= 0 && i < g.nbactor ? as(&g.actors[i]) : nullptr; },
    [](vk_tbase *, const char *name) -> vk_teventbox * {
      for (vk_teventbox *b : g.boxes)
        if (vk_str_cmpcase(vk_eventbox_getname(b), name) == 0) return b;
      return nullptr;
    },
    [](vk_tbase *, float *x, float *y, float *z) { *x = g.campos[0], *y = g.campos[1], *z = g.campos[2]; },
    [](vk_tbase *, float x, float y, float z) { g.campos[0] = x, g.campos[1] = y, g.campos[2] = z; },
    [](vk_tbase *, int *x, int *y, int *z) { *x = g.camang[0], *y = g.camang[1], *z = g.camang[2]; },
    [](vk_tbase *, int x, int y, int z) { g.camang[0] = x, g.camang[1] = y, g.camang[2] = z; },
    nullptr,  // the follow and target placements of the camera module
    nullptr,
    [](vk_tbase *) { g.locked = 1; },
    [](vk_tbase *) { g.locked = 0; },
    sweep<vk_eventbox_testcol3dcylinder>,
    [](vk_tbase *, int id, float sx, float sy, float sz, float r, float *ex, float *ey, float *ez, float *nx,
       float *ny, float *nz, int) {
      // The sphere stands at the start: each solid box pushes it out in turn.
      int hit = 0;
      float p[3] = {sx, sy, sz};
      *nx = *ny = *nz = 0.0f;
      for (vk_teventbox *b : g.boxes) {
        if (vk_eventbox_getcollisionid(b) == 0) continue;
        float e[3], n[3];
        if (vk_eventbox_testcol3dsphere(b, id, p[0], p[1], p[2], r, &e[0], &e[1], &e[2], &n[0], &n[1], &n[2])) {
          hit = 1;
          copy3(p, e);
          *nx = n[0], *ny = n[1], *nz = n[2];
        }
      }
      *ex = p[0], *ey = p[1], *ez = p[2];
      return hit;
    },
    [](vk_tactor *a) { return get(a)->name; },
    [](vk_tactor *a) { return get(a)->field; },
    [](vk_tactor *a) -> vk_tautomat * {
      return get(a)->hasautomat ? reinterpret_cast<vk_tautomat *>(&get(a)->headheight) : nullptr;
    },
    [](vk_tactor *a, float *x, float *y, float *z) { *x = get(a)->firstpos[0], *y = get(a)->firstpos[1], *z = get(a)->firstpos[2]; },
    [](vk_tactor *a, int *x, int *y, int *z) { *x = get(a)->firstang[0], *y = get(a)->firstang[1], *z = get(a)->firstang[2]; },
    [](vk_tactor *a, float *x, float *y, float *z) {
      if (a == nullptr) {
        *x = *y = *z = 0.0f;
        return;
      }
      *x = get(a)->pos[0], *y = get(a)->pos[1], *z = get(a)->pos[2];
    },
    [](vk_tactor *a, int *x, int *y, int *z) { *x = get(a)->ang[0], *y = get(a)->ang[1], *z = get(a)->ang[2]; },
    [](vk_tactor *a, int *x, int *y, int *z) { *x = get(a)->headang[0], *y = get(a)->headang[1], *z = get(a)->headang[2]; },
    [](vk_tactor *a, vk_teventbox *b, float r) {
      const actor *p = get(a);
      return vk_eventbox_test(b, p->previous[0], p->previous[1], p->previous[2], p->pos[0], p->pos[1], p->pos[2], r);
    },
    [](vk_tactor *a) { get(a)->refs++; },
    [](vk_tactor *a) { get(a)->refs--; },
    [](vk_tautomat *m) { return *reinterpret_cast<float *>(m); },
    []() { return g.frametime; },
};

// A fixture with a base of fake actors (the player at index 0), the camera's hooks and no camera
// installed, over the engine's fixture or one of its kind.
template <typename Base = VkEngineTest>
class CameraFixtureOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    g = level();
    g.base = vk_driver_lowalloc(16);
    g.field = vk_field_new();
    vk_camera_sethooks(&hooks);
    addactors({"player"});
  }
  void TearDown() override {
    vk_camera_uninstall();
    vk_camera_sethooks(nullptr);
    freeactors();
    for (vk_teventbox *b : g.boxes) vk_eventbox_free(b);
    vk_field_free(g.field);
    vk_driver_lowfree(g.base);
    g = level();
    Base::TearDown();
  }
  static void freeactors() {
    for (int i = 0; i < g.nbactor; i++) vk_field_free(g.actors[i].field);
    if (g.actors) vk_driver_lowfree(g.actors);
    g.actors = nullptr;
    g.nbactor = 0;
  }
  static void addactors(const std::vector<std::string> &names) {
    freeactors();
    g.nbactor = static_cast<int>(names.size());
    g.actors = static_cast<actor *>(vk_driver_lowalloc(sizeof(actor) * g.nbactor));
    for (int i = 0; i < g.nbactor; i++) {
      g.actors[i] = actor();
      vk_str_copy(g.actors[i].name, names[i].c_str());
    }
  }
  static actor &player() { return g.actors[0]; }
  // A field key of the actor (the field made on first use).
  static void setkey(actor &a, const char *key, const char *value) {
    if (a.field == nullptr) a.field = vk_field_new();
    setkey(a.field, key, value);
  }
  static void setkey(vk_tfield *field, const char *key, const char *value) {
    if (vk_field_getkeyindex(field, key) < 0) vk_field_insertkey(field, key, value, "");
    else vk_field_setnamedkeyvalue(field, key, value);
  }
  // An event box of the base: a cube of half size h at the point; collision id 0 makes a trigger.
  static vk_teventbox *addbox(const char *name, float x, float y, float z, float h, int collisionid = 0) {
    vk_teventbox *b = vk_eventbox_new();
    vk_eventbox_setname(b, name);
    vk_eventbox_setfirstpos(b, x, y, z);
    vk_eventbox_setsize(b, h, h, h);
    vk_eventbox_setcollisionid(b, collisionid);
    vk_eventbox_enable(b);
    g.boxes.push_back(b);
    return b;
  }
  // Moves the actor: its last movement runs from where it stood.
  static void moveto(actor &a, float x, float y, float z) {
    copy3(a.previous, a.pos);
    a.pos[0] = x, a.pos[1] = y, a.pos[2] = z;
  }
  static void install() {
    ASSERT_EQ(vk_camera_install(base()), 1);
    vk_camera_setparentactor(as(&player()));
  }
};

using CameraFixture = CameraFixtureOn<>;

}  // namespace cameratest
