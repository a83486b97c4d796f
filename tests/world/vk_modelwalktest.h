// The model walk of the window tests (fixtures/modelwalk.txt): a yard with walls and a pillar over
// a collision mesh of a gentle slope, a model of two squares with three levels, welds, the clips
// "walk" and "run" and groups of the same names, and the program's frames made here with the same
// calls on a console screen.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/vk_dsp.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "game/vk_base.h"
#include "screen/vk_screen.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_model.h"
#include "world/vk_skin.h"
#include "world/vk_worlddisplaytest.h"

namespace vk_modelwalktest {

// Every face of the objects a colour of its own, from seed on.
inline void colour(std::vector<chunk3dtool::scenobject> &objects, int seed) {
  int n = seed;
  for (chunk3dtool::scenobject &o : objects)
    for (chunk3dtool::scenface &f : o.faces) {
      n++;
      const uint8_t c[4] = {255, static_cast<uint8_t>(40 + (n * 67) % 200), static_cast<uint8_t>(40 + (n * 31) % 200),
                            static_cast<uint8_t>(40 + (n * 97) % 200)};
      std::memcpy(f.color[0], c, 4);
    }
}

// The ground under the walk: heights rising along x and falling along z.
inline float height(float x, float z) { return 0.05f * x - 0.03f * z; }

// One sector: a floor slab whose top is y 0, walls behind and to the left, a pillar; the
// collision mesh covers x and z from -6 to 6 in cells of 2 (the walk leaves it at x 6).
inline chunk3dtool::world yard() {
  using vk_worlddisplaytest::box;
  chunk3dtool::world w;
  w.name = "yard";
  std::vector<chunk3dtool::scenobject> o = {box("floor", 0, -0.5f, 0, 10, 0.5f, 10), box("back", 0, 2, -10, 10, 2, 0.2f),
                                            box("left", -10, 2, 0, 0.2f, 2, 10), box("pillar", 3, 1.5f, -3, 0.6f, 1.5f, 0.6f)};
  colour(o, 0);
  w.sectors.push_back(vk_worlddisplaytest::sector("yard", o));
  w.fcol = chunk3dtool::fcol(chunk3dtool::gridmesh(6, 2.0f, -6.0f, -6.0f, height));
  return w;
}

// Two squares standing 1.2 above their place, "body" and "arm" 4 apart along x; on level 0 with
// 12 keys that slide them along x and turn them about y, two-sided; welds on levels 0 and 1 join
// the body's right corners to the arm's left ones. Clips: "walk" (frames 0-5, full blend) and
// "run" (6-11, half blend); groups "walk" and "run".
inline chunk3dtool::modelchunk walker() {
  chunk3dtool::modelchunk m;
  m.name = "walker";
  for (int level = 0; level < 3; level++) {
    chunk3dtool::scene s =
        level == 2 ? chunk3dtool::keyedsquares({"body"}, 0) : chunk3dtool::keyedsquares({"body", "arm"}, level ? 0 : 12);
    for (size_t i = 0; i < s.objects.size(); i++) {
      chunk3dtool::scenobject &o = s.objects[i];
      o.pos[1] = 1.2f;
      for (chunk3dtool::scenface &f : o.faces) f.flag = vk_obj3dface_flagtwosided;
      for (size_t k = 0; k < o.keys.size(); k++) {
        chunk3dtool::scenkey &key = o.keys[k];
        key.w[1] = 1.2f;
        const float angle = 0.2f * static_cast<float>(k) * (i ? -1.0f : 1.0f);
        key.w[4] = std::sin(angle);
        key.w[6] = std::cos(angle);
      }
    }
    colour(s.objects, 40 + 10 * level);
    m.skinpart.scenes.push_back(s);
  }
  chunk3dtool::skinweld weld;
  weld.links = {{1, 0}, {2, 3}};
  m.skinpart.welds = {{weld}, {weld}};
  m.skinpart.clips = {{"walk", 0, -1, 0, 6, 3}, {"run", 1, -1, 6, 6, 2}};
  m.groups = {{"walk", {0}}, {"run", {1}}};
  return m;
}

// What the program prints each frame.
struct walk {
  std::vector<int> crcs, hints, stopped;
};

// The program's walk made here on a console screen of 320 x 240, with the same calls.
inline walk native(const std::string &worldfile, const std::string &modelfile) {
  walk r;
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  vk_sys_forcetimer(33);
  vk_eng3d_install(0, 4000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_tbase *base = vk_base_new();
  vk_tworld3d *world = vk_world3d_load(worldfile.c_str(), nullptr);
  vk_base_insertworld3d(base, world);
  vk_world3d_install(world);
  vk_tmodel *model = vk_model_load(base, modelfile.c_str());
  vk_tskin *skin = vk_model_getskin(model);
  vk_skin_install(world, skin);
  vk_tfastcol3d *mesh = vk_world3d_getfastcol3d(world);
  int face = 0;
  vk_fastcol3d_resettest(&face);
  const int walkclip = vk_model_getrandomgroupanim(model, vk_model_getnamedgroupanim(model, "walk"));
  const int runclip = vk_model_getrandomgroupanim(model, vk_model_getnamedgroupanim(model, "run"));
  int clip = walkclip, pos = vk_skin_initanim(skin, clip), held = 0, steps = 0;
  float blend = 1.0f, x = -5.0f, y = 0.0f, z = 5.0f;
  const void *buffer = vk_screen_getbuffer();
  for (int frame = 0; frame < 60; frame++) {
    float nx = x + 0.2f, ny = y, nz = z - 0.15f;
    const int hit = vk_fastcol3d_test(mesh, &face, x, y, z, &nx, &ny, &nz);
    x = nx, y = ny, z = nz;
    r.hints.push_back(face);
    r.stopped.push_back(hit);
    if (frame == 30) {
      blend = vk_skin_initanimblend(skin, walkclip, runclip);
      steps = 4;
      held = pos;
      clip = runclip;
      pos = vk_skin_initanim(skin, clip);
    }
    int next = pos + 1000;
    vk_skin_updateanim(skin, clip, pos, &next);
    pos = next;
    const int level = frame < 44 ? 0 : frame < 52 ? 1 : 2;
    vk_world3d_setcamera(world, x, 3.0f, z + 9.0f, 0, 0, 0);
    vk_eng3d_setbackgroundcolor(10, 10, 20);
    vk_eng3d_clearscreen();
    vk_world3d_startdisplay(world, frame);
    vk_skin_process(skin, base, level, x, y, z, 0, frame * 24, 0, nullptr, pos, held, blend, vk_skinprocessmode_display);
    vk_world3d_enddisplay(world, 1);
    if (steps) blend += 0.125f, steps--;
    r.crcs.push_back(vk_dsp_getcrc(-1, buffer, vk_screen_getsize()));
    vk_screen_flush();
  }
  vk_skin_uninstall(world, skin);
  vk_world3d_uninstall(world);
  vk_base_free(base);
  vk_eng3d_uninstall();
  vk_sys_forcetimer(0);
  return r;
}

}  // namespace vk_modelwalktest
