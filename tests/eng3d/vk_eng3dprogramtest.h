// Test support of the 3D engine's programs (fixtures/eng3dscene.txt, scn3dscene.txt,
// material3dscene.txt and obj3dscene.txt): the files each program reads, the calls it makes made
// here on a console screen of its size (their checksums and lines are what every kind's run must
// print), and the lines of its output. The Linux build runs the programs in the engine executable
// (vk_windowprogramtest.h), the Windows build inside its test program (common/vk_testd3d9program.h).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_dsp.h"
#include "core/vk_str.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_fog.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3dtest.h"
#include "eng3d/vk_shadow3d.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "tools/mtrdtool.h"

namespace vk_eng3dprogram {

// The value printed on the line "<label>: <value>", or "none".
inline std::string printed(const std::string &output, const std::string &label) {
  size_t at = output.find(label + ": ");
  if (at == std::string::npos) return "none";
  size_t end = output.find('\n', at);
  std::string v =
      output.substr(at + label.size() + 2, end == std::string::npos ? std::string::npos : end - at - label.size() - 2);
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
  return v;
}

// A line the program prints and the value it must carry.
struct line {
  const char *label;
  std::string value;
};

inline void consolescreen() {
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
}

// Three coloured cells before a grey wall, the camera at the origin looking down -z.
inline chunk3dtool::scene cells() {
  chunk3dtool::scene s;
  s.objects = {chunk3dtool::quadobject("wall", 0, 0, -80, 60), chunk3dtool::quadobject("left", -20, 0, -50, 10),
               chunk3dtool::quadobject("right", 18, 6, -40, 8, true), chunk3dtool::quadobject("near", 4, -8, -30, 5)};
  const uint8_t colours[4][4] = {{255, 140, 140, 140}, {255, 220, 60, 40}, {255, 40, 200, 90}, {160, 240, 220, 30}};
  const uint8_t renders[4] = {2, 7, 7, 4};
  for (size_t i = 0; i < s.objects.size(); i++)
    for (chunk3dtool::scenface &f : s.objects[i].faces) {
      f.render[0] = renders[i];
      for (int k = 0; k < 4; k++) f.color[0][k] = colours[i][k];
    }
  for (size_t i = 0; i < s.objects.size(); i++) s.roots.push_back(static_cast<int>(i));
  s.camera = {chunk3dtool::scenkey()};
  return s;
}

// The core program's frame drawn here; the checksum of the draw buffer.
inline int nativecrc(const std::string &scenefile) {
  consolescreen();
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_eng3d_setfov(1800);
  const vk_tmatrix matrix = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str());
  if (scene == nullptr) {
    vk_eng3d_uninstall();
    return 0;
  }
  vk_eng3d_setbackgroundcolor(20, 30, 60);
  vk_eng3d_clearscreen();
  vk_eng3d_begin3d();
  vk_scn3d_display(scene);
  vk_fog_display(3, 60, 40, 100, 50, 10, 20, 30);
  vk_fog_displayboxz(&matrix, 0, 0, -60, 5, 5, 5, 3, 70, 200, 100, 50);
  vk_eng3d_end3d();
  int crc = vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize());
  vk_scn3d_free(scene);
  vk_eng3d_uninstall();
  return crc;
}

// The core program's lines that are the same in every kind.
inline std::vector<line> corelines() {
  char name[64] = {0};
  vk_eng3d_getindexedrendername(20, name);
  return {
      {"sphere", std::to_string(0x10000)},
      {"box", std::to_string(0x18000 | 0x6000)},
      {"sphere in box", std::to_string(vk_eng3d_intersectioninside)},
      {"render 20", name},
      {"render GMU", std::to_string(vk_render_gourmapmul)},
      {"register face", "17"},
      {"register type", "6"},
      // Point 1, (-3, 4, 20) turned by the matrix and moved: (-3, -1, 23).
      {"point z", "23.00000"},
  };
}

// The scene of fixtures/scn3dscene.txt: the cells, two of them turning on keys, and a camera
// that slides and turns along its keys.
inline chunk3dtool::scene movingcells() {
  chunk3dtool::scene s = cells();
  vk_test_turnandslide(&s, 1, 2);
  return s;
}

// The scene program's frames drawn here: the checksums of frames 20, 40 and 60.
inline std::vector<int> nativescenecrcs(const std::string &scenefile) {
  std::vector<int> crcs;
  consolescreen();
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_eng3d_setfov(1800);
  vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str());
  if (scene == nullptr) {
    vk_eng3d_uninstall();
    return crcs;
  }
  vk_scn3d_install(scene);
  for (int frame = 1; frame <= 60; frame++) {
    vk_scn3d_addcount(scene, 1);
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_eng3d_end3d();
    if (frame % 20 == 0) crcs.push_back(vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize()));
  }
  vk_scn3d_uninstall(scene);
  vk_scn3d_free(scene);
  vk_eng3d_uninstall();
  return crcs;
}

// The bitmap of fixtures/material3dscene.txt: 48 x 40 pixels of 32 bits (prepared to 32 x 32).
inline std::string mtrdfile() {
  mtrdtool::picture p;
  p.name = "stripes";
  p.sizex = 48;
  p.sizey = 40;
  p.bitpixel = 32;
  p.pict = mtrdtool::pattern(48, 40, 32);
  return VkScn3dTest::write(mtrdtool::mtrd(p), "material3dscene.mtrd");
}

inline void writefile(const std::string &path, const chunk3dtool::bytes &b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The light the material program loads: a world light (flags 2) of the packed name form, radius
// 250 and colour 10, 200, 30.
inline void lighfile(const std::string &directory) {
  chunk3dtool::light light;
  light.name = "lamp";
  light.flags = vk_light_flagworld;
  light.radius = 250;
  light.color[0] = 10;
  light.color[1] = 200;
  light.color[2] = 30;
  writefile(directory + "/lamp.lig", chunk3dtool::ligh(light));
}

inline chunk3dtool::vertex geomvertex(int flag, int face, int pointface, int point) {
  chunk3dtool::vertex v;
  v.flag = flag;
  v.face = face;
  v.pointface = pointface;
  v.point = point;
  return v;
}

// The geometry the material program walks: a first mesh of two face lists (a triangle and a fan of
// a triangle and a lone vertex; a strip of three vertices then two), a second mesh of one triangle.
inline void geomfile(const std::string &directory) {
  auto at = geomvertex;
  chunk3dtool::geometry g;
  chunk3dtool::mesh m0;
  m0.obj = 0;
  m0.nbface = 2;
  m0.nbtriangle = 3;
  chunk3dtool::facelist a;
  a.triangles = {at(0, 0, 0, 0), at(1, 0, 1, 1), at(1, 0, 2, 2)};
  a.fans = {at(0, 1, 0, 0), at(1, 1, 1, 2), at(1, 1, 2, 3), at(0, 0, 0, 0)};
  chunk3dtool::facelist b;
  b.strips = {at(0, 0, 0, 0), at(1, 0, 1, 1), at(1, 0, 2, 2), at(0, 1, 0, 0), at(1, 1, 1, 2)};
  m0.lists = {a, b};
  chunk3dtool::mesh m1;
  m1.obj = 1;
  m1.nbface = 1;
  m1.nbtriangle = 1;
  chunk3dtool::facelist c;
  c.triangles = {at(0, 0, 0, 0), at(1, 0, 1, 1), at(1, 0, 2, 2)};
  m1.lists = {c};
  g.meshes = {m0, m1};
  writefile(directory + "/walk.geo", chunk3dtool::geom(g));
}

// The folder the material program reads besides its MTRD file (a short path: the engine's command
// line holds 511 characters): the texture cache its upload reads, "stripes.txc" (the name of the
// MTRD file's picture), with the texture at 16 bits in every level from 32 to 1 and no alpha, the
// light "lamp.lig" and the geometry "walk.geo". The cached pattern is not the picture's, so a frame
// drawn from it differs from one drawn from the picture.
inline std::string materialdirectory() {
  chunk3dtool::texturecache t;
  for (int s = 32; s >= 1; s /= 2) {
    chunk3dtool::cachedtexture b;
    b.type = vk_material3d_texturetype16bit;
    b.size = s;
    b.picture.name = "stripes";
    b.picture.sizex = b.picture.sizey = s;
    b.picture.bitpixel = 16;
    b.picture.pict = mtrdtool::pattern(s, s, 16);
    t.textures.push_back(b);
  }
  std::string directory = vk_testmaterial::cachedirectory() + "/m";
  std::filesystem::create_directories(directory);
  writefile(directory + "/stripes.txc", chunk3dtool::txch(t));
  lighfile(directory);
  geomfile(directory);
  return directory;
}

// The material program's words after its display kind and saved files: the MTRD file and the
// folder of its other files.
inline std::vector<std::string> materialwords(const std::string &mtrd) { return {mtrd, materialdirectory()}; }

inline void removematerialwords(const std::vector<std::string> &words) {
  std::error_code e;
  for (const std::string &w : words) std::filesystem::remove_all(w, e);
}

// A face through the render API: the shader's colour and mode, the vertices (x, y, depth, alpha,
// red, green, blue, then the texture coordinates when textured).
inline void face(int render, int alpha, const std::vector<std::vector<float>> &vertices) {
  vk_render_shader(0, 0, alpha, 255, 255, 255, render);
  vk_render_begin(0);
  for (const std::vector<float> &v : vertices) {
    vk_render_vertex(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    if (v.size() > 7) vk_render_mapchannel(v[7], v[8]);
  }
  vk_render_end();
}

// The material program's frame drawn here; the checksum of the draw buffer.
inline int nativematerialcrc(const std::string &file, const std::string &txcdirectory = "") {
  consolescreen();
  vk_tbitmap *bitmap = vk_bitmap_load(file.c_str());
  int count = 0;
  vk_ref<vk_tmaterial3d> materials = nullptr;
  vk_material3d_arrayinsert(&count, &materials, bitmap);
  vk_tmaterial3d *m = vk_material3d_arraygetmaterial(count, materials.get(), 0);
  vk_material3d_setfiltering(m, 1);
  vk_material3d_setanimationtypescroll(m);
  vk_material3d_setanimationspeed(m, 300);
  vk_material3d_setanimationsize(m, 3, 2);
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_material3d_setcachedtexturedirectory(txcdirectory.c_str());
  vk_material3d_render3dloadmaterial(count, materials.get());
  vk_eng3d_setbackgroundcolor(24, 32, 72);
  vk_eng3d_clearscreen();
  vk_eng3d_begin3d();
  face(vk_render_gour, 255,
       {{8, 8, 6, 255, 200, 40, 40}, {248, 8, 6, 255, 40, 200, 40}, {248, 248, 6, 255, 40, 40, 200}, {8, 248, 6, 255, 220, 220, 220}});
  face(vk_render_map, 255,
       {{20, 20, 2, 255, 255, 255, 255, 0, 0},
        {120, 30, 2, 255, 255, 255, 255, 512, 0},
        {110, 120, 2, 255, 255, 255, 255, 512, 512},
        {25, 110, 2, 255, 255, 255, 255, 0, 512}});
  face(vk_render_gourmap, 255,
       {{140, 20, 2, 255, 250, 120, 60, -64, -64},
        {236, 24, 2, 255, 60, 250, 120, 300, -40},
        {230, 116, 2, 255, 120, 60, 250, 280, 330},
        {146, 110, 2, 255, 250, 250, 250, -50, 300}});
  face(vk_render_maptrans, 160,
       {{60, 130, 3, 255, 255, 255, 255, 0, 0}, {200, 140, 3, 255, 255, 255, 255, 768, 0}, {180, 240, 3, 255, 255, 255, 255, 768, 256}});
  vk_eng3d_end3d();
  int crc = vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize());
  vk_material3d_render3dunloadmaterial(count, materials.get());
  vk_material3d_setcachedtexturedirectory("");
  vk_eng3d_uninstall();
  vk_bitmap_free(bitmap);
  vk_material3d_arrayfree(&count, &materials);
  return crc;
}

// The material program's lines.
inline std::vector<line> materiallines() {
  vk_tstring radius = "";
  vk_str_appendfloat(radius, 250.0f);
  return {{"animation size x", "3"},
          {"animation size y", "2"},
          {"scroll", "1"},
          {"prepared x", "32"},
          {"prepared y", "32"},
          {"uploaded", "1"},
          {"cached size", "32"},
          {"cached alpha", "0"},
          {"light name differs", "0"},
          {"light radius", radius},
          {"light red", "10"},
          {"light green", "200"},
          {"light blue", "30"},
          {"light enabled", "1"},
          {"light world", "1"},
          {"light copy green", "200"},
          {"geom meshes", "2"},
          {"geom faces", "3"},
          {"geom triangles", "4"},
          {"geom face lists", "3"},
          {"geom triangle vertices", "6"},
          {"geom fan vertices", "4"},
          {"geom strip vertices", "5"},
          {"geom triangle primitives", "2"},
          {"geom fan primitives", "2"},
          {"geom strip primitives", "2"}};
}

// The scene of fixtures/obj3dscene.txt. The wall is textured by the scene's material, which
// scrolls (speed 400, sizes 2 and 1): the two frames of the program show it at two steps.
inline chunk3dtool::scene wallscene() {
  chunk3dtool::scene s;
  s.objects = {chunk3dtool::quadobject("wall", 0, 0, -80, 60), chunk3dtool::quadobject("body", 0, 0, -50, 1)};
  chunk3dtool::scenmaterial m;
  m.picture.name = "scrolling";
  m.picture.sizex = m.picture.sizey = 16;
  m.picture.pict = mtrdtool::pattern(16, 16, 16);
  m.pmat[0] = vk_material3d_animationscroll;
  m.pmat[2] = 400;
  m.pmat[3] = 2;
  m.pmat[4] = 1;
  s.materials = {m};
  for (chunk3dtool::scenface &f : s.objects[0].faces) {
    f.render[0] = vk_render_map;
    f.material[0] = 0;
  }
  s.roots = {0, 1};
  s.camera = {chunk3dtool::scenkey()};  // at the origin, turned to look down -z
  return s;
}

// The object program's calls, made here: the values it prints, one a line, in its order (the
// three values of a normal, the two inside tests, the counts, the checksum of the draw buffer).
// With a caster file, the shadow of its object "caster" is cast after the body's in each frame.
inline std::string nativeobj3d(const std::string &scenefile, const std::string &casterfile = "") {
  std::ostringstream out;
  consolescreen();
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str());
  if (scene == nullptr) {
    vk_eng3d_uninstall();
    return "no scene";
  }
  vk_scn3d_install(scene);
  vk_tobj3d *body = vk_scn3d_getnamedobj3d(scene, "body");
  vk_obj3d_insertpoint(body, 0, 0, -2);
  vk_obj3d_insertface(body, 0, 4, 1);
  vk_obj3d_insertface(body, 1, 4, 2);
  vk_obj3d_insertface(body, 2, 4, 3);
  vk_obj3d_insertface(body, 3, 4, 0);
  vk_obj3d_setfacerender(body, 2, 0, 7);
  vk_obj3d_setfacerender(body, 3, 0, 7);
  vk_obj3d_setfacecolor(body, 4, 0, 255, 200, 40, 40);
  vk_obj3d_setfacecolor(body, 5, 0, 255, 40, 200, 40);
  vk_obj3d_setpointfacecolor(body, 2, 1, 255, 255, 255, 0);
  vk_obj3d_setpointfacecolor(body, 3, 2, 255, 0, 255, 255);
  vk_obj3d_setpointfacecoordmap(body, 2, 1, 0, 128, 64);
  vk_tquatern q = {0, 0, -50, 0, 0, 0, 1};  // the key places the body where the file does
  vk_obj3d_insertquaternanim(body, 0, &q);
  vk_obj3d_insertmorphanimobj3d(body, 0, body);
  vk_obj3d_insertmorphanimobj3d(body, 1, body);
  vk_obj3d_setindexedmorphanim(body, 1, 4, 0, 0, -4);
  vk_obj3d_setenvmap(body);
  vk_obj3d_makepointer(body, scene);
  vk_tscn3d *casters = casterfile.empty() ? nullptr : vk_scn3d_load(casterfile.c_str());
  const int castindex = casters ? vk_scn3d_getobj3dindex(casters, vk_scn3d_getnamedobj3d(casters, "caster")) : -1;
  for (int count = 0; count < 2; count++) {
    vk_scn3d_setcount(scene, count);
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_shadow3d_setrender(2);
    vk_shadow3d_setcolor(255, 0, 0, 0);
    vk_shadow3d_setprecision(0.5f);
    vk_shadow3d_projectsrc(0, 0, 0, vk_scn3d_getmatrix1(scene), 1, scene, 0, 0, -80, 0, 0, 1, 3, 2, -30, 1000);
    if (casters)
      vk_shadow3d_projectsrc(0, 0, 0, vk_scn3d_getmatrix1(scene), castindex, casters, 0, 0, -80, 0, 0, 1, 3, 2, -30,
                             1000);
    vk_eng3d_end3d();
  }
  float n[3];
  vk_obj3d_getnormalface(body, 2, &n[0], &n[1], &n[2]);
  for (float v : n) {
    vk_tstring text = "";
    vk_str_appendfloat(text, v);
    out << text << "\n";
  }
  out << vk_obj3d_testcol3dinsidesrc(body, 0, 0, -50.5f) << "\n";
  out << vk_obj3d_testcol3dinsidesrc(body, 0, 0, -53) << "\n";
  out << vk_obj3d_getnbtriangle(body) << "\n";
  out << vk_obj3d_getnbmorphanim(body) << "\n";
  out << vk_obj3d_isdisplay(body) << "\n";
  out << vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize()) << "\n";
  vk_scn3d_uninstall(scene);
  vk_scn3d_free(scene);
  vk_scn3d_free(casters);
  vk_eng3d_uninstall();
  vk_shadow3d_setrender(0);
  vk_shadow3d_setcolor(0, 0, 0, 0);
  vk_shadow3d_setprecision(0);
  return out.str();
}

// The checksum on the last line of nativeobj3d's values.
inline int obj3dcrc(const std::string &values) {
  return std::stoi(values.substr(values.rfind('\n', values.size() - 2) + 1));
}

// The values the object program printed from its line "normal x: " on, one a line, in the form
// of nativeobj3d's.
inline std::string obj3dvalues(const std::string &output) {
  std::string got;
  std::istringstream s(output);
  bool started = false;
  for (std::string l; std::getline(s, l);) {
    while (!l.empty() && l.back() == '\r') l.pop_back();
    size_t colon = l.rfind(": ");
    started = started || l.rfind("normal x: ", 0) == 0;
    if (started && colon != std::string::npos) got += l.substr(colon + 2) + "\n";
  }
  return got;
}

}  // namespace vk_eng3dprogram
