// Test support of the software renderer beside Mesa: the recorder's log of a frame drawn on the
// software path (x and y in pixels, z the reciprocal of the view depth, colours multiplied by
// 65536 / depth) replayed into the current OpenGL context as the triangles the hooks received,
// each pass a fan led by its first vertex; and the distance of a pixel from the nearest outline of
// the passes in units of the edge band.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/vk_rendermesatest.h"
#include "render/vk_renderrecorder.h"

namespace vk_mesatest {

struct point2 {
  float x, y;
};

// A colour channel of a vertex as the byte the engine gave.
inline int channelbyte(const std::vector<float> &v, int k) {
  long b = lroundf(v[k] / (65536.0f * v[2]));
  return static_cast<int>(std::min(255L, std::max(0L, b)));
}

// Draws the passes into a framebuffer of sx x sy with its depth test on (clip w = the view depth,
// so that GL interpolates as the floating-point path does). Flat passes take their vertex's
// colour, Gouraud passes every vertex's, additive flat passes add theirs to what is drawn; the
// channels are cut to the draw buffer's steps as the software kernels cut them. False when a pass
// has a render type drawn otherwise (textured or blended another way): such a frame is not
// replayed.
inline bool replay(const std::vector<vk_trecordedpass> &passes, int sx, int sy) {
  for (const vk_trecordedpass &p : passes) {
    bool add = p.render == vk_render_flatadd, flat = add || p.render == vk_render_flat;
    if (!flat && p.render != vk_render_gour) return false;
    if (add) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    for (size_t i = 2; i < p.vertices.size(); i++) {
      for (size_t k : {size_t(0), i - 1, i}) {
        const std::vector<float> &v = p.vertices[k];
        float depth = 1.0f / v[2];
        glColor3f((channelbyte(v, 4) >> 3) / 31.0f, (channelbyte(v, 5) >> 2) / 63.0f, (channelbyte(v, 6) >> 3) / 31.0f);
        glVertex4f((2 * v[0] / sx - 1) * depth, (1 - 2 * v[1] / sy) * depth, (1.0f - v[2]) * depth, depth);
      }
    }
    glEnd();
    glDisable(GL_BLEND);
  }
  return true;
}

// The outlines of the passes drawn (three vertices or more) in screen pixels.
inline std::vector<std::vector<point2>> outlines(const std::vector<vk_trecordedpass> &passes) {
  std::vector<std::vector<point2>> out;
  for (const vk_trecordedpass &p : passes) {
    if (p.vertices.size() < 3) continue;
    std::vector<point2> polygon;
    for (const std::vector<float> &v : p.vertices) polygon.push_back({v[0], v[1]});
    out.push_back(polygon);
  }
  return out;
}

// The smallest band ratio (bandratio) of pixel (x, y) over the outlines.
inline double nearestband(const std::vector<std::vector<point2>> &polygons, int x, int y) {
  double best = 1e9;
  for (const std::vector<point2> &p : polygons) best = std::min(best, bandratio(p, x, y));
  return best;
}

}  // namespace vk_mesatest
