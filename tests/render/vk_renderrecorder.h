// Test support of the render API: a hook table that logs every call the scene engine makes, the
// faces rebuilt from that log, and a fixture with a console screen and an installed engine whose
// hooks are the recorder's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"

enum vk_trecordedhook { hookstart, hookstop, hookshader, hookbegin, hookvertex, hookend, hookflush, hookclear };

struct vk_trecordedcall {
  vk_trecordedhook hook;
  vk_tmaterial3d *material;
  int render, mode, nbvertex;
  float v[9];  // x, y, z, a, r, g, b, u, v
};

// One drawn pass of a face: the shader's arguments and the vertices in order.
struct vk_trecordedpass {
  vk_tmaterial3d *material;
  int render;
  int nbvertex;
  std::vector<std::vector<float>> vertices;
};

struct vk_renderrecorder {
  static inline std::vector<vk_trecordedcall> log;

  static void record(vk_trecordedhook hook) { log.push_back({hook, nullptr, 0, 0, 0, {}}); }
  static void start() { record(hookstart); }
  static void stop() { record(hookstop); }
  static void end() { record(hookend); }
  static void flush() { record(hookflush); }
  static void clear() { record(hookclear); }
  static void shader(vk_tmaterial3d *material, int render, int mode) {
    log.push_back({hookshader, material, render, mode, 0, {}});
  }
  static void begin(int nbvertex) { log.push_back({hookbegin, nullptr, 0, 0, nbvertex, {}}); }
  static void vertex(float x, float y, float z, float a, float r, float g, float b, float u, float v) {
    log.push_back({hookvertex, nullptr, 0, 0, 0, {x, y, z, a, r, g, b, u, v}});
  }

  static vk_teng3drenderhooks hooks() {
    vk_teng3drenderhooks h;
    h.render3dstart = start;
    h.render3dstop = stop;
    h.render3dshader = shader;
    h.render3dbegin = begin;
    h.render3dvertex = vertex;
    h.render3dend = end;
    h.screenflush3d = flush;
    h.render3dclearscreen = clear;
    return h;
  }

  // The passes in the order they were drawn.
  static std::vector<vk_trecordedpass> passes() {
    std::vector<vk_trecordedpass> out;
    for (const vk_trecordedcall &c : log) {
      if (c.hook == hookshader) out.push_back({c.material, c.render, 0, {}});
      if (c.hook == hookbegin && !out.empty()) out.back().nbvertex = c.nbvertex;
      if (c.hook == hookvertex && !out.empty()) out.back().vertices.push_back(std::vector<float>(c.v, c.v + 9));
    }
    return out;
  }
  // The log as text, one call a line (the floats exact).
  static std::string text() {
    std::string out;
    char line[400];
    for (const vk_trecordedcall &c : log) {
      snprintf(line, sizeof line, "%d %p %d %d %d", c.hook, static_cast<void *>(c.material), c.render, c.mode, c.nbvertex);
      out += line;
      for (float v : c.v) {
        snprintf(line, sizeof line, " %a", v);
        out += line;
      }
      out += "\n";
    }
    return out;
  }
  // The hooks called, one letter each (S start, T stop, H shader, B begin, V vertex, E end, F
  // flush, C clear).
  static std::string sequence() {
    std::string s;
    for (const vk_trecordedcall &c : log) s += "STHBVEFC"[c.hook];
    return s;
  }
};

// A console screen of 320 x 240, the engine installed with 90 faces and the recorder's hooks, the
// render state back to its start; and the engine's uninstall.
inline void vk_test_renderinstall() {
  vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  ASSERT_NE(vk_screen_getbuffer(), nullptr);
  vk_screen_clear();
  vk_eng3d_install(0, 90);
  vk_teng3drenderhooks h = vk_renderrecorder::hooks();
  vk_eng3d_setrenderhooks(&h);
  vk_renderrecorder::log.clear();
  for (int c = 0; c < vk_eng3d_nbchannel; c++) vk_render_shader(c, 0, 0, 0, 0, 0, vk_render_null);
  vk_render_setusertransform(0, 0, 0, nullptr, 0);
  static const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  vk_render_camera(0, 0, 0, &identity);
}

inline void vk_test_renderuninstall() {
  while (vk_eng3d_isdisplaying()) vk_eng3d_end3d();
  vk_eng3d_setrenderhooks(nullptr);
  vk_eng3d_uninstall();
}

class VkRenderTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_test_renderinstall();
  }
  void TearDown() override {
    vk_test_renderuninstall();
    VkEngineTest::TearDown();
  }
  static std::vector<vk_trecordedpass> passes() { return vk_renderrecorder::passes(); }
  static void clearlog() { vk_renderrecorder::log.clear(); }
  static uint16_t *pixels() { return static_cast<uint16_t *>(vk_screen_getbuffer()); }
  static uint16_t at(int x, int y) { return pixels()[y * vk_screen_getsizex() + x]; }
};
