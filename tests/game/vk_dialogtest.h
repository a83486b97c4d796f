// Test support of the dialogs: a small world of fake actors behind the dialog module's hooks
// (positions, angles, sight, automatons, fields, message queues, animations and a memory-card
// stream), and a localizer file of subtitle ids written as UTF-16.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/vk_dialog.h"
#include "math/vk_math.h"
#include "sound/vk_localizer.h"

namespace dialogtest {

// One actor of the fake base. Dialogs hold 32-bit references to actors, so the actors lie in low
// memory.
struct actor {
  char name[32];
  float pos[3];
  int ang[3];
  bool hasautomat;
  int life;
  int enabled;
  vk_tfield *field;
  int nextanim;
};

struct message {
  int actor, type, priority, id;
  int slots[16];
};

struct world {
  actor *actors = nullptr;
  int nbactor = 0;
  std::deque<message> messages;
  std::vector<std::pair<int, int>> freed;  // (actor, priority)
  vk_tstream *stream = nullptr;
  int automatmarker = 0;  // an automaton is a word inside its actor
};
inline world g;

inline actor *get(vk_tactor *a) { return reinterpret_cast<actor *>(a); }
inline vk_tactor *as(actor *a) { return reinterpret_cast<vk_tactor *>(a); }
inline int indexof(vk_tactor *a) { return static_cast<int>(get(a) - g.actors); }

// The heading from a to b in angle units, as the dialogs compute it.
inline int heading(const actor &a, const actor &b) {
  return (vk_math_getargument(b.pos[0] - a.pos[0], b.pos[2] - a.pos[2]) + 2048) & 8191;
}
inline float distance(const actor &a, const actor &b) {
  return vk_math_getdistpoint(a.pos[0], a.pos[1], a.pos[2], b.pos[0], b.pos[1], b.pos[2]);
}

inline const vk_tdialoghooks hooks = {
    [](const char *name) -> vk_tactor * {
      for (int i = 0; i < g.nbactor; i++)
        if (vk_str_cmpcase(g.actors[i].name, name) == 0) return as(&g.actors[i]);
      return nullptr;
    },
    [](int index) -> vk_tactor * { return index >= 0 && index < g.nbactor ? as(&g.actors[index]) : nullptr; },
    [](vk_tactor *a) -> vk_tautomat * {
      return get(a)->hasautomat ? reinterpret_cast<vk_tautomat *>(&get(a)->life) : nullptr;
    },
    [](vk_tactor *a) { return get(a)->field; },
    [](vk_tautomat *m) { return *reinterpret_cast<int *>(m); },
    [](vk_tautomat *m) { return reinterpret_cast<int *>(m)[1]; },
    // Sight: within the distance and within anglemax of the actor's own y angle.
    [](vk_tactor *a, vk_tactor *t, float dmin, float dmax, int anglemax, float, float, float, int, int) {
      float d = distance(*get(a), *get(t));
      if (d < dmin || d > dmax) return 0;
      int h = heading(*get(a), *get(t)), y = get(a)->ang[1];
      vk_math_prepinterpolang(&h, &y);
      return std::abs(h - y) <= anglemax ? 1 : 0;
    },
    [](vk_tactor *a, float *x, float *y, float *z) {
      *x = get(a)->pos[0];
      *y = get(a)->pos[1];
      *z = get(a)->pos[2];
    },
    [](vk_tactor *a, int *x, int *y, int *z) {
      *x = get(a)->ang[0];
      *y = get(a)->ang[1];
      *z = get(a)->ang[2];
    },
    [](vk_tactor *a, vk_tactor *b) { return distance(*get(a), *get(b)); },
    [](vk_tactor *a, int priority) { g.freed.push_back({indexof(a), priority}); },
    [](vk_tactor *a, int type, int priority, int id) -> void * {
      g.messages.push_back({indexof(a), type, priority, id, {}});
      return &g.messages.back();
    },
    [](void *m, int slot, int value) { static_cast<message *>(m)->slots[slot] = value; },
    [](vk_tactor *a, int anim) { get(a)->nextanim = anim; },
    [](vk_tactor *, int group) { return 100 + group; },  // the group's one animation
    []() { return g.stream; },
};

// Subtitle ids of the localizer file: name and display time.
struct subtitle {
  const char *name;
  int time;
};
inline const subtitle subtitles[] = {{"hello", 3000}, {"again", 1000}, {"bye", 500}, {"secret", 700}, {"one", 10}};

inline std::vector<uint8_t> utf16(const std::string &text) {
  std::vector<uint8_t> b = {0xff, 0xfe};
  for (unsigned char c : text) b.push_back(c), b.push_back(0);
  return b;
}

inline std::string writefile(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::string path = vk_testmaterial::cachedirectory() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A fixture with the localizer holding the subtitles, the stream module, the dialog table and a
// base of fake actors: the player (index 0) and the guards.
class DialogFixture : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_localizer_install();
    std::string text;
    for (const subtitle &s : subtitles) text += std::string(s.name) + " \"\" \"" + s.name + " text\" " + std::to_string(s.time) + "\r\n";
    vk_localizer_load(writefile("dialog.loc", utf16(text)).c_str());
    g = world();
    g.nbactor = 5;
    g.actors = static_cast<actor *>(vk_driver_lowalloc(sizeof(actor) * g.nbactor));
    const char *names[] = {"player", "guard", "guard2", "merchant", "statue"};
    for (int i = 0; i < g.nbactor; i++) {
      g.actors[i] = actor();
      vk_str_copy(g.actors[i].name, names[i]);
      g.actors[i].life = 100;
      g.actors[i].enabled = 1;
      g.actors[i].nextanim = -1;
    }
    g.stream = vk_stream_new();
    vk_dialog_sethooks(&hooks);
    vk_dialog_install();
  }
  void TearDown() override {
    vk_dialog_uninstall();
    vk_dialog_sethooks(nullptr);
    for (int i = 0; i < g.nbactor; i++) vk_field_free(g.actors[i].field);
    vk_driver_lowfree(g.actors);
    vk_stream_free(g.stream);
    g = world();
    vk_localizer_uninstall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    VkEngineTest::TearDown();
  }
  // Places actor i at (x, 0, z) facing actor j (or at its own angle when j is -1).
  static void place(int i, float x, float z, int facing = -1) {
    g.actors[i].pos[0] = x;
    g.actors[i].pos[2] = z;
    if (facing >= 0) g.actors[i].ang[1] = heading(g.actors[i], g.actors[facing]);
  }
  static int id(const char *name) { return vk_localizer_getnamedid(name); }
};

}  // namespace dialogtest
