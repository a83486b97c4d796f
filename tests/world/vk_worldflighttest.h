// The flight of the world window tests: five rooms in a row joined by door portals, with pillars
// holding occluders and an antisector, every face a colour of its own, and the camera's path
// through them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "eng3d/vk_eng3d.h"
#include "world/vk_worlddisplaytest.h"

namespace vk_worldflighttest {

// Five rooms in a row along -z (room i spans z from -20 i to -20 (i + 1), x and y from -10 to 10),
// each a closed box a little shorter than its span, so that no two rooms share a wall plane, with
// a panel on its far wall, a door to the next room with a portal through it, from room 1 on a
// door back with a portal, and in rooms 1 and 2 a pillar around an occluder: the panels and doors are thin closed boxes, so that the sector search
// finds the camera in the room around it. Every face has a colour of its own.
inline chunk3dtool::world colouredrooms() {
  using vk_worlddisplaytest::box;
  chunk3dtool::world w;
  w.name = "flight";
  for (int i = 0; i < 5; i++) {
    const float zfar = -20.0f * (i + 1);
    const std::string n = std::to_string(i);
    std::vector<chunk3dtool::scenobject> o = {box("room" + n, 0, 0, zfar + 10.0f, 10, 10, 9.9f),
                                              box("wall" + n, 6, 5, zfar + 0.5f, 2, 2, 0.05f),
                                              box("door" + n, 0, 0, zfar, 3, 3, 0.05f)};
    if (i > 0) o.push_back(box("back" + n, 0, 0, zfar + 20.0f, 3, 3, 0.05f));
    // Pillars from floor to ceiling in rooms 1 and 2, each holding an occluder (a sphere, an
    // antiportal box) that hides what lies wholly behind it.
    const float pillar[2][2] = {{3, -33}, {-4, -52}};
    if (i == 1 || i == 2) o.push_back(box("pillar" + n, pillar[i - 1][0], 0, pillar[i - 1][1], 1.5f, 9.5f, 1.5f));
    // The last room is an antisector: drawn every frame, after the walk.
    w.sectors.push_back(vk_worlddisplaytest::sector((i == 4 ? "antisector_room" : "room") + n, o));
    if (i == 1 || i == 2) {
      chunk3dtool::worldoccluder c;
      c.type = i == 1 ? vk_world3doccludertype_sphere : vk_world3doccludertype_antiportal;
      c.pos[0] = pillar[i - 1][0];
      c.pos[2] = pillar[i - 1][1];
      c.radius = 1.4f;
      c.size[0] = c.size[2] = 1.4f;
      c.size[1] = 9.0f;
      w.sectors.back().occluders.push_back(c);
    }
    if (i < 4) w.sectors.back().portals.push_back({i + 1, 2});
    if (i > 0) w.sectors.back().portals.push_back({i - 1, 3});
  }
  int n = 0;
  for (chunk3dtool::worldsector &s : w.sectors)
    for (chunk3dtool::scenobject &o : s.scn.objects)
      for (chunk3dtool::scenface &f : o.faces) {
        n++;
        const uint8_t c[4] = {255, static_cast<uint8_t>(40 + (n * 67) % 200), static_cast<uint8_t>(40 + (n * 31) % 200),
                              static_cast<uint8_t>(40 + (n * 97) % 200)};
        std::memcpy(f.color[0], c, 4);
      }
  return w;
}

// The rooms k times larger about the origin (objects, their points and spheres, the octrees, the
// occluders): the hardware kinds clip everything nearer than their near limit (16) away.
inline chunk3dtool::world colouredrooms(float k) {
  chunk3dtool::world w = colouredrooms();
  auto times = [k](float *v, int n) {
    for (int i = 0; i < n; i++) v[i] *= k;
  };
  for (chunk3dtool::worldsector &s : w.sectors) {
    for (chunk3dtool::scenobject &o : s.scn.objects) {
      times(o.pos, 3);
      times(o.spherepos, 3);
      times(o.size, 3);
      o.sphere *= k;
      for (chunk3dtool::scenpoint &p : o.points) times(&p.x, 1), times(&p.y, 1), times(&p.z, 1);
    }
    for (chunk3dtool::octreenode &n : s.tree.nodes) {
      times(n.pos, 3);
      times(n.size, 3);
      n.sphere *= k;
    }
    for (chunk3dtool::worldoccluder &c : s.occluders) {
      times(c.pos, 3);
      times(c.size, 3);
      c.radius *= k;
    }
  }
  return w;
}

// The camera of frame i of the program's path.
inline void camera(int frame, float *x, float *z, int *angle) {
  float step = static_cast<float>(frame);
  step *= 0.1f;
  *x = -4.0f + step;
  step *= 12.0f;
  *z = -3.0f - step;
  *angle = frame * 20 - 600;
}

// A frame from the camera of the path (in rooms k times larger), through the portals or, with
// whole, every sector.
inline void drawframe(vk_tworld3d *w, int frame, bool whole, float k = 1.0f) {
  float x, z;
  int angle;
  camera(frame, &x, &z, &angle);
  vk_world3d_setcamera(w, x * k, 0, z * k, 0, angle, 0);
  const int current = w->currentsector;
  if (whole) w->currentsector = -1;
  vk_eng3d_setbackgroundcolor(10, 10, 20);
  vk_eng3d_clearscreen();
  vk_world3d_startdisplay(w, frame);
  vk_world3d_enddisplay(w, 1);
  w->currentsector = current;  // the next frame's search starts from it, as in the program
}

}  // namespace vk_worldflighttest
