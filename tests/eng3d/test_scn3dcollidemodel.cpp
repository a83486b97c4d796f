// The six moving cylinder and sphere queries against their numpy model (tests/tools/
// scncollidemodel.py), which follows the description of the queries in single-precision floats:
// a table of named cases and thousands of random moves over a small scene, with and without
// object octrees, through a sector octree, must give the same result, end, indices, normal,
// result registers and profile counts, every float to the bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmodel.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3dtest.h"
#include "render/vk_renderrecorder.h"
#include "world/vk_octree.h"

#ifndef _WIN32  // the model runs in python3 with numpy, which the Windows runs do not have
namespace {

class Scn3dCollideModelTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_stream_install();
    vk_profile_install();
    vk_profile_enable();
  }
  void TearDown() override {
    vk_profile_uninstall();
    vk_stream_uninstall();
    VkRenderTest::TearDown();
  }
};

// A float as the eight hexadecimal digits of its bits; an output that is not a number as "nan"
// whatever its sign and payload.
std::string raw(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  char text[16];
  snprintf(text, sizeof text, "%08x", w);
  return text;
}
std::string bits(float v) {
  if (std::isnan(v)) return "nan";
  uint32_t w;
  std::memcpy(&w, &v, 4);
  char text[16];
  snprintf(text, sizeof text, "%08x", w);
  return text;
}

typedef std::array<float, 3> vec;

// Boxes (min x, y, z, max x, y, z) of an object's faces where its points stand (pos added).
std::vector<std::array<float, 6>> faceboxes(const chunk3dtool::scenobject &o) {
  std::vector<std::array<float, 6>> boxes;
  for (const auto &f : o.faces) {
    std::array<float, 6> b = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int k = 0; k < f.nbpoint; k++) {
      const auto &p = o.points[static_cast<size_t>(o.pointfaces[static_cast<size_t>(f.firstpointface + k)].pointindex)];
      const float at[3] = {p.x + o.pos[0], p.y + o.pos[1], p.z + o.pos[2]};
      for (int a = 0; a < 3; a++) b[a] = std::min(b[a], at[a]), b[a + 3] = std::max(b[a + 3], at[a]);
    }
    boxes.push_back(b);
  }
  return boxes;
}

std::array<float, 6> objectbox(const chunk3dtool::scenobject &o) {
  std::array<float, 6> all = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (const auto &b : faceboxes(o))
    for (int a = 0; a < 3; a++) all[a] = std::min(all[a], b[a]), all[a + 3] = std::max(all[a + 3], b[a + 3]);
  return all;
}

void addface(chunk3dtool::scenobject &o, const std::vector<int> &corners, uint32_t flag) {
  chunk3dtool::scenface f;
  f.nbpoint = static_cast<int>(corners.size());
  f.flag = flag;
  f.firstpointface = static_cast<int>(o.pointfaces.size());
  for (int c : corners) {
    chunk3dtool::scenpointface pf;
    pf.pointindex = c;
    o.pointfaces.push_back(pf);
  }
  o.faces.push_back(f);
}

// A floor of half size 5 at z 0 facing +z (id 1); a two-sided wall at x 0 facing +x over
// y -5..5, z 0..10, one face of four points (id 2); a box of six faces of four points at
// (7, -7, 1), its top two-sided and one side drawn last (id 4); a heap of random faces of three
// to five points around (-7, 7, 4), some two-sided, some drawn last (id 5); a hidden square at
// z 3 over the floor (id 8). The box and the heap carry octrees of their faces when `octrees`.
chunk3dtool::scene smallscene(bool octrees) {
  chunk3dtool::scene d;
  chunk3dtool::scenobject floor = chunk3dtool::quadobject("floor", 0, 0, 0, 5);
  floor.collisionid = 1;
  chunk3dtool::scenobject wall = chunk3dtool::quadobject("wall", 0, 0, 5, 5, true);
  for (auto &p : wall.points) p = {0, p.x, p.y};
  wall.faces[0].flag = vk_obj3dface_flagtwosided;
  wall.collisionid = 2;
  wall.sphere = 7.5f;

  chunk3dtool::scenobject box;
  box.name = "box";
  box.collisionid = 4;
  box.pos[0] = 7, box.pos[1] = -7, box.pos[2] = 1;
  box.sphere = 1.8f;
  for (int i = 0; i < 8; i++) box.points.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int s = 0; s < 6; s++)
    addface(box, {sides[s][0], sides[s][1], sides[s][2], sides[s][3]},
            s == 1 ? uint32_t{vk_obj3dface_flagtwosided} : s == 4 ? uint32_t{vk_obj3dface_flaglast} : 0u);

  chunk3dtool::scenobject heap;
  heap.name = "heap";
  heap.collisionid = 5;
  heap.pos[0] = -7, heap.pos[1] = 7, heap.pos[2] = 4;
  heap.spherepos[2] = 0.5f;
  heap.sphere = 6.5f;
  std::mt19937 rng(1133);
  std::uniform_real_distribution<float> c(-3.5f, 3.5f), jitter(-1.5f, 1.5f);
  for (int f = 0; f < 18; f++) {
    const float cx = c(rng), cy = c(rng), cz = c(rng);
    std::vector<int> corners;
    const int n = 3 + f % 3;
    for (int k = 0; k < n; k++) {
      corners.push_back(static_cast<int>(heap.points.size()));
      heap.points.push_back({cx + jitter(rng), cy + jitter(rng), cz + jitter(rng)});
    }
    addface(heap, corners,
            (f % 4 == 1 ? uint32_t{vk_obj3dface_flagtwosided} : 0u) | (f % 7 == 5 ? uint32_t{vk_obj3dface_flaglast} : 0u));
  }

  chunk3dtool::scenobject hidden = chunk3dtool::quadobject("hidden", 0, 0, 3, 2);
  hidden.flag = vk_obj3d_flaghidden;
  hidden.collisionid = 8;
  if (octrees) {
    chunk3dtool::octree b = chunk3dtool::buildoctree(faceboxes(box), 3, 2);
    b.exclude = {5};  // a face listed by no node but among the excludes
    for (auto &n : b.nodes) n.include.erase(std::remove(n.include.begin(), n.include.end(), 5), n.include.end());
    box.otre = chunk3dtool::otre(b);
    heap.otre = chunk3dtool::otre(chunk3dtool::buildoctree(faceboxes(heap), 4, 2));
  }
  d.objects = {floor, wall, box, heap, hidden};
  d.roots = {0, 1, 2, 3, 4};
  return d;
}

// The destination data of a turn about z and a shift, as a transform of the scene would leave.
void transform(vk_tscn3d *s) {
  const float c = 0.8f, sn = 0.6f, shift[3] = {1.0f, -2.0f, 0.5f};
  auto turn = [&](vec p, bool shifted) {
    vec t = {c * p[0] - sn * p[1], sn * p[0] + c * p[1], p[2]};
    if (shifted)
      for (int a = 0; a < 3; a++) t[a] += shift[a];
    return t;
  };
  for (int i = 0; i < s->nbobj3d; i++) {
    vk_tobj3d &o = s->obj3d[i];
    vec pos = turn({o.pos.x, o.pos.y, o.pos.z}, true), sp = turn({o.spherepos.x, o.spherepos.y, o.spherepos.z}, false);
    o.posdst = {pos[0], pos[1], pos[2]};
    o.sphereposdst = {sp[0], sp[1], sp[2]};
    for (int k = 0; k < o.nbpoint; k++) {
      vec p = turn({o.pointsrc3d[k].x + o.pos.x, o.pointsrc3d[k].y + o.pos.y, o.pointsrc3d[k].z + o.pos.z}, true);
      o.pointdst3d[k] = {p[0], p[1], p[2]};
    }
  }
}

// A node of a loaded octree for the model, its elements as indices in their arrays.
template <class Index>
void node(std::ostringstream &out, const char *tag, const vk_toctreenode &n, Index index) {
  out << tag << " " << n.flag;
  for (float v : {n.posx, n.posy, n.posz, n.sizex, n.sizey, n.sizez, n.sphere}) out << " " << raw(v);
  out << " " << n.nbchild;
  for (int k = 0; k < n.nbchild; k++) out << " " << n.child[k].index;
  out << " " << n.nbinclude;
  for (int k = 0; k < n.nbinclude; k++) out << " " << index(n.include[k].pointer.get());
  out << "\n";
}

// The scene and its sector octree as the engine holds them.
std::string describe(vk_tscn3d *s, vk_toctree *sector) {
  std::ostringstream out;
  out << "reset\n";
  for (int i = 0; i < s->nbobj3d; i++) {
    const vk_tobj3d &o = s->obj3d[i];
    out << "object " << o.flag << " " << o.collisionid;
    for (float v : {o.pos.x, o.pos.y, o.pos.z, o.spherepos.x, o.spherepos.y, o.spherepos.z, o.sphere, o.posdst.x,
                    o.posdst.y, o.posdst.z, o.sphereposdst.x, o.sphereposdst.y, o.sphereposdst.z})
      out << " " << raw(v);
    out << "\n";
    for (int k = 0; k < o.nbpoint; k++) {
      out << "src " << raw(o.pointsrc3d[k].x) << " " << raw(o.pointsrc3d[k].y) << " " << raw(o.pointsrc3d[k].z) << "\n";
      out << "dst " << raw(o.pointdst3d[k].x) << " " << raw(o.pointdst3d[k].y) << " " << raw(o.pointdst3d[k].z) << "\n";
    }
    for (int f = 0; f < o.nbface; f++) out << "face " << o.face[f].flag << " " << o.face[f].nbpoint << " " << o.face[f].firstpointface << "\n";
    for (int k = 0; k < o.nbpointface; k++) out << "pf " << o.pointface[k].pointindex << "\n";
    auto faceindex = [&o](const void *p) {
      return p ? static_cast<int>(static_cast<const vk_tobj3dface *>(p) - o.face.get()) : -1;
    };
    for (int n = 0; n < o.octree.nbnode; n++) node(out, "onode", o.octree.node[n], faceindex);
    if (o.octree.nbnode > 0) {
      out << "oexcl";
      for (int k = 0; k < o.octree.nbexclude; k++) out << " " << faceindex(o.octree.exclude[k].pointer.get());
      out << "\n";
    }
  }
  auto objectindex = [s](const void *p) { return p ? vk_scn3d_getobj3dindex(s, static_cast<vk_tobj3d *>(const_cast<void *>(p))) : -1; };
  for (int n = 0; sector && n < sector->nbnode; n++) node(out, "snode", sector->node[n], objectindex);
  if (sector) {
    out << "sexcl";
    for (int k = 0; k < sector->nbexclude; k++) out << " " << objectindex(sector->exclude[k].pointer.get());
    out << "\n";
  }
  return out.str();
}

enum form { kcylsrc, kcyldst, kcyloctree, ksphsrc, ksphdst, ksphoctree };
const char *const formwords[] = {"cylinder src", "cylinder dst", "cylinder sector",
                                 "sphere src",   "sphere dst",   "sphere sector"};

struct move {
  std::string name;  // empty for a random move
  form k;
  int id;
  vec start;
  float radius;
  vec end;
  int obj, face;
  int hit = -1;  // a named case's result, where it is stated
};

// The engine's answer in the model's words (registers "-" when the query wrote none).
std::string answer(vk_tscn3d *s, vk_toctree *sector, const move &m) {
  vk_eng3d_col3dinfo = vk_teng3dcol3dinfo{};
  vk_eng3d_col3dinfo.type = 99;
  vk_eng3d_col3dinfo.actor = 5;
  vk_eng3d_col3dinfo.sector = 7;
  const vk_teng3dcol3dinfo before = vk_eng3d_col3dinfo;
  float end[3] = {m.end[0], m.end[1], m.end[2]}, normal[3] = {-9, -9, -9};
  int obj = m.obj, face = m.face;
  vk_sys_forcetimer(1000);
  vk_profile_clear();
  int hit = 0;
  const float x = m.start[0], y = m.start[1], z = m.start[2];
  switch (m.k) {
    case kcylsrc:
      hit = vk_scn3d_testcol3dcylindersrc(s, m.id, x, y, z, m.radius, &end[0], &end[1], &end[2], &obj, &face, &normal[0], &normal[1], &normal[2]);
      break;
    case kcyldst:
      hit = vk_scn3d_testcol3dcylinderdst(s, m.id, x, y, z, m.radius, &end[0], &end[1], &end[2], &obj, &face, &normal[0], &normal[1], &normal[2]);
      break;
    case kcyloctree:
      hit = vk_scn3d_testcol3dcylinderoctree(s, sector, m.id, x, y, z, m.radius, &end[0], &end[1], &end[2], &obj, &face, &normal[0], &normal[1], &normal[2]);
      break;
    case ksphsrc:
      hit = vk_scn3d_testcol3dspheresrc(s, m.id, x, y, z, m.radius, &end[0], &end[1], &end[2], &obj, &face, &normal[0], &normal[1], &normal[2]);
      break;
    case ksphdst:
      hit = vk_scn3d_testcol3dspheredst(s, m.id, x, y, z, m.radius, &end[0], &end[1], &end[2], &obj, &face, &normal[0], &normal[1], &normal[2]);
      break;
    case ksphoctree:
      hit = vk_scn3d_testcol3dsphereoctree(s, sector, m.id, x, y, z, m.radius, &end[0], &end[1], &end[2], &obj, &face, &normal[0], &normal[1], &normal[2]);
      break;
  }
  vk_profile_clear();
  std::ostringstream out;
  out << hit << " " << bits(end[0]) << " " << bits(end[1]) << " " << bits(end[2]) << " " << obj << " " << face << " "
      << bits(normal[0]) << " " << bits(normal[1]) << " " << bits(normal[2]) << " ";
  const vk_teng3dcol3dinfo &r = vk_eng3d_col3dinfo;
  if (std::memcmp(&r, &before, sizeof r) == 0) {
    out << "-";
  } else {
    // The actor, event box and sector are the caller's still.
    if (r.actor != before.actor || r.eventbox != before.eventbox || r.sector != before.sector) out << "[others written] ";
    out << r.type << " " << r.obj3d << " " << r.face << " " << bits(r.posx) << " " << bits(r.posy) << " " << bits(r.posz)
        << " " << bits(r.normx) << " " << bits(r.normy) << " " << bits(r.normz);
  }
  out << " " << vk_profile_getelementvalue(vk_profileelementid_nbcollision) << " "
      << vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive);
  return out.str();
}

std::string querytext(const move &m) {
  std::ostringstream out;
  out << "query " << formwords[m.k] << " " << m.id;
  for (float v : m.start) out << " " << raw(v);
  out << " " << raw(m.radius);
  for (float v : m.end) out << " " << raw(v);
  out << " " << m.obj << " " << m.face << "\n";
  return out.str();
}

std::vector<std::string> runmodel(const std::string &input) {
  return vk_test_runmodel("scncollidemodel.py", "", input);
}

// The named cases: over the floor (z 0, x and y -5..5), the wall (x 0), the hidden square (z 3,
// -2..2) and the box at (7, -7, 1); the destination forms see the scene turned and shifted.
std::vector<move> tablecases() {
  const float nan = std::nanf("");
  return {
      {"head-on, radius 0", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, -1, -1, 1},
      {"head-on, radius 2 ends 2 off", kcylsrc, 0, {1, 1, 4}, 2, {1, 1, -4}, -1, -1, 1},
      {"short of the floor", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, 1}, -1, -1, 0},
      {"radius reaches past the end", kcylsrc, 0, {1, 1, 4}, 2, {1, 1, 1}, -1, -1, 1},
      {"beside everything", kcylsrc, 0, {30, 30, 4}, 1, {30, 30, -4}, 7, 9, 0},
      {"back face with id 0", kcylsrc, 0, {1, 1, -4}, 0, {1, 1, 4}, -1, -1, 1},
      {"back face with an id passes", kcylsrc, 1, {1, 1, -4}, 0, {1, 1, 4}, -1, -1, 0},
      {"another id misses", kcylsrc, 16, {1, 1, 4}, 0, {1, 1, -4}, -1, -1, 0},
      {"the hidden square is hit only by its id", kcylsrc, 8, {1, 1, 4}, 0, {1, 1, -4}, -1, -1, 1},
      {"into the two-sided wall", kcylsrc, 2, {3, 0, 5}, 1, {-3, 0, 5}, -1, -1, 1},
      {"the wall's back", kcylsrc, 2, {-3, 1, 5}, 0.5f, {3, 1, 5}, -1, -1, 1},
      {"past the edge, radius 0", kcylsrc, 0, {5.5f, 0, 4}, 0, {5.5f, 0, -4}, -1, -1, 0},
      {"past the edge within the radius", kcylsrc, 1, {5.5f, 0, 4}, 1, {5.5f, 0, -4}, -1, -1, 0},
      {"past the corner within the radius", kcylsrc, 1, {5.5f, 5.5f, 4}, 1, {5.5f, 5.5f, -4}, -1, -1, 1},
      // The floor's first triangle is (-5, -5), (5, -5), (5, 5): a crossing beyond its first edge
      // alone has its first two signs opposite and is refused without an edge test; beyond the
      // first two edges near their corner the two agree and the corner's distance decides.
      {"beyond the first edge only, within the radius", kcylsrc, 1, {0, -5.5f, 4}, 1, {0, -5.5f, -4}, -1, -1, 0},
      {"beyond two edges, within the radius", kcylsrc, 1, {5.5f, -5.5f, 4}, 1, {5.5f, -5.5f, -4}, -1, -1, 1},
      {"beyond two edges, out of the radius", kcylsrc, 1, {5.8f, -5.8f, 4}, 1, {5.8f, -5.8f, -4}, -1, -1, 0},
      {"sphere beyond the first edge only", ksphsrc, 1, {0, -5.5f, 0.25f}, 1, {0, 0, 0}, -1, -1, 1},
      {"grazing along the floor", kcylsrc, 1, {-6, 1, 0.5f}, 1, {6, 1, -0.25f}, -1, -1, 1},
      {"through a corner of the floor", kcylsrc, 1, {5, 5, 4}, 0, {5, 5, -4}, -1, -1, 1},
      {"through the floor's diagonal", kcylsrc, 1, {2, 2, 4}, 0, {2, 2, -4}, -1, -1, 1},
      {"through the diagonal, slanted", kcylsrc, 1, {3, 1, 4}, 0, {1, 3, -4}, -1, -1, 1},
      // Exactly along an edge, the move crosses the top at its corner; an octree node whose
      // sphere the move only touches is left out, so the objects with octrees miss it.
      {"along an edge of the box", kcylsrc, 4, {8, -6, 5}, 0, {8, -6, -3}, -1, -1},
      {"through a corner of the box", kcylsrc, 4, {8.5f, -5.5f, 2.5f}, 0, {6.5f, -7.5f, 0.5f}, -1, -1, 1},
      {"into the box's top from above", kcylsrc, 4, {7, -7, 5}, 0.5f, {7, -7, 0}, -1, -1, 1},
      {"the box's top from inside", kcylsrc, 4, {7, -7, 1}, 0, {7, -7, 5}, -1, -1, 1},
      {"the box's drawn-last side with id 0", kcylsrc, 0, {4, -7, 1}, 0, {10, -7, 1}, -1, -1, 1},
      {"the box's drawn-last side with its id", kcylsrc, 4, {4, -7, 1}, 0, {10, -7, 1}, -1, -1, 1},
      {"hint outside the scene", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, 9, 3, 1},
      {"hint on a face it does not cross", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, 1, 0, 0},
      {"hint on the face it crosses", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, 0, 1, 1},
      {"hint on a face outside the object", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, 0, 7, 1},
      {"hint with face -1", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, 0, -1, 1},
      {"negative radius", kcylsrc, 0, {1, 1, 4}, -3, {1, 1, -4}, -1, -1, 1},
      {"not a number", kcylsrc, 0, {nan, 1, 4}, 1, {1, 1, -4}, -1, -1, 0},
      {"no move", kcylsrc, 0, {1, 1, 0}, 1, {1, 1, 0}, -1, -1, 0},
      {"destination head-on", kcyldst, 0, {1, -1, 4}, 2, {1, -1, -4}, -1, -1, 1},
      {"destination through the turned box", kcyldst, 4, {10.8f, 3, 1.5f}, 0.5f, {10.8f, -9, 1.5f}, -1, -1, 1},
      {"sector head-on", kcyloctree, 0, {1, 1, 4}, 2, {1, 1, -4}, -1, -1, 1},
      {"sector through the heap", kcyloctree, 0, {-12, 7, 4.5f}, 0.25f, {-2, 7, 4.5f}, -1, -1},
      {"sector with a hint", kcyloctree, 0, {1, 1, 4}, 0, {1, 1, -4}, 0, 0, 1},
      {"sphere in the floor", ksphsrc, 1, {1, 1, 0.5f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sphere 0.5 counts as 1", ksphsrc, 1, {1, 1, 0.8f}, 0.5f, {0, 0, 0}, -1, -1, 1},
      {"destination sphere keeps 0.5", ksphdst, 1, {1.2f, -0.6f, 0.8f}, 0.4f, {0, 0, 0}, -1, -1, 1},
      {"sphere off the edge", ksphsrc, 1, {5.5f, 0, 0.1f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sphere off the corner", ksphsrc, 1, {5.5f, 5.5f, 0.1f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sphere centred on the plane", ksphsrc, 1, {1, 1, 0}, 1, {0, 0, 0}, -1, -1, 0},
      {"sphere in the corner", ksphsrc, 0, {0.5f, 1, 1.5f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sphere on the floor's diagonal", ksphsrc, 1, {2, 2, 0.5f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sphere on the box's corner", ksphsrc, 4, {8.4f, -5.6f, 2.4f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sphere inside the box", ksphsrc, 4, {7.2f, -6.9f, 1.1f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sphere clear", ksphsrc, 0, {2, 2, 3}, 1, {9, 9, 9}, -1, -1, 0},
      {"sphere not a number", ksphsrc, 0, {2, nan, 3}, 1, {0, 0, 0}, -1, -1, 0},
      {"cylinder radius not a number", kcylsrc, 0, {1, 1, 4}, nan, {1, 1, -4}, -1, -1, 1},
      {"sphere radius not a number", ksphsrc, 1, {1, 1, 0.5f}, nan, {0, 0, 0}, -1, -1, 1},
      {"destination sphere radius not a number", ksphdst, 1, {1.2f, -0.6f, 0.8f}, nan, {0, 0, 0}, -1, -1, 0},
      {"sphere negative radius", ksphdst, 0, {1, 1, 0.5f}, -1, {0, 0, 0}, -1, -1, 0},
      {"sphere with a hint", ksphsrc, 0, {1, 1, 0.5f}, 1, {0, 0, 0}, 0, 0, 1},
      {"sphere with a hint outside", ksphsrc, 0, {1, 1, 0.5f}, 1, {0, 0, 0}, 12, 0, 1},
      {"sector sphere in the corner", ksphoctree, 0, {0.5f, 1, 1.5f}, 1, {0, 0, 0}, -1, -1, 1},
      {"sector sphere in the heap", ksphoctree, 5, {-7, 7, 4}, 2, {0, 0, 0}, -1, -1, 1},
  };
}

// Random moves over the scene's cube: long and short moves, moves aimed through a corner of a
// face, every radius kind, ids, and now and then a hint (good or naming nothing).
std::vector<move> randommoves(vk_tscn3d *s, uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> xy(-11.0f, 11.0f), z(-3.0f, 9.0f), near(-3.0f, 3.0f), unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> pick(0, 1 << 30);
  const int ids[] = {0, 0, 0, 1, 2, 4, 5, 8, 15};
  const float radii[] = {0.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 3.0f, -0.5f};
  std::vector<move> moves;
  for (int i = 0; i < count; i++) {
    move m;
    m.k = static_cast<form>(pick(rng) % 6);
    m.id = ids[pick(rng) % 9];
    const int r = pick(rng) % 10;
    m.radius = r < 8 ? radii[r] : unit(rng) * 2.0f;
    if (m.radius < 0 && pick(rng) % 4 != 0) m.radius = 0.75f;
    const int way = pick(rng) % 10;
    const bool destination = m.k == kcyldst || m.k == ksphdst;
    auto pointof = [&](const vk_tobj3d &o, int k) {
      return destination ? vec{o.pointdst3d[k].x, o.pointdst3d[k].y, o.pointdst3d[k].z}
                         : vec{o.pointsrc3d[k].x + o.pos.x, o.pointsrc3d[k].y + o.pos.y, o.pointsrc3d[k].z + o.pos.z};
    };
    if (m.k >= ksphsrc && way >= 4) {
      // A sphere about a point of a face: between its first three corners, moved off it.
      const vk_tobj3d &o = s->obj3d[pick(rng) % s->nbobj3d];
      const vk_tobj3dface &f = o.face[pick(rng) % o.nbface];
      float a = unit(rng), b = unit(rng) * (1.0f - a);
      const float w[3] = {1.0f - a - b, a, b};
      m.start = {0, 0, 0};
      for (int c = 0; c < 3; c++) {
        const vec p = pointof(o, o.pointface[f.firstpointface + c].pointindex);
        for (int k = 0; k < 3; k++) m.start[k] += w[c] * p[k];
      }
      for (int k = 0; k < 3; k++) m.start[k] += near(rng) * 0.4f;
      m.end = {xy(rng), xy(rng), z(rng)};
    } else if (way < 3) {
      // Through a corner of a face, from either side (the destination forms through its
      // destination point).
      const vk_tobj3d &o = s->obj3d[pick(rng) % s->nbobj3d];
      const vec p = pointof(o, pick(rng) % o.nbpoint);
      vec dir = {near(rng), near(rng), near(rng)};
      if (way == 0) dir = {0, 0, near(rng)};  // straight down or up
      const float past = unit(rng) * 1.5f;
      for (int a = 0; a < 3; a++) m.start[a] = p[a] + dir[a], m.end[a] = p[a] - dir[a] * past;
      if (m.k >= ksphsrc) m.start = p;
    } else {
      m.start = {xy(rng), xy(rng), z(rng)};
      if (way < 6)
        m.end = {xy(rng), xy(rng), z(rng)};
      else
        m.end = {m.start[0] + near(rng), m.start[1] + near(rng), m.start[2] + near(rng)};
    }
    m.obj = m.face = -1;
    const int hint = pick(rng) % 20;
    if (hint == 0) {
      m.obj = pick(rng) % s->nbobj3d;
      m.face = pick(rng) % s->obj3d[m.obj].nbface;
    } else if (hint == 1) {
      m.obj = pick(rng) % 2 ? 5 : 2;
      m.face = pick(rng) % 2 ? 6 : -1;
    }
    moves.push_back(m);
  }
  return moves;
}

void *objectof(int index, void *user) {
  return vk_scn3d_getindexedobj3d(static_cast<vk_tscn3d *>(user), index);
}

TEST_F(Scn3dCollideModelTest, QueriesEqualTheNumpyModelToTheBit) {
  std::ostringstream input;
  std::vector<std::string> mine, names;
  int hits[6] = {}, total = 0;
  for (bool octrees : {true, false}) {
    const chunk3dtool::scene d = smallscene(octrees);
    const std::string path = VkScn3dTest::write(chunk3dtool::scen(d), "collidemodel.scn");
    vk_tscn3d *s = nullptr;
    vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nbobj3d, 5);
    if (octrees) {
      ASSERT_GT(s->obj3d[2].octree.nbnode, 0);
      ASSERT_EQ(s->obj3d[2].octree.nbexclude, 1);
      ASSERT_GT(s->obj3d[3].octree.nbnode, 2) << "the heap's octree has levels";
      // A leaf the walks skip: its faces are met only through other nodes, or not at all.
      s->obj3d[3].octree.node[s->obj3d[3].octree.nbnode - 1].flag = vk_octreenode_flagskip;
    } else {
      ASSERT_EQ(s->obj3d[3].octree.nbnode, 0);
    }
    transform(s);
    // The sector's octree over the objects' boxes, the hidden square among its excludes.
    std::vector<std::array<float, 6>> boxes;
    for (size_t i = 0; i + 1 < d.objects.size(); i++) boxes.push_back(objectbox(d.objects[i]));
    chunk3dtool::octree t = chunk3dtool::buildoctree(boxes, 3, 1);
    t.exclude = {4};
    const std::string otr = VkScn3dTest::write(chunk3dtool::otre(t), "collidemodel.otr");
    vk_toctree *sector = vk_octree_load(otr.c_str());
    ASSERT_NE(sector, nullptr);
    ASSERT_GT(sector->nbnode, 2);
    vk_octree_updatepointer(sector, objectof, s);
    // The box's node is skipped: the sector forms do not meet it.
    int skipped = 0;
    for (int n = 1; n < sector->nbnode; n++)
      if (sector->node[n].nbinclude == 1 && sector->node[n].include[0].index == 2)
        sector->node[n].flag = vk_octreenode_flagskip, skipped++;
    ASSERT_EQ(skipped, 1);

    input << describe(s, sector);
    std::vector<move> moves = tablecases();
    const std::vector<move> random = randommoves(s, octrees ? 63 : 133, 1200);
    moves.insert(moves.end(), random.begin(), random.end());
    for (size_t q = 0; q < moves.size(); q++) {
      const move &m = moves[q];
      input << querytext(m);
      mine.push_back(answer(s, sector, m));
      names.push_back(std::string(octrees ? "with object octrees, " : "without object octrees, ") +
                      (m.name.empty() ? "random move " + std::to_string(q) : m.name) + " (" + formwords[m.k] + ")");
      if (mine.back()[0] == '1') hits[m.k]++;
      if (m.hit >= 0) {
        EXPECT_EQ(mine.back()[0] - '0', m.hit) << names.back();
      }
      total++;
    }
    vk_octree_free(sector);
    vk_scn3d_free(s);
  }
  const std::vector<std::string> model = runmodel(input.str());
  ASSERT_EQ(model.size(), mine.size());
  int differ = 0;
  for (size_t i = 0; i < model.size(); i++)
    if (model[i] != mine[i] && differ++ < 8)
      ADD_FAILURE() << names[i] << "\nmodel  " << model[i] << "\nengine " << mine[i];
  EXPECT_EQ(differ, 0) << "of " << total;
  for (int k = 0; k < 6; k++) EXPECT_GT(hits[k], 60) << formwords[k] << ": the moves meet faces";
}

}  // namespace
#endif
