// Test support of the room program (fixtures/scn3droom.txt): the room it reads, an OBJ text with
// vertex colours that assimp converts through scenefromasset (the Linux build converts it at test
// time; the conversion is kept as fixtures/scn3droom.scn for the builds without assimp, and the
// Linux tests check that the two are the same bytes), and the program's calls made here: the lines
// it prints and the checksums of its frames, which every kind's run must print.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/vk_dsp.h"
#include "core/vk_str.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_eng3dprogramtest.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "screen/vk_screen.h"

namespace vk_scn3droom {

// A quad of the room cut into nu x nv squares of two triangles each, from corner a along u and v
// (the face turned to where u x v points), each vertex coloured.
inline void grid(std::ostringstream &obj, int *vertices, const float a[3], const float u[3], const float v[3], int nu,
                 int nv, const float rgb[3]) {
  const int base = *vertices + 1;
  for (int j = 0; j <= nv; j++)
    for (int i = 0; i <= nu; i++) {
      obj << "v";
      // The engine's y runs down the screen: the room is mirrored so that its floor is below.
      for (int c = 0; c < 3; c++) obj << " " << (c == 1 ? -1 : 1) * (a[c] + u[c] * i / nu + v[c] * j / nv);
      // The colour darkens a little towards the far corner: the bake shows in the frames.
      const float shade = 1.0f - 0.25f * (i + j) / (nu + nv);
      for (int c = 0; c < 3; c++) obj << " " << rgb[c] * shade;
      obj << "\n";
    }
  *vertices += (nu + 1) * (nv + 1);
  for (int j = 0; j < nv; j++)
    for (int i = 0; i < nu; i++) {
      const int p = base + j * (nu + 1) + i, q = p + 1, r = q + nu + 1, s = p + nu + 1;
      // Mirrored, the corners turn the other way round.
      obj << "f " << p << " " << r << " " << q << "\nf " << p << " " << s << " " << r << "\n";
    }
}

// The room: a floor, a ceiling and three walls around the camera's place at the origin (open
// behind it, the back wall 80 ahead down -z), a pillar and a crate standing on the floor, laid
// out with y up and written mirrored. Objects in this order: floor, ceiling, walls, pillar, crate.
inline std::string roomobj() {
  std::ostringstream obj;
  int n = 0;
  struct quad {
    float a[3], u[3], v[3];
    int nu, nv;
  };
  auto object = [&](const char *name, const float rgb[3], std::vector<quad> quads) {
    obj << "o " << name << "\n";
    for (const quad &q : quads) grid(obj, &n, q.a, q.u, q.v, q.nu, q.nv, rgb);
  };
  const float floor[3] = {0.45f, 0.38f, 0.3f}, ceiling[3] = {0.3f, 0.32f, 0.36f}, walls[3] = {0.5f, 0.45f, 0.4f},
              pillar[3] = {0.25f, 0.4f, 0.55f}, crate[3] = {0.6f, 0.35f, 0.15f};
  object("floor", floor, {{{-20, -8, 10}, {40, 0, 0}, {0, 0, -90}, 4, 6}});
  object("ceiling", ceiling, {{{-20, 12, 10}, {0, 0, -90}, {40, 0, 0}, 6, 4}});
  object("walls", walls,
         {{{-20, -8, -80}, {40, 0, 0}, {0, 20, 0}, 4, 2},
          {{-20, -8, 10}, {0, 0, -90}, {0, 20, 0}, 6, 2},
          {{20, -8, -80}, {0, 0, 90}, {0, 20, 0}, 6, 2}});
  object("pillar", pillar,
         {{{6, -8, -38}, {6, 0, 0}, {0, 12, 0}, 1, 2},
          {{12, -8, -44}, {-6, 0, 0}, {0, 12, 0}, 1, 2},
          {{6, -8, -44}, {0, 0, 6}, {0, 12, 0}, 1, 2},
          {{12, -8, -38}, {0, 0, -6}, {0, 12, 0}, 1, 2},
          {{6, 4, -38}, {6, 0, 0}, {0, 0, -6}, 1, 1}});
  object("crate", crate,
         {{{-14, -8, -24}, {6, 0, 0}, {0, 6, 0}, 1, 1},
          {{-8, -8, -30}, {-6, 0, 0}, {0, 6, 0}, 1, 1},
          {{-14, -8, -30}, {0, 0, 6}, {0, 6, 0}, 1, 1},
          {{-8, -8, -24}, {0, 0, -6}, {0, 6, 0}, 1, 1},
          {{-14, -2, -24}, {6, 0, 0}, {0, 0, -6}, 1, 1}});
  return obj.str();
}

// The kept conversion of the room.
inline std::string fixturefile() { return vk_test_sourcedir() + "/eng3d/fixtures/scn3droom.scn"; }

inline std::string readfile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line of the program: "<label>: <value>".
inline void line(std::string *out, const char *label, const std::string &value) {
  *out += std::string(label) + ": " + value + "\n";
}
inline void line(std::string *out, const char *label, int value) { line(out, label, std::to_string(value)); }
inline void line(std::string *out, const char *label, float value) {
  vk_tstring text = "";
  vk_str_appendfloat(text, value);
  line(out, label, std::string(text));
}

// What the program's calls gave: its lines in order (the checksum lines among them) and the
// checksums of the draw buffer after frames 10, 20, 30, the copy's frame and the clip's (unlit)
// frame.
struct result {
  std::string lines;
  std::vector<int> crcs;
};

enum { kframes = 30 };

// The lights of a frame on the last transform: an ambient whose blue is negative (it darkens), an
// omni light that crosses the room in front of the camera, a parallel light.
inline void light(vk_tscn3d *scene, int frame) {
  vk_scn3d_transform3d(scene);
  vk_scn3d_addambientdst(scene, 16, 12, -10);
  vk_scn3d_addomnidst(scene, 220, 170, 90, -24.0f + 1.5f * frame, 2.0f, 30.0f, 26.0f);
  vk_scn3d_addparallelomnidst(scene, 0.0f, 0.0f, 0.0f, 30, 40, 70, 0.0f, 60.0f, 20.0f, 400.0f);
}

// A frame of the scene, lit or not (an unlit cell of static driver geometry is drawn from it).
inline void frame(vk_tscn3d *scene, int frame, bool lit = true) {
  if (lit) light(scene, frame);
  vk_eng3d_setbackgroundcolor(20, 30, 60);
  vk_eng3d_clearscreen();
  vk_eng3d_begin3d();
  vk_scn3d_display(scene);
  vk_eng3d_end3d();
}

// The calls of the program on a screen already set (320 x 240), the engine installed with the
// flag: the lines and checksums; after each checksum, shown(frame, scene drawn) where given (the
// frames 10, 20, 30, 31 and 32); prepare(room) where given just before the room is installed.
inline result calls(const std::string &scenefile, int flag,
                    const std::function<void(int, vk_tscn3d *)> &shown = nullptr,
                    const std::function<void(vk_tscn3d *)> &prepare = nullptr) {
  result r;
  std::string *out = &r.lines;
  vk_eng3d_install(flag, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_eng3d_setfov(1800);
  vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str());
  if (scene == nullptr) {
    vk_eng3d_uninstall();
    return r;
  }
  auto crc = [&](int at, vk_tscn3d *drawn) {
    int v = vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize());
    r.crcs.push_back(v);
    line(out, "scn3droom crc", v);
    if (shown) shown(at, drawn);
  };
  const int cells = vk_scn3d_getnbobj3d(scene);
  line(out, "cells", cells);
  for (int i = 0; i < cells; i++) {
    vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
    for (int f = 0; f < vk_obj3d_getnbface(o); f++) vk_obj3d_setfacerender(o, f, 0, vk_render_gour);
  }
  if (prepare) prepare(scene);
  vk_scn3d_install(scene);
  float sx = -16, sy = 5, sz = -12, cx = 9, cy = 2, cz = -12;
  for (int f = 1; f <= kframes; f++) {
    vk_scn3d_addcount(scene, 1);
    vk_scn3d_setcamera(scene, 0.0f, 0.0f, 0.0f, 0, f * 12, 0);
    // The sphere rolls forward and a little right, pushed off what it meets.
    sx += 0.3f;
    sz -= 0.9f;
    float ex = sx, ey = sy, ez = sz, nx = 0, ny = 0, nz = 0;
    int obj = -1, face = -1;
    int hit = vk_scn3d_testcol3dspheresrc(scene, 0, sx, sy, sz, 2.5f, &ex, &ey, &ez, &obj, &face, &nx, &ny, &nz);
    sx = ex, sy = ey, sz = ez;
    line(out, "sphere hit", hit);
    line(out, "sphere object", obj);
    line(out, "sphere face", face);
    line(out, "sphere x", sx);
    line(out, "sphere y", sy);
    line(out, "sphere z", sz);
    // The cylinder goes down -z from where it stopped.
    ex = cx, ey = cy, ez = cz - 1.5f;
    obj = -1, face = -1;
    hit = vk_scn3d_testcol3dcylindersrc(scene, 0, cx, cy, cz, 1.0f, &ex, &ey, &ez, &obj, &face, &nx, &ny, &nz);
    cx = ex, cy = ey, cz = ez;
    line(out, "cylinder hit", hit);
    line(out, "cylinder object", obj);
    line(out, "cylinder face", face);
    line(out, "cylinder z", cz);
    line(out, "cylinder normal z", nz);
    float px, py, pz;
    vk_eng3d_getcol3dpos(&px, &py, &pz);
    line(out, "register type", vk_eng3d_getcol3dtype());
    line(out, "register object", vk_eng3d_getcol3dobj3d());
    line(out, "register face", vk_eng3d_getcol3dface());
    line(out, "register x", px);
    line(out, "register z", pz);
    frame(scene, f);
    if (f % 10 == 0) crc(f, scene);
  }
  // A clip: a copy of the room whose crate has a second key 6 to the right, inserted at frame 1.
  vk_tscn3d *copy = vk_scn3d_copy(scene);
  vk_tobj3d *crate = vk_scn3d_getnamedobj3d(copy, "crate");
  const vk_tquatern moved = {6, 0, 0, 0, 0, 0, 1};
  vk_obj3d_insertquaternanim(crate, 1, &moved);
  vk_scn3d_updatenbmaxanim(copy);
  line(out, "copy clip", vk_scn3d_getnbmaxanim(copy));
  vk_scn3d_insertanim(scene, 1, copy);
  line(out, "clip length", vk_scn3d_getnbmaxanim(scene));
  vk_scn3d_insertcameraanimangle(scene, 0, 0.0f, 1.0f, 4.0f, 0, 40, 0);
  line(out, "camera keys", vk_scn3d_getnbcameraanim(scene));
  // The copy's crate merged into its pillar.
  const int pillar = vk_scn3d_getobj3dindex(copy, vk_scn3d_getnamedobj3d(copy, "pillar"));
  const int crateindex = vk_scn3d_getobj3dindex(copy, crate);
  vk_scn3d_mergeobj3d(copy, pillar, crateindex);
  vk_tobj3d *merged = vk_scn3d_getindexedobj3d(copy, pillar);
  line(out, "merged points", vk_obj3d_getnbpoint(merged));
  line(out, "merged faces", vk_obj3d_getnbface(merged));
  line(out, "copy cells", vk_scn3d_getnbobj3d(copy));
  line(out, "welded", vk_scn3d_iswelded(copy));
  // The copy drawn once installed, its crate hidden (merged, it is drawn by the pillar).
  vk_obj3d_hide(vk_scn3d_getindexedobj3d(copy, crateindex));
  vk_scn3d_install(copy);
  vk_scn3d_setcamera(copy, 0.0f, 0.0f, 0.0f, 0, 0, 0);
  frame(copy, kframes + 1);
  crc(kframes + 1, copy);
  // The room unlit at the clip's moved key, seen from the camera key.
  vk_scn3d_setcount(scene, 2);
  frame(scene, kframes + 2, false);
  crc(kframes + 2, scene);
  vk_scn3d_uninstall(copy);
  vk_scn3d_free(copy);
  vk_scn3d_uninstall(scene);
  vk_scn3d_free(scene);
  vk_eng3d_uninstall();
  return r;
}

// The program's calls on a console screen.
inline result native(const std::string &scenefile) {
  vk_eng3dprogram::consolescreen();
  return calls(scenefile, 0);
}

// The lines the program printed that have the form "<label>: <value>", in order, from its first
// ("cells: ") on.
inline std::string printedlines(const std::string &output) {
  std::string got;
  std::istringstream s(output);
  bool started = false;
  for (std::string l; std::getline(s, l);) {
    while (!l.empty() && l.back() == '\r') l.pop_back();
    started = started || l.rfind("cells: ", 0) == 0;
    if (started && l.find(": ") != std::string::npos) got += l + "\n";
  }
  return got;
}

}  // namespace vk_scn3droom
